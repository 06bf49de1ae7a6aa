// The ROM font over the host's glyph source: the work buffer's header and sheets, characters by
// their one- or two-byte codes, and characters the source lacks.
#include "platform/os/os.h"
#include "platform/os/romfont_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Runs the ROM font calls against one static work buffer, then checks the glyph table behind them.
// OSInitFont fills the buffer with a header and sheets, and OSGetFontTexture turns text into a
// sheet pointer, a cell position and a width, returning where the next character starts. The first
// test takes known and unknown characters through that call and then reads the pixels of one cell.
// The second reads the table directly and needs no initialised font.
TEST(RomFont, TheWorkBufferHoldsTheSheetsAndCharactersAreFoundByCode) {
    EXPECT_FALSE(OSInitFont(nullptr));
    alignas(32) static u8 work[OS_FONT_SIZE_SJIS];
    auto* font = reinterpret_cast<OSFontHeader*>(work);
    ASSERT_TRUE(OSInitFont(font));
    EXPECT_EQ(font->cellWidth, 24);
    EXPECT_EQ(font->sheetWidth, platform::ROMFONT_SHEET_SIDE);
    EXPECT_EQ(font->sheetFormat, 0); // I4
    EXPECT_EQ(font->sheetCount, platform::kRomFontSheetCount);
    EXPECT_EQ(font->sheetOffset % 32, 0u);
    EXPECT_LE(font->sheetOffset + font->sheetCount * font->sheetSize, OS_FONT_SIZE_SJIS);

    struct Row {
        const char* text;
        size_t length; // bytes the character takes
        bool known;
    } rows[] = {
        {"A", 1, true},
        {"~", 1, true},
        {"\x83\x66" "x", 2, true}, // a double-byte character of the messages
        {"\x88\x9F", 2, false},    // one the messages do not use
        {"\x01", 1, false},
        {"\x83", 1, false}, // a first byte at the end of the text
    };
    // Unknown characters must still advance by their own length, or a caller walking a string
    // would stall: 88 9F moves on two bytes without a glyph. A lone 83 moves one, so the step
    // cannot pass the terminator.
    for (const Row& row : rows) {
        void* image = nullptr;
        s32 x = -1, y = -1, width = -1;
        const char* next = OSGetFontTexture(row.text, &image, &x, &y, &width);
        EXPECT_EQ(next, row.text + row.length) << (&row - rows);
        if (!row.known) {
            EXPECT_EQ(image, nullptr) << (&row - rows);
            EXPECT_EQ(width, 0);
            continue;
        }
        ASSERT_NE(image, nullptr) << (&row - rows);
        const u8* sheet = static_cast<const u8*>(image);
        EXPECT_GE(sheet, work + font->sheetOffset);
        EXPECT_LE(sheet + font->sheetSize, work + OS_FONT_SIZE_SJIS);
        EXPECT_EQ(x % 24, 0);
        EXPECT_EQ(y % 24, 0);
        EXPECT_LE(x + 24, font->sheetWidth);
        EXPECT_LE(y + 24, font->sheetHeight);
        EXPECT_GE(width, 1);
        EXPECT_LE(width, 24);
        if (row.length == 2) {
            EXPECT_EQ(width, 24);
        }
    }
    // A character's cell is not empty.
    void* image = nullptr;
    s32 x = 0, y = 0, width = 0;
    OSGetFontTexture("A", &image, &x, &y, &width);
    const u8* tiles = static_cast<const u8*>(image);
    int lit = 0;
    // A 24-pixel cell spans 3 by 3 tiles of 8 by 8 pixels, 32 bytes each at four bits a pixel.
    // Tiles run row by row across the sheet, so a cell at x 24, y 48 starts at tile row 6, column
    // 3.
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            for (int b = 0; b < 32; ++b)
                lit += tiles[((y / 8 + ty) * (font->sheetWidth / 8) + x / 8 + tx) * 32 + b] != 0;
    EXPECT_GT(lit, 10);
}

TEST(RomFont, TheGlyphSourceIsSortedAndEveryCellIsDistinct) {
    // Strictly ascending, so a repeated code fails too.
    for (u32 i = 1; i < platform::kRomFontGlyphCount; ++i)
        EXPECT_LT(platform::kRomFontGlyphs[i - 1].code, platform::kRomFontGlyphs[i].code);
    std::vector<bool> used(platform::kRomFontSheetCount * platform::ROMFONT_CELLS_PER_SHEET);
    for (u32 i = 0; i < platform::kRomFontGlyphCount; ++i) {
        const platform::RomFontGlyph& g = platform::kRomFontGlyphs[i];
        ASSERT_LT(g.sheet, platform::kRomFontSheetCount);
        ASSERT_LT(g.cell, platform::ROMFONT_CELLS_PER_SHEET);
        // The two asserts above keep this flat index inside the vector.
        const size_t at = g.sheet * platform::ROMFONT_CELLS_PER_SHEET + g.cell;
        EXPECT_FALSE(used[at]) << "code " << g.code;
        used[at] = true;
    }
    for (u32 c = 0x20; c <= 0x7E; ++c) EXPECT_NE(platform::romfont_find(u16(c)), nullptr) << c;
}

} // namespace
