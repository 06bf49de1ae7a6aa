// The cover-point behaviour: the level's list of points, selection, the behaviour and its walk.
#include "source/ai_core/coverpointbehavior.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/soldierobject.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace coverpoint_behavior {

// Keeps the level's list of cover points, picks one for a soldier and runs his stay there.
// UpdateHeuristicScore searches while no point's script is held, and afterwards checks that the
// held point is still useful. StartBehavior occupies a point, StartCoverPointWalk plans the way,
// and repeated calls of WalkToCoverPoint bring him in through two closing stages. LeaveCoverPoint
// gives the point back, at once on an interrupted stop, otherwise from ReleaseResources. The list
// and its cursor are shared by all behaviours; the chosen point and the progress marks are members
// of each one.
constexpr unsigned short kEventStart = 269;
// This event and 272 go to the owner's script object; 269, 270 and 271 go to the cover point's.
constexpr unsigned short kEventTakenOver = 336;
constexpr unsigned short kEventStop = 270;
constexpr unsigned short kEventInterrupted = 271;
constexpr unsigned short kEventStopNoPoint = 272;

constexpr float kThreatTooNearSquared = 25.0f; // a threat within 5 units leaves no typed point
// The cosine of about 68 degrees: toward and away are cones of that half-angle, and side is the
// band between them. A point exactly on a limit fits none of the three.
constexpr float kDirectionLimit = 0.38f;
constexpr float kRaise = 0.5f;
constexpr float kChooseDistance = 25.0f;
constexpr float kUsefulnessInterval = 0.2f;
constexpr float kWalkCheckInterval = 0.1f;
constexpr int kRefusedStyle = 5;
constexpr int kRefusingWeaponType = 1;

// The final approach: stage 1 around 1.5 (the stage is only marked at 1.8), stage 2 around 0.8
// (only marked at 1.0). A small margin keeps the bounds included whatever the float rounding.
constexpr float kStage1Centre = 1.5f, kStage1Skip = 2.1f, kStage1Half = 0.3f;
constexpr float kStage2Centre = 0.8f, kStage2Skip = 1.2f, kStage2Half = 0.2f;
constexpr float kBoundMargin = 1e-5f;
constexpr float kApproachDot = 0.01f;
constexpr float kFacingDot = 0.7071f;
// At 1.6 from the target the remaining path must be shorter than 2.0, so a route that still makes
// a detour does not complete the first stage.
constexpr float kPathSlack = 1.25f;
constexpr float kRightDot = 0.7071f;

std::vector<CCoverPoint> g_Coverpoints;
// Index of the next point to refresh. It counts only while the valid mark below is set;
// registering or clearing points drops the mark, and the next user restarts from 0.
int g_CoverpointsOutOfAreaIterator = 0;
bool g_CoverpointsOutOfAreaValid = false;

// Going through u32 keeps a negative value from being sign-extended: with 64-bit pointers, -1
// becomes 0xFFFFFFFF.
void* Word(s32 value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(value)));
}

bool Within(float value, float centre, float half) {
    return std::fabs(value - centre) <= half + kBoundMargin;
}

// The list filter every typed and untyped choice shares: team, availability, the activity zone.
bool Usable(const CCoverPoint& point, CAIObject* ai, CVector3& p) {
    // Filled first because the zone test needs it and the callers measure distances to it
    // afterwards.
    point.GetModifiedPosition(p);
    const int team = point.Team();
    // Points of team 0 are open to everyone. A point with a team needs an AI of that team, so a
    // search without an AI skips it.
    if (team != 0 && (!ai || team != ai->GetTeam())) return false;
    if (!point.IsAvailable()) return false;
    return !ai || ai->GetActivityZone()->IsPointUsable(p);
}

// c is the cosine between the directions to the threat and to the point, and the distances are
// squared. With the threat 20 ahead (dT 400), a point 10 straight behind has c -1 and dMe 100 and
// fits AWAY; one 22 behind has dMe 484 and fits AWAY_FAR instead.
bool TypeAccepts(ECoverPointSelectionType type, float c, float dMe, float dT, float dTh) {
    switch (type) {
    case COVER_SELECT_TOWARD_FAR: return c > kDirectionLimit && dTh < dMe && dMe < dT;
    case COVER_SELECT_TOWARD: return c > kDirectionLimit && dMe < dT;
    case COVER_SELECT_SIDE_FAR: return std::fabs(c) < kDirectionLimit && dT < dMe;
    case COVER_SELECT_SIDE: return std::fabs(c) < kDirectionLimit && dMe < dT;
    case COVER_SELECT_AWAY_FAR: return c < -kDirectionLimit && dT < dMe;
    case COVER_SELECT_AWAY: return c < -kDirectionLimit && dMe < dT;
    case COVER_SELECT_ANY: return true;
    default: return false;
    }
}

