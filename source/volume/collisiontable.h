#pragma once
// The collision response table as the start-up reaches it (placeholder of the collision layer):
// one response byte per unordered pair of collision ids, packed as a lower triangle indexed by
// smaller + larger x (larger + 1) / 2. Main thread.

#include "platform/types.h"

// Collision ids; -1 is "no collision". Ids go up to COLLISION_ID_COUNT - 1.
enum EClsnId : s32 { CLSN_NONE = -1 };
constexpr int COLLISION_ID_COUNT = 32;

// The pair's response byte; null when either id is -1 or outside the table.
unsigned char* CollisionTableEntry(EClsnId a, EClsnId b);
