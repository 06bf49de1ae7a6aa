// The player's body: set-up, the frame (legs after the heading), hits passed to the player, its
// named values and the viewport rule.
#include "source/object/animobject.h"

#include "lib/system/mathfun.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/psmanager.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/system/program.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"

#include <cmath>
#include <strings.h>
#include <cstring>

namespace soldier_damage {
// The orientation of a wound effect on a contact (soldier_damage.cpp).
CMatrix WoundMatrix(const CVector3& n, const CVector3& point);
} // namespace soldier_damage

namespace animated_player {

constexpr float kPi = 3.14159265f;
constexpr float kQuarterPi = 0.785398163f;
// The reciprocal of kQuarterPi: an angle clamped to 45 degrees either way and multiplied by this
// lands in [-1, 1].
constexpr float kFourOverPi = 1.27323954f;

// Corrects by one full turn at most, so the result lies in [-pi, pi] for inputs between -3 pi and
// 3 pi. An angle of 3.5 becomes about -2.78.
float WrapOnce(float a) {
    if (a > kPi) return a - 2.0f * kPi;
    if (a < -kPi) return a + 2.0f * kPi;
    return a;
}

} // namespace animated_player

// The soldier's set-up runs first because the lines after it replace part of its result: the
// collision id, the volumes and the mounted-gun weapon. The body has no player until SetPlayer
// binds one, so the methods that read the player test for null.
void CAnimatedPlayer::Init() {
    CSoldierObject::Init();
    SetCollisionId(static_cast<EClsnId>(kCollisionId));
    m_groundDetection = 0;
    m_canBePushed = 0;
    m_headTransState = 0;
    // Volume type 0 is always the animated volume, in multiplayer too.
    static_cast<CVolSphere&>(m_localAnimVolume) = CVolSphere(CVector3(0.0f, 0.0f, 0.9f), 1.2f);
    m_localAnimVolume.Set(m_pLocationCollision);
    // Copied after both the sphere and the collision data are in place, so the world volume starts
    // from the finished local one.
    m_worldAnimVolume.TransformedCopy(m_localAnimVolume, m_tmLocalToWorld);
    m_pLocalVolume = &m_localAnimVolume;
    m_pWorldVolume = &m_worldAnimVolume;
    // No mounted-gun weapon: the player fires its own guns.
    if (m_mmgWeapon) {
        g_WeaponFactory.DestroyWeapon(m_mmgWeapon);
        m_mmgWeapon = nullptr;
    }
    m_pPlayer = nullptr;
    m_flocoSpeed = 0.0f;
    m_flocoDirection = 0;
    m_bodyHeading = 0.0f;
    m_turnAngleSpecified = 0;
    InitBodyPartitions();
}

void CAnimatedPlayer::InitBodyPartitions() {
    // A body that comes before every soldier builds the class partitions its own way: both halves
    // without fading in, the upper one the plain complement of the lower (without "JO_pelvis"),
    // and no lip-sync partition. A co-op game sets none up, as for its soldiers.
    if (IsCoopProgram() && g_bCoopMultiplayer) return;
    // The partitions belong to the class, so the first to initialise them wins. A skeleton without
    // data leaves them unset for a later caller.
    if (!m_skeleton.GetData() || s_partitionLower.Initialized()) return;
    s_partitionLower.Initialize(&m_skeleton, 1, false);
    for (const char* joint : kLowerBodyJoints)
        s_partitionLower += joint;
    // The complement is taken from the finished lower set, so the joint loop has to come before
    // this.
    s_partitionUpper = ~s_partitionLower;
    s_partitionUpper.Initialize(&m_skeleton, 0, false);
    s_partitionBones = static_cast<int>(m_skeleton.GetJointCount());
}

void CAnimatedPlayer::CleanUp() {
    // The link is dropped before the base clean-up, so a virtual call made from there finds no
    // player to act on.
    m_pPlayer = nullptr;
    CSoldierObject::CleanUp();
}

