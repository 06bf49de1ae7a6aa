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
// Whole vectors of a span take no lane mask; without `Write` the depth buffer is only read.
template <GXCompare F, bool Write>
GX_AVX2 inline __m256i depth_step8(const __m256i dv, u32* z, u32* l, __m256i lanes) {
    const __m256i zv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z));
    const __m256i pass = _mm256_and_si256(depth_pass8<F>(dv, zv), lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), pass);
    if (Write) _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), _mm256_blendv_epi8(zv, dv, pass));
    return pass;
}

template <GXCompare F, bool Write>
GX_AVX2 bool depth_test_avx2_of(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live) {
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i any = _mm256_setzero_si256();
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        u32 j = 0;
        if (F == GX_ALWAYS) {
            // Every pixel of a whole vector passes: its depth is written without reading the old one.
            for (; j + 8 <= sp.count; j += 8) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(live + sp.first + j), all);
                if (Write)
                    _mm256_storeu_si256(
                        reinterpret_cast<__m256i*>(zbuf + sp.index + j),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + sp.first + j)));
            }
            if (j) any = all;
        }
        for (; j + 8 <= sp.count; j += 8)
            any = _mm256_or_si256(
                any,
                depth_step8<F, Write>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + sp.first + j)),
                                      zbuf + sp.index + j, live + sp.first + j, all));
        if (j < sp.count)
            any = _mm256_or_si256(
                any,
                depth_step8<F, Write>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + sp.first + j)),
                                      zbuf + sp.index + j, live + sp.first + j, span_lanes(sp.count - j)));
    }
    return !_mm256_testz_si256(any, any);
}

// The depth of eight pixels of a row from the plane, as depth_values_avx2 computes it: `zRow` is the
// row's term (dy times the row's offset), `x` the pixels' column offsets, four per half.
template <bool Z16>
GX_AVX2 inline __m256i plane_depth8(__m256d zs, __m256d zx, __m256d zRow, __m256d xa, __m256d xb) {
    const __m256d lo = _mm256_setzero_pd(), hi = _mm256_set1_pd(DEPTH_MAX);
    const __m256d za = _mm256_add_pd(zs, _mm256_add_pd(_mm256_mul_pd(zx, xa), zRow));
    const __m256d zb = _mm256_add_pd(zs, _mm256_add_pd(_mm256_mul_pd(zx, xb), zRow));
    __m256i v = _mm256_set_m128i(_mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(zb, lo), hi)),
                                 _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(za, lo), hi)));
    if (Z16) {
        const __m256i q = _mm256_srli_epi32(v, 8);
        v = _mm256_or_si256(_mm256_slli_epi32(q, 8), _mm256_srli_epi32(q, 8));
    }
    return v;
}

// The early depth test fused with the depth values: each span's pixels get their depth from the plane
// (stored into `d` for the later steps) and are tested in the same pass. A span's pixels lie on one row
// at consecutive columns, so the row's term is computed once and the columns are counted in doubles,
// which gives exactly the values of the per-pixel evaluation.
template <GXCompare F, bool Write, bool Z16>
GX_AVX2 bool depth_plane_test_avx2_of(const DepthPlane& p, s32 x0, s32 y0, const Span* spans, u32 spanCount,
                                      u32* d, u32* zbuf, u32* live) {
    const __m256d zs = _mm256_set1_pd(p.start), zx = _mm256_set1_pd(p.dx);
    const __m256d lanes4 = _mm256_setr_pd(0, 1, 2, 3), four = _mm256_set1_pd(4), eight = _mm256_set1_pd(8);
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i any = _mm256_setzero_si256();
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        const s32 y = static_cast<s32>(sp.index / EFB_WIDTH), x = static_cast<s32>(sp.index % EFB_WIDTH);
        const __m256d zRow = _mm256_set1_pd(p.dy * static_cast<f64>(static_cast<f32>(y - y0)));
        __m256d xa = _mm256_add_pd(_mm256_set1_pd(static_cast<f64>(static_cast<f32>(x - x0))), lanes4);
        for (u32 j = 0; j < sp.count; j += 8) {
            const __m256i dv = plane_depth8<Z16>(zs, zx, zRow, xa, _mm256_add_pd(xa, four));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + sp.first + j), dv);
            any = _mm256_or_si256(any,
                                  depth_step8<F, Write>(dv, zbuf + sp.index + j, live + sp.first + j,
                                                        j + 8 <= sp.count ? all : span_lanes(sp.count - j)));
            xa = _mm256_add_pd(xa, eight);
        }
    }
    return !_mm256_testz_si256(any, any);
}

// The depth test after texturing: pixels already dropped (by the alpha test) stay dropped and leave
// depth alone. Lanes past a span keep their live value: they belong to the next span. Whole vectors
// of a span take no lane mask.
template <GXCompare F, bool Write>
GX_AVX2 inline void depth_live8(const u32* d, u32* z, u32* l, bool whole, __m256i lanes) {
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i zv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z));
    const __m256i lv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
    const __m256i pass = _mm256_and_si256(depth_pass8<F>(dv, zv), lv);
    if (whole) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), pass);
        if (Write) _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), _mm256_blendv_epi8(zv, dv, pass));
    } else {
        const __m256i inSpan = _mm256_and_si256(pass, lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(l), _mm256_blendv_epi8(lv, inSpan, lanes));
        if (Write) _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), _mm256_blendv_epi8(zv, dv, inSpan));
    }
}

