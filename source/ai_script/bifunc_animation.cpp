// Built-ins that choose what characters, hierarchies and first-person weapons animate: authored
// states on the whole body or a body half, partitions switched on and off, animation callbacks,
// adjustments onto a placed position, turn animations, the weapon's states and bring-in sound, and
// a few character switches.
//
// Every target goes through its class query: an object, node or caller that is not of the class a
// row needs (or names nothing live) makes the row do nothing, and a row with a result answers 0.
#include "source/ai_script/bifuncs.h"

#include "lib/system/vmath.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animobject.h"
#include "source/object/animatedplayer.h"
#include "source/object/hierobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/sound/soundevent.h"
#include "source/sound/weaponsoundevents.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"

#include <cstdio>

namespace bifunc_animation {
namespace {

// The script's weapon partition that plays on the magazine joints.
constexpr int kScriptHopperPartition = 4;

// Resolves a script's target to an animated class and forwards the request to it. Targets arrive
// in three ways: the game object passed to the row, a script object whose handle leads to a node,
// or a node argument; a class query then narrows the node, and null passes harmlessly through each
// step. Soldier rows translate script part numbers into partitions, using one mapping for playing
// states and another for switching partitions. First-person weapon rows build a full state name
// from the weapon's folder before playing it.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* handle = object ? object->m_pGameObject.Get() : nullptr;
    return handle ? handle->GetSceneNode() : nullptr;
}

CAnimObject* anim_of(ISceneNode* node) {
    return node ? node->AsAnimObject() : nullptr;
}

CSoldierObject* soldier_of(ISceneNode* node) {
    return node ? node->AsSoldierObject() : nullptr;
}

ISceneNode* caller(void* gameObject) {
    return static_cast<ISceneNode*>(gameObject);
}

// For playing states. It uses a different mapping from switch_partition, so the two must not be
// interchanged even though both return a Partition.
CSoldierObject::Partition state_partition(int part) {
    return static_cast<CSoldierObject::Partition>(SoldierStatePartitionOfScriptPart(part));
}

CSoldierObject::Partition switch_partition(int part) {
    return static_cast<CSoldierObject::Partition>(SoldierPartitionOfScriptPart(part));
}

// Accepts a null soldier so that callers can pass on the result of a failed class query directly.
void enable_partition(CSoldierObject* soldier, int part, bool enable) {
    if (!soldier) return;
    if (enable)
        soldier->EnableSkeletalPartition(switch_partition(part));
    else
        soldier->DisableSkeletalPartition(switch_partition(part));
}

} // namespace
} // namespace bifunc_animation

// Part 1 gives the upper body and part 2 the lower; any other number, such as 0 or 4, gives the
// value 1. The result is an int that state_partition casts back to the enum.
int SoldierStatePartitionOfScriptPart(int part) {
    return part == 1 ? CSoldierObject::PARTITION_UPPER : part == 2 ? CSoldierObject::PARTITION_LOWER : 1;
}

// Uses the folder name twice: weapon "Rifle" with animation "Fire" gives
// PlayerWeapon\Rifle\Rifle:Fire. Null names count as empty text. Returns false, with an empty
// string in any usable buffer, when the name does not fit.
bool PlayerWeaponStateName(const char* weaponName, const char* animation, char* out, int size) {
    if (!out || size <= 0) return false;
    const char* name = weaponName ? weaponName : "";
    const int n = std::snprintf(out, static_cast<size_t>(size), "PlayerWeapon\\%s\\%s:%s", name, name,
                                animation ? animation : "");
    // snprintf returns the length the full text needs without its terminator, so a length equal to
    // size has already been cut short. With 256 bytes the longest name accepted is 255 characters.
    if (n >= 0 && n < size) return true;
    // A shortened name could match the wrong state, so the buffer is emptied instead.
    out[0] = '\0';
    return false;
}

// --- states -----------------------------------------------------------------------------------------

