// The heap library over private classes laid on a static buffer: class layout, placement from
// either end, largest fit, alignment, the split threshold, merging, exhaustion, refused frees and a
// randomised run checked against the heap's own invariants.

#include "lib/system/mem.h"
#include "tests/memory/memory_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace memory_test;

// Drives the heap through its public calls on a static buffer, so block addresses can be worked
// out in advance. The fixture lays one class over the first 64 KiB before each of its tests, then
// checks and removes it afterwards. The remaining tests create classes of their own and must
// remove them, because the class table is shared by the whole process. MEM_check is called after
// many of the steps, so a damaged list is caught near its cause. The buffer has to lie below 4
// GiB, as creation refuses ranges beyond that.
alignas(4096) u8 g_area[1 << 20];

// The number after this one serves as the second class in several tests and as a missing class in
// another, so it must be free whenever a test starts.
constexpr int kClass = 40;
constexpr int kSize = 64 * 1024;
// This comes to 65312 bytes. It includes the free block's own 16-byte header, which
// MEM_totalunused leaves out.
constexpr int kInitialSpan = kSize - 48 - 176; // first free header 176 bytes in, high block 48 from the end

// A class over the start of the static area, removed again at the end of the test.
class HeapTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(create(), kInitialSpan); }
    // The callback is global and may refer to locals of the finished test, so it is cleared before
    // another test can run out of memory.
    void TearDown() override {
        EXPECT_EQ(MEM_check(kClass), 1);
        MEMCLASS_remove(kClass);
        MEM_allocfailcallback = nullptr;
    }
    static int create(int size = kSize, int granule = 32, int align = 32) {
        return MEMCLASS_create(kClass, "TEST", g_area, size, granule, align, 0, false, false, true);
    }
    // The class number and the flags share one argument. An alignment of 0 asks for the class
    // default.
    static void* alloc(int size, int flags = 0, int align = 0, int offset = 0) {
        return MEM_allocalign("test", size, align, offset, kClass | flags);
    }
    static uintptr_t base() { return a(g_area); }
    // Address of the end marker's header, which bounds what a top request can use.
    static uintptr_t high() { return base() + kSize - 48; }
};

TEST_F(HeapTest, NewClassIsOneFreeBlockBetweenRecordAndEndMarker) {
    EXPECT_EQ(MEM_largestunused(kClass), kInitialSpan);
    EXPECT_EQ(MEM_totalunused(kClass), kInitialSpan - 16);
    EXPECT_EQ(MEM_classof(g_area), kClass);
    // An address close to the end still belongs to the class, while the first one past the range
    // belongs to none.
    EXPECT_EQ(MEM_classof(g_area + kSize - 33), kClass);
    EXPECT_EQ(MEM_classof(g_area + kSize), -1);
    EXPECT_EQ(MEM_tailsize("x", kClass), 0);
    EXPECT_EQ(MEM_name(g_area), nullptr);
}

TEST_F(HeapTest, BottomRequestsTakeTheLowestAlignedAddressTopRequestsTheHighest) {
    void* low = alloc(100);
    // The first header is 176 bytes in and takes 16, so the data starts at 192, already a multiple
    // of 32.
    EXPECT_EQ(a(low), base() + 192);
    void* top = alloc(100, MEM_FLAG_TOP);
    // The marker is at offset 65488. Subtracting 100 gives 65388, and rounding down to a multiple
    // of 32 gives 65376.
    EXPECT_EQ(a(top), (high() - 100) & ~uintptr_t(31));
    // The size reported is the one requested, without header or padding.
    EXPECT_EQ(MEM_size(low), 100);
    EXPECT_EQ(MEM_size(top), 100);
}

TEST_F(HeapTest, PlacementPicksTheLowestOrHighestFittingFreeBlock) {
    // Five blocks, then one taking the rest; freeing 2 and 4 leaves exactly those two holes.
    void* b[5];
    for (int i = 0; i < 5; ++i)
        b[i] = alloc(i % 2 ? 1000 : 64);
    // The search size adds 16 for the header and 31 for alignment, so this request leaves exactly
    // 79 bytes. That is the largest leftover that does not split, so the whole block is used and
    // the two holes made next are the only free space.
    void* rest = alloc(MEM_largestunused(kClass) - 16 - 31 - 79);
    ASSERT_NE(rest, nullptr);
    ASSERT_EQ(MEM_largestunused(kClass), 0);
    MEM_free(b[1]);
    MEM_free(b[3]);

    void* lowHole = alloc(500);
    EXPECT_EQ(lowHole, b[1]);
    void* highHole = alloc(500, MEM_FLAG_TOP);
    // The hole ends at the header of the following used block, 16 bytes before its data.
    uintptr_t holeEnd = a(b[4]) - 16;
    EXPECT_EQ(a(highHole), (holeEnd - 500) & ~uintptr_t(31));
    EXPECT_GT(a(highHole), a(b[3]));
}

