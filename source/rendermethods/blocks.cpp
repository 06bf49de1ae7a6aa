// The computation blocks of the compartment and mesh render methods.
#include "source/rendermethods/blocks.h"

#include "lib/prism/device.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/tar.h"
#include "lib/prism/tevstage.h"
#include "platform/gx/mtx.h"
#include "source/compartment/lightcache.h"
#include "source/display/globalcolormodifier.h"
#include "source/rendermethods/fielddata.h"
#include "source/rendermethods/lightblock.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <vector>

namespace RenderMethods {

// Counts the light numbers PointLights refuses, over all draws. Only the first one is logged, so
// bad data that is drawn every frame does not flood the log.
int gSkippedLightNumbers = 0;

// Declared ahead because LoadLights, inside the unnamed namespace, calls it before its definition
// near the end.
u32 PointLights(const void* activeLights, const void* lights, int lightRecords, const Prism::Transform& view);

namespace {

using Prism::TevStage;
using PrismInternal::PCodeData;
using PrismInternal::StaticData;
namespace Stages = Prism::TevStages;

constexpr GXColor kWhite = {255, 255, 255, 255};
constexpr int kNullMap = GX_TEXMAP_NULL | GX_TEX_DISABLE;
// Eight floats, as PointLights reads them: 0 to 2 colour, 3 the distance used for attenuation, 4
// to 6 world position; float 7 is not read.
constexpr unsigned kLightRecordSize = 32;

// Bytes the blocks read of each kind of field.
constexpr unsigned kMatrixBytes = 64, kFourValues = 16, kStateBytes = 60;

// A negative index marks a field the member does not have; it gives null instead of indexing
// before the field table.
const u8* Data(const PCodeData& pd, int field, unsigned bytes) {
    return field >= 0 ? ReadableField(pd, field, bytes) : nullptr;
}

// --- stages ------------------------------------------------------------------------------------

void Into(TevStage& s, int outputRegister) {
    // With add, zero bias and scale 1 a stage computes d + a(1 - c) + b c, clamped. The inputs a,
    // b, c, d are the four arguments of SetColourIn and SetAlphaIn, in that order, and every
    // combine below is built on this.
    s.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, outputRegister);
    s.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, outputRegister);
}

void NullMap(TevStage& s) {
    s.SetTextureMapAndUVs(kNullMap, GX_TEXCOORD_NULL);
}

// Stages 1 and 2 of the two-layer combine: layer 1 x rasterised colour into register 0, then the
// previous colour blended towards it by its alpha.
void TwoLayerStages() {
    // Stage 0 is not programmed here; its result is expected in the previous register. Layer 1
    // goes to register 0 so that this result survives until stage 2 mixes the two.
    TevStage& layer1 = Stages::gTevStages[1];
    layer1.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    layer1.SetAlphaIn(GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    Into(layer1, GX_TEVREG0);
    TevStage& blend = Stages::gTevStages[2];
    NullMap(blend);
    blend.SetColourSource(GX_COLOR_NULL);
    // Gives previous x (1 - A0) + C0 x A0: with A0 at 0.25, three quarters of layer 0 remain. A0
    // already holds layer 1's alpha times the rasterised alpha.
    blend.SetColourIn(GX_CC_CPREV, GX_CC_C0, GX_CC_A0, GX_CC_ZERO);
    // Stage 0's alpha passes through, so layer 1's alpha steers the mix but not the final
    // transparency.
    blend.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    Into(blend, GX_TEVPREV);
}

// Two stages from `first` on that multiply the alpha by the falloff term of channel colour 1/alpha 1.
void FalloffStages(int first) {
    // Both stages multiply by the same term, so the alpha is scaled by its square: a cosine of 0.5
    // leaves a quarter of the alpha. The colour passes unchanged through input a. `first` must be
    // the stage right after the combine's last one.
    for (int k = first; k < first + 2; ++k) {
        TevStage& s = Stages::gTevStages[k];
        NullMap(s);
        s.SetColourSource(GX_COLOR1A1);
        s.SetColourIn(GX_CC_CPREV, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        s.SetAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
        Into(s, GX_TEVPREV);
    }
}

void SphereMapStages() {
    // The result is (layer 0 + sphere map) x rasterised colour. The sum is clamped in stage 1
    // before stage 2 lights it, so a bright reflection saturates first and is then darkened with
    // the surface.
    TevStage& base = Stages::gTevStages[0];
    base.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    TevStage& sphere = Stages::gTevStages[1];
    // The constant 1 serves as the factor in the alpha inputs below, which makes the
    // multiplication hand on stage 0's alpha unchanged.
    sphere.SetKAlphaSel(GX_TEV_KASEL_1);
    Into(sphere, GX_TEVPREV);
    sphere.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_ONE, GX_CC_CPREV);
    sphere.SetAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_KONST, GX_CA_ZERO);
    TevStage& lit = Stages::gTevStages[2];
    NullMap(lit);
    lit.SetColourIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_RASC, GX_CC_ZERO);
}

