// Signals of the system library.

#include "lib/system/signal.h"

// A filled slot means set: a send that finds it full is dropped, and the receive empties it again.
int SIGNAL_create(SIGNAL* signal) {
    signal->unused = 0;
    OSInitMessageQueue(&signal->queue, signal->slot, 1);
    return 1;
}

void SIGNAL_set(SIGNAL* signal) {
    OSSendMessage(&signal->queue, nullptr, OS_MESSAGE_NOBLOCK);
}

void SIGNAL_wait(SIGNAL* signal) {
    OSMessage message;
    OSReceiveMessage(&signal->queue, &message, OS_MESSAGE_BLOCK);
}
