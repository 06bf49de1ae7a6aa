#pragma once
// Checks and in-place access for loaders that read a level contents record's fields by index and
// rewrite some of them (effect kinds: decals, glares). The record is the loaded table's (see
// levelfile.h); main thread, during or after the level load.

#include "platform/types.h"

struct LevelFileContentsStruct_;

// The first of fields 0 to `count` - 1 that the record lacks or that holds no value; -1 when each
// holds one.
int TLT_FirstFieldWithoutValue(const LevelFileContentsStruct_* record, int count);
// The address of field `field`'s first value, for a loader that rewrites the record in place; null
// when the record lacks the field or the field holds no value.
u32* TLT_GetFieldValueAddress(LevelFileContentsStruct_* record, int field);
