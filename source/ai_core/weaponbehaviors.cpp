// The weapon behaviours: scores, the start and stop events, and the sword-or-pistol choice.
#include "source/ai_core/weaponbehaviors.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/system/crc.h"

#include <cstdint>

namespace weapon_behaviors {

constexpr unsigned short kEventStart = 269;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;
constexpr unsigned short kEventOwnerStarted = 336;
// Compared with a squared distance, so no square root is needed: 9 units gives 81 and passes,
// while exactly 10 gives 100 and fails.
constexpr float kSwordReachSquared = 100.0f;

int NameCRC(const char* name) {
    return static_cast<int>(GetStringCRC(name));
}

// Carries a plain number in the event's pointer-sized data argument. The result is not an address
// and must not be dereferenced.
void* Word(u32 value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

bool Usable(CBehavior* b) {
    return b && b->IsEnabled() && b->GetScriptObject();
}

} // namespace weapon_behaviors

bool CWeaponBehavior::UpdateHeuristicScore() {
    const float old = m_score;
    // Losing the weapon script drops the score to 0 at the next update, not at once. The exact
    // float comparison works because scores are fixed constants, not accumulated values.
    m_score = m_pWeaponScript ? ArmedScore() : 0.0f;
    return m_score != old;
}

bool CWeaponBehavior::StartBehavior() {
    using namespace weapon_behaviors;
    BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
    if (m_pWeaponScript) BSObjectTriggerEvent(m_pWeaponScript, kEventStart, Word(EventData()), owner, true);
    // Sent even without a weapon script, in which case the sender is null.
    if (owner) BSObjectTriggerEvent(owner, kEventOwnerStarted, nullptr, m_pWeaponScript, true);
    return true;
}

void CWeaponBehavior::StopBehavior(bool interrupted) {
    using namespace weapon_behaviors;
    if (!m_pWeaponScript) return;
    BSObject* owner = m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
    BSObjectTriggerEvent(m_pWeaponScript, interrupted ? kEventInterrupted : kEventStop, Word(EventData()), owner,
                         true);
}

int CWeaponBehavior::GetCapabilities(ECapability capability) {
    // The range check also keeps the shift below valid. For the sword, bits 0, 2, 3 and 6 make 77:
    // capability 3 gives 77 >> 3 = 9, odd, so 1; capability 1 gives 38, even, so 0.
    if (capability < 0 || capability >= CAPABILITY_COUNT) return 0;
    return (CapabilityBits() >> capability) & 1u;
}

int CSwordBehavior::ChooseSwordOrPistol(CAIObject* ai) {
    using namespace weapon_behaviors;
    if (!ai) return 0;
    const bool sword = Usable(ai->FindMatchingBehavior(BEHAVIOR_SWORD));
    const bool pistol = Usable(ai->FindMatchingBehavior(BEHAVIOR_PISTOL));
    // Past this line both or neither are usable, so 1 does not prove that a sword is there.
    if (sword != pistol) return sword ? 1 : 0;
    CAITargeting* targeting = ai->GetTargeting();
    return targeting->HasValidTarget() && targeting->GetDistanceToTargetSquaredXYZReal() < kSwordReachSquared ? 1
                                                                                                                : 0;
}

float CSwordBehavior::ArmedScore() {
    return ChooseSwordOrPistol(m_pOwner) == 1 ? 30.0f : 0.0f;
}

u32 CSwordBehavior::EventData() {
    // Read at each event, so the stop event can carry a different state than the start event did.
    return m_pOwner ? static_cast<u32>(m_pOwner->GetHighLevelState()) : 0;
}

float CPistolBehavior::ArmedScore() {
    // A null owner also yields 0 here, which favours the pistol.
    return CSwordBehavior::ChooseSwordOrPistol(m_pOwner) == 0 ? 30.0f : 0.0f;
}

int CSwordBehavior::GetCRC() {
    return weapon_behaviors::NameCRC("Sword");
}
int CPistolBehavior::GetCRC() {
    return weapon_behaviors::NameCRC("Pistol");
}
int CRifleBehavior::GetCRC() {
    return weapon_behaviors::NameCRC("Rifle");
}
int CNullWeaponBehavior::GetCRC() {
    return weapon_behaviors::NameCRC("NullWeapon");
}
int CPolemineBehavior::GetCRC() {
    return weapon_behaviors::NameCRC("Polemine");
}