// The holes hold 600, 3000 and 1500 bytes in address order, so the largest is neither the lowest
// nor the highest. An ordinary search from either end would choose a different one.
TEST_F(HeapTest, LargestFitTakesTheBiggestHoleFromEitherEnd) {
    void* b[7];
    const int sizes[7] = {64, 600, 64, 3000, 64, 1500, 64};
    for (int i = 0; i < 7; ++i)
        b[i] = alloc(sizes[i]);
    alloc(MEM_largestunused(kClass) - 16 - 31 - 79);
    for (int i : {1, 3, 5})
        MEM_free(b[i]);

    EXPECT_EQ(alloc(100, MEM_FLAG_LARGEST), b[3]);
    // Freeing merges the small block with the rest of the hole, so the next request again meets
    // the full 3000-byte hole.
    MEM_free(b[3]);
    void* fromTop = alloc(100, MEM_FLAG_LARGEST | MEM_FLAG_TOP);
    // With both flags the hole is chosen by size and the block goes to its upper end. The top flag
    // alone would have picked the 1500-byte hole above b[4].
    EXPECT_GT(a(fromTop), a(b[3]));
    EXPECT_LT(a(fromTop), a(b[4]));
}

// The address plus the offset is what gets aligned, not the address itself. With alignment 64 and
// offset 8 the address is 56 modulo 64; with 128 and -4 it is 4 modulo 128. The last case leaves
// the alignment at 0 and gets the class's 32.
TEST_F(HeapTest, AlignmentAndOffset) {
    struct Case {
        int align, offset, flags;
        uintptr_t multiple;
    };
    const Case cases[] = {{256, 0, 0, 256}, {4096, 0, MEM_FLAG_TOP, 4096},
                          {64, 8, 0, 64},   {128, -4, MEM_FLAG_TOP, 128},
                          {1, 0, 0, 1},     {0, 0, 0, 32}};
    for (const Case& c : cases) {
        void* p = alloc(40, c.flags, c.align, c.offset);
        ASSERT_NE(p, nullptr);
        // The offset goes through a signed type of pointer width, so a negative one wraps
        // correctly when added to the unsigned address.
        EXPECT_EQ((a(p) + uintptr_t(intptr_t(c.offset))) % c.multiple, 0u) << c.align << " " << c.offset;
        EXPECT_EQ(MEM_check(kClass), 1);
    }
    EXPECT_EQ(alloc(40, 0, 48), nullptr); // no power of two
}

// The granule is 16 and the class alignment 256, so the two rules give visibly different
// guarantees.
TEST(HeapClassAlignment, FlagSelectsTheClassAlignmentInsteadOfTheGranule) {
    ASSERT_GT(MEMCLASS_create(kClass, "AL", g_area, kSize, 16, 256, 0, false, false, true), 0);
    void* byGranule = MEM_alloc("x", 10, kClass);
    void* byAlign = MEM_alloc("x", 10, kClass | MEM_FLAG_CLASSALIGN);
    EXPECT_EQ(a(byGranule) % 16, 0u);
    EXPECT_EQ(a(byAlign) % 256, 0u);
    EXPECT_EQ(MEM_check(kClass), 1);
    MEMCLASS_remove(kClass);
}

// The request is 65312 - 126 = 65186 bytes and the search size 65233, which leaves 79, equal to
// granule 32 plus 47. That much is absorbed into the block. Asking for one byte less leaves 80,
// which becomes a free block of its own.
TEST_F(HeapTest, LeftoverOfGranulePlus47TakesTheWholeBlockOneMoreSplits) {
    // search = need + 31 + 16; leftover = span - search.
    void* whole = alloc(kInitialSpan - 79 - 47);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(MEM_largestunused(kClass), 0);
    MEM_free(whole);
    EXPECT_EQ(MEM_largestunused(kClass), kInitialSpan);

    void* split = alloc(kInitialSpan - 80 - 47);
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(MEM_largestunused(kClass), 80);
}

// An empty block still has a header, so two of them can't share an address and each can be freed
// separately.
TEST_F(HeapTest, ZeroByteBlocksAreDistinct) {
    void* p = alloc(0);
    void* q = alloc(0);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(p, q);
    EXPECT_EQ(MEM_size(p), 0);
}

