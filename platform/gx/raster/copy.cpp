// Display and texture copies out of the embedded frame buffer.

#include "platform/gx/raster/copy.h"

#include "platform/gx/raster/raster_internal.h"
#include "platform/image/yuv.h"
#include "platform/vi/xfb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>

namespace gx::raster {

namespace {

s32 clamp255(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The tile layout of a format the texture copy converts into; null for any other.
const tex::TileLayout* copy_layout(u32 format) {
    const tex::TileLayout* t = tex::tile_layout(format);
    return t && t->copied() ? t : nullptr;
}

u32 luma(s32 r, s32 g, s32 b) {
    return static_cast<u32>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

// Stores one texel of the copy at (x, y) of a destination `across` tiles wide.
void store_texel(u8* dest, const tex::TileLayout& L, u32 format, u32 across, u32 x, u32 y, const s32* c,
                 u32 z) {
    // Tile sides are powers of two: shifts and masks instead of four divisions a texel.
    const u32 sw = static_cast<u32>(__builtin_ctz(L.tileW)), sh = static_cast<u32>(__builtin_ctz(L.tileH));
    u8* tile = dest + (static_cast<size_t>(y >> sh) * across + (x >> sw)) * L.tileBytes;
    const u32 i = ((y & (L.tileH - 1)) << sw) + (x & (L.tileW - 1));
    const u32 r = static_cast<u32>(c[0]), g = static_cast<u32>(c[1]), b = static_cast<u32>(c[2]),
              a = static_cast<u32>(c[3]);
    switch (L.bits_per_texel()) {
    case 4: {
        const u32 v = (format == GX_CTF_R4 ? r : luma(c[0], c[1], c[2])) >> 4;
        u8& byte = tile[i >> 1];
        byte = (i & 1) ? static_cast<u8>((byte & 0xF0) | v) : static_cast<u8>((byte & 0x0F) | (v << 4));
        break;
    }
    case 8: {
        u32 v;
        switch (format) {
        case GX_TF_IA4:
            v = ((a >> 4) << 4) | (luma(c[0], c[1], c[2]) >> 4);
            break;
        case GX_CTF_RA4:
            v = ((a >> 4) << 4) | (r >> 4);
            break;
        case GX_CTF_A8:
            v = a;
            break;
        case GX_CTF_R8:
            v = r;
            break;
        case GX_CTF_G8:
            v = g;
            break;
        case GX_CTF_B8:
            v = b;
            break;
        case GX_TF_Z8:
            v = z >> 16;
            break;
        default:
            v = luma(c[0], c[1], c[2]);
            break;
        }
        tile[i] = static_cast<u8>(v);
        break;
    }
    case 16: {
        u32 v;
        switch (format) {
        case GX_TF_RGB565:
            v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            break;
        case GX_TF_RGB5A3:
            v = a >= 224 ? 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                         : ((a >> 5) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
            break;
        case GX_CTF_RA8:
            v = (a << 8) | r;
            break;
        case GX_CTF_RG8:
            v = (r << 8) | g;
            break;
        case GX_CTF_GB8:
            v = (g << 8) | b;
            break;
        case GX_TF_Z16:
            v = z >> 8;
            break;
        default:
            v = (a << 8) | luma(c[0], c[1], c[2]);
            break;
        }
        tile[2 * i] = static_cast<u8>(v >> 8);
        tile[2 * i + 1] = static_cast<u8>(v);
        break;
    }
    default:
        if (format == GX_TF_Z24X8) {
            tile[2 * i] = 0;
            tile[2 * i + 1] = static_cast<u8>(z >> 16);
            tile[32 + 2 * i] = static_cast<u8>(z >> 8);
            tile[32 + 2 * i + 1] = static_cast<u8>(z);
        } else {
            tile[2 * i] = static_cast<u8>(a);
            tile[2 * i + 1] = static_cast<u8>(r);
            tile[32 + 2 * i] = static_cast<u8>(g);
            tile[32 + 2 * i + 1] = static_cast<u8>(b);
        }
        break;
    }
}

} // namespace

u32 display_copy_lines(u32 srcHeight, u32 yScale) {
    if (srcHeight == 0 || yScale == 0) return 0;
    if (yScale == 256) return srcHeight;
    return static_cast<u32>((static_cast<u64>(srcHeight - 1) * 256) / yScale + 1);
}

namespace {

// One output line of a display copy from three source rows (the line above, the line, the line
// below), the plain way: per channel, the filter, the gamma table, then the YUV conversion.
void copy_line_reference(const u32* prev, const u32* cur, const u32* next, u32 width, const s32 w[3],
                         const u8* gammaTable, u8* out) {
    u8 row[EFB_WIDTH * 3]; // one filtered, gamma-corrected line in RGB
    for (u32 x = 0; x < width; ++x)
        for (u32 ch = 0; ch < 3; ++ch) {
            const s32 sh = static_cast<s32>(8 * ch);
            const s32 v = (static_cast<s32>((prev[x] >> sh) & 0xFF) * w[0] +
                           static_cast<s32>((cur[x] >> sh) & 0xFF) * w[1] +
                           static_cast<s32>((next[x] >> sh) & 0xFF) * w[2] + 32) >>
                          6;
            row[3 * x + ch] = gammaTable[clamp255(v)];
        }
    platform::rgb_to_yuv422(row, width, 1, out, width * 2 + 4);
}

// The same line eight pixels (four YUV pairs) a step, for the common case: gamma 1.0 and filter
// weights that sum to at most 256, so every product and sum fits 16-bit lanes. For 0-255 inputs
// the conversion's results lie in 16-235 (Y) and 16-240 (U, V), so its clamps never act, and the
// chroma mean rounding up is the unsigned average. Bit for bit the reference's results.
void copy_line_fast(const u32* prev, const u32* cur, const u32* next, u32 width, const s32 w[3], u8* out) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128i wp = _mm_set1_epi16(static_cast<short>(w[0]));
    const __m128i wc = _mm_set1_epi16(static_cast<short>(w[1]));
    const __m128i wn = _mm_set1_epi16(static_cast<short>(w[2]));
    const __m128i round6 = _mm_set1_epi16(32), max255 = _mm_set1_epi16(255);
    const bool filtered = w[0] != 0 || w[2] != 0 || w[1] != 64;
    // Channel `shift` of eight pixels as 16-bit lanes.
    auto channel = [&](const u32* p, int shift) {
        const __m128i a = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), shift), mask);
        const __m128i b = _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), shift), mask);
        return _mm_packs_epi32(a, b);
    };
    auto filter = [&](u32 x, int shift) {
        const __m128i c = channel(cur + x, shift);
        if (!filtered) return c;
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(channel(prev + x, shift), wp), _mm_mullo_epi16(c, wc));
        v = _mm_add_epi16(_mm_add_epi16(v, _mm_mullo_epi16(channel(next + x, shift), wn)), round6);
        return _mm_min_epi16(_mm_srli_epi16(v, 6), max255);
    };
    const __m128i k66 = _mm_set1_epi16(66), k129 = _mm_set1_epi16(129), k25 = _mm_set1_epi16(25);
    const __m128i km38 = _mm_set1_epi16(-38), km74 = _mm_set1_epi16(-74), k112 = _mm_set1_epi16(112);
    const __m128i km94 = _mm_set1_epi16(-94), km18 = _mm_set1_epi16(-18);
    const __m128i k128 = _mm_set1_epi16(128), k16 = _mm_set1_epi16(16);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    u32 x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i r = filter(x, 0), g = filter(x, 8), b = filter(x, 16);
        // Y = ((66 r + 129 g + 25 b + 128) >> 8) + 16: at most 56228, unsigned 16-bit.
        __m128i y = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, k66), _mm_mullo_epi16(g, k129)),
                                  _mm_add_epi16(_mm_mullo_epi16(b, k25), k128));
        y = _mm_add_epi16(_mm_srli_epi16(y, 8), k16);
        // U and V lie within +-28688 before the shift: signed 16-bit, arithmetic shift.
        __m128i u = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, km38), _mm_mullo_epi16(g, km74)),
                                  _mm_add_epi16(_mm_mullo_epi16(b, k112), k128));
        u = _mm_add_epi16(_mm_srai_epi16(u, 8), k128);
        __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, k112), _mm_mullo_epi16(g, km94)),
                                  _mm_add_epi16(_mm_mullo_epi16(b, km18), k128));
        v = _mm_add_epi16(_mm_srai_epi16(v, 8), k128);
        // Pairs: Y0 U Y1 V, the chroma the mean of the pair's rounded up.
        const __m128i uAvg = _mm_avg_epu16(_mm_and_si128(u, low16), _mm_srli_epi32(u, 16));
        const __m128i vAvg = _mm_avg_epu16(_mm_and_si128(v, low16), _mm_srli_epi32(v, 16));
        const __m128i pairs = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(y, low16), _mm_slli_epi32(uAvg, 8)),
            _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(y, 16), 16), _mm_slli_epi32(vAvg, 24)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 2), pairs);
    }
    if (x < width) {
        static const u8 identity[256] = {
#define ROW(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7, n + 8, n + 9, n + 10, n + 11, n + 12, n + 13, n + 14, n + 15
            ROW(0), ROW(16), ROW(32), ROW(48), ROW(64), ROW(80), ROW(96), ROW(112),
            ROW(128), ROW(144), ROW(160), ROW(176), ROW(192), ROW(208), ROW(224), ROW(240)
#undef ROW
        };
        copy_line_reference(prev + x, cur + x, next + x, width - x, w, identity, out + x * 2);
    }
}

