#pragma once
// Fixture of the graphics-processor tests: a FIFO in console memory, GXInit, a journal, and a bump
// allocator of console memory (vertex arrays, display lists, textures, copy destinations) whose
// addresses print as "mem+0x.." in the journal. Tests write console memory big-endian with
// platform/bytes.h.

#include "platform/bytes.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_regs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace gx_test {

// Console memory for the tests (allocated once from the arena).
u8* pool();
constexpr u32 kPoolSize = 8u << 20;

class GxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Zeroed console memory, 32-byte aligned, named in the journal as mem+offset.
    u8* alloc(u32 size);

    // Flushes and returns the journal text of the given kinds without frame lines; clears the journal.
    std::string take(u32 kinds = GXJ_ALL);
    // The same, keeping the frame lines.
    std::string take_frames(u32 kinds = GXJ_ALL);

    // Executes what was written and empties the journal.
    void settle() {
        GXFlush();
        platform::gx_wait_idle();
        journal.clear();
    }
    // Restarts GX with a FIFO of `size` bytes (the default fixture uses 256 KiB).
    void restart(u32 fifoSize);

    GxJournal journal;
    u8* fifo = nullptr;
    u32 fifoSize = 0;

private:
    u32 m_used = 0;
};

} // namespace gx_test