// "RenderFlags"[2] truncated to an integer is 6 (compared, so that no value converts out of range).
bool ThreeLayerModeSix(const u8* renderFlags) {
    // 6.9 counts as six and 5.99 does not; a NaN fails both comparisons and selects the other
    // mode.
    const float mode = ReadFloat(renderFlags, 2);
    return mode >= 6.0f && mode < 7.0f;
}

void ThreeLayerStages(bool modeSix) {
    // The three layer stages work on textures alone; the channel colour enters once, in stage 3,
    // so lighting is not applied per layer.
    for (int k = 0; k < 3; ++k)
        Stages::gTevStages[k].SetColourSource(GX_COLOR_NULL);
    TevStage& s0 = Stages::gTevStages[0];
    s0.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
    s0.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    Into(s0, GX_TEVPREV);
    TevStage& s1 = Stages::gTevStages[1];
    TevStage& s2 = Stages::gTevStages[2];
    if (modeSix) {
        // Layer 0 and layer 2, each premultiplied by its alpha, blended by layer 1's alpha.
        s1.SetTextureMapAndUVs(GX_TEXMAP2, GX_TEXCOORD2);
        // Kept in register 0, because the previous register still holds layer 0 for the blend in
        // stage 2.
        s1.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
        s1.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        Into(s1, GX_TEVREG0);
        s2.SetTextureMapAndUVs(GX_TEXMAP1, GX_TEXCOORD1);
        // Layer 1 supplies only its alpha here: at 0 layer 0 shows, at 1 layer 2 shows, and its
        // own colour is never read.
        s2.SetColourIn(GX_CC_CPREV, GX_CC_C0, GX_CC_TEXA, GX_CC_ZERO);
        s2.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        Into(s2, GX_TEVPREV);
    } else {
        // Layers 1 and 2 laid over layer 0 by their alphas.
        for (int k = 1; k < 3; ++k) {
            TevStage& s = Stages::gTevStages[k];
            s.SetTextureMapAndUVs(k, k);
            // Each pass gives previous x (1 - alpha) + texture x alpha, so the order matters:
            // layer 2 covers layer 1. With both alphas at 0.5, layer 2 weighs 0.5, layer 1 0.25
            // and the premultiplied layer 0 0.25.
            s.SetColourIn(GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
            s.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
            Into(s, GX_TEVPREV);
        }
    }
    TevStage& s3 = Stages::gTevStages[3];
    NullMap(s3);
    s3.SetColourSource(GX_COLOR0A0);
    s3.SetColourIn(GX_CC_ZERO, GX_CC_RASC, GX_CC_CPREV, GX_CC_ZERO);
    s3.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
}

// Block 3 step 3: the stages and generators of the combine.
void ProgramCombine(const Member& m, const PCodeData& pd) {
    // The stage count must match the last stage each helper programs, and the generator count the
    // texture coordinates used. `Single` programs nothing here and relies on the stage set-up
    // already in place.
    switch (m.combine) {
    case Combine::VertexColour:
        SetVertexColourCombine();
        break;
    case Combine::Single:
        break;
    case Combine::TwoLayer:
        TwoLayerStages();
        TevStage::SetNumActiveStages(3);
        Prism::TARExtension::SetNumTexGens(2);
        break;
    case Combine::SphereMap:
        // Coordinate 1 comes from the vertex normal through texture matrix 9, which
        // LoadSphereMatrix fills later in the same block, before the primitive is submitted.
        Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX9, false,
                                            GX_PTIDENTITY);
        if (Prism::TAR* layer1 = TextureField(pd, m.fields.texture[1])) {
            layer1->SetClampMode(Prism::CM_CLAMP);
            layer1->SetFilterMode(Prism::FM_BILINEAR);
        }
        SphereMapStages();
        TevStage::SetNumActiveStages(3);
        Prism::TARExtension::SetNumTexGens(2);
        break;
    case Combine::ThreeLayer:
        ThreeLayerStages(ThreeLayerModeSix(Data(pd, m.fields.renderFlags, kFourValues)));
        TevStage::SetNumActiveStages(4);
        Prism::TARExtension::SetNumTexGens(3);
        break;
    case Combine::Falloff:
        // Stage 0 holds the single texture, so the falloff takes stages 1 and 2, three in all.
        FalloffStages(1);
        TevStage::SetNumActiveStages(3);
        Prism::TARExtension::SetNumTexGens(1);
        break;
    case Combine::TwoLayerFalloff:
        TwoLayerStages();
        // The two-layer combine occupies stages 0 to 2, so the falloff starts at 3 and the total
        // becomes five.
        FalloffStages(3);
        TevStage::SetNumActiveStages(5);
        Prism::TARExtension::SetNumTexGens(2);
        break;
    }
}

