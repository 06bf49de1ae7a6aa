// The 100 Hz timer: a periodic alarm posts one message per tick to the timer thread, which counts.

#include "lib/system/timer.h"

#include "lib/system/real.h"
#include "lib/system/thread.h"
#include "lib/system/timer_private.h"

#include <cstdint>

// Keeps the tick counts in a thread of its own, so the interrupt handler only has to post and the
// client callbacks run outside interrupt context. Starting sets up the queue and thread first and
// arms the alarm last; stopping cancels the alarm, then queues a quit behind the ticks still
// waiting. The counts are not reset, so they carry on from their old values after a restart.
int TIMERhz = 0;

namespace systimer {

volatile int ticks = 0;
volatile int libticks = 0;
volatile int vblticks = 0;
TIMERCLIENT tmrsub[TIMER_CLIENTS] = {};
TIMERCLIENT vbltmrsub[TIMER_CLIENTS] = {};
OSThread TimerThread;
int TimesInited = 0;

} // namespace systimer

using namespace systimer;

namespace {

alignas(32) u8 TimerThreadStack[TIMER_STACK_SIZE];
OSMessageQueue TimerThreadMsgQ;
OSMessage TimerThreadMsgData[TIMER_QUEUE_LENGTH];
OSAlarm Alarm;
bool bIsTimerInited = false;
bool bIsAlarmInited = false;
bool bTimerThreadCreated = false;
int tickval = 0;

OSMessage toMessage(TIMERMSG m) {
    return reinterpret_cast<OSMessage>(static_cast<intptr_t>(m));
}

void* timerThreadMain(void*) {
    for (;;) {
        OSMessage message = nullptr;
        OSReceiveMessage(&TimerThreadMsgQ, &message, OS_MESSAGE_BLOCK);
        switch (static_cast<int>(reinterpret_cast<intptr_t>(message))) {
        case TIMERMSG_TICK:
            // Both counts advance before the clients run, so a client reads the new tick. A slow
            // client delays the next count, because the thread takes no message until all of them
            // return.
            ticks = ticks + 1;
            libticks = libticks + 1;
            for (TIMERCLIENT client : tmrsub)
                if (client != nullptr) client();
            break;
        case TIMERMSG_VBLTICK:
            vblticks = vblticks + 1;
            for (TIMERCLIENT client : vbltmrsub)
                if (client != nullptr) client();
            break;
        case TIMERMSG_QUIT:
            return nullptr;
        default:
            break;
        }
    }
}

// Interrupt context: post the tick and nothing else. A full queue drops it.
void timerAlarm(OSAlarm*, OSContext*) {
    OSSendMessage(&TimerThreadMsgQ, toMessage(TIMERMSG_TICK), OS_MESSAGE_NOBLOCK);
}

void ttInit() {
    if (TimesInited == 0) {
        // A thread released before may still be on its way out: its record and stack are reused.
        while (bTimerThreadCreated && !OSIsThreadTerminated(&TimerThread))
            THREAD_yield(1);
        OSInitMessageQueue(&TimerThreadMsgQ, TimerThreadMsgData, TIMER_QUEUE_LENGTH);
        if (OSCreateThread(&TimerThread, timerThreadMain, nullptr, TimerThreadStack + TIMER_STACK_SIZE,
                           TIMER_STACK_SIZE, TIMER_THREAD_PRIORITY, OS_THREAD_ATTR_DETACH)) {
            bTimerThreadCreated = true;
            OSResumeThread(&TimerThread);
        } else {
            // With the flag clear, ttKill posts no quit to a queue nobody reads, and the next
            // ttInit does not wait for a thread that never started.
            bTimerThreadCreated = false;
            OSReport("TIMER_init: the timer thread could not be created\n");
        }
    }
    TimesInited++;
}

void ttKill() {
    if (TimesInited <= 0) return;
    // Only the last release ends the thread. The blocking send waits for room in a full queue, so
    // the quit is not dropped as a tick would be.
    if (--TimesInited == 0 && bTimerThreadCreated)
        OSSendMessage(&TimerThreadMsgQ, toMessage(TIMERMSG_QUIT), OS_MESSAGE_BLOCK);
}

} // namespace

int TIMER_init(int hz) {
    if (!bIsTimerInited) {
        // Only a positive rate makes a period; 0 (and anything below) asks for the default.
        if (hz <= 0) hz = 100;
        TIMERhz = hz;
        // Clock units per tick, cut to a whole number; a rate above the clock gives 0, which is
        // raised to 1.
        OSTime period =
            static_cast<OSTime>(static_cast<float>(OS_TIMER_CLOCK) * (1.0f / static_cast<float>(hz)));
        if (period < 1) period = 1;
        ttInit();
        if (!bIsAlarmInited) {
            OSCreateAlarm(&Alarm);
            bIsAlarmInited = true;
        }
        OSSetPeriodicAlarm(&Alarm, OSGetTime(), period, timerAlarm);
        bIsTimerInited = true;
        REAL_addexit(TIMER_restore);
    }
    return TIMERhz;
}

void TIMER_restore() {
    if (!bIsTimerInited) return;
    bIsTimerInited = false;
    OSCancelAlarm(&Alarm);
    ttKill();
}

int TIMER_gettick() {
    return ticks;
}

int TIMER_getfrequency() {
    return TIMERhz;
}

int TIMER_elapsedticks() {
    // The count is read once, so a tick arriving during the call falls into the next interval:
    // with tickval 40 and ticks 47 it returns 7 and the next call measures from 47.
    int now = ticks;
    int elapsed = now - tickval;
    tickval = now;
    return elapsed;
}
