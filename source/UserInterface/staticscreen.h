#pragma once
// The static loading screen (placeholder of the game interface): the intro-movie kind `main` sets
// and the drawing calls of a level load. Nothing is drawn; the placeholder records every progress
// value it is asked to show (tests read `m_progressLog`). Main thread.

#include "source/game_logic/gameloop.h"

#include <string>
#include <vector>

class CScreen;
class CSprite;

class CStaticScreen {
public:
    void Init(CScreen* screen) { m_pScreen = screen; }
    void StartLoading(int mission, int level, int language, bool);
    void DrawScreensFull() { ++m_drawScreens; }
    void DrawScreens() { ++m_drawScreens; }
    // Draws the loading screen with a progress bar for `fraction` (0 to 1) and shows it.
    void DrawLoadingProgress(float fraction, const char* name);
    void StopLoading() {}
    void DrawLoadingText() {}
    // Draws a sprite as the loading screen and shows it (placeholder: the frame is shown).
    void DrawLoadingScreen(CSprite& sprite) {
        (void)sprite;
        ++m_drawScreens;
        WaitScreen();
    }

    CScreen* m_pScreen = nullptr;
    EPlayIntroMovie m_playIntroMovie = PLAY_INTRO_LEVEL;

    // Placeholder bookkeeping (tests).
    int m_drawScreens = 0;
    std::vector<float> m_progressLog;
    std::vector<std::string> m_progressNames;
};

extern CStaticScreen g_StaticScreen;
