// The texture environment of the fast path: each stage's combiners compiled to bank rows and a
// kernel once per draw, then run over a batch one component row at a time (eight lanes per SSE2
// vector, sixteen per AVX2 vector). A combiner whose result is one of its inputs only points the
// destination row at that input; comparison modes run pixel by pixel.

#include "platform/gx/raster/pixel_fast.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GX_RASTER_X86 1
#endif

namespace gx::raster::detail {

namespace {

// Rows below BK_TEX are registers, which a later stage may overwrite; build() may point a
// destination at other rows but has to copy these.
bool is_register(u8 row) {
    return row < BK_TEX;
}

// Turns each input code into bank row numbers once per draw, so the kernels never look at codes.
// An alpha combiner gets the same row in all three slots, and its users read slot 0.
void compile_combiner(FastCombiner& fc, const TevCombiner& tc, bool alpha) {
    // One row triple per colour input code. Registers take four rows each with alpha last, so code
    // 0 gives rows 0, 1, 2 and code 1 repeats the alpha row 3 for all three components.
    static const u8 colourIdx[16][3] = {
        {0, 1, 2},    {3, 3, 3},    {4, 5, 6},    {7, 7, 7},    {8, 9, 10},   {11, 11, 11},
        {12, 13, 14}, {15, 15, 15}, {16, 17, 18}, {19, 19, 19}, {20, 21, 22}, {23, 23, 23},
        {28, 28, 28}, {29, 29, 29}, {24, 25, 26}, {30, 30, 30},
    };
    static const u8 alphaIdx[8] = {3, 7, 11, 15, 19, 23, 27, 30};
    const u8 args[4] = {tc.a, tc.b, tc.c, tc.d};
    u8* outs[4] = {fc.a, fc.b, fc.c, fc.d};
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 3; ++i)
            outs[k][i] = alpha ? alphaIdx[args[k] & 7] : colourIdx[args[k] & 15][i];
    fc.op = tc.op;
    fc.sub = tc.op == GX_TEV_SUB;
    // Bias is in the same units as the 0..255 components and is added before the scale.
    fc.bias = tc.bias == GX_TB_ADDHALF ? 128 : tc.bias == GX_TB_SUBHALF ? -128 : 0;
    fc.divide = tc.scale == GX_CS_DIVIDE_2;
    // Left shift for the upward scales; halving is kept apart in divide, so at most one of the two
    // shifts is non-zero.
    fc.shift = tc.scale == GX_CS_SCALE_2 ? 1 : tc.scale == GX_CS_SCALE_4 ? 2 : 0;
    fc.clamp = tc.clamp;
    // First row of the destination register: dest 2 gives row 8, with colour in rows 8 to 10 and
    // alpha in row 11.
    fc.dest = static_cast<u8>((tc.dest & 3) * 4);
}

// Picks the arithmetic kernel from the combiner's inputs and which rows hold only 0..255, and
// records the range of what it writes.
void choose_kernel(FastCombiner& fc, u32 comps, bool* inRange) {
    auto all = [&](const u8* rows, u8 row) {
        for (u32 k = 0; k < comps; ++k)
            if (rows[k] != row) return false;
        return true;
    };
    // One flag covers a, b and c of all components, so a single row that may leave 0..255 makes
    // the whole combiner clamp its inputs. Input d is left out because it enters the sum with its
    // full signed range.
    fc.clampInputs = false;
    for (const u8* rows : {fc.a, fc.b, fc.c})
        for (u32 k = 0; k < comps; ++k)
            if (!inRange[rows[k]]) fc.clampInputs = true;
    bool dInRange = true;
    for (u32 k = 0; k < comps; ++k)
        dInRange = dInRange && inRange[fc.d[k]];
    // lerp(a, b, c) is zero when a and b are zero, or when c selects a zero input (c = 0 takes a,
    // c = 255 takes b exactly).
    const bool aZero = all(fc.a, BK_ZERO), bZero = all(fc.b, BK_ZERO);
    // With c = 255 the kernels use 255 + (255 >> 7) = 256, so a gets weight 0 and only the
    // rounding term remains: 128 >> 8 is 0. Subtracting that zero changes nothing, so fc.sub need
    // not be tested.
    const bool lerpZero = (aZero && bZero) || (aZero && all(fc.c, BK_ZERO)) || (bZero && all(fc.c, BK_ONE));
    const bool plainScale = fc.bias == 0 && fc.shift == 0 && !fc.divide;
    // A pass applies no clamp, so a clamping combiner qualifies only if d is already in range.
    // Product is tried next: with a and d zero, no bias and no subtraction, the result is b times
    // c and cannot be negative.
    if (lerpZero && plainScale && (!fc.clamp || dInRange))
        fc.kernel = TevKernel::Pass;
    else if (aZero && all(fc.d, BK_ZERO) && fc.bias == 0 && !fc.sub)
        fc.kernel = TevKernel::Product;
    else
        fc.kernel = TevKernel::General;
    // The alpha combiner has one component, which belongs in the fourth row of its destination
    // register.
    const u32 first = comps == 1 ? 3 : 0;
    // The ranges are updated after the kernel is chosen, because a stage may read the register it
    // writes and must be judged by the old contents.
    for (u32 k = 0; k < comps; ++k) {
        bool range = fc.clamp;
        if (fc.kernel == TevKernel::Pass) range = inRange[fc.d[k]];
        // An unscaled product cannot exceed 255 even without a clamp: (255 * 256 + 128) >> 8 is
        // 255.
        if (fc.kernel == TevKernel::Product && plainScale) range = true;
        inRange[fc.dest + first + k] = range;
    }
}

inline s32 clamp8(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Value of up to three 8-bit inputs read as one number, first component lowest (R8, GR16, BGR24).
inline u32 packed_input(const s32* bank, const u8* idx, u32 n) {
    // The last component read ends up highest and decides first. With two components, (255, 1)
    // packs to 511 and (0, 2) to 512, so the second is greater although its first component is
    // smaller.
    u32 v = 0;
    for (u32 i = n; i-- > 0;)
        v = (v << 8) | static_cast<u32>(clamp8(bank[idx[i]]));
    return v;
}

// Condition of a comparison op on the colour inputs a and b (component `k` for the per-component ops).
inline bool colour_condition(u8 op, const s32* bank, const FastCombiner& cc, u32 k) {
    // The packed comparisons ignore k, so the three colour components share one outcome. The
    // per-component ones can pass for one component and fail for another.
    switch (op) {
    case GX_TEV_COMP_R8_GT:
        return packed_input(bank, cc.a, 1) > packed_input(bank, cc.b, 1);
    case GX_TEV_COMP_R8_EQ:
        return packed_input(bank, cc.a, 1) == packed_input(bank, cc.b, 1);
    case GX_TEV_COMP_GR16_GT:
        return packed_input(bank, cc.a, 2) > packed_input(bank, cc.b, 2);
    case GX_TEV_COMP_GR16_EQ:
        return packed_input(bank, cc.a, 2) == packed_input(bank, cc.b, 2);
    case GX_TEV_COMP_BGR24_GT:
        return packed_input(bank, cc.a, 3) > packed_input(bank, cc.b, 3);
    case GX_TEV_COMP_BGR24_EQ:
        return packed_input(bank, cc.a, 3) == packed_input(bank, cc.b, 3);
    case GX_TEV_COMP_RGB8_GT:
        return clamp8(bank[cc.a[k]]) > clamp8(bank[cc.b[k]]);
    default:
        return clamp8(bank[cc.a[k]]) == clamp8(bank[cc.b[k]]);
    }
}

// A comparison yields d plus c when the condition holds and plain d otherwise; bias and scale take
// no part. With d = -20 and c = 10 a true condition gives -10, or 0 when the combiner clamps.
inline s32 compare_result(const FastCombiner& fc, const s32* bank, u32 k, bool cond) {
    const s32 v = bank[fc.d[k]] + (cond ? clamp8(bank[fc.c[k]]) : 0);
    return fc.clamp ? clamp_s32(v, 0, 255) : clamp_s32(v, -1024, 1023);
}

// Results go to out and not into the bank column, so the alpha combiner that runs next still sees
// the inputs as they were before the stage. Ops below 8 are arithmetic and can occur here when
// only the alpha combiner compares.
inline void run_colour(const FastCombiner& fc, const s32* bank, s32* out) {
    if (fc.op >= 8) {
        for (u32 k = 0; k < 3; ++k)
            out[k] = compare_result(fc, bank, k, colour_condition(fc.op, bank, fc, k));
        return;
    }
    for (u32 k = 0; k < 3; ++k)
        out[k] = tev_combine(clamp8(bank[fc.a[k]]), clamp8(bank[fc.b[k]]), clamp8(bank[fc.c[k]]),
                             bank[fc.d[k]], fc.sub, fc.bias, fc.shift, fc.divide, fc.clamp);
}

// The alpha combiner's comparisons: R8, GR16 and BGR24 compare the colour inputs of the stage, A8 the
// alpha inputs.
inline s32 run_alpha(const FastCombiner& fa, const FastCombiner& fc, const s32* bank) {
    if (fa.op >= 8) {
        // Codes from GX_TEV_COMP_RGB8_GT up test the alpha combiner's own a and b. The lower
        // comparison codes take a and b from the colour combiner fc, while c and d still come from
        // fa.
        const bool cond =
            fa.op >= GX_TEV_COMP_RGB8_GT
                ? (fa.op == GX_TEV_COMP_RGB8_GT ? clamp8(bank[fa.a[0]]) > clamp8(bank[fa.b[0]])
                                                : clamp8(bank[fa.a[0]]) == clamp8(bank[fa.b[0]]))
                : colour_condition(fa.op, bank, fc, 0);
        return compare_result(fa, bank, 0, cond);
    }
    return tev_combine(clamp8(bank[fa.a[0]]), clamp8(bank[fa.b[0]]), clamp8(bank[fa.c[0]]), bank[fa.d[0]],
                       fa.sub, fa.bias, fa.shift, fa.divide, fa.clamp);
}

// --- kernels over a row -------------------------------------------------------------------------------
// a, b, c are clamped to 0..255 (when they may lie outside); a*(256-c') + b*c' + 128 then fits 16 bits
// unsigned. Lanes past the batch hold stale but defined values; their results are never used.

using Op = TevProgram::Op;

#if GX_RASTER_X86

// The load is an aligned one, so row + i must lie on a 16-byte boundary. ClampIn is a template
// parameter so that rows known to be in range pay nothing for the clamp.
template <bool ClampIn> inline __m128i input_sse2(const s16* p) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    return ClampIn ? _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255)) : v;
}

