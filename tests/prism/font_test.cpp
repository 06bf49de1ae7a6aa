// Fonts: lookup with its fallbacks, kerning, new lines, batches, measuring, the driver's quads and
// texture coordinates, its texture set-up, the standard font, refused files, every glyph of the game's
// fonts drawn alone, and the sample font's glyphs for every character of the texts.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/font.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/tevstage.h"
#include "platform/gx/raster/executor.h"
#include "platform/gx/texture/texture.h"
#include "source/SaveGame/jptext.h"
#include "source/gfx/font.h"
#include "tools/card/card_prompts.h"
#include "tools/font/font_writer.h"
#include "tools/font/sample_font.h"
#include "tools/usermsg/sample_messages.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace prism_test {
namespace {

using tools::font::Glyph;

// A font file in memory aligned as a loaded file is (texel data on 32-byte boundaries).
class FontFile {
public:
    // The spare 32 bytes cover the largest shift, 31. As above, the outer remainder keeps an
    // already aligned buffer from moving by a full 32.
    explicit FontFile(const std::vector<u8>& bytes) : m_storage(bytes.size() + 32) {
        m_data = m_storage.data() + (32 - reinterpret_cast<uintptr_t>(m_storage.data()) % 32) % 32;
        std::memcpy(m_data, bytes.data(), bytes.size());
        m_size = static_cast<unsigned>(bytes.size());
    }
    FONT* Create() { return FONT_create(m_data, m_size); }

private:
    std::vector<u8> m_storage;
    u8* m_data;
    unsigned m_size;
};

// A drawn glyph reduced to two opposite corners, with their texture coordinates. Depth and colour
// are taken from the first corner.
struct Quad {
    float x0, y0, x1, y1, z, u0, v0, u1, v1;
    u32 colour;
};

class Fonts : public DeviceTest {
protected:
    // The base set-up comes first, so the device exists before the font driver is installed. The
    // extensions add drawing in batches.
    void SetUp() override {
        DeviceTest::SetUp();
        FONT_installdriver(&Prism::Prismdriver);
        FONT_installdriverextensions(&Prism::Prismdriverext);
    }
    // Undoes SetUp in reverse: the fonts are destroyed while their driver is still installed, and
    // the device goes last.
    void TearDown() override {
        for (FONT* f : m_fonts) FONT_destroy(f);
        FONT_restore();
        FONT_installdriver(nullptr);
        FONT_installdriverextensions(nullptr);
        Prism::TevStage::ResetToDefault();
        DeviceTest::TearDown();
    }
    // Keeps the file's bytes in m_files until after TearDown has destroyed the fonts made from
    // them. A refused font returns null and is not queued for destruction.
    FONT* Make(const tools::font::Font& font) {
        m_files.push_back(std::make_unique<FontFile>(tools::font::write(font)));
        FONT* f = m_files.back()->Create();
        if (f) m_fonts.push_back(f);
        return f;
    }
    // The quads drawn since the last call, and the vertex count of each draw.
    std::vector<Quad> Quads(std::vector<int>* batches = nullptr) {
        // Pushes pending commands out first, so that the latest draws are in the journal.
        GXFlush();
        std::vector<Quad> out;
        for (const GxJournalEntry* e : journal.select(GXJ_DRAW)) {
            if (batches) batches->push_back(static_cast<int>(e->vertices.size()));
            // Four vertices make a glyph, and vertices 0 and 2 are its opposite corners.
            for (size_t i = 0; i + 3 < e->vertices.size(); i += 4) {
                const DecodedVertex& a = e->vertices[i];
                const DecodedVertex& c = e->vertices[i + 2];
                const GxColor8 k = a.clr[0];
                // Packs the colour with red in the top byte, so it compares directly with the
                // font's colour word, such as 0x11223344.
                out.push_back({a.pos[0], a.pos[1], c.pos[0], c.pos[1], a.pos[2], a.tex[0][0], a.tex[0][1], c.tex[0][0],
                               c.tex[0][1], u32(k.r) << 24 | u32(k.g) << 16 | u32(k.b) << 8 | k.a});
            }
        }
        // Without this the next call would return the same quads again.
        journal.clear();
        return out;
    }
    std::vector<std::unique_ptr<FontFile>> m_files;
    std::vector<FONT*> m_fonts;
};

// Glyph 1 is 'B'. The pair is stored with the second letter and keyed by the one before it, so 'B'
// moves by -2 when it follows 'A'.
tools::font::Font Kerned(bool longRecords) {
    tools::font::Font font = tools::font::sample("AB", longRecords);
    font.glyphs[1].kerning = {{'A', -2}};
    return font;
}

TEST_F(Fonts, KerningMovesTheSecondGlyphLeftByTheAmountTimesTheScale) {
    // Glyph records come in a short and a long form, and kerning has to be read correctly from
    // both.
    for (bool longRecords : {false, true}) {
        FONT* plain = Make(tools::font::sample("AB", longRecords));
        FONT* kerned = Make(Kerned(longRecords));
        ASSERT_TRUE(plain && kerned);
        for (FONT* f : {plain, kerned}) f->scaleX = 1.5f;
        FONT_drawtexta(plain, 10.0f, 20.0f, "AB");
        const std::vector<Quad> a = Quads();
        FONT_drawtexta(kerned, 10.0f, 20.0f, "AB");
        const std::vector<Quad> b = Quads();
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        EXPECT_FLOAT_EQ(a[0].x0, b[0].x0) << "no pair before the first glyph";
        // The pen advances 8 x 1.5 = 12 in both fonts and the kerned one then goes back by 3, so
        // its 'B' starts 9 after 'A' instead of 12.
        EXPECT_FLOAT_EQ(b[1].x0 - a[1].x0, -3.0f) << "-2 x 1.5, long records " << longRecords;
        EXPECT_FLOAT_EQ(a[1].x0 - a[0].x0, 12.0f) << "advance 8 x 1.5";
    }
}

TEST_F(Fonts, MissingLetterUsesTheOtherCaseAndKernsWithIt) {
    FONT* f = Make(Kerned(false));
    ASSERT_TRUE(f);
    FONT_drawtexta(f, 0.0f, 0.0f, "AB");
    const std::vector<Quad> upper = Quads();
    // The font has just "AB", so each small letter is drawn with its capital. The pair must be
    // looked up with the glyph found, not with the code in the text.
    FONT_drawtexta(f, 0.0f, 0.0f, "ab");
    const std::vector<Quad> lower = Quads();
    ASSERT_EQ(lower.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(lower[i].x0, upper[i].x0) << "the kerning pair A-B applies to a-b";
        EXPECT_FLOAT_EQ(lower[i].u0, upper[i].u0);
    }
    float left, top, width, height;
    FONT_getrecta(f, "ab", &left, &top, &width, &height);
    // 'A' advances 8, the pair takes back 2, and 'B' is 6 wide when measured, which makes 12.
    EXPECT_FLOAT_EQ(width, 8.0f - 2.0f + 6.0f) << "measuring kerns the same way";
}

TEST_F(Fonts, UnknownCodesFallBackTo127OrAreSkippedWithoutAdvancing) {
    tools::font::Font withDel = tools::font::sample("AB");
    // A copy of 'B' moved to texel column 16, so its texture coordinate tells it apart from both
    // letters.
    Glyph del = withDel.glyphs[1];
    del.code = 127;
    del.u = 16;
    withDel.glyphs.push_back(del);
    FONT* f = Make(withDel);
    FONT* g = Make(tools::font::sample("AB"));
    ASSERT_TRUE(f && g);

    // '~' has no other case to try, so the search goes on to 127. That glyph advances by 8 like
    // the others, which puts 'B' at 16.
    FONT_drawtexta(f, 0.0f, 0.0f, "A~B");
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[1].u0, 16.0f / 64.0f) << "the glyph of 127";
    EXPECT_FLOAT_EQ(q[2].x0, 16.0f);