bool display_copy_fits(const DisplayCopy& cp, size_t destBytes) {
    if (cp.srcWidth == 0 || cp.srcHeight == 0 || cp.yScale == 0 || cp.yScale > 0x1FF) return false;
    if (cp.srcLeft + cp.srcWidth > EFB_WIDTH || cp.srcTop + cp.srcHeight > EFB_HEIGHT) return false;
    if ((cp.dstStride & 1) || cp.dstStride < cp.srcWidth) return false;
    const u32 lines = cp.lines ? cp.lines : display_copy_lines(cp.srcHeight, cp.yScale);
    return static_cast<u64>(cp.dstStride) * 2 * lines <= destBytes;
}

// The display copy over `colour`, the frame buffer's colour plane (EFB_WIDTH pixels a row), which
// `display_copy_fits` has accepted for `dest`.
void copy_display_rows(const u32* colour, const DisplayCopy& cp, u8* dest, bool reference) {
    const u32 lines = cp.lines ? cp.lines : display_copy_lines(cp.srcHeight, cp.yScale);
    u8 gammaTable[256];
    const f64 gamma = cp.gamma == GX_GM_1_7 ? 1.7 : cp.gamma == GX_GM_2_2 ? 2.2 : 1.0;
    for (u32 i = 0; i < 256; ++i)
        gammaTable[i] = static_cast<u8>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));

    // The filter's seven taps fall on the line above (two), the line (three) and the line below (two).
    s32 w[3] = {0, 64, 0};
    if (cp.vfilterEnable) {
        w[0] = cp.vfilter[0] + cp.vfilter[1];
        w[1] = cp.vfilter[2] + cp.vfilter[3] + cp.vfilter[4];
        w[2] = cp.vfilter[5] + cp.vfilter[6];
    }
    const bool fast = !reference && gamma == 1.0 && w[0] + w[1] + w[2] <= 256;

    auto source_row = [&](s32 rel) -> const u32* {
        const s32 last = static_cast<s32>(cp.srcHeight) - 1;
        if (rel < 0 && (cp.clampMode & GX_CLAMP_TOP)) rel = 0;
        if (rel > last && (cp.clampMode & GX_CLAMP_BOTTOM)) rel = last;
        const s32 abs = std::clamp<s32>(static_cast<s32>(cp.srcTop) + rel, 0, EFB_HEIGHT - 1);
        return colour + static_cast<size_t>(abs) * EFB_WIDTH + cp.srcLeft;
    };

    for (u32 j = 0; j < lines; ++j) {
        const s32 rel = std::min<s32>(static_cast<s32>((static_cast<u64>(j) * cp.yScale) >> 8),
                                      static_cast<s32>(cp.srcHeight) - 1);
        u8* out = dest + static_cast<size_t>(j) * cp.dstStride * 2;
        if (fast)
            copy_line_fast(source_row(rel - 1), source_row(rel), source_row(rel + 1), cp.srcWidth, w, out);
        else
            copy_line_reference(source_row(rel - 1), source_row(rel), source_row(rel + 1), cp.srcWidth, w,
                                gammaTable, out);
    }
}

