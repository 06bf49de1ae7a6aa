// Slow motion: a time scale that ramps from 1 down to the slow scale, holds it, and ramps back to
// 1, measured in unscaled frame ticks. The requester (a script object) is told (event 115) when
// its slow motion ends or is replaced.
#include "source/ai_script/bsobject.h"
#include "source/game_logic/gameloop.h"
#include "lib/system/mathfun.h"

float g_slowKvtRampIn = 10.0f;
float g_slowKvtHold = 450.0f;
float g_slowKvtRampOut = 10.0f;
float g_slowKvtScalar = 0.1f;
float g_slowKvtTimer = 0.0f;
float g_slowKvtCrntScalar = 1.0f;
BSObject* g_pSlowKvtBSObject = nullptr;

namespace {

constexpr unsigned short kEventSlowMotionOver = 115;

void TellRequesterItIsOver() {
    if (!g_pSlowKvtBSObject) return;
    BSObject* requester = g_pSlowKvtBSObject;
    g_pSlowKvtBSObject = nullptr;
    BSObjectTriggerEvent(requester, kEventSlowMotionOver, nullptr, requester, false);
}

} // namespace

void SlowKVT_Start(float rampIn, float hold, float rampOut, float scale, BSObject* requester) {
    g_slowKvtRampIn = MathFunClamp(rampIn, 0.0f, 600.0f);
    g_slowKvtHold = MathFunClamp(hold, 0.0f, 90000.0f);
    g_slowKvtRampOut = MathFunClamp(rampOut, 0.0f, 600.0f);
    g_slowKvtScalar = MathFunClamp(scale, 0.001f, 1.0f);
    g_slowKvtTimer = g_slowKvtRampIn + g_slowKvtHold + g_slowKvtRampOut;
    TellRequesterItIsOver();
    g_pSlowKvtBSObject = requester;
}

void SlowKVT_Stop() {
    TellRequesterItIsOver();
    g_slowKvtTimer = 0.0f;
    g_slowKvtCrntScalar = 1.0f;
}

void SlowKVT_Update(float& ticks) {
    const float timer = g_slowKvtTimer;
    const float rampOut = g_slowKvtRampOut;
    const float hold = g_slowKvtHold;
    const float slow = g_slowKvtScalar;
    if (!(timer > 0.0f)) {
        g_slowKvtTimer = 0.0f;
        g_slowKvtCrntScalar = 1.0f;
        TellRequesterItIsOver();
    } else if (timer < rampOut) {
        g_slowKvtCrntScalar = (slow - 1.0f) * timer / rampOut + 1.0f;
    } else if (timer <= rampOut + hold) {
        g_slowKvtCrntScalar = slow;
    } else {
        // Ramping in: the timer lies above rampOut + hold, so the ramp-in is not 0 here.
        g_slowKvtCrntScalar = (1.0f - slow) * (timer - rampOut - hold) / g_slowKvtRampIn + slow;
    }
    if (g_slowKvtTimer > 0.0f) g_slowKvtTimer -= ticks;
    if (g_slowKvtCrntScalar != 1.0f) ticks *= g_slowKvtCrntScalar;
}
