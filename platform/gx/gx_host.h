#pragma once
// Host-side controls of the graphics processor, for the presenter, the rasteriser's installation,
// tests and benchmarks. Game code never includes this header.
//
// Call on the CPU (a console thread or test code on the main console thread) while no GX call is in
// progress. Installing a journal or an executor takes effect for the commands executed next.

#include "platform/gx/executor.h"
#include "platform/gx/journal.h"

namespace platform {

// The threaded mode: the processor executes on a host thread of its own while the CPU goes on (off:
// synchronously, inside the GX calls that let it run; the default, and the mode for debugging). The
// same commands execute in the same order either way; see platform/gx/gx_fifo.h.
void gx_set_threaded(bool on);
bool gx_threaded();
// Waits until the processor can execute nothing more (everything handed to it executed, or held at a
// break point). At once in the synchronous mode. The controls below wait the same way first.
void gx_wait_idle();

// The journal that records what the processor executes (null: none). The caller owns it.
void gx_set_journal(GxJournal* journal);
GxJournal* gx_journal();

// The executor of draws and copies (null: the null back end, which only journals).
void gx_set_executor(GxExecutor* executor);
GxExecutor* gx_executor();

// The decoder's state after the commands executed so far.
const GxPipelineState& gx_decoded_state();
u64 gx_vertices_decoded();

bool gx_idle();          // everything written has been executed
bool gx_held_at_break(); // the processor waits at a break point

// Forgets the FIFO, the callbacks and the decoded state, and returns to the synchronous mode (tests
// start over with GXInit).
void gx_shutdown();

// The FIFO's memory is about to be freed: the CPU and the processor let go of it (after the
// processor has finished what it was executing), so graphics calls until the next GXInit are
// dropped with a message instead of writing into freed memory, and draw-done waits return at once.
// The threaded mode and the callbacks stay.
void gx_release_fifo();

} // namespace platform