template <GXCompare F, bool Write>
GX_AVX2 void depth_test_live_avx2_of(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live) {
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        u32 j = 0;
        for (; j + 8 <= sp.count; j += 8)
            depth_live8<F, Write>(d + sp.first + j, zbuf + sp.index + j, live + sp.first + j, true,
                                  _mm256_setzero_si256());
        if (j < sp.count)
            depth_live8<F, Write>(d + sp.first + j, zbuf + sp.index + j, live + sp.first + j, false,
                                  span_lanes(sp.count - j));
    }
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
    return with_compare(f, [&](auto F) {
        return write ? depth_test_avx2_of<F.value, true>(spans, spanCount, d, zbuf, live)
                     : depth_test_avx2_of<F.value, false>(spans, spanCount, d, zbuf, live);
    });
}

GX_AVX2 bool depth_plane_test_avx2(const DepthPlane& p, s32 x0, s32 y0, bool z16, const Span* spans,
                                   u32 spanCount, u32* d, u32* zbuf, u32* live, GXCompare f, bool write) {
    return with_compare(f, [&](auto F) {
        constexpr GXCompare C = F.value;
        if (z16)
            return write
                       ? depth_plane_test_avx2_of<C, true, true>(p, x0, y0, spans, spanCount, d, zbuf, live)
                       : depth_plane_test_avx2_of<C, false, true>(p, x0, y0, spans, spanCount, d, zbuf, live);
        return write ? depth_plane_test_avx2_of<C, true, false>(p, x0, y0, spans, spanCount, d, zbuf, live)
                     : depth_plane_test_avx2_of<C, false, false>(p, x0, y0, spans, spanCount, d, zbuf, live);
    });
}

GX_AVX2 void depth_test_live_avx2(const Span* spans, u32 spanCount, const u32* d, u32* zbuf, u32* live,
                                  GXCompare f, bool write) {
    with_compare(f, [&](auto F) {
        if (write)
            depth_test_live_avx2_of<F.value, true>(spans, spanCount, d, zbuf, live);
        else
            depth_test_live_avx2_of<F.value, false>(spans, spanCount, d, zbuf, live);
    });
}

GX_AVX2 void alpha_test_live_avx2(const s16* alpha, const s16* lo, const s16* hi, u32 runs, u32* live,
                                  u32 count) {
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    __m256i below[4], above[4];
    for (u32 k = 0; k < runs && k < 4; ++k) {
        below[k] = _mm256_set1_epi16(static_cast<s16>(lo[k] - 1));
        above[k] = _mm256_set1_epi16(static_cast<s16>(hi[k] + 1));
    }
    for (u32 i = 0; i < count; i += 16) {
        const __m256i a = _mm256_min_epi16(
            _mm256_max_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + i)), zero), full);
        __m256i pass = zero;
        for (u32 k = 0; k < runs && k < 4; ++k)
            pass = _mm256_or_si256(
                pass, _mm256_and_si256(_mm256_cmpgt_epi16(a, below[k]), _mm256_cmpgt_epi16(above[k], a)));
        // Each 16-bit mask widened to its pixel's 32-bit lane (-1 stays -1).
        __m256i* l = reinterpret_cast<__m256i*>(live + i);
        _mm256_store_si256(
            l, _mm256_and_si256(_mm256_load_si256(l), _mm256_cvtepi16_epi32(_mm256_castsi256_si128(pass))));
        _mm256_store_si256(l + 1, _mm256_and_si256(_mm256_load_si256(l + 1),
                                                   _mm256_cvtepi16_epi32(_mm256_extracti128_si256(pass, 1))));
    }
}

