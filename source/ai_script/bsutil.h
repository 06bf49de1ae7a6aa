#pragma once
// The scripting system as a whole: its memory, its start-up, restart and shutdown, and its
// per-frame update.
//
// Callers. The level load's scripting phase starts it (`BSUtilInitScriptingSystem(false)`, on the
// background job thread), a restart in place starts it again (`true`, main thread), the level end
// shuts it down, and the frame update runs `BSUtilUpdate` once a frame on the main thread.
//
// Memory. One block per level from the engine heap, sized from the modules' requirements and the
// four instance-memory pools, handed out in shares that are never given back (`BSUtilGetMemory`); a
// restart reuses the block from offset 0 and keeps the class database. A block that cannot be had
// leaves the system stopped (`BSUtilScriptingSystemFailed`) and the level load ends. Script objects'
// instance memory comes from a start-up area while trigger start-up creates the level's objects
// (state 1; what the area cannot hold from the pools), afterwards from the first pool whose elements
// fit and have one free.
//
// Update, once a frame: the frame's ticks limited to 6, then queued events (256), messages (1024),
// the eleven schedules, timers, proximity triggers and queued object creation, in that order.
//
// Also here until its owner is built: the damage event record that the scene fills.

#include "platform/types.h"
#include "source/ai_script/bsallocator.h"
#include "source/ai_script/bsstruct.h"

class BSObject;
class MemStack;
struct LevelFileContentsStruct_;

// --- the memory block ------------------------------------------------------------------------------

extern u8* g_pScriptMemory;
extern int g_memSize;
extern int g_memOffset;

// A share of `size` bytes of the block: at the offset (alignment 0), or at the offset rounded down to
// a multiple of `alignment` plus `alignment` (an aligned offset moves too). Null, with a debug line,
// when the share would run past the block or there is no block. Not zeroed.
void* BSUtilGetMemory(int size, int alignment);

// Message registrations per level (resource 27's field 69; below 1: 4000; at most 32767, the reach
// of the registrations' 16-bit links). A value above 0 in the override (tests) replaces the field.
extern int g_iBSMessageRegistrationListSize;
extern int g_iBSMessageRegistrationListSizeOverride;
constexpr int BS_DEFAULT_REGISTRATIONS = 4000;
constexpr int BS_MAX_REGISTRATIONS = 32767;
// The count resource 27 gives.
int BSUtilReadRegistrationCount();
// The block's size for the current registration count.
int BSUtilComputeScriptMemorySize();

// --- instance memory ---------------------------------------------------------------------------------

constexpr int BS_INSTANCE_POOLS = 4;
extern BSUtilObjectInstanceMemoryAllocator g_pMemAllocators[BS_INSTANCE_POOLS];
// Payload bytes and elements of the four pools.
constexpr int BS_INSTANCE_POOL_BYTES[BS_INSTANCE_POOLS] = {68, 128, 320, 600};
constexpr int BS_INSTANCE_POOL_ELEMENTS[BS_INSTANCE_POOLS] = {50, 50, 100, 28};
extern MemStack* g_pScriptMemStack;

// A zeroed instance memory for an object of the class, or null: from the start-up area in state 1
// while it has room, else from the first pool whose payload holds the class's instance size and has a free element.
void* BSUtilGetObjectInstanceMemory(const BSClass_struct* cls);
// Back to the pool that owns it; start-up memory is not given back one by one.
void BSUtilFreeObjectInstanceMemory(void* memory);
// Sum over the class's machines of 32 + 4 x globals bytes.
int BSUtilComputeClassMemoryRequirements(const BSClass_struct* cls);
// Replaces the start-up area of instance memory by one of `bytes`.
void BSUtilInitStartupAllocator(int bytes);

// --- states -------------------------------------------------------------------------------------------

// 0 before the first level start-up, 1 while trigger start-up creates the level's script objects
// (records and instance memory from the start-up areas), 2 afterwards.
enum EScriptSystemState : int {
    BS_SYSTEM_IDLE = 0,
    BS_SYSTEM_STARTING = 1,
    BS_SYSTEM_RUNNING = 2,
};
extern int g_script_system_state;
void BSUtilSetScriptingSystemState(int state);
int BSUtilGetScriptingSystemState();

// --- start-up, shutdown and update ----------------------------------------------------------------

// Start-up (restart: every script object destroyed first, the block and class database kept): the
// modules started in order with a debug line each ("INIT:  BSFile\n" ... "INIT:  BSObjCreate\n"),
// the preload list read on the first start-up, then the prop tree, the property data and the
// level's triggers.
void BSUtilInitScriptingSystem(bool restart);
// True when the last start-up had no memory block: nothing runs until the next start-up.
bool BSUtilScriptingSystemFailed();
// Every script object destroyed, the modules ended in reverse order, the property memory and the
// block freed.
void BSUtilShutdownScriptingSystem();
void BSUtilUpdate(float ticks);
constexpr float BS_MAX_UPDATE_TICKS = 6.0f;

// --- co-op compartment tables -----------------------------------------------------------------------

// A co-op level's compartment tables (compartmentlinks.h): the 32 neighbour masks, the 32 hop counts
// from the objective's compartment (CWorldObject::AssignCptDistancesFromObjective) and the four
// compartment ids last asked to load. All null in a level without connection data. Loaded at the end
// of the first start-up while the masks are null (a restart keeps them), freed at shutdown. The hop
// counts start at COOP_UNREACHED_HOPS and the loaded ids at -1.
extern u32* g_pCptConnectionData;
extern int* g_pCptDistancesFromObjective;
extern int* g_pLoadedCptIDs;
// Reads the file named by the settings' LS_COMPARTMENT_CONNECTIONS field from the level archive; a
// file too short is refused with a message and the level runs without connection data. Does nothing
// while the masks are loaded.
void BSUtilLoadCompartmentConnections(const LevelFileContentsStruct_* settings);
// Uses masks already in memory (tests, the fuzz target): the three tables as the loader makes them.
void BSUtilUseCompartmentConnections(const u32* masks);
void BSUtilReleaseCompartmentTables();

// Reads the class named by a preload record's first field (the file name less its four-character
// extension). The level cannot run without a class it lists: a name of 64 characters or more, or
// of 4 or fewer, and a class the reader refuses end the level load (`TLT_FailLoad`), naming the
// refused file, unless the load has failed already.
void BSUtilPreLoadScriptCallback(LevelFileContentsStruct_* record);
// The prop tree (resource 6) and the property data (resource 7), then the triggers.
void LoadPropertyAndPBSPData(bool restart);

