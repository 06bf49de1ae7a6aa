// The configuration file: sections, key lookup, typed queries, movie settings, and loading from
// the disc.
#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/pvx_alloc.h"
#include "tests/devices/device_test.h"
#include "tests/settings/settings_test.h"
#include "tools/config/gamecfg_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using tools::config::GameCfgWriter;

// Callers often pass a temporary string that is gone before the first query, so CConfigFile has to
// work from its own copy of the text.
std::unique_ptr<CConfigFile> Parse(const std::string& text) {
    return std::make_unique<CConfigFile>(text.data(), static_cast<u32>(text.size()), "test.cfg");
}

std::string Get(CConfigFile& c, const char* key, int size = 512) {
    // The buffer is filled with a non-zero byte, so a value stored without its terminator shows up
    // as trailing 0x7F characters. It holds at least one byte even for a size of 0, while AsString
    // still gets the size as given.
    std::string buffer(static_cast<size_t>(size > 0 ? size : 1), '\x7F');
    if (!c.AsString(key, buffer.data(), size)) return "<none>";
    return std::string(buffer.c_str());
}

TEST(ConfigFile, SectionsIgnoreCaseAndKeysDoNot) {
    auto c = Parse(GameCfgWriter()
                       .raw("sku = jp\r\n")
                       .section("Game")
                       .key("sku", "us")
                       .section("1_3")
                       .key("Key", "v")
                       .text());
    // The sku line above the first header forms no section of its own, so only Game and 1_3 count.
    EXPECT_EQ(c->GetSectionCount(), 2);
    EXPECT_TRUE(c->SetSection("GAME"));
    EXPECT_EQ(Get(*c, "sku"), "us") << "text before the first section belongs to none";
    EXPECT_EQ(Get(*c, "SKU"), "<none>");
    EXPECT_TRUE(c->SetSection("1_3"));
    EXPECT_EQ(Get(*c, "Key"), "v");
    EXPECT_EQ(Get(*c, "key"), "<none>");
    // The failed call also drops 1_3, which was current until now; a caller that ignores the
    // result then finds no keys instead of reading from the wrong section.
    EXPECT_FALSE(c->SetSection("2"));
    EXPECT_EQ(c->GetVar("Key"), nullptr) << "a failed SetSection leaves no current section";
}

TEST(ConfigFile, KeysAreWholeNamesAtTheStartOfALine) {
    // The sample disc writes legal_intro_movie before intro_movie: each key finds its own line,
    // in either order.
    for (bool legalFirst : {true, false}) {
        // Plain line feeds are used here instead of the writer's default line end.
        GameCfgWriter w("\n");
        w.section("game");
        if (legalFirst) w.key("legal_intro_movie", "legal.mad");
        w.key("intro_movie", "intro.mad");
        if (!legalFirst) w.key("legal_intro_movie", "legal.mad");
        auto c = Parse(w.text());
        ASSERT_TRUE(c->SetSection("game"));
        EXPECT_EQ(Get(*c, "intro_movie"), "intro.mad") << legalFirst;
        EXPECT_EQ(Get(*c, "legal_intro_movie"), "legal.mad") << legalFirst;
        EXPECT_EQ(Get(*c, "movie"), "<none>") << "a key is never found inside a longer name";
    }
    // A key matches only as the first word of its line, after optional blanks. So "keys" does not
    // answer for "key", a line starting with ';' matches nothing, and a "key" after another '=' is
    // part of a value. Whatever stands between the key and its '=' is skipped, as in "key value =
    // 3".
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"[s]\n   \tkey = indented\n", "key", "indented"},
        {"[s]\nkeys = 1\nkey = 2\n", "key", "2"},
        {"[s]\n; key = commented\nkey = real\n", "key", "real"},
        {"[s]\nother = key = 1\n", "key", "<none>"},
        {"[s]\nkey\tvalue = 3\n", "key", "3"},
        {"[s]\r\nfirst = 1\r\nkey = crlf\r\n", "key", "crlf"},
    };
    for (const Case& t : cases) {
        auto c = Parse(t.text);
        ASSERT_TRUE(c->SetSection("s")) << t.text;
        EXPECT_EQ(Get(*c, t.key), t.value) << t.text;
    }
}

