#pragma once
// The script machine: the stack machine that runs the code of script classes (records and
// instruction words in bsstruct.h), one thread per state machine of each script object.
//
// Runs. Code runs in short, complete runs: a state's entry code, or one event, message or exit
// handler. A run ends at BREAK, at a script error or when the instruction budget is spent. Runs nest:
// a built-in called by BIFNCALL may start another run (on any thread, even the running one); the
// nested run begins two words above the current stack top, and `BSExecuteThread` saves and restores
// every register around it, so the outer run and the built-in continue unchanged. Main thread only.
//
// Trust. Code is verified once per class by the class reader (bscodecheck.h): after that every
// instruction the machine can reach is an instruction, every jump and call lands on one and no
// instruction runs off its block. What only the run can know is checked as it happens: stack
// overflow and underflow (a run never pops into the words of the run it is nested in), frame,
// global and string indices, division by 0 and INT_MIN / -1, NEXTSTATE targets, RETURN frames and
// addresses (a return address must be the one its FNCALL pushed), bif rows and what a built-in does
// to the stack top, and LM/SM addresses, which must lie inside a region registered for scripts.
// A failed check is a script error: one debug line (class, machine, state, code address of the
// instruction, reason); the run ends as BREAK ends it (the thread keeps its state, flag bit 0 is
// cleared), the outer run continues and nothing stops.
//
// Script words are 32 bits. A word that holds an address (strings, objects, records) is the raw
// address: all game memory lies below 4 GiB. Such words are checked before use (regions for memory,
// the live trigger objects for GP), never trusted.

#include "platform/types.h"
#include "source/ai_script/bsstruct.h"

class BSObject;
class TriggerObject;
struct BSMessageRegistration_struct;
struct BSMessageNode_struct;

// --- thread records and message nodes ------------------------------------------------------------

constexpr u16 BS_THREAD_EXITING = 1; // flag bit 0: an exit handler runs for a pending state change

// One per machine at the start of an object's instance memory, in machine order; the machines'
// global words follow all of them. 32 bytes (BS_THREAD_RECORD_SIZE), so a class's instance size is
// the sum of 32 + 4 x globals over its machines.
struct BSMachineThread_struct {
    ptr32<s32> m_piFrame;                          // frame base for the next run
    ptr32<s32> m_piTop;                            // stack top for the next run
    ptr32<s32> m_piGlobals;                        // this machine's global words
    ptr32<const u32> m_piInstruction;              // where the next run starts
    ptr32<BSCode_StateTableEntry_struct> m_pState; // the current state's record
    ptr32<BSCode_struct> m_pMachine;
    ptr32<BSMessageNode_struct> m_pMessages; // head of this thread's message nodes
    u16 m_uStateIndex;                       // BS_NO_STATE: none
    u16 m_uFlags;                            // BS_THREAD_EXITING
};
static_assert(sizeof(BSMachineThread_struct) == BS_THREAD_RECORD_SIZE);

// A message registration a thread holds for a state it is in (16 bytes, from a pool of
// `g_iBSMessageRegistrationListSize`).
struct BSMessageNode_struct {
    ptr32<BSMessageRegistration_struct> m_pRegistration;
    ptr32<BSMessageRegistration_struct> m_pSuperseded; // the registration this one overrode, or null
    ptr32<BSMessageNode_struct> m_pNext;
    u16 m_uLevel;      // level of the state that registered it
    u16 m_uStateIndex; // that state
};
static_assert(sizeof(BSMessageNode_struct) == 16);

// --- registers ------------------------------------------------------------------------------------
// The machine keeps its registers in globals; built-ins see them (the stack top by address).

extern const u32* g_piIP;                                         // the instruction being executed
extern s32* g_piStackTop;                                         // topmost occupied stack word
extern s32* g_piFrame;                                            // frame base of the current run or call
extern s32* g_piGlobals;                                          // the current thread's global words
extern ptr32<u32>* g_piCodeBase;                                  // the machine's code-level table
extern ptr32<BSCode_StateTableEntry_struct>* g_ppsteStateEntries; // the machine's state pointer table
extern BSObject* g_pBSObject;                                     // the current script object
extern BSMachineThread_struct* g_pbmtThread;                      // the current thread
extern void* g_pObj;                                              // scene node of the current object, or null
extern int g_iCurrentBIFIndex;                                    // bif row being called
extern int g_iStopThread;                                         // set: the run ends

