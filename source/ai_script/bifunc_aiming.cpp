// Soldier aiming built-ins: the weapon aim modifier (the upper body turns towards the aim target)
// and the prop aim modifier are switched on and off, held (suspended) and resumed; a soldier's head
// follows the player; a helmet is knocked straight up. The plain rows act on the current object,
// the `Soldier_` rows on their object's node; either must be a soldier, or the row does nothing.
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/animobject.h"
#include "source/object/soldierobject.h"

namespace bifunc_aiming {
namespace {

CSoldierObject* current_soldier(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsSoldierObject() : nullptr;
}

CSoldierObject* soldier_argument(s32** stackTop) {
    BSObject* object = BSBifArgObject(stackTop, 1);
    BSGO_Basic* handle = object ? object->m_pGameObject.Get() : nullptr;
    ISceneNode* node = handle ? handle->GetSceneNode() : nullptr;
    return node ? node->AsSoldierObject() : nullptr;
}

enum class Aim { Weapon, Prop };

Norv::Character::AimModifier& modifier(CSoldierObject* soldier, Aim which) {
    return which == Aim::Weapon ? soldier->m_aimModifier : soldier->m_propAimModifier;
}

// Switching a modifier on or off leaves its suspended flag as it was (the modifier's own switch
// would clear it).
void activate(CSoldierObject* soldier, Aim which, bool on) {
    if (!soldier) return;
    const bool held = modifier(soldier, which).IsHeld();
    if (which == Aim::Weapon)
        soldier->EnableAimModifier(on);
    else
        soldier->EnablePropAimModifier(on);
    modifier(soldier, which).SetHeld(held);
}

// Holding is a flag: suspending twice and resuming once resumes.
void suspend(CSoldierObject* soldier, Aim which) {
    if (soldier) modifier(soldier, which).SetHeld(true);
}

void resume(CSoldierObject* soldier, Aim which) {
    if (!soldier) return;
    if (which == Aim::Weapon)
        soldier->ResumeAimModifier();
    else
        soldier->ResumePropAimModifier();
}

} // namespace
} // namespace bifunc_aiming

using bifunc_aiming::Aim;

void BIFunc_ActivateAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::activate(bifunc_aiming::current_soldier(gameObject), Aim::Weapon, BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SuspendAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::suspend(bifunc_aiming::current_soldier(gameObject), Aim::Weapon);
    BSBifPop(stackTop);
}

void BIFunc_ResumeAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::resume(bifunc_aiming::current_soldier(gameObject), Aim::Weapon);
    BSBifPop(stackTop);
}

void BIFunc_ActivatePropAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::activate(bifunc_aiming::current_soldier(gameObject), Aim::Prop, BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SuspendPropAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::suspend(bifunc_aiming::current_soldier(gameObject), Aim::Prop);
    BSBifPop(stackTop);
}

void BIFunc_ResumePropAiming(s32** stackTop, void* gameObject) {
    bifunc_aiming::resume(bifunc_aiming::current_soldier(gameObject), Aim::Prop);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_ActivateAiming(s32** stackTop, void*) {
    bifunc_aiming::activate(bifunc_aiming::soldier_argument(stackTop), Aim::Weapon, BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_SuspendAiming(s32** stackTop, void*) {
    bifunc_aiming::suspend(bifunc_aiming::soldier_argument(stackTop), Aim::Weapon);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_ResumeAiming(s32** stackTop, void*) {
    bifunc_aiming::resume(bifunc_aiming::soldier_argument(stackTop), Aim::Weapon);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_ActivatePropAiming(s32** stackTop, void*) {
    bifunc_aiming::activate(bifunc_aiming::soldier_argument(stackTop), Aim::Prop, BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_SuspendPropAiming(s32** stackTop, void*) {
    bifunc_aiming::suspend(bifunc_aiming::soldier_argument(stackTop), Aim::Prop);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_ResumePropAiming(s32** stackTop, void*) {
    bifunc_aiming::resume(bifunc_aiming::soldier_argument(stackTop), Aim::Prop);
    BSBifPop(stackTop);
}

void BIFunc_SetHeadTrackPlayer(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_aiming::current_soldier(gameObject))
        soldier->SetHeadTrackPlayer(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_EjectHelmet(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_aiming::current_soldier(gameObject)) {
        CVector3 velocity(0.0f, 0.0f, BSBifArgFloat(stackTop, 1));
        soldier->EjectHelmet(velocity);
    }
    BSBifPop(stackTop);
}
