#pragma once
// Signals of the system library: an event that is either set or clear, made of a one-slot message
// queue in a caller-owned record. `SIGNAL_set` never blocks and may be called from an interrupt
// handler (an alarm); a second set before a wait is dropped. `SIGNAL_wait` blocks a console thread
// until the signal is set and clears it.

#include "platform/os/os.h"

struct SIGNAL {
    u32 unused;
    OSMessageQueue queue;
    OSMessage slot[1];
};

int SIGNAL_create(SIGNAL* signal);
void SIGNAL_set(SIGNAL* signal);
void SIGNAL_wait(SIGNAL* signal);