// Works in whole vectors of eight, so rows must have room up to n rounded up to the next multiple
// of 8. Each vector is loaded before its result is stored, so an input row may also be the output
// row.
template <bool ClampIn> void general_sse2(const Op& op, u32, u32 n) {
    const FastCombiner& fc = *op.fc;
    const __m128i v256 = _mm_set1_epi16(256);
    const __m128i round = _mm_set1_epi16(128), bias = _mm_set1_epi16(static_cast<s16>(fc.bias));
    const __m128i lo = _mm_set1_epi16(fc.clamp ? 0 : -1024), hi = _mm_set1_epi16(fc.clamp ? 255 : 1023);
    // The shift counts are run-time values and so sit in a vector register; a count of zero leaves
    // the lanes unchanged.
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(fc.shift)),
                  down = _mm_cvtsi32_si128(fc.divide ? 1 : 0);
    for (u32 i = 0; i < n; i += 8) {
        const __m128i av = input_sse2<ClampIn>(op.a + i), bv = input_sse2<ClampIn>(op.b + i);
        __m128i cv = input_sse2<ClampIn>(op.c + i);
        // Stretches 0..255 to 0..256 so that c = 255 selects b exactly: 127 stays 127, 128 becomes
        // 129 and 255 becomes 256.
        cv = _mm_add_epi16(cv, _mm_srli_epi16(cv, 7));
        // For a = 100, b = 200, c = 128 the weights are 127 and 129, the sum is 12700 + 25800 +
        // 128 = 38628, and the shift below gives 150. Sums above 32767 look negative as signed
        // lanes, which is why that shift must be the logical one.
        const __m128i sum = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(av, _mm_sub_epi16(v256, cv)), _mm_mullo_epi16(bv, cv)), round);
        const __m128i lerp = _mm_srli_epi16(sum, 8);
        const __m128i dv = _mm_load_si128(reinterpret_cast<const __m128i*>(op.d + i));
        // The blend is rounded before it is added or subtracted, so subtraction takes away the
        // same whole number that addition would add.
        __m128i v = fc.sub ? _mm_sub_epi16(dv, lerp) : _mm_add_epi16(dv, lerp);
        // Bias comes first, then the scale, then the clamp. For d in -1024..1023 the largest
        // magnitude is (1024 + 255 + 128) * 4 = 5628, well inside 16 bits. Halving is an
        // arithmetic shift and rounds down, so -3 becomes -2.
        v = _mm_sra_epi16(_mm_sll_epi16(_mm_add_epi16(v, bias), up), down);
        _mm_store_si128(reinterpret_cast<__m128i*>(op.out + i), _mm_min_epi16(_mm_max_epi16(v, lo), hi));
    }
}

