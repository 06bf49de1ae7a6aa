// Pop-up lines without a screen: where a new line goes and which it replaces, the repeat of a
// prompt, the free placement, the time of a line for every viewport, and the defaults by mode.
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/screen.h"
#include "source/object/playerobject.h"
#include "tests/support/coop_program.h"
#include "tests/support/message_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {
namespace {

class PopUpLines : public ::testing::Test {
protected:
    void SetUp() override {
        m_multiplayer = g_bInMultiplayerMode;
        m_coop = g_bCoopMultiplayer;
        m_players = g_NumPlayers;
        m_viewport = g_viewport;
        m_scales[0] = CScreen::m_sWidthScale;
        m_scales[1] = CScreen::m_sHeightScale;
        CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f; // a 640 x 448 screen
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        g_NumPlayers = 1;
    }
    void TearDown() override {
        g_bInMultiplayerMode = m_multiplayer;
        g_bCoopMultiplayer = m_coop;
        g_NumPlayers = m_players;
        g_viewport = m_viewport;
        CScreen::m_sWidthScale = m_scales[0];
        CScreen::m_sHeightScale = m_scales[1];
    }
    // Adds a line with the defaults of a prompt.
    static void Add(PopUpMessageHandler& h, const char* text, u8 placement = POPUP_TOP, float seconds = 5.0f,
                    int viewport = 0, u16 x = 0, u16 y = 0) {
        h.AddPopUpMessage(text, placement, x, y, 1, seconds, 22, 63, 63, 63, 70, viewport, 1);
    }
    // The texts of the busy slots of a placement, slot by slot ("" for a free one).
    static std::vector<std::string> Texts(const PopUpMessageHandler& h, u8 placement) {
        std::vector<std::string> out;
        for (int i = 0; i < POPUP_SLOTS; ++i)
            out.push_back(h.Slot(placement, i).Available() ? "" : h.Slot(placement, i).GetString());
        return out;
    }

private:
    int m_multiplayer = 0, m_coop = 0, m_players = 1;
    CViewport m_viewport;
    float m_scales[2] = {};
};

TEST_F(PopUpLines, PromptsStackDownAndTheFifthTakesTheLowestSlot) {
    shooter_test::PopUpHandlerScope h;
    for (const char* text : {"A", "B", "C", "D"}) Add(*h, text);
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"A", "B", "C", "D"}));
    // Each new line stands at the top; the older ones are marked moved and a text size further down.
    EXPECT_EQ(h->Slot(POPUP_TOP, 3).Get_top(), h->Slot(POPUP_TOP, 3).Get_screenLocY());
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_top(), h->Slot(POPUP_TOP, 3).Get_top() + 3 * 22);
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_property(), 4);
    EXPECT_EQ(h->GetNewest(POPUP_TOP), 3);
    EXPECT_EQ(h->GetOldest(POPUP_TOP), 0);

    Add(*h, "E");
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"E", "B", "C", "D"})) << "A had moved furthest down";
    EXPECT_EQ(h->GetNewest(POPUP_TOP), 0);

    // Subtitles and lower-left lines move up instead, and give up the highest line.
    for (const char* text : {"1", "2", "3", "4", "5"}) Add(*h, text, POPUP_SUBTITLE, 5.0f, -1);
    EXPECT_EQ(Texts(*h, POPUP_SUBTITLE), (std::vector<std::string>{"5", "2", "3", "4"}));
    EXPECT_EQ(h->Slot(POPUP_SUBTITLE, 1).Get_top() + 3 * 22, h->Slot(POPUP_SUBTITLE, 0).Get_top()) << "the newest lowest";
}

TEST_F(PopUpLines, TheSamePromptAgainOnlyStaysLonger) {
    shooter_test::PopUpHandlerScope h;
    Add(*h, "PICK UP", POPUP_TOP, 2.0f);
    Add(*h, "PICK UP", POPUP_TOP, 7.0f);
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"PICK UP", "", "", ""}));
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_onScreenTime(), 7.0f);
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_property(), 4) << "not moved by its repeat";

    // Once another prompt came, or the line is gone, the text is a new line again.
    Add(*h, "OTHER");
    Add(*h, "PICK UP");
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"PICK UP", "OTHER", "PICK UP", ""}));
    h->Clear();
    Add(*h, "PICK UP");
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"PICK UP", "", "", ""}));

    // A text of 512 bytes or more is kept to 511 in the line; the caller's text is left alone, and
    // the same long text again is a repeat.
    std::string longText(600, 'x');
    h->Clear();
    Add(*h, longText.c_str(), POPUP_TOP, 1.0f);
    Add(*h, longText.c_str(), POPUP_TOP, 3.0f);
    EXPECT_EQ(longText, std::string(600, 'x'));
    EXPECT_EQ(std::string(h->Slot(POPUP_TOP, 0).GetString()), std::string(511, 'x'));
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_onScreenTime(), 3.0f);
    EXPECT_TRUE(h->Slot(POPUP_TOP, 1).Available());
}

