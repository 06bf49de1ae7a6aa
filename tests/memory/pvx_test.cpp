// The engine allocator: pools by size, zero fill, placement in the heap, realloc, ids and classes,
// refused frees, the global operators, MemStack, fills and the start-up.

#include "lib/system/mem.h"
#include "lib/system/mem_poison.h"
#include "source/system/memstack.h"
#include "source/system/pvx_alloc.h"
#include "source/tl/pvx_list.h"
#include "source/tl/pvx_memory.h"
#include "tests/memory/memory_test_util.h"
#include "tests/support/console_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace memory_test;

// A private heap class for the Pvx_ allocations of one test (selected with Pvx_setclassid).
constexpr int kPvxClass = 41;
// The heap lives wholly in this static buffer, so a request of 100000 bytes cannot fit in its
// 65536. The buffer's 4096 alignment lets the tests predict aligned addresses as plain offsets
// from its start.
constexpr int kPvxSize = 64 * 1024;
alignas(4096) u8 g_pvxArea[kPvxSize];

// Creates a heap of class kPvxClass over g_pvxArea for one test and removes it after. Creating the
// class does not select it: a test body does that with PvxClassIdScope, and small requests still
// go to the shared pools, as the realloc test relies on.
class PrivateHeap : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(MEMCLASS_create(kPvxClass, "PVXT", g_pvxArea, kPvxSize, 32, 32, 0, false, false, true), 0);
    }
    void TearDown() override {
        EXPECT_EQ(MEM_check(kPvxClass), 1);
        MEMCLASS_remove(kPvxClass);
    }
    static uintptr_t base() { return a(g_pvxArea); }
    // Top limit from which the heap places blocks downwards, 48 bytes short of the buffer's end.
    // For 257 bytes aligned to 64 this gives 65488 - 257 = 65231, rounded down to offset 65216.
    static uintptr_t high() { return base() + kPvxSize - 48; }
};

TEST(PvxStartup, FirstAllocationBuiltTheMainHeapPoolsAndWindow) {
    EXPECT_TRUE(Pvx_meminitialized());
    EXPECT_EQ(MEM_check(0), 1);
    EXPECT_EQ(MEM_check(PVX_BOOT_CLASS), 1);
    // The counts are multiples of 32 because the bitmap holds one bit per block in 32-bit words:
    // 928 blocks need 29 words.
    const int counts[g_numSmallPools] = {928, 544, 3328, 3680, 5088};
    for (int i = 0; i < g_numSmallPools; ++i) {
        EXPECT_EQ(g_smallPool[i].blockSize(), 4 << i);
        EXPECT_EQ(g_smallPool[i].blockCount, counts[i]);
        EXPECT_EQ(g_smallPool[i].bitmapWords, counts[i] / 32);
        EXPECT_EQ(MEM_classof(g_smallPool[i].storage), 0);
        // The bitmap starts right behind the last block with no gap: for pool 0 that is 928 * 4 =
        // 3712 bytes past the storage.
        EXPECT_EQ(a(g_smallPool[i].bitmap), a(g_smallPool[i].storage) + counts[i] * (4u << i));
    }
    // The co-op program builds smaller pools; this test program is `shooter`.
    const int coopCounts[g_numSmallPools] = {256, 256, 1536, 3072, 2560};
    for (int i = 0; i < g_numSmallPools; ++i) {
        EXPECT_EQ(PvxPoolBlockCount(i, false), counts[i]);
        EXPECT_EQ(PvxPoolBlockCount(i, true), coopCounts[i]);
    }
    EXPECT_EQ(PvxPoolBlockCount(g_numSmallPools, true), 0);
    ASSERT_NE(VMStartLoc, nullptr);
    // 8 MiB less 16 KiB, which is 8372224 bytes. The end is exclusive, hence the VMEndLoc - 1
    // below; class -1 means that the address belongs to no heap.
    EXPECT_EQ(VMEndLoc - VMStartLoc, (8 << 20) - 0x4000);
    EXPECT_EQ(MEM_classof(VMStartLoc), -1);
    EXPECT_EQ(MEM_classof(VMEndLoc - 1), -1);
    // The heap owns the arena: nothing more can be taken from it.
    EXPECT_EQ(OSGetArenaLo(), OSGetArenaHi());
}

