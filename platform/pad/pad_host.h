#pragma once
// The host side of the pads: where their states come from, the per-retrace sampling, and what the
// host can see of them (rumble, for the window and tests).
//
// Sources. With a script (`pad_use_script`) the ports replay it exactly and nothing else touches
// them. Otherwise the host's window feeds live states (`pad_set_live`). By default port 0 has a
// controller with nothing pressed and ports 1-3 are empty.
//
// `pad_retrace(frame)` is the per-retrace step: it is registered by the host as a video retrace
// hook and runs at interrupt level; `frame` is the run's retrace count plus the retraces of earlier
// runs (a replay goes on across restarts). The live-state and motor calls are safe from any thread.
//
// Waits. A script's `after` lines cut it into segments (input_script.h). The lines of a segment take
// effect at their frames counted from the segment's start; once all of them have, the wait that
// ends the segment is armed, and the first milestone reported after that (`pad_report_milestone`)
// that matches it meets it. The retrace after the report is frame 0 of the next segment. A report
// meets at most one wait; a report nothing waits for is passed over.
//
// Motors. The game switches a motor on and off (`PADControlMotor`) to make pulses; a controller
// that rumbles is driven at the share of the last 0.1 s of console time its motor was on, so
// pulse widths become strengths. A hard stop ends the rumble at once; a soft stop lets it fade over
// the 0.1 s. Tests can record every command with its console time.

#include "platform/os/os.h"
#include "platform/pad/input_script.h"
#include "platform/pad/pad.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Where a replay stands in its script's segments (input_script.h). A restart carries it across with
// the retrace count, so that the script goes on where it was.
struct ScriptPosition {
    u32 segment = 0;  // the waits passed
    u64 base = 0;     // the retrace (counted as `pad_retrace` counts) of the segment's frame 0
    bool met = false; // the segment's wait was met: the next retrace begins the next segment
};

// Replays `script` from now on, standing at `at`: every line of the segments before `at.segment`
// and the lines of that segment up to frame `firstFrame` are in force at once.
void pad_use_script(const InputScript& script, u64 firstFrame, const ScriptPosition& at = {});
ScriptPosition pad_script_position();
// "FILE:LINE: after EVENT NAME" for the replayed script's wait `index`.
std::string pad_script_wait_text(u32 index);
// The first wait of the replayed script that has not been met: "FILE:LINE: after EVENT NAME never
// came (...)", saying whether the script was waiting for it (armed) or still had lines to play
// before it. False when there is none (or no script).
bool pad_script_unmet_wait(std::string* text);
// Whether the replayed script reached an `end` line: the run stops at this retrace.
bool pad_script_ended();
void pad_use_live();
// A live state for a port from the window's keyboard or a game controller.
void pad_set_live(s32 chan, bool connected, const PADStatus& status);
// Puts a handheld on a port (SIProbe then reports SI_GBA and the pad reads no controller). The
// handheld link (platform/link/link_host.h) does this when a test attaches a peer.
void pad_set_handheld(s32 chan, bool attached);
// SIProbe calls on a port since the host state was last reset (tests).
u32 pad_probe_count(s32 chan);

// The per-retrace step: latches the states of `frame` and runs the sampling callback.
void pad_retrace(u64 frame);
// Called with the reset button state when a script presses or releases it.
using ResetButtonSink = void (*)(bool pressed);
void pad_set_reset_button_sink(ResetButtonSink sink);

// The last motor command sent to a port (PAD_MOTOR_STOP after PADInit).
u32 pad_motor_state(s32 chan);

// A motor command with the console time (`host_time`) it was sent at.
struct MotorCommand {
    OSTime time;
    u32 command; // PAD_MOTOR_STOP, _RUMBLE or _STOP_HARD
};
constexpr OSTime kMotorWindowTicks = OS_TIMER_CLOCK / 10; // 0.1 s

// The share (0-1) of the span [from, to] during which a motor ran, from its commands in time order
// (stopped before the first). Running time before a hard stop inside the span does not count.
float motor_on_share(const MotorCommand* commands, size_t count, OSTime from, OSTime to);
// What a port's controller should rumble at now: the on-share of the last 0.1 s (0 when nothing
// has run in that time or the last command was a hard stop).
float pad_motor_duty(s32 chan);
// Recording for tests: `pad_record_motors(true)` forgets what was recorded and keeps every command
// from now on; `pad_motor_trace` answers a port's commands in order.
void pad_record_motors(bool on);
std::vector<MotorCommand> pad_motor_trace(s32 chan);

// Forgets everything (tests): no script, defaults, no callback, motors stopped.
void pad_reset_host();

} // namespace platform
