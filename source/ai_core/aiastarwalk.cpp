// The A* path walk: planning to the move point, another AI object or a bot's goal, following the
// path waypoint by waypoint, re-planning, progress checks, crossing between networks, and the walk's
// queries.
#include "source/ai_core/aiareapathfinding.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aipathnetworks.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

// Plans a route over a network of linked areas and steers an object along it by handing locomotion
// one objective position at a time. The start and setup methods pick a start area, bring the
// destination onto its network and take the first waypoint from GetSearchNode. Update records
// whether the object stands in an area, and planning and walking rely on that record, so it has to
// be kept current. WalkAStarPath runs UpdateAStarPathWalk, which switches on m_walkState to return
// to the network, follow waypoints or cross a link, and then tests for arrival. When a walk goes
// wrong, RetryPath builds a new plan from the same shared members.
float ASTAR_RETRY_TIME = 1.0f;

namespace ai_astar_walk {

constexpr float kFirstCheck = 1.0f;        // seconds from a committed plan to the first progress check
constexpr float kRegoalInterval = 0.3f;    // seconds between re-goals
constexpr float kReachedSquared = 0.25f;   // a waypoint within 0.5 on the ground is reached
// Squared like the other two, so it is compared with a squared distance and no root is needed: 2 *
// 2 = 4.
constexpr float kPassedSquared = 4.0f;     // ... or within 2 once the object is past it
constexpr float kThereSquared = 0.25f;     // a destination within 0.5 of the object needs no walk
constexpr float kLinkReached = 0.5f;       // ground distance that reaches the far side of a link
constexpr float kBotLift = 0.4f;           // bots plan from and to points this far up
constexpr int kChecksBeforeTeleport = 3;   // the check after this many without progress teleports
// Compared with squared distances, so after a teleport any objective closer than about 31.6 counts
// as progress at the next check, which then stores the real value.
constexpr float kBestAfterTeleport = 1000.0f;

// Versus play, where bots walk the network too. The co-op program has no bots: it always walks
// as in single play.
bool InMultiplayer() {
    return g_bInMultiplayerMode != 0 && !IsCoopProgram();
}

void SendEvent(BSObject* script, unsigned short event) {
    if (script) BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
}

// A null trigger gives the origin, so a caller that needs a real place must have a trigger.
CVector3 TriggerPosition(TriggerObject* trigger) {
    CVector3 at(0.0f, 0.0f, 0.0f);
    if (trigger) trigger->GetPosition(at);
    return at;
}

int AreaIndex(const CAreaPathNode* area) {
    return AIPathFinding::GetIndexByPathNode(area);
}

// The area under p (its own network) when it holds p, else null.
CAreaPathNode* ContainingArea(const CVector3& p) {
    // The closest area need not hold the point, hence the ContainsPoint test. Callers use the null
    // result to tell that a point is off the network.
    CAreaPathNode* area = AIPathFinding::GetClosestPathNode(p, -1);
    return area && area->ContainsPoint(p) ? area : nullptr;
}

double Arg(float f) {
    return static_cast<double>(f);
}

} // namespace ai_astar_walk

CAIAreaPathFinding::CAIAreaPathFinding(CAIPhysics* physics, CAILocomotion* locomotion, BSObject* script)
    : m_pPhysics(physics), m_pLocomotion(locomotion), m_pScriptObject(script) {
    // Seeds the return point as well, so ChooseStart has a position to give before Update has
    // found an area. Nothing checks that this position lies on the network.
    if (physics) m_vLastNetworkPosition = m_vPosition = physics->GetPosition();
    if (locomotion) locomotion->RegisterWalkType(this);
}

// Returns a reference to m_vPosition, which each call refreshes from the physics object. A caller
// that needs the value to stay fixed across further calls must copy it. Without physics the last
// known position stays in use.
const CVector3& CAIAreaPathFinding::ObjectPosition() {
    if (m_pPhysics) m_vPosition = m_pPhysics->GetPosition();
    return m_vPosition;
}

float CAIAreaPathFinding::Clock() const {
    return g_aigAIFilterGlobalObject.m_seconds;
}

// --- planning ----------------------------------------------------------------------------------------

CVector3 CAIAreaPathFinding::ChooseStart() {
    const CVector3& position = ObjectPosition();
    // m_bOnNetwork is the result of the latest Update, not a fresh test of the position read
    // above.
    if (m_bOnNetwork) {
        m_walkState = WALK_PATH;
        return position;
    }
    // Off the network the plan starts from the last good position, and the walk state makes
    // UpdateAStarPathWalk bring the object there before it follows waypoints.
    m_walkState = WALK_BACK_TO_NETWORK;
    return m_vLastNetworkPosition;
}

// Makes node the current waypoint and restarts the progress measure: the best distance becomes the
// present squared distance and the failure count returns to zero. A null node only clears the
// current one. Locomotion is used unchecked, so callers test it first.
void CAIAreaPathFinding::HeadFor(CAreaSearchNode* node) {
    m_pCurrentNode = node;
    if (!node) return;
    m_pLocomotion->SetCurrentObjectivePosition(node->m_vPosition);
    m_fBestDistance = ObjectPosition().DistanceSquared(node->m_vPosition);
    m_iNoProgressCount = 0;
}

