#pragma once
// The host side of the disc: which directories are the game's discs. The host front end mounts
// them before the game runs; tests mount a fixture directory and unmount it when done.
//
// Called from the host's main thread or from a test on a console thread, never while a console
// thread is inside a disc call. `dvd_unmount` stops the drive; commands still queued are dropped
// without callbacks (the program or the test is ending).

#include <string>

namespace platform {

// Mounts `disc0` as disc number 0 and, when not empty, `disc1` as disc number 1; disc 0 is in the
// drive. Starts the drive thread. Fails (with `error` set) when a directory is not usable.
bool dvd_mount(const std::string& disc0, const std::string& disc1, std::string* error);
void dvd_unmount();
bool dvd_mounted();

// The number of transfers the drive has finished since the mount (tests).
unsigned dvd_transfers_done();

} // namespace platform
