// An AI object's perception: vision searches, field of view, line of sight, collision probes and
// run-away points. Every geometric test goes through the global AI filter's environment lines.
#include "source/ai_core/aiobject.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/init.h"
#include "source/scene/scene.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"

#include <algorithm>
#include <cmath>

namespace ai_perception {

// Decides what an AI object can see, reach or bump into, and turns some of those answers into
// status values. The set-up methods store a target or match list with its range and angle; the
// check methods later run the tests with them. A sight test goes from cheap to costly: blindness,
// range, angle where there is one, then up to two lines through the environment. List searches
// share a cursor that moves on with each match, so repeated calls work through the candidates.
// Several set-ups write the same fields, so the latest one decides.
const CVector3 kUp(0.0f, 0.0f, 1.0f);

void Warn(const char* message) {
    if (g_iMsgVerbosityLevel > 0) DebugMsg("%s", message);
}

// A distance not above 0.001 is the default, with the warning.
float SearchDistance(float distance, const char* warning) {
    // Written so that a NaN distance also falls through to the default.
    if (distance > 0.001f) return distance;
    Warn(warning);
    return kDefaultDistance;
}

// The position of a script object: its scene node's, else its trigger object's.
bool ScriptPosition(const BSObject* object, CVector3& out) {
    if (!object) return false;
    // The scene node takes precedence; the trigger's position is used only for an object without a
    // node.
    if (ISceneNode* node = object->SceneNode()) {
        node->GetPosition(out);
        return true;
    }
    if (object->m_pTriggerObject) {
        object->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
}

// The probe offset of a direction over `length`; zero for a direction outside 0-7.
CVector3 ProbeOffset(const CAIFilterRealCoordinateAxes& axes, int direction, float length) {
    const CVector3& r = axes.rightward;
    const CVector3& f = axes.forward;
    switch (direction) {
    case AI_PROBE_FORWARD: return f * length;
    // Two perpendicular unit axes add up to a length of about 1.414, and 0.707 brings that back to
    // 1. For a length of 10, each axis contributes 7.07.
    case AI_PROBE_FORWARD_RIGHT: return (f + r) * (0.707f * length);
    case AI_PROBE_RIGHT: return r * length;
    case AI_PROBE_BACK_RIGHT: return (r - f) * (0.707f * length);
    case AI_PROBE_BACK: return f * -length;
    case AI_PROBE_BACK_LEFT: return (f + r) * (-0.707f * length);
    case AI_PROBE_LEFT: return r * -length;
    // The negative factor turns right minus forward into forward minus right.
    case AI_PROBE_FORWARD_LEFT: return (r - f) * (-0.707f * length);
    // With a zero offset the probe ends where it starts.
    default: return CVector3(0.0f, 0.0f, 0.0f);
    }
}

} // namespace ai_perception

using namespace ai_perception;

// --- set-ups ---------------------------------------------------------------------------------------

void CAIObject::SetupFieldOfViewModeObject(const CAITarget& target, float distance, float degrees) {
    // Target and distance are shared with `SetupLineOfSightModeObject`. The distance is stored as
    // given; a value near zero is replaced only when the range is tested.
    m_objectModeTarget = target;
    m_objectVisionDistance = distance;
    // Used as a half angle: 90 degrees accepts anything in the front half space, 45 on either side
    // a cone 90 degrees wide.
    m_objectViewAngle = degrees * kDegreesToRadians;
}

namespace ai_perception {

// The list holds 4 records: a longer one is cut.
int CopyMatchList(aistatus_match* to, const aistatus_match* list, int count) {
    // A null list or a negative count gives 0 records.
    count = list ? std::clamp(count, 0, CAIObject::kMatchRecords) : 0;
    for (int i = 0; i < count; ++i)
        to[i] = list[i];
    return count;
}

} // namespace ai_perception

void CAIObject::SetupFieldOfViewModeList(const aistatus_match* list, int count, float distance, float degrees) {
    m_visionMatchCount = CopyMatchList(m_visionMatches, list, count);
    // The old cursor belongs to the previous list; clearing it makes the next search start from
    // the head of the global list.
    m_visionCursor.Nullify();
    m_listVisionDistance = SearchDistance(distance, "Warning: SFOVML - Vision distance is zero, changing to default\n");
    // Unlike the object and corpse set-ups, an angle near zero is replaced, by 90 degrees to each
    // side.
    m_listViewAngle = (degrees > 0.001f ? degrees : 90.0f) * kDegreesToRadians;
}

void CAIObject::SetupFieldOfViewCorpse(float distance, float degrees) {
    m_corpseVisionDistance = SearchDistance(distance, "Warning: SFOVC - Vision distance is zero, changing to default\n");
    m_corpseViewAngle = degrees * kDegreesToRadians;
}

void CAIObject::SetupLineOfSightModeObject(const CAITarget& target, float distance) {
    m_objectModeTarget = target;
    m_objectVisionDistance = distance;
}

// Overwrites the list, cursor and distance of the field-of-view list mode but leaves its angle
// alone.
void CAIObject::SetupLineOfSightModeList(const aistatus_match* list, int count, float distance) {
    m_visionMatchCount = CopyMatchList(m_visionMatches, list, count);
    m_visionCursor.Nullify();
    m_listVisionDistance =
        SearchDistance(distance, "Warning: SLOSML - Vision distance is zero, changing to default\n");
}

// --- tests -----------------------------------------------------------------------------------------

float CAIObject::VisibilityFactor() const {
    // The reductions multiply, so a crouching object in shadow gets both. Callers scale the
    // searcher's range by it: a shadow factor of 0.5 alone turns a range of 40 into 20.
    float factor = 1.0f;
    if (m_inShadow) factor *= m_shadowFactor;
    if (IsCrouching()) factor *= kCrouchVisibility;
    return factor;
}

bool CAIObject::IsObjectInVisionDistance(const CVector3& position, float distance) const {
    if (!(distance > 0.001f)) {
        Warn("Warning: IOIVD - Vision distance is zero, changing to default\n");
        distance = kDefaultDistance;
    }
    // Measured in three dimensions from the body's position, not from the eye; exactly at the
    // limit still counts as inside.
    return m_physics.GetPosition().Distance(position) <= distance;
}

bool CAIObject::IsObjectInFieldOfView(const CVector3& position, float distance, float halfAngle, bool crouching,
                                      ISceneNode* ignore) {
    if (m_incomingFlags & AI_INCOMING_BLIND) return false;
    CVector3 direction, eye;
    GetLookDirection(direction, eye);
    // The angle test compares a dot product with a cosine, which holds only for unit vectors.
    direction.Normalize();
    return IsObjectInFieldOfView(eye, direction, position, distance, halfAngle, crouching, ignore);
}

bool CAIObject::IsObjectInFieldOfView(const CVector3& eye, const CVector3& direction, const CVector3& position,
                                      float distance, float halfAngle, bool crouching, ISceneNode* ignore) {
    // The angle is measured to this raised point, and `IsObjectOccluded` adds its two heights on
    // top of it. The range test uses the unraised position.
    const CVector3 aim = position + kUp * kAimHeight;
    CVector3 toAim = aim - eye;
    toAim.Normalize();
    if (!IsObjectInVisionDistance(position, distance)) return false;
    // A larger cosine means a smaller angle: with a half angle of 60 degrees the dot product must
    // be at least 0.5. The negated form also rejects NaN.
    if (!(toAim.Dot(direction) >= std::cos(halfAngle))) return false;
    // Passed on without negation, because that method answers true for a clear view.
    return IsObjectOccluded(eye, aim, crouching, ignore);
}

bool CAIObject::IsObjectInFieldOfView(CAIObject& other, float distance, float halfAngle) {
    CVector3 position;
    other.GetLocation(&position);
    // The other object's shadow and crouch shorten this object's range; they don't change the
    // angle.
    return IsObjectInFieldOfView(position, distance * other.VisibilityFactor(), halfAngle, other.IsCrouching(),
                                 nullptr);
}

// Despite the name, true means visible: one clear line out of the two is enough, and false means
// both are blocked. Callers rely on this sense, so inverting it would turn the field-of-view tests
// around.
bool CAIObject::IsObjectOccluded(const CVector3& eye, const CVector3& point, bool crouching, ISceneNode* ignore) {
    const float* heights = crouching ? kCrouchingHeights : kStandingHeights;
    for (int i = 0; i < 2; ++i)
        if (!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, point + kUp * heights[i], GetSceneNode(),
                                                                    ignore))
            return true;
    return false;
}