TEST_F(HeapTest, AllocHandsBackMemoryUncleared) {
    void* p = alloc(256);
    std::memset(p, 0x5A, 256);
    MEM_free(p);
    // Even this call returns the old contents, so callers must not count on zeroed memory. The
    // block is the same one as before because the search takes the lowest fit.
    u8* q = static_cast<u8*>(MEM_allocz("x", 256, kClass));
    ASSERT_EQ(static_cast<void*>(q), p);
    // The first 8 bytes held the free-list links; the rest is what was there.
    EXPECT_EQ(q[100], 0x5A);
    EXPECT_EQ(q[255], 0x5A);
}

// The six orders cover a freed block with a free neighbour below, above, on both sides or on
// neither. Running them from both ends also reverses the address order of the blocks.
TEST_F(HeapTest, FreeingInAnyOrderMergesBackIntoOneBlock) {
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int flags : {0, MEM_FLAG_TOP}) {
        for (const auto& order : orders) {
            // Elements of a braced list are evaluated left to right, so b[0] is allocated first on
            // every platform.
            void* b[3] = {alloc(100, flags), alloc(333, flags), alloc(64, flags)};
            for (int i : order) {
                EXPECT_EQ(MEM_free(b[i]), 1);
                ASSERT_EQ(MEM_check(kClass), 1);
            }
            EXPECT_EQ(MEM_largestunused(kClass), kInitialSpan) << order[0] << order[1] << order[2];
            EXPECT_EQ(MEM_totalunused(kClass), kInitialSpan - 16);
        }
    }
}

TEST_F(HeapTest, FreeingTheMiddleOfThreeFreeBlocksLeavesOneBlock) {
    void* b[5];
    for (int i = 0; i < 5; ++i)
        b[i] = alloc(200);
    const int before = MEM_totalunused(kClass);
    // The first two frees leave separate holes on either side of b[2]. Freeing b[2] must then join
    // three blocks into one and drop the extra list entry.
    MEM_free(b[1]);
    MEM_free(b[3]);
    MEM_free(b[2]);
    ASSERT_EQ(MEM_check(kClass), 1);
    // One free block now runs from behind b[0] to b[4]: a request filling it lands at b[1].
    void* merged = alloc(int(a(b[4]) - a(b[1])) - 16 - 31 - 16);
    EXPECT_EQ(merged, b[1]);
    EXPECT_EQ(MEM_totalunused(kClass), before);
}

TEST_F(HeapTest, ExhaustionReturnsNullAndTheCallbackMayMakeRoom) {
    std::vector<void*> held;
    // No callback is set yet, so a failed request returns null straight away and ends the loop.
    while (void* p = alloc(4000))
        held.push_back(p);
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(alloc(4000), nullptr);

    // The callback is a plain function pointer, and a lambda converts to one only if it captures
    // nothing. Its state therefore lives in statics, which are set anew before use.
    static std::vector<void*>* s_held;
    static int s_calls;
    static int s_sizeSeen, s_flagsSeen;
    s_held = &held;
    s_calls = 0;
    // Returning 1 asks the heap to try again, and 0 tells it to give up. Giving up when nothing is
    // held keeps the retries from going on without end.
    MEM_allocfailcallback = [](const char* id, int size, int flags) {
        ++s_calls;
        s_sizeSeen = size;
        s_flagsSeen = flags;
        EXPECT_EQ(id, nullptr);
        if (s_held->empty()) return 0;
        MEM_free(s_held->back()); // allowed: called outside the class's lock
        s_held->pop_back();
        return 1;
    };
    void* p = alloc(4000);
    EXPECT_NE(p, nullptr);
    // One freed block is large enough for the same request, so a single retry must succeed.
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_sizeSeen, 4000);
    EXPECT_EQ(s_flagsSeen, kClass);
}

TEST_F(HeapTest, RefusesNegativeSizesAndMissingClasses) {
    EXPECT_EQ(alloc(-1), nullptr);
    EXPECT_EQ(MEM_alloc("x", 16, 41), nullptr);
    EXPECT_EQ(MEM_largestunused(41), 0);
    // Adding the 16-byte header to this size exceeds the largest int. It has to be refused rather
    // than wrap to a small or negative search size.
    EXPECT_EQ(alloc(0x7FFFFFF0), nullptr);
}

