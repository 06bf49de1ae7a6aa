// The script event queue: records, the priority and immediate queues, processing and the event
// memory blocks.
#include "source/ai_script/bsevent.h"

#include "source/ai_script/bsallocator.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/game_logic/gameloop.h"
#include "source/system/debugmsg.h"

#include <cstring>

namespace bsevent {
namespace {

// Stores script events in fixed records and runs their handlers later, by priority or as immediate
// events. Both queueing calls take a record from the free list; `BSEventProcessEvents` joins the
// priority queues into one pending list, runs records up to a budget and drains the immediate
// queue after each. The module's state guards this: immediate events are processed only while it
// is idle. Data that is an event memory block is reference counted from queueing until its record
// has been processed. `BSInitEvent` must come first, as the free list is empty until then and
// events are refused.
struct QueuePair {
    ptr32<BSEventRecord_struct> head;
    ptr32<BSEventRecord_struct> tail;
};
static_assert(sizeof(QueuePair) == 8);

constexpr int kQueueBytes = BS_NUM_PRIORITIES * sizeof(QueuePair);
constexpr int kRecordBytes = BS_EVENT_RECORDS * sizeof(BSEventRecord_struct);
// The 16 queues take 16 * 8 = 128 bytes, which leaves 10240 for the records.
static_assert(kQueueBytes + kRecordBytes == 10368);

struct Module {
    QueuePair* queues = nullptr; // 16, queue 0 served first
    BSEventRecord_struct* records = nullptr;
    // The free, priority, pending and immediate lists all link through the record's `m_pNext`, so
    // a record can be in only one of them at a time.
    BSEventRecord_struct* freeHead = nullptr;
    BSEventRecord_struct* pendingHead = nullptr;
    BSEventRecord_struct* pendingTail = nullptr;
    BSEventRecord_struct* current = nullptr;
    BSEventRecord_struct* immediateHead = nullptr;
    BSEventRecord_struct* immediateTail = nullptr;
    EBSEventProcessing state = BS_EVENTS_IDLE;
    u8* memory = nullptr;
    int offset = 0;
    BSUtilObjectInstanceMemoryAllocator blocks;
};
Module g_BSEventModule;

// The count sits directly behind the payload, outside the part of the block that is registered for
// scripts.
s32& block_count(void* block) {
    return *reinterpret_cast<s32*>(static_cast<u8*>(block) + BS_EVENT_BLOCK_PAYLOAD);
}

// Takes a reference on the data word when it is a block in use: true when one was taken.
bool take_block_reference(void* data) {
    // The data word may be a plain number; unless it is a block of the pool it is passed on
    // uncounted. A block already marked freed is not revived.
    if (!data || !BSEventIsEventMemoryBlock(data) || block_count(data) == BS_EVENT_BLOCK_FREED) return false;
    block_count(data)++;
    return true;
}

void release_record(BSEventRecord_struct* record) {
    if (record->m_bOwnsBlock)
        BSEventDecrimentReferenceCount(reinterpret_cast<void*>(uintptr_t(record->m_uData)));
    // Cleared so that releasing the record again would not drop a second reference.
    record->m_bOwnsBlock = 0;
}

// Queueing common to both queues: the record, or a result that refuses it.
int fill_record(BSObject* target, BSMachineThread_struct* thread,
                const BSCode_EventHandlerEntry_struct* handler, unsigned short stateIndex, void* data,
                BSObject* sender, unsigned short eventId, BSEventRecord_struct** out) {
    *out = nullptr;
    // Taken before the checks so that a refusal can give it back. For a new block the count goes
    // 0, 1, 0 and the block is freed, so the caller need not free it after a refused event.
    bool owns = take_block_reference(data);
    if (!target || target->m_iUniqueID == -1) {
        if (owns) BSEventDecrimentReferenceCount(data);
        return BS_EVENT_DEAD_TARGET;
    }
    BSEventRecord_struct* record = BSEventGetFreeEventRecord();
    if (!record) {
        DebugMsg("ERROR: script event %u for %s refused: all %d event records are in use\n", eventId,
                 target->m_pClass ? target->m_pClass->m_szName : "(no class)", BS_EVENT_RECORDS);
        if (owns) BSEventDecrimentReferenceCount(data);
        return BS_EVENT_NO_RECORD;
    }
    record->m_pTarget = target;
    record->m_pThread = thread;
    record->m_pNext = nullptr;
    record->m_pHandler = handler;
    record->m_uEventID = eventId;
    record->m_uData = ptr32<void>(data).word();
    record->m_pSender = sender;
    // The id is copied because the target may die before the event runs;
    // `BSEventProcessSingleEvent` compares it with the id found then.
    record->m_iTargetID = target->m_iUniqueID;
    record->m_bOwnsBlock = owns ? 1 : 0;
    record->m_uStateIndex = stateIndex;
    *out = record;
    return BS_EVENT_OK;
}

// Gives a chain of records (first .. last) back at the head of the free list.
void free_chain(BSEventRecord_struct* first, BSEventRecord_struct* last) {
    if (!first) return;
    // Overwrites the last record's link, so the caller must have read the record that follows it
    // beforehand.
    last->m_pNext = g_BSEventModule.freeHead;
    g_BSEventModule.freeHead = first;
}

} // namespace
} // namespace bsevent