// Has no angle test, so a target behind the object can be in line of sight. The look direction is
// fetched only because the eye position comes with it.
bool CAIObject::IsObjectInLineOfSight(const CVector3& position, float distance, bool crouching,
                                      const CAITarget* target) {
    if (m_incomingFlags & AI_INCOMING_BLIND) return false;
    if (!IsObjectInVisionDistance(position, distance)) return false;
    CVector3 direction, eye;
    GetLookDirection(direction, eye);
    const BSObject* script = target ? target->GetScriptObject() : nullptr;
    // Handed to the filter as the node to ignore, so that the target's own node is not taken for
    // an obstacle.
    ISceneNode* targetNode = script ? script->SceneNode() : nullptr;
    // Only an AI target is aimed at above its position; anything else at the position, twice.
    const bool raise = target && !target->IsNonAI() && target->m_pAIObject;
    const float* heights = crouching ? kCrouchingHeights : kStandingHeights;
    for (int i = 0; i < 2; ++i) {
        const CVector3 end = raise ? position + kUp * heights[i] : position;
        if (!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(eye, end, GetSceneNode(), targetNode)) return true;
    }
    return false;
}

// The line starts at `from`, but the range is still measured from this object's own position to
// `to`.
bool CAIObject::IsObjectInLineOfSight(const CVector3& from, const CVector3& to, float distance, bool crouching) {
    if (m_incomingFlags & AI_INCOMING_BLIND) return false;
    if (!IsObjectInVisionDistance(to, distance)) return false;
    const float* heights = crouching ? kCrouchingHeights : kStandingHeights;
    for (int i = 0; i < 2; ++i)
        if (!g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(from, to + kUp * heights[i], GetSceneNode(),
                                                                    nullptr))
            return true;
    return false;
}

