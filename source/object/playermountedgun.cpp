// The player on a mounted machine gun or turret: mounting (the gun's limits, weapon, overrides and
// model nodes), completing the mount once the player faces the gun, turning it within its limits,
// the firing sway, firing through its muzzles with their flashes and shells, and dismounting.
#include "lib/system/mathfun.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/animatedplayer.h"
#include "source/object/coopgunarc.h"
#include "source/object/animobject.h"
#include "source/object/hierobject.h"
#include "source/object/playerlook.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/thrownobject.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <algorithm>
#include <cmath>

namespace mounted_gun {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kMultiplayerLimit = kPi / 4.0f;
constexpr float kSearchRange = 10.0f;
constexpr float kDismountRaise = 0.01f;
constexpr float kDismountPitchLimit = 1.45f;
constexpr float kStandingCameraZ = 1.2f; // CAMERA_STAND_OFFSET
constexpr float kTwoPlayerViewDrop = 0.03f;
constexpr float kSwayBound = 1.0f;
constexpr float kSwayDistance = 0.006f;
constexpr float kHierSwayDistance = 0.02f;
constexpr float kVehicleRecoilAmplitude = 0.02f;
// The scripted look-at on a shared vehicle gun steps each player's yaw back out of the other's
// half, and steers only inside its own.
constexpr float kLookAtStep = 0.05f;
constexpr float kLookAtHalfEnd0 = 3.14f;
constexpr float kLookAtHalfEnd1 = -2.7f;
// The co-op body on a gun: a view pointing down draws the offset in by this much of its slope.
constexpr float kBodyDrawIn = 0.48f;
constexpr float kTicksPerSecond = 59.94f;
constexpr EClsnId kClsnPlayerMounted = static_cast<EClsnId>(21);
constexpr EClsnId kClsnMountedGun = static_cast<EClsnId>(22);
constexpr EClsnId kClsnPlayer = static_cast<EClsnId>(1);
constexpr int kWeaponMachineGun = 0;
constexpr int kWeaponMachineGun30Cal = 1;
constexpr int kWeaponTurret = 2;
constexpr unsigned short kEventTurn = 8;
constexpr unsigned short kEventPitch = 9;

// The gun's placed trigger (its properties and rest placement), or null.
TriggerObject* GunTrigger(const CStaticObject* gun) {
    const BSObject* script = gun ? gun->GetScriptObject() : nullptr;
    return script ? script->m_pTriggerObject : nullptr;
}

float TriggerFloat(const TriggerObject* trigger, const char* name) {
    const float v = trigger ? trigger->GetFloat(name) : 0.0f;
    return std::isfinite(v) ? v : 0.0f;
}

float WrapAngle(float a) {
    if (a > kPi || a < -kPi) a = std::remainder(a, 2.0f * kPi);
    return a;
}

// The heading (yaw about z, 0 facing +y) of a matrix's forward axis.
float HeadingOf(const CMatrix& m) {
    const CVector3 f = m.GetFront();
    return std::atan2(-f.x, f.y);
}

// `rest` turned about z by `yaw`, then about the view's right axis (the right axis of the turned
// gun's view node) by -`pitch`, at the rest position.
CMatrix AimedGunMatrix(const CMatrix& rest, const CMatrix& viewNode, float yaw, float pitch) {
    CMatrix restRotation = rest;
    restRotation.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    CMatrix turn, turned;
    turn.BuildRotZ(yaw);
    turned.Multiply(turn, restRotation);
    CMatrix view;
    view.Multiply(viewNode, turned);
    CVector3 right = view.GetRight();
    const float length = right.Length();
    CMatrix aimed = turned;
    if (length > 0.0f) {
        right *= 1.0f / length;
        CMatrix tilt;
        tilt.BuildRot(right, -pitch);
        aimed.Multiply(turned, tilt);
    }
    aimed.SetPos(rest.GetPos());
    return aimed;
}

CMatrix Product(const CMatrix& a, const CMatrix& b) {
    CMatrix m;
    m.Multiply(a, b);
    return m;
}

} // namespace mounted_gun

// --- accessors -------------------------------------------------------------------------------------

void coop_gun::SharedArc(int playerIndex, float yawLimit, float& low, float& high) {
    constexpr float kPi = mounted_gun::kPi;
    if (playerIndex == 0) {
        low = kPi - yawLimit, high = yawLimit;
    } else {
        low = -yawLimit, high = yawLimit - kPi;
    }
    if (low > high) low = high = playerIndex == 0 ? kPi / 2.0f : -kPi / 2.0f;
}

bool CPlayerObject::UsingAAGun() const {
    const CStaticObject* gun = GetMountedObject();
    const BSObject* script = gun ? gun->GetScriptObject() : nullptr;
    return script && script->m_pClass && g_GameSettings.GetCurrentLevel() == AA_GUN_LEVEL &&
           script->m_pClass->m_uClassID == AA_GUN_CLASS_ID;
}

CStaticObject* CPlayerObject::GetMountedObject() const {
    ISceneNode* node = m_mountedGun.Get();
    return node ? node->AsStaticObject() : nullptr;
}

CHierObject* CPlayerObject::GetMountedOwner() const {
    ISceneNode* node = m_mountedOwner.Get();
    CStaticObject* object = node ? node->AsStaticObject() : nullptr;
    return object ? object->AsHierObject() : nullptr;
}

