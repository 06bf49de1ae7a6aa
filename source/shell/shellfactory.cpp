// The shell factory: package names to screen handlers.
#include "source/shell/shellfactory.h"

#include "source/shell/coopscreens.h"
#include "source/shell/hubscreens.h"
#include "source/shell/mpoptionsscreens.h"
#include "source/shell/mpsetupscreens.h"
#include "source/shell/onlinescreens.h"
#include "source/shell/optionsscreens.h"
#include "source/shell/overlayscreens.h"
#include "source/shell/packagehandler.h"
#include "source/shell/pausescreens.h"
#include "source/shell/profilescreens.h"
#include "source/shell/saveslotscreens.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"

#include <strings.h>

namespace shell_factory {

// Finds the table row for a package name and calls that row's creation function, which returns a
// newly allocated handler. The creation functions are instances of this template, so the search
// works on plain function pointers and needs to know no screen class. Lookup and `SetNameTable`
// meet in one span held by `current_table`; the whole program shares it, so a new table changes
// the next lookup of every factory but not the handlers already made. What is allocated here with
// `new` must come back through `DestroyPackageHandler`, which uses `delete`.
template <class Handler> PackageHandler* Make() {
    // The conversion to `PackageHandler*` makes the compiler reject a class that does not derive
    // publicly from it. No arguments are passed, so a class bound in the table must be default
    // constructible. Each call makes a separate object: two loads of "MPJoin.fng" give two
    // `HandlerMPJoin` objects.
    return new Handler;
}

} // namespace shell_factory