// --- matrices ----------------------------------------------------------------------------------

// The matrices a block reads: "MVMatrix" in the processor's layout, "ViewMatrix" as stored.
struct Matrices {
    // Serves as position matrix for meshes, and as normal matrix for lights and falloff in both
    // families.
    float mv[3][4];
    // Filled by Block only for the compartment family; it must not be read for a mesh.
    Prism::Transform view;
};

void LoadPositionMatrix(const Member& m, const PCodeData& pd, const Matrices& matrices) {
    // Compartment vertices are placed by the "offset" field's translation combined with the view
    // matrix; "MVMatrix" is not used for their positions.
    if (m.family == Family::Compartment) {
        const u8* offset = Data(pd, m.fields.offset, kFourValues);
        Prism::Transform t;
        t.BuildIdentity();
        t.AppendTranslate(ReadFloat(offset, 0), ReadFloat(offset, 1), ReadFloat(offset, 2));
        t.PostMult(matrices.view);
        float hw[3][4];
        ToHardware(t, hw);
        GXLoadPosMtxImm(hw, GX_PNMTX0);
    } else {
        GXLoadPosMtxImm(matrices.mv, GX_PNMTX0);
    }
    GXSetCurrentMtx(GX_PNMTX0);
}

// Texture matrix 9 of the sphere map: s = 0.5 + 0.5 n'x, t = 0.5 - 0.5 n'y of the view-space normal.
void LoadSphereMatrix(const float mv[3][4]) {
    // Only the rotation part is taken, since a normal has no position; the third row is a filler,
    // as the 2x4 load sends just the first two.
    Mtx n = {
        {mv[0][0], mv[0][1], mv[0][2], 0.0f}, {mv[1][0], mv[1][1], mv[1][2], 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    Mtx trans, scale;
    PSMTXTrans(trans, 0.5f, 0.5f, 1.0f);
    PSMTXScale(scale, 0.5f, -0.5f, 0.0f);
    // Scale is applied before translation; the other order would halve the 0.5 offset as well. A
    // normal facing the eye, (0, 0, 1), lands on the centre (0.5, 0.5), and one pointing straight
    // up, (0, 1, 0), on t = 0.
    PSMTXConcat(scale, n, n);
    PSMTXConcat(trans, n, n);
    GXLoadTexMtxImm(n, GX_TEXMTX9, GX_MTX2x4);
}

// --- channels ----------------------------------------------------------------------------------

// Colour 1/alpha 1: alpha lit by a white light at the eye (hardware light 7), so that it is the
// clamped cosine between the normal and the direction to the eye.
void SetFalloffChannel() {
    // The second channel must be counted, or the falloff stages would have no colour 1/alpha 1 to
    // read. This also has to run after the other channel set-up, which may set the count to 1 and
    // switch channel 1 to unlit.
    GXSetNumChans(2);
    GXSetChanMatColor(GX_COLOR1A1, kWhite);
    // With no ambient, a normal turned away from the eye gives alpha 0.
    GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 0});
    GXLightObj eye{};
    GXInitLightColor(&eye, kWhite);
    // Lights are given in view space, where the origin is the eye. PointLights fills lights 0 to
    // 3, so light 7 does not collide with them.
    GXInitLightPos(&eye, 0.0f, 0.0f, 0.0f);
    GXLoadLightObjImm(&eye, GX_LIGHT7);
    GXSetChanCtrl(GX_COLOR1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanCtrl(GX_ALPHA1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT7, GX_DF_CLAMP, GX_AF_NONE);
}

// These combines light alpha 1 even in an unlit block, so they need the normal matrix in every
// case.
bool IsFalloff(const Member& m) {
    return m.combine == Combine::Falloff || m.combine == Combine::TwoLayerFalloff;
}

// The records of "Lights" a draw may read: the compartment light table holds 16; data inside the
// model object being drawn as many of its count as lie inside it; data of a primitive built by code
// its count.
int LightRecords(const PCodeData& pd, int field) {
    const Prism::GeoPrimField& f = pd.mFields[field];
    const void* data = f.Data();
    const s32 count = f.mCount;
    if (!data || count <= 0) return 0;
    // The shared table is recognised by its address and lies outside any model object, so it is
    // capped by its own size before the extent test.
    if (data == CLightCache::ms_CompartmentLights.m_lights)
        return count < CLightCache::kNumLights ? count : CLightCache::kNumLights;
    const PrismInternal::ObjectExtent* object = PrismInternal::gpDrawnObject;
    if (!object) return count;
    int records = 0;
    // Stops at the first record that is not wholly inside: with 80 bytes left and 32 per record,
    // two records count.
    while (records < count &&
           object->Contains(static_cast<const u8*>(data) + u64(records) * kLightRecordSize, kLightRecordSize))
        ++records;
    return records;
}

// Block 4's lights in place of the unlit channels.
void LoadLights(const Member& m, const PCodeData& pd, const Matrices& matrices) {
    GXLoadNrmMtxImm(matrices.mv, GX_PNMTX0);
    if (m.family == Family::Compartment) {
        GXSetNumChans(1);
        GXSetChanMatColor(GX_COLOR0A0, kWhite);
        const u32 mask = PointLights(Data(pd, m.fields.activeLights, kFourValues),
                                     Data(pd, m.fields.lights, kLightRecordSize),
                                     LightRecords(pd, m.fields.lights), matrices.view);
        // The vertex colour is the ambient term and the material is white, so point lights add to
        // the vertex colour: 0.2 with a light of 0.5 gives 0.7. The spot attenuation mode is what
        // enables the distance falloff set in PointLights.
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, mask, GX_DF_CLAMP, GX_AF_SPOT);
        GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    } else {
        const u32 mask = LoadLightBlock(Data(pd, m.fields.lights, kLightBlockSize),
                                        Data(pd, m.fields.viewMatrix, kMatrixBytes));
        // Here the vertex colour is the material, so it multiplies the light: 0.2 under ambient
        // 0.1 plus light 0.5 gives 0.12. Directional lights need no attenuation.
        GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, mask, GX_DF_CLAMP, GX_AF_NONE);
        GXSetChanCtrl(GX_ALPHA0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
    }
}

