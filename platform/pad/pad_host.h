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

#include "platform/pad/input_script.h"
#include "platform/pad/pad.h"

namespace platform {

// Replays `script` from now on; the state of frame `firstFrame` (and everything before it) is in
// force at once.
void pad_use_script(const InputScript& script, u64 firstFrame);
void pad_use_live();
// A live state for a port from the window's keyboard or a game controller.
void pad_set_live(s32 chan, bool connected, const PADStatus& status);
// Puts a handheld on a port (SIProbe then reports SI_GBA and the pad reads no controller).
void pad_set_handheld(s32 chan, bool attached);

// The per-retrace step: latches the states of `frame` and runs the sampling callback.
void pad_retrace(u64 frame);
// Called with the reset button state when a script presses or releases it.
using ResetButtonSink = void (*)(bool pressed);
void pad_set_reset_button_sink(ResetButtonSink sink);

// The last motor command sent to a port (PAD_MOTOR_STOP after PADInit).
u32 pad_motor_state(s32 chan);

// Forgets everything (tests): no script, defaults, no callback, motors stopped.
void pad_reset_host();

} // namespace platform