TEST(ConfigFile, ValuesAndLineEnds) {
    // Blanks after '=' are skipped, line ends included, so an empty value takes the next line that
    // has text: "key =" followed by "next line" gives "next line". Trailing blanks are kept, and
    // the value ends at CR, LF, the end of the text or a '[', which starts a new section. The '='
    // itself must be on the key's own line, or the key counts as not found.
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    } cases[] = {
        {"[s]\nkey=value\n", "key", "value"},
        {"[s]\nkey   =   value with spaces  \n", "key", "value with spaces  "},
        {"[s]\r\nkey = crlf\r\nnext = 2\r\n", "key", "crlf"},
        {"[s]\rkey = cr only\rnext = 2", "key", "cr only"},
        {"[s]\nkey = at the end", "key", "at the end"},
        {"[s]\nkey =\nnext line\n", "key", "next line"},
        {"[s]\nkey =   \n\n   far\n", "key", "far"},
        {"[s]\nkey = a = b\n", "key", "a = b"},
        {"[s]\nkey\nother = 1\n", "key", "<none>"},
        {"[s]\nkey\n", "key", "<none>"},
        {"[s]\nkey = \n", "key", ""},
        {"[s]\nkey = v[x]\n", "key", "v"},
        {"[s]\nmissing = 1\n", "absent", "<none>"},
    };
    for (const Case& t : cases) {
        auto c = Parse(t.text);
        ASSERT_TRUE(c->SetSection("s")) << t.text;
        EXPECT_EQ(Get(*c, t.key), t.value) << t.text;
    }
}

TEST(ConfigFile, TypedQueries) {
    // A bool is true when the value begins with "true" in any case, so "True story" is true, while
    // "tru" and "1" are false. A number is read up to the first character that does not fit, so
    // "42abc" gives 42 and "abc" gives 0; values too large for an int stop at its limits.
    auto c = Parse("[s]\nt1 = TRUE\nt2 = True story\nt3 = tru\nt4 = 1\nt5 = false\n"
                   "i1 = 42abc\ni2 = -7\ni3 = abc\ni4 = 99999999999\ni5 = -99999999999\ni6 =   +13\n");
    ASSERT_TRUE(c->SetSection("s"));
    struct BoolCase {
        const char* key;
        bool value;
    } bools[] = {{"t1", true}, {"t2", true}, {"t3", false}, {"t4", false}, {"t5", false}};
    for (const BoolCase& b : bools) {
        // Starts from the opposite value, so a query that reports success without writing is
        // noticed.
        bool v = !b.value;
        EXPECT_TRUE(c->AsBool(b.key, v)) << b.key;
        EXPECT_EQ(v, b.value) << b.key;
    }
    struct IntCase {
        const char* key;
        int value;
    } ints[] = {{"i1", 42}, {"i2", -7}, {"i3", 0}, {"i4", INT_MAX}, {"i5", INT_MIN}, {"i6", 13}};
    for (const IntCase& i : ints) {
        int v = 12345;
        // Success means only that the key exists: i3 has no digits, yet the call returns true and
        // stores 0.
        EXPECT_TRUE(c->AsInt(i.key, v)) << i.key;
        EXPECT_EQ(v, i.value) << i.key;
    }
    // When the key is absent the caller's variable is left alone, so callers can put a default in
    // it before asking.
    bool b = true;
    int n = 5;
    char s[8] = "keep";
    EXPECT_FALSE(c->AsBool("none", b));
    EXPECT_FALSE(c->AsInt("none", n));
    EXPECT_FALSE(c->AsString("none", s, sizeof s));
    EXPECT_TRUE(b);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(s, "keep");
    // The key exists, but a size of 0 leaves no room even for the terminator, so nothing may be
    // written.
    EXPECT_FALSE(c->AsString("t1", s, 0));
    EXPECT_STREQ(s, "keep");
}

TEST(ConfigFile, LongValuesAreCut) {
    std::string value(600, 'x');
    auto c = Parse("[s]\nkey = " + value + "\n");
    ASSERT_TRUE(c->SetSection("s"));
    // One byte of the size goes to the terminator: 512 holds 511 characters, and a size of 1 gives
    // an empty string that still counts as found.
    EXPECT_EQ(Get(*c, "key", 512), std::string(511, 'x'));
    EXPECT_EQ(Get(*c, "key", 1), "");
}

