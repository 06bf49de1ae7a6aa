#pragma once
// The frame blur (placeholder of the effects subsystem): the frame update advances it, pauses it
// while the game is paused, and the end of a level run stops it; scripts start it. No blur is drawn:
// the last start's values are kept. Main thread.

class MotionBlur {
public:
    static void Update(float ticks) {
        (void)ticks;
        s_bPaused = false;
    }
    static void Pause() { s_bPaused = true; }
    static void StopFrameBlur() { ++s_stops; }
    // Starts a blur of `amount` (0 to 1) with its ramp-in, ramp-out and hold times (ticks).
    static void SetFrameBlur(float amount, float rampIn, float rampOut, float duration) {
        s_amount = amount;
        s_rampIn = rampIn;
        s_rampOut = rampOut;
        s_duration = duration;
        ++s_starts;
    }

    static bool s_bPaused;
    static int s_stops;
    static int s_starts;
    static float s_amount, s_rampIn, s_rampOut, s_duration;
};
