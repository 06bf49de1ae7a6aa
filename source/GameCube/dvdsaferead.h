#pragma once
// The blocking disc read that the start-up, the loading of program modules and loading pictures,
// the configuration file and the restart use. It returns only after a clean read: first it waits
// until the drive is ready (a problem shows its message, see discchecks.h); then it starts an
// asynchronous read at priority 2 and, while the read is busy, serves console-reset requests and
// checks the drive. A read during which a message appeared is cancelled and started again once
// the drive is ready (and the message cleared). Returns `length`, or a negative DVD_RESULT_ when the
// drive refused the request itself (a bad file record, buffer or length) or the read failed for
// good. Main thread (a console thread).

#include "platform/dvd/dvd.h"

s32 DVDSafeRead(DVDFileInfo* file, void* buffer, s32 length, s32 offset);
