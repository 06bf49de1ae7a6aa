// The statistics, map and citation overlays and the pause pages, end-of-level menus, leaderboard
// and briefing on the sample disc's packages: what each writes into its package, and where the
// leaving menus send the game.
#include "tests/shell/profile_fixture.h"

#include "source/FEEngine/feengine.h"
#include "source/SaveGame/savegamepopup.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/shell/overlayscreens.h"
#include "source/shell/pausescreens.h"
#include "source/shell/shellfactory.h"
#include "tests/support/coop_program.h"
#include "tools/feloc/feloc_writer.h"
#include "tools/fng/fng_writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace shell_test {
namespace {

// The profile screens' fixture (its helpers, the card object) with these screens' packages and
// texts, and the pause menu of the test.
class OverlayAndPauseScreens : public ProfileFixture {
protected:
    // The base set-up has to run first, because the lines after it write to m_record. Tests start
    // from emptied profiles, mission 1 level 3, no objectives, and a pause menu that can be
    // changed freely.
    void SetUp() override {
        ProfileFixture::SetUp();
        // Unlocked levels, saves, citations and the named option are read from the profiles by the
        // tests below, so leftovers would change what the pages show.
        for (SPlayerProfile& profile : m_record->profiles)
            profile.TotalReset();
        // Level 3 is the level the briefing texts loaded by Show are labelled for, and the one the
        // statistics cases start from.
        m_record->currentSave.SetMissionAndLevel(1, 3);
        g_GameSettings.InitializeFinishedLevelData(0);
        g_Objectives.Reset();
        // Moves the global pause menu aside for the length of the test. The tests write m_bSaving
        // and m_bInGameloop on the global object, and TearDown moves the kept one back over it.
        m_pause = std::move(g_PauseScreen);
        namespace fng = tools::fng;
        // The packages are built by the fng writer, and the tests then look their objects up by
        // name. A screen that one of these tests shows needs an entry here.
        Archive({{"EndOfLevelSummary.fng", fng::stats_package("EndOfLevelSummary.fng")},
                 {"StatsScreen.fng", fng::stats_package("StatsScreen.fng")},
                 {"Map_overlay.fng", fng::map_package()},
                 {"Citations_overlay.fng", fng::citations_package()},
                 {"Preferences.fng", fng::preferences_package(false)},
                 {"OutroSaveMenu.fng", fng::outro_menu_package("OutroSaveMenu.fng")},
                 {"OutroSaveMenuCoop.fng", fng::outro_menu_package("OutroSaveMenuCoop.fng")},
                 {"SaveProfile.fng", fng::save_profile_package("SaveProfile.fng")},
                 {"BriefingOverlay.fng", fng::briefing_page_package("BriefingOverlay.fng")},
                 {"MPLeaderboard.fng", fng::leaderboard_package("MPLeaderboard.fng")},
                 {fng::kShellFont, {}}});
    }
    // The kept menu goes back before the base tear-down, which clears m_bSaving and m_bInGameloop
    // on the global menu. The other way round, the move would overwrite those cleared values.
    void TearDown() override {
        g_PauseScreen = std::move(m_pause);
        g_bCoopMultiplayer = 0;
        g_Objectives.Reset();
        ProfileFixture::TearDown();
    }

    // The screen's package shown on its own with the shell's texts, set up, and its handler.
    template <typename H> H& Show(const char* name) {
        // The shell must be running before the texts are read, since the localizer belongs to
        // g_Shell. A test that calls Show a second time shuts the shell down first.
        Start();
        // Holds just the labels these screens swap in themselves. BRIEFING_TEXT2_3 is left out on
        // purpose: the briefing test needs a line without text.
        tools::feloc::LocText text;
        text.languages = {"English"};
        text.labels = {{"ENEMY_PLANES_SHOT_DOWN", {}, {}, {}, {u"PLANES"}},
                       {"BRIEFING_TEXT1_3", {}, {}, {}, {u"FIRST LINE"}},
                       {"BRIEFING_TEXT3_3", {}, {}, {}, {u"THIRD LINE"}},
                       {"CONTINUE_WITHOUT_SAVING", {}, {}, {}, {u"GO ON UNSAVED"}},
                       {"COOP_ENDOFLEVEL_CONTINUE_P2", {}, {}, {}, {u"PLAYER 2 TO SAVE"}}};
        const std::vector<u8> table = tools::feloc::write(text);
        // The texts must be in place before the page comes up, because a page such as the briefing
        // writes them into its package during its own set-up. A failed read marks the test as
        // failed but does not stop it.
        EXPECT_TRUE(g_Shell.m_pLocalizer->ReadLocaleData(table.data(), table.size()));
        return Again<H>(name);
    }
    FEObject* Object(const char* package, const char* name) {
        FEPackage* p = Active(package);
        return p ? p->FindObjectByName(name) : nullptr;
    }

