/*
 * Gives each test a freshly initialised GX over one zeroed pool shared by the whole process, and
 * returns the journal as text. A restart invalidates earlier allocations.
 */
#include "tests/gx/gx_fixture.h"

#include "platform/os/os.h"

#include <cstring>
#include <sstream>

namespace gx_test {

u8* pool() {
    static u8* p = static_cast<u8*>(OSAllocFromArenaLo(kPoolSize, 32));
    return p;
}

void GxTest::SetUp() {
    restart(256u << 10);
}

void GxTest::restart(u32 size) {
    platform::gx_shutdown();
    m_used = 0;
    std::memset(pool(), 0, kPoolSize);
    journal = GxJournal{};
    journal.name_region(pool(), kPoolSize, "mem");
    platform::gx_set_journal(&journal);
    fifoSize = size;
    // First allocation after the reset, so the FIFO is at mem+0x0 and, at 256 KiB, the next block
    // at mem+0x40000.
    fifo = alloc(size);
    ASSERT_NE(GXInit(fifo, size), nullptr);
    GXFlush();
    journal.clear();
}

void GxTest::TearDown() {
    // The journal is a member of the fixture and dies with it, so it is detached first.
    platform::gx_set_journal(nullptr);
    platform::gx_set_executor(nullptr);
    platform::gx_shutdown();
}

u8* GxTest::alloc(u32 size) {
    u32 at = (m_used + 31) & ~31u;
    if (at + size > kPoolSize) {
        ADD_FAILURE() << "test pool exhausted";
        return pool();
    }
    m_used = at + size;
    return pool() + at;
}

std::string GxTest::take_frames(u32 kinds) {
    GXFlush();
    // The processor may be on its own thread and still journaling.
    platform::gx_wait_idle();
    std::string t = journal.text(kinds);
    journal.clear();
    return t;
}

std::string GxTest::take(u32 kinds) {
    std::istringstream in(take_frames(kinds));
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("frame ", 0) != 0) out += line + "\n";
    return out;
}

} // namespace gx_test