// Does nothing outside versus play, without a setup hook or without a spline path. The hook is
// given a local copy of the destination, so m_vDestination stays as planned.
void CAIAreaPathFinding::StartSpline(CVector3 start, CAreaSearchNode* first) {
    const SAStarSplineHooks& hooks = AStarGetSplineHooks();
    if (!ai_astar_walk::InMultiplayer() || !hooks.setup || !m_pBotSplinePath) return;
    CVector3 goal = m_vDestination;
    hooks.setup(m_pBotSplinePath, start, goal, first);
}

// Brings dest to a point D on the start area's network and gives the area to search for. Callers
// treat a negative result as failure. For a destination on another linked network, D is the link
// trigger on this side and the real destination is left for a later plan. m_bCrossingNetworks is
// only raised here; StopAStarPathWalk, RetryPath and WalkAStarPath lower it.
int CAIAreaPathFinding::FindDestinationOnNetwork(const CVector3& dest, CVector3* D, CAreaPathNode* startArea,
                                                 CAreaPathNode*& goalArea) {
    using namespace ai_astar_walk;
    if (!startArea) {
        // No network under the start: nothing to bring the destination onto.
        DebugMsg("FindDestinationOnNetwork: no start area\n");
        return ASTAR_DEST_NO_AREA;
    }
    const int startNetwork = startArea->GetNetwork();
    const int destNetwork = WhichNetwork(dest);
    if (startNetwork != destNetwork) {
        DebugMsg("FinalDestinationOnNetwork: Couldn't walk to position as it is on a different network\n");
        if (!NetworksAreLinked(static_cast<unsigned char>(startNetwork), static_cast<unsigned char>(destNetwork)))
            return ASTAR_DEST_NOT_LINKED;
        TriggerObject* thisSide = nullptr;
        TriggerObject* otherSide = nullptr;
        // Only one link is chosen at a time. On the far side RetryPath comes back here, and if the
        // destination is still on another network a further link is looked up from there.
        if (!GetNextNetworkLink(ObjectPosition(), static_cast<unsigned char>(startNetwork),
                                static_cast<unsigned char>(destNetwork), &thisSide, &otherSide))
            return ASTAR_DEST_NOT_LINKED;
        m_bCrossingNetworks = true;
        m_pOwnLinkTrigger = thisSide;
        m_pOtherLinkTrigger = otherSide;
        *D = TriggerPosition(thisSide);
        goalArea = AIPathFinding::GetClosestPathNode(*D, startNetwork);
        return ASTAR_DEST_CROSSING;
    }
    goalArea = AIPathFinding::GetClosestPathNode(dest, startNetwork);
    if (!goalArea) {
        DebugMsg("FindDestinationOnNetwork: Could not find closest path node to end pos (%f,%f,%f)\n", ai_astar_walk::Arg(dest.x),
                 ai_astar_walk::Arg(dest.y), ai_astar_walk::Arg(dest.z));
        return ASTAR_DEST_NO_AREA;
    }
    const bool clamped = goalArea->GetClosestPointOnBorder(dest, *D);
    // The border point supplies x and y, while the height stays the one asked for.
    D->z = dest.z;
    // Height is ignored in this test. With the object at (10, 10) and D at (10.3, 10.3) the sum is
    // 0.09 + 0.09 = 0.18, which is within 0.25, so no walk is needed even if D is on another
    // level.
    if (ObjectPosition().DistanceSquaredXY(*D) <= kThereSquared) return ASTAR_DEST_ALREADY_THERE;
    return clamped ? ASTAR_DEST_CLAMPED : ASTAR_DEST_INSIDE;
}

// Common planning step for walks to the move point and to an AI object. It expects a valid
// locomotion and an m_walkState already set by ChooseStart, because that state decides the first
// objective.
bool CAIAreaPathFinding::PlanTo(const CVector3& start, CAreaPathNode* startArea, const CVector3& dest,
                                const char* who) {
    CAreaPathNode* goal = nullptr;
    const int result = FindDestinationOnNetwork(dest, &m_vDestination, startArea, goal);
    // A destination that had to be moved to an area's border is accepted only when
    // m_destinationInfo is non-zero. With 0 the caller wants the exact point or no walk.
    if (result < 0 || (result == ASTAR_DEST_CLAMPED && !m_destinationInfo)) return false;
    // The goal is cleared before the search and not set again here, so the walk depends on
    // GetSearchNode for it; UpdateAStarPathWalk treats a null goal area as having no path.
    m_pGoalArea = nullptr;
    CAreaSearchNode* first = GetSearchNode(startArea, goal, start, m_vDestination);
    if (!first) {
        DebugMsg("StartAStartPathWalk: Could not compute AStar path from node %p, to node %p\n",
                 static_cast<void*>(startArea), static_cast<void*>(goal));
        // No walk holds the partial path: its nodes go back to the pool for everyone else.
        CleanupAStarPathWalk();
        m_pGoalArea = nullptr;
        m_pCurrentNode = nullptr;
        return false;
    }
    DebugMsg("%s: Walking to Path Node ID: %d\n", who, ai_astar_walk::AreaIndex(first->m_pArea));
    m_pCurrentArea = startArea;
    m_bFinalLeg = false;
    if (m_walkState == WALK_PATH) {
        HeadFor(first);
    } else {
        // The object is still off the network, so it heads for the return point rather than the
        // waypoint. Once it is back, RetryPath plans afresh, so this node mainly shows that a
        // route exists.
        m_pCurrentNode = first;
        m_pLocomotion->SetCurrentObjectivePosition(start);
    }
    return true;
}