namespace {

// One component of eight pixels as colour_rows_avx2 computes it: the plane, times w when SCALE, rounded
// and clamped to 0..255 (max then min with the constant second: a NaN becomes 0 / 255, never an
// undefined lane).
template <bool SCALE>
GX_AVX2 inline __m256i colour8(__m256 start, __m256 dx, __m256 dy, __m256 x, __m256 y, __m256 w) {
    __m256 v = _mm256_add_ps(start, _mm256_add_ps(_mm256_mul_ps(dx, x), _mm256_mul_ps(dy, y)));
    if (SCALE) v = _mm256_mul_ps(v, w);
    return _mm256_cvttps_epi32(_mm256_min_ps(
        _mm256_max_ps(_mm256_add_ps(v, _mm256_set1_ps(0.5f)), _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// Two components' rows at a time: the pixels' offsets (and w) are loaded once for both, and the planes'
// terms and the row pointers are held in registers (the stores could otherwise alias them and force a
// reload every step).
template <PixelW::Mode M>
GX_AVX2 void colour_rows_avx2_of(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w,
                                 u32 n, s16* const* out) {
    const __m256 wv = _mm256_set1_ps(w.value);
    const f32* const perPixel = w.perPixel;
    for (u32 k = 0; k < 4; k += 2) {
        const __m256 start0 = _mm256_set1_ps(p.start[first + k]), dx0 = _mm256_set1_ps(p.dx[first + k]),
                     dy0 = _mm256_set1_ps(p.dy[first + k]);
        const __m256 start1 = _mm256_set1_ps(p.start[first + k + 1]),
                     dx1 = _mm256_set1_ps(p.dx[first + k + 1]), dy1 = _mm256_set1_ps(p.dy[first + k + 1]);
        s16* const row0 = out[k];
        s16* const row1 = out[k + 1];
        for (u32 i = 0; i < n; i += 16) {
            const __m256 xa = _mm256_load_ps(fx + i), xb = _mm256_load_ps(fx + i + 8);
            const __m256 ya = _mm256_load_ps(fy + i), yb = _mm256_load_ps(fy + i + 8);
            constexpr bool S = M != PixelW::Unit;
            __m256 wa = wv, wb = wv;
            if (M == PixelW::PerPixel)
                wa = _mm256_load_ps(perPixel + i), wb = _mm256_load_ps(perPixel + i + 8);
            // Packing works within 128-bit halves: put the halves back in order.
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(row0 + i),
                _mm256_permute4x64_epi64(_mm256_packs_epi32(colour8<S>(start0, dx0, dy0, xa, ya, wa),
                                                            colour8<S>(start0, dx0, dy0, xb, yb, wb)),
                                         0xD8));
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(row1 + i),
                _mm256_permute4x64_epi64(_mm256_packs_epi32(colour8<S>(start1, dx1, dy1, xa, ya, wa),
                                                            colour8<S>(start1, dx1, dy1, xb, yb, wb)),
                                         0xD8));
        }
    }
}

} // namespace

GX_AVX2 void colour_rows_avx2(const Planes& p, u32 first, const f32* fx, const f32* fy, const PixelW& w,
                              u32 n, s16* const* out) {
    with_w_mode(w.mode, [&](auto M) { colour_rows_avx2_of<M.value>(p, first, fx, fy, w, n, out); });
}

namespace {

// One row of plane values for each way of undoing the division by w, the plane's terms held in
// registers (the stores could otherwise alias them and force a reload every step).
template <PixelW::Mode M>
GX_AVX2 void plane_rows_avx2_of(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy,
                                const PixelW& w, u32 n, f32* const* out) {
    const __m256 wv = _mm256_set1_ps(w.value);
    for (u32 k = 0; k < rows; ++k) {
        const __m256 start = _mm256_set1_ps(p.start[first + k]), dx = _mm256_set1_ps(p.dx[first + k]),
                     dy = _mm256_set1_ps(p.dy[first + k]);
        f32* const row = out[k];
        for (u32 i = 0; i < n; i += 8) {
            __m256 v = _mm256_add_ps(start, _mm256_add_ps(_mm256_mul_ps(dx, _mm256_load_ps(fx + i)),
                                                          _mm256_mul_ps(dy, _mm256_load_ps(fy + i))));
            if (M == PixelW::Constant) v = _mm256_mul_ps(v, wv);
            if (M == PixelW::PerPixel) v = _mm256_mul_ps(v, _mm256_load_ps(w.perPixel + i));
            _mm256_store_ps(row + i, v);
        }
    }
}

} // namespace

GX_AVX2 void plane_rows_avx2(const Planes& p, u32 first, u32 rows, const f32* fx, const f32* fy,
                             const PixelW& w, u32 n, f32* const* out) {
    with_w_mode(w.mode, [&](auto M) { plane_rows_avx2_of<M.value>(p, first, rows, fx, fy, w, n, out); });
}

GX_AVX2 inline __m256i load16(const s16* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight pixels of merge_plain_avx2 into `dst`: the live lanes of `mask` (`bits` its sign bits) take
// `value`, keeping the old colour's `keep` bits, alpha opaque.
GX_AVX2 inline void merge_plain8(u32* dst, __m256i value, __m256i mask, u32 bits, u32 keep, __m256i keepv,
                                 __m256i opaque) {
    if (!bits) return;
    if (bits == 0xFF && keep == 0) { // every pixel replaced: the old ones are not read
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(value, opaque));
        return;
    }
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i merged = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(old, keepv), _mm256_andnot_si256(keepv, value)), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(old, merged, mask));
}

namespace {

// The sum of a vector's eight 32-bit lanes.
GX_AVX2 inline u32 sum8(__m256i v) {
    const __m128i pairs = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const __m128i quads = _mm_add_epi32(pairs, _mm_unpackhi_epi64(pairs, pairs));
    return static_cast<u32>(_mm_cvtsi128_si32(_mm_add_epi32(quads, _mm_shuffle_epi32(quads, 1))));
}

// A write to the RGB8 format that keeps every colour bit (colour writes off): whatever the source, the
// blend or the fog, each written pixel becomes its old colour with an opaque alpha. Returns the pixels
// written.
GX_AVX2 u32 merge_keep_colour_avx2(const Span* spans, u32 spanCount, const u32* live, u32* colour) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i counts = _mm256_setzero_si256();
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        for (u32 j = 0; j < sp.count; j += 8) {
            __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + sp.first + j));
            if (sp.count - j < 8) mask = _mm256_and_si256(mask, span_lanes(sp.count - j));
            if (_mm256_testz_si256(mask, mask)) continue;
            counts = _mm256_sub_epi32(counts, mask);
            u32* const dst = colour + sp.index + j;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                                _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst)),
                                                _mm256_and_si256(mask, opaque)));
        }
    }
    return sum8(counts);
}

} // namespace

