// Locomotion: walk types, the move point and its script vector, the straight walk, teleports; the
// activity zone.
#include "source/ai_core/ailocomotion.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/scene/scenenode.h"

#include <bit>

namespace ai_locomotion {

// Turns a move point into the objective that the object steers to. A script's choice of kind,
// script vector and stop distance comes in through SetupArbitraryPointUpdate. WalkToArbitraryPoint
// then has UpdateArbitraryPoint take the point from the targeting, copies it to the objective and
// measures arrival from the physics position. Results go back to the script as events and through
// the bound vector. The walk methods share the walk type and objective with the straight walk, so
// starting it stops the other two first.
const CVector3 kOrigin(0.0f, 0.0f, 0.0f);

void SendEvent(BSObject* script, unsigned short event) {
    if (script) BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
}

bool ValidWalkType(int type) {
    return type >= 0 && type < AI_WALK_TYPE_COUNT;
}

// The three words of a script vector, each inside a region (writable ones with `write`), or false.
bool ScriptVectorWords(u32 address, bool write, u32* words[3]) {
    // The third word starts at address + 8, which must not wrap round 32 bits: 0xFFFFFFF7 is the
    // last address let through, its third word starting at 0xFFFFFFFF.
    if (address == 0 || address > 0xFFFFFFFFu - 8u) return false;
    for (u32 i = 0; i < 3; ++i) {
        // Each word is looked up on its own, and one miss fails the whole vector before the
        // callers copy anything, so a vector is read or written whole or not at all.
        words[i] = BSScriptRegionWord(address + 4u * i, write);
        if (!words[i]) return false;
    }
    return true;
}

} // namespace ai_locomotion

bool MovePointFollowsTarget(EMovePointType kind) {
    return kind == MOVE_POINT_TARGET || kind == MOVE_POINT_TARGET_GUESS || kind == MOVE_POINT_TARGET_GUESS_2 ||
           kind == MOVE_POINT_TARGET_8 || kind >= 12;
}

const CVector3& CAILocomotion::ObjectPosition() const {
    // Without physics the object counts as standing at the world origin, so the distance methods
    // still give a number.
    return m_pPhysics ? m_pPhysics->GetPosition() : ai_locomotion::kOrigin;
}

// --- walk methods ------------------------------------------------------------------------------------

void CAILocomotion::RegisterWalkType(IAILocomotionMethod* method) {
    if (!method) return;
    const int type = method->GetWalkType();
    // A later method of the same type replaces the earlier one. The slot keeps a bare pointer, so
    // the method must outlive its use here.
    if (ai_locomotion::ValidWalkType(type)) m_pWalkMethods[type] = method;
}

void CAILocomotion::StopWalkByType(int type) {
    if (!ai_locomotion::ValidWalkType(type)) return;
    if (IAILocomotionMethod* method = m_pWalkMethods[type]) method->StopWalk();
}

// --- the move point ----------------------------------------------------------------------------------

void CAILocomotion::SetupArbitraryPointUpdate(EMovePointType kind, u32 scriptVector, float stopDistance) {
    m_movePointType = kind;
    m_scriptVector = scriptVector;
    m_fStopDistance = stopDistance;
}

bool CAILocomotion::ReadScriptVector(CVector3& out) const {
    u32* words[3];
    if (!ai_locomotion::ScriptVectorWords(m_scriptVector, false, words)) return false;
    // The script words hold the floats' bit patterns, so they are reinterpreted, not converted as
    // integers.
    out.Set(std::bit_cast<float>(*words[0]), std::bit_cast<float>(*words[1]), std::bit_cast<float>(*words[2]));
    return true;
}

bool CAILocomotion::WriteScriptVector() const {
    u32* words[3];
    if (!ai_locomotion::ScriptVectorWords(m_scriptVector, true, words)) return false;
    *words[0] = std::bit_cast<u32>(m_vMovePoint.x);
    *words[1] = std::bit_cast<u32>(m_vMovePoint.y);
    *words[2] = std::bit_cast<u32>(m_vMovePoint.z);
    return true;
}

