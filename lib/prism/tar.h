#pragma once
// Texture references: one image entry of a loaded shape file bound to the graphics processor. A
// reference holds the texture object (pointing straight at the texel data inside the shape file),
// for colour-indexed images its palette object, and the sampling settings (wrap, filter, mip-map
// mode, level-of-detail bias). Wrap modes go into the texture object at once; filter, mip-map mode
// and bias are merged with the render context's overrides and sent at every `Use`.
//
// References come from three places: built in place over a model object's 88-byte stored record by
// the constructor the device registers for "Prism::TAR" (the record is copied first and its leading
// word keeps its value); allocated at link time from a property string as an array of identical
// references 96 bytes apart; or constructed by game code from a shape. A reference is therefore plain
// data: standard layout, no virtual functions, fixed-width host fields, at most 88 bytes; only texture
// code reads it after construction. The shape belongs to its file, which must outlive the reference.
//
// A missing shape never leaves a reference without an image: the dummy shape file's entry stands in.
// A colour-indexed image without a palette is reported and leaves the texture object as it was.
//
// Shape lookup by name ("shape_" + four characters): the dynamic loader's global symbol pool, the
// linking object's own checked "SHAPE" symbols, then the dummy image. The class data of
// `TARExtension` shadow the texture-coordinate generators.
//
// Main thread (linking and drawing); nothing is locked.

#include "lib/prism/prism_memory.h"
#include "lib/prism/shape.h"
#include "platform/gx/gx.h"

#include <type_traits>

namespace Prism {

class DynamicLoader;

enum ClampMode : int { CM_CLAMP = 0, CM_WRAP = 1, CM_MIRROR = 2 };
enum GCClampMode : int { GCCM_CLAMP = 0, GCCM_WRAP = 1, GCCM_MIRROR = 2 };
// -1: not available on this platform.
enum FilterMode : int { FM_POINT = 1, FM_BILINEAR = 2, FM_ANISOTROPIC = 3, FM_QUINCUNX = -1, FM_GAUSSIANCUBIC = -1 };
enum MIPMAPMode : int { MMM_OFF = 0, MMM_NEAREST = 1, MMM_LINEAR = 2 };

class TARExtension {
public:
    TARExtension() = default; // the record word is left as it is

    // Binds an image (null: the dummy image). Level count, format and colour-indexed flag follow the
    // shape's kind and flags; the layout flag is not read (every image is sampled as tiled). False,
    // after a report, when a colour-indexed image has no palette (the texture object then stays).
    bool InitFromShape(const SHAPE* shape);
    // The palette object over a palette entry; false when this reference is not colour-indexed or
    // the palette is null.
    bool SetClut(const SHAPE* palette);
    // Wrap modes into the texture object at once; clamp when that side is not a power of two.
    void SetClampModeU(GCClampMode mode);
    void SetClampModeV(GCClampMode mode);
    void SetLODBiasClamp(bool on) { mBiasClamp = on ? 1 : 0; }
    // Sampling settings, the palette (colour-indexed: into `paletteSlot`) and the texture into
    // `textureMap`; a 32-bit palette in the chain also loads its second table into paletteSlot + 1
    // and the texture again into textureMap + 1.
    void Use(int textureMap, int paletteSlot);
    void SetTextureLODStates();

    // Texture-coordinate generators: recorded and sent; Reset restores the records only.
    static void SetNumTexGens(int count);
    static void SetTexCoordGen(int coordinate, int type, int source, int matrix, bool normalise, int postMatrix);
    static void ResetTexCoordGens();

    struct TexCoordGen {
        int type = GX_TG_MTX2x4;
        int source = GX_TG_TEX0;
        int matrix = GX_IDENTITY;
        unsigned char normalise = 0;
        int postMatrix = GX_PTIDENTITY;
    };
    static TexCoordGen gTexCoordGens[8];
    static int gNumTexGens;

    // The image this reference shows (the dummy's entry when it was bound to none).
    const SHAPE* Shape() const;
    // Every field but the record word, from another reference.
    void CopySettings(const TARExtension& other);

