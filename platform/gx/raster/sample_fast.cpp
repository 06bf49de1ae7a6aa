// Texture sampling of the fast path: level selection, integer filtering on packed texels, and span
// kernels for the common case (one level, repeat wrapping on power-of-two sides) that compute the
// texel addresses of four (SSE2) or eight (AVX2) pixels at once.

#include "platform/gx/raster/pixel_fast.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 intrinsics start their results from a deliberately undefined register, which it
// then reports as maybe used uninitialised once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define GX_RASTER_X86 1
#endif

namespace gx::raster::detail {

namespace {

inline s32 wrap_coord(s32 x, s32 n, GXTexWrapMode m) {
    switch (m) {
    case GX_REPEAT:
        if ((n & (n - 1)) == 0) return x & (n - 1);
        x %= n;
        return x < 0 ? x + n : x;
    case GX_MIRROR: {
        const s32 p = 2 * n;
        s32 r = x % p;
        if (r < 0) r += p;
        return r < n ? r : p - 1 - r;
    }
    default:
        return x < 0 ? 0 : (x >= n ? n - 1 : x);
    }
}

// Lerp of packed RGBA8 texels with an 8-bit weight, two components per multiply (truncating).
inline u32 lerp_texel(u32 a, u32 b, u32 f) {
    const u32 g = 256 - f;
    const u32 rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f) >> 8) & 0xFF00FF;
    const u32 ga = (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f) & 0xFF00FF00;
    return rb | ga;
}

inline s32 log2_of(s32 side) {
    return __builtin_ctz(static_cast<u32>(side));
}

} // namespace

void FastSampler::init(const TexMap& map) {
    const Texture* t = map.texture;
    valid = t && t->levels > 0 && t->width > 0 && t->height > 0 && !t->texels.empty();
    if (!valid) return;
    levels = static_cast<s32>(std::min<u32>(t->levels, tex::MAX_LEVELS));
    const Sampler& sm = map.sampler;
    vectorWrap = (sm.wrapS == GX_REPEAT || sm.wrapS == GX_CLAMP) && (sm.wrapT == GX_REPEAT || sm.wrapT == GX_CLAMP);
    for (s32 i = 0; i < levels; ++i) {
        level[i] = t->level(static_cast<u32>(i));
        offset[i] = static_cast<s32>(level[i] - level[0]);
        w[i] = static_cast<s32>(tex::level_side(t->width, static_cast<u32>(i)));
        h[i] = static_cast<s32>(tex::level_side(t->height, static_cast<u32>(i)));
        if ((sm.wrapS == GX_REPEAT && (w[i] & (w[i] - 1)) != 0) || (sm.wrapT == GX_REPEAT && (h[i] & (h[i] - 1)) != 0))
            vectorWrap = false;
    }
    wrapS = sm.wrapS;
    wrapT = sm.wrapT;
    minFilter = sm.minFilter;
    magFilter = sm.magFilter;
    bias = sm.lodBias;
    minLod = std::max(0.0f, sm.minLod);
    maxLod = std::min(static_cast<f32>(levels - 1), sm.maxLod);
    if (!(maxLod >= minLod)) maxLod = minLod = std::min(minLod, static_cast<f32>(levels - 1));
    width = static_cast<f32>(w[0]);
    height = static_cast<f32>(h[0]);
    const bool mip = minFilter >= GX_NEAR_MIP_NEAR && levels > 1 && maxLod > 0;
    const bool baseMin =
        minFilter == GX_LINEAR || minFilter == GX_LIN_MIP_NEAR || minFilter == GX_LIN_MIP_LIN;
    const bool baseMag = magFilter != GX_NEAR;
    needLod = mip || baseMin != baseMag;
    const bool magLinear =
        magFilter == GX_LINEAR || magFilter == GX_LIN_MIP_NEAR || magFilter == GX_LIN_MIP_LIN;
    magnifyKind = !vector_wrap(0) ? SampleKind::General
                  : magLinear     ? SampleKind::Bilinear
                                  : SampleKind::Nearest;
}

bool FastSampler::select(f32 lod, s32& lv0, s32& lv1, u32& lf, bool& linear) const {
    GXTexFilter f;
    lv0 = lv1 = 0;
    lf = 0;
    if (lod <= 0.0f && minLod <= 0.0f) {
        f = magFilter;
    } else {
        lod = std::min(maxLod, std::max(minLod, lod));
        f = minFilter;
        switch (minFilter) {
        case GX_NEAR_MIP_NEAR:
        case GX_LIN_MIP_NEAR:
            lv0 = lv1 = clamp_s32(floor_s32(lod + 0.5f), 0, levels - 1);
            break;
        case GX_NEAR_MIP_LIN:
        case GX_LIN_MIP_LIN:
            lv0 = clamp_s32(floor_s32(lod), 0, levels - 1);
            lv1 = std::min(lv0 + 1, levels - 1);
            lf = static_cast<u32>(clamp_s32(sat_s32((lod - static_cast<f32>(lv0)) * 256.0f), 0, 256));
            if (lv1 == lv0) lf = 0;
            break;
        default:
            break;
        }
    }
    linear = f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN;
    return lf == 0;
}

Texel FastSampler::fetch(s32 lv, bool linear, f32 s, f32 t) const {
    const s32 W = w[lv], H = h[lv];
    const Texel* img = level[lv];
    if (!linear) {
        const s32 x = wrap_coord(floor_s32(s * static_cast<f32>(W)), W, wrapS);
        const s32 y = wrap_coord(floor_s32(t * static_cast<f32>(H)), H, wrapT);
        return img[y * W + x];
    }
    const s32 u = floor_s32(s * static_cast<f32>(W) * 256.0f - 128.0f);
    const s32 v = floor_s32(t * static_cast<f32>(H) * 256.0f - 128.0f);
    const u32 fu = static_cast<u32>(u & 255), fv = static_cast<u32>(v & 255);
    const s32 x0 = wrap_coord(u >> 8, W, wrapS), x1 = wrap_coord((u >> 8) + 1, W, wrapS);
    const s32 y0 = wrap_coord(v >> 8, H, wrapT), y1 = wrap_coord((v >> 8) + 1, H, wrapT);
    const Texel* r0 = img + y0 * W;
    const Texel* r1 = img + y1 * W;
    return lerp_texel(lerp_texel(r0[x0], r0[x1], fu), lerp_texel(r1[x0], r1[x1], fu), fv);
}

Texel FastSampler::sample(f32 s, f32 t, f32 lod) const {
    if (!valid) return 0;
    s32 lv0, lv1;
    u32 lf;
    bool linear;
    select(lod, lv0, lv1, lf, linear);
    const Texel a = fetch(lv0, linear, s, t);
    if (lf == 0) return a;
    return lerp_texel(a, fetch(lv1, linear, s, t), lf);
}

bool FastSampler::pot_repeat(s32 lv) const {
    return wrapS == GX_REPEAT && wrapT == GX_REPEAT && (w[lv] & (w[lv] - 1)) == 0 &&
           (h[lv] & (h[lv] - 1)) == 0;
}

bool FastSampler::vector_wrap(s32 lv) const {
    const auto way = [](GXTexWrapMode m, s32 side) {
        return m == GX_CLAMP || (m == GX_REPEAT && (side & (side - 1)) == 0);
    };
    return way(wrapS, w[lv]) && way(wrapT, h[lv]);
}

