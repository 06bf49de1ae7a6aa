// Soldiers: where the bullets leave the gun and in which direction (kept inside a cone around the
// muzzle or the body), mounted-gun fire and the muzzle flashes.
#include "source/object/animobject.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/weapons/weapon.h"
#include "source/object/playerweapon.h"
#include "source/system/program.h"

#include <cmath>

namespace soldier_fire {

// Works out where a shot starts and which way it goes, and draws the flash there. SetBulletEmitter
// caches the muzzle relative to its bone, and GetBulletEmitterMatrix carries that cache through
// the bone's present pose into the world. FireCurrentWeapon picks a direction from the AI target
// and passes it to FireWeapon, which bends it into a cone and shoots. FireMMG does this for a
// mounted gun with a weapon of its own and leaves a mark for the next Draw. Matrix products put
// the local matrix first and its parent second.
CMatrix TransformToMatrix(const Prism::Transform* t) {
    CMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = reinterpret_cast<const float*>(t)[i];
    return m;
}

// Works on a copy, so the caller's vector keeps its length.
CVector3 Unit(CVector3 v) {
    v.Normalize();
    return v;
}

// `direction` kept within acos(cosLimit) of `axis` (both made unit first).
CVector3 KeepInCone(const CVector3& direction, const CVector3& axis, float cosLimit) {
    CVector3 d = Unit(direction);
    CVector3 a = Unit(axis);
    d.Constrain(a, cosLimit);
    return d;
}

// The muzzle frame of a gun: its world matrix, through its model's muzzle locator when it has one.
CMatrix GunMuzzleMatrix(CStaticObject* gun) {
    CMatrix world;
    // The gun must not be null; both callers test it first.
    gun->GetTMLocalToWorld(world);
    if (const CStaticMesh* mesh = gun->m_pMesh)
        if (const CStaticMesh::SModelLocator* locator = mesh->FindLocator(CSoldierObject::kMuzzleLocator)) {
            CMatrix m;
            m.Multiply(locator->matrix, world);
            return m;
        }
    return world;
}

// `m` turned about its own origin by -angle around its y axis.
CMatrix FlashTurn(const CMatrix& m, float angle) {
    CMatrix turn;
    turn.BuildRotY(-angle);
    CMatrix out;
    out.Multiply(turn, m);
    return out;
}

} // namespace soldier_fire

// Must run again when another weapon is hung on the point, because the cached matrix belongs to
// one model and one attach record.
void CSoldierObject::SetBulletEmitter(CStaticObject* weapon, const char* attachName) {
    CWeapon* current = GetCurrentWeapon();
    // A weapon without a flash model gets no emitter, and FireWeapon then shoots from the gun
    // joint.
    if (!current || !current->m_pMuzzleFlash) {
        m_emitterValid = 0;
        return;
    }
    const int index = GetAttachPoint(attachName);
    // Unlike the other early exits this one leaves an earlier emitter as it was.
    if (index < 0 || !m_attachPoints[index].inUse) return;
    const CStaticMesh* mesh = weapon ? weapon->m_pMesh : nullptr;
    const CStaticMesh::SModelLocator* muzzle = mesh ? mesh->FindLocator(kMuzzleLocator) : nullptr;
    if (!muzzle) {
        m_emitterValid = 0;
        // Has to stay a valid index, because GetBulletEmitterMatrix and DrawMuzzleFlash index the
        // table with it without testing m_emitterValid first.
        m_emitterAttachPoint = 0;
        return;
    }
    m_emitterAttachPoint = index;
    // The locator is in model space and the offset moves the model onto the bone. Draw places the
    // weapon with the same product, so bullets leave from the barrel that is seen.
    if (m_attachPoints[index].hasOffset)
        m_emitterMatrix.Multiply(muzzle->matrix, m_attachPoints[index].offset);
    else
        m_emitterMatrix = muzzle->matrix;
    m_emitterValid = 1;
}

// The bone is read at each call, so the result follows the animation. Without a usable emitter the
// eye matrix is returned, so a caller gets a matrix in either case.
void CSoldierObject::GetBulletEmitterMatrix(CMatrix& out) const {
    const SAttachPoint& a = m_attachPoints[m_emitterAttachPoint];
    if (m_emitterValid && a.inUse && a.boneMatrix) {
        CMatrix onBone;
        onBone.Multiply(m_emitterMatrix, soldier_fire::TransformToMatrix(a.boneMatrix));
        out.Multiply(onBone, m_tmLocalToWorld);
        return;
    }
    out = m_eyeMatrix;
}