// --- textures ----------------------------------------------------------------------------------

void LoadLayerMatrix(const PCodeData& pd, int matAnimField, int layer) {
    float hw[3][4];
    ReadHardwareMatrix(Data(pd, matAnimField, kMatrixBytes), hw);
    // Each texture matrix takes three rows of matrix memory, so consecutive layers are three
    // numbers apart.
    const u32 matrix = GX_TEXMTX0 + 3u * static_cast<u32>(layer);
    GXLoadTexMtxImm(hw, matrix, GX_MTX3x4);
    Prism::TARExtension::SetTexCoordGen(GX_TEXCOORD0 + layer, GX_TG_MTX3x4, GX_TG_TEX0 + layer,
                                        static_cast<int>(matrix), false, GX_PTIDENTITY);
}

void BindLayer(const PCodeData& pd, int textureField, int layer) {
    // An unchanged input keeps the texture bound by the preceding primitive.
    if (!pd.mInputChanged[layer]) return;
    Prism::TAR* tar = TextureField(pd, textureField);
    if (!tar) return;
    if (layer == 0)
        tar->Use();
    else
        tar->TARExtension::Use(layer, layer);
}

void BindTextures(const Member& m, const PCodeData& pd) {
    // The matrix is loaded even when the texture is unchanged, because BindLayer's input check
    // does not cover the animation matrix.
    for (int layer = 0; layer < m.layers; ++layer) {
        BindLayer(pd, m.fields.texture[layer], layer);
        LoadLayerMatrix(pd, m.fields.matAnim[layer], layer);
    }
    // Binds the texture without a layer matrix, which leaves the generator ProgramCombine set for
    // coordinate 1 intact.
    if (m.bindsLayer1) BindLayer(pd, m.fields.texture[1], 1);
}

