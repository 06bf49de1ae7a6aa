// Weapon graphs and a bot's preferred fighting distances (placeholder of the bots' weapon rating).
#include "source/BOT/botweapon.h"

#include "source/object/soldierobject.h"

const SGraphPair ShotGun_IdealRange[2] = {{0.0f, 2.0f}, {1.0f, 12.0f}};
const SGraphPair SMG_IdealRange[2] = {{0.0f, 4.0f}, {1.0f, 30.0f}};
const SGraphPair Rifle_IdealRange[2] = {{0.0f, 30.0f}, {1.0f, 60.0f}};
const SGraphPair Sniper_IdealRange[2] = {{0.0f, 40.0f}, {1.0f, 80.0f}};

float CGraph::GetValue(float x) const {
    if (m_uCount == 0) return 0.0f;
    if (x < m_pPoints[0].x) return m_pPoints[0].y;
    for (unsigned i = 1; i < m_uCount; ++i) {
        const SGraphPair& a = m_pPoints[i - 1];
        const SGraphPair& b = m_pPoints[i];
        if (b.x > x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
    return m_pPoints[m_uCount - 1].y;
}

namespace botweapon {
// The slot record of the bot's current weapon, or null for a slot outside the four.
const CBotWeapon* CurrentSlot(const CBotObject& bot) {
    const int slot = bot.m_currentWeapon;
    return slot >= 0 && slot < 4 ? &bot.m_BotWeapons[slot] : nullptr;
}
} // namespace botweapon

float CBotObject::GetMinWeaponRange() {
    const CBotWeapon* weapon = botweapon::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(0.0f) : 0.0f;
}

float CBotObject::GetMaxWeaponRange() {
    const CBotWeapon* weapon = botweapon::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(1.0f) : 0.0f;
}
