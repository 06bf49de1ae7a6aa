// Disc-drive checks on the virtual clock with the drive's forced faults: states and their messages,
// the safe read across a message, the disc swap and the level check; and the ROM font's glyph set
// and text measures.
#include "source/GameCube/discchecks.h"
#include "source/GameCube/discmessages.h"
#include "source/GameCube/dvdsaferead.h"

#include "platform/dvd/dvd_faults.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/host.h"
#include "platform/os/romfont_source.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::DiscFault;

std::string& Report() {
    static std::string text;
    return text;
}

void PutFile(const fs::path& path, const std::vector<u8>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

std::vector<u8> Pattern(size_t size) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 7 + (i >> 8));
    return bytes;
}

constexpr OSTime kRetrace = OSMillisecondsToTicks(17);

// Two discs: disc 1 holds level 1_1 and a data file, disc 2 level 2_1.
class DiscChecks : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("discchecks-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        PutFile(m_root / "disc1/data/1/1_1/comp.viv", {1, 2, 3, 4});
        PutFile(m_root / "disc1/data/file.bin", Pattern(4096));
        PutFile(m_root / "disc2/data/2/2_1/comp.viv", {1, 2, 3, 4});
        std::string error;
        ASSERT_TRUE(platform::dvd_mount((m_root / "disc1").string(), (m_root / "disc2").string(), &error)) << error;
        platform::vi_reset();
        VIInit();
        g_discMessageLog = {};
        Report().clear();
        platform::set_report_sink([](const char* text) { Report() += text; });
        m_logging = platform::logging();
        platform::set_logging(true);
    }
    void TearDown() override {
        platform::dvd_force_fault(DiscFault::None);
        platform::dvd_unmount();
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
        fs::remove_all(m_root);
    }
    // Changes to disc 2 (its number is 1).
    void InsertDisc2() {
        DVDDiskID id{};
        std::memcpy(id.gameName, DVD_GAME_CODE, 4);
        std::memcpy(id.company, DVD_MAKER_CODE, 2);
        id.diskNumber = 1;
        DVDCommandBlock block{};
        ASSERT_EQ(DVDChangeDisk(&block, &id), DVD_RESULT_GOOD);
        ASSERT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
    }

    fs::path m_root;
    bool m_logging = false;
};

// A forced fault, whether disc 2 is in, and the state it must give.
struct StateRow {
    DiscFault fault;
    bool disc2;
    int state;
};

TEST_F(DiscChecks, DriveStatesAndTheirMessages) {
    const StateRow rows[] = {
        {DiscFault::None, false, DISC_READY},
        {DiscFault::MotorStopped, false, DISC_BUSY},
        {DiscFault::CoverOpen, false, DISC_COVER_OPEN},
        {DiscFault::NoDisk, false, DISC_INSERT_DISC_1},
        {DiscFault::WrongDisk, false, DISC_INSERT_DISC_1},
        {DiscFault::NoDisk, true, DISC_INSERT_DISC_2},
        {DiscFault::Retry, false, DISC_READ_ERROR},
    };
    for (const StateRow& row : rows) {
        platform::dvd_force_fault(DiscFault::None);
        ASSERT_EQ(CheckDiscDriveStatus(), DISC_READY); // forgets a request
        if (row.disc2) InsertDisc2();
        g_discMessageLog = {};
        platform::dvd_force_fault(row.fault);
        EXPECT_EQ(CheckDiscDriveStatus(), row.state) << int(row.fault);
        EXPECT_EQ(g_discMessageLog.shown, row.state > DISC_BUSY ? 1 : 0) << int(row.fault);
        if (row.state > DISC_BUSY) {
            EXPECT_EQ(g_discMessageLog.lastState, row.state);
        }
    }
}

