#pragma once
// Script objects: one running instance of a script class, bound to a placed level object (its
// trigger object) and, where there is one, to a game object through a weak reference. It owns one
// thread per machine of its class in its instance memory: thread i at instance memory + 32 i, the
// machines' global words after all threads.
//
// Callers. Game objects, the AI, the player, weapons, built-ins, timers and messages raise script
// events through `BSObjectTriggerEvent`, the one entry point (the queues are bsevent.h). Trigger
// start-up and the object-creating built-ins make objects with `CreateBSObject`; whoever owns an
// object ends it with `DestroyBSObject`. Main thread only.
//
// Storage. A pool of 228 records from the script memory; while the scripting system is starting a
// level (state 1) records come from a start-up area sized to the level instead (once it is full,
// from the pool again), and are never given back one by one. An object index (16 bits, for small records) numbers the start-up records
// first, then the pool's. A record is free, live (listed, unique id >= 0, not started), started
// after event 41, then destroyed (unique id -1, its threads, registrations and timers gone) and free
// again. Events and messages queued for an object remember its unique id and are dropped when it has
// changed, so a destroyed or reused record receives nothing meant for its former self.
//
// Words. Scripts hold objects as 32-bit words: `BSObjectFromWord` gives the live object a word
// names, or none, and is the one way to turn a word back into an object.
//
// Destruction inside a run. A built-in may destroy the object whose thread is running (its caller):
// the object stops accepting events at once (unique id -1, off the list), and its threads, timers,
// instance memory and record go when that run returns.

#include "platform/types.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/scene/observer.h"

class TriggerObject;
struct BSMachineThread_struct;

// Event ids the scripting core itself raises.
constexpr unsigned short BS_EVENT_EXIT = 1;
constexpr unsigned short BS_EVENT_START = 41;
constexpr unsigned short BS_EVENT_DESTROY = 334;

constexpr int BS_OBJECT_POOL_SIZE = 228;
constexpr int BS_OBJECT_STARTUP_RECORD_BYTES = 48; // a start-up area of B bytes holds B / 48 records

// Results of CreateBSObject.
constexpr int BS_OBJECT_OK = 0;
constexpr int BS_OBJECT_NO_CLASS = 13;
constexpr int BS_OBJECT_NO_RECORD = 16; // the pool or the start-up area is full
constexpr int BS_OBJECT_NO_MEMORY = 17; // no instance memory fits the class
constexpr int BS_OBJECT_DESTROYED = 18; // its own entry code destroyed it

class BSObject {
public:
    BSObject() = default;
    BSObject(const BSObject&) = delete;
    BSObject& operator=(const BSObject&) = delete;

    BSClass_struct* m_pClass = nullptr;
    u8* m_pInstanceMemory = nullptr;           // thread records, then the machines' global words
    TriggerObject* m_pTriggerObject = nullptr; // the placed level object the script belongs to
    WeakPtr<BSGO_Basic, SUBJECT_EVENT_DESTROYED> m_pGameObject; // empty when there is none
    s32 m_iUniqueID = -1;
    s32 m_iStarted = 0;
    BSObject* m_pNext = nullptr; // in the list of live objects

    // Host bookkeeping.
    u16 m_uRuns = 0; // runs of its threads in progress (nested runs count each)
    u8 m_uState = 0; // BS_OBJECT_* flags below

    // The scene node of its game object, or null: the node its built-ins act on.
    ISceneNode* SceneNode() const;
};

constexpr u8 BS_OBJECT_IN_USE = 1;     // taken from its storage
constexpr u8 BS_OBJECT_LISTED = 2;     // in the list of live objects
constexpr u8 BS_OBJECT_DESTROYING = 4; // DestroyBSObject has begun
constexpr u8 BS_OBJECT_TEARDOWN = 8;   // its teardown waits for the running thread to return

// The list of live objects in creation order.
extern BSObject* g_pBSObjectListStart;
extern BSObject* g_pBSObjectListEnd;
// The next unique id (0 at program start; after the largest id it wraps to 0, never to -1).
extern s32 g_iBSObjectNextUniqueID;

// Makes a script object of class `className` for `gameObject` (may be null) and `trigger`, stores
// it in `*object` and, when given, `*objectCopy`, creates its threads (each runs its initial state's
// entry code, before the object is listed or started) and lists it. 0; 13 for a class that cannot be
// read; BS_OBJECT_NO_RECORD or BS_OBJECT_NO_MEMORY when no record or instance memory is left.
// A failure leaves no record taken, both out pointers null and a debug line.
int CreateBSObject(const char* className, BSObject** object, BSGO_Basic* gameObject, TriggerObject* trigger,
                   BSObject** objectCopy);
// Raises event 334 immediately (a started object runs its destroy handlers now), sets the unique id
// to -1, destroys its threads (and their message registrations), removes its timers, frees its
// instance memory, unlists it and frees its record. 0. A record that is not live is ignored.
int DestroyBSObject(BSObject* object);
// Raises an event on `target`. Answers whether a thread took it: a queued event is taken by every
// thread whose class handles the id somewhere (it runs later if its thread's state chain handles it
// then); an immediate one only once the object has started, unless it is 41, and runs before this
// returns unless events or messages are being processed. In multiplayer, events to an object of the
// bot class also reach the bot layer. Ids of 512 or more and a null target are refused (false). A
// fresh event memory block passed as data that no thread took is freed.
bool BSObjectTriggerEvent(BSObject* target, unsigned short eventId, void* data, BSObject* sender,
                          bool immediate);

// Destroys every live object (each gets its event 334) and the start-up area.
void BSFreeAllBSObject();
// Bytes the pool needs from the script memory.
int BSObjectGetMemoryRequirements();
// Takes the pool from the script memory and empties the list.
void BSInitBSObject();
// Forgets the pool (shutdown; the memory goes with the script memory).
void BSEndBSObject();
// Replaces the start-up area by one holding bytes / 48 records.
void BSInitBSObjectStartupAllocator(int bytes);

BSObject* BSGetObjectByIndex(int index);
// -1 for an address that is no record.
int BSGetIndexByObject(const BSObject* object);

// Record storage and list upkeep.
BSObject* GetFreeBSObject();
void FreeBSObject(BSObject* object);
void AddBSObjectToList(BSObject* object);
void RemoveBSObjectFromList(BSObject* object);

// The live object (taken, unique id not -1) whose record a script word addresses; null otherwise.
BSObject* BSObjectFromWord(u32 word);
// True when the object is taken and not yet destroyed.
bool BSObjectIsLive(const BSObject* object);

// The bot layer's share of script events: installed by the bot subsystem in the program that has
// bots; without it (the co-op program) nothing is forwarded.
typedef void (*BSBotEventHook)(BSObject* object, unsigned short eventId, void* data);
void BSObjectSetBotEventHook(BSBotEventHook hook);

// Called by the machine around every run of one of the object's threads.
void BSObjectRunBegins(BSObject* object);
void BSObjectRunEnds(BSObject* object);
