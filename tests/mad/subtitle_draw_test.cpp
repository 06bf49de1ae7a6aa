// Subtitle word wrap and drawing with a fixed-metric font of tools/font (every glyph 6 texels wide,
// 9 high, advancing 8: a text of n characters measures 8n - 2): breaks at spaces, words broken
// inside, the 16-bit twin, placement by alignment, colour and scales set and restored, a backdrop's
// hot-spot rectangle. Glyphs go to a recording font driver.

#include "tests/mad/mad_fixture.h"

#include "lib/prism/font.h"
#include "lib/prism/shape.h"
#include "lib/system/locale.h"
#include "source/shell/rcmp/subtitles.h"
#include "source/shell/rcmp/vd_subtitle.h"
#include "tools/font/font_writer.h"
#include "tools/mad/subtitle_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>

namespace {

using RCMP::AV_SUBTITLE;
using RCMP::AV_SUBTITLE_ARRAY;
using RCMP::VD_SUBTITLE;

struct DrawnGlyph {
    int code;
    float x, y;
    u32 colour;
    float scaleX, scaleY;
};
std::vector<DrawnGlyph>& Drawn() {
    static std::vector<DrawnGlyph> glyphs;
    return glyphs;
}

void recordGlyph(FONT* font, const FONTCHAR* glyph, float x, float y) {
    Drawn().push_back({glyph->code.get(), x, y, font->colour.get(), font->scaleX.get(), font->scaleY.get()});
}

const FONTDRIVER kRecordingDriver = {recordGlyph, nullptr, nullptr, nullptr, nullptr};

class SubtitleDrawTest : public mad_test::MadTest {
protected:
    void SetUp() override {
        MadTest::SetUp();
        m_driver = FONTcurrentdriver;
        m_extensions = FONTcurrentdriverext;
        FONT_installdriver(&kRecordingDriver);
        FONTcurrentdriverext = FONTDRIVEREXT{};
        m_fontFile = tools::font::write(tools::font::sample(" ABCDEFGHIJ"));
        m_fontBytes.reset(new (std::align_val_t(32)) u8[m_fontFile.size()]);
        std::memcpy(m_fontBytes.get(), m_fontFile.data(), m_fontFile.size());
        m_font = FONT_create(m_fontBytes.get(), static_cast<unsigned>(m_fontFile.size()));
        ASSERT_NE(m_font, nullptr);
        m_font->scaleX = 1.0f; // the working fields a drawing driver sets at creation
        m_font->scaleY = 1.0f;
        Drawn().clear();
    }
    void TearDown() override {
        FONT_installdriver(m_driver);
        FONTcurrentdriverext = m_extensions;
        MadTest::TearDown();
    }

    std::string wrap(float width, const char* text) {
        const char* result = nullptr;
        bool allocated = false;
        EXPECT_TRUE(RCMP::WordWrapString(m_font, width, text, &result, &allocated));
        std::string out = result != nullptr ? result : "(null)";
        EXPECT_EQ(allocated, result != text) << text;
        if (allocated) RCMP::rcmp_sys.Free(const_cast<char*>(result));
        return out;
    }
    std::u16string wrap(float width, const char16_t* text) {
        const auto* in = reinterpret_cast<const unsigned short*>(text);
        const unsigned short* result = nullptr;
        bool allocated = false;
        EXPECT_TRUE(RCMP::WordWrapString(m_font, width, in, &result, &allocated));
        std::u16string out = reinterpret_cast<const char16_t*>(result);
        EXPECT_EQ(allocated, result != in);
        if (allocated) RCMP::rcmp_sys.Free(const_cast<unsigned short*>(result));
        return out;
    }

    FONT* m_font = nullptr;

private:
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(32)); }
    };
    const FONTDRIVER* m_driver = nullptr;
    FONTDRIVEREXT m_extensions{};
    std::vector<u8> m_fontFile;
    std::unique_ptr<u8[], AlignedDelete> m_fontBytes;
};

