// The shell factory's table of package names: every name gives its handler class, names compare
// whole and ignore case, and an unknown name gets nothing.
#include "tests/shell/shell_fixture.h"

#include "source/shell/coopscreens.h"
#include "source/shell/optionsscreens.h"
#include "source/shell/overlayscreens.h"
#include "source/shell/pausescreens.h"
#include "source/shell/hubscreens.h"
#include "source/shell/mpoptionsscreens.h"
#include "source/shell/mpsetupscreens.h"
#include "source/shell/onlinescreens.h"
#include "source/shell/profilescreens.h"
#include "source/shell/saveslotscreens.h"
#include "source/shell/shellfactory.h"

#include <functional>
#include <set>
#include <typeinfo>

namespace shell_test {
namespace {

// Fixture of these tests: each gets its own ShellFactory, asks it for handlers by package name and
// gives them back to the same factory. The name table is shared state outside the factory object,
// so SetUp chooses it again before each test, after the base fixture has done its own setting up.
class Factory : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // An empty list selects the built-in table instead of emptying it: g_ShellFactoryTable
        // then holds the 121 names checked below. Called before the base SetUp, this choice could
        // be overridden by whatever table the base puts in place.
        ShellFactory::SetNameTable({}); // the game's own
    }
    ShellFactory factory;
};

// Exactly that class (the slot screens derive from the slot list's class, which serves a name of
// its own).
template <class T> bool IsA(PackageHandler* handler) {
    // typeid of the dereferenced pointer gives the object's dynamic class, and the comparison is
    // exact, where a dynamic_cast would accept derived classes as well. The null test has to come
    // first, because typeid on a dereferenced null pointer to a polymorphic class throws
    // std::bad_typeid.
    return handler && typeid(*handler) == typeid(T);
}

// One row of the expected table. The class becomes a plain function pointer, an instance of IsA,
// so rows for unrelated classes can sit in one vector and each handler can be tried against all of
// them; cls is the text printed when a row matches wrongly.
struct ClassNames {
    const char* cls;
    bool (*is)(PackageHandler*);
    std::vector<std::string> names;
};

// Both ends are included: 1 to 11 gives eleven names, and a `from` above `to` gives an empty list.
// The format must take exactly one int, since that is what snprintf is passed.
std::vector<std::string> Numbered(const char* format, int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
        // The longest name made here, CoopLevel11.fng, takes 15 characters and a terminator.
        // snprintf would cut a longer one to 31 characters without failing, and the lookup would
        // then be tried with the wrong name.
        char name[32];
        std::snprintf(name, sizeof name, format, i);
        out.push_back(name);
    }
    return out;
}

// Gives 22 names, Level01.fng to Level11.fng followed by CoopLevel01.fng to CoopLevel11.fng. The
// numbers have two digits; Level1.fng is tested below as a name the factory does not know.
std::vector<std::string> LevelNames() {
    std::vector<std::string> out = Numbered("Level%02d.fng", 1, 11);
    for (const std::string& n : Numbered("CoopLevel%02d.fng", 1, 11))
        out.push_back(n);
    return out;
}

