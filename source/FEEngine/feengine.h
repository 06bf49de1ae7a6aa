#pragma once
// The front-end engine as the frame loop reaches it (placeholder of the front-end engine): the
// demo-screen flag that the attract-mode timer reads. Pushing "Single_Multiplayer_selection.fng"
// or "MainMenu.fng" sets it; `StartCheckMovieDemoScreen` clears it. Main thread.

#include "platform/types.h"

class FEEngine {
public:
    void CheckMovieDemoScreen(const char* package);
    void StartCheckMovieDemoScreen() { m_bMovieDemoScreen = 0; }

    s32 m_bMovieDemoScreen = 0;
};