SampleKind FastSampler::kind(f32 lod, s32& lv) const {
    if (lod <= 0.0f && minLod <= 0.0f) { // magnification, as select() decides it
        lv = 0;
        return valid ? magnifyKind : SampleKind::General;
    }
    s32 other;
    u32 blend;
    bool linear;
    if (!valid || !select(lod, lv, other, blend, linear) || !vector_wrap(lv)) return SampleKind::General;
    return linear ? SampleKind::Bilinear : SampleKind::Nearest;
}

// --- span kernels ----------------------------------------------------------------------------------
// Coordinates become texel positions as floor_s32 does it: values clamped to +-2^30 (a NaN to the
// lower bound), truncated, and one subtracted where truncation rounded a negative value up.

#if GX_RASTER_X86

namespace {

inline __m128i floor_clamped(__m128 f) {
    const __m128 lim = _mm_set1_ps(1073741824.0f), nlim = _mm_set1_ps(-1073741824.0f);
    f = _mm_min_ps(_mm_max_ps(f, nlim), lim);
    const __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

// Two pixels' bilinear texel: lanes 0-3 the first pixel's components, 4-7 the second's; `wu`, `wv`
// hold each pixel's weights in its four lanes. The same truncating steps as lerp_texel.
inline __m128i bilerp_pair(__m128i t00, __m128i t01, __m128i t10, __m128i t11, __m128i wu, __m128i wv) {
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i iu = _mm_sub_epi16(c256, wu), iv = _mm_sub_epi16(c256, wv);
    const __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t00, iu), _mm_mullo_epi16(t01, wu)), 8);
    const __m128i bot = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t10, iu), _mm_mullo_epi16(t11, wu)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, iv), _mm_mullo_epi16(bot, wv)), 8);
}

// Weights of four pixels (32-bit lanes, 0..255) spread to two registers of 16-bit lanes: pixels 0
// and 1, pixels 2 and 3, each pixel's weight in its four lanes.
inline void spread_weights(__m128i f, __m128i& lo, __m128i& hi) {
    __m128i d = _mm_packs_epi32(f, f);
    d = _mm_unpacklo_epi16(d, d);
    lo = _mm_unpacklo_epi32(d, d);
    hi = _mm_unpackhi_epi32(d, d);
}

// Two adjacent texels (a row pair) at each of two indices, one per 64-bit lane.
inline __m128i pair2(const Texel* img, s32 a, s32 b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(img + a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(img + b)));
}

void bilinear_sse2(const Texel* img, s32 W, s32 H, const f32* s, const f32* t, u32 n, Texel* out) {
    const __m128i mw = _mm_set1_epi32(W - 1), mh = _mm_set1_epi32(H - 1), one = _mm_set1_epi32(1);
    const __m128i c255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    const __m128i lw = _mm_cvtsi32_si128(log2_of(W));
    const __m128 sw = _mm_set1_ps(static_cast<f32>(W) * 256.0f),
                 sh = _mm_set1_ps(static_cast<f32>(H) * 256.0f);
    const __m128 c128 = _mm_set1_ps(128.0f);
    alignas(16) s32 idx[4][4];
    for (u32 i = 0; i < n; i += 4) {
        const __m128i u = floor_clamped(_mm_sub_ps(_mm_mul_ps(_mm_load_ps(s + i), sw), c128));
        const __m128i v = floor_clamped(_mm_sub_ps(_mm_mul_ps(_mm_load_ps(t + i), sh), c128));
        const __m128i xi = _mm_srai_epi32(u, 8), yi = _mm_srai_epi32(v, 8);
        const __m128i x0 = _mm_and_si128(xi, mw), x1 = _mm_and_si128(_mm_add_epi32(xi, one), mw);
        const __m128i y0 = _mm_sll_epi32(_mm_and_si128(yi, mh), lw);
        const __m128i y1 = _mm_sll_epi32(_mm_and_si128(_mm_add_epi32(yi, one), mh), lw);
        _mm_store_si128(reinterpret_cast<__m128i*>(idx[0]), _mm_add_epi32(y0, x0));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx[2]), _mm_add_epi32(y1, x0));
        __m128i wu[2], wv[2];
        spread_weights(_mm_and_si128(u, c255), wu[0], wu[1]);
        spread_weights(_mm_and_si128(v, c255), wv[0], wv[1]);
        __m128i t00, t01, t10, t11;
        if (!_mm_movemask_epi8(_mm_cmpeq_epi32(x0, mw))) {
            // No pixel wraps between its columns: each row's two texels come with one 64-bit load.
            const __m128i r0a = pair2(img, idx[0][0], idx[0][1]), r0b = pair2(img, idx[0][2], idx[0][3]);
            const __m128i r1a = pair2(img, idx[2][0], idx[2][1]), r1b = pair2(img, idx[2][2], idx[2][3]);
            t00 = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r0a), _mm_castsi128_ps(r0b), 0x88));
            t01 = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r0a), _mm_castsi128_ps(r0b), 0xDD));
            t10 = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r1a), _mm_castsi128_ps(r1b), 0x88));
            t11 = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(r1a), _mm_castsi128_ps(r1b), 0xDD));
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(idx[1]), _mm_add_epi32(y0, x1));
            _mm_store_si128(reinterpret_cast<__m128i*>(idx[3]), _mm_add_epi32(y1, x1));
            const auto four = [&](const s32* at) {
                return _mm_setr_epi32(static_cast<int>(img[at[0]]), static_cast<int>(img[at[1]]),
                                      static_cast<int>(img[at[2]]), static_cast<int>(img[at[3]]));
            };
            t00 = four(idx[0]), t01 = four(idx[1]), t10 = four(idx[2]), t11 = four(idx[3]);
        }
        // Pixels 0 and 1 from the low halves, 2 and 3 from the high ones.
        const __m128i lo =
            bilerp_pair(_mm_unpacklo_epi8(t00, zero), _mm_unpacklo_epi8(t01, zero),
                        _mm_unpacklo_epi8(t10, zero), _mm_unpacklo_epi8(t11, zero), wu[0], wv[0]);
        const __m128i hi =
            bilerp_pair(_mm_unpackhi_epi8(t00, zero), _mm_unpackhi_epi8(t01, zero),
                        _mm_unpackhi_epi8(t10, zero), _mm_unpackhi_epi8(t11, zero), wu[1], wv[1]);
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
}

void nearest_sse2(const Texel* img, s32 W, s32 H, const f32* s, const f32* t, u32 n, Texel* out) {
    const __m128i mw = _mm_set1_epi32(W - 1), mh = _mm_set1_epi32(H - 1);
    const __m128i lw = _mm_cvtsi32_si128(log2_of(W));
    const __m128 sw = _mm_set1_ps(static_cast<f32>(W)), sh = _mm_set1_ps(static_cast<f32>(H));
    alignas(16) s32 idx[4];
    for (u32 i = 0; i < n; i += 4) {
        const __m128i x = _mm_and_si128(floor_clamped(_mm_mul_ps(_mm_load_ps(s + i), sw)), mw);
        const __m128i y = _mm_and_si128(floor_clamped(_mm_mul_ps(_mm_load_ps(t + i), sh)), mh);
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_add_epi32(_mm_sll_epi32(y, lw), x));
        for (u32 k = 0; k < 4; ++k)
            out[i + k] = img[idx[k]];
    }
}

