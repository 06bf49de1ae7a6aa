// Scheduled check built-ins: a script asks to be told when a condition becomes true (its target
// comes near or goes far, two objects meet or part in range or angle, an enemy or a corpse comes
// into view, a tracked target is lost, the object crosses a coordinate) instead of polling it. Each
// register row enters the current script object with its parameters and an event on one of the
// eleven schedules (bsschedule.h) and answers the registration's address as its handle; the stop
// rows take a registration off again. Distances are registered squared, angles and ranges
// truncated to whole numbers.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/aibifunc.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/system/debugmsg.h"

namespace aib = ai_bifunc;

namespace bifunc_schedules {
namespace {

// Squares of script ints as the engine's 32-bit products (wrapping, never undefined).
s32 squared(s32 v) {
    return static_cast<s32>(static_cast<u32>(v) * static_cast<u32>(v));
}

// A float parameter cut to a whole number; not a number counts as 0.
s32 whole(float v) {
    return v != v ? 0 : MathFunTruncToInt(v);
}

s32 handle_of(const BSScheduleRegistrationRecord_struct* r) {
    return static_cast<s32>(ptr32<const BSScheduleRegistrationRecord_struct>(r).word());
}

// Registers the current script object; nothing (handle 0) without one.
s32 enter(BSSchedule& schedule, unsigned short ev, bool oneShot, int p1, int p2, int p3, int p4) {
    if (!g_pBSObject) return 0;
    return handle_of(schedule.Register(g_pBSObject, ev, oneShot, p1, p2, p3, p4, 0));
}

// The caller hears at once that there is nothing to track.
void target_lost() {
    if (g_pBSObject) BSObjectTriggerEvent(g_pBSObject, BS_EVENT_TARGET_LOST, nullptr, g_pBSObject, true);
}

// The range rows: objects a and b, event, min, max, one-shot.
void register_range(s32** stackTop, BSSchedule& schedule) {
    const s32 a = BSBifArgInt(stackTop, 1), b = BSBifArgInt(stackTop, 2);
    const unsigned short ev = BSBifArgEvent(stackTop, 3);
    const s32 min = BSBifArgInt(stackTop, 4), max = BSBifArgInt(stackTop, 5);
    const bool oneShot = BSBifArgBool(stackTop, 6);
    BSBifResult(stackTop, enter(schedule, ev, oneShot, a, b, squared(min), squared(max)));
}

// The angular rows: objects a and b, event, angle in degrees, whether in 3-D, one-shot.
void register_angular(s32** stackTop, BSSchedule& schedule) {
    const s32 a = BSBifArgInt(stackTop, 1), b = BSBifArgInt(stackTop, 2);
    const unsigned short ev = BSBifArgEvent(stackTop, 3);
    const s32 degrees = whole(BSBifArgFloat(stackTop, 4));
    const s32 full3d = BSBifArgInt(stackTop, 5);
    const bool oneShot = BSBifArgBool(stackTop, 6);
    BSBifResult(stackTop, enter(schedule, ev, oneShot, a, b, degrees, full3d));
}

// A stop row: handle 0 stops `own`'s registration; any other handle only when it is a registration
// of this schedule.
void stop(s32** stackTop, BSSchedule& schedule, BSObject* own) {
    const u32 handle = BSBifArgData(stackTop, 1);
    if (handle == 0) {
        if (own) schedule.Unregister(own);
    } else if (BSScheduleRegistrationRecord_struct* r = schedule.FindHandle(handle)) {
        schedule.Unregister(r);
    }
    BSBifPop(stackTop);
}

BSObject* node_script(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->GetScriptObject() : nullptr;
}

} // namespace
} // namespace bifunc_schedules


