#pragma once
// Writers of the graphics processor's tiled texture formats, for fixtures and content tools (shape
// files, fonts, tests). Input images are RGBA8 (bytes R, G, B, A per texel, rows top to bottom);
// output bytes are the tiled big-endian layout that the texture decoders of platform/gx/texture read.
//
// Conversions: intensity formats take the BT.601 luma of R, G, B (I4 and I8 have no alpha of their own:
// the hardware returns the intensity as alpha too); IA formats take alpha from A; RGB5A3 stores opaque
// texels (A = 255) as RGB555 and the others as 3-bit alpha with RGB444; CMPR uses a three-colour block
// with a transparent index when any texel of the block has A < 128.
// Sizes are not validated beyond "non-zero": a writer produces what it is asked for.

#include "platform/types.h"

#include <vector>

namespace tools::texture {

// Bytes of one tiled level (whole tiles), 0 for an unknown format.
u32 tiled_level_bytes(u32 format, u32 width, u32 height);

// One level of a direct-colour format (I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8, CMPR).
std::vector<u8> encode_level(u32 format, u32 width, u32 height, const u8* rgba);
// One level of an indexed format (C4, C8, C14X2) from palette indices (masked to the format's bits).
std::vector<u8> encode_indices(u32 format, u32 width, u32 height, const u16* indices);
// A palette of `count` colours in a palette format (IA8, RGB565, RGB5A3), big-endian 16-bit entries.
std::vector<u8> encode_tlut(u32 tlutFormat, const u8* rgba, u32 count);

// Level 0 and `levels - 1` further levels, each the 2x2 box average of the previous (sides never below
// 1), stored back to back as the hardware reads them.
std::vector<u8> encode_mipmapped(u32 format, u32 width, u32 height, const u8* rgba, u32 levels);
// The box-filtered next level of an RGBA8 image (max(1, w/2) x max(1, h/2)).
std::vector<u8> halve_rgba(u32 width, u32 height, const u8* rgba);

// Single-value conversions, as stored.
u16 to_rgb565(const u8* rgba);
u16 to_rgb5a3(const u8* rgba);
u16 to_ia8(const u8* rgba); // alpha in the high byte, luma in the low byte
u8 luma(const u8* rgba);

} // namespace tools::texture
