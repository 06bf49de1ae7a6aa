#pragma once
// Shared by the machine's files: the registers that bound the current run (beside the named ones of
// bsmachine.h, saved and restored with them), script errors, the run loop and state changes.

#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"

namespace bsmachine {

// The stack: fixed from start-up to shutdown.
extern s32* s_piStackBase; // first word
extern s32* s_piStackEnd;  // one past the last word

// The current run's limits.
extern s32* s_piStackFloor;                 // the run's empty top: it never pops below
extern u32 s_nGlobals;                      // the thread's global words
extern u32 s_nStates;                       // the machine's states
extern const ptr32<const char>* s_pStrings; // the class's string table
extern u32 s_nStrings;
extern u32 s_uRun; // serial number of the current run (0: none)

// Every register, for a nested run.
struct Registers {
    const u32* ip;
    s32* top;
    s32* frame;
    s32* globals;
    ptr32<u32>* codeBase;
    ptr32<BSCode_StateTableEntry_struct>* states;
    BSObject* object;
    BSMachineThread_struct* thread;
    void* sceneNode;
    int bifIndex;
    int stop;
    s32* floor;
    u32 nGlobals;
    u32 nStates;
    const ptr32<const char>* strings;
    u32 nStrings;
    u32 run;
};
Registers save_registers();
void restore_registers(const Registers& r);

// A script error at `ip` of the thread: one debug line (class, machine, state, code address, reason).
void report(const BSObject* object, const BSMachineThread_struct* thread, const u32* ip, const char* reason);
// A script error of the current run at the current instruction: the line, and the run ends.
[[gnu::cold]] void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Executes the current run until the stop flag is set or the budget is spent.
void run_loop();
// Forgets the return addresses calls left on the stack.
void clear_return_marks();

// NEXTSTATE on the current run.
void next_state();
// Registers the message handlers of state `stateIndex` for the thread (a handler that finds no node
// or no registration is skipped with a debug line).
void register_state_handlers(BSObject* object, BSMachineThread_struct* thread, u16 stateIndex);
// Gives a node back to the free list.
void free_message_node(BSMessageNode_struct* node);

// The 32-bit word of a pointer the machine puts on the stack (all game memory lies below 4 GiB).
template <typename T> inline s32 word_of(T* p) {
    return static_cast<s32>(ptr32<T>(p).word());
}

} // namespace bsmachine