    // Keeps the pause menu that was global before the test, from SetUp to TearDown.
    CPauseMenu m_pause;
};

// --- statistics ----------------------------------------------------------------------------------

TEST_F(OverlayAndPauseScreens, StatisticsOfTheLevelAccuracyBonusAndBlanks) {
    // One row of the table: the level, build and counters that go in, and the texts and scripts
    // the page must show afterwards. An empty expected text means the page blanks that value.
    struct Case {
        const char* what;
        int mission, level, sku;
        u16 shots, hits;
        int bonusObjectives; // objectives added as bonus
        const char* accuracy;
        const char* bonusScript;
        const char* head; // "" when the hit locations are blanked
        const char* killedLabel;
    };
    // Accuracy is hits over shots in whole percent: 3 of 9 gives 33%. No shots gives 0% even with
    // 7 hits, so nothing is divided by zero, and 150 hits of 100 shots stop at 100%. Build 3
    // blanks the head count but keeps the accuracy. Levels 1/11 and 5/1 blank both and swap the
    // label for the planes text.
    const Case cases[] = {
        {"no bonus objectives", 1, 3, 0, 0, 7, 0, "0%", "Invalid", "2", "ENEMIES KILLED"},
        {"more hits than shots", 1, 3, 0, 100, 150, 1, "100%", "Show", "2", "ENEMIES KILLED"},
        {"a third", 1, 3, 0, 9, 3, 1, "33%", "Show", "2", "ENEMIES KILLED"},
        {"the German build", 1, 3, 3, 10, 5, 1, "50%", "Show", "", "ENEMIES KILLED"},
        {"an aircraft level", 1, 11, 0, 10, 5, 1, "", "Show", "", "PLANES"},
        {"a co-op aircraft level", 5, 1, 0, 10, 5, 1, "", "Show", "", "PLANES"},
    };
    const char* s = "EndOfLevelSummary.fng";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandlerStatsScreen& h = Show<HandlerStatsScreen>(s);
        // Level, build, objectives and counters are set after the page is up, so its own set-up
        // has already drawn other values. The update message sent below makes it read these.
        m_record->currentSave.SetMissionAndLevel(static_cast<unsigned>(c.mission), static_cast<unsigned>(c.level));
        g_GameSettings.m_sku = c.sku;
        g_Objectives.Reset();
        // One bonus objective is enough to turn the bonus line from "Invalid" to "Show". The Reset
        // above keeps the previous case's objective from counting here.
        if (c.bonusObjectives) g_Objectives.AddObjective(1, 0, true, true, false);
        SPlayerStats& stats = m_record->currentSave.stats;
        // A reference into the current save, which is where the page reads its numbers. Reset
        // clears the counters of the case before.
        stats.Reset();
        stats.shotsFired = c.shots;
        stats.hits = c.hits;
        // The same 4 kills go into every case, so the aircraft levels are seen to change the label
        // and not the number.
        stats.enemiesKilled = 4;
        stats.shotLocations[0] = 2; // the head
        h.HandleEvent(FEHashUpper("Update Player Stats"), nullptr, 1);
        EXPECT_EQ(Text(s, "Accuracy value"), c.accuracy);
        EXPECT_EQ(Script(s, "Bonus Objectives Completed"), c.bonusScript);
        EXPECT_EQ(Text(s, "Head value"), c.head);
        EXPECT_EQ(Text(s, "Enemies killed label"), c.killedLabel);
        EXPECT_EQ(Text(s, "Enemies Killed value"), "4");
        // Closes the shell so that the next case's Show brings up the page again, with no script
        // or text left from this one.
        g_Shell.Shutdown();
    }
    // The build number is a global setting, so it is left at 0 for later tests whatever row the
    // table ends on.
    g_GameSettings.m_sku = 0;
}

