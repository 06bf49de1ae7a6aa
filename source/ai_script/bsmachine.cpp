// The script machine: registers, start-up, threads, run starts, one run, script errors and the
// regions scripts may reach.
#include "source/ai_script/bsmachine.h"

#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsmachine_private.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/system/debugmsg.h"

#include <cstdarg>
#include <cstdio>

// Starts script runs and carries each one out on a single word stack shared by all threads. A run
// start resolves a code address, places a frame above the current top, stores frame, top and
// instruction in the thread and calls `BSExecuteThread`, which loads them into these global
// registers and enters `run_loop`. The registers are saved before and restored after, so a run may
// start inside another. `BSInitMachine` must come first, as it lays out the stack and the pool of
// message nodes that threads hold until `BSDestroyThread`. A separate table of address regions
// answers which memory a script may read or write.
const u32* g_piIP = nullptr;
s32* g_piStackTop = nullptr;
s32* g_piFrame = nullptr;
s32* g_piGlobals = nullptr;
ptr32<u32>* g_piCodeBase = nullptr;
ptr32<BSCode_StateTableEntry_struct>* g_ppsteStateEntries = nullptr;
BSObject* g_pBSObject = nullptr;
BSMachineThread_struct* g_pbmtThread = nullptr;
void* g_pObj = nullptr;
int g_iCurrentBIFIndex = 0;
int g_iStopThread = 0;
u32 g_uBSInstructionBudget = BS_DEFAULT_INSTRUCTION_BUDGET;

