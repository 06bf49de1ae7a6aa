// Tiled texture writers. Each format's tile (texels across, down, bytes) comes from the tile table of
// platform/gx/texture; a function per format stores the texels of one tile, and the walk over tiles is
// shared.

#include "tools/texture/texture_writer.h"

#include "platform/bytes.h"
#include "platform/gx/texture/texture.h"

#include <algorithm>
#include <cstring>

namespace tools::texture {

using namespace gx::tex;

namespace {

// Texel (x, y) of the image, clamped to its edge (tiles past the image repeat the border texels).
const u8* at(const u8* rgba, u32 w, u32 h, u32 x, u32 y) {
    // Subtracting 1 needs a nonzero width and height; the callers that go through walk_tiles get
    // that from its early return.
    x = std::min(x, w - 1);
    y = std::min(y, h - 1);
    return rgba + 4 * (static_cast<size_t>(y) * w + x);
}

template <typename Fn> std::vector<u8> walk_tiles(u32 format, u32 w, u32 h, Fn store) {
    const TileLayout* layout = texture_layout(format);
    // An unknown format or an empty image gives an empty vector, which encode_mipmapped takes as
    // failure.
    if (!layout || w == 0 || h == 0) return {};
    const TileLayout& t = *layout;
    const u32 across = (w + t.tileW - 1) / t.tileW, down = (h + t.tileH - 1) / t.tileH;
    // Partial tiles count as whole ones: a 10x10 image in 8x8 tiles takes 2x2 tiles. The zero fill
    // matters, because the 4-bit formats OR two texels into each byte.
    std::vector<u8> out(static_cast<size_t>(across) * down * t.tileBytes, 0);
    u8* p = out.data();
    for (u32 ty = 0; ty < down; ++ty)
        for (u32 tx = 0; tx < across; ++tx, p += t.tileBytes)
            store(p, tx * t.tileW, ty * t.tileH, t);
    return out;
}

// Squared distance over red, green and blue; alpha is left out. The maximum, 195075, fits easily.
u32 dist2(const u8* a, const u8* b) {
    u32 d = 0;
    for (int i = 0; i < 3; ++i) {
        const int e = int(a[i]) - int(b[i]);
        d += static_cast<u32>(e * e);
    }
    return d;
}

// Brings a stored endpoint back to 8 bits a channel, so that indices are chosen against the
// rounded colours and not the source ones.
void expand565(u16 v, u8* c) {
    c[0] = static_cast<u8>(expand5(v >> 11));
    c[1] = static_cast<u8>(expand6((v >> 5) & 0x3F));
    c[2] = static_cast<u8>(expand5(v & 0x1F));
    c[3] = 255;
}

// One 4x4 block of CMPR: endpoints are the two block colours farthest apart, each index the nearest
// palette colour. A block with a transparent texel uses the three-colour palette (c0 <= c1).
void cmpr_block(u8* out, const u8* rgba, u32 w, u32 h, u32 x0, u32 y0) {
    const u8* px[16];
    bool transparent = false;
    for (u32 i = 0; i < 16; ++i) {
        px[i] = at(rgba, w, h, x0 + (i & 3), y0 + (i >> 2));
        if (px[i][3] < 128) transparent = true;
    }
    u32 best = 0, ia = 0, ib = 0;
    bool any = false;
    // j starts at i so that a block with a single opaque texel still yields a pair. The flag is
    // needed because such a pair has distance 0, which would never beat the initial best.
    for (u32 i = 0; i < 16; ++i)
        for (u32 j = i; j < 16; ++j) {
            if (px[i][3] < 128 || px[j][3] < 128) continue;
            const u32 d = dist2(px[i], px[j]);
            if (!any || d > best) best = d, ia = i, ib = j, any = true;
        }
    u16 c0 = any ? to_rgb565(px[ia]) : 0, c1 = any ? to_rgb565(px[ib]) : 0;
    // The order of the endpoints selects the palette: c0 > c1 means four colours, otherwise three
    // plus transparent. Swapping changes the mode without changing the colours.
    if (transparent ? c0 > c1 : c0 < c1) std::swap(c0, c1);
    u8 pal[4][4];
    expand565(c0, pal[0]);
    expand565(c1, pal[1]);
    // An opaque block whose endpoints round to the same value also ends up with three colours.
    // Index 3 would then be transparent, so the search below must stop before it, and pal[3] stays
    // unset.
    const int n = (!transparent && c0 > c1) ? 4 : 3;
    for (int ch = 0; ch < 3; ++ch) {
        if (n == 4) {
            pal[2][ch] = static_cast<u8>((2 * pal[0][ch] + pal[1][ch]) / 3);
            pal[3][ch] = static_cast<u8>((pal[0][ch] + 2 * pal[1][ch]) / 3);
        } else {
            pal[2][ch] = static_cast<u8>((pal[0][ch] + pal[1][ch]) / 2);
        }
    }
    store_be_u16(out, c0);
    store_be_u16(out + 2, c1);
    for (u32 y = 0; y < 4; ++y) {
        u8 row = 0;
        for (u32 x = 0; x < 4; ++x) {
            const u8* p = px[y * 4 + x];
            u32 index = 3;
            if (!(transparent && p[3] < 128)) {
                u32 bd = ~0u;
                for (int k = 0; k < n; ++k) {
                    const u32 d = dist2(p, pal[k]);
                    if (d < bd) bd = d, index = static_cast<u32>(k);
                }
            }
            // The leftmost texel takes the top two bits: x = 0 shifts by 6, x = 3 by 0.
            row = static_cast<u8>(row | (index << (6 - 2 * x)));
        }
        out[4 + y] = row;
    }
}

} // namespace

u8 luma(const u8* c) {
    // The weights add up to 1000 and the 500 rounds to nearest, so white gives exactly 255 and the
    // cast cannot overflow.
    return static_cast<u8>((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
}

u16 to_rgb565(const u8* c) {
    return static_cast<u16>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

u16 to_rgb5a3(const u8* c) {
    // The top bit marks an opaque texel with 5 bits a channel. Any alpha below 255 clears it and
    // leaves 3 bits of alpha and 4 per colour: alpha 128 is stored as 4 in bits 12-14.
    if (c[3] == 255) return static_cast<u16>(0x8000 | ((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
    return static_cast<u16>(((c[3] >> 5) << 12) | ((c[0] >> 4) << 8) | ((c[1] >> 4) << 4) | (c[2] >> 4));
}

u16 to_ia8(const u8* c) {
    return static_cast<u16>((c[3] << 8) | luma(c));
}

u32 tiled_level_bytes(u32 format, u32 width, u32 height) {
    const TileLayout* t = texture_layout(format);
    if (!t || width == 0 || height == 0) return 0;
    // Rounds up to whole tiles as walk_tiles does; the two must agree for this to match the size
    // encode_level returns.
    return ((width + t->tileW - 1) / t->tileW) * ((height + t->tileH - 1) / t->tileH) * t->tileBytes;
}

std::vector<u8> encode_level(u32 format, u32 w, u32 h, const u8* rgba) {
    // Maps i, counted row by row within a tile, to its image texel: in a tile 8 wide, i = 10 is
    // column 2 of row 1.
    auto texel = [&](u32 x0, u32 y0, const TileLayout& t, u32 i) {
        return at(rgba, w, h, x0 + i % t.tileW, y0 + i / t.tileW);
    };
    switch (format) {
    case GX_TF_I4:
        // Two texels share a byte, the even one in the high half.
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 64; ++i)
                p[i >> 1] |= static_cast<u8>((luma(texel(x0, y0, t, i)) >> 4) << ((i & 1) ? 0 : 4));
        });
    case GX_TF_I8:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 32; ++i)
                p[i] = luma(texel(x0, y0, t, i));
        });
    case GX_TF_IA4:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 32; ++i) {
                const u8* c = texel(x0, y0, t, i);
                p[i] = static_cast<u8>(((c[3] >> 4) << 4) | (luma(c) >> 4));
            }
        });
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 16; ++i) {
                const u8* c = texel(x0, y0, t, i);
                store_be_u16(p + 2 * i, format == GX_TF_IA8      ? to_ia8(c)
                                        : format == GX_TF_RGB565 ? to_rgb565(c)
                                                                 : to_rgb5a3(c));
            }
        });
    case GX_TF_RGBA8:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 16; ++i) {
                const u8* c = texel(x0, y0, t, i);
                // The 64-byte tile is split in two: alpha and red pairs fill the first 32 bytes,
                // green and blue pairs the second.
                p[2 * i] = c[3];
                p[2 * i + 1] = c[0];
                p[32 + 2 * i] = c[1];
                p[32 + 2 * i + 1] = c[2];
            }
        });
    case GX_TF_CMPR:
        // An 8x8 tile holds four 4x4 blocks of 8 bytes, ordered top left, top right, bottom left,
        // bottom right.
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout&) {
            for (u32 b = 0; b < 4; ++b)
                cmpr_block(p + 8 * b, rgba, w, h, x0 + (b & 1) * 4, y0 + (b >> 1) * 4);
        });
    default:
        return {};
    }
}