void BIFunc_RegisterDistanceToTarget(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const unsigned short ev = BSBifArgEvent(stackTop, 1);
    const s32 min = BSBifArgInt(stackTop, 2), max = BSBifArgInt(stackTop, 3);
    const bool oneShot = BSBifArgBool(stackTop, 4);
    s32 handle = 0;
    if (ai && ai->GetTargeting()->HasValidTarget())
        handle = bifunc_schedules::enter(g_DistanceToTargetSchedule, ev, oneShot, bifunc_schedules::squared(min),
                                         bifunc_schedules::squared(max), 0, 0);
    else
        bifunc_schedules::target_lost();
    BSBifResult(stackTop, handle);
}

void BIFunc_RegisterCheckObjectsInsideRange(s32** stackTop, void*) {
    bifunc_schedules::register_range(stackTop, g_CheckObjectsInsideRangeSchedule);
}

void BIFunc_RegisterCheckObjectsOutsideRange(s32** stackTop, void*) {
    bifunc_schedules::register_range(stackTop, g_CheckObjectsOutsideRangeSchedule);
}

void BIFunc_RegisterCheckObjectsInsideRange_Secondary(s32** stackTop, void*) {
    bifunc_schedules::register_range(stackTop, g_CheckObjectsInsideRangeSchedule_Secondary);
}

void BIFunc_RegisterCheckObjectsOutsideRange_Secondary(s32** stackTop, void*) {
    bifunc_schedules::register_range(stackTop, g_CheckObjectsOutsideRangeSchedule_Secondary);
}

void BIFunc_RegisterCheckObjectsInsideAngularRange(s32** stackTop, void*) {
    bifunc_schedules::register_angular(stackTop, g_CheckObjectsInsideAngularRangeSchedule);
}

void BIFunc_RegisterCheckObjectsOutsideAngularRange(s32** stackTop, void*) {
    bifunc_schedules::register_angular(stackTop, g_CheckObjectsOutsideAngularRangeSchedule);
}

void BIFunc_RegisterTargetSearch(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const s32 mode = BSBifArgInt(stackTop, 1);
    const float range = BSBifArgFloat(stackTop, 2);
    const float angle = BSBifArgFloat(stackTop, 3);
    CAIObject* owner = CAIObject::FromScriptMatchRecord(BSBifArgData(stackTop, 4));
    s32 count = BSBifArgInt(stackTop, 5);
    const unsigned short ev = BSBifArgEvent(stackTop, 6);
    const bool oneShot = BSBifArgBool(stackTop, 7);
    if (count > CAIObject::kMatchRecords) count = CAIObject::kMatchRecords;
    if (count < 0) count = 0;
    s32 handle = 0;
    const bool searches = mode == 2 || mode == 3;
    // The searching modes need the caller's AI object and a match list a live AI object handed out.
    if (!searches || (ai && owner)) {
        if (mode == 2) ai->SetupFieldOfViewModeList(owner->m_scriptMatches, count, range, angle);
        if (mode == 3) ai->SetupLineOfSightModeList(owner->m_scriptMatches, count, range);
        handle = bifunc_schedules::enter(g_TargetSearchSchedule, ev, oneShot, mode, 0, 0, 0);
    }
    BSBifResult(stackTop, handle);
}

void BIFunc_RegisterCorpseSearch(s32** stackTop, void* gameObject) {
    const float range = BSBifArgFloat(stackTop, 1);
    const float angle = BSBifArgFloat(stackTop, 2);
    const unsigned short ev = BSBifArgEvent(stackTop, 3);
    if (CAIObject* ai = aib::SelfAI(gameObject)) ai->SetupFieldOfViewCorpse(range, angle);
    BSBifResult(stackTop, bifunc_schedules::enter(g_CorpseSearchSchedule, ev, true, 0, 0, 0, 0));
}

