#pragma once
// The script event queue: every event from the game to a script thread passes through here.
//
// Callers. `BSObjectTriggerEvent` (bsobject.h) decides which threads of an object take an event and
// queues it here, one record per thread: queued events go to one of 16 priority queues (the
// handler's priority, queue 1 without a handler), immediate ones to the immediate queue. The script
// update runs `BSEventProcessEvents(256)` once a frame; the message pump brackets each message with
// `BSEventCurrentlyProcessingMessages` and runs the immediate queue after it. Main thread only.
//
// Nesting. Handlers run inside the processing, so they may raise events again: queued ones wait for
// a later frame; immediate ones run when the current event, immediate walk or message is done (the
// processing state keeps them from nesting), or at once when nothing is being processed.
//
// Records and blocks. 256 event records of 40 bytes and 128 event memory blocks, carved from the
// script memory at start-up, never extended. A request past either pool is refused with a debug line
// and leaves the lists as they were. An event memory block is 32 payload bytes and a reference
// count: whoever takes a fresh block (count 0) hands it with an event or a timer, each queued record
// and each timer holds one reference, and the last release frees it. Scripts may load and store the
// payload bytes of the blocks (one strided script region), never their counts or links.

#include "platform/types.h"
#include "source/ai_script/bsstruct.h"

class BSObject;
struct BSMachineThread_struct;

constexpr int BS_EVENT_RECORDS = 256;
constexpr int BS_EVENT_BLOCKS = 128;
constexpr int BS_EVENT_BLOCK_PAYLOAD = 32;
constexpr int BS_EVENT_BLOCK_SIZE = 36;      // payload, then the s32 reference count
constexpr s32 BS_EVENT_BLOCK_FREED = -65536; // the count of a block in the free pool
constexpr int BS_EVENT_BUDGET = 256;         // queued events the script update runs a frame

// Results of queueing.
constexpr int BS_EVENT_OK = 0;
constexpr int BS_EVENT_DEAD_TARGET = 14; // the target's unique id is -1
constexpr int BS_EVENT_NO_RECORD = 15;   // all 256 records are in use

// Processing states.
enum EBSEventProcessing : int {
    BS_EVENTS_IDLE = 0,
    BS_EVENTS_QUEUED = 1,    // running queued events
    BS_EVENTS_IMMEDIATE = 2, // running immediate events
    BS_EVENTS_MESSAGE = 3,   // running a script message
};

// One queued event (40 bytes, 32-bit words).
struct BSEventRecord_struct {
    ptr32<BSObject> m_pTarget;
    ptr32<BSMachineThread_struct> m_pThread;
    ptr32<BSEventRecord_struct> m_pNext;
    ptr32<const BSCode_EventHandlerEntry_struct> m_pHandler; // found when queued; null when none was
    u16 m_uEventID;
    u16 m_unused10;
    u32 m_uData; // the data word handed to the handler
    ptr32<BSObject> m_pSender;
    s32 m_iTargetID;   // the target's unique id when queued
    s32 m_bOwnsBlock;  // 1: the record holds a reference on the event memory block in m_uData
    u16 m_uStateIndex; // the state that declared the handler when queued; BS_NO_STATE for none
    u16 m_unused38;
};
static_assert(sizeof(BSEventRecord_struct) == 40);

// Bytes the module takes: the 16 queue pairs and 256 records (10368) plus the block pool.
int BSEventGetMemoryRequirements();
// Takes the module's memory, chains the records free in address order, empties every list, sets
// the state to idle and lays out the block pool (and its script region). 0.
int BSInitEvent();
// Forgets the queues, records and blocks (the memory stays with the script memory). 0.
int BSEndEvent();

// Queue an event for one thread: a reference is taken on an event memory block passed as data.
// BS_EVENT_DEAD_TARGET for a dead target and BS_EVENT_NO_RECORD for a full pool, with the reference
// given back; else 0.
int BSEventTriggerEvent(BSObject* target, BSMachineThread_struct* thread,
                        const BSCode_EventHandlerEntry_struct* handler, unsigned short stateIndex, void* data,
                        BSObject* sender, unsigned short eventId);
int BSEventQueueImmediateEvent(BSObject* target, BSMachineThread_struct* thread,
                               const BSCode_EventHandlerEntry_struct* handler, unsigned short stateIndex,
                               void* data, BSObject* sender, unsigned short eventId);

// Runs up to `budget` queued events: the 16 queues (0 first) are appended behind what is still
// pending, the immediate queue runs after each event, and the records that ran go back to the free
// list as one chain. 0.
int BSEventProcessEvents(int budget);
// Runs the immediate queue, including events added while it runs; nothing unless idle. 0.
int BSEventProcessImmediateEvents();
// Marks a script message as running (state 3) or done (idle).
void BSEventCurrentlyProcessingMessages(bool on);
EBSEventProcessing BSEventProcessingState();

// Runs one event: dropped when the target's unique id changed; otherwise the handler is searched
// again and runs when found, the game loop is neither restarting (4) nor shutting down (5), and it
// was declared by the recorded state or has flag bit 1. Event 41 marks the target started.
void BSEventProcessSingleEvent(BSEventRecord_struct* record);
BSEventRecord_struct* BSEventGetFreeEventRecord();

// True when some state of the class handles the event (its event bit set).
bool BSEventFindAnyEventHandler(unsigned short eventId, const BSClass_struct* cls);
// The state of the thread's current chain that declares a handler for the event, or BS_NO_STATE;
// `handler` gets the entry or null. From the current state up through the parents: an entry with
// flag bit 2 ends the search with none; an entry with the id is the handler when its bit 0 is set,
// else the search ends with none; an entry with a larger id ends that state's scan.
unsigned short BSEventFindDeclaredState(unsigned short eventId, const BSMachineThread_struct* thread,
                                        const BSCode_EventHandlerEntry_struct** handler);

// --- event memory blocks -------------------------------------------------------------------------

// A fresh block (count 0, payload zeroed). Null with a debug line when more than 32 bytes are asked
// for or all 128 blocks are in use.
void* BSEventGetEventMemoryBlock(unsigned int size);
// True when `p` is the start of one of the pool's blocks (in use or not).
bool BSEventIsEventMemoryBlock(const void* p);
// Count + 1 (a freed block is left alone).
void BSEventIncrimentReferenceCount(void* block);
// Count - 1; at 0 or less the block is marked freed and goes back to the pool, never twice.
void BSEventDecrimentReferenceCount(void* block);
// Frees the block when its count is 0 or less (and it is not freed already).
void BSEventCheckMemBlockReferenceCount(void* block);
// The block's reference count (BS_EVENT_BLOCK_FREED when it is free); 0 for other addresses.
s32 BSEventBlockReferenceCount(const void* block);
// Blocks in use (tests).
int BSEventBlocksInUse();
