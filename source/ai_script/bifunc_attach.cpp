// Attachment built-ins: objects ride on attachable props and hierarchy parts, animated objects are
// pinned to waypoints, soldiers take props into their hands and let them go, a carrier passes an
// event to what it carries, and a prop is found by its placement id.
//
// The carriers, soldiers and animated objects do the work; these rows pick the objects and the
// attach operation for the kind of object carried. Every object comes from a script word, so each
// is checked for its class before use: a carrier that is not an attachable object, a current
// object that is not the soldier or animated object a row needs, or an object without a node makes
// the row do nothing (the stack is still popped).
#include "source/ai_script/bifuncs.h"

#include "lib/system/vmath.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/object/attachableobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

namespace bifunc_attach {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kPinBlendTicks = 30.0f;
constexpr float kPropSearchRange = 1000.0f;
char kLeftHand[] = "lt_hand";
char kRightHand[] = "rt_hand";
char kHowdah[] = "JO_howdah";
char kGun[] = "JO_gun";
char kProp[] = "JO_prop";

ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The node of an object argument; a word of 0 is the current object (the node handed to the
// built-in). A word naming no live object gives none.
ISceneNode* node_or_current(s32** stackTop, int k, void* gameObject) {
    u32 word = 0;
    if (!BSBifArgWord(stackTop, k, &word)) return nullptr;
    if (word == 0) return static_cast<ISceneNode*>(gameObject);
    return node_of(BSBifObjectFromWord(word));
}

// The node of an object argument; 0 is the current script object.
ISceneNode* node_or_current_script(s32** stackTop, int k) {
    BSObject* object = BSBifArgObject(stackTop, k);
    u32 word = 0;
    if (!object && BSBifArgWord(stackTop, k, &word) && word == 0) object = g_pBSObject;
    return node_of(object);
}

// The node as a carrier: an attachable object or a part of a hierarchy (which is one); null else.
CAttachableObject* carrier_of(ISceneNode* node) {
    if (!node) return nullptr;
    if (CHierObject* hier = node->AsHierObject()) return hier;
    CStaticObject* object = node->AsStaticObject();
    if (object && object->GetObjectType() == STATIC_OBJECT_KIND_ATTACHABLE) return static_cast<CAttachableObject*>(object);
    return nullptr;
}

// Attaches `node` to `carrier` with the operation of its class: a player (hideWeapon only there),
// an animated object, or a static object; nothing for any other node.
void attach_by_class(CAttachableObject* carrier, ISceneNode* node, int nodeId, bool hideWeapon) {
    if (!carrier || !node) return;
    if (CPlayerObject* player = node->AsPlayerObject())
        carrier->AttachObject(player, nodeId, hideWeapon);
    else if (CAnimObject* anim = node->AsAnimObject())
        carrier->AttachObject(anim, nodeId);
    else if (CStaticObject* object = node->AsStaticObject())
        carrier->AttachObject(object, nodeId);
}

void remove_from_scene(ISceneNode* node) {
    if (CScene* scene = node ? node->GetScene() : nullptr) scene->Remove(*node);
}

CSoldierObject* soldier_of(ISceneNode* node) {
    return node ? node->AsSoldierObject() : nullptr;
}

// The place a soldier holds things at, or null for another place number.
char* soldier_place(int place) {
    switch (place) {
    case 0: return kLeftHand;
    case 1: return kRightHand;
    case 2: return kGun;
    case 3: return kProp;
    default: return nullptr;
    }
}

// The nearest node of `list` whose script object's trigger has "ID" == id and which is not the
// reference, closer than `*best` to `from`; `*best` becomes its distance.
BSObject* nearest_with_id(BSGO_Basic* list, int id, const BSObject* reference, const CVector3& from, float* best) {
    BSObject* found = nullptr;
    for (BSGO_Basic* gameObject = list; gameObject; gameObject = gameObject->m_pNext) {
        ISceneNode* node = gameObject->GetSceneNode();
        BSObject* script = node ? node->GetScriptObject() : nullptr;
        const TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
        if (!trigger || script == reference || trigger->GetInt("ID") != id) continue;
        CVector3 at;
        node->GetPosition(at);
        const float distance = (at - from).Length();
        if (distance < *best) {
            *best = distance;
            found = script;
        }
    }
    return found;
}

} // namespace
} // namespace bifunc_attach

CMatrix WaypointPinMatrix(const CMatrix& waypoint, int turn) {
    float angle;
    switch (turn) {
    case 2: angle = -bifunc_attach::kPi; break;
    case 3: angle = -bifunc_attach::kPi / 2.0f; break;
    case 4: angle = bifunc_attach::kPi / 2.0f; break;
    default: return waypoint;
    }
    // Row vectors: the turn applied first works in the waypoint's own frame; its position stays.
    CMatrix turnAbout, out;
    turnAbout.BuildRotZ(angle);
    out.Multiply(turnAbout, waypoint);
    out.SetPos(waypoint.GetPos());
    return out;
}