TEST_F(SubtitleDrawTest, WordWrap) {
    struct Case {
        float width;
        const char* text;
        const char* wrapped;
    };
    const Case cases[] = {
        {100, "AAA BBB", "AAA BBB"},                 // 54 wide: fits, no copy
        {54, "AAA BBB", "AAA\nBBB"},                 // strictly narrower: 54 does not fit in 54
        {40, "AA BB CC DD EE", "AA BB\nCC DD\nEE"},  // breaks only at spaces; none lost
        {40, "AA  BB", "AA \nBB"},                   // the empty word between two spaces ends the line
        {40, "ABCDEFGHIJ", "ABCDE\nFGHIJ"},          // one word wider than the box, broken inside
        {40, "AB ABCDEFGHIJ CD", "AB\nABCDE\nFGHIJ\nCD"},
        {5, "ABC", "A\nB\nC\n"},                     // narrower than one character: one per line
        {0, "A B", "A\n \nB\n"},                     // nothing fits: every character on a line of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrap(c.width, c.text), c.wrapped);
    }
    // The 16-bit twin breaks the same way.
    EXPECT_EQ(wrap(40, u"AA BB CC DD EE"), u"AA BB\nCC DD\nEE");
    EXPECT_EQ(wrap(40, u"ABCDEFGHIJ"), u"ABCDE\nFGHIJ");
    EXPECT_EQ(wrap(100, u"AAA BBB"), u"AAA BBB");
    // A text that fits is handed back as it is.
    const char* text = "AB";
    const char* result = nullptr;
    bool allocated = true;
    EXPECT_TRUE(RCMP::WordWrapString(m_font, 100, text, &result, &allocated));
    EXPECT_EQ(result, text);
    EXPECT_FALSE(allocated);
    EXPECT_TRUE(RCMP::TestString(m_font, 15, "AB"));
    EXPECT_FALSE(RCMP::TestString(m_font, 14, "AB")) << "strictly narrower";
}

// A renderer over a string file and a table of one record, drawing that record.
struct OneRecord {
    OneRecord(FONT* font, std::vector<std::vector<std::string>> row, std::vector<std::string> columns,
              const std::u16string& string, const std::vector<u8>& shapes = {})
        : strings(tools::mad::subtitle_strings({string})), shapeFile(shapes) {
        tools::mad::SubtitleTable t;
        t.columns = {"FRAME", "STRINGID"};
        t.columns.insert(t.columns.end(), columns.begin(), columns.end());
        for (auto& r : row) {
            std::vector<std::string> cells = {"0", "0"};
            cells.insert(cells.end(), r.begin(), r.end());
            t.rows.push_back(cells);
        }
        const std::string text = tools::mad::subtitle_text(t);
        table.Init(text.data(), static_cast<unsigned>(text.size()));
        db = LOCALE_create(strings.data(), static_cast<u32>(strings.size()), 1);
        view.Init(db, true, font, shapeFile.empty() ? nullptr : shapeFile.data(), &table);
    }
    std::vector<u8> strings;
    std::vector<u8> shapeFile;
    void* db = nullptr;
    AV_SUBTITLE_ARRAY table;
    VD_SUBTITLE view;
};

TEST_F(SubtitleDrawTest, AlignmentsPlaceTheTextInTheBox) {
    // The box: x 32, y 350, 600 x 50. "AB" measures 14 x 9 from (0, 0).
    struct Case {
        const char* justifyX;
        const char* justifyY;
        float x, y;
    };
    const Case cases[] = {
        {"RIGHT", "TOP", 32, 350},     // 0: at the box's left edge
        {"LEFT", "BOTTOM", 618, 391},  // 3: at its right edge; 4: at its bottom
        {"CENTER", "CENTER", 325, 370},
        {"7", "x", 325, 370},          // anything else (no word: the default) is centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.justifyX);
        OneRecord r(m_font, {{c.justifyX, c.justifyY}}, {"JUSTIFY_X", "JUSTIFY_Y"}, u"AB");
        Drawn().clear();
        r.view.Draw(nullptr, r.table.GetSubtitle(0));
        ASSERT_EQ(Drawn().size(), 2u);
        EXPECT_EQ(Drawn()[0].x, c.x);
        EXPECT_EQ(Drawn()[0].y, c.y);
        EXPECT_EQ(Drawn()[1].x, c.x + 8);
    }
}

