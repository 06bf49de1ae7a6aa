// Texture references: binding a shape entry, sampling settings, use, texture-coordinate generators.

#include "lib/prism/tar.h"

#include "lib/prism/failed_shape.h"
#include "lib/prism/message.h"
#include "lib/prism/rendercontext.h"

#include <cstddef>
#include <cstring>

namespace PrismInternal {

// The three colour-indexed formats returned here belong to kinds 24, 25 and 26, the same kinds
// InitFromShape tests when it sets the colour-indexed flag. The two lists must agree, because that
// flag decides whether the result is cast to GXCITexFmt. Kind 23 has no case and gives CMPR.
GXTexFmt TextureFormatOfKind(int kind) {
    switch (kind) {
    case 16:
        return GX_TF_I4;
    case 17:
        return GX_TF_I8;
    case 18:
        return GX_TF_IA4;
    case 19:
        return GX_TF_IA8;
    case 20:
        return GX_TF_RGB565;
    case 21:
        return GX_TF_RGB5A3;
    case 22:
        return GX_TF_RGBA8;
    case 24:
        return GX_TF_C4;
    case 25:
        return GX_TF_C8;
    case 26:
        return GX_TF_C14X2;
    default: // 30, compressed data and every other kind
        return GX_TF_CMPR;
    }
}

// A 32-bit palette (kind 51) also ends up as IA8, the format Use gives to its second table.
GXTlutFmt PaletteFormatOfKind(int kind) {
    return kind == 49 ? GX_TL_RGB565 : kind == 50 ? GX_TL_RGB5A3 : GX_TL_IA8;
}

} // namespace PrismInternal

