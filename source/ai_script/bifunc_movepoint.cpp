// Move-point built-ins: an AI-driven object's one move point (a position, a kind and an arrival
// radius its locomotion walks to) is set from many sources, walked to, stopped and resumed, snapped
// onto and measured. The point lives in words 41-43 of the object's script data, which the locomotion
// reads and writes through their script address, so scripts and the AI see the same value.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/triggerobject.h"

#include <bit>

namespace aib = ai_bifunc;

namespace bifunc_movepoint {
namespace {

constexpr float kBehindTrigger = 1.5f;
constexpr float kSearchArrival = 1.2f;

bool trigger_position(BSObject* object, CVector3& out) {
    TriggerObject* trigger = object ? object->m_pTriggerObject : nullptr;
    if (!trigger) return false;
    trigger->GetPosition(out);
    return true;
}

// The point of `kind` from the script word `what` (and, for kind 7, the node the row's argument k
// names). False for the kinds and words that name none.
bool find_point(CAIObject* ai, int kind, u32 what, ISceneNode* whatNode, CVector3& out) {
    switch (kind) {
    case MOVE_POINT_TARGET_GUESS:
    case MOVE_POINT_TARGET_GUESS_2:
        // Without a guess the object's own place; the locomotion replaces it on its next update.
        if (!ai->GetTargeting()->GetTargetGuessPosition(out)) ai->GetLocation(&out);
        return true;
    case MOVE_POINT_OBJECT: {
        ISceneNode* node = aib::NodeOf(BSBifObjectFromWord(what));
        if (!node) return false;
        node->GetPosition(out);
        return true;
    }
    case MOVE_POINT_TRIGGER_3D:
    case MOVE_POINT_TRIGGER:
        return trigger_position(BSBifObjectFromWord(what), out);
    case MOVE_POINT_TRIGGER_FRONT: {
        // The trigger's position moved along its forward row.
        BSObject* object = BSBifObjectFromWord(what);
        if (!trigger_position(object, out)) return false;
        CVector3 forward;
        object->m_pTriggerObject->GetForward(forward);
        out = out + forward;
        return true;
    }
    case MOVE_POINT_NODE:
        if (!whatNode) return false;
        whatNode->GetPosition(out);
        return true;
    case MOVE_POINT_BEHIND_TRIGGER: {
        BSObject* object = BSBifObjectFromWord(what);
        if (!trigger_position(object, out)) return false;
        CMatrix m;
        object->m_pTriggerObject->GetMatrix(m);
        out = out - m.GetFront() * kBehindTrigger;
        return true;
    }
    case MOVE_POINT_VECTOR: {
        // Three floats, only where scripts may read them.
        u32* w[3];
        for (u32 i = 0; i < 3; ++i)
            if (what > 0xFFFFFFFFu - 8u || !(w[i] = BSScriptRegionWord(what + 4u * i, false))) return false;
        out.Set(std::bit_cast<float>(*w[0]), std::bit_cast<float>(*w[1]), std::bit_cast<float>(*w[2]));
        return true;
    }
    default:
        return false;
    }
}

// Sets the move point of `kind` from `what`; not found: kind 3 at the node's own position. Whether
// the point was found (false, with nothing set, without an AI object).
bool set_from(ISceneNode* node, int kind, u32 what, ISceneNode* whatNode, float radius) {
    CAIObject* ai = aib::AIOf(node);
    if (!ai) return false;
    CVector3 p;
    if (find_point(ai, kind, what, whatNode, p)) {
        SetMovePoint(static_cast<EMovePointType>(kind), node, p, radius);
        return true;
    }
    node->GetPosition(p);
    SetMovePoint(MOVE_POINT_OBJECT, node, p, radius);
    return false;
}

// The set rows: kind, what and radius from argument `first` on; the result whether it was found.
void set_row(s32** stackTop, ISceneNode* node, int first) {
    const int kind = BSBifArgInt(stackTop, first);
    const u32 what = BSBifArgData(stackTop, first + 1);
    ISceneNode* whatNode = kind == MOVE_POINT_NODE ? BSBifArgNode(stackTop, first + 1) : nullptr;
    const float radius = BSBifArgFloat(stackTop, first + 2);
    BSBifResultBool(stackTop, set_from(node, kind, what, whatNode, radius));
}

// The move point of the node's script data, else the locomotion's.
CVector3 stored_point(ISceneNode* node, CAIObject* ai) {
    u32* w = aib::ScriptDataWord(node, aib::kWordMovePoint + 2) ? aib::ScriptDataWord(node, aib::kWordMovePoint) : nullptr;
    if (!w) return ai->GetLocomotion()->GetMovePoint();
    return CVector3(std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]));
}

void snap(void* gameObject, bool withAngle, float angle) {
    CAIObject* ai = aib::SelfAI(gameObject);
    CAISoldierObject* soldier = ai ? ai->AsAISoldierObject() : nullptr;
    if (!soldier) return;
    CAISnap* s = soldier->GetSnap();
    s->m_targetPosition = ai->GetLocomotion()->GetMovePoint();
    s->m_turn = withAngle ? 1 : 0;
    if (withAngle) s->m_yawChange = angle;
    s->m_pending = 1;
}

} // namespace
} // namespace bifunc_movepoint

