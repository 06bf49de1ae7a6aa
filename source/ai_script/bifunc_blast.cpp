// Explosion, projectile and force built-ins: scripted set pieces blow things up at the current
// object or at an attach node of a prop, strike with area hits, lob projectiles at points of spline
// paths, tune fuses, arm soldiers with grenades and shove objects and the player.
//
// The source position of the current object is its node's position, else its trigger's. An attach
// node's position is the node's translation carried into the world by the prop's matrix; only the
// nodes that lie inside the mesh record are read. Explosions made here are of script bullet type 21
// and have no causing node. A row whose position, node or target cannot be had does nothing.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animobject.h"
#include "source/object/attachableobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/weapons/bullet.h"
#include "source/weapons/explosion.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

namespace bifunc_blast {
namespace {

constexpr int kScriptBulletType = 21;
constexpr int kPathCollisionId = 4;
constexpr float kPathStrength = 1.0f;
constexpr float kDefaultSpeed = 5.0f;
constexpr float kTicksPerSecond = 60.0f;
constexpr float kTurretTicksPerSecond = 30.0f; // the turret's fuse counts at half the rate
constexpr int kGrenadeSlot = 3;
constexpr int kGrenadeAmmo = 999;

ISceneNode* blast_node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The current object's position: its node's, else its trigger's. False without either.
bool source_position(ISceneNode* current, CVector3* out) {
    if (current) {
        current->GetPosition(*out);
        return true;
    }
    TriggerObject* trigger = g_pBSObject ? g_pBSObject->m_pTriggerObject : nullptr;
    if (!trigger) return false;
    trigger->GetPosition(*out);
    return true;
}

// The world position of the attach node `id` of `node` as a prop. False when the node is no static
// object or its mesh has no such node.
bool attach_node_position(ISceneNode* node, int id, CVector3* out) {
    CStaticObject* prop = node ? node->AsStaticObject() : nullptr;
    CMatrix local;
    if (!prop || !StaticMeshFindAttachNode(prop->m_pMesh, id, &local)) return false;
    CMatrix world;
    prop->GetTMLocalToWorld(world);
    *out = world.TransformPoint(local.GetPos());
    return true;
}

CVector3 blast_vector_arg(s32** stackTop, int k) {
    return CVector3(BSBifArgFloat(stackTop, k), BSBifArgFloat(stackTop, k + 1), BSBifArgFloat(stackTop, k + 2));
}

void blast_at(const CVector3& centre, float radius, float loudness, float damage, bool flag) {
    CExplosion blast(g_scene, centre, radius, loudness, damage, static_cast<EScriptBulletType>(kScriptBulletType),
                     nullptr, true, flag);
}

CSoldierObject* blast_soldier_of(ISceneNode* node) {
    return node ? node->AsSoldierObject() : nullptr;
}

CPlayerObject* blast_player_of(ISceneNode* node) {
    return node ? node->AsPlayerObject() : nullptr;
}

// Slot 3 becomes a grenade with 999 rounds, and the soldier takes it in the hand its current
// weapon's record names.
void give_grenade(CSoldierObject& soldier) {
    static const u32 grenade = GetStringCRC("Grenade");
    soldier.AddWeapon(kGrenadeSlot, static_cast<int>(grenade), kGrenadeAmmo);
    const CWeapon* current = soldier.GetCurrentWeapon();
    const bool hand = current && current->m_pProperties && current->m_pProperties->handFlag != 0;
    soldier.SetCurrentWeapon(kGrenadeSlot, hand ? 1 : 0, false);
}

} // namespace
} // namespace bifunc_blast

