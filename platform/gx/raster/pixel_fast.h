#pragma once
// Private to the rasteriser: the fast pixel path. The draw state is compiled once per draw into the
// compact form the pixel loops read (bank rows and specialised kernels for the texture environment,
// a pass table for alpha compare, sampler descriptions with level pointers). Covered pixels are
// gathered row span by row span into batches of up to BATCH pixels, and each step of the pipeline
// runs over a whole batch (structure of arrays), so per-draw decisions are taken once per batch and
// the arithmetic runs on whole vectors.
//
// Vector code is SSE2 (every x86-64 host has it); the texture fetch and the texture environment also
// have AVX2 versions, chosen once at run time when the processor has AVX2. Both give the same bits.

#include "platform/gx/raster/raster_internal.h"

namespace gx::raster::detail {

constexpr u32 BATCH = 128;
constexpr u32 BATCH_PAD = BATCH + 16; // whole vectors may run past a batch's last pixel

// How a sampler finds its texels for a run of pixels with one level of detail.
enum class SampleKind : u8 {
    General,        // any wrap mode or filter, pixel by pixel
    Bilinear, // one level, bilinear; each way repeats on a power-of-two side or clamps
    Nearest,  // the same with the nearest texel
};

struct FastSampler {
    const Texel* level[tex::MAX_LEVELS] = {};
    s32 w[tex::MAX_LEVELS] = {}, h[tex::MAX_LEVELS] = {};
    s32 offset[tex::MAX_LEVELS] = {}; // of each level from level 0, in texels (one block of storage)
    bool vectorWrap = false; // each way clamps, or repeats on power-of-two sides at every level
    s32 levels = 0;
    GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
    GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
    f32 minLod = 0, maxLod = 0, bias = 0;
    f32 width = 1, height = 1; // level 0
    bool needLod = false;      // the filter depends on the level of detail
    bool valid = false;
    SampleKind magnifyKind = SampleKind::General; // the kernel when magnifying (level 0, the mag filter)

