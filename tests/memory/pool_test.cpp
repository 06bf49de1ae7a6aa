// The small-block pools behind the inline fast paths: the block freed last comes back first, the
// free map and the in-use counts stay exact, every second free is refused wherever the block waits,
// and a long random run agrees with a plain model of which blocks are live.

#include "source/system/pvx_alloc.h"
#include "tests/memory/memory_test_util.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace memory_test;

int free_bits(const MemPool& pool) {
    int n = 0;
    for (int j = 0; j < pool.bitmapWords; ++j)
        n += std::popcount(pool.bitmap[j]);
    return n;
}

bool bit_set(const MemPool& pool, const void* block) {
    const size_t index = size_t(static_cast<const u8*>(block) - pool.storage) / size_t(pool.blockSize());
    return pool.bitmap[index / 32] & (1u << (index % 32));
}

bool all_zero(const void* p, int bytes) {
    const u8* b = static_cast<const u8*>(p);
    return std::all_of(b, b + bytes, [](u8 v) { return v == 0; });
}

TEST(PvxPoolList, TheBlockFreedLastComesBackFirstAndTheMapCountsTheOthers) {
    MemPool& pool = g_smallPool[2];
    u8* a = static_cast<u8*>(Pvx_alloc("t", 16, 0));
    u8* b = static_cast<u8*>(Pvx_alloc("t", 12, 0));
    ASSERT_EQ(pool_holding(a), 2);
    ASSERT_EQ(pool_holding(b), 2);
    const int inUse = pool.inUse;
    std::memset(a, 0x5A, 16);
    std::memset(b, 0x5B, 16);

    // Interior pointers, the first while the pool holds no freed block in front, the second while it does.
    EXPECT_EQ(Pvx_free(a + 5), 1);
    EXPECT_EQ(pool.inUse, inUse - 1);
    EXPECT_FALSE(bit_set(pool, a)); // waiting in front of the list
    EXPECT_EQ(Pvx_free(b + 15), 1);
    EXPECT_EQ(pool.inUse, inUse - 2);
    EXPECT_TRUE(bit_set(pool, a)); // pushed behind by b
    EXPECT_FALSE(bit_set(pool, b));
    EXPECT_EQ(free_bits(pool) + 1, pool.blockCount - pool.inUse);

    u8* first = static_cast<u8*>(Pvx_alloc("t", 9, 0));
    u8* second = static_cast<u8*>(Pvx_alloc("t", 16, 0));
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    EXPECT_TRUE(all_zero(first, 16));
    EXPECT_TRUE(all_zero(second, 16));
    EXPECT_FALSE(bit_set(pool, a));
    EXPECT_EQ(pool.inUse, inUse);
    EXPECT_EQ(free_bits(pool), pool.blockCount - pool.inUse);
    Pvx_free(first);
    Pvx_free(second);
}

TEST(PvxPoolList, ASecondFreeIsRefusedWhereverTheBlockWaits) {
    struct Case {
        const char* name;
        int size;
        bool freedLast;   // the block waits in front of the list (otherwise on the stack behind)
        int secondOffset; // where the second free points into the block
    };
    const Case cases[] = {
        {"freed last", 32, true, 0},
        {"freed last, interior", 4, true, 3},
        {"on the stack", 64, false, 0},
        {"on the stack, interior", 8, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured from the start: the capture allocates, and could be handed the freed block.
        testing::internal::CaptureStderr();
        u8* block = static_cast<u8*>(Pvx_alloc("t", c.size, 0));
        u8* other = static_cast<u8*>(Pvx_alloc("t", c.size, 0));
        const int i = pool_holding(block);
        ASSERT_GE(i, 0);
        EXPECT_EQ(Pvx_free(block), 1);
        if (!c.freedLast) {
            EXPECT_EQ(Pvx_free(other), 1); // pushes `block` behind
        }
        const int inUse = g_smallPool[i].inUse;
        EXPECT_EQ(Pvx_free(block + c.secondOffset), 0);
        EXPECT_EQ(g_smallPool[i].inUse, inUse);
        // The block is handed out once only.
        std::vector<void*> taken;
        for (int k = 0; k < 4; ++k)
            taken.push_back(Pvx_alloc("t", c.size, 0));
        EXPECT_EQ(std::count(taken.begin(), taken.end(), block), 1);
        for (void* p : taken)
            EXPECT_EQ(Pvx_free(p), 1);
        if (c.freedLast) Pvx_free(other);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("freed twice"), std::string::npos) << message;
    }
}

TEST(PvxPoolList, ReallocFromInsideABlockCopiesOnlyTheRestOfTheBlock) {
    // Two neighbouring 16-byte blocks, the second filled with a marker.
    std::vector<u8*> taken;
    u8* block = nullptr;
    u8* neighbour = nullptr;
    // The pool's free list is in whatever order earlier tests gave blocks back: take blocks until two
    // lie side by side.
    for (int k = 0; k < 1024 && !neighbour; ++k) {
        u8* fresh = static_cast<u8*>(Pvx_alloc("t", 16, 0));
        for (u8* a : taken) {
            if (fresh == a + 16) block = a, neighbour = fresh;
            if (a == fresh + 16) block = fresh, neighbour = a;
        }
        taken.push_back(fresh);
    }
    ASSERT_NE(neighbour, nullptr);
    for (int k = 0; k < 16; ++k)
        block[k] = u8(k + 1);
    std::memset(neighbour, 0xEE, 16);
    u8* grown = static_cast<u8*>(Pvx_realloc("t", block + 10, 40, 0));
    ASSERT_NE(grown, nullptr);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(grown[k], k + 11);
    EXPECT_TRUE(all_zero(grown + 6, 34));
    Pvx_free(grown);
    for (u8* p : taken)
        if (p != block) Pvx_free(p);
}