// Checks the table in both directions. The loops show that each listed name leads to its own class
// and to no other listed class; the counts at the end show that the factory's table has no further
// names.
TEST_F(Factory, EveryNameGivesItsClass) {
    const std::vector<ClassNames> table = {
        {"PackageHandlerMain", IsA<PackageHandlerMain>,
         {"Single_Multiplayer_selection.fng", "Shell.fng", "MainMenuWarning.fng", "CoopMainMenuWarning.fng"}},
        {"HandlerNumPlayers", IsA<HandlerNumPlayers>, {"NumberOfPlayers.fng"}},
        {"HandlerSplitScreen", IsA<HandlerSplitScreen>, {"4WaySplit.fng"}},
        {"HandlerMPProfile", IsA<HandlerMPProfile>, {"SelectProfile.fng", "MPSelectProfile.fng"}},
        {"HandlerMPJoin", IsA<HandlerMPJoin>, {"MPJoin.fng"}},
        {"HandlerMPWaiting", IsA<HandlerMPWaiting>,
         {"MPWaiting.fng", "MPWaitingLoad.fng", "MPWaitingCreate.fng", "MPWaitingEdit.fng", "MPWaitingJoin.fng"}},
        {"HandlerMPGameOptions", IsA<HandlerMPGameOptions>, {"MPGameOptions.fng"}},
        {"HandlerMPGameGlobalOptions", IsA<HandlerMPGameGlobalOptions>, {"MPGameGlobalOptions.fng"}},
        {"HandlerMPBots", IsA<HandlerMPBots>, {"MPBots.fng"}},
        {"HandlerMPBotChild", IsA<HandlerMPBotChild>, {"MPBotArrows.fng"}},
        {"HandlerGameOptions", IsA<HandlerGameOptions>, {"Option_overlay.fng"}},
        {"HandlerDifficulty", IsA<HandlerDifficulty>, {"Difficulty.fng"}},
        {"HandlerControllerOptions", IsA<HandlerControllerOptions>, {"ControllerOptions.fng", "MPControllerOptions.fng"}},
        {"HandlerAudioConfig", IsA<HandlerAudioConfig>, {"Audio_overlay.fng", "Audio.fng", "MPAudio.fng"}},
        {"HandlerCustomController", IsA<HandlerCustomController>,
         {"CustomController.fng", "CustomController2.fng", "MPCustomControllerOverlay.fng"}},
        {"HandlerControllerLayout", IsA<HandlerControllerLayout>,
         {"ControllerBackground.fng", "MPControllerBackground.fng", "MPControllerLayout.fng"}},
        {"HandlerHUDPreferences", IsA<HandlerHUDPreferences>, {"HUD.fng", "MPHUD.fng"}},
        {"HandlerLanguageMenu", IsA<HandlerLanguageMenu>, {"LanguageSelection.fng", "LanguageSelectionPS2.fng"}},
        {"HandlerProfileSelect", IsA<HandlerProfileSelect>, {"ProfileSelect.fng"}},
        {"HandlerNameEntry", IsA<HandlerNameEntry>,
         {"ProfileNameEntry.fng", "MPProfileNameEntry.fng", "SaveProfileKeyboard.fng", "CoopProfileNameEntry.fng"}},
        {"HandlerCoopProfile", IsA<HandlerCoopProfile>, {"CoopSelectProfile.fng"}},
        {"Handler_2P_Menu", IsA<Handler_2P_Menu>, {"CoopTwoPlayerCampaign.fng"}},
        {"HandlerMainMenu", IsA<HandlerMainMenu>, {"MainMenu.fng"}},
        {"HandlerLevelMenu", IsA<HandlerLevelMenu>, LevelNames()},
        {"HandlerMovieMenu", IsA<HandlerMovieMenu>,
         {"LettersFromHome.fng", "Animatics.fng", "HistoricalMovies.fng", "VeteranInterviews.fng"}},
        {"HandlerBonusOptions", IsA<HandlerBonusOptions>, {"Bonus_overlay.fng"}},
        {"HandlerSpecialFeatures", IsA<HandlerSpecialFeatures>, {"SpecialFeatures.fng"}},
        {"HandlerStatsScreen", IsA<HandlerStatsScreen>,
         {"StatsScreen.fng", "CoopStatsScreen.fng", "ScoreOverlay.fng", "MPScoreOverlay.fng", "EndOfLevelSummary.fng"}},
        {"HandlerMapOverlay", IsA<HandlerMapOverlay>, {"Map_overlay.fng", "CoopMapOverlay.fng"}},
        {"HandlerCitationsOverlay", IsA<HandlerCitationsOverlay>, {"Citations_overlay.fng"}},
        {"HandlerCoopTempLaunch", IsA<HandlerCoopTempLaunch>, {"CoopTempLaunch.fng"}},
        {"HandlerCoop4WaySplit", IsA<HandlerCoop4WaySplit>, {"Coop4WaySplit.fng"}},
        {"HandlerCoopGameOptions", IsA<HandlerCoopGameOptions>, {"CoopGameOptions.fng"}},
        {"HandlerPausePreferences", IsA<HandlerPausePreferences>,
         {"Preferences.fng", "MPPreferences.fng", "ObjectivesOverlay.fng", "LoadRestart.fng", "MPLoadRestart.fng",
          "ConfirmRestart.fng", "MPConfirmRestart.fng", "ConfirmQuit.fng", "MPConfirmQuit.fng", "Notes.fng",
          "MPConfirmToSetup.fng"}},
        {"HandlerPauseOutro", IsA<HandlerPauseOutro>, {"MPOutroExit.fng", "OutroSaveMenu.fng", "OutroBlank.fng"}},
        {"HandlerPauseOutroCoop", IsA<HandlerPauseOutroCoop>, {"OutroSaveMenuCoop.fng"}},
        {"HandlerPauseBriefingOverlay", IsA<HandlerPauseBriefingOverlay>,
         {"BriefingOverlay.fng", "MPBriefingOverlay.fng", "HistoryOverlay.fng"}},
        {"HandlerLeaderboard", IsA<HandlerLeaderboard>,
         {"MPLeaderboardOverlay.fng", "MPLeaderboardOverlayTeam.fng", "MPLeaderboard.fng", "MPOutroLeaderBoard.fng"}},
        {"HandlerLoadGame", IsA<HandlerLoadGame>, {"LoadGameOverlay.fng", "MPLoadGameOverlay.fng"}},
        {"HandlerSaveSlotSelect", IsA<HandlerSaveSlotSelect>, {"SaveSlotSelect.fng", "ConfirmOverwriteSlot.fng"}},
        {"HandlerLoadSlotSelect", IsA<HandlerLoadSlotSelect>, {"LoadSlotSelect.fng", "ConfirmLoad.fng"}},
        {"HandlerSaveSlotBase", IsA<HandlerSaveSlotBase>, {"InvalidLoad.fng"}},
        {"HandlerPasswordEntry", IsA<HandlerPasswordEntry>, {"VirtualKeyboard.fng"}},
        {"HandlerSaveProfile", IsA<HandlerSaveProfile>,
         {"SaveProfile.fng", "SaveNewProfile.fng", "SaveOptionsProfile.fng", "SaveConfirmProfile.fng"}},
        {"HandlerOnlineOptions", IsA<HandlerOnlineOptions>, {"Online_overlay.fng"}},
        {"HandlerOnlineKeyboard", IsA<HandlerOnlineKeyboard>, {"OnlineVirtualKeyboard.fng"}},
        {"HandlerOnlineFavorites", IsA<HandlerOnlineFavorites>, {"FavoritesScreen.fng"}},
        {"HandlerOnlineNetConfWarning", IsA<HandlerOnlineNetConfWarning>, {"OnlineConfWarning.fng", "OnlineLauncher.fng"}},
    };
    // A set, so that a name entered in two rows counts once and the total falls short of 121.
    std::set<std::string> names;
    for (const ClassNames& row : table) {
        for (const std::string& name : row.names) {
            SCOPED_TRACE(name);
            names.insert(name);
            PackageHandler* handler = factory.CreatePackageHandler(name.c_str());
            // ASSERT leaves the whole test at the first name without a handler, so the counts are
            // not reached. The comparison after it expects true for the handler's own row and
            // false for the others, by comparing row addresses; InvalidLoad.fng, for example, must
            // match HandlerSaveSlotBase but neither of the slot select classes.
            ASSERT_NE(handler, nullptr);
            // Exactly its own class among all of them.
            for (const ClassNames& other : table)
                EXPECT_EQ(other.is(handler), &other == &row) << other.cls;
            factory.DestroyPackageHandler(handler);
        }
    }
    // The first count shows that the names above are distinct, the second that the factory holds
    // equally many. As each listed name was found, the two sets agree. A new package name
    // therefore needs a row above and both numbers raised.
    EXPECT_EQ(names.size(), 121u);
    EXPECT_EQ(g_ShellFactoryTable.size(), 121u) << "no name but these";
    // The name stands in one row and was created once, so its creation is reported once.
    EXPECT_EQ(ReportLines("**SHELLFACTORY: Creating handler for package CoopMapOverlay.fng"), 1);
}

