// Cover-point and machine-gun built-ins: scripts place and retire cover points, move soldiers into
// cover or onto mounted guns, report arrival and departure to the soldier's cover behaviour and fire
// a manned gun. The behaviours are the AI's; these rows find them on the AI object by type and call
// them. A soldier without the behaviour makes its row do nothing.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"

namespace aib = ai_bifunc;

// Turns script calls into calls on an AI's cover and mounted-gun behaviours. A row resolves an AI
// object, either the calling game object's or that of a script argument, then looks the behaviour
// up by its type constant and downcasts the match. A null at either step skips the work, yet every
// path still ends in exactly one pop or one result. Rows about cover points themselves bypass the
// AI and work from a script object's trigger or an id.
CCoverpointBehavior* CoverBehaviorOf(CAIObject* ai) {
    return ai ? static_cast<CCoverpointBehavior*>(ai->FindMatchingBehavior(BEHAVIOR_COVER_POINT)) : nullptr;
}

CMountedMachineGunBehavior* GunBehaviorOf(CAIObject* ai) {
    return ai ? static_cast<CMountedMachineGunBehavior*>(ai->FindMatchingBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN))
              : nullptr;
}

namespace bifunc_aicover {
namespace {

TriggerObject* trigger_of(BSObject* object) {
    return object ? object->m_pTriggerObject : nullptr;
}

} // namespace
} // namespace bifunc_aicover

// The cover point registered is the trigger of the script object now running, not the game object
// passed in; with no such object or trigger, nothing is registered.
void BIFunc_RegisterCoverpoint(s32** stackTop, void*) {
    if (TriggerObject* trigger = bifunc_aicover::trigger_of(g_pBSObject)) CCoverpointBehavior::RegisterCoverpoint(trigger);
    BSBifPop(stackTop);
}

void BIFunc_AIStartCoverPointWalk(s32** stackTop, void* gameObject) {
    CCoverpointBehavior* cover = CoverBehaviorOf(aib::SelfAI(gameObject));
    // A result of 0 covers both a missing behaviour and a walk that did not start, so a script
    // cannot tell the two apart.
    BSBifResult(stackTop, cover && cover->StartCoverPointWalk() ? 1 : 0);
}

void BIFunc_AIStopCoverPointWalk(s32** stackTop, void* gameObject) {
    if (CCoverpointBehavior* cover = CoverBehaviorOf(aib::SelfAI(gameObject))) cover->StopCoverPointWalk();
    BSBifPop(stackTop);
}

void BIFunc_ArrivedAtCoverpoint(s32** stackTop, void*) {
    // The soldier comes from argument 1 rather than the caller, so another object's script can
    // report the arrival.
    if (CCoverpointBehavior* cover = CoverBehaviorOf(aib::ArgAI(stackTop, 1))) cover->Arrived();
    BSBifPop(stackTop);
}

void BIFunc_EndCoverpoint(s32** stackTop, void*) {
    if (CCoverpointBehavior* cover = CoverBehaviorOf(aib::ArgAI(stackTop, 1))) cover->EndCoverpoint();
    BSBifPop(stackTop);
}

void BIFunc_AIInvalidateCoverPointByID(s32** stackTop, void*) {
    const int id = BSBifArgInt(stackTop, 1);
    // Id 0 counts as no cover point and is filtered out before the static call.
    if (id != 0) CCoverpointBehavior::InvalidateCoverPointByID(id);
    BSBifPop(stackTop);
}

void BIFunc_AIInvalidateCoverPoint(s32** stackTop, void*) {
    if (TriggerObject* trigger = bifunc_aicover::trigger_of(BSBifArgObject(stackTop, 1))) CCoverPoint(trigger).Invalidate();
    BSBifPop(stackTop);
}

void BIFunc_AIMatchObjectID(s32** stackTop, void*) {
    TriggerObject* a = bifunc_aicover::trigger_of(BSBifArgObject(stackTop, 1));
    TriggerObject* b = bifunc_aicover::trigger_of(BSBifArgObject(stackTop, 2));
    // Compares ids, not pointers: two different objects sharing id 7 match, while two objects that
    // both have id 0 do not.
    BSBifResultBool(stackTop, a && b && a->GetID() != 0 && a->GetID() == b->GetID());
}

void BIFunc_AIForceToClosestCoverPoint(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    if (CCoverpointBehavior* cover = CoverBehaviorOf(ai)) {
        // The behaviour is enabled before it is forced, and its score is refreshed last so that it
        // is worked out with the forced choice already in place.
        ai->EnableBehavior(BEHAVIOR_COVER_POINT);
        cover->ForceToCoverPoint();
        cover->UpdateHeuristicScore();
    }
    BSBifPop(stackTop);
}

void BIFunc_AIForceToClosestMMG(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    if (CMountedMachineGunBehavior* gun = GunBehaviorOf(ai)) {
        ai->EnableBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN);
        gun->ForceToMMG();
        gun->UpdateHeuristicScore();
    }
    BSBifPop(stackTop);
}

void BIFunc_AIForceToMMGFeeder(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    if (CMountedMachineGunBehavior* gun = GunBehaviorOf(ai)) {
        ai->EnableBehavior(BEHAVIOR_MOUNTED_MACHINE_GUN);
        // Unlike the closest-gun row, this one does not refresh the score after forcing.
        gun->ForceToMMGFeeder();
    }
    BSBifPop(stackTop);
}

void BIFunc_AIFireMMGAtCurrentTarget(s32** stackTop, void*) {
    ISceneNode* gunNode = aib::ArgNode(stackTop, 1);
    ISceneNode* soldierNode = aib::ArgNode(stackTop, 2);
    CStaticObject* gun = gunNode ? gunNode->AsStaticObject() : nullptr;
    CSoldierObject* soldier = soldierNode ? soldierNode->AsSoldierObject() : nullptr;
    // Both nodes must convert to their expected class; swapped arguments therefore fire nothing.
    if (gun && soldier) soldier->FireMMG(gun);
    BSBifPop(stackTop);
}