    FONT_drawtexta(g, 0.0f, 0.0f, "A~B");
    q = Quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FLOAT_EQ(q[1].x0, 8.0f) << "skipped without moving the pen";
}

TEST_F(Fonts, NewLineReturnsToTheLineStartOneTruncatedLineAdvanceLower) {
    // The line height is 10. At scale 1.25 the product is 12.5 and the pen moves down by 12, which
    // is the row that shows the truncation.
    const struct {
        float scale, advance;
    } rows[] = {{1.0f, 10.0f}, {1.5f, 15.0f}, {1.25f, 12.0f}};
    FONT* f = Make(tools::font::sample("AB"));
    ASSERT_TRUE(f);
    for (const auto& r : rows) {
        f->scaleY = r.scale;
        FONT_drawtexta(f, 30.0f, 40.0f, "A\nB");
        const std::vector<Quad> q = Quads();
        ASSERT_EQ(q.size(), 2u);
        EXPECT_FLOAT_EQ(q[1].x0, q[0].x0) << r.scale;
        EXPECT_FLOAT_EQ(q[1].y0 - q[0].y0, r.advance) << r.scale;
    }
}

TEST_F(Fonts, MeasuringGivesTheExtentWithoutTheExtraTexel) {
    tools::font::Font font = tools::font::sample("AB");
    // A glyph record stores its width as one less than the texels drawn, so 0 is a column of one
    // texel. Measuring uses the stored number, hence the width of 0 for "A" below.
    font.glyphs[0].width = 0; // 'A' covers one texel column
    font.glyphs[1].yOffset = -3;
    FONT* f = Make(font);
    ASSERT_TRUE(f);
    // In "AB", 'B' starts at 8 and is 6 wide, which gives 14; it spans -3 to 6 and 'A' 0 to 9,
    // which gives 12. In "B\nB" the second line is 10 lower and ends at 16, so the height from -3
    // is 19.
    const struct {
        const char* text;
        float left, top, width, height;
    } rows[] = {
        {"", 0, 0, 0, 0},
        {"A", 0, 0, 0, 9},
        {"AB", 0, -3, 14, 12},
        {"B\nB", 0, -3, 6, 19},
    };
    for (const auto& r : rows) {
        // Starting from -1 shows that empty text writes zeros and does not leave the outputs
        // alone.
        float left = -1, top = -1, width = -1, height = -1;
        FONT_getrecta(f, r.text, &left, &top, &width, &height);
        EXPECT_FLOAT_EQ(left, r.left) << r.text;
        EXPECT_FLOAT_EQ(top, r.top) << r.text;
        EXPECT_FLOAT_EQ(width, r.width) << r.text;
        EXPECT_FLOAT_EQ(height, r.height) << r.text;
    }
    FONT_getrecta(f, "AB", nullptr, nullptr, nullptr, nullptr); // null outputs are skipped
}

