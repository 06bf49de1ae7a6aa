// Path-walk and navigation built-ins: AI-driven soldiers walk authored spline paths and the A* area
// network, scripts tell the path finder when a soldier enters or leaves a scripted A* volume and
// declare the network's link points and volumes from trigger placements, and probe the
// surroundings. The walking is the AI object's; these rows select it and forward.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/triggerobject.h"

namespace aib = ai_bifunc;

namespace bifunc_aipath {
namespace {

// Connects scripts to two kinds of AI walking, spline paths by id and routes over the A* network,
// and to a few position and collision queries. Rows select an AI from the caller or from argument
// 1 and then forward to its spline module or its area path finder. Registration rows need no AI:
// they pass the running script object's trigger to static functions. The move-point walk takes its
// destination from state set beforehand, so the order of those two calls matters. Missing objects
// give 0 or false where a result is expected.
constexpr float kNetworkNearSquared = 1.0f;
constexpr float kNetworkArrival = 1.2f;
// Held as a square because it is compared with a squared length: 4.0 means a distance of two
// units.
constexpr float kOffNetworkNearSquared = 4.0f;

// An unknown path walks nothing (the spline module is not told of a null path).
void start_spline(CAIObject* ai, int pathId, bool flag) {
    if (!ai) return;
    // The id becomes unsigned for the lookup, so a negative script value turns into a very large
    // id; if no path is found, the walk is skipped.
    CAISplinePath* path = g_aigAIFilterGlobalObject.GetSplinePath(static_cast<unsigned>(pathId), flag);
    if (path) ai->GetSplinePathModule()->StartSplinePathWalkForward(path);
}

// Shared by the caller row and the soldier row; without an AI the answer is 0.0, the same as a
// test that measured nothing.
float collision_test(CAIObject* ai, int direction, float distance) {
    return ai ? ai->PerformCollisionTest(direction, distance, 0) : 0.0f;
}

// Registration belongs to the placed object whose script is running, so the trigger is taken from
// the global script object and may be null.
TriggerObject* own_trigger() {
    return g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
}

} // namespace
} // namespace bifunc_aipath

