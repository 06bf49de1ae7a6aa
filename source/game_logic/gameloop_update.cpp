// The frame loop's timing and state: the flip and the wait for the retrace that measures each
// frame's ticks, the frame timer and the loop state other subsystems query (the frame count is in
// framecount.cpp).
#include "source/game_logic/gameloop.h"

#include "source/screen.h"

s32 g_LoopState = GLS_NONE;
float g_frameDel = 1.0f;

void WaitScreen() {
    g_LoopState = GLS_WAITING;
    g_bGameLoopDrawNeedsWait = 0;
    g_screen.Flip();
    const float tickValue = CScreen::m_sTickValue; // read before the wait
    const int fields = g_screen.Wait();
    g_frameDel = tickValue * static_cast<float>(fields);
}

void ClearTimer() {
    g_frameDel = 1.0f;
    CScreen::ResetTimer();
}

EGameLoopState Gameloop_QueryState() {
    return static_cast<EGameLoopState>(g_LoopState);
}