CMatrix CPlayerObject::MountedGunMatrix() const {
    CMatrix m;
    m.GetSlot(0);
    if (const CStaticObject* gun = GetMountedObject()) gun->GetTMLocalToWorld(m);
    return m;
}

void CPlayerObject::AttachHierBaseToMMG(CHierObject* base) {
    m_mountedBase = base;
}

void CPlayerObject::SetDetonationTimeForPlayerTurret(float fuse) {
    if (CWeapon* turret = m_pMountedWeapons[mounted_gun::kWeaponTurret])
        turret->m_fuseTime = std::isfinite(fuse) ? fuse : CWeapon::NO_FUSE;
}

// --- mounting --------------------------------------------------------------------------------------

void CPlayerObject::SetUsingMountedMachineGun(bool use, CStaticObject* gun) {
    const bool busy = (m_stateFlags & (PF_MOUNTING | PF_ON_MOUNTED_GUN)) != 0;
    if (use) {
        if (busy) return;
        if (!gun) {
            DebugMsg("player %d: no gun to mount\n", Index());
            return;
        }
        MountGun(gun);
    } else if (busy) {
        DismountGun();
    }
}

CPlayerObject* CPlayerObject::CoopPartner() const {
    if (!IsCoopPlay()) return nullptr;
    CPlayerObject* partner = g_scene.GetPlayer(Index() ^ 1);
    return partner == this ? nullptr : partner;
}

bool CPlayerObject::MansVehicleGun() const {
    return (m_stateFlags & (PF_ON_MOUNTED_GUN | PF_MOUNTING)) && (m_stateFlags & PF_MECH_MOUNTED);
}