// Removing the disc while disc 2 is expected asks for disc 2 and keeps asking while the drive is
// busy spinning the new disc up; any other state after that is reported as it is.
TEST_F(DiscChecks, ARequestForADiscStaysWhileTheDriveIsBusy) {
    InsertDisc2();
    platform::dvd_force_fault(DiscFault::NoDisk);
    EXPECT_EQ(CheckDiscDriveStatus(), DISC_INSERT_DISC_2);
    platform::dvd_force_fault(DiscFault::MotorStopped);
    EXPECT_EQ(CheckDiscDriveStatus(), DISC_INSERT_DISC_2);
    EXPECT_EQ(CheckDiscDriveStatus(), DISC_INSERT_DISC_2);
    EXPECT_EQ(g_discMessageLog.lastState, DISC_INSERT_DISC_2);
    EXPECT_EQ(g_discMessageLog.shown, 3);
    platform::dvd_force_fault(DiscFault::None);
    EXPECT_EQ(CheckDiscDriveStatus(), DISC_READY);
    platform::dvd_force_fault(DiscFault::MotorStopped);
    EXPECT_EQ(CheckDiscDriveStatus(), DISC_BUSY) << "busy after ready is only busy";
}

TEST_F(DiscChecks, ChangeStatusAsksForTheDiscThatIsNotIn) {
    const StateRow rows[] = {
        {DiscFault::None, false, DISC_READY},
        {DiscFault::CoverOpen, false, DISC_COVER_OPEN},
        {DiscFault::Retry, false, DISC_READ_ERROR},
        {DiscFault::NoDisk, false, DISC_INSERT_DISC_2},
        {DiscFault::WrongDisk, false, DISC_INSERT_DISC_2},
        {DiscFault::MotorStopped, false, DISC_INSERT_DISC_2},
        {DiscFault::NoDisk, true, DISC_INSERT_DISC_1},
        {DiscFault::MotorStopped, true, DISC_INSERT_DISC_1},
    };
    for (const StateRow& row : rows) {
        if (row.disc2) InsertDisc2();
        platform::dvd_force_fault(row.fault);
        EXPECT_EQ(CheckDiscChangeStatus(), row.state) << int(row.fault) << " disc2 " << row.disc2;
        platform::dvd_force_fault(DiscFault::None);
    }
}

// The cover opened during a safe read shows the cover message; the read completes with the file's
// bytes once the cover is closed.
TEST_F(DiscChecks, SafeReadWaitsOutAnOpenCover) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("data/file.bin", &file));
    alignas(32) static u8 buffer[4096];
    std::memset(buffer, 0, sizeof buffer);
    platform::dvd_force_fault(DiscFault::CoverOpen);
    console_test::TestThread closer(8, [] {
        console_test::sleep_ticks(30 * kRetrace);
        platform::dvd_force_fault(DiscFault::None);
    });
    const OSTime start = OSGetTime();
    EXPECT_EQ(DVDSafeRead(&file, buffer, sizeof buffer, 0), 4096);
    closer.join();
    EXPECT_GE(OSGetTime() - start, 30 * kRetrace);
    EXPECT_EQ(g_discMessageLog.lastState, DISC_COVER_OPEN);
    EXPECT_GT(g_discMessageLog.shown, 0);
    const std::vector<u8> expected = Pattern(4096);
    EXPECT_EQ(std::memcmp(buffer, expected.data(), sizeof buffer), 0);
    DVDClose(&file);
}

// A read that fails puts the drive into retry: the read-error message shows until the player deals
// with it, then the read starts again and completes.
TEST_F(DiscChecks, SafeReadShowsTheReadErrorAndRepeatsTheRead) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("data/file.bin", &file));
    alignas(32) static u8 buffer[1024];
    std::memset(buffer, 0, sizeof buffer);
    platform::dvd_fail_next_reads(1);
    console_test::TestThread player(8, [] {
        while (platform::dvd_forced_fault() != DiscFault::Retry) console_test::sleep_ticks(kRetrace);
        console_test::sleep_ticks(10 * kRetrace);
        platform::dvd_force_fault(DiscFault::None);
    });
    EXPECT_EQ(DVDSafeRead(&file, buffer, sizeof buffer, 1024), 1024);
    player.join();
    EXPECT_EQ(g_discMessageLog.lastState, DISC_READ_ERROR);
    const std::vector<u8> expected = Pattern(4096);
    EXPECT_EQ(std::memcmp(buffer, expected.data() + 1024, sizeof buffer), 0);
    DVDClose(&file);
}

