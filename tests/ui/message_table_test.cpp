// The user message table over files from tools/usermsg: entries by index and by alias, the edges of
// the format, and the hostile tables a load must refuse whole.
#include "platform/os/host.h"
#include "source/UserInterface/usermessagetable.h"
#include "source/system/crc.h"
#include "tests/support/message_tables.h"
#include "tools/usermsg/usermsg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ui_test {
namespace {

using tools::usermsg::Files;
using tools::usermsg::Row;

// A table over `files` (kept by the caller); the debug lines of the load in `reports`.
class TableOver {
public:
    // Catches what LoadFiles reports: logging is on and the sink installed only around the load,
    // then the former logging state returns. The text is copied to `reports` because the shared
    // buffer is cleared by the next TableOver.
    TableOver(const Files& files, bool aliases = true) {
        m_logging = platform::logging();
        platform::set_report_sink([](const char* text) { Reports() += text; });
        platform::set_logging(true);
        Reports().clear();
        // Sizes are in bytes. Without aliases the table gets a null pointer and size 0, as if
        // there were no alias file.
        table.LoadFiles(reinterpret_cast<const char*>(files.strings.data()), u32(files.strings.size()),
                        reinterpret_cast<const char*>(files.offsets.data()), u32(files.offsets.size()),
                        aliases ? reinterpret_cast<const char*>(files.aliases.data()) : nullptr,
                        aliases ? u32(files.aliases.size()) : 0u, "test.str");
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
        reports = Reports();
    }
    CUserMessageTable table;
    std::string reports;

private:
    // A static buffer, because the sink lambda captures nothing and so cannot reach the object.
    static std::string& Reports() {
        static std::string text;
        return text;
    }
    bool m_logging = false;
};

TEST(MessageTable, EntriesByIndexAndByAlias) {
    // Only indexes 0, 3 and 4 are given. The count is the highest index plus one, so 5, and
    // entries 1 and 2 are gaps.
    const Files files = tools::usermsg::write({{0, "LOADING", "Loading"}, {3, "WEAPON_RIFLE", "Rifle"}, {4, "", "\xC3\xA9t\xC3\xA9"}});
    for (bool aliases : {true, false}) {
        SCOPED_TRACE(aliases ? "with the alias file" : "without it");
        TableOver t(files, aliases);
        ASSERT_TRUE(t.table.Loaded());
        EXPECT_EQ(t.table.GetCount(), 5);
        EXPECT_STREQ(t.table.GetString(0), "Loading");
        EXPECT_STREQ(t.table.GetString(1), "") << "a gap is an empty text";
        EXPECT_STREQ(t.table.GetString(4), "\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(t.table.GetStringLength(3), 6) << "the terminator counts";
        // Lengths are in bytes, not characters: each accented letter takes two bytes in UTF-8, so
        // 2 + 1 + 2 and the terminator make 6.
        EXPECT_EQ(t.table.GetStringLength(4), 6);
        for (int outside : {-1, 5, 1 << 20}) {
            EXPECT_EQ(t.table.GetString(outside), nullptr) << outside;
            EXPECT_EQ(t.table.GetStringLength(outside), 0) << outside;
        }
        // Names are found through the CRC of their alias, so without the alias file every such
        // lookup fails while access by index still works.
        EXPECT_EQ(t.table.GetIndexFromCRC(GetStringCRC("WEAPON_RIFLE")), aliases ? 3 : -1);
        EXPECT_EQ(t.table.GetStringFromCRC(GetStringCRC("LOADING")), aliases ? t.table.GetString(0) : nullptr);
        EXPECT_EQ(t.table.GetIndexFromCRC(GetStringCRC("NOT_THERE")), -1);
        EXPECT_EQ(t.table.GetStringFromCRC(GetStringCRC("NOT_THERE")), nullptr);
        EXPECT_TRUE(t.reports.empty()) << t.reports;
    }
}

TEST(MessageTable, CountsAndAliasWordsAtTheirEdges) {
    // Count 0: nothing by index or by alias.
    TableOver none(tools::usermsg::write({}));
    // An empty table is a valid load, unlike a refused one, which reports Loaded() as false.
    EXPECT_TRUE(none.table.Loaded());
    EXPECT_EQ(none.table.GetString(0), nullptr);
    EXPECT_EQ(none.table.GetIndexFromCRC(0), -1);

    // "03 00" is three entries (little-endian), lengths 2, 1 and 3.
    const Files three{{'a', 0, 0, 'b', 'c', 0}, {0x03, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x00}, {}};
    TableOver t3(three, false);
    ASSERT_EQ(t3.table.GetCount(), 3);
    // An entry starts where the lengths before it end: 2 + 1 = 3, the position of "bc". Entry 1 is
    // just a terminator.
    EXPECT_STREQ(t3.table.GetString(2), "bc");

    // Fewer words than entries: the rest keep key 0; separators of every kind; words beyond the
    // count are ignored.
    Files words = tools::usermsg::write({{0, "", "zero"}, {1, "", "one"}, {2, "", "two"}});
    // Runs of separators count as one, so the blank line does not use up an entry and SECOND
    // belongs to entry 1.
    const std::string text = "\t FIRST\r\n\nSECOND";
    words.aliases.assign(text.begin(), text.end());
    TableOver fewer(words);
    EXPECT_EQ(fewer.table.GetIndexFromCRC(GetStringCRC("SECOND")), 1);
    EXPECT_EQ(fewer.table.GetIndexFromCRC(0), 2) << "the entry without a word";
    const std::string more = "A B C D E";
    words.aliases.assign(more.begin(), more.end());
    TableOver extra(words);
    // The third word still has an entry; D and E would be entries 3 and 4 of a table of three.
    EXPECT_EQ(extra.table.GetIndexFromCRC(GetStringCRC("C")), 2);
    EXPECT_EQ(extra.table.GetIndexFromCRC(GetStringCRC("D")), -1);
}

TEST(MessageTable, HostileTablesAreRefusedWholeWithOneLine) {
    for (const tools::usermsg::Hostile& h : tools::usermsg::hostile_tables()) {
        SCOPED_TRACE(h.name);
        TableOver t(h.files);
        if (h.refused) {
            EXPECT_FALSE(t.table.Loaded());
            // A refused table answers like one that was never filled: no entries, no texts and no
            // aliases, even if part of the file was readable.
            EXPECT_EQ(t.table.GetCount(), 0);
            EXPECT_EQ(t.table.GetString(0), nullptr);
            EXPECT_EQ(t.table.GetIndexFromCRC(GetStringCRC("FIRST")), -1);
            // Counting line ends checks that one refusal gives one report, and the next check that
            // it names the table passed to the load.
            EXPECT_EQ(std::count(t.reports.begin(), t.reports.end(), '\n'), 1) << t.reports;
            EXPECT_NE(t.reports.find("test.str"), std::string::npos) << t.reports;
        } else {
            // An alias over 127 bytes: its first 127 are its key, the rest of it is skipped.
            ASSERT_TRUE(t.table.Loaded());
            EXPECT_EQ(t.table.GetIndexFromCRC(GetStringCRC(std::string(127, 'A').c_str())), 0);
            EXPECT_EQ(t.table.GetIndexFromCRC(GetStringCRC("NEXT")), 1) << "the next word keeps its place";
        }
    }
}

TEST(MessageTable, LoadingTwiceKeepsTheFirstAndMissingFilesLeaveItEmpty) {
    const Files a = tools::usermsg::write({{0, "", "first"}});
    const Files b = tools::usermsg::write({{0, "", "second"}});
    TableOver t(a);
    // The table already holds `a`, so this load changes nothing and the first text stays.
    t.table.LoadFiles(reinterpret_cast<const char*>(b.strings.data()), u32(b.strings.size()),
                      reinterpret_cast<const char*>(b.offsets.data()), u32(b.offsets.size()), nullptr, 0, "b");
    EXPECT_STREQ(t.table.GetString(0), "first");

    CUserMessageTable missing;
    // Load takes file names where LoadFiles takes memory. When the files do not exist the table
    // stays empty but can still be queried.
    missing.Load("not_here.str", "not_here.off", "not_here.als");
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.GetString(0), nullptr);
}

TEST(MessageTable, SecondWordings) {
    const struct {
        int index, expected;
    } cases[] = {{471, 472}, {469, 470}, {470, -7}, {472, -7}, {0, -7}};
    for (const auto& c : cases) {
        // -7 marks an untouched result. Only 471 and 469 have a second wording, each the index
        // after it; for the others `out` must keep its value.
        int out = -7;
        ReplacePromptIfNecessary(c.index, out);
        EXPECT_EQ(out, c.expected) << c.index;
    }
}

} // namespace
} // namespace ui_test
