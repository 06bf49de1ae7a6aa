#pragma once
// Inside the timer: the counters the synchronous tasks run on, and the timer thread (tests hold it
// to fill its queue). Only lib/system and its tests include this header.

#include "platform/os/os.h"

namespace systimer {

enum TIMERMSG : int { TIMERMSG_TICK = 0, TIMERMSG_VBLTICK = 1, TIMERMSG_QUIT = 2 };

constexpr int TIMER_CLIENTS = 8;
constexpr int TIMER_QUEUE_LENGTH = 32;
constexpr int TIMER_STACK_SIZE = 4096;
constexpr OSPriority TIMER_THREAD_PRIORITY = 4;

typedef void (*TIMERCLIENT)();

extern volatile int ticks;    // advanced once per tick
extern volatile int libticks; // the synchronous tasks' clock, advanced with `ticks`
extern volatile int vblticks;
extern TIMERCLIENT tmrsub[TIMER_CLIENTS];    // called on every tick, slot 0 first
extern TIMERCLIENT vbltmrsub[TIMER_CLIENTS]; // called on every retrace tick
extern OSThread TimerThread;
extern int TimesInited;

} // namespace systimer
