#pragma once
// The screens over a running level: the pause menu's pages (quit, restart, objectives, save
// points), the end-of-level menus of the campaign, co-op and multiplayer (save and continue, next
// level, back to the front end), the multiplayer leaderboard, and the briefing and history texts.
// They drive the pause menu (`g_PauseScreen`) and the persistent game data: a menu that leaves
// writes the next mission and level and ends the pause menu's end-of-level loop; the game flow then
// loads what was written. Main thread.

#include "platform/types.h"
#include "source/shell/packagehandler.h"

#include <vector>

// "Preferences.fng" and the other pause pages. "Resume Game" closes the menu as START does; "Setup
// Menu" enables "Save Points button" only when
// the player's profile holds a saved game; "Quit Game", "Restart Level" and the multiplayer exits go
// to the pause menu; "Update Objectives" fills the objectives page; "Show Coop Options" hides the
// co-op options outside co-op. Unknown messages are logged.
class HandlerPausePreferences final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "OutroSaveMenu.fng", "OutroBlank.fng", "MPOutroExit.fng": the end-of-level menu. Every message
// goes to the save family first. The leaving messages ("Game Load Shell Level", "Game Load Next
// Level", "MP Replay", "MP Exit To MP", "MP Exit to Main") write where the game goes, add the level's
// statistics to the profile, end the end-of-level loop and clear both co-op saved flags; "Save and
// Continue Pressed" saves a named profile or first asks for a name ("Game Push Keyboard").
class HandlerPauseOutro : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

protected:
    // Adds the statistics, marks the pause menu saving and switches to the profile save screen.
    void BeginProfileSave();
    // Queues a message to every active package and their target lists / to this package while it is
    // active.
    void PostToAll(unsigned int message);
    void PostToPackage(unsigned int message);
};

// "OutroSaveMenuCoop.fng": "Save Profile 1" / "Save Profile 2" save that player's profile; "Setup
// Coop Menu" labels the continue button by who has saved. Everything else as the campaign's.
class HandlerPauseOutroCoop final : public HandlerPauseOutro {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "MPLeaderboard.fng", "MPLeaderboardOverlay.fng", "MPLeaderboardOverlayTeam.fng",
// "MPOutroLeaderBoard.fng". "Draw Leaderboard" lists every player and bot of the match with his
// kills, deaths and team kills (in a team game by team, the leading team first, with team totals);
// "Open Leaderboard" pushes the team or free-for-all overlay for the pad that asked.
class HandlerLeaderboard final : public PackageHandler {
public:
    static constexpr int NAME_SIZE = 32;
    struct Player {
        char name[NAME_SIZE];
        s32 deaths;
        s32 kills;
        s32 entry; // order of entry, the last sort key
        s32 team;  // 0 or 1
        s32 teamKills;
    };
    struct Team {
        s32 deaths;
        s32 kills;
        s32 teamKills;
        s32 players;
    };

    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    // 0 free-for-all, 1 team game, 2 team game with friendly fire (from the mode flags).
    static int TeamMode();
    // The rows of the match's players then bots, in entry order.
    static std::vector<Player> CollectPlayers();
    // Sorts and draws the rows into the own package.
    void Draw(std::vector<Player> players);
    // The team that leads: 1 only with more kills than team 0; a team without players cannot lead.
    static int LeadingTeam(const Team teams[2]);

    void fillNumString(const char* object, int value, bool isLimit);
    void fillNumGroupString(const char* group, const char* child, int value, bool isLimit);
    void drawPlayerData(int row, const Player& player);
    void drawTeamTotals(int team, int row, const Team& record);

    int m_teamMode = 0;
};

// "BriefingOverlay.fng", "MPBriefingOverlay.fng", "HistoryOverlay.fng". "Setup Menu" fills "text 1"..
// "text 12" with the current level's briefing (co-op briefing in co-op) or history lines.
class HandlerPauseBriefingOverlay final : public PackageHandler {
public:
    static constexpr int NUM_LINES = 12;
    enum Kind { BRIEFING = 0, HISTORY = 1 };

    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    int m_kind = BRIEFING;
};
