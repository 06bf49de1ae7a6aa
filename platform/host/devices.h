#pragma once
// Starting and stopping the host's devices for a program run: the discs, the memory cards (their
// contents are logged at start), the video's TV format and presenter, the window, the pads' input
// source, scheduled disc and card faults, the frame limit, the reset
// hook and the graphics processor's executor (the software rasteriser). Used by the host's main (and
// by tests that run the whole front end).
//
// `devices_start` runs on the host's main thread after the OS layer has booted and before the game's
// main; `devices_console_start` on the console main thread before the game's main (it installs the
// rasteriser and starts the retraces); `devices_stop` from any thread, more than once.

#include "platform/host/host.h"

#include <string>
#include <vector>

namespace platform {

bool devices_start(const HostOptions& options, std::string* error);
void devices_console_start();
void devices_stop();

// True, after saying so on the error output, when a frame could not be written to the frame dump
// or the digest file. Checked at every retrace, and after devices_stop (which writes the frames
// still queued) by whatever ends or restarts the run: a run that lost frames ends with status 1.
bool devices_lost_frames();

// "NAME=value" environment entries with which a restarted run continues this run's counters (the
// input script's frames and position, and the dump's frame numbers).
std::vector<std::string> devices_restart_environment();

// The status a run ends with, after devices_stop, given the one it asked for: 1 instead of 0 when
// frames were lost; and when the input script has a wait whose event never came, that wait named on
// the error output and 3 instead of 0 (a script that stopped half way fails the run).
int devices_end_status(int status);

} // namespace platform
