#pragma once
// Pads for tests that drive the game's controllers. A `PadSource` takes the place of the pad
// sampling: at every video retrace the system library's sampled copy (`vgPadStatus`, which the next
// `PAD_update` copies) becomes exactly the record given here for each port, with no clamping, so a
// test states what the game reads. The console's connection rules stay: a port that is plugged in
// reads "no controller" until the pad layer resets it, then "not ready" once, then the record (a
// few frames; see `kPlugFrames`). `Error` makes a port report an error in place of its record.
//
// The source starts the pad layer if needed, unplugs every port, records every motor command, and
// puts the system library's sampling back when it goes. One at a time, on the console main thread.
//
// `MotorTrace` reads the recorded motor commands of a port for rumble tests.

#include "platform/pad/pad.h"
#include "platform/pad/pad_host.h"

#include <vector>

namespace console_test {

class PadSource {
public:
    // Frames from `Plug` until the input manager's devices see the pad: the poll that finds the
    // port empty, the reset's "not ready" read, the first record, and the device manager's read of
    // the previous poll.
    static constexpr int kPlugFrames = 4;

    PadSource();
    ~PadSource();
    PadSource(const PadSource&) = delete;
    PadSource& operator=(const PadSource&) = delete;

    void Plug(int port, const PADStatus& record = {});
    void Unplug(int port);
    // The port's record from the next retrace on.
    void Set(int port, const PADStatus& record);
    // Shorthand: a record with only these buttons down.
    void Press(int port, u16 buttons);
    // The port reports `err` instead of its record (PAD_ERR_NONE ends it).
    void Error(int port, s8 err);

    static void Sample(); // the sampling callback (interrupt level)

private:
    struct Port {
        bool plugged = false;
        PADStatus record{};
        s8 err = PAD_ERR_NONE;
    };
    Port m_ports[PAD_MAX_CONTROLLERS];
    PADSamplingCallback m_previous = nullptr;
};

// Waits for the next video retrace (instant on the virtual clock).
void NextRetrace();

// A port's motor commands as recorded since the source was made (or `Clear`).
class MotorTrace {
public:
    static std::vector<platform::MotorCommand> Of(int port) { return platform::pad_motor_trace(port); }
    static void Clear() { platform::pad_record_motors(true); }
    // The share of [from, to] (console time) the motor of `port` ran.
    static float OnShare(int port, OSTime from, OSTime to);
};

} // namespace console_test
