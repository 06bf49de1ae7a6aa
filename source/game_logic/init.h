#pragma once
// The program's start-up unit: the two start-up layers and their shut-down, the process-wide mode
// globals, and the steps of `main` (main.cpp) that tests drive one by one.
//
// Start-up order: `InitCORE` (which runs `InitREAL`, the system library, from inside) once per
// program run from `main`; `ShutdownCORE` (which ends with `ShutdownREAL`) once, just before the
// restart through the boot stub. Everything here runs on the console's main thread.
//
// Mode globals (`g_bInMultiplayerMode`, `g_bTeamDM`, `g_bCoopMultiplayer`, `g_NumPlayers`,
// `g_bMPEndLevel` and `g_GameFlow`, declared in gamesettings.h) are set by `InitCORE` from the
// persistent game data's mode word; on the front end they keep their values.

#include "platform/types.h"

struct SCoreGameSettings;

extern int g_levelWeaponSetID;   // weapon set of the level (1 before the game data is read)
extern int g_iMsgVerbosityLevel; // message verbosity other subsystems read

// Frame ticks in a minute of a multiplayer match (59.94 fields a second).
constexpr float MP_TICKS_PER_MINUTE = 3596.4f;

void InitREAL();
void ShutdownREAL();
void InitCORE();
void ShutdownCORE();
// After a restart through the boot stub, on mission 1, re-applies the cheats switched on in the
// options; nothing when the game data was not valid at start.
void RestoreCheats();

// Gives g_GameSettings its links to the neighbours it reaches (the shell, input, sound, the pause
// screen, the save pop-up and the player objects); InitCORE calls it, and tests that drive the
// settings with those neighbours.
void InstallSettingsLinks();

// InitCORE steps 8 to 10: the co-op bit of missions 2 and 4 is cleared; outside the front end the
// mode globals and the player count come from the mode word; the level's weapon set.
void InitCORE_ApplyGameMode(SCoreGameSettings* data, int mission, int level);

// --- the steps of main --------------------------------------------------------------------------

// Which level plays: on a power-on start (game data not valid) the front end with the legal movie
// and the screen's clearing off; after a restart the stored mission and level with their own
// intro movie.
void Main_ChooseStartLevel(bool gameDataValid);

// In multiplayer: a non-zero time limit (minutes, persistent data) becomes g_mpTimeLimit in frame
// ticks; a limit of 0 leaves g_mpTimeLimit as it is.
void Main_StartMatchTimeLimit();

// What the end of a level run leads to.
enum ELevelEnd : s32 {
    LEVEL_END_RESTART_IN_PLACE = 0,      // not beaten and not left: play the level again
    LEVEL_END_EPILOGUE_THEN_RESTART = 1, // multiplayer match-restart request: epilogue, play again
    LEVEL_END_NEXT_LEVEL = 2,            // epilogue, then the next mission and level (program restart)
};
ELevelEnd Main_LevelEnd(bool beaten, bool exitLevel, bool multiplayer, bool matchRestartRequest);

// Leaves the level: the current mission and level become the previous ones, the next ones become
// current and the game data is marked valid; a next level that is not on the inserted disc and
// whose disc the player did not insert makes the front end current instead.
void Main_LeaveLevel();

// The co-op program's way on from its first level: a won mission 5 level 1 (no quit request pending)
// goes on to mission 5 level 11, unless the stored next level is the front end's (16) or the stored
// next mission is 1.
bool Main_CoopFirstLevelGoesToLevel11(bool won, bool quitRequested, int mission, int level, int nextMission,
                                      int nextLevel);
