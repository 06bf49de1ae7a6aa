#pragma once
// Collision ids and the response table that decides which pairs of scene nodes are tested.
//
// Every scene node answers a collision id (`ISceneNode::GetCollisionId`): -1 means the node is never
// tested, otherwise 0 to 44. The table holds one byte per unordered pair of ids, the entry of ids i
// and j with i >= j at index i x (i + 1) / 2 + j (so 45 x 46 / 2 = 1035 bytes): 0 means the pair is
// never tested, 1, 2 or 3 that it is tested with the nodes' bounding volumes of type 0, 1 or 2
// (`ISceneNode::EVolumeType` = value - 1). A node whose id has a non-zero entry with some other id
// must answer a world bounding volume of that entry's type.
//
// The table is ordinary writable data that starts with the game's built-in responses: the
// multiplayer set-up and the bot manager change entries at level start (each level runs in a fresh
// start of the program, so nothing puts them back). Main thread.

#include "platform/types.h"

#include <array>

// A node's collision id. The named ids have a fixed use; the others are assigned by object and
// weapon definitions and scripts.
enum EClsnId : s32 {
    CLSN_NONE = -1,
    CLSN_WORLD = 0,              // the world object (level geometry)
    CLSN_SOLDIER = 2,            // soldiers (scripts switch a soldier between 2 and 13 or 25)
    CLSN_SCRIPT_BULLET = 4,      // bullets fired by script built-ins
    CLSN_PLAYER_HEARING = 8,     // the player's hearing volume
    CLSN_CAUGHT_GRENADE = 10,    // a grenade caught by a soldier
    CLSN_LEVEL_VOLUME = 12,      // collision volumes created from level data
    CLSN_PICKUP = 14,            // objects dropped as pickups
    CLSN_SPECIAL_THROWN = 18,    // special thrown objects
    CLSN_MOUNTED_GUN = 22,       // a mounted machine gun in use
    CLSN_HIERARCHY_ROOT = 23,    // root hierarchy objects (jointed props)
    CLSN_FACTORY_OBJECT = 26,    // objects made by the animated-object factory
    CLSN_MODE_BULLET = 30,       // the bullets of a weapon in one of its firing modes
    CLSN_PARTICIPANT_FIRST = 31, // 31 + 2k and 32 + 2k: the two ids of multiplayer participant k (0-6)
    CLSN_LAST = 44,
};
constexpr int COLLISION_ID_COUNT = CLSN_LAST + 1;
constexpr int COLLISION_TABLE_SIZE = COLLISION_ID_COUNT * (COLLISION_ID_COUNT + 1) / 2;

extern std::array<u8, COLLISION_TABLE_SIZE> g_theCollisionTable;

// Where the byte of ids `larger` >= `smaller` (both in 0..44) lies: the table is the lower triangle,
// row by row.
constexpr int CollisionTableIndex(int larger, int smaller) {
    return larger * (larger + 1) / 2 + smaller;
}

// The table byte of the pair (the order of a and b does not matter); null when either id is -1 or
// outside 0..44.
u8* CollisionTableEntry(EClsnId a, EClsnId b);
