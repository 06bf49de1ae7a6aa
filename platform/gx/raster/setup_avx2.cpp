// AVX2 versions of the fast path's triangle set-up: the rows' bounds from the edges' quotients. Each
// computes exactly what its scalar counterpart in draw_fast.cpp computes; only called when use_avx2().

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
    for (u32 k = 0; k < rows; ++k) {
        // The pairs' larger value into lanes 0 and 1, their smaller into lanes 2 and 3.
        const __m256i swapped = _mm256_permute4x64_epi64(q, 0xB1);
        const __m256i greater = _mm256_cmpgt_epi64(q, swapped);
        const __m256i larger = _mm256_blendv_epi8(swapped, q, greater);
        const __m256i smaller = _mm256_blendv_epi8(q, swapped, greater);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bounds[k]), _mm256_blend_epi32(larger, smaller, 0xF0));
        r = _mm256_add_epi64(r, stepR);
        const __m256i below = _mm256_cmpgt_epi64(den, r); // all ones when r < den
        r = _mm256_sub_epi64(r, _mm256_andnot_si256(below, den));
        q = _mm256_add_epi64(q, _mm256_add_epi64(stepQ, below));
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.q), q);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e.r), r);
}

#undef GX_AVX2

} // namespace gx::raster::detail

#endif
