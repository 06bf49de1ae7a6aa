// The player's look and aim controls: look-stick rates, aim mode, leaning and peeking, recoil, the
// pitch limits and the view matrix.
#include "source/object/playerlook.h"

#include "lib/system/mathfun.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/system/program.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>

// Turns one player's stick input and profile settings into view motion. ReadLookSettings fills the
// turn multiplier, the inversion sign and the alternative pitch axis that the later steps read.
// UpdateAimMode decides the aim flag, and UpdateLookRates picks ordinary or aim rates by it.
// AttemptUpdateFacing integrates those rates into heading and pitch, pays out the recoil queued by
// AddRecoil and rebuilds the camera matrix. Aim mode, leaning and scoping communicate through the
// bits of m_stateFlags, and m_leanAnchor ties the start of aiming to the lean measured from it.
float TurnRateToTurnRateMultiplier(float turnRate) {
    // The input is not limited here, so ReadLookSettings clamps the profile value first. A setting
    // of 0.25 gives 0.75, and 0.75 gives 1.75.
    if (turnRate < 0.5f) return turnRate + 0.5f;
    return 1.0f + 3.0f * (turnRate - 0.5f);
}

namespace player_look {

// Returns the event that drives pitch in aim mode, or 0 for the ordinary pitch axis.
// Configurations below 3 are decided by number alone; from 3 on the button codes decide, and a
// non-null array must hold at least four of them.
int AlternativePitchAxis(int configuration, const short* codes) {
    if (configuration < 3) return configuration == 1 ? EVENT_ALT_PITCH_A : 0;
    if (!codes) return 0;
    const short first = codes[0];
    const short fourth = codes[3];
    // The fourth code can cancel the choice made by the first: 18 with 17 gives 0, while 18 with
    // any other fourth code gives EVENT_ALT_PITCH_A.
    if (first == 18) return fourth == 17 ? 0 : EVENT_ALT_PITCH_A;
    if (first == 16) return fourth == 15 ? 0 : EVENT_ALT_PITCH_B;
    return 0;
}

// The threshold depends on the current state, so entering and staying in aim mode can need
// different trigger values. The comparison is strict: a trigger exactly at the threshold does not
// hold.
bool AimTriggerHolds(bool wasOn, int trigger) {
    return trigger > (wasOn ? AIM_STAYS_ON_ABOVE : AIM_ON_ABOVE);
}

// Linear in the field of view: the result is `slowest` at SCOPE_ZOOM_FLOOR and moves toward
// SCOPE_FASTEST as the view widens. The result itself is not clamped. The negated comparison also
// sends a NaN floor to `slowest`.
float ScopedTurnScale(float fov, float zoomFloor, float slowest) {
    // A floor at the widest view would divide by 0: the scope then has one speed, the slowest.
    if (!(zoomFloor < SCOPE_WIDEST)) return slowest;
    return (fov - SCOPE_ZOOM_FLOOR) / (SCOPE_WIDEST - zoomFloor) * (SCOPE_FASTEST - slowest) + slowest;
}

// `spinPush` belongs to the caller and must survive between frames. The multiplier scales the spin
// threshold and the yaw clamp, not the raw stick rate; pitch is neither multiplied by it nor
// clamped.
SLookRates NormalLookRates(int turn, int pitch, float inversion, float multiplier, float dt, float& spinPush) {
    SLookRates r;
    r.pitch = inversion * static_cast<float>(pitch) / 127.0f * PHYS_TURNSPEED * PHYS_UPDOWN_PERCENT;
    r.yaw = -static_cast<float>(turn) / 127.0f * PHYS_TURNSPEED;
    if (std::fabs(static_cast<float>(turn)) >= SPIN_THRESHOLD * multiplier) {
        // The push grows for as long as the stick stays past the threshold: half a second of
        // holding adds SPIN_PUSH * 0.5. It has no cap of its own, so the clamp below is what
        // bounds the yaw rate.
        spinPush += SPIN_PUSH * dt;
        r.yaw += turn > 0 ? -spinPush : spinPush;
    } else {
        spinPush = 0.0f;
    }
    r.yaw = std::clamp(r.yaw, MIN_ANG_VEL_Z * multiplier, MAX_ANG_VEL_Z * multiplier);
    return r;
}

} // namespace player_look

