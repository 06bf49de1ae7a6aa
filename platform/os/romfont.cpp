// The ROM font over the host's glyph source.

#include "platform/os/os.h"
#include "platform/os/romfont_source.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Copies the host's glyph sheets into the caller's buffer behind a header, then walks strings one
// character at a time, giving each glyph's sheet, texel position and width. OSInitFont must
// succeed first, since lookups go through the buffer pointer it keeps. Codes are found by binary
// search, so the glyph table must stay sorted.
const RomFontGlyph* romfont_find(u16 code) {
    const RomFontGlyph* end = kRomFontGlyphs + kRomFontGlyphCount;
    const RomFontGlyph* g =
        std::lower_bound(kRomFontGlyphs, end, code, [](const RomFontGlyph& a, u16 c) { return a.code < c; });
    return g != end && g->code == code ? g : nullptr;
}

namespace {

constexpr u32 kHeaderBytes = 32; // the sheets start on the next 32-byte boundary
static_assert(sizeof(OSFontHeader) <= kHeaderBytes);

OSFontHeader* s_font = nullptr;

bool sjis_first_byte(u8 c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace
} // namespace platform

using namespace platform;

BOOL OSInitFont(OSFontHeader* fontData) {
    if (!fontData) return FALSE;
    const u64 bytes = kHeaderBytes + u64(kRomFontSheetCount) * ROMFONT_SHEET_BYTES;
    // Checked before the first write, so a refusal leaves the buffer and any font already set up
    // untouched.
    if (bytes > OS_FONT_SIZE_SJIS) return FALSE;
    OSFontHeader h{};
    h.cellWidth = ROMFONT_CELL;
    h.cellHeight = ROMFONT_CELL;
    h.sheetWidth = ROMFONT_SHEET_SIDE;
    h.sheetHeight = ROMFONT_SHEET_SIDE;
    h.sheetFormat = 0; // the graphics processor's I4
    h.sheetCount = static_cast<u16>(kRomFontSheetCount);
    h.sheetSize = ROMFONT_SHEET_BYTES;
    h.sheetOffset = kHeaderBytes;
    h.glyphCount = kRomFontGlyphCount;
    std::memset(fontData, 0, kHeaderBytes);
    *fontData = h;
    u8* sheets = reinterpret_cast<u8*>(fontData) + kHeaderBytes;
    for (u32 i = 0; i < kRomFontSheetCount; ++i)
        std::memcpy(sheets + i * ROMFONT_SHEET_BYTES, kRomFontSheets[i], ROMFONT_SHEET_BYTES);
    // The buffer itself is kept, not a copy, so it must outlive later lookups.
    s_font = fontData;
    return TRUE;
}

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
    *image = nullptr;
    *x = *y = *width = 0;
    if (!string || !string[0]) return string;
    const u8 first = static_cast<u8>(string[0]);
    u16 code = first;
    const char* next = string + 1;
    // A first byte just before the terminator is looked up alone, so next never passes the
    // string's end.
    if (sjis_first_byte(first) && string[1] != '\0') {
        code = static_cast<u16>(first << 8 | static_cast<u8>(string[1]));
        next = string + 2;
    }
    const RomFontGlyph* g = s_font ? romfont_find(code) : nullptr;
    // A character without a glyph still advances, with a null image and zero width. Otherwise cell
    // 37 gives x = 7 * 24 = 168 and y = 3 * 24 = 72 within the sheet.
    if (!g || g->sheet >= s_font->sheetCount) return next;
    *image = reinterpret_cast<u8*>(s_font) + s_font->sheetOffset + u32(g->sheet) * s_font->sheetSize;
    *x = (g->cell % ROMFONT_CELLS_PER_ROW) * ROMFONT_CELL;
    *y = (g->cell / ROMFONT_CELLS_PER_ROW) * ROMFONT_CELL;
    *width = g->width;
    return next;
}