bool EvaluatePointOnPath(int pathId, float t, CVector3* out) {
    const CAISplinePath* path = g_aigAIFilterGlobalObject.GetSplinePath(static_cast<unsigned>(pathId), false);
    const int n = path ? path->GetNumSegments() : 0;
    if (n <= 0) return false;
    // t outside 0..1 (or NaN) is brought inside; 1 is the end of the last segment.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float x = t * static_cast<float>(n);
    int segment = static_cast<int>(x);
    if (segment > n - 1) segment = n - 1;
    CAISplinePathSegment piece;
    if (!path->GetSegment(segment, piece)) return false;
    piece.Expand(x - static_cast<float>(segment), *out);
    return true;
}

void BIFunc_CreateExplosion(s32** stackTop, void* gameObject) {
    CVector3 centre;
    if (bifunc_blast::source_position(static_cast<ISceneNode*>(gameObject), &centre))
        bifunc_blast::blast_at(centre + bifunc_blast::blast_vector_arg(stackTop, 3), BSBifArgFloat(stackTop, 1),
                               BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 6), BSBifArgBool(stackTop, 7));
    BSBifPop(stackTop);
}

void BIFunc_CreateExplosionAtAttachPoint(s32** stackTop, void*) {
    const int mode = BSBifArgInt(stackTop, 1);
    const int nodeId = BSBifArgInt(stackTop, 5);
    ISceneNode* holder = bifunc_blast::blast_node_of(BSBifArgObject(stackTop, 6));
    CVector3 centre;
    if (mode < 0 && nodeId != 0 && bifunc_blast::attach_node_position(holder, nodeId, &centre))
        bifunc_blast::blast_at(centre, BSBifArgFloat(stackTop, 2), BSBifArgFloat(stackTop, 3), BSBifArgFloat(stackTop, 4),
                               true);
    BSBifPop(stackTop);
}

void BIFunc_CreateImpact(s32** stackTop, void* gameObject) {
    // The strike is the current object's: without a node there is no attacker.
    auto* attacker = static_cast<ISceneNode*>(gameObject);
    CVector3 centre;
    if (attacker && bifunc_blast::source_position(attacker, &centre)) {
        float reach = BSBifArgFloat(stackTop, 1);
        if (g_bInMultiplayerMode) reach *= 2.0f;
        CImpact impact(centre + bifunc_blast::blast_vector_arg(stackTop, 3), reach, BSBifArgFloat(stackTop, 6), attacker);
        g_scene.VisitAllNodesInVolume(impact, impact.GetSphere(), ISceneNode::VOLUME_TYPE_0, true);
        if (impact.GetChosen()) impact.DamageClosestObject();
    }
    BSBifPop(stackTop);
}

void BIFunc_FireProjectileAtPath(s32** stackTop, void* gameObject) {
    const char* name = BSBifArgString(stackTop, 1);
    const float spread = BSBifArgFloat(stackTop, 2);
    BSObject* source = BSBifArgObject(stackTop, 3);
    const int path = BSBifArgInt(stackTop, 4);
    const float t = BSBifArgFloat(stackTop, 5);
    const int nodeId = BSBifArgInt(stackTop, 6);

    // An unknown weapon fires projectile 0 at 5.0.
    const WeaponProperties_struct* w =
        name ? g_WeaponFactory.GetWeaponPropertiesByCRC(static_cast<int>(AssetCRC(name)), nullptr) : nullptr;
    const int type = w ? w->bulletType : 0;
    const float speed = w ? w->bulletSpeed : bifunc_blast::kDefaultSpeed;
    const bool projectile = w ? w->bulletTable != 0 : true;

    bool have = source != nullptr;
    CVector3 from, to;
    if (have) {
        if (ISceneNode* node = bifunc_blast::blast_node_of(source)) {
            if (nodeId != 0)
                have = bifunc_blast::attach_node_position(node, nodeId, &from);
            else
                node->GetPosition(from);
        } else if (source->m_pTriggerObject) {
            source->m_pTriggerObject->GetPosition(from);
        } else {
            have = false;
        }
    }
    if (have && EvaluatePointOnPath(path, t, &to)) {
        CVector3 d = to - from;
        AdjustAim(d, spread);
        g_BulletFactory.CreateBullet(type, projectile, from, d, speed, static_cast<EClsnId>(bifunc_blast::kPathCollisionId),
                                     bifunc_blast::kPathStrength, static_cast<ISceneNode*>(gameObject));
    }
    BSBifPop(stackTop);
}