using bsevent::g_BSEventModule;

int BSEventGetMemoryRequirements() {
    return bsevent::kQueueBytes + bsevent::kRecordBytes +
           BSUtilObjectInstanceMemoryAllocator::ComputeNeededSize(BS_EVENT_BLOCK_SIZE, BS_EVENT_BLOCKS, 0);
}

int BSInitEvent() {
    // Unregisters the script region of an earlier start-up before the module is filled again.
    BSEndEvent();
    bsevent::Module& m = g_BSEventModule;
    int bytes = BSEventGetMemoryRequirements();
    m.memory = static_cast<u8*>(BSUtilGetMemory(bytes, 16));
    if (!m.memory) {
        DebugMsg("ERROR: no script memory for the event queue\n");
        return 0;
    }
    m.offset = bytes;
    // One allocation is laid out as queues, records, then blocks; the sizes must agree with
    // `BSEventGetMemoryRequirements`.
    m.queues = reinterpret_cast<bsevent::QueuePair*>(m.memory);
    for (u32 q = 0; q < BS_NUM_PRIORITIES; q++)
        m.queues[q] = {};
    m.records = reinterpret_cast<BSEventRecord_struct*>(m.memory + bsevent::kQueueBytes);
    for (int i = 0; i < BS_EVENT_RECORDS; i++) {
        m.records[i] = BSEventRecord_struct{};
        m.records[i].m_pNext = i + 1 < BS_EVENT_RECORDS ? &m.records[i + 1] : nullptr;
    }
    m.freeHead = m.records;
    u8* pool = m.memory + bsevent::kQueueBytes + bsevent::kRecordBytes;
    m.blocks.Init(pool, BS_EVENT_BLOCK_SIZE, BS_EVENT_BLOCKS, 0);
    for (int i = 0; i < BS_EVENT_BLOCKS; i++) {
        void* block = m.blocks.GetObjectByIndex(i);
        std::memset(block, 0, BS_EVENT_BLOCK_PAYLOAD);
        // Blocks that were not handed out carry the freed mark, so an event whose data happens to
        // point at one takes no reference.
        bsevent::block_count(block) = BS_EVENT_BLOCK_FREED;
    }
    // Only the payload of each stride is opened to scripts, which keeps the reference counts out
    // of their reach.
    BSRegisterScriptRegionStrided(pool, static_cast<u32>(m.blocks.StrideBytes()), BS_EVENT_BLOCK_PAYLOAD,
                                  BS_EVENT_BLOCKS, true, "event memory blocks");
    return 0;
}

int BSEndEvent() {
    bsevent::Module& m = g_BSEventModule;
    // Must come before the reset below, which wipes the base address needed here.
    if (m.blocks.Base()) BSUnregisterScriptRegion(m.blocks.Base());
    // Queued events are dropped without running, and the free list is empty again.
    m = bsevent::Module{};
    return 0;
}

// The record still carries its old link; `fill_record` resets it before the record is queued.
BSEventRecord_struct* BSEventGetFreeEventRecord() {
    BSEventRecord_struct* record = g_BSEventModule.freeHead;
    if (record) g_BSEventModule.freeHead = record->m_pNext;
    return record;
}

int BSEventTriggerEvent(BSObject* target, BSMachineThread_struct* thread,
                        const BSCode_EventHandlerEntry_struct* handler, unsigned short stateIndex, void* data,
                        BSObject* sender, unsigned short eventId) {
    BSEventRecord_struct* record = nullptr;
    int result = bsevent::fill_record(target, thread, handler, stateIndex, data, sender, eventId, &record);
    if (!record) return result;
    // Without a handler the event goes to queue 1. A priority of 18 would wrap to queue 2. The
    // queues exist at this point, because a record can only come from an initialised module.
    bsevent::QueuePair& q = g_BSEventModule.queues[handler ? handler->m_uPriority % BS_NUM_PRIORITIES : 1];
    if (q.tail)
        q.tail->m_pNext = record;
    else
        q.head = record;
    q.tail = record;
    return BS_EVENT_OK;
}