void CAnimatedPlayer::BeginUpdate(float ticks) {
    CAnimObject::BeginUpdate(ticks);
    // Ticks count sixtieths of a second and the fade wants seconds: 3 ticks advance it by 0.05.
    if (IsCoopProgram() && g_bCoopMultiplayer) m_fadeManager.Update(ticks / 60.0f);
    m_prevBodyPosition = m_tmLocalToWorld.GetPos();
    m_prevBodyYaw = m_yaw;
    // Cleared after the base call, so a velocity which that call derived from the animation does
    // not reach the sub-steps.
    m_velocity = CVector3();
}

void CAnimatedPlayer::AttemptUpdate(float ticks) {
    CAnimObject::AttemptUpdate(ticks);
    if (!m_attached) {
        // Unrotated where the root motion took it; the heading comes in PostUpdate.
        m_yaw = 0.0f;
        // The position is set aside and written back because GetSlot(0) works on the whole matrix,
        // translation included.
        const CVector3 at = m_tmLocalToWorld.GetPos();
        m_tmLocalToWorld.GetSlot(0);
        m_tmLocalToWorld.SetPos(at);
    }
    // The hit-location data can be bound again after Init (BindLocationCollision), so the volume
    // is pointed at the new data when the two differ.
    if (m_localAnimVolume.GetCollisionData() != m_pLocationCollision) m_localAnimVolume.Set(m_pLocationCollision);
    // The volume's centre follows the root of this sub-step (up and forward, not sideways), and the
    // scene sorts the body by the volume's extents.
    const CVector3 root = m_prevRootPosition + (m_rootPosition - m_prevRootPosition) * StepShare(ticks);
    // With the root at height 0.9 before the frame and 1.0 after it, a sub-step with a share of
    // 0.5 puts the centre at 0.95. Its sideways offset stays 0.
    m_localAnimVolume.SetCenter(CVector3(0.0f, root.y, root.z));
    m_worldAnimVolume.TransformedCopy(m_localAnimVolume, m_tmLocalToWorld);
    CVector3 low, high;
    m_worldAnimVolume.GetExtents(low, high);
    // The broad phase gets the x and y ranges; height is not passed on.
    SetExtents(low.x, high.x, low.y, high.y);
    UpdateCollisionVolumes();
    m_onFloor = 0;
    m_constraints.Clear();

    // Without a player the body counts as not frozen, so its shadow stays on.
    const bool frozen = m_pPlayer && (m_pPlayer->m_stateFlags2 & CPlayerObject::PF2_FROZEN);
    m_shadow.m_enabled = frozen ? 0 : 1;
    CWeapon* mine = GetCurrentWeapon();
    CWeapon* players = m_pPlayer ? m_pPlayer->GetCurrentWeapon() : nullptr;
    // The body holds its own weapon objects, so the flash has to be copied from the player's
    // weapon each sub-step. Both must exist.
    if (mine && players) {
        if (!frozen) {
            mine->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, players->GetMuzzleFlashStatus());
        } else {
            mine->SetWeaponFlag(CWeapon::FLAG_MUZZLE_FLASH, false);
            if (!g_bInMultiplayerMode) mine->SetDrawEnabled(false);
        }
    }
}