namespace Prism {

// Generator i reads texture coordinate i through the identity matrices. ResetTexCoordGens writes
// the same values, so a change here belongs there too.
constinit TARExtension::TexCoordGen TARExtension::gTexCoordGens[8] = {
    {GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY}, {GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, 0, GX_PTIDENTITY},
    {GX_TG_MTX2x4, GX_TG_TEX2, GX_IDENTITY, 0, GX_PTIDENTITY}, {GX_TG_MTX2x4, GX_TG_TEX3, GX_IDENTITY, 0, GX_PTIDENTITY},
    {GX_TG_MTX2x4, GX_TG_TEX4, GX_IDENTITY, 0, GX_PTIDENTITY}, {GX_TG_MTX2x4, GX_TG_TEX5, GX_IDENTITY, 0, GX_PTIDENTITY},
    {GX_TG_MTX2x4, GX_TG_TEX6, GX_IDENTITY, 0, GX_PTIDENTITY}, {GX_TG_MTX2x4, GX_TG_TEX7, GX_IDENTITY, 0, GX_PTIDENTITY},
};
constinit int TARExtension::gNumTexGens = 1;

namespace {

// 0 counts as a power of two.
bool PowerOfTwo(int v) {
    // v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Testing the
    // sign first keeps v - 1 from overflowing on the smallest int.
    return v >= 0 && (v & (v - 1)) == 0;
}

constexpr int kPaletteKind32 = 51;

} // namespace

// InitFromShape stores the dummy entry itself, so the fallback serves references that were never
// bound, or were copied from such a one.
const SHAPE* TARExtension::Shape() const {
    return mpShape ? mpShape.get() : PrismInternal::FailedShapeEntry();
}

void TARExtension::CopySettings(const TARExtension& o) {
    // Every field after the record word: plain data, laid out in one block.
    constexpr size_t from = offsetof(TARExtension, mpShape);
    // The copy starts at mpShape, so a field declared before it would be missed. Both references
    // then point at the same texels and palette data.
    std::memcpy(reinterpret_cast<u8*>(this) + from, reinterpret_cast<const u8*>(&o) + from, sizeof(TARExtension) - from);
}

bool TARExtension::InitFromShape(const SHAPE* shape) {
    if (!shape) shape = PrismInternal::FailedShapeEntry();
    mpShape = shape;
    const int width = shape->width, height = shape->height;
    // Four bits hold the number of levels beyond the first: 0 gives 1 level, 5 gives 6.
    mLevelCount = static_cast<s32>(((shape->flags.get() >> SHAPE_LEVELSHIFT) & 15u) + 1);
    // Mip-maps need power-of-two sides, so a 96x64 image is cut to its first level whatever its
    // flags say.
    if (mLevelCount > 1 && !(PowerOfTwo(width) && PowerOfTwo(height))) mLevelCount = 1;
    mColourIndexed = 0;
    mTextureFormat = PrismInternal::TextureFormatOfKind(shape->kind);
    // This must come before the SetClut call below, which refuses while the flag is 0.
    if (shape->kind == 24 || shape->kind == 25 || shape->kind == 26) mColourIndexed = 1;

    void* texels = const_cast<u8*>(SHAPE_data(shape));
    // The wrap modes are taken from the fields, which is why the TAR constructor fills them in
    // before calling this.
    const auto wrapU = static_cast<GXTexWrapMode>(mWrapU), wrapV = static_cast<GXTexWrapMode>(mWrapV);
    if (mColourIndexed) {
        if (!SetClut(SHAPE_clut(shape))) {
            PrintMessage(0, "Prism::TARExtension::InitFromShape - Invalid CLUT type in shape\n");
            return false;
        }
        // GX_TLUT0 is only a starting value: Use names the real palette slot before it loads the
        // texture.
        GXInitTexObjCI(&mTexObj, texels, static_cast<u16>(width), static_cast<u16>(height),
                       static_cast<GXCITexFmt>(mTextureFormat), wrapU, wrapV, GX_FALSE, GX_TLUT0);
    } else {
        GXInitTexObj(&mTexObj, texels, static_cast<u16>(width), static_cast<u16>(height),
                     static_cast<GXTexFmt>(mTextureFormat), wrapU, wrapV, GX_FALSE);
    }
    return true;
}

bool TARExtension::SetClut(const SHAPE* palette) {
    if (!mColourIndexed || !palette) return false;
    // The width of a palette entry is its number of colours.
    GXInitTlutObj(&mTlutObj, const_cast<u8*>(SHAPE_data(palette)), PrismInternal::PaletteFormatOfKind(palette->kind),
                  static_cast<u16>(palette->width.get()));
    return true;
}

void TARExtension::SetClampModeU(GCClampMode mode) {
    // Only the width matters for U: a 64x48 image may wrap in U, while SetClampModeV clamps V.
    // TAR::SetClampMode is stricter and clamps both.
    mWrapU = PowerOfTwo(Shape()->width) ? mode : GCCM_CLAMP;
    GXInitTexObjWrapMode(&mTexObj, static_cast<GXTexWrapMode>(mWrapU), static_cast<GXTexWrapMode>(mWrapV));
}

void TARExtension::SetClampModeV(GCClampMode mode) {
    mWrapV = PowerOfTwo(Shape()->height) ? mode : GCCM_CLAMP;
    GXInitTexObjWrapMode(&mTexObj, static_cast<GXTexWrapMode>(mWrapU), static_cast<GXTexWrapMode>(mWrapV));
}

// Each override variable is preset to the value that means no override. The merged results go into
// the texture object only, so the reference's own settings return once an override is gone.
void TARExtension::SetTextureLODStates() {
    // The level range and minifying filter of the levels present.
    float maxLevel = static_cast<float>(mLevelCount - 1);
    GXTexFilter minFilter = mLevelCount == 1 ? GX_LINEAR : GX_LIN_MIP_NEAR;

    MipMapModeOverride mipOverride = -1;
    RenderContextExtensionBase::GetMipMapModeOverride(mipOverride);
    const int mipMode = mipOverride != -1 ? mipOverride : mMIPMAPMode;
    // With 6 levels, MMM_OFF limits the range to level 0, MMM_NEAREST keeps 0 to 5 with
    // GX_LIN_MIP_NEAR, and MMM_LINEAR blends between levels. Colour-indexed images stay with
    // GX_LIN_MIP_NEAR, since the hardware cannot blend their levels.
    if (mipMode == MMM_OFF)
        maxLevel = 0.0f;
    else if (mipMode == MMM_LINEAR && !mColourIndexed)
        minFilter = mLevelCount == 1 ? GX_LINEAR : GX_LIN_MIP_LIN;

    FilterModeOverride filterOverride = -1;
    RenderContextExtensionBase::GetFilterModeOverride(filterOverride);
    const int filter = filterOverride >= FM_POINT && filterOverride <= FM_ANISOTROPIC ? filterOverride : mFilterMode;

    float bias = 0.0f;
    RenderContextExtensionBase::GetMipmapLODBiasOverride(bias);
    // An override of exactly 0.0 counts as none, so the reference's own bias applies.
    if (bias == 0.0f) bias = mLODBias;

    AnisotropyOverride anisotropyOverride = 0;
    RenderContextExtensionBase::GetMaxAnisotropyOverride(anisotropyOverride);
    const GXAnisotropy anisotropy = anisotropyOverride == 0 ? GX_ANISO_1 : anisotropyOverride == 1 ? GX_ANISO_2 : GX_ANISO_4;

    const GXBool clamp = mBiasClamp ? GX_TRUE : GX_FALSE;
    switch (filter) {
    // Point sampling ignores the mip-map mode and stays on level 0.
    case FM_POINT:
        GXInitTexObjLOD(&mTexObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, bias, clamp, GX_FALSE, GX_ANISO_1);
        break;
    case FM_BILINEAR:
        GXInitTexObjLOD(&mTexObj, minFilter, GX_LINEAR, 0.0f, maxLevel, bias, clamp, GX_FALSE, GX_ANISO_1);
        break;
    case FM_ANISOTROPIC:
        GXInitTexObjLOD(&mTexObj, minFilter, GX_LINEAR, 0.0f, maxLevel, bias, clamp, GX_FALSE, anisotropy);
        break;
    default: // no level-of-detail settings for other values
        break;
    }
}

// GXLoadTexObj sends the object as it stands, so the sampling settings and palette slot must be in
// it first, and the palette must be loaded before the texture that uses it.
void TARExtension::Use(int textureMap, int paletteSlot) {
    SetTextureLODStates();
    if (mColourIndexed) {
        GXLoadTlut(&mTlutObj, static_cast<u32>(paletteSlot));
        GXInitTexObjTlut(&mTexObj, static_cast<u32>(paletteSlot));
    }
    GXLoadTexObj(&mTexObj, static_cast<GXTexMapID>(textureMap));

    // A 32-bit palette is two tables of 16-bit values: the second, on the next 32-byte boundary after
    // the first, goes with a second load of the texture.
    const SHAPE* palette = mpShape ? SHAPE_clut(mpShape) : nullptr;
    if (palette && palette->kind == kPaletteKind32) {
        const u16 count = static_cast<u16>(palette->width.get());
        // Each table takes 2 bytes per colour. With data at 0x1000, 20 colours end at 0x1028 and
        // the second table starts at 0x1040; 16 colours end at 0x1020, which is already aligned
        // and is used as it is.
        const uintptr_t first = reinterpret_cast<uintptr_t>(SHAPE_data(palette)) + 2u * count;
        GXTlutObj second;
        GXInitTlutObj(&second, reinterpret_cast<void*>((first + 31) & ~uintptr_t(31)), GX_TL_IA8, count);
        GXLoadTlut(&second, static_cast<u32>(paletteSlot + 1));
        // The object keeps this second slot afterwards; for a colour-indexed image the next Use
        // sets the first slot again before loading.
        GXInitTexObjTlut(&mTexObj, static_cast<u32>(paletteSlot + 1));
        GXLoadTexObj(&mTexObj, static_cast<GXTexMapID>(textureMap + 1));
    }
}

void TARExtension::SetNumTexGens(int count) {
    gNumTexGens = count;
    GXSetNumTexGens(static_cast<u8>(count));
}

void TARExtension::SetTexCoordGen(int coordinate, int type, int source, int matrix, bool normalise, int postMatrix) {
    // The coordinate indexes the eight records, so a bad one is refused before anything is
    // recorded or sent.
    if (coordinate < 0 || coordinate >= 8) {
        PrintMessage(0, "Prism::TARExtension::SetTexCoordGen: there is no generator %d\n", coordinate);
        return;
    }
    TexCoordGen& g = gTexCoordGens[coordinate];
    g.type = type;
    g.source = source;
    g.matrix = matrix;
    g.normalise = normalise ? 1 : 0;
    g.postMatrix = postMatrix;
    GXSetTexCoordGen2(static_cast<GXTexCoordID>(coordinate), static_cast<GXTexGenType>(type),
                      static_cast<GXTexGenSrc>(source), static_cast<u32>(matrix), normalise ? GX_TRUE : GX_FALSE,
                      static_cast<u32>(postMatrix));
}

// gNumTexGens is left alone as well.
void TARExtension::ResetTexCoordGens() {
    for (int i = 0; i < 8; ++i)
        gTexCoordGens[i] = TexCoordGen{GX_TG_MTX2x4, GX_TG_TEX0 + i, GX_IDENTITY, 0, GX_PTIDENTITY};
}

// --- TAR -------------------------------------------------------------------------------------------

TAR::TAR(const SHAPE* shape) {
    const SHAPE* image = shape ? shape : PrismInternal::FailedShapeEntry();
    const bool wrap = PowerOfTwo(image->width) && PowerOfTwo(image->height);
    // Set before InitFromShape, which writes these modes into the texture object.
    mWrapU = mWrapV = wrap ? GCCM_WRAP : GCCM_CLAMP;
    InitFromShape(shape);
}

TAR::TAR(const TAR& other) : TARExtension(), PrismInternal::PrismAllocated() {
    CopySettings(other);
}

// The result is true even when the mode was replaced by clamping.
bool TAR::SetClampMode(ClampMode mode) {
    const SHAPE* image = Shape();
    const bool both = PowerOfTwo(image->width) && PowerOfTwo(image->height);
    mWrapU = mWrapV = both ? static_cast<s32>(mode) : GCCM_CLAMP;
    GXInitTexObjWrapMode(&mTexObj, static_cast<GXTexWrapMode>(mWrapU), static_cast<GXTexWrapMode>(mWrapV));
    return true;
}

bool TAR::SetFilterMode(FilterMode mode) {
    // FM_QUINCUNX and FM_GAUSSIANCUBIC share the value -1, so both are refused here.
    if (mode == -1) return false;
    mFilterMode = mode;
    return true;
}

bool TAR::SetMIPMAPLODBias(float bias) {
    // A bias of 5.0 is stored as 3.99 and answered with false: the setting still changes, and the
    // result only tells that it was limited.
    if (bias > 3.99f) {
        mLODBias = 3.99f;
        return false;
    }
    if (bias < -4.0f) {
        mLODBias = -4.0f;
        return false;
    }
    mLODBias = bias;
    return true;
}

bool TAR::SetMIPMAPMode(MIPMAPMode mode) {
    // No range check: SetTextureLODStates treats values other than MMM_OFF and MMM_LINEAR like
    // MMM_NEAREST.
    mMIPMAPMode = mode;
    return true;
}

} // namespace Prism