// A display copy whose conversion waits until the video presents its buffer: the frame buffer's
// colour rows it reads, taken when the copy was made.
class DeferredDisplayCopy final : public platform::XfbProducer {
public:
    void take(const Efb& efb, const DisplayCopy& cp) {
        m_copy = cp;
        m_colour.resize(static_cast<size_t>(EFB_WIDTH) * EFB_HEIGHT);
        // The rows the copy reads: its source and one row either side for the filter.
        const u32 first = cp.srcTop > 0 ? cp.srcTop - 1 : 0;
        const u32 end = std::min<u32>(cp.srcTop + cp.srcHeight + 1, EFB_HEIGHT);
        std::memcpy(m_colour.data() + static_cast<size_t>(first) * EFB_WIDTH, efb.colour_row(first),
                    static_cast<size_t>(end - first) * EFB_WIDTH * sizeof(u32));
    }
    void write(u8* dest, size_t) override { copy_display_rows(m_colour.data(), m_copy, dest, false); }

private:
    DisplayCopy m_copy;
    std::vector<u32> m_colour;
};

} // namespace

bool copy_display(const Efb& efb, const DisplayCopy& cp, u8* dest, size_t destBytes) {
    if (!dest || !display_copy_fits(cp, destBytes)) return false;
    copy_display_rows(efb.colour_row(0), cp, dest, false);
    return true;
}

