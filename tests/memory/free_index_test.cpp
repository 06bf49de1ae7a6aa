// The address index of the heap's free blocks: answers checked against a sorted set at the edges of
// its words and summary levels, and the heap placing a freed block between used neighbours in
// address order when another class's free blocks lie in between.

#include "lib/system/mem.h"
#include "lib/system/mem_free_index.h"
#include "tests/memory/memory_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sys/mman.h>
#include <vector>

namespace {

using mem_detail::FreeIndex;
using namespace memory_test;

// The spans of the private index's blocks, by header address.
std::map<uintptr_t, uint32_t> g_spans;
uint32_t SpanOf(uintptr_t header) {
    return g_spans.at(header);
}

// A private index, mapped without touching its pages: zero is its empty state.
class FreeIndexTest : public testing::Test {
protected:
    void SetUp() override {
        m_map = mmap(nullptr, sizeof(FreeIndex), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(m_map, MAP_FAILED);
        m_index = static_cast<FreeIndex*>(m_map);
    }
    void TearDown() override {
        if (m_map != MAP_FAILED) munmap(m_map, sizeof(FreeIndex));
    }
    // What the index must answer: the highest address of `set` below `a` and at or above `floor`.
    static uintptr_t expected(const std::set<uintptr_t>& set, uintptr_t a, uintptr_t floor) {
        auto it = set.lower_bound(a);
        if (it == set.begin()) return 0;
        const uintptr_t found = *std::prev(it);
        return found >= floor ? found : 0;
    }
    void* m_map = MAP_FAILED;
    FreeIndex* m_index = nullptr;
};

TEST_F(FreeIndexTest, BelowMatchesASortedSetAcrossWordAndLevelEdges) {
    // Cells at the ends of a word (64 cells), of a first-level word (4096), a second-level word
    // (262144) and of the whole space, at odd offsets inside their cells.
    const uintptr_t cell = uintptr_t(1) << FreeIndex::kCellShift;
    std::vector<uintptr_t> edges;
    for (uintptr_t cells : {uintptr_t(1), uintptr_t(63), uintptr_t(64), uintptr_t(4095), uintptr_t(4096),
                            uintptr_t(262143), uintptr_t(262144), uintptr_t(16777215), uintptr_t(16777216)})
        edges.push_back(cells * cell + cells % 31);
    edges.push_back(0xFFFFFFE0u + 7); // the last cell below 4 GiB
    edges.push_back(0x11);            // the first cell

    std::mt19937 rng(159);
    std::set<uintptr_t> set;
    g_spans.clear();
    auto insert = [&](uintptr_t x) {
        // One header per cell, as the heap guarantees.
        for (uintptr_t y : set)
            if (y / cell == x / cell) return;
        set.insert(x);
        // Spans from 24 bytes up, a few large ones.
        g_spans[x] = rng() % 8 == 0 ? 24 + rng() % 1000000 : 24 + rng() % 500;
        m_index->insert(x, g_spans[x]);
    };
    auto erase = [&](uintptr_t x) {
        m_index->erase(x, SpanOf);
        set.erase(x);
        g_spans.erase(x);
    };
    for (uintptr_t x : edges)
        insert(x);
    for (int i = 0; i < 300; ++i)
        insert(uintptr_t(rng()) & 0xFFFFFFFFu);

    auto check = [&](const char* when) {
        std::vector<uintptr_t> probes = {0, 1, 0xFFFFFFFFu, uintptr_t(1) << 32};
        for (uintptr_t x : set)
            for (intptr_t d : {-1, 0, 1, 31, 32, 33})
                probes.push_back(uintptr_t(intptr_t(x) + d));
        for (int i = 0; i < 200; ++i)
            probes.push_back(uintptr_t(rng()) & 0xFFFFFFFFu);
        for (uintptr_t a : probes) {
            // Probes in the cell of a member see that member only from the next cell up.
            const uintptr_t cellStart = a & ~(cell - 1);
            ASSERT_EQ(m_index->below(a, 0), expected(set, cellStart, 0)) << when << ", below " << a;
            const uintptr_t floor = cellStart / 2;
            ASSERT_EQ(m_index->below(a, floor), expected(set, cellStart, floor)) << when << ", below " << a;
            // The first block from either end of [floor, a) that spans at least `need`.
            for (uint32_t need : {uint32_t(24), uint32_t(300), uint32_t(523), uint32_t(700000)}) {
                uintptr_t lowest = 0, highest = 0;
                for (auto it = set.lower_bound(floor); it != set.end() && *it < a; ++it)
                    if (g_spans[*it] >= need) {
                        if (!lowest) lowest = *it;
                        highest = *it;
                    }
                ASSERT_EQ(m_index->lowest_fit(floor, a, need, SpanOf), lowest)
                    << when << ", in [" << floor << ", " << a << ") spanning " << need;
                ASSERT_EQ(m_index->highest_fit(a, floor, need, SpanOf), highest)
                    << when << ", in [" << floor << ", " << a << ") spanning " << need;
            }
        }
    };
    check("after inserting");
    // Erasing a word's last member must clear the levels above it, and only then.
    for (uintptr_t x : edges)
        erase(x);
    for (int i = 0; i < 150 && !set.empty(); ++i)
        erase(*std::next(set.begin(), long(rng() % set.size())));
    check("after erasing");
    for (uintptr_t x : std::vector<uintptr_t>(set.begin(), set.end()))
        erase(x);
    EXPECT_EQ(m_index->below(0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(m_index->lowest_fit(0, 0xFFFFFFFFu, 24, SpanOf), 0u);
}

alignas(4096) u8 g_indexArea[1 << 18];
constexpr int kIndexOuter = 41;
constexpr int kIndexInner = 42;

// A block freed between used neighbours finds its place through the index; the free blocks of a
// class inside a used block below it lie in between and must be skipped, not linked into the outer
// class's list.
TEST(HeapFreeIndex, IsolatedFreeSkipsTheFreeBlocksOfAClassInside) {
    ASSERT_GT(MEMCLASS_create(kIndexOuter, "OUT", g_indexArea, int(sizeof g_indexArea), 32, 32, 0, false,
                              false, true),
              0);
    auto alloc = [](int size) { return MEM_alloc("t", size, kIndexOuter); };
    void* first = alloc(200);
    void* keep1 = alloc(64);
    u8* host = static_cast<u8*>(alloc(16000));
    void* keep2 = alloc(64);
    void* third = alloc(300);
    void* keep3 = alloc(64);
    ASSERT_TRUE(first && keep1 && host && keep2 && third && keep3);
    ASSERT_GT(MEMCLASS_create(kIndexInner, "IN", host, 16000, 32, 32, 0, false, false, true), 0);
    // Free blocks of the inner class spread over its range.
    std::vector<void*> inner;
    for (int i = 0; i < 20; ++i)
        inner.push_back(MEM_alloc("t", 300, kIndexInner));
    for (size_t i = 0; i < inner.size(); i += 2)
        ASSERT_EQ(MEM_free(inner[i]), 1);
    ASSERT_EQ(MEM_check(kIndexInner), 1);

    // Both frees have used neighbours; the higher one goes first, then the lower.
    ASSERT_EQ(MEM_free(third), 1);
    ASSERT_EQ(MEM_check(kIndexOuter), 1);
    ASSERT_EQ(MEM_free(first), 1);
    ASSERT_EQ(MEM_check(kIndexOuter), 1);
    ASSERT_EQ(MEM_check(kIndexInner), 1);
    // First fit from the bottom takes the holes in address order, never the inner class's blocks.
    EXPECT_EQ(alloc(150), first);
    EXPECT_EQ(alloc(260), third);

    for (size_t i = 1; i < inner.size(); i += 2)
        ASSERT_EQ(MEM_free(inner[i]), 1);
    EXPECT_EQ(MEMCLASS_remove(kIndexInner), 1);
    EXPECT_EQ(MEM_free(host), 1);
    EXPECT_EQ(MEM_check(kIndexOuter), 1);
    EXPECT_EQ(MEMCLASS_remove(kIndexOuter), 1);
}

} // namespace