void BIFunc_SetAnimationState(s32** stackTop, void* gameObject) {
    if (CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::caller(gameObject)))
        anim->SetAnimationState(BSBifArgString(stackTop, 1), BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimationStateOnOther(s32** stackTop, void*) {
    // The target is the third argument and is read as a node; the state name and its number keep
    // the places they have in the caller's row.
    if (CAnimObject* anim = bifunc_animation::anim_of(BSBifArgNode(stackTop, 3)))
        anim->SetAnimationState(BSBifArgString(stackTop, 1), BSBifArgInt(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimationStateOnPartition(s32** stackTop, void*) {
    // Here the target comes first, as a script object, which moves the name, number and part one
    // place along compared with the row below.
    if (CSoldierObject* soldier = bifunc_animation::soldier_of(bifunc_animation::node_of(BSBifArgObject(stackTop, 1))))
        soldier->SetAnimationState(BSBifArgString(stackTop, 2), BSBifArgInt(stackTop, 3),
                                   bifunc_animation::state_partition(BSBifArgInt(stackTop, 4)));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimationStatePartitionOnOther(s32** stackTop, void*) {
    // Same effect as the row above, but the target is a node in third place and the part stays
    // fourth.
    if (CSoldierObject* soldier = bifunc_animation::soldier_of(BSBifArgNode(stackTop, 3)))
        soldier->SetAnimationState(BSBifArgString(stackTop, 1), BSBifArgInt(stackTop, 2),
                                   bifunc_animation::state_partition(BSBifArgInt(stackTop, 4)));
    BSBifPop(stackTop);
}

void BIFunc_EnablePartition(s32** stackTop, void*) {
    bifunc_animation::enable_partition(bifunc_animation::soldier_of(bifunc_animation::node_of(BSBifArgObject(stackTop, 1))),
                                       BSBifArgInt(stackTop, 2), BSBifArgBool(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_EnablePartitionOnOther(s32** stackTop, void*) {
    // The node is argument 3, with the part and the switch before it; the object version puts its
    // target first.
    bifunc_animation::enable_partition(bifunc_animation::soldier_of(BSBifArgNode(stackTop, 3)), BSBifArgInt(stackTop, 1),
                                       BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimationOnHierObject(s32** stackTop, void*) {
    // Works on the running script object rather than the game object passed in.
    ISceneNode* node = bifunc_animation::node_of(g_pBSObject);
    CHierObject* hier = node ? node->AsHierObject() : nullptr;
    // The state is played on one sub-object picked by index, not on the whole hierarchy; an index
    // that yields no sub-object does nothing.
    if (CHierObject* part = hier ? hier->GetSubObject(BSBifArgInt(stackTop, 1)) : nullptr)
        part->SetAnimationState(BSBifArgString(stackTop, 2), BSBifArgInt(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_PlayTurnAnimation(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_animation::soldier_of(bifunc_animation::caller(gameObject))) {
        // The angle is given before the state starts, so the turn animation has its angle from the
        // outset.
        soldier->SpecifyTurnAngle(BSBifArgFloat(stackTop, 3));
        soldier->SetAnimationState(BSBifArgString(stackTop, 1), BSBifArgInt(stackTop, 2));
    }
    BSBifPop(stackTop);
}

// --- callbacks and adjustments ----------------------------------------------------------------------

void BIFunc_SetAnimCallback(s32** stackTop, void* gameObject) {
    // The script's number is cast straight to the enum, so scripts must use the enum's own values.
    if (CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::caller(gameObject)))
        anim->SetAnimCallback(static_cast<EAnimCallback>(BSBifArgInt(stackTop, 1)));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimCallbackOnOther(s32** stackTop, void*) {
    if (CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::node_of(BSBifArgObject(stackTop, 1))))
        anim->SetAnimCallback(static_cast<EAnimCallback>(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

// The place is a placed object: its trigger gives the position and, through its rotation's Euler
// angles, the yaw (the third angle).
void BIFunc_SetAnimAdjust(s32** stackTop, void*) {
    CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::node_of(BSBifArgObject(stackTop, 1)));
    BSObject* place = BSBifArgObject(stackTop, 2);
    TriggerObject* trigger = place ? place->m_pTriggerObject : nullptr;
    if (anim && trigger) {
        CMatrix rotation;
        trigger->GetRotationMatrix(rotation);
        float x = 0.0f, y = 0.0f, yaw = 0.0f;
        rotation.ToEulerXYZ(x, y, yaw);
        CVector3 position;
        trigger->GetPosition(position);
        anim->StartAnimAdjust(position, yaw, BSBifArgBool(stackTop, 3));
    }
    BSBifPop(stackTop);
}

void BIFunc_SetAllowAnimationTranslation(s32** stackTop, void*) {
    const u32 who = BSBifArgData(stackTop, 1);
    // A word of 0 means the running script object; anything else is turned back into an object.
    BSObject* object = who == 0 ? g_pBSObject : BSBifObjectFromWord(who);
    if (CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::node_of(object)))
        anim->m_rootMotionEnabled = BSBifArgBool(stackTop, 2) ? 1 : 0;
    BSBifPop(stackTop);
}

void BIFunc_DoSomethingInteresting(s32** stackTop, void* gameObject) {
    if (CAnimObject* anim = bifunc_animation::anim_of(bifunc_animation::caller(gameObject))) {
        CVector3 at;
        // The camera position is read once into a local copy, so the target does not follow the
        // camera; a script must call again to update it.
        g_camera.GetPosition(at);
        anim->SetMoveTarget(at);
    }
    BSBifPop(stackTop);
}

// --- character switches -----------------------------------------------------------------------------

void BIFunc_SetJapanese(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_animation::soldier_of(bifunc_animation::caller(gameObject)))
        soldier->m_isJapanese = BSBifArgBool(stackTop, 1) ? 1 : 0;
    BSBifPop(stackTop);
}

void BIFunc_SetHeadAsRoot(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_animation::soldier_of(bifunc_animation::caller(gameObject)))
        soldier->SetHeadTrans(BSBifArgBool(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_MPSetAiming(s32** stackTop, void*) {
    // Asks for an animated player body rather than a soldier, so a node that is not one is ignored
    // here.
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    if (CAnimatedPlayer* body = node ? node->AsAnimatedPlayerObject() : nullptr)
        body->EnableAimModifier(BSBifArgBool(stackTop, 2));
    BSBifPop(stackTop);
}

// --- the first-person weapon ------------------------------------------------------------------------

// The weapon's states are named after its animation folder; a name that does not fit the state
// name's 256 bytes is reported and nothing plays.
void BIFunc_PlayWeaponAnimation(s32** stackTop, void*) {
    ISceneNode* node = BSBifArgNode(stackTop, 3);
    if (CPlayerWeaponObject* weapon = node ? node->AsPlayerWeaponObject() : nullptr) {
        const char* animation = BSBifArgString(stackTop, 1);
        char name[256];
        // sizeof works here because name is an array in this scope; passed through a pointer it
        // would give the pointer's size.
        if (!PlayerWeaponStateName(weapon->m_animFolder.c_str(), animation, name, sizeof name)) {
            DebugMsg("WARNING: PlayWeaponAnimation: the state name of %.40s... does not fit in %d bytes; nothing "
                     "plays\n",
                     animation ? animation : "(none)", static_cast<int>(sizeof name));
        } else {
            // Script partition 4 selects the hopper joints; every other number plays on the whole
            // weapon.
            const bool hopper = BSBifArgInt(stackTop, 4) == bifunc_animation::kScriptHopperPartition;
            weapon->SetAnimationState(name, BSBifArgInt(stackTop, 2),
                                      hopper ? CPlayerWeaponObject::PARTITION_HOPPER
                                             : CPlayerWeaponObject::PARTITION_WHOLE);
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_PlayWeaponBringInSound(s32** stackTop, void*) {
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    CPlayerWeaponObject* weapon = node ? node->AsPlayerWeaponObject() : nullptr;
    // Stays 0 when there is no weapon object or it has no weapon attached, so a script can read 0
    // as no sound started.
    unsigned handle = 0;
    if (weapon && weapon->m_pWeapon) {
        // The event is given the emitter's address, so the emitter must outlive it; declaring it
        // first means it is also destroyed last.
        SceneNodeSoundEmitter emitter(weapon);
        ChangeWeaponSoundEvent event;
        // The sound type must be filled in before sending, since it tells the event which weapon
        // is being brought in.
        event.m_gunType = weapon->m_pWeapon->GetWeaponSoundType();
        event.SetEmitter(&emitter);
        handle = event.SendEvent();
    }
    BSBifResult(stackTop, static_cast<s32>(handle));
}