// The short form for a = 0 and d = 0 without bias or subtraction. Nothing in it can go below zero,
// so there is no lower bound to apply, and choose_kernel must keep other combiners away from it.
template <bool ClampIn, bool Scaled> void product_sse2(const Op& op, u32, u32 n) {
    const FastCombiner& fc = *op.fc;
    const __m128i round = _mm_set1_epi16(128), hi = _mm_set1_epi16(fc.clamp ? 255 : 1023);
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(fc.shift)),
                  down = _mm_cvtsi32_si128(fc.divide ? 1 : 0);
    for (u32 i = 0; i < n; i += 8) {
        const __m128i bv = input_sse2<ClampIn>(op.b + i);
        __m128i cv = input_sse2<ClampIn>(op.c + i);
        cv = _mm_add_epi16(cv, _mm_srli_epi16(cv, 7));
        __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(bv, cv), round), 8);
        // Only a scaled product can pass 255. At full inputs and a scale of 4 it reaches 1020,
        // which a clamping combiner cuts to 255 and the other limit of 1023 lets through.
        if (Scaled) v = _mm_min_epi16(_mm_sra_epi16(_mm_sll_epi16(v, up), down), hi);
        _mm_store_si128(reinterpret_cast<__m128i*>(op.out + i), v);
    }
}

