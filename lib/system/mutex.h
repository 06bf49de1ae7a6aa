#pragma once
// Mutexes of the system library: the operating system's blocking mutexes (recursive for their
// owner) in a caller-owned record. Any console thread may use them; never an interrupt handler.
// Destroying only marks the record (the operating system's mutex needs no tearing down); a
// destroyed mutex must not be locked again.

#include "platform/os/os.h"

struct MUTEX {
    u32 marker; // 0xDEADBEEF once destroyed; never read
    OSMutex mutex;
};

constexpr u32 MUTEX_DESTROYED = 0xDEADBEEFu;

int MUTEX_create(MUTEX* mutex);
void MUTEX_lock(MUTEX* mutex);
void MUTEX_unlock(MUTEX* mutex);
void MUTEX_destroy(MUTEX* mutex);
