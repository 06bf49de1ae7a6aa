// AVX2 versions of the fast path's triangle set-up and batch bookkeeping: the rows' bounds from the
// edges' quotients, the pixel offsets of a batch's spans, the live mask, constant rows and the
// reciprocal of w. Each computes exactly what its SSE2 or scalar counterpart in draw_fast.cpp
// computes; only called when use_avx2().

#include "platform/gx/raster/pixel_fast.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace gx::raster::detail {

#define GX_AVX2 __attribute__((target("avx2")))

GX_AVX2 void row_bounds_avx2(RowEdges& e, u32 rows, s64 (*bounds)[4]) {
    __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i*>(e.q));
    __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i*>(e.r));
    const __m256i den = _mm256_load_si256(reinterpret_cast<const __m256i*>(e.den));
    const __m256i stepR = _mm256_load_si256(reinterpret_cast<const __m256i*>(e.stepR));
    // One more than the quotient's step: the carry of the remainder is added as 0 or -1.
    const __m256i stepQ =
        _mm256_add_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(e.stepQ)), _mm256_set1_epi64x(1));
    const __m256i upper = _mm256_setr_epi64x(0, 0, -1, -1);
    for (u32 k = 0; k < rows; ++k) {
        // The pairs' larger value into lane 0 (and 1), their smaller into lane 2 (and 3): the upper
        // half takes q where it is not greater.
        const __m256i swapped = _mm256_permute4x64_epi64(q, 0xB1);
        const __m256i take = _mm256_xor_si256(_mm256_cmpgt_epi64(q, swapped), upper);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(bounds[k]),
            _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(swapped), _mm256_castsi256_pd(q),
                                                 _mm256_castsi256_pd(take))));
        r = _mm256_add_epi64(r, stepR);
        const __m256i below = _mm256_cmpgt_epi64(den, r); // all ones when r < den
        r = _mm256_sub_epi64(r, _mm256_andnot_si256(below, den));
        q = _mm256_add_epi64(q, _mm256_add_epi64(stepQ, below));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.q), q);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.r), r);
}

GX_AVX2 void span_offsets_avx2(const Span* spans, u32 spanCount, s32 x0, s32 y0, f32* fx, f32* fy) {
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), eight = _mm256_set1_ps(8),
                 sixteen = _mm256_set1_ps(16);
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        const s32 y = static_cast<s32>(sp.index / EFB_WIDTH), x = static_cast<s32>(sp.index % EFB_WIDTH);
        __m256 vx = _mm256_add_ps(_mm256_set1_ps(static_cast<f32>(x - x0)), lanes);
        const __m256 vy = _mm256_set1_ps(static_cast<f32>(y - y0));
        f32* const px = fx + sp.first;
        f32* const py = fy + sp.first;
        // Sixteen a step: the rows have room for the last step's lanes past the batch.
        for (u32 j = 0; j < sp.count; j += 16) {
            _mm256_storeu_ps(px + j, vx);
            _mm256_storeu_ps(px + j + 8, _mm256_add_ps(vx, eight));
            _mm256_storeu_ps(py + j, vy);
            _mm256_storeu_ps(py + j + 8, vy);
            vx = _mm256_add_ps(vx, sixteen);
        }
    }
}

GX_AVX2 void fill_live_avx2(u32* live, u32 count, u32 n) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                  lanesHi = _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i sixteen = _mm256_set1_epi32(16);
    __m256i left = _mm256_set1_epi32(static_cast<s32>(count)); // pixels from lane 0 of this step on
    for (u32 i = 0; i < n; i += 16) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(live + i), _mm256_cmpgt_epi32(left, lanes));
        _mm256_store_si256(reinterpret_cast<__m256i*>(live + i + 8), _mm256_cmpgt_epi32(left, lanesHi));
        left = _mm256_sub_epi32(left, sixteen);
    }
}

GX_AVX2 void fill_row32_avx2(void* row, u32 n, u32 value) {
    u32* p = static_cast<u32*>(row);
    const __m256i v = _mm256_set1_epi32(static_cast<s32>(value));
    for (u32 i = 0; i < n; i += 16) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 8), v);
    }
}

GX_AVX2 void inverse_w_avx2(const Planes& p, const f32* fx, const f32* fy, u32 n, f32* w) {
    const __m256 start = _mm256_set1_ps(p.start[0]), dx = _mm256_set1_ps(p.dx[0]),
                 dy = _mm256_set1_ps(p.dy[0]);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (u32 i = 0; i < n; i += 8) {
        const __m256 v = _mm256_add_ps(start, _mm256_add_ps(_mm256_mul_ps(dx, _mm256_load_ps(fx + i)),
                                                            _mm256_mul_ps(dy, _mm256_load_ps(fy + i))));
        _mm256_store_ps(w + i, _mm256_div_ps(one, v));
    }
}

#undef GX_AVX2

} // namespace gx::raster::detail

#endif
