// The bot object: construction, its AI and weapons' set-up, its name and its preferred ranges.
#include "source/BOT/botobject.h"

#include <cstdio>

int CBotObject::s_iLiveBots = 0;

CBotObject::CBotObject() {
    ++s_iLiveBots;
}

CBotObject::~CBotObject() {
    --s_iLiveBots;
}

void CBotObject::InitAI() {
    // The soldier's doodad makes the AI object for the bot as for any soldier.
    m_aiDoodad.Init(this);
    InitAI2();
    m_pCurrentEnemy = nullptr;
    m_iBotNumber = 0;
    for (int slot = 0; slot < BOT_WEAPON_SLOTS; ++slot)
        m_BotWeapons[slot].Init(GetWeapon(slot), &m_Character);
}

void CBotObject::SetName(const char* name) {
    if (name == m_szName) return;
    std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
}

namespace botobject {
// The slot record of the bot's current weapon, or null for a slot outside the four.
const CBotWeapon* CurrentSlot(const CBotObject& bot) {
    const int slot = bot.m_currentWeapon;
    return slot >= 0 && slot < BOT_WEAPON_SLOTS ? &bot.m_BotWeapons[slot] : nullptr;
}
} // namespace botobject

float CBotObject::GetMinWeaponRange() {
    const CBotWeapon* weapon = botobject::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(0.0f) : 0.0f;
}

float CBotObject::GetMaxWeaponRange() {
    const CBotWeapon* weapon = botobject::CurrentSlot(*this);
    return weapon ? weapon->m_IdealRangeGraph.GetValue(1.0f) : 0.0f;
}