// Starts a walk to the move point. Any earlier spline or path walk is ended first, and a script
// vector, if there is one, replaces the move point before planning. The bot planner takes no info
// argument, but the stored m_destinationInfo still matters when RetryPath runs.
bool CAIAreaPathFinding::StartAStarPathWalk(EAStarDestinationInfo info) {
    if (!m_pLocomotion) return false;
    m_pLocomotion->StopWalkByType(AI_WALK_SPLINE);
    StopAStarPathWalk();
    m_destinationInfo = info;
    if (m_pLocomotion->GetScriptVector()) {
        CVector3 v;
        if (m_pLocomotion->ReadScriptVector(v)) m_pLocomotion->SetMovePoint(v);
    }
    m_pLocomotion->UpdateArbitraryPoint();
    const CVector3 position = ObjectPosition();
    const CVector3 forward = m_pPhysics ? m_pPhysics->GetAxes().forward : CVector3(0.0f, 1.0f, 0.0f);
    const bool started = ai_astar_walk::InMultiplayer() ? SetupBotAStarPathWalk(position, forward, true)
                                                        : SetupAStarPathWalk(forward, position, true, info);
    // Set after planning because StopAStarPathWalk has put the walk type back to none. A true
    // result therefore means the path walk is the active type.
    m_pLocomotion->SetWalkType(started ? AI_WALK_ASTAR : AI_WALK_NONE);
    return started;
}

// Resolves the script object to its AI object through the scene node. If any step gives null it
// returns false before anything is stopped, so a walk in progress goes on.
bool CAIAreaPathFinding::StartAStarPathWalk(BSObject* object, EAStarDestinationInfo info) {
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    CAIObject* target = node ? node->GetAIObject() : nullptr;
    return target && StartAStarPathWalk(target, info);
}

bool CAIAreaPathFinding::StartAStarPathWalk(CAIObject* target, EAStarDestinationInfo info) {
    using ai_astar_walk::Arg;
    if (!m_pLocomotion || !target) return false;
    m_pLocomotion->StopWalkByType(AI_WALK_SPLINE);
    StopAStarPathWalk();
    m_destinationInfo = info;
    const CVector3 start = ChooseStart();
    CAreaPathNode* startArea = ai_astar_walk::ContainingArea(start);
    if (!startArea) {
        DebugMsg("StartAStarPathWalk: Could not find closest path node to start pos (%f,%f,%f)\n", Arg(start.x),
                 Arg(start.y), Arg(start.z));
        return false;
    }
    CVector3 at;
    target->GetLocation(&at);
    if (!PlanTo(start, startArea, at, "StartAStarPathWalk")) return false;
    m_pLocomotion->SetWalkType(AI_WALK_ASTAR);
    // Recorded only once the plan has succeeded. From then on UpdateAStarPathWalk reads the
    // target's location every time it runs, so the pointer must be dropped through
    // RemovePointersTo before the object goes away.
    m_pTargetAIObject = target;
    m_vRawDestination = at;
    m_bFinalLeg = false;
    return true;
}

// Plans to the current move point without ending an earlier walk or setting the walk type; both
// are the caller's task. With commit false the check and re-goal times stay untouched, so a plan
// can be made now and committed later. startDir only appears in the debug message.
bool CAIAreaPathFinding::SetupAStarPathWalk(const CVector3& startDir, const CVector3& unused, bool commit,
                                            EAStarDestinationInfo info) {
    using ai_astar_walk::Arg;
    (void)unused;
    if (!m_pLocomotion) return false;
    m_destinationInfo = info;
    m_pTargetAIObject = nullptr;
    const CVector3 start = ChooseStart();
    CAreaPathNode* startArea = ai_astar_walk::ContainingArea(start);
    if (!startArea) {
        DebugMsg("SetupAStarPathWalk: Could not find closest path node to start pos (%f,%f,%f), start dir "
                 "(%f,%f,%f)\n",
                 Arg(start.x), Arg(start.y), Arg(start.z), Arg(startDir.x), Arg(startDir.y), Arg(startDir.z));
        return false;
    }
    m_vRawDestination = m_pLocomotion->GetMovePoint();
    if (!PlanTo(start, startArea, m_vRawDestination, "StartAStarPathWalk")) return false;
    if (commit) SetupAStarPathWalkCommit();
    return true;
}

