// AVX-512 versions of the batch steps that evaluate attribute planes at every pixel: colour rows,
// other plane rows, depth, the reciprocal of w and projective texture coordinates. These are bound by
// floating-point work, so sixteen lanes a step do them in about half the time of eight. Each lane
// takes exactly the operations, in the same order, of its AVX2 counterpart in span_avx2.cpp,
// setup_avx2.cpp and sample_fast.cpp, so the results are the same bits; only called when
// use_avx512().

#include "platform/gx/raster/pixel_fast.h"

#if defined(__x86_64__) || defined(__i386__)
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 intrinsics start their results from a deliberately undefined register, which it
// then reports as maybe used uninitialised once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace gx::raster::detail {

#define GX_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

namespace {

// start + (dx x + dy y) for sixteen pixels, as the per-pixel evaluation groups it.
GX_AVX512 inline __m512 plane16(__m512 start, __m512 dx, __m512 dy, __m512 x, __m512 y) {
    return _mm512_add_ps(start, _mm512_add_ps(_mm512_mul_ps(dx, x), _mm512_mul_ps(dy, y)));
}

// One component of sixteen pixels: the plane, times w when SCALE, rounded and clamped to 0..255 (max
// then min with the constant second: a NaN becomes 0, as in the narrower versions).
template <bool SCALE>
GX_AVX512 inline __m256i colour16(__m512 start, __m512 dx, __m512 dy, __m512 x, __m512 y, __m512 w) {
    __m512 v = plane16(start, dx, dy, x, y);
    if (SCALE) v = _mm512_mul_ps(v, w);
    const __m512i c = _mm512_cvttps_epi32(_mm512_min_ps(
        _mm512_max_ps(_mm512_add_ps(v, _mm512_set1_ps(0.5f)), _mm512_setzero_ps()), _mm512_set1_ps(255.0f)));
    return _mm512_cvtsepi32_epi16(c); // 0..255 narrows as it is, in order
}

template <PixelW::Mode M>
GX_AVX512 void colour_rows_of(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w,
                              u32 n, s16* const* out) {
    constexpr bool S = M != PixelW::Unit;
    const __m512 wv = _mm512_set1_ps(w.value);
    const f32* const perPixel = w.perPixel;
    for (u32 k = 0; k < 4; ++k) {
        const __m512 start = _mm512_set1_ps(p.start[first + k]), dx = _mm512_set1_ps(p.dx[first + k]),
                     dy = _mm512_set1_ps(p.dy[first + k]);
        s16* const row = out[k];
        for (u32 i = 0; i < n; i += 16) {
            const __m512 wi = M == PixelW::PerPixel ? _mm512_loadu_ps(perPixel + i) : wv;
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(row + i),
                colour16<S>(start, dx, dy, _mm512_loadu_ps(fx + i), _mm512_loadu_ps(fy + i), wi));
        }
    }
}

template <PixelW::Mode M>
GX_AVX512 void plane_rows_of(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy,
                             const PixelW& w, u32 n, f32* const* out) {
    const __m512 wv = _mm512_set1_ps(w.value);
    for (u32 k = 0; k < rows; ++k) {
        const __m512 start = _mm512_set1_ps(p.start[first + k]), dx = _mm512_set1_ps(p.dx[first + k]),
                     dy = _mm512_set1_ps(p.dy[first + k]);
        f32* const row = out[k];
        for (u32 i = 0; i < n; i += 16) {
            __m512 v = plane16(start, dx, dy, _mm512_loadu_ps(fx + i), _mm512_loadu_ps(fy + i));
            if (M == PixelW::Constant) v = _mm512_mul_ps(v, wv);
            if (M == PixelW::PerPixel) v = _mm512_mul_ps(v, _mm512_loadu_ps(w.perPixel + i));
            _mm512_storeu_ps(row + i, v);
        }
    }
}

} // namespace

GX_AVX512 void colour_rows_avx512(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w,
                                  u32 n, s16* const* out) {
    with_w_mode(w.mode, [&](auto M) { colour_rows_of<M.value>(p, first, fx, fy, w, n, out); });
}

GX_AVX512 void plane_rows_avx512(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy,
                                 const PixelW& w, u32 n, f32* const* out) {
    with_w_mode(w.mode, [&](auto M) { plane_rows_of<M.value>(p, first, rows, fx, fy, w, n, out); });
}

GX_AVX512 void depth_values_avx512(const DepthPlane& p, const f32* fx, const f32* fy, u32 count, bool z16,
                                   u32* out) {
    const __m512d zs = _mm512_set1_pd(p.start), zx = _mm512_set1_pd(p.dx), zy = _mm512_set1_pd(p.dy);
    const __m512d lo = _mm512_setzero_pd(), hi = _mm512_set1_pd(DEPTH_MAX);
    for (u32 i = 0; i < count; i += 8) {
        const __m512d x = _mm512_cvtps_pd(_mm256_loadu_ps(fx + i)),
                      y = _mm512_cvtps_pd(_mm256_loadu_ps(fy + i));
        const __m512d z = _mm512_add_pd(zs, _mm512_add_pd(_mm512_mul_pd(zx, x), _mm512_mul_pd(zy, y)));
        __m256i v = _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(z, lo), hi));
        if (z16) {
            // The 16-bit depth formats keep the top 16 bits, expanded back to 24.
            const __m256i q = _mm256_srli_epi32(v, 8);
            v = _mm256_or_si256(_mm256_slli_epi32(q, 8), _mm256_srli_epi32(q, 8));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
}

GX_AVX512 void inverse_w_avx512(const Planes& p, const f32* fx, const f32* fy, u32 n, f32* w) {
    const __m512 start = _mm512_set1_ps(p.start[0]), dx = _mm512_set1_ps(p.dx[0]),
                 dy = _mm512_set1_ps(p.dy[0]);
    const __m512 one = _mm512_set1_ps(1.0f);
    for (u32 i = 0; i < n; i += 16)
        _mm512_storeu_ps(w + i, _mm512_div_ps(one, plane16(start, dx, dy, _mm512_loadu_ps(fx + i),
                                                           _mm512_loadu_ps(fy + i))));
}

GX_AVX512 void projective_coords_avx512(const Planes& p, u32 first, const f32* fx, const f32* fy, u32 n,
                                        f32* s, f32* t) {
    const __m512 s0 = _mm512_set1_ps(p.start[first]), sx = _mm512_set1_ps(p.dx[first]),
                 sy = _mm512_set1_ps(p.dy[first]);
    const __m512 t0 = _mm512_set1_ps(p.start[first + 1]), tx = _mm512_set1_ps(p.dx[first + 1]),
                 ty = _mm512_set1_ps(p.dy[first + 1]);
    const __m512 q0 = _mm512_set1_ps(p.start[first + 2]), qx = _mm512_set1_ps(p.dx[first + 2]),
                 qy = _mm512_set1_ps(p.dy[first + 2]);
    const __m512 one = _mm512_set1_ps(1.0f);
    for (u32 i = 0; i < n; i += 16) {
        const __m512 x = _mm512_loadu_ps(fx + i), y = _mm512_loadu_ps(fy + i);
        const __m512 iq = _mm512_div_ps(one, plane16(q0, qx, qy, x, y));
        _mm512_storeu_ps(s + i, _mm512_mul_ps(plane16(s0, sx, sy, x, y), iq));
        _mm512_storeu_ps(t + i, _mm512_mul_ps(plane16(t0, tx, ty, x, y), iq));
    }
}

#undef GX_AVX512

} // namespace gx::raster::detail

#endif