TEST_F(Fonts, StandardFontFindsEveryCodeAndAGapFallsBackToTheSearch) {
    FONT_installdriver(&Prism::Prismdriver);
    FONT_init();
    ASSERT_NE(FONTstand, nullptr);
    EXPECT_EQ(FONTstand->count.get(), 111);
    EXPECT_EQ(FONTstand->lineHeight, 10);
    EXPECT_EQ(FONTstand->colour.get(), 0xFFFFFFFFu);
    // One element more than the 111 glyphs, so the text ends with a zero. The codes run from 32 to
    // 142.
    unsigned short text[112] = {};
    for (int i = 0; i < 111; ++i) text[i] = static_cast<unsigned short>(32 + i);
    FONT_drawtextw(FONTstand, 0.0f, 0.0f, text);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 111u);
    for (int i = 0; i < 111; ++i) {
        // The glyphs sit in rows of 12 cells of 8 x 10 texels in a 96 x 120 texture. Code 45 is
        // glyph 13, in column 1 of row 1, at 8/96 and 10/120.
        EXPECT_FLOAT_EQ(q[i].u0, ((i % 12) * 8) / 96.0f) << 32 + i;
        EXPECT_FLOAT_EQ(q[i].v0, ((i / 12) * 10) / 120.0f) << 32 + i;
    }

    // With '$' left out, a glyph's place is no longer its code minus 32. '&' would be taken as
    // record 6 but is record 5, so a direct index finds the wrong code and a search has to follow.
    tools::font::Font gap = tools::font::sample(" !\"#%&'()");  // '$' missing
    FONT* f = Make(gap);
    ASSERT_TRUE(f);
    FONT_drawtexta(f, 0.0f, 0.0f, "&()");
    q = Quads();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_FLOAT_EQ(q[0].u0, 40.0f / 64.0f) << "'&' is record 5, not 6";
    // The 64-texel texture holds eight cells of 8 in a row, so record 8 starts the second row, 10
    // texels down.
    EXPECT_FLOAT_EQ(q[2].v0, 10.0f / 32.0f) << "')' is record 8";
}