using namespace player_look;

namespace player_look_detail {

float AxisValue(const CPlayerObject& player, unsigned short event) {
    return static_cast<float>(g_inputMgr.GetValue(static_cast<unsigned char>(player.Index()), event));
}

// A profile value from a card or a stored settings block: out-of-range and NaN values are pulled in.
float ClampUnit(float v) {
    // The negated test catches NaN, for which every ordered comparison is false. Written as `v <
    // 0.0f` it would let NaN through to the return.
    if (!(v >= 0.0f)) return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace player_look_detail

// --- per frame, from BeginUpdate ------------------------------------------------------------------

void CPlayerObject::ReadLookSettings() {
    // Without a profile the setting counts as 0.5, which gives a multiplier of 1, and in
    // multiplayer or co-op the look is then not inverted.
    const SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(Index()));
    m_turnRateMultiplier = TurnRateToTurnRateMultiplier(
        profile ? player_look_detail::ClampUnit(profile->controllerOptions.turnSpeed) : 0.5f);
    if (!g_bInMultiplayerMode && !g_bCoopMultiplayer)
        m_lookInversion = g_inputMgr.GetInvertedLook() ? -1.0f : 1.0f;
    else
        m_lookInversion = (profile && profile->controllerOptions.invertY) ? -1.0f : 1.0f;

    const int configuration = g_GameSettings.Get_PlayerControllerSetting(Index());
    short codes[LAYOUT_CODES] = {};
    // Configuration 3 is layout 0 here. The array starts zeroed, so an entry left unwritten
    // matches none of the codes tested by AlternativePitchAxis.
    if (configuration >= 3) g_GameSettings.GetControllerButtons(Index(), configuration - 3, codes, LAYOUT_CODES);
    m_altPitchAxis = AlternativePitchAxis(configuration, codes);
}

const CWeapon* CPlayerObject::CurrentHandWeapon() const {
    return m_pCurrentWeapon ? m_pCurrentWeapon->m_pWeapon : nullptr;
}

// Type 0 means the weapon cannot aim, 2 uses the weapon's own turn scale and 3 scopes. The weapon
// test comes before the cheat, so empty hands stay at 0 even with the cheat on.
int CPlayerObject::CurrentAimType() const {
    if (!m_pCurrentWeapon) return 0;
    if (g_cheats.IsOn(CHEAT_ALL_WEAPONS_SCOPED)) return 3;
    return m_pCurrentWeapon->m_aimType;
}

bool CPlayerObject::ReloadingWithRoundsCarried() const {
    const CWeapon* weapon = CurrentHandWeapon();
    return weapon && weapon->IsReloading() && weapon->GetCarried() > 0;
}

void CPlayerObject::UpdateAimMode(bool onGround) {
    // The old state is saved before anything changes it; it picks the trigger threshold, counts as
    // footing and marks the moment of entry below.
    const bool wasOn = (m_stateFlags & PF_AIM_MODE) != 0;
    if (wasOn)
        m_stateFlags |= PF_AIM_MODE_PREVIOUS;
    else
        m_stateFlags &= ~PF_AIM_MODE_PREVIOUS;

    if (ReloadingWithRoundsCarried()) m_stateFlags &= ~PF_SCOPED;

    const bool onMountedGun = (m_stateFlags & PF_ON_MOUNTED_GUN) != 0;
    // PF2_AIM_BLOCKED stops only the hand weapon from aiming; a mounted gun passes the test below
    // without it.
    const bool weaponAims = CurrentAimType() != 0 && !(m_stateFlags2 & PF2_AIM_BLOCKED);
    // Being in aim mode already counts as footing, so losing the ground does not end it while the
    // trigger holds.
    const bool footing = onGround || (m_stateFlags & (PF_GROUNDED | PF_ATTACHED)) || wasOn;
    bool on = (weaponAims || onMountedGun) && footing &&
              AimTriggerHolds(wasOn, g_inputMgr.GetValue(static_cast<unsigned char>(Index()), EVENT_AIM));

    // The order of these overrides matters: binoculars come last and force aim mode on even while
    // mounting or with input disabled.
    if (m_stateFlags & PF_MOUNTING) on = false;
    if (!(m_stateFlags2 & PF2_INPUT_ENABLED)) on = false;
    if (m_stateFlags & PF_BINOCULARS) on = true;

    // Leaving aim mode in mid-lean puts the player back at the anchor, since otherwise the
    // sideways offset would remain as a real change of position.
    if (!on && (m_stateFlags & PF_LEANING)) {
        m_tmLocalToWorld.SetPos(m_leanAnchor);
        m_stateFlags &= ~PF_LEANING;
    }
    if (on) {
        m_stateFlags |= PF_AIM_MODE;
        // Entering aim mode: riders get aim assist, others have it off.
        if (!wasOn) {
            m_leanAnchor = m_tmLocalToWorld.GetPos();
            // `shooter_coop` never tracks a target for the rider.
            if ((m_stateFlags & PF_ATTACHED) && !IsCoopProgram())
                m_aimAdjust.Enable(m_camera);
            else
                m_aimAdjust.Disable();
        }
    } else {
        m_stateFlags &= ~PF_AIM_MODE;
        m_aimAdjust.Disable();
    }
}

void CPlayerObject::UpdateLookRates(float dt) {
    // A running look-at owns the view.
    if (!(m_stateFlags2 & PF2_INPUT_ENABLED) || m_lookAt.IsActive()) {
        // AttemptUpdateFacing keeps integrating these rates, so stale values would go on turning
        // the view.
        m_pitchRate = m_yawRate = 0.0f;
        m_spinPush = 0.0f;
        return;
    }
    const float turn = player_look_detail::AxisValue(*this, EVENT_TURN);
    if (!(m_stateFlags & PF_AIM_MODE)) {
        const SLookRates r = NormalLookRates(static_cast<int>(turn),
                                             g_inputMgr.GetValue(static_cast<unsigned char>(Index()), EVENT_PITCH),
                                             m_lookInversion, m_turnRateMultiplier, dt, m_spinPush);
        m_pitchRate = r.pitch;
        m_yawRate = r.yaw;
        return;
    }

    // Aim mode: no spin push and no clamp; the zoom slows both rates.
    m_spinPush = 0.0f;
    // The alternative axis pitches at the full turn speed, whereas the ordinary one is also scaled
    // by PHYS_UPDOWN_PERCENT.
    if (m_altPitchAxis != 0)
        m_pitchRate = m_lookInversion * player_look_detail::AxisValue(*this, static_cast<unsigned short>(m_altPitchAxis)) /
                      127.0f * PHYS_TURNSPEED;
    else
        m_pitchRate = m_lookInversion * player_look_detail::AxisValue(*this, EVENT_PITCH) / 127.0f * PHYS_TURNSPEED *
                      PHYS_UPDOWN_PERCENT;
    m_yawRate = -turn / 127.0f * PHYS_TURNSPEED;

    // With neither a hand weapon nor a mounted gun, as can happen with binoculars, the rates stay
    // unscaled.
    if (m_pCurrentWeapon || (m_stateFlags & PF_ON_MOUNTED_GUN)) {
        const float k = AimTurnScale();
        m_pitchRate *= k;
        m_yawRate *= k;
    }
}

float CPlayerObject::AimTurnScale() const {
    float k = 1.0f;
    if (m_stateFlags & PF_SCOPED) {
        // `slowest` is the scale at the zoom floor. For a mounted gun of magnification 4 it
        // becomes SCOPE_FASTEST / 4, raised to SCOPE_SLOWEST if that is larger.
        float slowest = g_bInMultiplayerMode ? SCOPE_SLOWEST_MULTIPLAYER : SCOPE_SLOWEST;
        // A gun's scope turns slower the more it magnifies (a magnification below 1 counts as 1).
        if ((m_stateFlags & PF_ON_MOUNTED_GUN) && m_mountedMagnification != 0.0f)
            slowest = std::clamp(SCOPE_FASTEST / std::max(m_mountedMagnification, 1.0f), SCOPE_SLOWEST, SCOPE_FASTEST);
        k = ScopedTurnScale(m_fieldOfView, ZoomFloor(), slowest);
    } else if (m_pCurrentWeapon && CurrentAimType() == 2) {
        k = m_pCurrentWeapon->m_aimTurnScale;
    }
    // Doubles whichever scale was chosen above, including the plain 1.
    if (m_stateFlags2 & PF2_SUPER_AIM_MODE) k *= 2.0f;
    return k;
}

void CPlayerObject::AimModeMovement() {
    const bool attached = (m_stateFlags & PF_ATTACHED) != 0;
    if (!(m_stateFlags & PF_LAUNCHED) && !attached) {
        // Cleared before the call because PeekLeftRight can return early without writing a
        // velocity; the player then stands still.
        m_localVelocity.x = m_localVelocity.y = 0.0f;
        PeekLeftRight();
    } else {
        if (!(m_stateFlags & PF_LAUNCHED)) m_localVelocity.x = m_localVelocity.y = 0.0f;
        // The anchor follows a rider or a launched player, so that a later lean starts from the
        // current place and not from where aiming began.
        m_leanAnchor = m_tmLocalToWorld.GetPos();
    }
    // This runs after the branch above, so on the call that ends a launch the player is still
    // treated as launched, and peeking starts with the next call.
    if (m_stateFlags & (PF_GROUNDED | PF_LEANING)) {
        m_stateFlags &= ~PF_LAUNCHED;
        m_localVelocity.z = 0.0f;
    }
}

// Leans by steering: it aims for a point beside the anchor, offset along the right axis by the
// stick value, and writes a local velocity toward it.
void CPlayerObject::PeekLeftRight() {
    if (m_stateFlags & PF_BINOCULARS) return;
    const float l = player_look_detail::AxisValue(*this, EVENT_LEAN) / 127.0f;
    m_stateFlags &= ~PF_PEEK_STARTED;
    if (std::fabs(l) <= STICK_DEAD_ZONE) {
        if (m_stateFlags & PF_LEANING) {
            // The stick let go: the view snaps back to where the lean began.
            m_tmLocalToWorld.SetPos(m_leanAnchor);
            m_stateFlags &= ~PF_LEANING;
        }
    } else {
        if (!(m_stateFlags & PF_LEANING)) {
            // A lean can only begin on the ground, but one already under way continues without
            // this test.
            if (!(m_stateFlags & PF_GROUNDED)) return;
            m_stateFlags |= PF_PEEK_STARTED;
        }
        m_stateFlags |= PF_LEANING;
    }
    const CVector3 position = m_tmLocalToWorld.GetPos();
    const CVector3 target = m_leanAnchor + m_tmLocalToWorld.GetRight() * l;
    // Height is left out, so a lean moves the player only horizontally.
    CVector3 d(target.x - position.x, target.y - position.y, 0.0f);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Far away the step has the fixed length LEAN_STEP: an offset of (3, 4) has length 5 and
    // becomes (0.6, 0.8) * LEAN_STEP. Close by it shrinks with the distance, which settles the
    // motion and avoids dividing by a zero length.
    if (length <= LEAN_NEAR)
        d = d * LEAN_STEP;
    else
        d = d * (LEAN_STEP / length);
    // The offset is in world space while m_localVelocity is in the player's own frame, hence the
    // inverse.
    CMatrix inverse;
    inverse.FastInverse(m_tmLocalToWorld);
    const CVector3 local = inverse.TransformVector(d);
    m_localVelocity.x = local.x;
    m_localVelocity.y = local.y;
}

// The rate is proportional to the remaining height error. A stick inside the dead zone aims for
// height 0, and a full 1 for STANDING_EYE_HEIGHT.
void CPlayerObject::PeekUp(float h) {
    if (std::fabs(h) < STICK_DEAD_ZONE) h = 0.0f;
    m_eyeHeightRate = (h * STANDING_EYE_HEIGHT - m_eyeHeight) * EYE_SERVO_GAIN;
}

void CPlayerObject::DuckDown(float d) {
    if (!(m_stateFlags2 & PF2_CAN_CROUCH)) return;
    if (std::fabs(d) < STICK_DEAD_ZONE) d = 0.0f;
    // The stick lowers the target from standing: 0.25 aims for three quarters of
    // STANDING_EYE_HEIGHT.
    m_eyeHeightRate = ((1.0f - d) * STANDING_EYE_HEIGHT - m_eyeHeight) * EYE_SERVO_GAIN;
}

void CPlayerObject::UpdateEyeHeightServo(float dt, bool onGround) {
    if ((m_stateFlags & PF_HEIGHT_TRANSITION) || !(m_stateFlags2 & PF2_INPUT_ENABLED)) return;
    // The peek axis counts only in aim mode without an alternative pitch axis. Otherwise it reads
    // as 0 and the servo returns the eye to its resting height.
    const bool aiming = (m_stateFlags & PF_AIM_MODE) && m_altPitchAxis == 0;
    const float axis = aiming ? player_look_detail::AxisValue(*this, EVENT_PEEK) / 127.0f : 0.0f;
    if (m_stateFlags & PF_CROUCHED)
        PeekUp(-axis);
    else if (m_stateFlags2 & PF2_CAN_CROUCH)
        DuckDown(onGround ? axis : 0.0f);
    else
        return;
    // PeekUp and DuckDown leave a step for this call, not a rate. It is limited first and then
    // divided by dt, so a step of 0.01 at dt 0.02 becomes a rate of 0.5. A zero dt gives 0 instead
    // of a division by zero.
    const float rate = std::clamp(m_eyeHeightRate, -EYE_SERVO_STEP, EYE_SERVO_STEP);
    m_eyeHeightRate = dt > 0.0f ? rate / dt : 0.0f;
}

// --- the player's view ----------------------------------------------------------------------------

void CPlayerObject::AttemptUpdateFacing(float dt) {
    // On a mounted gun TurnMountedGun does the look-at, shake and turning, so only the move path
    // and the view matrix are updated here.
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN)) {
        // The look-at turns the view from the eye; in multiplayer the cross-hair names its target.
        CMatrix eye;
        eye.GetSlot(0);
        eye.SetPos(m_tmLocalToWorld.GetPos() + m_cameraOffset);
        m_lookAt.UpdatePlayer(eye, m_heading, m_pitch, dt);
        if (g_bInMultiplayerMode) {
            m_targetFind.DetectTargets(m_tmLocalToWorld);
            m_targetFind.ChooseTarget();
            m_targetFind.ClearTargets();
        }
        ShakeCamera(m_shakePitch, m_shakeYaw, dt);
        constexpr float kPi = 3.14159265f;
        m_heading += m_yawRate * dt;
        // Brings the heading back into -pi to pi: 3.2 becomes about -3.083.
        if (WrapsHeading() && (m_heading > kPi || m_heading < -kPi))
            m_heading = std::remainder(m_heading, 2.0f * kPi);
        m_pitch += m_pitchRate * dt;
        // Recovery has to follow the stick's pitch change, which it compares with the pitch saved
        // by the last ApplyRecoilKick, and precede the new kick, which would otherwise be partly
        // recovered at once.
        RecoverFromRecoil(dt);
        ClampPitch();
        ApplyRecoilKick(dt);
    }
    UpdateMovePath(dt);
    RebuildViewMatrix();
}