void BIFunc_AIStartSplinePathWalk(s32** stackTop, void* gameObject) {
    bifunc_aipath::start_spline(aib::SelfAI(gameObject), BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_AIStartSplinePathWalk(s32** stackTop, void*) {
    // Argument 1 names the soldier here, so the path id and the flag each sit one place later than
    // in the caller's row.
    bifunc_aipath::start_spline(aib::ArgAI(stackTop, 1), BSBifArgInt(stackTop, 2), BSBifArgBool(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_AIStopSplinePathWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetSplinePathModule()->StopSplinePathWalk();
    BSBifPop(stackTop);
}

void BIFunc_Soldier_AIStopSplinePathWalk(s32** stackTop, void*) {
    if (CAIObject* ai = aib::ArgAI(stackTop, 1)) ai->GetSplinePathModule()->StopSplinePathWalk();
    BSBifPop(stackTop);
}

void BIFunc_AIContinueSplinePathWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetSplinePathModule()->ContinueSplinePathWalk();
    BSBifPop(stackTop);
}

void BIFunc_Soldier_AIContinueSplinePathWalk(s32** stackTop, void*) {
    if (CAIObject* ai = aib::ArgAI(stackTop, 1)) ai->GetSplinePathModule()->ContinueSplinePathWalk();
    BSBifPop(stackTop);
}

void BIFunc_AILoopSplinePathWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetSplinePathModule()->LoopSplinePathWalk();
    BSBifPop(stackTop);
}

void BIFunc_AIStartAStarPathWalk(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    BSObject* destination = BSBifArgObject(stackTop, 1);
    const int info = BSBifArgInt(stackTop, 2);
    // The result is 1 only when an AI exists and its path finder accepts the walk. Both arguments
    // are read beforehand, since the result goes through the same stack.
    BSBifResult(stackTop, ai && ai->GetAreaPathFinding()->StartAStarPathWalk(destination, info) ? 1 : 0);
}

void BIFunc_AIStartAStarPathWalkToMovePoint(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const int info = BSBifArgInt(stackTop, 1);
    // This overload receives no destination. The row for the last network position shows the
    // expected order: set the move point, then start.
    BSBifResult(stackTop, ai && ai->GetAreaPathFinding()->StartAStarPathWalk(info) ? 1 : 0);
}

// Sends the caller to the network position closest to the target AI, which is useful when the
// target itself stands off the network.
void BIFunc_AIStartAStarPathWalkToLastPositionOnNetwork(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CAIObject* ai = aib::AIOf(node);
    CAIObject* target = aib::ArgAI(stackTop, 1);
    int result = 0;
    if (ai && target) {
        CVector3 p, own;
        target->GetAreaPathFinding()->GetClosestPositionOnAStar(&p);
        ai->GetLocation(&own);
        // Both sides are squared, and height counts. An offset of (1, 0, 0) gives 1.0, which is
        // not greater, so no walk starts; (1, 1, 0) gives 2.0 and does start one.
        if ((p - own).LengthSquared() > bifunc_aipath::kNetworkNearSquared) {
            // Must come before the start call below, which is given no position of its own and
            // would otherwise use whatever move point was there before.
            SetMovePoint(MOVE_POINT_OBJECT, node, p, bifunc_aipath::kNetworkArrival);
            result = ai->GetAreaPathFinding()->StartAStarPathWalk(0) ? 1 : 0;
        }
    }
    // 0 means a missing AI or target, a caller already near enough, or a walk that failed to
    // start.
    BSBifResult(stackTop, result);
}

void BIFunc_AIStopAStarPathWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetAreaPathFinding()->StopAStarPathWalk();
    BSBifPop(stackTop);
}

void BIFunc_AtClosestPointToPlayerOffNetwork(s32** stackTop, void*) {
    ISceneNode* who = aib::ArgNode(stackTop, 1);
    CAIObject* player = aib::ArgAI(stackTop, 2);
    bool near = false;
    if (who && player) {
        CVector3 p, network;
        who->GetPosition(p);
        player->GetAreaPathFinding()->GetClosestPositionOnAStar(&network);
        // Measures from the first argument to the network point nearest the player, not to the
        // player. The comparison is strict: an offset of (1, 1, 1) gives 3.0 and is near, while
        // (2, 0, 0) gives 4.0 and is not.
        near = (p - network).LengthSquared() < bifunc_aipath::kOffNetworkNearSquared;
    }
    BSBifResultBool(stackTop, near);
}

// Needs just a node with a position, not an AI, so it can be asked of objects that never walk the
// network.
void BIFunc_IsOnAStarMesh(s32** stackTop, void*) {
    ISceneNode* node = aib::ArgNode(stackTop, 1);
    bool on = false;
    if (node) {
        CVector3 p;
        node->GetPosition(p);
        on = AIPathFinding::IsPointOnNetwork(p);
    }
    BSBifResultBool(stackTop, on);
}

void BIFunc_IsNearbyPositionOnAStarMesh(s32** stackTop, void*) {
    CAIObject* ai = aib::ArgAI(stackTop, 1);
    const int direction = BSBifArgInt(stackTop, 2);
    const float distance = BSBifArgFloat(stackTop, 3);
    BSBifResultBool(stackTop, ai && ai->IsNearbyPositionOnAStarMesh(direction, distance));
}

void BIFunc_AICollisionTest(s32** stackTop, void* gameObject) {
    const int direction = BSBifArgInt(stackTop, 1);
    const float distance = BSBifArgFloat(stackTop, 2);
    BSBifResultFloat(stackTop, bifunc_aipath::collision_test(aib::SelfAI(gameObject), direction, distance));
}

void BIFunc_Soldier_AICollisionTest(s32** stackTop, void*) {
    CAIObject* ai = aib::ArgAI(stackTop, 1);
    const int direction = BSBifArgInt(stackTop, 2);
    const float distance = BSBifArgFloat(stackTop, 3);
    BSBifResultFloat(stackTop, bifunc_aipath::collision_test(ai, direction, distance));
}

void BIFunc_EnterAStarVolume(s32** stackTop, void*) {
    // The volume number is passed on as given; the exit row takes the same number to name the
    // volume being left.
    if (CAIObject* ai = aib::ArgAI(stackTop, 1)) ai->GetAreaPathFinding()->EnterAStarVolume(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_ExitAStarVolume(s32** stackTop, void*) {
    if (CAIObject* ai = aib::ArgAI(stackTop, 1)) ai->GetAreaPathFinding()->ExitAStarVolume(BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_RegisterAStarLinkPoint(s32** stackTop, void*) {
    // The link point is placed by the running object's trigger, and the three integers are passed
    // on in script order; without a trigger nothing is registered.
    if (TriggerObject* trigger = bifunc_aipath::own_trigger())
        CAIAreaPathFinding::RegisterAStarLinkPoint(trigger, BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2),
                                                   BSBifArgInt(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_RegisterAStarVolume(s32** stackTop, void*) {
    if (TriggerObject* trigger = bifunc_aipath::own_trigger())
        CAIAreaPathFinding::RegisterAStarVolume(trigger, BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}
