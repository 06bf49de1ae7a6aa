// Motion, waypoint and value built-ins: props (a static object or a part of a hierarchy) play their
// mesh animation, record-driven motion and script moves; scripts ask where a waypoint lies from the
// current object; three small value rows.
//
// Sub-object indices come from scripts: a part index outside the hierarchy's table (and any object
// that is not the kind the row needs) selects nothing, so the row does nothing. A waypoint that is
// not there (kind 0 outside the trigger table, another kind) answers 0 for the codes that need one.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/hierobject.h"
#include "source/object/motiondata.h"
#include "source/object/staticobject.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace bifunc_motion {
namespace {

constexpr float kDegreesToRadians = 0.017453294f;
constexpr float kSideCosine = 0.7071f;
constexpr float kQuarterTurn = 1.5707964f;

ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The prop a row acts on: the object's own static object for a negative index (or exactly -1 where
// `minusOneOnly`), else that part of the object as a hierarchy; null when there is none.
CStaticObject* select_prop(ISceneNode* node, int index, bool minusOneOnly = false) {
    if (!node) return nullptr;
    const bool own = minusOneOnly ? index == -1 : index < 0;
    if (own) return node->AsStaticObject();
    if (index < 0) return nullptr; // other negatives name no part
    CHierObject* hier = node->AsHierObject();
    return hier ? hier->GetSubObject(index) : nullptr;
}

CStaticObject* current_prop(int index, bool minusOneOnly = false) {
    return select_prop(node_of(g_pBSObject), index, minusOneOnly);
}

BSObject* object_or_current(BSObject* object) {
    return object ? object : g_pBSObject;
}

CVector3 arg_vector(s32** stackTop, int k) {
    return CVector3(BSBifArgFloat(stackTop, k), BSBifArgFloat(stackTop, k + 1), BSBifArgFloat(stackTop, k + 2));
}

EBSEventEnum arg_event(s32** stackTop, int k) {
    return static_cast<EBSEventEnum>(BSBifArgEvent(stackTop, k));
}

// The waypoint of (target, kind): kind 0 an entry of the level's trigger table, kind 1 the trigger
// of a script object (0: the current one); null otherwise.
TriggerObject* waypoint_of(s32 target, s32 kind) {
    if (kind == 0) {
        if (target < 0 || target >= g_pNumTriggers || !g_pTriggerObjects) return nullptr;
        return &g_pTriggerObjects[target];
    }
    if (kind == 1) {
        BSObject* object = object_or_current(BSBifObjectFromWord(static_cast<u32>(target)));
        return object ? object->m_pTriggerObject : nullptr;
    }
    return nullptr;
}

s32 float_word(float f) {
    return std::bit_cast<s32>(f);
}

} // namespace
} // namespace bifunc_motion

void BIFunc_StaticObjectPlayAnimation(s32** stackTop, void*) {
    if (CStaticObject* prop = bifunc_motion::current_prop(-1))
        prop->PlayAnimation(BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2), BSBifArgInt(stackTop, 3),
                            bifunc_motion::arg_event(stackTop, 4));
    BSBifPop(stackTop);
}

void BIFunc_HierObjectPlayAnimation(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    if (CStaticObject* prop = index >= 0 ? bifunc_motion::current_prop(index) : nullptr)
        prop->PlayAnimation(BSBifArgInt(stackTop, 2), BSBifArgInt(stackTop, 3), BSBifArgInt(stackTop, 4),
                            bifunc_motion::arg_event(stackTop, 5));
    BSBifPop(stackTop);
}

void BIFunc_StartMotionPlayback(s32** stackTop, void*) {
    BSObject* target = bifunc_motion::object_or_current(BSBifArgObject(stackTop, 5));
    if (CStaticObject* prop = bifunc_motion::select_prop(bifunc_motion::node_of(target), BSBifArgInt(stackTop, 1)))
        prop->StartMotionPlayback(BSBifArgInt(stackTop, 2), BSBifArgInt(stackTop, 3), bifunc_motion::arg_event(stackTop, 4));
    BSBifPop(stackTop);
}

void BIFunc_StopMotionPlayback(s32** stackTop, void*) {
    if (CStaticObject* prop = bifunc_motion::current_prop(BSBifArgInt(stackTop, 1))) prop->StopMotionPlayback();
    BSBifPop(stackTop);
}

// Parts are not resumed from scripts: only the object's own playback.
void BIFunc_ResumeMotionPlayback(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    if (CStaticObject* prop = index < 0 ? bifunc_motion::current_prop(index) : nullptr) prop->ResumeMotionPlayback();
    BSBifPop(stackTop);
}

