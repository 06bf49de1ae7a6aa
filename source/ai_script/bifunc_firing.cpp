// Firing and dump-object built-ins: scripted set pieces fire weapons nobody holds (one projectile at
// a target, a volley from every gun or turret muzzle of a model), with muzzle flashes where the camera
// sees them and an optional gunshot; and pickups dropped at the current object.
//
// Values come from the weapon records by the weapon name's CRC, with defaults for a name the file
// does not know. Muzzles are the model's attach points of a fixed key, walked in the model's own
// list. A shot that cannot be aimed (a lob out of reach, no source or target position, an attach
// point not found) is not fired.
#include "source/ai_script/bifuncs.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/dumpobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/hierobject.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "source/system/program.h"
#include "source/sound/soundevents.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/weaponparams.h"

#include <cmath>

// Switch for thinning out scripted volleys. While it is 0, its starting value, fake_volley_skipped
// lets each volley through; once BIFunc_AllowFakeBullets sets it, BIFunc_FireAllGuns and
// BIFunc_FireAllTurret01s may skip whole volleys. BIFunc_FireProjectile does not consult it.
int g_bFakeBulletsEnabled = 0;

namespace bifunc_firing {
namespace {

constexpr u32 kGunMuzzleKey = 0xE6E804D5u;
constexpr u32 kTurretMuzzleKey = 0x1E7E33C8u;
constexpr int kMuzzleFlashCrc = static_cast<int>(0xB095BE01u);
constexpr float kDegreesToRadians = 0.017453294f;
// Strength of a straight shot. FireProjectileAim replaces it with a computed one for a lob.
constexpr float kStrength = 512.0f;
constexpr int kProjectileCollisionId = 4;
constexpr int kThrownCollisionId = 18;
constexpr float kDefaultSpeed = 5.0f;
// Stands where half the gravity goes in the ballistic formula of FireProjectileAim, so it must be
// in the same units as the speeds and distances there.
constexpr float kLobGravity = 0.0013638377f;
// Turns a lob's launch speed into bullet strength: a speed of 1.0 gives (1.0 - 0.1) * 568.8889 =
// 512, the strength of a straight shot.
constexpr float kLobStrengthScale = 568.8889f;
constexpr float kRadiansToDegrees = 57.295776f;

// What a shot needs from a weapon record. The initial values serve a name without a record, so
// such a weapon still fires, straight from the barrel and without spread. A null record also tells
// BIFunc_FireAllGuns to stay silent.
struct WeaponValues {
    const WeaponProperties_struct* record = nullptr;
    float speed = kDefaultSpeed;
    int type = 0;
    bool projectile = true;
    float spread = 0.0f;
};

WeaponValues weapon_values(const char* name) {
    WeaponValues v;
    v.record = name ? g_WeaponFactory.GetWeaponPropertiesByCRC(static_cast<int>(AssetCRC(name)), nullptr) : nullptr;
    if (v.record) {
        v.speed = v.record->bulletSpeed;
        v.type = v.record->bulletType;
        // A nonzero table marks a projectile. The flag goes to the bullet factory with the type,
        // and in BIFunc_FireProjectile it also picks the collision id.
        v.projectile = v.record->bulletTable != 0;
        v.spread = v.record->spread;
    }
    return v;
}

// Null at any step of the chain gives null, so callers test only the result. A script object can
// be valid and still have no node; BIFunc_FireProjectile then uses its trigger instead.
ISceneNode* node_of(BSObject* object) {
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    return gameObject ? gameObject->GetSceneNode() : nullptr;
}

// The static object whose model carries the muzzles: the node's own for a negative index, else
// that part of the node as a hierarchy.
CStaticObject* muzzle_holder(ISceneNode* node, int subObject) {
    if (!node) return nullptr;
    if (subObject < 0) return node->AsStaticObject();
    CHierObject* hier = node->AsHierObject();
    return hier ? hier->GetSubObject(subObject) : nullptr;
}

// World matrix of a muzzle: the attach point's local matrix, then the holder's matrix.
CMatrix muzzle_matrix(const CStaticObject& holder, const CMatrix& local) {
    CMatrix world, m;
    holder.GetTMLocalToWorld(world);
    // Local comes first: an attach point at (0, 1, 0) on an unrotated holder at (10, 0, 0) ends up
    // at (10, 1, 0), and turns with the holder.
    m.Multiply(local, world);
    return m;
}

bool fake_volley_skipped(int keepPercent) {
    // The number is drawn on every call, so that the random sequence does not depend on the switch.
    const int percent = MathFunGetRandomPercent();
    // With the switch on and a keepPercent of 30, a draw of 30 still fires and a draw of 31 skips
    // the volley.
    return g_bFakeBulletsEnabled && percent > keepPercent;
}

// Adds a short-lived flash model at the muzzle, but only when the camera sees the point, so unseen
// volleys cost no scene objects. It does nothing without a camera, a draw context or an allocated
// model.
void muzzle_flash(const CVector3& at, const CMatrix& muzzle) {
    CCamera* camera = g_scene.GetCamera();
    if (!camera || !g_pDrawContext || !camera->IsPointVisible(at, *g_pDrawContext)) return;
    CStaticObject* flash = CStaticObjectFactory::AllocateStaticObject(kMuzzleFlashCrc, -1, nullptr);
    if (!flash) return;
    const float roll = MathFunRandomReal(0.0f, 6.28f);
    CMatrix spin, scale, spun, m;
    spin.BuildRot(CVector3(0.0f, 1.0f, 0.0f), -roll);
    scale.BuildScale(4.0f);
    // Spin and scale go before the muzzle matrix, so they act around the flash's own origin.
    // Applied after it, the scale of 4 would also multiply the muzzle's world position and throw
    // the flash far away.
    spun.Multiply(spin, scale);
    m.Multiply(spun, muzzle);
    flash->SetTMLocalToWorld(m);
    flash->SetCollisionId(static_cast<EClsnId>(-1));
    g_scene.Add(*flash, nullptr);
    flash->m_lifetime = -1.0f;
}

// Shared path of the three firing built-ins to the bullet factory. The result can be null, so each
// caller tests it before touching the bullet.
CBullet* fire(const WeaponValues& w, const CVector3& from, const CVector3& direction, float speed, int collisionId,
              float strength, ISceneNode* owner) {
    return g_BulletFactory.CreateBullet(w.type, w.projectile, from, direction, speed, static_cast<EClsnId>(collisionId),
                                        strength, owner);
}

} // namespace
} // namespace bifunc_firing

