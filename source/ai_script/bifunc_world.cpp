// Object, weapon and world built-ins: the caller's flexible property by field type, compartment
// loads through the world object, the soldier's current weapon and animation callback, the
// multiplayer pickups dropped at the caller's trigger, and the lookups that translate script
// enumerations into engine values.
//
// Field and value numbers from scripts are untrusted: an absent or unknown flexible field still
// leaves one word (0) so the stack stays balanced, and a pickup kind or index outside its field's
// values selects nothing.
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/weapons/weapon.h"
#include "source/weapons/explosion.h"
#include "source/weapons/weaponparams.h"

namespace bifunc_world {
namespace {

// Fields of the multiplayer weapon set.
constexpr int kRankedWeaponField = 2;
// These numbers are keys for `GetField` on the weapon set, not positions in an array;
// `MPRankedPickupKey` and `MPHealthPickupKey` choose among them.
constexpr int kDefaultWeaponField = 1;
constexpr int kAlternativeWeaponField = 8;
constexpr int kHealthField = 10;

// `drop_pickup` casts these to `EPowerupType`, so they must agree with that enumeration's values.
constexpr int kPowerupHealth = 1;
constexpr int kPowerupAlternative = 2;
constexpr int kPowerupWeapon = 3;

TriggerObject* caller_trigger() {
    return g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
}

// Goes from script object to game object to scene node and gives null as soon as one is missing,
// so callers need only test the final pointer.
ISceneNode* node_of_object(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

CSoldierObject* soldier_of_object(BSObject* object) {
    ISceneNode* node = node_of_object(object);
    return node ? node->AsSoldierObject() : nullptr;
}

// A weapon's type id as scripts see it (the record's 16-bit kind), -1 without a weapon.
s32 weapon_type_id(const CWeapon* weapon) {
    // The kind is read as a signed 16-bit number, so 0xFFFF comes out as -1 and looks the same as
    // no weapon.
    return weapon ? static_cast<s16>(weapon->m_weaponKind) : -1;
}

// Value `index` of the weapon set's field; 0 (nothing to drop) outside its values or without a set.
u32 weapon_set_value(int field, int index) {
    const LevelFileFields_* f = g_pMultiplayerWeaponSet ? g_pMultiplayerWeaponSet->GetField(field) : nullptr;
    return f ? f->GetValue(index, 0) : 0;
}

void drop_pickup(u32 typeKey, int amount, int powerup) {
    TriggerObject* trigger = caller_trigger();
    // A key of 0 is how the lookups say there is nothing to drop, so callers can pass their result
    // straight in. The matrix is read only once a trigger is known to exist.
    if (!typeKey || !trigger) return;
    CMatrix at;
    trigger->GetMatrix(at);
    CreateDumpObject(at, static_cast<int>(typeKey), true, g_pBSObject, amount, static_cast<EPowerupType>(powerup));
}

} // namespace
} // namespace bifunc_world

// Info 0 is the carried amount and info 1 the clip size from the weapon's properties; a null
// weapon, missing properties or any other number gives -1.
int GetWeaponInfoHelper(CWeapon* weapon, int info) {
    if (!weapon) return -1;
    if (info == 0) return static_cast<s16>(weapon->GetCarried());
    if (info == 1) return weapon->m_pProperties ? weapon->m_pProperties->clipSize : -1;
    return -1;
}

int GetCollisionIDFromScriptCollisionType(int scriptType, int team) {
    static constexpr int kIds[14] = {-1, -1, 0, 15, 17, 16, 19, 18, 20, 24, 26, 28, 27, 1};
    // Type 1 is the only one that depends on the team: team 1 gives 5, team 2 gives 2 and any
    // other team 7. It returns before the table, so the -1 in slot 1 is never read.
    if (scriptType == 1) return team == 1 ? 5 : team == 2 ? 2 : 7;
    // The range test guards the table against script values: 3 gives 15 and 13 gives 1, while -1
    // or 14 gives -1.
    return scriptType >= 0 && scriptType < 14 ? kIds[scriptType] : -1;
}

// This overload maps a player type instead: 0 gives 1, 2 gives 21, and everything else, including
// 1, gives -1.
int GetCollisionIDFromScriptCollisionType(int playerType) {
    return playerType == 0 ? 1 : playerType == 2 ? 21 : -1;
}

void BIFunc_GetFlexProperty(s32** stackTop, void*) {
    const s32 key = BSBifArgInt(stackTop, 1);
    TriggerObject* trigger = bifunc_world::caller_trigger();
    // Without a trigger this wraps a null pointer and tests false below, so the script gets 0 and
    // no debug line is written.
    const FlexProp prop(trigger ? trigger->Flex() : nullptr);
    s32 value = 0;
    if (prop) {
        const u32* word = prop.GetDataPtr(key);
        // The field type is asked for only when the key has a data word; an absent key becomes
        // type 0 and falls to the default, which logs it and leaves the value at 0.
        switch (word ? prop.GetFieldType(key) : 0) {
        case FLEX_INT:
        case FLEX_ENUM:
        case FLEX_STRING:
        case FLEX_FILENAME:
        case FLEX_STRING9:
        case FLEX_STRING10:
        case FLEX_FLOAT:
        case FLEX_LIST: value = static_cast<s32>(*word); break; // the word as stored (strings and lists: addresses)
        // Any nonzero word becomes 1, so scripts can compare the result with 1 directly.
        case FLEX_BOOL: value = *word != 0 ? 1 : 0; break;
        default: DebugMsg("GetFlexProperty: field %08x absent or of no readable type\n", static_cast<u32>(key)); break;
        }
    }
    BSBifResult(stackTop, value);
}

void BIFunc_LoadCompartment(s32** stackTop, void*) {
    // The braces zero the whole set, so ids beyond the four script arguments are 0 and not
    // leftover stack data.
    CWorldObject::SAcquireSet set{};
    // Script arguments count from 1 and the ids from 0. The second limit keeps the writes inside
    // `ids` should `MAX_IDS` be less than 4.
    for (int i = 0; i < 4 && i < CWorldObject::MAX_IDS; i++)
        set.ids[i] = static_cast<s16>(BSBifArgInt(stackTop, i + 1));
    if (CWorldObject* world = g_scene.GetWorld()) world->Acquire(set, true, false);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_GetCurrentWeapon(s32** stackTop, void*) {
    ISceneNode* node = bifunc_world::node_of_object(BSBifArgObject(stackTop, 1));
    const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    // The weapon is tested before its type is asked for, so a soldier with empty hands gives -1,
    // as does an object that is not a soldier.
    const int type = soldier && soldier->GetCurrentWeapon() ? static_cast<s16>(soldier->GetCurrentWeaponType()) : -1;
    BSBifResult(stackTop, type);
}

// Only 1 and 2 select half of the body; 0 and every unknown number mean the whole soldier, so a
// wrong part number affects everything.
int SoldierPartitionOfScriptPart(int part) {
    return part == 1   ? CSoldierObject::PARTITION_UPPER
           : part == 2 ? CSoldierObject::PARTITION_LOWER
                       : CSoldierObject::PARTITION_WHOLE;
}

void BIFunc_IsInAnyOtherCompartment(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    const s32 id = BSBifArgInt(stackTop, 1);
    // The soldier test comes first and stops the call on null, so a caller that is not a soldier
    // gets false.
    BSBifResultBool(stackTop, soldier && soldier->IsInAnyOtherCompartment(id));
}

void BIFunc_Soldier_SetCurrentWeapon(s32** stackTop, void*) {
    if (CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1)))
        soldier->SetCurrentWeapon(BSBifArgInt(stackTop, 2), 0, true);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_GetWeaponType(s32** stackTop, void*) {
    const CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1));
    const s32 slot = BSBifArgInt(stackTop, 2);
    // A missing soldier and an empty slot both arrive as a null weapon and give -1.
    BSBifResult(stackTop, bifunc_world::weapon_type_id(soldier ? soldier->GetWeapon(slot) : nullptr));
}