    u32 mRecordWord;                      // the stored record's leading word: never read or written here
    ptr32<const SHAPE> mpShape;           // null until a shape is bound
    s32 mLevelCount = 0;
    s32 mTextureFormat = GX_TF_RGBA8;
    s32 mFilterMode = FM_BILINEAR;
    s32 mMIPMAPMode = MMM_LINEAR;
    f32 mLODBias = 0.0f;
    s32 mWrapU = GCCM_WRAP;
    s32 mWrapV = GCCM_WRAP;
    GXTexObj mTexObj{};
    GXTlutObj mTlutObj{};
    u8 mBiasClamp = 0;
    u32 mColourIndexed = 0;
};

class TAR : public TARExtension, public PrismInternal::PrismAllocated {
public:
    TAR() = default;
    // Wrap in both directions when both sides are powers of two, else clamp; then InitFromShape.
    explicit TAR(const SHAPE* shape);
    TAR(const TAR& other);
    TAR& operator=(const TAR&) = delete;

    void Use() { TARExtension::Use(GX_TEXMAP0, GX_TLUT0); }
    const SHAPE* GetShape() const { return mpShape; }
    // Both directions; clamp when either side is not a power of two.
    bool SetClampMode(ClampMode mode);
    bool SetFilterMode(FilterMode mode);   // -1 changes nothing and gives false
    bool SetMIPMAPLODBias(float bias);      // clamped to -4.0 .. 3.99; false when clamped
    bool SetMIPMAPMode(MIPMAPMode mode);
    bool SwapClut(const SHAPE* palette) { return SetClut(palette); }
    // Another image; wrap, filter, mip-map mode and bias stay.
    bool SwapShape(const SHAPE* shape) { return InitFromShape(shape); }
};

} // namespace Prism

namespace PrismInternal {

constexpr unsigned kTARRecordSize = 88;  // a stored record in a model object
constexpr unsigned kTARArrayStride = 96; // references of a run-time array
// The most references one run-time array is made with: each is a copy of the first, and a count
// read from an object is not trusted to be small.
constexpr int kMaxTARArrayCount = 4096;

static_assert(sizeof(GXTexObj) == 32 && sizeof(GXTlutObj) == 8);
static_assert(std::is_standard_layout_v<Prism::TAR>);
static_assert(sizeof(Prism::TAR) <= kTARRecordSize && alignof(Prism::TAR) == 4);
static_assert(sizeof(Prism::TAR) <= kTARArrayStride);

// The shape named "shape_" + the first four characters of `name` (fewer when a NUL comes first): the
// global symbol pool's entry, else the linking object's own "SHAPE" symbol of that name (see
// OwnShape); null when there is none.
const SHAPE* FindShape(const char* name, Prism::DynamicLoader* loader);
// The object's own "SHAPE" symbol `symbol`, when it lies in one of the object's sections and its
// entry, chain included, checks out inside that section (a report otherwise); else null.
const SHAPE* OwnShape(const char* symbol, const Prism::DynamicLoader& loader);

// The constructor pool's functions for "Prism::TAR": a reference in place over a stored record.
void TARConstructor(void* record, Prism::DynamicLoader* loader, const char* name);
void TARDestructor(void* record);
// The run-time allocation pool's functions for "Prism::TAR": an array from a property string
// (SHAPENAME=name,count makes `count` references; CLUTNAME, SetClampMode, SetFilterMode,
// SetMIPMAPLODBias, SetMIPMAPMode and GCEXTOBJ_SetLODBiasClamp / SetClampModeU / SetClampModeV
// configure the first, which the others then copy). Null when no reference was made.
void* RuntimeAllocTARConstructor(const char* properties, Prism::DynamicLoader* loader, int& count, bool& owned,
                                 const char* name);
void RuntimeAllocTARDestructor(void* block, int count);

// The texture format of a shape kind (16-22 direct colour, 24-26 colour-indexed; 30, compressed data
// and every other kind CMPR) and the palette format of a palette kind (49 RGB565, 50 RGB5A3, else IA8).
GXTexFmt TextureFormatOfKind(int kind);
GXTlutFmt PaletteFormatOfKind(int kind);

// Values of the texture keyword table (Prism::CM_, FM_, MMM_, any family for any property) and the
// platform clamp table (Prism::GCCM_); an unknown word is reported and gives 0.
int StringToTAREnum(const char* value);
int StringToTARPlatformEnum(const char* value);

} // namespace PrismInternal
