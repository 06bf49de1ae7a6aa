// Hierarchical-object weapon and damage built-ins: a tank's script wires its sub-objects to its weapons,
// fires them, picks the sub-object the AI looks through and reads aim angles towards the AI's targets;
// hierarchies register per-sub-object damage classes and turn a bullet's damage event into hit-point loss.
//
// The current object is taken as a tank or a hierarchy only when it is one: otherwise the row does
// nothing (an angle row answers 0). Part numbers come from scripts and select nothing outside the
// tables (0-7 for weapon mapping, 0-19 for parts). The damage row reads its event block only when
// the word is a live block of the event pool.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/hierobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/tankobject.h"

#include <cstring>

namespace bifunc_hierdamage {
namespace {

constexpr float kRadiansToDegrees = 57.2957763671875f;
constexpr float kNoHealthLeft = 0.001f;

CHierObject* hier_of(void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    return node ? node->AsHierObject() : nullptr;
}

CTankObject* tank_of(void* gameObject) {
    CHierObject* hier = hier_of(gameObject);
    return hier ? hier->AsHierTankObject() : nullptr;
}

ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

float aim_angle(CTankObject* tank, int part, bool tilt, int target, float height) {
    CHierObject* sub = tank ? tank->GetSubObject(part) : nullptr;
    if (!sub) return 0.0f;
    CVector3 from, right, forward;
    sub->GetPosition(from);
    sub->GetRightward(right);
    sub->GetForward(forward);
    CVector3 to = tank->m_aimTarget[target == 0 ? 0 : 1];
    to.z += height;
    const float radians = tilt ? -MathFunGetTiltAngleDiffNoRoll(&from, &to, &right, &forward)
                               : MathFunGetPanAngleDiffNoRoll(&from, &to, &right);
    return radians * kRadiansToDegrees;
}

} // namespace
} // namespace bifunc_hierdamage

int GetClassFromBulletType(int bulletType) {
    switch (bulletType) {
    case 0: case 14: case 15: case 19: case 20: return 3;
    case 1: case 4: case 6: case 7: case 8: case 9: return 2;
    case 2: return 6;
    case 3: case 21: case 22: case 23: case 24: return 7;
    case 5: case 13: case 16: return 5;
    case 11: case 17: case 18: case 25: return 1;
    case 12: return 4;
    default: return 0;
    }
}

void BIFunc_HierObjectSetLookObject(s32** stackTop, void* gameObject) {
    const s32 part = BSBifArgInt(stackTop, 1);
    CTankObject* tank = bifunc_hierdamage::tank_of(gameObject);
    if (tank && part >= 0 && part < CHierObject::MAX_PARTS) tank->SetLookPart(part);
    BSBifPop(stackTop);
}

void BIFunc_HierObjectMapWeapon(s32** stackTop, void* gameObject) {
    const s32 part = BSBifArgInt(stackTop, 1);
    const s32 weapon = BSBifArgInt(stackTop, 2);
    // Scripts number weapons from 1: weapon 0 maps the sub-object to no slot (-1). The tank refuses a
    // sub-object outside its map with a message.
    if (CTankObject* tank = bifunc_hierdamage::tank_of(gameObject))
        tank->MapWeaponSlot(part, static_cast<s32>(static_cast<u32>(weapon) - 1u));
    BSBifPop(stackTop);
}

void BIFunc_HierObjectFire(s32** stackTop, void* gameObject) {
    if (CTankObject* tank = bifunc_hierdamage::tank_of(gameObject)) tank->FireSubObject(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_HierObjectGetAimAngle(s32** stackTop, void* gameObject) {
    const float angle = bifunc_hierdamage::aim_angle(bifunc_hierdamage::tank_of(gameObject), BSBifArgInt(stackTop, 1),
                                                     BSBifArgBool(stackTop, 2), BSBifArgInt(stackTop, 3),
                                                     BSBifArgFloat(stackTop, 4));
    BSBifResultFloat(stackTop, angle);
}

void BIFunc_HierObjectRegisterBulletDamage(s32** stackTop, void* gameObject) {
    float multiplier = BSBifArgFloat(stackTop, 4);
    // A negative multiplier -m stands for 1/m: -4 is a quarter of the damage.
    if (multiplier < 0.0f) multiplier = 1.0f / -multiplier;
    if (CHierObject* hier = bifunc_hierdamage::hier_of(gameObject))
        hier->RegisterBulletDamage(BSBifArgInt(stackTop, 1), BSBifArgInt(stackTop, 2), BSBifArgInt(stackTop, 3),
                                   multiplier);
    BSBifPop(stackTop);
}

void BIFunc_DoDamageIfLocationMatches(s32** stackTop, void* gameObject) {
    const u32 word = BSBifArgData(stackTop, 1);
    const s32 part = BSBifArgInt(stackTop, 2);
    float health = BSBifArgFloat(stackTop, 3);
    auto* block = reinterpret_cast<u8*>(static_cast<uintptr_t>(word));
    // Only a block of the event pool that is in use holds a bullet's damage.
    if (BSEventIsEventMemoryBlock(block) && BSEventBlockReferenceCount(block) != BS_EVENT_BLOCK_FREED) {
        s32 hitPart = 0, bulletType = 0;
        float damage = 0.0f;
        std::memcpy(&hitPart, block + 4 * kBulletDamageWordPart, 4);
        std::memcpy(&bulletType, block + 4 * kBulletDamageWordBulletType, 4);
        if (hitPart == part) {
            if (CHierObject* hier = bifunc_hierdamage::hier_of(gameObject)) {
                std::memcpy(&damage, block + 4 * kBulletDamageWordDamage, 4);
                // Scaled in place: later readers of the block see the sub-object's damage.
                damage *= hier->GetBulletDamageMultiplierByClass(part, GetClassFromBulletType(bulletType));
                std::memcpy(block + 4 * kBulletDamageWordDamage, &damage, 4);
            } else {
                std::memcpy(&damage, block + 4 * kBulletDamageWordDamage, 4);
            }
            health -= damage;
            if (health <= bifunc_hierdamage::kNoHealthLeft) health = 0.0f;
        }
    }
    BSBifResultFloat(stackTop, health);
}

void BIFunc_AIFindTank(s32** stackTop, void*) {
    CAITankObject* tank = CAITankObject::FindTank();
    BSObject* script = tank ? tank->GetScriptObject() : nullptr;
    BSBifResult(stackTop, script ? static_cast<s32>(ptr32<BSObject>(script).word()) : 0);
}

void BIFunc_CanMeleeTarget(s32** stackTop, void*) {
    ISceneNode* node = bifunc_hierdamage::node_of(BSBifArgObject(stackTop, 1));
    CAIObject* ai = node ? node->GetAIObject() : nullptr;
    bool can = false;
    if (ai && ai->AsAISoldierObject()) {
        can = true;
    } else if (ai && ai->AsAIPlayerObject()) {
        // A player on a mounted gun cannot be reached.
        CPlayerObject* player = node->AsPlayerObject();
        can = !(player && player->IsOnMountedGun());
    }
    BSBifResultBool(stackTop, can);
}

void BIFunc_GetConstrainedRotateAngle(s32** stackTop, void*) {
    const float delta = BSBifArgFloat(stackTop, 1);
    const float current = BSBifArgFloat(stackTop, 2);
    const float low = BSBifArgFloat(stackTop, 3);
    const float high = BSBifArgFloat(stackTop, 4);
    float turn = delta;
    if (current + delta > high)
        turn = high - current;
    else if (current + delta < low)
        turn = low - current;
    BSBifResultFloat(stackTop, turn);
}