void ResetCursor() {
    g_CoverpointsOutOfAreaIterator = 0;
    g_CoverpointsOutOfAreaValid = true;
}

} // namespace coverpoint_behavior

// --- the level's points ----------------------------------------------------------------------------

bool CCoverpointBehavior::RegisterCoverpoint(TriggerObject* trigger) {
    using namespace coverpoint_behavior;
    if (!trigger) return false;
    CCoverPoint point(trigger);
    // This comes before the duplicate check, so registering a listed trigger again still resets
    // its flags, although the call returns false.
    point.InitFlags();
    for (const CCoverPoint& listed : g_Coverpoints)
        if (listed.GetTrigger() == trigger) return false;
    // Growing the vector can move its elements, so a pointer handed out by the choosing functions
    // must not be kept across a registration.
    g_Coverpoints.push_back(point);
    g_CoverpointsOutOfAreaValid = false;
    return true;
}

void CCoverpointBehavior::ResetCoverpoints() {
    using namespace coverpoint_behavior;
    CCoverPoint::ResetFieldCache();
    g_Coverpoints.clear();
    g_CoverpointsOutOfAreaValid = false;
    g_CoverpointsOutOfAreaIterator = 0;
}

void CCoverpointBehavior::InvalidateCoverPointByID(int id) {
    using namespace coverpoint_behavior;
    if (!g_CoverpointsOutOfAreaValid) ResetCursor();
    // There is no early exit: each point with this ID is marked. A soldier holding one finds out
    // in CheckCoverpointUsefulness.
    for (CCoverPoint& point : g_Coverpoints)
        if (point.GetID() == id) point.Invalidate();
}

// Does a fixed number of steps per call, going round the list, so the cost of a call does not grow
// with the number of points.
void CCoverpointBehavior::UpdateCoverpointsOutOfArea(ISceneNode* player) {
    using namespace coverpoint_behavior;
    if (!g_CoverpointsOutOfAreaValid) ResetCursor();
    const int steps = g_bInMultiplayerMode ? kOutOfAreaStepsMultiplayer : kOutOfAreaSteps;
    CVector3 at;
    if (player) player->GetPosition(at);
    for (int step = 0; step < steps; ++step) {
        // Wrapping uses up a step: a list of 3 points comes round every 4 steps, and an empty list
        // just wraps until the steps run out.
        if (g_CoverpointsOutOfAreaIterator >= static_cast<int>(g_Coverpoints.size())) {
            g_CoverpointsOutOfAreaIterator = 0;
            continue;
        }
        CCoverPoint& point = g_Coverpoints[static_cast<size_t>(g_CoverpointsOutOfAreaIterator)];
        point.FixHeight();
        // Without a player the heights are still corrected, but the area flags keep their last
        // values.
        if (player) {
            CVector3 p;
            point.GetPosition(p);
            point.SetOutOfArea(p.DistanceSquared(at) > kOutOfAreaSquared);
        }
        ++g_CoverpointsOutOfAreaIterator;
    }
}

const std::vector<CCoverPoint>& CCoverpointBehavior::GetCoverpoints() {
    return coverpoint_behavior::g_Coverpoints;
}

// May equal the list's size until the next update step wraps it.
int CCoverpointBehavior::GetOutOfAreaCursor() {
    return coverpoint_behavior::g_CoverpointsOutOfAreaIterator;
}

// --- selection -------------------------------------------------------------------------------------