// Sixteen pixels a step: saturating packs clamp the rows to 0..255, two byte interleaves give R, G,
// B, A per pixel (pixels 0-3 and 8-11 in the low result, 4-7 and 12-15 in the high one). The pixels
// written are counted a lane at a time (a live lane is -1) and added up at the end.
GX_AVX2 u32 merge_plain_avx2(const s16* const* rgba, const Span* spans, u32 spanCount, const u32* live,
                             u32* colour, u32 keep) {
    if ((keep & 0x00FFFFFFu) == 0x00FFFFFFu) return merge_keep_colour_avx2(spans, spanCount, live, colour);
    const __m256i keepv = _mm256_set1_epi32(static_cast<int>(keep));
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i all = _mm256_set1_epi32(-1);
    const s16* const rows[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    __m256i counts = _mm256_setzero_si256();
    for (u32 k = 0; k < spanCount; ++k) {
        const Span sp = spans[k]; // a copy: the stores below could alias it
        for (u32 j = 0; j < sp.count; j += 16) {
            const u32 at = sp.first + j;
            const u32 left = sp.count - j;
            const __m256i mask0 =
                _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at)),
                                 left >= 8 ? all : span_lanes(left));
            const __m256i mask1 =
                left > 8
                    ? _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at + 8)),
                                       left >= 16 ? all : span_lanes(left - 8))
                    : _mm256_setzero_si256();
            const u32 bits0 = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask0)));
            const u32 bits1 = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask1)));
            if (!(bits0 | bits1)) continue;
            counts = _mm256_sub_epi32(counts, _mm256_add_epi32(mask0, mask1));
            u32* const dst = colour + sp.index + j;
            const __m256i rg = _mm256_packus_epi16(load16(rows[0] + at), load16(rows[1] + at));
            const __m256i ba = _mm256_packus_epi16(load16(rows[2] + at), load16(rows[3] + at));
            const __m256i rb = _mm256_unpacklo_epi8(rg, ba), ga = _mm256_unpackhi_epi8(rg, ba);
            const __m256i lo = _mm256_unpacklo_epi8(rb, ga), hi = _mm256_unpackhi_epi8(rb, ga);
            merge_plain8(dst, _mm256_permute2x128_si256(lo, hi, 0x20), mask0, bits0, keep, keepv, opaque);
            merge_plain8(dst + 8, _mm256_permute2x128_si256(lo, hi, 0x31), mask1, bits1, keep, keepv, opaque);
        }
    }
    alignas(32) u32 lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), counts);
    u32 written = 0;
    for (const u32 c : lanes)
        written += c;
    return written;
}

namespace {

// A component row's eight values from lane `at` as 32-bit lanes.
GX_AVX2 inline __m256i row8(const s16* row, u32 at) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)));
}

// A blend factor (0..256) of component `k` from the source and destination components.
GX_AVX2 inline __m256i blend_factor_avx2(u8 code, bool source, const __m256i* src, const __m256i* dst,
                                         u32 k) {
    const __m256i all = _mm256_set1_epi32(255);
    __m256i v;
    switch (code & 7) {
    case GX_BL_ZERO:
        return _mm256_setzero_si256();
    case GX_BL_ONE:
        return _mm256_set1_epi32(256);
    case GX_BL_SRCCLR:
        v = source ? dst[k] : src[k];
        break;
    case GX_BL_INVSRCCLR:
        v = _mm256_sub_epi32(all, source ? dst[k] : src[k]);
        break;
    case GX_BL_SRCALPHA:
        v = src[3];
        break;
    case GX_BL_INVSRCALPHA:
        v = _mm256_sub_epi32(all, src[3]);
        break;
    case GX_BL_DSTALPHA:
        v = dst[3];
        break;
    default:
        v = _mm256_sub_epi32(all, dst[3]);
        break;
    }
    return _mm256_add_epi32(v, _mm256_srli_epi32(v, 7)); // 255 counts as a whole
}

GX_AVX2 inline __m256i logic_avx2(u32 op, __m256i s, __m256i d) {
    const __m256i m = _mm256_set1_epi32(0xFF);
    switch (op & 15) {
    case GX_LO_CLEAR:
        return _mm256_setzero_si256();
    case GX_LO_AND:
        return _mm256_and_si256(s, d);
    case GX_LO_REVAND:
        return _mm256_andnot_si256(d, s);
    case GX_LO_COPY:
        return s;
    case GX_LO_INVAND:
        return _mm256_andnot_si256(s, d);
    case GX_LO_NOOP:
        return d;
    case GX_LO_XOR:
        return _mm256_xor_si256(s, d);
    case GX_LO_OR:
        return _mm256_or_si256(s, d);
    case GX_LO_NOR:
        return _mm256_xor_si256(_mm256_or_si256(s, d), m);
    case GX_LO_EQUIV:
        return _mm256_xor_si256(_mm256_xor_si256(s, d), m);
    case GX_LO_INV:
        return _mm256_xor_si256(d, m);
    case GX_LO_REVOR:
        return _mm256_or_si256(s, _mm256_xor_si256(d, m));
    case GX_LO_INVCOPY:
        return _mm256_xor_si256(s, m);
    case GX_LO_INVOR:
        return _mm256_or_si256(_mm256_xor_si256(s, m), d);
    case GX_LO_NAND:
        return _mm256_xor_si256(_mm256_and_si256(s, d), m);
    default:
        return m;
    }
}

