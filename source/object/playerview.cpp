// The player's view effects that scripts drive: the event and background camera shakes and the
// motion shake, field-of-view transitions and the zoom, look-at, and the look-at trigger.
#include "lib/system/mathfun.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/object/playerlook.h"
#include "source/object/playerobject.h"
#include "source/weapons/weapon.h"

#include <algorithm>
#include <cmath>

namespace player_view {

// Time steps here count ticks, while the field-of-view rates are in degrees per second.
// AdvanceFieldOfView divides by this value to bring the two together.
constexpr float kTicksPerSecond = 59.94f;
constexpr float kShakeJitter = 0.25f; // of the magnitude, per evaluation
constexpr float kNormalFov = 35.0f;   // also the widest zoom
constexpr float kFovRate = 140.0f;    // degrees per second
// Divided by 59.94 ticks per second this is about 35 degrees a tick, so a scripted zoom within the
// normal range arrives after a single one-tick step.
constexpr float kScriptZoomRate = 2100.0f;
constexpr float kZoomAxisRate = 0.5994f; // degrees per tick at full deflection
constexpr unsigned short kEventZoomAxis = 133;
constexpr unsigned short kEventLookatTrigger = 265;
constexpr float kDegreesToRadians = 0.017453294f;

// Turns NaN and both infinities into 0, so that a bad script value cannot stick in state that is
// carried from step to step.
float FiniteOr0(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

float RandomJitter(float amplitude) {
    return MathFunRandomReal(-amplitude, amplitude);
}

} // namespace player_view

// --- camera shake ---------------------------------------------------------------------------------

void CPlayerObject::CCameraShake::SetShake(float magnitude, float rampTime, float fadeOutTime,
                                           float duration) {
    // Starts a ramp from the current strength, so a new shake takes over from a running one
    // without a jump. With magnitude 2 and a ramp of 10 from rest, the target is 4, the rate is
    // 0.4 per unit of dt, and the jitter at the peak is 0.25 * 4, or 1 either way.
    magnitude = player_view::FiniteOr0(magnitude);
    rampTime = player_view::FiniteOr0(rampTime);
    fadeOutTime = player_view::FiniteOr0(fadeOutTime);
    // Written as a negated range test so that NaN fails it too and becomes 0.
    if (!(duration >= 0.0f && duration <= FOREVER)) duration = 0.0f;
    m_target = 2.0f * magnitude;
    m_fadeOutTime = std::max(fadeOutTime, 1.0f);
    // The hold is timed from the start of the ramp, not from its end, so the duration must be at
    // least as long as the ramp.
    m_duration = std::max(rampTime, duration);
    m_elapsed = 0.0f;
    // The inverse of the strength at which this ramp begins. Evaluate uses it during a falling
    // ramp to get the fraction that is left; 1 avoids dividing by zero.
    m_fadeReference = m_current > 0.0f ? 1.0f / m_current : 1.0f;
    m_rate = (m_target - m_current) / std::max(rampTime, 1.0f);
}

void CPlayerObject::CCameraShake::Update(float dt) {
    // A zero rate means the strength is holding. Only then can the duration run out, and the fade
    // is simply another ramp, down to 0 over the stored fade time.
    if (m_rate == 0.0f) {
        if (m_duration != FOREVER && m_elapsed > m_duration) {
            // The fade's own duration is forever, so it starts only once.
            SetShake(0.0f, m_fadeOutTime);
            return;
        }
    } else {
        m_current += m_rate * dt;
        // The sign of the rate tells which side of the target counts as past it. Setting the exact
        // target and a zero rate ends the ramp without overshoot.
        if ((m_rate > 0.0f && m_current >= m_target) || (m_rate < 0.0f && m_current <= m_target)) {
            m_current = m_target;
            m_rate = 0.0f;
        }
    }
    m_elapsed += dt;
}

void CPlayerObject::CCameraShake::Evaluate(float& pitch, float& yaw) const {
    const float a = m_current * player_view::kShakeJitter;
    // The jitter is added to the offsets passed in, not put in their place, so what the caller
    // already holds still counts.
    yaw += player_view::RandomJitter(a);
    pitch += player_view::RandomJitter(a);
    if (m_rate < 0.0f) {
        // While the strength falls, the whole offset is scaled as well as the new jitter. A fade
        // from 4 that has reached 2 draws up to 0.5 either way and then halves the sum, which
        // draws the view back toward its rest position.
        const float f = m_fadeReference * m_current;
        yaw *= f;
        pitch *= f;
    }
}

void CPlayerObject::DoMotionShake(float amplitude, float rampTime) {
    m_motionShakeAmplitude = player_view::FiniteOr0(amplitude);
    m_motionShakeRamp = player_view::FiniteOr0(rampTime);
    // Each call begins again from stillness; ShakeCamera then builds the value up with the
    // player's speed.
    m_motionShakeValue = 0.0f;
    if (m_motionShakeAmplitude > 0.0f)
        m_stateFlags2 |= PF2_MOTION_SHAKE;
    else
        m_stateFlags2 &= ~PF2_MOTION_SHAKE;
}

void CPlayerObject::ShakeCamera(float& pitchOffset, float& yawOffset, float dt) {
    const bool shaking = m_eventShake.IsActive() || m_backgroundShake.IsActive();
    if (shaking) {
        m_eventShake.Update(dt);
        m_backgroundShake.Update(dt);
        // The two shakes do not add up: both advance, but only the stronger is evaluated, and the
        // event shake wins a tie.
        const CCameraShake& stronger =
            m_eventShake.m_current >= m_backgroundShake.m_current ? m_eventShake : m_backgroundShake;
        stronger.Evaluate(pitchOffset, yawOffset);
    }
    const bool motion = (m_stateFlags2 & PF2_MOTION_SHAKE) != 0;
    if (motion) {
        const float run = PHYS_RUNSPEED * (g_bInMultiplayerMode ? MP_SPEED_SCALE : 1.0f);
        // The share grows with the square of the speed: half the run speed gives a quarter of the
        // amplitude, and anything at or above run speed gives all of it.
        const float share = std::min(m_worldVelocity.LengthSquared() / (run * run), 1.0f);
        const float amplitude = m_motionShakeAmplitude;
        const float target = share * amplitude;
        float& value = m_motionShakeValue;
        if (m_motionShakeRamp > 0.0f) {
            // Toward the target, never past it.
            const float step = amplitude / m_motionShakeRamp;
            value = value > target ? std::max(value - step, target) : std::min(value + step, target);
        } else {
            value = target;
        }
        // DoMotionShake sets the flag only for an amplitude above 0, which keeps these bounds in
        // order.
        value = std::clamp(value, 0.0f, amplitude);
        pitchOffset += player_view::RandomJitter(value * player_view::kShakeJitter);
        yawOffset += player_view::RandomJitter(value * player_view::kShakeJitter);
    }
    // With no shake left, the offsets are cleared so that the last jitter does not stay in the
    // view.
    if (!shaking && !motion) pitchOffset = yawOffset = 0.0f;
}

// --- field of view --------------------------------------------------------------------------------

void CPlayerObject::TransitionFOV(float target, float rate) {
    if (!std::isfinite(target) || !std::isfinite(rate)) return;
    if (m_fieldOfView == target) return;
    m_fovTarget = target;
    // Callers may give a rate of either sign. The stored sign is the direction, which
    // AdvanceFieldOfView needs to tell when the target has been passed.
    rate = std::fabs(rate);
    m_fovRate = target > m_fieldOfView ? rate : -rate;
}

float CPlayerObject::ZoomFloor() const {
    if (!(m_stateFlags & PF_ON_MOUNTED_GUN) || !(m_mountedMagnification != 0.0f))
        return player_look::SCOPE_ZOOM_FLOOR;
    // A magnification of 0 or less would give no floor (or a negative one): it counts as 1.
    const float magnification = m_mountedMagnification > 1.0f ? m_mountedMagnification : 1.0f;
    // The floor is the narrowest view allowed. A magnification of 5 gives 35 / 5 = 7 degrees,
    // unless the scope's floor is higher.
    return std::clamp(player_view::kNormalFov / magnification, player_look::SCOPE_ZOOM_FLOOR,
                      player_view::kNormalFov);
}

void CPlayerObject::SetZoom(float fov) {
    const float floor = ZoomFloor();
    // A value of 0, or one that is not finite, keeps the present zoom, and the call then only
    // moves the view back to it.
    if (fov != 0.0f && std::isfinite(fov)) m_zoom = std::clamp(fov, floor, player_view::kNormalFov);
    TransitionFOV(m_zoom, player_view::kScriptZoomRate);
}

void CPlayerObject::AdvanceFieldOfView(float dt) {
    const float r = m_fovRate;
    if (r == 0.0f) return;
    m_fieldOfView += r * dt / player_view::kTicksPerSecond;
    // At 140 degrees per second a step of one tick covers about 2.34 degrees, so going from 35 to
    // 30 takes three steps, the last cut short at 30. Landing exactly on the target matters:
    // TransitionFOV and the end of the warp effect compare with ==.
    if ((r > 0.0f && m_fieldOfView >= m_fovTarget) || (r <= 0.0f && m_fieldOfView <= m_fovTarget)) {
        m_fieldOfView = m_fovTarget;
        m_fovRate = 0.0f;
    }
}

void CPlayerObject::UpdateFieldOfViewTarget(float dt) {
    // Scope and binoculars come before the co-op rule, so their zoom works the same way in both
    // modes.
    if (!(m_stateFlags & (PF_SCOPED | PF_BINOCULARS)) && IsCoopPlay()) {
        CoopFieldOfViewTarget();
        return;
    }
    if (!(m_stateFlags & (PF_SCOPED | PF_BINOCULARS))) {
        const CWeapon* weapon = CurrentHandWeapon();
        // Reloading is tested ahead of aiming, so a reload widens the view even while the aim mode
        // is on. The script's override counts only when the player is neither reloading nor
        // aiming.
        if (weapon && weapon->IsReloading()) {
            TransitionFOV(player_view::kNormalFov, player_view::kFovRate);
        } else if (!(m_stateFlags & PF_AIM_MODE)) {
            if (!m_fovOverride) TransitionFOV(player_view::kNormalFov, player_view::kFovRate);
        } else if (m_pCurrentWeapon && CurrentAimType() == 2) {
            TransitionFOV(m_pCurrentWeapon->m_aimFov, player_view::kFovRate);
        } else {
            TransitionFOV(player_view::kNormalFov, player_view::kFovRate);
        }
        return;
    }
    const float z = static_cast<float>(g_inputMgr.GetValue(static_cast<unsigned char>(Index()),
                                                           player_view::kEventZoomAxis)) /
                    127.0f;
    const float floor = ZoomFloor();
    // A positive axis value widens the view and a negative one narrows it. The result is kept in
    // m_zoom, so the view stays there once the axis returns to rest.
    if (z != 0.0f)
        m_zoom = std::clamp(m_zoom + z * dt * player_view::kZoomAxisRate, floor, player_view::kNormalFov);
    TransitionFOV(m_zoom, player_view::kFovRate);
}

// The co-op view: 40 degrees wherever `shooter` has 35, a scope's own view while aiming, and when
// not aiming the warp view (wider as the partner nears the warp distance); a warp effect eases back
// to 40 and ends there. The script's field-of-view override is not consulted: the view returns to
// its target every frame.
void CPlayerObject::CoopFieldOfViewTarget() {
    const CWeapon* weapon = CurrentHandWeapon();
    if (weapon && weapon->IsReloading()) {
        TransitionFOV(COOP_FOV, WARP_FOV_RATE);
    } else if (m_stateFlags & PF_AIM_MODE) {
        if (m_pCurrentWeapon && CurrentAimType() == 2)
            TransitionFOV(m_pCurrentWeapon->m_aimFov, player_view::kFovRate);
        else
            TransitionFOV(COOP_FOV, WARP_FOV_RATE);
    } else if (m_warpEffect) {
        // Tested before the transition, so the effect ends on the first call that finds the view
        // already at its target. Reloading and aiming are handled earlier and leave the effect
        // pending.
        if (m_fieldOfView == COOP_FOV) m_warpEffect = 0;
        TransitionFOV(COOP_FOV, WARP_FOV_RATE);
    } else {
        TransitionFOV(m_warpFOV > COOP_FOV ? m_warpFOV : COOP_FOV, WARP_FOV_RATE);
    }
}

// --- look-at --------------------------------------------------------------------------------------

void CPlayerObject::LookAtTarget::Enable(ISceneNode* node, float time) {
    if (!node) {
        Disable();
        return;
    }
    m_node = node;
    // Reading the position now gives UpdatePlayer a point to fall back on if the node can no
    // longer be reached.
    node->GetPosition(m_point);
    m_remaining = player_view::FiniteOr0(time);
    m_active = true;
}

void CPlayerObject::LookAtTarget::Enable(const CVector3& point, float time) {
    // Dropping the node keeps UpdatePlayer from overwriting the fixed point with a node's
    // position.
    m_node = nullptr;
    m_point = point;
    m_remaining = player_view::FiniteOr0(time);
    m_active = true;
}

void CPlayerObject::LookAtTarget::Disable() {
    m_active = false;
    m_node = nullptr;
}

void CPlayerObject::LookAtTarget::UpdatePlayer(const CMatrix& base, float& yaw, float& pitch, float dt) {
    if (!m_active || !(m_remaining > 0.0f) || !(dt > 0.0f)) return;
    // Each step turns by dt / t of the error that remains. With 4 units left and steps of 1 the
    // fractions are 1/4, 1/3, 1/2 and 1, an even turn that ends on a still target just as the time
    // runs out. Taking the larger value keeps the fraction from exceeding 1 in the last step.
    const float t = std::max(m_remaining, dt);
    m_remaining -= dt;

    // The view: pitched about its own x, turned about z, then placed by the base.
    CMatrix pitched, turned, view;
    pitched.BuildRotX(-pitch);
    turned.BuildRotZ(yaw);
    view.Multiply(pitched, turned);
    view.Multiply(view, base);

    if (ISceneNode* node = m_node.Get()) node->GetPosition(m_point);
    CMatrix inverse;
    inverse.FastInverse(view);
    CVector3 d = inverse.TransformPoint(m_point);
    const float length = d.Length();
    if (!(length > 0.0f)) return; // the target sits in the eye: nowhere to turn
    d *= 1.0f / length;
    // In view space y points ahead, x to the side and z up, so both errors are 0 when the target
    // is dead ahead. A target at (1, 1, 0) is 45 degrees off in yaw and level in pitch.
    const float yawError = std::atan2(d.x, d.y);
    const float pitchError = std::asin(std::clamp(d.z, -1.0f, 1.0f));
    yaw -= yawError * dt / t;
    pitch -= pitchError * dt / t;
}

// --- look-at trigger ------------------------------------------------------------------------------

void CPlayerObject::HandleLookatTrigger(BSObject* trigger, float angleDegrees, float distance) {
    if (!trigger) {
        m_pLookatTrigger = nullptr;
        m_lookatTriggerId = -1;
        m_lookatTriggerAngle = m_lookatTriggerDistance = 0.0f;
        return;
    }
    m_pLookatTrigger = trigger;
    // The id is kept beside the pointer so that TestLookatTrigger can tell whether the record
    // still belongs to the same object.
    m_lookatTriggerId = trigger->m_iUniqueID;
    // Stored in radians because the test compares it with the result of acos.
    m_lookatTriggerAngle = player_view::FiniteOr0(angleDegrees) * player_view::kDegreesToRadians;
    m_lookatTriggerDistance = player_view::FiniteOr0(distance);
}

void CPlayerObject::TestLookatTrigger() {
    BSObject* trigger = m_pLookatTrigger;
    if (!trigger) return;
    // The check for -1 stands on its own because the stored id could be -1 as well, and the two
    // would then match.
    if (trigger->m_iUniqueID == -1 || trigger->m_iUniqueID != m_lookatTriggerId) {
        // Its script object is gone (or its record serves another object now).
        HandleLookatTrigger(nullptr, 0.0f, 0.0f);
        return;
    }
    CVector3 origin, forward;
    if (const TriggerObject* placed = trigger->m_pTriggerObject) {
        placed->GetPosition(origin);
        CMatrix m;
        placed->GetMatrix(m);
        forward = m.GetFront();
    } else if (ISceneNode* node = trigger->SceneNode()) {
        node->GetPosition(origin);
        node->GetForward(forward);
    } else {
        return;
    }
    const float forwardLength = forward.Length();
    if (forwardLength > 0.0f) forward *= 1.0f / forwardLength;
    // The player has to look at a point in front of the trigger, not at the trigger itself, unless
    // the distance is 0 or the forward vector has no length.
    const CVector3 point = origin + forward * m_lookatTriggerDistance;

    CVector3 to = point - m_tmLocalToWorld.GetPos();
    CVector3 facing = m_tmLocalToWorld.GetFront();
    const float toLength = to.Length();
    const float facingLength = facing.Length();
    if (!(toLength > 0.0f) || !(facingLength > 0.0f)) return;
    // Dividing by both lengths gives the cosine without normalizing either vector. The clamp
    // absorbs rounding beyond 1, for which acos would return NaN.
    const float cosine = std::clamp(to.Dot(facing) / (toLength * facingLength), -1.0f, 1.0f);
    // The angle is measured from the player's facing to either side, so 10 degrees accepts a cone
    // 20 degrees wide. The event is sent on each call that finds the point inside it, and an angle
    // of 0 never matches.
    if (std::acos(cosine) < m_lookatTriggerAngle)
        BSObjectTriggerEvent(trigger, player_view::kEventLookatTrigger, nullptr, GetScriptObject(), false);
}
