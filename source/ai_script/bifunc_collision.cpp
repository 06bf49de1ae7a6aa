// Collision, gravity and ground built-ins: which collision id an object, a character or the player
// carries, whether gravity and ground detection run, whether a soldier can be pushed, whether a
// path-driven prop deals collision damage, and how an AI object counts as hidden in shadow.
//
// Targets come from scripts: a row whose node is not the class it needs (an animated object, a
// soldier, a static object, a player) does nothing.
#include "source/ai_script/bifuncs.h"

#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/program.h"

namespace bifunc_collision {
namespace {

// The ids the character switches move between: normal, high-detail, and not against the player.
constexpr int kCharacterId = 2;
constexpr int kHighDetailId = 13;
constexpr int kNotPlayerId = 25;
constexpr unsigned short kLandedEvent = 141;

CAnimObject* anim_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsAnimObject() : nullptr;
}

// `who`, or the current script object when the word is none.
BSObject* who_or_self(s32** stackTop, int k) {
    BSObject* who = BSBifArgObject(stackTop, k);
    return who ? who : g_pBSObject;
}

ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

void set_id(ISceneNode* node, int id) {
    if (node) node->SetCollisionId(static_cast<EClsnId>(id));
}

} // namespace
} // namespace bifunc_collision

void BIFunc_SetGravity(s32** stackTop, void* gameObject) {
    if (CAnimObject* anim = bifunc_collision::anim_of(gameObject)) anim->m_gravityEnabled = BSBifArgBool(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_SetGroundCheck(s32** stackTop, void* gameObject) {
    if (CAnimObject* anim = bifunc_collision::anim_of(gameObject))
        anim->m_groundDetection = BSBifArgBool(stackTop, 1);
    BSBifPop(stackTop);
}

void BIFunc_InduceGroundCheck(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    // Only a soldier on the floor this frame (no gravity this frame) lands at once.
    if (soldier && soldier->m_onFloor) {
        soldier->m_hurtling = 0;
        if (BSObject* script = soldier->GetScriptObject())
            BSObjectTriggerEvent(script, bifunc_collision::kLandedEvent, nullptr, nullptr, true);
    }
    BSBifPop(stackTop);
}

void BIFunc_SetHDCollision(s32** stackTop, void* gameObject) {
    using namespace bifunc_collision;
    if (CAnimObject* anim = anim_of(gameObject)) {
        const int id = static_cast<int>(anim->GetCollisionId());
        if (id == kHighDetailId || id == kCharacterId)
            set_id(anim, BSBifArgBool(stackTop, 1) ? kHighDetailId : kCharacterId);
    }
    BSBifPop(stackTop);
}

void BIFunc_SetCollisionToPlayer(s32** stackTop, void* gameObject) {
    using namespace bifunc_collision;
    if (CAnimObject* anim = anim_of(gameObject)) set_id(anim, BSBifArgBool(stackTop, 1) ? kCharacterId : kNotPlayerId);
    BSBifPop(stackTop);
}

void BIFunc_DisableCollision(s32** stackTop, void* gameObject) {
    bifunc_collision::set_id(bifunc_collision::anim_of(gameObject), -1);
    BSBifPop(stackTop);
}

void BIFunc_SetCollision(s32** stackTop, void*) {
    using namespace bifunc_collision;
    BSObject* who = who_or_self(stackTop, 1);
    const int type = BSBifArgInt(stackTop, 2);
    ISceneNode* node = node_of(who);
    const int binding = who && who->m_pTriggerObject ? who->m_pTriggerObject->GetNativeBindingType() : 0;
    int team = 0;
    ISceneNode* target = nullptr;
    switch (binding) {
    case 0:
        // `shooter_coop` treats an object bound natively as type 0 like types 1 and 4.
        if (!IsCoopProgram()) {
            target = node;
            break;
        }
        [[fallthrough]];
    case 1:
    case 4:
        if (node) target = node->AsPlayerObject() ? static_cast<ISceneNode*>(node->AsPlayerObject()) : node->AsStaticObject();
        break;
    case 3: {
        CAnimObject* anim = node ? node->AsAnimObject() : nullptr;
        CAIObject* ai = anim ? anim->GetAIObject() : nullptr;
        if (ai) {
            target = anim;
            team = ai->GetTeam();
        }
        break;
    }
    case 11: target = node ? node->AsAnimObject() : nullptr; break;
    default: target = node; break;
    }
    set_id(target, GetCollisionIDFromScriptCollisionType(type, team));
    BSBifPop(stackTop);
}

void BIFunc_SetPlayerCollision(s32** stackTop, void*) {
    bifunc_collision::set_id(g_scene.GetPlayer(0), GetCollisionIDFromScriptCollisionType(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

void BIFunc_SetCanBePushed(s32** stackTop, void*) {
    using namespace bifunc_collision;
    ISceneNode* node = node_of(who_or_self(stackTop, 1));
    if (CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr)
        soldier->m_canBePushed = BSBifArgBool(stackTop, 2);
    BSBifPop(stackTop);
}

void BIFunc_PathMechAllowCollisionDamage(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    if (CStaticObject* prop = node ? node->AsStaticObject() : nullptr)
        prop->SetFlag(CStaticObject::FLAG_COLLISION_DAMAGE, (BSBifArgInt(stackTop, 1) & 1) != 0);
    BSBifPop(stackTop);
}

void BIFunc_SetInShadow(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CAIDoodad* doodad = node ? node->GetAIDoodad() : nullptr;
    if (CAIObject* ai = doodad ? doodad->GetAIObject() : nullptr) {
        const bool on = BSBifArgBool(stackTop, 1);
        ai->m_inShadow = on;
        ai->m_shadowFactor = on ? BSBifArgFloat(stackTop, 2) : 1.0f;
    }
    BSBifPop(stackTop);
}