// Shifts dir sideways and upwards by up to half the spread each way, then normalises it. The shift
// is added at dir's incoming length: a spread of 2 on (0, 10, 0) moves it by at most 1 per axis,
// about 6 degrees, while on a unit vector the same spread would reach 45 degrees.
void AdjustAim(CVector3& dir, float spread) {
    // A horizontal perpendicular to dir. For a vertical dir it is zero, and so is up, so the shot
    // keeps its direction, though both random numbers are still drawn.
    CVector3 side(dir.y, -dir.x, 0.0f);
    if (side.Length() != 0.0f) side.Normalize();
    CVector3 up = side.Cross(dir);
    if (up.Length() != 0.0f) up.Normalize();
    const float a = MathFunRandomReal(-spread / 2.0f, spread / 2.0f);
    const float b = MathFunRandomReal(-spread / 2.0f, spread / 2.0f);
    dir = dir + side * a + up * b;
    if (dir.Length() != 0.0f) dir.Normalize();
}

// Finds the direction and strength that carry a shot to a moving target. A negative launchAngle
// asks for a straight shot, zero or more for a lob at that many degrees. On false, direction is
// left unwritten, so the caller must not fire; strength has already been set. The direction is not
// normalised here; AdjustAim does that afterwards.
bool FireProjectileAim(const CVector3& source, const CVector3& target, const CVector3& targetVelocity, float speed,
                       float launchAngle, CVector3* direction, float* strength) {
    CVector3 d = target - source;
    // The lead is a single step based on the present distance: a target 100 away at speed 5 gives
    // 20 units of flight time, so a velocity of 0.5 moves the aim by 10. Zero speed means no lead.
    // A lob uses this same straight-line time.
    const float t = speed != 0.0f ? d.Length() / speed : 0.0f;
    d = d + targetVelocity * t;
    *strength = bifunc_firing::kStrength;
    if (launchAngle >= 0.0f) {
        const float angle = launchAngle * bifunc_firing::kDegreesToRadians;
        const float c = std::cos(angle), s = std::sin(angle);
        // At 90 degrees or more the shell never comes down ahead: nothing to aim.
        if (!(c > 0.0f)) return false;
        const float h = std::sqrt(d.x * d.x + d.y * d.y);
        // Height that a straight line at the launch angle reaches above the target's horizontal
        // distance. Gravity can only pull the shell below that line, so a target on or above it
        // cannot be hit. At 45 degrees and 100 away, the target must be less than 100 higher.
        const float rise = h * s / c;
        if (!(d.z < rise)) return false; // out of reach at this angle
        // Solves the parabola through the target for launch speed. At 45 degrees, 100 away and
        // level, it is sqrt(100 * 100 * 0.0013638377 / 100) / 0.7071, about 0.522, which makes the
        // strength about 240. The test above keeps the divisor positive.
        const float v = std::sqrt(h * h * bifunc_firing::kLobGravity / (rise - d.z)) / c;
        *strength = (v - 0.1f) * bifunc_firing::kLobStrengthScale;
        // Keeps the heading but replaces the height difference with the slope of the launch angle,
        // since the target's own height is already accounted for in the strength.
        d = CVector3(d.x, d.y, h * std::tan(angle));
    }
    *direction = d;
    return true;
}