// The body heading chases the player's and is written into the matrix at the end. Moving or on a
// mounted gun, it snaps to the player. Standing, it stays put until the gap passes 45 degrees,
// then turns at a fixed rate until it catches up.
void CAnimatedPlayer::PostUpdate(float ticks) {
    using namespace animated_player;
    if (m_pPlayer) {
        const float heading = m_pPlayer->GetHeading();
        const bool mounted = g_bInMultiplayerMode && (m_pPlayer->m_stateFlags & CPlayerObject::PF_ON_MOUNTED_GUN);
        if (mounted || m_flocoSpeed >= kMovingSpeed) {
            // Sent on every such update, whether or not a turn was running.
            TriggerScriptEvent(kEventTurnEnd, nullptr, false);
            m_turnAngleSpecified = 0;
            m_bodyHeading = heading;
        } else {
            const float diff = MathFunNormalizeAngleNegativePiToPi(heading - m_bodyHeading);
            const bool far = std::fabs(diff) > kQuarterPi;
            // The flag keeps a started turn going once the gap is back under 45 degrees; without
            // it the legs would stop at the limit and never line up.
            if (far || m_turnAngleSpecified) {
                if (!m_turnAngleSpecified) {
                    m_turnAngleSpecified = 1;
                    TriggerScriptEvent(kEventTurnStart, nullptr, false);
                }
                const float s = diff >= 0.0f ? 1.0f : -1.0f;
                m_bodyHeading += s * ticks * kLegTurnPerTick;
                // Takes up what exceeds the limit at once. With the heading at 1.0, the body at 0
                // and one tick, the body moves 0.039 and then 0.215, to 0.254, leaving a lag of
                // 0.746.
                if (far) m_bodyHeading += s * (std::fabs(diff) - kQuarterPi);
                // A sign change means the step went past the heading, so the body is set exactly
                // on it. Landing exactly on it gives 0 and the turn ends on a later update.
                if (MathFunNormalizeAngleNegativePiToPi(heading - m_bodyHeading) * s < 0.0f) {
                    TriggerScriptEvent(kEventTurnEnd, nullptr, false);
                    m_turnAngleSpecified = 0;
                    m_bodyHeading = heading;
                }
            }
        }
    }
    // BuildRotZ rebuilds the matrix, so the position is carried across. m_yaw is not updated: for
    // an unattached body it stays 0 and the heading lives in the matrix.
    const CVector3 at = m_tmLocalToWorld.GetPos();
    m_tmLocalToWorld.BuildRotZ(m_bodyHeading);
    m_tmLocalToWorld.SetPos(at);
}

void CAnimatedPlayer::Draw(CDrawContext& context) {
    const CViewport* viewport = context.GetViewport();
    if (m_pPlayer && viewport && viewport->m_index == m_pPlayer->m_viewportIndex) return;
    if (IsCoopProgram() && m_pPlayer) {
        if (g_bCoopFullscreen || (m_pPlayer->m_stateFlags & CPlayerObject::PF_MECH_MOUNTED)) return;
        // The viewer is the partner; without one, only the two rules above apply.
        const CPlayerObject* viewer = g_scene.GetPlayer(m_pPlayer->Index() ^ 1);
        // A viewer whose respawn timer is still running skips the distance test and sees the body
        // even from on top of it.
        if (viewer && viewer != m_pPlayer && !(viewer->m_respawnTimer > 0.0f)) {
            CVector3 mine, theirs;
            m_pPlayer->GetPosition(mine);
            viewer->GetPosition(theirs);
            // Squared lengths are compared, which saves the root: 0.03 units apart gives 0.0009
            // and hides the body, 0.06 gives 0.0036 and draws it.
            if ((mine - theirs).LengthSquared() < kTooCloseSquared) return;
        }
    }
    CSoldierObject::Draw(context);
}

// The body's volumes are an animated object's, not a soldier's.
IVolume* CAnimatedPlayer::GetLocalBoundingVolume(EVolumeType type) const {
    return CAnimObject::GetLocalBoundingVolume(type);
}

IVolume* CAnimatedPlayer::GetWorldBoundingVolume(EVolumeType type) const {
    switch (type) {
    case VOLUME_TYPE_0:
    case VOLUME_TYPE_1:
    case VOLUME_TYPE_2: return m_pWorldVolume;
    case VOLUME_TYPE_3: return CAnimObject::GetWorldBoundingVolume(type);
    default: return nullptr;
    }
}

