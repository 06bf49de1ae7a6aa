#pragma once
// Texture formats of the graphics processor (GXTexFmt, GXTlutFmt): the sizes of their tiled layout and
// decoding to RGBA8.
//
// Called by the rasteriser's texture cache and by tests and tools; the functions are pure and may run
// on any thread. Texel data is in the console's tiled, big-endian layout (palette indices, colours and
// compressed blocks alike). Every decode first checks that the bytes given hold the whole level (and a
// palette its entries) and refuses otherwise: it returns false and leaves the output untouched, so a
// caller can substitute its fallback. Sides are 1 to 1024 texels, as the hardware's registers allow.
// A palette index at or past the palette's entry count decodes as transparent black.

#include "platform/gx/gx_enums.h"
#include "platform/types.h"

namespace gx::tex {

constexpr u32 MAX_SIDE = 1024;
constexpr u32 MAX_LEVELS = 11; // 1024 down to 1

// Packed RGBA8 texel: red in the low byte, then green, blue and alpha (bytes R, G, B, A in memory).
using Texel = u32;
constexpr Texel pack_rgba(u32 r, u32 g, u32 b, u32 a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}
constexpr u32 texel_r(Texel t) {
    return t & 0xFF;
}
constexpr u32 texel_g(Texel t) {
    return (t >> 8) & 0xFF;
}
constexpr u32 texel_b(Texel t) {
    return (t >> 16) & 0xFF;
}
constexpr u32 texel_a(Texel t) {
    return t >> 24;
}

// Tile geometry of a tiled format, for textures and texture-copy destinations alike: texels per
// tile across and down, bytes per tile, and what uses the format.
struct TileLayout {
    enum Use : u8 {
        SAMPLED = 1, // a texture format the decoders read
        INDEXED = 2, // texels are palette indices (C4, C8, C14X2)
        COPIED = 4,  // the rasteriser's texture copy converts the frame buffer into it
    };
    u32 format;
    u32 tileW;
    u32 tileH;
    u32 tileBytes;
    u8 uses;

    bool sampled() const { return uses & SAMPLED; }
    bool indexed() const { return uses & INDEXED; }
    bool copied() const { return uses & COPIED; }
    u32 bits_per_texel() const { return tileBytes * 8 / (tileW * tileH); }
};
// The one table of tiled formats: every texture and copy format the processor lays out in tiles
// (the depth copies GX_CTF_Z4 .. GX_CTF_Z16L are laid out and sized, but neither sampled nor
// converted by the copy). Null for any other code.
const TileLayout* tile_layout(u32 format);
// The same for a format textures are sampled in; null for a copy-only format or any other code.
const TileLayout* texture_layout(u32 format);

// Side of mip level `level` (halved per level, never below 1).
constexpr u32 level_side(u32 side, u32 level) {
    u32 s = level < 32 ? side >> level : 0;
    return s ? s : 1;
}
// Bytes of one level in the tiled layout: whole tiles, rounded up. 0 for an unknown format.
u32 level_bytes(u32 format, u32 width, u32 height);
// Bytes of `levels` levels stored back to back (level i of level_side(w, i) x level_side(h, i)).
u64 image_bytes(u32 format, u32 width, u32 height, u32 levels);
// Byte offset of level `level` from the start of the image.
u64 level_offset(u32 format, u32 width, u32 height, u32 level);

// Decodes a palette of `entries` big-endian 16-bit colours (IA8, RGB565 or RGB5A3) into `out`.
bool decode_tlut(const u8* data, size_t size, u32 tlutFormat, u32 entries, Texel* out);

// Decodes one level of width x height texels into `out` (row-major, width texels per row). Indexed
// formats look their indices up in `palette` (already decoded, `paletteEntries` long).
bool decode_level(const u8* data, size_t size, u32 format, u32 width, u32 height, Texel* out,
                  const Texel* palette = nullptr, u32 paletteEntries = 0);

// Colour expansions shared by the decoders and the frame-buffer copies.
constexpr u32 expand4(u32 v) {
    return (v << 4) | v;
}
constexpr u32 expand5(u32 v) {
    return (v << 3) | (v >> 2);
}
constexpr u32 expand6(u32 v) {
    return (v << 2) | (v >> 4);
}
constexpr u32 expand3(u32 v) {
    return (v << 5) | (v << 2) | (v >> 1);
}
Texel rgb565_to_texel(u16 v);
Texel rgb5a3_to_texel(u16 v);
Texel ia8_to_texel(u16 v); // high byte alpha, low byte intensity

} // namespace gx::tex