GX_AVX2 inline __m256i quantise_avx2(GXPixelFmt format, __m256i c) {
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    switch (format) {
    case GX_PF_RGBA6_Z24:
        return _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(static_cast<int>(0xFCFCFCFCu))),
                               _mm256_and_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0x03030303)));
    case GX_PF_RGB565_Z16: {
        const __m256i hi = _mm256_and_si256(c, _mm256_set1_epi32(0x00F8FCF8));
        const __m256i lo =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 5), _mm256_set1_epi32(0x00070007)),
                            _mm256_and_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0x00000300)));
        return _mm256_or_si256(_mm256_or_si256(hi, lo), opaque);
    }
    default:
        return _mm256_or_si256(c, opaque);
    }
}

// The same arithmetic as the SSE2 merge, on 32-bit lanes: a product pair (a | b << 16) times (c | d << 16)
// through the 16-bit multiply-add gives a c + b d. MODE, the blend factors SF and DF and FOG are fixed
// for the common states, so that their choices leave the pixel loop; ANY (0xFF) takes them from `in`.
constexpr u8 ANY = 0xFF;

template <u8 MODE, u8 SF, u8 DF, u8 FOG>
GX_AVX2 u32 merge_avx2_of(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live,
                          u32* colour) {
    const u8 mode = MODE == ANY ? static_cast<u8>(in.mode) : MODE;
    const u8 sfCode = SF == ANY ? in.blendSrc : SF, dfCode = DF == ANY ? in.blendDst : DF;
    const bool fog = FOG == ANY ? in.fog8 != nullptr : FOG != 0;
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(255), byte = full;
    const __m256i half = _mm256_set1_epi32(128);
    const __m256i keepv = _mm256_set1_epi32(static_cast<int>(in.keep));
    const __m256i constAlpha = _mm256_set1_epi32(in.dstAlpha);
    __m256i fogColour[3];
    for (u32 k = 0; k < 3; ++k)
        fogColour[k] = _mm256_set1_epi32(in.fogColour[k]);
    // Components whose result is kept: alpha only when it is written and not constant.
    const u32 blended = (in.keep >> 24) == 0 && !in.dstAlphaEnable ? 4 : 3;
    u32 written = 0;
    for (u32 sp = 0; sp < spanCount; ++sp) {
        const Span& span = spans[sp];
        for (u32 j = 0; j < span.count; j += 8) {
            const u32 at = span.first + j;
            const __m256i mask = _mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at)), span_lanes(span.count - j));
            const u32 bits = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
            if (!bits) continue;
            written += kBits[bits & 0xF] + kBits[bits >> 4];
            __m256i src[4], out[4];
            for (u32 k = 0; k < 4; ++k)
                src[k] = _mm256_min_epi32(_mm256_max_epi32(row8(in.rgba[k], at), zero), full);
            if (fog) {
                // s + ((fc - s) f + 128) >> 8; f < 2^15 and |fc - s| < 2^8, so the low halves multiply.
                const __m256i f = row8(in.fog8, at);
                for (u32 k = 0; k < 3; ++k) {
                    const __m256i d =
                        _mm256_and_si256(_mm256_sub_epi32(fogColour[k], src[k]), _mm256_set1_epi32(0xFFFF));
                    src[k] = _mm256_add_epi32(
                        src[k], _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(d, f), half), 8));
                }
            }
            u32* dstp = colour + span.index + j;
            const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dstp));
            if (mode == GX_BM_NONE) {
                for (u32 k = 0; k < 4; ++k)
                    out[k] = src[k];
            } else {
                __m256i dst[4];
                for (u32 k = 0; k < 3; ++k)
                    dst[k] = _mm256_and_si256(_mm256_srli_epi32(old, 8 * k), byte);
                dst[3] = in.dstHasAlpha ? _mm256_srli_epi32(old, 24) : full;
                out[3] = src[3];
                for (u32 k = 0; k < blended; ++k) {
                    if (mode == GX_BM_BLEND) {
                        const __m256i sf = blend_factor_avx2(sfCode, true, src, dst, k);
                        const __m256i df = blend_factor_avx2(dfCode, false, src, dst, k);
                        const __m256i pair = _mm256_or_si256(src[k], _mm256_slli_epi32(dst[k], 16));
                        const __m256i factors = _mm256_or_si256(sf, _mm256_slli_epi32(df, 16));
                        out[k] = _mm256_min_epi32(
                            _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pair, factors), half), 8),
                            full);
                    } else if (mode == GX_BM_LOGIC) {
                        out[k] = logic_avx2(in.logicOp, src[k], dst[k]);
                    } else {
                        out[k] = _mm256_max_epi32(_mm256_sub_epi32(dst[k], src[k]), zero);
                    }
                }
            }
            if (in.dstAlphaEnable) out[3] = constAlpha;
            const __m256i value = _mm256_or_si256(
                _mm256_or_si256(out[0], _mm256_slli_epi32(out[1], 8)),
                _mm256_or_si256(_mm256_slli_epi32(out[2], 16), _mm256_slli_epi32(out[3], 24)));
            const __m256i merged = quantise_avx2(
                in.format, _mm256_or_si256(_mm256_and_si256(old, keepv), _mm256_andnot_si256(keepv, value)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstp), _mm256_blendv_epi8(old, merged, mask));
        }
    }
    return written;
}

