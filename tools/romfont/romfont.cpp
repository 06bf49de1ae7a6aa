// romfont: writes the host's ROM-font glyph source (platform/os/romfont_glyphs.cpp) from a font file.
//
//     romfont [FONT [OUTPUT]]
//
// FONT defaults to the VL Gothic font of the Debian package fonts-vlgothic; OUTPUT to
// platform/os/romfont_glyphs.cpp under the current directory. The glyph set is every printable ASCII
// character and every Shift-JIS double-byte character of the disc messages' first table. Each is
// rendered with FreeType at 24 pixels into a 24 x 24 cell of 4-bit intensity, cells ten to a row in
// 240 x 240 I4 sheets in the graphics processor's tiled layout (a cell is 3 x 3 whole tiles). The
// width is the character's advance for single-byte characters and 24 for double-byte ones. Run by
// hand when the message tables change; the output is checked in.

#include "platform/os/romfont_source.h"
#include "source/GameCube/discmessages.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::ROMFONT_CELL;
using platform::ROMFONT_CELLS_PER_ROW;
using platform::ROMFONT_CELLS_PER_SHEET;
using platform::ROMFONT_SHEET_BYTES;
using platform::ROMFONT_SHEET_SIDE;

bool sjis_first_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The Unicode character of a one- or two-byte Shift-JIS code; 0 when it has none.
char32_t to_unicode(unsigned code) {
    char in[2];
    size_t inLeft = 0;
    if (code > 0xFF) {
        in[0] = static_cast<char>(code >> 8);
        in[1] = static_cast<char>(code & 0xFF);
        inLeft = 2;
    } else {
        in[0] = static_cast<char>(code);
        inLeft = 1;
    }
    iconv_t cd = iconv_open("UTF-32LE", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || outLeft != 4) return 0;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

struct Glyph {
    unsigned code;
    unsigned width;
    unsigned char texels[ROMFONT_CELL][ROMFONT_CELL]; // 4-bit intensities
};

void put_texel(std::vector<unsigned char>& sheet, unsigned x, unsigned y, unsigned value) {
    const unsigned tilesAcross = ROMFONT_SHEET_SIDE / 8;
    const unsigned tile = (y / 8) * tilesAcross + x / 8;
    const unsigned index = (y % 8) * 8 + x % 8;
    unsigned char& byte = sheet[tile * 32 + index / 2];
    if (index & 1)
        byte = static_cast<unsigned char>((byte & 0xF0) | value);
    else
        byte = static_cast<unsigned char>((byte & 0x0F) | value << 4);
}

} // namespace

int main(int argc, char** argv) {
    const char* fontPath = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf";
    const char* outPath = argc > 2 ? argv[2] : "platform/os/romfont_glyphs.cpp";

    std::set<unsigned> codes;
    for (unsigned c = 0x20; c <= 0x7E; ++c) codes.insert(c);
    const DiscMessageTable& first = *g_DiscMessageTables[0];
    for (const auto& state : first.lines)
        for (const char* line : state)
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); p && *p; ++p)
                if (sjis_first_byte(*p) && p[1]) {
                    codes.insert(unsigned(p[0]) << 8 | p[1]);
                    ++p;
                }

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath, 0, &face)) {
        std::fprintf(stderr, "romfont: cannot open the font %s\n", fontPath);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, ROMFONT_CELL);
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    // The baseline sits so that ascender and descender share the cell's height.
    const int baseline = (ascender * ROMFONT_CELL + (ascender + descender) / 2) / std::max(1, ascender + descender);

    std::vector<Glyph> glyphs;
    for (unsigned code : codes) {
        const char32_t ch = to_unicode(code);
        if (!ch || FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            std::fprintf(stderr, "romfont: no glyph for code 0x%X\n", code);
            return 1;
        }
        Glyph g{};
        g.code = code;
        const FT_GlyphSlot slot = face->glyph;
        const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.width = code > 0xFF ? ROMFONT_CELL : static_cast<unsigned>(std::clamp(advance, 1, ROMFONT_CELL));
        const int left = slot->bitmap_left;
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < slot->bitmap.rows; ++row)
            for (unsigned col = 0; col < slot->bitmap.width; ++col) {
                const int x = left + static_cast<int>(col), y = top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= ROMFONT_CELL || y >= ROMFONT_CELL) continue;
                const unsigned v = slot->bitmap.buffer[row * slot->bitmap.pitch + col];
                g.texels[y][x] = static_cast<unsigned char>((v * 15 + 127) / 255);
            }
        glyphs.push_back(g);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const size_t sheetCount = (glyphs.size() + ROMFONT_CELLS_PER_SHEET - 1) / ROMFONT_CELLS_PER_SHEET;
    std::vector<std::vector<unsigned char>> sheets(sheetCount, std::vector<unsigned char>(ROMFONT_SHEET_BYTES));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const unsigned cell = static_cast<unsigned>(i % ROMFONT_CELLS_PER_SHEET);
        const unsigned x0 = (cell % ROMFONT_CELLS_PER_ROW) * ROMFONT_CELL;
        const unsigned y0 = (cell / ROMFONT_CELLS_PER_ROW) * ROMFONT_CELL;
        for (unsigned y = 0; y < unsigned(ROMFONT_CELL); ++y)
            for (unsigned x = 0; x < unsigned(ROMFONT_CELL); ++x)
                put_texel(sheets[i / ROMFONT_CELLS_PER_SHEET], x0 + x, y0 + y, glyphs[i].texels[y][x]);
    }

    FILE* out = std::fopen(outPath, "w");
    if (!out) {
        std::fprintf(stderr, "romfont: cannot write %s\n", outPath);
        return 1;
    }
    std::fprintf(out, "// The ROM font's glyph source: written by tools/romfont from VL Gothic (fonts-vlgothic).\n"
                      "// Do not edit; run tools/romfont again when the disc messages change.\n\n"
                      "#include \"platform/os/romfont_source.h\"\n\nnamespace platform {\n\n"
                      "const RomFontGlyph kRomFontGlyphs[] = {\n");
    for (size_t i = 0; i < glyphs.size(); ++i)
        std::fprintf(out, "    {0x%04X, %zu, %zu, %u},\n", glyphs[i].code, i / ROMFONT_CELLS_PER_SHEET,
                     i % ROMFONT_CELLS_PER_SHEET, glyphs[i].width);
    std::fprintf(out, "};\nconst u32 kRomFontGlyphCount = %zu;\n\nconst u8 kRomFontSheets[][ROMFONT_SHEET_BYTES] = {\n",
                 glyphs.size());
    for (const auto& sheet : sheets) {
        std::fprintf(out, "    {\n");
        for (size_t i = 0; i < sheet.size(); i += 16) {
            std::fprintf(out, "        ");
            for (size_t j = i; j < i + 16 && j < sheet.size(); ++j) std::fprintf(out, "0x%02X,", sheet[j]);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "    },\n");
    }
    std::fprintf(out, "};\nconst u32 kRomFontSheetCount = %zu;\n\n} // namespace platform\n", sheets.size());
    std::fclose(out);
    std::printf("romfont: %zu glyphs on %zu sheets written to %s\n", glyphs.size(), sheets.size(), outPath);
    return 0;
}