// The processor's rounding down gives the same whole numbers as truncating and correcting: within
// +-2^30 every value is exact as an integer.
__attribute__((target("avx2"))) inline __m256i floor_clamped8(__m256 f) {
    const __m256 lim = _mm256_set1_ps(1073741824.0f), nlim = _mm256_set1_ps(-1073741824.0f);
    return _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_min_ps(_mm256_max_ps(f, nlim), lim)));
}

// The two adjacent texels at each of four texel indices (a pixel's row pair), one per 64-bit lane.
__attribute__((target("avx2"))) inline __m256i pair4(const Texel* img, const s32* at) {
    u64 p[4];
    for (u32 k = 0; k < 4; ++k)
        std::memcpy(&p[k], img + at[k], 8);
    return _mm256_setr_epi64x(static_cast<long long>(p[0]), static_cast<long long>(p[1]),
                              static_cast<long long>(p[2]), static_cast<long long>(p[3]));
}

// a + ((b - a) w >> 8) per 16-bit lane, `w2` holding the weight w (0..255) times 128: the product of
// 2 (b - a) and 128 w is 256 (b - a) w, whose upper half is the floored quotient. For components
// 0..255 this is exactly (a (256 - w) + b w) >> 8, the truncating step of lerp_texel, with one
// multiply instead of two.
__attribute__((target("avx2"))) inline __m256i lerp16(__m256i a, __m256i b, __m256i w2) {
    const __m256i d = _mm256_sub_epi16(b, a);
    return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w2));
}

// The filter of eight pixels' texels (each row's left and right texel per pixel) with the 8-bit
// fractions of their texel positions u, v (24.8), each pixel in its own 32-bit lane: red and blue
// are filtered in the 16-bit halves of one register, green and alpha in another.
__attribute__((target("avx2"))) inline __m256i bilinear8_filter(__m256i t00, __m256i t01, __m256i t10,
                                                                __m256i t11, __m256i u, __m256i v) {
    const __m256i lowBytes = _mm256_set1_epi32(0x00FF00FF);
    // The fraction's byte into the upper byte of both 16-bit halves, then halved: w * 128.
    const __m256i spread = _mm256_setr_epi8(-1, 0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1, 0, -1, 0,
                                            -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12);
    const __m256i wu = _mm256_srli_epi16(_mm256_shuffle_epi8(u, spread), 1);
    const __m256i wv = _mm256_srli_epi16(_mm256_shuffle_epi8(v, spread), 1);
    const __m256i rb = lerp16(lerp16(_mm256_and_si256(t00, lowBytes), _mm256_and_si256(t01, lowBytes), wu),
                              lerp16(_mm256_and_si256(t10, lowBytes), _mm256_and_si256(t11, lowBytes), wu), wv);
    const __m256i ga = lerp16(lerp16(_mm256_srli_epi16(t00, 8), _mm256_srli_epi16(t01, 8), wu),
                              lerp16(_mm256_srli_epi16(t10, 8), _mm256_srli_epi16(t11, 8), wu), wv);
    return _mm256_or_si256(rb, _mm256_slli_epi16(ga, 8));
}

// Eight pixels through gathers of single texels (any texel positions).
__attribute__((target("avx2"))) inline __m256i
bilinear8_gather(const int* base, __m256i u, __m256i v, __m256i x0, __m256i x1, __m256i y0, __m256i y1) {
    const __m256i t00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y0, x0), 4);
    const __m256i t01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y0, x1), 4);
    const __m256i t10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y1, x0), 4);
    const __m256i t11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y1, x1), 4);
    return bilinear8_filter(t00, t01, t10, t11, u, v);
}

// Eight pixels none of which wraps between its two columns: each row's two texels are adjacent in
// memory and come with one 64-bit load (faster than gathers on some processors).
__attribute__((target("avx2"))) inline __m256i bilinear8_pairs(const Texel* img, __m256i u, __m256i v,
                                                               __m256i i0, __m256i i1) {
    alignas(32) s32 a0[8], a1[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(a0), i0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(a1), i1);
    const __m256i r0a = pair4(img, a0), r0b = pair4(img, a0 + 4), r1a = pair4(img, a1),
                  r1b = pair4(img, a1 + 4);
    // Even dwords are the left texels, odd ones the right; the lanes come in the order
    // p0 p1 p4 p5 | p2 p3 p6 p7, so the weights are put in that order and the result back.
    const __m256i t00 =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(r0a), _mm256_castsi256_ps(r0b), 0x88));
    const __m256i t01 =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(r0a), _mm256_castsi256_ps(r0b), 0xDD));
    const __m256i t10 =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(r1a), _mm256_castsi256_ps(r1b), 0x88));
    const __m256i t11 =
        _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(r1a), _mm256_castsi256_ps(r1b), 0xDD));
    const __m256i texels = bilinear8_filter(t00, t01, t10, t11, _mm256_permute4x64_epi64(u, 0xD8),
                                            _mm256_permute4x64_epi64(v, 0xD8));
    return _mm256_permute4x64_epi64(texels, 0xD8);
}

// A texel coordinate wrapped as wrap_coord does it, for the modes the vector kernels take: repeat on a
// power-of-two side (a mask), or clamp.
__attribute__((target("avx2"))) inline __m256i wrap8(__m256i x, __m256i last, bool repeat) {
    return repeat ? _mm256_and_si256(x, last) : _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), last);
}

// The first texel of each of eight rows `y` (wrapped) of a level `W` wide: a shift when the side is a
// power of two (every repeating side is), else a multiply.
__attribute__((target("avx2"))) inline __m256i row_start8(__m256i y, s32 W, bool pot) {
    return pot ? _mm256_sll_epi32(y, _mm_cvtsi32_si128(log2_of(W))) : _mm256_mullo_epi32(y, _mm256_set1_epi32(W));
}

// Eight pixels whose left texels lie `dx` (0..7) columns after the first texel of each of two rows,
// `a` and `b`, and whose right texels follow them (each row holds nine texels from there): two loads
// and a permutation per row. Clamped (REP_S false), a lane set in `same` sits at an edge, where its
// right texel is its left one.
template <bool REP_S>
__attribute__((target("avx2"))) inline __m256i bilinear8_nine(const Texel* a, const Texel* b, __m256i dx,
                                                              __m256i same, __m256i u, __m256i v) {
    const __m256i t00 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)), dx);
    __m256i t01 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 1)), dx);
    const __m256i t10 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), dx);
    __m256i t11 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1)), dx);
    if (!REP_S && !_mm256_testz_si256(same, same)) {
        t01 = _mm256_blendv_epi8(t01, t00, same);
        t11 = _mm256_blendv_epi8(t11, t10, same);
    }
    return bilinear8_filter(t00, t01, t10, t11, u, v);
}

