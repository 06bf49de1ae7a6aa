// Decoders of the tiled texture formats. The image is a grid of tiles, left to right then top to
// bottom; inside a tile texels run row by row. RGBA8 tiles hold 32 bytes of alpha-red pairs followed
// by 32 bytes of green-blue pairs; CMPR tiles hold four 4x4 colour blocks (top left, top right, bottom
// left, bottom right).

#include "platform/gx/texture/texture.h"

#include "platform/bytes.h"

namespace gx::tex {

namespace {

// Turns console texture data into plain rows of RGBA8 texels, and works out how many bytes that
// data takes. One constant table of tile shapes drives both jobs: the size functions count whole
// tiles from it, and the level decoder uses the same sizes to refuse short input before it writes.
// Decoding then walks the tiles in storage order, converts texel by texel and drops those past the
// image's edge. Indexed formats need their palette decoded first, since the level decoder takes
// finished texels. Nothing here keeps state between calls.
u32 tiles_across(u32 side, u32 tile) {
    return (side + tile - 1) / tile;
}

// Calls fn(x, y, tileBytes) for each tile, with (x, y) its top-left texel.
template <typename Fn>
void for_each_tile(u32 width, u32 height, const TileLayout& ti, const u8* data, Fn fn) {
    // Rounds up, so a partly covered tile counts whole: a width of 10 with 8-texel tiles gives 2
    // across.
    const u32 across = tiles_across(width, ti.tileW);
    const u32 down = tiles_across(height, ti.tileH);
    for (u32 ty = 0; ty < down; ++ty)
        for (u32 tx = 0; tx < across; ++tx) {
            // Tiles at the right and bottom edges are stored at full size, so the data pointer
            // moves by a whole tile even when fn keeps only part of it.
            fn(tx * ti.tileW, ty * ti.tileH, data);
            data += ti.tileBytes;
        }
}

// The bound is tested before the palette is read, so with entries at 0 a null palette is never
// dereferenced.
Texel lookup(const Texel* palette, u32 entries, u32 index) {
    return index < entries ? palette[index] : 0;
}

// Decodes one 8-byte block: two RGB565 colours, then one byte of four 2-bit selectors for each
// row. Rows and columns outside the image are skipped, so a block lying wholly past an edge writes
// nothing.
void cmpr_block(const u8* b, Texel* out, u32 stride, u32 x0, u32 y0, u32 width, u32 height) {
    const u16 c0 = load_be_u16(b), c1 = load_be_u16(b + 2);
    Texel c[4];
    c[0] = rgb565_to_texel(c0);
    c[1] = rgb565_to_texel(c1);
    const u32 r0 = texel_r(c[0]), g0 = texel_g(c[0]), b0 = texel_b(c[0]);
    const u32 r1 = texel_r(c[1]), g1 = texel_g(c[1]), b1 = texel_b(c[1]);
    // The order of the two raw 16-bit values picks the mode, so compare them before expansion. The
    // first colour being greater means four opaque colours; otherwise, equality included, there
    // are three and a transparent one.
    if (c0 > c1) {
        // Thirds between the endpoints, rounded down: reds of 255 and 0 give 170 here and 85 in
        // the next entry.
        c[2] = pack_rgba((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        c[3] = pack_rgba((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    } else {
        c[2] = pack_rgba((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        c[3] = 0;
    }
    for (u32 y = 0; y < 4; ++y) {
        const u32 row = b[4 + y];
        if (y0 + y >= height) break;
        for (u32 x = 0; x < 4; ++x) {
            if (x0 + x >= width) break;
            // The leftmost texel sits in the top two bits: x = 0 shifts by 6, x = 3 by 0.
            out[(y0 + y) * stride + x0 + x] = c[(row >> (6 - 2 * x)) & 3];
        }
    }
}

} // namespace

Texel rgb565_to_texel(u16 v) {
    return pack_rgba(expand5(v >> 11), expand6((v >> 5) & 0x3F), expand5(v & 0x1F), 255);
}

// The top bit chooses the layout for each texel: set, it is opaque with 5 bits per colour; clear,
// it has 3 bits of alpha and 4 per colour. For example 0x3F00 takes the second path: alpha 3
// expands to 109, red 15 to 255, green and blue stay 0.
Texel rgb5a3_to_texel(u16 v) {
    if (v & 0x8000)
        return pack_rgba(expand5((v >> 10) & 0x1F), expand5((v >> 5) & 0x1F), expand5(v & 0x1F), 255);
    return pack_rgba(expand4((v >> 8) & 0xF), expand4((v >> 4) & 0xF), expand4(v & 0xF),
                     expand3((v >> 12) & 7));
}

Texel ia8_to_texel(u16 v) {
    const u32 i = v & 0xFF;
    return pack_rgba(i, i, i, v >> 8);
}

namespace {
using U = TileLayout;
// format          across down bytes uses
constexpr TileLayout kTileLayouts[] = {
    {GX_TF_I4, 8, 8, 32, U::SAMPLED | U::COPIED},
    {GX_TF_I8, 8, 4, 32, U::SAMPLED | U::COPIED},
    {GX_TF_IA4, 8, 4, 32, U::SAMPLED | U::COPIED},
    {GX_TF_IA8, 4, 4, 32, U::SAMPLED | U::COPIED},
    {GX_TF_RGB565, 4, 4, 32, U::SAMPLED | U::COPIED},
    {GX_TF_RGB5A3, 4, 4, 32, U::SAMPLED | U::COPIED},
    {GX_TF_RGBA8, 4, 4, 64, U::SAMPLED | U::COPIED},
    {GX_TF_CMPR, 8, 8, 32, U::SAMPLED},
    {GX_TF_C4, 8, 8, 32, U::SAMPLED | U::INDEXED},
    {GX_TF_C8, 8, 4, 32, U::SAMPLED | U::INDEXED},
    {GX_TF_C14X2, 4, 4, 32, U::SAMPLED | U::INDEXED},
    {GX_TF_Z8, 8, 4, 32, U::COPIED},
    {GX_TF_Z16, 4, 4, 32, U::COPIED},
    {GX_TF_Z24X8, 4, 4, 64, U::COPIED},
    {GX_CTF_R4, 8, 8, 32, U::COPIED},
    {GX_CTF_RA4, 8, 4, 32, U::COPIED},
    {GX_CTF_RA8, 4, 4, 32, U::COPIED},
    {GX_CTF_A8, 8, 4, 32, U::COPIED},
    {GX_CTF_R8, 8, 4, 32, U::COPIED},
    {GX_CTF_G8, 8, 4, 32, U::COPIED},
    {GX_CTF_B8, 8, 4, 32, U::COPIED},
    {GX_CTF_RG8, 4, 4, 32, U::COPIED},
    {GX_CTF_GB8, 4, 4, 32, U::COPIED},
    {GX_CTF_Z4, 8, 8, 32, 0},
    {GX_CTF_Z8M, 8, 4, 32, 0},
    {GX_CTF_Z8L, 8, 4, 32, 0},
    {GX_CTF_Z16L, 4, 4, 32, 0},
};
} // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const TileLayout* tile_layout(u32 format) {
    for (const TileLayout& t : kTileLayouts)
        if (t.format == format) return &t;
    return nullptr;
}

const TileLayout* texture_layout(u32 format) {
    const TileLayout* t = tile_layout(format);
    return t && t->sampled() ? t : nullptr;
}

// Also returns 0 for a side of 0 or above MAX_SIDE, which callers take as a refusal. The side
// limit keeps the product well inside 32 bits: 1024 x 1024 in RGBA8 is 256 * 256 * 64 bytes, or 4
// MiB.
u32 level_bytes(u32 format, u32 width, u32 height) {
    const TileLayout* ti = texture_layout(format);
    if (!ti || width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) return 0;
    return tiles_across(width, ti->tileW) * tiles_across(height, ti->tileH) * ti->tileBytes;
}

// Sums the levels before the one asked for, so level 0 is at 0. For an 8x8 RGB565 image, level 2
// starts at 128 + 32 = 160.
u64 level_offset(u32 format, u32 width, u32 height, u32 level) {
    u64 total = 0;
    for (u32 i = 0; i < level && i < MAX_LEVELS; ++i)
        total += level_bytes(format, level_side(width, i), level_side(height, i));
    return total;
}

u64 image_bytes(u32 format, u32 width, u32 height, u32 levels) {
    if (levels == 0 || levels > MAX_LEVELS) return 0;
    // Checked apart from the sum because level_side turns a side of 0 into 1 and halves an
    // oversized one into range, so later levels could still add bytes for an image that is not
    // valid.
    if (level_bytes(format, width, height) == 0) return 0;
    // The offset just past the last level is the total size.
    return level_offset(format, width, height, levels);
}

bool decode_tlut(const u8* data, size_t size, u32 tlutFormat, u32 entries, Texel* out) {
    // 16384 is as many entries as a 14-bit index can reach.
    if (!data || entries == 0 || entries > 16384 || size < static_cast<size_t>(entries) * 2) return false;
    // The converter is chosen before the loop, so an unknown palette format returns with nothing
    // written.
    Texel (*conv)(u16);
    switch (tlutFormat) {
    case GX_TL_IA8:
        conv = ia8_to_texel;
        break;
    case GX_TL_RGB565:
        conv = rgb565_to_texel;
        break;
    case GX_TL_RGB5A3:
        conv = rgb5a3_to_texel;
        break;
    default:
        return false;
    }
    for (u32 i = 0; i < entries; ++i)
        out[i] = conv(load_be_u16(data + 2 * i));
    return true;
}

// All checks come before the first write. The caller must provide room for width * height texels
// in out.
bool decode_level(const u8* data, size_t size, u32 format, u32 width, u32 height, Texel* out,
                  const Texel* palette, u32 paletteEntries) {
    const TileLayout* layout = texture_layout(format);
    if (!data || !out || !layout) return false;
    const TileLayout& ti = *layout;
    const u32 need = level_bytes(format, width, height);
    if (need == 0 || size < need) return false;
    // Without a palette each index counts as out of range, so the level decodes to transparent
    // black instead of failing.
    if (ti.indexed() && !palette) paletteEntries = 0;
    const u32 w = width, h = height;

    // Visits the texels of one tile in order; `get(i)` yields the i-th texel of the tile.
    auto store_tile = [&](u32 x0, u32 y0, auto get) {
        // The texel index is computed from x and y rather than counted, so it stays right when the
        // edge cuts off part of a row.
        for (u32 y = 0; y < ti.tileH; ++y) {
            if (y0 + y >= h) break;
            Texel* row = out + (y0 + y) * w;
            for (u32 x = 0; x < ti.tileW; ++x)
                if (x0 + x < w) row[x0 + x] = get(y * ti.tileW + x);
        }
    };

    switch (format) {
    case GX_TF_I4:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) {
                // Two texels share a byte, the even one in the high half: 0x3C gives 0x33, then
                // 0xCC.
                const u32 v = expand4((t[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF);
                return pack_rgba(v, v, v, v);
            });
        });
        break;
    case GX_TF_I8:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) { return pack_rgba(t[i], t[i], t[i], t[i]); });
        });
        break;
    case GX_TF_IA4:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) {
                const u32 a = expand4(t[i] >> 4), v = expand4(t[i] & 0xF);
                return pack_rgba(v, v, v, a);
            });
        });
        break;
    case GX_TF_IA8:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) { return ia8_to_texel(load_be_u16(t + 2 * i)); });
        });
        break;
    case GX_TF_RGB565:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) { return rgb565_to_texel(load_be_u16(t + 2 * i)); });
        });
        break;
    case GX_TF_RGB5A3:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) { return rgb5a3_to_texel(load_be_u16(t + 2 * i)); });
        });
        break;
    case GX_TF_RGBA8:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) {
                // Texel 5, for instance, takes alpha and red from bytes 10 and 11, green and blue
                // from 42 and 43.
                return pack_rgba(t[2 * i + 1], t[32 + 2 * i], t[32 + 2 * i + 1], t[2 * i]);
            });
        });
        break;
    case GX_TF_C4:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) {
                return lookup(palette, paletteEntries, (t[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF);
            });
        });
        break;
    case GX_TF_C8:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) { return lookup(palette, paletteEntries, t[i]); });
        });
        break;
    case GX_TF_C14X2:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            store_tile(x0, y0, [&](u32 i) {
                // Only the low 14 bits are the index; the top two are dropped.
                return lookup(palette, paletteEntries, load_be_u16(t + 2 * i) & 0x3FFF);
            });
        });
        break;
    case GX_TF_CMPR:
        for_each_tile(w, h, ti, data, [&](u32 x0, u32 y0, const u8* t) {
            // Bit 0 of b moves right and bit 1 moves down: block 2 reads bytes 16 to 23 and lands
            // at x0, y0 + 4.
            for (u32 b = 0; b < 4; ++b)
                cmpr_block(t + 8 * b, out, w, x0 + (b & 1) * 4, y0 + (b >> 1) * 4, w, h);
        });
        break;
    // A format newly marked SAMPLED in the table also needs its own case above, or it is refused
    // here.
    default:
        return false;
    }
    return true;
}

} // namespace gx::tex
