#pragma once
// Private to the rasteriser: the draw state compiled once per draw into the compact form the fast
// pixel loop reads (bank indices for the texture environment, a pass table for alpha compare,
// sampler descriptions with level pointers), and the texture sampler of the fast path.

#include "platform/gx/raster/raster_internal.h"

namespace gx::raster::detail {

struct FastSampler {
    const Texel* level[tex::MAX_LEVELS] = {};
    s32 w[tex::MAX_LEVELS] = {}, h[tex::MAX_LEVELS] = {};
    s32 levels = 0;
    GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
    GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
    f32 minLod = 0, maxLod = 0, bias = 0;
    f32 width = 1, height = 1; // level 0
    bool needLod = false;      // the filter depends on the level of detail
    bool valid = false;

    void init(const TexMap& map);
    Texel sample(f32 s, f32 t, f32 lod) const;
    // The levels, blend weight (8 bits) and filter a level of detail selects; true when one level
    // alone gives the texel.
    bool select(f32 lod, s32& lv0, s32& lv1, u32& lf, bool& linear) const;
    Texel fetch(s32 level, bool linear, f32 s, f32 t) const;
    // Repeat wrapping in both directions on power-of-two sides: wrapping is a mask.
    bool pot_repeat(s32 level) const;
    void bilinear_repeat_span(s32 level, const f32* s, const f32* t, const u8* live, u32 n, Texel* out) const;
};

// Bank of the texture environment's inputs, one s32 per component.
enum Bank : u8 {
    BK_PREV = 0,
    BK_REG0 = 4,
    BK_REG1 = 8,
    BK_REG2 = 12,
    BK_TEX = 16,
    BK_RAS = 20,
    BK_KONST = 24,
    BK_ONE = 28,
    BK_HALF = 29,
    BK_ZERO = 30,
    BK_SIZE = 32,
};

struct FastCombiner {
    u8 a[3], b[3], c[3], d[3]; // bank indices per component (alpha uses [0] only)
    u8 op;
    bool sub, divide, clamp;
    s32 bias;
    u32 shift;
    u8 dest; // bank index of the destination register's first component
};

struct FastStage {
    FastCombiner color, alpha;
    bool readsTex, readsRas, readsKonst; // inputs the combiners read
    u8 texRowsRead;                      // texture components read (bit k: component k after the swap)
    s8 sample;                           // sample slot, -1 none
    s8 ras;                              // colour pair 0 / 1, -1 zero
    u8 rasSwap[4], texSwap[4];
    s32 konst[4];
};

struct CompiledDraw {
    const DrawState* s = nullptr;
    AttrLayout layout;
    s32 clipL = 0, clipT = 0, clipR = 0, clipB = 0;

    bool zTest = false, zWrite = false, zEarly = false;
    GXCompare zFunc = GX_ALWAYS;

    u32 numSamples = 0;
    struct Slot {
        u32 coord;
        u32 map;
        FastSampler smp;
    } samples[8];

    u32 numStages = 1;
    FastStage stages[16];
    s16 regs[16];
    u32 regsRead = 0; // bank rows 0..15 some stage reads
    u8 lastDest = BK_PREV;

    bool alphaPass[256];
    bool alphaAlways = true;

    bool fog = false;
    bool fogOrtho = false;
    f32 fogStart = 0, fogScale = 0;
    f32 fogNear = 0, fogFar = 1;
    s32 fogColour[3] = {};

    bool colourWrite = true, alphaWrite = true;
    bool simpleMerge = false; // no blending, fog, late depth test or constant alpha

    void compile(const DrawState& state, const Efb& efb);
};

} // namespace gx::raster::detail