// A block a console thread's thread_local object still owns when the thread ends is freed by the
// host thread after the console thread's end, when another console thread may hold the CPU: it
// must take the host threads' route back to its pool.
struct Keeper {
    void* block = nullptr;
    ~Keeper() { Pvx_free(block); }
};

TEST(PvxPoolList, BlocksFreedAfterAConsoleThreadEndedTakeTheHostRoute) {
    MemPool& pool = g_smallPool[3];
    Pvx_free(Pvx_alloc("t", 32, 0)); // nothing pending from earlier tests
    const int inUse = pool.inUse;
    void* kept = nullptr;
    {
        console_test::TestThread thread(OS_MAIN_THREAD_PRIORITY, [&] {
            static thread_local Keeper keeper; // before this thread's first allocation
            keeper.block = Pvx_alloc("t", 32, 0);
            kept = keeper.block;
        });
        ASSERT_TRUE(thread.join());
    }
    ASSERT_EQ(pool_holding(kept), 3);
    // The host thread runs the destructor after the join has returned: wait for the free to arrive.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pvx_pool::g_hot[3].remote.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_NE(pvx_pool::g_hot[3].remote.load(), 0u);
    EXPECT_EQ(pool.inUse, inUse + 1); // not applied yet
    void* next = Pvx_alloc("t", 32, 0);
    EXPECT_EQ(next, kept);
    EXPECT_EQ(pool.inUse, inUse + 1);
    Pvx_free(next);
    EXPECT_EQ(pool.inUse, inUse);
}

// Random allocations (often enough to fill the small pools), frees through interior pointers,
// second frees and frees on a host thread, checked against a model of the live blocks.
TEST(PvxPoolList, RandomRunAgreesWithAModelOfTheLiveBlocks) {
    std::mt19937 rng(20040101);
    struct Live {
        u8* block;
        int pool; // -1: heap
        int size;
    };
    std::vector<Live> live;
    live.reserve(2000); // one heap block: the test's own bookkeeping stays out of the pools
    int inUse[g_numSmallPools];
    for (int i = 0; i < g_numSmallPools; ++i) {
        Pvx_free(Pvx_alloc("t", 4 << i, 0));
        inUse[i] = g_smallPool[i].inUse;
    }
    int expectedRefusals = 0;
    int passedOn = 0; // requests served by a larger pool than the smallest that fits
    testing::internal::CaptureStderr();
    for (int step = 0; step < 60000; ++step) {
        const unsigned r = rng() % 100;
        if (live.empty() || (r < 55 && live.size() < 1500)) {
            // Mostly tiny requests, so that the 4-byte pool runs full and passes requests on.
            const int size = rng() % 4 ? int(rng() % 5) : int(rng() % 65);
            u8* p = static_cast<u8*>(Pvx_alloc("t", size, 0));
            ASSERT_NE(p, nullptr);
            const int pool = pool_holding(p);
            if (pool >= 0) {
                ASSERT_GE(g_smallPool[pool].blockSize(), size);
                if (g_smallPool[pool].blockSize() >= 2 * size && size > 2) ++passedOn;
                ASSERT_TRUE(all_zero(p, g_smallPool[pool].blockSize())) << "step " << step;
                ++inUse[pool];
            } else {
                ASSERT_TRUE(all_zero(p, size));
            }
            ASSERT_TRUE(std::none_of(live.begin(), live.end(), [p](const Live& l) { return l.block == p; }))
                << "handed out twice at step " << step;
            std::memset(p, 0xC5, size_t(size));
            live.push_back({p, pool, size});
        } else {
            const size_t k = rng() % live.size();
            const Live victim = live[k];
            const int offset =
                victim.pool >= 0 ? int(rng() % unsigned(g_smallPool[victim.pool].blockSize())) : 0;
            if (victim.pool >= 0 && r % 9 == 0) {
                int freed = 0;
                std::thread([&] { freed = Pvx_free(victim.block + offset); }).join();
                ASSERT_EQ(freed, 1);
            } else {
                ASSERT_EQ(Pvx_free(victim.block + offset), 1) << "step " << step;
            }
            if (victim.pool >= 0) --inUse[victim.pool];
            if (victim.pool >= 0 && r % 13 == 0 && r % 9 != 0) {
                ASSERT_EQ(Pvx_free(victim.block), 0); // a second free
                ++expectedRefusals;
            }
            live[k] = live.back();
            live.pop_back();
        }
    }
    const std::string messages = testing::internal::GetCapturedStderr();
    int refusals = 0;
    for (size_t at = messages.find("freed twice"); at != std::string::npos;
         at = messages.find("freed twice", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, expectedRefusals);
    EXPECT_GT(passedOn, 0);
    for (const Live& l : live)
        EXPECT_EQ(Pvx_free(l.block), 1);
    for (int i = 0; i < g_numSmallPools; ++i) {
        for (const Live& l : live)
            if (l.pool == i) --inUse[i];
        Pvx_free(Pvx_alloc("t", 4 << i, 0)); // applies what host threads handed back
        EXPECT_EQ(g_smallPool[i].inUse, inUse[i]) << "pool " << i;
        // The map holds every free block but the one freed last.
        EXPECT_EQ(free_bits(g_smallPool[i]) + 1, g_smallPool[i].blockCount - g_smallPool[i].inUse)
            << "pool " << i;
    }
}

} // namespace
