// Subtitle tables: columns, defaults and rows that repeat the row above, alignment words, line ends,
// hostile shapes of the text (no line feed, a last row without one), numbers and colours, and the
// lookup by frame.

#include "tests/mad/mad_fixture.h"

#include "source/shell/rcmp/subtitles.h"
#include "tools/mad/subtitle_writer.h"

#include <functional>

namespace {

using RCMP::AV_SUBTITLE;
using RCMP::AV_SUBTITLE_ARRAY;

// Adds nothing to the base; it gives these tests a suite name of their own.
class SubtitleTableTest : public mad_test::MadTest {};

// The table parsed from an exact-size copy of `text` (a read past it is caught by the sanitizers).
struct Parsed {
    // A vector holds no terminator after the text, unlike std::string, so a parser that relies on
    // one reads out of bounds here.
    explicit Parsed(const std::string& text) : bytes(text.begin(), text.end()) {
        // An empty text is passed as a null pointer with length 0, which Init has to accept.
        table.Init(bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    // GetSubtitle gives null past the last row and this does not check for it, so the row count
    // must be asserted before `at` is used.
    const AV_SUBTITLE& at(unsigned i) const { return *table.GetSubtitle(i); }
    std::vector<char> bytes;
    AV_SUBTITLE_ARRAY table;
};

// Builds the text of a table. With `lastLineEnd` false the last line, which is the header when
// there are no rows, ends without `lineEnd`.
std::string table(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows,
                  const std::string& lineEnd = "\n", bool lastLineEnd = true) {
    tools::mad::SubtitleTable t;
    t.columns = std::move(columns);
    t.rows = std::move(rows);
    t.lineEnd = lineEnd;
    t.lastLineEnd = lastLineEnd;
    return tools::mad::subtitle_text(t);
}

TEST_F(SubtitleTableTest, Rows) {
    struct Case {
        const char* what;
        std::string text;
        unsigned count;
        // Left null for the tables that have no rows, since there is nothing to look at.
        std::function<void(const Parsed&)> check;
    };
    const Case cases[] = {
        {"columns left out keep the defaults: shape 0, opaque white",
         table({"FRAME", "STRINGID"}, {{"0", "3"}}), 1,
         [](const Parsed& p) {
             const AV_SUBTITLE& r = p.at(0);
             EXPECT_EQ(r.m_uStrID, 3u);
             EXPECT_EQ(r.m_uShapeIndex, 0u);
             // Colours are kept to 8 bits, so the sum reaches 1020 only if all four are 255.
             EXPECT_EQ(r.m_uA + r.m_uR + r.m_uG + r.m_uB, 4 * 255);
             EXPECT_EQ(r.m_iPosX, 32);
             EXPECT_EQ(r.m_iPosY, 350);
             EXPECT_EQ(r.m_uWidth, 600u);
             EXPECT_EQ(r.m_uHeight, 50u);
             EXPECT_EQ(r.m_eJustifyX, AV_SUBTITLE::JUSTIFY_CENTER);
             EXPECT_EQ(r.m_eJustifyY, AV_SUBTITLE::JUSTIFY_CENTER);
         }},
        {"an empty string id repeats the row above; a first row without one has none",
         table({"FRAME", "STRINGID", "X"}, {{"0", "", "5"}, {"10", "7", ""}, {"20", "", "9"}}), 3,
         [](const Parsed& p) {
             // All bits set means that the row has no string: there is no row above to take one
             // from.
             EXPECT_EQ(p.at(0).m_uStrID, 0xFFFFFFFFu);
             EXPECT_EQ(p.at(1).m_uStrID, 7u);
             EXPECT_EQ(p.at(1).m_iPosX, 5) << "an empty cell keeps the value above";
             // Row 2 takes the 7 from row 1 but brings its own X, so cells are inherited one by
             // one and not as a whole row.
             EXPECT_EQ(p.at(2).m_uStrID, 7u);
             EXPECT_EQ(p.at(2).m_iPosX, 9);
         }},
        {"alignment words in any case; an unknown word keeps the value above",
         table({"JUSTIFY_X", "JUSTIFY_Y"}, {{"left", "Top"}, {"RiGhT", "middle"}, {"CENTER", "bottom"}}), 3,
         [](const Parsed& p) {
             EXPECT_EQ(p.at(0).m_eJustifyX, AV_SUBTITLE::JUSTIFY_LEFT);
             // The number is pinned as well as the name, so renumbering the enum fails here.
             EXPECT_EQ(p.at(0).m_eJustifyX, 3);
             EXPECT_EQ(p.at(0).m_eJustifyY, AV_SUBTITLE::JUSTIFY_TOP);
             EXPECT_EQ(p.at(1).m_eJustifyX, AV_SUBTITLE::JUSTIFY_RIGHT);
             // "middle" is no known word, so TOP stays from the row above.
             EXPECT_EQ(p.at(1).m_eJustifyY, AV_SUBTITLE::JUSTIFY_TOP);
             EXPECT_EQ(p.at(2).m_eJustifyY, AV_SUBTITLE::JUSTIFY_BOTTOM);
         }},
        {"a header cell binds the first name from its start: FRAMEX binds FRAME, TEXT binds X",
         table({"FRAMEX", "TEXT", "STRINGID"}, {{"12", "40", "2"}}), 1,
         [](const Parsed& p) {
             // Names are looked for at each position of the cell in turn. In FRAMEX, FRAME matches
             // at the very start, before the X at the end is reached; in TEXT the first match is
             // the X in the middle. So 12 is the frame and 40 the X position.
             EXPECT_EQ(p.at(0).m_uFrameNumber, 12u);
             EXPECT_EQ(p.at(0).m_iPosX, 40);
             EXPECT_EQ(p.at(0).m_uStrID, 2u);
         }},
        {"a later cell binding the same name takes it over", table({"X", "X"}, {{"1", "2"}}), 1,
         [](const Parsed& p) { EXPECT_EQ(p.at(0).m_iPosX, 2); }},
        {"an empty line is a copy of the row above",
         "FRAME\tSTRINGID\n10\t1\n\n30\t2\n", 3,
         [](const Parsed& p) {
             // The empty line counts as a row, which is why three are expected from two filled
             // ones.
             EXPECT_EQ(p.at(1).m_uFrameNumber, 10u);
             EXPECT_EQ(p.at(1).m_uStrID, 1u);
             EXPECT_EQ(p.at(2).m_uFrameNumber, 30u);
         }},
        {"carriage returns before the line feeds",
         table({"FRAME", "JUSTIFY_X", "Y"}, {{"5", "LEFT", "100"}, {"6", "RIGHT", "-20"}}, "\r\n"), 2,
         [](const Parsed& p) {
             EXPECT_EQ(p.at(0).m_eJustifyX, AV_SUBTITLE::JUSTIFY_LEFT);
             // Y is the last column, so its cells are the ones next to the carriage return, in the
             // header as well as in the rows.
             EXPECT_EQ(p.at(0).m_iPosY, 100);
             EXPECT_EQ(p.at(1).m_eJustifyX, AV_SUBTITLE::JUSTIFY_RIGHT);
             EXPECT_EQ(p.at(1).m_iPosY, -20);
         }},
        {"a header with a line feed and nothing after it", table({"FRAME", "X"}, {}), 0, nullptr},
        {"a header without a line feed", table({"FRAME", "X"}, {}, "\n", false), 0, nullptr},
        {"no column name anywhere (names are case-sensitive)", "frame\tstringid\n1\t2\n", 0, nullptr},
        {"an empty text", "", 0, nullptr},
        {"a last row without a line feed is a row",
         table({"FRAME", "STRINGID"}, {{"0", "1"}, {"25", "2"}}, "\n", false), 2,
         [](const Parsed& p) {
             EXPECT_EQ(p.at(1).m_uFrameNumber, 25u);
             EXPECT_EQ(p.at(1).m_uStrID, 2u);
         }},
        {"colours keep their low 8 bits; numbers saturate at 32 bits as strtol does",
         table({"R", "G", "B", "A", "FRAME", "X", "WIDTH"},
               {{"300", "-1", " +7", "x", "-1", "99999999999", "-99999999999"}}),
         1,
         [](const Parsed& p) {
             const AV_SUBTITLE& r = p.at(0);
             // 300 is 256 + 44, so 44 remains. -1 has its low 8 bits set and gives 255, and " +7"
             // shows that a leading space and a plus sign are accepted.
             EXPECT_EQ(r.m_uR, 44);
             EXPECT_EQ(r.m_uG, 255);
             EXPECT_EQ(r.m_uB, 7);
             EXPECT_EQ(r.m_uA, 255) << "no number: the default stays";
             // -1 is stored in an unsigned field and becomes its largest value.
             EXPECT_EQ(r.m_uFrameNumber, 0xFFFFFFFFu);
             // 99999999999 stops at the largest signed 32-bit value. The negative width below
             // stops at the smallest, which reads as 0x80000000 in its unsigned field.
             EXPECT_EQ(r.m_iPosX, 0x7FFFFFFF);
             EXPECT_EQ(r.m_uWidth, 0x80000000u);
         }},
        {"cells past the header's columns are ignored", table({"FRAME"}, {{"3", "4", "5"}}), 1,
         [](const Parsed& p) { EXPECT_EQ(p.at(0).m_uFrameNumber, 3u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p(c.text);
        // A wrong count ends the whole test here, before a check can read a row that does not
        // exist.
        ASSERT_EQ(p.table.GetNumberOfSubtitle(), c.count);
        // The index one past the last row must give null; for an empty table that is index 0.
        EXPECT_EQ(p.table.GetSubtitle(c.count), nullptr);
        if (c.count == 0) {
            EXPECT_EQ(p.table.FindSubtitle(0), nullptr);
        }
        // Calling an empty std::function would throw.
        if (c.check) c.check(p);
    }
}

TEST_F(SubtitleTableTest, TheCurrentRowIsTheLastOneBelowTheFrame) {
    // Two rows share frame 50, so the lookup has to choose between them.
    Parsed p(table({"FRAME", "STRINGID"}, {{"10", "1"}, {"50", "2"}, {"50", "3"}, {"90", "4"}}));
    struct Lookup {
        unsigned frame;
        u32 string;
    };
    // Up to and at a row's frame the row before it is current; before the first row the first.
    const Lookup lookups[] = {{0, 1}, {10, 1}, {11, 1}, {50, 1}, {51, 3}, {90, 3}, {91, 4}, {0xFFFFFFFFu, 4}};
    // The comparison is strict: at frame 50 only the row at 10 lies below, so string 1 stays; at
    // 51 both rows at 50 do, and the later one, string 3, wins. String 2 is therefore never
    // current. Frames 0 and 10 have no row below them and fall back to the first.
    for (const Lookup& l : lookups) {
        const AV_SUBTITLE* r = p.table.FindSubtitle(l.frame);
        ASSERT_NE(r, nullptr) << l.frame;
        EXPECT_EQ(r->m_uStrID, l.string) << l.frame;
    }
}

TEST_F(SubtitleTableTest, InitReplacesTheRowsAndLeavesTheTextAsItWas) {
    const std::string text = table({"FRAME", "STRINGID", "JUSTIFY_X"}, {{"0", "1", "LEFT"}, {"5", "2", "TOP"}});
    // The text is copied into a writable buffer, so a parser that cut it up in place would be
    // noticed by the comparison with `before`.
    std::vector<char> bytes(text.begin(), text.end());
    const std::vector<char> before = bytes;
    AV_SUBTITLE_ARRAY t;
    t.Init(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(bytes, before);
    ASSERT_EQ(t.GetNumberOfSubtitle(), 2u);
    const std::string other = table({"FRAME"}, {{"7"}});
    t.Init(other.data(), static_cast<unsigned>(other.size()));
    // One row and not three: the second Init drops the old rows instead of adding to them.
    ASSERT_EQ(t.GetNumberOfSubtitle(), 1u);
    EXPECT_EQ(t.GetSubtitle(0)->m_uFrameNumber, 7u);
    // The second table has no STRINGID column, and the 2 from the last row of the first table must
    // not leak into it.
    EXPECT_EQ(t.GetSubtitle(0)->m_uStrID, 0xFFFFFFFFu);
}

} // namespace