bool CAIObject::IsObjectInLineOfSight(const CAITarget& target, float distance) {
    CVector3 position;
    if (!target.GetPosition(position)) return false;
    bool crouching = false;
    if (!target.IsNonAI() && target.m_pAIObject) {
        // Only AI targets shorten the range; for other targets it stays as given.
        distance *= target.m_pAIObject->VisibilityFactor();
        crouching = target.m_pAIObject->IsCrouching();
    }
    return IsObjectInLineOfSight(position, distance, crouching, &target);
}

bool CAIObject::IsTargetInLineOfSight(float distance) {
    const CAITarget& target = m_targeting.GetTarget();
    CVector3 position;
    if (target.IsEmpty() || !target.GetPosition(position)) return false;
    // The range isn't scaled by the target's visibility, and the standing heights are used even if
    // it crouches, unlike the overload that takes a target.
    return IsObjectInLineOfSight(position, distance, false, &target);
}

// --- searches --------------------------------------------------------------------------------------

CAIObject* CAIObject::GetNextVisionTarget() {
    CAIObject* head = GetGlobalListStart();
    if (!head) return nullptr;
    CAIObject* cursor = m_visionCursor.m_pAIObject;
    // The remembered object may have left the global list since the last call, so `IsListed` is
    // asked before its `m_pNext` is followed.
    CAIObject* begin = cursor && IsListed(cursor) ? cursor : head;
    CAIObject* candidate = begin;
    do {
        // Starts after the cursor and wraps round: with A, B, C listed and the cursor on B, the
        // order is C, A, B. The cursor's own object comes last and can be found again.
        candidate = candidate->m_pNext ? candidate->m_pNext : head;
        // `continue` still evaluates the loop condition, so the loop also ends when `begin` is
        // this object.
        if (candidate == this) continue;
        // The status values that describe a pair are computed for this searcher and the candidate.
        CAITarget pair(candidate);
        // The match reads the pair through these statics. They are cleared right after it because
        // `pair` lives only for this pass.
        CAIStatus::s_paioAttacker = this;
        CAIStatus::s_pTarget = &pair;
        const bool match = candidate->m_status.MatchStatusList(m_visionMatches, m_visionMatchCount);
        CAIStatus::s_paioAttacker = nullptr;
        CAIStatus::s_pTarget = nullptr;
        if (match) {
            // The cursor moves on before anyone tests visibility, so an unseen candidate doesn't
            // hold up the next search.
            m_visionCursor.SetAsAITarget(candidate);
            return candidate;
        }
    } while (candidate != begin);
    return nullptr;
}

bool CAIObject::CheckFieldOfViewModeList(CAITarget& out) {
    // Tests a single candidate per call; the others get their turn in later calls. The location
    // targets below are all tried each time until one is seen.
    if (CAIObject* candidate = GetNextVisionTarget()) {
        if (IsObjectInFieldOfView(*candidate, m_listVisionDistance, m_listViewAngle)) {
            out.SetAsAITarget(candidate);
            return true;
        }
    }
    for (const auto& [key, info] : CAITargeting::GetLocationTargets()) {
        (void)key;
        BSObject* script = info.script;
        CVector3 position;
        if (!script || !ScriptPosition(script, position)) continue;
        // These targets are tested with standing heights and an unscaled range, and their own node
        // is ignored.
        if (IsObjectInFieldOfView(position, m_listVisionDistance, m_listViewAngle, false, script->SceneNode())) {
            out.SetAsNonAITarget(script);
            return true;
        }
    }
    return false;
}