bool CPlayerObject::WrapsHeading() const {
    if (!IsCoopProgram()) return true;
    if (!g_bCoopMultiplayer) return false;
    // A rider beside a partner on the vehicle's gun keeps the yaw the vehicle gun's rule clamps.
    const CPlayerObject* partner = g_scene.GetPlayer(Index() ^ 1);
    const bool partnerOnVehicleGun = partner && partner != this && (partner->m_stateFlags & PF_MECH_MOUNTED);
    return !(partnerOnVehicleGun && !(m_stateFlags & PF_MECH_MOUNTED) && (m_stateFlags & PF_ATTACHED));
}

void CPlayerObject::ClampPitch() {
    if (!m_unhingedPitch) m_pitch = std::clamp(m_pitch, -PITCH_LIMIT, PITCH_LIMIT);
}

// m_accumulatedKick is zero or negative and holds the climb still to be undone. With -0.10 stored,
// a player's own pull of 0.04 leaves -0.06; a recovery of 0.02 then leaves -0.04 and adds 0.02 to
// the pitch.
void CPlayerObject::RecoverFromRecoil(float dt) {
    if (!(m_accumulatedKick < 0.0f)) return;
    // A view the player pulled back down himself needs that much less recovery.
    if (m_pitch > m_previousPitch) m_accumulatedKick += m_pitch - m_previousPitch;
    // The recovery speed comes from the hand weapon, so without one the remaining climb is dropped
    // and the pitch stays where it is.
    if (!m_pCurrentWeapon || m_accumulatedKick >= 0.0f) {
        m_accumulatedKick = 0.0f;
        return;
    }
    const float r = m_pCurrentWeapon->m_recoilRecovery * dt * RECOVERY_SCALE;
    // The smaller of the two values is taken, so recovery stops exactly at zero.
    const float step = (-m_accumulatedKick < r) ? -m_accumulatedKick : r;
    m_accumulatedKick += step;
    m_pitch += step;
}

