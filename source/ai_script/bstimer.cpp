// Script timers: the wheel of 120 slots, registration with its replace methods, the searches and
// the per-frame update.
#include "source/ai_script/bstimer.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/system/debugmsg.h"

#include <cmath>

// Keeps delayed script events on a wheel of linked lists and sends each to its object once its
// tick has come. Registration turns a delay into an absolute due tick, settles existing timers for
// the same object and event, and appends a record to the slot given by the due tick modulo the
// wheel size. The update advances the clock, steps the wheel once per whole tick passed and fires
// what is due there. Records move between one free list and the slots, and a timer may hold a
// reference on its event data block until it is removed. The start-up must have succeeded first;
// without the table, registration, removal and update do nothing.
int g_LastHashIndex = 0;
float g_CurrentTime = 0.0f;

namespace bstimer {
namespace {

// A singly linked list, appended at the tail; both pointers are null when it is empty.
struct Slot {
    ptr32<BSTimerEvent_struct> head;
    ptr32<BSTimerEvent_struct> tail;
};
static_assert(sizeof(Slot) == 8);

Slot* g_pTimerHashTable = nullptr;
BSTimerEvent_struct* g_pTimerEventArray = nullptr;
BSTimerEvent_struct* g_pFreeTimerEventHead = nullptr;
u8* g_pBSTimerMemory = nullptr;
int g_pBSTimerMemoryOffset = 0;
// Records currently off the free list, including due ones that an update has detached but not yet
// fired.
int s_pending = 0;

void* data_pointer(u32 word) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

// A timer that would take a reference on `data` and then give it back: a fresh block is freed, a
// block someone else holds keeps its count.
void give_back_unused_reference(void* data) {
    BSEventCheckMemBlockReferenceCount(data);
}

// Removes, from every slot (121 visits from the one after the last tick passed), the timers for
// which `matches` holds, keeping the others in order and each slot's tail on its last timer.
template <typename Match> void remove_matching(Match matches) {
    if (!g_pTimerHashTable) return;
    for (int visit = 0; visit <= BS_TIMER_SLOTS; visit++) {
        Slot& slot = g_pTimerHashTable[(g_LastHashIndex + 1 + visit) % BS_TIMER_SLOTS];
        BSTimerEvent_struct* last = nullptr;
        // Walking by the address of the link lets a record be cut out without knowing its
        // predecessor, the head included.
        ptr32<BSTimerEvent_struct>* link = &slot.head;
        while (BSTimerEvent_struct* t = *link) {
            if (matches(t)) {
                // The removal stores the successor in `*link`, so `link` must not advance here.
                BSTimerRemoveTimerEvent(t, link);
            } else {
                last = t;
                link = &t->m_pNext;
            }
        }
        slot.tail = last;
    }
}

} // namespace
} // namespace bstimer

using namespace bstimer;

int BSTimerGetMemoryRequirements() {
    return BS_TIMER_SLOTS * static_cast<int>(sizeof(Slot)) +
           BS_TIMER_RECORDS * static_cast<int>(sizeof(BSTimerEvent_struct));
}

void BSInitTimer() {
    // Clearing first leaves the table null if the allocation fails.
    BSEndTimer();
    int bytes = BSTimerGetMemoryRequirements();
    g_pBSTimerMemory = static_cast<u8*>(BSUtilGetMemory(bytes, 16));
    if (!g_pBSTimerMemory) {
        DebugMsg("ERROR: no script memory for the timers\n");
        return;
    }
    g_pBSTimerMemoryOffset = bytes;
    g_pTimerHashTable = reinterpret_cast<Slot*>(g_pBSTimerMemory);
    for (int i = 0; i < BS_TIMER_SLOTS; i++)
        g_pTimerHashTable[i] = Slot{};
    g_pTimerEventArray =
        reinterpret_cast<BSTimerEvent_struct*>(g_pBSTimerMemory + BS_TIMER_SLOTS * sizeof(Slot));
    for (int i = 0; i < BS_TIMER_RECORDS; i++) {
        g_pTimerEventArray[i] = BSTimerEvent_struct{};
        g_pTimerEventArray[i].m_pNext = i + 1 < BS_TIMER_RECORDS ? &g_pTimerEventArray[i + 1] : nullptr;
    }
    g_pFreeTimerEventHead = g_pTimerEventArray;
}