TEST_F(HeapTest, BadFreesAreReportedAndChangeNothing) {
    void* p = alloc(128);
    void* q = alloc(128);
    static u8 foreignStatic[64];
    int local = 0;
    struct Case {
        const char* what;
        void* pointer;
        bool freeFirst;
    };
    // The cases run in order on shared blocks: p is already free after the first one, while q
    // stays in use so that pointers into it can be tried. The class record lies in the first 176
    // bytes of the area.
    const Case cases[] = {
        {"freed twice", p, true},
        {"inside a block", static_cast<u8*>(q) + 40, false},
        {"just behind the header", static_cast<u8*>(q) + 8, false},
        {"static data", foreignStatic + 16, false},
        {"stack", &local, false},
        {"class record", g_area + 40, false},
    };
    for (const Case& c : cases) {
        if (c.freeFirst) {
            ASSERT_EQ(MEM_free(c.pointer), 1);
        }
        // The counters are read after the valid first free, so they isolate the effect of the
        // refused one.
        const int totalBefore = MEM_totalunused(kClass);
        const int refusedBefore = MEM_badfreecount();
        testing::internal::CaptureStderr();
        EXPECT_EQ(MEM_free(c.pointer), 0) << c.what;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("MEM_free: refused"), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(MEM_badfreecount(), refusedBefore + 1);
        EXPECT_EQ(MEM_totalunused(kClass), totalBefore) << c.what;
        ASSERT_EQ(MEM_check(kClass), 1) << c.what;
    }
    // The refused pointers into q must not have harmed it, so its proper address can still be
    // freed. Freeing null counts as success.
    EXPECT_EQ(MEM_free(q), 1);
    EXPECT_EQ(MEM_free(nullptr), 1);
}

TEST_F(HeapTest, RandomRunKeepsBlocksApartAndTheHeapConsistent) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(12345);
    struct Live {
        u8* p;
        int size;
        u8 fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step) {
        // Allocations are slightly more frequent than frees, so the heap tends to fill up and the
        // search has to deal with scattered holes.
        if (live.empty() || rng() % 100 < 55) {
            // About three requests in four stay below 200 bytes and the others below 3000. Size 0
            // can occur too.
            const int size = int(rng() % (rng() % 4 ? 200 : 3000));
            const int flags = int(rng() % 2 ? MEM_FLAG_TOP : 0) | int(rng() % 5 == 0 ? MEM_FLAG_LARGEST : 0);
            // Alignments run from 1 to 256 in powers of two. Offsets are used only together with
            // an explicit alignment.
            const int align = rng() % 4 == 0 ? 1 << (rng() % 9) : 0;
            const int offset = align ? int(rng() % 16) : 0;
            u8* p = static_cast<u8*>(alloc(size, flags, align, offset));
            // Null here means the heap is full for this request, which is a legitimate outcome of
            // the run.
            if (!p) continue;
            if (align) {
                ASSERT_EQ((a(p) + offset) % align, 0u);
            }
            // The fill byte is the step number modulo 256, so blocks from nearby steps differ and
            // an overlap shows up when a block is verified.
            const u8 fill = u8(step);
            std::memset(p, fill, size_t(size));
            live.push_back({p, size, fill});
        } else {
            const size_t i = rng() % live.size();
            const Live b = live[i];
            for (int k = 0; k < b.size; ++k)
                ASSERT_EQ(b.p[k], b.fill) << "block overwritten at step " << step;
            ASSERT_EQ(MEM_free(b.p), 1);
            // The last entry moves into the gap. Order in the list has no meaning, so nothing else
            // needs shifting.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 50 == 0) {
            ASSERT_EQ(MEM_check(kClass), 1) << "step " << step;
        }
    }
    for (const Live& b : live) {
        for (int k = 0; k < b.size; ++k)
            ASSERT_EQ(b.p[k], b.fill);
        ASSERT_EQ(MEM_free(b.p), 1);
    }
    // With everything freed, all fragments must have merged back into the initial block.
    EXPECT_EQ(MEM_largestunused(kClass), kInitialSpan);
}

TEST(HeapClasses, CreationRefusesBadRanges) {
    ASSERT_GT(MEMCLASS_create(kClass, "A", g_area, kSize, 32, 32, 0, false, false, true), 0);
    testing::internal::CaptureStderr();
    // The range is free, so the number already in use is what gets this one refused. The later
    // attempts use a free number, which stays free because each attempt fails.
    EXPECT_EQ(MEMCLASS_create(kClass, "B", g_area + 2 * kSize, kSize, 32, 32, 0, false, false, true),
              0); // in use
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "C", g_area + kSize / 2, kSize, 32, 32, 0, false, false, true),
              0); // overlap
    // The record and end marker alone take 176 + 48 = 224 bytes, more than the 200 offered.
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "D", g_area + 2 * kSize, 200, 32, 32, 0, false, false, true),
              0); // small
    // A granule of 24 is not a power of two.
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "E", g_area + 2 * kSize, kSize, 24, 32, 0, false, false, true), 0);
    EXPECT_EQ(MEMCLASS_create(64, "F", g_area + 2 * kSize, kSize, 32, 32, 0, false, false, true), 0);
    // The start lies below 4 GiB but the range ends at 0x100001000, so the end has to be checked
    // as well.
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "G", reinterpret_cast<void*>(0xFFFFF000ull), 0x2000, 32, 32, 0,
                              false, false, true),
              0); // beyond 4 GiB
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(MEMCLASS_remove(kClass), 1);
    EXPECT_EQ(MEMCLASS_remove(kClass), 0);
}