    void init(const TexMap& map);
    Texel sample(f32 s, f32 t, f32 lod) const;
    // The levels, blend weight (8 bits) and filter a level of detail selects; true when one level
    // alone gives the texel.
    bool select(f32 lod, s32& lv0, s32& lv1, u32& lf, bool& linear) const;
    Texel fetch(s32 level, bool linear, f32 s, f32 t) const;
    // Repeat wrapping in both directions on power-of-two sides: wrapping is a mask.
    bool pot_repeat(s32 level) const;
    // Each way repeats on a power-of-two side or clamps at `level`: the one-level vector kernels take it.
    bool vector_wrap(s32 level) const;
    // The kernel for a whole run at one level of detail.
    SampleKind kind(f32 lod, s32& level) const;
};

// A triangle's attribute planes: value at the origin pixel's centre and steps per pixel in x and y.
// Slot 0 is 1/w, slot 1 + i attribute i / w; set up four at a time, so there is room past the last.
struct Planes {
    static constexpr u32 SLOTS = MAX_ATTR + 4;
    alignas(16) f32 start[SLOTS];
    alignas(16) f32 dx[SLOTS];
    alignas(16) f32 dy[SLOTS];
};
// The texture coordinates S/Q, T/Q of `n` pixels (whole vectors of eight) from the planes of S, T and
// Q (slots `first` to `first + 2`), each plane evaluated and divided as the per-pixel steps do it; AVX2.
void projective_coords_avx2(const Planes& p, u32 first, const f32* fx, const f32* fy, u32 n, f32* s, f32* t);
struct DepthPlane {
    f64 start = 0, dx = 0, dy = 0;
};
// What interpolated attributes are multiplied by to undo the division by w: nothing (w is 1 everywhere),
// one value for the whole triangle, or w per pixel.
struct PixelW {
    enum Mode : u8 { Unit, Constant, PerPixel } mode = Unit;
    f32 value = 1;
    const f32* perPixel = nullptr;
};
// Calls fn(std::integral_constant<PixelW::Mode, m>{}), so that a row loop can be instantiated per way
// of undoing w.
template <typename Fn> decltype(auto) with_w_mode(PixelW::Mode m, Fn&& fn) {
    switch (m) {
    case PixelW::Unit:
        return fn(std::integral_constant<PixelW::Mode, PixelW::Unit>{});
    case PixelW::Constant:
        return fn(std::integral_constant<PixelW::Mode, PixelW::Constant>{});
    default:
        return fn(std::integral_constant<PixelW::Mode, PixelW::PerPixel>{});
    }
}

// AVX2 steps of a batch (span_avx2.cpp); `count` pixels, `n` count rounded up to 16. The SSE2 versions
// in draw_fast.cpp compute the same values.
void depth_values_avx2(const DepthPlane& p, const f32* fx, const f32* fy, u32 count, bool z16, u32* out);
// A run of a batch's pixels on one row: where it starts in the batch, how many, and the frame-buffer
// index of its first pixel.
struct Span {
    u32 first, count, index;
};
// Sets the live mask of every pixel of the spans (those past the last span's end to zero); true when
// any pixel passed.
bool depth_test_avx2(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live, GXCompare f,
                     bool write);
// depth_values_avx2 and depth_test_avx2 in one pass: the depth of the spans' pixels from the plane
// (relative to the pixel x0, y0), into `d`, tested as they are computed.
bool depth_plane_test_avx2(const DepthPlane& p, s32 x0, s32 y0, bool z16, const Span* spans, u32 spanCount,
                           u32* d, u32* zbuf, u32* live, GXCompare f, bool write);
// The same for pixels that may already have been dropped (zero in `live`): those stay dropped and
// leave depth alone, and only the spans' own lanes of `live` change.
void depth_test_live_avx2(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live, GXCompare f,
                          bool write);
void colour_rows_avx2(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w, u32 n,
                      s16* const* out);
void plane_rows_avx2(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy, const PixelW& w,
                     u32 n, f32* const* out);
u32 merge_plain_avx2(const s16* const* rgba, const Span* spans, u32 spanCount, const u32* live, u32* colour,
                     u32 keep);
// The alpha test folded into the live masks of `count` pixels (rows aligned, with room for whole
// vectors of sixteen): a pixel whose alpha, clamped to 0..255, lies in none of the `runs` (at most
// four) ranges lo[k]..hi[k] dies.
void alpha_test_live_avx2(const s16* alpha, const s16* lo, const s16* hi, u32 runs, u32* live, u32 count);
void texel_rows_avx2(const Texel* texels, u32 comps, u32 n, s16 (*rows)[BATCH_PAD]);
// The fog's eye distance of `count` pixels (from depth when `ortho`, else w; times `range` per pixel
// when not null) into `ze` (when not null), and the weight (0..256) of a linear curve into `fog8`, as
// the SSE2 pass in draw_fast.cpp computes them.
struct FogInputs {
    bool ortho;
    f32 nearZ, span; // ortho: nearZ + depth / DEPTH_MAX * span
    f32 start, scale;
};
void fog_weights_avx2(const FogInputs& in, const u32* depth, const f32* w, const f32* range, u32 count,
                      f32* ze, s16* fog8);
// What fog_weights_avx2 reads for a batch: a merge given these computes the linear fog's weights of the
// pixels it writes as it writes them, instead of in a pass of their own.
struct FogRows {
    FogInputs in;
    const u32* depth;
    const f32* w;
    const f32* range; // null without range adjustment
    u32 count;        // pixels of the batch
    s16* fog8;        // where the merges that read weights get them (MergeInputs::fog8)
};
// The general merge's colour steps (after the alpha test and a late depth test have cleared the live
// masks): fog, blending or the logic and subtract modes, constant alpha, write masks and the pixel
// format, span by span straight on the frame buffer. Returns the pixels written.
struct MergeInputs {
    const s16* const* rgba; // the texture environment's result rows (unclamped)
    const s16* fog8;        // the fog's weight per pixel (0..256), null without fog
    const FogRows* fogRows = nullptr; // a linear fog whose weights are not in fog8 yet
    // Apart from `keep`: the merges test the two together, and a load of both at once could not take
    // them from the caller's two stores just before the call.
    GXPixelFmt format;
    s32 fogColour[3];
    GXBlendMode mode;
    u8 blendSrc, blendDst, logicOp;
    bool dstAlphaEnable; // constant alpha `dstAlpha` replaces the result's
    u8 dstAlpha;
    bool dstHasAlpha; // the format stores alpha (else destination alpha reads as 255)
    u32 keep;         // bits of the old colour that stay (write masks)
};
u32 merge_avx2(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live, u32* colour);
// Coverage bits of `rows` rows of a triangle at most 16 pixels wide (bit k: pixel k) from the edge
// values at the first row's first pixel and their steps; the values must stay within 32 bits.
void coverage_rows_avx2(const s64* e, const s64* dx, const s64* dy, u32 pixels, u32 rows, u32* covered);

// AVX2 steps of the triangle set-up and the batch bookkeeping (setup_avx2.cpp), the same values as
// the SSE2 and scalar code in draw_fast.cpp.
// The edges that bound a triangle's rows on the left (lanes 0 and 1) and right (lanes 2 and 3; a side
// with one edge repeats it): floor(v / den) kept as quotient and remainder (0 <= r < den) of a value v
// that grows by the same step every row.
struct RowEdges {
    alignas(32) s64 q[4], r[4], den[4], stepQ[4], stepR[4];
};
// For `rows` rows: bounds[k][0] the larger left quotient of row k, bounds[k][2] the smaller right one
// (lanes 1 and 3 scratch); leaves `e` at the row after them.
void row_bounds_avx2(RowEdges& e, u32 rows, s64 (*bounds)[4]);
// The offsets from the plane origin (x0, y0) of the spans' pixels: x, x + 1, ... into `fx`, y into
// `fy` (whole vectors, running past each span).
void span_offsets_avx2(const Span* spans, u32 spanCount, s32 x0, s32 y0, f32* fx, f32* fy);
// Live masks: all ones for `count` pixels, zero up to `n` (a multiple of 16, the row aligned).
void fill_live_avx2(u32* live, u32 count, u32 n);
// `n` (a multiple of 16) values of a row (aligned) set to `value`.
void fill_row32_avx2(void* row, u32 n, u32 value);
// 1 / w per pixel: the reciprocal of the plane in slot 0, `n` pixels (a multiple of 8).
void inverse_w_avx2(const Planes& p, const f32* fx, const f32* fy, u32 n, f32* w);

// AVX-512 versions of the plane evaluations (plane_avx512.cpp): the same values as their AVX2
// counterparts, sixteen lanes a step, so `n` must be whole vectors of sixteen (the rows have room
// past a batch's last pixel); depth_values_avx512 goes eight a step up to `count`.
void colour_rows_avx512(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w, u32 n,
                        s16* const* out);
void plane_rows_avx512(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy, const PixelW& w,
                       u32 n, f32* const* out);
void depth_values_avx512(const DepthPlane& p, const f32* fx, const f32* fy, u32 count, bool z16, u32* out);
void inverse_w_avx512(const Planes& p, const f32* fx, const f32* fy, u32 n, f32* w);
void projective_coords_avx512(const Planes& p, u32 first, const f32* fx, const f32* fy, u32 n, f32* s,
                              f32* t);

// Texels of `n` pixels (rounded up to whole vectors; `s`, `t` and `out` are BATCH_PAD long) at one
// level whose wrapping the vector kernels take (`vector_wrap`).
void bilinear_span(const FastSampler& smp, s32 level, const f32* s, const f32* t, u32 n, Texel* out);
void nearest_span(const FastSampler& smp, s32 level, const f32* s, const f32* t, u32 n, Texel* out);
// FastSampler::sample of each live pixel at its own level of detail `lod`, eight at a time, when the
// sampler's wrapping allows it (`vectorWrap`) and the processor has AVX2; false (nothing done)
// otherwise.
bool sample_lod_span(const FastSampler& smp, const f32* s, const f32* t, const f32* lod, const u32* live, u32 n,
                     Texel* out);

// Rows of the texture environment's inputs, one s16 per pixel.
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

// How a combiner's arithmetic is carried out over a batch.
enum class TevKernel : u8 {
    Pass,    // the result is input d unchanged
    Product, // a and d are zero, no bias: (b c) scaled
    General, // d + lerp(a, b, c), bias, scale and clamp
    Compare, // a comparison mode: pixel by pixel
};

struct FastCombiner {
    u8 a[3], b[3], c[3], d[3]; // bank rows per component (alpha uses [0] only)
    u8 op;
    bool sub, divide, clamp;
    s32 bias;
    u32 shift;
    u8 dest; // bank row of the destination register's first component
    TevKernel kernel = TevKernel::General;
    bool clampInputs = true; // a, b or c may lie outside 0..255 (a register row)
};

struct FastStage {
    FastCombiner color, alpha;
    u8 texRowsRead; // texture components read (bit k: component k after the swap)
    s8 sample;      // sample slot, -1 none
    s8 ras;         // colour pair 0 / 1, -1 zero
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
        u8 comps; // texel components some stage reads (bit k: red, green, blue, alpha)
        FastSampler smp;
    } samples[8];