// Eight pixels' bilinear texels at one level from their texel positions u, v (24.8), each way
// repeating on a power-of-two side (REP_S, REP_T) or clamped: any positions.
template <bool REP_S, bool REP_T>
__attribute__((target("avx2"), always_inline)) inline __m256i bilinear8_any(const Texel* img, s32 W, s32 H,
                                                                            __m256i u, __m256i v) {
    const __m256i mw = _mm256_set1_epi32(W - 1), mh = _mm256_set1_epi32(H - 1), one = _mm256_set1_epi32(1);
    const bool potW = (W & (W - 1)) == 0;
    const int* base = reinterpret_cast<const int*>(img);
    const __m256i xi = _mm256_srai_epi32(u, 8), yi = _mm256_srai_epi32(v, 8);
    const __m256i x0 = wrap8(xi, mw, REP_S), x1 = wrap8(_mm256_add_epi32(xi, one), mw, REP_S);
    const __m256i r0 = wrap8(yi, mh, REP_T), r1 = wrap8(_mm256_add_epi32(yi, one), mh, REP_T);
    // Each pixel's right column follows its left one or, clamped at an edge, is the same column
    // (repeating, the right column of the last is column 0).
    const __m256i step = _mm256_sub_epi32(x1, x0);
    const __m256i far = REP_S ? _mm256_xor_si256(step, one) : _mm256_andnot_si256(one, step);
    if (!_mm256_testz_si256(far, far))
        return bilinear8_gather(base, u, v, x0, x1, row_start8(r0, W, potW), row_start8(r1, W, potW));
    // Eight pixels on one texel row pair whose columns lie within eight of the first pixel's (a
    // magnified or unscaled texture along a screen row): each row's texels come with two loads and a
    // permutation each, and a clamped pixel's right texel is its left one. The loads stay inside the
    // level.
    const s32 first = _mm256_cvtsi256_si32(x0), y0 = _mm256_cvtsi256_si32(r0), y1 = _mm256_cvtsi256_si32(r1);
    const __m256i dx = _mm256_sub_epi32(x0, _mm256_set1_epi32(first));
    const __m256i off = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(r0, _mm256_set1_epi32(y0)),
                                                        _mm256_xor_si256(r1, _mm256_set1_epi32(y1))),
                                        _mm256_andnot_si256(_mm256_set1_epi32(7), dx)); // dx outside 0..7
    const s32 row0 = y0 * W, row1 = y1 * W;
    // Clamped at an edge: the right texel is the left one.
    const __m256i same = REP_S ? _mm256_setzero_si256() : _mm256_cmpeq_epi32(x1, x0);
    if (_mm256_testz_si256(off, off) && std::max(row0, row1) + first + 9 <= W * H)
        return bilinear8_nine<REP_S>(img + row0 + first, img + row1 + first, dx, same, u, v);
    if (REP_S || _mm256_testz_si256(same, same))
        return bilinear8_pairs(img, u, v, _mm256_add_epi32(row_start8(r0, W, potW), x0),
                               _mm256_add_epi32(row_start8(r1, W, potW), x0));
    return bilinear8_gather(base, u, v, x0, x1, row_start8(r0, W, potW), row_start8(r1, W, potW));
}

// A texel row wrapped as wrap_coord does it, for the modes the vector kernels take.
inline s32 wrap_row(s32 y, s32 H, bool repeat) {
    return repeat ? y & (H - 1) : std::min(std::max(y, 0), H - 1);
}

// The texel positions (24.8) of eight pixels, as floor_s32 gives them.
__attribute__((target("avx2"))) inline __m256i texel_positions8(const f32* c, __m256 scale) {
    return floor_clamped8(_mm256_sub_ps(_mm256_mul_ps(_mm256_load_ps(c), scale), _mm256_set1_ps(128.0f)));
}

// One level's bilinear texels, each way repeating on a power-of-two side (REP_S, REP_T) or clamped.
template <bool REP_S, bool REP_T>
__attribute__((target("avx2"))) void bilinear_avx2_of(const Texel* img, s32 W, s32 H, const f32* s,
                                                      const f32* t, u32 n, Texel* out) {
    const __m256 sw = _mm256_set1_ps(static_cast<f32>(W) * 256.0f),
                 sh = _mm256_set1_ps(static_cast<f32>(H) * 256.0f);
    for (u32 i = 0; i < n; i += 8) {
        const __m256i u = texel_positions8(s + i, sw), v = texel_positions8(t + i, sh);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), bilinear8_any<REP_S, REP_T>(img, W, H, u, v));
    }
}

// One level's bilinear texels on a side of at least eight in S. Where a vector's pixels lie on one
// texel row pair and their columns, right ones included, within a window of eight columns of one texel
// row, one load per row and a permutation per texel give them: the window starts at the first pixel's
// column or, near the row's end, eight columns before it, so that the loads stay inside the row.
// Clamped (REP_S false), a pixel's right column at an edge is its left one, and pixels clamped both
// ways (their columns and rows each one) take their one texel unfiltered, which is what the filter
// gives between equal texels. Repeating on a power-of-two side (REP_S), the window holds no wrapped
// column; vectors that cross the row's end take the general steps. This is one step, of eight pixels
// at texel positions u, v (24.8); bilinear_window_avx2 takes a span of them.
template <bool REP_S, bool REP_T>
__attribute__((target("avx2"))) inline __m256i bilinear_window8(const Texel* img, s32 W, s32 H, __m256i u,
                                                                __m256i v) {
    const __m256i mw = _mm256_set1_epi32(W - 1), one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();
    const __m256i beyond = _mm256_set1_epi32(~7);
    const __m256i xi = _mm256_srai_epi32(u, 8), yi = _mm256_srai_epi32(v, 8);
    const s32 yf = _mm256_cvtsi256_si32(yi);
    s32 start;
    __m256i d0, d1; // the columns' places in the window
    if (REP_S) {
        // Column col of the first pixel; another pixel's column is col + (its xi - the first's) when
        // that stays inside the window.
        const s32 xf = _mm256_cvtsi256_si32(xi), col = xf & (W - 1);
        start = std::min(col, W - 8);
        d0 = _mm256_sub_epi32(xi, _mm256_set1_epi32(xf - (col - start)));
        d1 = _mm256_add_epi32(d0, one);
    } else {
        const __m256i x0 = _mm256_min_epi32(_mm256_max_epi32(xi, zero), mw);
        const __m256i x1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(xi, one), zero), mw);
        start = std::min(_mm256_cvtsi256_si32(x0), W - 8);
        const __m256i origin = _mm256_set1_epi32(start);
        d0 = _mm256_sub_epi32(x0, origin);
        d1 = _mm256_sub_epi32(x1, origin);
    }
    // Both within 0..7 when neither has a bit outside the low three; one texel row pair.
    const __m256i rows = _mm256_xor_si256(yi, _mm256_set1_epi32(yf));
    const __m256i off = _mm256_or_si256(_mm256_and_si256(_mm256_or_si256(d0, d1), beyond), rows);
    const __m256i off9 = _mm256_or_si256(_mm256_and_si256(d0, beyond), rows);
    if (_mm256_testz_si256(off, off)) {
        const s32 y0 = wrap_row(yf, H, REP_T), y1 = wrap_row(yf + 1, H, REP_T);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + y0 * W + start));
        const __m256i t00 = _mm256_permutevar8x32_epi32(a, d0);
        const __m256i across = _mm256_xor_si256(d0, d1);
        if (!REP_S && y0 == y1 && _mm256_testz_si256(across, across)) return t00;
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + y1 * W + start));
        return bilinear8_filter(t00, _mm256_permutevar8x32_epi32(a, d1), _mm256_permutevar8x32_epi32(b, d0),
                                _mm256_permutevar8x32_epi32(b, d1), u, v);
    }
    if (start + 8 < W && _mm256_testz_si256(off9, off9)) {
        // The right columns reach a ninth column (a texture about as large as the pixels): the
        // window's eight columns and the eight after its first, which the row still holds. The
        // right column follows the left one or, clamped at an edge, is the same.
        const s32 y0 = wrap_row(yf, H, REP_T), y1 = wrap_row(yf + 1, H, REP_T);
        const __m256i same = REP_S ? _mm256_setzero_si256() : _mm256_cmpeq_epi32(d0, d1);
        return bilinear8_nine<REP_S>(img + y0 * W + start, img + y1 * W + start, d0, same, u, v);
    }
    return bilinear8_any<REP_S, REP_T>(img, W, H, u, v);
}