namespace bsmachine {

s32* s_piStackBase = nullptr;
// One past the last stack word, so a valid top is strictly below it.
s32* s_piStackEnd = nullptr;
s32* s_piStackFloor = nullptr;
u32 s_nGlobals = 0;
u32 s_nStates = 0;
const ptr32<const char>* s_pStrings = nullptr;
u32 s_nStrings = 0;
u32 s_uRun = 0;

namespace {

u32 s_uRunSerial = 0; // the last run's serial number

BSMessageNode_struct* s_pNodes = nullptr; // the pool
u32 s_nNodes = 0;
BSMessageNode_struct* s_pFreeNodes = nullptr;

// A range of addresses below 4 GiB, so that base and offsets fit a 32-bit script word.
struct Region {
    u32 base;
    u32 size;    // the whole region
    u32 stride;  // 0: one run of `size` bytes; else records `stride` bytes apart
    u32 payload; // the bytes of each record scripts reach
    bool writable;
    const char* name;
};
Region s_regions[BS_MAX_SCRIPT_REGIONS];
int s_nRegions = 0;

// The code address (level << 24 | word) of an instruction of the thread's machine, or 0xFFFFFFFF.
u32 code_address_of(const BSObject* object, const BSMachineThread_struct* thread, const u32* ip) {
    const BSClass_struct* cls = object ? object->m_pClass : nullptr;
    const BSCode_struct* machine = thread ? thread->m_pMachine.get() : nullptr;
    if (!cls || !machine || !ip) return 0xFFFFFFFFu;
    // The machine must be an element of the class's code array, since its index is the distance
    // from the array's start.
    unsigned index = static_cast<unsigned>(machine - cls->m_pCode.get());
    for (u32 level = 0; level <= machine->m_uLevel; level++) {
        const u32* block = machine->m_pCodeLevels.get()[level];
        // The upper bound is inclusive, so an instruction pointer just past a block's last word is
        // still reported as in that block. Word 0x20 of level 1 gives 0x01000020.
        u32 words = BSFileGetCodeBlockWords(cls, index, level);
        if (block && ip >= block && ip <= block + words)
            return BSMakeCodeAddress(level, static_cast<u32>(ip - block));
    }
    return 0xFFFFFFFFu;
}

// Room for a run's frame two words above the stack top: `words` frame words, and the run's empty top
// (frame - 1) inside the stack. Null, after a script error, when there is none.
s32* run_frame(BSObject* object, BSMachineThread_struct* thread, const u32* code, u32 words) {
    if (!s_piStackBase) {
        DebugMsg("ERROR: script machine not started\n");
        return nullptr;
    }
    // In words from the stack base; the top may be anywhere a built-in left it.
    s64 frame = (static_cast<s64>(reinterpret_cast<uintptr_t>(g_piStackTop)) -
                 static_cast<s64>(reinterpret_cast<uintptr_t>(s_piStackBase))) /
                    4 +
                2;
    // With the top 40 bytes above the base (word 10) the frame is word 12 and the run's empty top
    // word 11, so the interrupted run's word 10 is not overwritten. A frame without words may
    // equal the stack size, because its empty top is then the last word.
    if (frame < 1 || frame + words > g_iDefaultStackSize || frame > g_iDefaultStackSize) {
        report(object, thread, code, "stack overflow: no room for the run");
        return nullptr;
    }
    return s_piStackBase + frame;
}

const u32* resolve(const BSObject* object, const BSMachineThread_struct* thread, u32 address) {
    const u32* code = BSResolveCodeAddress(thread->m_pMachine, address);
    // Uses `report`, not `error`: the new run has not begun, and `error` would raise the stop flag
    // of the run that is asking for it.
    if (!code) report(object, thread, nullptr, "code address names no code");
    return code;
}

} // namespace

Registers save_registers() {
    // The values are matched to the members of `Registers` by position, so a new register has to
    // be added to the struct, at the same place in this list and to `restore_registers`.
    return {g_piIP,      g_piStackTop, g_piFrame,  g_piGlobals,        g_piCodeBase,  g_ppsteStateEntries,
            g_pBSObject, g_pbmtThread, g_pObj,     g_iCurrentBIFIndex, g_iStopThread, s_piStackFloor,
            s_nGlobals,  s_nStates,    s_pStrings, s_nStrings,         s_uRun};
}

void restore_registers(const Registers& r) {
    g_piIP = r.ip;
    g_piStackTop = r.top;
    g_piFrame = r.frame;
    g_piGlobals = r.globals;
    g_piCodeBase = r.codeBase;
    g_ppsteStateEntries = r.states;
    g_pBSObject = r.object;
    g_pbmtThread = r.thread;
    g_pObj = r.sceneNode;
    g_iCurrentBIFIndex = r.bifIndex;
    g_iStopThread = r.stop;
    s_piStackFloor = r.floor;
    s_nGlobals = r.nGlobals;
    s_nStates = r.nStates;
    s_pStrings = r.strings;
    s_nStrings = r.nStrings;
    s_uRun = r.run;
}

// Only logs; the run goes on. A missing class or machine is printed as index -1, and an
// instruction outside the machine's blocks as word 0xFFFFFFFF.
void report(const BSObject* object, const BSMachineThread_struct* thread, const u32* ip, const char* reason) {
    const BSClass_struct* cls = object ? object->m_pClass : nullptr;
    const BSCode_struct* machine = thread ? thread->m_pMachine.get() : nullptr;
    long index = cls && machine ? static_cast<long>(machine - cls->m_pCode.get()) : -1;
    DebugMsg("ERROR: script %s machine %ld state %u word 0x%08X: %s\n", cls ? cls->m_szName : "(none)", index,
             thread ? thread->m_uStateIndex : BS_NO_STATE, code_address_of(object, thread, ip), reason);
}

// Reports at the current registers and raises the stop flag, so it is meant for use once a run's
// registers are loaded. A reason longer than 159 characters is cut.
void error(const char* format, ...) {
    char reason[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    report(g_pBSObject, g_pbmtThread, g_piIP, reason);
    g_iStopThread = 1;
}

void free_message_node(BSMessageNode_struct* node) {
    // Null and nodes from outside the pool are ignored. After `BSEndMachine` the pool is empty, so
    // a late call does nothing.
    if (!node || node < s_pNodes || node >= s_pNodes + s_nNodes) return;
    node->m_pNext = s_pFreeNodes;
    s_pFreeNodes = node;
}

} // namespace bsmachine

using namespace bsmachine;

// --- start-up --------------------------------------------------------------------------------------

int BSMachineGetMemoryRequirements() {
    // A negative list size counts as no nodes; `BSInitMachine` clamps it the same way, so the node
    // count and the reserved bytes agree.
    int nodes = g_iBSMessageRegistrationListSize > 0 ? g_iBSMessageRegistrationListSize : 0;
    return 4 * g_iDefaultStackSize + static_cast<int>(sizeof(BSMessageNode_struct)) * nodes;
}

void BSInitMachine() {
    u8* memory = static_cast<u8*>(BSUtilGetMemory(BSMachineGetMemoryRequirements(), 16));
    g_pcClassList = nullptr;
    g_iStopThread = 0;
    if (!memory) {
        DebugMsg("ERROR: no script memory for the machine\n");
        // The null stack base is what later makes `run_frame` refuse every run.
        s_piStackBase = s_piStackEnd = nullptr;
        s_pNodes = s_pFreeNodes = nullptr;
        s_nNodes = 0;
        return;
    }
    s_piStackBase = reinterpret_cast<s32*>(memory);
    s_piStackEnd = s_piStackBase + g_iDefaultStackSize;
    // The nodes follow the stack in the same block. The pointer and the count must both be set
    // before `BSInitMessageFreeList` walks them.
    s_pNodes = reinterpret_cast<BSMessageNode_struct*>(memory + 4 * g_iDefaultStackSize);
    s_nNodes = g_iBSMessageRegistrationListSize > 0 ? static_cast<u32>(g_iBSMessageRegistrationListSize) : 0;
    BSInitMessageFreeList();
    clear_return_marks();
    g_piStackTop = s_piStackBase;
    // Keeps the rule that an empty top lies one word under its frame; the first run's frame is
    // then word 2.
    g_piFrame = s_piStackBase + 1;
    s_piStackFloor = s_piStackBase;
}

void BSEndMachine() {
    for (BSClass_struct* c = g_pcClassList; c;) {
        // Read before the delete, as the class must not be touched afterwards.
        BSClass_struct* next = c->m_pNext;
        BSFileDeleteClass(c);
        c = next;
    }
    g_pcClassList = nullptr;
    // The memory goes back with the script memory block.
    s_piStackBase = s_piStackEnd = s_piStackFloor = nullptr;
    g_piStackTop = g_piFrame = nullptr;
    s_pNodes = s_pFreeNodes = nullptr;
    s_nNodes = 0;
}

// Chains the pool in array order: three nodes become 0, 1, 2, null. It wipes each node, so no
// thread may still hold one.
void BSInitMessageFreeList() {
    for (u32 i = 0; i < s_nNodes; i++) {
        s_pNodes[i] = BSMessageNode_struct{};
        s_pNodes[i].m_pNext = i + 1 < s_nNodes ? &s_pNodes[i + 1] : nullptr;
    }
    s_pFreeNodes = s_nNodes ? s_pNodes : nullptr;
}

// Hands out one node, not a list, cut off from the free chain; null when the pool is used up. The
// caller owns it until `free_message_node`.
BSMessageNode_struct* BSMachineGetFreeMessageList() {
    BSMessageNode_struct* node = s_pFreeNodes;
    if (node) {
        s_pFreeNodes = node->m_pNext;
        node->m_pNext = nullptr;
    }
    return node;
}

// --- threads --------------------------------------------------------------------------------------

int BSCreateThread(BSObject* object, BSCode_struct* machine, BSMachineThread_struct* thread, s32* globals) {
    *thread = BSMachineThread_struct{};
    thread->m_piGlobals = globals;
    thread->m_pMachine = machine;
    thread->m_uStateIndex = machine->m_uInitialState;
    thread->m_pState = machine->m_pStates.get()[machine->m_uInitialState];
    thread->m_uFlags = 0;
    // The handlers are registered before the entry code runs, so the state can already receive
    // messages while that code executes.
    register_state_handlers(object, thread, machine->m_uInitialState);
    BSMachineRunEntryCode(object, thread);
    return 0;
}

void BSDestroyThread(BSMachineThread_struct* thread) {
    for (BSMessageNode_struct* node = thread->m_pMessages; node;) {
        // Must be read first: `free_message_node` reuses `m_pNext` for the free chain, and
        // following it afterwards would walk into free nodes.
        BSMessageNode_struct* next = node->m_pNext;
        BSMessageRemoveHandler(node->m_pRegistration);
        free_message_node(node);
        node = next;
    }
    // Makes a second call harmless, since there are no nodes left to give back.
    thread->m_pMessages = nullptr;
}

// Thread records lie back to back from the start of the instance memory, so the index is the byte
// distance over the record size. The thread must belong to this object; nothing checks it.
int BSGetThreadIndex(const BSMachineThread_struct* thread, const BSObject* object) {
    ptrdiff_t bytes = reinterpret_cast<const u8*>(thread) - object->m_pInstanceMemory;
    return static_cast<int>(bytes / static_cast<ptrdiff_t>(BS_THREAD_RECORD_SIZE));
}

// The inverse of `BSGetThreadIndex`, likewise without a bounds check.
BSMachineThread_struct* BSGetThreadByIndex(int index, const BSObject* object) {
    return reinterpret_cast<BSMachineThread_struct*>(object->m_pInstanceMemory +
                                                     BS_THREAD_RECORD_SIZE * index);
}

// --- runs -----------------------------------------------------------------------------------------

int BSExecuteThread(BSObject* object, BSMachineThread_struct* thread) {
    // A built-in may start another run from inside this one; the copy lets the outer run continue
    // with its own registers even if both use the same thread.
    Registers saved = save_registers();
    BSCode_struct* machine = thread->m_pMachine;
    const BSClass_struct* cls = object->m_pClass;
    g_piCodeBase = machine->m_pCodeLevels;
    g_ppsteStateEntries = machine->m_pStates;
    g_piStackTop = thread->m_piTop;
    g_piFrame = thread->m_piFrame;
    g_piIP = thread->m_piInstruction;
    g_piGlobals = thread->m_piGlobals;
    g_pBSObject = object;
    g_pbmtThread = thread;
    g_pObj = object->SceneNode();
    s_nGlobals = machine->m_nGlobals;
    s_nStates = machine->m_nStates;
    s_pStrings = cls->m_pStrings;
    s_nStrings = cls->m_nStrings > 0 ? static_cast<u32>(cls->m_nStrings) : 0;
    // The counter is not among the saved registers, so a nested run never takes the number of the
    // run around it: run 5 starts run 6, `s_uRun` returns to 5, and the next run is 7.
    if (++s_uRunSerial == 0) ++s_uRunSerial; // 0 marks no run
    s_uRun = s_uRunSerial;
    g_iStopThread = 0;
    // Paired with `BSObjectRunEnds`. The error branches below fall through instead of returning,
    // which keeps the pair balanced.
    BSObjectRunBegins(object);

    // The run's frame and top come from a run start; they must lie on the stack.
    uintptr_t base = reinterpret_cast<uintptr_t>(s_piStackBase),
              end = reinterpret_cast<uintptr_t>(s_piStackEnd);
    // Computed on integers, so a null frame wraps to a huge value and fails the range test. The
    // top may equal the floor, which is a run starting with no words. The registers are already
    // loaded here because `error` reports through them.
    uintptr_t floor = reinterpret_cast<uintptr_t>(thread->m_piFrame.get()) - 4;
    uintptr_t top = reinterpret_cast<uintptr_t>(thread->m_piTop.get());
    if (!s_piStackBase || floor < base || floor >= end || top < floor || top >= end || (top - base) % 4 ||
        (floor - base) % 4)
        error("run outside the stack");
    else if (!g_piIP)
        error("run without code");
    else {
        s_piStackFloor = g_piFrame - 1;
        run_loop();
    }

    thread->m_piInstruction = g_piIP;
    thread->m_uFlags &= static_cast<u16>(~BS_THREAD_EXITING);
    restore_registers(saved);
    g_iStopThread = 0;
    // An object destroyed by this run is torn down now, after its thread was last written.
    BSObjectRunEnds(object);
    return 0;
}

// Entry code takes no arguments, so the top starts one word under the frame. If the code or the
// room is missing, the report is all that happens and the thread is left as it was.
void BSMachineRunEntryCode(BSObject* object, BSMachineThread_struct* thread) {
    const u32* code = resolve(object, thread, thread->m_pState->m_uEntryCode);
    s32* frame = code ? run_frame(object, thread, code, 0) : nullptr;
    if (!frame) return;
    thread->m_piFrame = frame;
    thread->m_piTop = frame - 1;
    thread->m_piInstruction = code;
    BSExecuteThread(object, thread);
}

void BSMachineRunEventHandler(BSObject* object, BSMachineThread_struct* thread,
                              const BSCode_EventHandlerEntry_struct* handler, u32 data, BSObject* sender) {
    const u32* code = resolve(object, thread, handler->m_uCode);
    s32* frame = code ? run_frame(object, thread, code, 2) : nullptr;
    if (!frame) return;
    // The handler finds the data at frame word 0 and the sender at word 1. They are written only
    // after `run_frame` has confirmed room for both.
    frame[0] = static_cast<s32>(data);
    frame[1] = word_of(sender);
    thread->m_piFrame = frame;
    thread->m_piTop = frame + 1;
    thread->m_piInstruction = code;
    BSExecuteThread(object, thread);
}

void BSMachineRunMessageHandler(BSObject* object, BSMachineThread_struct* thread,
                                const BSCode_MessageHandlerEntry_struct* handler, u32 data, BSObject* sender,
                                BSObject* proxy, TriggerObject* senderTrigger) {
    const u32* code = resolve(object, thread, handler->m_uCode);
    s32* frame = code ? run_frame(object, thread, code, 4) : nullptr;
    if (!frame) return;
    // Four argument words in fixed order: data, sender, proxy, sender's trigger. The count passed
    // to `run_frame` and the top at `frame + 3` must change with them.
    frame[0] = static_cast<s32>(data);
    frame[1] = word_of(sender);
    frame[2] = word_of(proxy);
    frame[3] = word_of(senderTrigger);
    thread->m_piFrame = frame;
    thread->m_piTop = frame + 3;
    thread->m_piInstruction = code;
    BSExecuteThread(object, thread);
}

// --- regions --------------------------------------------------------------------------------------

bool BSRegisterScriptRegion(const void* base, u32 size, bool writable, const char* name) {
    // Treated as one record whose stride and payload are the whole size, so the same refusals
    // apply, including that of sizes under 4 bytes.
    return BSRegisterScriptRegionStrided(base, size, size, 1, writable, name);
}

bool BSRegisterScriptRegionStrided(const void* base, u32 stride, u32 payload, u32 count, bool writable,
                                   const char* name) {
    uintptr_t at = reinterpret_cast<uintptr_t>(base);
    // Multiplied in 64 bits: a stride of 0x10000 times 0x10000 records is refused as too large
    // instead of wrapping to 0. The base is tested against 4 GiB before it is subtracted.
    u64 size = u64(stride) * count;
    if (!base || payload < 4 || payload > stride || count == 0 || at > 0xFFFFFFFFu ||
        size > 0xFFFFFFFFu - at) {
        DebugMsg("ERROR: script region %s refused: empty or above 4 GiB\n", name ? name : "(unnamed)");
        return false;
    }
    if (s_nRegions == BS_MAX_SCRIPT_REGIONS) {
        DebugMsg("ERROR: script region %s refused: %d regions registered already\n",
                 name ? name : "(unnamed)", BS_MAX_SCRIPT_REGIONS);
        return false;
    }
    // The name is kept as a pointer, so its text must outlive the registration.
    s_regions[s_nRegions++] = {static_cast<u32>(at), static_cast<u32>(size), count > 1 ? stride : 0, payload,
                               writable, name};
    return true;
}

void BSUnregisterScriptRegion(const void* base) {
    uintptr_t at = reinterpret_cast<uintptr_t>(base);
    for (int i = 0; i < s_nRegions; i++)
        if (s_regions[i].base == at) {
            // The last entry fills the hole, so the table's order can change. Only the first entry
            // with this base goes; a base registered twice needs two calls.
            s_regions[i] = s_regions[--s_nRegions];
            return;
        }
}

void BSClearScriptRegions() {
    s_nRegions = 0;
}

// The number of bytes reachable from the address on, or 0 for none. With base 1000, stride 300 and
// payload 208, address 1310 is 10 bytes into the second record and yields 198.
u32 BSScriptRegionSpan(u32 address, bool write) {
    for (int i = 0; i < s_nRegions; i++) {
        const Region& r = s_regions[i];
        if (address < r.base || address - r.base >= r.size || (write && !r.writable)) continue;
        u32 offset = address - r.base;
        if (!r.stride) return r.size - offset;
        u32 inRecord = offset % r.stride;
        // An address in the gap after a payload does not end the search, since a later region may
        // still cover it.
        if (inRecord < r.payload) return r.payload - inRecord;
    }
    return 0;
}

u32* BSScriptRegionWord(u32 address, bool write) {
    if (address % 4) return nullptr;
    for (int i = 0; i < s_nRegions; i++) {
        const Region& r = s_regions[i];
        // The whole word must fit, hence the limit of size less 4. The subtraction cannot wrap
        // because registration refuses payloads under 4 bytes and strides shorter than the
        // payload.
        if (address < r.base || address - r.base > r.size - 4 || (write && !r.writable)) continue;
        // With a payload of 208 the last word starts at byte 204 of its record; 208 is already in
        // the gap.
        if (r.stride && (address - r.base) % r.stride > r.payload - 4) continue;
        return reinterpret_cast<u32*>(static_cast<uintptr_t>(address));
    }
    return nullptr;
}