void CAIAreaPathFinding::SetupAStarPathWalkCommit() {
    const float clock = Clock();
    m_fCheckTime = clock + ai_astar_walk::kFirstCheck;
    if (m_pLocomotion) m_pLocomotion->SetRefreshTime(clock + ai_astar_walk::kRegoalInterval);
}

// Plans a patrol leg but leaves it dormant: the walk type is none after the stop and the plan is
// not committed. The info of 0 means a patrol point outside the areas is refused instead of being
// moved to a border.
bool CAIAreaPathFinding::SetupAStarPathWalkForPatrol(const CVector3& p) {
    if (!m_pLocomotion) return false;
    StopAStarPathWalk();
    m_pLocomotion->SetArbitraryWalkMPType(MOVE_POINT_PATROL);
    m_pLocomotion->SetMovePoint(p);
    m_pLocomotion->UpdateArbitraryPoint();
    const CVector3 forward = m_pPhysics ? m_pPhysics->GetAxes().forward : CVector3(0.0f, 1.0f, 0.0f);
    return SetupAStarPathWalk(forward, ObjectPosition(), false, 0);
}

// Bot plan to the move point. Unlike PlanTo it accepts a destination moved to a border whatever
// m_destinationInfo holds, and it starts in WALK_PATH even when the bot is off the network, so
// there is no return leg first.
bool CAIAreaPathFinding::SetupBotAStarPathWalk(const CVector3& unusedA, const CVector3& unusedB, bool commit) {
    (void)unusedA;
    (void)unusedB;
    if (!m_pLocomotion) return false;
    m_pTargetAIObject = nullptr;
    CVector3 start = ObjectPosition();
    start.z += ai_astar_walk::kBotLift;
    m_vRawDestination = m_pLocomotion->GetMovePoint();
    m_vRawDestination.z += ai_astar_walk::kBotLift;
    // Update keeps the last area that held the bot while it is outside every area, so a plan can
    // still start from there. The closest area is used only when none has been recorded.
    CAreaPathNode* startArea =
        m_pLastContainingArea ? m_pLastContainingArea : AIPathFinding::GetClosestPathNode(start, -1);
    if (!startArea) return false;
    m_walkState = WALK_PATH;
    CAreaPathNode* goal = nullptr;
    if (FindDestinationOnNetwork(m_vRawDestination, &m_vDestination, startArea, goal) < 0) return false;
    m_pGoalArea = nullptr;
    CAreaSearchNode* first = GetSearchNode(startArea, goal, start, m_vDestination);
    if (!first) {
        DebugMsg("StartAStartPathWalk: Could not compute AStar path from node %p, to node %p\n",
                 static_cast<void*>(startArea), static_cast<void*>(goal));
        m_pCurrentNode = nullptr;
        return false;
    }
    DebugMsg("StartAStarPathWalk: Walking to Path Node ID: %d\n", ai_astar_walk::AreaIndex(first->m_pArea));
    m_pCurrentArea = startArea;
    m_bFinalLeg = false;
    HeadFor(first);
    StartSpline(start, first);
    if (commit) SetupAStarPathWalkCommit();
    return true;
}

// Bot plan to a given goal. A supplied destArea is trusted: dest is used as it is, with no
// clamping, network check or link crossing. Only the start is lifted here, so dest must already
// have the height the caller wants.
bool CAIAreaPathFinding::SetupBotAStarPathWalk(const CVector3& dest, CAreaPathNode* destArea) {
    using ai_astar_walk::Arg;
    if (!m_pLocomotion) return false;
    StopAStarPathWalk();
    CVector3 start = ObjectPosition();
    start.z += ai_astar_walk::kBotLift;
    m_pTargetAIObject = nullptr;
    // Non-zero, so that a later RetryPath also accepts a destination moved to an area's border.
    m_destinationInfo = 1;
    m_walkState = WALK_PATH;
    CAreaPathNode* startArea =
        m_pLastContainingArea ? m_pLastContainingArea : AIPathFinding::GetClosestPathNode(start, -1);
    if (!startArea) {
        DebugMsg("SetupABotStarPathWalk: Could not find closest path node to start pos (%f,%f,%f)\n", Arg(start.x),
                 Arg(start.y), Arg(start.z));
        return false;
    }
    CAreaPathNode* goal = destArea;
    if (!destArea) {
        if (FindDestinationOnNetwork(dest, &m_vDestination, startArea, goal) < 0) {
            // Parks the bot where it is. The areas are null after the stop, and the final leg flag
            // makes UpdateAStarPathWalk steer for this point instead of reporting failure and
            // retrying.
            m_vDestination = start;
            m_pLocomotion->SetCurrentObjectivePosition(start);
            m_bFinalLeg = true;
            return false;
        }
    } else {
        m_vDestination = dest;
    }
    m_pGoalArea = nullptr;
    CAreaSearchNode* first = GetSearchNode(startArea, goal, start, m_vDestination);
    if (!first) {
        DebugMsg("SetupABotStarPathWalk: Could not compute AStar path from node %d, to node %d\n",
                 ai_astar_walk::AreaIndex(startArea), ai_astar_walk::AreaIndex(goal));
        DebugMsg("Start pos (%f,%f,%f)\n", Arg(start.x), Arg(start.y), Arg(start.z));
        DebugMsg("Target pos (%f,%f,%f)\n", Arg(dest.x), Arg(dest.y), Arg(dest.z));
        DebugMsg("FinalDest pos (%f,%f,%f)\n", Arg(m_vDestination.x), Arg(m_vDestination.y), Arg(m_vDestination.z));
        m_pCurrentNode = nullptr;
        return false;
    }
    DebugMsg("SetupABotStarPathWalk: Walking to Path Node ID: %d\n", ai_astar_walk::AreaIndex(first->m_pArea));
    m_pCurrentArea = startArea;
    m_bFinalLeg = false;
    HeadFor(first);
    StartSpline(start, first);
    SetupAStarPathWalkCommit();
    return true;
}