void CAnimatedPlayer::HandleBulletCollision(CBullet* bullet, const CCollision& collision) {
    if (bullet && bullet->AsProjectile()) {
        const SClsnContact* contact = collision.GetContacts();
        CVector3 point;
        // Without a contact the effect falls back to the bullet's own position, with straight up
        // as its normal.
        if (contact)
            point = contact->m_point;
        else
            bullet->GetPosition(point);
        if (IParticleSystem* effect = CPSManager::Create(GetStringCRC("EnemyHit"), true)) {
            const CVector3 n = contact ? contact->m_normal : CVector3(0.0f, 0.0f, 1.0f);
            effect->SetTMLocalToWorld(soldier_damage::WoundMatrix(n, point));
        }
    }
    // Reached for projectiles and other bullets alike. The base handler is not called, so the hit
    // is the player's to process.
    if (m_pPlayer) m_pPlayer->HandleBulletCollision(bullet, collision);
}

bool CAnimatedPlayer::GetAimTarget(CVector3& out) const {
    // On failure `out` keeps its old value, so callers must check the result.
    if (!m_pPlayer) return false;
    CVector3 eye, forward;
    m_pPlayer->m_camera.GetPosition(eye);
    m_pPlayer->m_camera.GetForward(forward);
    if (g_bInMultiplayerMode && (m_pPlayer->m_stateFlags & CPlayerObject::PF_ON_MOUNTED_GUN)) {
        // On a gun: the heading taken at the mount, pitched as the player's view, turned by the
        // gun's yaw since.
        CMatrix heading, pitch, aim, turn;
        heading.BuildRotZ(m_pPlayer->m_heading);
        pitch.BuildRotX(-m_pPlayer->GetPitch());
        aim.Multiply(pitch, heading);
        turn.BuildRotZ(m_pPlayer->GetGunYaw());
        CMatrix turned;
        turned.Multiply(aim, turn);
        forward = turned.GetFront();
    }
    if (IsCoopProgram() && (m_pPlayer->m_stateFlags & CPlayerObject::PF_ON_MOUNTED_GUN) && !m_pPlayer->UsingAAGun())
        forward.z = -forward.z;
    // Ten units holds when the forward vector has unit length: an eye at (0, 0, 1.7) looking along
    // +y gives (0, 10, 1.7).
    out = eye + forward * 10.0f;
    return true;
}

float CAnimatedPlayer::GetValue(const char* name) {
    using namespace animated_player;
    if (!name) return 0.0f;
    // Answered before the player test, since the direction code is stored on the body itself.
    if (std::strcmp(name, "MoveType") == 0) return static_cast<float>(m_flocoDirection);
    if (!m_pPlayer) return 0.0f;
    if (strcasecmp(name, "PostureType") == 0) return m_pPlayer->IsPlayerCrouching() ? 0.0f : 1.0f;
    if (std::strcmp(name, "WeaponType") == 0) {
        const CWeapon* weapon = m_pPlayer->GetCurrentWeapon();
        // An empty hand answers 1, the same as a weapon of another kind.
        return weapon && weapon->m_weaponKind == 1 ? 0.0f : 1.0f;
    }
    if (strcasecmp(name, "TurnDir") == 0)
        return WrapOnce(m_bodyHeading) < WrapOnce(m_pPlayer->GetHeading()) ? 0.0f : 1.0f;
    // The sign is turned over before scaling: a pitch of 0.3927 gives -0.5, and anything past 45
    // degrees stays at 1 or -1.
    if (strcasecmp(name, "Pitch") == 0)
        return MathFunClamp(-m_pPlayer->GetPitch(), -kQuarterPi, kQuarterPi) * kFourOverPi;
    if (strcasecmp(name, "Yaw") == 0)
        return MathFunClamp(-m_pPlayer->GetHeading(), -kQuarterPi, kQuarterPi) * kFourOverPi;
    return 0.0f;
}

int CAnimatedPlayer::GetWeaponSlot(const CWeapon* weapon) const {
    if (!weapon) return -1;
    // Weapons are matched by name CRC and not by address, so the player's weapon finds the body's
    // own copy of it. Empty slots are passed over and the first match wins.
    for (int slot = 0; slot < kNumWeapons; ++slot)
        if (m_weapons[slot] && m_weapons[slot]->m_crc == weapon->m_crc) return slot;
    return -1;
}