void CPlayerObject::MountGun(CStaticObject* gun) {
    const bool multiplayer = g_bInMultiplayerMode != 0;
    // Co-op: a vehicle's gun has two seats; the second player takes the second on a vehicle's gun
    // while the first mans a gun of a vehicle (a plain gun has one seat). The body's hands are
    // empty on a gun.
    const CPlayerObject* partner = CoopPartner();
    const bool partnerOnVehicleGun = partner && partner->MansVehicleGun();
    const bool secondSeat = partnerOnVehicleGun && Index() == 1 && gun->AsHierObject();
    const u32 viewNode = secondSeat ? MMG_NODE_VIEW_SECOND : MMG_NODE_VIEW;
    const u32 muzzleNode = secondSeat ? MMG_NODE_MUZZLE_SECOND : MMG_NODE_MUZZLE;
    if (partner) {
        m_avatarGunOffset = CVector3(0.0f, 0.0f, 0.0f);
        if (m_pAnimatedPlayer) m_pAnimatedPlayer->SetCurrentWeapon(-1, 0, true);
    }

    // 1. The mounted object: the gun, or the first part of its hierarchy that carries the view
    // node (a hierarchy without one keeps the given part).
    CStaticObject* mounted = gun;
    CHierObject* owner = nullptr;
    m_stateFlags &= ~PF_MECH_MOUNTED;
    m_stateFlags2 &= ~(PF2_AIM_DOWN | PF2_MECH_ROTATION);
    if (CHierObject* part = gun->AsHierObject()) {
        owner = part->GetRoot() ? part->GetRoot() : part;
        m_stateFlags |= PF_MECH_MOUNTED;
        for (int i = 0; i < CHierObject::MAX_PARTS; ++i) {
            CHierObject* candidate = owner->GetSubObject(i);
            if (!candidate || !candidate->m_pMesh) continue;
            bool hasView = false;
            u32 id = 0;
            for (int n = 0, count = candidate->m_pMesh->GetNodeCount(); n < count && !hasView; ++n)
                hasView = candidate->m_pMesh->GetNode(n, nullptr, &id) && id == viewNode;
            if (hasView) {
                part = candidate;
                break;
            }
        }
        mounted = part;
        if (const TriggerObject* trigger = mounted_gun::GunTrigger(part)) {
            if (trigger->GetBool("MMGDontRestrictAimDown")) m_stateFlags2 |= PF2_AIM_DOWN;
            if (trigger->GetBool("MMGRotatesWithMech")) m_stateFlags2 |= PF2_MECH_ROTATION;
        }
        owner->SetSuspended(true);
        part->SetMountedGunCarrier(true);
        part->SetMountedGunUser(Index());
        m_lastGunForward = part->m_matrix.GetFront();
        m_lastOwnerHeading = mounted_gun::HeadingOf(owner->m_matrix);
    }
    m_mountedGun = mounted;
    m_mountedOwner = owner;
    // The gun's properties: the mounted part's, else those of the object the script named.
    const TriggerObject* trigger = mounted_gun::GunTrigger(mounted);
    if (!trigger) trigger = mounted_gun::GunTrigger(gun);
    if (!trigger)
        DebugMsg("player %d: the mounted gun has no trigger; it keeps its own placement\n", Index());

    // 2. Limits (a negative one counts as none).
    m_gunPitchLimit = std::max(0.0f, mounted_gun::TriggerFloat(trigger, "MaxVerticleAngle") *
                                         mounted_gun::kDegreesToRadians);
    m_gunYawLimit = std::max(0.0f, mounted_gun::TriggerFloat(trigger, "MaxHorizontalAngle") *
                                       mounted_gun::kDegreesToRadians);
    if (multiplayer) {
        m_gunPitchLimit = std::min(m_gunPitchLimit, mounted_gun::kMultiplayerLimit);
        m_gunYawLimit = std::min(m_gunYawLimit, mounted_gun::kMultiplayerLimit);
    }
    // Co-op vehicle guns have second limits: player 0 reads them while the partner mans a gun of
    // the same vehicle, player 1 while it does not.
    if (owner && IsCoopPlay()) {
        const bool sameVehicle = partner && (partner->m_stateFlags & PF_ON_MOUNTED_GUN) &&
                                 (partner->m_stateFlags & PF_MECH_MOUNTED) && partner->GetMountedOwner() == owner;
        if (Index() == 0 ? sameVehicle : !sameVehicle) {
            m_gunPitchLimit = std::max(0.0f, mounted_gun::TriggerFloat(trigger, "MaxVerticleAngle2") *
                                                 mounted_gun::kDegreesToRadians);
            m_gunYawLimit = std::max(0.0f, mounted_gun::TriggerFloat(trigger, "MaxHorizontalAngle2") *
                                               mounted_gun::kDegreesToRadians);
        }
    }

    // 3. Machine gun or turret.
    m_stateFlags2 &= ~PF2_TURRET_TURNING;
    if (trigger && trigger->GetBool("Turret")) {
        m_stateFlags |= PF_TURRET;
        m_pMountedWeapon = m_pMountedWeapons[mounted_gun::kWeaponTurret];
        m_turretTurnScale = mounted_gun::TriggerFloat(trigger, "TurretTurnScale");
    } else {
        m_stateFlags &= ~PF_TURRET;
        m_turretTurnScale = 1.0f;
        const bool heavy = trigger && trigger->GetChildType() == GetStringCRC("MG30Cal");
        m_pMountedWeapon =
            m_pMountedWeapons[heavy ? mounted_gun::kWeaponMachineGun30Cal : mounted_gun::kWeaponMachineGun];
    }

    // 4. The weapon fires with this player's copy of its record, overrides applied to the copy.
    CWeapon* weapon = m_pMountedWeapon;
    m_pSavedWeaponRecord = weapon ? weapon->m_pProperties : nullptr;
    if (weapon) {
        WeaponProperties_struct* source = m_pSavedWeaponRecord;
        if (const char* name = trigger ? trigger->GetString("PlayerUseProperties") : nullptr; name && *name) {
            if (WeaponProperties_struct* replacement =
                    g_WeaponFactory.GetWeaponPropertiesByCRC(static_cast<int>(GetStringCRC(name)), nullptr))
                source = replacement;
            else
                DebugMsg("Mounted gun: no weapon record \"%s\"; the gun keeps its own\n", name);
        }
        if (source) {
            m_mountedWeaponRecord = *source;
            if (trigger && trigger->GetBool("OverrideFirerate"))
                m_mountedWeaponRecord.fireInterval =
                    static_cast<s16>(std::clamp(trigger->GetInt("Firerate"), 0, 0x7FFF));
            if (trigger && trigger->GetBool("OverrideBullets")) {
                const char* bullet = trigger->GetString("BulletName");
                const int index = bullet ? g_BulletFactory.GetBulletByCRC(GetStringCRC(bullet)) : -1;
                if (index >= 0)
                    m_mountedWeaponRecord.bulletType = static_cast<s16>(index);
                else
                    DebugMsg("Mounted gun: no bullet \"%s\"; the gun keeps its own\n", bullet ? bullet : "");
            }
            weapon->m_pProperties = &m_mountedWeaponRecord;
        }
    }

    // 5. Muzzle puff and flash scale.
    m_mountedPuffCount = 1;
    m_mountedPuffCrc = trigger ? trigger->GetCRC("MuzzleParticle") : 0;
    if (m_mountedPuffCrc == 0) m_mountedPuffCrc = GetStringCRC("Muzzle_puff_MG");
    const float flash = mounted_gun::TriggerFloat(trigger, "MuzzleFlashScale");
    m_mountedFlashScale = flash > 0.0f ? CVector3(flash, flash, flash) : CVector3(1.0f, 1.0f, 1.0f);

    // 6. The gun model's nodes (a missing one counts as the identity).
    m_stateFlags |= PF_MOUNTING;
    m_stateFlags2 &= ~(PF2_TWIN_MUZZLES | PF2_ALTERNATE_MUZZLE | PF2_SHELL_EJECTION);
    m_tmGunView.GetSlot(0);
    m_tmGunShell.GetSlot(0);
    m_tmGunMuzzle[0].GetSlot(0);
    m_tmGunMuzzle[1].GetSlot(0);
    int muzzles = 0;
    bool view = false;
    if (const CStaticMesh* mesh = mounted->m_pMesh) {
        for (int n = 0, count = mesh->GetNodeCount(); n < count; ++n) {
            CMatrix m;
            u32 id = 0;
            if (!mesh->GetNode(n, &m, &id)) break;
            if (id == muzzleNode && muzzles < 2) {
                m_tmGunMuzzle[muzzles++] = m;
                if (muzzles == 2) m_stateFlags2 |= PF2_TWIN_MUZZLES;
            } else if (id == viewNode && !view) {
                m_tmGunView = m;
                view = true;
            } else if (id == MMG_NODE_SHELL && !(m_stateFlags2 & PF2_SHELL_EJECTION)) {
                m_tmGunShell = m;
                m_stateFlags2 |= PF2_SHELL_EJECTION;
            }
        }
    }
    if (!view) DebugMsg("Mounted gun: its model has no view node; the view sits at the gun's origin\n");
    if (multiplayer && g_NumPlayers == 2)
        m_tmGunView.SetPos(m_tmGunView.GetPos() - CVector3(0.0f, 0.0f, mounted_gun::kTwoPlayerViewDrop));
    m_gunViewBase = m_tmGunView.GetPos();

    // 7. Collision ids and where the player stood.
    m_collisionId = mounted_gun::kClsnPlayerMounted;
    if (owner) {
        m_savedGunClsnId = owner->GetCollisionId();
        owner->SetCollisionId(mounted_gun::kClsnMountedGun);
        m_tmMountSaved = m_tmLocalToWorld;
        m_mountOffset = owner->m_matrix.GetPos() - m_tmLocalToWorld.GetPos();
    } else {
        m_savedGunClsnId = gun->GetCollisionId();
        gun->SetCollisionId(mounted_gun::kClsnMountedGun);
        m_tmMountSaved = m_tmLocalToWorld;
    }
    m_tmGunRest = gun->m_matrix;

    // 8. A gun other than the last one starts loaded.
    if (weapon && gun != m_pLastMountedGun) {
        weapon->DoneReloading();
        weapon->m_shotTimer = 0.0f;
    }
    m_pLastMountedGun = gun;
    m_swayOsc = 0.0f;
    m_swayStep = 1.0f;
    m_swayDistance = mounted_gun::kSwayDistance;

    // 9. The level's gun table: the in-use mark of the way point beside this gun.
    m_mountedGunIndex = SearchForClosestMachineGun(this, mounted_gun::kSearchRange);
    if (m_mountedGunIndex >= 0) {
        SMGTriggerPair& entry = g_pMGTriggerObject[m_mountedGunIndex];
        if (!trigger || entry.gun != trigger) {
            m_mountedGunIndex = -1;
        } else if (IsMGUsed(entry.wayPoint)) {
            m_mountedGunIndex = -1;
            TriggerScriptEvent(EVENT_MMG_NOT_ALIGNED, nullptr, true);
        } else {
            MarkMGAsUsed(entry.wayPoint, true);
        }
    }
}

