// The fast path: fixed-point edge functions solved per row for the covered span, attribute planes
// evaluated per pixel (one reciprocal for perspective, none when w is constant over a triangle),
// span kernels for texturing, a texture environment of compiled kernels, and depth tests and writes
// a vector at a time along each span.

#include "platform/gx/raster/pixel_fast.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GX_RASTER_X86 1
#endif

namespace gx::raster {

namespace {

// The widest vector instructions the processor has, up to `want`.
VectorIsa widest(VectorIsa want) {
#if GX_RASTER_X86
    if (want == VectorIsa::Avx512 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return VectorIsa::Avx512;
    if (want >= VectorIsa::Avx2 && __builtin_cpu_supports("avx2")) return VectorIsa::Avx2;
#else
    (void)want;
#endif
    return VectorIsa::Sse2;
}

std::atomic<VectorIsa>& isa_in_use() {
    static std::atomic<VectorIsa> isa{widest(VectorIsa::Avx512)};
    return isa;
}

} // namespace

VectorIsa vector_isa() {
    return isa_in_use().load(std::memory_order_relaxed);
}

void set_vector_isa(VectorIsa isa) {
    isa_in_use().store(widest(isa), std::memory_order_relaxed);
}

namespace detail {

namespace {
std::atomic<bool> g_perPixelMerge{false};
std::atomic<bool> g_tiling{true};
} // namespace

bool tiling() {
    return g_tiling.load(std::memory_order_relaxed);
}

void set_tiling(bool on) {
    g_tiling.store(on, std::memory_order_relaxed);
}

bool per_pixel_merge() {
    return g_perPixelMerge.load(std::memory_order_relaxed);
}

void set_per_pixel_merge(bool on) {
    g_perPixelMerge.store(on, std::memory_order_relaxed);
}

} // namespace detail

namespace detail {

bool use_avx2() {
    return vector_isa() >= VectorIsa::Avx2;
}

bool use_avx512() {
    return vector_isa() == VectorIsa::Avx512;
}

namespace {

// log2 with a small error (about 0.005), from the float's exponent and a quadratic on its mantissa.
inline f32 fast_log2(f32 x) {
    if (!(x > 0)) return -128.0f;
    u32 bits;
    std::memcpy(&bits, &x, 4);
    const f32 e = static_cast<f32>(static_cast<s32>((bits >> 23) & 0xFF) - 127);
    bits = (bits & 0x007FFFFF) | 0x3F800000;
    f32 m;
    std::memcpy(&m, &bits, 4);
    m -= 1.0f;
    return e + m * (1.3465552f - 0.3465552f * m);
}

inline s32 clamp8(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Fills a row of whole vectors (n a multiple of 8, the row aligned).
inline void fill_row(s16* row, u32 n, s16 value) {
#if GX_RASTER_X86
    const __m128i v = _mm_set1_epi16(value);
    for (u32 i = 0; i < n; i += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(row + i), v);
#else
    std::fill(row, row + n, value);
#endif
}

// Fills a row of 32-bit values up to the next whole vector past `n` (the row aligned, with room for it).
// The compiler leaves a plain loop scalar at this optimisation level, which cost more than the steps
// it feeds.
inline void fill_row32(void* row, u32 n, u32 value) {
    u32* p = static_cast<u32*>(row);
#if GX_RASTER_X86
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (u32 i = 0; i < n; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(p + i), v);
#else
    std::fill(p, p + n, value);
#endif
}

inline u32 f32_bits(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Live masks: all ones for the batch's `count` pixels, zero up to `n`.
inline void fill_live(u32* live, u32 count, u32 n) {
#if GX_RASTER_X86
    const __m128i ones = _mm_set1_epi32(-1), limit = _mm_set1_epi32(static_cast<int>(count));
    __m128i lane = _mm_set_epi32(3, 2, 1, 0);
    for (u32 i = 0; i < n; i += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(live + i),
                        _mm_and_si128(_mm_cmplt_epi32(lane, limit), ones));
        lane = _mm_add_epi32(lane, _mm_set1_epi32(4));
    }
#else
    std::fill(live, live + count, ~0u);
    std::fill(live + count, live + n, 0u);
#endif
}

// The alpha test folded into the live masks of a batch's `count` pixels, `alpha` their unclamped
// alpha row: a pixel whose alpha (clamped to 0..255) fails dies. Eight or sixteen pixels a step against the
// runs of passing values where the test has few enough of them, else through the table.
inline void alpha_test_live(const CompiledDraw& c, const s16* alpha, u32* live, u32 count, bool avx2) {
#if GX_RASTER_X86
    if (c.alphaRuns && avx2) {
        // Whole 32-byte stores of the masks, which the depth test's 32-byte loads read next.
        alpha_test_live_avx2(alpha, c.alphaLo, c.alphaHi, c.alphaRuns, live, count);
        return;
    }
    if (c.alphaRuns) {
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
        __m128i below[CompiledDraw::MAX_ALPHA_RUNS], above[CompiledDraw::MAX_ALPHA_RUNS];
        for (u32 k = 0; k < c.alphaRuns; ++k) {
            below[k] = _mm_set1_epi16(static_cast<s16>(c.alphaLo[k] - 1));
            above[k] = _mm_set1_epi16(static_cast<s16>(c.alphaHi[k] + 1));
        }
        for (u32 i = 0; i < count; i += 8) {
            const __m128i a = _mm_min_epi16(
                _mm_max_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(alpha + i)), zero), full);
            __m128i pass = zero;
            for (u32 k = 0; k < c.alphaRuns; ++k)
                pass = _mm_or_si128(
                    pass, _mm_and_si128(_mm_cmpgt_epi16(a, below[k]), _mm_cmpgt_epi16(above[k], a)));
            __m128i* l = reinterpret_cast<__m128i*>(live + i);
            _mm_store_si128(l, _mm_and_si128(_mm_load_si128(l), _mm_unpacklo_epi16(pass, pass)));
            _mm_store_si128(l + 1, _mm_and_si128(_mm_load_si128(l + 1), _mm_unpackhi_epi16(pass, pass)));
        }
        return;
    }
#endif
    for (u32 i = 0; i < count; ++i)
        if (!c.alphaPass[clamp8(alpha[i])]) live[i] = 0;
}

// The live pixels among a batch's first `count` (the mask aligned, with room for whole vectors).
inline u32 count_live(const u32* live, u32 count) {
    u32 i = 0, alive = 0;
#if GX_RASTER_X86
    // A live lane is -1: subtracting the masks counts them.
    __m128i sum = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4)
        sum = _mm_sub_epi32(sum, _mm_load_si128(reinterpret_cast<const __m128i*>(live + i)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    alive = static_cast<u32>(_mm_cvtsi128_si32(sum));
#endif
    for (; i < count; ++i)
        alive += live[i] & 1;
    return alive;
}

inline u32 round16(u32 n) {
    return (n + 15) & ~15u;
}

// floor(num / den) for den > 0, from an estimate through the reciprocal corrected exactly.
inline s64 floor_div(s64 num, s64 den, f64 reciprocal) {
    s64 q = static_cast<s64>(static_cast<f64>(num) * reciprocal);
    while (q * den > num)
        --q;
    while ((q + 1) * den <= num)
        ++q;
    return q;
}

// floor(v / den) for a value v that changes by the same step every row, kept as quotient and
// remainder (0 <= r < den) and stepped without dividing.
struct RowQuotient {
    s64 q, r, den, stepQ, stepR;
    void start(s64 value, s64 step, s64 d) {
        const f64 reciprocal = 1.0 / static_cast<f64>(d);
        den = d;
        q = floor_div(value, d, reciprocal);
        r = value - q * d;
        stepQ = floor_div(step, d, reciprocal);
        stepR = step - stepQ * d;
    }
    // Without a branch: whether the remainder wraps depends on the row, and mispredicting it cost
    // more than the rest of the row's stepping.
    void next() {
        r += stepR;
        const s64 below = (r - den) >> 63; // all ones when r < den
        r -= den & ~below;
        q += stepQ + 1 + below;
    }
};

inline u32 blend_factor(u8 code, bool source, const s32* src, const s32* dst, u32 ch) {
    switch (code & 7) {
    case GX_BL_ZERO:
        return 0;
    case GX_BL_ONE:
        return 256;
    case GX_BL_SRCCLR: {
        const s32 v = source ? dst[ch] : src[ch];
        return static_cast<u32>(v + (v >> 7));
    }
    case GX_BL_INVSRCCLR: {
        const s32 v = 255 - (source ? dst[ch] : src[ch]);
        return static_cast<u32>(v + (v >> 7));
    }
    case GX_BL_SRCALPHA:
        return static_cast<u32>(src[3] + (src[3] >> 7));
    case GX_BL_INVSRCALPHA:
        return static_cast<u32>((255 - src[3]) + ((255 - src[3]) >> 7));
    case GX_BL_DSTALPHA:
        return static_cast<u32>(dst[3] + (dst[3] >> 7));
    default:
        return static_cast<u32>((255 - dst[3]) + ((255 - dst[3]) >> 7));
    }
}

} // namespace

// The alpha test's table and runs. Draws mostly keep the test of the draw before (a game sets it
// once for a whole pass), so the last test's results are kept per thread and copied when it repeats.
void CompiledDraw::compile_alpha_test(const DrawState& state) {
    struct Last {
        bool valid = false;
        u32 key[5] = {};
        bool pass[256];
        bool always = true;
        u32 runs = 0;
        s16 lo[MAX_ALPHA_RUNS], hi[MAX_ALPHA_RUNS];
    };
    thread_local Last last;
    const u32 key[5] = {static_cast<u32>(state.alphaComp0), state.alphaRef0, static_cast<u32>(state.alphaOp),
                        static_cast<u32>(state.alphaComp1), state.alphaRef1};
    if (!last.valid || !std::equal(key, key + 5, last.key)) {
        last.valid = true;
        std::copy(key, key + 5, last.key);
        last.always = true;
        last.runs = 0;
        bool runsFit = true;
        for (u32 a = 0; a < 256; ++a) {
            const bool p = alpha_test(state, a);
            last.pass[a] = p;
            if (!p) last.always = false;
            if (!p || !runsFit) continue;
            if (a > 0 && last.pass[a - 1]) {
                last.hi[last.runs - 1] = static_cast<s16>(a);
            } else if (last.runs < MAX_ALPHA_RUNS) {
                last.lo[last.runs] = last.hi[last.runs] = static_cast<s16>(a);
                ++last.runs;
            } else {
                runsFit = false;
            }
        }
        if (!runsFit) last.runs = 0;
    }
    std::memcpy(alphaPass, last.pass, sizeof alphaPass);
    alphaAlways = last.always;
    alphaRuns = last.runs;
    std::copy(last.lo, last.lo + MAX_ALPHA_RUNS, alphaLo);
    std::copy(last.hi, last.hi + MAX_ALPHA_RUNS, alphaHi);
}

void CompiledDraw::compile(const DrawState& state, const Efb& efb) {
    s = &state;
    layout = make_layout(state);
    clipL = std::max<s32>(0, state.scissor.left);
    clipT = std::max<s32>(0, state.scissor.top);
    clipR = std::min<s32>(EFB_WIDTH, state.scissor.right);
    clipB = std::min<s32>(EFB_HEIGHT, state.scissor.bottom);

    zTest = state.zEnable;
    zWrite = state.zEnable && state.zUpdate;
    zFunc = state.zFunc;

    compile_alpha_test(state);
    // Testing depth before texturing gives the same picture whenever no pixel can be discarded later.
    zEarly = state.zCompBeforeTex || alphaAlways;

    // Texture samples: one slot per coordinate and map a stage reads a texture with.
    numSamples = 0;
    numStages = std::min<u32>(std::max<u32>(state.numTevStages, 1), 16);
    regsRead = 0;
    u32 written = 0; // bank rows written by the stages so far
    bool inRange[BK_SIZE];
    for (u32 i = 0; i < BK_SIZE; ++i)
        inRange[i] = true;
    for (u32 i = 0; i < 16; ++i) {
        regs[i] = static_cast<s16>(clamp_s32(state.tevRegs[i / 4][i % 4], -1024, 1023));
        inRange[i] = regs[i] >= 0 && regs[i] <= 255;
    }
    for (u32 i = 0; i < numStages; ++i) {
        const TevStage& ts = state.tev[i];
        FastStage& fs = stages[i];
        compile_stage(fs, ts, inRange);
        fs.texRowsRead = 0;
        for (const FastCombiner* fc : {&fs.color, &fs.alpha})
            for (const u8* idx : {fc->a, fc->b, fc->c, fc->d})
                for (u32 k = 0; k < 3; ++k) {
                    const u8 r = idx[k];
                    if (r < BK_TEX) {
                        if (!(written & (1u << r))) regsRead |= 1u << r; // read before any write
                    } else if (r < BK_RAS) {
                        fs.texRowsRead = static_cast<u8>(fs.texRowsRead | 1u << (r - BK_TEX));
                    }
                }
        written |= 7u << fs.color.dest;
        written |= 8u << fs.alpha.dest;
        for (u32 k = 0; k < 4; ++k) {
            fs.rasSwap[k] = state.swapTable[ts.rasSwap & 3][k] & 3;
            fs.texSwap[k] = state.swapTable[ts.texSwap & 3][k] & 3;
            fs.konst[k] =
                k < 3 ? konst_select(state.konst, ts.kcsel, k) : konst_select(state.konst, ts.kasel, 3);
        }
        fs.sample = -1;
        if (ts.texMap < 8 && ts.texCoord < 8 && layout.tex[ts.texCoord] >= 0) {
            s32 slot = -1;
            for (u32 k = 0; k < numSamples; ++k)
                if (samples[k].coord == ts.texCoord && samples[k].map == ts.texMap)
                    slot = static_cast<s32>(k);
            if (slot < 0) {
                slot = static_cast<s32>(numSamples++);
                samples[slot].coord = ts.texCoord;
                samples[slot].map = ts.texMap;
                samples[slot].comps = 0;
                samples[slot].smp = FastSampler();
                samples[slot].smp.init(state.texMaps[ts.texMap]);
            }
            fs.sample = static_cast<s8>(slot);
            for (u32 k = 0; k < 4; ++k)
                if (fs.texRowsRead & (1u << k))
                    samples[slot].comps = static_cast<u8>(samples[slot].comps | 1u << fs.texSwap[k]);
        }
        fs.ras = -1;
        if (ts.channel == GX_COLOR0A0 && layout.colour[0] >= 0) fs.ras = 0;
        if (ts.channel == GX_COLOR1A1 && layout.colour[1] >= 0) fs.ras = 1;
    }

    const Fog& fg = state.fog;
    fog = fg.type != GX_FOG_NONE && fog_factor(fg.type, 1.0f) != fog_factor(fg.type, 0.0f);
    fogOrtho = static_cast<u8>(fg.type) >= static_cast<u8>(GX_FOG_ORTHO_LIN);
    fogStart = fg.start;
    fogScale = fg.end != fg.start ? 1.0f / (fg.end - fg.start) : 1e30f;
    fogNear = fg.nearZ;
    fogFar = fg.farZ;
    for (u32 k = 0; k < 3; ++k)
        fogColour[k] = fg.colour[k];

    colourWrite = state.colourUpdate;
    alphaWrite = state.alphaUpdate && efb.has_alpha();
    if (state.blendMode == GX_BM_LOGIC && state.logicOp == GX_LO_NOOP) colourWrite = alphaWrite = false;
    simpleMerge = state.blendMode == GX_BM_NONE && !fog && !(zTest && !zEarly) && !state.dstAlphaEnable;
    // (The per-pixel merge shades and merges every pixel still: it is what this shortcut is tested against.)
    depthOnly =
        !colourWrite && !alphaWrite && alphaAlways && efb.format() == GX_PF_RGB8_Z24 && !per_pixel_merge();
}

// Rasterises triangles with the compiled state. Each row's covered span is appended to a batch of up
// to BATCH pixels (from as many rows as it takes), and each step of the pipeline runs over a whole
// batch: per-draw decisions are taken once per batch and small triangles cost one batch each.
// Page-aligned, with the compiled draw inside it: the pixel loops' tables sit at the same page
// offsets in every process (see "Placement" in raster.h).
class alignas(RASTER_PAGE) FastTriangles final : public TriangleSink {
public:
    FastTriangles();
    // The draw being compiled for `begin`, kept here rather than on the caller's stack.
    CompiledDraw& compiled() { return m_compiled; }
    // Prepares for the triangles of one draw.
    void begin(const CompiledDraw& c, Efb& efb, DrawStats& stats);
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) override;
    // Draws the triangles held for tiling; called at the end of a draw.
    void finish();

private:
    // A rectangle of pixels, right and bottom exclusive.
    struct Rect {
        s32 left, top, right, bottom;
    };
    // A row filled with one value (its bits) in its first `lanes` lanes, kept from batch to batch (a
    // large triangle's batches, and triangles with the same value, fill it once); zero lanes once
    // anything else is written to it.
    struct ConstantRow {
        u32 value = 0, lanes = 0;
    };
    // Rasterises the pixels of a triangle that lie inside `tile`. The triangle's planes are set up from its whole
    // bounding box whatever the tile, so a pixel gets the same values in any tile.
    void draw_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d, const Rect& tile);
    void hold(const ScreenVertex& v);
    void draw_held();
    bool narrow_spans(s32 x0, s32 x1, s32 y0, s32 y1, s32 left, s32 right, const s64* e, const s64* dx,
                      const s64* dy);
    // The rows y0..y1 of the general path, each span lo..hi from x0 narrowed by the edges.
    struct RowWalk {
        s32 y0, y1, x0;
        s64 lo, hi;
    };
    void walk_rows(const RowWalk& w, RowQuotient* lower, u32 lowers, RowQuotient* upper, u32 uppers);
    // The same with the edges stepped four at a time (one or two on each side).
    void walk_rows_avx2(const RowWalk& w, const RowQuotient* lower, u32 lowers, const RowQuotient* upper,
                        u32 uppers);
    void emit_span(s32 y, s32 x0, u32 bits);
    void add_span(s32 y, s32 xa, s32 xb);
    // The offsets of the batch's pixels from the plane origin (m_fx, m_fy), from its spans.
    void span_offsets();
    // Shades what the batch holds (at the end of a triangle).
    void flush() {
        if (m_count) shade_batch();
    }
    void shade_batch();
    // Fills `n` lanes of a row of 32-bit values with `value` unless `known` says it holds them.
    void fill_constant(void* row, ConstantRow& known, u32 n, u32 value) {
        if (known.lanes >= n && known.value == value) return;
        if (m_avx2)
            fill_row32_avx2(row, n, value);
        else
            fill_row32(row, n, value);
        known = ConstantRow{value, n};
    }
    void index_pixels();
    void early_depth_test();
    void plane_rows(u32 first, u32 rows, const PixelW& w, u32 n, f32* const* out) const;
    void set_flat_colours();
    bool flat_colour(u32 pair);
    void sample_slot(u32 slot, u32 count, u32 n);
    u32 merge(u32 n);
    u32 merge_vector(u32 n);
    u32 merge_depth_only();
    u32 flat_depth() const;
    void fill_depth_span(u32 index, u32 count);
    u32 merge_simple(u32 n);
    // The bits of an old colour a write keeps (the write masks). Without alpha in the pixel format
    // every write stores an opaque alpha whatever the mask, so only the colour bits are kept: a whole
    // vector of pixels written then needs no read of the ones it replaces.
    u32 keep_mask() const {
        return (m_c->colourWrite ? 0u : 0x00FFFFFFu) | (m_c->alphaWrite || !m_dstAlpha ? 0u : 0xFF000000u);
    }
    void fog_weights(u32 n);
    f32 plane(u32 slot, u32 i) const {
        return m_plane.start[slot] + (m_plane.dx[slot] * m_fx[i] + m_plane.dy[slot] * m_fy[i]);
    }