// Covers both sides of each pool's limit: 4 bytes stay in pool 0 and 5 move to pool 1, up to 64
// and 65, where the main heap takes over (pool -1). A request for 0 bytes still gets a real block.
TEST(PvxPools, RequestsGoToTheSmallestPoolThatFits) {
    const struct {
        int size, pool;
    } cases[] = {{0, 0},  {1, 0},  {4, 0},  {5, 1},  {8, 1},  {9, 2},
                 {16, 2}, {17, 3}, {32, 3}, {33, 4}, {64, 4}, {65, -1}};
    for (const auto& c : cases) {
        void* p = Pvx_alloc("t", c.size, PVX_FLAG_CLASSALIGN);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pool_holding(p), c.pool) << c.size;
        if (c.pool < 0) {
            EXPECT_EQ(MEM_classof(p), 0);
            EXPECT_EQ(a(p) % 64, 0u);
        } else {
            EXPECT_EQ(a(p) % g_smallPool[c.pool].blockSize(), 0u);
        }
        EXPECT_EQ(Pvx_free(p), 1);
    }
}

TEST(PvxPools, AFullPoolPassesRequestsToTheNextOne) {
    MemPool& pool = g_smallPool[0];
    std::vector<void*> taken;
    // Reserved before the loop because the vector allocates through the same global operators;
    // growing while the pool fills would mix its own blocks into the picture.
    taken.reserve(size_t(pool.blockCount));
    // Runs on inUse and not on a fixed number of requests, since other code in the process may
    // already hold blocks of this pool.
    while (pool.inUse < pool.blockCount)
        taken.push_back(Pvx_alloc("t", 4, 0));
    void* p = Pvx_alloc("t", 3, 0);
    EXPECT_EQ(pool_holding(p), 1);
    Pvx_free(p);
    for (void* q : taken)
        EXPECT_EQ(pool_holding(q), 0);
    for (void* q : taken)
        Pvx_free(q);
}

TEST(PvxPools, InteriorPointerFreesItsBlockAndDoubleFreeIsRefused) {
    u8* p = static_cast<u8*>(Pvx_alloc("t", 32, 0));
    ASSERT_EQ(pool_holding(p), 3);
    const int inUse = g_smallPool[3].inUse;
    // An address inside a pool block is rounded down to the block's start: offset 10 lies within
    // the 32 bytes, so this frees the block at p.
    EXPECT_EQ(Pvx_free(p + 10), 1);
    EXPECT_EQ(g_smallPool[3].inUse, inUse - 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Pvx_free(p), 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("freed twice"), std::string::npos) << message;
    EXPECT_EQ(g_smallPool[3].inUse, inUse - 1);
    EXPECT_EQ(Pvx_alloc("t", 32, 0), p); // the first free block again
    Pvx_free(p);
}

// Threads made with std::thread get heap blocks even for small sizes, and their frees of pool
// blocks are queued rather than applied. The next allocation from that pool on this thread works
// the queue off.
TEST(PvxPools, HostThreadsUseTheHeapAndHandTheirPoolFreesBack) {
    void* small = nullptr;
    std::thread([&] { small = Pvx_alloc("t", 16, 0); }).join();
    EXPECT_EQ(pool_holding(small), -1);
    EXPECT_EQ(MEM_classof(small), 0);
    Pvx_free(small);

    u8* p = static_cast<u8*>(Pvx_alloc("t", 8, 0));
    ASSERT_EQ(pool_holding(p), 1);
    const int inUse = g_smallPool[1].inUse;
    int freed = 0;
    std::thread([&] { freed = Pvx_free(p + 3); }).join();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(g_smallPool[1].inUse, inUse); // applied by the next allocation from the pool
    // Applying the queued free lowers inUse by one and taking the block raises it again, so the
    // count is unchanged and the same address returns.
    void* again = Pvx_alloc("t", 8, 0);
    EXPECT_EQ(again, p);
    EXPECT_EQ(g_smallPool[1].inUse, inUse);

    // A block freed twice on host threads is reported when the frees are applied.
    std::thread([&] {
        Pvx_free(again);
        Pvx_free(again);
    }).join();
    testing::internal::CaptureStderr();
    void* next = Pvx_alloc("t", 8, 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("freed twice"), std::string::npos) << message;
    EXPECT_EQ(next, p);
    Pvx_free(next);
}

