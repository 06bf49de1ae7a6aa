#pragma once
// The system library's timer: `TIMERhz` (100) ticks a second, counted by a dedicated timer thread
// (operating-system priority 4) that a periodic alarm feeds with one message per tick. The alarm
// handler only posts the message; when the thread's 32-entry queue is full the tick is lost and the
// count runs slow.
//
// `TIMER_init` starts the timer once (later calls change nothing and return the rate) and registers
// `TIMER_restore` as an exit function. The tick count is written only by the timer thread and may
// be read from any console thread without a lock.

extern int TIMERhz;

int TIMER_init(int hz); // hz 0 means 100; returns TIMERhz
void TIMER_restore();
int TIMER_gettick();
int TIMER_getfrequency();
// Ticks since the previous call, from one reference point shared by all callers.
int TIMER_elapsedticks();
