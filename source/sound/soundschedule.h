#pragma once
// The sound manager's schedule of the frame's sounds (placeholder of the audio subsystem): set up by
// the built-ins' start-up and restart, updated once per frame inside the sound system's critical
// section, shut down with the level. Nothing is scheduled yet; the calls are counted, and a test
// may watch the shutdown (tests). Main thread.

#include <functional>

class SoundSchedule {
public:
    // Empties the schedule.
    void Init() { ++m_inits; }
    // Updates busses, 3-D positions and callbacks and commits the frame's sounds.
    void Update(float ticks) {
        (void)ticks;
        ++m_updates;
    }
    // Stops and frees every scheduled sound.
    void Shutdown() {
        ++m_shutdowns;
        if (m_onShutdown) m_onShutdown();
    }

    int m_inits = 0;
    int m_updates = 0;
    int m_shutdowns = 0;
    std::function<void()> m_onShutdown; // tests
};
