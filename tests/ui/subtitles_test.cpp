// In-game subtitles: a spoken line cut into screen lines, their times in the queue, the lines shown
// when their time comes, and which texts and aliases are shown at all.
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/subtitles.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/screen.h"
#include "source/system/crc.h"
#include "tests/support/message_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {
namespace {

// Puts texts into a pop-up message table, asks for them as subtitles and compares the queue, and
// then the pop-up slots, with what is expected. DisplaySubtitle cuts a text into queue records
// with a delay and a display time; UpdateSubtitles, driven through Seconds, moves due records into
// the handler's slots. The queue, the settings, the screen scales and the pop-up limits are
// globals, so the fixture swaps in its own settings and scales and restarts the queue. A table
// scope has to exist before a line is asked for and last as long as its slots are read.
constexpr float kTicksPerSecond = 59.94f;

// Holds the replaced globals for one test; the fresh settings object is owned here, while
// g_GameSettings only points at it.
class Subtitles : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = g_GameSettings.Data();
        m_settings = std::make_unique<SCoreGameSettings>();
        m_settings->TotalReset();
        g_GameSettings.SetData(m_settings.get());
        // Set after the new settings are installed and reset, so that each test starts with
        // subtitles on for each profile.
        SetSubtitles(true);
        RestartSubtitles();
        m_scales[0] = CScreen::m_sWidthScale;
        m_scales[1] = CScreen::m_sHeightScale;
        CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f; // a 640 x 448 screen
    }
    // Puts the old settings pointer back before m_settings is destroyed with the fixture, so the
    // global does not point at a dead object.
    void TearDown() override {
        ShutdownSubtitles();
        g_GameSettings.SetData(m_previous);
        CScreen::m_sWidthScale = m_scales[0];
        CScreen::m_sHeightScale = m_scales[1];
    }
    static void SetSubtitles(bool on) {
        for (unsigned player = 0; player < MAX_PLAYERS; ++player) g_GameSettings.GetProfile(player)->SetOption(OPTION_SUBTITLES, on);
    }
    // The queued lines' texts.
    static std::vector<std::string> Queued() {
        std::vector<std::string> out;
        for (int i = 0; i < SubtitleQueueLength(); ++i) out.push_back(SubtitleQueueRecord(i)->text);
        return out;
    }
    // Subtitle 0 of a table holding `text`, queued.
    static std::vector<std::string> Broken(const std::string& text) {
        // The scope ends on return; that is fine because Queued copies the texts into strings
        // first.
        shooter_test::PopUpHandlerScope h({{0, "", text}});
        // Empties the queue, since one test calls this for many texts and would otherwise also get
        // the earlier lines.
        RestartSubtitles();
        EXPECT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255)));
        return Queued();
    }
    // The texts of the subtitle lines the handler shows, oldest (highest) first.
    static std::vector<std::string> Shown(const PopUpMessageHandler& h) {
        // Slot order need not be screen order, so each text is paired with its top; sorting puts
        // the smallest top, the highest line, first.
        std::vector<std::pair<int, std::string>> lines;
        for (int i = 0; i < POPUP_SLOTS; ++i)
            if (!h.Slot(POPUP_SUBTITLE, i).Available())
                lines.push_back({h.Slot(POPUP_SUBTITLE, i).Get_top(), h.Slot(POPUP_SUBTITLE, i).GetString()});
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.second);
        return out;
    }
    // Advances by s seconds from wherever the last call stopped, so the times of successive calls
    // add up.
    static void Seconds(float s) { UpdateSubtitles(s * kTicksPerSecond); }

private:
    std::unique_ptr<SCoreGameSettings> m_settings;
    SCoreGameSettings* m_previous = nullptr;
    float m_scales[2] = {};
};

TEST_F(Subtitles, LinesBreakAtTheirLastCandidate) {
    // With the space between them 30 + 1 + 14 = 45 columns, over the limit of 39; the space at the
    // break is in neither line.
    const std::string a30(30, 'a'), b14(14, 'b');
    const std::string kana = "\xE3\x81\x82"; // U+3042, 2 columns
    std::string kanaLine;
    // 18 kana take 36 columns. An opening bracket brings that to 38 and still fits, but the next
    // kana would make 40, so the break falls before the bracket.
    for (int i = 0; i < 18; ++i) kanaLine += kana;
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a space after the 30th of 45", a30 + " " + b14, {a30, b14}},
        {"no candidate: cut at 39 columns", std::string(50, 'x'), {std::string(39, 'x'), std::string(11, 'x')}},
        {"a forced break, its marker dropped", "ONE\\n  TWO", {"ONE", "TWO"}},
        {"a tag breaks too", "Hello[2.5]World", {"Hello", "World"}},
        {"not a tag", "[a] [2.] [1.5", {"[a] [2.] [1.5"}},
        {"empty lines are not queued", "\\n\\nEND\\n", {"END"}},
        // 19 kana fill 38 columns; a comma, which may not start a line, goes with the kana before it.
        {"a mark that may not start a line", kanaLine + kana + "\xE3\x80\x81", {kanaLine, kana + "\xE3\x80\x81"}},
        // An opening bracket may not end a line: it goes on with the kana after it.
        {"a mark that may not end a line", kanaLine + "\xE3\x80\x8C" + kana, {kanaLine, "\xE3\x80\x8C" + kana}},
        // Where ASCII and kana meet a line may always break.
        {"script changes", std::string(30, 'x') + kana + kana + kana + "abcd",
         {std::string(30, 'x') + kana + kana + kana, "abcd"}},
        {"a character cut by the terminator", "AB\xE3\x81", {"AB"}},
    };
    // Whole vectors are compared, so a surplus, missing or empty line fails as well as a wrong
    // cut.
    for (const auto& c : cases) EXPECT_EQ(Broken(c.text), c.lines) << c.what;
}

