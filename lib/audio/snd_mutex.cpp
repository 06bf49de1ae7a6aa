// The library's one recursive mutex and the replaceable lock functions.
#include "lib/audio/sndsys.h"

#include "platform/os/os.h"

namespace {

OSMutex s_mutex;
bool s_ready = false;

} // namespace

// Created on first use: the game's frame loop enters the critical section whether or not the
// library was started, and the lock must already exclude the driver thread then.
void SNDI_mutexalloc() {
    if (s_ready) return;
    OSInitMutex(&s_mutex);
    s_ready = true;
}

void SNDI_mutexlock() {
    SNDI_mutexalloc();
    OSLockMutex(&s_mutex);
}

void SNDI_mutexunlock() {
    if (s_ready) OSUnlockMutex(&s_mutex);
}

// The operating system's mutex needs no tearing down; it stays usable for the next start-up.
void SNDI_mutexfree() {}

namespace Snd {

void DefaultMutexLockFn() {
    SNDI_mutexlock();
}

void DefaultMutexUnlockFn() {
    SNDI_mutexunlock();
}

MutexFn gMutexLockFn = DefaultMutexLockFn;
MutexFn gMutexUnlockFn = DefaultMutexUnlockFn;

} // namespace Snd