// Fires one shot from a source to a target, both named by script objects. The bullet's owner is
// the current game object, not the source. Any missing position clears have, which skips the
// firing but still reaches the pop at the end, so the script stack stays balanced.
void BIFunc_FireProjectile(s32** stackTop, void* gameObject) {
    auto* owner = static_cast<ISceneNode*>(gameObject);
    const bifunc_firing::WeaponValues w = bifunc_firing::weapon_values(BSBifArgString(stackTop, 1));
    const float spread = BSBifArgFloat(stackTop, 2);
    BSObject* source = BSBifArgObject(stackTop, 6);
    BSObject* target = BSBifArgObject(stackTop, 7);
    const u32 attachKey = BSBifArgData(stackTop, 8);

    bool have = source && target;
    CVector3 from, to, velocity(0.0f, 0.0f, 0.0f);
    if (have) {
        if (ISceneNode* node = bifunc_firing::node_of(source)) {
            if (attachKey) {
                const CStaticObject* holder = node->AsStaticObject();
                const CStaticMesh* mesh = holder ? holder->m_pMesh : nullptr;
                const CStaticMesh::SModelLocator* point = mesh ? mesh->FindLocator(attachKey) : nullptr;
                // A requested attach point that is missing cancels the shot; it does not fall back
                // to the node's position, which is used only for a key of 0.
                have = point != nullptr;
                if (point) from = bifunc_firing::muzzle_matrix(*holder, point->matrix).GetPos();
            } else {
                node->GetPosition(from);
            }
        } else if (source->m_pTriggerObject) {
            source->m_pTriggerObject->GetPosition(from);
        } else {
            have = false;
        }
    }
    if (have) {
        if (ISceneNode* node = bifunc_firing::node_of(target)) {
            node->GetPosition(to);
            // The AI's own velocity is preferred, then that of a moving node. Other targets,
            // triggers included, keep the zero velocity and get no lead.
            CAIDoodad* doodad = node->GetAIDoodad();
            if (CAIObject* ai = doodad ? doodad->GetAIObject() : nullptr)
                velocity = ai->GetVelocity();
            else if (node->AsMovingNode())
                velocity = node->GetWorldLinearVelocity();
        } else if (target->m_pTriggerObject) {
            target->m_pTriggerObject->GetPosition(to);
        } else {
            have = false;
        }
    }
    CVector3 direction;
    float strength = bifunc_firing::kStrength;
    if (have && FireProjectileAim(from, to, velocity, w.speed, BSBifArgFloat(stackTop, 9), &direction, &strength)) {
        AdjustAim(direction, spread);
        const int collisionId = w.projectile ? bifunc_firing::kProjectileCollisionId : bifunc_firing::kThrownCollisionId;
        if (CBullet* bullet = bifunc_firing::fire(w, from, direction, w.speed, collisionId, strength, owner)) {
            // Damage and blast radius are overridden together or not at all; without the flag the
            // bullet keeps what the factory gave it.
            if (BSBifArgBool(stackTop, 3)) {
                bullet->SetDamage(BSBifArgFloat(stackTop, 4));
                bullet->SetBlastRadius(BSBifArgFloat(stackTop, 5));
            }
            if (BSBifArgBool(stackTop, 10))
                for (int n = 0; n < 4; ++n) {
                    // Arguments 11 to 14 fill explosion types 0 to 3 in order. Once the flag is
                    // set all four are written, and a missing name writes 0.
                    const char* name = BSBifArgString(stackTop, 11 + n);
                    bullet->SetExplosionParticleSystem(name ? AssetCRC(name) : 0,
                                                       static_cast<CBullet::EXPLOSION_PARTICLE_TYPE>(n));
                }
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_AllowFakeBullets(s32** stackTop, void*) {
    g_bFakeBulletsEnabled = BSBifArgBool(stackTop, 1) ? 1 : 0;
    BSBifPop(stackTop);
}

// Fires one bullet from each gun muzzle along the muzzle's own front, with no aiming or spread,
// then plays at most one gunshot for the whole volley. A shooter without a mesh fires nothing but
// can still be heard.
void BIFunc_FireAllGuns(s32** stackTop, void*) {
    const int subObject = BSBifArgInt(stackTop, 1);
    const bifunc_firing::WeaponValues w = bifunc_firing::weapon_values(BSBifArgString(stackTop, 2));
    ISceneNode* shooter = bifunc_firing::node_of(BSBifArgObject(stackTop, 3));
    const bool sound = BSBifArgBool(stackTop, 4);
    const int keepPercent = BSBifArgInt(stackTop, 5);
    CStaticObject* holder = bifunc_firing::muzzle_holder(shooter, subObject);
    if (!shooter || bifunc_firing::fake_volley_skipped(keepPercent)) {
        BSBifPop(stackTop);
        return;
    }
    float speed = w.speed;
    CStaticObject* shooterObject = shooter->AsStaticObject();
    // Only the length of the shooter's velocity is added, whatever its direction: bullet speed 5
    // on a shooter moving at 2 gives 7.
    if (shooterObject) speed += shooter->GetWorldLinearVelocity().Length();

    CBullet* last = nullptr;
    const CStaticMesh* mesh = holder ? holder->m_pMesh : nullptr;
    if (mesh)
        for (const CStaticMesh::SModelLocator& point : mesh->m_locators) {
            if (point.id != bifunc_firing::kGunMuzzleKey) continue;
            const CMatrix m = bifunc_firing::muzzle_matrix(*holder, point.matrix);
            const CVector3 at = m.GetPos();
            if (CBullet* bullet = bifunc_firing::fire(w, at, m.GetFront(), speed, bifunc_firing::kProjectileCollisionId, bifunc_firing::kStrength, shooter)) {
                // The bullet starts at the shooter's own model, so the pair is excluded from
                // collision to keep it from striking the shooter at once.
                g_scene.ExcludeCollision(*shooter, *bullet, -1);
                last = bullet;
            }
            // The flash does not depend on the bullet: it appears even when the factory returns
            // none.
            bifunc_firing::muzzle_flash(at, m);
        }

    // An unknown weapon has no gunshot type: no sound.
    if (sound && w.record) {
        GunshotSoundEvent shot;
        shot.m_soundType = w.record->gunshotSound;
        CVector3 listenerPosition(0.0f, 0.0f, 0.0f), position;
        shooter->GetPosition(position);
        // In a two-player game the shot is heard by the player nearest to the shooter.
        const CPlayerObject* listener = IsCoopProgram() && g_bCoopMultiplayer ? g_scene.FindClosestPlayer(position)
                                                                             : g_scene.GetPlayer(0);
        if (listener) listener->GetPosition(listenerPosition);
        if (shooterObject) {
            shot.m_azimuth = GetAzimuth(position, listener);
        } else {
            shot.m_azimuth = 0;
            shot.m_playerFlag = 1;
        }
        shot.m_distance = listener ? position.Distance(listenerPosition) : 0.0f;
        CVector3 bulletPosition = position;
        // The last bullet fired stands for the volley in the sound. If none was made, the
        // shooter's position is used.
        if (last) last->GetPosition(bulletPosition);
        shot.m_bulletAzimuth = GetAzimuth(bulletPosition, listener);
        shot.m_bulletDistance = listener ? static_cast<int>(bulletPosition.Distance(listenerPosition)) : 0;
        shot.SendEvent();
    }
    BSBifPop(stackTop);
}

// Whether a muzzle facing `forward` sees along `d` within its arc: the horizontal angle between them
// strictly under a quarter turn either way.
bool TurretArcAllows(const CVector3& forward, CVector3 d) {
    if (d.Length() != 0.0f) d.Normalize();
    CVector3 a(d.x, d.y, 0.0f), b(forward.x, forward.y, 0.0f);
    if (a.Length() != 0.0f) a.Normalize();
    if (b.Length() != 0.0f) b.Normalize();
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN and
    // both comparisons below would fail. Height plays no part: for a forward of (1, 0, 0), a d of
    // (1, 1, 5) is at 45 degrees and passes, while (-1, 1, 0) is at 135 and fails.
    const float cosine = std::fmin(std::fmax(a.Dot(b), -1.0f), 1.0f);
    const float angle = std::acos(cosine) * bifunc_firing::kRadiansToDegrees;
    return angle > -90.0f && angle < 90.0f;
}

// Fires from each turret muzzle, either along its front or at a target, with the weapon's own
// spread. Unlike BIFunc_FireAllGuns it plays no gunshot and adds nothing for the shooter's motion.
// Each muzzle decides for itself, so part of a volley can fire while muzzles facing away hold.
void BIFunc_FireAllTurret01s(s32** stackTop, void*) {
    const int subObject = BSBifArgInt(stackTop, 1);
    const bifunc_firing::WeaponValues w = bifunc_firing::weapon_values(BSBifArgString(stackTop, 2));
    ISceneNode* shooter = bifunc_firing::node_of(BSBifArgObject(stackTop, 3));
    const bool aimAtTarget = BSBifArgBool(stackTop, 5);
    ISceneNode* target = bifunc_firing::node_of(BSBifArgObject(stackTop, 6));
    const int keepPercent = BSBifArgInt(stackTop, 7);
    const bool ignoreArc = BSBifArgBool(stackTop, 8);
    CStaticObject* holder = bifunc_firing::muzzle_holder(shooter, subObject);
    const CStaticMesh* mesh = holder ? holder->m_pMesh : nullptr;
    // The mesh is tested after the draw, so a shooter without one still takes its random number.
    if (!shooter || bifunc_firing::fake_volley_skipped(keepPercent) || !mesh) {
        BSBifPop(stackTop);
        return;
    }
    for (const CStaticMesh::SModelLocator& point : mesh->m_locators) {
        if (point.id != bifunc_firing::kTurretMuzzleKey) continue;
        const CMatrix m = bifunc_firing::muzzle_matrix(*holder, point.matrix);
        const CVector3 at = m.GetPos();
        CVector3 d = m.GetFront();
        if (aimAtTarget) {
            // A target without a node holds this muzzle's fire.
            if (!target) continue;
            CVector3 to;
            target->GetPosition(to);
            // A player on a mounted gun is led by the gun's motion over the flight time.
            const CPlayerObject* player = target->AsMovingNode() ? target->AsPlayerObject() : nullptr;
            const ISceneNode* gun = player && player->IsOnMountedGun() ? player->m_mountedGun.Get() : nullptr;
            // At distance 50 and speed 5 the flight takes 10, so a gun moving at 0.3 shifts the
            // aim by 3. The zero test guards the division.
            if (gun && w.speed != 0.0f) to = to + gun->GetWorldLinearVelocity() * ((to - at).Length() / w.speed);
            d = to - at;
            if (!ignoreArc && !TurretArcAllows(m.GetFront(), d)) continue;
        }
        // Spread comes after the arc test, so a random shift cannot decide whether a muzzle fires.
        AdjustAim(d, w.spread);
        if (CBullet* bullet = bifunc_firing::fire(w, at, d, w.speed, bifunc_firing::kProjectileCollisionId, bifunc_firing::kStrength, shooter))
            g_scene.ExcludeCollision(*shooter, *bullet, -1);
        bifunc_firing::muzzle_flash(at, m);
    }
    BSBifPop(stackTop);
}

namespace bifunc_firing {
namespace {

// The pickup of `name` at the current object (or the caller's trigger): 0 for a name whose CRC is 0
// or -1, or without a placement record.
CStaticObject* drop(const char* name, bool flag, BSObject* owner, int amount, int powerup, ISceneNode* current) {
    const u32 crc = name ? AssetCRC(name) : 0;
    if (crc == 0 || crc == 0xFFFFFFFFu) return nullptr;
    // With a current object, its own script supplies the trigger; otherwise the running script
    // does. No trigger means no pickup, since the rotation below is read from it in both cases.
    BSObject* script = current ? current->GetScriptObject() : g_pBSObject;
    TriggerObject* trigger = script ? script->m_pTriggerObject : nullptr;
    if (!trigger) return nullptr;
    CMatrix m;
    trigger->GetRotationMatrix(m);
    CVector3 at;
    if (current)
        current->GetPosition(at);
    else
        trigger->GetPosition(at);
    // The position is written after the trigger's rotation has filled the matrix, and comes from
    // the current object when there is one, which may have moved away from its trigger.
    m.SetPos(at);
    return CreateDumpObject(m, static_cast<int>(crc), flag, owner, amount, static_cast<EPowerupType>(powerup));
}

// Packs the pickup's pointer into the 32-bit word that a built-in leaves on the script stack.
s32 node_word(CStaticObject* object) {
    return static_cast<s32>(ptr32<CStaticObject>(object).word());
}

} // namespace
} // namespace bifunc_firing

void BIFunc_CreateDumpObject(s32** stackTop, void* gameObject) {
    auto* current = static_cast<ISceneNode*>(gameObject);
    BSObject* self = g_pBSObject;
    // The script object is recorded as owner only when it has no game object of its own; otherwise
    // the pickup has no owner. BIFunc_CreateMPDumpObject passes the script object in either case,
    // and takes amount and powerup from the script where this one passes 0.
    BSObject* owner = self && !self->m_pGameObject.Get() ? self : nullptr;
    CStaticObject* made = bifunc_firing::drop(BSBifArgString(stackTop, 1), BSBifArgBool(stackTop, 2), owner, 0, 0, current);
    BSBifResult(stackTop, bifunc_firing::node_word(made));
}

void BIFunc_CreateMPDumpObject(s32** stackTop, void* gameObject) {
    auto* current = static_cast<ISceneNode*>(gameObject);
    CStaticObject* made = bifunc_firing::drop(BSBifArgString(stackTop, 1), BSBifArgBool(stackTop, 2), g_pBSObject,
                               BSBifArgInt(stackTop, 3), BSBifArgInt(stackTop, 4), current);
    BSBifResult(stackTop, bifunc_firing::node_word(made));
}
