// BT.601 studio-range conversions in 8.8 fixed point.
#include "platform/image/yuv.h"

#include <emmintrin.h>

namespace platform {
namespace {

u8 clamp8(int v) {
    return u8(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

// The weights are scaled by 256, and 128 rounds to nearest. White gives 220 * 255 + 128 = 56228,
// shifted 219, plus 16 = 235; black gives 16. The chroma weights sum to zero, so any grey has U =
// V = 128.
Yuv yuv_from_rgb(u8 r, u8 g, u8 b) {
    int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
    int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    return Yuv{clamp8(y), clamp8(u), clamp8(v)};
}

// Stretches luma 16..235 back to 0..255: Y = 235 gives (298 * 219 + 128) >> 8 = 255. Input outside
// the studio range needs the clamp: Y = 255 with neutral chroma reaches 278.
void rgb_from_yuv(u8 y, u8 u, u8 v, u8 rgb[3]) {
    int c = 298 * (int(y) - 16);
    int d = int(u) - 128;
    int e = int(v) - 128;
    rgb[0] = clamp8((c + 409 * e + 128) >> 8);
    rgb[1] = clamp8((c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = clamp8((c + 516 * d + 128) >> 8);
}

// Four bytes hold two pixels as Y0 U Y1 V, both sharing one U and V. With an odd width the last
// group is still four bytes, and its second luma is ignored. Input rows may be padded up to the
// stride; output rows are packed.
void yuv422_to_rgb_reference(const u8* yuv, u32 width, u32 height, u32 strideBytes, u8* rgb) {
    for (u32 row = 0; row < height; ++row) {
        const u8* in = yuv + size_t(row) * strideBytes;
        u8* out = rgb + size_t(row) * width * 3;
        for (u32 x = 0; x < width; x += 2, in += 4) {
            rgb_from_yuv(in[0], in[1], in[3], out + size_t(x) * 3);
            if (x + 1 < width) rgb_from_yuv(in[2], in[1], in[3], out + size_t(x + 1) * 3);
        }
    }
}

void rgb_to_yuv422(const u8* rgb, u32 width, u32 height, u8* yuv, u32 strideBytes) {
    for (u32 row = 0; row < height; ++row) {
        const u8* in = rgb + size_t(row) * width * 3;
        u8* out = yuv + size_t(row) * strideBytes;
        for (u32 x = 0; x < width; x += 2, out += 4) {
            const u8* p0 = in + size_t(x) * 3;
            // In an odd width the last pixel is paired with itself, so its chroma is unchanged by
            // the averaging and its luma fills both places.
            const u8* p1 = x + 1 < width ? p0 + 3 : p0;
            Yuv a = yuv_from_rgb(p0[0], p0[1], p0[2]);
            Yuv b = yuv_from_rgb(p1[0], p1[1], p1[2]);
            out[0] = a.y;
            // The added 1 rounds halves up: 100 and 101 give 101.
            out[1] = u8((a.u + b.u + 1) / 2);
            out[2] = b.y;
            out[3] = u8((a.v + b.v + 1) / 2);
        }
    }
}

namespace {

// Eight pixels (four pairs) a step: each pixel's channel is one 16-bit multiply-add over (Y - 16,
// chroma) pairs, the 32-bit sums shifted and saturated to bytes, which is the reference's clamp.
void yuv422_row_to_rgb_fast(const u8* in, u32 width, u8* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_setr_epi16(16, 128, 16, 128, 16, 128, 16, 128);
    const __m128i kR = _mm_setr_epi16(298, 409, 298, 409, 298, 409, 298, 409);
    const __m128i kB = _mm_setr_epi16(298, 516, 298, 516, 298, 516, 298, 516);
    // Green needs three products but a multiply-add sums only two, so it is split: luma with U
    // here, V alone below. The zero luma weight in `kGv` keeps luma from counting twice.
    const __m128i kGu = _mm_setr_epi16(298, -100, 298, -100, 298, -100, 298, -100);
    const __m128i kGv = _mm_setr_epi16(0, -208, 0, -208, 0, -208, 0, -208);
    const __m128i round = _mm_set1_epi32(128);
    u32 x = 0;
    // Eight pixels are exactly the 16 bytes loaded, so the load never reaches past the row.
    for (; x + 8 <= width; x += 8) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 2));
        __m128i channel[3][2];
        for (int half = 0; half < 2; ++half) {
            // Y0 U Y1 V Y2 U' Y3 V' as 16-bit lanes.
            const __m128i p = half ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
            // Repeats the chroma for both pixels of a pair: Y0 U Y1 V becomes Y0 V Y1 V here and
            // Y0 U Y1 U below, ready for the multiply-add.
            const __m128i yv = _mm_sub_epi16(
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(3, 2, 3, 0)), _MM_SHUFFLE(3, 2, 3, 0)), bias);
            const __m128i yu = _mm_sub_epi16(
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, _MM_SHUFFLE(1, 2, 1, 0)), _MM_SHUFFLE(1, 2, 1, 0)), bias);
            const __m128i r = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yv, kR), round), 8);
            const __m128i g = _mm_srai_epi32(
                _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(yu, kGu), _mm_madd_epi16(yv, kGv)), round), 8);
            const __m128i b = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(yu, kB), round), 8);
            channel[0][half] = r;
            channel[1][half] = g;
            channel[2][half] = b;
        }
        alignas(16) u8 planes[3][16];
        for (int c = 0; c < 3; ++c) {
            // Two saturating packs do the work of `clamp8`: 278 becomes 255 and -20 becomes 0.
            // Only the low eight bytes are used afterwards, so the second pack takes the same
            // words twice.
            const __m128i words = _mm_packs_epi32(channel[c][0], channel[c][1]);
            _mm_store_si128(reinterpret_cast<__m128i*>(planes[c]), _mm_packus_epi16(words, words));
        }
        u8* o = out + size_t(x) * 3;
        for (int k = 0; k < 8; ++k) {
            o[3 * k] = planes[0][k];
            o[3 * k + 1] = planes[1][k];
            o[3 * k + 2] = planes[2][k];
        }
    }
    // The last 0 to 7 pixels go through the reference: width 13 is 8 fast and 5 here. `x` is a
    // multiple of 8, so this starts on a pair boundary, and with a single row the stride of 0 has
    // no effect.
    if (x < width) yuv422_to_rgb_reference(in + x * 2, width - x, 1, 0, out + size_t(x) * 3);
}

} // namespace

// Rows are converted one at a time, so padding between them is never taken for pixels.
void yuv422_to_rgb(const u8* yuv, u32 width, u32 height, u32 strideBytes, u8* rgb) {
    for (u32 row = 0; row < height; ++row)
        yuv422_row_to_rgb_fast(yuv + size_t(row) * strideBytes, width, rgb + size_t(row) * width * 3);
}

} // namespace platform