    u32 numStages = 1;
    FastStage stages[16];
    s16 regs[16];
    u32 regsRead = 0; // bank rows 0..15 some stage reads before writing them

    bool alphaPass[256];
    bool alphaAlways = true;
    // The passing alpha values as runs alphaLo[k]..alphaHi[k] (both included), for the vector test;
    // 0 runs when they take more than MAX_ALPHA_RUNS, and the table is read pixel by pixel.
    static constexpr u32 MAX_ALPHA_RUNS = 4;
    u32 alphaRuns = 0;
    s16 alphaLo[MAX_ALPHA_RUNS] = {}, alphaHi[MAX_ALPHA_RUNS] = {};

    bool fog = false;
    bool fogOrtho = false;
    f32 fogStart = 0, fogScale = 0;
    f32 fogNear = 0, fogFar = 1;
    s32 fogColour[3] = {};

    bool colourWrite = true, alphaWrite = true;
    bool simpleMerge = false; // no blending, fog, late depth test or constant alpha
    // Nothing of the shaded colour reaches the frame buffer and nothing can discard a pixel after
    // the depth test: the draw only tests and writes depth (and stores the opaque alpha a pixel of
    // the format without alpha always has), so its pixels are never shaded.
    bool depthOnly = false;

    void compile(const DrawState& state, const Efb& efb);

private:
    void compile_alpha_test(const DrawState& state);
};

