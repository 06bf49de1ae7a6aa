// Game fonts over fonts from tools/font with fixed metrics (glyphs 6 x 9, advance 8): UTF-8
// decoding, justification and snapping of the drawn text, handles shared by fonts over the same
// data, fonts without a handle, and texts longer than the buffers.
#include "tests/gfx/gfx_fixture.h"

#include "lib/prism/font.h"
#include "platform/gx/gx_enums.h"
#include "source/gfx/font.h"
#include "source/screen.h"
#include "tools/font/font_writer.h"

#include <cmath>
#include <string>
#include <vector>

namespace gfx_test {
namespace {

using FontTest = GfxTest;

// The tests check game fonts by numbers: decoded units, measured sizes, and the corners of the
// glyph quads sent for a text. FontTestDecode runs the decoder into a buffer prefilled with a
// marker value, so a missing terminator or a write past the given size shows. FontTestGlyphs
// reduces draws to glyph corners, and positions are then compared with those of a plain draw of
// the same text. Fonts over the same data share one handle, counted in CFont::fontRefs, so the
// lifetime of each font in a test matters to the others.
std::vector<unsigned short> FontTestDecode(const std::string& bytes, bool nativeOrder = true, int units = 16) {
    std::vector<unsigned short> out(size_t(units) + 4, 0xEEEE);
    int count = -1;
    const int n = CFont::USTR_utf8to16(bytes.c_str(), out.data(), units, &count, nativeOrder);
    EXPECT_EQ(n, count);
    EXPECT_EQ(out[size_t(n)], 0) << "terminated";
    EXPECT_EQ(out[size_t(units)], 0xEEEE) << "nothing written past the output";
    return std::vector<unsigned short>(out.begin(), out.begin() + n);
}

// Top-left corners of the glyph quads drawn since the last call.
std::vector<std::pair<float, float>> FontTestGlyphs(std::vector<SentDraw> draws) {
    // Four vertices make one glyph, and the first of them is its top-left corner. Draws of other
    // primitives and an incomplete last quad are skipped.
    std::vector<std::pair<float, float>> out;
    for (const SentDraw& d : draws)
        for (size_t i = 0; d.primitive == GX_QUADS && i + 3 < d.vertices.size(); i += 4)
            out.push_back({d.vertices[i].pos[0], d.vertices[i].pos[1]});
    return out;
}

TEST_F(FontTest, Utf8DecodesOneTwoAndThreeByteFormsAndStopsAtACutForm) {
    // The lead byte picks the length and the payload bits are joined. C3 A9 gives (3 << 6) + 0x29
    // = 0xE9, and E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. For F0 9F 98 the masks leave 0 +
    // 0x7C0 + 0x18 = 0x07D8. A form cut by the end of the text adds no unit.
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<unsigned short> units;
    } rows[] = {
        {"ascii", "Az", {0x41, 0x7A}},
        {"two bytes", "\xC3\xA9", {0x00E9}},
        {"three bytes", "\xE2\x82\xAC!", {0x20AC, 0x21}},
        // A stray continuation byte starts a 3-byte form: (0x80 << 12) & 0xF000, (0x41 << 6) & 0xFC0, 0x42 & 0x3F.
        {"stray continuation", "\x80\x41\x42", {0x0042}},
        // A 4-byte form reads as a 3-byte one; its last byte then starts a form that is cut.
        {"four bytes", "\xF0\x9F\x98\x80", {0x07D8}},
        {"two bytes cut", "A\xC3", {0x41}},
        {"three bytes cut", "A\xE2\x82", {0x41}},
        {"empty", "", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(FontTestDecode(row.bytes), row.units) << row.name;
    EXPECT_EQ(FontTestDecode("A\xC3\xA9", false), (std::vector<unsigned short>{0x4100, 0xE900})) << "swapped";

    // Longer text is cut to what the output holds.
    EXPECT_EQ(FontTestDecode(std::string(300, 'A'), true, CFont::kTextUnits).size(), 255u);
    // The size counts the terminator, so an output of one unit has room for nothing else.
    EXPECT_EQ(FontTestDecode(std::string(300, 'A'), true, 1).size(), 0u);
    // The limit counts units, not bytes: two units hold one three-byte character and the
    // terminator.
    EXPECT_EQ(FontTestDecode("\xE2\x82\xAC\xE2\x82\xAC", true, 2), (std::vector<unsigned short>{0x20AC}));
    unsigned short out[2] = {0xEEEE, 0xEEEE};
    // A null text still terminates the output, and the count pointer may be null.
    EXPECT_EQ(CFont::USTR_utf8to16(nullptr, out, 2, nullptr, true), 0);
    EXPECT_EQ(out[0], 0);
}

TEST_F(FontTest, JustificationAndSnappingMoveTheDrawnText) {
    // The file is declared before the font, so it is destroyed after it and the font's data
    // outlives the font.
    PlacedFile file(tools::font::write(tools::font::sample("AB")));
    CFont font(reinterpret_cast<char*>(file.data()), file.size());
    ASSERT_NE(font.m_pFont, nullptr);
    float w = 0, h = 0;
    font.GetRenderedSize("AB", w, h);
    EXPECT_FLOAT_EQ(w, 14.0f); // 8 + 6
    EXPECT_FLOAT_EQ(h, 9.0f);

    font.DrawText(100.0f, 50.0f, "AB");
    // The position without justification is the baseline. The rows below compare differences from
    // it, so the glyph's own offset from the pen does not matter.
    const std::vector<std::pair<float, float>> plain = FontTestGlyphs(Draws());
    ASSERT_EQ(plain.size(), 2u);
    // Bit 1 moves the text left by its full width of 14 and bit 2 by half of it; bit 4 moves it up
    // by its full height of 9 and bit 8 by half. Where both bits of an axis are set, the half
    // wins: 3 acts as 2, 12 as 8, and 15 centres both ways.
    struct Row {
        unsigned justification;
        float dx, dy;
    } rows[] = {{1, -14.0f, 0}, {2, -7.0f, 0}, {3, -7.0f, 0}, {4, 0, -9.0f}, {8, 0, -4.5f}, {12, 0, -4.5f}, {15, -7.0f, -4.5f}};
    for (const Row& row : rows) {
        font.SetJustification(row.justification);
        float x = 100.0f, y = 50.0f;
        // Adjusts x and y in place. DrawText must arrive at the same shift by itself, which the
        // glyph positions below confirm.
        font.ComputeJustification(x, y, "AB");
        EXPECT_FLOAT_EQ(x, 100.0f + row.dx) << row.justification;
        EXPECT_FLOAT_EQ(y, 50.0f + row.dy) << row.justification;
        font.DrawText(100.0f, 50.0f, "AB");
        const std::vector<std::pair<float, float>> moved = FontTestGlyphs(Draws());
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_FLOAT_EQ(moved[0].first, plain[0].first + row.dx) << row.justification;
        EXPECT_FLOAT_EQ(moved[0].second, plain[0].second + row.dy) << row.justification;
    }

    // Snapping after the justification, each axis on its own flag.
    const float xScale = CScreen::m_2dXScale, xDisp = CScreen::m_2dXDisp;
    // A scale and displacement other than 1 and 0 show that snapping works on the transformed
    // position and not on the raw x.
    CScreen::m_2dXScale = 0.5f, CScreen::m_2dXDisp = 10.0f;
    font.SetJustification(2);
    font.m_snapX = 1;
    font.DrawText(101.0f, 50.25f, "AB");
    const std::vector<std::pair<float, float>> snapped = FontTestGlyphs(Draws());
    // The globals are put back before the next fatal check, which could otherwise leave them
    // changed for later tests.
    CScreen::m_2dXScale = xScale, CScreen::m_2dXDisp = xDisp;
    ASSERT_EQ(snapped.size(), 2u);
    // The pen is at 101 - 7 = 94 after the justification, 94 x 0.5 + 10 = 57 after the transform,
    // and rounding keeps it at 57. The y axis has no snap flag set, so its quarter unit survives.
    EXPECT_FLOAT_EQ(snapped[0].first, plain[0].first - 100.0f + std::floor((101.0f - 7.0f) * 0.5f + 10.0f + 0.5f));
    EXPECT_FLOAT_EQ(snapped[0].second, plain[0].second + 0.25f);
}

TEST_F(FontTest, FontsOverOneDataShareTheHandleItsColourAndScaleUntilTheLastIsGone) {
    tools::font::Font description = tools::font::sample("AB");
    // Both settings are the opposite of what the handle is expected to hold below, so the checks
    // show that the values in the data do not decide.
    description.filter = 0;
    description.depth = 1;
    PlacedFile file(tools::font::write(description));
    PlacedFile other(tools::font::write(tools::font::sample("AB")));
    // Allocated on the heap so that it can be destroyed while the second font is still in use.
    auto* first = new CFont(reinterpret_cast<char*>(file.data()), file.size());
    CFont second(reinterpret_cast<char*>(file.data()), file.size());
    CFont third(reinterpret_cast<char*>(other.data()), other.size());
    ASSERT_NE(first->m_pFont, nullptr);
    EXPECT_EQ(first->m_pFont, second.m_pFont);
    EXPECT_NE(third.m_pFont, first->m_pFont);
    ASSERT_EQ(CFont::fontRefs.size(), 2u);
    EXPECT_EQ(CFont::fontRefs[0].count, 2);
    EXPECT_EQ(first->m_pFont->filter.get(), 1u) << "glyph filtering on";
    EXPECT_EQ(first->m_pFont->depthTest.get(), 0u) << "no depth test";

    first->SetColor(CColor(10, 20, 30, 40));
    first->SetScale(2.0f, 3.0f);
    // Colour and scale are stored in the shared handle: what was set through one font is read
    // through the other.
    const CColor seen = second.GetColor();
    EXPECT_EQ((int(seen.r) << 24) | (seen.g << 16) | (seen.b << 8) | seen.a, 0x0A141E28);
    float sx = 0, sy = 0;
    second.GetScale(sx, sy);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 3.0f);
    EXPECT_NE(third.GetColor().r, 10) << "other data, other handle";

    // The justification belongs to each font; the depth is always 0.
    first->SetJustification(3);
    EXPECT_EQ(second.GetJustification(), 0u);
    // A depth other than 0 is planted first, to show that SetDepth writes 0 and does not merely
    // ignore its argument.
    second.m_pFont->depth = 7.0f;
    second.SetDepth(5);
    EXPECT_EQ(second.m_pFont->depth.get(), 0.0f);

    delete first;
    ASSERT_EQ(CFont::fontRefs.size(), 2u);
    // Deleting one of two users lowers the count and keeps the entry. The handle has to survive,
    // as the second font still draws with it and keeps its colour.
    EXPECT_EQ(CFont::fontRefs[0].count, 1);
    second.DrawText(0, 0, "AB");
    EXPECT_EQ(FontTestGlyphs(Draws()).size(), 2u) << "the handle lives on for the second font";
    EXPECT_EQ(second.GetColor().g, 20);

    FONT stray{}; // not listed: ignored
    CFont::DestroyHandle(&stray);
    EXPECT_EQ(CFont::fontRefs.size(), 2u);
}

TEST_F(FontTest, AFontWithoutAHandleDrawsAndMeasuresNothing) {
    PlacedFile good(tools::font::write(tools::font::sample("AB")));
    PlacedFile refused(tools::font::hostile_fonts()[0].bytes);
    // Three ways to end up without a handle: no data, data that is refused, and a font made while
    // the class is shut down.
    CFont none(nullptr, 0);
    CFont bad(reinterpret_cast<char*>(refused.data()), refused.size());
    // A single line for two fonts: having no data is not reported, refused data is.
    EXPECT_EQ(ReportLines("CFont"), 1) << "the refused data";
    CFont::ShutdownClass();
    CFont early(reinterpret_cast<char*>(good.data()), good.size());
    // Starting the class again does not repair the font made before; it stays without a handle.
    CFont::InitClass(&g_screen);
    for (CFont* font : {&none, &bad, &early}) {
        EXPECT_EQ(font->m_pFont, nullptr);
        font->DrawText(0, 0, "AB");
        font->DrawTextF(0, 0, "%d", 12);
        // Starting at -1 shows that the zeros are written by the call. Getrect below differs: it
        // leaves its outputs as they were.
        float w = -1, h = -1;
        font->GetRenderedSize("AB", w, h);
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(h, 0.0f);
        font->SetColor(CColor(1, 2, 3, 4));
        font->SetDepth(1);
    }
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(CFont::fontRefs.empty());

    // Getrect leaves its outputs alone for an empty text or no handle.
    CFont font(reinterpret_cast<char*>(good.data()), good.size());
    float x = -1, y = -1, w = -1, h = -1;
    CFont::Getrect(font.m_pFont, "", &x, &y, &w, &h);
    CFont::Getrect(nullptr, "AB", &x, &y, &w, &h);
    EXPECT_EQ(w, -1.0f);
    CFont::Getrect(font.m_pFont, "AB", &x, &y, &w, &h);
    EXPECT_EQ(w, 14.0f);
    EXPECT_EQ(h, 9.0f);
}

TEST_F(FontTest, TextLongerThanTheBuffersIsCut) {
    PlacedFile file(tools::font::write(tools::font::sample("AB")));
    CFont font(reinterpret_cast<char*>(file.data()), file.size());
    const std::string units300(300, 'A');
    font.DrawText(0, 0, units300.c_str());
    EXPECT_EQ(FontTestGlyphs(Draws()).size(), 255u);
    float w = 0, h = 0;
    font.GetRenderedSize(units300.c_str(), w, h);
    // Measuring cuts the text as drawing does: 255 glyphs, of which 254 count their advance of 8
    // and the last its width of 6, so 2038.
    EXPECT_FLOAT_EQ(w, 254.0f * 8 + 6);

    // 2,000 bytes formatted: cut to 1,023 bytes, then to 255 units.
    const std::string bytes2000(2000, 'B');
    // Two limits apply in turn, the formatting buffer and then the unit buffer; the second is the
    // smaller and sets the number of glyphs.
    font.DrawTextF(0, 0, "%s", bytes2000.c_str());
    EXPECT_EQ(FontTestGlyphs(Draws()).size(), 255u);
}

} // namespace
} // namespace gfx_test
