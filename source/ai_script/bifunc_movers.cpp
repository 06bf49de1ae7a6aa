// Mover and mech built-ins: props that move under script control (lifts, carts, trains, the
// armoured vehicles levels call mechs) scale, move towards another object and follow spline paths,
// and scripts set their path and script flags. Each acts on the current object as a prop; a current
// object that is no static object is left alone.
//
// Speeds come in units per second and leave in units per tick (1/59.94 s); turn rates come in
// degrees per second and leave in radians per tick.
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"

namespace bifunc_movers {
namespace {

constexpr float kSpeedScale = 0.01668335124850273f;       // units per second to units per tick
constexpr float kTurnScale = 0.00029117942904122174f;     // degrees per second to radians per tick
constexpr float kAccelerationScale = 0.001f;
constexpr int kKeepSpeedAbove = 1000; // a speed above this is speed - 1000, kept from the last path
constexpr float kMoveStep = 0.1f;
constexpr float kPathFactorScale = 0.01f;
constexpr int kOrientationWhich = 1;

CStaticObject* mover_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsStaticObject() : nullptr;
}

EBSEventEnum mover_event(unsigned short event) {
    return static_cast<EBSEventEnum>(event);
}

} // namespace
} // namespace bifunc_movers

void BIFunc_ScaleRel(s32** stackTop, void* gameObject) {
    if (CStaticObject* mover = bifunc_movers::mover_of(gameObject))
        mover->ScaleFromScript(BSBifArgFloat(stackTop, 1), BSBifArgFloat(stackTop, 2),
                               bifunc_movers::mover_event(BSBifArgEvent(stackTop, 3)));
    BSBifPop(stackTop);
}

void BIFunc_MoveFromObjToObj(s32** stackTop, void*) {
    BSObject* moverObject = BSBifArgObject(stackTop, 1);
    BSObject* target = BSBifArgObject(stackTop, 2);
    BSGO_Basic* handle = moverObject ? moverObject->m_pGameObject.Get() : nullptr;
    ISceneNode* node = handle ? handle->GetSceneNode() : nullptr;
    CStaticObject* mover = node ? node->AsStaticObject() : nullptr;
    TriggerObject* trigger = target ? target->m_pTriggerObject : nullptr;
    const CPlayerObject* player = g_scene.GetPlayer(0);
    if (mover && trigger && player) {
        // The distance is measured from player 0, not from the mover.
        CVector3 to, from;
        trigger->GetPosition(to);
        player->GetPosition(from);
        const float dx = to.x - from.x, dy = to.y - from.y;
        const CVector3 velocity(dx >= 0.0f ? bifunc_movers::kMoveStep : -bifunc_movers::kMoveStep,
                                dy >= 0.0f ? bifunc_movers::kMoveStep : -bifunc_movers::kMoveStep, 0.0f);
        mover->TranslateFromScript(velocity, CVector3(dx, dy, 0.0f),
                                   bifunc_movers::mover_event(BSBifArgEvent(stackTop, 3)));
    }
    BSBifPop(stackTop);
}

void BIFunc_MechFollowPath(s32** stackTop, void* gameObject) {
    if (CStaticObject* mover = bifunc_movers::mover_of(gameObject)) {
        const int speed = BSBifArgInt(stackTop, 4);
        const bool keepSpeed = speed > bifunc_movers::kKeepSpeedAbove;
        const int unitsPerSecond = keepSpeed ? speed - bifunc_movers::kKeepSpeedAbove : speed;
        const float accel = static_cast<float>(BSBifArgInt(stackTop, 5)) + 1.0f;
        mover->SetMovementPath(BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2), BSBifArgBool(stackTop, 3),
                               static_cast<float>(unitsPerSecond) * bifunc_movers::kSpeedScale,
                               accel * accel * bifunc_movers::kAccelerationScale,
                               BSBifArgFloat(stackTop, 6) * bifunc_movers::kTurnScale,
                               BSBifArgFloat(stackTop, 7) * bifunc_movers::kTurnScale, BSBifArgObject(stackTop, 8),
                               static_cast<float>(BSBifArgInt(stackTop, 9)), keepSpeed);
    }
    BSBifPop(stackTop);
}

void BIFunc_MechSetPathFlag(s32** stackTop, void* gameObject) {
    if (CStaticObject* mover = bifunc_movers::mover_of(gameObject)) {
        const int value = BSBifArgInt(stackTop, 2);
        if (BSBifArgInt(stackTop, 1) == bifunc_movers::kOrientationWhich)
            mover->SetFlag(CStaticObject::FLAG_NO_STEERING, value != 0);
        else
            mover->m_turnSlowDown = static_cast<float>(value) * bifunc_movers::kPathFactorScale;
    }
    BSBifPop(stackTop);
}

void BIFunc_MechSetFlag(s32** stackTop, void* gameObject) {
    const int bit = BSBifArgInt(stackTop, 1);
    CStaticObject* mover = bifunc_movers::mover_of(gameObject);
    // A bit outside the word changes nothing.
    if (mover && bit >= 0 && bit < 32) {
        const u32 mask = 1u << bit;
        mover->m_flags2 = BSBifArgBool(stackTop, 2) ? (mover->m_flags2 | mask) : (mover->m_flags2 & ~mask);
    }
    BSBifPop(stackTop);
}

void BIFunc_MovingMechForceUpdateTrigger(s32** stackTop, void*) {
    if (BSGO_Basic* handle = g_pBSObject ? g_pBSObject->m_pGameObject.Get() : nullptr)
        ForceUpdateProximityTriggerStatus(handle, false);
    BSBifPop(stackTop);
}