void CPlayerObject::CompleteMounting() {
    CStaticObject* gun = GetMountedObject();
    if (!gun) {
        DebugMsg("player %d: the gun being mounted is gone\n", Index());
        DismountGun();
        return;
    }
    const CMatrix g = mounted_gun::Product(m_tmGunView, MountedGunMatrix());
    CVector3 d = gun->m_matrix.GetPos() - m_tmLocalToWorld.GetPos();
    d.z = 0.0f;
    const float length = d.Length();
    if (length > 0.0f) d *= 1.0f / length;
    const bool aligned = m_gunYawLimit >= mounted_gun::kPi || GetMountedOwner() ||
                         d.Dot(g.GetFront()) >= std::cos(m_gunYawLimit);
    if (!aligned) {
        TriggerScriptEvent(EVENT_MMG_NOT_ALIGNED, nullptr, true);
        return;
    }
    m_stateFlags &= ~PF_MOUNTING;
    m_stateFlags |= PF_ON_MOUNTED_GUN;
    // The hand weapon goes out of view, and in a match the body's too.
    if (m_pCurrentWeapon) {
        m_pCurrentWeapon->m_bVisible = false;
        m_pCurrentWeapon->SetDrawDelay(1);
    }
    if (g_bInMultiplayerMode) ShowBodyWeapon(false);
    m_gunYaw = m_gunPitch = 0.0f;
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
    m_pitchRate = m_yawRate = 0.0f;
    m_pitch = 0.0f;
    m_tmLocalToWorld = g;
    m_lastPosition = g.GetPos();
    m_cameraOffset.Set(0.0f, 0.0f, 0.0f);
    if (g_bInMultiplayerMode) m_heading = mounted_gun::HeadingOf(g);
    RebuildViewMatrix();
}

// --- turning ---------------------------------------------------------------------------------------