template <bool REP_S, bool REP_T>
__attribute__((target("avx2"))) void bilinear_window_avx2(const Texel* img, s32 W, s32 H, const f32* s,
                                                          const f32* t, u32 n, Texel* out) {
    const __m256 sw = _mm256_set1_ps(static_cast<f32>(W) * 256.0f),
                 sh = _mm256_set1_ps(static_cast<f32>(H) * 256.0f);
    for (u32 i = 0; i < n; i += 8)
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + i),
                           bilinear_window8<REP_S, REP_T>(img, W, H, texel_positions8(s + i, sw),
                                                          texel_positions8(t + i, sh)));
}

// Repeating in S on a side of eight (REP_T: repeating on a power-of-two side in T, else clamped): a
// texel row is one register, and the permutation's index, taken modulo eight, wraps the columns.
// Vectors whose pixels lie on one texel row pair take each row with one load. One step, of eight
// pixels at texel positions u, v (24.8).
template <bool REP_T>
__attribute__((target("avx2"))) inline __m256i bilinear_row8_step(const Texel* img, s32 H, __m256i u,
                                                                  __m256i v) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i yi = _mm256_srai_epi32(v, 8);
    const s32 yf = _mm256_cvtsi256_si32(yi);
    const __m256i off = _mm256_xor_si256(yi, _mm256_set1_epi32(yf));
    if (!_mm256_testz_si256(off, off)) return bilinear8_any<true, REP_T>(img, 8, H, u, v);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + 8 * wrap_row(yf, H, REP_T)));
    const __m256i b =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + 8 * wrap_row(yf + 1, H, REP_T)));
    const __m256i x0 = _mm256_srai_epi32(u, 8), x1 = _mm256_add_epi32(x0, one);
    return bilinear8_filter(_mm256_permutevar8x32_epi32(a, x0), _mm256_permutevar8x32_epi32(a, x1),
                            _mm256_permutevar8x32_epi32(b, x0), _mm256_permutevar8x32_epi32(b, x1), u, v);
}

template <bool REP_T>
__attribute__((target("avx2"))) void bilinear_row8_avx2(const Texel* img, s32, s32 H, const f32* s,
                                                        const f32* t, u32 n, Texel* out) {
    const __m256 sw = _mm256_set1_ps(8.0f * 256.0f), sh = _mm256_set1_ps(static_cast<f32>(H) * 256.0f);
    for (u32 i = 0; i < n; i += 8)
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(out + i),
            bilinear_row8_step<REP_T>(img, H, texel_positions8(s + i, sw), texel_positions8(t + i, sh)));
}

