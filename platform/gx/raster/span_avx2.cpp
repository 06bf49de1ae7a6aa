// AVX2 versions of the fast path's per-batch steps (eight lanes per vector): plane evaluation for
// depth, colours and coordinates, the early depth test, the plain colour write and the split of
// texels into component rows. Each computes exactly what its SSE2 counterpart in draw_fast.cpp
// computes, in the same order of operations; only called when use_avx2().

#include "platform/gx/raster/pixel_fast.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace gx::raster::detail {

namespace {

constexpr u8 kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4}; // set bits of a nibble

#define GX_AVX2 __attribute__((target("avx2")))

GX_AVX2 inline __m256 plane8(const Planes& p, u32 slot, const f32* fx, const f32* fy, u32 i) {
    return _mm256_add_ps(_mm256_set1_ps(p.start[slot]),
                         _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(p.dx[slot]), _mm256_load_ps(fx + i)),
                                       _mm256_mul_ps(_mm256_set1_ps(p.dy[slot]), _mm256_load_ps(fy + i))));
}

GX_AVX2 inline __m256 scale8(__m256 v, const PixelW& w, u32 i) {
    switch (w.mode) {
    case PixelW::Unit:
        return v;
    case PixelW::Constant:
        return _mm256_mul_ps(v, _mm256_set1_ps(w.value));
    default:
        return _mm256_mul_ps(v, _mm256_load_ps(w.perPixel + i));
    }
}

template <GXCompare F> GX_AVX2 inline __m256i depth_pass8(__m256i d, __m256i z) {
    const __m256i ones = _mm256_set1_epi32(-1);
    switch (F) {
    case GX_NEVER:
        return _mm256_setzero_si256();
    case GX_LESS:
        return _mm256_cmpgt_epi32(z, d);
    case GX_EQUAL:
        return _mm256_cmpeq_epi32(d, z);
    case GX_LEQUAL:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(d, z), ones);
    case GX_GREATER:
        return _mm256_cmpgt_epi32(d, z);
    case GX_NEQUAL:
        return _mm256_xor_si256(_mm256_cmpeq_epi32(d, z), ones);
    case GX_GEQUAL:
        return _mm256_xor_si256(_mm256_cmpgt_epi32(z, d), ones);
    default:
        return ones;
    }
}

// The lanes of a span of `count` pixels within a vector of eight.
GX_AVX2 inline __m256i span_lanes(u32 count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)),
                              _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Spans are read and written eight pixels at a time: lanes past a span's end write back the values
// they read (the buffers have slack after the last row), and the live mask of those lanes belongs to
// the next span, which is processed afterwards. Values within 24 bits compare exactly as signed.
template <GXCompare F>
GX_AVX2 bool depth_test_avx2_of(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live,
                                bool write) {
    const __m256i writeMask = _mm256_set1_epi32(write ? -1 : 0);
    __m256i any = _mm256_setzero_si256();
    for (u32 k = 0; k < spanCount; ++k) {
        const Span& sp = spans[k];
        for (u32 j = 0; j < sp.count; j += 8) {
            u32* z = zbuf + sp.index + j;
            const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + sp.first + j));
            const __m256i zv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z));
            const __m256i pass = _mm256_and_si256(depth_pass8<F>(dv, zv), span_lanes(sp.count - j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(live + sp.first + j), pass);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(z),
                                _mm256_blendv_epi8(zv, dv, _mm256_and_si256(pass, writeMask)));
            any = _mm256_or_si256(any, pass);
        }
    }
    return !_mm256_testz_si256(any, any);
}

} // namespace

GX_AVX2 void depth_values_avx2(const DepthPlane& p, const f32* fx, const f32* fy, u32 count, bool z16,
                               u32* out) {
    const __m256d zs = _mm256_set1_pd(p.start), zx = _mm256_set1_pd(p.dx), zy = _mm256_set1_pd(p.dy);
    const __m256d lo = _mm256_setzero_pd(), hi = _mm256_set1_pd(DEPTH_MAX);
    for (u32 i = 0; i < count; i += 8) {
        __m128i half[2];
        for (u32 h = 0; h < 2; ++h) {
            const __m256d x = _mm256_cvtps_pd(_mm_load_ps(fx + i + 4 * h)),
                          y = _mm256_cvtps_pd(_mm_load_ps(fy + i + 4 * h));
            const __m256d z = _mm256_add_pd(zs, _mm256_add_pd(_mm256_mul_pd(zx, x), _mm256_mul_pd(zy, y)));
            half[h] = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(z, lo), hi));
        }
        __m256i v = _mm256_set_m128i(half[1], half[0]);
        if (z16) {
            // The 16-bit depth formats keep the top 16 bits, expanded back to 24.
            const __m256i q = _mm256_srli_epi32(v, 8);
            v = _mm256_or_si256(_mm256_slli_epi32(q, 8), _mm256_srli_epi32(q, 8));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
}

GX_AVX2 bool depth_test_avx2(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live,
                             GXCompare f, bool write) {
    return with_compare(
        f, [&](auto F) { return depth_test_avx2_of<F.value>(spans, spanCount, d, zbuf, live, write); });
}