// The second argument is the character's length in bytes, not in columns.
TEST_F(Subtitles, TheLineBreakingTables) {
    EXPECT_TRUE(IsCharDisableOnTopOfLine("\xC2\xB0", 2)) << "U+00B0, two bytes";
    EXPECT_TRUE(IsCharDisableOnTopOfLine("\xE3\x80\x81", 3));
    EXPECT_FALSE(IsCharDisableOnEndOfLine("\xE3\x80\x81", 3));
    EXPECT_TRUE(IsCharDisableOnEndOfLine("\xE3\x80\x8C", 3));
    // This character is in both tables: it may neither start nor end a line.
    EXPECT_TRUE(IsCharDisableOnEndOfLine("\xEF\xBB\xBF", 3) && IsCharDisableOnTopOfLine("\xEF\xBB\xBF", 3));
    EXPECT_FALSE(IsCharDisableOnTopOfLine("\xE3\x81\x82", 3));
    EXPECT_FALSE(IsCharDisableOnTopOfLine("\xE3\x80", 2)) << "a part of a cell is not the character";
}

TEST_F(Subtitles, ATagShowsTheNextLineLaterAndEachLineOutstaysTheOneBefore) {
    shooter_test::PopUpHandlerScope h({{0, "", "First[2.5]Second"}});
    ASSERT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255)));
    ASSERT_EQ(SubtitleQueueLength(), 2);
    EXPECT_EQ(SubtitleQueueRecord(0)->delay, 0.0f);
    EXPECT_EQ(SubtitleQueueRecord(0)->display, 6.0f);
    EXPECT_EQ(SubtitleQueueRecord(1)->lead, 2.5f);
    EXPECT_EQ(SubtitleQueueRecord(1)->delay, 2.5f);
    // The first line ends at 0 + 6 = 6 s, so the second has to last until 7.5 s; starting at 2.5
    // s, that leaves 5 s.
    EXPECT_EQ(SubtitleQueueRecord(1)->display, 5.0f) << "until 1.5 s after the first has gone";

    Seconds(0.1f);
    EXPECT_EQ(Shown(*h), std::vector<std::string>{"First"});
    EXPECT_EQ(h->Slot(POPUP_SUBTITLE, 0).Get_viewportID(), -1) << "for every viewport";
    // 2.4 s in total, just short of the second line's delay of 2.5 s.
    Seconds(2.3f);
    EXPECT_EQ(Shown(*h), std::vector<std::string>{"First"});
    Seconds(0.2f);
    EXPECT_EQ(Shown(*h), (std::vector<std::string>{"First", "Second"}));
    // At 2.6 s the second line is 0.1 s late, and its slot gets only what is left until 7.5 s: 4.9
    // s, not the full 5.
    EXPECT_NEAR(h->Slot(POPUP_SUBTITLE, 1).Get_onScreenTime(), 4.9f, 0.01f);
    // The queue lets a line go once its time has run out.
    Seconds(3.5f);
    // At 6.1 s the first line's end at 6 s has passed; the second stays until 7.5 s, which the
    // next step, to 7.7 s, goes beyond.
    EXPECT_EQ(Queued(), std::vector<std::string>{"Second"});
    Seconds(1.6f);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(Subtitles, AtMostFourShowAndTheQueueHoldsTwenty) {
    std::string text;
    // The doubled backslash puts the two-character break marker into the text, not a newline; the
    // marker after the last line adds no empty one.
    for (int i = 0; i < 25; ++i) text += "Line " + std::to_string(i) + "\\n";
    shooter_test::PopUpHandlerScope h({{0, "", text}, {1, "", "One more"}});
    ASSERT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255)));
    ASSERT_EQ(SubtitleQueueLength(), SUBTITLE_QUEUE_RECORDS) << "further lines are dropped";
    EXPECT_STREQ(SubtitleQueueRecord(19)->text, "Line 19");
    // 6 s each, every line 1.5 s after the one before; the fifth waits for the first.
    const float ends[] = {6.0f, 7.5f, 9.0f, 10.5f, 12.0f, 13.5f};
    for (int i = 0; i < 6; ++i) {
        const SubtitleRecord* r = SubtitleQueueRecord(i);
        EXPECT_FLOAT_EQ(r->delay + r->display, ends[i]) << i;
        EXPECT_FLOAT_EQ(r->delay, i < 4 ? 0.0f : ends[i - 4]) << i;
    }
    // True here does not mean that anything was queued: the result is the same when the queue has
    // no room.
    EXPECT_TRUE(DisplaySubtitle(1, CColor(255, 255, 255, 255)));
    EXPECT_EQ(SubtitleQueueLength(), SUBTITLE_QUEUE_RECORDS) << "a full queue drops the whole line";

    Seconds(0.1f);
    EXPECT_EQ(Shown(*h), (std::vector<std::string>{"Line 0", "Line 1", "Line 2", "Line 3"}));
    Seconds(6.0f);
    EXPECT_EQ(Shown(*h), (std::vector<std::string>{"Line 1", "Line 2", "Line 3", "Line 4"}));
}