const CCoverPoint* CCoverpointBehavior::GetClosestUsableCoverPoint(const CVector3& from, float maxDistSq,
                                                                   CAIObject* ai) {
    using namespace coverpoint_behavior;
    // Only points in the same path network as the start are accepted.
    const int network = CAIAreaPathFinding::WhichNetwork(from);
    const CCoverPoint* best = nullptr;
    float bestSq = maxDistSq;
    for (const CCoverPoint& point : g_Coverpoints) {
        CVector3 p;
        if (!Usable(point, ai, p)) continue;
        const float squared = from.DistanceSquaredXY(p);
        // The bound shrinks with each find, and the strict test lets the point registered first
        // win a tie. The network and player lookups come afterwards, so they run only for points
        // that could win.
        if (!(squared < bestSq)) continue;
        if (CAIAreaPathFinding::WhichNetwork(p) != network) continue;
        if (CCoverPoint::IsBlocked(p)) continue;
        best = &point;
        bestSq = squared;
    }
    return best;
}

// Both distance limits come in squared: ChooseCoverPoint turns 25 into 625, and a point exactly
// that far away is left out.
const CCoverPoint* CCoverpointBehavior::ChooseCoverPointByType(const CVector3& from, const CVector3* threat,
                                                               ECoverPointSelectionType type, float maxDistSq,
                                                               float maxThreatDistSq, CAIObject* ai) {
    using namespace coverpoint_behavior;
    if (!threat) return nullptr;
    const float dT = threat->DistanceSquared(from);
    if (dT < kThreatTooNearSquared) return nullptr;
    CVector3 u = *threat - from;
    u.Normalize();
    const CCoverPoint* best = nullptr;
    float bestSq = maxDistSq;
    for (const CCoverPoint& point : g_Coverpoints) {
        CVector3 p;
        if (!Usable(point, ai, p)) continue;
        const float dTh = threat->DistanceSquared(p);
        if (!(dTh < maxThreatDistSq)) continue;
        const float dMe = from.DistanceSquared(p);
        // The point must be nearer to the soldier than to the threat, as well as nearer than the
        // best so far. With the threat 20 away, a point 12 along the line to it is out: 144
        // against 64.
        if (!(dMe < bestSq) || !(dMe < dTh)) continue;
        if (CCoverPoint::IsBlocked(p)) continue;
        CVector3 v = p - from;
        v.Normalize();
        if (!TypeAccepts(type, u.Dot(v), dMe, dT, dTh)) continue;
        // Comes last because it may go through the whole AI object list; the cheaper tests thin
        // out the points first.
        if (!point.ProvidesCover(p, threat, ai)) continue;
        best = &point;
        bestSq = dMe;
    }
    return best;
}

// Looks the soldier up anew and stores him, so a caller that ignores the result still refreshes
// m_pSoldierAI.
CAISoldierObject* CCoverpointBehavior::SoldierAI() {
    m_pSoldierAI = m_pOwner ? m_pOwner->AsAISoldierObject() : nullptr;
    return m_pSoldierAI;
}

// The sources in order of preference are the given node, the owner's valid target, and the
// soldier's most important threat. A target that yields no position falls through to the last.
bool CCoverpointBehavior::ThreatPosition(ISceneNode* node, CVector3& out) {
    if (node) {
        node->GetPosition(out);
        return true;
    }
    if (!m_pOwner) return false;
    const CAITargeting* targeting = m_pOwner->GetTargeting();
    if (targeting->HasValidTarget() && targeting->GetTarget().GetPosition(out)) return true;
    CAISoldierObject* soldier = SoldierAI();
    if (soldier && soldier->GetThreatEvaluation()->HaveThreat()) {
        out = soldier->GetThreatEvaluation()->GetPositionOfMostImportantThreat();
        return true;
    }
    return false;
}

const CCoverPoint* CCoverpointBehavior::ChooseCoverPoint(ECoverPointSelectionType type, ISceneNode* node, float dist,
                                                         float threatDist) {
    using namespace coverpoint_behavior;
    if (!m_pOwner) return nullptr;
    CVector3 threat;
    const bool haveThreat = ThreatPosition(node, threat);
    CVector3 from;
    m_pOwner->GetLocation(&from);
    // The raise counts in the typed search, which measures with height. The closest-point search
    // ignores it for distance but passes the raised place to the network lookup.
    from.z += kRaise;
    if (haveThreat)
        return ChooseCoverPointByType(from, &threat, type, dist * dist, threatDist * threatDist, m_pOwner);
    // With no threat known, type and threatDist have no effect.
    return GetClosestUsableCoverPoint(from, dist * dist, m_pOwner);
}

