#pragma once
// The shell manager (placeholder of the game interface): binds front-end packages to screen
// handlers. The placeholder loads no package; it records what it was asked and holds the fields
// the settings and the statistics read. Main thread, except `Startup`, which the Shell fix-up
// phase runs on the background job thread.

#include "platform/types.h"
#include "source/FEEngine/feengine.h"

// The movie names the shell plays (the demo movie of the attract mode).
struct _ShellMoviePaths {
    char m_movie[256];
    char m_text[256];
    char m_time[256];
};

class ShellManager {
public:
    static constexpr int PACKAGE_NAME_SIZE = 64;

    // Starts the front end and pushes `package` (none when null).
    void Startup(const char* package);
    // Runs the front end for `ms` milliseconds. Placeholder: while the front end's frame loop runs,
    // START pressed (input event 112) on any device in use chooses mission 1 level 1 as the next
    // level and leaves the shell (the game flow's exit-level request).
    void Process(unsigned int ms);
    // The number of pads the front end offers players (the input manager's assignment).
    void SetNumberJoyPads(int count) {
        m_numberJoyPads = count;
        ++m_setNumberJoyPadsCalls;
    }
    // On the front end only: plays the movie (its extension replaced by ".MAD") when the file
    // exists, with subtitles when the profile asks for them; answers whether it played.
    bool PlayMovie(_ShellMoviePaths* paths, bool pauseSound);
    // Loads the shell's movie lists from the configuration file once (none in this build).
    void InitMovies() {}
    void Draw() { ++m_draws; }
    void PerformPostDrawUpdates() {}
    void Shutdown();

    bool m_bStarted = false;
    char m_package[PACKAGE_NAME_SIZE] = {};
    int m_startupCount = 0;
    int m_draws = 0; // placeholder bookkeeping (tests)
    s32 m_bCoopSetup = 0;        // the shell is setting up a co-op game
    s32 m_bMultiplayerSetup = 0; // the shell is setting up a multiplayer game
    s32 m_statsLevel = 1;        // the level shown on the statistics screen
    FEEngine m_feEngine;
    _ShellMoviePaths m_demoMoviePaths = {};
    int m_numberJoyPads = 0;
    int m_setNumberJoyPadsCalls = 0; // placeholder bookkeeping (tests)
};

extern ShellManager g_Shell;
