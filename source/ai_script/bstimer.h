#pragma once
// Script timers: an event delivered to a script object after a delay of whole ticks.
//
// Callers. The timer built-ins, the schedules and game code (near misses, hearing) register timers;
// destroying a script object removes its timers; the script update advances the clock once a frame
// (by at most 6 ticks) after the events, messages and schedules. A timer that falls due is handed to
// `BSObjectTriggerEvent` as a queued event and runs through the event queue on a later frame, so no
// script code runs inside the timer walk. Main thread only.
//
// The wheel. 120 slots indexed by the due tick modulo 120, 256 records. The clock is a float of
// ticks from 0.0 at each start of the scripting system; a timer registered with delay d falls due at
// the whole tick trunc(clock + d) and fires in the update whose clock passes that tick (delay 0
// names a tick already passed, so it fires one lap, 120 ticks, later). A timer may hold a reference
// on an event memory block (bsevent.h), released when it fires or is removed.
//
// Refusals. A registration for a destroyed object is dropped; one past the 256 records or whose due
// tick would be negative is refused with a debug line. Either way its block is treated as if the
// timer had taken and given back its reference (a fresh block is freed) and the wheel is untouched.

#include "platform/types.h"

class BSObject;

constexpr int BS_TIMER_SLOTS = 120;
constexpr int BS_TIMER_RECORDS = 256;

// What a new registration does to the pending timers of the same target and event id.
enum ETimerReplaceMethod : int {
    TIMER_REPLACE_ALL = 0,   // they are removed
    TIMER_KEEP_EARLIEST = 1, // later ones are removed; with one due at or before the new one, the new
                             // one is dropped (releasing one reference on its data block)
    TIMER_ADD_ANOTHER = 2,   // the new one is added beside them (and any other value)
};

// One pending timer (24 bytes, 32-bit words).
struct BSTimerEvent_struct {
    s32 m_iDueTick;
    u16 m_uEventID;
    u16 m_unused6;
    ptr32<BSObject> m_pTarget;
    u32 m_uData;
    s32 m_bOwnsBlock;                   // 1: the timer holds a reference on the event memory block in m_uData
    ptr32<BSTimerEvent_struct> m_pNext; // in its slot
};
static_assert(sizeof(BSTimerEvent_struct) == 24);

int BSTimerGetMemoryRequirements();
// Empties the wheel, chains the records free in address order, sets the clock to 0.0.
void BSInitTimer();
// Forgets the wheel, the records and the free list.
void BSEndTimer();

// Advances the clock by `ticks` and fires, tick by tick, the timers of every whole tick passed
// (a timer due on a later lap of its slot stays).
void BSUpdateTimer(float ticks);
void BSRegisterTimerEvent(int delay, unsigned short eventId, BSObject* target, void* data,
                          ETimerReplaceMethod method);
// Removes every pending timer of the pair.
void BSCancelTimerEvent(unsigned short eventId, BSObject* target);
// Removes every pending timer of the object.
void BSUnregisterTimerEvents(BSObject* target);

// The clock, its slot and the pending timers (tests and the schedules' callers).
float BSTimerCurrentTime();
int BSTimerPending();

// Internal steps.
BSTimerEvent_struct* BSGetFreeTimerEvent();
void BSTimerRemoveTimerEvent(BSTimerEvent_struct* timer, ptr32<BSTimerEvent_struct>* link);
void BSTimerRemoveDuplicateTimerInstances(BSObject* target, unsigned short eventId, int);
// Removes the pair's timers due after `dueTick`; true when none is due at or before it.
bool BSTimerRemoveLatterTimerInstances(BSObject* target, unsigned short eventId, int dueTick);
void BSTimerRemoveTimerInstances(BSObject* target);

extern int g_LastHashIndex;
extern float g_CurrentTime;