    CompiledDraw m_compiled;
    const CompiledDraw* m_c = nullptr;
    const DrawState* m_s = nullptr;
    Fog m_fog; // the draw's fog, read per batch
    Efb* m_efb = nullptr;
    DrawStats* m_stats = nullptr;
    u32* m_colour = nullptr; // frame buffer, row stride EFB_WIDTH
    u32* m_zbuf = nullptr;
    bool m_z16 = false, m_dstAlpha = false;
    bool m_avx2 = false;
    bool m_avx512 = false; // the plane evaluations sixteen lanes a step

    // Per triangle: attribute planes (slot 0 is 1/w, slots 1.. the attributes / w) relative to the
    // top-left pixel centre of the bounding box, depth plane, whether w is constant (and its value),
    // and per sample slot the level of detail and kernel when they are constant over the triangle.
    s32 m_x0 = 0, m_y0 = 0;
    Planes m_plane;
    DepthPlane m_z;
    bool m_affine = false;
    // A triangle of a depth-only draw whose pixels all pass the depth test with one depth: its spans
    // are written straight into the depth buffer (fill_depth_span), without batches.
    bool m_depthFill = false;
    u32 m_fillDepth = 0;
    f32 m_wConst = 1;
    bool m_lodConstant[8];
    f32 m_lod[8];
    SampleKind m_kind[8];
    s32 m_level[8];

    // Per batch.
    u32 m_count = 0, m_spanCount = 0;
    Span m_spans[BATCH];
    alignas(64) f32 m_fx[BATCH_PAD], m_fy[BATCH_PAD]; // offset from the plane origin
    alignas(32) u32 m_index[BATCH_PAD];               // y * EFB_WIDTH + x, filled by index_pixels()
    alignas(64) u32 m_depth[BATCH_PAD];
    alignas(32) u32 m_live[BATCH_PAD]; // all ones while the pixel is alive
    alignas(64) f32 m_w[BATCH_PAD];
    ConstantRow m_depthRow, m_wRow; // what m_depth and m_w hold
    PixelW m_pw;
    alignas(64) f32 m_sc[BATCH_PAD], m_tc[BATCH_PAD], m_lodPx[BATCH_PAD];
    alignas(32) Texel m_texel[BATCH_PAD];
    alignas(32) u32 m_packed[BATCH_PAD];
    // The texture environment works on 16-bit lanes: its values stay within -1024..1023 between
    // stages and its products within 16 bits unsigned.
    alignas(32) s16 m_texc[8][4][BATCH_PAD]; // each sample slot's texel components
    alignas(32) s16 m_ras[2][4][BATCH_PAD];
    bool m_triFlat[2] = {}; // the triangle's colour pair is the same at every pixel
    s16 m_triFlatValue[2][4] = {};
    bool m_flatValid[2] = {}; // m_ras[pair] holds m_flatValue[pair] in every lane
    s16 m_flatValue[2][4] = {};
    alignas(32) s16 m_bank[BK_SIZE][BATCH_PAD];
    alignas(32) s16 m_scratch[4][BATCH_PAD];
    alignas(32) s16 m_konst[16][4][BATCH_PAD]; // each stage's konst colour and alpha, constant rows
    TevProgram m_program;
    // The vector merge: the fog's weights and eye distances, colours read and written.
    alignas(32) s16 m_fog8[BATCH_PAD];
    alignas(32) f32 m_ze[BATCH_PAD];
    alignas(32) f32 m_rangeRow[BATCH_PAD]; // the fog's range factor per pixel
    alignas(32) u32 m_old[BATCH_PAD];
    alignas(32) u32 m_new[BATCH_PAD];
    // The fog's range adjustment per screen column, for the centre and table it was made from.
    f32 m_rangeFactor[EFB_WIDTH];
    bool m_rangeValid = false;
    s32 m_rangeCentre = 0;
    u16 m_rangeTable[10] = {};
    // A linear fog's rows for the AVX2 merge, which computes the weights itself (null: they are in m_fog8).
    FogRows m_fogRows{};
    const FogRows* m_fogFused = nullptr;