TEST(PvxAlloc, EveryBlockIsZeroEvenAfterItsMemoryWasUsed) {
    // The sizes sit around the pool limits and around 256, where heap placement changes from the
    // low end to the top.
    for (int size : {1, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 65, 200, 257, 5000}) {
        u8* p = static_cast<u8*>(Pvx_alloc("t", size, 0));
        // For a pool block the dirt covers the slack too: a request for 3 bytes dirties all 4. A
        // heap block is written just up to the requested size.
        const int dirty = pool_holding(p) >= 0 ? g_smallPool[pool_holding(p)].blockSize() : size;
        std::memset(p, 0xEE, size_t(dirty));
        Pvx_free(p);
        u8* q = static_cast<u8*>(Pvx_alloc("t", size, 0));
        // Pool blocks come back as the first free block, top-end heap blocks at the same top.
        if (size <= 64 || size > 256) {
            EXPECT_EQ(q, p) << size;
        }
        const int check = pool_holding(q) >= 0 ? g_smallPool[pool_holding(q)].blockSize() : size;
        for (int i = 0; i < check; ++i)
            ASSERT_EQ(q[i], 0) << "size " << size << " byte " << i;
        Pvx_free(q);
    }
}

TEST_F(PrivateHeap, HeapPlacementFollowsSizeAndTheLowFlag) {
    PvxClassIdScope scope(kPvxClass);
    void* p65 = Pvx_alloc("t", 65, PVX_FLAG_CLASSALIGN);
    EXPECT_EQ(a(p65), base() + 192); // lowest 64-aligned address of the free block
    void* p257 = Pvx_alloc("t", 257, PVX_FLAG_CLASSALIGN);
    EXPECT_EQ(a(p257), (high() - 257) & ~uintptr_t(63));
    void* p257low = Pvx_alloc("t", 257, PVX_FLAG_CLASSALIGN | PVX_FLAG_LOW);
    EXPECT_GT(a(p257low), a(p65));
    EXPECT_LT(a(p257low), base() + kPvxSize / 2);
    EXPECT_EQ(a(p257low) % 64, 0u);
    // Ten bytes would fit a pool, but Pvx_allocalign takes the heap; the call below shows that an
    // alignment under 64 is raised to 64.
    void* aligned = Pvx_allocalign("t", 10, 1024, 0);
    EXPECT_EQ(a(aligned) % 1024, 0u);
    EXPECT_EQ(MEM_classof(aligned), kPvxClass);
    void* atLeast64 = Pvx_allocalign("t", 10, 8, 0);
    EXPECT_EQ(a(atLeast64) % 64, 0u);
    EXPECT_EQ(pool_holding(atLeast64), -1);
    for (void* p : {p65, p257, p257low, aligned, atLeast64})
        EXPECT_EQ(Pvx_free(p), 1);
}