// AVX-512 versions of the window and side-of-eight kernels: sixteen pixels a step where they lie on
// one texel row pair within a window of sixteen columns (or seventeen), each lane filtered by exactly
// the steps of bilinear8_filter; a step whose pixels do not takes the eight-pixel steps above for
// each half. Only called when use_avx512().
#define GX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// The texel positions (24.8) of sixteen pixels, as texel_positions8 gives them.
GX_AVX512 inline __m512i texel_positions16(const f32* c, __m512 scale) {
    const __m512 lim = _mm512_set1_ps(1073741824.0f), nlim = _mm512_set1_ps(-1073741824.0f);
    const __m512 f = _mm512_sub_ps(_mm512_mul_ps(_mm512_loadu_ps(c), scale), _mm512_set1_ps(128.0f));
    return _mm512_cvttps_epi32(_mm512_roundscale_ps(_mm512_min_ps(_mm512_max_ps(f, nlim), lim),
                                                    _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

GX_AVX512 inline __m512i lerp16x32(__m512i a, __m512i b, __m512i w2) {
    const __m512i d = _mm512_sub_epi16(b, a);
    return _mm512_add_epi16(a, _mm512_mulhi_epi16(_mm512_add_epi16(d, d), w2));
}

// bilinear8_filter on sixteen pixels.
GX_AVX512 inline __m512i bilinear16_filter(__m512i t00, __m512i t01, __m512i t10, __m512i t11, __m512i u,
                                           __m512i v) {
    const __m512i lowBytes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i spread =
        _mm512_broadcast_i32x4(_mm_setr_epi8(-1, 0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12));
    const __m512i wu = _mm512_srli_epi16(_mm512_shuffle_epi8(u, spread), 1);
    const __m512i wv = _mm512_srli_epi16(_mm512_shuffle_epi8(v, spread), 1);
    const __m512i rb =
        lerp16x32(lerp16x32(_mm512_and_si512(t00, lowBytes), _mm512_and_si512(t01, lowBytes), wu),
                  lerp16x32(_mm512_and_si512(t10, lowBytes), _mm512_and_si512(t11, lowBytes), wu), wv);
    const __m512i ga = lerp16x32(lerp16x32(_mm512_srli_epi16(t00, 8), _mm512_srli_epi16(t01, 8), wu),
                                 lerp16x32(_mm512_srli_epi16(t10, 8), _mm512_srli_epi16(t11, 8), wu), wv);
    return _mm512_or_si512(rb, _mm512_slli_epi16(ga, 8));
}

// bilinear_window_avx2 on a side of at least sixteen in S.
template <bool REP_S, bool REP_T>
GX_AVX512 void bilinear_window_avx512(const Texel* img, s32 W, s32 H, const f32* s, const f32* t, u32 n,
                                      Texel* out) {
    const __m512i mw = _mm512_set1_epi32(W - 1), one = _mm512_set1_epi32(1), zero = _mm512_setzero_si512();
    const __m512i beyond = _mm512_set1_epi32(~15);
    const __m512 sw = _mm512_set1_ps(static_cast<f32>(W) * 256.0f),
                 sh = _mm512_set1_ps(static_cast<f32>(H) * 256.0f);
    u32 i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i u = texel_positions16(s + i, sw), v = texel_positions16(t + i, sh);
        const __m512i yi = _mm512_srai_epi32(v, 8);
        const s32 yf = _mm_cvtsi128_si32(_mm512_castsi512_si128(yi));
        // One texel row pair, checked first: pixels from several screen rows seldom share one.
        if (!_mm512_cmpneq_epi32_mask(yi, _mm512_set1_epi32(yf))) {
            const __m512i xi = _mm512_srai_epi32(u, 8);
            s32 start;
            __m512i d0, d1;
            if (REP_S) {
                const s32 xf = _mm_cvtsi128_si32(_mm512_castsi512_si128(xi)), col = xf & (W - 1);
                start = std::min(col, W - 16);
                d0 = _mm512_sub_epi32(xi, _mm512_set1_epi32(xf - (col - start)));
                d1 = _mm512_add_epi32(d0, one);
            } else {
                const __m512i x0 = _mm512_min_epi32(_mm512_max_epi32(xi, zero), mw);
                const __m512i x1 = _mm512_min_epi32(_mm512_max_epi32(_mm512_add_epi32(xi, one), zero), mw);
                start = std::min(_mm_cvtsi128_si32(_mm512_castsi512_si128(x0)), W - 16);
                const __m512i origin = _mm512_set1_epi32(start);
                d0 = _mm512_sub_epi32(x0, origin);
                d1 = _mm512_sub_epi32(x1, origin);
            }
            const s32 y0 = wrap_row(yf, H, REP_T), y1 = wrap_row(yf + 1, H, REP_T);
            const Texel* rowA = img + y0 * W + start;
            const Texel* rowB = img + y1 * W + start;
            if (!_mm512_test_epi32_mask(_mm512_or_si512(d0, d1), beyond)) {
                // Both columns of every pixel within the window's sixteen.
                const __m512i a = _mm512_loadu_si512(rowA);
                const __m512i t00 = _mm512_permutexvar_epi32(d0, a);
                if (!REP_S && y0 == y1 && _mm512_cmpeq_epi32_mask(d0, d1) == 0xFFFF) {
                    _mm512_storeu_si512(out + i, t00);
                } else {
                    const __m512i b = _mm512_loadu_si512(rowB);
                    _mm512_storeu_si512(out + i, bilinear16_filter(t00, _mm512_permutexvar_epi32(d1, a),
                                                                   _mm512_permutexvar_epi32(d0, b),
                                                                   _mm512_permutexvar_epi32(d1, b), u, v));
                }
                continue;
            }
            if (start + 16 < W && !_mm512_test_epi32_mask(d0, beyond)) {
                // The right columns reach a seventeenth: the sixteen after the window's first, as in
                // bilinear8_nine.
                const __m512i t00 = _mm512_permutexvar_epi32(d0, _mm512_loadu_si512(rowA));
                __m512i t01 = _mm512_permutexvar_epi32(d0, _mm512_loadu_si512(rowA + 1));
                const __m512i t10 = _mm512_permutexvar_epi32(d0, _mm512_loadu_si512(rowB));
                __m512i t11 = _mm512_permutexvar_epi32(d0, _mm512_loadu_si512(rowB + 1));
                if (!REP_S) {
                    // Clamped at an edge, a pixel's right texel is its left one.
                    const __mmask16 same = _mm512_cmpeq_epi32_mask(d0, d1);
                    t01 = _mm512_mask_mov_epi32(t01, same, t00);
                    t11 = _mm512_mask_mov_epi32(t11, same, t10);
                }
                _mm512_storeu_si512(out + i, bilinear16_filter(t00, t01, t10, t11, u, v));
                continue;
            }
        }
        // Each half as the eight-pixel kernel takes it, from the same positions.
        const __m256i lo =
            bilinear_window8<REP_S, REP_T>(img, W, H, _mm512_castsi512_si256(u), _mm512_castsi512_si256(v));
        const __m256i hi = bilinear_window8<REP_S, REP_T>(img, W, H, _mm512_extracti64x4_epi64(u, 1),
                                                          _mm512_extracti64x4_epi64(v, 1));
        _mm512_storeu_si512(out + i, _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
    }
    if (i < n) {
        const __m256 sw8 = _mm512_castps512_ps256(sw), sh8 = _mm512_castps512_ps256(sh);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + i),
                           bilinear_window8<REP_S, REP_T>(img, W, H, texel_positions8(s + i, sw8),
                                                          texel_positions8(t + i, sh8)));
    }
}

// bilinear_row8_avx2 sixteen pixels a step: the row of eight texels in both halves of a register, so
// that the permutation's index, taken modulo sixteen, wraps the columns modulo eight.
template <bool REP_T>
GX_AVX512 void bilinear_row8_avx512(const Texel* img, s32, s32 H, const f32* s, const f32* t, u32 n,
                                    Texel* out) {
    const __m512i one = _mm512_set1_epi32(1);
    const __m512 sw = _mm512_set1_ps(8.0f * 256.0f), sh = _mm512_set1_ps(static_cast<f32>(H) * 256.0f);
    u32 i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i u = texel_positions16(s + i, sw), v = texel_positions16(t + i, sh);
        const __m512i yi = _mm512_srai_epi32(v, 8);
        const s32 yf = _mm_cvtsi128_si32(_mm512_castsi512_si128(yi));
        if (_mm512_cmpneq_epi32_mask(yi, _mm512_set1_epi32(yf))) {
            const __m256i lo =
                bilinear_row8_step<REP_T>(img, H, _mm512_castsi512_si256(u), _mm512_castsi512_si256(v));
            const __m256i hi = bilinear_row8_step<REP_T>(img, H, _mm512_extracti64x4_epi64(u, 1),
                                                         _mm512_extracti64x4_epi64(v, 1));
            _mm512_storeu_si512(out + i, _mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1));
            continue;
        }
        const __m512i a = _mm512_broadcast_i64x4(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + 8 * wrap_row(yf, H, REP_T))));
        const __m512i b = _mm512_broadcast_i64x4(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + 8 * wrap_row(yf + 1, H, REP_T))));
        const __m512i x0 = _mm512_srai_epi32(u, 8), x1 = _mm512_add_epi32(x0, one);
        _mm512_storeu_si512(out + i, bilinear16_filter(_mm512_permutexvar_epi32(x0, a),
                                                       _mm512_permutexvar_epi32(x1, a),
                                                       _mm512_permutexvar_epi32(x0, b),
                                                       _mm512_permutexvar_epi32(x1, b), u, v));
    }
    if (i < n) {
        const __m256 sw8 = _mm512_castps512_ps256(sw), sh8 = _mm512_castps512_ps256(sh);
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(out + i),
            bilinear_row8_step<REP_T>(img, H, texel_positions8(s + i, sw8), texel_positions8(t + i, sh8)));
    }
}

#undef GX_AVX512

