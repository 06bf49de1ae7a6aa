#pragma once
// Object creation from level data: placed triggers become game objects. A trigger's script asks for
// its child (the create-child built-ins), the player starts ask for the players (playerstart.h); both
// end in `CreateObject`, which dispatches by the trigger's binding type to a creator. Each creator
// takes a handle of its kind (bsgameobject.h), makes the game object, places it, adds it to the scene,
// points the handle at it, sets its health word from the trigger's "HitPoints" and, when the trigger
// names a child script, makes the object's script and starts it with event 41 (queued, or at once for
// destructables and multiplayer players). Without a child script the object lives without a script
// and the creator says so ten times.
//
// Soldiers are capped (`g_maxActiveSoldiers`, field 46 of the level settings): a soldier asked for
// while the cap is reached waits in a ring of 15 entries (14 usable; a fifteenth request is dropped)
// and is made by `UpdateObjectCreation` once a soldier's slot frees; its trigger's script then hears
// event 232 with the soldier's script object. Requests that waited more than six frames, and those
// queued in the frame, make `NonVisDestructFarthestSoldiers` ask far soldiers (event 42, at once) to
// remove themselves.
//
// Every creator checks what it takes (handle, factory object, volumes): when something is missing
// it gives back what it had taken (the soldier count too), writes a debug line and yields none.
//
// Callers: the create-child built-ins, the player starts, `BSUtilUpdate` (`UpdateObjectCreation`, once
// a frame), the shell and helmet ejections (`CreateSpecialThrownObject`) and `CThrownObject::Destroy`
// (`DeleteSpecialThrownObject`). The queue and counts are reset by `InitObjectCreators`. Main thread.

#include "platform/types.h"

class BSGO_Basic;
class BSGO_Soldier;
class BSGO_Tank;
class BSGO_Anim;
class BSGO_Destructable;
class BSGO_Player;
class BSObject;
class CHierObject;
class IParticleSystem;
class CProjector;
class CStaticObject;
class CThrownObject;
class TriggerObject;

// Binding types of triggers (`TriggerObject::GetNativeBindingType`) that create something.
enum EObjectBinding : int {
    BINDING_MECHANIC = 1,
    BINDING_ENV_MOD_MECHANIC = 2, // collision volume
    BINDING_ENEMY = 3,
    BINDING_POWERUP = 4,
    BINDING_PARTICLES_1 = 7,
    BINDING_PARTICLES_2 = 8,
    BINDING_PARTICLES_3 = 9,
    BINDING_PROJECTOR = 10,
    BINDING_ANIMATED_MECHANIC = 11,
};

// Child type keys of a mechanic that make a player.
constexpr u32 PLAYER_START_CHILD_TYPE = 0x271BD574u;
constexpr u32 PLAYER_RESTART_CHILD_TYPE = 0xFD092133u;
// Slot 0's weapon of a soldier whose trigger names none.
constexpr u32 SOLDIER_DEFAULT_WEAPON = 0x5760E46Du;
constexpr int SOLDIER_WEAPON_ROUNDS = 999;

// Events of object creation.
constexpr unsigned short CREATION_EVENT_START = 41;
constexpr unsigned short CREATION_EVENT_NONVIS_DESTRUCT = 42;
constexpr unsigned short CREATION_EVENT_QUEUED_SOLDIER_MADE = 232;

// Collision ids object creation gives.
constexpr int CREATION_CLSN_COLLISION_VOLUME = 12;
constexpr int CREATION_CLSN_THROWN = 18;
constexpr int CREATION_CLSN_TANK = 23;

// What `CreateObject` made: a handle (bindings 1-4 and 11; the player's own handle for a player), a
// particle system (7-9) or a projector (10). All null when nothing was made.
struct SCreatedObject {
    BSGO_Basic* handle = nullptr;
    IParticleSystem* particles = nullptr;
    CProjector* projector = nullptr;

    bool Made() const { return handle || particles || projector; }
};

// Dispatches by `binding` (the table above); `playerIndex` is the player a player start makes.
SCreatedObject CreateObject(TriggerObject* trigger, int startArgument, int binding, u32 childType, int playerIndex);

