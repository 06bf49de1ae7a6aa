#pragma once
// The blocking disc read that the start-up, the loading of program modules and the configuration
// file use. Main thread (a console thread); it blocks until the read has ended.
//
// For now this is a direct blocking read (DVDReadPrio at priority 2): it returns the length read,
// or a negative DVD_RESULT_ when the drive refused or failed the read. The disc-drive checks that
// hold the game with a message until a disc error clears, and repeat the read, come with the
// disc-drive check code; callers already treat anything but the full length as a failed read.

#include "platform/dvd/dvd.h"

s32 DVDSafeRead(DVDFileInfo* file, void* buffer, s32 length, s32 offset);
