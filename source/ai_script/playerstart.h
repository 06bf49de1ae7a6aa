#pragma once
// Player starts and mounted-gun points: two small indexes over the level's trigger table.
//
// Player starts are mechanic triggers (binding 1) of child type `PLAYER_START_CHILD_TYPE`. Their
// "ID" is the player index for level starts and the team number + 1 for team-deathmatch respawns;
// their "SavePointID" links them to a save point. A level start (`FindPlayerStartTriggerAndCreatePlayer`)
// makes the player at the start of its save point through `CreateObject`; a multiplayer respawn
// (`RestartPlayer`, `FindBotRespawn`) takes the start of the wanted ID farthest from every other
// player and bot, never the one the respawning player or bot used last. The start list (at most 20)
// is built at the first respawn of a level and emptied when the property data is released
// (`ClearPlayerStarts`), so each level builds its own; a restart in place keeps it.
//
// Mounted-gun points pair each gun way point (a trigger flagged `TRIGGER_MG_WAYPOINT`) with the
// nearest machine-gun mechanic within a squared distance of 10.0; at most 32 pairs. The table is
// rebuilt after every load of the property data (`ClearMGTriggerObjects`, `FindAllMGPointsInBPDFile`);
// a gun's in-use mark is bit `TRIGGER_MG_IN_USE` of the way point's flags. Main thread, except the
// property data's load.

#include "lib/system/vmath.h"

class CSoldierObject;
class CPlayerObject;
class ISceneNode;
class TriggerObject;

constexpr int MAX_PLAYER_STARTS = 20;
constexpr int MAX_MG_POINTS = 32;
// Squared distance within which a way point takes a gun.
constexpr float MG_POINT_MAX_SQUARED_DISTANCE = 10.0f;

extern int g_playerStartIndices[MAX_PLAYER_STARTS];
extern int g_numPlayerStarts;
extern float g_playerDistances[MAX_PLAYER_STARTS];

// A mechanic trigger of the player-start type.
bool IsPlayerStart(const TriggerObject& trigger);
// Builds the start list when it is empty.
void FindPlayerStarts();
// Empties the start list (the property data is released).
void ClearPlayerStarts();

// Chooses a multiplayer start for `player` and either makes the player there anew (`create`) or
// moves it there. Without any start of the wanted ID the first start of the list is used; with no
// start at all the player stays where it is (with a message).
void RestartPlayer(CPlayerObject* player, bool create, unsigned char team);
// A respawn place for a bot, other than `lastStart` (the start of its last respawn, which becomes the
// one chosen): false (no fallback) when no start qualifies.
bool FindBotRespawn(CSoldierObject* bot, int& lastStart, CMatrix& out);
// The trigger number of the level start of `playerIndex` at `savePointID`: the first linked start
// whose "ID" is the player, else the first linked start; -1 when none is.
int FindPlayerStart(int playerIndex, unsigned int savePointID);
// Makes the player at that start (reported when there is none and the save point is not 0). In
// co-op the wanted "ID" is player + 1 at a level start (save point 0) and 0 at a save point.
void FindPlayerStartTriggerAndCreatePlayer(int playerIndex, unsigned int savePointID);
bool APlayerStartExistsForSavePoint(int savePointID);

// --- mounted-gun points --------------------------------------------------------------------------------
struct SMGTriggerPair {
    TriggerObject* wayPoint = nullptr;
    TriggerObject* gun = nullptr;
};
extern SMGTriggerPair g_pMGTriggerObject[MAX_MG_POINTS];

void ClearMGTriggerObjects();
void FindAllMGPointsInBPDFile();
void MarkMGAsUsed(TriggerObject* wayPoint, bool used);
bool IsMGUsed(TriggerObject* wayPoint);
// The entry whose gun is nearest to the node and closer than `maxDistance` (and 10000.0); -1 when none.
int SearchForClosestMachineGun(ISceneNode* node, float maxDistance);