// Only appends; the handler runs at the next `BSEventProcessImmediateEvents` that finds the state
// idle.
int BSEventQueueImmediateEvent(BSObject* target, BSMachineThread_struct* thread,
                               const BSCode_EventHandlerEntry_struct* handler, unsigned short stateIndex,
                               void* data, BSObject* sender, unsigned short eventId) {
    BSEventRecord_struct* record = nullptr;
    int result = bsevent::fill_record(target, thread, handler, stateIndex, data, sender, eventId, &record);
    if (!record) return result;
    bsevent::Module& m = g_BSEventModule;
    if (m.immediateTail)
        m.immediateTail->m_pNext = record;
    else
        m.immediateHead = record;
    m.immediateTail = record;
    return BS_EVENT_OK;
}

// Answers for the class as a whole; whether the thread's present state has a handler is for
// `BSEventFindDeclaredState` to find out.
bool BSEventFindAnyEventHandler(unsigned short eventId, const BSClass_struct* cls) {
    return cls && cls->HasEventBit(eventId);
}

unsigned short BSEventFindDeclaredState(unsigned short eventId, const BSMachineThread_struct* thread,
                                        const BSCode_EventHandlerEntry_struct** handler) {
    *handler = nullptr;
    const BSCode_struct* machine = thread ? thread->m_pMachine.get() : nullptr;
    if (!machine) return BS_NO_STATE;
    u32 state = thread->m_uStateIndex;
    // The reader refused cycles in parent chains; the state count bounds the walk all the same.
    for (u32 steps = 0; state < machine->m_nStates && steps < machine->m_nStates; steps++) {
        const BSCode_StateTableEntry_struct* s = machine->m_pStates.get()[state];
        if (!s) return BS_NO_STATE;
        const BSCode_EventHandlerEntry_struct* e = s->m_pEventHandlers;
        for (u32 k = 0; k < s->m_nEventHandlers; k++) {
            // This flag ends the whole search, parents included. It is tested before the id, so it
            // also acts on an entry for a different event if the scan reaches it.
            if (e[k].m_uFlags & 4) return BS_NO_STATE;
            if (e[k].m_uEventID == eventId) {
                // A matching entry without this flag hides any handler the parent states have for
                // the event.
                if (!(e[k].m_uFlags & 1)) return BS_NO_STATE;
                *handler = &e[k];
                return static_cast<unsigned short>(state);
            }
            // Relies on entries sorted by ascending id: with ids 2, 5 and 9, a search for 4 stops
            // at 5 and moves on to the parent.
            if (e[k].m_uEventID > eventId) break;
        }
        state = s->m_uParent;
    }
    return BS_NO_STATE;
}

void BSEventProcessSingleEvent(BSEventRecord_struct* record) {
    BSObject* target = record->m_pTarget;
    BSMachineThread_struct* thread = record->m_pThread;
    // Comes before the thread is used: a target that died or whose memory now holds another object
    // has a different id, and the event is dropped.
    if (!target || target->m_iUniqueID != record->m_iTargetID) return;
    const BSCode_EventHandlerEntry_struct* handler = nullptr;
    // The handler is looked up afresh, since the thread may have changed state after queueing; the
    // one stored in the record is not run.
    unsigned short state = BSEventFindDeclaredState(record->m_uEventID, thread, &handler);
    // Set even when no handler is found, so an object without a start handler still counts as
    // started.
    if (record->m_uEventID == BS_EVENT_START) target->m_iStarted = 1;
    if (!handler) return;
    EGameLoopState loop = Gameloop_QueryState();
    if (loop == GLS_RESTARTING || loop == GLS_SHUTDOWN) return;
    // If the record says state 3 and the handler is now found in state 5, it runs only when its
    // flag 2 is set.
    if (state != record->m_uStateIndex && !(handler->m_uFlags & 2)) return;
    BSMachineRunEventHandler(target, thread, handler, record->m_uData, record->m_pSender);
}

int BSEventProcessEvents(int budget) {
    bsevent::Module& m = g_BSEventModule;
    if (!m.queues) return 0;
    m.state = BS_EVENTS_QUEUED;
    for (u32 q = 0; q < BS_NUM_PRIORITIES; q++) {
        bsevent::QueuePair& queue = m.queues[q];
        if (!queue.head) continue;
        // Queues are appended in order 0 to 15 behind what an earlier call left over. With 14
        // events and a budget of 10, the last 4 run next time ahead of even new queue 0 events.
        if (m.pendingTail)
            m.pendingTail->m_pNext = queue.head;
        else
            m.pendingHead = queue.head;
        m.pendingTail = queue.tail;
        // Emptied before any handler runs, so events triggered by handlers collect here and wait
        // for the next call.
        queue = {};
    }
    BSEventRecord_struct* ran = m.pendingHead;
    BSEventRecord_struct* lastRan = nullptr;
    for (int n = 0; m.pendingHead && n < budget; n++) {
        BSEventRecord_struct* record = m.pendingHead;
        m.current = record;
        BSEventProcessSingleEvent(record);
        bsevent::release_record(record);
        // `BSEventProcessImmediateEvents` returns at once unless the state is idle, so it is
        // lowered for that call and raised again afterwards.
        m.state = BS_EVENTS_IDLE;
        BSEventProcessImmediateEvents();
        m.state = BS_EVENTS_QUEUED;
        lastRan = record;
        // Moves on only after the handler and its immediate events are done. The records that ran
        // stay linked, which lets them go back as one chain below.
        m.pendingHead = record->m_pNext;
    }
    if (lastRan) bsevent::free_chain(ran, lastRan);
    // A tail left pointing at a freed record would make the next call link its events into the
    // free list.
    if (!m.pendingHead) m.pendingTail = nullptr;
    m.current = nullptr;
    m.state = BS_EVENTS_IDLE;
    return 0;
}