    // Tiling: once a draw's triangles have covered more than TILE_AFTER pixels of bounding boxes, the
    // rest are held (their screen vertices, with the attributes the draw reads) and binned by tile,
    // then drawn tile by tile in submission order, so that a tile's colour and depth stay in cache
    // across all the triangles that touch it. Each pixel sees its triangles in the same order.
    static constexpr s32 TILE_W = 128, TILE_H = 64;
    static constexpr u32 TILES_X = (EFB_WIDTH + TILE_W - 1) / TILE_W,
                         TILES_Y = (EFB_HEIGHT + TILE_H - 1) / TILE_H;
    static constexpr u64 TILE_AFTER = 64 * 1024;
    static constexpr u32 HOLD_MAX = 16384; // triangles held before they are drawn
    bool m_tiling = true;
    u64 m_area = 0;         // bounding-box pixels of the draw so far
    u32 m_vertexFloats = 0; // floats a held vertex takes
    u32 m_held = 0;         // triangles held
    std::vector<f32> m_heldVertices;
    std::vector<u32> m_bins[TILES_X * TILES_Y];
};

FastTriangles::FastTriangles() {
    // Every lane starts defined: whole vectors run past the end of a batch.
    std::memset(m_fx, 0, sizeof m_fx);
    std::memset(m_fy, 0, sizeof m_fy);
    std::memset(m_index, 0, sizeof m_index);
    std::memset(m_depth, 0, sizeof m_depth);
    std::memset(m_live, 0, sizeof m_live);
    std::memset(m_w, 0, sizeof m_w);
    std::memset(m_sc, 0, sizeof m_sc);
    std::memset(m_tc, 0, sizeof m_tc);
    std::memset(m_lodPx, 0, sizeof m_lodPx);
    std::memset(m_texel, 0, sizeof m_texel);
    std::memset(m_packed, 0, sizeof m_packed);
    std::memset(m_texc, 0, sizeof m_texc);
    std::memset(m_ras, 0, sizeof m_ras);
    std::memset(m_bank, 0, sizeof m_bank);
    std::memset(m_scratch, 0, sizeof m_scratch);
    std::memset(m_konst, 0, sizeof m_konst);
    std::memset(m_fog8, 0, sizeof m_fog8);
    std::memset(m_ze, 0, sizeof m_ze);
    std::memset(m_rangeRow, 0, sizeof m_rangeRow);
    std::memset(m_old, 0, sizeof m_old);
    std::memset(m_new, 0, sizeof m_new);
    // Constant rows of the bank.
    for (u32 i = 0; i < BATCH_PAD; ++i) {
        m_bank[BK_ONE][i] = 255;
        m_bank[BK_HALF][i] = 128;
    }
}

void FastTriangles::begin(const CompiledDraw& c, Efb& efb, DrawStats& stats) {
    m_c = &c;
    m_s = c.s;
    m_fog = c.s->fog;
    m_efb = &efb;
    m_stats = &stats;
    m_colour = efb.colour_row(0);
    m_zbuf = efb.depth_row(0);
    m_z16 = efb.format() == GX_PF_RGB565_Z16;
    m_dstAlpha = efb.has_alpha();
    m_avx2 = use_avx2();
    m_avx512 = use_avx512();
    m_count = m_spanCount = 0;
    m_tiling = tiling();
    m_area = 0;
    m_held = 0;
    m_vertexFloats = 7 + padded_attrs(c.layout.count); // X, Y, fx, fy, depth (two), 1/w, attributes
    for (u32 si = 0; si < c.numStages; ++si)
        for (u32 k = 0; k < 4; ++k)
            fill_row(m_konst[si][k], BATCH_PAD, static_cast<s16>(c.stages[si].konst[k]));
    m_program.build(c, TevStorage{m_bank, m_texc, m_ras, m_konst, m_scratch});
}

namespace {

// The pixels whose centres a triangle may cover, within the clip rectangle (empty: x0 > x1 or y0 > y1).
struct PixelBox {
    s32 x0, y0, x1, y1;
};
inline PixelBox pixel_box(const CompiledDraw& c, const ScreenVertex& v0, const ScreenVertex& v1,
                          const ScreenVertex& v2) {
    const s32 minX = std::min({v0.X, v1.X, v2.X}), maxX = std::max({v0.X, v1.X, v2.X});
    const s32 minY = std::min({v0.Y, v1.Y, v2.Y}), maxY = std::max({v0.Y, v1.Y, v2.Y});
    const s32 half = SUBPIXEL / 2;
    return PixelBox{std::max(c.clipL, (minX - half + SUBPIXEL - 1) >> SUBPIXEL_BITS),
                    std::max(c.clipT, (minY - half + SUBPIXEL - 1) >> SUBPIXEL_BITS),
                    std::min(c.clipR - 1, (maxX - half) >> SUBPIXEL_BITS),
                    std::min(c.clipB - 1, (maxY - half) >> SUBPIXEL_BITS)};
}

} // namespace

void FastTriangles::triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2) {
    const PixelBox b = pixel_box(*m_c, v0, v1, v2);
    if (b.x0 > b.x1 || b.y0 > b.y1) return;
    const Rect all{0, 0, static_cast<s32>(EFB_WIDTH), static_cast<s32>(EFB_HEIGHT)};
    if (!m_tiling || (m_held == 0 && (m_area += static_cast<u64>(b.x1 - b.x0 + 1) *
                                                static_cast<u64>(b.y1 - b.y0 + 1)) <= TILE_AFTER)) {
        draw_triangle(v0, v1, v2, all);
        return;
    }
    const u32 index = m_held++;
    hold(v0), hold(v1), hold(v2);
    for (s32 ty = b.y0 / TILE_H; ty <= b.y1 / TILE_H; ++ty)
        for (s32 tx = b.x0 / TILE_W; tx <= b.x1 / TILE_W; ++tx)
            m_bins[static_cast<u32>(ty) * TILES_X + static_cast<u32>(tx)].push_back(index);
    if (m_held == HOLD_MAX) draw_held();
}

void FastTriangles::hold(const ScreenVertex& v) {
    const size_t at = m_heldVertices.size();
    m_heldVertices.resize(at + m_vertexFloats);
    f32* out = m_heldVertices.data() + at;
    std::memcpy(out, &v.X, 4);
    std::memcpy(out + 1, &v.Y, 4);
    out[2] = v.fx, out[3] = v.fy;
    std::memcpy(out + 4, &v.depth, 8);
    std::memcpy(out + 6, &v.invW, 4);
    std::memcpy(out + 7, v.attr, (m_vertexFloats - 7) * 4);
}

void FastTriangles::draw_held() {
    ScreenVertex v[3];
    for (ScreenVertex& sv : v)
        std::memset(&sv, 0, sizeof sv);
    for (u32 ty = 0; ty < TILES_Y; ++ty)
        for (u32 tx = 0; tx < TILES_X; ++tx) {
            std::vector<u32>& bin = m_bins[ty * TILES_X + tx];
            const Rect tile{static_cast<s32>(tx) * TILE_W, static_cast<s32>(ty) * TILE_H,
                            static_cast<s32>(tx + 1) * TILE_W, static_cast<s32>(ty + 1) * TILE_H};
            for (const u32 index : bin) {
                const f32* in = m_heldVertices.data() + static_cast<size_t>(index) * 3 * m_vertexFloats;
                for (u32 k = 0; k < 3; ++k, in += m_vertexFloats) {
                    std::memcpy(&v[k].X, in, 4);
                    std::memcpy(&v[k].Y, in + 1, 4);
                    v[k].fx = in[2], v[k].fy = in[3];
                    std::memcpy(&v[k].depth, in + 4, 8);
                    std::memcpy(&v[k].invW, in + 6, 4);
                    std::memcpy(v[k].attr, in + 7, (m_vertexFloats - 7) * 4);
                }
                draw_triangle(v[0], v[1], v[2], tile);
            }
            bin.clear();
        }
    m_heldVertices.clear();
    m_held = 0;
}

void FastTriangles::finish() {
    if (m_held) draw_held();
}

void FastTriangles::draw_triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
                                  const Rect& tile) {
    const CompiledDraw& c = *m_c;
    const PixelBox box = pixel_box(c, v0, v1, v2);
    const s32 x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
    if (x0 > x1 || y0 > y1) return;
    const s32 half = SUBPIXEL / 2;
#if GX_RASTER_X86
    // Small triangles are mostly drawn in strips left to right: ask now for the frame-buffer lines
    // just right of this one, which the next triangles will read.
    if (x1 - x0 < 16 && y1 - y0 < 16 && x1 + 16 < static_cast<s32>(EFB_WIDTH))
        for (s32 y = y0; y <= y1; ++y) {
            const u32 at = static_cast<u32>(y) * EFB_WIDTH + static_cast<u32>(x1 + 16);
            _mm_prefetch(reinterpret_cast<const char*>(m_colour + at), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(m_zbuf + at), _MM_HINT_T0);
        }
#endif

    // Edge functions e = (Xb - Xa)(Py - Ya) - (Yb - Ya)(Px - Xa), >= 0 inside; edges that are neither
    // top nor left lose their zero values.
    const ScreenVertex* vs[3] = {&v0, &v1, &v2};
    s64 e[3], dx[3], dy[3];
    const s64 px = static_cast<s64>(x0) * SUBPIXEL + half, py = static_cast<s64>(y0) * SUBPIXEL + half;
    for (u32 i = 0; i < 3; ++i) {
        const ScreenVertex& a = *vs[i];
        const ScreenVertex& b = *vs[(i + 1) % 3];
        const s64 ex = b.X - a.X, ey = b.Y - a.Y;
        const bool topLeft = ey < 0 || (ey == 0 && ex > 0);
        e[i] = ex * (py - a.Y) - ey * (px - a.X) - (topLeft ? 0 : 1);
        dx[i] = -ey * SUBPIXEL;
        dy[i] = ex * SUBPIXEL;
    }

    // Attribute planes, origin at the centre of pixel (x0, y0).
    const f32 ax = v1.fx - v0.fx, ay = v1.fy - v0.fy, bx = v2.fx - v0.fx, by = v2.fy - v0.fy;
    const f32 det = ax * by - bx * ay;
    if (det == 0.0f) return;
    const f32 inv = 1.0f / det;
    const f32 cx = static_cast<f32>(x0) + 0.5f - v0.fx, cy = static_cast<f32>(y0) + 0.5f - v0.fy;
    {
        // 1/w, then the attributes four at a time (vertices carry them padded to whole vectors).
        const f32 da = v1.invW - v0.invW, db = v2.invW - v0.invW;
        m_plane.dx[0] = (da * by - db * ay) * inv;
        m_plane.dy[0] = (db * ax - da * bx) * inv;
        m_plane.start[0] = v0.invW + m_plane.dx[0] * cx + m_plane.dy[0] * cy;
#if GX_RASTER_X86
        const __m128 AX = _mm_set1_ps(ax), AY = _mm_set1_ps(ay), BX = _mm_set1_ps(bx), BY = _mm_set1_ps(by);
        const __m128 INV = _mm_set1_ps(inv), CX = _mm_set1_ps(cx), CY = _mm_set1_ps(cy);
        for (u32 i = 0; i < c.layout.count; i += 4) {
            const __m128 a0 = _mm_loadu_ps(v0.attr + i);
            const __m128 pa = _mm_sub_ps(_mm_loadu_ps(v1.attr + i), a0),
                         pb = _mm_sub_ps(_mm_loadu_ps(v2.attr + i), a0);
            const __m128 pdx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(pa, BY), _mm_mul_ps(pb, AY)), INV);
            const __m128 pdy = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(pb, AX), _mm_mul_ps(pa, BX)), INV);
            _mm_storeu_ps(m_plane.dx + 1 + i, pdx);
            _mm_storeu_ps(m_plane.dy + 1 + i, pdy);
            _mm_storeu_ps(m_plane.start + 1 + i,
                          _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(pdx, CX)), _mm_mul_ps(pdy, CY)));
        }