TEST_F(PrivateHeap, OutOfMemoryPrintsTheMessageAndReturnsNull) {
    PvxClassIdScope scope(kPvxClass);
    testing::internal::CaptureStdout();
    void* p = Pvx_alloc("t", 100000, 0);
    void* q = Pvx_allocalign("t", 100000, 128, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(q, nullptr);
    EXPECT_NE(out.find("\nMEMORY ALLOCATION ERROR: MEM_alloc failed for 100000 bytes. Out of memory?\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("\nMEMORY ALLOCATION ERROR: MEM_allocalign failed for 100000 bytes. Out of memory?\n\n"),
        std::string::npos)
        << out;
}

TEST_F(PrivateHeap, ReallocKeepsSameSizedBlocksCopiesAndFailsWithoutLosingData) {
    PvxClassIdScope scope(kPvxClass);
    void* heap = Pvx_alloc("t", 100, 0);
    EXPECT_EQ(Pvx_realloc("t", heap, 100, 0), heap);
    void* small = Pvx_alloc("t", 3, 0);
    EXPECT_EQ(Pvx_realloc("t", small, 4, 0), small); // compared with the pool's block size

    // Growing past the block size moves the data out of the pool into the selected heap and uses
    // up small, which must not be touched again.
    u8* grown = static_cast<u8*>(Pvx_realloc("t", small, 500, 0));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(static_cast<void*>(grown), small);
    EXPECT_EQ(MEM_classof(grown), kPvxClass);

    std::memset(heap, 0x3C, 100);
    testing::internal::CaptureStdout();
    // A failed realloc returns null and leaves the old block with the caller, its 100 bytes and
    // its size unchanged.
    EXPECT_EQ(Pvx_realloc("t", heap, 100000, 0), nullptr);
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<u8*>(heap)[i], 0x3C);
    EXPECT_EQ(MEM_size(heap), 100);

    u8* shrunk = static_cast<u8*>(Pvx_realloc("t", heap, 10, 0));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(shrunk[i], 0x3C);
    EXPECT_EQ(Pvx_realloc("t", nullptr, 20, 0) != nullptr, true);
    Pvx_free(grown);
    Pvx_free(shrunk);
}

TEST(PvxAlloc, RefusesPointersItDidNotHandOut) {
    static u8 foreign[64];
    int local = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Pvx_free(foreign + 8), 0);
    EXPECT_EQ(Pvx_free(&local), 0);
    u8* p = static_cast<u8*>(Pvx_alloc("t", 1000, 0));
    // Unlike a pool block, a heap block must be freed by its exact start; an address 64 bytes in
    // is refused and p stays valid for the next call.
    EXPECT_EQ(Pvx_free(p + 64), 0);
    EXPECT_EQ(Pvx_free(p), 1);
    EXPECT_EQ(Pvx_free(p), 0);
    EXPECT_EQ(Pvx_realloc("t", p, 10, 0), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("refused"), std::string::npos);
    EXPECT_EQ(Pvx_free(nullptr), 1);
    EXPECT_EQ(MEM_check(0), 1);
}

TEST(PvxIds, AllocationIdAndClassAreRestoredAndBelongToTheirThread) {
    EXPECT_EQ(Pvx_getallocid(), nullptr);
    Pvx_setallocid("Outer");
    {
        PvxAllocIdScope phase("Gameloop_Init");
        EXPECT_STREQ(Pvx_getallocid(), "Gameloop_Init");
        // Starts as a non-null text so that the null seen later proves the thread ran and found no
        // id of its own.
        const char* seenElsewhere = "unset";
        std::thread([&] { seenElsewhere = Pvx_getallocid(); }).join();
        EXPECT_EQ(seenElsewhere, nullptr);
    }
    EXPECT_STREQ(Pvx_getallocid(), "Outer");
    Pvx_setallocid(nullptr);

    EXPECT_EQ(Pvx_setclassid(5), 0);
    EXPECT_EQ(Pvx_setclassid(7), 5);
    EXPECT_EQ(Pvx_setclassid(0), 7);
}

TEST(PvxIds, SourceIdNamesTheFileFromTheProjectRootAndTheLine) {
    // The macro takes its line from where it is expanded, so this line and the next must stay
    // adjacent.
    const int line = __LINE__ + 1;
    const std::string id = PVX_SOURCE_ID;
    EXPECT_EQ(id, "tests/memory/pvx_test:" + std::to_string(line));
}