void CPlayerObject::ApplyRecoilKick(float dt) {
    const float before = m_pitch;
    // A pending kick of 3 at dt 0.02 moves the pitch by 0.06 and leaves 2.94. The upper bound
    // keeps a long frame from spending more than is pending, and the inner max keeps the clamp's
    // bounds in order for a negative value.
    const float kick = std::clamp(m_pendingKick * dt, 0.0f, std::max(m_pendingKick, 0.0f));
    m_pitch -= kick;
    if (m_pendingSpread != 0.0f) {
        // Spread is spent all at once: 0.2 turns the heading by a random amount between -0.1 and
        // 0.1.
        m_heading += MathFunRandomRealSigned(-0.5f * m_pendingSpread, 0.5f * m_pendingSpread);
        m_pendingSpread = 0.0f;
    }
    // Clamping before the climb is measured means that a kick stopped by the pitch limit adds no
    // recovery for movement that never happened.
    ClampPitch();
    // Each call takes only a fraction, so the remainder would shrink without ending; below
    // KICK_EPSILON it is dropped.
    if (std::fabs(m_pendingKick) < KICK_EPSILON) m_pendingKick = 0.0f;
    m_previousPitch = m_pitch;
    m_pendingKick = std::max(0.0f, m_pendingKick - kick);
    m_accumulatedKick += m_pitch - before;
}

