// The active cheat switches.
#include "source/game_logic/cheats.h"

CShippingCheats g_cheats;
bool g_bIsRubberGrenadeCheatEnabled = false;

namespace {

// Profile bonus number (the bonus screen's entry less one) -> the switch it drives.
constexpr int kFlagOfBonus[CHEAT_BONUS_COUNT] = {
    CHEAT_ALL_REPLAY_ITEMS,   // every replay item counts as held
    CHEAT_UNLIMITED_AMMO,     // unlimited ammunition
    CHEAT_SOLDIER_ONE_HIT,    // every bullet hit on a soldier deals 1000 damage
    CHEAT_BULLET_SHIELD,      // bullet shield
    CHEAT_BOUNCING_GRENADES,  // thrown grenades bounce
    CHEAT_RANDOM_HELMETS,     // a character's attached mesh becomes a random static mesh of the level
    CHEAT_ALL_WEAPONS_SCOPED, // every weapon aims as a scoped one
    CHEAT_HEAD_SHOTS_ONLY,    // hits on a soldier outside the head do no damage
    CHEAT_INVISIBLE_SOLDIERS, // soldiers' bodies are not drawn
    CHEAT_EXPLOSIVE_DAMAGE,   // every hit on the player deals 1000 damage
    CHEAT_INVINCIBILITY,      // invincibility
    CHEAT_SLOW_MOTION_JUMP,   // a pad input starts slow motion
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