// The file name the compiler gives depends on how the build names the checkout (mapped away, whole
// or relative, as a compiler cache may rewrite it); the id must not.
TEST(PvxIds, SourceIdIsTheSameWhateverFormThePathTakes) {
    using pvx_detail::SourceId;
    using pvx_detail::SourcePath;
    // The path is kept from the `source` directory on and loses its extension. Without such a
    // directory just the file name remains, and `mysource` does not count as one. The extra
    // parentheses keep the macro from splitting the template arguments at their comma.
    EXPECT_STREQ((SourceId<SourcePath("source/tl/pvx_memory.h"), 56>::text.data()), "source/tl/pvx_memory:56");
    EXPECT_STREQ((SourceId<SourcePath("/home/x/shooter/source/tl/pvx_memory.h"), 56>::text.data()),
                 "source/tl/pvx_memory:56");
    EXPECT_STREQ((SourceId<SourcePath("../../source/tl/pvx_memory.h"), 56>::text.data()), "source/tl/pvx_memory:56");
    EXPECT_STREQ((SourceId<SourcePath("elsewhere/pvx_memory.h"), 7>::text.data()), "pvx_memory:7");
    EXPECT_STREQ((SourceId<SourcePath("mysource/a.cpp"), 1>::text.data()), "a:1");
}

struct alignas(128) Wide {
    u8 bytes[40];
};
struct alignas(32) Vec {
    float v[8];
};
// Counts live objects by constructor and destructor. The implicit copy constructor does not count,
// so the array check below holds because the elements are built in place, as C++17 guarantees for
// these initialisers.
struct Counted {
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};

TEST(PvxOperators, NewRoutesHereAlignedForWhatFits) {
    for (size_t n : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(8), size_t(12), size_t(16),
                     size_t(24), size_t(40), size_t(64), size_t(100), size_t(4096)}) {
        void* p = ::operator new(n);
        // Expected alignment is the size rounded up to a power of two, capped at 16: 3 needs 4, 12
        // needs 16, and 100 rounds to 128 but needs 16.
        const size_t want = std::min<size_t>(std::bit_ceil(n), 16);
        EXPECT_EQ(a(p) % want, 0u) << n;
        EXPECT_TRUE(pool_holding(p) >= 0 || MEM_classof(p) == 0) << n;
        ::operator delete(p);
    }
    char* empty1 = new char[0];
    char* empty2 = new char[0];
    EXPECT_NE(empty1, empty2);
    delete[] empty1;
    delete[] empty2;

    Wide* w = new Wide;
    EXPECT_EQ(a(w) % 128, 0u);
    delete w;
    Vec* v = new Vec[3];
    EXPECT_EQ(a(v) % 32, 0u);
    delete[] v;

    u8* large = new u8[64 << 20];
    EXPECT_EQ(MEM_classof(large), 0);
    EXPECT_EQ(large[(64 << 20) - 1], 0);
    delete[] large;

    delete static_cast<int*>(nullptr);
    testing::internal::CaptureStdout();
    void* huge = ::operator new(size_t(1) << 40, std::nothrow);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(huge, nullptr);

    Counted* c = PVX_NEW(Counted)(42);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->value, 42);
    EXPECT_EQ(Counted::alive, 1);
    delete c;
    Counted* many = PVX_NEW_ARRAY(Counted, 3){Counted(1), Counted(2), Counted(3)};
    EXPECT_EQ(Counted::alive, 3);
    delete[] many;
    EXPECT_EQ(Counted::alive, 0);
    std::string text(1000, 'x');
    EXPECT_EQ(MEM_classof(text.data()), 0);
}

TEST(PvxOperatorsDeathTest, ThrowingNewStopsWhenMemoryRunsOut) {
    // The plain form ends the process with a message instead of throwing std::bad_alloc. Printing
    // p keeps the compiler from removing the unused allocation.
    EXPECT_DEATH(
        {
            void* p = ::operator new(size_t(1) << 40);
            std::printf("%p\n", p);
        },
        "out of memory");
}