void CAILocomotion::UpdateArbitraryPoint() {
    if (!MovePointFollowsTarget(m_movePointType)) return;
    // The live position needs both a valid target and sight of it; a valid but hidden target falls
    // through to the last seen position.
    if (m_pTargeting && m_pTargeting->HasValidTarget() && m_pTargeting->CouldVisionSeeTarget())
        m_vMovePoint = m_pTargeting->GetTargetPosition();
    else if (m_pTargeting && m_pTargeting->IsLastSeenTargetPositionSet())
        m_pTargeting->GetLastSeenTargetPosition(m_vMovePoint);
    else
        m_movePointType = MOVE_POINT_OBJECT;
    // This also runs when the kind has just become fixed, so the script still gets the point where
    // following ended. Later calls return at the top and write no more. A false result only means
    // that no writable vector is bound, which is allowed.
    WriteScriptVector();
}

// --- the straight walk -------------------------------------------------------------------------------

void CAILocomotion::StartWalkToArbitraryPoint(const CVector3& p) {
    // The other walks stop before the type and points are set, so whatever their StopWalk leaves
    // in those fields is overwritten.
    StopWalkByType(AI_WALK_SPLINE);
    StopWalkByType(AI_WALK_ASTAR);
    m_iWalkType = AI_WALK_STRAIGHT;
    m_vMovePoint = p;
    m_vObjective = p;
}

float CAILocomotion::ArrivalDistance(const CVector3& from, const CVector3& to) const {
    // For a point 10 units straight above the object, kind 4 measures 10 and the other kinds
    // measure 0.
    return m_movePointType == MOVE_POINT_TRIGGER_3D ? from.Distance(to) : from.DistanceXY(to);
}

void CAILocomotion::WalkToArbitraryPoint() {
    const float clock = g_aigAIFilterGlobalObject.m_seconds;
    if (clock >= m_fRefreshTime) {
        m_fRefreshTime = clock + kStraightWalkRefresh;
    } else {
        UpdateArbitraryPoint();
        m_vObjective = m_vMovePoint;
    }
    // With a stop distance of 2, arrival is reported below 2.5 units. The distance runs to the
    // objective, not to the move point.
    if (ArrivalDistance(ObjectPosition(), m_vObjective) - m_fStopDistance < kArrivalMargin) ReportArrival();
}

float CAILocomotion::GetDistanceToArbitraryPoint() const {
    return ObjectPosition().DistanceXY(m_vMovePoint);
}

// --- events and teleports ----------------------------------------------------------------------------

void CAILocomotion::CantReachTarget() {
    ai_locomotion::SendEvent(m_pScriptObject, AI_EVENT_CANT_REACH);
}

void CAILocomotion::ReportArrival() {
    ai_locomotion::SendEvent(m_pScriptObject, AI_EVENT_ARRIVED);
}

void CAILocomotion::TeleportTo(const CVector3& p) {
    // There is one slot only: a second teleport recorded before the first is carried out replaces
    // its position.
    m_vTeleportPosition = p;
    m_bTeleportPending = true;
}

// --- the activity zone -------------------------------------------------------------------------------

void CAIActivityZone::UseMovingTarget(ISceneNode* node, float radius) {
    m_mode = MODE_MOVING;
    m_pSceneNode = node;
    m_radius = radius;
}

void CAIActivityZone::UseFixedCentre(const CVector3& centre, float radius) {
    m_mode = MODE_FIXED;
    m_centre = centre;
    m_radius = radius;
}

void CAIActivityZone::Disable() {
    m_mode = MODE_OFF;
    // The node is dropped so that the zone keeps no pointer to one that may go away; centre and
    // radius stay but are not read while the zone is off.
    m_pSceneNode = nullptr;
}

bool CAIActivityZone::IsPointUsable(const CVector3& p) const {
    switch (m_mode) {
    case MODE_MOVING: {
        if (!m_pSceneNode) return true;
        CVector3 centre;
        m_pSceneNode->GetPosition(centre);
        // The limit itself is outside: with radius 5 a point at exactly 5 is refused, and radius 0
        // refuses every point.
        return p.Distance(centre) < m_radius;
    }
    case MODE_FIXED:
        return p.Distance(m_centre) < m_radius;
    default:
        return true;
    }
}