// d + ((s - d) w + 128) >> 8 per 16-bit lane, `w64` holding the weight w (0..256) times 64: the
// rounding multiply of 2 (s - d) and 64 w is (128 (s - d) w + 2^14) >> 15, the same quotient. For
// components 0..255 the result is exactly (s w + d (256 - w) + 128) >> 8.
GX_AVX2 inline __m256i mix16(__m256i d, __m256i s, __m256i w64) {
    const __m256i diff = _mm256_sub_epi16(s, d);
    return _mm256_add_epi16(d, _mm256_mulhrs_epi16(_mm256_add_epi16(diff, diff), w64));
}

// The blend factor of alpha a (255 counts as a whole) times 64.
GX_AVX2 inline __m256i alpha_weight64(__m256i a) {
    return _mm256_slli_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 7)), 6);
}

// Transparency (source alpha over inverse source alpha) of eight packed pixels over the old ones.
// The two factors a + (a >> 7) and (255 - a) + ((255 - a) >> 7) always add up to 256, so the blend
// (s sf + d df + 128) >> 8 is the mix of d and s by sf, which stays within 0..255.
GX_AVX2 inline __m256i blend_srcalpha8(__m256i src, __m256i dst) {
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's alpha byte in its four 16-bit lanes, for the low and the high unpack.
    const __m256i alphaLo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1,
                                             3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i alphaHi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11,
                                             -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m256i lo = mix16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(src, zero),
                             alpha_weight64(_mm256_shuffle_epi8(src, alphaLo)));
    const __m256i hi = mix16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(src, zero),
                             alpha_weight64(_mm256_shuffle_epi8(src, alphaHi)));
    return _mm256_packus_epi16(lo, hi);
}

// The fog's eye distance and a linear curve's weights (0..256) of a batch's pixels from the rows they
// are computed from: for fog_weights_avx2 eight pixels at a time, for the merges that compute the
// weights as they write sixteen at a time, in 16-bit lanes in order, times 64.
struct FogWeights16 {
    const u32* depth;
    const f32* w;
    const f32* range;
    bool ortho;
    __m256 vnear, vspan, vmax, start, scale;

    GX_AVX2 explicit FogWeights16(const FogRows& r)
        : depth(r.depth), w(r.w), range(r.range), ortho(r.in.ortho), vnear(_mm256_set1_ps(r.in.nearZ)),
          vspan(_mm256_set1_ps(r.in.span)), vmax(_mm256_set1_ps(static_cast<f32>(DEPTH_MAX))),
          start(_mm256_set1_ps(r.in.start)), scale(_mm256_set1_ps(r.in.scale)) {}

    // The eye distance of pixels i..i + 7: from depth when ortho, else w; times the range factor.
    GX_AVX2 __m256 distance8(u32 i) const {
        __m256 z;
        if (ortho) {
            const __m256 d =
                _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(depth + i)));
            z = _mm256_add_ps(vnear, _mm256_mul_ps(_mm256_div_ps(d, vmax), vspan));
        } else {
            z = _mm256_loadu_ps(w + i);
        }
        if (range) z = _mm256_mul_ps(z, _mm256_loadu_ps(range + i));
        return z;
    }
    // A linear curve's weights at eye distances z.
    GX_AVX2 __m256i linear8(__m256 z) const {
        // max with 0 first: a NaN becomes 0.
        const __m256 ff =
            _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(z, start), scale), _mm256_setzero_ps()),
                          _mm256_set1_ps(1.0f));
        return _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(ff, _mm256_set1_ps(256.0f)), _mm256_set1_ps(0.5f)));
    }
    GX_AVX2 __m256i weight8(u32 i) const { return linear8(distance8(i)); }
    GX_AVX2 __m256i times64(u32 at) const {
        const __m256i packed = _mm256_packs_epi32(weight8(at), weight8(at + 8));
        return _mm256_slli_epi16(_mm256_permute4x64_epi64(packed, 0xD8), 6);
    }
};