const CCoverPoint* CCoverpointBehavior::ChooseCoverpoint() {
    using namespace coverpoint_behavior;
    if (!m_pOwner) return nullptr;
    // These defaults hold when the owner has no script data. A cover distance of 0 admits no typed
    // point, as no squared distance is below 0, so with a known threat nothing is found.
    s32 mode = 0;
    float coverDistance = 0.0f;
    BSObject* script = m_pOwner->GetScriptObject();
    BSGO_Basic* gameObject = script ? script->m_pGameObject.Get() : nullptr;
    if (const u32* words = gameObject ? gameObject->GetScriptData() : nullptr) {
        mode = static_cast<s32>(words[BSGO_SOLDIER_WORD_COVER_MODE]);
        // The script words are raw 32-bit values: the float is taken from the bits, not converted
        // from an integer.
        coverDistance = std::bit_cast<float>(words[BSGO_SOLDIER_WORD_COVER_DISTANCE]);
    }
    ECoverPointSelectionType order[3];
    int count = 0;
    if (mode == 2) {
        order[count++] = COVER_SELECT_TOWARD_FAR;
        order[count++] = COVER_SELECT_TOWARD;
    } else if (mode == 0) {
        order[count++] = COVER_SELECT_AWAY;
        order[count++] = COVER_SELECT_AWAY_FAR;
    }
    // Modes other than 0 and 2 search with this type alone; those two fall back to it.
    order[count++] = COVER_SELECT_ANY;

    ISceneNode* node = m_pOwner->GetSceneNode();
    const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    const bool refuseStyle5 = soldier && soldier->GetCurrentWeaponType() == kRefusingWeaponType;
    for (int i = 0; i < count; ++i) {
        const CCoverPoint* point = ChooseCoverPoint(order[i], nullptr, kChooseDistance, coverDistance);
        // A refused point moves the search on to the next type, not to the next nearest point of
        // the same type.
        if (point && refuseStyle5 && point->GetStyle() == kRefusedStyle) continue;
        if (point) return point;
    }
    return nullptr;
}

// --- the behaviour ---------------------------------------------------------------------------------

s32 CCoverpointBehavior::OwnerState() const {
    return m_pOwner ? static_cast<s32>(m_pOwner->GetHighLevelState()) : 0;
}

BSObject* CCoverpointBehavior::OwnerScript() const {
    return m_pOwner ? m_pOwner->GetScriptObject() : nullptr;
}

// The result tells whether the score changed; the score itself is kScore or 0. Holding a point's
// script object marks a stay in progress: then the held point is checked and no new search runs.
bool CCoverpointBehavior::UpdateHeuristicScore() {
    const float before = m_score;
    SoldierAI();
    ISceneNode* node = m_pOwner ? m_pOwner->GetSceneNode() : nullptr;
    const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    const CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    m_score = 0.0f;
    if (weapon && weapon->SupportsCoverpointBehavior()) {
        if (!m_pCoverPointScript) {
            m_forced = false;
            if (ChooseCoverpoint()) m_score = kScore;
        } else {
            CheckCoverpointUsefulness();
            m_score = m_end || m_stopped ? 0.0f : kScore;
        }
    }
    return m_score != before;
}

// Sets m_end but does not clear it. LeaveCoverPoint does that, so a later check that passes cannot
// revive a stay that has failed one.
void CCoverpointBehavior::CheckCoverpointUsefulness() {
    using namespace coverpoint_behavior;
    if (!HasCoverPoint()) {
        m_end = true;
        return;
    }
    CVector3 p;
    m_coverPoint.GetModifiedPosition(p);
    // A nearby player makes the point useless only on the way there; after arrival he no longer
    // matters.
    if (!m_arrived && CCoverPoint::IsBlocked(p)) {
        m_end = true;
        return;
    }
    if (!m_coverPoint.IsValid()) m_end = true;
    const float now = g_aigAIFilterGlobalObject.m_seconds;
    // The tests above run on each call. The cover test, which may scan all AI objects, runs at
    // most once every 0.2 seconds and ends nothing while no threat is known.
    if (now < m_nextUsefulnessCheck) return;
    m_nextUsefulnessCheck = now + kUsefulnessInterval;
    CVector3 threat;
    if (ThreatPosition(nullptr, threat) && !m_coverPoint.ProvidesCover(p, &threat, m_pOwner)) m_end = true;
}