// --- the blocks --------------------------------------------------------------------------------

void SetFog(const u8* renderFlags) {
    Prism::RenderContextBase* context = PrismInternal::gpCurrentContext;
    if (!renderFlags || !context) return;
    // Only exactly 1 and exactly 0 switch fog; any other value leaves it as it is. The current
    // setting is read first so that the context is called only for a real change.
    const float fog = ReadFloat(renderFlags, 0);
    bool on = false;
    context->mpExtension->GetFogEnable(on);
    if (fog == 1.0f && !on)
        context->mpExtension->SetFogEnable(true);
    else if (fog == 0.0f && on)
        context->mpExtension->SetFogEnable(false);
}

// A mesh drawn while the global colour scale's alpha is below 1 (a fading object): alpha 0 becomes
// the material alpha times that scale (lighting on with no lights: material x ambient), and the
// primitive is drawn through a copy of its state with alpha blending, so the object shows through.
// Answers the state to draw with.
const Prism::GeoPrimState* ApplyFade(const Prism::GeoPrimState* state, bool lit, bool vertexColours) {
    const float fade = GlobalColorModifier::GetScale().a;
    // Rounds to nearest: 0.5 gives 128. The caller only comes here with a scale below 1, so the
    // result stays within a byte; zero and negative scales give 0.
    const u8 alpha = fade > 0.0f ? static_cast<u8>(fade * 255.0f + 0.5f) : 0;
    GXSetChanAmbColor(GX_ALPHA0, GXColor{0, 0, 0, alpha});
    // Lighting has to be enabled, since an unlit channel would output the material alone and
    // ignore the ambient alpha just set.
    GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_REG, lit || vertexColours ? GX_SRC_VTX : GX_SRC_REG, 0, GX_DF_NONE,
                  GX_AF_NONE);
    if (state->mAlphaBlendMode != Prism::ABM_OFF && state->mTransparencyMethod == Prism::TM_ALPHA) return state;
    // One copy is shared by all fading draws and overwritten by the next one, so the returned
    // pointer is good only until then; Block submits before that can happen.
    static Prism::GeoPrimState faded;
    static_cast<Prism::GeoPrimStateExtension&>(faded) = *state;
    faded.mAlphaBlendMode = Prism::ABM_BLEND;
    faded.mTransparencyMethod = Prism::TM_ALPHA;
    return &faded;
}