// Sends the same counters through both update messages: the running one must leave the stars
// alone, and the level-complete one must award them. The page is then shown again in co-op, where
// stars are not touched at all.
TEST_F(OverlayAndPauseScreens, StarsOnlyAtALevelsEndAndNeverInCoop) {
    const char* s = "EndOfLevelSummary.fng";
    HandlerStatsScreen& h = Show<HandlerStatsScreen>(s);
    EXPECT_EQ(Script(s, "Accuracy star"), "No Star") << "the page's own set-up: no shots";
    SPlayerStats& stats = m_record->currentSave.stats;
    stats.shotsFired = 100;
    stats.hits = 40; // 40%: the silver mark of the default thresholds
    stats.hitsTaken = 0;
    // The counters already deserve stars at this point, so "No Star" here comes from the kind of
    // message and not from the numbers.
    h.HandleEvent(FEHashUpper("Update Player Stats"), nullptr, 1);
    EXPECT_EQ(Script(s, "Accuracy star"), "No Star") << "the running statistics show no stars";
    h.HandleEvent(FEHashUpper("Update Player Stats Level Complete"), nullptr, 1);
    EXPECT_EQ(Script(s, "Accuracy star"), "Silver Star");
    // No hits taken earns the gold star, while 40 hits of 100 shots earn silver: the two are
    // judged separately.
    EXPECT_EQ(Script(s, "Hits star"), "Gold Star");
    EXPECT_EQ(Script(s, "Citation Awarded text"), "Hide");

    g_Shell.Shutdown();
    // The flag is set before the page comes up again, since its set-up is what decides whether the
    // stars are handled. The counters live in the record and outlast the shutdown, which is why
    // 40% is still expected.
    m_record->modeFlags |= MODE_COOP;
    Show<HandlerStatsScreen>(s);
    // "Init" is the script the package starts with. Finding it shows that the page did not even
    // set "No Star", as it does outside co-op.
    EXPECT_EQ(Script(s, "Accuracy star"), "Init");
    EXPECT_EQ(Script(s, "Citation Awarded text"), "Init");
    EXPECT_EQ(Text(s, "Accuracy value"), "40%") << "the numbers still show";
}

// --- the map -------------------------------------------------------------------------------------

TEST_F(OverlayAndPauseScreens, TheMapMarksTheChainOfUnlockedLevels) {
    // A row lists what is unlocked and finished, then the script expected on chosen level buttons.
    // Buttons that a row does not list are not checked for it.
    struct Case {
        const char* what;
        bool coop;
        std::vector<int> unlocked;
        std::vector<int> finished; // in the campaign, or in co-op when `coop`
        std::vector<std::pair<int, const char*>> scripts; // level, script ("" disabled, untouched)
    };
    // The chain runs 1, 11, 2, 3, 4, 5, 7, 8, 9. An unlocked level is "Allied" once the next on
    // the chain is unlocked, and "Active" otherwise. With 11 and 4 unlocked, 1 is Allied because
    // 11 follows it, while 11 and 4 are Active because 2 and 5 are locked. The last level has no
    // follower, so being finished decides: 9 in the campaign, 8 in co-op.
    const Case cases[] = {
        {"a fresh profile", false, {}, {}, {{1, "Active"}, {11, ""}, {2, ""}, {9, ""}}},
        {"level 1 beaten, 11 unlocked", false, {11}, {1}, {{1, "Allied"}, {11, "Active"}, {2, ""}}},
        {"past a locked level", false, {11, 4}, {}, {{1, "Allied"}, {11, "Active"}, {2, ""}, {3, ""}, {4, "Active"}}},
        {"the last level finished", false, {11, 2, 3, 4, 5, 7, 8, 9}, {9},
         {{8, "Allied"}, {9, "Allied"}}},
        {"co-op ends at 8", true, {11, 2, 3, 4, 5, 7, 8, 9}, {8}, {{7, "Allied"}, {8, "Allied"}}},
        {"co-op, 8 not finished", true, {11, 2, 3, 4, 5, 7, 8}, {}, {{8, "Active"}}},
    };
    const char* m = "Map_overlay.fng";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unlocks from the previous case would lengthen this one's chain, so the profiles are
        // cleared and the level data is set up anew before the row is applied.
        for (SPlayerProfile& profile : m_record->profiles)
            profile.TotalReset();
        g_GameSettings.InitializeFinishedLevelData(0);
        // Both co-op marks are set together and before Show, because the page picks its chain
        // while it comes up.
        g_bCoopMultiplayer = c.coop;
        g_Shell.m_coopMode = c.coop;
        for (int level : c.unlocked)
            g_GameSettings.UnlockLevel(level, false);
        // Finished levels are recorded by mission: co-op uses mission 5 and the campaign mission
        // 1. Level 8 finished in the wrong mission would not end the co-op chain.
        for (int level : c.finished)
            g_GameSettings.SetPlayersFinishedLevelSuccessfully(c.coop ? 5 : 1, level);
        Show<HandlerMapOverlay>(m);
        Step(2);
        // No row lists level 1 as unlocked, yet it must be so in each case: the chain starts
        // there, and a fresh profile needs one level to play.
        EXPECT_TRUE(g_GameSettings.HasBeenUnlocked(1));
        char name[24];
        for (const auto& [level, script] : c.scripts) {
            // The buttons carry two digits, so level 1 is "Proxy Button 01" and level 11 is "Proxy
            // Button 11".
            std::snprintf(name, sizeof name, "Proxy Button %02d", level);
            // An empty script in the row stands for a locked level: the button keeps the package's
            // "Init" script and cannot be selected.
            EXPECT_EQ(Script(m, name), *script ? script : "Init") << name;
            EXPECT_EQ(Enabled(m, name), *script != 0) << name;
        }
        // Levels 6 and 10 have no place in the chain, so the page neither marks nor disables their
        // buttons, whatever is unlocked.
        for (const char* offChain : {"Proxy Button 06", "Proxy Button 10"})
            EXPECT_TRUE(Enabled(m, offChain)) << offChain << " is left as the package made it";
        if (c.coop) {
            EXPECT_EQ(Script(m, "Proxy Button 09"), "Init") << "off the co-op chain";
        }
        g_Shell.Shutdown();
    }
    g_Shell.m_coopMode = 0;
}

