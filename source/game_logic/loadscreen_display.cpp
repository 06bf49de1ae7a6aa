// Showing a loading picture full-screen, and the disc-error message screen.
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/loadscreen.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/screen.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"

#include <cstdio>
#include <cstring>

void GcDisplayLoadingScreen(const char* name) {
    CSprite sprite(name, CSprite::LOAD_NORMAL);
    // A disc may leave out its loading pictures: that is worth one line per picture, not a line
    // that reads as an error every time the picture is wanted.
    static char s_lastMissing[64] = "";
    if (!sprite.HasTexture() && std::strncmp(s_lastMissing, name ? name : "", sizeof s_lastMissing) != 0) {
        DebugMsg("loading screen: this disc has no %s; the screen stays black\n", name ? name : "picture");
        std::snprintf(s_lastMissing, sizeof s_lastMissing, "%s", name ? name : "");
    }
    g_StaticScreen.DrawLoadingScreen(sprite);
}

// Placeholder of the message drawing: the four lines go to the debug output; the frame is shown
// cleared.
void TEMP_DisplayMessage(const char* line1, const char* line2, const char* line3, const char* line4) {
    CScreen* screen = CScreen::m_spScreen ? CScreen::m_spScreen : g_pScreen;
    const bool clears = screen->GetClear();
    screen->SetClear(false);
    DebugMsg("disc message: %s | %s | %s | %s\n", line1 ? line1 : "", line2 ? line2 : "", line3 ? line3 : "",
             line4 ? line4 : "");
    WaitScreen();
    for (int port = 0; port < CDeviceManager::NUM_PORTS; ++port) {
        g_inputMgr.SetFeedback(static_cast<unsigned char>(port), 0, 0, 0.0f, 0.0f);
        g_inputMgr.Update(1.0f);
    }
    SOUND_PauseAll(true);
    screen->SetClear(clears);
}

void DiscErrorCleared() {
    CScreen* screen = CScreen::m_spScreen ? CScreen::m_spScreen : g_pScreen;
    const bool clears = screen->GetClear();
    screen->SetClear(true);
    WaitScreen();
    WaitScreen();
    screen->SetClear(clears);
    SOUND_PauseAll(false);
}