TEST_F(SubtitleDrawTest, TheRecordsColourAndTheRenderersScaleOnlyWhileDrawing) {
    m_font->colour = 0x11223344u;
    m_font->scaleX = 1.0f;
    m_font->scaleY = 1.0f;
    OneRecord r(m_font, {{"10", "20", "30", "40", "RIGHT"}}, {"R", "G", "B", "A", "JUSTIFY_X"}, u"A B");
    r.view.SetScale(2.0f, 3.0f);
    r.view.Draw(nullptr, r.table.GetSubtitle(0));
    ASSERT_EQ(Drawn().size(), 3u);
    EXPECT_EQ(Drawn()[0].colour, 0x0A141E28u);
    EXPECT_EQ(Drawn()[0].scaleX, 2.0f);
    EXPECT_EQ(Drawn()[0].scaleY, 3.0f);
    EXPECT_EQ(Drawn()[1].x - Drawn()[0].x, 16.0f) << "the advance at the renderer's scale";
    EXPECT_EQ(m_font->colour.get(), 0x11223344u);
    EXPECT_EQ(m_font->scaleX.get(), 1.0f);
    EXPECT_EQ(m_font->scaleY.get(), 1.0f);
    // The box height scales too: centred in 150 rows from 350, "A B" 27 high at this scale.
    EXPECT_EQ(Drawn()[0].y, std::floor(350.0f + (150.0f - 27.0f) * 0.5f));

    // No record, or a record without a string: nothing.
    Drawn().clear();
    r.view.Draw(nullptr, nullptr);
    OneRecord none(m_font, {{"5"}}, {"X"}, u"A");
    none.table.GetSubtitle(0)->m_pString = nullptr;
    none.view.Draw(nullptr, none.table.GetSubtitle(0));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SubtitleDrawTest, StringsOutsideTheFileAreNotDrawnAndLongOnesAreWrappedOnce) {
    OneRecord r(m_font, {{"40"}}, {"WIDTH"}, u"AA BB CC");
    const AV_SUBTITLE* record = r.table.GetSubtitle(0);
    ASSERT_NE(record->m_pWrapped, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record->m_pWrapped)), u"AA BB\nCC");
    r.view.Draw(nullptr, r.table.GetSubtitle(0));
    ASSERT_EQ(Drawn().size(), 7u) << "the line feed is no glyph";
    EXPECT_GT(Drawn()[6].y, Drawn()[0].y) << "the second line lies lower";

    OneRecord outside(m_font, {{"40"}}, {"WIDTH"}, u"AA");
    outside.table.GetSubtitle(0)->m_uStrID = 1;
    outside.view.Init(outside.db, true, m_font, nullptr, &outside.table);
    EXPECT_EQ(outside.table.GetSubtitle(0)->m_pString, nullptr);
    Drawn().clear();
    outside.view.Draw(nullptr, outside.table.GetSubtitle(0));
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SubtitleDrawTest, ABackdropsHotSpotRectangleIsTheBox) {
    // A 64 x 32 backdrop at position (20, 300) whose hot-spot rectangle is (100, 310) - (130, 350).
    tools::shape::Entry entry;
    entry.name = "back";
    entry.image = tools::shape::image(tools::shape::RGBA8, 64, 32);
    entry.image.moreFlags = (20u << 16) | 300u;
    entry.attachments.push_back(tools::shape::Attachment::Hotspots({{100, 310}, {130, 350}}));
    const std::vector<u8> bank = tools::shape::write({entry});
    ASSERT_EQ(SHAPE_checkfile(bank.data(), static_cast<unsigned>(bank.size()), "test"), 1);

    // The text is wrapped to the rectangle's 30, not the record's 600, and centred in its box.
    OneRecord r(m_font, {{"0"}}, {"SHAPE"}, u"AA BB", bank);
    const AV_SUBTITLE* record = r.table.GetSubtitle(0);
    ASSERT_NE(record->m_pTexture, nullptr);
    ASSERT_NE(record->m_pWrapped, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(record->m_pWrapped)), u"AA\nBB");
    r.view.Draw(nullptr, r.table.GetSubtitle(0));
    ASSERT_FALSE(Drawn().empty());
    // "AA\nBB" measures 14 wide; the box is (100, 310) 30 x 40.
    EXPECT_EQ(Drawn()[0].x, 108.0f);
    EXPECT_GE(Drawn()[0].y, 310.0f);

    // A shape index past the bank: no backdrop, the record's own box.
    OneRecord past(m_font, {{"3"}}, {"SHAPE"}, u"AB", bank);
    EXPECT_EQ(past.table.GetSubtitle(0)->m_pTexture, nullptr);
}

} // namespace