#else
        for (u32 i = 0; i < c.layout.count; ++i) {
            const f32 pa = v1.attr[i] - v0.attr[i], pb = v2.attr[i] - v0.attr[i];
            m_plane.dx[1 + i] = (pa * by - pb * ay) * inv;
            m_plane.dy[1 + i] = (pb * ax - pa * bx) * inv;
            m_plane.start[1 + i] = v0.attr[i] + m_plane.dx[1 + i] * cx + m_plane.dy[1 + i] * cy;
        }
#endif
    }
    const f64 dd = static_cast<f64>(ax) * by - static_cast<f64>(bx) * ay;
    const f64 zda = v1.depth - v0.depth, zdb = v2.depth - v0.depth;
    m_z.dx = (zda * by - zdb * ay) / dd;
    m_z.dy = (zdb * ax - zda * bx) / dd;
    m_z.start = v0.depth + m_z.dx * cx + m_z.dy * cy;
    m_depthFill = c.depthOnly && (!c.zTest || c.zFunc == GX_ALWAYS) && m_z.dx == 0.0 && m_z.dy == 0.0;
    if (m_depthFill) m_fillDepth = flat_depth();
    // With w the same at every corner (orthographic views) 1/w is the same at every pixel.
    m_affine = m_plane.dx[0] == 0.0f && m_plane.dy[0] == 0.0f;
    m_wConst = 1.0f / m_plane.start[0];
    set_flat_colours();

    // The level of detail is constant over a triangle whose coordinates are affine in screen space
    // (the divisor q/w, or 1/w, does not vary): compute it, and the kernel it selects, once.
    for (u32 k = 0; k < c.numSamples; ++k) {
        const CompiledDraw::Slot& sl = c.samples[k];
        const u32 off = 1 + static_cast<u32>(c.layout.tex[sl.coord]);
        const u32 qs = c.layout.projective[sl.coord] ? off + 2 : 0;
        m_lodConstant[k] = !sl.smp.needLod || (m_plane.dx[qs] == 0.0f && m_plane.dy[qs] == 0.0f);
        m_lod[k] = 0.0f;
        if (sl.smp.needLod && m_lodConstant[k]) {
            const f32 iq = 1.0f / m_plane.start[qs];
            const f32 dsdx = m_plane.dx[off] * iq * sl.smp.width,
                      dtdx = m_plane.dx[off + 1] * iq * sl.smp.height;
            const f32 dsdy = m_plane.dy[off] * iq * sl.smp.width,
                      dtdy = m_plane.dy[off + 1] * iq * sl.smp.height;
            m_lod[k] = 0.5f * fast_log2(std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy)) +
                       sl.smp.bias;
        }
        m_kind[k] = SampleKind::General;
        m_level[k] = 0;
        if (m_lodConstant[k]) m_kind[k] = sl.smp.kind(m_lod[k], m_level[k]);
    }

    m_x0 = x0;
    m_y0 = y0;
    // The rows and columns inside the tile (inclusive); the edge values start at its first row.
    const PixelBox part{std::max(x0, tile.left), std::max(y0, tile.top), std::min(x1, tile.right - 1),
                        std::min(y1, tile.bottom - 1)};
    if (part.x0 > part.x1 || part.y0 > part.y1) return;
    for (u32 i = 0; i < 3; ++i)
        e[i] += dy[i] * (part.y0 - y0);
    if (!narrow_spans(x0, x1, part.y0, part.y1, part.x0, part.x1, e, dx, dy)) {
        // Each row's span: every edge bounds x on one side, or is horizontal and takes a row whole or
        // not at all. A horizontal edge's rows are a range, which narrows the rows walked. A thin
        // triangle may cover no pixel centre on a row between covered ones. An edge with dx > 0 is
        // crossed first at k = ceil(-e / dx) = floor((dx - 1 - e) / dx), one with dx < 0 last at
        // k = floor(e / -dx) (negative, an empty row, when e < 0); both quotients step by a constant
        // each row.
        s64 first = part.y0, last = part.y1;
        for (u32 i = 0; i < 3; ++i) {
            if (dx[i] != 0) continue;
            if (e[i] < 0) {
                if (dy[i] <= 0) return flush();
                first = std::max(first, part.y0 + (dy[i] - 1 - e[i]) / dy[i]);
            } else if (dy[i] < 0) {
                last = std::min(last, part.y0 + e[i] / -dy[i]);
            }
        }
        if (first > last) return flush();
        RowQuotient lower[3], upper[3];
        u32 lowers = 0, uppers = 0;
        for (u32 i = 0; i < 3; ++i) {
            const s64 ei = e[i] + dy[i] * (first - part.y0);
            if (dx[i] > 0)
                lower[lowers++].start(dx[i] - 1 - ei, -dy[i], dx[i]);
            else if (dx[i] < 0)
                upper[uppers++].start(ei, dy[i], -dx[i]);
        }
        const RowWalk walk{static_cast<s32>(first), static_cast<s32>(last), x0, part.x0 - x0, part.x1 - x0};
        if (m_avx2 && lowers - 1 < 2 && uppers - 1 < 2)
            walk_rows_avx2(walk, lower, lowers, upper, uppers);
        else
            walk_rows(walk, lower, lowers, upper, uppers);
    }
    flush();
}

void FastTriangles::walk_rows_avx2(const RowWalk& w, const RowQuotient* lower, u32 lowers,
                                   const RowQuotient* upper, u32 uppers) {
    RowEdges edges;
    const RowQuotient* lanes[4] = {&lower[0], &lower[lowers - 1], &upper[0], &upper[uppers - 1]};
    for (u32 k = 0; k < 4; ++k) {
        edges.q[k] = lanes[k]->q;
        edges.r[k] = lanes[k]->r;
        edges.den[k] = lanes[k]->den;
        edges.stepQ[k] = lanes[k]->stepQ;
        edges.stepR[k] = lanes[k]->stepR;
    }
    constexpr s32 CHUNK = 64;
    alignas(32) s64 bounds[CHUNK][4];
    for (s32 top = w.y0; top <= w.y1; top += CHUNK) {
        const s32 rows = std::min(CHUNK, w.y1 - top + 1);
        row_bounds_avx2(edges, static_cast<u32>(rows), bounds);
        for (s32 r = 0; r < rows; ++r) {
            const s64 lo = std::max(w.lo, bounds[r][0]), hi = std::min(w.hi, bounds[r][2]);
            if (lo <= hi) add_span(top + r, w.x0 + static_cast<s32>(lo), w.x0 + static_cast<s32>(hi));
        }
    }
}

void FastTriangles::walk_rows(const RowWalk& w, RowQuotient* lower, u32 lowers, RowQuotient* upper,
                              u32 uppers) {
    for (s32 y = w.y0; y <= w.y1; ++y) {
        s64 lo = w.lo, hi = w.hi;
        for (u32 i = 0; i < lowers; ++i) {
            lo = std::max(lo, lower[i].q);
            lower[i].next();
        }
        for (u32 i = 0; i < uppers; ++i) {
            hi = std::min(hi, upper[i].q);
            upper[i].next();
        }
        if (lo <= hi) add_span(y, w.x0 + static_cast<s32>(lo), w.x0 + static_cast<s32>(hi));
    }
}

#if GX_RASTER_X86
namespace {

// Coverage bits of `rows` rows of a triangle at most 16 pixels wide: bit k of covered[r] is pixel k of
// row r. The edge values fit 32 bits (checked by the caller).
template <u32 G>
void coverage_rows_sse2_of(const s64* e, const s64* dx, const s64* dy, u32 pixels, u32 rows, u32* covered) {
    const u32 valid = (1u << pixels) - 1;
    __m128i ev[3][G], step[3];
    for (u32 i = 0; i < 3; ++i) {
        const s32 d = static_cast<s32>(dx[i]);
        ev[i][0] = _mm_add_epi32(_mm_set1_epi32(static_cast<s32>(e[i])), _mm_set_epi32(3 * d, 2 * d, d, 0));
        for (u32 g = 1; g < G; ++g)
            ev[i][g] = _mm_add_epi32(ev[i][g - 1], _mm_set1_epi32(4 * d));
        step[i] = _mm_set1_epi32(static_cast<s32>(dy[i]));
    }
    for (u32 r = 0; r < rows; ++r) {
        u32 outside = 0;
        for (u32 g = 0; g < G; ++g) {
            const __m128i any = _mm_or_si128(_mm_or_si128(ev[0][g], ev[1][g]), ev[2][g]);
            outside |= static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(any))) << (4 * g);
            for (u32 i = 0; i < 3; ++i)
                ev[i][g] = _mm_add_epi32(ev[i][g], step[i]);
        }
        covered[r] = ~outside & valid;
    }
}

void coverage_rows_sse2(const s64* e, const s64* dx, const s64* dy, u32 pixels, u32 rows, u32* covered) {
    switch ((pixels + 3) / 4) {
    case 1:
        return coverage_rows_sse2_of<1>(e, dx, dy, pixels, rows, covered);
    case 2:
        return coverage_rows_sse2_of<2>(e, dx, dy, pixels, rows, covered);
    case 3:
        return coverage_rows_sse2_of<3>(e, dx, dy, pixels, rows, covered);
    default:
        return coverage_rows_sse2_of<4>(e, dx, dy, pixels, rows, covered);
    }
}

} // namespace
#endif

