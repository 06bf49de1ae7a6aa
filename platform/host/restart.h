#pragma once
// Restarting the program, and the persistent block that crosses a restart through the boot stub.
//
// The game keeps its persistent block (magic words, the reset latch and the saved game settings) in
// `persistent_block`. A restart through the boot stub starts the program again (a re-exec of the
// same binary with the same arguments) and hands the block to the new process in an inherited
// memory file, as it survives in RAM on the console; a console reset (OSResetSystem restart or hot
// reset) starts the program again with a zero-filled block, as does a power-on start. The
// shutdown mode of OSResetSystem ends the program (status 0): on the host the boot-stub restart
// takes the place of "shut down, then jump to the stub".
//
// Called from console threads. A restart stops the devices (queued frames are written), runs the
// shutdown hooks, and never returns; should the re-exec itself fail the program ends with status 1.

#include "platform/types.h"

namespace platform {

// The persistent block: `size` bytes below 4 GiB, zero on a cold start. Every call returns the same
// block; asking for more than the first call mapped is refused (null, reported).
void* persistent_block(u32 size);
// True when this run's block came across a restart through the boot stub.
bool persistent_block_inherited();

[[noreturn]] void restart_through_boot_stub();

// Installs the reset hook that OSResetSystem calls, and passes the code of the reset that started
// this run to OSGetResetCode (the host front end does this at start).
void restart_install_reset_hook();

} // namespace platform
