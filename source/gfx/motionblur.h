#pragma once
// The frame blur (placeholder of the effects subsystem): the frame update advances it, pauses it
// while the game is paused, and the end of a level run stops it. No blur is drawn. Main thread.

class MotionBlur {
public:
    static void Update(float ticks) {
        (void)ticks;
        s_bPaused = false;
    }
    static void Pause() { s_bPaused = true; }
    static void StopFrameBlur() { ++s_stops; }

    static bool s_bPaused;
    static int s_stops;
};