// False only when the slot or the current weapon is missing. True means that Shoot was called; it
// does not say that a bullet left.
bool CSoldierObject::FireWeapon(int slot, const CVector3& origin, const CVector3& direction, float strength,
                                bool blind) {
    (void)origin; // the muzzle decides where bullets leave
    CWeapon* weapon = GetWeapon(slot);
    if (!GetCurrentWeapon() || !weapon) {
        for (int i = 0; i < 3; ++i) DebugMsg("WEAPON WARNING WEAPON WARNING WEAPON WARNING\n");
        DebugMsg("A person is trying to fire a weapon from script although the person's property\n");
        DebugMsg("data says that the person is not supposed to have a weapon!!\n");
        BSObject* script = GetScriptObject();
        const char* className = script && script->m_pClass ? script->m_pClass->m_szName : "";
        DebugMsg("Persons Class: %s", className);
        CVector3 where;
        if (script && script->m_pTriggerObject) script->m_pTriggerObject->GetPosition(where);
        DebugMsg("Persons Trigger Location: x: %d, y: %d, z: %d\n", static_cast<int>(where.x),
                 static_cast<int>(where.y), static_cast<int>(where.z));
        return false;
    }
    CVector3 muzzle, aim;
    // Without a known muzzle the shot starts at the gun joint, and the aim is held near the body's
    // front instead of the barrel's.
    if (!m_emitterValid) {
        const Norv::Character::Skeleton& skeleton = m_skeleton;
        const Prism::Transform* joints = skeleton.GetJointTransforms();
        CVector3 local;
        if (joints && m_gunJoint >= 0 && static_cast<unsigned>(m_gunJoint) < skeleton.GetJointCount())
            local = soldier_fire::TransformToMatrix(&joints[m_gunJoint]).GetPos();
        muzzle = m_tmLocalToWorld.TransformPoint(local);
        aim = soldier_fire::KeepInCone(direction, m_tmLocalToWorld.GetFront(), kBodyConeCos);
    } else {
        // Asked for only with a known muzzle, since the flash is placed by the same emitter.
        weapon->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, true);
        CMatrix emitter;
        GetBulletEmitterMatrix(emitter);
        muzzle = emitter.GetPos();
        aim = soldier_fire::KeepInCone(direction, emitter.GetFront(), kMuzzleConeCos);
    }
    // Direction, origin and the blind flag must be set before Shoot, which takes none of them as
    // an argument.
    weapon->SetFireDirection(aim);
    weapon->SetFireOrigin(muzzle);
    weapon->SetBlindFire(blind);
    weapon->Shoot(WEAPON_SHOOT_SELF_REFILL, strength, -1.0f);
    return true;
}

bool CSoldierObject::FireCurrentWeapon(float strength, int method) {
    CWeapon* current = GetCurrentWeapon();
    // A reload under way is ended and ammunition added, so that the soldier can fire now instead
    // of waiting for it.
    if (current && current->IsReloading()) {
        current->DoneReloading();
        current->AddAmo(kReloadRefill);
    }
    CMatrix emitter;
    // Gives the default aim, used when there is no valid target: straight along the barrel, or
    // along the eye matrix without an emitter.
    GetBulletEmitterMatrix(emitter);
    const CVector3 origin = emitter.GetPos();
    CVector3 direction = emitter.GetFront();
    bool blind = false;
    CAITargeting* targeting = m_pAIObject ? m_pAIObject->GetTargeting() : nullptr;
    if (targeting && targeting->HasValidTarget()) {
        CVector3 target;
        targeting->GetModifiedTargetPosition(target);
        // Not of unit length; KeepInCone in FireWeapon normalises it.
        direction = target - origin;
        // DoBlindFire is asked only for method 1; any other method fires sighted.
        blind = method == 1 && targeting->DoBlindFire();
    }
    const bool fired = FireWeapon(m_currentWeapon, origin, direction, strength, blind);
    // Told only after FireWeapon accepted the shot; a soldier without an AI object has no
    // targeting to tell.
    if (fired && targeting) targeting->SetShotFired();
    return fired;
}