void BIFunc_ModifyMotionData(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    BSObject* target = bifunc_motion::object_or_current(BSBifArgObject(stackTop, 2));
    const char* name = BSBifArgString(stackTop, 3);
    CStaticObject* prop = bifunc_motion::select_prop(bifunc_motion::node_of(target), index);
    if (prop && name) {
        // The motion files lie flat in their archive: the directory part is dropped.
        const char* base = name;
        for (const char* c = name; *c; ++c)
            if (*c == '\\' || *c == '/') base = c + 1;
        if (MotionData* data = InitMotionData(base)) {
            prop->StopMotionPlayback();
            if (index < 0)
                prop->ModifyMotionData(data);
            else if (CHierObject* part = prop->AsHierObject())
                part->ModifyMotionData(data);
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_TranslateRel(s32** stackTop, void*) {
    if (CStaticObject* prop = bifunc_motion::current_prop(BSBifArgInt(stackTop, 1), true))
        prop->TranslateFromScript(bifunc_motion::arg_vector(stackTop, 2), bifunc_motion::arg_vector(stackTop, 5), bifunc_motion::arg_event(stackTop, 8));
    BSBifPop(stackTop);
}

void BIFunc_RotateRel(s32** stackTop, void*) {
    if (CStaticObject* prop = bifunc_motion::current_prop(BSBifArgInt(stackTop, 1), true))
        prop->RotateFromScript(bifunc_motion::arg_vector(stackTop, 2) * bifunc_motion::kDegreesToRadians, bifunc_motion::arg_vector(stackTop, 5) * bifunc_motion::kDegreesToRadians,
                               bifunc_motion::arg_event(stackTop, 8));
    BSBifPop(stackTop);
}

void BIFunc_GetTranslateRel(s32** stackTop, void*) {
    BSBifResult(stackTop, 0);
}

void BIFunc_GetRotateRel(s32** stackTop, void*) {
    BSBifResult(stackTop, 0);
}

s32 WayPointInfo(s32 target, s32 kind, s32 code) {
    TriggerObject* waypoint = bifunc_motion::waypoint_of(target, kind);
    ISceneNode* self = bifunc_motion::node_of(g_pBSObject);
    CVector3 p(0.0f, 0.0f, 0.0f), forward(0.0f, 1.0f, 0.0f), right(1.0f, 0.0f, 0.0f), w;
    if (self) {
        self->GetPosition(p);
        self->GetForward(forward);
        self->GetRightward(right);
    }
    if (waypoint) waypoint->GetPosition(w);
    switch (code) {
    case 0: {
        if (!waypoint) return 0;
        CVector3 d = w - p;
        if (d.Length() != 0.0f) d.Normalize();
        const float side = right.Dot(d);
        if (side >= bifunc_motion::kSideCosine) return 2;
        if (side <= -bifunc_motion::kSideCosine) return 3;
        return forward.Dot(d) >= 0.0f ? 0 : 1;
    }
    case 1: return waypoint ? bifunc_motion::float_word((w - p).Length()) : 0;
    case 2: {
        if (!waypoint) return 0;
        const CVector3 d = w - p;
        return bifunc_motion::float_word(MathFunAtan2F(d.x * right.x + d.y * right.y, d.x * forward.x + d.y * forward.y));
    }
    case 7: {
        // Always the script object's trigger, whatever the kind; 0 names none.
        BSObject* object = target ? BSBifObjectFromWord(static_cast<u32>(target)) : nullptr;
        TriggerObject* trigger = object ? object->m_pTriggerObject : nullptr;
        return trigger && IsMGUsed(trigger) ? 1 : 0;
    }
    case 8: return waypoint ? waypoint->GetInt("RetriggerTime") : 0;
    case 9: {
        if (!waypoint) return 0;
        CMatrix m;
        waypoint->GetMatrix(m);
        const CVector3 facing = m.GetFront();
        const float a = MathFunAtan2F(-facing.x, -facing.y);
        const CVector3 v = p - w;
        const float b = MathFunAtan2F(v.x, v.y);
        float diff = MathFunNormalizeAngleNegativePiToPi(b - a);
        diff = std::fmin(std::fmax(diff, -bifunc_motion::kQuarterTurn), bifunc_motion::kQuarterTurn);
        DebugMsg("******WAYPOINTINFO_TARGET_ANGLE_TO_COVER *****\n");
        DebugMsg("CoverInvAngle: %f, CoverToTargAngle: %f, AngleDiff: %f\n", a, b, diff);
        return bifunc_motion::float_word(diff);
    }
    default: return 0;
    }
}

void BIFunc_GetWayPointInfo(s32** stackTop, void*) {
    BSBifResult(stackTop, WayPointInfo(BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2), BSBifArgInt(stackTop, 3)));
}

void BIFunc_GetWayPointOrienatationAngle(s32** stackTop, void*) {
    ISceneNode* node = bifunc_motion::node_of(BSBifArgObject(stackTop, 1));
    BSObject* waypoint = BSBifArgObject(stackTop, 2);
    TriggerObject* trigger = waypoint ? waypoint->m_pTriggerObject : nullptr;
    float angle = 0.0f;
    if (node && trigger) {
        CMatrix m;
        trigger->GetMatrix(m);
        const CVector3 w = m.GetFront();
        CVector3 forward, right;
        node->GetForward(forward);
        node->GetRightward(right);
        angle = MathFunAtan2F(w.x * right.x + w.y * right.y, w.x * forward.x + w.y * forward.y);
    }
    BSBifResultFloat(stackTop, angle);
}

void BIFunc_FloatToInt(s32** stackTop, void*) {
    BSBifResult(stackTop, MathFunTruncToInt(BSBifArgFloat(stackTop, 1)));
}

void BIFunc_InitToInvalid(s32** stackTop, void*) {
    BSBifResult(stackTop, 0);
}

void BIFunc_GetEventSystemMemBlock(s32** stackTop, void*) {
    void* block = BSEventGetEventMemoryBlock(32);
    BSBifResult(stackTop, static_cast<s32>(static_cast<u32>(reinterpret_cast<uintptr_t>(block))));
}
