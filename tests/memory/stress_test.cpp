// Many threads allocating at once: console threads taking turns and host threads running truly in
// parallel, through the pools, the heap, realloc and the global operators. Every block is filled
// with its owner's pattern and checked before it goes back; the heaps must be consistent after.

#include "lib/system/mem.h"
#include "source/system/pvx_alloc.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Block {
    u8* p;
    int size;
    u8 fill;
};

// Small blocks that console threads hand to host threads, which free them: pool blocks freed on a
// host thread travel back to their pool through its list of remote frees. A handed block holds its
// size in its first byte and 0xC3 in the others.
std::atomic<u8*> g_mailbox[256];
std::atomic<int> g_mailboxBad{0};
std::atomic<int> g_handed{0};

bool hand_over(u8* p, int size) {
    if (size < 1 || size > 64) return false;
    p[0] = u8(size);
    std::memset(p + 1, 0xC3, size_t(size - 1));
    for (auto& slot : g_mailbox) {
        u8* expected = nullptr;
        if (slot.compare_exchange_strong(expected, p)) {
            ++g_handed;
            return true;
        }
    }
    return false;
}

void collect(size_t first, size_t count) {
    for (size_t i = first; i < first + count; ++i) {
        u8* p = g_mailbox[i % 256].exchange(nullptr);
        if (!p) continue;
        for (int k = 1; k < p[0]; ++k)
            if (p[k] != 0xC3) ++g_mailboxBad;
        if (Pvx_free(p) != 1) ++g_mailboxBad;
    }
}

// Returns the number of corrupted blocks seen.
int churn(unsigned seed, int steps, bool yieldToConsole) {
    std::mt19937 rng(seed);
    std::vector<Block> live;
    live.reserve(512);
    int bad = 0;
    auto check = [&](const Block& b) {
        for (int i = 0; i < b.size; ++i)
            if (b.p[i] != b.fill) return false;
        return true;
    };
    for (int step = 0; step < steps; ++step) {
        const unsigned r = rng() % 100;
        if (live.size() < 400 && (live.empty() || r < 50)) {
            const int size = rng() % 3 ? int(rng() % 65) : int(rng() % 6000);
            u8* p =
                static_cast<u8*>(r % 7 == 0 ? ::operator new(size_t(size)) : Pvx_alloc("stress", size, 1024));
            if (!p) return bad + 1000;
            for (int i = 0; i < size; ++i)
                if (p[i] != 0 && r % 7 != 0) return bad + 1000; // Pvx_alloc blocks are zero
            const u8 fill = u8(seed * 31 + step);
            std::memset(p, fill, size_t(size));
            live.push_back({p, size, fill});
        } else if (r < 60) {
            Block& b = live[rng() % live.size()];
            if (!check(b)) ++bad;
            const int size = int(rng() % 3000);
            u8* q = static_cast<u8*>(Pvx_realloc("stress", b.p, size, 1024));
            if (!q) return bad + 1000;
            b.p = q;
            b.size = std::min(b.size, size);
            for (int i = b.size; i < size; ++i)
                if (q[i] != 0) ++bad;
            std::memset(q, b.fill, size_t(size));
            b.size = size;
        } else {
            const size_t i = rng() % live.size();
            if (!check(live[i])) ++bad;
            if (!(yieldToConsole && r % 3 == 0 && hand_over(live[i].p, live[i].size)) &&
                Pvx_free(live[i].p) != 1)
                ++bad;
            live[i] = live.back();
            live.pop_back();
        }
        if (yieldToConsole && step % 64 == 0) OSYieldThread();
        if (!yieldToConsole && step % 16 == 0) collect(rng() % 256, 32);
    }
    for (const Block& b : live) {
        if (!check(b)) ++bad;
        if (Pvx_free(b.p) != 1) ++bad;
    }
    return bad;
}

TEST(MemoryStress, ConsoleAndHostThreadsShareTheAllocator) {
    int inUseBefore[g_numSmallPools];
    for (int i = 0; i < g_numSmallPools; ++i)
        inUseBefore[i] = g_smallPool[i].inUse;
    const int totalBefore = MEM_totalunused(0);
    {
        std::atomic<int> bad{0};
        std::vector<std::thread> hosts;
        for (unsigned t = 0; t < 3; ++t)
            hosts.emplace_back([&bad, t] { bad += churn(100 + t, 30000, false); });
        std::vector<std::unique_ptr<console_test::TestThread>> consoles;
        for (unsigned t = 0; t < 3; ++t)
            consoles.push_back(std::make_unique<console_test::TestThread>(
                OS_MAIN_THREAD_PRIORITY, [&bad, t] { bad += churn(200 + t, 20000, true); }));
        bad += churn(300, 20000, true);
        for (auto& c : consoles)
            EXPECT_TRUE(c->join());
        for (auto& h : hosts)
            h.join();
        collect(0, 256);
        EXPECT_EQ(bad.load(), 0);
        EXPECT_EQ(g_mailboxBad.load(), 0);
        // How many blocks travel depends on how the host threads are scheduled; some always do.
        EXPECT_GT(g_handed.load(), 0);
    }
    EXPECT_EQ(MEM_check(0), 1);
    EXPECT_EQ(MEM_check(PVX_BOOT_CLASS), 1);
    // Pool blocks freed on host threads are applied by the next allocation from their pool here.
    for (int i = 0; i < g_numSmallPools; ++i) {
        Pvx_free(Pvx_alloc("drain", 4 << i, 0));
        EXPECT_EQ(g_smallPool[i].inUse, inUseBefore[i]) << "pool " << i;
    }
    EXPECT_GE(MEM_totalunused(0), totalBefore); // slack handed back may even add to it
}

} // namespace