// Spans of a triangle at most 16 pixels wide whose edge values stay well inside 32 bits: the edge
// functions of a whole row, four pixels per vector, give a coverage mask whose set bits are the span.
// Rows y0..y1 (the edge values `e` are those of row y0 at column x0), columns left..right only.
bool FastTriangles::narrow_spans(s32 x0, s32 x1, s32 y0, s32 y1, s32 left, s32 right, const s64* e,
                                 const s64* dx, const s64* dy) {
#if GX_RASTER_X86
    const u32 pixels = static_cast<u32>(x1 - x0 + 1);
    if (pixels > 16) return false;
    const u32 columns = ((2u << (right - x0)) - 1) & ~((1u << (left - x0)) - 1);
    const s64 rows = y1 - y0 + 1;
    for (u32 i = 0; i < 3; ++i)
        if ((e[i] < 0 ? -e[i] : e[i]) + (dx[i] < 0 ? -dx[i] : dx[i]) * 16 +
                (dy[i] < 0 ? -dy[i] : dy[i]) * rows >=
            (s64(1) << 30))
            return false;
    // Rows a chunk at a time: first every row's coverage, then the spans.
    constexpr s32 CHUNK = 32;
    u32 covered[CHUNK];
    s64 edge[3] = {e[0], e[1], e[2]};
    for (s32 top = y0; top <= y1; top += CHUNK) {
        const u32 rows = static_cast<u32>(std::min(CHUNK, y1 - top + 1));
        if (m_avx2)
            coverage_rows_avx2(edge, dx, dy, pixels, rows, covered);
        else
            coverage_rows_sse2(edge, dx, dy, pixels, rows, covered);
        for (u32 i = 0; i < 3; ++i)
            edge[i] += dy[i] * rows;
        for (u32 r = 0; r < rows; ++r)
            if (covered[r] & columns) emit_span(top + static_cast<s32>(r), x0, covered[r] & columns);
    }
    return true;
#else
    (void)x0, (void)x1, (void)y0, (void)y1, (void)left, (void)right, (void)e, (void)dx, (void)dy;
    return false;
#endif
}

#if GX_RASTER_X86
// A span from a row's coverage bits (at most 16, contiguous) starting at pixel x0.
inline void FastTriangles::emit_span(s32 y, s32 x0, u32 bits) {
    const u32 lo = static_cast<u32>(__builtin_ctz(bits));
    const u32 len = 32 - static_cast<u32>(__builtin_clz(bits)) - lo;
    if (m_count + len > BATCH) shade_batch();
    const u32 at = m_count;
    const s32 xa = x0 + static_cast<s32>(lo);
    const u32 index = static_cast<u32>(y) * EFB_WIDTH + static_cast<u32>(xa);
    m_spans[m_spanCount++] = Span{at, len, index};
    m_count = at + len;
}
#endif

// The depth of a triangle whose depth plane is flat: the value the vector steps give (a NaN becomes 0).
u32 FastTriangles::flat_depth() const {
    const f64 z = m_z.start;
    u32 d = static_cast<u32>(z > 0.0 ? (z < DEPTH_MAX ? z : DEPTH_MAX) : 0.0);
    if (m_z16) d = ((d >> 8) << 8) | (d >> 16);
    return d;
}

// A span of a depth-fill triangle: every pixel passes and is written as a batch would write it.
void FastTriangles::fill_depth_span(u32 index, u32 count) {
    if (m_c->zWrite) std::fill(m_zbuf + index, m_zbuf + index + count, m_fillDepth);
    if (!m_efb->alpha_opaque())
        for (u32 i = 0; i < count; ++i)
            m_colour[index + i] |= 0xFF000000u;
    m_stats->pixelsTested += count;
    m_stats->pixelsWritten += count;
}

// A run of pixels on row y, xa..xb: appended to the batch, which is shaded whenever it fills (a long
// run goes on in the next batch). The pixels' offsets from the plane origin are written when the
// batch is shaded (span_offsets).
inline void FastTriangles::add_span(s32 y, s32 xa, s32 xb) {
    u32 index = static_cast<u32>(y) * EFB_WIDTH + static_cast<u32>(xa);
    if (m_depthFill) return fill_depth_span(index, static_cast<u32>(xb - xa + 1));
    u32 left = static_cast<u32>(xb - xa + 1);
    while (m_count + left >= BATCH) {
        const u32 m = BATCH - m_count;
        m_spans[m_spanCount++] = Span{m_count, m, index};
        m_count = BATCH;
        shade_batch();
        index += m;
        left -= m;
    }
    if (left) {
        m_spans[m_spanCount++] = Span{m_count, left, index};
        m_count += left;
    }
}

void FastTriangles::span_offsets() {
    if (m_avx2) {
        span_offsets_avx2(m_spans, m_spanCount, m_x0, m_y0, m_fx, m_fy);
        return;
    }
    for (u32 k = 0; k < m_spanCount; ++k) {
        const Span& sp = m_spans[k];
        const f32 fx = static_cast<f32>(static_cast<s32>(sp.index % EFB_WIDTH) - m_x0);
        const f32 fy = static_cast<f32>(static_cast<s32>(sp.index / EFB_WIDTH) - m_y0);
        f32* const x = m_fx + sp.first;
        f32* const y = m_fy + sp.first;
#if GX_RASTER_X86
        // Whole vectors: the arrays run past the batch, and lanes past the span are overwritten by
        // the next span or never read.
        const __m128 four = _mm_set1_ps(4);
        __m128 vx = _mm_add_ps(_mm_set1_ps(fx), _mm_set_ps(3, 2, 1, 0));
        const __m128 vy = _mm_set1_ps(fy);
        for (u32 j = 0; j < sp.count; j += 4) {
            _mm_storeu_ps(x + j, vx);
            _mm_storeu_ps(y + j, vy);
            vx = _mm_add_ps(vx, four);
        }
#else
        for (u32 j = 0; j < sp.count; ++j) {
            x[j] = fx + static_cast<f32>(j);
            y[j] = fy;
        }
#endif
    }
}

namespace {

// Tests (and writes, when `write`) the depth of a batch's pixels and clears the live mask of those that
// fail, without a branch per pixel.
template <GXCompare F>
void depth_batch(const u32* d, const u32* index, u32* zbuf, u32* live, u32 count, bool write) {
    for (u32 i = 0; i < count; ++i) {
        u32& slot = zbuf[index[i]];
        const u32 old = slot;
        const u32 pass = live[i] & (compare(F, d[i], old) ? ~0u : 0u);
        slot = (pass & (write ? ~0u : 0u)) ? d[i] : old;
        live[i] = pass;
    }
}

} // namespace

// The frame-buffer index of each pixel of the batch, for the steps that go pixel by pixel (the vector
// steps walk the spans instead).
void FastTriangles::index_pixels() {
    for (u32 k = 0; k < m_spanCount; ++k) {
        const Span& sp = m_spans[k];
        for (u32 j = 0; j < sp.count; ++j)
            m_index[sp.first + j] = sp.index + j;
    }
}

void FastTriangles::early_depth_test() {
    const CompiledDraw& c = *m_c;
    index_pixels();
    const u32 n = m_count;
    with_compare(c.zFunc,
                 [&](auto f) { depth_batch<f.value>(m_depth, m_index, m_zbuf, m_live, n, c.zWrite); });
}

// The SSE2 versions of the batch steps in span_avx2.cpp.
namespace {

#if GX_RASTER_X86
inline __m128 plane4(const Planes& p, u32 slot, const f32* fx, const f32* fy, u32 i) {
    return _mm_add_ps(_mm_set1_ps(p.start[slot]),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.dx[slot]), _mm_load_ps(fx + i)),
                                 _mm_mul_ps(_mm_set1_ps(p.dy[slot]), _mm_load_ps(fy + i))));
}

inline __m128 scale4(__m128 v, const PixelW& w, u32 i) {
    switch (w.mode) {
    case PixelW::Unit:
        return v;
    case PixelW::Constant:
        return _mm_mul_ps(v, _mm_set1_ps(w.value));
    default:
        return _mm_mul_ps(v, _mm_load_ps(w.perPixel + i));
    }
}
#else
inline f32 scale1(f32 v, const PixelW& w, u32 i) {
    return w.mode == PixelW::Unit ? v : v * (w.mode == PixelW::Constant ? w.value : w.perPixel[i]);
}
#endif

void depth_values_sse2(const DepthPlane& p, const f32* fx, const f32* fy, u32 count, bool z16, u32* out) {
#if GX_RASTER_X86
    const __m128d zs = _mm_set1_pd(p.start), zx = _mm_set1_pd(p.dx), zy = _mm_set1_pd(p.dy);
    const __m128d lo = _mm_setzero_pd(), hi = _mm_set1_pd(DEPTH_MAX);
    for (u32 i = 0; i < count; i += 4) {
        const __m128 x = _mm_load_ps(fx + i), y = _mm_load_ps(fy + i);
        const __m128d z0 =
            _mm_add_pd(zs, _mm_add_pd(_mm_mul_pd(zx, _mm_cvtps_pd(x)), _mm_mul_pd(zy, _mm_cvtps_pd(y))));
        const __m128d z1 = _mm_add_pd(zs, _mm_add_pd(_mm_mul_pd(zx, _mm_cvtps_pd(_mm_movehl_ps(x, x))),
                                                     _mm_mul_pd(zy, _mm_cvtps_pd(_mm_movehl_ps(y, y)))));
        const __m128i d0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(z0, lo), hi));
        const __m128i d1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(z1, lo), hi));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi64(d0, d1));
    }
#else
    for (u32 i = 0; i < count; ++i) {
        const f64 z = p.start + (p.dx * static_cast<f64>(fx[i]) + p.dy * static_cast<f64>(fy[i]));
        out[i] = static_cast<u32>(z > 0.0 ? (z < DEPTH_MAX ? z : DEPTH_MAX) : 0.0);
    }
#endif
    if (z16)
        for (u32 i = 0; i < count; ++i) {
            const u32 q = out[i] >> 8;
            out[i] = (q << 8) | (q >> 8);
        }
}

void colour_rows_sse2(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w, u32 n,
                      s16* const* out) {
    for (u32 k = 0; k < 4; ++k) {
#if GX_RASTER_X86
        const __m128 half = _mm_set1_ps(0.5f), lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
        for (u32 i = 0; i < n; i += 8) {
            // max then min with the constant second: a NaN becomes 0 / 255, never an undefined lane.
            const __m128 a = _mm_min_ps(
                _mm_max_ps(_mm_add_ps(scale4(plane4(p, first + k, fx, fy, i), w, i), half), lo), hi);
            const __m128 b = _mm_min_ps(
                _mm_max_ps(_mm_add_ps(scale4(plane4(p, first + k, fx, fy, i + 4), w, i + 4), half), lo), hi);
            _mm_store_si128(reinterpret_cast<__m128i*>(out[k] + i),
                            _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
        }
#else
        for (u32 i = 0; i < n; ++i) {
            const u32 q = first + k;
            f32 v = scale1(p.start[q] + (p.dx[q] * fx[i] + p.dy[q] * fy[i]), w, i) + 0.5f;
            v = v < 255.0f ? v : 255.0f;
            v = v > 0.0f ? v : 0.0f;
            out[k][i] = static_cast<s16>(v);
        }
#endif
    }
}

void plane_rows_sse2(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy, const PixelW& w,
                     u32 n, f32* const* out) {
    for (u32 k = 0; k < rows; ++k) {
#if GX_RASTER_X86
        for (u32 i = 0; i < n; i += 4)
            _mm_store_ps(out[k] + i, scale4(plane4(p, first + k, fx, fy, i), w, i));
#else
        for (u32 i = 0; i < n; ++i)
            out[k][i] =
                scale1(p.start[first + k] + (p.dx[first + k] * fx[i] + p.dy[first + k] * fy[i]), w, i);
#endif
    }
}

void texel_rows_sse2(const Texel* texels, u32 comps, u32 n, s16 (*rows)[BATCH_PAD]) {
    for (u32 comp = 0; comp < 4; ++comp) {
        if (!(comps & (1u << comp))) continue;
#if GX_RASTER_X86
        const __m128i mask = _mm_set1_epi32(0xFF);
        const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(8 * comp));
        for (u32 i = 0; i < n; i += 8) {
            const __m128i lo = _mm_and_si128(
                _mm_srl_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(texels + i)), sh), mask);
            const __m128i hi = _mm_and_si128(
                _mm_srl_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(texels + i + 4)), sh), mask);
            _mm_store_si128(reinterpret_cast<__m128i*>(rows[comp] + i), _mm_packs_epi32(lo, hi));
        }
