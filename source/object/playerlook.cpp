// The turn-rate multiplier of the player's look controls, and the player's view as far as it is
// built: heading and pitch turned by this frame's rates, the view matrix, the eye-height servo.
#include "source/object/playerlook.h"

#include "source/object/playerobject.h"

#include <algorithm>

float TurnRateToTurnRateMultiplier(float turnRate) {
    if (turnRate < 0.5f) return turnRate + 0.5f;
    return 1.0f + 3.0f * (turnRate - 0.5f);
}

// --- the player's view ----------------------------------------------------------------------------

void CPlayerObject::AttemptUpdateFacing(float dt) {
    m_heading += m_yawRate * dt;
    constexpr float kPi = 3.14159265f;
    while (m_heading > kPi)
        m_heading -= 2.0f * kPi;
    while (m_heading < -kPi)
        m_heading += 2.0f * kPi;
    m_pitch = std::clamp(m_pitch + m_pitchRate * dt, -1.45f, 1.45f);
    RebuildViewMatrix();
}

void CPlayerObject::RebuildViewMatrix() {
    const bool pitchLeftOut = (m_stateFlags & PF_ATTACHED) && !(m_stateFlags2 & PF2_INPUT_ENABLED);
    // The eye sits at the camera offset and turns about its own right axis.
    m_tmCameraOffset.BuildRotX(-((pitchLeftOut ? 0.0f : m_pitch) + m_shakePitch));
    m_tmCameraOffset.SetPos(m_cameraOffset);
}

void CPlayerObject::UpdateEyeHeightServo(float dt) {
    if ((m_stateFlags & PF_HEIGHT_TRANSITION) || !(m_stateFlags2 & PF2_INPUT_ENABLED)) return;
    float rate;
    if (m_stateFlags & PF_CROUCHED)
        rate = (0.0f - m_eyeHeight) * 0.4170838f;
    else if (m_stateFlags2 & PF2_CAN_CROUCH)
        rate = (STANDING_EYE_HEIGHT - m_eyeHeight) * 0.4170838f;
    else
        return;
    rate = std::clamp(rate, -0.04f, 0.04f);
    m_eyeHeightRate = dt > 0.0f ? rate / dt : 0.0f;
}
