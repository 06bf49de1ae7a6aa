// Mutexes of the system library.

#include "lib/system/mutex.h"

// Wraps the operating system's mutex calls; create must run before the first lock, and always
// returns 1.
int MUTEX_create(MUTEX* mutex) {
    mutex->marker = 0;
    OSInitMutex(&mutex->mutex);
    return 1;
}

void MUTEX_lock(MUTEX* mutex) {
    OSLockMutex(&mutex->mutex);
}

void MUTEX_unlock(MUTEX* mutex) {
    OSUnlockMutex(&mutex->mutex);
}

void MUTEX_destroy(MUTEX* mutex) {
    mutex->marker = MUTEX_DESTROYED;
}
