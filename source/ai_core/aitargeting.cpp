// The targeting (placeholder): target positions, naming a target, the location-target table.
#include "source/ai_core/aitargeting.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"

#include <map>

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
    if (ISceneNode* node = !m_bNonAI && m_pAIObject ? m_pAIObject->GetSceneNode() : nullptr) {
        node->GetPosition(out);
        return true;
    }
    if (m_bNonAI && script && script->m_pTriggerObject) {
        script->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
}

void CAITargeting::SetTarget(CAIObject* ai) {
    m_target = ai ? CAITarget(ai) : CAITarget();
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

void CAITargeting::ResetLocationTargets() {
    ai_location_targets::table().clear();
}