bool CAIObject::CheckLineOfSightModeList(CAITarget& out) {
    CAIObject* candidate = GetNextVisionTarget();
    if (!candidate) return false;
    const CAITarget target(candidate);
    if (!IsObjectInLineOfSight(target, m_listVisionDistance)) return false;
    // Written only on success, so `out` keeps its old value when nothing is seen.
    out = target;
    return true;
}

bool CAIObject::CheckFieldOfViewCorpse(CAITarget& out) {
    // Goes through the whole list without a cursor and takes the first visible dead object in list
    // order, not the nearest.
    for (CAIObject* o = GetGlobalListStart(); o; o = o->m_pNext) {
        if (o == this || o->GetAIStatusVar(AISTATUS_DEAD) == 0) continue;
        if (IsObjectInFieldOfView(*o, m_corpseVisionDistance, m_corpseViewAngle)) {
            out.SetAsAITarget(o);
            return true;
        }
    }
    return false;
}

const CAITarget* CAIObject::CheckFieldOfViewModeObject() {
    // A target that is no AI object has no field-of-view answer: not seen.
    CAIObject* other = m_objectModeTarget.IsNonAI() ? nullptr : m_objectModeTarget.m_pAIObject;
    if (!other || !IsObjectInFieldOfView(*other, m_objectVisionDistance, m_objectViewAngle)) return nullptr;
    const CAITarget& current = m_targeting.GetTarget();
    // Only a sighting of the current target updates the targeting memory. A failed test returned
    // earlier, so this method never clears the could-see flag.
    if (!current.IsNonAI() && current.m_pAIObject == other) {
        CVector3 position;
        other->GetLocation(&position);
        m_targeting.SetLastSeenTargetPosition(position);
        m_targeting.SetVisionCouldSeeTarget(true);
    }
    // Points to the member itself, so the next object set-up changes what the caller sees through
    // it.
    return &m_objectModeTarget;
}

const CAITarget* CAIObject::CheckLineOfSightModeObject() {
    if (m_objectModeTarget.IsEmpty()) return nullptr;
    bool visible = false;
    if (m_objectModeTarget.Matches(m_targeting.GetTarget())) {
        // The current target is tested at full range; any other target goes through the overload
        // that scales by visibility.
        visible = IsTargetInLineOfSight(m_objectVisionDistance);
        CVector3 position;
        if (visible && m_objectModeTarget.GetPosition(position)) m_targeting.SetLastSeenTargetPosition(position);
        // Written for both outcomes, so losing sight of the current target clears the flag, while
        // the last seen position stays.
        m_targeting.SetVisionCouldSeeTarget(visible);
    } else {
        visible = IsObjectInLineOfSight(m_objectModeTarget, m_objectVisionDistance);
    }
    return visible ? &m_objectModeTarget : nullptr;
}

// --- computed status values ------------------------------------------------------------------------

int CAIObject::ComputeStatusDistance(CAITarget* target) {
    CVector3 position;
    if (!target || !target->GetPosition(position)) return 0;
    const float d = m_physics.GetPosition().DistanceXY(position) * 0.1f;
    // One step for each 10 units on the ground: 37 gives 3, and 150 or more gives 15. Testing the
    // limit first keeps huge distances out of the integer cast.
    return d >= 15.0f ? 15 : static_cast<int>(d);
}

int CAIObject::ComputeStatusExponentialDistance(CAITarget* target) {
    CVector3 position;
    if (!target || !target->GetPosition(position)) return 0;
    const float d = m_physics.GetPosition().Distance(position);
    int n = 0;
    // Finds the largest n up to 15 whose square doesn't exceed the distance, so near steps are
    // finer than far ones. A distance of 30 gives 5, as 25 fits and 36 doesn't; from 225 on it is
    // 15.
    while (n < 15 && static_cast<float>((n + 1) * (n + 1)) <= d)
        ++n;
    return n;
}

int CAIObject::ComputeStatusThreatValue(CAITarget* target) {
    CAIObject* other = target && !target->IsNonAI() ? target->m_pAIObject : nullptr;
    if (!other) return 0;
    // Closeness raises the value and attackers lower it, in integer division. With base 10,
    // distance step 5 and 2 attackers: (10 + 2 * 10) / 5 = 6. Without attackers the divisor is 3.
    const int value = (other->GetAIStatusVar(AISTATUS_THREAT_BASE) + 2 * (15 - ComputeStatusExponentialDistance(target))) /
                      (other->GetAIStatusVar(AISTATUS_ATTACKERS) + 3);
    return std::clamp(value, 0, 15);
}

