#pragma once
// The static loading screen (placeholder of the game interface): the intro-movie kind `main` sets
// and the drawing calls of a level load. Only `DrawLoadingScreen` draws: through the screen's
// orthographic draw context (`BeginDraw(true)`) the sprite's full-screen `DrawQuad` covers the
// whole screen with its picture in white (a sprite without texture leaves the cleared frame), then
// `EndDraw` and `WaitScreen`. The other calls draw nothing; the placeholder keeps the latest
// progress value and name, and logs each change of them (tests read `m_progressLog`): a load waits
// in a loop that draws the progress on every pass, so a log of every call would grow without end
// while the load waits. Main thread.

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
    // Draws a sprite as the loading screen and shows it.
    void DrawLoadingScreen(CSprite& sprite);

    CScreen* m_pScreen = nullptr;
    EPlayIntroMovie m_playIntroMovie = PLAY_INTRO_LEVEL;

    // What the screen shows: the latest fraction and name.
    float m_progress = 0.0f;
    std::string m_progressName;

    // Placeholder bookkeeping (tests): the values shown, each change once.
    int m_drawScreens = 0;
    std::vector<float> m_progressLog;
    std::vector<std::string> m_progressNames;
};

extern CStaticScreen g_StaticScreen;
