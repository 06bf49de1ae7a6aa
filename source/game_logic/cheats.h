#pragma once
// The active cheat switches (`g_cheats`): one 32-bit word per switch, read during play by the code
// each one changes, set from the profile's earned and switched-on bonuses by
// `CGameSettings::InitCheatsFromOptions`, toggled by the pause menu's cheat codes and the front
// end's bonus screen. A profile reset clears them all. Main thread.
//
// Twelve switches belong to the twelve bonuses 0-11 of the profile masks, through one fixed table
// (`CShippingCheats::FlagOfBonus`) that the settings and the bonus screen share; the thirteenth is
// the huge-arms switch of `ActivateCheatNamed_HugeArms`, the fourteenth word a float a reset sets
// to 0.0.

#include "platform/types.h"

// Switch indices, by what they change.
enum ECheatFlag {
    CHEAT_INVINCIBILITY = 0,
    CHEAT_UNLIMITED_AMMO = 1,
    CHEAT_BOUNCING_GRENADES = 2,
    CHEAT_EXPLOSIVE_DAMAGE = 3,
    CHEAT_SOLDIER_ONE_HIT = 4,
    CHEAT_BULLET_SHIELD = 5,
    CHEAT_HEAD_SHOTS_ONLY = 6,
    CHEAT_INVISIBLE_SOLDIERS = 7,
    CHEAT_RANDOM_HELMETS = 8,
    CHEAT_ALL_WEAPONS_SCOPED = 9,
    CHEAT_SLOW_MOTION_JUMP = 10,
    CHEAT_ALL_REPLAY_ITEMS = 11,
    CHEAT_HUGE_ARMS = 12,
    CHEAT_FLAG_COUNT = 13, // the switches; the fourteenth word is the float
};

constexpr int CHEAT_BONUS_COUNT = 12; // bonuses 0-11 of the profile drive switches

class CShippingCheats {
public:
    CShippingCheats() { Reset(); }

    // Clears all fourteen words.
    void Reset();

    // A switch by index; false (and no change) outside 0-12.
    bool IsOn(int flag) const;
    void Set(int flag, bool on);
    bool Toggle(int flag); // the new state

    // The switch that profile bonus `bonus` (0-11) drives; -1 for any other number.
    static int FlagOfBonus(int bonus);

    s32 m_flags[CHEAT_FLAG_COUNT];
    f32 m_fValue;
};
static_assert(sizeof(CShippingCheats) == 14 * 4);

extern CShippingCheats g_cheats;

// The rubber-grenade switch (a developer cheat outside the bonus table): thrown grenades bounce
// without friction or loss, like the bouncing-grenades switch.
extern bool g_bIsRubberGrenadeCheatEnabled;
