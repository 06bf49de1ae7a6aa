#pragma once
// Whether the save pop-ups may draw the game behind them (placeholder of the saved-games code):
// the start-up forbids it while the level loads and allows it once the level runs. Main thread.

class CSaveGamePopup {
public:
    static void EnableBackground() { s_bBackground = true; }
    static void DisableBackground() { s_bBackground = false; }
    static bool BackgroundEnabled() { return s_bBackground; }

private:
    static bool s_bBackground;
};