TEST(ConfigFile, MalformedFilesKeepWhatCameBefore) {
    std::string many;
    // Writes one section more than the 64 that are kept. The 65th is dropped, and s63, the last
    // one kept, still has its own text.
    for (int i = 0; i < 65; ++i)
        many += "[s" + std::to_string(i) + "]\nk = " + std::to_string(i) + "\n";
    auto c = Parse(many);
    EXPECT_EQ(c->GetSectionCount(), 64);
    ASSERT_TRUE(c->SetSection("s63"));
    EXPECT_EQ(Get(*c, "k"), "63");
    EXPECT_FALSE(c->SetSection("s64"));

    auto open = Parse("[a]\nk = 1\n[b\nk = 2\n");
    EXPECT_EQ(open->GetSectionCount(), 1) << "a name without ']' stops the split";
    ASSERT_TRUE(open->SetSection("a"));
    // The split stops at the broken header, but section a keeps its own lines and does not take
    // over the k = 2 that follows.
    EXPECT_EQ(Get(*open, "k"), "1");

    // The length has to be given, since building the string from the literal alone would stop at
    // the NUL. It is 9 characters, the NUL and 10 more, which makes 20.
    std::string withNul("[a]\nk = 1\0[b]\nk = 2\n", 20);
    auto nul = Parse(withNul);
    EXPECT_EQ(nul->GetSectionCount(), 1) << "text after an embedded NUL is not seen";

    auto empty = Parse("");
    EXPECT_EQ(empty->GetSectionCount(), 0);
    EXPECT_FALSE(empty->SetSection("game"));
    // A null text counts as empty whatever size comes with it.
    CConfigFile none(nullptr, 10, "none");
    EXPECT_EQ(none.GetSectionCount(), 0);
    auto noSections = Parse("sku = us\n");
    EXPECT_EQ(noSections->GetSectionCount(), 0);
}

// --- movie settings -------------------------------------------------------------------------------

class MovieSettings : public ::testing::Test {
protected:
    void SetUp() override {
        m_core = settings_test::NewCore();
        // The movie settings write the next mission and level to the global g_GameSettings, so its
        // data is swapped for a fresh core during the test, and the old pointer is kept for
        // TearDown.
        m_saved = g_GameSettings.Data();
        g_GameSettings.SetData(m_core.get());
        m_core->currentSave.SetSavePoint(7);
        g_GameSettings.SetNextMissionAndLevel(1, 16, 7);
    }
    // Runs before the fixture's members are destroyed, so the global never points at a freed
    // m_core.
    void TearDown() override { g_GameSettings.SetData(m_saved); }

    std::unique_ptr<SCoreGameSettings> m_core;
    SCoreGameSettings* m_saved = nullptr;
};

TEST_F(MovieSettings, LaterSectionsOverrideEarlierOnes) {
    GameCfgWriter w;
    w.section("game").key("intro_movie", "game.mad").key("movie_font", "font.gfn").key("movie_load", "true");
    w.section("1")
        .key("intro_movie", "mission.mad")
        .key("outro_movie", "mission_out.mad")
        .key("movie_memory", 5);
    w.section("1_3").key("intro_movie", "level.mad").key("next_mission", 1).key("next_level", 4);
    w.section("1_4").key("intro_movie", "other.mad");
    auto c = Parse(w.text());

    CMovieSettings movies;
    // Reads "game", then "1", then "1_3", each overriding only the keys it has. The intro is set
    // three times and ends as level.mad, the outro stays from "1" and the font from "game".
    // Section "1_4" belongs to another level and is not read.
    movies.Load(*c, 1, 3);
    EXPECT_STREQ(movies.m_introMovie, "level.mad");
    EXPECT_STREQ(movies.m_outroMovie, "mission_out.mad");
    EXPECT_STREQ(movies.m_movieFont, "font.gfn");
    EXPECT_TRUE(movies.m_bMovieLoad);
    EXPECT_EQ(movies.m_iMovieMemory, 5);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 4u);
    // The next mission and level are stored together with a save point, so Load has to pass on the
    // current one, 7, when it changes them.
    EXPECT_EQ(m_core->currentSave.SavePoint(), 7) << "the save point stays";

    movies.Reset();
    EXPECT_STREQ(movies.m_introMovie, "");
    EXPECT_STREQ(movies.m_movieFont, "");
    EXPECT_FALSE(movies.m_bMovieLoad);
    EXPECT_EQ(movies.m_iMovieMemory, 0);
}