TEST_F(DiscChecks, SafeReadWithoutTroubleShowsNothing) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen("data/file.bin", &file));
    alignas(32) static u8 buffer[64];
    EXPECT_EQ(DVDSafeRead(&file, buffer, sizeof buffer, 0), 64);
    EXPECT_EQ(g_discMessageLog.shown, 0);
    EXPECT_LT(DVDSafeRead(&file, buffer + 1, 32, 0), 0) << "a request the drive refuses fails";
    DVDClose(&file);
}

TEST_F(DiscChecks, SwapDiscsChangesToTheOtherDiscAndTheLevelCheckFollows) {
    EXPECT_TRUE(LevelExistsOnCurrentDisc(1, 1));
    EXPECT_FALSE(LevelExistsOnCurrentDisc(2, 1)) << "a level of the other disc";
    SwapDiscs(0);
    EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
    EXPECT_TRUE(LevelExistsOnCurrentDisc(2, 1));
    EXPECT_FALSE(LevelExistsOnCurrentDisc(1, 1));
    EXPECT_NE(Report().find("END SwapDiscs\n"), std::string::npos);
    SwapDiscs(1);
    EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 0);
}

// A swap with the cover open shows the cover message and goes on once it is closed.
TEST_F(DiscChecks, SwapDiscsWaitsForTheDrive) {
    platform::dvd_force_fault(DiscFault::CoverOpen);
    console_test::TestThread closer(8, [] {
        console_test::sleep_ticks(20 * kRetrace);
        platform::dvd_force_fault(DiscFault::None);
    });
    SwapDiscs(0);
    closer.join();
    EXPECT_EQ(g_discMessageLog.lastState, DISC_COVER_OPEN);
    EXPECT_EQ(DVDGetCurrentDiskID()->diskNumber, 1);
}

TEST_F(DiscChecks, MessagesFollowTheConsoleLanguage) {
    struct Row {
        u8 language;
        const char* line;
    } rows[] = {
        {OS_LANG_GERMAN, "Der Disc-Deckel ist geoeffnet."},
        {OS_LANG_FRENCH, "Le couvercle est ouvert."},
        {OS_LANG_SPANISH, "La tapa esta abierta."},
        {OS_LANG_ITALIAN, "Il coperchio del disco e aperto."},
        {OS_LANG_DUTCH, "De disc-deksel is open."},
        {0, "\203f\203B\203X\203N\203J\203o\201[\202\252\212J\202\242\202\304\202\242\202\334\202\267\201B"},
        {9, "\203f\203B\203X\203N\203J\203o\201[\202\252\212J\202\242\202\304\202\242\202\334\202\267\201B"},
    };
    for (const Row& row : rows) EXPECT_STREQ(DiscMessageLine(row.language, DISC_COVER_OPEN, 0), row.line);
    EXPECT_STREQ(DiscMessageLine(OS_LANG_GERMAN, DISC_INSERT_DISC_1, 0), g_DiscTitle);
    EXPECT_STREQ(DiscMessageLine(0, DISC_INSERT_DISC_2, 0), g_DiscTitle);
    EXPECT_STREQ(DiscMessageLine(0, DISC_READY, 0), "");
    EXPECT_STREQ(DiscMessageLine(0, 6, 0), "");
}

// The title's stand-in is told apart by its address: no other line, empty ones included, may share
// it (a compiler may fold a literal into a constant with the same bytes).
TEST(DiscMessages, OnlyTheDiscRequestsFirstLinesStandForTheTitle) {
    for (int language = 0; language < DISC_MESSAGE_LANGUAGES; ++language)
        for (int state = 0; state < DISC_MESSAGE_STATES; ++state)
            for (int line = 0; line < DISC_MESSAGE_LINES; ++line) {
                const bool request = state == DISC_INSERT_DISC_1 || state == DISC_INSERT_DISC_2;
                EXPECT_EQ(g_DiscMessageTables[language]->lines[state][line] == g_DiscMessageTitleLine,
                          request && line == 0)
                    << "language " << language << " state " << state << " line " << line;
            }
}