// One level's nearest texels, each way repeating on a power-of-two side (REP_S, REP_T) or clamped.
template <bool REP_S, bool REP_T>
__attribute__((target("avx2"))) void nearest_avx2_of(const Texel* img, s32 W, s32 H, const f32* s, const f32* t,
                                                     u32 n, Texel* out) {
    const __m256i mw = _mm256_set1_epi32(W - 1), mh = _mm256_set1_epi32(H - 1);
    const bool potW = (W & (W - 1)) == 0;
    const __m256 sw = _mm256_set1_ps(static_cast<f32>(W)), sh = _mm256_set1_ps(static_cast<f32>(H));
    const int* base = reinterpret_cast<const int*>(img);
    for (u32 i = 0; i < n; i += 8) {
        const __m256i x = wrap8(floor_clamped8(_mm256_mul_ps(_mm256_load_ps(s + i), sw)), mw, REP_S);
        const __m256i y = wrap8(floor_clamped8(_mm256_mul_ps(_mm256_load_ps(t + i), sh)), mh, REP_T);
        // Eight pixels on one texel row within eight columns of the first: one load and a permutation.
        const s32 first = _mm256_cvtsi256_si32(x), row = _mm256_cvtsi256_si32(y);
        const __m256i dx = _mm256_sub_epi32(x, _mm256_set1_epi32(first));
        const __m256i off = _mm256_or_si256(_mm256_xor_si256(y, _mm256_set1_epi32(row)),
                                            _mm256_andnot_si256(_mm256_set1_epi32(7), dx));
        const s32 at = row * W + first;
        __m256i texels;
        if (_mm256_testz_si256(off, off) && at + 8 <= W * H)
            texels = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(img + at)), dx);
        else
            texels = _mm256_i32gather_epi32(base, _mm256_add_epi32(row_start8(y, W, potW), x), 4);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), texels);
    }
}

// The kernels by wrap modes (repeat in S, repeat in T).
using LevelKernel = void (*)(const Texel*, s32, s32, const f32*, const f32*, u32, Texel*);
inline u32 wrap_pair(const FastSampler& smp) {
    return (smp.wrapS == GX_REPEAT ? 2u : 0u) | (smp.wrapT == GX_REPEAT ? 1u : 0u);
}
// Bilinear: on a side of eight repeating in S, on sides of at least eight, or smaller; each by the
// wrap modes.
constexpr LevelKernel kBilinearRow8[2] = {bilinear_row8_avx2<false>, bilinear_row8_avx2<true>};
constexpr LevelKernel kBilinearWindow[4] = {
    bilinear_window_avx2<false, false>, bilinear_window_avx2<false, true>, bilinear_window_avx2<true, false>,
    bilinear_window_avx2<true, true>};
constexpr LevelKernel kBilinearSmall[4] = {bilinear_avx2_of<false, false>, bilinear_avx2_of<false, true>,
                                           bilinear_avx2_of<true, false>, bilinear_avx2_of<true, true>};
constexpr LevelKernel kBilinearRow8Avx512[2] = {bilinear_row8_avx512<false>, bilinear_row8_avx512<true>};
constexpr LevelKernel kBilinearWindowAvx512[4] = {
    bilinear_window_avx512<false, false>, bilinear_window_avx512<false, true>,
    bilinear_window_avx512<true, false>, bilinear_window_avx512<true, true>};
inline LevelKernel bilinear_kernel(const FastSampler& smp, s32 lv) {
    const u32 pair = wrap_pair(smp);
    const bool wide = use_avx512();
    if (smp.w[lv] == 8 && smp.wrapS == GX_REPEAT)
        return (wide ? kBilinearRow8Avx512 : kBilinearRow8)[pair & 1];
    if (wide && smp.w[lv] >= 16) return kBilinearWindowAvx512[pair];
    return smp.w[lv] >= 8 ? kBilinearWindow[pair] : kBilinearSmall[pair];
}
constexpr LevelKernel kNearest[4] = {nearest_avx2_of<false, false>, nearest_avx2_of<false, true>,
                                     nearest_avx2_of<true, false>, nearest_avx2_of<true, true>};

// Eight pixels' texels at one level each (per lane): bilinear or nearest as `linear` says per lane, as
// FastSampler::fetch computes them.
__attribute__((target("avx2"))) inline __m256i fetch8(const FastSampler& smp, __m256i lv, __m256i linear,
                                                      bool anyLinear, bool anyNearest, __m256 s, __m256 t) {
    const int* base = reinterpret_cast<const int*>(smp.level[0]);
    const bool repS = smp.wrapS == GX_REPEAT, repT = smp.wrapT == GX_REPEAT;
    const __m256i W = _mm256_i32gather_epi32(smp.w, lv, 4), H = _mm256_i32gather_epi32(smp.h, lv, 4);
    const __m256i off = _mm256_i32gather_epi32(smp.offset, lv, 4);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i mw = _mm256_sub_epi32(W, one), mh = _mm256_sub_epi32(H, one);
    const __m256 wf = _mm256_cvtepi32_ps(W), hf = _mm256_cvtepi32_ps(H);
    __m256i lin = _mm256_setzero_si256(), near = lin;
    if (anyLinear) {
        const __m256 c256 = _mm256_set1_ps(256.0f), c128 = _mm256_set1_ps(128.0f);
        const __m256i u = floor_clamped8(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(s, wf), c256), c128));
        const __m256i v = floor_clamped8(_mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(t, hf), c256), c128));
        const __m256i xi = _mm256_srai_epi32(u, 8), yi = _mm256_srai_epi32(v, 8);
        const __m256i x0 = wrap8(xi, mw, repS), x1 = wrap8(_mm256_add_epi32(xi, one), mw, repS);
        const __m256i y0 = _mm256_add_epi32(off, _mm256_mullo_epi32(wrap8(yi, mh, repT), W));
        const __m256i y1 = _mm256_add_epi32(off, _mm256_mullo_epi32(wrap8(_mm256_add_epi32(yi, one), mh, repT), W));
        lin = bilinear8_gather(base, u, v, x0, x1, y0, y1);
    }
    if (anyNearest) {
        const __m256i x = wrap8(floor_clamped8(_mm256_mul_ps(s, wf)), mw, repS);
        const __m256i y = wrap8(floor_clamped8(_mm256_mul_ps(t, hf)), mh, repT);
        near = _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_add_epi32(off, _mm256_mullo_epi32(y, W)), x), 4);
    }
    return anyLinear && anyNearest ? _mm256_blendv_epi8(near, lin, linear) : (anyLinear ? lin : near);
}

// lerp_texel on eight lanes: two components per 32-bit multiply, truncating.
__attribute__((target("avx2"))) inline __m256i lerp_texel8(__m256i a, __m256i b, __m256i f) {
    const __m256i m = _mm256_set1_epi32(0xFF00FF);
    const __m256i g = _mm256_sub_epi32(_mm256_set1_epi32(256), f);
    const __m256i rb = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(a, m), g),
                                           _mm256_mullo_epi32(_mm256_and_si256(b, m), f)),
                          8),
        m);
    const __m256i ga = _mm256_and_si256(
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), m), g),
                         _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(b, 8), m), f)),
        _mm256_set1_epi32(static_cast<int>(0xFF00FF00u)));
    return _mm256_or_si256(rb, ga);
}

