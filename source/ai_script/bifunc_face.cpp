// Facial built-ins: a soldier's expression, blink pattern and jaw motion, set one by one or
// together through a mood. A mood's chance tests each take a fresh draw of the game's generator
// (mod 100) in the order below, so a replay draws the same. Rows on a node that is no soldier do
// nothing (SetExpression still leaves -1).
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_script/bsbifunc.h"
#include "source/object/animobject.h"
#include "source/object/soldierobject.h"

namespace bifunc_face {
namespace {

CSoldierObject* soldier_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsSoldierObject() : nullptr;
}

int percent() {
    return MathFunRandomUI32Raw() % 100;
}

void expression(CSoldierObject* s, int type, float weight) {
    s->SetExpression(static_cast<EExpressionType>(type), weight);
}

void jaw(CSoldierObject* s, int type) {
    s->m_jaw.SetMotionType(static_cast<EJawType>(type));
}

void mood(CSoldierObject* s, int which) {
    switch (which) {
    case 0: {
        expression(s, 4, 1.0f);
        jaw(s, percent() > 49 ? 6 : 5);
        s->SetBlink(1);
        break;
    }
    case 1: {
        if (percent() > 49) {
            expression(s, 1, 1.0f);
            jaw(s, percent() > 29 ? 5 : 6);
        } else {
            expression(s, 3, 1.0f);
            jaw(s, percent() <= 49 ? 5 : 6);
        }
        s->SetBlink(3);
        break;
    }
    case 2: {
        expression(s, s->m_idleExpression, 1.0f);
        const int r = percent();
        jaw(s, r <= 19 ? 3 : r <= 59 ? 2 : 6);
        s->SetBlink(4);
        break;
    }
    case 3: {
        if (percent() > 49)
            expression(s, 8, 0.7f);
        else
            expression(s, 11, 1.0f);
        jaw(s, 1);
        s->SetBlink(0);
        break;
    }
    case 5: {
        const int r = percent();
        if (r <= 19) {
            expression(s, 8, 0.7f);
            s->SetBlink(8);
            jaw(s, 4);
            break;
        }
        if (r > 59) {
            expression(s, 11, 0.8f);
            s->SetBlink(0);
            jaw(s, 1);
            break;
        }
        [[fallthrough]]; // otherwise as mood 4
    }
    case 4: {
        expression(s, 8, 0.7f);
        s->SetBlink(7);
        jaw(s, 0);
        break;
    }
    case 6: {
        expression(s, 8, 1.0f);
        jaw(s, 7);
        s->SetBlink(3);
        break;
    }
    default: {
        expression(s, 0, 1.0f);
        jaw(s, 0);
        s->SetBlink(1);
        break;
    }
    }
}

} // namespace
} // namespace bifunc_face

void BIFunc_SetMood(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_face::soldier_of(gameObject)) bifunc_face::mood(soldier, BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SetExpression(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_face::soldier_of(gameObject))
        bifunc_face::expression(soldier, BSBifArgInt(stackTop, 1), BSBifArgFloat(stackTop, 2));
    BSBifResult(stackTop, -1);
}

void BIFunc_SetBlinkState(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_face::soldier_of(gameObject)) soldier->SetBlink(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_SetJawMotion(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_face::soldier_of(gameObject)) bifunc_face::jaw(soldier, BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}