// Plans again to the same target from the present position. Failure to place the destination ends
// the walk, while a failed search only clears the path, so UpdateAStarPathWalk can try again when
// the check time comes.
void CAIAreaPathFinding::RetryPath(const CVector3& position, const CVector3& unused) {
    (void)unused;
    if (!m_pLocomotion) return;
    // Lowered first because the object may now be on the destination's network.
    // FindDestinationOnNetwork raises it again if a link is still needed.
    m_bCrossingNetworks = false;
    CVector3 start;
    if (m_bOnNetwork) {
        m_walkState = WALK_PATH;
        start = position;
    } else {
        m_walkState = WALK_BACK_TO_NETWORK;
        start = m_vLastNetworkPosition;
    }
    // Takes the closest area, not only one that holds the start, so a retry can succeed where a
    // first start would be refused.
    m_pCurrentArea = AIPathFinding::GetClosestPathNode(start, -1);
    const CVector3 dest = m_pTargetAIObject ? m_vRawDestination : m_pLocomotion->GetMovePoint();
    CAreaPathNode* goal = nullptr;
    const int result = FindDestinationOnNetwork(dest, &m_vDestination, m_pCurrentArea, goal);
    if (result < 0 || (result == ASTAR_DEST_CLAMPED && !m_destinationInfo)) {
        m_pLocomotion->CantReachTarget();
        StopAStarPathWalk();
        return;
    }
    m_pGoalArea = nullptr;
    CAreaSearchNode* first = GetSearchNode(m_pCurrentArea, goal, start, m_vDestination);
    if (!first) {
        m_pLocomotion->CantReachTarget();
        // With no route the object is sent straight at the destination until the next attempt.
        m_pLocomotion->SetCurrentObjectivePosition(m_vDestination);
        m_pCurrentArea = nullptr;
        m_pGoalArea = nullptr;
        m_pCurrentNode = nullptr;
    } else if (m_walkState == WALK_PATH) {
        HeadFor(first);
        StartSpline(start, first);
    } else {
        // Still walking back, so the objective is left alone. UpdateAStarPathWalk steers for the
        // return point and calls this method again once the object is on the network.
        m_pCurrentNode = first;
    }
    // Spaces out the attempts: a retry at 20.0 allows the next at 21.0 with the default of one
    // second.
    m_fCheckTime = Clock() + ASTAR_RETRY_TIME;
}

// --- per frame ---------------------------------------------------------------------------------------

bool CAIAreaPathFinding::RegoalOnRawDestination(CAreaPathNode*& area) {
    // Searches without tying the result to the start area's network. When no area is found,
    // m_vDestination keeps its old value and the null area tells the caller.
    area = AIPathFinding::GetClosestPathNode(m_vRawDestination, -1);
    if (!area) return false;
    area->GetClosestPointOnBorder(m_vRawDestination, m_vDestination);
    m_vDestination.z = m_vRawDestination.z;
    return true;
}

bool CAIAreaPathFinding::Reached(const CAreaSearchNode* node) {
    const CVector3& position = ObjectPosition();
    const float d2 = position.DistanceSquaredXY(node->m_vPosition);
    if (d2 <= ai_astar_walk::kReachedSquared) return true;
    if (!(d2 < ai_astar_walk::kPassedSquared) || !m_pCurrentArea || m_pCurrentArea->NumVertices() == 0) return false;
    // Past it: the object lies beyond the waypoint as seen from the corner of the area it is leaving.
    CVector3 corner;
    m_pCurrentArea->GetClosestPosition(position, corner);
    const CVector3 a = node->m_vPosition - corner;
    const CVector3 b = position - node->m_vPosition;
    // A positive dot product means both steps point the same general way. With the corner at (0,
    // 0) and the waypoint at (3, 0), an object at (4, 1) gives 3 * 1 + 0 * 1 = 3 and has passed;
    // at (2, 1) it gives -3 and has not. This stops an object that cut a corner from turning back.
    return a.Dot(b) > 0.0f;
}

