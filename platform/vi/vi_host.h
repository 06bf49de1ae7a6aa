#pragma once
// The host side of the video: the TV format chosen on the command line, the host's per-retrace
// work, and a reset for tests.
//
// `vi_set_tv_format` is called by the host before `VIInit`. Retrace hooks are registered by the host
// (or a test) before the retraces they should see; they run at interrupt level on the CPU at every
// retrace, after the picture was handed to the presenter and before the game's post-retrace
// callback, in the order they were added. A hook must not block on game code.

#include "platform/os/os.h"

namespace platform {

// VI_NTSC, VI_PAL or VI_MPAL; anything else is refused (false). Takes effect at the next VIInit.
bool vi_set_tv_format(u32 format);
OSTime vi_retrace_period(u32 format); // ticks per field: 60000/1001 Hz for NTSC and MPAL, 50 Hz for PAL

using RetraceHook = void (*)(u32 retraceCount, void* context);
void vi_add_retrace_hook(RetraceHook hook, void* context);
void vi_clear_retrace_hooks();

// Whether the picture in effect is black (blacked out, or no frame buffer to show), as the
// presenter gets it at the retrace (tests of the game's black-screen handling).
bool vi_showing_black();

// Stops the retraces and forgets all video state; the next VIInit starts at retrace 0 (tests, on
// a console thread).
void vi_reset();

} // namespace platform