TEST(MemStackTest, PiecesAreAlignedAndBoundedByTheCapacity) {
    MemStack stack(32);
    char* base = stack.Base();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(stack.Alloc(3, 1), base);
    // Three bytes are used, so the next multiple of 16 is offset 16 and the piece ends at 26.
    EXPECT_EQ(stack.Alloc(10, 16), base + 16);
    EXPECT_EQ(stack.Alloc(-1, 1), nullptr);
    EXPECT_EQ(stack.Alloc(1, 3), nullptr);
    EXPECT_EQ(stack.Alloc(7, 1), nullptr); // one byte more than is left
    EXPECT_EQ(stack.Top(), base + 26);
    EXPECT_EQ(stack.Alloc(6, 0), base + 26); // exactly the rest
    EXPECT_EQ(stack.Alloc(0, 1), base + 32);
    EXPECT_EQ(stack.Alloc(1, 1), nullptr);
}

TEST(PvxFill, CharAndIntFill) {
    u8 bytes[12];
    std::memset(bytes, 0x11, sizeof bytes);
    EXPECT_EQ(Pvx_charfill(bytes, 5, 0x1AB), bytes);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[4], 0xAB);
    EXPECT_EQ(bytes[5], 0x11);

    alignas(4) u8 words[12];
    std::memset(words, 0x11, sizeof words);
    // Fills whole words: 10 bytes hold two of them, and the last 2 bytes keep their old value.
    Pvx_intfill(words, 10, int(0xBAD4C0DE));
    u32 w0, w1;
    std::memcpy(&w0, words, 4);
    std::memcpy(&w1, words + 4, 4);
    EXPECT_EQ(w0, 0xBAD4C0DEu);
    EXPECT_EQ(w1, 0xBAD4C0DEu);
    EXPECT_EQ(words[8], 0x11);
    EXPECT_EQ(words[9], 0x11);
}

} // namespace

#if defined(MEM_ASAN)
namespace {

// In sanitizer builds freed memory and the slack behind a block are marked, so the sanitizer catches
// a use after free or an overrun in anything the engine allocator hands out.
TEST(PvxSanitizerDeathTest, UseAfterFreeAndOverrunAreCaught) {
    // The pointer is volatile so that the write after the free is really made. Size 200 covers a
    // heap block, 24 below a pool block, and the third case writes the first byte past a 100-byte
    // heap block.
    EXPECT_DEATH(
        {
            volatile u8* p = static_cast<u8*>(Pvx_alloc("t", 200, 0));
            Pvx_free(const_cast<u8*>(p));
            p[100] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            volatile u8* p = static_cast<u8*>(Pvx_alloc("t", 24, 0));
            Pvx_free(const_cast<u8*>(p));
            p[10] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            volatile u8* p = static_cast<u8*>(Pvx_alloc("t", 100, 0));
            p[100] = 1;
        },
        "use-after-poison");
}

} // namespace
#endif

// The list's storage is fixed by reserve: push_back fails when full rather than growing, so
// capacity must be raised first. After free_pool it refuses elements again, like a new list.
TEST(PvxList, ReserveMovesTheElementsAndFreePoolEmptiesTheList) {
    pvx::list<std::string> l;
    EXPECT_FALSE(l.push_back("none")) << "no pool yet";
    ASSERT_TRUE(l.reserve(2));
    ASSERT_TRUE(l.push_back("a"));
    ASSERT_TRUE(l.push_back("b"));
    EXPECT_FALSE(l.push_back("c"));
    ASSERT_TRUE(l.reserve(3));
    EXPECT_TRUE(l.reserve(1)) << "a smaller reserve changes nothing";
    ASSERT_TRUE(l.push_back("c"));
    std::string order;
    for (const std::string& v : l)
        order += v;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(l.size(), 3);
    EXPECT_TRUE(l.full());
    l.erase(l.begin());
    EXPECT_EQ(*l.begin(), "b");
    l.free_pool();
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.capacity(), 0);
    EXPECT_FALSE(l.push_back("d"));
}