bool copy_display_reference(const Efb& efb, const DisplayCopy& cp, u8* dest, size_t destBytes) {
    if (!dest || !display_copy_fits(cp, destBytes)) return false;
    copy_display_rows(efb.colour_row(0), cp, dest, true);
    return true;
}

bool display_copy_accepted(const DisplayCopy& cp, const u8* dest, size_t destBytes) {
    return dest && display_copy_fits(cp, destBytes);
}

bool copy_display_deferred(const Efb& efb, const DisplayCopy& cp, u8* dest, size_t destBytes) {
    if (!dest || !display_copy_fits(cp, destBytes)) return false;
    auto* pending = static_cast<DeferredDisplayCopy*>(platform::xfb_take(dest));
    if (!pending) pending = new DeferredDisplayCopy;
    pending->take(efb, cp);
    platform::xfb_defer(dest, destBytes, pending);
    return true;
}

bool texture_copy_size(const TextureCopy& cp, u32& width, u32& height, u32& bytes) {
    const tex::TileLayout* L = copy_layout(cp.format);
    if (!L || cp.srcWidth == 0 || cp.srcHeight == 0) return false;
    width = cp.mipmap ? std::max(1u, cp.srcWidth / 2) : cp.srcWidth;
    height = cp.mipmap ? std::max(1u, cp.srcHeight / 2) : cp.srcHeight;
    if (width > tex::MAX_SIDE || height > tex::MAX_SIDE) return false;
    const u32 across = (width + L->tileW - 1) / L->tileW, down = (height + L->tileH - 1) / L->tileH;
    bytes = across * down * L->tileBytes;
    return true;
}

bool copy_texture(const Efb& efb, const TextureCopy& cp, u8* dest, size_t destBytes) {
    u32 w, h, bytes;
    if (!dest || !texture_copy_size(cp, w, h, bytes) || bytes > destBytes) return false;
    if (cp.srcLeft + cp.srcWidth > EFB_WIDTH || cp.srcTop + cp.srcHeight > EFB_HEIGHT) return false;
    const tex::TileLayout* L = copy_layout(cp.format);
    if (!L) return false;
    const u32 across = (w + L->tileW - 1) / L->tileW;
    std::fill(dest, dest + bytes, 0);
    const bool alpha = efb.has_alpha();
    // Only the depth formats store depth; the others need not sum it.
    const bool depth = cp.format == GX_TF_Z8 || cp.format == GX_TF_Z16 || cp.format == GX_TF_Z24X8;
    // A texel is one pixel, or the rounded mean of a 2 x 2 box (sums of non-negative values: a shift
    // divides them as the division did).
    const u32 n = cp.mipmap ? 2 : 1, shift = cp.mipmap ? 2 : 0;
    const s32 round = cp.mipmap ? 2 : 0;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            s32 c[4] = {0, 0, 0, 0};
            u64 z = 0;
            for (u32 dy = 0; dy < n; ++dy)
                for (u32 dx = 0; dx < n; ++dx) {
                    const u32 sx = std::min(cp.srcLeft + x * n + dx, cp.srcLeft + cp.srcWidth - 1);
                    const u32 sy = std::min(cp.srcTop + y * n + dy, cp.srcTop + cp.srcHeight - 1);
                    const Texel t = efb.colour(sx, sy);
                    c[0] += static_cast<s32>(tex::texel_r(t));
                    c[1] += static_cast<s32>(tex::texel_g(t));
                    c[2] += static_cast<s32>(tex::texel_b(t));
                    c[3] += alpha ? static_cast<s32>(tex::texel_a(t)) : 255;
                    if (depth) z += efb.depth(sx, sy);
                }
            for (s32& v : c)
                v = (v + round) >> shift;
            store_texel(dest, *L, cp.format, across, x, y, c, static_cast<u32>(z >> shift));
        }
    return true;
}

} // namespace gx::raster