// The target attribute lets this function use AVX2 whatever the build flags are, so it may run
// only after use_avx2() has said yes. Its loads need 32-byte alignment.
template <bool ClampIn> __attribute__((target("avx2"))) inline __m256i input_avx2(const s16* p) {
    const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    return ClampIn ? _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255))
                   : v;
}

// The same arithmetic as general_sse2 on sixteen lanes. The two must give equal results, so a
// change to one belongs in the other; the rows here need room up to n rounded up to a multiple of
// 16.
template <bool ClampIn> __attribute__((target("avx2"))) void general_avx2(const Op& op, u32, u32 n) {
    const FastCombiner& fc = *op.fc;
    const __m256i v256 = _mm256_set1_epi16(256);
    const __m256i round = _mm256_set1_epi16(128), bias = _mm256_set1_epi16(static_cast<s16>(fc.bias));
    const __m256i lo = _mm256_set1_epi16(fc.clamp ? 0 : -1024), hi = _mm256_set1_epi16(fc.clamp ? 255 : 1023);
    // The 256-bit shifts take their count from a 128-bit register, hence the narrower type.
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(fc.shift)),
                  down = _mm_cvtsi32_si128(fc.divide ? 1 : 0);
    for (u32 i = 0; i < n; i += 16) {
        const __m256i av = input_avx2<ClampIn>(op.a + i), bv = input_avx2<ClampIn>(op.b + i);
        __m256i cv = input_avx2<ClampIn>(op.c + i);
        cv = _mm256_add_epi16(cv, _mm256_srli_epi16(cv, 7));
        const __m256i sum = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(av, _mm256_sub_epi16(v256, cv)), _mm256_mullo_epi16(bv, cv)),
            round);
        const __m256i lerp = _mm256_srli_epi16(sum, 8);
        const __m256i dv = _mm256_load_si256(reinterpret_cast<const __m256i*>(op.d + i));
        __m256i v = fc.sub ? _mm256_sub_epi16(dv, lerp) : _mm256_add_epi16(dv, lerp);
        v = _mm256_sra_epi16(_mm256_sll_epi16(_mm256_add_epi16(v, bias), up), down);
        _mm256_store_si256(reinterpret_cast<__m256i*>(op.out + i),
                           _mm256_min_epi16(_mm256_max_epi16(v, lo), hi));
    }
}

