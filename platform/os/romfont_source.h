#pragma once
// The host's glyph source for the ROM font (see OSInitFont in os.h): the tables that
// `tools/romfont` generates into `romfont_glyphs.cpp`. Glyphs are sorted by code (a single byte, or
// a Shift-JIS double-byte character as first byte << 8 | second byte); glyph i's cell is cell
// `cell` of sheet `sheet`, at texel column (cell mod 10) x 24 and row (cell div 10) x 24. Sheets are
// I4 in the graphics processor's tiled layout (8 x 8 texels a 32-byte tile, tiles row by row).

#include "platform/types.h"

namespace platform {

struct RomFontGlyph {
    u16 code;
    u8 sheet;
    u8 cell;
    u8 width; // pixels of advance, 1-24
};

constexpr int ROMFONT_CELL = 24;
constexpr int ROMFONT_CELLS_PER_ROW = 10;
constexpr int ROMFONT_CELLS_PER_SHEET = 100;
constexpr int ROMFONT_SHEET_SIDE = ROMFONT_CELL * ROMFONT_CELLS_PER_ROW; // 240 texels
constexpr int ROMFONT_SHEET_BYTES = ROMFONT_SHEET_SIDE * ROMFONT_SHEET_SIDE / 2;

extern const RomFontGlyph kRomFontGlyphs[];
extern const u32 kRomFontGlyphCount;
extern const u8 kRomFontSheets[][ROMFONT_SHEET_BYTES];
extern const u32 kRomFontSheetCount;

// The glyph of a code; null when the source has none.
const RomFontGlyph* romfont_find(u16 code);

} // namespace platform