void CPlayerObject::TurnMountedGun(float dt) {
    using namespace player_look;
    CStaticObject* gun = GetMountedObject();
    if (!gun) {
        DebugMsg("player %d: the mounted gun is gone\n", Index());
        DismountGun();
        return;
    }
    CHierObject* owner = GetMountedOwner();
    CHierObject* part = gun->AsHierObject();

    // 1. A hierarchical gun keeps its world aim while its owner turns (unless it turns with it).
    // Two co-op gunners on one vehicle update it once a frame: player 0 does.
    const CPlayerObject* partner = CoopPartner();
    const bool partnerOnGun = partner && (partner->m_stateFlags & PF_ON_MOUNTED_GUN);
    const bool partnerOnVehicleGun = partnerOnGun && (partner->m_stateFlags & PF_MECH_MOUNTED);
    if (owner) {
        if (!(Index() == 1 && partnerOnVehicleGun && partner->GetMountedOwner() == owner)) owner->DoBeginUpdate(dt, true);
        const float heading = mounted_gun::HeadingOf(owner->m_matrix);
        if (!(m_stateFlags2 & PF2_MECH_ROTATION)) {
            m_gunYaw -= mounted_gun::WrapAngle(heading - m_lastOwnerHeading);
            if (!partnerOnVehicleGun) m_gunYaw = mounted_gun::WrapAngle(m_gunYaw);
        }
        m_lastOwnerHeading = heading;
    }

    // 2. The look stick turns the gun.
    const unsigned char pad = static_cast<unsigned char>(Index());
    const float speed = (m_stateFlags & PF_TURRET) ? PHYS_TURNSPEED : MMG_TURNSPEED;
    float pitchRate = 0.0f, yawRate = 0.0f;
    if ((m_stateFlags2 & PF2_INPUT_ENABLED) && !m_lookAt.IsActive()) {
        const float axis = static_cast<float>(
            g_inputMgr.GetValue(pad, m_altPitchAxis != 0 ? static_cast<unsigned short>(m_altPitchAxis)
                                                         : mounted_gun::kEventPitch));
        const float turn = static_cast<float>(g_inputMgr.GetValue(pad, mounted_gun::kEventTurn));
        pitchRate = m_turretTurnScale * m_lookInversion * axis / 127.0f * speed * PHYS_UPDOWN_PERCENT;
        yawRate = m_turretTurnScale * (-turn / 127.0f) * speed;
        if (std::fabs(turn) >= SPIN_THRESHOLD * m_turnRateMultiplier) {
            m_spinPush += SPIN_PUSH * dt;
            yawRate += turn > 0.0f ? -m_spinPush : m_spinPush;
        } else {
            m_spinPush = 0.0f;
        }
        yawRate =
            std::clamp(yawRate, MIN_ANG_VEL_Z * m_turnRateMultiplier, MAX_ANG_VEL_Z * m_turnRateMultiplier);
    } else {
        m_spinPush = 0.0f;
    }

    // 3. Turrets tell their script when they start and stop turning.
    if (m_stateFlags & PF_TURRET) {
        const bool turning = pitchRate != 0.0f || yawRate != 0.0f;
        if (!turning && (m_stateFlags2 & PF2_TURRET_TURNING)) {
            TriggerScriptEvent(EVENT_TURRET_STOPPED, nullptr, true);
            m_stateFlags2 &= ~PF2_TURRET_TURNING;
        } else if (turning && !(m_stateFlags2 & PF2_TURRET_TURNING)) {
            TriggerScriptEvent(EVENT_TURRET_TURNING, nullptr, true);
            m_stateFlags2 |= PF2_TURRET_TURNING;
        }
    }

    // 4. Shake, turn and the limits.
    ShakeCamera(m_shakePitch, m_shakeYaw, dt);
    m_gunYaw += yawRate * dt;
    m_gunPitch += pitchRate * dt;
    const bool sharedArc = owner && partner && partner->MansVehicleGun();
    if (sharedArc) {
        // Two co-op gunners on vehicle guns share the arc, each its own half.
        float low = 0.0f, high = 0.0f;
        coop_gun::SharedArc(Index(), m_gunYawLimit, low, high);
        m_gunYaw = std::clamp(m_gunYaw, low, high);
        // A scripted look-at steps the yaw back out of the seam where the halves meet.
        if (m_lookAt.IsActive()) {
            if (Index() == 0 && m_gunYaw >= mounted_gun::kLookAtHalfEnd0) m_gunYaw -= mounted_gun::kLookAtStep;
            if (Index() == 1 && m_gunYaw <= mounted_gun::kLookAtHalfEnd1) m_gunYaw += mounted_gun::kLookAtStep;
        }
    } else if (m_gunYawLimit < mounted_gun::kPi) {
        m_gunYaw = std::clamp(m_gunYaw, -m_gunYawLimit, m_gunYawLimit);
    }
    m_gunPitch = std::clamp(m_gunPitch, -m_gunPitchLimit, m_gunPitchLimit);
    // Beside a partner on a vehicle gun the yaw is not wrapped: player 0's half runs past pi.
    if (!partnerOnVehicleGun) m_gunYaw = mounted_gun::WrapAngle(m_gunYaw);

    if (!part || !owner) {
        // 5. A plain gun turns from its placed rest orientation.
        CMatrix rest = m_tmGunRest;
        if (const TriggerObject* trigger = mounted_gun::GunTrigger(gun)) {
            CVector3 at;
            trigger->GetRotationMatrix(rest);
            trigger->GetPosition(at);
            rest.SetPos(at);
        }
        m_lookAt.UpdatePlayer(rest, m_gunYaw, m_gunPitch, dt);
        const CMatrix aimed =
            mounted_gun::AimedGunMatrix(rest, m_tmGunView, m_gunYaw + m_shakeYaw, m_gunPitch + m_shakePitch);
        gun->SetTMLocalToWorld(aimed);
        SetPlayersMountedMGPositions(&gun->m_matrix);
    } else {
        // 6. A hierarchical gun part turns in its rest frame (its pivot on its parent's node) by
        // its local rotation; it aims down only when allowed.
        CMatrix restLocal;
        restLocal.GetSlot(0);
        restLocal.SetPos(part->GetLocalScriptTranslation() + part->GetPivot());
        const CMatrix rest = mounted_gun::Product(
            mounted_gun::Product(restLocal, part->GetAttachPointMatrix()), part->GetInheritedMatrix());
        // A co-op vehicle gun follows the look-at only beside a partner on a vehicle gun, and only
        // while its yaw lies in this player's half.
        const bool inOwnHalf = Index() == 0 ? m_gunYaw <= mounted_gun::kLookAtHalfEnd0
                                            : m_gunYaw >= mounted_gun::kLookAtHalfEnd1;
        if (!IsCoopPlay() || (sharedArc && inOwnHalf)) m_lookAt.UpdatePlayer(rest, m_gunYaw, m_gunPitch, dt);
        if (m_gunPitch > 0.0f && !(m_stateFlags2 & PF2_AIM_DOWN)) m_gunPitch = 0.0f;
        CMatrix identity;
        identity.GetSlot(0);
        const CMatrix aimed = mounted_gun::AimedGunMatrix(identity, m_tmGunView, m_gunYaw + m_shakeYaw,
                                                          m_gunPitch + m_shakePitch);
        CQuaternion rotation;
        rotation.SetFromMatrix(aimed);
        part->SetRotation(rotation);
        part->DoBeginUpdate(dt, false);
        SetPlayersMountedMGPositions(&part->m_matrix);
        m_lastGunForward = part->m_matrix.GetFront();
        if (ISceneNode* baseNode = m_mountedBase.Get())
            if (CStaticObject* baseObject = baseNode->AsStaticObject())
                if (CHierObject* base = baseObject->AsHierObject()) {
                    CMatrix turn;
                    turn.BuildRotZ(m_gunYaw);
                    CQuaternion q;
                    q.SetFromMatrix(turn);
                    base->SetRotation(q);
                    base->DoBeginUpdate(dt, false);
                }
    }

    // 7.
    m_localVelocity.Set(0.0f, 0.0f, 0.0f);
    m_worldVelocity.Set(0.0f, 0.0f, 0.0f);
}