// The arrows follow the chain and not the level numbers. From 1 there is nothing to the left and
// 11 to the right; from 11 there is 1 to the left, and the right arrow goes because 2 is still
// locked.
TEST_F(OverlayAndPauseScreens, HighlightingALevelSetsTheArrowsAndTheStatisticsLevel) {
    g_GameSettings.UnlockLevel(11, false);
    HandlerMapOverlay& h = Show<HandlerMapOverlay>("Map_overlay.fng");
    EXPECT_EQ(g_Shell.m_highlightedLevel, 1) << "the page highlights level 1 as it comes up";
    EXPECT_EQ(Script("Map_overlay.fng", "arrow_left"), "Hide");
    EXPECT_EQ(Script("Map_overlay.fng", "arrow_right"), "Show") << "11 follows 1 and is unlocked";
    // The level is part of the message's name. Since messages travel as hashes, each level has a
    // message of its own instead of a number passed along.
    h.HandleEvent(FEHashUpper("Highlighted Level is 11"), nullptr, 1);
    EXPECT_EQ(g_Shell.m_highlightedLevel, 11);
    EXPECT_EQ(Script("Map_overlay.fng", "arrow_left"), "Show");
    EXPECT_EQ(Script("Map_overlay.fng", "arrow_right"), "Hide") << "2 is locked";
}

TEST_F(OverlayAndPauseScreens, CitationsShowWhatTheProfileHolds) {
    const char* c = "Citations_overlay.fng";
    Show<HandlerCitationsOverlay>(c);
    EXPECT_EQ(Script(c, "No Citations Text"), "Show");
    EXPECT_EQ(Script(c, "Citation01"), "Hide");
    g_Shell.Shutdown();
    // The citation is added while the shell is down and the page is then shown again, so it is the
    // page's set-up that has to find it. One citation hides the "none" text and shows its own
    // entry, leaving the others hidden.
    g_GameSettings.AddCitation(3);
    Show<HandlerCitationsOverlay>(c);
    EXPECT_EQ(Script(c, "No Citations Text"), "Hide");
    EXPECT_EQ(Script(c, "Citation03"), "Show");
    EXPECT_EQ(Script(c, "Citation11"), "Hide");
}

// --- pause pages and briefing --------------------------------------------------------------------

TEST_F(OverlayAndPauseScreens, SavePointsAreOfferedOnlyWithASavedGame) {
    const char* p = "Preferences.fng";
    Show<HandlerPausePreferences>(p);
    EXPECT_EQ(Script(p, "Save Points button"), "Disabled");
    EXPECT_FALSE(Enabled(p, "Save Points button"));
    EXPECT_FALSE(Enabled(p, "Coop Options button")) << "hidden outside co-op";
    g_Shell.Shutdown();
    // Slot 19 is the one slot filled, so the page has to look past the empty slots before it to
    // enable the button. Checking the first slot alone would leave it disabled.
    m_record->profiles[0].saveSlots[19].SetMissionAndLevel(1, 2);
    Show<HandlerPausePreferences>(p);
    EXPECT_EQ(Script(p, "Save Points button"), "Show");
    EXPECT_TRUE(Enabled(p, "Save Points button"));
}

TEST_F(OverlayAndPauseScreens, PauseRequestsAndUnknownMessages) {
    HandlerPausePreferences& h = Show<HandlerPausePreferences>("Preferences.fng");
    // Leaving from the pause page takes two things: the flag that ends the level, and level 16 as
    // the next one, the same level the end-of-level menus choose for going back to the shell.
    h.HandleEvent(FEHashUpper("MP Pause Exit to Main"), nullptr, 1);
    EXPECT_EQ(g_GameFlow.m_bExitLevel, 1);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 16u);
    // Drops what was reported while the page came up, so that the search below can match nothing
    // but the answer to the unknown message.
    Reports().clear();
    // A raw number instead of a hashed name, so the hexadecimal digits in the report can be
    // checked exactly.
    h.HandleEvent(0x12345678u, nullptr, 1);
    EXPECT_NE(Reports().find("** Don't know how to handle event 12345678 from package 'Preferences.fng'"),
              std::string::npos);
}

TEST_F(OverlayAndPauseScreens, TheBriefingShowsTheLevelsLinesAndEmptyForMissingOnes) {
    const char* b = "BriefingOverlay.fng";
    Show<HandlerPauseBriefingOverlay>(b);
    EXPECT_EQ(Text(b, "text 1"), "FIRST LINE");
    EXPECT_EQ(Text(b, "text 2"), "");
    EXPECT_EQ(Text(b, "text 3"), "THIRD LINE");
}