// Only queues the recoil, so several shots before the next facing update add up. ApplyRecoilKick
// then spends the vertical part gradually.
void CPlayerObject::AddRecoil(float vertical, float horizontal) {
    m_pendingKick += vertical;
    m_pendingSpread += horizontal;
}

void CPlayerObject::RebuildViewMatrix() {
    // A rider with input disabled gets a view without the stored pitch, but the shake still
    // applies; m_pitch itself is kept.
    const bool pitchLeftOut = (m_stateFlags & PF_ATTACHED) && !(m_stateFlags2 & PF2_INPUT_ENABLED);
    // The eye sits at the camera offset and turns about its own right axis.
    m_tmCameraOffset.BuildRotX(-((pitchLeftOut ? 0.0f : m_pitch) + m_shakePitch));
    m_tmCameraOffset.SetPos(m_cameraOffset);
}

void CPlayerObject::UpdateScopedFlag() {
    // The flag is worked out afresh on each call, so a change of weapon, the end of aiming or a
    // reload drops it without separate handling. The reload test affects only the hand weapon, not
    // a mounted gun.
    m_stateFlags &= ~PF_SCOPED;
    if (!(m_stateFlags & PF_AIM_MODE)) return;
    if (m_pCurrentWeapon && CurrentHandWeapon() && CurrentAimType() == 3 && !ReloadingWithRoundsCarried())
        m_stateFlags |= PF_SCOPED;
    // A gun with a scope (its magnification set) scopes while aiming.
    if ((m_stateFlags & PF_ON_MOUNTED_GUN) && m_mountedMagnification != 0.0f) m_stateFlags |= PF_SCOPED;
}