std::vector<u8> encode_indices(u32 format, u32 w, u32 h, const u16* indices) {
    auto index = [&](u32 x0, u32 y0, const TileLayout& t, u32 i) {
        // Texels past the edge repeat the border index, as encode_level does with colours.
        const u32 x = std::min(x0 + i % t.tileW, w - 1), y = std::min(y0 + i / t.tileW, h - 1);
        return indices[static_cast<size_t>(y) * w + x];
    };
    switch (format) {
    case GX_TF_C4:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            // Only the low four bits are kept, so index 17 is stored as 1.
            for (u32 i = 0; i < 64; ++i)
                p[i >> 1] |= static_cast<u8>((index(x0, y0, t, i) & 0xF) << ((i & 1) ? 0 : 4));
        });
    case GX_TF_C8:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 32; ++i)
                p[i] = static_cast<u8>(index(x0, y0, t, i));
        });
    case GX_TF_C14X2:
        return walk_tiles(format, w, h, [&](u8* p, u32 x0, u32 y0, const TileLayout& t) {
            for (u32 i = 0; i < 16; ++i)
                store_be_u16(p + 2 * i, static_cast<u16>(index(x0, y0, t, i) & 0x3FFF));
        });
    default:
        return {};
    }
}

std::vector<u8> encode_tlut(u32 tlutFormat, const u8* rgba, u32 count) {
    std::vector<u8> out(static_cast<size_t>(count) * 2);
    for (u32 i = 0; i < count; ++i) {
        const u8* c = rgba + 4 * i;
        u16 v = 0;
        switch (tlutFormat) {
        case GX_TL_IA8:
            v = to_ia8(c);
            break;
        case GX_TL_RGB565:
            v = to_rgb565(c);
            break;
        case GX_TL_RGB5A3:
            v = to_rgb5a3(c);
            break;
        default:
            // An unknown palette format discards the whole buffer and returns an empty vector.
            return {};
        }
        store_be_u16(out.data() + 2 * i, v);
    }
    return out;
}

