#pragma once
// The scripting system as the game loop, the save data and the script machine reach it (placeholder
// of the behaviour scripts): set-up and shutdown, script memory and instance memory, the system
// state, messages, trigger objects, the bif rows, player starts, the script-side player handle and the
// triggers' part of the save-point stream. The machine (bsmachine.h), script objects (bsobject.h),
// events (bsevent.h) and timers (bstimer.h) are built: the placeholder start-up starts them, its
// update runs events and timers, its shutdown ends them. The other calls keep their signatures and a
// record of what was asked (`g_ScriptLog`), which tests read. Main thread, except
// `BSUtilInitScriptingSystem(false)`, which the AI fix-up phase runs on the background job thread.

#include "platform/types.h"
#include "source/ai_script/bsstruct.h"

#include <vector>

class ISceneNode;
class CPlayerObject;
class TriggerObject;
struct BSMachineThread_struct;

class BSObject;

// The script-side handle of a player: its script object and its scene node.
class BSGO_Player {
public:
    ISceneNode* GetSceneNode() const { return m_pSceneNode; }
    void SetSceneNode(ISceneNode* node) { m_pSceneNode = node; }
    // Cleans the player object up, destroys the script object and clears both links.
    void Destroy();

    BSObject* m_pScriptObject = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
};
extern BSGO_Player g_BSGOPlayer;

// A placed level object: {flags word, bound script object, property record}.
class TriggerObject {
public:
    // The triggers' state at the end of the save-point stream.
    static void Save();
    static void Load();
    // A 32-bit property value by legacy field index (placeholder: 0, and the call is recorded).
    u32 GetLegacyField(int index);

    u32 m_uFlags = 0;
    BSObject* m_pScriptObject = nullptr;
    void* m_pProperties = nullptr;
};
// The level's trigger objects.
extern TriggerObject* g_pTriggerObjects;
extern int g_pNumTriggers;
// The trigger object a script word names, or null when it names none of the level's.
TriggerObject* TriggerObjectFromWord(u32 word);

// --- script memory ---------------------------------------------------------------------------------

// A share of the script memory block, zero-filled, aligned to `alignment` (0: 4) bytes; the
// placeholder takes each share from the engine heap and frees them all at shutdown or the next
// start-up.
void* BSUtilGetMemory(int size, int alignment);
// A script object's instance memory (`m_uInstanceSize` bytes of its class, zero-filled), or null;
// the placeholder takes it from the engine heap.
void* BSUtilGetObjectInstanceMemory(const BSClass_struct* cls);
void BSUtilFreeObjectInstanceMemory(void* memory);

// The scripting system's state: 0 before the first level start-up, 1 while trigger start-up creates
// the level's script objects (their records come from the start-up area), 2 afterwards.
enum EScriptSystemState : int {
    BS_SYSTEM_IDLE = 0,
    BS_SYSTEM_STARTING = 1,
    BS_SYSTEM_RUNNING = 2,
};
void BSUtilSetScriptingSystemState(int state);
int BSUtilGetScriptingSystemState();
// Message registrations and message nodes per level (4000 unless a test sets another count).
extern int g_iBSMessageRegistrationListSize;

// --- message registrations --------------------------------------------------------------------------

constexpr u8 BS_REGISTRATION_SUPERSEDED = 2; // flags bit 1: a nested state overrides it

// A thread listening for a message from the state whose entry registered it (16 bytes).
struct BSMessageRegistration_struct {
    s16 m_iObject;   // the listening script object's index
    s16 m_iNext;     // in its listener list or the free list; -1 none
    s16 m_iPrevious; // in its listener list; -1 none
    u16 m_uStateIndex;
    ptr32<BSCode_MessageHandlerEntry_struct> m_pHandler;
    u8 m_uThread; // the listening thread's index in its object
    u8 m_uFlags;  // BS_REGISTRATION_SUPERSEDED
    u8 m_unused[2];
};
static_assert(sizeof(BSMessageRegistration_struct) == 16);

// Empties the registration pool (`g_iBSMessageRegistrationListSize` records).
void BSInitMessage();
// Registers a handler entry of `stateIndex` for the object's thread. A listening entry (flag bit 0)
// that matches an earlier registration of the same thread (message, filter word and kind) reuses it
// when the code is the same; otherwise it marks that one superseded and reports it. Null when the
// pool is empty.
BSMessageRegistration_struct* BSRegisterMessage(BSCode_MessageHandlerEntry_struct* entry, BSObject* object,
                                                unsigned short stateIndex, BSMachineThread_struct* thread,
                                                BSMessageRegistration_struct** superseded);
// Returns a registration to the pool.
void BSMessageRemoveHandler(BSMessageRegistration_struct* registration);

// --- built-in functions ------------------------------------------------------------------------------

// The level's bound bif rows (tests install their own table) and the row count.
extern BuiltInFunctionStruct* g_pBuiltInFunctions;
extern int g_pNumBuiltInFunctions;

// --- entry points --------------------------------------------------------------------------------------

// Start-up: (restart: every script object destroyed,) then the machine, events, messages, objects
// and timers started over fresh script memory. Shutdown: objects destroyed, modules ended, memory
// freed. Update: ticks limited to 6, then queued events (at most 256) and timers.
void BSUtilInitScriptingSystem(bool restart);
void BSUtilShutdownScriptingSystem();
void BSUtilUpdate(float ticks);
// Delivers `message` to the scripts registered for it; answers whether any took it.
bool BSSendMessage(unsigned short message, BSObject* sender, TriggerObject* trigger, unsigned short extra,
                   void* data);

// The event of damage, and its 32-byte data block.
constexpr unsigned short BS_EVENT_DAMAGE = 40;
struct BSDamageEventData {
    u32 source;    // address word of the source script object; 0 for none
    float amount;  // hit points
    u32 direction; // address word of the hit direction; 0 for none
    s32 kind;
    u32 unused[4];
};
static_assert(sizeof(BSDamageEventData) == 32);

// Places player `player` at the player start linked to `savePoint` (nothing when none is).
void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint);
// Chooses a multiplayer start for the player and places it there.
void RestartPlayer(CPlayerObject* player, bool, unsigned char team);
// True when a player start linked to save point `id` exists in the level.
bool APlayerStartExistsForSavePoint(int id);

// What the placeholder was asked, in order; and the player starts tests declare.
struct SScriptLog {
    struct Message {
        unsigned short message;
        uintptr_t data;
    };
    std::vector<Message> messages;
    std::vector<int> playerStartSavePoints; // save points that have a player start
    int initCount = 0;                      // BSUtilInitScriptingSystem(false)
    int restartCount = 0;                   // BSUtilInitScriptingSystem(true)
    int shutdownCount = 0;
    int triggerSaves = 0;
    int triggerLoads = 0;
    int lastStartPlayer = -1;
    unsigned lastStartSavePoint = 0;
    int restartPlayerCalls = 0;
    struct Registration {
        const BSCode_MessageHandlerEntry_struct* entry;
        BSObject* object;
        unsigned short stateIndex;
        int thread;
        BSMessageRegistration_struct* result;
    };
    std::vector<Registration> registrations;           // BSRegisterMessage
    std::vector<BSMessageRegistration_struct*> removals; // BSMessageRemoveHandler
    struct LegacyField {
        const TriggerObject* trigger;
        int index;
    };
    std::vector<LegacyField> legacyFields; // TriggerObject::GetLegacyField

    void Clear() { *this = SScriptLog(); }
};
extern SScriptLog g_ScriptLog;
