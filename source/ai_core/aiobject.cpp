// Placeholder AI searches: they find what a test set, nothing otherwise.
#include "source/ai_core/aiobject.h"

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
