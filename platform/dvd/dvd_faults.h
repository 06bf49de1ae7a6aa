#pragma once
// Fault injection for the disc drive: forced drive states and failing reads, so that the game's
// disc checks and messages can be exercised by tests and by hand (`--disc-fault`).
//
// A forced state is what `DVDGetDriveStatus` reports; while one is in force the drive serves no
// command (a read queued during "cover open" completes once the state is cleared) and does not hold
// the virtual clock. A failing read puts the drive into the retry state with the command left
// queued; clearing the forced state (the player dealt with it) tries the command again.
// May be called from any thread.

#include "platform/types.h"

#include <string>
#include <vector>

namespace platform {

enum class DiscFault { None, CoverOpen, NoDisk, WrongDisk, Retry, Fatal, MotorStopped };

void dvd_force_fault(DiscFault fault); // DiscFault::None clears
DiscFault dvd_forced_fault();
void dvd_fail_next_reads(u32 count); // the next `count` transfers fail (0 disarms)
// Holds the drive: commands are queued but not served until released (tests of ordering).
void dvd_hold(bool held);

// A scheduled fault from the command line: "STATE[@FRAME[+FRAMES]]", STATE one of cover-open,
// no-disc, wrong-disc, retry, fatal, motor-stopped, read-error. From retrace FRAME (default 0) for
// FRAMES retraces (default 180) the drive is in STATE; read-error makes every read in that window
// fail. Frames count this run's retraces.
struct DiscFaultWindow {
    DiscFault fault = DiscFault::None;
    bool readErrors = false;
    u64 from = 0;
    u64 frames = 180;
};
bool parse_disc_fault(const std::string& text, DiscFaultWindow* out, std::string* error);
// Applies the windows at retrace `frame` (called once per retrace by the host).
void dvd_apply_fault_windows(const std::vector<DiscFaultWindow>& windows, u64 frame);

} // namespace platform