TEST_F(Fonts, LongTextGoesOutInBatchesOf128) {
    FONT* f = Make(tools::font::sample("AB"));
    ASSERT_TRUE(f);
    const std::string text(200, 'A');
    FONT_drawtexta(f, 0.0f, 0.0f, text.c_str());
    std::vector<int> batches;
    EXPECT_EQ(Quads(&batches).size(), 200u);
    // 200 glyphs split into 128 and 72, with four vertices each. No glyph is lost or repeated at
    // the join.
    EXPECT_EQ(batches, (std::vector<int>{128 * 4, 72 * 4}));

    // Without the extensions every glyph goes to draw on its own.
    const FONTDRIVEREXT none = {4, nullptr, {}};
    FONT_installdriverextensions(&none);
    FONT_drawtexta(f, 0.0f, 0.0f, "AB");
    // Quads appends to this vector, so the counts of the first text must go before it is used
    // again.
    batches.clear();
    Quads(&batches);
    EXPECT_EQ(batches, (std::vector<int>{4, 4}));
}

TEST_F(Fonts, WideTextAndFormattedTextCutAtItsBuffer) {
    FONT* f = Make(tools::font::sample("AB", true));
    ASSERT_TRUE(f);
    // 0x142 lies between two letters the font can draw. The small 'b' becomes 'B' and stands at 8,
    // directly after 'A', so the unknown code took no room.
    const unsigned short wide[] = {'A', 0x142, 'b', 0};
    FONT_drawtextw(f, 0.0f, 0.0f, wide);
    std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 2u) << "0x142 has no glyph, no other case and no 127";
    EXPECT_FLOAT_EQ(q[1].x0, 8.0f);

    const std::string longText(10000, 'B');
    FONT_drawtextfa(f, 0.0f, 0.0f, "%s", longText.c_str());
    // The formatted text is cut to 8191 characters, which with the terminator make 8192.
    EXPECT_EQ(Quads().size(), 8191u);
}