void CPlayerObject::SetPlayersMountedMGPositions(const CMatrix* gunMatrix) {
    // Only this player's own gun places it: a hierarchy hands every carrier's matrix to the first
    // player, who may be on another gun, or on none, in a split-screen game.
    const CStaticObject* gun = GetMountedObject();
    if (!gunMatrix || !(m_stateFlags & PF_ON_MOUNTED_GUN) || !gun || gunMatrix != &gun->m_matrix) return;
    const CMatrix view = mounted_gun::Product(m_tmGunView, *gunMatrix);
    m_tmLocalToWorld = view;
    m_lastPosition = view.GetPos();
    UpdateCollisionVolumes();
    m_camera.SetTMLocalToWorld(mounted_gun::Product(m_tmCameraOffset, view));
    m_camera.AttemptUpdate(0.0f);
    if (CWeapon* weapon = m_pMountedWeapon) {
        const bool second = (m_stateFlags2 & PF2_TWIN_MUZZLES) && (m_stateFlags2 & PF2_ALTERNATE_MUZZLE);
        const CMatrix muzzle = mounted_gun::Product(m_tmGunMuzzle[second ? 1 : 0], *gunMatrix);
        weapon->SetFireDirection(muzzle.GetFront());
        weapon->SetFireOrigin(muzzle.GetPos());
    }
}

void CPlayerObject::PlaceBodyOnGun(CAnimatedPlayer& body) const {
    const CStaticObject* gun = GetMountedObject();
    const TriggerObject* trigger = mounted_gun::GunTrigger(gun);
    // Without a placed trigger the gun's own matrix stands for it.
    CMatrix placed;
    placed.GetSlot(0);
    if (trigger)
        trigger->GetMatrix(placed);
    else if (gun)
        placed = gun->m_matrix;
    else
        return;
    const bool aaGun = UsingAAGun();
    CVector3 o = m_avatarGunOffset;
    CVector3 c;
    m_camera.GetForward(c);
    const float length = c.Length();
    if (!aaGun && c.z < 0.0f && length > 0.0f) {
        const float k = c.z * mounted_gun::kBodyDrawIn / length;
        o.y = o.y <= 0.0f ? o.y - k : o.y + k;
    }
    CVector3 move;
    if (aaGun) {
        move = m_tmLocalToWorld.TransformVector(o);
    } else {
        CMatrix turn;
        turn.BuildRotZ(m_gunYaw);
        move = turn.TransformVector(placed.TransformVector(o));
    }
    CMatrix m;
    body.GetTMLocalToWorld(m);
    m.SetPos(placed.GetPos() + move);
    body.SetTMLocalToWorld(m);
}

