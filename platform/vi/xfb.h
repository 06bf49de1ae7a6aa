#pragma once
// External frame buffers filled on demand. The graphics processor's display copy turns the
// embedded frame buffer into YUV 4:2:2 in an external frame buffer, and only the video ever reads
// that buffer: it hands it to the presenter at a retrace, and only while the presenter runs (a
// window or frame dumps). So the host's display copy may record what it would write instead of
// converting every frame: `xfb_defer` keeps a producer for the buffer, and `xfb_realise`, called
// by the video for the buffer it is about to present, writes it once. A frame shown on several
// retraces is converted once; a run that shows nothing converts nothing.
//
// A later deferral for the same buffer replaces the earlier one (the console would overwrite the
// memory too). Any thread may call these; producers run under the registry's lock and must not
// call back into it. `xfb_realise_all` writes every pending buffer (before memory is handed back).

#include "platform/types.h"

#include <cstddef>

namespace platform {

class XfbProducer {
public:
    virtual ~XfbProducer() = default;
    // Writes the picture into `dest` (the `bytes` given to xfb_defer).
    virtual void write(u8* dest, size_t bytes) = 0;
};

// Records `producer` (owned from now on, deleted once written or replaced) for the buffer at
// `dest`. Pending buffers are few (a game double- or triple-buffers): past the limit the oldest is
// written at once.
void xfb_defer(u8* dest, size_t bytes, XfbProducer* producer);
// Takes back the producer pending for exactly `dest` without writing it, or null: a display copy
// reuses its storage for the next picture into the same buffer.
XfbProducer* xfb_take(u8* dest);
// Writes the pending picture of the buffer at `xfb`, if there is one.
void xfb_realise(const u8* xfb);
void xfb_realise_all();
// Pictures written by xfb_realise since the start (tests).
u64 xfb_realised_count();

} // namespace platform