TEST_F(Fonts, QuadsFollowScalesOffsetsDepthAndColour) {
    FONT* f = Make(tools::font::sample("AB"));
    ASSERT_TRUE(f);
    // Stored once per font for a 64 x 32 texture; the texture coordinates checked below come out
    // as texels times these.
    EXPECT_FLOAT_EQ(f->inverseWidth.get(), 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(f->inverseHeight.get(), 1.0f / 32.0f);
    f->scaleX = 2.0f;
    f->scaleY = 3.0f;
    // Shifts the texture coordinates alone. Both ends move together, so u runs from 8.25/64 to
    // 15.25/64 while the corners on the screen stay put.
    f->texelOffsetU = 0.25f;
    f->texelOffsetV = 0.5f;
    f->depth = 0.75f;
    f->colour = 0x11223344u;
    FONT_drawtexta(f, 100.0f, 50.0f, "B");
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_FLOAT_EQ(q[0].x0, 100.0f);
    // The stored width of 6 is drawn as 7 texels and the height of 9 as 10, so the quad ends at
    // 114 across and 80 down.
    EXPECT_FLOAT_EQ(q[0].x1, 100.0f + 7 * 2.0f);
    EXPECT_FLOAT_EQ(q[0].y0, 50.0f);
    EXPECT_FLOAT_EQ(q[0].y1, 50.0f + 10 * 3.0f);
    EXPECT_FLOAT_EQ(q[0].z, 0.75f);
    EXPECT_FLOAT_EQ(q[0].u0, (8 + 0.25f) / 64.0f);
    EXPECT_FLOAT_EQ(q[0].u1, (8 + 0.25f + 7) / 64.0f);
    EXPECT_FLOAT_EQ(q[0].v0, 0.5f / 32.0f);
    EXPECT_FLOAT_EQ(q[0].v1, (0.5f + 10) / 32.0f);
    EXPECT_EQ(q[0].colour, 0x11223344u);
}

TEST_F(Fonts, FilterAndDepthWordsReachTheHardware) {
    FONT* f = Make(tools::font::sample("AB"));
    ASSERT_TRUE(f);
    const struct {
        u32 filter, depth;
        u8 texFilter;
        u8 zFunc;
    } rows[] = {{1, 0, GX_LINEAR, GX_ALWAYS}, {0, 1, GX_NEAR, GX_LEQUAL}};
    for (const auto& r : rows) {
        f->filter = r.filter;
        f->depthTest = r.depth;
        // Sets a known state before the draw begins, so there is something definite for enddraw to
        // put back.
        Prism::GeoPrimState before;
        before.Use();
        // The driver is called directly, because the state has to be looked at between the start
        // and the end of a draw.
        FONTcurrentdriver->startdraw(f);
        GXFlush();
        const GxPipelineState& s = platform::gx_decoded_state();
        EXPECT_EQ(s.texMap[0].minFilter, r.texFilter);
        EXPECT_EQ(s.texMap[0].magFilter, r.texFilter);
        EXPECT_EQ(s.texMap[0].format, GX_TF_C4);
        EXPECT_EQ(s.zMode.func, r.zFunc) << "depth word " << r.depth;
        if (r.depth == 0) {
            EXPECT_FALSE(s.zMode.update) << "no depth writes";
        }
        EXPECT_EQ(s.blend.mode, GX_BM_BLEND);
        FONTcurrentdriver->enddraw(f);
        GXFlush();
        // The row with GX_ALWAYS is the one that proves the restore; in the other row the depth
        // function is the same before, during and after.
        EXPECT_EQ(platform::gx_decoded_state().zMode.func, GX_LEQUAL) << "the state before is back";
    }
}

// Every glyph of the fonts the game draws with (the sample disc's font and the built-in standard
// font) drawn alone, white over a cleared screen through the rasteriser, at a whole pixel at scale 1
// and at the scales text is drawn with: no pixel outside the glyph's box (its rectangle of texels at
// the pen, times the scale) is lit, so that no stroke of a neighbouring glyph in the texture comes
// along; and at scale 1 the box's last row and column are drawn (a descender reaches the bottom).
TEST_F(Fonts, EveryGlyphDrawsInsideItsOwnBox) {
    gx::raster::RasterExecutor executor;
    // From here on draws are rasterised into a frame buffer the test can read. The executor is a
    // local object, so it has to be taken out again before the function ends.
    platform::gx_set_executor(&executor);
    // The copy target holds two bytes per pixel and is aligned to 32 bytes, as GX requires for
    // copies to memory.
    alignas(32) static u8 xfb[640 * 448 * 2];
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        float scale;
    };
    const std::vector<u8> standard(FONTstandfile, FONTstandfile + FONT_STANDSIZE);
    const Case cases[] = {{"sample font", tools::font::sample_font(), 1.0f},
                          {"sample font", tools::font::sample_font(), 1.5f},
                          {"sample font", tools::font::sample_font(), 1.155f},
                          {"standard font", standard, 1.0f}};
    constexpr int kX = 100, kY = 100;
    for (const Case& c : cases) {
        FontFile file(c.bytes);
        FONT* f = file.Create();
        ASSERT_TRUE(f) << c.name;
        f->scaleX = c.scale;
        f->scaleY = c.scale;
        // The step between records depends on the font's flag. A fixed step would read later
        // glyphs from the wrong bytes.
        const u32 recordSize = f->flags.get() & FONT_FLAG_LONGRECORDS ? 16 : 12;
        const u8* records = reinterpret_cast<const u8*>(f) + f->glyphTable.get();
        bool lastRow = false, lastColumn = false;
        for (u32 i = 0; i < f->count.get(); ++i) {
            const FONTCHAR* g = reinterpret_cast<const FONTCHAR*>(records + i * recordSize);
            GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
            // The copied picture is not used. The call is made for its clear flag, which wipes the
            // frame buffer after the copy, so each glyph starts on black.
            GXCopyDisp(xfb, GX_TRUE);
            const unsigned short text[2] = {g->code.get(), 0};
            FONT_drawtextw(f, kX, kY, text);
            // Waits until drawing has finished; the pixels read below might otherwise be from
            // before the glyph.
            GXDrawDone();
            // The box uses the stored size plus one, as the driver does. A glyph 6 wide at scale
            // 1.5 and offset 0 runs from 100 to 110.5.
            const float x0 = kX + g->xOffset * c.scale, y0 = kY + g->yOffset * c.scale;
            const float x1 = x0 + (g->width + 1) * c.scale, y1 = y0 + (g->height + 1) * c.scale;
            int outside = 0;
            // Searches a 60 x 60 window that reaches 20 pixels before the pen and 40 after it, so
            // light on any side of the box is seen.
            for (int y = kY - 20; y < kY + 40; ++y)
                for (int x = kX - 20; x < kX + 40; ++x) {
                    // Text is white, so red alone tells whether a pixel is lit. Values under 24
                    // count as dark.
                    if (gx::tex::texel_r(executor.efb().colour(u32(x), u32(y))) < 24) continue;
                    // The pixel's centre lies in the box.
                    if (x + 0.5f < x0 || x + 0.5f > x1 || y + 0.5f < y0 || y + 0.5f > y1) ++outside;
                    // At scale 1 the box ends on a whole pixel, so a box from 100 to 110 has 109
                    // as its last row. One glyph of the font reaching it is enough.
                    if (c.scale == 1.0f && y == int(y1) - 1) lastRow = true;
                    if (c.scale == 1.0f && x == int(x1) - 1) lastColumn = true;
                }
            EXPECT_EQ(outside, 0) << c.name << " at scale " << c.scale << ": glyph " << g->code.get();
        }
        if (c.scale == 1.0f) {
            EXPECT_TRUE(lastRow) << c.name << ": the glyphs' last rows are drawn";
            EXPECT_TRUE(lastColumn) << c.name << ": the glyphs' last columns are drawn";
        }
        FONT_destroy(f);
    }
    // The executor dies with this function, so the platform must not keep a pointer to it.
    platform::gx_set_executor(nullptr);
}