#else
        for (u32 i = 0; i < n; ++i)
            rows[comp][i] = static_cast<s16>((texels[i] >> (8 * comp)) & 0xFF);
#endif
    }
}

} // namespace

void FastTriangles::shade_batch() {
    const CompiledDraw& c = *m_c;
    const u32 count = m_count;
    const u32 n = round16(count); // whole vectors (lanes past the batch are scratch)
    const bool flatDepth = m_z.dx == 0.0 && m_z.dy == 0.0;
    const bool earlyVector = c.zTest && c.zEarly && m_avx2;
    bool any = true, offsets = false;
    if (earlyVector && !flatDepth) {
        // The depth values and the test in one pass: sets the depth and the live mask of every pixel.
        any = depth_plane_test_avx2(m_z, m_x0, m_y0, m_z16, m_spans, m_spanCount, m_depth, m_zbuf, m_live,
                                    c.zFunc, c.zWrite);
        m_depthRow.lanes = 0;
    } else {
        if (flatDepth) {
            // The row is filled only when it does not hold that value already.
            fill_constant(m_depth, m_depthRow, n, flat_depth());
        } else {
            m_depthRow.lanes = 0;
            span_offsets();
            offsets = true;
            if (m_avx512)
                depth_values_avx512(m_z, m_fx, m_fy, count, m_z16, m_depth);
            else if (m_avx2)
                depth_values_avx2(m_z, m_fx, m_fy, count, m_z16, m_depth);
            else
                depth_values_sse2(m_z, m_fx, m_fy, count, m_z16, m_depth);
        }
        if (earlyVector) {
            // Sets the live mask of every pixel of the batch.
            any = depth_test_avx2(m_spans, m_spanCount, m_depth, m_zbuf, m_live, c.zFunc, c.zWrite);
        } else {
            if (m_avx2)
                fill_live_avx2(m_live, count, n);
            else
                fill_live(m_live, count, n);
            if (c.zTest && c.zEarly) {
                early_depth_test();
                u32 alive = 0;
                for (u32 i = 0; i < count; ++i)
                    alive |= m_live[i];
                any = alive != 0;
            }
        }
    }
    if (any && c.depthOnly) {
        m_stats->pixelsWritten += merge_depth_only();
    } else if (any) {
        if (!offsets) span_offsets();
        // Attributes were interpolated divided by w: multiply them back.
        m_pw = PixelW{};
        if (!m_affine) {
            m_wRow.lanes = 0;
            if (m_avx512) {
                inverse_w_avx512(m_plane, m_fx, m_fy, n, m_w);
            } else if (m_avx2) {
                inverse_w_avx2(m_plane, m_fx, m_fy, n, m_w);
            } else {
                f32* const w[1] = {m_w};
                plane_rows(0, 1, PixelW{}, n, w);
#if GX_RASTER_X86
                // Four correctly rounded quotients a step: the same bits as one at a time.
                for (u32 i = 0; i < n; i += 4)
                    _mm_store_ps(m_w + i, _mm_div_ps(_mm_set1_ps(1.0f), _mm_load_ps(m_w + i)));
#else
                for (u32 i = 0; i < n; ++i)
                    m_w[i] = 1.0f / m_w[i];
#endif
            }
            m_pw.mode = PixelW::PerPixel;
            m_pw.perPixel = m_w;
        } else if (m_wConst != 1.0f) {
            m_pw.mode = PixelW::Constant;
            m_pw.value = m_wConst;
        }
        if (m_affine && c.fog && !c.fogOrtho)
            fill_constant(m_w, m_wRow, n, f32_bits(m_wConst)); // the fog's eye distance
        for (u32 p = 0; p < 2; ++p) {
            if (c.layout.colour[p] < 0) continue;
            if (flat_colour(p)) continue;
            const u32 first = 1 + static_cast<u32>(c.layout.colour[p]);
            s16* const out[4] = {m_ras[p][0], m_ras[p][1], m_ras[p][2], m_ras[p][3]};
            m_flatValid[p] = false;
            if (m_avx512)
                colour_rows_avx512(m_plane, first, m_fx, m_fy, m_pw, n, out);
            else if (m_avx2)
                colour_rows_avx2(m_plane, first, m_fx, m_fy, m_pw, n, out);
            else
                colour_rows_sse2(m_plane, first, m_fx, m_fy, m_pw, n, out);
        }
        for (u32 k = 0; k < c.numSamples; ++k)
            sample_slot(k, count, n);
        // Flat colour components of 255 (white vertices): products with them need no multiply.
        const s16* white[8];
        u32 whiteCount = 0;
        for (u32 p = 0; p < 2; ++p)
            if (m_flatValid[p])
                for (u32 k = 0; k < 4; ++k)
                    if (m_flatValue[p][k] == 255) white[whiteCount++] = m_ras[p][k];
        m_program.run(count, n, white, whiteCount);
        const u32 written =
            c.simpleMerge ? merge_simple(count) : (per_pixel_merge() ? merge(count) : merge_vector(count));
        m_stats->pixelsWritten += written;
    }
    m_stats->pixelsTested += count;
    m_count = m_spanCount = 0;
}

// A colour the same at every corner (with w the same everywhere) is the same at every pixel: the
// value the per-pixel computation gives, worked out once per triangle (set_flat_colours).
void FastTriangles::set_flat_colours() {
    for (u32 p = 0; p < 2; ++p) {
        m_triFlat[p] = false;
        if (m_c->layout.colour[p] < 0 || !m_affine) continue;
        const u32 first = 1 + static_cast<u32>(m_c->layout.colour[p]);
        bool flat = true;
        for (u32 k = 0; k < 4; ++k)
            flat &= m_plane.dx[first + k] == 0.0f && m_plane.dy[first + k] == 0.0f;
        if (!flat) continue;
        for (u32 k = 0; k < 4; ++k) {
            f32 v = m_plane.start[first + k];
            if (m_wConst != 1.0f) v *= m_wConst;
#if GX_RASTER_X86
            // The same steps as the vector code: a NaN becomes 0.
            const __m128 x =
                _mm_min_ss(_mm_max_ss(_mm_add_ss(_mm_set_ss(v), _mm_set_ss(0.5f)), _mm_setzero_ps()),
                           _mm_set_ss(255.0f));
            m_triFlatValue[p][k] = static_cast<s16>(_mm_cvttss_si32(x));
#else
            v += 0.5f;
            v = v < 255.0f ? v : 255.0f;
            v = v > 0.0f ? v : 0.0f;
            m_triFlatValue[p][k] = static_cast<s16>(v);
#endif
        }
        m_triFlat[p] = true;
    }
}

// The rows of a flat colour are filled with its value (all BATCH_PAD lanes) and stay filled from batch
// to batch while the colour stays the same.
bool FastTriangles::flat_colour(u32 pair) {
    if (!m_triFlat[pair]) return false;
    const s16* values = m_triFlatValue[pair];
    if (m_flatValid[pair] && std::equal(values, values + 4, m_flatValue[pair])) return true;
    for (u32 k = 0; k < 4; ++k)
        fill_row(m_ras[pair][k], BATCH_PAD, values[k]);
    std::copy(values, values + 4, m_flatValue[pair]);
    m_flatValid[pair] = true;
    return true;
}

void FastTriangles::plane_rows(u32 first, u32 rows, const PixelW& w, u32 n, f32* const* out) const {
    if (m_avx512)
        plane_rows_avx512(m_plane, first, rows, m_fx, m_fy, w, n, out);
    else if (m_avx2)
        plane_rows_avx2(m_plane, first, rows, m_fx, m_fy, w, n, out);
    else
        plane_rows_sse2(m_plane, first, rows, m_fx, m_fy, w, n, out);
}

void FastTriangles::sample_slot(u32 k, u32 count, u32 n) {
    const CompiledDraw& c = *m_c;
    const CompiledDraw::Slot& sl = c.samples[k];
    const FastSampler& smp = sl.smp;
    const u32 off = 1 + static_cast<u32>(c.layout.tex[sl.coord]);
    const bool proj = c.layout.projective[sl.coord];
    const u32 qs = proj ? off + 2 : 0;
    // Coordinates S/Q, T/Q with Q = q/w, or 1/w whose reciprocal is w.
    if (!proj) {
        f32* const out[2] = {m_sc, m_tc};
        plane_rows(off, 2, m_pw, n, out);
    } else if (m_avx512) {
        projective_coords_avx512(m_plane, off, m_fx, m_fy, n, m_sc, m_tc);
    } else if (m_avx2) {
        projective_coords_avx2(m_plane, off, m_fx, m_fy, n, m_sc, m_tc);
    } else {
        for (u32 i = 0; i < count; ++i) {
            const f32 iq = 1.0f / plane(qs, i);
            m_sc[i] = plane(off, i) * iq;
            m_tc[i] = plane(off + 1, i) * iq;
        }
    }
    Texel* out = m_texel;
    if (!smp.valid) {
        fill_row32(out, n, 0);
    } else if (m_lodConstant[k]) {
        // One level and filter for the whole batch: the common cases have their own kernels.
        switch (m_kind[k]) {
        case SampleKind::Bilinear:
            bilinear_span(smp, m_level[k], m_sc, m_tc, count, out);
            break;
        case SampleKind::Nearest:
            nearest_span(smp, m_level[k], m_sc, m_tc, count, out);
            break;
        default:
            fill_row32(m_lodPx, count, f32_bits(m_lod[k]));
            if (!sample_lod_span(smp, m_sc, m_tc, m_lodPx, m_live, count, out))
                for (u32 i = 0; i < count; ++i)
                    if (m_live[i]) out[i] = smp.sample(m_sc[i], m_tc[i], m_lod[k]);
            break;
        }
    } else {
        // Per-pixel level of detail: d(S/Q)/dx = (dS/dx - s dQ/dx) / Q, in texels of level 0.
        const f32 dS = m_plane.dx[off], dT = m_plane.dx[off + 1], dQ = m_plane.dx[qs];
        const f32 dSy = m_plane.dy[off], dTy = m_plane.dy[off + 1], dQy = m_plane.dy[qs];
        for (u32 i = 0; i < count; ++i) {
            const f32 iq = 1.0f / plane(qs, i);
            const f32 dsdx = (dS - m_sc[i] * dQ) * iq * smp.width,
                      dtdx = (dT - m_tc[i] * dQ) * iq * smp.height;
            const f32 dsdy = (dSy - m_sc[i] * dQy) * iq * smp.width,
                      dtdy = (dTy - m_tc[i] * dQy) * iq * smp.height;
            m_lodPx[i] =
                0.5f * fast_log2(std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy)) + smp.bias;
        }
        if (!sample_lod_span(smp, m_sc, m_tc, m_lodPx, m_live, count, out))
            for (u32 i = 0; i < count; ++i)
                if (m_live[i]) out[i] = smp.sample(m_sc[i], m_tc[i], m_lodPx[i]);
    }
    // The components the stages read, one row each.
    if (m_avx2)
        texel_rows_avx2(out, sl.comps, n, m_texc[k]);
    else
        texel_rows_sse2(out, sl.comps, n, m_texc[k]);
}