bool CCoverpointBehavior::StartBehavior() {
    using namespace coverpoint_behavior;
    CAISoldierObject* soldierAI = SoldierAI();
    ISceneNode* node = m_pOwner ? m_pOwner->GetSceneNode() : nullptr;
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    const CCoverPoint* chosen = ChooseCoverpoint();
    CVector3 stand;
    if (chosen) chosen->GetModifiedPosition(stand);
    // ChooseCoverpoint returns null without an owner, so the short-circuit keeps a null m_pOwner
    // from being used here.
    if (!chosen || !m_pOwner->GetActivityZone()->IsPointUsable(stand)) {
        m_score = 0.0f;
        if (soldier) soldier->SetAttached(false);
        return false;
    }
    // Copied because chosen points into the shared list, which may change during the stay.
    m_coverPoint = *chosen;
    // An interrupted stop leaves the point before it marks the behaviour stopped, so no release
    // clears the mark: a new stay starts unmarked, or its score would fall to 0 at once.
    m_stopped = false;
    TriggerObject* trigger = m_coverPoint.GetTrigger();
    m_pCoverPointScript = trigger->m_pScriptObject;
    // The search accepts only unoccupied points, so a false here is the exception: the point's
    // script is told and the start goes on.
    if (!m_coverPoint.FlagAsOccupied() && m_pCoverPointScript)
        BSObjectTriggerEvent(m_pCoverPointScript, COVER_EVENT_USELESS, Word(OwnerState()), OwnerScript(), true);
    // Stays in force until LeaveCoverPoint ends the override.
    if (soldierAI) soldierAI->OverrideLOSPosition(m_coverPoint.GetPeekLocation());
    CVector3 at, me;
    m_coverPoint.GetPosition(at);
    m_pOwner->GetLocation(&me);
    // Measured to the marker, not to the stand position. A soldier already this close counts as
    // arrived without walking, unless StartCoverPointWalk clears the mark again.
    if (me.Distance(at) < kArrivedDistance) m_arrived = true;
    if (m_pCoverPointScript)
        BSObjectTriggerEvent(m_pCoverPointScript, kEventStart, Word(OwnerState()), OwnerScript(), true);
    if (BSObject* owner = OwnerScript()) BSObjectTriggerEvent(owner, kEventTakenOver, nullptr, m_pCoverPointScript, true);
    return true;
}

void CCoverpointBehavior::StopBehavior(bool interrupted) {
    using namespace coverpoint_behavior;
    if (interrupted) {
        if (m_pCoverPointScript) {
            // The event has to go first, because LeaveCoverPoint clears the script pointer it is
            // sent to.
            BSObjectTriggerEvent(m_pCoverPointScript, kEventInterrupted, Word(OwnerState()), OwnerScript(), true);
            LeaveCoverPoint();
        }
    } else if (m_pCoverPointScript) {
        // An ordinary stop keeps the point occupied until ReleaseResources leaves it.
        BSObjectTriggerEvent(m_pCoverPointScript, kEventStop, Word(OwnerState()), OwnerScript(), true);
    } else if (BSObject* owner = OwnerScript()) {
        BSObjectTriggerEvent(owner, kEventStopNoPoint, Word(OwnerState()), nullptr, true);
    }
    // Holds the score at 0 while the point is still held.
    m_stopped = true;
}

void CCoverpointBehavior::ReleaseResources() {
    // After an interrupted stop there is nothing left to do here, as the point has already been
    // left.
    if (!m_pCoverPointScript) return;
    LeaveCoverPoint();
    m_stopped = false;
}

// The answers change during a stay: 2, 3 and 7 are refused until m_arrived is set, so a caller
// should ask again rather than keep a result.
int CCoverpointBehavior::GetCapabilities(ECapability capability) {
    switch (static_cast<int>(capability)) {
    case 1:
    case 6:
    case 10: return 1;
    case 7: return m_arrived ? 1 : 0;
    case 2:
    case 3: {
        const int style = HasCoverPoint() ? m_coverPoint.GetStyle() : 0;
        return m_arrived && style != 4 && style != 5 ? 1 : 0;
    }
    default: return 0;
    }
}

