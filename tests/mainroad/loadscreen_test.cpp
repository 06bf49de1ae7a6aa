// Loading-screen picture names and the regional build type read from the configuration file.
#include "source/game_logic/loadscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer holds the text's bytes with no terminating zero after them, so the size passed along
// is the only mark of where the text ends.
int SkuOf(const std::string& text) {
    std::vector<unsigned char> buffer(text.begin(), text.end());
    return GetSkuType(buffer.data(), static_cast<int>(buffer.size()));
}

// Section, key and value match in either case ([GAME] with JP gives 7), and a sku ahead of [game]
// is passed over: the third row gives 2 for fre, not ger's number. An absent key and an unknown
// value both give 0.
TEST(LoadScreen, SkuFromTheGameSection) {
    struct Row {
        const char* text;
        int sku;
    } rows[] = {
        {"[game]\r\nsku = multi\r\n", 1},
        {"[GAME]\r\nsku=JP\r\n", 7},
        {"[other]\r\nsku = ger\r\n[game]\r\nsku = fre\r\n", 2},
        // "sku" is searched from the section's start to the end of the text.
        {"[game]\r\nlegal = 1\r\n[1_1]\r\nsku = spa\r\n", 4},
        {"[game]\r\nlegal = 1\r\n", 0},
        {"[nogame]\r\nsku = kr\r\n", 0},
        {"[game\r\nsku = kr\r\n", 0},    // a section name without ']'
        {"[game]\r\nsku = tw  \r\n", 0}, // trailing spaces belong to the value
        {"[game]\r\nsku = nowhere\r\n", 0},
        {"[game]\r\nsku\r\n", 0}, // no '=' anywhere after the key
        {"", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SkuOf(row.text), row.sku) << row.text;
    EXPECT_EQ(GetSkuType(nullptr, 10), 0);
}

TEST(LoadScreen, TooManySectionsGivesUs) {
    std::string text = "[game]\r\nsku = multi\r\n";
    // With [game] these make 64 sections. The same first two lines alone give 1 in the test above,
    // so the 0 comes from the number of sections.
    for (int i = 0; i < 63; ++i)
        text += "[s" + std::to_string(i) + "]\r\n";
    EXPECT_EQ(SkuOf(text), 0);
}

// The language changes the directory only in the rows with sku 1: language 3 gives dataita there
// but plain data with sku 0. An unknown type, 9, falls back to the start picture.
TEST(LoadScreen, PictureNames) {
    struct Row {
        int sku, type, mission, level, language;
        const char* name;
    } rows[] = {
        {0, LOADSCREEN_START, -1, -1, -1, "data/loading/start.gsh"},
        {1, LOADSCREEN_START, -1, -1, -1, "data/loading/undef.gsh"},
        {1, LOADSCREEN_DEFEAT, 1, 1, 3, "dataita/loading/defeat.gsh"},
        {1, LOADSCREEN_RETURN, 1, 1, 2, "dataspa/loading/return.gsh"},
        {0, LOADSCREEN_LEVEL_VICTORY, 2, 3, 0, "data/loading/vict2_3.gsh"},
        {0, LOADSCREEN_VICTORY, 2, 3, 3, "data/loading/victory.gsh"},
        {0, 9, 2, 3, 0, "data/loading/start.gsh"},
    };
    // The picture's name depends on this global, so it is put back for later tests; EXPECT, unlike
    // ASSERT, lets a mismatch still reach the restore.
    const int saved = g_SkuType;
    for (const Row& row : rows) {
        g_SkuType = row.sku;
        char name[LOAD_IMAGE_NAME_SIZE];
        GetLoadImageFileName(name, row.type, row.mission, row.level, row.language);
        EXPECT_STREQ(name, row.name);
    }
    g_SkuType = saved;
}

TEST(LoadScreen, PictureTypeFromTheLevelsEnd) {
    EXPECT_EQ(GetLoadscreenId(1, true, 1, 1), LOADSCREEN_START);
    EXPECT_EQ(GetLoadscreenId(1, false, 1, 0), LOADSCREEN_LEVEL_VICTORY);
    EXPECT_EQ(GetLoadscreenId(1, true, 0, 0), LOADSCREEN_VICTORY);
    // This call and the next differ only in the flag, which alone separates return from defeat
    // here.
    EXPECT_EQ(GetLoadscreenId(0, true, 0, 0), LOADSCREEN_RETURN);
    EXPECT_EQ(GetLoadscreenId(0, false, 0, 0), LOADSCREEN_DEFEAT);
}

} // namespace