// Compiles one stage's combiners (bank rows, kernels); `inRange` tells which bank rows hold only
// values in 0..255 so far and is updated with the stage's outputs.
void compile_stage(FastStage& fs, const TevStage& ts, bool* inRange);

// Where a batch's texture-environment rows live (BATCH_PAD lanes each).
struct TevStorage {
    s16 (*bank)[BATCH_PAD];     // BK_SIZE rows: registers, then rows the stages read through pointers
    s16 (*texc)[4][BATCH_PAD];  // per sample slot, its texel components
    s16 (*ras)[4][BATCH_PAD];   // per colour pair, its components
    s16 (*konst)[4][BATCH_PAD]; // per stage, its konst colour and alpha
    s16 (*scratch)[BATCH_PAD];  // 4 rows for the comparison modes
};

// The texture environment of a draw as a straight list of kernel calls on fixed rows, built once per
// draw: which row each input of each combiner reads is known before any pixel (a combiner whose
// result is one of its inputs only redirects later readers to that input).
struct TevProgram {
    struct Op {
        void (*run)(const Op& op, u32 count, u32 n);
        const s16* a;
        const s16* b;
        const s16* c;
        const s16* d;
        s16* out;
        const FastCombiner* fc;
        const FastStage* stage;    // comparison modes: the whole stage, pixel by pixel
        const s16* rows[BK_SIZE];  // comparison modes: every row as the stage sees it
        s16* outs[4];              // comparison modes: colour and alpha destinations
        s16 (*scratch)[BATCH_PAD]; // comparison modes: 4 rows of results before they land
        // Products: what the kernel gives when one of b and c is a row of 255 (255 counts as a
        // whole, so the other input passes, clamped and scaled as the kernel would).
        void (*pass)(const Op& op, const s16* in, u32 n);
    };
    static constexpr u32 MAX_OPS = 16 * 4;
    Op ops[MAX_OPS];
    u32 numOps = 0;
    u32 fills = 0; // register rows to load with their initial values per batch
    s16 fill[16];  // those values
    s16 (*bank)[BATCH_PAD] = nullptr;
    const s16* result[4] = {}; // the last stage's colour and alpha rows

    void build(const CompiledDraw& c, const TevStorage& storage);
    // Runs the stages on `count` pixels (`n`: count rounded up to whole vectors of 16 lanes).
    // `white` lists rows that hold 255 in every lane for this batch (flat colours), which products
    // pass through instead of multiplying.
    void run(u32 count, u32 n, const s16* const* white = nullptr, u32 whiteCount = 0) const;
};

// Whether the AVX2 versions run, and whether the AVX-512 ones do where they exist (vector_isa()).
bool use_avx2();
bool use_avx512();

} // namespace gx::raster::detail