// The sixteen-lane twin of product_sse2, with the same conditions on a, d, bias and subtraction.
template <bool ClampIn, bool Scaled>
__attribute__((target("avx2"))) void product_avx2(const Op& op, u32, u32 n) {
    const FastCombiner& fc = *op.fc;
    const __m256i round = _mm256_set1_epi16(128), hi = _mm256_set1_epi16(fc.clamp ? 255 : 1023);
    const __m128i up = _mm_cvtsi32_si128(static_cast<int>(fc.shift)),
                  down = _mm_cvtsi32_si128(fc.divide ? 1 : 0);
    for (u32 i = 0; i < n; i += 16) {
        const __m256i bv = input_avx2<ClampIn>(op.b + i);
        __m256i cv = input_avx2<ClampIn>(op.c + i);
        cv = _mm256_add_epi16(cv, _mm256_srli_epi16(cv, 7));
        __m256i v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(bv, cv), round), 8);
        if (Scaled) v = _mm256_min_epi16(_mm256_sra_epi16(_mm256_sll_epi16(v, up), down), hi);
        _mm256_store_si256(reinterpret_cast<__m256i*>(op.out + i), v);
    }
}

#endif

#if !GX_RASTER_X86
// Clamps a, b and c whatever clampInputs says and evaluates the full formula, so it serves the
// Product kernel as well as the General one.
void general_scalar(const Op& op, u32, u32 n) {
    const FastCombiner& fc = *op.fc;
    for (u32 i = 0; i < n; ++i)
        op.out[i] = static_cast<s16>(tev_combine(clamp8(op.a[i]), clamp8(op.b[i]), clamp8(op.c[i]), op.d[i],
                                                 fc.sub, fc.bias, fc.shift, fc.divide, fc.clamp));
}
#endif

// A product of `in` with a row of 255: (b 256 + 128) >> 8 is b, then the kernel's scale and clamp.
template <bool ClampIn, bool Scaled> void pass_product(const Op& op, const s16* in, u32 n) {
    s16* const out = op.out;
    if (!ClampIn && !Scaled) {
        std::memcpy(out, in, n * sizeof(s16));
        return;
    }
    const FastCombiner& fc = *op.fc;
    // The upper limit matters only with a scale: 200 doubled is 400, which becomes 255 when the
    // combiner clamps and stays 400 when it does not.
    const s16 hi = fc.clamp ? 255 : 1023;
    const u32 shift = fc.shift, down = fc.divide ? 1 : 0;
    for (u32 i = 0; i < n; ++i) {
        s16 v = in[i];
        if (ClampIn) v = std::min<s16>(std::max<s16>(v, 0), 255);
        if (Scaled) v = std::min<s16>(static_cast<s16>(static_cast<s16>(v << shift) >> down), hi);
        out[i] = v;
    }
}

// Used for a pass whose source is a register row; other pass sources need no op at all.
void copy_row(const Op& op, u32, u32 n) {
    std::copy(op.d, op.d + n, op.out);
}

// Both combiners of a comparison stage, pixel by pixel through a gathered column of the rows.
void compare_stage(const Op& op, u32 count, u32 n) {
    const FastCombiner& cc = op.stage->color;
    const FastCombiner& ac = op.stage->alpha;
    // Only the count real pixels are evaluated, though n entries are copied at the end; the
    // entries between hold whatever the scratch rows had.
    for (u32 i = 0; i < count; ++i) {
        // The column is a snapshot of every bank row at this pixel, so all entries of op.rows must
        // be valid pointers, including those the stage does not use. Both combiners read it.
        s32 col[BK_SIZE];
        for (u32 r = 0; r < BK_SIZE; ++r)
            col[r] = op.rows[r][i];
        s32 rgb[3];
        run_colour(cc, col, rgb);
        for (u32 k = 0; k < 3; ++k)
            op.scratch[k][i] = static_cast<s16>(rgb[k]);
        op.scratch[3][i] = static_cast<s16>(run_alpha(ac, cc, col));
    }
    for (u32 k = 0; k < 4; ++k)
        std::copy(op.scratch[k], op.scratch[k] + n, op.outs[k]);
}

