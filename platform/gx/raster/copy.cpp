// Display and texture copies out of the embedded frame buffer.

#include "platform/gx/raster/copy.h"

#include "platform/gx/raster/raster_internal.h"
#include "platform/image/yuv.h"

#include <algorithm>
#include <cmath>

namespace gx::raster {

namespace {

s32 clamp255(s32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Tile geometry of a copy destination format: texels across and down, bits per texel.
struct CopyLayout {
    u32 tileW = 0, tileH = 0, bits = 0;
};

bool copy_layout(u32 format, CopyLayout& out) {
    switch (format) {
    case GX_TF_I4:
    case GX_CTF_R4:
        out = {8, 8, 4};
        return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_CTF_RA4:
    case GX_CTF_A8:
    case GX_CTF_R8:
    case GX_CTF_G8:
    case GX_CTF_B8:
    case GX_TF_Z8:
        out = {8, 4, 8};
        return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_CTF_RA8:
    case GX_CTF_RG8:
    case GX_CTF_GB8:
    case GX_TF_Z16:
        out = {4, 4, 16};
        return true;
    case GX_TF_RGBA8:
    case GX_TF_Z24X8:
        out = {4, 4, 32};
        return true;
    default:
        return false;
    }
}

u32 luma(s32 r, s32 g, s32 b) {
    return static_cast<u32>((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

// Stores one texel of the copy at (x, y) of a destination `across` tiles wide.
void store_texel(u8* dest, const CopyLayout& L, u32 format, u32 across, u32 x, u32 y, const s32* c, u32 z) {
    const u32 tileBytes = L.bits == 32 ? 64 : 32;
    u8* tile = dest + (static_cast<size_t>(y / L.tileH) * across + x / L.tileW) * tileBytes;
    const u32 i = (y % L.tileH) * L.tileW + (x % L.tileW);
    const u32 r = static_cast<u32>(c[0]), g = static_cast<u32>(c[1]), b = static_cast<u32>(c[2]),
              a = static_cast<u32>(c[3]);
    switch (L.bits) {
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

bool copy_display(const Efb& efb, const DisplayCopy& cp, u8* dest, size_t destBytes) {
    if (!dest || cp.srcWidth == 0 || cp.srcHeight == 0 || cp.yScale == 0 || cp.yScale > 0x1FF) return false;
    if (cp.srcLeft + cp.srcWidth > EFB_WIDTH || cp.srcTop + cp.srcHeight > EFB_HEIGHT) return false;
    if ((cp.dstStride & 1) || cp.dstStride < cp.srcWidth) return false;
    const u32 lines = cp.lines ? cp.lines : display_copy_lines(cp.srcHeight, cp.yScale);
    if (static_cast<u64>(cp.dstStride) * 2 * lines > destBytes) return false;

    u8 gammaTable[256];
    const f64 gamma = cp.gamma == GX_GM_1_7 ? 1.7 : cp.gamma == GX_GM_2_2 ? 2.2 : 1.0;
    for (u32 i = 0; i < 256; ++i)
        gammaTable[i] = static_cast<u8>(std::lround(255.0 * std::pow(i / 255.0, 1.0 / gamma)));

    // The filter's seven taps fall on the line above (two), the line (three) and the line below (two).
    s32 wPrev = 0, wCur = 64, wNext = 0;
    if (cp.vfilterEnable) {
        wPrev = cp.vfilter[0] + cp.vfilter[1];
        wCur = cp.vfilter[2] + cp.vfilter[3] + cp.vfilter[4];
        wNext = cp.vfilter[5] + cp.vfilter[6];
    }

    auto source_row = [&](s32 rel) -> u32 {
        const s32 last = static_cast<s32>(cp.srcHeight) - 1;
        if (rel < 0 && (cp.clampMode & GX_CLAMP_TOP)) rel = 0;
        if (rel > last && (cp.clampMode & GX_CLAMP_BOTTOM)) rel = last;
        const s32 abs = static_cast<s32>(cp.srcTop) + rel;
        return static_cast<u32>(std::clamp<s32>(abs, 0, EFB_HEIGHT - 1));
    };

    u8 row[EFB_WIDTH * 3]; // one filtered, gamma-corrected line in RGB
    for (u32 j = 0; j < lines; ++j) {
        const s32 rel = std::min<s32>(static_cast<s32>((static_cast<u64>(j) * cp.yScale) >> 8),
                                      static_cast<s32>(cp.srcHeight) - 1);
        const u32* prev = efb.colour_row(source_row(rel - 1)) + cp.srcLeft;
        const u32* cur = efb.colour_row(source_row(rel)) + cp.srcLeft;
        const u32* next = efb.colour_row(source_row(rel + 1)) + cp.srcLeft;
        for (u32 x = 0; x < cp.srcWidth; ++x)
            for (u32 ch = 0; ch < 3; ++ch) {
                const s32 sh = static_cast<s32>(8 * ch);
                const s32 v = (static_cast<s32>((prev[x] >> sh) & 0xFF) * wPrev +
                               static_cast<s32>((cur[x] >> sh) & 0xFF) * wCur +
                               static_cast<s32>((next[x] >> sh) & 0xFF) * wNext + 32) >>
                              6;
                row[3 * x + ch] = gammaTable[clamp255(v)];
            }
        platform::rgb_to_yuv422(row, cp.srcWidth, 1, dest + static_cast<size_t>(j) * cp.dstStride * 2,
                                cp.dstStride * 2);
    }
    return true;
}

bool texture_copy_size(const TextureCopy& cp, u32& width, u32& height, u32& bytes) {
    CopyLayout L;
    if (!copy_layout(cp.format, L) || cp.srcWidth == 0 || cp.srcHeight == 0) return false;
    width = cp.mipmap ? std::max(1u, cp.srcWidth / 2) : cp.srcWidth;
    height = cp.mipmap ? std::max(1u, cp.srcHeight / 2) : cp.srcHeight;
    if (width > tex::MAX_SIDE || height > tex::MAX_SIDE) return false;
    const u32 across = (width + L.tileW - 1) / L.tileW, down = (height + L.tileH - 1) / L.tileH;
    bytes = across * down * (L.bits == 32 ? 64 : 32);
    return true;
}

bool copy_texture(const Efb& efb, const TextureCopy& cp, u8* dest, size_t destBytes) {
    u32 w, h, bytes;
    if (!dest || !texture_copy_size(cp, w, h, bytes) || bytes > destBytes) return false;
    if (cp.srcLeft + cp.srcWidth > EFB_WIDTH || cp.srcTop + cp.srcHeight > EFB_HEIGHT) return false;
    CopyLayout L;
    if (!copy_layout(cp.format, L)) return false;
    const u32 across = (w + L.tileW - 1) / L.tileW;
    std::fill(dest, dest + bytes, 0);
    const bool alpha = efb.has_alpha();
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            s32 c[4] = {0, 0, 0, 0};
            u64 z = 0;
            const u32 n = cp.mipmap ? 2 : 1;
            for (u32 dy = 0; dy < n; ++dy)
                for (u32 dx = 0; dx < n; ++dx) {
                    const u32 sx = std::min(cp.srcLeft + x * n + dx, cp.srcLeft + cp.srcWidth - 1);
                    const u32 sy = std::min(cp.srcTop + y * n + dy, cp.srcTop + cp.srcHeight - 1);
                    const Texel t = efb.colour(sx, sy);
                    c[0] += static_cast<s32>(tex::texel_r(t));
                    c[1] += static_cast<s32>(tex::texel_g(t));
                    c[2] += static_cast<s32>(tex::texel_b(t));
                    c[3] += alpha ? static_cast<s32>(tex::texel_a(t)) : 255;
                    z += efb.depth(sx, sy);
                }
            const s32 count = static_cast<s32>(n * n);
            for (s32& v : c)
                v = (v + count / 2) / count;
            store_texel(dest, L, cp.format, across, x, y, c, static_cast<u32>(z / (n * n)));
        }
    return true;
}

} // namespace gx::raster