void BIFunc_SetDetonationTime(s32** stackTop, void*) {
    ISceneNode* node = BSBifArgNode(stackTop, 1);
    CBullet* bullet = node ? node->AsBullet() : nullptr;
    if (CThrownBullet* thrown = bullet ? bullet->AsThrown() : nullptr)
        thrown->SetDetonationTime(BSBifArgFloat(stackTop, 2) * bifunc_blast::kTicksPerSecond);
    BSBifPop(stackTop);
}

void BIFunc_SetDetonationTimeForPlayerTurret(s32** stackTop, void*) {
    if (CPlayerObject* player = g_scene.GetPlayer(0))
        player->SetDetonationTimeForPlayerTurret(BSBifArgFloat(stackTop, 1) * bifunc_blast::kTurretTicksPerSecond);
    BSBifPop(stackTop);
}

void BIFunc_SetMuzzleFireForPlayer(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = bifunc_blast::blast_player_of(static_cast<ISceneNode*>(gameObject)))
        SetMuzzleStatusForPlayer(BSBifArgBool(stackTop, 1), player->GetPlayerIndex());
    BSBifPop(stackTop);
}

void BIFunc_PlayerForceToWeapon(s32** stackTop, void* gameObject) {
    if (CPlayerObject* player = bifunc_blast::blast_player_of(static_cast<ISceneNode*>(gameObject)))
        player->CycleWeapon(1, BSBifArgData(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_GiveEnemyGrenadeWeapon(s32** stackTop, void* gameObject) {
    if (CSoldierObject* soldier = bifunc_blast::blast_soldier_of(static_cast<ISceneNode*>(gameObject)))
        bifunc_blast::give_grenade(*soldier);
    BSBifPop(stackTop);
}

void BIFunc_Soldier_GiveEnemyGrenadeWeapon(s32** stackTop, void*) {
    if (CSoldierObject* soldier = bifunc_blast::blast_soldier_of(bifunc_blast::blast_node_of(BSBifArgObject(stackTop, 2))))
        bifunc_blast::give_grenade(*soldier);
    BSBifPop(stackTop);
}

void BIFunc_ApplyForceToObject(s32** stackTop, void*) {
    ISceneNode* from = bifunc_blast::blast_node_of(BSBifArgObject(stackTop, 1));
    const int mode = BSBifArgInt(stackTop, 2);
    ISceneNode* targetNode = BSBifArgNode(stackTop, 3);
    IMovingSceneNode* target = targetNode ? targetNode->AsMovingNode() : nullptr;
    if (from && target && (mode == 0 || mode == 4)) {
        CVector3 d;
        from->GetForward(d);
        d.Normalize();
        if (mode == 0)
            d.z += MathFunRandomReal(0.5f, 0.65f);
        else
            d.z += static_cast<float>(MathFunRandomUI32Raw() % 100) * 0.002f + 0.5f;
        target->ApplyForceTo(d, BSBifArgFloat(stackTop, 4));
    }
    BSBifPop(stackTop);
}

void BIFunc_EjectPlayerFromObject(s32** stackTop, void*) {
    ISceneNode* object = bifunc_blast::blast_node_of(BSBifArgObject(stackTop, 1));
    CPlayerObject* player = g_scene.GetPlayer(0);
    if (object && player) {
        CVector3 direction = bifunc_blast::blast_vector_arg(stackTop, 2);
        direction.Normalize(); // a zero direction stays zero
        CMatrix world;
        object->GetTMLocalToWorld(world);
        player->ApplyForceTo(world.TransformVector(direction), BSBifArgFloat(stackTop, 5));
    }
    BSBifPop(stackTop);
}