// The opaque write (no blending, logic or subtraction) on sixteen pixels a step, and with BLEND the
// transparency blend: the components stay 16-bit (clamped to 0..255, as the 32-bit lanes clamp
// them), the fog mixes each with the fog colour, then each half of eight pixels is merged with the
// frame buffer as merge_avx2_of does. FOG 1 reads the fog's weights from `fog8`, FOG 2 computes the
// linear fog's weights from `fogRows`. PLAIN is the RGB8 format without write masks: every pixel
// is written whole and opaque, so the result's alpha is not kept (without BLEND not even read). Every
// field of `in` is read once: the stores to the frame buffer could otherwise alias them for the
// compiler. Whole vectors of a span take no lane
// mask, and the pixels written are counted a lane at a time (a live lane is -1).
template <u8 FOG, bool BLEND, bool PLAIN>
GX_AVX2 u32 merge_opaque_avx2(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live,
                              u32* colour) {
    const s16* const row0 = in.rgba[0];
    const s16* const row1 = in.rgba[1];
    const s16* const row2 = in.rgba[2];
    const s16* const row3 = in.rgba[3];
    const s16* const fogRow = in.fog8;
    const FogWeights16 fogWeights(FOG == 2 ? *in.fogRows : FogRows{});
    const GXPixelFmt format = PLAIN ? GX_PF_RGB8_Z24 : in.format;
    const bool constAlphaOn = in.dstAlphaEnable;
    const bool keepNothing = (PLAIN || in.keep == 0) && !BLEND;
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i keepv = _mm256_set1_epi32(static_cast<int>(in.keep));
    const __m256i constAlpha = _mm256_set1_epi16(in.dstAlpha);
    const __m256i opaqueHigh = _mm256_set1_epi16(static_cast<s16>(0xFF00)); // alpha 255 over blue
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    // Blending: alpha is blended like the colour when it is written and not constant, else the
    // source's (or the constant) is kept; without alpha in the format, the old alpha reads as 255.
    const bool blendAlpha = (in.keep >> 24) == 0 && !constAlphaOn;
    const __m256i colourBytes = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i oldAlpha = _mm256_set1_epi32(in.dstHasAlpha ? 0 : static_cast<int>(0xFF000000u));
    const __m256i outAlpha =
        _mm256_set1_epi32(constAlphaOn ? static_cast<int>(static_cast<u32>(in.dstAlpha) << 24) : 0);
    __m256i fogColour[3];
    for (u32 k = 0; k < 3; ++k)
        fogColour[k] = _mm256_set1_epi16(static_cast<s16>(in.fogColour[k]));
    __m256i counts = zero;
    for (u32 sp = 0; sp < spanCount; ++sp) {
        const Span span = spans[sp]; // a copy: the stores below could alias it
        u32* const dstRow = colour + span.index;
        for (u32 j = 0; j < span.count; j += 16) {
            const u32 at = span.first + j, left = span.count - j;
            __m256i mask0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at));
            __m256i mask1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(live + at + 8));
            if (left < 16) {
                mask0 = _mm256_and_si256(mask0, span_lanes(left));
                mask1 = left > 8 ? _mm256_and_si256(mask1, span_lanes(left - 8)) : zero;
            }
            const u32 bits0 = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask0)));
            const u32 bits1 = static_cast<u32>(_mm256_movemask_ps(_mm256_castsi256_ps(mask1)));
            if (!(bits0 | bits1)) continue;
            counts = _mm256_sub_epi32(counts, _mm256_add_epi32(mask0, mask1));
            const s16* const rows[4] = {row0, row1, row2, row3};
            __m256i c[4];
#pragma GCC unroll 4
            for (u32 k = 0; k < (PLAIN && !BLEND ? 3u : 4u); ++k)
                c[k] = _mm256_min_epi16(
                    _mm256_max_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + at)), zero),
                    full);
            if (FOG) {
                // s + ((fc - s) f + 128) >> 8 with f in 0..256.
                const __m256i f64 =
                    FOG == 2 ? fogWeights.times64(at)
                             : _mm256_slli_epi16(
                                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fogRow + at)), 6);
#pragma GCC unroll 3
                for (u32 k = 0; k < 3; ++k)
                    c[k] = mix16(c[k], fogColour[k], f64);
            }
            // Bytes R, G, B, A per pixel: 16-bit pairs, interleaved within each 128-bit half (pixels
            // 0-3 and 8-11 in the low unpack, 4-7 and 12-15 in the high one).
            const __m256i rg = _mm256_or_si256(c[0], _mm256_slli_epi16(c[1], 8));
            __m256i ba;
            if (PLAIN && !BLEND) {
                ba = _mm256_or_si256(c[2], opaqueHigh);
            } else {
                if (constAlphaOn && !BLEND) c[3] = constAlpha;
                ba = _mm256_or_si256(c[2], _mm256_slli_epi16(c[3], 8));
            }
            const __m256i lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
            const __m256i value[2] = {_mm256_permute2x128_si256(lo, hi, 0x20),
                                      _mm256_permute2x128_si256(lo, hi, 0x31)};
            const __m256i mask[2] = {mask0, mask1};
            for (u32 h = 0; h < 2; ++h) {
                const u32 bits = h ? bits1 : bits0;
                if (!bits) continue;
                u32* dstp = dstRow + j + 8 * h;
                if (bits == 0xFF && keepNothing) { // every pixel replaced: the old ones are not read
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstp),
                                        PLAIN ? value[h] : quantise_avx2(format, value[h]));
                    continue;
                }
                const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dstp));
                if (PLAIN) {
                    // The blend's alpha is not kept: the old alpha need not read as 255 for it.
                    const __m256i v =
                        BLEND ? _mm256_or_si256(blend_srcalpha8(value[h], old), opaque) : value[h];
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstp),
                                        _mm256_blendv_epi8(old, v, mask[h]));
                    continue;
                }
                __m256i v = value[h];
                if (BLEND) {
                    const __m256i mixed = blend_srcalpha8(v, _mm256_or_si256(old, oldAlpha));
                    v = blendAlpha ? mixed
                                   : _mm256_or_si256(_mm256_and_si256(mixed, colourBytes),
                                                     constAlphaOn ? outAlpha : _mm256_andnot_si256(colourBytes, v));
                }
                const __m256i kept =
                    _mm256_or_si256(_mm256_and_si256(old, keepv), _mm256_andnot_si256(keepv, v));
                const __m256i merged = quantise_avx2(format, kept);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstp), _mm256_blendv_epi8(old, merged, mask[h]));
            }
        }
    }
    return sum8(counts);
}