bool CSoldierObject::FireMMG(CStaticObject* gun) {
    if (!gun || !m_mmgWeapon) return false;
    CAITargeting* targeting = m_pAIObject ? m_pAIObject->GetTargeting() : nullptr;
    CVector3 target;
    // Without a guess of where the target is there is nothing to fire at.
    if (!targeting || !targeting->GetTargetGuessPosition(target)) return false;
    CWeapon* current = GetCurrentWeapon();
    if (current && current->IsReloading()) {
        current->DoneReloading();
        current->AddAmo(kReloadRefill);
    }
    const CMatrix muzzle = soldier_fire::GunMuzzleMatrix(gun);
    CVector3 d = soldier_fire::Unit(target - muzzle.GetPos());
    const CVector3 f = soldier_fire::Unit(muzzle.GetFront());
    const float c = f.Dot(d);
    // A negative cosine puts the target more than 90 degrees off the barrel, and the gun does not
    // fire at all. It also keeps theta away from 180 degrees, where the division by its sine below
    // would fail.
    if (c < 0.0f) return false;
    if (c < kMountedGunConeCos) {
        const float theta = std::acos(c);
        const float alpha = std::acos(kMountedGunConeCos);
        const float s = std::sin(theta);
        // Spherical interpolation from the barrel towards the target, stopping at the cone's edge.
        // With a limit of 10 degrees and a target 30 degrees off, the weights are sin 20 / sin 30
        // = 0.684 for the barrel and sin 10 / sin 30 = 0.347 for the target, which gives a unit
        // vector 10 degrees off the barrel.
        d = f * (std::sin(theta - alpha) / s) + d * (std::sin(alpha) / s);
    }
    m_mmgWeapon->SetFireDirection(d);
    m_mmgWeapon->SetFireOrigin(muzzle.GetPos());
    m_mmgWeapon->Shoot(WEAPON_SHOOT_SELF_REFILL, 0.0f, -1.0f);
    // Draw takes both marks for the flash and clears them afterwards, so the gun is needed only
    // until then.
    m_mmgObject = gun;
    m_mmgFiredThisFrame = 1;
    if (m_pAIObject) m_pAIObject->GetTargeting()->SetShotFired();
    return true;
}

void CSoldierObject::DrawMuzzleFlash(CDrawContext& context, CWeapon* weapon, bool mountedGun) {
    if (!weapon || !weapon->m_pMuzzleFlash) return;
    // `shooter_coop`: the weapon that the player's own view shows without a flash has none here.
    if (IsCoopProgram() && static_cast<u32>(weapon->m_crc) == CPlayerWeaponObject::NO_FLASH_WEAPON_CRC) return;
    if (!mountedGun && !weapon->GetMuzzleFlashStatus()) return;
    // Makes the hand weapon's flash flicker: it shows while the whole part of the timer is a
    // multiple of 4, so at 8.6 but not at 9.2. A mounted gun skips this test, as Draw calls for it
    // only after a shot.
    if (!mountedGun && static_cast<int>(weapon->m_flashTimer) % 4 != 0) return;
    CMatrix m;
    if (mountedGun) {
        if (!m_mmgObject) return;
        m = soldier_fire::FlashTurn(soldier_fire::GunMuzzleMatrix(m_mmgObject), weapon->m_flashAngle);
    } else {
        const SAttachPoint& a = m_attachPoints[m_emitterAttachPoint];
        if (!a.inUse || !a.boneMatrix) return;
        CMatrix local = soldier_fire::FlashTurn(m_emitterMatrix, weapon->m_flashAngle);
        if (!g_bInMultiplayerMode && !g_bCoopMultiplayer) {
            CMatrix scale;
            scale.BuildScale(weapon->m_muzzleFlashScale);
            // The scale goes on the left, so it enlarges the flash about the muzzle and does not
            // push it away from the bone.
            local.Multiply(scale, local);
        }
        CMatrix onBone;
        onBone.Multiply(local, soldier_fire::TransformToMatrix(a.boneMatrix));
        m.Multiply(onBone, m_tmLocalToWorld);
    }
    weapon->m_pMuzzleFlash->SetTMLocalToWorld(m);
    weapon->m_pMuzzleFlash->Draw(context);
}