void CCoverpointBehavior::LeaveCoverPoint() {
    // Must come before the handle is replaced, or the occupied flag would stay set in the trigger
    // and keep the point from being chosen.
    if (HasCoverPoint()) m_coverPoint.FlagAsUnoccupied();
    m_coverPoint = CCoverPoint(nullptr);
    if (m_pOwner) m_pOwner->GetLocomotion()->SetWalkType(AI_WALK_NONE);
    m_arrived = false;
    m_end = false;
    if (CAISoldierObject* soldier = SoldierAI()) soldier->StopOverrideLOSPosition();
    m_pCoverPointScript = nullptr;
}

// Ends only the walk: the point stays occupied and its script stays held.
void CCoverpointBehavior::StopCoverPointWalk() {
    if (m_pOwner) m_pOwner->GetLocomotion()->SetWalkType(AI_WALK_NONE);
}

// Works the stand position out anew, which picks up a marker that FixHeight has moved since the
// walk was planned.
void CCoverpointBehavior::ForceMoveTargetUpdate() {
    if (!m_pOwner || !HasCoverPoint()) return;
    m_coverPoint.GetModifiedPosition(m_walkTarget);
    CAILocomotion* locomotion = m_pOwner->GetLocomotion();
    locomotion->SetMovePoint(m_walkTarget);
    locomotion->SetCurrentObjectivePosition(m_walkTarget);
    ISceneNode* node = m_pOwner->GetSceneNode();
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->SetMoveTarget(locomotion->GetCurrentObjectivePosition());
}

float CCoverpointBehavior::GetAIValueByName(const char* name) const {
    if (!name || !HasCoverPoint()) return 0.0f;
    if (std::strcmp(name, "CoverpointPeek") == 0) {
        const int style = m_coverPoint.GetStyle();
        switch (style) {
        case 1:
        case 2:
        case 3:
        // Styles 1, 2, 3 and 5 give 0, 1, 2 and 4; style 4 and the rest give 3. The 0 for style 1
        // equals the answer for an unknown name or no cover point.
        case 5: return static_cast<float>(style - 1);
        default: return 3.0f;
        }
    }
    if (std::strcmp(name, "CoverpointDirection") == 0 && m_pOwner) {
        CVector3 at, me;
        m_coverPoint.GetPosition(at);
        m_pOwner->GetLocation(&me);
        CVector3 toPoint = at - me;
        toPoint.Normalize();
        // Gives 2 when the marker lies within 45 degrees of the owner's right, and 3 for other
        // directions, ahead and behind included.
        return toPoint.Dot(m_pOwner->m_physics.GetAxes().rightward) >= coverpoint_behavior::kRightDot ? 2.0f : 3.0f;
    }
    return 0.0f;
}

// --- the walk --------------------------------------------------------------------------------------

bool CCoverpointBehavior::StartCoverPointWalk() {
    if (!m_pOwner || !HasCoverPoint()) return false;
    CAILocomotion* locomotion = m_pOwner->GetLocomotion();
    CAIAreaPathFinding* walk = m_pOwner->GetAreaPathFinding();
    locomotion->StopWalkByType(AI_WALK_SPLINE);
    // Cleared even if the walk then fails to start, so an earlier arrival no longer counts.
    m_arrived = false;
    walk->StopAStarPathWalk();

    m_coverPoint.GetModifiedPosition(m_walkTarget);
    locomotion->SetCurrentObjectivePosition(m_walkTarget);
    CAreaPathNode* area = AIPathFinding::GetClosestPathNode(m_walkTarget, -1);
    // The closest node is not enough: the stand position must lie inside it. Otherwise this
    // returns before a path is planned or the walk type is set.
    if (!area || !area->ContainsPoint(m_walkTarget)) return false;

    CVector3 direction;
    m_coverPoint.GetDirectionVector(direction);
    // The facing reversed: (0, 1, 0) is passed on as (0, -1, 0).
    const CVector3 arrival = direction * -1.0f;
    locomotion->SetArbitraryWalkMPType(MOVE_POINT_TARGET);
    locomotion->SetMovePoint(m_walkTarget);
    const bool planned = walk->SetupAStarPathWalk(arrival, m_walkTarget, false, 0);
    // A failed plan does not cancel the walk. The move point is set to the objective position, the
    // commit and the walk type still follow, and the caller gets false.
    if (!planned) locomotion->SetMovePoint(locomotion->GetCurrentObjectivePosition());
    walk->SetupAStarPathWalkCommit();
    locomotion->SetWalkType(AI_WALK_COVERPOINT);
    ISceneNode* node = m_pOwner->GetSceneNode();
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->SetMoveTarget(locomotion->GetCurrentObjectivePosition());
    m_stage1Done = false;
    m_stage2Done = false;
    m_nextWalkCheck = g_aigAIFilterGlobalObject.m_seconds + coverpoint_behavior::kWalkCheckInterval;
    BSObject* script = OwnerScript();
    DebugMsg("ID: %d walking to coverpoint at %f, %f, %f\n", script ? script->m_iUniqueID : -1,
             static_cast<double>(m_walkTarget.x), static_cast<double>(m_walkTarget.y),
             static_cast<double>(m_walkTarget.z));
    return planned;
}