// Every character of the game's built-in texts (the Japanese card texts) and of the sample's string
// tables (the card prompts and file texts, the prompt and subtitle tables) has its own glyph in the
// sample font, which draws them all: none falls back to the box of 127 or is skipped.
TEST_F(Fonts, TheSampleFontHasAGlyphForEveryCharacterOfTheTexts) {
    FontFile file(tools::font::sample_font());
    FONT* f = file.Create();
    ASSERT_TRUE(f);
    const u32 recordSize = f->flags.get() & FONT_FLAG_LONGRECORDS ? 16 : 12;
    const u8* records = reinterpret_cast<const u8*>(f) + f->glyphTable.get();
    // Collects the codes straight from the records. Drawing would hide a gap, since the fallbacks
    // step in silently.
    std::set<u16> glyphs;
    for (u32 i = 0; i < f->count.get(); ++i)
        glyphs.insert(reinterpret_cast<const FONTCHAR*>(records + i * recordSize)->code.get());
    FONT_destroy(f);

    // emplace keeps the first entry, so each missing character is reported once, with the first
    // text that used it.
    std::map<u16, std::string> missing; // a character and a text that uses it
    // Codes below 32, such as a new line, are control codes and need no glyph.
    auto check = [&](const std::u16string& text, const std::string& where) {
        for (char16_t c : text)
            if (c >= 32 && !glyphs.count(static_cast<u16>(c))) missing.emplace(static_cast<u16>(c), where);
    };
    auto check8 = [&](const std::string& text, const std::string& where) {
        // A text never has more UTF-16 units than UTF-8 bytes, so this size is enough, with one
        // element over for the terminator. A negative result from the conversion is treated as an
        // empty text.
        std::vector<unsigned short> wide(text.size() + 1, 0);
        const int n = CFont::USTR_utf8to16(text.c_str(), wide.data(), static_cast<int>(wide.size()) - 1, nullptr, true);
        check(std::u16string(wide.begin(), wide.begin() + std::max(n, 0)), where);
    };
    for (int id = 0; id < JP_SAVEGAME_NUM_TEXTS; ++id) {
        const USTR_CHAR* text = JPSaveGameText(id);
        ASSERT_TRUE(text) << id;
        check(std::u16string(reinterpret_cast<const char16_t*>(text)), "built-in card text " + std::to_string(id));
    }
    for (const auto* table : {&tools::card::prompt_texts(), &tools::card::card_file_texts()})
        for (const tools::card::PromptText& t : *table) check8(t.text, "card text " + std::to_string(t.id));
    for (const auto& rows : {tools::usermsg::sample_prompts(), tools::usermsg::sample_subtitles(1, 1),
                             tools::usermsg::sample_subtitles(5, 1)})
        for (const tools::usermsg::Row& row : rows) check8(row.text, "message " + std::to_string(row.number));
    // A font with few glyphs would point to records read wrongly, so the size of the set is
    // checked as well.
    EXPECT_GT(glyphs.size(), 200u);
    for (const auto& [code, where] : missing) ADD_FAILURE() << "no glyph for U+" << std::hex << code << " of " << where;
}

