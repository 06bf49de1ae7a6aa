// AI control built-ins: a script steers the AI object of its own game object (the caller's node),
// or of the soldier a script object names: the high-level state, choosing, starting, stopping and
// clearing behaviours, single behaviours on and off, the behaviour history, the threat evaluation's
// investigation and corpses, and the aim accuracy.
//
// Each row reads its arguments, finds the AI object and calls one operation of it. A caller, object,
// node or AI object that is missing (or an object word naming no live script object) makes the row
// do nothing; a row with a result then leaves 0. Every row consumes its arguments.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsobject.h"
#include "source/scene/scenenode.h"

namespace bifunc_aicontrol {
namespace {

CAIObject* caller_ai(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->GetAIObject() : nullptr;
}

// The AI object of the script object in argument k: its game object's node's.
CAIObject* object_ai(s32** stackTop, int k) {
    BSObject* object = BSBifArgObject(stackTop, k);
    ISceneNode* node = object ? object->SceneNode() : nullptr;
    return node ? node->GetAIObject() : nullptr;
}

CAISoldierObject* caller_soldier_ai(void* gameObject) {
    CAIObject* ai = caller_ai(gameObject);
    return ai ? ai->AsAISoldierObject() : nullptr;
}

s32 script_word(BSObject* object) {
    return object ? static_cast<s32>(ptr32<BSObject>(object).word()) : 0;
}

} // namespace
} // namespace bifunc_aicontrol


void BIFunc_AISetHighLevelState(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject))
        ai->SetHighLevelState(static_cast<EAIHighLevelState>(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

void BIFunc_AIChooseBehavior(s32** stackTop, void* gameObject) {
    CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject);
    BSBifResultBool(stackTop, ai && ai->ChooseBehavior());
}

void BIFunc_AIChooseNewBehavior(s32** stackTop, void* gameObject) {
    CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject);
    BSBifResultBool(stackTop, ai && ai->ChooseNewBehavior());
}

void BIFunc_AIStartBehavior(s32** stackTop, void* gameObject) {
    CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject);
    BSBifResultBool(stackTop, ai && ai->StartBehavior());
}

void BIFunc_AIStopBehavior(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject)) ai->StopBehavior(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_AIGetBehaviorCapability(s32** stackTop, void* gameObject) {
    CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject);
    BSBifResult(stackTop, ai ? ai->GetBehaviorCapability(static_cast<ECapability>(BSBifArgInt(stackTop, 1))) : 0);
}

void BIFunc_AIClearBehavior(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject)) ai->ClearBehavior();
    BSBifPop(stackTop);
}

void BIFunc_AIEnableBehavior(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject)) ai->EnableBehavior(static_cast<EBehaviorType>(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

void BIFunc_AIDisableBehavior(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject)) ai->DisableBehavior(static_cast<EBehaviorType>(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

void BIFunc_AIIsBehaviorEnabled(s32** stackTop, void* gameObject) {
    CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject);
    BSBifResultBool(stackTop, ai && ai->IsBehaviorEnabled(static_cast<EBehaviorType>(BSBifArgInt(stackTop, 1))));
}

void BIFunc_Soldier_AIEnableBehavior(s32** stackTop, void*) {
    if (CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1)) ai->EnableBehavior(static_cast<EBehaviorType>(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_AIDisableBehavior(s32** stackTop, void*) {
    if (CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1)) ai->DisableBehavior(static_cast<EBehaviorType>(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_AIGetPreviousBehaviorType(s32** stackTop, void*) {
    CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1);
    BSBifResult(stackTop, ai ? static_cast<s32>(ai->GetPreviousBehaviorType()) : 0);
}

void BIFunc_AIGetNextBehaviorType(s32** stackTop, void*) {
    CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1);
    BSBifResult(stackTop, ai ? static_cast<s32>(ai->GetNextBehaviorType()) : 0);
}

void BIFunc_AIGetNextBehaviorScript(s32** stackTop, void*) {
    CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1);
    BSBifResult(stackTop, ai ? bifunc_aicontrol::script_word(ai->GetNextBehaviorScript()) : 0);
}

void BIFunc_AIGetPreviousBehaviorScript(s32** stackTop, void*) {
    CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1);
    BSBifResult(stackTop, ai ? ai->m_previousBehaviorScript : 0);
}

void BIFunc_AISetPreviousBehaviorScript(s32** stackTop, void*) {
    // Only stored: scripts read the word back, nothing follows it as an address.
    if (CAIObject* ai = bifunc_aicontrol::object_ai(stackTop, 1)) ai->m_previousBehaviorScript = static_cast<s32>(BSBifArgData(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_AIFinishedBehavior(s32** stackTop, void*) {
    BSBifPop(stackTop);
}

void BIFunc_FinishedInvestigation(s32** stackTop, void* gameObject) {
    if (CAISoldierObject* ai = bifunc_aicontrol::caller_soldier_ai(gameObject)) ai->GetThreatEvaluation()->FinishedInvestigation();
    BSBifPop(stackTop);
}

void BIFunc_AIAddCorpseThreat(s32** stackTop, void* gameObject) {
    CAISoldierObject* ai = bifunc_aicontrol::caller_soldier_ai(gameObject);
    BSObject* corpse = ai ? BSBifArgObject(stackTop, 1) : nullptr;
    if (corpse) ai->GetThreatEvaluation()->AddCorpseThreat(corpse);
    BSBifPop(stackTop);
}

void BIFunc_SetAccuracy(s32** stackTop, void* gameObject) {
    if (CAIObject* ai = bifunc_aicontrol::caller_ai(gameObject)) CAIFilterObject::SetAccuracy(*ai, BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}