namespace {

// Each entry's allocation id names its line here, so a handler in the heap's report says which
// package asked for it.
const ShellFactoryEntry kShellFactoryTable[] = {
    {"Single_Multiplayer_selection.fng", shell_factory::Make<PackageHandlerMain>, PVX_SOURCE_ID},
    {"Shell.fng", shell_factory::Make<PackageHandlerMain>, PVX_SOURCE_ID},
    {"MainMenuWarning.fng", shell_factory::Make<PackageHandlerMain>, PVX_SOURCE_ID},
    {"CoopMainMenuWarning.fng", shell_factory::Make<PackageHandlerMain>, PVX_SOURCE_ID},
    {"NumberOfPlayers.fng", shell_factory::Make<HandlerNumPlayers>, PVX_SOURCE_ID},
    {"4WaySplit.fng", shell_factory::Make<HandlerSplitScreen>, PVX_SOURCE_ID},
    {"SelectProfile.fng", shell_factory::Make<HandlerMPProfile>, PVX_SOURCE_ID},
    {"MPSelectProfile.fng", shell_factory::Make<HandlerMPProfile>, PVX_SOURCE_ID},
    {"MPJoin.fng", shell_factory::Make<HandlerMPJoin>, PVX_SOURCE_ID},
    {"MPWaiting.fng", shell_factory::Make<HandlerMPWaiting>, PVX_SOURCE_ID},
    {"MPWaitingLoad.fng", shell_factory::Make<HandlerMPWaiting>, PVX_SOURCE_ID},
    {"MPWaitingCreate.fng", shell_factory::Make<HandlerMPWaiting>, PVX_SOURCE_ID},
    {"MPWaitingEdit.fng", shell_factory::Make<HandlerMPWaiting>, PVX_SOURCE_ID},
    {"MPWaitingJoin.fng", shell_factory::Make<HandlerMPWaiting>, PVX_SOURCE_ID},
    {"MPGameOptions.fng", shell_factory::Make<HandlerMPGameOptions>, PVX_SOURCE_ID},
    {"MPGameGlobalOptions.fng", shell_factory::Make<HandlerMPGameGlobalOptions>, PVX_SOURCE_ID},
    {"MPBots.fng", shell_factory::Make<HandlerMPBots>, PVX_SOURCE_ID},
    {"MPBotArrows.fng", shell_factory::Make<HandlerMPBotChild>, PVX_SOURCE_ID},
    {"Option_overlay.fng", shell_factory::Make<HandlerGameOptions>, PVX_SOURCE_ID},
    {"Difficulty.fng", shell_factory::Make<HandlerDifficulty>, PVX_SOURCE_ID},
    {"ControllerOptions.fng", shell_factory::Make<HandlerControllerOptions>, PVX_SOURCE_ID},
    {"MPControllerOptions.fng", shell_factory::Make<HandlerControllerOptions>, PVX_SOURCE_ID},
    {"Audio_overlay.fng", shell_factory::Make<HandlerAudioConfig>, PVX_SOURCE_ID},
    {"Audio.fng", shell_factory::Make<HandlerAudioConfig>, PVX_SOURCE_ID},
    {"MPAudio.fng", shell_factory::Make<HandlerAudioConfig>, PVX_SOURCE_ID},
    {"CustomController.fng", shell_factory::Make<HandlerCustomController>, PVX_SOURCE_ID},
    {"CustomController2.fng", shell_factory::Make<HandlerCustomController>, PVX_SOURCE_ID},
    {"MPCustomControllerOverlay.fng", shell_factory::Make<HandlerCustomController>, PVX_SOURCE_ID},
    {"ControllerBackground.fng", shell_factory::Make<HandlerControllerLayout>, PVX_SOURCE_ID},
    {"MPControllerBackground.fng", shell_factory::Make<HandlerControllerLayout>, PVX_SOURCE_ID},
    {"MPControllerLayout.fng", shell_factory::Make<HandlerControllerLayout>, PVX_SOURCE_ID},
    {"HUD.fng", shell_factory::Make<HandlerHUDPreferences>, PVX_SOURCE_ID},
    {"MPHUD.fng", shell_factory::Make<HandlerHUDPreferences>, PVX_SOURCE_ID},
    {"LanguageSelection.fng", shell_factory::Make<HandlerLanguageMenu>, PVX_SOURCE_ID},
    {"LanguageSelectionPS2.fng", shell_factory::Make<HandlerLanguageMenu>, PVX_SOURCE_ID},
    {"ProfileSelect.fng", shell_factory::Make<HandlerProfileSelect>, PVX_SOURCE_ID},
    {"ProfileNameEntry.fng", shell_factory::Make<HandlerNameEntry>, PVX_SOURCE_ID},
    {"MPProfileNameEntry.fng", shell_factory::Make<HandlerNameEntry>, PVX_SOURCE_ID},
    {"SaveProfileKeyboard.fng", shell_factory::Make<HandlerNameEntry>, PVX_SOURCE_ID},
    {"CoopProfileNameEntry.fng", shell_factory::Make<HandlerNameEntry>, PVX_SOURCE_ID},
    {"CoopSelectProfile.fng", shell_factory::Make<HandlerCoopProfile>, PVX_SOURCE_ID},
    {"CoopTwoPlayerCampaign.fng", shell_factory::Make<Handler_2P_Menu>, PVX_SOURCE_ID},
    {"MainMenu.fng", shell_factory::Make<HandlerMainMenu>, PVX_SOURCE_ID},
    {"Level01.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level02.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level03.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level04.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level05.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level06.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level07.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level08.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level09.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level10.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"Level11.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel01.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel02.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel03.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel04.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel05.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel06.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel07.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel08.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel09.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel10.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"CoopLevel11.fng", shell_factory::Make<HandlerLevelMenu>, PVX_SOURCE_ID},
    {"LettersFromHome.fng", shell_factory::Make<HandlerMovieMenu>, PVX_SOURCE_ID},
    {"Animatics.fng", shell_factory::Make<HandlerMovieMenu>, PVX_SOURCE_ID},
    {"HistoricalMovies.fng", shell_factory::Make<HandlerMovieMenu>, PVX_SOURCE_ID},
    {"VeteranInterviews.fng", shell_factory::Make<HandlerMovieMenu>, PVX_SOURCE_ID},
    {"Bonus_overlay.fng", shell_factory::Make<HandlerBonusOptions>, PVX_SOURCE_ID},
    {"SpecialFeatures.fng", shell_factory::Make<HandlerSpecialFeatures>, PVX_SOURCE_ID},
    {"StatsScreen.fng", shell_factory::Make<HandlerStatsScreen>, PVX_SOURCE_ID},
    {"CoopStatsScreen.fng", shell_factory::Make<HandlerStatsScreen>, PVX_SOURCE_ID},
    {"ScoreOverlay.fng", shell_factory::Make<HandlerStatsScreen>, PVX_SOURCE_ID},
    {"MPScoreOverlay.fng", shell_factory::Make<HandlerStatsScreen>, PVX_SOURCE_ID},
    {"EndOfLevelSummary.fng", shell_factory::Make<HandlerStatsScreen>, PVX_SOURCE_ID},
    {"Map_overlay.fng", shell_factory::Make<HandlerMapOverlay>, PVX_SOURCE_ID},
    {"CoopMapOverlay.fng", shell_factory::Make<HandlerMapOverlay>, PVX_SOURCE_ID},
    {"Citations_overlay.fng", shell_factory::Make<HandlerCitationsOverlay>, PVX_SOURCE_ID},
    {"CoopTempLaunch.fng", shell_factory::Make<HandlerCoopTempLaunch>, PVX_SOURCE_ID},
    {"Coop4WaySplit.fng", shell_factory::Make<HandlerCoop4WaySplit>, PVX_SOURCE_ID},
    {"CoopGameOptions.fng", shell_factory::Make<HandlerCoopGameOptions>, PVX_SOURCE_ID},
    {"Preferences.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPPreferences.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"ObjectivesOverlay.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"LoadRestart.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPLoadRestart.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"ConfirmRestart.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPConfirmRestart.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"ConfirmQuit.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPConfirmQuit.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"Notes.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPConfirmToSetup.fng", shell_factory::Make<HandlerPausePreferences>, PVX_SOURCE_ID},
    {"MPOutroExit.fng", shell_factory::Make<HandlerPauseOutro>, PVX_SOURCE_ID},
    {"OutroSaveMenu.fng", shell_factory::Make<HandlerPauseOutro>, PVX_SOURCE_ID},
    {"OutroBlank.fng", shell_factory::Make<HandlerPauseOutro>, PVX_SOURCE_ID},
    {"OutroSaveMenuCoop.fng", shell_factory::Make<HandlerPauseOutroCoop>, PVX_SOURCE_ID},
    {"BriefingOverlay.fng", shell_factory::Make<HandlerPauseBriefingOverlay>, PVX_SOURCE_ID},
    {"MPBriefingOverlay.fng", shell_factory::Make<HandlerPauseBriefingOverlay>, PVX_SOURCE_ID},
    {"HistoryOverlay.fng", shell_factory::Make<HandlerPauseBriefingOverlay>, PVX_SOURCE_ID},
    {"MPLeaderboardOverlay.fng", shell_factory::Make<HandlerLeaderboard>, PVX_SOURCE_ID},
    {"MPLeaderboardOverlayTeam.fng", shell_factory::Make<HandlerLeaderboard>, PVX_SOURCE_ID},
    {"MPLeaderboard.fng", shell_factory::Make<HandlerLeaderboard>, PVX_SOURCE_ID},
    {"MPOutroLeaderBoard.fng", shell_factory::Make<HandlerLeaderboard>, PVX_SOURCE_ID},
    {"LoadGameOverlay.fng", shell_factory::Make<HandlerLoadGame>, PVX_SOURCE_ID},
    {"MPLoadGameOverlay.fng", shell_factory::Make<HandlerLoadGame>, PVX_SOURCE_ID},
    {"SaveSlotSelect.fng", shell_factory::Make<HandlerSaveSlotSelect>, PVX_SOURCE_ID},
    {"ConfirmOverwriteSlot.fng", shell_factory::Make<HandlerSaveSlotSelect>, PVX_SOURCE_ID},
    {"LoadSlotSelect.fng", shell_factory::Make<HandlerLoadSlotSelect>, PVX_SOURCE_ID},
    {"ConfirmLoad.fng", shell_factory::Make<HandlerLoadSlotSelect>, PVX_SOURCE_ID},
    {"InvalidLoad.fng", shell_factory::Make<HandlerSaveSlotBase>, PVX_SOURCE_ID},
    {"VirtualKeyboard.fng", shell_factory::Make<HandlerPasswordEntry>, PVX_SOURCE_ID},
    {"SaveProfile.fng", shell_factory::Make<HandlerSaveProfile>, PVX_SOURCE_ID},
    {"SaveNewProfile.fng", shell_factory::Make<HandlerSaveProfile>, PVX_SOURCE_ID},
    {"SaveOptionsProfile.fng", shell_factory::Make<HandlerSaveProfile>, PVX_SOURCE_ID},
    {"SaveConfirmProfile.fng", shell_factory::Make<HandlerSaveProfile>, PVX_SOURCE_ID},
    {"Online_overlay.fng", shell_factory::Make<HandlerOnlineOptions>, PVX_SOURCE_ID},
    {"OnlineVirtualKeyboard.fng", shell_factory::Make<HandlerOnlineKeyboard>, PVX_SOURCE_ID},
    {"FavoritesScreen.fng", shell_factory::Make<HandlerOnlineFavorites>, PVX_SOURCE_ID},
    {"OnlineConfWarning.fng", shell_factory::Make<HandlerOnlineNetConfWarning>, PVX_SOURCE_ID},
    {"OnlineLauncher.fng", shell_factory::Make<HandlerOnlineNetConfWarning>, PVX_SOURCE_ID},
};

} // namespace

// A const object at namespace scope would have internal linkage; the `extern` declaration in the
// header, seen first, is what makes this one visible to other files. The span takes its length
// from the array, so a new row needs no count to be changed.
const std::span<const ShellFactoryEntry> g_ShellFactoryTable = kShellFactoryTable;

namespace shell_factory {

std::span<const ShellFactoryEntry>& current_table() {
    // Set up on the first call, so a lookup before any `SetNameTable` finds the game's table;
    // later calls keep the last table installed. The copy is of a pointer and a length, and the
    // rows stay where they are. The function returns a reference because the setter assigns
    // through it.
    static std::span<const ShellFactoryEntry> table = g_ShellFactoryTable;
    return table;
}

} // namespace shell_factory

// Only the view is stored, so the caller's array, and the strings its rows point to, must stay
// alive until another table is installed. A test with a local array has to put the game's table
// back before that array goes out of scope.
void ShellFactory::SetNameTable(std::span<const ShellFactoryEntry> table) {
    // Because empty means "restore", a table that matches nothing cannot be installed as an empty
    // span. One row with a null name does that job: the span has length 1 and is kept, and the
    // search passes over the row.
    shell_factory::current_table() = table.empty() ? g_ShellFactoryTable : table;
}

PackageHandler* ShellFactory::CreatePackageHandler(const char* name) {
    // `strcasecmp` and the `%s` of the messages below both need a real string, so null leaves
    // before either is reached.
    if (!name) return nullptr;
    for (const ShellFactoryEntry& entry : shell_factory::current_table()) {
        // The null test comes first because `strcasecmp` may not be given a row without a name. It
        // yields 0 for equal names: for "mphud.fng" the row "HUD.fng" gives non-zero and is passed
        // over, then "MPHUD.fng" gives 0 and picks `HandlerHUDPreferences`. A shared beginning is
        // not enough, so "Audio.fng" passes "Audio_overlay.fng" and stops at its own row.
        if (!entry.name || strcasecmp(entry.name, name) != 0) continue;
        PackageHandler* handler = nullptr;
        // A row may name a package and give no creation function. The match still counts:
        // `handler` stays null, the return below ends the search, and a later row of the same name
        // is not tried.
        if (entry.create) {
            // The tag has to be in force before `create` runs, so that the object and whatever its
            // constructor allocates fall inside it. The scope ends with this block, so later
            // allocations do not go under this screen's tag. A row that leaves `tag` out has null
            // from the struct's default and takes the fallback.
            PvxAllocIdScope tag(entry.tag ? entry.tag : "ShellFactory");
            handler = entry.create();
        }
        // The text shows the caller's spelling, not the row's, so a lookup of "shell.fng" is
        // logged in lower case. A row without a creation function made nothing and is not
        // reported.
        if (handler) DebugMsg("**SHELLFACTORY: Creating handler for package %s\n", name);
        return handler;
    }
    DebugMsg("**SHELLFACTORY: Coudln't find handler for package %s.\n", name);
    return nullptr;
}

// The header only forward declares `PackageHandler`. The delete belongs in this file, which
// includes the full definition that `delete` needs to run the destructor.
void ShellFactory::DestroyPackageHandler(PackageHandler* handler) {
    // The pointer is to the base class while the object is one of the screen classes, so the base
    // destructor has to be virtual for the whole object to be torn down. The factory keeps no list
    // of handlers, so the caller must drop its pointer after this call.
    delete handler;
}