void BIFunc_Soldier_GetLocomotionInfo(s32** stackTop, void*) {
    const CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1));
    // Hands the script the address of the info itself, not a copy, so the script must not keep it
    // beyond the life of that data.
    const s32 address =
        soldier ? static_cast<s32>(ptr32<const CSoldierObject::SLocomotionInfo>(&soldier->GetLocomotionInfo()).word())
                : 0;
    BSBifResult(stackTop, address);
}

void BIFunc_Soldier_EnableSkeletalPartition(s32** stackTop, void*) {
    if (CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1)))
        soldier->EnableSkeletalPartition(
            static_cast<CSoldierObject::Partition>(SoldierPartitionOfScriptPart(BSBifArgInt(stackTop, 2))));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_DisableSkeletalPartition(s32** stackTop, void*) {
    if (CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1)))
        soldier->DisableSkeletalPartition(
            static_cast<CSoldierObject::Partition>(SoldierPartitionOfScriptPart(BSBifArgInt(stackTop, 2))));
    BSBifPop(stackTop);
}

void BIFunc_Soldier_CreateImpact(s32** stackTop, void*) {
    // Arguments: soldier, radius, a, dx, dy, dz, damage, b; a and b are carried by the record of the
    // impact but change nothing of what it does. The radius is used as given, in every mode.
    if (CSoldierObject* soldier = bifunc_world::soldier_of_object(BSBifArgObject(stackTop, 1))) {
        CVector3 centre;
        soldier->GetPosition(centre);
        // The offset is added to the soldier's position as it stands, without being turned by his
        // facing: dx, dy and dz are along the world axes.
        centre = centre + CVector3(BSBifArgFloat(stackTop, 4), BSBifArgFloat(stackTop, 5), BSBifArgFloat(stackTop, 6));
        CImpact impact(centre, BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 7), soldier);
        // The visit has to come before `GetChosen`, as it is what shows the nodes in the sphere to
        // the impact. Damage is dealt once afterwards, and only if a node was chosen.
        g_scene.VisitAllNodesInVolume(impact, impact.GetSphere(), ISceneNode::VOLUME_TYPE_0, true);
        if (impact.GetChosen()) impact.DamageClosestObject();
    }
    BSBifPop(stackTop);
}

