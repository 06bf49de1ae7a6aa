#pragma once
// Object creation from level data, player starts and respawns (placeholder of the scripting
// system's object creation): the signatures the game loop, the save data and the script update
// call, with a record of what was asked (`g_ObjectCreationLog`) and the player starts that tests
// declare. Main thread.

#include <vector>

class CPlayerObject;
class TriggerObject;

// The child type key of a player start (its binding type is 1).
constexpr unsigned PLAYER_START_CHILD_TYPE = 0x271BD574u;
bool IsPlayerStart(const TriggerObject& trigger);
// The trigger number of the start of `player` among those linked to `savePoint`: the first whose
// "ID" is the player index, else the first linked at all; -1 when none is.
int FindPlayerStart(int player, unsigned int savePoint);
// Places player `player` (of the game loop's players) at its start for `savePoint` with the start's
// matrix; without such a start nothing happens (reported when the save point is not 0).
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

// --- soldier count and creation queue (placeholder) -----------------------------------------------
// Live soldiers (a soldier counts until its handle's `Destroy`), the level's cap (resource 27's
// field 46) and the queue of soldiers waiting for a free place.
extern int g_iActiveSoldierCount;
extern int g_iSoldierCap;
void ClearSoldierCreationQueue();

// --- dropped pickups (placeholder) -----------------------------------------------------------------
// The collision radius of dump objects (resource 25's field 36).
extern float g_fDumpObjectRadius;
// Dropped pickups are static objects that `CreateDumpObject` allocates from the static-object
// factory and records, oldest first; the container does not yet place them in a scene or give them
// volumes. `DestroyDumpObject` forgets one and frees it; `DestroyOldestDumpObject` does that to the
// oldest (nothing when there is none); `DestroyAllDumpObjects` to all (level restart and end).
class CStaticObject;
class CMatrix;
class BSObject;
enum EPowerupType : int;
CStaticObject* CreateDumpObject(const CMatrix& m, int objectCrc, bool flag, BSObject* owner, int amount,
                                EPowerupType type);
void DestroyDumpObject(CStaticObject* object);
void DestroyOldestDumpObject();
void DestroyAllDumpObjects();
int DumpObjectCount();

// The end of a thrown object (shell, helmet, debris): its clean-up, then back to the static-object
// factory. (Placeholder: an attached script object is not destroyed yet; none is attached.)
class CThrownObject;
void DeleteSpecialThrownObject(CThrownObject* object);
// A thrown object (helmet, shell, debris) of kind `objectCrc` from the static-object factory: its
// `Init`, collision id 18, and into the game's scene; null when the kind is not a thrown object or
// its pool is full. (Placeholder: a trigger's child script is not created yet; callers pass none.)
class TriggerObject;
CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, int objectCrc, int data);
