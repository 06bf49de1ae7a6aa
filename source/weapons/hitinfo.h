#pragma once
// The hit record: the 32-byte event data block that damage events carry to the struck object's
// script (event 40, a bullet or a blast hit; event 178, a close blast). Taken from the script event
// memory (`BSEventGetEventMemoryBlock(32)`); the script reads it by word, so the layout is fixed.

#include "platform/types.h"

#include <cstddef>

constexpr unsigned short BS_EVENT_HIT = 40;
constexpr unsigned short BS_EVENT_CLOSE_BLAST = 178;

// The script's bullet types that damage code names (the rest are numbers the bullet tables give).
enum EScriptBulletType : s32 {
    SCRIPT_BULLET_GRENADE = 3,
    SCRIPT_BULLET_BLAST = 5, // what a blast reports to objects that take hits rather than blasts
    SCRIPT_BULLET_ROCKET = 21,
    SCRIPT_BULLET_THROWN = 24,
    SCRIPT_BULLET_MELEE = 25,
};

// Where the hit came from, as the struck object sees it.
enum EHitDirection : s32 {
    HIT_DIRECTION_FRONT = 0,
    HIT_DIRECTION_BEHIND = 1,
    HIT_DIRECTION_LEFT = 2,
    HIT_DIRECTION_RIGHT = 3,
};

struct BS_STRUCT_HitByBulletInfo_struct {
    u32 firer; // address word of the script object of the one who caused the hit; 0 for none
    f32 damage;
    s32 direction;  // EHitDirection
    s32 bulletType; // the script bullet type
    s32 hitLocation;
    s32 hitNumber; // the hit's number within a burst
    u32 unwritten[2];
};
static_assert(sizeof(BS_STRUCT_HitByBulletInfo_struct) == 32);
static_assert(offsetof(BS_STRUCT_HitByBulletInfo_struct, damage) == 4);
static_assert(offsetof(BS_STRUCT_HitByBulletInfo_struct, hitNumber) == 20);