void BIFunc_AnimObject_SetAnimCallback(s32** stackTop, void*) {
    ISceneNode* node = bifunc_world::node_of_object(BSBifArgObject(stackTop, 1));
    // Objects without a scene node, or whose node is not animated, are passed over, and the
    // arguments are still popped.
    if (CAnimObject* anim = node ? node->AsAnimObject() : nullptr)
        anim->SetAnimCallback(static_cast<EAnimCallback>(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

// Kinds count from 1 and the field's values from 0, so kind 1 reads value 0.
u32 MPHealthPickupKey(int kind) {
    // A kind of 0 or below names no value (and INT_MIN must not wrap).
    return bifunc_world::weapon_set_value(bifunc_world::kHealthField, kind > 0 ? kind - 1 : -1);
}

// A nonzero index picks from the ranked field, counted from 1: index 3 reads value 2, and a
// negative one reads nothing and gives 0. Index 0 takes the first value of the alternative or
// default field.
u32 MPRankedPickupKey(int index, bool alternative, int* powerup) {
    using namespace bifunc_world;
    u32 value;
    if (index != 0) {
        value = weapon_set_value(kRankedWeaponField, index > 0 ? index - 1 : -1);
        // A ranked weapon ignores the alternative flag; clearing it here makes the powerup below
        // come out as a plain weapon.
        alternative = false;
    } else {
        value = weapon_set_value(alternative ? kAlternativeWeaponField : kDefaultWeaponField, 0);
    }
    // Written even when the key is 0, which does no harm because `drop_pickup` stops on a zero
    // key.
    if (powerup) *powerup = alternative ? kPowerupAlternative : kPowerupWeapon;
    return value;
}

void BIFunc_CreateMPHealth(s32** stackTop, void*) {
    bifunc_world::drop_pickup(MPHealthPickupKey(BSBifArgInt(stackTop, 1)), 0, bifunc_world::kPowerupHealth);
    BSBifPop(stackTop);
}

void BIFunc_CreateMPRankedAmmoWeapon(s32** stackTop, void*) {
    int powerup = 0;
    // Arguments are index, amount and alternative flag, so the flag is argument 3 and the amount,
    // used below, argument 2.
    const u32 key = MPRankedPickupKey(BSBifArgInt(stackTop, 1), BSBifArgBool(stackTop, 3), &powerup);
    bifunc_world::drop_pickup(key, BSBifArgInt(stackTop, 2), powerup);
    BSBifPop(stackTop);
}

void BIFunc_SetMMGLocation(s32** stackTop, void* gameObject) {
    BSObject* navPoint = BSBifArgObject(stackTop, 1);
    auto* node = static_cast<ISceneNode*>(gameObject);
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    TriggerObject* trigger = navPoint ? navPoint->m_pTriggerObject : nullptr;
    if (player && player->m_pAnimatedPlayer && trigger) {
        CVector3 position;
        trigger->GetPosition(position);
        CMatrix m;
        // The matrix is built from the position alone, so the animated player takes none of the
        // trigger's rotation and does not keep its own.
        m.BuildTrans(position);
        player->m_pAnimatedPlayer->SetTMLocalToWorld(m);
    }
    BSBifPop(stackTop);
}

void BIFunc_Soldier_CreateExplosion(s32** stackTop, void*) {
    ISceneNode* node = bifunc_world::node_of_object(BSBifArgObject(stackTop, 1));
    if (node && node->AsSoldierObject()) {
        CVector3 centre;
        node->GetPosition(centre);
        centre = centre + CVector3(BSBifArgFloat(stackTop, 4), BSBifArgFloat(stackTop, 5), BSBifArgFloat(stackTop, 6));
        constexpr int kScriptBulletType = 21;
        // Constructing the object is what sets off the explosion; nothing is called on it
        // afterwards. Its centre is the soldier's position plus arguments 4 to 6, again along the
        // world axes.
        CExplosion blast(g_scene, centre, BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3),
                         BSBifArgFloat(stackTop, 7), static_cast<EScriptBulletType>(kScriptBulletType), nullptr, true,
                         true);
    }
    BSBifPop(stackTop);
}

void BIFunc_MPGetPlayerVelocity(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    // The presets are what a caller without an animated player gets: a speed of 0. `direction` is
    // there only because the call fills both, and it is not returned.
    float speed = 0.0f;
    int direction = 0;
    if (player && player->m_pAnimatedPlayer) player->m_pAnimatedPlayer->GetFlocoParams(speed, direction);
    BSBifResultFloat(stackTop, speed);
}

void BIFunc_MPGetPlayerBody(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    // The script receives the animated player's address as one 32-bit word, or 0 when the caller
    // is not a player, so it must test for 0 before using it.
    BSBifResult(stackTop, player ? static_cast<s32>(ptr32<CAnimatedPlayer>(player->m_pAnimatedPlayer).word()) : 0);
}