// One step of the walk. The return and link states are handled first and leave early, since the
// waypoint logic below needs the object on a network with a plan. After that come re-goaling, the
// waypoint step, the progress check and finally the straight run to the destination.
void CAIAreaPathFinding::UpdateAStarPathWalk() {
    using namespace ai_astar_walk;
    if (!m_pLocomotion) return;
    const bool multiplayer = InMultiplayer();
    // While a bot jump is under way the walk neither steers, re-plans nor counts missing progress.
    if (multiplayer && m_iBotJumpState != 0) return;
    const float clock = Clock();
    // A copy, because ObjectPosition is called again further down and would overwrite a reference.
    const CVector3 position = ObjectPosition();

    // The raw destination: the AI object walked to, or the move point when its refresh is due.
    if (m_pTargetAIObject) {
        m_pTargetAIObject->GetLocation(&m_vRawDestination);
    } else if (clock > m_pLocomotion->GetRefreshTime()) {
        m_pLocomotion->UpdateArbitraryPoint();
        m_vRawDestination = m_pLocomotion->GetMovePoint();
    }

    if (m_walkState == WALK_BACK_TO_NETWORK) {
        m_pLocomotion->SetCurrentObjectivePosition(m_vLastNetworkPosition);
        // This flag changes only in Update, so without regular updates the object would keep
        // heading for the return point.
        if (m_bOnNetwork) {
            m_walkState = WALK_PATH;
            RetryPath(position, position);
        }
        return;
    }
    if (m_walkState == WALK_ACROSS_LINK) {
        // No search is made between the two triggers: the object goes straight for the far one and
        // plans again once it is within 0.5 on the ground.
        m_vDestination = TriggerPosition(m_pOtherLinkTrigger);
        m_pLocomotion->SetCurrentObjectivePosition(m_vDestination);
        if (position.DistanceXY(m_vDestination) < kLinkReached) {
            m_walkState = WALK_PATH;
            m_bFinalLeg = false;
            m_pCurrentNode = nullptr;
            RetryPath(position, position);
        }
        return;
    }

    if (!m_pCurrentArea || !m_pGoalArea) {
        if (!m_bFinalLeg) {
            // Before the check time the failure is reported on each run; from the check time on a
            // new plan is tried.
            if (clock < m_fCheckTime)
                m_pLocomotion->CantReachTarget();
            else
                RetryPath(position, position);
            return;
        }
    } else {
        // Re-goal: the destination may have moved into another area.
        if (clock >= m_pLocomotion->GetRefreshTime()) {
            CAreaPathNode* goal = nullptr;
            // While crossing, m_vDestination is the near trigger and must stay so. Re-goaling on
            // the raw destination would replace it with a point on another network.
            if (m_pTargetAIObject && !m_bCrossingNetworks)
                RegoalOnRawDestination(goal);
            else
                goal = AIPathFinding::GetClosestPathNode(m_vDestination, -1);
            if (goal && goal != m_pGoalArea) {
                if (goal == m_pCurrentArea) {
                    // No search is needed when the goal moves into the area the object is already
                    // in; with both areas equal the code falls through to the straight run at the
                    // end.
                    m_pGoalArea = goal;
                } else {
                    CAreaSearchNode* first = GetSearchNode(nullptr, goal, position, m_vDestination);
                    m_pCurrentNode = first;
                    if (!first) {
                        // Returns before the refresh time is moved on, so re-goaling is still due
                        // on the next run.
                        m_pLocomotion->CantReachTarget();
                        return;
                    }
                }
            }
            m_pLocomotion->SetRefreshTime(clock + kRegoalInterval);
        }

        if (m_pCurrentArea != m_pGoalArea && m_pCurrentNode) {
            // A waypoint whose area left the loaded level: a new plan to the same goal.
            if (m_pCurrentNode->m_pArea && !m_pCurrentNode->m_pArea->IsInArea()) {
                CAreaPathNode* goal = m_pGoalArea;
                m_pGoalArea = nullptr;
                m_pCurrentNode = GetSearchNode(nullptr, goal, position, m_vDestination);
                if (!m_pCurrentNode) {
                    // Put back so that the next run still sees both areas set and does not take
                    // the no-path branch above.
                    m_pGoalArea = goal;
                    m_pLocomotion->CantReachTarget();
                    return;
                }
            }
            CAreaSearchNode* node = m_pCurrentNode;
            m_pLocomotion->SetCurrentObjectivePosition(node->m_vPosition);
            if (Reached(node)) {
                CAreaPathNode* reachedArea = node->m_pArea;
                if (multiplayer && node->m_bJumped) {
                    SAStarJump jump;
                    const CAreaSearchNode* after = node->GetNext();
                    AStarJumpSource source = AStarGetJumpSource();
                    // The jump is taken only if it lands in the area of the waypoint after this
                    // one; otherwise the bot would leave its route. It is checked before the
                    // GetSearchNode call below, which moves the walk on to the next waypoint.
                    if (after && source && source(reachedArea, jump) && jump.targetArea == AreaIndex(after->m_pArea)) {
                        m_iBotJumpState = 1;
                        m_botJump = jump;
                    }
                }
                m_pCurrentArea = reachedArea;
                CAreaSearchNode* next = GetSearchNode(m_pCurrentArea, m_pGoalArea, position, m_vDestination);
                const SAStarSplineHooks& hooks = AStarGetSplineHooks();
                // Called before the null test, so at the end of the path the hook receives a null
                // next node.
                if (multiplayer && hooks.addPoint && m_pBotSplinePath) hooks.addPoint(m_pBotSplinePath, next, m_pCurrentArea);
                if (!next) {
                    m_pCurrentNode = nullptr;
                    m_fBestDistance = position.DistanceSquared(m_vDestination);
                    m_iNoProgressCount = 0;
                    // The path has run out, so the destination itself becomes the objective.
                    // Ending in any area but the goal is reported as unreachable.
                    m_bFinalLeg = true;
                    m_pLocomotion->SetCurrentObjectivePosition(m_vDestination);
                    if (reachedArea != m_pGoalArea) {
                        m_pLocomotion->CantReachTarget();
                        return;
                    }
                } else {
                    HeadFor(next);
                }
            }
        }

        if (m_pCurrentArea != m_pGoalArea) {
            // Progress: the objective must come nearer from one check to the next.
            if (clock >= m_fCheckTime) {
                // Measured to the current objective rather than the destination, since a route may
                // lead away from the destination for a while.
                const float d2 = position.DistanceSquared(m_pLocomotion->GetCurrentObjectivePosition());
                if (d2 < m_fBestDistance) {
                    m_fBestDistance = d2;
                } else if (++m_iNoProgressCount > kChecksBeforeTeleport && !multiplayer) {
                    TeleportToNextPositionOnPath();
                    m_iNoProgressCount = 0;
                    m_fBestDistance = kBestAfterTeleport;
                }
                m_fCheckTime = clock + ASTAR_RETRY_TIME;
            }
            return;
        }
    }

    // In the goal area, or on the last leg: straight for D.
    if (m_pTargetAIObject && !m_bCrossingNetworks) {
        CAreaPathNode* goal = nullptr;
        // Close to the end a moving target is followed on every run instead of at the re-goal
        // interval.
        RegoalOnRawDestination(goal);
    }
    m_fBestDistance = position.DistanceSquared(m_vDestination);
    m_pLocomotion->SetCurrentObjectivePosition(m_vDestination);
}