// --- end-of-level menus --------------------------------------------------------------------------

TEST_F(OverlayAndPauseScreens, EachLeavingMessageWritesWhereTheGameGoesAndEndsTheLoop) {
    // One row per leaving message: the mission and level the game must go to next, what becomes of
    // the exit-to-main bit in the save, and whether the level is reloaded.
    struct Case {
        const char* message;
        unsigned mission, level;
        int exitBit; // -1: left as it was (set beforehand)
        bool restart;
    };
    // Three messages replace the next level with 16. "Game Load Next Level" and "MP Replay" keep
    // the 1/4 set beforehand, and of those two the replay alone raises the reload flag.
    const Case cases[] = {
        {"Game Load Shell Level", 1, 16, -1, false}, {"MP Exit To MP", 1, 16, 0, false},
        {"MP Exit to Main", 1, 16, 1, false},        {"Game Load Next Level", 1, 4, -1, false},
        {"MP Replay", 1, 4, -1, true},
    };
    HandlerPauseOutro& h = Show<HandlerPauseOutro>("OutroSaveMenu.fng");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_record->currentSave.SetMissionAndLevel(1, 3);
        // The bit is set before the message so that clearing it can be seen. Among these messages,
        // "MP Exit To MP" is the one that must take it away.
        m_record->currentSave.levelWord |= SAVEWORD_MP_EXIT_TO_MAIN;
        // A next level of 4 differs from both the current 3 and the shell's 16, so the result
        // shows whether the handler kept it or replaced it.
        g_GameSettings.SetNextMissionAndLevel(1, 4, 0);
        g_GameFlow.m_bReloadLevel = 0;
        g_PauseScreen.m_bInGameloop = 1;
        // Both players are marked as saved so that the sum checked below proves the marks are
        // dropped on leaving. Marks left behind would make the next co-op end menu believe
        // somebody had saved already.
        g_Shell.m_coopOutroSaved[0] = g_Shell.m_coopOutroSaved[1] = 1;
        h.HandleEvent(FEHashUpper(c.message), nullptr, 1);
        EXPECT_EQ(g_PauseScreen.m_bInGameloop, 0);
        EXPECT_EQ(g_Shell.m_coopOutroSaved[0] + g_Shell.m_coopOutroSaved[1], 0);
        EXPECT_EQ(g_GameSettings.GetNextMission(), c.mission);
        EXPECT_EQ(g_GameSettings.GetNextLevel(), c.level);
        const u32 bit = m_record->currentSave.levelWord & SAVEWORD_MP_EXIT_TO_MAIN;
        // A row with 0 expects the bit gone. Rows with -1 and 1 both expect it set, since it was
        // set before the message.
        EXPECT_EQ(bit, c.exitBit == 0 ? 0u : SAVEWORD_MP_EXIT_TO_MAIN);
        EXPECT_EQ(g_GameFlow.m_bReloadLevel, c.restart ? 1 : 0);
    }
    // The loop flag is raised again because the last case ended the loop; an unknown message must
    // leave it at 1.
    g_PauseScreen.m_bInGameloop = 1;
    h.HandleEvent(FEHashUpper("Something Else"), nullptr, 1);
    EXPECT_EQ(g_PauseScreen.m_bInGameloop, 1) << "unknown messages are ignored";
}

TEST_F(OverlayAndPauseScreens, TheEndMenuHidesContinueAfterTheLastLevels) {
    const char* o = "OutroSaveMenu.fng";
    HandlerPauseOutro& h = Show<HandlerPauseOutro>(o);
    // Level 9 ends the campaign, so there is nothing to continue to. Further down, 5/8 does the
    // same for co-op, matching the ends of the two chains on the map.
    m_record->currentSave.SetMissionAndLevel(1, 9);
    // Set beforehand to show that setting up the menu also takes back a save still marked as
    // running.
    g_PauseScreen.m_bSaving = 1;
    h.HandleEvent(FEHashUpper("Setup Menu"), nullptr, 1);
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0);
    EXPECT_EQ(Script(o, "Continue button"), "Hide");
    EXPECT_FALSE(Enabled(o, "Continue button"));
    EXPECT_FALSE(Enabled(o, "Letters button"));
    // The campaign's end leaves the co-op button as the package made it. It is hidden only once
    // the current save is at 5/8, with the same message and the same page.
    EXPECT_EQ(Script(o, "Coop Continue Game"), "Init");
    m_record->currentSave.SetMissionAndLevel(5, 8);
    h.HandleEvent(FEHashUpper("Setup Menu"), nullptr, 1);
    EXPECT_EQ(Script(o, "Coop Continue Game"), "Hide");
    EXPECT_FALSE(Enabled(o, "Coop Continue Game"));
}