// The creators.
BSGO_Basic* CreateMechanic(TriggerObject* trigger, int startArgument, u32 childType, int playerIndex);
BSGO_Basic* CreateEnvModMechanic(TriggerObject* trigger, int startArgument);
BSGO_Basic* CreateEnemy(TriggerObject* trigger, int startArgument, u32 childType);
BSGO_Basic* CreatePowerup(TriggerObject* trigger, int startArgument, u32 childType);
// In co-op (the switch set, the trigger's "Team" not 1, no saved game being restored) a soldier
// whose spawn point a player could see is held back: not both players' sight lines to it are
// blocked and a sphere of radius 1.2 at 0.9 above it lies in a player's last drawn view, or the two
// players are not both placed yet (the level's triggers start before them). It is then
// queued (when `queueIfFull`), `*deferred` (when given) set, and none made. `queueIfFull` also
// queues a soldier asked for while the cap is reached.
BSGO_Soldier* CreateGerman(TriggerObject* trigger, int startArgument, u32 childType, bool queueIfFull, bool* deferred);
// Whether a player might see a soldier appear at the trigger (the test above).
bool SpawnSeenByAPlayer(const TriggerObject& trigger);
BSGO_Anim* CreateBasicAnimatedMech(TriggerObject* trigger, int startArgument, u32 childType);
BSGO_Destructable* CreateCollisionVolume(TriggerObject* trigger, int startArgument);
// None for the three canister types, which are never made.
BSGO_Destructable* CreateDestructable(TriggerObject* trigger, int startArgument, u32 childType);
BSGO_Player* CreatePlayer(TriggerObject* trigger, int playerIndex);

// Hierarchical objects (the hierarchy built-ins).
BSGO_Tank* CreateRootHierObject(TriggerObject* trigger, int startArgument, int unused, u32 childType);
CHierObject* CreateSubHierObject(CHierObject* root, int index, int b, int c, int unused, u32 typeKey);
CHierObject* CreateSubHierAnimObject(CHierObject* root, int index, int b, int c, int unused, u32 staticTypeKey,
                                     u32 animTypeKey);
void SwapHierObject(CHierObject* root, int subIndex, int variant);
void DestroySubHierObject(CHierObject* root, int subIndex);

// Thrown objects (shells, helmets, debris): collision id 18, into the scene; with a trigger that has
// a child script also a script (a handle in no list). None when the factory has no thrown object of
// that type.
CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, u32 typeKey, int startArgument);
// Clean-up, the script and its handle when there is one, then back to the factory.
void DeleteSpecialThrownObject(CThrownObject* object);

// --- soldier cap and creation queue -----------------------------------------------------------------------
struct SGermanCreationRequest {
    TriggerObject* trigger = nullptr;
    int startArgument = -1; // -1: the entry is empty
    u32 childType = 0;
    int framesWaited = 0;
};
constexpr int GERMAN_CREATION_QUEUE_SIZE = 15;
// A request counts as overdue once it has waited more than this many frames.
constexpr int GERMAN_CREATION_OVERDUE_FRAMES = 6;

extern int g_numActiveSoldiers;
extern int g_maxActiveSoldiers;
// Enemies created this level, for the level statistics (scripts correct it for duplicates).
extern int g_iNumberOfEnemiesSpawned;
extern SGermanCreationRequest g_pGermanCreationQueue[GERMAN_CREATION_QUEUE_SIZE];
extern int g_iGermanCreationQueueHeadIndex;
extern int g_iGermanCreationQueueTailIndex;
extern int g_iNumGermansQueuedThisFrame;

void QueueCreateGerman(TriggerObject* trigger, int startArgument, u32 childType);
// Empties the queue (the level's scripting start-up).
void ClearGermanCreationQueue();
int GermanCreationQueueLength();
// Once a frame: ages the requests, asks for removals, makes what fits.
void UpdateObjectCreation();
// Makes the queued soldiers in order until the cap stops it; each made soldier raises event 232 on
// its trigger's script. Requests held back out of sight go to the back of the queue, in order, to
// be tried on the next call.
void ProcessCreationQueue();
void NonVisDestructFarthestSoldiers(int wanted);
// Whether a child can be made at once: the queue is empty and the cap not reached.
bool CanCreateChildNow();

// --- the bots' creation (installed by the bot layer in `shooter`) ----------------------------------------
class CBotObject;
struct SObjectCreationBotHooks {
    BSGO_Basic* (*createBots)(TriggerObject* trigger) = nullptr;
    void (*botSetup)() = nullptr;
    CBotObject* (*botAt)(int index) = nullptr; // the index-th bot created, or none
};
void ObjectCreationSetBotHooks(const SObjectCreationBotHooks& hooks);
const SObjectCreationBotHooks& ObjectCreationGetBotHooks();
// The index-th bot created (below `g_NumBotsCreated`); none without the bot layer.
CBotObject* ObjectCreationBotAt(int index);