constexpr int g_iDefaultStackSize = 64; // words, shared by all runs

// Instructions a run may execute before it is ended as a script error (a loop without BREAK).
// Tests and benchmarks may raise it.
constexpr u32 BS_DEFAULT_INSTRUCTION_BUDGET = 1000000;
extern u32 g_uBSInstructionBudget;

// --- start-up and threads -------------------------------------------------------------------------

// Bytes the machine takes from the script memory: the stack and the message nodes.
int BSMachineGetMemoryRequirements();
// Takes its memory (BSUtilGetMemory), empties the class database, clears the stop flag, chains the
// message nodes and puts the stack top on the first stack word (the frame on the second).
void BSInitMachine();
// Hands every class of the database to BSFileDeleteClass and empties the database.
void BSEndMachine();

// Sets `thread` up in the machine's initial state with its globals at `globals`, registers the
// state's message handlers and runs its entry code. 0.
int BSCreateThread(BSObject* object, BSCode_struct* machine, BSMachineThread_struct* thread, s32* globals);
// Removes every message registration of the thread and returns its nodes.
void BSDestroyThread(BSMachineThread_struct* thread);
// One run of `thread` from its stored frame, top and instruction (set by a run start below), with
// every register saved before and restored after. Stores where the run stopped and clears flag bit 0;
// the frame and top are not stored. 0.
int BSExecuteThread(BSObject* object, BSMachineThread_struct* thread);

int BSGetThreadIndex(const BSMachineThread_struct* thread, const BSObject* object);
BSMachineThread_struct* BSGetThreadByIndex(int index, const BSObject* object);

// The message node pool: chained in order at start-up; null when empty.
void BSInitMessageFreeList();
BSMessageNode_struct* BSMachineGetFreeMessageList();

// --- run starts -----------------------------------------------------------------------------------
// Each fills the thread's frame (two words above the current stack top), top and instruction, then
// calls BSExecuteThread. A run that would not fit on the stack is a script error and does not start.

// The current state's entry code, on an empty stack.
void BSMachineRunEntryCode(BSObject* object, BSMachineThread_struct* thread);
// An event handler: frame words data, sender.
void BSMachineRunEventHandler(BSObject* object, BSMachineThread_struct* thread,
                              const BSCode_EventHandlerEntry_struct* handler, u32 data, BSObject* sender);
// A message handler: frame words data, sender, proxy, the sender's trigger object.
void BSMachineRunMessageHandler(BSObject* object, BSMachineThread_struct* thread,
                                const BSCode_MessageHandlerEntry_struct* handler, u32 data, BSObject* sender,
                                BSObject* proxy, TriggerObject* senderTrigger);

// --- memory regions scripts may load from and store to ---------------------------------------------
// LM and SM reach only words wholly inside a registered region, 4-byte aligned; SM only a writable
// one. Whoever creates script-visible memory registers it and unregisters it before freeing it. Never
// register memory the machine relies on (thread records, message nodes, the stack).

constexpr int BS_MAX_SCRIPT_REGIONS = 64;
// False (with a debug line) when the table is full, the range is empty or above 4 GiB.
bool BSRegisterScriptRegion(const void* base, u32 size, bool writable, const char* name);
// A region of `count` records `stride` bytes apart of which scripts reach the first `payload` bytes
// each (a pool whose records carry bookkeeping after their payload). One entry of the table.
bool BSRegisterScriptRegionStrided(const void* base, u32 stride, u32 payload, u32 count, bool writable,
                                   const char* name);
void BSUnregisterScriptRegion(const void* base);
void BSClearScriptRegions();
// The word at `address` when it may be loaded (stored, with `write`), else null.
u32* BSScriptRegionWord(u32 address, bool write);
// The bytes from `address` to the end of the region that holds it (to the end of its record's payload
// in a strided region), writable ones only with `write`; 0 when no region holds it.
u32 BSScriptRegionSpan(u32 address, bool write);
