#pragma once
// Writes font files ("FNTG", lib/prism/font.h) for tests, fuzz seeds and the built-in standard font:
// 12-byte glyph records with one kerning table of {previous, amount, code} pairs, or 16-byte records
// with a kerning run per glyph; the texture is a shape entry made by tools/shape (an image, with a
// palette for the colour-indexed kinds), placed so that its data lies on a 32-byte boundary.
//
// Layout: the 128-byte header, the glyph table at 128 (records in the given order: sort them by
// code for a sound font), the kerning table, the texture; zero padding to `totalSize` (or to a
// multiple of 32). The writer lays out what it is told; `broken` makes the hostile variants.

#include "platform/types.h"
#include "tools/shape/shape_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace tools::font {

struct Glyph {
    u16 code = 0;
    u8 width = 0, height = 0; // covers width + 1 by height + 1 texels
    u16 u = 0, v = 0;
    int advance = 0;
    s8 xOffset = 0, yOffset = 0;
    std::vector<std::pair<u16, s8>> kerning; // previous code, amount
};

struct Font {
    bool longRecords = false; // 16-byte records (flag bit 18)
    u8 lineHeight = 10, lineGap = 0;
    std::vector<Glyph> glyphs;
    shape::Entry texture;
    u32 colour = 0xFFFFFFFFu;
    u32 filter = 1;
    u32 depth = 0;
    u32 totalSize = 0; // pad the file to this size (0: a multiple of 32)
};

struct Layout {
    u32 glyphs = 0, kerning = 0, texture = 0, size = 0;
};

std::vector<u8> write(const Font& font, Layout* layout = nullptr);

// A white-on-clear C4 texture of w x h texels with an IA8 palette (kind 48) of 16 alpha steps; the
// indices (0-15, one per texel, rows top to bottom) come from `indices`, or a checkerboard when empty.
shape::Entry c4_texture(s16 width, s16 height, const std::vector<u8>& indices = {});

// A small sound font: glyphs 'A', 'B', 'C' ... in 8 x 10 cells of a 64 x 32 texture, width 6,
// height 9, advance 8.
Font sample(const std::string& codes = "ABC", bool longRecords = false);

// Fonts that must be refused.
struct Hostile {
    std::string name;
    std::vector<u8> bytes;
};
std::vector<Hostile> hostile_fonts();

// The built-in standard font from cell pictures: `cells[i]` is the 8 x 10 coverage (0-15) of code
// 32 + i (glyph at the cell's left edge, baseline on row 8), `widths[i]` its advance, which is also
// its drawn width up to the cell's 8 texels.
std::vector<u8> standard_font(const std::vector<std::vector<u8>>& cells, const std::vector<u8>& widths);

// A glyph's picture for `packed_font`: `coverage` is width x height (0-15, rows top to bottom) with
// the baseline on the same row for every glyph, `advance` the pen's step.
struct GlyphPicture {
    u16 code = 0;
    u8 width = 0, height = 0;
    int advance = 0;
    std::vector<u8> coverage;
};

// A font of the given glyphs (sorted by code here) in a white-on-clear C4 texture `textureWidth`
// texels wide: each glyph's cell is its picture alone, with a clear gutter of one texel to the right
// of and below every cell (and along the texture's top and left), so that filtering at a cell's
// edge, as scaled text does, reaches clear texels and never a neighbour's strokes.
std::vector<u8> packed_font(std::vector<GlyphPicture> glyphs, u8 lineHeight, int textureWidth = 256);

} // namespace tools::font