int CAIObject::ComputeStatusLOSValue(CAITarget* target) {
    if (!target) return 0;
    // Uses the range of the list modes, so the value depends on the latest list set-up.
    return IsObjectInLineOfSight(*target, m_listVisionDistance) ? 15 : 0;
}

int CAIObject::ComputeStatusIsEnemy(CAITarget* target) {
    CAIObject* other = target && !target->IsNonAI() ? target->m_pAIObject : nullptr;
    // A missing target, or one that is no AI object, counts as an enemy.
    if (!other) return 15;
    return IsValidTargetTeam(other->GetTeam()) ? 15 : 0;
}

// --- probes and places -----------------------------------------------------------------------------

bool CAIObject::IsObjectReachable(const CVector3& position) {
    // Lifts both ends so that the line doesn't run along the ground. Only this straight line is
    // tested, not whether a path exists.
    const CVector3 lift = kUp * 0.4f;
    return !g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(m_physics.GetPosition() + lift, position + lift,
                                                                      GetSceneNode(), nullptr);
}

// Gives the distance to the obstacle, or -1 when the probe is clear. Styles that test the whole
// body try the upper line first and return its hit even if the lower line would meet something
// nearer.
float CAIObject::PerformCollisionTest(int direction, float distance, int style) {
    const CVector3 start = m_physics.GetPosition();
    const CVector3 end = start + ProbeOffset(m_physics.GetAxes(), direction, distance);
    CAIFilterGlobal& filter = g_aigAIFilterGlobalObject;
    if (style == AI_PROBE_CHEST || style == AI_PROBE_BODY || style == AI_PROBE_BODY_AND_FLOOR) {
        const float d = filter.GetCollisionDistLineToEnvironment(start + kUp * 1.2f, end + kUp * 1.2f, m_pFilterObject,
                                                                 distance);
        // -1 is the filter's exact "nothing hit" value, which is why the float is compared for
        // equality.
        if (d != -1.0f) return d;
    }
    if (style == AI_PROBE_KNEES || style == AI_PROBE_BODY || style == AI_PROBE_BODY_AND_FLOOR) {
        const float d = filter.GetCollisionDistLineToEnvironment(start + kUp * 0.4f, end + kUp * 0.4f, m_pFilterObject,
                                                                 distance);
        if (d != -1.0f) return d;
    }
    // Reached only when both body lines are clear. A short vertical line at the far end looks for
    // ground, and a gap is reported as 0, an obstacle right in front.
    if (style == AI_PROBE_BODY_AND_FLOOR &&
        filter.GetCollisionDistLineToEnvironment(end + kUp * 0.4f, end - kUp * 0.4f, m_pFilterObject, -0.8f) == -1.0f)
        return 0.0f; // no floor there
    return -1.0f;
}

bool CAIObject::IsNearbyPositionOnAStarMesh(int direction, float distance) {
    // The network is looked up for the probed point, so a spot on a different network than the
    // object's own also counts.
    return AIPathFinding::IsPointOnNetwork(m_physics.GetPosition() +
                                           ProbeOffset(m_physics.GetAxes(), direction, distance));
}

bool CAIObject::FindRunAwayPoint(const ISceneNode* from, float distance, CVector3* out, bool flag) {
    // Without something to run from there is no direction to run in.
    if (!from || !out) return false;
    ISceneNode* node = GetSceneNode();
    CScene* scene = node ? node->GetScene() : nullptr;
    if (!scene || !scene->IsNodeInScene(node)) return false;
    CVector3 threat;
    from->GetPosition(threat);
    const CVector3& position = m_physics.GetPosition();
    // Already far enough away, with 0.01 of tolerance: at 19.995 from the threat and a wanted
    // distance of 20, no point is sought.
    if (position.Distance(threat) + 0.01f >= distance) return false;
    CAreaPathNode* area = m_areaPathFinding.GreedySearchAwayFromPoint(threat, distance, flag);
    if (!area) return false;
    // Writes the corner to *out, which the next call then adjusts in place, so the two must stay
    // in this order. The earlier exits leave *out untouched.
    area->GetFurthestVertex(position, threat, out, flag);
    area->BiasTowardCentroid(out, 0.01f);
    return true;
}
