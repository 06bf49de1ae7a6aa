// An AI object's perception (placeholder): the searches and tests answer what a test set.
#include "source/ai_core/aiobject.h"

#include "source/scene/scenenode.h"

#include <cmath>

namespace ai_perception {

bool found(const CAITarget* target, CAITarget& out) {
    if (!target) return false;
    out = *target;
    return true;
}

} // namespace ai_perception

bool CAIObject::CheckFieldOfViewModeList(CAITarget& out) {
    m_perception.calls.fieldOfViewList++;
    return ai_perception::found(m_perception.fieldOfViewList, out);
}

bool CAIObject::CheckLineOfSightModeList(CAITarget& out) {
    m_perception.calls.lineOfSightList++;
    return ai_perception::found(m_perception.lineOfSightList, out);
}

bool CAIObject::CheckFieldOfViewCorpse(CAITarget& out) {
    m_perception.calls.corpse++;
    return ai_perception::found(m_perception.corpse, out);
}

const CAITarget* CAIObject::CheckFieldOfViewModeObject() {
    m_perception.calls.fieldOfViewObject++;
    return m_perception.fieldOfViewObject;
}

const CAITarget* CAIObject::CheckLineOfSightModeObject() {
    m_perception.calls.lineOfSightObject++;
    return m_perception.lineOfSightObject;
}

bool CAIObject::IsObjectInLineOfSight(const CVector3&, float visionRange, bool, const CAITarget*) {
    m_perception.calls.inLineOfSight++;
    m_perception.calls.lastRange = visionRange;
    return m_perception.inLineOfSight;
}

bool CAIObject::IsObjectInFieldOfView(const CVector3& position, float visionRange, float halfAngle, bool,
                                      ISceneNode*) {
    SAIPerceptionAnswers::SCalls& calls = m_perception.calls;
    calls.inFieldOfView++;
    calls.lastRange = visionRange;
    calls.lastHalfAngle = halfAngle;
    calls.lastPosition = position;
    ISceneNode* node = GetSceneNode();
    if (!node) return m_perception.inFieldOfView;
    CVector3 eye, forward;
    node->GetPosition(eye);
    node->GetForward(forward);
    const float dx = position.x - eye.x, dy = position.y - eye.y;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float forwardLength = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    if (!(distance <= visionRange) || distance == 0.0f || forwardLength == 0.0f) return false;
    const float cosine = (dx * forward.x + dy * forward.y) / (distance * forwardLength);
    return cosine >= std::cos(halfAngle) && !m_perception.occluded;
}

bool CAIObject::IsObjectReachable(const CVector3& position) {
    m_perception.calls.reachable++;
    m_perception.calls.lastPosition = position;
    return m_perception.reachable;
}

float CAIObject::PerformCollisionTest(int direction, float distance, int style) {
    m_perception.probes.push_back({direction, distance, style});
    return direction >= 0 && direction < 8 ? m_perception.collisionAnswers[direction] : -1.0f;
}

bool CAIObject::IsNearbyPositionOnAStarMesh(int direction, float distance) {
    m_perception.probes.push_back({direction, distance, -1});
    return direction >= 0 && direction < 8 && m_perception.onMeshAnswers[direction];
}

int CAIObject::ComputeStatusDistance(CAITarget*) {
    return 0;
}

int CAIObject::ComputeStatusThreatValue(CAITarget*) {
    return 0;
}

int CAIObject::ComputeStatusLOSValue(CAITarget*) {
    return 0;
}

int CAIObject::ComputeStatusExponentialDistance(CAITarget*) {
    return 0;
}

int CAIObject::ComputeStatusIsEnemy(CAITarget*) {
    return 0;
}