void SetMovePoint(EMovePointType kind, ISceneNode* node, const CVector3& point, float radius) {
    CAIObject* ai = aib::AIOf(node);
    if (!ai) return;
    u32 address = 0;
    if (u32* w = aib::ScriptDataWord(node, aib::kWordMovePoint + 2) ? aib::ScriptDataWord(node, aib::kWordMovePoint)
                                                                     : nullptr) {
        w[0] = std::bit_cast<u32>(point.x);
        w[1] = std::bit_cast<u32>(point.y);
        w[2] = std::bit_cast<u32>(point.z);
        address = ptr32<u32>(w).word();
    }
    ai->GetLocomotion()->SetMovePoint(point);
    ai->GetLocomotion()->SetupArbitraryPointUpdate(kind, address, radius);
}

void BIFunc_AISetMovePoint(s32** stackTop, void* gameObject) {
    bifunc_movepoint::set_row(stackTop, static_cast<ISceneNode*>(gameObject), 1);
}

void BIFunc_Soldier_AISetMovePoint(s32** stackTop, void*) {
    bifunc_movepoint::set_row(stackTop, aib::ArgNode(stackTop, 1), 2);
}

void BIFunc_AISetMovePointOnOther(s32** stackTop, void*) {
    ISceneNode* node = aib::ArgNode(stackTop, 1);
    BSObject* place = BSBifArgObject(stackTop, 2);
    const float radius = BSBifArgFloat(stackTop, 3);
    CVector3 p;
    if (node && bifunc_movepoint::trigger_position(place, p)) SetMovePoint(MOVE_POINT_TRIGGER_3D, node, p, radius);
    BSBifPop(stackTop);
}

void BIFunc_AIFindTacticalPosition(s32** stackTop, void*) {
    ISceneNode* node = aib::ArgNode(stackTop, 1);
    const float param = BSBifArgFloat(stackTop, 2);
    CAIObject* ai = aib::AIOf(node);
    CAISoldierObject* soldier = ai ? ai->AsAISoldierObject() : nullptr;
    CVector3 p;
    const bool found = soldier && soldier->GetTactics()->FindTacticalPoint(&p, param);
    if (found) SetMovePoint(MOVE_POINT_OBJECT, node, p, bifunc_movepoint::kSearchArrival);
    BSBifResultBool(stackTop, found);
}

void BIFunc_AISetRunAwayMovepoint(s32** stackTop, void*) {
    ISceneNode* node = aib::ArgNode(stackTop, 1);
    ISceneNode* from = BSBifArgNode(stackTop, 2);
    const float distance = BSBifArgFloat(stackTop, 3);
    const bool flag = BSBifArgBool(stackTop, 4);
    CAIObject* ai = aib::AIOf(node);
    CVector3 p;
    const bool found = ai && ai->FindRunAwayPoint(from, distance, &p, flag);
    if (found) SetMovePoint(MOVE_POINT_OBJECT, node, p, bifunc_movepoint::kSearchArrival);
    BSBifResultBool(stackTop, found);
}

void BIFunc_AIStartMovePointWalk(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (CAIObject* ai = aib::AIOf(node))
        ai->GetLocomotion()->StartWalkToArbitraryPoint(bifunc_movepoint::stored_point(node, ai));
    BSBifPop(stackTop);
}

void BIFunc_AIStopMovePointWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetLocomotion()->StopWalkToArbitraryPoint();
    BSBifPop(stackTop);
}

void BIFunc_AIContinueMovePointWalk(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->GetLocomotion()->ContinueWalkToArbitraryPoint();
    BSBifPop(stackTop);
}

void BIFunc_AISnapToMovePoint(s32** stackTop, void* gameObject) {
    bifunc_movepoint::snap(gameObject, false, 0.0f);
    BSBifPop(stackTop);
}

void BIFunc_AISnapToMovePointAndAngle(s32** stackTop, void* gameObject) {
    bifunc_movepoint::snap(gameObject, true, BSBifArgFloat(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_AIGetDistanceToMovePoint(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    BSBifResultFloat(stackTop, ai ? ai->GetLocomotion()->GetDistanceToArbitraryPoint() : 0.0f);
}

void BIFunc_Soldier_AIGetDistanceToMovePoint(s32** stackTop, void*) {
    CAIObject* ai = aib::ArgAI(stackTop, 1);
    BSBifResultFloat(stackTop, ai ? ai->GetLocomotion()->GetDistanceToArbitraryPoint() : 0.0f);
}

void BIFunc_AIGetPanAngleToMovePoint(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CAIObject* ai = aib::AIOf(node);
    float angle = 0.0f;
    if (ai) {
        CVector3 from, to = bifunc_movepoint::stored_point(node, ai), right;
        node->GetPosition(from);
        node->GetRightward(right);
        angle = MathFunGetPanAngleDiffNoRoll(&from, &to, &right);
    }
    BSBifResultFloat(stackTop, angle);
}

void BIFunc_RegisterNavPoint(s32** stackTop, void*) {
    if (g_pBSObject) RegisterNavPoint(BSBifArgInt(stackTop, 1), g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_GetNavPoint(s32** stackTop, void*) {
    BSBifResult(stackTop, aib::ObjectWord(GetNavPoint(BSBifArgInt(stackTop, 1))));
}