TEST_F(PopUpLines, AFullFreePlacementDropsTheNewLine) {
    shooter_test::PopUpHandlerScope h;
    for (int i = 0; i < 4; ++i) Add(*h, std::to_string(i).c_str(), POPUP_FREE, 5.0f, 0, u16(10 * i), u16(100 + i));
    Add(*h, "dropped", POPUP_FREE, 5.0f, 0, 1, 1);
    EXPECT_EQ(Texts(*h, POPUP_FREE), (std::vector<std::string>{"0", "1", "2", "3"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h->Slot(POPUP_FREE, i).Get_screenLocX(), 10 * i) << "where the caller said";
        EXPECT_EQ(h->Slot(POPUP_FREE, i).Get_top(), 100 + i) << "free lines do not move";
    }
}

TEST_F(PopUpLines, ALineForEveryViewportLastsAsLongAsAnyOther) {
    g_bInMultiplayerMode = 1;
    g_NumPlayers = 4;
    shooter_test::PopUpHandlerScope h;
    EXPECT_EQ(maxPopupsPerViewport, 2) << "a match of more than one player uses two slots";
    Add(*h, "EVERYONE", POPUP_CENTRE, 1.0f, -1);
    Add(*h, "PLAYER 2", POPUP_LOWER_LEFT, 1.0f, 1);
    EXPECT_EQ(h->Slot(POPUP_CENTRE, 0).Get_onScreenTime(), 4.0f) << "counted down by four viewports";
    EXPECT_EQ(h->Slot(POPUP_LOWER_LEFT, 0).Get_onScreenTime(), 1.0f);

    // Frames of one tick: every viewport drawn once a frame.
    int everyone = 0, second = 0;
    for (int frame = 1; frame <= 200 && (!everyone || !second); ++frame) {
        for (int v = 0; v < 4; ++v) {
            g_viewport = CViewport(0.0f, 0.0f, 320.0f, 224.0f, v);
            h->PopUpMessageHandler_Loop(1.0f);
        }
        if (!everyone && h->Slot(POPUP_CENTRE, 0).Available()) everyone = frame;
        if (!second && h->Slot(POPUP_LOWER_LEFT, 0).Available()) second = frame;
    }
    EXPECT_GT(everyone, 55);
    EXPECT_EQ(everyone, second);

    g_bInMultiplayerMode = 0;
    g_NumPlayers = 1;
    shooter_test::PopUpHandlerScope single;
    EXPECT_EQ(maxPopupsPerViewport, 4);
    Add(*single, "EVERYONE", POPUP_CENTRE, 1.0f, -1);
    EXPECT_EQ(single->Slot(POPUP_CENTRE, 0).Get_onScreenTime(), 1.0f);
}

TEST_F(PopUpLines, ThePauseMenuStopsTheClock) {
    shooter_test::PopUpHandlerScope h;
    Add(*h, "WAIT", POPUP_TOP, 0.01f);
    g_PauseScreen.m_bPaused = 1;
    for (int i = 0; i < 10; ++i) h->PopUpMessageHandler_Loop(1.0f);
    g_PauseScreen.m_bPaused = 0;
    EXPECT_FALSE(h->Slot(POPUP_TOP, 0).Available());
    EXPECT_EQ(h->Slot(POPUP_TOP, 0).Get_onScreenTime(), 0.01f);
    h->PopUpMessageHandler_Loop(1.0f);
    h->PopUpMessageHandler_Loop(1.0f);
    EXPECT_TRUE(h->Slot(POPUP_TOP, 0).Available()) << "gone once its time fell below 0";
}

TEST_F(PopUpLines, DefaultsFollowTheMode) {
    const struct {
        const char* what;
        int multiplayer, coop;
        float seconds;
    } cases[] = {{"single player", 0, 0, 5.0f}, {"co-op", 0, 1, 3.5f}, {"multiplayer", 1, 0, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_bInMultiplayerMode = c.multiplayer;
        g_bCoopMultiplayer = c.coop;
        const PopUpMessage line;
        EXPECT_EQ(line.Get_onScreenTime(), c.seconds);
        EXPECT_EQ(line.Get_placement(), POPUP_TOP);
        EXPECT_EQ(line.Get_property(), 1);
        EXPECT_EQ(line.Get_textSize(), 22);
        EXPECT_EQ(line.Get_r(), 35);
        EXPECT_EQ(line.Get_a(), 70);
        EXPECT_EQ(line.Get_viewportID(), -1);
        EXPECT_EQ(line.Get_messageID(), -1);
        EXPECT_TRUE(line.Available());
        EXPECT_STREQ(line.GetString(), "");
    }
    const struct {
        u8 property, moved;
    } moves[] = {{1, 4}, {2, 5}, {3, 6}, {7, 8}, {4, 4}, {0, 0}};
    for (const auto& m : moves) EXPECT_EQ(PopUpMessage::MovedProperty(m.property), m.moved) << int(m.property);
}

// --- shooter_coop ---

TEST_F(PopUpLines, CoopPromptsReachEachViewportOnceAndNeverAWaitingPlayer) {
    shooter_test::ScopedCoopProgram program(true);
    g_bCoopMultiplayer = 1;
    g_NumPlayers = 2;
    shooter_test::PopUpHandlerScope h;
    // Two players receiving the same prompt get one each; the same player again keeps one, and
    // its time is not renewed.
    Add(*h, "GO", POPUP_TOP, 5.0f, 0);
    h->Slot(POPUP_TOP, 0).UpdateDisplayTime(2.0f);
    Add(*h, "GO", POPUP_TOP, 5.0f, 1);
    Add(*h, "GO", POPUP_TOP, 5.0f, 0);
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"GO", "GO", "", ""}));
    EXPECT_FLOAT_EQ(h->Slot(POPUP_TOP, 0).Get_onScreenTime(), 3.0f);
    // A prompt to every viewport stops both from getting it again.
    h->Clear();
    Add(*h, "ALL", POPUP_TOP, 5.0f, -1);
    Add(*h, "ALL", POPUP_TOP, 5.0f, 1);
    EXPECT_EQ(Texts(*h, POPUP_TOP), (std::vector<std::string>{"ALL", "", "", ""}));

    // A player waiting to be revived gets nothing.
    h->Clear();
    CPlayerObject waiting;
    waiting.m_viewportIndex = 1;
    waiting.m_respawnTimer = 10.0f;
    CPlayerObject* kept = g_pPlayers[1];
    g_pPlayers[1] = &waiting;
    Add(*h, "HINT", POPUP_LOWER_LEFT, 5.0f, 1);
    Add(*h, "HINT", POPUP_LOWER_LEFT, 5.0f, 0);
    g_pPlayers[1] = kept;
    EXPECT_EQ(Texts(*h, POPUP_LOWER_LEFT), (std::vector<std::string>{"HINT", "", "", ""}));
    EXPECT_EQ(h->Slot(POPUP_LOWER_LEFT, 0).Get_viewportID(), 0);

    // "none" shows nothing; placement 5 exists.
    h->Clear();
    PopUpMessage templ;
    templ.Set_viewportID(0);
    PromptUserMessage("none", &*h, &templ);
    EXPECT_EQ(h->GetNewest(POPUP_TOP), -1);
    PromptUserMessage("nonE", &*h, &templ);
    EXPECT_EQ(h->GetNewest(POPUP_TOP), 0);
    Add(*h, "FIVE", 5, 5.0f, 0, 10, 20);
    EXPECT_FALSE(h->Slot(5, 0).Available());
}

