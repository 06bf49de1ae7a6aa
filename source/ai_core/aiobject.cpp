// Placeholder AI searches: they find what a test set, nothing otherwise.
#include "source/ai_core/aiobject.h"

#include "source/system/debugmsg.h"

#include <map>

BSObject* CAITarget::GetScriptObject() const {
    if (m_bNonAI) return m_pScriptObject;
    return m_pAIObject ? m_pAIObject->GetScriptObject() : nullptr;
}

namespace {

bool ai_found(const CAITarget* found, CAITarget& out) {
    if (!found) return false;
    out = *found;
    return true;
}

} // namespace

bool CAIObject::CheckFieldOfViewModeList(CAITarget& out) {
    m_calls.fieldOfViewList++;
    return ai_found(m_finds.fieldOfViewList, out);
}

bool CAIObject::CheckLineOfSightModeList(CAITarget& out) {
    m_calls.lineOfSightList++;
    return ai_found(m_finds.lineOfSightList, out);
}

bool CAIObject::CheckFieldOfViewCorpse(CAITarget& out) {
    m_calls.corpse++;
    return ai_found(m_finds.corpse, out);
}

const CAITarget* CAIObject::CheckFieldOfViewModeObject() {
    m_calls.fieldOfViewObject++;
    return m_finds.fieldOfViewObject;
}

const CAITarget* CAIObject::CheckLineOfSightModeObject() {
    m_calls.lineOfSightObject++;
    return m_finds.lineOfSightObject;
}

bool CAIObject::IsObjectInLineOfSight(const CVector3&, float visionRange, bool, const CAITarget*) {
    m_calls.inLineOfSight++;
    m_calls.lastRange = visionRange;
    return m_finds.inLineOfSight;
}

float CAIObject::GetAIValueByName(const char* name) {
    if (!name) return 0.0f;
    m_valueNamesAsked.emplace_back(name);
    for (const auto& [key, value] : m_aiValues)
        if (key == name) return value;
    return 0.0f;
}

float CAIObject::PerformCollisionTest(int direction, float distance, int style) {
    m_probes.push_back({direction, distance, style});
    return direction >= 0 && direction < 8 ? m_collisionAnswers[direction] : -1.0f;
}

bool CAIObject::IsNearbyPositionOnAStarMesh(int direction, float distance) {
    m_probes.push_back({direction, distance, -1});
    return direction >= 0 && direction < 8 && m_onMeshAnswers[direction];
}

void CAIObject::EnableBehavior(int type) {
    if (type < 1 || type > 10) {
        DebugMsg("AIObject::EnableBehavior - no\tbehavior matches id\t%d\n", type);
        return;
    }
    m_enabledBehaviors |= 1u << type;
}

void CAIObject::DisableBehavior(int type) {
    if (type < 1 || type > 10) {
        DebugMsg("AIObject::DisableBehavior - no behavior matches id %d\n", type);
        return;
    }
    m_enabledBehaviors &= ~(1u << type);
}

// --- location targets ---------------------------------------------------------------------------------

namespace ai_location_targets {

std::map<int, CAITargeting::SLocationTarget>& table() {
    static std::map<int, CAITargeting::SLocationTarget> t;
    return t;
}

} // namespace ai_location_targets

int CAITargeting::s_deregisterCalls = 0;
int CAITargeting::s_lastDeregisteredKey = 0;

void CAITargeting::RegisterLocationTarget(int id, bool flag, int team, BSObject* script) {
    const int key = id == -1 ? static_cast<int>(ptr32<BSObject>(script).word()) : id;
    ai_location_targets::table()[key] = SLocationTarget{flag, team, script};
}

void CAITargeting::DeRegisterLocationTarget(int key) {
    ++s_deregisterCalls;
    s_lastDeregisteredKey = key;
    ai_location_targets::table().erase(key);
}

CAITargeting::SLocationTarget CAITargeting::GetLocationTarget(int key) {
    const auto& t = ai_location_targets::table();
    const auto it = t.find(key);
    return it == t.end() ? SLocationTarget{} : it->second;
}

void CAITargeting::ClearLocationTargets() {
    ai_location_targets::table().clear();
}