TEST_F(MovieSettings, MissingNextKeysKeepTheNextLevel) {
    auto c = Parse(GameCfgWriter()
                       .section("game")
                       .key("credits_movie", "credits.mad")
                       .section("2")
                       .key("next_mission", 3)
                       .section("2_5")
                       .key("next_level", 6)
                       .text());
    // Neither 9 can come from the file, so a value left unread would show.
    g_GameSettings.SetNextMissionAndLevel(9, 9, 7);
    CMovieSettings movies;
    movies.Load(*c, 2, 5);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 3u) << "from section 2, kept by 2_5";
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 6u);
    EXPECT_STREQ(movies.m_creditsMovie, "credits.mad");

    g_GameSettings.SetNextMissionAndLevel(1, 16, 7);
    // Neither "4" nor "4_1" exists, so only "game" is read, and the pair set just above must
    // survive.
    movies.Load(*c, 4, 1);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u) << "only the game section, which has no next keys";
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 16u);
}

TEST_F(MovieSettings, SkuFromTheGameSection) {
    // The name is compared without regard to case. 0 is both the number of "us" and the answer for
    // an unknown name, an absent key or an absent section. The "xx" case follows "jp" on the same
    // settings, so it also shows that 0 is written and the earlier 7 does not stay.
    struct Case {
        std::string text;
        int sku;
    } cases[] = {
        {"[game]\nsku = us\n", 0},        {"[game]\nsku = MULTI\n", 1}, {"[game]\nsku = fre\n", 2},
        {"[game]\nsku = jp\n", 7},        {"[game]\nsku = xx\n", 0},    {"[game]\nsku = us \n", 0},
        {"[game]\nlegal_movie = a\n", 0}, {"[other]\nsku = jp\n", 0},   {"", 0},
    };
    for (const Case& t : cases) {
        auto c = Parse(t.text);
        g_GameSettings.SetSkuType(*c);
        EXPECT_EQ(g_GameSettings.GetSkuType(), t.sku) << t.text;
    }
}

// --- from the disc --------------------------------------------------------------------------------

class ConfigOnDisc : public ::testing::Test {
protected:
    void SetUp() override {
        THREAD_init();
        std::string error;
        m_disc.write_text("data/game.cfg", GameCfgWriter().section("game").key("sku", "ger").text());
        // A fatal failure here makes the test framework skip the test body but still run TearDown.
        ASSERT_TRUE(platform::dvd_mount(m_disc.path(), "", &error)) << error;
    }
    void TearDown() override {
        // Undone only if StartFileSystem got through, since one test reads the disc without the
        // file system. It is shut down before the disc under it is unmounted.
        if (m_fileSystem) FILESYS_restore();
        platform::dvd_unmount();
    }
    void StartFileSystem() {
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        // If this fails, only StartFileSystem returns, and m_fileSystem stays false, so TearDown
        // does not shut down something that never started.
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        m_fileSystem = true;
    }

    device_test::TempDir m_disc;
    bool m_fileSystem = false;
};

TEST_F(ConfigOnDisc, ConfigFileLoadsThroughTheFileSystem) {
    StartFileSystem();
    // The backslash path finds the file that was written as data/game.cfg.
    CConfigFile config("data\\game.cfg");
    ASSERT_TRUE(config.SetSection("game"));
    EXPECT_EQ(Get(config, "sku"), "ger");
    // An absent file and an empty name both give a usable object without sections, so callers need
    // no separate error path.
    CConfigFile missing("data\\nothing.cfg");
    EXPECT_EQ(missing.GetSectionCount(), 0);
    CConfigFile none("");
    EXPECT_EQ(none.GetSectionCount(), 0);
}

TEST_F(ConfigOnDisc, GameConfigFileIsReadStraightFromTheDisc) {
    int size = -1;
    unsigned char* buffer = LoadGameConfigFile(size);
    ASSERT_NE(buffer, nullptr);
    std::string text = GameCfgWriter().section("game").key("sku", "ger").text();
    // The size is rounded up to whole blocks of 32 bytes, not the length of the text: 40 bytes
    // would give 71 & ~31 = 64. Callers must expect padding after the text.
    EXPECT_EQ(size, static_cast<int>((text.size() + 31) & ~size_t(31)));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), text.size()), text);
    EXPECT_EQ(buffer[size - 1], 0) << "the rest of the last block reads as zero";
    // The buffer belongs to the caller and goes back through Pvx_free.
    Pvx_free(buffer);

    platform::dvd_unmount();
    device_test::TempDir empty;
    empty.write_text("data/other.cfg", "x");
    std::string error;
    ASSERT_TRUE(platform::dvd_mount(empty.path(), "", &error)) << error;
    // A marker value: when the file is not on the disc, the size is left as it was, so callers
    // must test the pointer.
    size = 77;
    EXPECT_EQ(LoadGameConfigFile(size), nullptr);
    EXPECT_EQ(size, 77);
}

} // namespace
