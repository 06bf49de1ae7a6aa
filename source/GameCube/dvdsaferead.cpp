// The blocking disc read (see dvdsaferead.h).
#include "source/GameCube/dvdsaferead.h"

s32 DVDSafeRead(DVDFileInfo* file, void* buffer, s32 length, s32 offset) {
    return DVDReadPrio(file, buffer, length, offset, 2);
}