TEST_F(PopUpLines, CoopPlacementsHoldSixSideBySideAndFourStacked) {
    shooter_test::ScopedCoopProgram program(true);
    SCoreGameSettings settings{};
    SCoreGameSettings* previous = g_GameSettings.Data();
    g_GameSettings.SetData(&settings);
    g_bCoopMultiplayer = 1;
    g_NumPlayers = 2;
    struct Case {
        bool sideBySide;
        int slots;
    } cases[] = {{true, 6}, {false, 4}};
    for (const Case& c : cases) {
        settings.modeFlags = c.sideBySide ? MODE_COOP_VERTICAL_SPLIT : 0;
        shooter_test::PopUpHandlerScope h;
        EXPECT_EQ(maxPopupsPerViewport, c.slots);
        for (int i = 0; i <= c.slots; ++i)
            Add(*h, std::to_string(i).c_str(), POPUP_CENTRE, 5.0f, 0);
        int busy = 0;
        for (int i = 0; i < POPUP_COOP_SLOTS; ++i) busy += h->Slot(POPUP_CENTRE, i).Available() ? 0 : 1;
        EXPECT_EQ(busy, c.slots) << "one more replaces the oldest";
        EXPECT_STREQ(h->Slot(POPUP_CENTRE, 0).GetString(), std::to_string(c.slots).c_str());
        // The free placement drops the extra line.
        for (int i = 0; i <= c.slots; ++i)
            Add(*h, std::to_string(i).c_str(), POPUP_FREE, 5.0f, 0, 5, 5);
        EXPECT_STREQ(h->Slot(POPUP_FREE, 0).GetString(), "0");
    }
    g_GameSettings.SetData(previous);
}

} // namespace
} // namespace ui_test
