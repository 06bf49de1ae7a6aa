#pragma once
// The pause menu (placeholder of the game interface): the fields the game loop and the save
// points read and write and the calls they make. It shows nothing. Main thread, except `Init`,
// which the Shell fix-up phase runs on the background job thread.

#include "platform/types.h"

class CPauseMenu {
public:
    static constexpr int PACKAGE_NAME_SIZE = 64;

    // Starts the shell without a package; chooses "MPPause.fng" in multiplayer, else "Pause.fng".
    void Init();
    // One frame: the single-player controller check (the menu itself is not built).
    void Update(float ticks);
    // Single player: until the controller check is armed, the connected pads are given to the input
    // devices; the first time one is, the check is armed. 0 (not paused).
    int UpdateUnplugged();
    void Draw() { ++m_draws; }
    // Resets the shell to `package` (all players or only the controlling player drive it).
    void Reset(const char* package, bool allPlayers);
    void UnpauseGame() { m_bUp = 0; }
    void DoGameloop(const char* package) { (void)package; }
    void BeginSaving() { m_bSaving = 1; }
    // Opens the save-slot selection for the player who triggered the save point.
    void PushSaveScreen(int player);
    void Shutdown() { m_bInitialised = false; }

    s32 m_bUp = 0;          // the game is paused
    s32 m_bPauseEnable = 0; // pausing is allowed
    s32 m_bSaving = 0;
    s32 m_bActive = 0; // busy: a save-point response waits while it is set
    s32 m_controllingPlayer = 0;
    s32 m_bMPRestartRequest = 0;
    s32 m_bRun = 0;         // its own menu loop runs (DoGameloop)
    char m_package[PACKAGE_NAME_SIZE] = {};
    s32 m_bCheckControllers = 0; // the single-player controller check is armed

    // Placeholder bookkeeping (tests).
    bool m_bInitialised = false;
    int m_initCount = 0;
    int m_resetCount = 0;
    int m_saveScreens = 0;
    int m_draws = 0;
};

extern CPauseMenu g_PauseScreen;