void CPlayerObject::MountedGunSway(float dt) {
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN) || (m_stateFlags & PF_TURRET)) return;
    CStaticObject* gun = GetMountedObject();
    if (!gun) return;
    m_swayOsc += m_swayStep;
    if (m_swayOsc >= mounted_gun::kSwayBound || m_swayOsc <= -mounted_gun::kSwayBound) {
        m_swayOsc = m_swayOsc > 0.0f ? mounted_gun::kSwayBound : -mounted_gun::kSwayBound;
        m_swayStep = -m_swayStep;
    }
    if (GetMountedOwner() && IsCoopPlay()) {
        // A co-op vehicle gun recoils on each player's own wave, from where its view node sat at
        // mounting, so that two gunners on one vehicle do not drive one another's recoil.
        VehicleGunRecoil& r = m_vehicleGunRecoil;
        r.amplitude = mounted_gun::kVehicleRecoilAmplitude;
        m_tmGunView.SetPos(m_gunViewBase + m_tmGunView.GetFront() * (r.offset * r.amplitude));
        r.offset += r.step * dt;
        if (r.offset >= r.limit || r.offset <= -r.limit) {
            r.offset = r.step * r.limit;
            r.step = -r.step;
        }
    } else if (GetMountedOwner()) {
        m_swayDistance = mounted_gun::kHierSwayDistance;
        m_tmGunView.SetPos(m_tmGunView.GetPos() + m_tmGunView.GetFront() * (m_swayOsc * m_swayDistance));
    } else {
        CMatrix m = gun->m_matrix;
        m.SetPos(m.GetPos() + m.GetFront() * (m_swayOsc * m_swayDistance));
        gun->SetTMLocalToWorld(m);
    }
}

// --- firing ----------------------------------------------------------------------------------------

void CPlayerObject::UpdateMountedWeapon(float dt) {
    CWeapon* weapon = m_pMountedWeapon;
    if (!weapon || !(m_stateFlags & (PF_MOUNTING | PF_ON_MOUNTED_GUN))) return;
    const bool second = (m_stateFlags2 & PF2_TWIN_MUZZLES) && (m_stateFlags2 & PF2_ALTERNATE_MUZZLE);
    if (GetMountedOwner()) {
        const CMatrix muzzle = mounted_gun::Product(m_tmGunMuzzle[second ? 1 : 0], MountedGunMatrix());
        weapon->SetFireDirection(muzzle.GetFront());
        weapon->SetFireOrigin(muzzle.GetPos());
    }
    // While still mounting the timers run but nothing fires.
    weapon->Update(dt, (m_stateFlags & PF_MOUNTING) != 0);
    if (!(weapon->m_weaponFlags & CWeapon::FLAG_FIRED)) return;
    if (m_stateFlags2 & PF2_TWIN_MUZZLES) {
        m_stateFlags2 |= second ? 2u : 1u;
        m_stateFlags2 ^= PF2_ALTERNATE_MUZZLE;
    }
    if (m_stateFlags2 & PF2_SHELL_EJECTION) EjectMountedMGShell();
}

void CPlayerObject::DrawMountedMuzzleFlash(CDrawContext& context) {
    CWeapon* weapon = m_pMountedWeapon;
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN) || !weapon || !weapon->GetMuzzleFlashStatus()) return;
    CStaticObject* flash = weapon->m_pMuzzleFlash;
    if (!flash) return;
    const CMatrix gunMatrix = MountedGunMatrix();
    const bool twin = (m_stateFlags2 & PF2_TWIN_MUZZLES) != 0;
    CMatrix shown;
    shown.GetSlot(0);
    for (int i = 0; i < 2; ++i) {
        const bool fired = i == 0 ? (!twin || (m_stateFlags2 & 1u)) : (twin && (m_stateFlags2 & 2u));
        if (!fired) continue;
        CMatrix scale, turn;
        scale.BuildScale(m_mountedFlashScale);
        turn.BuildRotY(-(weapon->m_flashAngle + (i == 0 ? 0.0f : mounted_gun::kPi)));
        shown = mounted_gun::Product(
            mounted_gun::Product(mounted_gun::Product(scale, turn), m_tmGunMuzzle[i]), gunMatrix);
        flash->SetTMLocalToWorld(shown);
        flash->Draw(context);
    }
    for (int i = 0; i < m_mountedPuffCount; ++i)
        weapon->CreateMuzzlePuff(static_cast<int>(m_mountedPuffCrc), shown);
    weapon->SetWeaponFlag(CWeapon::FLAG_MUZZLE_PUFF, false);
}

void CPlayerObject::EjectMountedMGShell() {
    CThrownObject* shell = CreateSpecialThrownObject(nullptr, static_cast<int>(MMG_SHELL_OBJECT), -1);
    if (!shell) return;
    shell->SetCollisionId(CLSN_NONE);
    CMatrix tumble, x, y, z;
    x.BuildRotX(MathFunRandomReal(-0.5f, 0.5f));
    y.BuildRotY(MathFunRandomReal(-0.5f, 0.5f));
    z.BuildRotZ(MathFunRandomReal(-0.5f, 0.5f));
    tumble = mounted_gun::Product(mounted_gun::Product(x, y), z);
    const CMatrix ejection = mounted_gun::Product(m_tmGunShell, MountedGunMatrix());
    shell->SetTMLocalToWorld(mounted_gun::Product(tumble, ejection));
    const float a = MathFunRandomReal(2.0f, 2.5f);
    const float b = MathFunRandomReal(0.0f, 0.5f);
    const float c = MathFunRandomReal(1.0f, 2.0f);
    const CVector3 perSecond = ejection.GetRight() * a + ejection.GetFront() * b + ejection.GetUp() * c;
    shell->SetVelocity(perSecond * (1.0f / mounted_gun::kTicksPerSecond));
}

