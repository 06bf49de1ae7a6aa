#pragma once
// The full-screen motion blur as level scripts drive it: a strength that ramps in, holds for a time
// and ramps out. Two script built-ins start it, the frame update advances it once per frame (and
// pauses it while the game is paused), and the main program stops it at start-up.
//
// The graphics library draws the blur from the current render context's strength; `Update` sets that
// strength to the value before the frame's step, so a blur's first frame is sharp and the frame after
// the ramp-out is sharp again. A blur with no hold and no ramp-out stays at its amount (idle state)
// until it is changed; a new `SetFrameBlur` restarts from strength 0 in any state. Strengths are
// clamped to 0-0.95 when applied. Times are in the frame step's unit (ticks of 1/60 second). Without
// a render context the state machine runs and nothing is applied.
//
// All state is class-wide. Main thread.

class MotionBlur {
public:
    enum EState : int { IDLE = 0, RAMP_IN = 1, HOLD = 2, RAMP_OUT = 3 };

    // Starts a blur of `amount` from strength 0: up over `rampIn`, held for `duration`, down over
    // `rampOut`. With `duration` and `rampOut` 0 the blur stays on; an amount of 0 then means off.
    static void SetFrameBlur(float amount, float rampIn, float rampOut, float duration);
    // Idle with strength 0 at once.
    static void StopFrameBlur();
    // Applies the current strength and advances the state machine by `dt`; once per frame.
    static void Update(float dt);
    // No blur this frame (the game is paused); the state machine is left as it is.
    static void Pause();

    static float gPrevAmount;      // strength applied by the last update
    static float gCurrentAmount;   // current strength
    static float gTransitionTimer; // time left in the hold
    static float gDeltaAmount;     // change of strength per time unit while ramping
    static float gAmount;          // target strength
    static float gRampIn;
    static float gRampOut;
    static float gDuration; // hold time
    static int gState;      // EState
    static int gPaused;     // 1 after `Pause`, 0 after `Update`
};