// The clock and the slot index return to 0 together, which keeps the index equal to the whole tick
// modulo 120.
void BSEndTimer() {
    g_pTimerHashTable = nullptr;
    g_pTimerEventArray = nullptr;
    g_pFreeTimerEventHead = nullptr;
    g_pBSTimerMemory = nullptr;
    g_pBSTimerMemoryOffset = 0;
    g_LastHashIndex = 0;
    g_CurrentTime = 0.0f;
    s_pending = 0;
}

float BSTimerCurrentTime() {
    return g_CurrentTime;
}

int BSTimerPending() {
    return s_pending;
}

BSTimerEvent_struct* BSGetFreeTimerEvent() {
    BSTimerEvent_struct* t = g_pFreeTimerEventHead;
    if (t) {
        g_pFreeTimerEventHead = t->m_pNext;
        t->m_pNext = nullptr;
        s_pending++;
    }
    return t;
}

// `link` must be the pointer that currently leads to `timer`. A slot's tail is not touched here,
// so the caller has to set it again.
void BSTimerRemoveTimerEvent(BSTimerEvent_struct* timer, ptr32<BSTimerEvent_struct>* link) {
    *link = timer->m_pNext;
    if (timer->m_bOwnsBlock) BSEventDecrimentReferenceCount(data_pointer(timer->m_uData));
    timer->m_bOwnsBlock = 0;
    timer->m_pNext = g_pFreeTimerEventHead;
    g_pFreeTimerEventHead = timer;
    s_pending--;
}

void BSTimerRemoveDuplicateTimerInstances(BSObject* target, unsigned short eventId, int) {
    remove_matching(
        [&](const BSTimerEvent_struct* t) { return t->m_pTarget == target && t->m_uEventID == eventId; });
}

// Returns true when no timer of the pair is due at or before `dueTick`. With timers due at 100 and
// 140 and a new one at 120, the 140 is removed, the 100 stays and the result is false.
bool BSTimerRemoveLatterTimerInstances(BSObject* target, unsigned short eventId, int dueTick) {
    bool earlier = false;
    remove_matching([&](const BSTimerEvent_struct* t) {
        if (t->m_pTarget != target || t->m_uEventID != eventId) return false;
        // An equal tick counts as earlier, so a duplicate for the same tick is not added.
        if (t->m_iDueTick <= dueTick) {
            earlier = true;
            return false;
        }
        return true;
    });
    return !earlier;
}

void BSTimerRemoveTimerInstances(BSObject* target) {
    remove_matching([&](const BSTimerEvent_struct* t) { return t->m_pTarget == target; });
}

void BSCancelTimerEvent(unsigned short eventId, BSObject* target) {
    BSTimerRemoveDuplicateTimerInstances(target, eventId, 0);
}

void BSUnregisterTimerEvents(BSObject* target) {
    BSTimerRemoveTimerInstances(target);
}

