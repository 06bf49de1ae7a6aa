// The first menu's handler: the set-up of the first shell screen, the answer to where the player
// goes from the title, and the online switch.
#include "source/shell/packagehandler.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"
#include "source/shell/mpsetupscreens.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"

#include <cstring>

int g_bAutoJumpToKeyboard = 0;

namespace package_handler_main {

constexpr const char* kOnlineText = "Online Multiplayer Text";
constexpr int kDefaultNameLimit = 63;

// Answers "Query Game Mode" with the branch the player goes on to, logged.
void answer_game_mode(PackageHandler& handler, const char* answer) {
    DebugMsg("%s: Query Game Mode: %s\n", handler.m_name, answer);
    handler.QueueMessage(FEHashUpper(answer));
}

// The string table's "DEFAULT_PROFILE_NAME", when it has one that fits, names profile 0.
void name_first_profile(const ShellManager& shell) {
    const FEWideString* text = shell.m_pLocalizer ? shell.m_pLocalizer->GetString("DEFAULT_PROFILE_NAME", 0) : nullptr;
    if (!text || text->Length() > static_cast<unsigned long>(kDefaultNameLimit)) return;
    char name[kDefaultNameLimit + 1];
    text->Convert(name, sizeof name);
    g_GameSettings.CopyNameIntoSettings(name, 0);
}

} // namespace package_handler_main

void PackageHandlerMain::HandleTick() {
    g_bAutoJumpToKeyboard = 1;
    HandlerMPProfile::InSelection();
}

int PackageHandlerMain::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    using namespace package_handler_main;
    static const u32 setupFirstMenu = FEHashUpper("Setup First Menu");
    static const u32 queryGameMode = FEHashUpper("Query Game Mode");
    static const u32 startOnline = FEHashUpper("Start Online Multiplayer");
    static const u32 resetTimer = FEHashUpper("Reset Timer");

    HandleSaveGameEvent(message, object);
    if (m_pShell) {
        ShellManager& shell = *m_pShell;
        SCoreGameSettings* data = g_GameSettings.Data();
        if (message == setupFirstMenu) {
            shell.m_coopMode = 0;
            shell.m_splitScreenMode = 0;
            shell.m_onlineMode = 0;
            data->lastGameSinglePlayer = 1;
            shell.m_playersLocked = 0;
            g_inputMgr.SetAutoAssign(true);
            if (m_pPackage) m_pPackage->controlMask = 255;
            g_inputMgr.CheckControllers(false);
            // This build has no online play.
            SetScript(m_pPackage, kOnlineText, "Hide");
            DisableButton(m_pPackage, kOnlineText);
        } else if (message == queryGameMode) {
            if (data->modeFlags & MODE_MULTIPLAYER) {
                // Back from a split-screen game: to the title when the player quit to it, else
                // straight back to the set-up.
                if (data->currentSave.levelWord & SAVEWORD_MP_EXIT_TO_MAIN) {
                    answer_game_mode(*this, "Launch SingleMulti");
                } else {
                    shell.m_splitScreenMode = 1;
                    answer_game_mode(*this, "Launch Multiplayer Game Setup");
                }
            } else if (g_GameSettings.GetProfile(0)->HasOption(OPTION_PROFILE_NAMED)) {
                const bool coop = g_GameSettings.CurrentLevelIsShell() && !g_GameSettings.WasLastGameSinglePlayer();
                answer_game_mode(*this, coop ? "Launch Coop Main" : "Launch Single Player Main");
            } else {
                const bool returned = KvtLoader::Instance()->m_bGameDataValid == 1;
                answer_game_mode(*this, returned ? "Launch Single Player Main" : "Launch SingleMulti");
                name_first_profile(shell);
            }
        } else if (message == startOnline) {
            shell.m_onlineMode = 1;
        } else if (message == resetTimer) {
            QueueMessage(message);
        }
    }
    HandleMovieEvent(message, object);
    HandleFEQueries(message, object);
    return 0;
}
