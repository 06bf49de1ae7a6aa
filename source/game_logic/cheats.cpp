// The active cheat switches.
#include "source/game_logic/cheats.h"

CShippingCheats g_cheats;
bool g_bIsRubberGrenadeCheatEnabled = false;

namespace {

// Profile bonus number -> switch. Bonus 0 makes every replay item count as held and bonus 10 is
// invincibility; the others follow their switch numbers.
constexpr int kFlagOfBonus[CHEAT_BONUS_COUNT] = {
    CHEAT_ALL_REPLAY_ITEMS, CHEAT_UNLIMITED_AMMO,     CHEAT_BOUNCING_GRENADES, CHEAT_EXPLOSIVE_DAMAGE,
    CHEAT_SOLDIER_ONE_HIT,  CHEAT_BULLET_SHIELD,      CHEAT_HEAD_SHOTS_ONLY,   CHEAT_INVISIBLE_SOLDIERS,
    CHEAT_RANDOM_HELMETS,   CHEAT_ALL_WEAPONS_SCOPED, CHEAT_INVINCIBILITY,     CHEAT_SLOW_MOTION_JUMP,
};

bool ValidFlag(int flag) {
    return flag >= 0 && flag < CHEAT_FLAG_COUNT;
}

} // namespace

void CShippingCheats::Reset() {
    for (s32& flag : m_flags)
        flag = 0;
    m_fValue = 0.0f;
}

bool CShippingCheats::IsOn(int flag) const {
    return ValidFlag(flag) && m_flags[flag] != 0;
}

void CShippingCheats::Set(int flag, bool on) {
    if (ValidFlag(flag)) m_flags[flag] = on ? 1 : 0;
}

bool CShippingCheats::Toggle(int flag) {
    if (!ValidFlag(flag)) return false;
    m_flags[flag] = m_flags[flag] ? 0 : 1;
    return m_flags[flag] != 0;
}

int CShippingCheats::FlagOfBonus(int bonus) {
    return (bonus >= 0 && bonus < CHEAT_BONUS_COUNT) ? kFlagOfBonus[bonus] : -1;
}