// Common body of blocks 3 and 4. The order counts: the state comes first because fading derives
// from it, the matrices before the lights that use them, the fade and falloff channels after the
// general channel set-up they override, and the submission last.
void Block(const Member& m, PCodeData& pd, StaticData& sd, bool lit) {
    sd.mState = reinterpret_cast<const Prism::GeoPrimState*>(Data(pd, m.fields.state, kStateBytes));
    if (m.combine != Combine::VertexColour) SetFog(Data(pd, m.fields.renderFlags, kFourValues));
    ProgramCombine(m, pd);
    Matrices matrices;
    ReadHardwareMatrix(Data(pd, m.fields.mvMatrix, kMatrixBytes), matrices.mv);
    if (m.family == Family::Compartment)
        matrices.view = ReadMatrix(Data(pd, m.fields.viewMatrix, kMatrixBytes));
    LoadPositionMatrix(m, pd, matrices);
    if (m.combine == Combine::SphereMap) LoadSphereMatrix(matrices.mv);
    if (IsFalloff(m)) GXLoadNrmMtxImm(matrices.mv, GX_PNMTX0);
    if (lit)
        LoadLights(m, pd, matrices);
    else
        SetUnlitChannels(sd.mVertexColours != 0);
    // Remembered because fading may point `sd.mState` at the shared copy, which must not stay
    // there after this draw.
    const Prism::GeoPrimState* const own = sd.mState;
    const bool fading = m.family == Family::Mesh && own && GlobalColorModifier::GetScale().a < 1.0f;
    // Must follow the lights or unlit channels, as both write the alpha 0 control that this
    // replaces. The next block rewrites that control, so only the ambient alpha and the state are
    // put back below.
    if (fading) sd.mState = ApplyFade(own, lit, sd.mVertexColours != 0);
    if (IsFalloff(m)) SetFalloffChannel();
    TevStage::SetPS2StyleOverBright(true, false);
    BindTextures(m, pd);
    PrismInternal::Submit(pd, sd);
    if (fading) {
        // Later draws find the ambient alpha and the state as the block's start left them.
        GXSetChanAmbColor(GX_ALPHA0, kWhite);
        sd.mState = own;
    }
}

} // namespace

void SetUnlitChannels(bool vertexColours) {
    const GXColorSrc source = vertexColours ? GX_SRC_VTX : GX_SRC_REG;
    // With vertex colours the channel count is left as the caller has it; without them one channel
    // carries the register colour.
    if (!vertexColours) GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, source, source, 0, GX_DF_CLAMP, GX_AF_NONE);
    GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, source, source, 0, GX_DF_NONE, GX_AF_NONE);
}

void SetVertexColourCombine() {
    Prism::TARExtension::SetNumTexGens(0);
    // A local stage is sent straight to slot 0, so the shared `gTevStages` entries keep their
    // settings. Input d alone is used, which passes the rasterised colour and alpha through.
    TevStage stage;
    stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
    stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    stage.Use(0);
}

// Counts refused texture pointers that lie outside the drawn object; the first one triggers the
// warning.
int gForeignTextures = 0;