void BIFunc_RegisterTargetCheck(s32** stackTop, void* gameObject) {
    CAIObject* ai = aib::SelfAI(gameObject);
    const s32 mode = BSBifArgInt(stackTop, 1);
    const float range = BSBifArgFloat(stackTop, 2);
    const float angle = BSBifArgFloat(stackTop, 3);
    BSObject* target = BSBifArgObject(stackTop, 4);
    const unsigned short ev = BSBifArgEvent(stackTop, 5);
    const bool oneShot = BSBifArgBool(stackTop, 6);
    DebugMsg("Register %p\n", static_cast<void*>(g_pBSObject));
    CAIObject* targetAI = aib::AIOf(aib::NodeOf(target));
    const s32 targetWord = aib::ObjectWord(target);
    s32 handle = 0;
    if (targetAI) {
        if (ai && mode == 2) ai->SetupFieldOfViewModeObject(CAITarget(targetAI), range, angle);
        if (ai && (mode == 3 || mode == 5)) ai->SetupLineOfSightModeObject(CAITarget(targetAI), range);
        handle = bifunc_schedules::enter(g_TargetCheckSchedule, ev, oneShot, mode, bifunc_schedules::whole(range),
                                         targetWord, 0);
    } else if (ai && ai->GetTargeting()->IsNonAITarget()) {
        handle = bifunc_schedules::enter(g_TargetCheckSchedule, ev, oneShot, 3, bifunc_schedules::whole(range),
                                         targetWord, 0);
    } else {
        bifunc_schedules::target_lost();
    }
    BSBifResult(stackTop, handle);
}

void BIFunc_RegisterPositionCheck(s32** stackTop, void*) {
    const s32 test = BSBifArgInt(stackTop, 1);
    const s32 value = bifunc_schedules::whole(BSBifArgFloat(stackTop, 2));
    const unsigned short ev = BSBifArgEvent(stackTop, 3);
    BSBifResult(stackTop, bifunc_schedules::enter(g_PositionSchedule, ev, true, test, value, 0, 0));
}

void BIFunc_RegisterForPropertyMessage(s32** stackTop, void*) {
    const unsigned short msg = BSBifArgMessage(stackTop, 1);
    const unsigned short ev = BSBifArgEvent(stackTop, 2);
    if (g_pBSObject) BSRegisterMessageToEvent(ev, msg, g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_StopPropertyMessage(s32** stackTop, void*) {
    const unsigned short msg = BSBifArgMessage(stackTop, 1);
    const unsigned short ev = BSBifArgEvent(stackTop, 2);
    if (g_pBSObject) BSUnregisterMessageToEvent(ev, msg, g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_StopDistanceToTarget(s32** stackTop, void* gameObject) {
    bifunc_schedules::stop(stackTop, g_DistanceToTargetSchedule, bifunc_schedules::node_script(gameObject));
}

void BIFunc_StopTargetSearch(s32** stackTop, void* gameObject) {
    bifunc_schedules::stop(stackTop, g_TargetSearchSchedule, bifunc_schedules::node_script(gameObject));
}

void BIFunc_StopTargetCheck(s32** stackTop, void* gameObject) {
    bifunc_schedules::stop(stackTop, g_TargetCheckSchedule, bifunc_schedules::node_script(gameObject));
}

void BIFunc_StopCheckObjectsInsideRange(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsInsideRangeSchedule, g_pBSObject);
}

void BIFunc_StopCheckObjectsOutsideRange(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsOutsideRangeSchedule, g_pBSObject);
}

void BIFunc_StopCheckObjectsInsideRange_Secondary(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsInsideRangeSchedule_Secondary, g_pBSObject);
}

void BIFunc_StopCheckObjectsOutsideRange_Secondary(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsOutsideRangeSchedule_Secondary, g_pBSObject);
}

void BIFunc_StopCheckObjectsInsideAngularRange(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsInsideAngularRangeSchedule, g_pBSObject);
}

void BIFunc_StopCheckObjectsOutsideAngularRange(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CheckObjectsOutsideAngularRangeSchedule, g_pBSObject);
}

void BIFunc_StopPositionCheck(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_PositionSchedule, g_pBSObject);
}

void BIFunc_StopCorpseSearch(s32** stackTop, void*) {
    bifunc_schedules::stop(stackTop, g_CorpseSearchSchedule, g_pBSObject);
}