GX_AVX2 void colour_rows_avx2(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w,
                              u32 n, s16* const* out) {
    const __m256 half = _mm256_set1_ps(0.5f), lo = _mm256_setzero_ps(), hi = _mm256_set1_ps(255.0f);
    for (u32 k = 0; k < 4; ++k) {
        for (u32 i = 0; i < n; i += 16) {
            // max then min with the constant second: a NaN becomes 0 / 255, never an undefined lane.
            const __m256 a = _mm256_min_ps(
                _mm256_max_ps(_mm256_add_ps(scale8(plane8(p, first + k, fx, fy, i), w, i), half), lo), hi);
            const __m256 b = _mm256_min_ps(
                _mm256_max_ps(_mm256_add_ps(scale8(plane8(p, first + k, fx, fy, i + 8), w, i + 8), half), lo),
                hi);
            // Packing works within 128-bit halves: put the halves back in order.
            const __m256i packed = _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
            _mm256_store_si256(reinterpret_cast<__m256i*>(out[k] + i),
                               _mm256_permute4x64_epi64(packed, 0xD8));
        }
    }
}

GX_AVX2 void plane_rows_avx2(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy,
                             const PixelW& w, u32 n, f32* const* out) {
    for (u32 k = 0; k < rows; ++k)
        for (u32 i = 0; i < n; i += 8)
            _mm256_store_ps(out[k] + i, scale8(plane8(p, first + k, fx, fy, i), w, i));
}

GX_AVX2 u32 merge_plain_avx2(const s16* const* rgba, const Span* spans, u32 spanCount, const u32* live,
                             u32* colour, u32 keep) {
    const __m256i keepv = _mm256_set1_epi32(static_cast<int>(keep));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    u32 written = 0;
    for (u32 k = 0; k < spanCount; ++k) {
        const Span& sp = spans[k];
        for (u32 j = 0; j < sp.count; j += 8) {
            const u32 at = sp.first + j;
            // Saturating packs clamp to 0..255; interleaving gives R, G, B, A bytes per pixel.
            const __m128i zero = _mm_setzero_si128();
            const __m128i r =
                _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba[0] + at)), zero);
            const __m128i g =
                _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba[1] + at)), zero);
            const __m128i b =
                _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba[2] + at)), zero);
            const __m128i a =
                _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba[3] + at)), zero);
            const __m128i rg = _mm_unpacklo_epi8(r, g), ba = _mm_unpacklo_epi8(b, a);
            const __m256i value = _mm256_set_m128i(_mm_unpackhi_epi16(rg, ba), _mm_unpacklo_epi16(rg, ba));
            u32* dst = colour + sp.index + j;
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
            const __m256i mask = _mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at)), span_lanes(sp.count - j));
            const __m256i merged = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(old, keepv), _mm256_andnot_si256(keepv, value)), opaque);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(old, merged, mask));
            const u32 bits = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
            written += kBits[bits & 0xF] + kBits[bits >> 4];
        }
    }
    return written;
}

GX_AVX2 void texel_rows_avx2(const Texel* texels, u32 comps, u32 n, s16 (*rows)[BATCH_PAD]) {
    const __m256i mask = _mm256_set1_epi32(0xFF);
    for (u32 comp = 0; comp < 4; ++comp) {
        if (!(comps & (1u << comp))) continue;
        const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(8 * comp));
        for (u32 i = 0; i < n; i += 16) {
            const __m256i a = _mm256_and_si256(
                _mm256_srl_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(texels + i)), sh), mask);
            const __m256i b = _mm256_and_si256(
                _mm256_srl_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(texels + i + 8)), sh),
                mask);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rows[comp] + i),
                               _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
        }
    }
}

GX_AVX2 void coverage_rows_avx2(const s64* e, const s64* dx, const s64* dy, u32 pixels, u32 rows,
                                u32* covered) {
    const u32 valid = (1u << pixels) - 1;
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i ev[3][2], step[3];
    for (u32 i = 0; i < 3; ++i) {
        const __m256i d = _mm256_set1_epi32(static_cast<s32>(dx[i]));
        ev[i][0] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<s32>(e[i])), _mm256_mullo_epi32(d, lanes));
        ev[i][1] = _mm256_add_epi32(ev[i][0], _mm256_slli_epi32(d, 3));
        step[i] = _mm256_set1_epi32(static_cast<s32>(dy[i]));
    }
    if (pixels <= 8) {
        for (u32 r = 0; r < rows; ++r) {
            const __m256i any = _mm256_or_si256(_mm256_or_si256(ev[0][0], ev[1][0]), ev[2][0]);
            covered[r] = ~static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(any))) & valid;
            for (u32 i = 0; i < 3; ++i)
                ev[i][0] = _mm256_add_epi32(ev[i][0], step[i]);
        }
        return;
    }
    for (u32 r = 0; r < rows; ++r) {
        const __m256i a = _mm256_or_si256(_mm256_or_si256(ev[0][0], ev[1][0]), ev[2][0]);
        const __m256i b = _mm256_or_si256(_mm256_or_si256(ev[0][1], ev[1][1]), ev[2][1]);
        const u32 outside = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(a))) |
                            static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(b))) << 8;
        covered[r] = ~outside & valid;
        for (u32 i = 0; i < 3; ++i) {
            ev[i][0] = _mm256_add_epi32(ev[i][0], step[i]);
            ev[i][1] = _mm256_add_epi32(ev[i][1], step[i]);
        }
    }
}

#undef GX_AVX2

} // namespace gx::raster::detail

#endif
