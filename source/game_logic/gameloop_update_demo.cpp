// The attract-mode idle timer: counts frame ticks without input. On the front end, 1800 idle ticks
// on one of its demo screens play the shell's demo movie; during the legal intro, 5400 idle ticks
// leave the level (the front end then starts again with the demo). Any input starts the count over.
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"

float g_countTickPlayDemoMovie = 0.0f;
float g_autoPlayDemoMovie = 0.0f;

void PlayDemoMovie_Reset() {
    g_countTickPlayDemoMovie = g_autoPlayDemoMovie != 0.0f ? DEMO_MOVIE_IDLE_TICKS : 0.0f;
    g_autoPlayDemoMovie = 0.0f;
}

void PlayDemoMovie_Update(float ticks, CStaticScreen* screen) {
    if (g_inputMgr.GetInputAnyDevice()) {
        PlayDemoMovie_Reset();
        if (screen && screen->m_playIntroMovie == PLAY_INTRO_LEGAL_INTRO)
            screen->m_playIntroMovie = PLAY_INTRO_LEVEL;
        return;
    }
    g_countTickPlayDemoMovie += ticks;
    if (g_countTickPlayDemoMovie >= DEMO_LEAVE_IDLE_TICKS && screen &&
        screen->m_playIntroMovie == PLAY_INTRO_LEGAL_INTRO) {
        g_autoPlayDemoMovie = 1.0f;
        g_GameFlow.m_bExitLevel = 1;
        return;
    }
    if (g_countTickPlayDemoMovie >= DEMO_MOVIE_IDLE_TICKS && g_GameSettings.CurrentLevelIsShell()) {
        if (g_Shell.IsMovieDemoScreen()) {
            g_Shell.PlayMovie(&g_Shell.m_movieSettings.demo, true);
            g_inputMgr.Update(ticks);
        }
        PlayDemoMovie_Reset();
    }
}