// Accepted spellings differ in case alone; refused ones differ in at least one character from what
// the table holds. A refused name costs a null result and one report, not a failure of the
// factory.
TEST_F(Factory, NamesCompareWholeIgnoringCase) {
    for (const char* name : {"shell.fng", "Shell.fng", "SHELL.FNG"}) {
        PackageHandler* handler = factory.CreatePackageHandler(name);
        EXPECT_TRUE(IsA<PackageHandlerMain>(handler)) << name;
        factory.DestroyPackageHandler(handler);
    }
    // The successful lookups above have reported too; the counts below are about the refused
    // names.
    Reports().clear();
    // Each refused name shows something the lookup does not do: fill in a digit, strip a directory
    // with either slash, trim a trailing space or add the extension. The empty name is looked up
    // and reported like the others.
    for (const char* name : {"Level1.fng", "menus\\Shell.fng", "menus/Shell.fng", "Shell.fng ", "Shell", "Pause.fng",
                             "MPPause.fng", "Outro.fng", ""}) {
        EXPECT_EQ(factory.CreatePackageHandler(name), nullptr) << name;
        // The text expected for "Shell" also begins the report for "Shell.fng ", the name just
        // before it. The count of one therefore relies on ReportLines counting just what was
        // reported since its previous call.
        EXPECT_EQ(ReportLines(std::string("**SHELLFACTORY: Coudln't find handler for package ") + name + "."), 1)
            << name;
    }
    // Null is accepted on both sides: no handler comes back for a null name, and destroying a null
    // handler does nothing harmful, so callers may pass on a failed creation unchecked.
    EXPECT_EQ(factory.CreatePackageHandler(nullptr), nullptr);
    factory.DestroyPackageHandler(nullptr);
}

TEST_F(Factory, AHandlerKeepsSixtyThreeCharactersOfItsName) {
    PackageHandler* main = factory.CreatePackageHandler("Shell.fng");
    ASSERT_NE(main, nullptr);
    // With 100 characters the name is well past the 63 that are kept. Reading m_name back as a C
    // string also proves that a terminator follows the 63rd character, for otherwise the
    // comparison would run on past it.
    const std::string longName(100, 'n');
    main->Init(longName.c_str());
    EXPECT_EQ(std::string(main->m_name), longName.substr(0, 63));
    factory.DestroyPackageHandler(main);
}

} // namespace
} // namespace shell_test