// Writing without blending, fog or a late depth test: the common opaque case.
u32 FastTriangles::merge_simple(u32 count) {
    const CompiledDraw& c = *m_c;
    const s16* R = m_program.result[0];
    const s16* G = m_program.result[1];
    const s16* B = m_program.result[2];
    const s16* A = m_program.result[3];
    const u32 keep = keep_mask();
    const bool plain = m_efb->format() == GX_PF_RGB8_Z24;
    if (plain && m_avx2) {
        if (!c.alphaAlways) alpha_test_live(c, A, m_live, count, m_avx2);
        return merge_plain_avx2(m_program.result, m_spans, m_spanCount, m_live, m_colour, keep);
    }
    index_pixels();
    u32* packed = m_packed;
#if GX_RASTER_X86
    const __m128i zero = _mm_setzero_si128();
    for (u32 i = 0; i < count; i += 8) {
        // Saturating packs clamp to 0..255; interleaving gives R, G, B, A bytes per pixel.
        const __m128i r = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(R + i)), zero);
        const __m128i g = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(G + i)), zero);
        const __m128i b = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(B + i)), zero);
        const __m128i a = _mm_packus_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(A + i)), zero);
        const __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(b, a);
        _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), _mm_unpacklo_epi16(rg, ba));
        _mm_store_si128(reinterpret_cast<__m128i*>(packed + i + 4), _mm_unpackhi_epi16(rg, ba));
    }
#else
    for (u32 i = 0; i < count; ++i)
        packed[i] = static_cast<u32>(clamp8(R[i])) | (static_cast<u32>(clamp8(G[i])) << 8) |
                    (static_cast<u32>(clamp8(B[i])) << 16) | (static_cast<u32>(clamp8(A[i])) << 24);
#endif
    // The alpha test folds into the live mask.
    if (!c.alphaAlways) alpha_test_live(c, A, m_live, count, m_avx2);
    u32 written = 0;
    if (plain) {
        // Without a branch per pixel: a dead pixel writes back what it read.
        for (u32 i = 0; i < count; ++i) {
            u32& dst = m_colour[m_index[i]];
            const u32 old = dst;
            const u32 merged = (old & keep) | (packed[i] & ~keep) | 0xFF000000u;
            dst = m_live[i] ? merged : old;
            written += m_live[i] & 1;
        }
        return written;
    }
    for (u32 i = 0; i < count; ++i) {
        if (!m_live[i]) continue;
        u32& dst = m_colour[m_index[i]];
        dst = m_efb->quantise_colour((dst & keep) | (packed[i] & ~keep));
        ++written;
    }
    return written;
}

u32 FastTriangles::merge(u32 count) {
    const CompiledDraw& c = *m_c;
    const DrawState& s = *m_s;
    const s16* R = m_program.result[0];
    const s16* G = m_program.result[1];
    const s16* B = m_program.result[2];
    const s16* A = m_program.result[3];
    index_pixels();
    u32 written = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!m_live[i]) continue;
        s32 src[4] = {clamp8(R[i]), clamp8(G[i]), clamp8(B[i]), clamp8(A[i])};
        if (!c.alphaPass[src[3]]) continue;
        const u32 at = m_index[i];
        const u32 depth = m_depth[i];
        if (c.zTest && !c.zEarly) {
            if (!compare(c.zFunc, depth, m_zbuf[at])) continue;
            if (c.zWrite) m_zbuf[at] = depth;
        }
        if (c.fog) {
            f32 ze = c.fogOrtho ? c.fogNear + (static_cast<f32>(depth) / DEPTH_MAX) * (c.fogFar - c.fogNear)
                                : m_w[i];
            if (s.fog.rangeAdjust) {
                const s32 x = static_cast<s32>(at % EFB_WIDTH);
                const u32 idx = std::min<u32>(9, static_cast<u32>(std::abs(x - s.fog.rangeCentre)) >> 5);
                ze *= static_cast<f32>(s.fog.rangeTable[idx]) * (1.0f / 256.0f);
            }
            const f32 ff = fog_factor(s.fog.type, (ze - c.fogStart) * c.fogScale);
            const s32 f8 = clamp_s32(sat_s32(ff * 256.0f + 0.5f), 0, 256);
            for (u32 k = 0; k < 3; ++k)
                src[k] = (src[k] * (256 - f8) + c.fogColour[k] * f8 + 128) >> 8;
        }
        const Texel old = m_colour[at];
        u32 value;
        if (s.blendMode == GX_BM_NONE) {
            value = static_cast<u32>(src[0]) | (static_cast<u32>(src[1]) << 8) |
                    (static_cast<u32>(src[2]) << 16) |
                    (static_cast<u32>(s.dstAlphaEnable ? s.dstAlpha : src[3]) << 24);
        } else {
            const s32 dst[4] = {static_cast<s32>(old & 0xFF), static_cast<s32>((old >> 8) & 0xFF),
                                static_cast<s32>((old >> 16) & 0xFF),
                                m_dstAlpha ? static_cast<s32>(old >> 24) : 255};
            s32 out[4];
            switch (s.blendMode) {
            case GX_BM_BLEND:
                for (u32 k = 0; k < 4; ++k) {
                    const u32 sf = blend_factor(s.blendSrc, true, src, dst, k);
                    const u32 df = blend_factor(s.blendDst, false, src, dst, k);
                    out[k] = std::min<s32>(
                        255, static_cast<s32>(
                                 (static_cast<u32>(src[k]) * sf + static_cast<u32>(dst[k]) * df + 128) >> 8));
                }
                break;
            case GX_BM_LOGIC:
                for (u32 k = 0; k < 4; ++k)
                    out[k] = static_cast<s32>(
                        logic_op(s.logicOp, static_cast<u32>(src[k]), static_cast<u32>(dst[k])));
                break;
            default: // subtract
                for (u32 k = 0; k < 4; ++k)
                    out[k] = std::max(0, dst[k] - src[k]);
                break;
            }
            if (s.dstAlphaEnable) out[3] = s.dstAlpha;
            value = static_cast<u32>(out[0]) | (static_cast<u32>(out[1]) << 8) |
                    (static_cast<u32>(out[2]) << 16) | (static_cast<u32>(out[3]) << 24);
        }
        const u32 keep = (c.colourWrite ? 0u : 0x00FFFFFFu) | (c.alphaWrite ? 0u : 0xFF000000u);
        m_colour[at] = m_efb->quantise_colour((old & keep) | (value & ~keep));
        ++written;
    }
    return written;
}

// The fog's weight (0..256, the share of the fog colour) of each pixel, as the per-pixel merge
// computes it: the eye distance from w or from depth, the range adjustment by screen column, then the
// fog's curve. The linear curves run a vector at a time; the others take the common function.
void FastTriangles::fog_weights(u32 count) {
    const CompiledDraw& c = *m_c;
    const Fog& fg = m_fog;
    if (fg.rangeAdjust) {
        // The factor of every column, kept while the centre and the table stay the same.
        if (!m_rangeValid || m_rangeCentre != fg.rangeCentre ||
            !std::equal(fg.rangeTable, fg.rangeTable + 10, m_rangeTable)) {
            f32 factor[10];
            for (u32 k = 0; k < 10; ++k)
                factor[k] = static_cast<f32>(fg.rangeTable[k]) * (1.0f / 256.0f);
            for (s32 x = 0; x < static_cast<s32>(EFB_WIDTH); ++x)
                m_rangeFactor[x] =
                    factor[std::min<u32>(9, static_cast<u32>(std::abs(x - fg.rangeCentre)) >> 5)];
            m_rangeValid = true;
            m_rangeCentre = fg.rangeCentre;
            std::copy(fg.rangeTable, fg.rangeTable + 10, m_rangeTable);
        }
        // Each pixel's factor, from its column.
        for (u32 sp = 0; sp < m_spanCount; ++sp)
            std::memcpy(m_rangeRow + m_spans[sp].first, m_rangeFactor + m_spans[sp].index % EFB_WIDTH,
                        m_spans[sp].count * sizeof(f32));
    }
    const bool linear = fg.type == GX_FOG_PERSP_LIN || fg.type == GX_FOG_ORTHO_LIN;
    f32* ze = m_ze;
    m_fogFused = nullptr;
    if (m_avx2) {
        const FogInputs in{c.fogOrtho, c.fogNear, c.fogFar - c.fogNear, c.fogStart, c.fogScale};
        const f32* range = fg.rangeAdjust ? m_rangeRow : nullptr;
        if (linear) {
            // The merge computes the weights of the pixels it writes (or fills m_fog8 when it reads them).
            m_fogRows = FogRows{in, m_depth, m_w, range, count, m_fog8};
            m_fogFused = &m_fogRows;
            return;
        }
        fog_weights_avx2(in, m_depth, m_w, range, count, ze, m_fog8);
    }
#if GX_RASTER_X86
    // One pass: the eye distance (from depth, or w), the range factor, then for the linear curves the
    // weight, clamped as the common function clamps (max with 0 first: a NaN becomes 0).
    const __m128 vnear = _mm_set1_ps(c.fogNear), vspan = _mm_set1_ps(c.fogFar - c.fogNear),
                 vmax = _mm_set1_ps(static_cast<f32>(DEPTH_MAX));
    const __m128 start = _mm_set1_ps(c.fogStart), scale = _mm_set1_ps(c.fogScale);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k256 = _mm_set1_ps(256.0f),
                 half = _mm_set1_ps(0.5f);
    for (u32 i = 0; i < count && !m_avx2; i += 8) {
        __m128i f[2];
        for (u32 h = 0; h < 2; ++h) {
            const u32 at = i + 4 * h;
            __m128 z;
            if (c.fogOrtho) {
                const __m128 d =
                    _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m_depth + at)));
                z = _mm_add_ps(vnear, _mm_mul_ps(_mm_div_ps(d, vmax), vspan));
            } else {
                z = _mm_load_ps(m_w + at);
            }
            if (fg.rangeAdjust) z = _mm_mul_ps(z, _mm_load_ps(m_rangeRow + at));
            _mm_store_ps(ze + at, z);
            const __m128 ff = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(z, start), scale), zero), one);
            f[h] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(ff, k256), half));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(m_fog8 + i), _mm_packs_epi32(f[0], f[1]));
    }
    if (linear) return;
#else
    for (u32 i = 0; i < count; ++i) {
        ze[i] = c.fogOrtho ? c.fogNear + (static_cast<f32>(m_depth[i]) / DEPTH_MAX) * (c.fogFar - c.fogNear)
                           : m_w[i];
        if (fg.rangeAdjust) ze[i] *= m_rangeRow[i];
    }
#endif
    for (u32 i = 0; i < count; ++i) {
        const f32 ff = linear ? std::min(1.0f, std::max(0.0f, (ze[i] - c.fogStart) * c.fogScale))
                              : fog_factor(fg.type, (ze[i] - c.fogStart) * c.fogScale);
        m_fog8[i] = static_cast<s16>(clamp_s32(sat_s32(ff * 256.0f + 0.5f), 0, 256));
    }
}

