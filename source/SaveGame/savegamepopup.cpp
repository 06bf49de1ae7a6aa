// Placeholder body of the profile-name keyboard.
#include "source/SaveGame/savegamepopup.h"

#include "source/game_logic/gamesettings.h"

bool CSaveGameKeyboardPopup::s_bPlayerEntersName = false;
int CSaveGameKeyboardPopup::s_shown = 0;

CSaveGameKeyboardPopup* CSaveGameKeyboardPopup::Instance() {
    static CSaveGameKeyboardPopup instance;
    return &instance;
}

void CSaveGameKeyboardPopup::CreateName() {
    ++s_shown;
    if (s_bPlayerEntersName) g_GameSettings.GetProfile(0)->SetOption(OPTION_PROFILE_NAMED, true);
}

void CSaveGameKeyboardPopup::Shutdown() {}