TEST_F(OverlayAndPauseScreens, SaveAndContinueAsksAnUnnamedProfileForItsNameFirst) {
    const char* o = "OutroSaveMenu.fng";
    HandlerPauseOutro& h = Show<HandlerPauseOutro>(o);
    // The profiles were reset in SetUp, so this one has no name yet. The handler queues the
    // request for a keyboard and must not start saving, which would store a nameless profile.
    h.HandleEvent(FEHashUpper("Save and Continue Pressed"), nullptr, 1);
    EXPECT_TRUE(Queued("Push Virtual Keyboard"));
    EXPECT_EQ(g_PauseScreen.m_bSaving, 0);

    // The keyboard given up (it has no package here): the menu's buttons come back.
    Step(1);
    h.HandleEvent(FEHashUpper("Game Push Keyboard"), nullptr, 1);
    // These messages give the player the menu back. Without them the page would stay on screen
    // with its input and button hints off.
    for (const char* m : {"Enable_All_Inputs", "Show DPad LR", "Show X button", "Show Tri button"})
        EXPECT_TRUE(Queued(m)) << m;
    EXPECT_FALSE(Queued("Begin Save"));
    EXPECT_FALSE(CSaveGamePopup::IsBackgroundEnabled()) << "the card pop-ups' setting is restored";

    // A profile that got its name: "Begin Save", which the menu answers by saving.
    Step(1);
    m_record->profiles[0].SetOption(OPTION_PROFILE_NAMED, true);
    h.HandleEvent(FEHashUpper("Game Push Keyboard"), nullptr, 1);
    EXPECT_TRUE(Queued("Begin Save"));
    // "Begin Save" is just queued so far. The steps deliver it to the menu, which raises m_bSaving
    // and gives way to the save page.
    Step(3);
    EXPECT_EQ(g_PauseScreen.m_bSaving, 1);
    EXPECT_NE(Active("SaveProfile.fng"), nullptr) << Reports();
    EXPECT_EQ(Active(o), nullptr);
}

// The continue button's text depends on the saved marks: with none set it offers to go on unsaved,
// and with player 1 marked it names player 2. Show loads both texts.
TEST_F(OverlayAndPauseScreens, TheCoopEndMenuNamesWhoStillHasToSave) {
    const char* o = "OutroSaveMenuCoop.fng";
    HandlerPauseOutroCoop& h = Show<HandlerPauseOutroCoop>(o);
    h.HandleEvent(FEHashUpper("Setup Coop Menu"), nullptr, 1);
    EXPECT_EQ(Text(o, "Coop Continue Game"), "GO ON UNSAVED");
    g_Shell.m_coopOutroSaved[0] = 1;
    h.HandleEvent(FEHashUpper("Setup Coop Menu"), nullptr, 1);
    EXPECT_EQ(Text(o, "Coop Continue Game"), "PLAYER 2 TO SAVE");
    h.HandleEvent(FEHashUpper("Save Profile 2"), nullptr, 1);
    // The message counts players from 1, m_currentPlayer from 0, so "Save Profile 2" selects index
    // 1.
    EXPECT_EQ(g_Shell.m_currentPlayer, 1);
    EXPECT_EQ(g_PauseScreen.m_bSaving, 1);
    g_Shell.m_coopOutroSaved[0] = 0;
}

// --- the co-op build ---------------------------------------------------------------------------