// Arrival is tested only in WALK_PATH, so passing near the destination while returning or crossing
// does not count. With a stop distance of 2, the object has arrived once it is closer than 2 plus
// kArrivalMargin.
void CAIAreaPathFinding::WalkAStarPath() {
    if (!m_pLocomotion) return;
    UpdateAStarPathWalk();
    if (m_walkState != WALK_PATH) return;
    const float distance = m_pLocomotion->ArrivalDistance(ObjectPosition(), m_vDestination);
    if (distance - m_pLocomotion->GetStopDistance() >= CAILocomotion::kArrivalMargin) return;
    if (!m_bCrossingNetworks) {
        m_bFinalLeg = true;
        m_pLocomotion->ReportArrival();
    } else {
        m_walkState = WALK_ACROSS_LINK;
        m_bCrossingNetworks = false;
        // Run again at once so that the far trigger becomes the objective in this same step, not
        // one step late at the near trigger.
        UpdateAStarPathWalk();
    }
}

void CAIAreaPathFinding::Update() {
    const CVector3& position = ObjectPosition();
    if (CAreaPathNode* area = ai_astar_walk::ContainingArea(position)) {
        m_bOnNetwork = true;
        m_bHasLastNetworkPosition = true;
        m_vLastNetworkPosition = position;
        m_pLastContainingArea = area;
    } else {
        // Only the flag changes: the last position and area are kept as the places to return to
        // and to plan from.
        m_bOnNetwork = false;
    }
}

// Keeps m_vLastNetworkPosition as the near point of the network while the object is off it, where
// Update would keep the last place it stood. The remembered area is tried first, which saves a
// search while the object stays inside it. If no area has ever held the object, nothing changes.
void CAIAreaPathFinding::UpdateOffAStarPosition() {
    const CVector3& position = ObjectPosition();
    CAreaPathNode* holding = m_pOffNetworkArea && m_pOffNetworkArea->ContainsPoint(position)
                                 ? m_pOffNetworkArea
                                 : ai_astar_walk::ContainingArea(position);
    if (holding) {
        m_vLastNetworkPosition = position;
        m_pOffNetworkArea = holding;
        return;
    }
    if (!m_pOffNetworkArea) return;
    m_pOffNetworkArea->GetClosestPointSquared(position, &m_vLastNetworkPosition);
    // Each step goes to a strictly nearer area, so the walk ends; the bound only guards a bad network.
    for (int steps = 0; steps < g_iNumPathFindingAreas; ++steps) {
        CAreaPathNode* closer = m_pOffNetworkArea->GetCloserLink(position);
        // Ends at an area with no closer link, which need not be the nearest one in the whole
        // network.
        if (!closer) break;
        m_pOffNetworkArea = closer;
        m_pOffNetworkArea->GetClosestPointSquared(position, &m_vLastNetworkPosition);
    }
}

// --- stopping and queries ----------------------------------------------------------------------------