void BSRegisterTimerEvent(int delay, unsigned short eventId, BSObject* target, void* data,
                          ETimerReplaceMethod method) {
    if (!g_pTimerHashTable || !target) {
        give_back_unused_reference(data);
        return;
    }
    // The fraction is dropped: time 10.75 plus delay 5 gives tick 15.
    double due = std::trunc(static_cast<double>(g_CurrentTime + static_cast<float>(delay)));
    // Checked before the conversion to int, which is undefined out of range; a negative tick would
    // also index before the table.
    if (due < 0.0 || due > 2147483647.0) {
        DebugMsg("ERROR: script timer for event %u refused: delay %d gives due tick %.0f\n", eventId, delay,
                 due);
        give_back_unused_reference(data);
        return;
    }
    int dueTick = static_cast<int>(due);
    if (method == TIMER_KEEP_EARLIEST && !BSTimerRemoveLatterTimerInstances(target, eventId, dueTick)) {
        // An earlier timer of the pair stands; the new one gives up one reference on its block.
        BSEventDecrimentReferenceCount(data);
        return;
    }
    // The replace-all removal comes after this test, so a registration refused here leaves the old
    // timers standing.
    if (!g_pFreeTimerEventHead) {
        DebugMsg("ERROR: script timer for event %u refused: all %d timers are pending\n", eventId,
                 BS_TIMER_RECORDS);
        give_back_unused_reference(data);
        return;
    }
    if (method == TIMER_REPLACE_ALL) BSTimerRemoveDuplicateTimerInstances(target, eventId, 0);
    if (target->m_iUniqueID == -1) {
        give_back_unused_reference(data);
        return;
    }
    bool owns = false;
    // Other data is passed on uncounted; the flag makes the later release match what was taken
    // here.
    if (BSEventIsEventMemoryBlock(data) && BSEventBlockReferenceCount(data) != BS_EVENT_BLOCK_FREED) {
        BSEventIncrimentReferenceCount(data);
        owns = true;
    }
    // Cannot be null: the free list was tested above, and removals since then only add to it.
    BSTimerEvent_struct* t = BSGetFreeTimerEvent();
    t->m_iDueTick = dueTick;
    t->m_uEventID = eventId;
    t->m_pTarget = target;
    t->m_uData = ptr32<void>(data).word();
    t->m_bOwnsBlock = owns ? 1 : 0;
    t->m_pNext = nullptr;
    // Due tick 250 goes to slot 10, shared with ticks 10 and 130.
    Slot& slot = g_pTimerHashTable[dueTick % BS_TIMER_SLOTS];
    if (slot.tail)
        slot.tail->m_pNext = t;
    else
        slot.head = t;
    slot.tail = t;
}

void BSUpdateTimer(float ticks) {
    if (!g_pTimerHashTable) return;
    float old = g_CurrentTime;
    // Advanced before firing, so a timer registered by a handler counts its delay from the new
    // time.
    g_CurrentTime = old + ticks;
    // Going from 9.5 to 10.5 visits one slot, for tick 10; going from 9.2 to 9.7 visits none.
    double from = std::trunc(static_cast<double>(old)), to = std::trunc(static_cast<double>(g_CurrentTime));
    for (double k = from + 1.0; k <= to; k += 1.0) {
        g_LastHashIndex = (g_LastHashIndex + 1) % BS_TIMER_SLOTS;
        Slot& slot = g_pTimerHashTable[g_LastHashIndex];
        // The due timers leave the slot first, in order, so that nothing the firing does (a hook of
        // the event entry point) can change the walk.
        BSTimerEvent_struct* dueHead = nullptr;
        BSTimerEvent_struct* dueTail = nullptr;
        BSTimerEvent_struct* last = nullptr;
        ptr32<BSTimerEvent_struct>* link = &slot.head;
        while (BSTimerEvent_struct* t = *link) {
            // The slot also holds timers of later turns: one due at 250 is passed over at tick
            // 130.
            if (static_cast<float>(t->m_iDueTick) > g_CurrentTime) {
                last = t;
                link = &t->m_pNext;
                continue;
            }
            *link = t->m_pNext;
            t->m_pNext = nullptr;
            if (dueTail)
                dueTail->m_pNext = t;
            else
                dueHead = t;
            dueTail = t;
        }
        slot.tail = last;
        while (BSTimerEvent_struct* t = dueHead) {
            // Read before the removal below, which reuses `m_pNext` for the free list.
            dueHead = t->m_pNext;
            // The record is released only afterwards, so the timer's reference on the block lasts
            // through the call and a new registration cannot be given this record.
            BSObjectTriggerEvent(t->m_pTarget, t->m_uEventID, data_pointer(t->m_uData), nullptr, false);
            // The timer is in no slot any more, so the removal gets a local link to write to.
            ptr32<BSTimerEvent_struct> detached = t;
            BSTimerRemoveTimerEvent(t, &detached);
        }
    }
}