// --- ROM font ---------------------------------------------------------------------------------

TEST(RomFont, ShiftJisBytesAreClassifiedByPosition) {
    struct Row {
        const char* text;
        std::vector<ShiftJisClass> classes;
    } rows[] = {
        {"Ab", {SJIS_SINGLE, SJIS_SINGLE}},
        {"\x83\x66", {SJIS_FIRST, SJIS_SECOND}},
        {"\xE0\x40", {SJIS_FIRST, SJIS_SECOND}},
        {"\x81\x7F", {SJIS_FIRST, SJIS_SINGLE}}, // 0x7F never follows
        {"\x9F\xFC\xFD", {SJIS_FIRST, SJIS_SECOND, SJIS_SINGLE}},
        {"\x81\x81\x81", {SJIS_FIRST, SJIS_SECOND, SJIS_FIRST}}, // a first-byte value as a second byte
        {"\x80\xA0\xFD", {SJIS_SINGLE, SJIS_SINGLE, SJIS_SINGLE}},
        {"\x81" "1", {SJIS_FIRST, SJIS_SINGLE}},
    };
    for (const Row& row : rows) {
        ShiftJisClass cls = SJIS_SINGLE;
        for (size_t i = 0; i < row.classes.size(); ++i) {
            cls = ClassifyShiftJis(static_cast<u8>(row.text[i]), cls);
            EXPECT_EQ(cls, row.classes[i]) << "byte " << i << " of case " << (&row - rows);
        }
    }
}

// Every character of a table, Shift-JIS pairs as one code.
std::set<u32> CharactersOf(const DiscMessageTable& table) {
    std::set<u32> codes;
    for (const auto& state : table.lines)
        for (const char* line : state) {
            const char* text = line == g_DiscMessageTitleLine ? g_DiscTitle : line;
            ShiftJisClass cls = SJIS_SINGLE;
            for (const char* p = text; p && *p; ++p) {
                cls = ClassifyShiftJis(static_cast<u8>(*p), cls);
                if (*p == '\n' || cls == SJIS_FIRST) continue;
                codes.insert(cls == SJIS_SECOND ? u32(u8(p[-1])) << 8 | u8(*p) : u8(*p));
            }
        }
    return codes;
}

// Every table fits the sheet's 100 cells and every character it shows has a cell; cells lie in
// order ten to a row, and each holds the console font's cell.
TEST(RomFont, EveryTableFitsTheGlyphSheet) {
    for (int language = 0; language < DISC_MESSAGE_LANGUAGES; ++language) {
        const DiscMessageTable& table = *g_DiscMessageTables[language];
        const std::set<u32> codes = CharactersOf(table);
        ASSERT_LE(codes.size(), size_t(ROMFONT_SHEET_CELLS)) << "language " << language;
        ASSERT_EQ(BuildRomFontGlyphs(table), int(codes.size())) << "language " << language;
        for (u32 code : codes) {
            const RomFontGlyph* g = FindRomFontGlyph(code);
            ASSERT_NE(g, nullptr) << "language " << language << " code " << code;
            EXPECT_EQ(g->x % 24, 0);
            EXPECT_EQ(g->y % 24, 0);
            EXPECT_LT(g->x, 240);
            EXPECT_LT(g->y, 240);
            EXPECT_EQ(g->width, code > 0xFF ? 24 : int(platform::romfont_find(u16(code))->width));
        }
    }
}