TEST_F(Subtitles, CoopWithTheHalvesOneAboveTheOtherShowsThree) {
    // Saved by hand, because the fixture puts back only the settings and the screen scales.
    const int coop = g_bCoopMultiplayer, players = g_NumPlayers;
    g_bCoopMultiplayer = 1;
    g_NumPlayers = 2;
    {
        // Built after the co-op globals are set, so that the limits checked below are those of
        // this layout.
        shooter_test::PopUpHandlerScope h({{0, "", "A\\nB\\nC\\nD\\nE"}});
        EXPECT_EQ(MAX_SUBTITLE_LINES, 3);
        EXPECT_EQ(maxPopupsPerViewport, 4);
        ASSERT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255)));
        // With four lines allowed this delay would be 0; with three, the fourth line has to wait
        // until the first ends at 6 s.
        EXPECT_FLOAT_EQ(SubtitleQueueRecord(3)->delay, 6.0f) << "the fourth waits for the first";
        Seconds(0.1f);
        EXPECT_EQ(Shown(*h), (std::vector<std::string>{"A", "B", "C"}));
        // Side by side: four, and six pop-ups a placement.
        g_GameSettings.Data()->modeFlags |= MODE_COOP_VERTICAL_SPLIT;
        // A second scope is built after the flag changes so that the limits follow it. The flag
        // sits in the fixture's own settings and goes away with them.
        shooter_test::PopUpHandlerScope wide;
        EXPECT_EQ(MAX_SUBTITLE_LINES, 4);
        EXPECT_EQ(maxPopupsPerViewport, 6);
    }
    g_bCoopMultiplayer = coop;
    g_NumPlayers = players;
    // Built only for its effect: with the globals back, the limits are worked out again, so later
    // tests do not inherit the co-op ones.
    shooter_test::PopUpHandlerScope restore;
}

TEST_F(Subtitles, WhichTextsAndAliasesAreShown) {
    shooter_test::PopUpHandlerScope h({{0, "Spoken", "Said aloud."},
                                       {1, "Forced", "^Always."},
                                       {2, "Plane_Bullet_Impact", "Whizz."},
                                       {3, "tank_turret_move_lp", "Grind."}});
    EXPECT_EQ(GetSubtitleIndexFromCRC(GetStringCRC("Spoken")), 0);
    EXPECT_EQ(GetSubtitleIndexFromCRC(GetStringCRC("Forced")), 1);
    // This alias and the next are in the table, yet the lookup gives -1, the same answer as for an
    // unknown name.
    EXPECT_EQ(GetSubtitleIndexFromCRC(GetStringCRC("Plane_Bullet_Impact")), -1);
    EXPECT_EQ(GetSubtitleIndexFromCRC(GetStringCRC("tank_turret_move_lp")), -1);
    EXPECT_EQ(GetSubtitleIndexFromCRC(GetStringCRC("Unknown")), -1);

    SetSubtitles(false);
    EXPECT_FALSE(DisplaySubtitle(0, CColor(255, 255, 255, 255))) << "every profile has subtitles off";
    // The leading caret makes a text show even with subtitles off in each profile.
    EXPECT_TRUE(DisplaySubtitle(1, CColor(255, 255, 255, 255)));
    EXPECT_EQ(Queued(), std::vector<std::string>{"Always."}) << "the caret is not shown";
    g_GameSettings.GetProfile(3)->SetOption(OPTION_SUBTITLES, true);
    EXPECT_TRUE(DisplaySubtitle(0, CColor(255, 255, 255, 255))) << "one player wants them";
    // The table has indices 0 to 3, so 4 is the first past its end; -1 is what a failed lookup
    // returns, and it can be passed on and is refused.
    for (int index : {-1, 4, 1000}) EXPECT_FALSE(DisplaySubtitle(index, CColor(255, 255, 255, 255))) << index;
    // Just the forced line and the spoken one: the refused calls added nothing, and no time has
    // passed to remove any.
    EXPECT_EQ(SubtitleQueueLength(), 2);
}

} // namespace
} // namespace ui_test