int BSEventProcessImmediateEvents() {
    bsevent::Module& m = g_BSEventModule;
    // Keeps a handler that is already running from starting a nested pass; its immediate events
    // wait in the queue.
    if (m.state != BS_EVENTS_IDLE || !m.immediateHead) return 0;
    m.state = BS_EVENTS_IMMEDIATE;
    // The link is read after the handler returns, so immediate events queued by it are appended
    // and run in this same pass.
    for (BSEventRecord_struct* record = m.immediateHead; record; record = record->m_pNext) {
        BSEventProcessSingleEvent(record);
        bsevent::release_record(record);
    }
    // Freed only after the loop, so no record is reused while the pass still walks the chain.
    bsevent::free_chain(m.immediateHead, m.immediateTail);
    m.immediateHead = m.immediateTail = nullptr;
    m.state = BS_EVENTS_IDLE;
    return 0;
}

// While on, immediate events can be queued but not processed. Switching it off does not run them;
// that takes a separate call.
void BSEventCurrentlyProcessingMessages(bool on) {
    g_BSEventModule.state = on ? BS_EVENTS_MESSAGE : BS_EVENTS_IDLE;
}

EBSEventProcessing BSEventProcessingState() {
    return g_BSEventModule.state;
}

// --- event memory blocks -------------------------------------------------------------------------

void* BSEventGetEventMemoryBlock(unsigned int size) {
    if (size > BS_EVENT_BLOCK_PAYLOAD) {
        DebugMsg("ERROR: event memory block of %u bytes asked for: a block holds %d\n", size,
                 BS_EVENT_BLOCK_PAYLOAD);
        return nullptr;
    }
    void* block = g_BSEventModule.blocks.GetFreeElement();
    if (!block) {
        DebugMsg("ERROR: event memory block refused: all %d blocks are in use\n", BS_EVENT_BLOCKS);
        return nullptr;
    }
    // Blocks are reused, so the payload is cleared to keep a previous event's data out of the new
    // one.
    std::memset(block, 0, BS_EVENT_BLOCK_PAYLOAD);
    // Zero means handed out but not yet held by anyone; queueing an event with the block raises it
    // to 1.
    bsevent::block_count(block) = 0;
    return block;
}

bool BSEventIsEventMemoryBlock(const void* p) {
    return p && g_BSEventModule.blocks.DoWeOwnThisMemory(p);
}

void BSEventIncrimentReferenceCount(void* block) {
    bsevent::take_block_reference(block);
}

void BSEventDecrimentReferenceCount(void* block) {
    if (!BSEventIsEventMemoryBlock(block)) return;
    s32& count = bsevent::block_count(block);
    // Stops a second release from freeing the same block twice.
    if (count == BS_EVENT_BLOCK_FREED) return;
    // A block that was never referenced goes from 0 to -1 and is freed as well.
    if (--count <= 0) {
        count = BS_EVENT_BLOCK_FREED;
        g_BSEventModule.blocks.FreeElement(block);
    }
}

// Frees a block that was handed out but that no event took: its count is still 0. Blocks held by a
// queued event have a positive count and are left alone.
void BSEventCheckMemBlockReferenceCount(void* block) {
    if (!BSEventIsEventMemoryBlock(block)) return;
    s32& count = bsevent::block_count(block);
    if (count <= 0 && count != BS_EVENT_BLOCK_FREED) {
        count = BS_EVENT_BLOCK_FREED;
        g_BSEventModule.blocks.FreeElement(block);
    }
}

// Zero can mean a block without holders or an address that is no block; a released block reports
// the freed mark.
s32 BSEventBlockReferenceCount(const void* block) {
    if (!BSEventIsEventMemoryBlock(block)) return 0;
    return bsevent::block_count(const_cast<void*>(block));
}

int BSEventBlocksInUse() {
    return g_BSEventModule.blocks.InUse();
}
