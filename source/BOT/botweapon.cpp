// Weapon rating graphs, the per-slot rating and the bot character.
#include "source/BOT/botweapon.h"

#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"

// Rates weapon slots by reading small point tables through CGraph. CBotWeapon::Init picks a slot's
// tables and preference by weapon kind, and RateWeapon then multiplies range factor, ammunition
// factor and preference. Init leaves the slot disabled, so m_bEnabled must be set afterwards
// before a rating other than -1 comes out.
const SGraphPair ShotGun_RangeData[2] = {{6.0f, 2.0f}, {35.0f, 0.0f}};
const SGraphPair SMG_RangeData[3] = {{0.0f, 1.0f}, {30.0f, 1.0f}, {60.0f, 0.25f}};
const SGraphPair Rifle_RangeData[2] = {{10.0f, 0.25f}, {50.0f, 1.5f}};
const SGraphPair Sniper_RangeData[2] = {{10.0f, 0.1f}, {70.0f, 2.0f}};
const SGraphPair Pistol_RangeData[2] = {{0.0f, 0.6f}, {50.0f, 0.1f}};
// Zero up to distance 10, so the whole product is 0 there, whatever the ammunition or preference.
const SGraphPair Bazooka_RangeData[3] = {{10.0f, 0.0f}, {35.0f, 1.5f}, {60.0f, 1.0f}};
const SGraphPair Ammo_Data[3] = {{0.0f, 0.0f}, {1.0f, 0.75f}, {2.0f, 1.0f}};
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
        // The first point beyond x closes the segment, so a.x <= x < b.x and the divisor is
        // positive. SMG_RangeData at 45 gives 1 + (0.25 - 1) * 15 / 30 = 0.625.
        if (b.x > x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
    // Reached at or past the last point, and also for a NaN x, which fails every comparison above.
    return m_pPoints[m_uCount - 1].y;
}

void CBotCharacter::Init() {
    for (float& preference : m_fPreference)
        preference = 1.0f;
    m_fIdealRangeFraction = 0.5f;
}

float* CBotCharacter::Attribute(int i) {
    // The order here is the index callers use, so it must match the record order and not merely
    // the set of members.
    static float CBotCharacter::*const kAttributes[NUM_ATTRIBUTES] = {
        &CBotCharacter::m_fAimSkill,      &CBotCharacter::m_fAggression,     &CBotCharacter::m_fCourage,
        &CBotCharacter::m_fPatience,      &CBotCharacter::m_fTeamwork,       &CBotCharacter::m_fGrenadeUse,
        &CBotCharacter::m_fJumpTendency,  &CBotCharacter::m_fCrouchTendency, &CBotCharacter::m_fBurstFactor,
        &CBotCharacter::m_fStrafeFactor};
    return i >= 0 && i < NUM_ATTRIBUTES ? &(this->*kAttributes[i]) : nullptr;
}

namespace botweapon {

struct SKindGraphs {
    const SGraphPair* range;
    unsigned rangeCount;
    // No count is kept: Init passes 2 for every ideal-range table, so a longer table would need
    // its own count.
    const SGraphPair* ideal;
    CBotCharacter::EPreference preference;
};

SKindGraphs GraphsOf(const CWeapon* weapon) {
    const int kind = weapon ? weapon->m_weaponKind : 0;
    switch (kind) {
    case BOT_WEAPON_PISTOL: return {Pistol_RangeData, 2, SMG_IdealRange, CBotCharacter::PREF_PISTOL};
    case BOT_WEAPON_RIFLE:
    case BOT_WEAPON_RIFLE_2: {
        // A null weapon has kind 0 and goes to default, so weapon is set here. Without properties,
        // -1 matches neither shell type and the weapon rates as a rifle.
        const int bullet = weapon->m_pProperties ? weapon->m_pProperties->bulletType : -1;
        if (bullet == BOT_SHOTGUN_BULLET_A || bullet == BOT_SHOTGUN_BULLET_B)
            return {ShotGun_RangeData, 2, ShotGun_IdealRange, CBotCharacter::PREF_SHOTGUN};
        return {Rifle_RangeData, 2, Rifle_IdealRange, CBotCharacter::PREF_RIFLE};
    }
    case BOT_WEAPON_SNIPER: return {Sniper_RangeData, 2, Sniper_IdealRange, CBotCharacter::PREF_SNIPER};
    case BOT_WEAPON_BAZOOKA: return {Bazooka_RangeData, 3, SMG_IdealRange, CBotCharacter::PREF_BAZOOKA};
    case BOT_WEAPON_SMG:
    default: return {SMG_RangeData, 3, SMG_IdealRange, CBotCharacter::PREF_SMG};
    }
}

} // namespace botweapon

void CBotWeapon::Init(CWeapon* weapon, CBotCharacter* character) {
    const botweapon::SKindGraphs graphs = botweapon::GraphsOf(weapon);
    m_RangeGraph.Set(graphs.range, graphs.rangeCount);
    m_IdealRangeGraph.Set(graphs.ideal, 2);
    m_AmmoGraph.Set(Ammo_Data, 3);
    // Copied once, so a later change to the character's preference reaches the slot only through
    // another Init, which also disables it again.
    m_fPreference = character ? character->m_fPreference[graphs.preference] : 1.0f;
    m_bEnabled = 0;
}

float CBotWeapon::RateWeapon(CWeapon* weapon, float range) {
    if (!m_bEnabled) return -1.0f;
    const float r = m_RangeGraph.GetValue(range);
    float seconds = 0.0f;
    if (weapon && weapon->m_pProperties) {
        const int rounds = static_cast<int>(weapon->m_loaded) + static_cast<int>(weapon->m_carried);
        // Ten rounds at an interval of 6 give 10 * 6 / 60 = 1 second, an ammunition factor of
        // 0.75. From 2 seconds up the factor stays 1.
        seconds = static_cast<float>(rounds) * static_cast<float>(weapon->m_pProperties->fireInterval) / 60.0f;
    }
    m_fAmmoFactor = m_AmmoGraph.GetValue(seconds);
    // An enabled slot with no rounds rates 0, still above the -1 of a disabled one.
    m_fRating = r * m_fAmmoFactor * m_fPreference;
    return m_fRating;
}

float CBotWeapon::GetIdealRange(const CBotCharacter* character) const {
    // The fraction is read at each call, unlike the preference. A rifle at 0.5 gives 30 + 30 * 0.5
    // = 45.
    return m_IdealRangeGraph.GetValue(character ? character->m_fIdealRangeFraction : 0.5f);
}