void CAIAreaPathFinding::StopAStarPathWalk() {
    m_pCurrentArea = nullptr;
    m_pGoalArea = nullptr;
    // Cleared before CleanupAStarPathWalk gives the path's nodes back to the pool, so no pointer
    // to a returned node is kept. The target object, walk state and final leg flag are left as
    // they were.
    m_pCurrentNode = nullptr;
    if (m_pLocomotion) {
        m_pLocomotion->SetWalkType(AI_WALK_NONE);
        m_pLocomotion->CancelTeleport();
    }
    m_pOwnLinkTrigger = nullptr;
    m_pOtherLinkTrigger = nullptr;
    m_bCrossingNetworks = false;
    CleanupAStarPathWalk();
}

// Must be called while gone is still a valid target pointer to compare. The script event goes out
// before the walk is taken down, and other objects are ignored.
void CAIAreaPathFinding::RemovePointersTo(CAIObject* gone) {
    if (!gone || gone != m_pTargetAIObject) return;
    ai_astar_walk::SendEvent(m_pScriptObject, AI_EVENT_WALK_TARGET_GONE);
    StopAStarPathWalk();
    m_pTargetAIObject = nullptr;
}

// Adds the costs between neighbouring nodes of the stored path: costs of 4 and 6 give 10. An empty
// path or a single node gives 0, and the object's own distance to the path is not included.
float CAIAreaPathFinding::PathDistance() const {
    float total = 0.0f;
    for (const CAreaSearchNode* n = m_path.GetFirst(); n && n->GetNext(); n = n->GetNext())
        total += n->GetCostValue(n->GetNext());
    return total;
}

// Gives the waypoint after the current one. When there is none, out is left unchanged.
bool CAIAreaPathFinding::GetNextWalkToPos(CVector3& out) const {
    const CAreaSearchNode* next = m_pCurrentNode ? m_pCurrentNode->GetNext() : nullptr;
    if (!next) return false;
    out = next->m_vPosition;
    return true;
}

// Moves on one waypoint but never skips the last. The objective is set directly rather than
// through HeadFor, so the best distance and failure count carry over, and m_pCurrentArea stays the
// same.
void CAIAreaPathFinding::SkipCurrentNode() {
    if (!m_pCurrentNode || !m_pCurrentNode->GetNext() || !m_pLocomotion) return;
    CAreaSearchNode* next = GetSearchNode(m_pCurrentArea, m_pGoalArea, ObjectPosition(), m_vDestination);
    if (!next) return;
    m_pCurrentNode = next;
    m_pLocomotion->SetCurrentObjectivePosition(next->m_vPosition);
    DebugMsg("SkipCurrentNode: Walking to Path Node ID: %d\n", ai_astar_walk::AreaIndex(next->m_pArea));
}

void CAIAreaPathFinding::TeleportToNextPositionOnPath() {
    // The objective is normally the waypoint being walked to, so a stuck object lands there and
    // the next update can count it as reached.
    if (m_pLocomotion) m_pLocomotion->TeleportTo(m_pLocomotion->GetCurrentObjectivePosition());
}

// Climbs from area to area towards larger distances from threat and returns the first one that is
// far enough. For minDist 10 the target is 100: from a start of 40 with neighbours at 70 and 55 it
// moves to 70, then to a neighbour at 120 and stops. If no neighbour improves before that, the
// result is null, even if a farther area exists beyond.
CAreaPathNode* CAIAreaPathFinding::GreedySearchAwayFromPoint(const CVector3& threat, float minDist, bool all) {
    const CVector3 start = m_bOnNetwork ? ObjectPosition() : m_vLastNetworkPosition;
    CAreaPathNode* area = ai_astar_walk::ContainingArea(start);
    if (!area) return nullptr;
    const float wanted = minDist * minDist;
    float best = area->GetFurthestVertex(start, threat, nullptr, all);
    // Every round that improves takes a strictly farther value, so at most one round per area.
    bool improved = true;
    for (int round = 0; best < wanted && improved && round <= g_iNumPathFindingAreas; ++round) {
        improved = false;
        // Fixed for the round because area changes inside the loop; all links of the same area are
        // compared before moving on.
        CAreaPathNode* from = area;
        for (int i = 0; i < from->NumLinks(); ++i) {
            CAreaPathNode* neighbour = from->LinkNeighbour(i);
            if (!neighbour) continue;
            const float value = neighbour->GetFurthestVertex(start, threat, nullptr, all);
            if (value > best) {
                area = neighbour;
                best = value;
                improved = true;
            }
        }
    }
    return best >= wanted ? area : nullptr;
}

// Counts entries so that overlapping volumes work, with the latest entry naming the network.
// Entering 2, then 5, then leaving one keeps network 5 with a count of 1, whichever was left; the
// next exit sets it to 0.
void CAIAreaPathFinding::EnterAStarVolume(int network) {
    m_iVolumeNetwork = network;
    ++m_iVolumeCount;
}

void CAIAreaPathFinding::ExitAStarVolume(int network) {
    (void)network;
    // An exit without its entry leaves nothing to leave.
    if (m_iVolumeCount <= 0) return;
    if (--m_iVolumeCount == 0) m_iVolumeNetwork = 0;
}