// Answers null when there is nothing to bind, and callers must then leave the texture unit alone.
// With no model object being drawn the pointer is returned as it stands; otherwise it must be a
// texture KnownTexture recognises for that object.
Prism::TAR* TextureField(const PCodeData& pd, int field) {
    if (field < 0) return nullptr;
    void* data = pd.mFields[field].Data();
    const PrismInternal::ObjectExtent* object = PrismInternal::gpDrawnObject;
    // Primitives built by code are trusted.
    if (!data || !object) return static_cast<Prism::TAR*>(data);
    if (Prism::DynamicLoader::gConsPool.FindConstructor("Prism::TAR") && KnownTexture(*object, data))
        return static_cast<Prism::TAR*>(data);
    // A pointer inside the object that is not a known texture is refused without a message or a
    // count.
    if (!object->Contains(data, 1) && gForeignTextures++ == 0)
        DebugMsg("WARNING: render method: a texture field names a variable that is no texture reference; "
                 "not bound\n");
    return nullptr;
}

// Entry for callers holding the view matrix as raw field data; LoadLights calls PointLights
// directly with the matrix already converted.
u32 LoadPointLights(const void* activeLights, const void* lights, int lightRecords, const void* viewMatrix) {
    return PointLights(activeLights, lights, lightRecords, ReadMatrix(viewMatrix));
}

u32 PointLights(const void* activeLights, const void* lights, int lightRecords,
                const Prism::Transform& view) {
    // An empty mask leaves the lit channel with its ambient term only.
    if (!activeLights) return 0;
    const u8* numbers = static_cast<const u8*>(activeLights);
    u32 mask = 0;
    int loaded = 0;
    // Hardware lights are filled without gaps, whatever is skipped. With 16 records, the numbers
    // 2, 40, 5, -1 put record 2 in light 0 and record 5 in light 1, and the mask is 3.
    for (int entry = 0; entry < 4 && loaded < 4; ++entry) {
        const s32 number = static_cast<s32>(load_be_u32(numbers + 4 * entry));
        // -1 ends the list, so later entries are not looked at; other negative numbers are merely
        // skipped.
        if (number == -1) break;
        if (number < -1 || number >= lightRecords) {
            if (gSkippedLightNumbers++ == 0)
                DebugMsg("WARNING: render method: light number %d is outside the %d lights; skipped\n",
                         number, lightRecords);
            continue;
        }
        const u8* record = static_cast<const u8*>(lights) + u64(number) * kLightRecordSize;
        const COORD3 world = {ReadFloat(record, 4), ReadFloat(record, 5), ReadFloat(record, 6)};
        COORD3 p;
        // The hardware lights in view space, so the stored world position is transformed first.
        view.TransformPoint(world, p);
        GXLightObj light{};
        GXInitLightColor(&light, GXColor{ClampedByte(ReadFloat(record, 0)), ClampedByte(ReadFloat(record, 1)),
                                         ClampedByte(ReadFloat(record, 2)), 255});
        GXInitLightPos(&light, p.x, p.y, p.z);
        GXInitLightDir(&light, p.x, p.y, p.z);
        // A cutoff above 90 degrees makes GX drop the cone, so the light shines in all directions
        // and only distance weakens it.
        GXInitLightSpot(&light, 360.0f, GX_SP_FLAT);
        // Brightness falls to a quarter at half the stored distance. For a stored 10, it is 0.25
        // at 5 and 1/13 at 10, so the light fades out gradually and has no hard edge there.
        GXInitLightDistAttn(&light, ReadFloat(record, 3) * 0.5f, 0.25f, GX_DA_STEEP);
        // Light identifiers are single bits, so the same value selects the hardware light and
        // builds the channel mask.
        const u32 id = GX_LIGHT0 << loaded;
        GXLoadLightObjImm(&light, static_cast<GXLightID>(id));
        mask |= id;
        ++loaded;
    }
    return mask;
}

void Block3(const Member& member, PCodeData& pd, StaticData& sd) {
    Block(member, pd, sd, false);
}

// Members without `litBlock4` get exactly what Block3 does.
void Block4(const Member& member, PCodeData& pd, StaticData& sd) {
    Block(member, pd, sd, member.litBlock4);
}

} // namespace RenderMethods