TEST_F(OverlayAndPauseScreens, CoopPreferencesSetTheModeBits) {
    // Makes the code act as the co-op build for as long as the object lives. The preference
    // messages below are ignored without it.
    shooter_test::ScopedCoopProgram program(true);
    HandlerPausePreferences& h = Show<HandlerPausePreferences>("Preferences.fng");
    // The mode bits before and after one message, and whether the handler reports it as unknown.
    // Asking for the split already in use changes nothing and is reported, so the two split
    // messages appear twice. Friendly fire off and auto split must clear their own bit and leave
    // the others.
    struct Case {
        const char* event;
        u32 before, after;
        bool unhandled;
    } cases[] = {
        {"Friendly fire on", 0, MODE_FRIENDLY_FIRE, false},
        {"Friendly fire off", MODE_FRIENDLY_FIRE | MODE_COOP, MODE_COOP, false},
        {"Use vertical split", 0, MODE_COOP_VERTICAL_SPLIT, false},
        {"Use vertical split", MODE_COOP_VERTICAL_SPLIT, MODE_COOP_VERTICAL_SPLIT, true},
        {"Use horizontal split", MODE_COOP_VERTICAL_SPLIT, 0, false},
        {"Use horizontal split", 0, 0, true},
        {"Use auto split", MODE_COOP_AUTO_SPLIT | MODE_COOP_VERTICAL_SPLIT, MODE_COOP_VERTICAL_SPLIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        m_record->modeFlags = c.before;
        // Reports pile up across cases, so one unhandled message would otherwise count against the
        // cases after it.
        Reports().clear();
        // The handler returns 0 in both situations, so the return value does not tell a handled
        // message from an unknown one; the report does.
        EXPECT_EQ(h.HandleEvent(FEHashUpper(c.event), nullptr, 1), 0);
        EXPECT_EQ(m_record->modeFlags, c.after);
        EXPECT_EQ(Reports().find("Don't know how to handle") != std::string::npos, c.unhandled);
    }
    // `shooter` has none of them.
    shooter_test::ScopedCoopProgram single(false);
    m_record->modeFlags = 0;
    h.HandleEvent(FEHashUpper("Friendly fire on"), nullptr, 1);
    EXPECT_EQ(m_record->modeFlags, 0u);
    m_record->modeFlags = 0;
}

TEST_F(OverlayAndPauseScreens, TheCoopCampaignGoesFromItsFirstLevelToLevel11) {
    HandlerPauseOutro& h = Show<HandlerPauseOutro>("OutroSaveMenu.fng");
    // Co-op 5/1 leads to 11 although 2 was set as next, because the chain runs 1, 11, 2. From 5/2
    // the level set beforehand, 3, is kept. Outside the co-op build 5/1 goes to 2 as set, so the
    // detour depends on the build as well as on the level.
    struct Case {
        bool coop;
        unsigned mission, level, nextLevel;
    } cases[] = {{true, 5, 1, 11}, {true, 5, 2, 3}, {false, 5, 1, 2}};
    for (const Case& c : cases) {
        // Created inside the loop so that each row picks its own build and gives it up before the
        // next.
        shooter_test::ScopedCoopProgram program(c.coop);
        m_record->currentSave.SetMissionAndLevel(c.mission, c.level);
        // Sets the plain successor, current level plus one, as the value the handler may keep or
        // replace.
        g_GameSettings.SetNextMissionAndLevel(5, c.level + 1, 0);
        h.HandleEvent(FEHashUpper("Game Load Next Level"), nullptr, 1);
        EXPECT_EQ(g_GameSettings.GetNextMission(), 5u);
        EXPECT_EQ(g_GameSettings.GetNextLevel(), c.nextLevel) << c.coop << " " << c.level;
    }
}

TEST_F(OverlayAndPauseScreens, ACoopSaveAtTheLevelsEndMarksThePlayerAndReturnsToTheCoopMenu) {
    shooter_test::ScopedCoopProgram program(true);
    g_bCoopMultiplayer = 1;
    HandlerPauseOutroCoop& h = Show<HandlerPauseOutroCoop>("OutroSaveMenuCoop.fng");
    // Index 1 is the second player, so the save below must mark entry 1 and leave entry 0 alone.
    g_Shell.m_currentPlayer = 1;
    g_GameFlow.m_bLevelEndSave = 1;
    g_PauseScreen.m_bInGameloop = 1;
    // The next level equals the current one on purpose. Had the handler already moved on, this
    // would have become 11, as in the test before.
    g_GameSettings.SetNextMissionAndLevel(5, 1, 0);
    m_record->currentSave.SetMissionAndLevel(5, 1);
    // With m_bLevelEndSave set, a finished save only marks its player and stays in the loop, so
    // that the other player can still save from the co-op menu.
    h.HandleEvent(FEHashUpper("Game Save Current Profile"), nullptr, 1);
    EXPECT_EQ(g_Shell.m_coopOutroSaved[1], 1);
    EXPECT_EQ(g_Shell.m_coopOutroSaved[0], 0);
    EXPECT_EQ(g_PauseScreen.m_bInGameloop, 1) << "the end menu stays";
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 1u) << "the next level is not chosen yet";
    g_GameFlow.m_bLevelEndSave = 0;
    g_Shell.m_coopOutroSaved[1] = 0;
    g_Shell.m_currentPlayer = 0;
}

TEST_F(OverlayAndPauseScreens, TheCoopBuildHasNoLeaderboard) {
    shooter_test::ScopedCoopProgram program(true);
    HandlerLeaderboard& h = Show<HandlerLeaderboard>("MPLeaderboard.fng");
    // The text is taken before the messages and compared after them: in this build both are
    // accepted but draw nothing.
    const std::string before = Text("MPLeaderboard.fng", "Bar 0");
    EXPECT_EQ(h.HandleEvent(FEHashUpper("Open Leaderboard"), nullptr, 1), 0);
    EXPECT_EQ(h.HandleEvent(FEHashUpper("Draw Leaderboard"), nullptr, 1), 0);
    Step(1);
    EXPECT_EQ(Active("MPLeaderboardOverlay.fng"), nullptr);
    EXPECT_EQ(Text("MPLeaderboard.fng", "Bar 0"), before);
}