// FastSampler::sample for eight pixels a step, each at its own level of detail; writes only the
// live pixels' texels.
__attribute__((target("avx2"))) void sample_lod_avx2(const FastSampler& smp, const f32* s, const f32* t,
                                                     const f32* lod, const u32* live, u32 n, Texel* out) {
    auto linear_filter = [](GXTexFilter f) { return f == GX_LINEAR || f == GX_LIN_MIP_NEAR || f == GX_LIN_MIP_LIN; };
    const bool magLinear = linear_filter(smp.magFilter), minLinear = linear_filter(smp.minFilter);
    const __m256 zero = _mm256_setzero_ps(), minLod = _mm256_set1_ps(smp.minLod),
                 maxLod = _mm256_set1_ps(smp.maxLod);
    const __m256i top = _mm256_set1_epi32(smp.levels - 1), izero = _mm256_setzero_si256();
    const bool mipNear = smp.minFilter == GX_NEAR_MIP_NEAR || smp.minFilter == GX_LIN_MIP_NEAR;
    const bool mipLin = smp.minFilter == GX_NEAR_MIP_LIN || smp.minFilter == GX_LIN_MIP_LIN;
    const bool minMagnifies = smp.minLod <= 0.0f;
    for (u32 i = 0; i < n; i += 8) {
        const __m256i alive = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + i));
        if (_mm256_testz_si256(alive, alive)) continue;
        const __m256 l = _mm256_loadu_ps(lod + i);
        const __m256i magnify =
            minMagnifies ? _mm256_castps_si256(_mm256_cmp_ps(l, zero, _CMP_LE_OQ)) : izero;
        const __m256 lc = _mm256_min_ps(_mm256_max_ps(l, minLod), maxLod);
        __m256i lv0 = izero, lv1 = izero, lf = izero;
        if (mipNear) {
            lv0 = lv1 = _mm256_min_epi32(
                _mm256_max_epi32(floor_clamped8(_mm256_add_ps(lc, _mm256_set1_ps(0.5f))), izero), top);
        } else if (mipLin) {
            lv0 = _mm256_min_epi32(_mm256_max_epi32(floor_clamped8(lc), izero), top);
            lv1 = _mm256_min_epi32(_mm256_add_epi32(lv0, _mm256_set1_epi32(1)), top);
            lf = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(lc, _mm256_cvtepi32_ps(lv0)), _mm256_set1_ps(256.0f)));
            lf = _mm256_min_epi32(_mm256_max_epi32(lf, izero), _mm256_set1_epi32(256));
            lf = _mm256_andnot_si256(_mm256_cmpeq_epi32(lv0, lv1), lf);
        }
        // Magnified pixels: level 0 alone, the magnification filter.
        lv0 = _mm256_andnot_si256(magnify, lv0);
        lv1 = _mm256_andnot_si256(magnify, lv1);
        lf = _mm256_andnot_si256(magnify, lf);
        const bool anyMagnify = !_mm256_testz_si256(magnify, magnify);
        const bool allMagnify = _mm256_movemask_ps(_mm256_castsi256_ps(magnify)) == 0xFF;
        const bool anyLinear = (anyMagnify && magLinear) || (!allMagnify && minLinear);
        const bool anyNearest = (anyMagnify && !magLinear) || (!allMagnify && !minLinear);
        const __m256i linear = _mm256_blendv_epi8(_mm256_set1_epi32(minLinear ? -1 : 0),
                                                  _mm256_set1_epi32(magLinear ? -1 : 0), magnify);
        const __m256 sv = _mm256_loadu_ps(s + i), tv = _mm256_loadu_ps(t + i);
        __m256i texels = fetch8(smp, lv0, linear, anyLinear, anyNearest, sv, tv);
        if (!_mm256_testz_si256(lf, lf))
            texels = lerp_texel8(texels, fetch8(smp, lv1, linear, anyLinear, anyNearest, sv, tv), lf);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), alive, texels);
    }
}

} // namespace

__attribute__((target("avx2"))) void projective_coords_avx2(const Planes& p, u32 first, const f32* fx,
                                                            const f32* fy, u32 n, f32* s, f32* t) {
    const __m256 s0 = _mm256_set1_ps(p.start[first]), sx = _mm256_set1_ps(p.dx[first]),
                 sy = _mm256_set1_ps(p.dy[first]);
    const __m256 t0 = _mm256_set1_ps(p.start[first + 1]), tx = _mm256_set1_ps(p.dx[first + 1]),
                 ty = _mm256_set1_ps(p.dy[first + 1]);
    const __m256 q0 = _mm256_set1_ps(p.start[first + 2]), qx = _mm256_set1_ps(p.dx[first + 2]),
                 qy = _mm256_set1_ps(p.dy[first + 2]);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (u32 i = 0; i < n; i += 8) {
        // start + (dx x + dy y), as the per-pixel evaluation groups it; a correctly rounded quotient.
        const __m256 x = _mm256_load_ps(fx + i), y = _mm256_load_ps(fy + i);
        const __m256 iq =
            _mm256_div_ps(one, _mm256_add_ps(q0, _mm256_add_ps(_mm256_mul_ps(qx, x), _mm256_mul_ps(qy, y))));
        _mm256_store_ps(
            s + i,
            _mm256_mul_ps(_mm256_add_ps(s0, _mm256_add_ps(_mm256_mul_ps(sx, x), _mm256_mul_ps(sy, y))), iq));
        _mm256_store_ps(
            t + i,
            _mm256_mul_ps(_mm256_add_ps(t0, _mm256_add_ps(_mm256_mul_ps(tx, x), _mm256_mul_ps(ty, y))), iq));
    }
}

void bilinear_span(const FastSampler& smp, s32 lv, const f32* s, const f32* t, u32 n, Texel* out) {
    if (use_avx2())
        bilinear_kernel(smp, lv)(smp.level[lv], smp.w[lv], smp.h[lv], s, t, (n + 7) & ~7u, out);
    else if (smp.pot_repeat(lv))
        bilinear_sse2(smp.level[lv], smp.w[lv], smp.h[lv], s, t, (n + 3) & ~3u, out);
    else
        for (u32 i = 0; i < n; ++i)
            out[i] = smp.fetch(lv, true, s[i], t[i]);
}

bool sample_lod_span(const FastSampler& smp, const f32* s, const f32* t, const f32* lod, const u32* live, u32 n,
                     Texel* out) {
    if (!smp.vectorWrap || !use_avx2()) return false;
    sample_lod_avx2(smp, s, t, lod, live, (n + 7) & ~7u, out);
    return true;
}

void nearest_span(const FastSampler& smp, s32 lv, const f32* s, const f32* t, u32 n, Texel* out) {
    if (use_avx2())
        kNearest[wrap_pair(smp)](smp.level[lv], smp.w[lv], smp.h[lv], s, t, (n + 7) & ~7u, out);
    else if (smp.pot_repeat(lv))
        nearest_sse2(smp.level[lv], smp.w[lv], smp.h[lv], s, t, (n + 3) & ~3u, out);
    else
        for (u32 i = 0; i < n; ++i)
            out[i] = smp.fetch(lv, false, s[i], t[i]);
}

#else

void bilinear_span(const FastSampler& smp, s32 lv, const f32* s, const f32* t, u32 n, Texel* out) {
    for (u32 i = 0; i < n; ++i)
        out[i] = smp.fetch(lv, true, s[i], t[i]);
}

bool sample_lod_span(const FastSampler&, const f32*, const f32*, const f32*, const u32*, u32, Texel*) {
    return false;
}

void nearest_span(const FastSampler& smp, s32 lv, const f32* s, const f32* t, u32 n, Texel* out) {
    for (u32 i = 0; i < n; ++i)
        out[i] = smp.fetch(lv, false, s[i], t[i]);
}

#endif

} // namespace gx::raster::detail