// The opaque merges, PLAIN for the RGB8 format without write masks.
template <u8 FOG, bool BLEND>
GX_AVX2 u32 merge_opaque_of(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live,
                            u32* colour) {
    if (FOG != 1 && in.format == GX_PF_RGB8_Z24 && in.keep == 0)
        return merge_opaque_avx2<FOG, BLEND, FOG != 1>(in, spans, spanCount, live, colour);
    return merge_opaque_avx2<FOG, BLEND, false>(in, spans, spanCount, live, colour);
}

template <u8 FOG>
GX_AVX2 u32 merge_fog_avx2(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live,
                           u32* colour) {
    // A linear fog whose weights the opaque merges compute as they go; the other merges read them
    // from fog8, filled here.
    const bool fused = FOG && in.fogRows;
    const bool opaque =
        in.mode == GX_BM_NONE || (in.mode == GX_BM_BLEND && (in.blendSrc & 7) == GX_BL_SRCALPHA &&
                                  (in.blendDst & 7) == GX_BL_INVSRCALPHA);
    if (fused && opaque)
        return in.mode == GX_BM_NONE ? merge_opaque_of<2, false>(in, spans, spanCount, live, colour)
                                     : merge_opaque_of<2, true>(in, spans, spanCount, live, colour);
    if (fused) {
        const FogRows& r = *in.fogRows;
        fog_weights_avx2(r.in, r.depth, r.w, r.range, r.count, nullptr, r.fog8);
    }
    if (in.mode == GX_BM_NONE) return merge_opaque_of<FOG, false>(in, spans, spanCount, live, colour);
    if (in.mode != GX_BM_BLEND) return merge_avx2_of<ANY, ANY, ANY, FOG>(in, spans, spanCount, live, colour);
    // The blends the graphics library sets most: transparency, additive, additive with alpha, modulate.
    const u32 factors = static_cast<u32>(in.blendSrc & 7) << 3 | (in.blendDst & 7);
    switch (factors) {
    case GX_BL_SRCALPHA << 3 | GX_BL_INVSRCALPHA:
        return merge_opaque_of<FOG, true>(in, spans, spanCount, live, colour);
    case GX_BL_ONE << 3 | GX_BL_ONE:
        return merge_avx2_of<GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, FOG>(in, spans, spanCount, live, colour);
    case GX_BL_SRCALPHA << 3 | GX_BL_ONE:
        return merge_avx2_of<GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, FOG>(in, spans, spanCount, live, colour);
    case GX_BL_ZERO << 3 | GX_BL_SRCCLR:
        return merge_avx2_of<GX_BM_BLEND, GX_BL_ZERO, GX_BL_SRCCLR, FOG>(in, spans, spanCount, live, colour);
    default:
        return merge_avx2_of<GX_BM_BLEND, ANY, ANY, FOG>(in, spans, spanCount, live, colour);
    }
}

} // namespace

GX_AVX2 u32 merge_avx2(const MergeInputs& in, const Span* spans, u32 spanCount, const u32* live,
                       u32* colour) {
    if (in.format == GX_PF_RGB8_Z24 && (in.keep & 0x00FFFFFFu) == 0x00FFFFFFu)
        return merge_keep_colour_avx2(spans, spanCount, live, colour);
    return in.fog8 ? merge_fog_avx2<1>(in, spans, spanCount, live, colour)
                   : merge_fog_avx2<0>(in, spans, spanCount, live, colour);
}

GX_AVX2 void fog_weights_avx2(const FogInputs& in, const u32* depth, const f32* w, const f32* range,
                              u32 count, f32* ze, s16* fog8) {
    const FogWeights16 fog(FogRows{in, depth, w, range, count, fog8});
    for (u32 i = 0; i < count; i += 8) {
        const __m256 z = fog.distance8(i);
        if (ze) _mm256_store_ps(ze + i, z);
        const __m256i f = fog.linear8(z);
        _mm_store_si128(reinterpret_cast<__m128i*>(fog8 + i),
                        _mm_packs_epi32(_mm256_castsi256_si128(f), _mm256_extracti128_si256(f, 1)));
    }
}

// Sixteen texels a step: a byte shuffle gathers each 128-bit half's four texels by component, a
// permutation puts each component's eight bytes in one 64-bit lane, and the two vectors' lanes are
// paired and widened to sixteen 16-bit values per component.
GX_AVX2 void texel_rows_avx2(const Texel* texels, u32 comps, u32 n, s16 (*rows)[BATCH_PAD]) {
    const __m256i byComponent = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                                 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i pairs = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (u32 i = 0; i < n; i += 16) {
        // Each 64-bit lane q holds component q of eight texels.
        const __m256i a = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(texels + i)), byComponent),
            pairs);
        const __m256i b = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(texels + i + 8)),
                                byComponent),
            pairs);
        const __m256i even = _mm256_unpacklo_epi64(a, b),
                      odd = _mm256_unpackhi_epi64(a, b); // 0 and 2, 1 and 3
        const __m128i comp[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd),
                                 _mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)};
        for (u32 k = 0; k < 4; ++k)
            if (comps & (1u << k))
                _mm256_store_si256(reinterpret_cast<__m256i*>(rows[k] + i), _mm256_cvtepu8_epi16(comp[k]));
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