// --- leaderboard ---------------------------------------------------------------------------------

HandlerLeaderboard::Player Row(const char* name, int team, int kills, int deaths, int teamKills, int entry) {
    // Starts from zeroes, so that a field not filled in below holds no random value that could
    // sway the sorting.
    HandlerLeaderboard::Player p{};
    // Cuts a long name to the size of the field and still ends it with a zero, which a plain copy
    // might not.
    std::snprintf(p.name, sizeof p.name, "%s", name);
    p.team = team;
    p.kills = kills;
    p.deaths = deaths;
    p.teamKills = teamKills;
    p.entry = entry;
    return p;
}

TEST_F(OverlayAndPauseScreens, FreeForAllRowsSortByKillsDeathsTeamKillsThenEntry) {
    const char* l = "MPLeaderboard.fng";
    HandlerLeaderboard& h = Show<HandlerLeaderboard>(l);
    m_record->killLimit = 0;
    // A leads with 9 kills in spite of 9 deaths. The other four have 5 kills: B comes next with 1
    // death, D falls last for its team kill, and C and E tie on everything but entry, where 1 goes
    // before 4. The rows are passed out of order so that sorting has work to do.
    h.Draw({Row("D", 0, 5, 2, 1, 0), Row("C", 1, 5, 2, 0, 1), Row("A", 0, 9, 9, 0, 2), Row("B", 1, 5, 1, 3, 3),
            Row("E", 0, 5, 2, 0, 4)});
    const char* order[] = {"A", "B", "C", "E", "D"};
    char name[16];
    for (int n = 1; n <= 5; ++n) {
        std::snprintf(name, sizeof name, "Player%d", n);
        EXPECT_EQ(Text(l, name), order[n - 1]) << name;
        std::snprintf(name, sizeof name, "Max %d", n);
        EXPECT_EQ(Text(l, name), "") << "no frag limit";
    }
    // Numbers are padded with spaces to three places, which keeps the column aligned.
    EXPECT_EQ(Text(l, "Kills 1"), "  9");
    // Row 2 is B of team 1 and row 1 is A of team 0: icons follow the sorted rows, not the order
    // the players were passed in.
    EXPECT_EQ(Script(l, "IconJap2"), "Show");
    EXPECT_EQ(Script(l, "IconAllied1"), "Show");
    // Five players were drawn, so the fifth bar is the one that closes the table.
    EXPECT_EQ(Script(l, "Bar 5"), "Last");
}

TEST_F(OverlayAndPauseScreens, ATeamWithoutPlayersCannotLead) {
    const char* l = "MPLeaderboard.fng";
    HandlerLeaderboard& h = Show<HandlerLeaderboard>(l);
    m_record->modeFlags |= MODE_TEAM_DEATHMATCH;
    m_record->killLimit = 20;
    // The two entries differ in their last number alone. The scores are level at zero, so without
    // looking at it the choice between the teams would be arbitrary.
    HandlerLeaderboard::Team teams[2] = {{0, 0, 0, 0}, {0, 0, 0, 2}};
    EXPECT_EQ(HandlerLeaderboard::LeadingTeam(teams), 1);
    // Y goes above X by kills, 4 against -2, although X has the earlier entry. Negative kills must
    // sort below positive ones, and X's 2 team kills then appear in row 2.
    h.Draw({Row("X", 1, -2, 3, 2, 0), Row("Y", 1, 4, 0, 0, 1)});
    EXPECT_EQ(Text(l, "Player1"), "Y");
    EXPECT_EQ(Text(l, "Max 1"), "/20");
    EXPECT_EQ(Script(l, "Team Kills 2"), "Show");
    EXPECT_EQ(Text(l, "Team Kills 2"), "  2");
    EXPECT_EQ(Script(l, "Team 1 Group"), "0 Leader");
    EXPECT_EQ(Script(l, "Bar 2"), "Last");

    // Both teams: the leader's rows, a row left for the other team's totals, then its rows.
    h.Draw({Row("P", 0, 1, 0, 0, 0), Row("Q", 1, 3, 0, 0, 1), Row("R", 1, 2, 0, 0, 2)});
    // Team 1 holds 3 + 2 = 5 kills against 1, so Q and R take rows 1 and 2. Row 3 is the gap for
    // the totals, which puts P in row 4.
    EXPECT_EQ(Text(l, "Player1"), "Q");
    EXPECT_EQ(Text(l, "Player2"), "R");
    EXPECT_EQ(Text(l, "Player4"), "P");
    // The leader fills two rows here, and the scripts expected for the other team's group and for
    // the gray carry that 2.
    EXPECT_EQ(Script(l, "Team 0 Group"), "2 Leader");
    EXPECT_EQ(Script(l, "Team 2 Gray"), "2 Leader");
}

} // namespace
} // namespace shell_test