TEST(RomFont, CellsHoldTheFontsGlyphsInOrder) {
    BuildRomFontGlyphs(*g_DiscMessageTables[0]);
    // The first character of the first table's first message: its cell is cell 0 at (0, 0).
    const u32 first = 0x8366; // the first character of the cover message
    const RomFontGlyph* g = FindRomFontGlyph(first);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    const platform::RomFontGlyph* source = platform::romfont_find(u16(first));
    ASSERT_NE(source, nullptr);
    const u8* from = platform::kRomFontSheets[source->sheet];
    const int srcX = (source->cell % 10) * 3, srcY = (source->cell / 10) * 3; // in tiles
    const u8* sheet = GetRomFontSheet();
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            EXPECT_EQ(std::memcmp(sheet + (ty * 32 + tx) * 32, from + ((srcY + ty) * 30 + srcX + tx) * 32, 32), 0)
                << "tile " << tx << "," << ty;
    // Cell 11 ('ま', the twelfth new character of the first line) is the second row's second.
    const RomFontGlyph* eleventh = FindRomFontGlyph(0x82DC);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(eleventh->x, 24);
    EXPECT_EQ(eleventh->y, 24);
}

// More characters than cells: the set stops at 100 with one report; a character without a cell
// measures (and draws) nothing.
TEST(RomFont, TheGlyphSetStopsAtTheSheetsCells) {
    static std::string many;
    for (int c = 0x21; c <= 0x7E; ++c) many += char(c); // 94
    many += "\x83\x66\x83\x42\x83\x58\x83\x4E\x83\x4A\x83\x6F\x81\x5B\x82\xAA\x8A\x4A"; // 9 more
    DiscMessageTable table{};
    for (auto& state : table.lines)
        for (const char*& line : state) line = "";
    table.lines[2][0] = many.c_str();
    table.lines[5][1] = many.c_str();
    Report().clear();
    platform::set_report_sink([](const char* text) { Report() += text; });
    const bool logging = platform::logging();
    platform::set_logging(true);
    EXPECT_EQ(BuildRomFontGlyphs(table), ROMFONT_SHEET_CELLS);
    platform::set_logging(logging);
    platform::set_report_sink(nullptr);
    size_t reports = 0;
    for (size_t at = Report().find("cells of the glyph sheet"); at != std::string::npos;
         at = Report().find("cells of the glyph sheet", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << Report();
    EXPECT_NE(FindRomFontGlyph(0x836F), nullptr);
    EXPECT_EQ(FindRomFontGlyph(0x815B), nullptr);
    EXPECT_EQ(GetRFTextWidth("\x81\x5B"), 0);
    EXPECT_EQ(GetRFTextWidth("A\x81\x5B" "A"), GetRFTextWidth("AA"));
    BuildRomFontGlyphs(*g_DiscMessageTables[0]);
}

TEST(RomFont, TextWidths) {
    BuildRomFontGlyphs(*g_DiscMessageTables[OS_LANG_GERMAN]);
    // A single-byte character advances spacing + width x 384 / 24 sixteenths; the total rounds up.
    const int w = platform::romfont_find('e')->width;
    EXPECT_EQ(GetRFTextWidth("e"), (-16 + w * 16 + 15) / 16);
    EXPECT_EQ(GetRFTextWidth("eee"), (3 * (-16 + w * 16) + 15) / 16);
    EXPECT_EQ(GetRFTextWidth(""), 0);
    // Two lines are as wide as the longer.
    EXPECT_EQ(GetRFTextWidth("ee\neeee"), GetRFTextWidth("eeee"));
    EXPECT_EQ(GetRFTextWidth("eeee\nee"), GetRFTextWidth("eeee"));
    // A character the set lacks does not advance.
    EXPECT_EQ(GetRFTextWidth("e\x01" "e"), GetRFTextWidth("ee"));
    BuildRomFontGlyphs(*g_DiscMessageTables[0]);
    // A double-byte character: 24 pixels less one of spacing.
    EXPECT_EQ(GetRFTextWidth("\x83\x66"), 23);
    EXPECT_EQ(GetRFTextWidth("\x83\x66\x83\x66"), 46);
    EXPECT_EQ(GetRFTextWidth("\x83"), 0) << "a lone first byte";
}

} // namespace