void DetachFromSoldier(int place, bool keep, ISceneNode* soldierNode) {
    CSoldierObject* soldier = bifunc_attach::soldier_of(soldierNode);
    char* name = bifunc_attach::soldier_place(place);
    if (!soldier || !name) return;
    CStaticObject* object = soldier->DetachObjectAt(name);
    if (!object) return;
    if (keep) {
        // The soldier puts back what it took out of a scene; anything else joins the game's scene.
        if (!object->GetScene()) g_scene.Add(*object);
        if (CWeapon* weapon = object->AsWeaponObject()) weapon->SetWeaponFlag(CWeapon::FLAG_FALLING, true);
        return;
    }
    BSObject* script = object->GetScriptObject();
    if (BSGO_Basic* gameObject = script ? script->m_pGameObject.Get() : nullptr) DelayDestroyObject(gameObject);
}

void BIFunc_AttachToProp(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_attach::node_or_current(stackTop, 1, gameObject);
    CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_of(BSBifArgObject(stackTop, 4)));
    bifunc_attach::attach_by_class(carrier, node, BSBifArgInt(stackTop, 2), BSBifArgBool(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_AttachAndAlignToProp(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_attach::node_or_current(stackTop, 1, gameObject);
    CAnimObject* anim = node ? node->AsAnimObject() : nullptr;
    CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_of(BSBifArgObject(stackTop, 3)));
    if (anim && carrier) carrier->AttachAndAlignObject(anim, BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_AttachPlayerToProp(s32** stackTop, void*) {
    CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_or_current_script(stackTop, 3));
    CPlayerObject* player = g_scene.GetPlayer(0);
    if (carrier && player) carrier->AttachObject(player, BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_DetachFromProp(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_attach::node_or_current(stackTop, 1, gameObject);
    CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_of(BSBifArgObject(stackTop, 2)));
    if (carrier && node) carrier->DetachObject(node);
    BSBifPop(stackTop);
}

void BIFunc_DetachAllFromProp(s32** stackTop, void*) {
    if (CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_or_current_script(stackTop, 1)))
        carrier->DetachAllObjects();
    BSBifPop(stackTop);
}

void BIFunc_DetachPlayerFromProp(s32** stackTop, void*) {
    CAttachableObject* carrier = bifunc_attach::carrier_of(bifunc_attach::node_or_current_script(stackTop, 1));
    CPlayerObject* player = g_scene.GetPlayer(0);
    if (carrier && player) {
        carrier->DetachObject(player);
        // The display turns transparent and fades back in, unless a fade-in is already running.
        if (player->m_hud.m_fFadeInTimer == 0.0f) player->m_hud.m_fFadeInTimer = 1.0f;
    }
    BSBifPop(stackTop);
}

void BIFunc_AttachToWaypoint(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_attach::node_or_current(stackTop, 1, gameObject);
    CAnimObject* anim = node ? node->AsAnimObject() : nullptr;
    BSObject* waypoint = BSBifArgObject(stackTop, 2);
    TriggerObject* trigger = waypoint ? waypoint->m_pTriggerObject : nullptr;
    if (anim && trigger) {
        CMatrix m;
        trigger->GetMatrix(m);
        anim->AttachToLocation(WaypointPinMatrix(m, BSBifArgInt(stackTop, 3)), bifunc_attach::kPinBlendTicks);
    }
    BSBifPop(stackTop);
}

void BIFunc_DetachFromWaypoint(s32** stackTop, void* gameObject) {
    ISceneNode* node = bifunc_attach::node_or_current(stackTop, 1, gameObject);
    if (CAnimObject* anim = node ? node->AsAnimObject() : nullptr) anim->SetAttached(false);
    BSBifPop(stackTop);
}

void BIFunc_AttachToSoldier(s32** stackTop, void* gameObject) {
    CSoldierObject* soldier = bifunc_attach::soldier_of(static_cast<ISceneNode*>(gameObject));
    ISceneNode* node = bifunc_attach::node_of(BSBifArgObject(stackTop, 1));
    CStaticObject* prop = node ? node->AsStaticObject() : nullptr;
    if (soldier && prop) {
        const int hand = BSBifArgInt(stackTop, 2);
        const int flag = BSBifArgBool(stackTop, 3) ? 1 : 0;
        if (hand == 0)
            soldier->AttachObject(prop, bifunc_attach::kLeftHand, flag);
        else if (hand == 1)
            soldier->AttachObject(prop, bifunc_attach::kRightHand, flag);
        // Taken or not, the prop leaves the scene.
        bifunc_attach::remove_from_scene(prop);
    }
    BSBifPop(stackTop);
}

void BIFunc_AttachToSoldierEmptyHand(s32** stackTop, void* gameObject) {
    BSObject* object = BSBifArgObject(stackTop, 1);
    ISceneNode* node = bifunc_attach::node_of(object);
    CStaticObject* prop = node ? node->AsStaticObject() : nullptr;
    CSoldierObject* soldier = bifunc_attach::soldier_of(static_cast<ISceneNode*>(gameObject));
    const int flag = BSBifArgBool(stackTop, 2) ? 1 : 0;
    s32 hand = -1;
    if (!node || !node->GetScene()) {
        const TriggerObject* trigger = object ? object->m_pTriggerObject : nullptr;
        DebugMsg("Prop %d has already been attached or destroyed. Check with Designers for possible duplicate ID.\n",
                 trigger ? trigger->GetInt("ID") : 0);
    } else if (soldier && prop) {
        if (soldier->AttachObject(prop, bifunc_attach::kRightHand, flag))
            hand = 1;
        else if (soldier->AttachObject(prop, bifunc_attach::kLeftHand, flag))
            hand = 0;
        if (hand >= 0) bifunc_attach::remove_from_scene(prop);
    }
    BSBifResult(stackTop, hand);
}

void BIFunc_AttachToAnimObject(s32** stackTop, void* gameObject) {
    auto* current = static_cast<ISceneNode*>(gameObject);
    CAnimObject* anim = current ? current->AsAnimObject() : nullptr;
    ISceneNode* node = bifunc_attach::node_of(BSBifArgObject(stackTop, 1));
    CStaticObject* prop = node ? node->AsStaticObject() : nullptr;
    if (anim && prop) {
        if (BSBifArgInt(stackTop, 2) == 0) anim->AttachObject(prop, bifunc_attach::kHowdah, BSBifArgBool(stackTop, 3) ? 1 : 0);
        bifunc_attach::remove_from_scene(prop);
    }
    BSBifPop(stackTop);
}

void BIFunc_AttachToHierObject(s32** stackTop, void*) {
    ISceneNode* node = bifunc_attach::node_of(BSBifArgObject(stackTop, 1));
    ISceneNode* hierNode = bifunc_attach::node_of(BSBifArgObject(stackTop, 2));
    CHierObject* hier = hierNode ? hierNode->AsHierObject() : nullptr;
    CHierObject* part = hier ? hier->GetSubObject(BSBifArgInt(stackTop, 3)) : nullptr;
    const int nodeId = BSBifArgInt(stackTop, 4);
    // A player rides a hierarchy with its weapon hidden.
    if (part && node) bifunc_attach::attach_by_class(part, node, nodeId, true);
    BSBifPop(stackTop);
}

void BIFunc_DetachFromSoldier(s32** stackTop, void* gameObject) {
    DetachFromSoldier(BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 2), static_cast<ISceneNode*>(gameObject));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_DetachFromSoldier(s32** stackTop, void*) {
    ISceneNode* node = bifunc_attach::node_of(BSBifArgObject(stackTop, 1));
    if (node) DetachFromSoldier(BSBifArgInt(stackTop, 2), BSBifArgBool(stackTop, 3), node);
    BSBifPop(stackTop);
}

void BIFunc_SendEventToAllAttached(s32** stackTop, void*) {
    ISceneNode* node = bifunc_attach::node_of(BSBifArgObject(stackTop, 1));
    CStaticObject* object = node ? node->AsStaticObject() : nullptr;
    const unsigned short event = BSBifArgEvent(stackTop, 2);
    // Only a plain attachable object passes events on; a hierarchy (which also carries) does not.
    if (object && object->GetObjectType() == STATIC_OBJECT_KIND_ATTACHABLE) {
        auto* carrier = static_cast<CAttachableObject*>(object);
        for (int h = carrier->GetFirstChildHandle(); h >= 0; h = carrier->GetNextChildHandle(h)) {
            ISceneNode* child = carrier->GetChild(h);
            if (BSObject* script = child ? child->GetScriptObject() : nullptr)
                BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_GetPropById(s32** stackTop, void*) {
    const s32 id = BSBifArgInt(stackTop, 1);
    BSObject* reference = BSBifArgObject(stackTop, 2);
    if (!reference) reference = g_pBSObject;
    CVector3 from(0.0f, 0.0f, 0.0f);
    if (ISceneNode* node = bifunc_attach::node_of(reference))
        node->GetPosition(from);
    else if (reference && reference->m_pTriggerObject)
        reference->m_pTriggerObject->GetPosition(from);
    float best = bifunc_attach::kPropSearchRange;
    BSObject* found = bifunc_attach::nearest_with_id(g_pBoxList, id, reference, from, &best);
    if (!found) found = bifunc_attach::nearest_with_id(g_pTankList, id, reference, from, &best);
    BSBifResult(stackTop, found ? static_cast<s32>(ptr32<BSObject>(found).word()) : 0);
}
