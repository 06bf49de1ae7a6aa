#pragma once
// Threads of the system library: a small face over the console operating system's threads.
//
// Callers are console threads only (the game's main thread, the background job thread, the
// memory-card thread). `THREAD_init` must run on the main thread before anything asks for thread 0.
//
// Handles are the operating system's thread records, owned by whoever creates the thread. Two
// handle values are special in every call that takes one: `THREAD_MAIN` (null) is the thread that
// called `THREAD_init`, `THREAD_CURRENT` (the address -1) is the calling thread.
//
// Priorities are the library's, 3 (highest) to -3 (lowest), mapped onto the operating system's 0
// to 31; any other value sets the operating system's 16 (the main thread's).
//
// Sleeping (`THREAD_yield*`) counts time-base ticks (bus clock / 4), not timer ticks; 0 only gives
// the processor to another ready thread of the same priority.

#include "platform/os/os.h"

#include <cstdint>

typedef OSThread THREAD;
typedef void* (*THREAD_FUNC)(void* param);

#define THREAD_MAIN (static_cast<THREAD*>(nullptr))
#define THREAD_CURRENT (reinterpret_cast<THREAD*>(static_cast<intptr_t>(-1)))

void THREAD_init();
void THREAD_restore();

// Creates a detached thread running function(param) on [stack, stack + stackSize) and starts it.
// Returns 0 when the operating system refused the thread (it is then not started).
int THREAD_createparam(THREAD* thread, THREAD_FUNC function, void* param, void* stack, int stackSize,
                       int priority);
int THREAD_create(THREAD* thread, THREAD_FUNC function, void* stack, int stackSize, int priority);

// Cancels a thread that has not ended; the main thread is never cancelled.
void THREAD_destroy(THREAD* thread);

void THREAD_yield(int milliseconds);
void THREAD_yieldticks(int timeBaseTicks);
void THREAD_yield64(long long timeBaseTicks);

bool THREAD_iscurrent(THREAD* thread);
int THREAD_getpriority(THREAD* thread);
int THREAD_setpriority(THREAD* thread, int priority);
bool THREAD_testexit(THREAD* thread);
int THREAD_waitexit(THREAD* thread); // polls every 10 ms until the thread has ended
[[noreturn]] void THREAD_exit();

// Library priority <-> operating-system priority.
OSPriority THREAD_ospriority(int priority);
int THREAD_libpriority(OSPriority osPriority);

// Records the processor clock and name and returns the clock (Hz).
int CPU_detect();