// --- dismounting -----------------------------------------------------------------------------------

void CPlayerObject::RestoreMountedWeaponRecord() {
    if (m_pMountedWeapon && m_pMountedWeapon->m_pProperties == &m_mountedWeaponRecord)
        m_pMountedWeapon->m_pProperties = m_pSavedWeaponRecord;
    m_pSavedWeaponRecord = nullptr;
}

void CPlayerObject::DismountGun() {
    const bool completed = (m_stateFlags & PF_ON_MOUNTED_GUN) != 0;
    CStaticObject* gun = GetMountedObject();
    CHierObject* owner = GetMountedOwner();

    // 1.
    if (m_mountedGunIndex >= 0 && m_mountedGunIndex < MAX_MG_POINTS)
        MarkMGAsUsed(g_pMGTriggerObject[m_mountedGunIndex].wayPoint, false);
    m_mountedGunIndex = -1;
    m_stateFlags2 &= ~PF2_SHELL_EJECTION;
    if (m_pMountedWeapon) m_pMountedWeapon->Shoot(WEAPON_SHOOT_IDLE, 0.0f, CWeapon::NO_FUSE);

    // 2. The hand weapon comes back; in a match the body's shows again, in co-op the body holds it
    // again.
    const CPlayerObject* partner = CoopPartner();
    if (g_bInMultiplayerMode) ShowBodyWeapon(true);
    if (m_pCurrentWeapon) {
        m_pCurrentWeapon->m_bVisible = true;
        m_pCurrentWeapon->SetDrawDelay(1);
        if (partner && m_pAnimatedPlayer)
            m_pAnimatedPlayer->SetCurrentWeapon(m_pAnimatedPlayer->GetWeaponSlot(m_pCurrentWeapon->m_pWeapon), 0, true);
    }
    // A co-op player killed alone on a vehicle gun stays marked as its gunner, so that its death
    // counts as one.
    const bool loneGunnerDied = partner && (m_stateFlags & PF_ON_MOUNTED_GUN) && (m_stateFlags & PF_MECH_MOUNTED) &&
                                !(m_stateFlags & PF_ATTACHED) &&
                                !(partner->m_stateFlags & (PF_MECH_MOUNTED | PF_ATTACHED)) && GetHitpoints() <= 0.0f;
    // Co-op (also with one player) leaves no vehicle-gun mark on a player off the gun: the mark
    // makes a co-op player bullet-proof.
    const bool clearVehicleMark = IsCoopProgram() && !loneGunnerDied;

    // 3. Back where the player stood (a mount that never completed left the player there).
    if (completed) {
        CVector3 at = owner ? owner->m_matrix.GetPos() - m_mountOffset : m_tmMountSaved.GetPos();
        at.z += mounted_gun::kDismountRaise;
        float pitch = 0.0f, unused = 0.0f, heading = 0.0f;
        m_tmMountSaved.ToEulerXYZ(pitch, unused, heading);
        m_heading = heading;
        m_pitch = std::clamp(pitch, -mounted_gun::kDismountPitchLimit, mounted_gun::kDismountPitchLimit);
        CMatrix m;
        m.BuildRotZ(m_heading);
        m.SetPos(at);
        m_tmLocalToWorld = m;
        m_lastPosition = at;
        m_cameraOffset.Set(0.0f, 0.0f, mounted_gun::kStandingCameraZ);
        RebuildViewMatrix();
        UpdateCollisionVolumes();
        m_camera.SetTMLocalToWorld(mounted_gun::Product(m_tmCameraOffset, m_tmLocalToWorld));
    }

    // 4. The gun goes back to rest.
    if (owner) {
        owner->SetCollisionId(m_savedGunClsnId);
        owner->SetSuspended(false);
        if (gun)
            if (CHierObject* part = gun->AsHierObject()) {
                part->SetMountedGunCarrier(false);
                CQuaternion identity;
                identity.Set(0.0f, 0.0f, 0.0f, 1.0f);
                part->SetRotation(identity);
            }
    } else if (gun) {
        gun->SetCollisionId(m_savedGunClsnId);
        if (const TriggerObject* trigger = mounted_gun::GunTrigger(gun)) {
            CMatrix rest;
            trigger->GetMatrix(rest);
            gun->SetTMLocalToWorld(rest);
        } else {
            gun->SetTMLocalToWorld(m_tmGunRest);
        }
    }

    // 5.
    RestoreMountedWeaponRecord();
    m_collisionId = mounted_gun::kClsnPlayer;
    m_gunYaw = m_gunPitch = 0.0f;
    m_stateFlags &= ~(PF_MOUNTING | PF_ON_MOUNTED_GUN);
    if (clearVehicleMark) m_stateFlags &= ~PF_MECH_MOUNTED;
    if (m_stateFlags & PF_TURRET) TriggerScriptEvent(EVENT_TURRET_STOPPED, nullptr, true);
    m_stateFlags &= ~PF_TURRET;
    m_stateFlags2 &= ~PF2_TURRET_TURNING;
    m_pMountedWeapon = nullptr;
    m_mountedGun = nullptr;
    m_mountedOwner = nullptr;
}