std::vector<u8> halve_rgba(u32 w, u32 h, const u8* rgba) {
    // Halves rounding down but never below 1. An odd last column or row is dropped: width 5
    // becomes 2 and reads columns 0 to 3.
    const u32 nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    std::vector<u8> out(static_cast<size_t>(nw) * nh * 4);
    for (u32 y = 0; y < nh; ++y)
        for (u32 x = 0; x < nw; ++x)
            for (u32 ch = 0; ch < 4; ++ch) {
                // Averages a 2x2 square, the added 2 rounding to nearest. When a side is already
                // 1, at() clamps and the same texel is counted twice.
                u32 sum = 0;
                for (u32 k = 0; k < 4; ++k)
                    sum += at(rgba, w, h, 2 * x + (k & 1), 2 * y + (k >> 1))[ch];
                out[4 * (static_cast<size_t>(y) * nw + x) + ch] = static_cast<u8>((sum + 2) / 4);
            }
    return out;
}

std::vector<u8> encode_mipmapped(u32 format, u32 w, u32 h, const u8* rgba, u32 levels) {
    std::vector<u8> out;
    // A private copy, because each round replaces it with the next smaller image.
    std::vector<u8> level(rgba, rgba + static_cast<size_t>(w) * h * 4);
    for (u32 i = 0; i < levels; ++i) {
        const std::vector<u8> bytes = encode_level(format, w, h, level.data());
        // One level that cannot be encoded voids the whole chain, so a partial one is never
        // returned.
        if (bytes.empty()) return {};
        out.insert(out.end(), bytes.begin(), bytes.end());
        // The image and its size must shrink together, or the next encode would read with the
        // wrong stride. An 8x8 image goes to 4x4, 2x2 and 1x1, and further levels repeat the 1x1
        // size.
        if (i + 1 < levels) {
            level = halve_rgba(w, h, level.data());
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    return out;
}

} // namespace tools::texture
