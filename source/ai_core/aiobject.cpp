// Placeholder AI searches: they find what a test set, nothing otherwise.
#include "source/ai_core/aiobject.h"

#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"

#include <cmath>

BSObject* CAITarget::GetScriptObject() const {
    if (m_bNonAI) return m_pScriptObject;
    return m_pAIObject ? m_pAIObject->GetScriptObject() : nullptr;
}

bool CAITarget::GetPosition(CVector3& out) const {
    BSObject* script = GetScriptObject();
    BSGO_Basic* gameObject = script ? script->m_pGameObject.Get() : nullptr;
    if (ISceneNode* node = gameObject ? gameObject->GetSceneNode() : nullptr) {
        node->GetPosition(out);
        return true;
    }
    if (!m_bNonAI && m_pAIObject && m_pAIObject->m_pGameObject) {
        m_pAIObject->m_pGameObject->GetPosition(out);
        return true;
    }
    if (m_bNonAI && script && script->m_pTriggerObject) {
        script->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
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

bool CAIObject::IsObjectInFieldOfView(const CVector3& position, float visionRange, float halfAngle, bool,
                                      ISceneNode*) {
    m_calls.inFieldOfView++;
    m_calls.lastRange = visionRange;
    m_calls.lastHalfAngle = halfAngle;
    m_calls.lastPosition = position;
    if (!m_pGameObject) return m_finds.inFieldOfView;
    CVector3 eye, forward;
    m_pGameObject->GetPosition(eye);
    m_pGameObject->GetForward(forward);
    const float dx = position.x - eye.x, dy = position.y - eye.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float forwardLength = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    if (!(distance <= visionRange) || distance == 0.0f || forwardLength == 0.0f) return false;
    const float cosine = (dx * forward.x + dy * forward.y) / (distance * forwardLength);
    return cosine >= std::cos(halfAngle) && !m_finds.occluded;
}

bool CAIObject::IsObjectReachable(const CVector3& position) {
    m_calls.reachable++;
    m_calls.lastPosition = position;
    return m_finds.reachable;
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
