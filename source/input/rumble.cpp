// Rumble: pulse-width effects of 0.1 s pulses under a continuous-use budget (20 s of rumble, gaps
// under 0.5 s included, then a forced rest of 5 s).
#include "source/input/device.h"

#include "lib/system/mathfun.h"
#include "lib/system/padlib.h"
#include "source/UserInterface/pausemenu.h"

#include <cmath>

namespace {

constexpr float kFull = 255.0f;
constexpr float kRampStart = 75.0f;  // intensity at the quiet end of a ramp
constexpr float kRampRange = 180.0f; // intensity a ramp of level 1 adds
constexpr float kAlwaysOn = 230.0f;  // above: the motor runs through the whole pulse
constexpr float kNeverOn = 25.0f;    // below: the pulse is silent
constexpr float kIntensityPerSecond = 2550.0f;

float Floor(float v) {
    return std::floor(v);
}

} // namespace

void CGcDevice::SetActuatorFX(unsigned char type, unsigned char slot, float level, float duration) {
    float stored;
    switch (type) {
    case 0:
        if (slot != 0) return;
        stored = 0.0f;
        break;
    case 1:
    case 2:
        stored = level;
        break;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        type = 10;
        stored = 177.0f;
        break;
    case 9:
        stored = 100.0f;
        break;
    case 10:
        stored = 177.0f;
        break;
    case 11:
    case 12:
        stored = kFull;
        break;
    case 13: {
        if (slot != 0) return;
        // Truncated to an unsigned whole number: a negative or NaN level is silence.
        const s32 whole = MathFunTruncToInt(level * kFull);
        stored = whole > 0 ? static_cast<float>(whole) : 0.0f;
        break;
    }
    default:
        return;
    }
    slot = 0;
    SActuator& effect = m_actuators[slot];
    effect.type = type;
    effect.duration = duration;
    effect.remaining = duration;
    effect.onTime = 0.0f;
    effect.offTime = 0.0f;
    effect.active = 1;
    m_actuators[0].level = stored;
}

bool CGcDevice::MotorOn() const {
    for (const SActuator& effect : m_actuators)
        if (effect.motorOn) return true;
    return false;
}

void CGcDevice::UpdateActuators(float ticks) {
    if (!HasPad()) return;
    const PADStatus* pad = PAD_getdataptr(m_port);
    if (!pad || pad->err != PAD_ERR_NONE) return; // an error freezes everything
    const float t = ticks / 60.0f;

    // The budget: a rest, once begun, runs to its end whatever is asked.
    if (m_budget.continuousOn > RUMBLE_BUDGET_SECONDS) {
        m_budget.rest += t;
        if (m_budget.rest > RUMBLE_REST_SECONDS) m_budget = SRumbleBudget{};
        return;
    }
    const bool motorOn = MotorOn();
    if (m_budget.recentlyOn && !motorOn) {
        m_budget.offTime += t;
        if (m_budget.offTime > RUMBLE_GAP_SECONDS) {
            m_budget.recentlyOn = 0;
            m_budget.offTime = 0.0f;
        }
    } else {
        m_budget.offTime = 0.0f;
    }
    if (motorOn || m_budget.recentlyOn) {
        m_budget.continuousOn += t;
        if (m_budget.continuousOn > RUMBLE_BUDGET_SECONDS) {
            PADControlMotor(m_port, PAD_MOTOR_STOP_HARD);
            return;
        }
        m_budget.recentlyOn = 1;
    } else {
        m_budget.continuousOn = 0.0f;
    }

    if (g_PauseScreen.m_bPaused) {
        for (SActuator& effect : m_actuators) {
            if (!effect.motorOn) continue;
            PADControlMotor(m_port, PAD_MOTOR_STOP_HARD);
            effect.motorOn = 0;
        }
        return;
    }

    for (SActuator& effect : m_actuators)
        if (effect.active) RunEffect(effect, t);
}

void CGcDevice::RunEffect(SActuator& effect, float seconds) {
    const float before = effect.remaining;
    effect.remaining -= seconds;
    if (!(before > 0.0f) || effect.type == 0) {
        effect.active = 0;
        effect.motorOn = 0;
        PADControlMotor(m_port, effect.type == 0 ? PAD_MOTOR_STOP_HARD : PAD_MOTOR_STOP);
        return;
    }

    if (effect.onTime > 0.0f) {
        effect.onTime -= seconds;
        if (effect.onTime <= 0.0f && effect.offTime > 0.0f) {
            effect.motorOn = 0;
            PADControlMotor(m_port, PAD_MOTOR_STOP);
        }
    } else if (effect.offTime > 0.0f) {
        effect.offTime -= seconds;
    }
    if (effect.onTime > 0.0f || effect.offTime > 0.0f) return;

    // A new pulse. The ramps move with the share of the effect still to run, 0-1 (the last pulse may
    // start after the remaining time ran out).
    const float level = m_actuators[0].level;
    float left = effect.duration > 0.0f ? effect.remaining / effect.duration : 0.0f;
    if (!(left > 0.0f)) left = 0.0f;
    if (left > 1.0f) left = 1.0f;
    float intensity;
    if (effect.type == 1)
        intensity = Floor(level * kRampRange) + kRampStart - Floor(level * kRampRange * left);
    else if (effect.type == 2)
        intensity = Floor(level * kRampRange * left) + kRampStart;
    else
        intensity = level;
    s32 strength = MathFunTruncToInt(intensity); // NaN gives the most negative value: silence
    if (strength > static_cast<s32>(kAlwaysOn)) strength = static_cast<s32>(kFull);
    if (strength < static_cast<s32>(kNeverOn)) strength = 0;

    effect.onTime = static_cast<float>(strength) / kIntensityPerSecond;
    effect.offTime = RUMBLE_PULSE_SECONDS - effect.onTime;
    if (strength > 0) {
        effect.motorOn = 1;
        PADControlMotor(m_port, PAD_MOTOR_RUMBLE);
    } else {
        effect.motorOn = 0;
        PADControlMotor(m_port, PAD_MOTOR_STOP);
    }
}
