#pragma once
// The player's look and aim controls: how the look stick turns heading and pitch, aim mode (the aim
// trigger slows the look by the zoom, the left stick leans and peeks instead of walking), recoil
// kick and recovery, and the pitch limits. The player's own part lives in `CPlayerObject`
// (playerlook.cpp); the rules that need no player are here so that other subsystems and tests can
// use them. Any thread; no state.

// 0.5-2.5: x + 0.5 below 0.5, 1 + 3 (x - 0.5) from 0.5 on (so the default setting 0.5 gives 1).
float TurnRateToTurnRateMultiplier(float turnRate);

namespace player_look {

// Input events the look reads.
constexpr unsigned short EVENT_PEEK = 6;  // in aim mode: peek up (-) / duck down (+)
constexpr unsigned short EVENT_LEAN = 7;  // in aim mode: lean left (-) / right (+)
constexpr unsigned short EVENT_TURN = 8;  // positive turns left
constexpr unsigned short EVENT_PITCH = 9;
constexpr unsigned short EVENT_AIM = 15;  // analog trigger, 0-127
constexpr unsigned short EVENT_ALT_PITCH_A = 130;
constexpr unsigned short EVENT_ALT_PITCH_B = 132;

// Turn limits and the spin push that speeds up a turn held at full deflection (per tick; the limits
// and the threshold scale with the turn-rate multiplier).
constexpr float MIN_ANG_VEL_Z = -0.05f;
constexpr float MAX_ANG_VEL_Z = 0.05f;
constexpr float SPIN_THRESHOLD = 127.0f;
constexpr float SPIN_PUSH = 0.00062f;

// Aim mode turns on above this trigger value and stays on above the lower one.
constexpr int AIM_ON_ABOVE = 32;
constexpr int AIM_STAYS_ON_ABOVE = 16;

constexpr float PITCH_LIMIT = 1.45f;
constexpr float RECOVERY_SCALE = 0.003f;
constexpr float KICK_EPSILON = 0.001f;
constexpr float EYE_SERVO_GAIN = 0.4170838f;
constexpr float EYE_SERVO_STEP = 0.04f; // most the eye height moves in one frame
constexpr float STICK_DEAD_ZONE = 0.01f;
constexpr float LEAN_STEP = 0.0417f;   // per tick, toward the lean target
constexpr float LEAN_NEAR = 0.1f;      // within this the step shrinks with the distance

// Scoped look: the zoom floor and the slowest scale of a hand-held scope, and the widest view.
constexpr float SCOPE_ZOOM_FLOOR = 5.0f;
constexpr float SCOPE_SLOWEST = 0.04f;
constexpr float SCOPE_SLOWEST_MULTIPLAYER = 0.06f;
constexpr float SCOPE_WIDEST = 35.0f;
constexpr float SCOPE_FASTEST = 0.3f;

// The pitch axis a controller configuration uses in aim mode and on mounted guns: 0 for the normal
// axis (event 9), else event 130 or 132. Presets 0-2: preset 1 uses 130. Custom configurations
// (3 and up) decide by the first and the fourth of their button codes (`codes`, 14 of them).
int AlternativePitchAxis(int configuration, const short* codes);

// Whether aim mode is on this frame for aim-trigger value `trigger`, given last frame's state.
bool AimTriggerHolds(bool wasOn, int trigger);

// The look scale of a scope at field of view `fov`: from `fastest` at the widest view down to
// `slowest` at the zoom floor. A floor at or beyond the widest view leaves only the slowest scale.
float ScopedTurnScale(float fov, float zoomFloor, float slowest);

struct SLookRates {
    float pitch = 0.0f;
    float yaw = 0.0f;
};

// Normal look from the turn and pitch axes (-127..127): the yaw rate with the spin push, clamped by
// the multiplier. `spinPush` is the player's own accumulator: it grows while the turn is held past
// the threshold and falls to 0 otherwise.
SLookRates NormalLookRates(int turn, int pitch, float inversion, float multiplier, float dt, float& spinPush);

} // namespace player_look