using Kernel = void (*)(const Op&, u32, u32);

// Expects a Product or General combiner, since build() deals with the other kinds itself. The
// scale selects a variant only for products; the general kernels apply the shifts in every case.
Kernel arithmetic_kernel(const FastCombiner& fc) {
    const bool product = fc.kernel == TevKernel::Product;
    const bool scaled = fc.shift != 0 || fc.divide;
#if GX_RASTER_X86
    if (use_avx2()) {
        if (product)
            return fc.clampInputs ? (scaled ? product_avx2<true, true> : product_avx2<true, false>)
                                  : (scaled ? product_avx2<false, true> : product_avx2<false, false>);
        return fc.clampInputs ? general_avx2<true> : general_avx2<false>;
    }
    if (product)
        return fc.clampInputs ? (scaled ? product_sse2<true, true> : product_sse2<true, false>)
                              : (scaled ? product_sse2<false, true> : product_sse2<false, false>);
    return fc.clampInputs ? general_sse2<true> : general_sse2<false>;
#else
    (void)product, (void)scaled;
    return general_scalar;
#endif
}

} // namespace

// Stages must be compiled in drawing order with the same inRange array: each call reads the ranges
// left by the stages before it and records those of the rows it writes.
void compile_stage(FastStage& fs, const TevStage& ts, bool* inRange) {
    compile_combiner(fs.color, ts.color, false);
    compile_combiner(fs.alpha, ts.alpha, true);
    // One comparing combiner is enough to switch both, and build() relies on this by testing the
    // colour kernel alone.
    if (fs.color.op >= 8 || fs.alpha.op >= 8) {
        // Comparison modes run pixel by pixel for both combiners (the alpha comparisons read the
        // colour inputs).
        fs.color.kernel = fs.alpha.kernel = TevKernel::Compare;
        for (u32 k = 0; k < 3; ++k)
            inRange[fs.color.dest + k] = fs.color.clamp;
        inRange[fs.alpha.dest + 3] = fs.alpha.clamp;
        return;
    }
    // The colour combiner writes colour rows only and the alpha combiner reads alpha rows only, so
    // compiling them one after the other sees the ranges each reads.
    choose_kernel(fs.color, 3, inRange);
    choose_kernel(fs.alpha, 1, inRange);
}