// Needs StartCoverPointWalk first, which sets the target, the stage marks and the time of the
// first check.
void CCoverpointBehavior::WalkToCoverPoint() {
    using namespace coverpoint_behavior;
    if (!m_pOwner) return;
    const float now = g_aigAIFilterGlobalObject.m_seconds;
    if (now >= m_nextWalkCheck) {
        m_nextWalkCheck = now + kWalkCheckInterval;
        CheckCoverpointUsefulness();
        // m_end is acted on only at these 0.1-second checks. Nothing here leaves the point, so the
        // event is sent again at each check until the stay ends.
        if (m_end) {
            if (m_pCoverPointScript) BSObjectTriggerEvent(m_pCoverPointScript, COVER_EVENT_USELESS, nullptr, nullptr, true);
            return;
        }
    }
    CAIAreaPathFinding* walk = m_pOwner->GetAreaPathFinding();
    walk->UpdateAStarPathWalk();
    if (!HasCoverPoint()) return;

    CVector3 me;
    m_pOwner->GetLocation(&me);
    const float d = me.Distance(m_walkTarget);
    CVector3 k;
    m_coverPoint.GetDirectionVector(k);
    const CVector3& h = m_pOwner->m_physics.GetAxes().forward;
    CVector3 t = m_walkTarget - me;
    t.Normalize();
    // Positive when the target lies ahead along the facing, so he is coming up from behind the
    // cover: 1.5 straight behind gives 1. From the threat's side it is negative, and he is not
    // marked as arrived.
    const float approach = t.Dot(k);
    BSObject* owner = OwnerScript();

    // When a test fails the stage stays open and is tried again on the next call, as long as he is
    // still in range.
    if (!m_stage1Done && Within(d, kStage1Centre, kStage1Half)) {
        if (Within(d, kStage1Skip, kStage1Half)) {
            m_stage1Done = true;
        } else if (approach > kApproachDot && h.Dot(t) > kFacingDot && walk->PathDistance() < kPathSlack * d) {
            const CVector3 from(me.x, me.y, me.z + kRaise), to(m_walkTarget.x, m_walkTarget.y, m_walkTarget.z + kRaise);
            if (!g_aigAIFilterGlobalObject.CheckCollisionLineToEnvironment(from, to, m_pOwner->GetSceneNode(), nullptr)) {
                if (owner) BSObjectTriggerEvent(owner, COVER_EVENT_STAGE_1, nullptr, nullptr, true);
                walk->FinishPath();
                m_stage1Done = true;
                // He counts as arrived while still over a unit away: the capabilities that need
                // arrival open up, and a nearby player no longer ends the stay.
                m_arrived = true;
                ForceMoveTargetUpdate();
            }
        }
    }
    // Does not depend on stage 1: it can follow a completed one or stand in for a missed one, and
    // it does without the facing, path and line tests.
    if (!m_stage2Done && Within(d, kStage2Centre, kStage2Half)) {
        if (Within(d, kStage2Skip, kStage2Half)) {
            m_stage2Done = true;
        } else if (approach > kApproachDot) {
            if (owner) BSObjectTriggerEvent(owner, COVER_EVENT_STAGE_2, nullptr, nullptr, true);
            walk->FinishPath();
            m_stage2Done = true;
            m_arrived = true;
            ForceMoveTargetUpdate();
        }
    }
    // The fallback for a walk on which neither stage marked the arrival; after either of them this
    // event is not sent.
    if (!m_arrived && d < kArrivedDistance && approach > kApproachDot) {
        m_arrived = true;
        if (owner) BSObjectTriggerEvent(owner, COVER_EVENT_ARRIVED, nullptr, nullptr, true);
    }
}
