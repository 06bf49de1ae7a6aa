// The computation blocks of the skin, single-draw and particle render methods.
#include "source/rendermethods/block0.h"

#include "lib/prism/device.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "source/rendermethods/blocks.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/lightblock.h"
#include "source/rendermethods/skin.h"

namespace RenderMethods {

namespace {

using PrismInternal::PCodeData;
using PrismInternal::StaticData;

void SwitchFog(bool on) {
    Prism::RenderContextBase* context = PrismInternal::gpCurrentContext;
    if (!context) return;
    bool current = false;
    context->mpExtension->GetFogEnable(current);
    if (current != on) context->mpExtension->SetFogEnable(on);
}

// Submission step 1: the primitive's state (taken from `state`) and the vertex set.
bool ApplyState(const PCodeData& pd, StaticData& sd, int state) {
    sd.mState = static_cast<const Prism::GeoPrimState*>(pd.mFields[state].Data());
    if (!sd.mState) {
        Prism::GeoPrim::gLastIdentifier = nullptr; // the next primitive sets itself up again
        return false;
    }
    sd.mState->Use();
    if (!sd.mCurrentVertexSet) Prism::GeoPrimStateExtension::SetCurrentVertex(sd.mVertexAttributes, GX_INDEX16);
    return true;
}

void BindTexture(const PCodeData& pd, int field) {
    if (!pd.mInputChanged[0]) return;
    if (Prism::TAR* tar = TextureField(pd, field)) tar->Use();
}

// The primitive's own display list: the raw call command while nothing changed, else through the
// library.
void CallDisplayList(const PCodeData& pd) {
    if (!pd.mDisplayList) return;
    if (pd.mDirectCall) {
        GXWGFifo.u8 = 0x40;
        GXWGFifo.u32 = ptr32<const void>(pd.mDisplayList).word();
        GXWGFifo.u32 = pd.mDisplayListSize;
    } else {
        GXCallDisplayList(pd.mDisplayList, pd.mDisplayListSize);
    }
}

// The palette matrices a draw may read: the field's element count (bone numbers reach 255 at
// most); while a model object is drawn, only as far as the object or the registered variable
// holding the palette reaches.
int PaletteMatrices(const Prism::GeoPrimField& palette) {
    const int count = palette.mCount < 256 ? static_cast<int>(palette.mCount) : 256;
    if (count <= 0) return count;
    return static_cast<int>(PrismInternal::DrawnReadableBytes(palette.Data(), u64(count) * kPaletteMatrixSize) /
                            kPaletteMatrixSize);
}

// The weight records a draw may read, likewise.
int WeightRecords(const Prism::GeoPrimField& weights) {
    const int count = weights.mCount;
    if (count <= 0) return count;
    const u64 wanted = u64(count < kSkinSlots ? count : kSkinSlots) * kWeightRecordSize;
    const u64 readable = PrismInternal::DrawnReadableBytes(weights.Data(), wanted);
    return readable == wanted ? count : static_cast<int>(readable / kWeightRecordSize);
}

} // namespace

void SkinBlock(bool fog, PCodeData& pd, StaticData& sd) {
    using F = SkinFields;
    const Prism::GeoPrimField& weights = pd.mFields[F::weights];
    const Prism::GeoPrimField& palette = pd.mFields[F::palette];
    const int records = palette.Data() && pd.mFields[F::mvMatrix].Data()
                            ? SkinUsableRecords(weights.Data(), WeightRecords(weights), PaletteMatrices(palette))
                            : SkinUsableRecords(nullptr, 0, 0);
    if (records == 0) {
        // Nothing is written; whatever follows sets itself up again.
        Prism::GeoPrim::gLastIdentifier = nullptr;
        return;
    }
    SkinGeneratePosAndNormalMatrices(weights.Data(), records, palette.Data(), pd.mFields[F::mvMatrix].Data());

    if (pd.mCompBlockChanged) {
        sd.mState = static_cast<const Prism::GeoPrimState*>(pd.mFields[F::state].Data());
        SwitchFog(fog);
        const u32 lights = LoadLightBlock(FieldBytes(pd, F::lightSources), FieldBytes(pd, F::viewMatrix));
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, lights, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        Prism::TevStage::SetPS2StyleOverBright(false, false);
        if (!ApplyState(pd, sd, F::state)) return;
    }
    if (!sd.mState) return;
    BindTexture(pd, F::texture);
    Prism::TevStage::SetHardware();
    CallDisplayList(pd);
}

void SingleDrawBlock(SingleDraw kind, PCodeData& pd, StaticData& sd) {
    const SingleDrawFields f = kind == SingleDraw::Gouraud   ? kGouraudFields
                               : kind == SingleDraw::Texture ? kTextureFields
                                                             : kParticleFields;
    if (pd.mCompBlockChanged) {
        sd.mState = static_cast<const Prism::GeoPrimState*>(pd.mFields[f.state].Data());
        if (kind != SingleDraw::Particle) SwitchFog(false);
        float hw[3][4];
        ToHardware(ReadMatrix(FieldBytes(pd, f.mvMatrix)), hw);
        GXLoadPosMtxImm(hw, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        if (kind == SingleDraw::Gouraud) SetVertexColourCombine();
        SetUnlitChannels(kind != SingleDraw::Particle);
        Prism::TevStage::SetPS2StyleOverBright(false, false);
        if (!ApplyState(pd, sd, f.state)) return;
    }
    if (!sd.mState) return;
    if (f.texture >= 0) BindTexture(pd, f.texture);
    Prism::TevStage::SetHardware();
    if (pd.mUsingDefault) PrismInternal::DefaultSubmission(pd, sd);
    else CallDisplayList(pd);
}

} // namespace RenderMethods