TEST_F(HeapTest, AClassMayLieInsideAUsedBlockOfAnother) {
    u8* block = static_cast<u8*>(alloc(8000));
    ASSERT_GT(MEMCLASS_create(kClass + 1, "RCMP", block, 8000, 64, 64, 0, false, false, true), 0);
    void* inner = MEM_alloc("x", 100, kClass + 1);
    ASSERT_NE(inner, nullptr);
    // The address lies in both ranges, and the inner class is the one reported. Just past the
    // nested range the outer class answers again.
    EXPECT_EQ(MEM_classof(inner), kClass + 1);
    EXPECT_EQ(MEM_classof(block + 8000), kClass);
    EXPECT_EQ(MEM_free(inner), 1);
    EXPECT_EQ(MEM_check(kClass + 1), 1);
    // The inner class goes first, while the block holding its record is still in use.
    EXPECT_EQ(MEMCLASS_remove(kClass + 1), 1);
    EXPECT_EQ(MEM_free(block), 1);

    // Not over free space of a class, nor across a block's end.
    testing::internal::CaptureStderr();
    // The block has been freed, so the middle of the outer class is free space that a later
    // allocation could hand out.
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "X", g_area + kSize / 2, 8000, 64, 64, 0, false, false, true), 0);
    block = static_cast<u8*>(alloc(8000));
    // Starting 100 bytes in, the 8000-byte range would run 100 bytes past the end of the block.
    EXPECT_EQ(MEMCLASS_create(kClass + 1, "X", block + 100, 8000, 64, 64, 0, false, false, true), 0);
    testing::internal::GetCapturedStderr();
}

TEST(HeapClasses, GetFreeRefusesWhenEveryNumberIsTaken) {
    constexpr int kEach = 1024;
    std::vector<int> made;
    // Numbers whose creation fails are not recorded, so the clean-up removes just the classes made
    // here.
    for (int n = 2; n < MEM_NUMCLASSES; ++n)
        if (MEMCLASS_create(n, "N", g_area + n * kEach, kEach, 32, 32, 0, false, false, false) > 0)
            made.push_back(n);
    testing::internal::CaptureStderr();
    const int none = MEMCLASS_getfree();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(none, -1);
    MEMCLASS_remove(2);
    // The lowest free number is returned but not reserved: it comes back again below, after 17 has
    // been freed too, until a class is created with it.
    EXPECT_EQ(MEMCLASS_getfree(), 2);
    MEMCLASS_remove(17);
    EXPECT_EQ(MEMCLASS_getfree(), 2);
    ASSERT_GT(MEMCLASS_create(2, "N", g_area + 2 * kEach, kEach, 32, 32, 0, false, false, false), 0);
    EXPECT_EQ(MEMCLASS_getfree(), 17);
    for (int n : made)
        MEMCLASS_remove(n);
}

// Once the class is gone, a pointer into its range belongs to no class. Freeing it fails and its
// size is reported as -1, although the buffer itself still exists.
TEST(HeapClasses, RemovedClassRefusesItsBlocks) {
    ASSERT_GT(MEMCLASS_create(kClass, "R", g_area, kSize, 32, 32, 0, false, false, true), 0);
    void* p = MEM_alloc("x", 64, kClass);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MEMCLASS_remove(kClass), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MEM_free(p), 0);
    EXPECT_EQ(MEM_size(p), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(MEM_alloc("x", 64, kClass), nullptr);
}

TEST(HeapClassesDeathTest, RestoreDropsEveryClass) {
    // The statement runs in a child process, because dropping every class would affect whatever
    // else uses the heap in this one. The outcome comes back as the exit code: 7 if no class has
    // unused space left and the area belongs to none, otherwise 1.
    EXPECT_EXIT(
        {
            MEMCLASS_create(kClass, "R", g_area, kSize, 32, 32, 0, false, false, true);
            MEM_restore();
            int alive = 0;
            for (int n = 0; n < MEM_NUMCLASSES; ++n)
                alive += MEM_largestunused(n) != 0;
            std::_Exit(alive == 0 && MEM_classof(g_area) == -1 ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
