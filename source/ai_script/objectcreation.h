#pragma once
// Object creation from level data, player starts and respawns (placeholder of the scripting
// system's object creation): the signatures the game loop, the save data and the script update
// call, with a record of what was asked (`g_ObjectCreationLog`) and the player starts that tests
// declare. Main thread.

#include <vector>

class CPlayerObject;

// Places player `player` at the player start linked to `savePoint` (nothing when none is).
void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint);
// Chooses a multiplayer start for the player and places it there.
void RestartPlayer(CPlayerObject* player, bool, unsigned char team);
// True when a player start linked to save point `id` exists in the level.
bool APlayerStartExistsForSavePoint(int id);
// The per-frame step of queued object creation (the script update's last).
void UpdateObjectCreation();

struct SObjectCreationLog {
    std::vector<int> playerStartSavePoints; // save points that have a player start (tests set them)
    int lastStartPlayer = -1;
    unsigned lastStartSavePoint = 0;
    int restartPlayerCalls = 0;
    int updates = 0; // UpdateObjectCreation

    void Clear() { *this = SObjectCreationLog(); }
};
extern SObjectCreationLog g_ObjectCreationLog;
