#pragma once
// The sound manager's schedule of the frame's sounds (placeholder of the audio subsystem): updated
// once per frame inside the sound system's critical section, shut down with the level. Nothing is
// scheduled yet; the calls are counted (tests). Main thread.

class SoundSchedule {
public:
    // Updates busses, 3-D positions and callbacks and commits the frame's sounds.
    void Update(float ticks) {
        (void)ticks;
        ++m_updates;
    }
    // Stops and frees every scheduled sound.
    void Shutdown() { ++m_shutdowns; }

    int m_updates = 0;
    int m_shutdowns = 0;
};