// Lists the row operations of the draw without touching a pixel. The ops keep pointers into c's
// stages and st's rows, so both must stay in place for as long as run() is called.
void TevProgram::build(const CompiledDraw& c, const TevStorage& st) {
    bank = st.bank;
    numOps = 0;
    fills = c.regsRead;
    std::copy(c.regs, c.regs + 16, fill);
    // Where each bank row's current value lives. It starts at the bank's own storage and may be
    // pointed at another row when a combiner merely passes it on.
    const s16* rows[BK_SIZE];
    for (u32 r = 0; r < BK_SIZE; ++r)
        rows[r] = st.bank[r];
    auto add = [&](Kernel run) -> Op& {
        Op& op = ops[numOps++];
        // Clears what an earlier build left in the slot; a stale pass pointer would make run()
        // treat this op as a product.
        op = Op{};
        op.run = run;
        return op;
    };
    // One combiner's components [first, first + comps) of its destination register.
    auto combiner = [&](const FastCombiner& fc, u32 first, u32 comps) {
        for (u32 k = 0; k < comps; ++k) {
            const u8 dst = static_cast<u8>(fc.dest + first + k);
            if (fc.kernel == TevKernel::Pass) {
                const u8 src = fc.d[k];
                if (src == dst) continue;
                // A stage that passes its texture colour to register 0 thus costs no op: rows 0 to
                // 2 take this stage's sample pointers and keep them when the next stage repoints
                // the texture rows. A register source is copied instead, since its storage may be
                // rewritten while dst is still needed.
                if (!is_register(src)) {
                    rows[dst] = rows[src]; // a row that stays put for the whole batch
                    continue;
                }
                Op& op = add(copy_row);
                op.d = rows[src];
                op.out = st.bank[dst];
            } else {
                Op& op = add(arithmetic_kernel(fc));
                // Inputs are resolved through rows at this moment, so they follow earlier
                // redirections. The output is the bank's own row, so a sample or constant row is
                // never written through a redirected pointer.
                op.a = rows[fc.a[k]], op.b = rows[fc.b[k]], op.c = rows[fc.c[k]], op.d = rows[fc.d[k]];
                op.out = st.bank[dst];
                op.fc = &fc;
                if (fc.kernel == TevKernel::Product) {
                    const bool scaled = fc.shift != 0 || fc.divide;
                    op.pass = fc.clampInputs ? (scaled ? pass_product<true, true> : pass_product<true, false>)
                                             : (scaled ? pass_product<false, true> : pass_product<false, false>);
                }
            }
            // From here on readers must find the computed value, so any earlier redirection of
            // this row is dropped.
            rows[dst] = st.bank[dst];
        }
    };
    for (u32 si = 0; si < c.numStages; ++si) {
        const FastStage& fs = c.stages[si];
        for (u32 k = 0; k < 4; ++k) {
            // A stage without a sample or a raster colour reads the zero row, which keeps every
            // pointer valid. The swap tables are applied here by choosing rows, at no cost per
            // pixel.
            rows[BK_TEX + k] = fs.sample >= 0 ? st.texc[fs.sample][fs.texSwap[k]] : st.bank[BK_ZERO];
            rows[BK_RAS + k] = fs.ras >= 0 ? st.ras[fs.ras][fs.rasSwap[k]] : st.bank[BK_ZERO];
            rows[BK_KONST + k] = st.konst[si][k];
        }
        if (fs.color.kernel == TevKernel::Compare) {
            Op& op = add(compare_stage);
            op.stage = &fs;
            // The input pointers must be copied before the loop below redirects the destinations.
            // Otherwise a stage that reads a redirected register and also writes it would read the
            // bank's old contents.
            std::copy(rows, rows + BK_SIZE, op.rows);
            op.scratch = st.scratch;
            for (u32 k = 0; k < 4; ++k) {
                const u8 dst = static_cast<u8>(k < 3 ? fs.color.dest + k : fs.alpha.dest + 3);
                op.outs[k] = st.bank[dst];
                rows[dst] = st.bank[dst];
            }
            continue;
        }
        // Component k of the colour combiner reads row k of a register or an alpha row, so each
        // result can go straight to its destination row; the alpha combiner reads alpha rows only.
        combiner(fs.color, 0, 3);
        combiner(fs.alpha, 3, 1);
    }
    // Needs at least one stage. The output is whatever the last stage wrote, and colour and alpha
    // may come from different registers; a result pointer can also lead outside the bank.
    const FastStage& last = c.stages[c.numStages - 1];
    for (u32 k = 0; k < 3; ++k)
        result[k] = rows[last.color.dest + k];
    result[3] = rows[last.alpha.dest + 3];
}

// count is the number of real pixels and n the row length to process. white lists rows known to
// hold 255 throughout.
void TevProgram::run(u32 count, u32 n, const s16* const* white, u32 whiteCount) const {
    // Registers must be refilled for every batch because the ops overwrite them. Each round takes
    // the lowest set bit and clears it: mask 1010 in binary fills row 1, then row 3.
    for (u32 bits = fills; bits; bits &= bits - 1) {
        const u32 r = static_cast<u32>(__builtin_ctz(bits));
        std::fill(bank[r], bank[r] + n, fill[r]);
    }
    // Compares row addresses and not contents, so a row of 255s that is not in the list simply
    // takes the normal kernel.
    const auto is_white = [&](const s16* row) { return std::find(white, white + whiteCount, row) != white + whiteCount; };
    for (u32 i = 0; i < numOps; ++i) {
        const Op& op = ops[i];
        if (op.pass && whiteCount) {
            if (is_white(op.c)) {
                op.pass(op, op.b, n);
                continue;
            }
            // This direction is exact too: with b = 255 and c = 200 the kernel computes (255 * 201
            // + 128) >> 8 = 200, which is c again.
            if (is_white(op.b)) {
                op.pass(op, op.c, n);
                continue;
            }
        }
        op.run(op, count, n);
    }
}

} // namespace gx::raster::detail