TEST_F(Fonts, HostileFontsAreRefusedAndDrawNothing) {
    for (const tools::font::Hostile& h : tools::font::hostile_fonts()) {
        FontFile file(h.bytes);
        StdoutCapture capture;
        FONT* f = file.Create();
        const std::string message = capture.Take();
        EXPECT_EQ(f, nullptr) << h.name;
        EXPECT_NE(message.find("refused"), std::string::npos) << h.name << ": " << message;
        // f is null here. Drawing with it must do nothing, and measuring must still write its
        // output, from -1 to 0.
        FONT_drawtexta(f, 0.0f, 0.0f, "AB");
        float width = -1;
        FONT_getrecta(f, "AB", nullptr, nullptr, &width, nullptr);
        EXPECT_EQ(width, 0.0f);
    }
    // Checked once after the loop, so it covers the draws tried with all the refused fonts.
    EXPECT_TRUE(Quads().empty());
}

TEST(FontLibrary, SwitchCaseAndSearch) {
    // In Latin-1 the two cases are 32 apart, so 192 pairs with 224. The signs 215 and 247 lie
    // inside the letter ranges but have no case, and 223 and 255 have no partner within Latin-1;
    // all of these answer 0.
    const struct {
        int code, other;
    } rows[] = {{'A', 'a'}, {'z', 'Z'}, {192, 224}, {214, 246}, {215, 0}, {222, 254}, {223, 0},
                {247, 0},   {255, 0},   {'1', 0},   {0, 0}};
    for (const auto& r : rows) EXPECT_EQ(FONT_switchcase(r.code), r.other) << r.code;

    std::vector<u8> table(12 * 5, 0);
    // Ascending, as a binary search needs, and with gaps, so a record's place cannot be worked out
    // from its code.
    const u16 codes[5] = {3, 9, 20, 21, 400};
    // Each 12-byte record begins with its code in big-endian order. The search returns the
    // record's address, so code 21 is found at byte 36.
    for (int i = 0; i < 5; ++i) store_be_u16(table.data() + 12 * i, codes[i]);
    const auto* t = reinterpret_cast<const FONTCHAR*>(table.data());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(reinterpret_cast<const u8*>(FONT_bsearch(codes[i], t, 5, 12)), table.data() + 12 * i) << codes[i];
    // Covers a code below the first, two that fall in gaps between records, and one above the
    // last.
    for (int missing : {0, 4, 22, 401}) EXPECT_EQ(FONT_bsearch(missing, t, 5, 12), nullptr) << missing;
}

} // namespace
} // namespace prism_test