#if GX_RASTER_X86
namespace {

inline __m128i load16(const s16* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// A blend factor (0..256) for eight pixels of component `k`, from the source and destination
// components.
inline __m128i blend_factor8(u8 code, bool source, const __m128i* src, const __m128i* dst, u32 k) {
    const __m128i all = _mm_set1_epi16(255);
    __m128i v;
    switch (code & 7) {
    case GX_BL_ZERO:
        return _mm_setzero_si128();
    case GX_BL_ONE:
        return _mm_set1_epi16(256);
    case GX_BL_SRCCLR:
        v = source ? dst[k] : src[k];
        break;
    case GX_BL_INVSRCCLR:
        v = _mm_sub_epi16(all, source ? dst[k] : src[k]);
        break;
    case GX_BL_SRCALPHA:
        v = src[3];
        break;
    case GX_BL_INVSRCALPHA:
        v = _mm_sub_epi16(all, src[3]);
        break;
    case GX_BL_DSTALPHA:
        v = dst[3];
        break;
    default:
        v = _mm_sub_epi16(all, dst[3]);
        break;
    }
    return _mm_add_epi16(v, _mm_srli_epi16(v, 7)); // 255 counts as a whole
}

// The logic operation on eight 8-bit values in 16-bit lanes.
inline __m128i logic8(u32 op, __m128i s, __m128i d) {
    const __m128i m = _mm_set1_epi16(0xFF);
    switch (op & 15) {
    case GX_LO_CLEAR:
        return _mm_setzero_si128();
    case GX_LO_AND:
        return _mm_and_si128(s, d);
    case GX_LO_REVAND:
        return _mm_andnot_si128(d, s);
    case GX_LO_COPY:
        return s;
    case GX_LO_INVAND:
        return _mm_andnot_si128(s, d);
    case GX_LO_NOOP:
        return d;
    case GX_LO_XOR:
        return _mm_xor_si128(s, d);
    case GX_LO_OR:
        return _mm_or_si128(s, d);
    case GX_LO_NOR:
        return _mm_xor_si128(_mm_or_si128(s, d), m);
    case GX_LO_EQUIV:
        return _mm_xor_si128(_mm_xor_si128(s, d), m);
    case GX_LO_INV:
        return _mm_xor_si128(d, m);
    case GX_LO_REVOR:
        return _mm_or_si128(s, _mm_xor_si128(d, m));
    case GX_LO_INVCOPY:
        return _mm_xor_si128(s, m);
    case GX_LO_INVOR:
        return _mm_or_si128(_mm_xor_si128(s, m), d);
    case GX_LO_NAND:
        return _mm_xor_si128(_mm_and_si128(s, d), m);
    default:
        return m;
    }
}

// Packs eight pixels' components (0..255 in 16-bit lanes) into RGBA8 words.
inline void pack8(const __m128i* c, __m128i& lo, __m128i& hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(c[0], zero), _mm_packus_epi16(c[1], zero));
    const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(c[2], zero), _mm_packus_epi16(c[3], zero));
    lo = _mm_unpacklo_epi16(rg, ba);
    hi = _mm_unpackhi_epi16(rg, ba);
}

// What the pixel format keeps of four RGBA8 colours (Efb::quantise_colour).
inline __m128i quantise4(GXPixelFmt format, __m128i c) {
    const __m128i opaque = _mm_set1_epi32(static_cast<s32>(0xFF000000u));
    switch (format) {
    case GX_PF_RGBA6_Z24:
        return _mm_or_si128(_mm_and_si128(c, _mm_set1_epi32(static_cast<s32>(0xFCFCFCFCu))),
                            _mm_and_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0x03030303)));
    case GX_PF_RGB565_Z16: {
        const __m128i hi = _mm_and_si128(c, _mm_set1_epi32(0x00F8FCF8));
        const __m128i lo = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(0x00070007)),
                                        _mm_and_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0x00000300)));
        return _mm_or_si128(_mm_or_si128(hi, lo), opaque);
    }
    default:
        return _mm_or_si128(c, opaque);
    }
}

} // namespace
#endif

// A draw that writes neither colour nor alpha: what the merge would leave in a live pixel is the pixel
// with its alpha opaque (the format has none), whatever the shading gave; nothing to write when every
// alpha is opaque already. Returns the live pixels.
u32 FastTriangles::merge_depth_only() {
    if (!m_efb->alpha_opaque()) {
        for (u32 sp = 0; sp < m_spanCount; ++sp) {
            const Span& span = m_spans[sp];
            const u32* live = m_live + span.first;
            u32* dst = m_colour + span.index;
            for (u32 i = 0; i < span.count; ++i)
                dst[i] |= live[i] & 0xFF000000u;
        }
    }
    return count_live(m_live, m_count);
}

// The merge a vector at a time: the same steps and the same integer arithmetic as `merge`, eight
// pixels at a time in 16-bit lanes. Spans are read from the frame buffer whole and written back whole,
// a pixel that does not pass keeping what was read (a batch holds each pixel once).
u32 FastTriangles::merge_vector(u32 count) {
#if GX_RASTER_X86
    const CompiledDraw& c = *m_c;
    const DrawState& s = *m_s;
    const s16* const* result = m_program.result;
    if (!c.alphaAlways) alpha_test_live(c, result[3], m_live, count, m_avx2);
    if (c.zTest && !c.zEarly) {
        if (m_avx2)
            depth_test_live_avx2(m_spans, m_spanCount, m_depth, m_zbuf, m_live, c.zFunc, c.zWrite);
        else {
            index_pixels();
            with_compare(c.zFunc, [&](auto f) {
                depth_batch<f.value>(m_depth, m_index, m_zbuf, m_live, count, c.zWrite);
            });
        }
    }
    if (c.fog) fog_weights(count);
    const u32 keep = keep_mask();
    if (m_avx2) {
        MergeInputs in;
        in.rgba = result;
        in.fog8 = c.fog ? m_fog8 : nullptr;
        in.fogRows = c.fog ? m_fogFused : nullptr;
        std::copy(c.fogColour, c.fogColour + 3, in.fogColour);
        in.mode = s.blendMode;
        in.blendSrc = s.blendSrc, in.blendDst = s.blendDst, in.logicOp = s.logicOp;
        in.dstAlphaEnable = s.dstAlphaEnable, in.dstAlpha = s.dstAlpha;
        in.dstHasAlpha = m_dstAlpha;
        in.keep = keep;
        in.format = m_efb->format();
        return merge_avx2(in, m_spans, m_spanCount, m_live, m_colour);
    }
    const u32 alive = count_live(m_live, count);
    if (!alive) return 0;
    for (u32 sp = 0; sp < m_spanCount; ++sp)
        std::memcpy(m_old + m_spans[sp].first, m_colour + m_spans[sp].index, m_spans[sp].count * 4);

    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), byte = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi16(1), round = _mm_set1_epi16(128), half = _mm_set1_epi32(128);
    __m128i fogColour[3];
    for (u32 k = 0; k < 3; ++k)
        fogColour[k] = _mm_set1_epi16(static_cast<s16>(c.fogColour[k]));
    const __m128i vkeep = _mm_set1_epi32(static_cast<s32>(keep));
    const __m128i constAlpha = _mm_set1_epi16(static_cast<s16>(s.dstAlpha));
    const GXPixelFmt format = m_efb->format();
    const GXBlendMode mode = s.blendMode;
    const u32 blended = c.alphaWrite && !s.dstAlphaEnable ? 4 : 3; // components whose result is kept
    for (u32 i = 0; i < count; i += 8) {
        __m128i src[4], out[4];
        for (u32 k = 0; k < 4; ++k)
            src[k] = _mm_min_epi16(_mm_max_epi16(load16(result[k] + i), zero), full);
        if (c.fog) {
            // s + ((fc - s) f + 128) >> 8, which is (s (256 - f) + fc f + 128) >> 8; pairs (d, 1) times
            // (f, 128) give d f + 128.
            const __m128i f = load16(m_fog8 + i);
            const __m128i flo = _mm_unpacklo_epi16(f, round), fhi = _mm_unpackhi_epi16(f, round);
            for (u32 k = 0; k < 3; ++k) {
                const __m128i d = _mm_sub_epi16(fogColour[k], src[k]);
                const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(d, one), flo);
                const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(d, one), fhi);
                src[k] = _mm_add_epi16(src[k], _mm_packs_epi32(_mm_srai_epi32(lo, 8), _mm_srai_epi32(hi, 8)));
            }
        }
        const __m128i old0 = _mm_load_si128(reinterpret_cast<const __m128i*>(m_old + i));
        const __m128i old1 = _mm_load_si128(reinterpret_cast<const __m128i*>(m_old + i + 4));
        if (mode == GX_BM_NONE) {
            for (u32 k = 0; k < 4; ++k)
                out[k] = src[k];
        } else {
            // Destination components; alpha reads as 255 without destination alpha.
            __m128i dst[4];
            for (u32 k = 0; k < 3; ++k)
                dst[k] = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(old0, 8 * k), byte),
                                         _mm_and_si128(_mm_srli_epi32(old1, 8 * k), byte));
            dst[3] = m_dstAlpha ? _mm_packs_epi32(_mm_srli_epi32(old0, 24), _mm_srli_epi32(old1, 24)) : full;
            out[3] = src[3];
            for (u32 k = 0; k < blended; ++k) {
                if (mode == GX_BM_BLEND) {
                    const __m128i sf = blend_factor8(s.blendSrc, true, src, dst, k);
                    const __m128i df = blend_factor8(s.blendDst, false, src, dst, k);
                    const __m128i lo = _mm_add_epi32(
                        _mm_madd_epi16(_mm_unpacklo_epi16(src[k], dst[k]), _mm_unpacklo_epi16(sf, df)), half);
                    const __m128i hi = _mm_add_epi32(
                        _mm_madd_epi16(_mm_unpackhi_epi16(src[k], dst[k]), _mm_unpackhi_epi16(sf, df)), half);
                    out[k] =
                        _mm_min_epi16(_mm_packs_epi32(_mm_srli_epi32(lo, 8), _mm_srli_epi32(hi, 8)), full);
                } else if (mode == GX_BM_LOGIC) {
                    out[k] = logic8(s.logicOp, src[k], dst[k]);
                } else {
                    out[k] = _mm_subs_epu16(dst[k], src[k]);
                }
            }
        }
        if (s.dstAlphaEnable) out[3] = constAlpha;
        __m128i value[2];
        pack8(out, value[0], value[1]);
        const __m128i olds[2] = {old0, old1};
        for (u32 h = 0; h < 2; ++h) {
            const __m128i live = _mm_load_si128(reinterpret_cast<const __m128i*>(m_live + i + 4 * h));
            const __m128i merged = quantise4(
                format, _mm_or_si128(_mm_and_si128(olds[h], vkeep), _mm_andnot_si128(vkeep, value[h])));
            _mm_store_si128(reinterpret_cast<__m128i*>(m_new + i + 4 * h),
                            _mm_or_si128(_mm_and_si128(live, merged), _mm_andnot_si128(live, olds[h])));
        }
    }
    for (u32 sp = 0; sp < m_spanCount; ++sp)
        std::memcpy(m_colour + m_spans[sp].index, m_new + m_spans[sp].first, m_spans[sp].count * 4);
    return alive;
#else
    return merge(count);
#endif
}

void draw_fast(Efb& efb, DrawStats& stats, const DrawState& state, GXPrimitive prim, const Vertex* v,
               u32 count) {
    // The per-batch arrays are large: one set per thread (made on its first draw), prepared per draw.
    thread_local std::unique_ptr<FastTriangles> sink;
    if (!sink) sink = std::make_unique<FastTriangles>();
    CompiledDraw& c = sink->compiled();
    c = CompiledDraw();
    c.compile(state, efb);
    sink->begin(c, efb, stats);
    stats.triangles += assemble(state, c.layout, prim, v, count, *sink);
    sink->finish();
}

} // namespace detail

} // namespace gx::raster
