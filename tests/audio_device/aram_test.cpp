// Audio RAM transfers: copies at posting, completion order, held completions and removal, refusals.
#include "platform/os/host.h"
#include "tests/audio_device/audio_device_test.h"
#include "tests/support/console_test.h"

#include <cstring>
#include <vector>

namespace {

using audio_test::AudioTest;

// Posts transfers from a patterned main-memory buffer to audio RAM and checks the copied bytes
// apart from the completions: the bytes are there as soon as a request is posted, while the
// callbacks run later, at a thread switch. The callback appends the request's owner to a shared
// list, so comparing that list checks both which requests completed and in what order. The fixture
// empties the list and starts the transfer queue before a test posts.
std::vector<u32> g_completed;
void on_complete(ARQRequest* r) {
    g_completed.push_back(r->owner);
}

// Requests carry 32-bit addresses, so the pointer must fit in 32 bits to lead back to the same
// memory.
u32 address_of(const void* p) {
    return u32(reinterpret_cast<uintptr_t>(p));
}

alignas(32) u8 g_source[4096];

class Transfers : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        g_completed.clear();
        // The pattern repeats every 256 bytes and has no equal bytes within that span, so a copy
        // from a slightly wrong offset shows: byte 0 is 3, byte 32 is 227.
        for (u32 i = 0; i < sizeof g_source; ++i)
            g_source[i] = u8(i * 7 + 3);
        EXPECT_EQ(ARInit(nullptr, 0), ARGetBaseAddress());
        ARQInit();
    }
    // The record must outlive its completion, because the callback reads the owner from it.
    void post(ARQRequest& r, u32 owner, u32 priority, u32 sourceOffset, u32 destination, u32 length) {
        ARQPostRequest(&r, owner, ARQ_TYPE_MRAM_TO_ARAM, priority, address_of(g_source + sourceOffset), destination,
                       length, on_complete);
    }
};

TEST_F(Transfers, CopyAtPostingAndCompleteHighBeforeLowAtTheNextSwitchPoint) {
    ARQRequest r[4];
    const u32 base = ARGetBaseAddress() + 256;
    post(r[0], 1, ARQ_PRIORITY_LOW, 0, base, 1024);
    post(r[1], 2, ARQ_PRIORITY_HIGH, 1024, base + 1024, 32);
    post(r[2], 3, ARQ_PRIORITY_LOW, 3, base + 2048, 61); // unaligned source and length
    post(r[3], 4, ARQ_PRIORITY_HIGH, 2048, base + 4096, 64);
    EXPECT_EQ(memcmp(platform::aram_bytes() + base, g_source, 1024), 0) << "copied when posted";
    EXPECT_EQ(memcmp(platform::aram_bytes() + base + 2048, g_source + 3, 61), 0);
    EXPECT_TRUE(g_completed.empty()) << "posting is not a switch point";
    OSYieldThread();
    // High priority goes first, and posting order is kept within a priority: 2 and 4, then 1 and
    // 3.
    EXPECT_EQ(g_completed, (std::vector<u32>{2, 4, 1, 3}));
    platform::ArqCounts c = platform::arq_counts();
    EXPECT_EQ(c.posted, 4u);
    EXPECT_EQ(c.copied, 4u);
    EXPECT_EQ(c.completed, 4u);
}

TEST_F(Transfers, HeldCompletionsWaitForTheirTimeOrForRemoval) {
    ARQRequest timed, stuck, later;
    const u32 base = ARGetBaseAddress() + 256;
    platform::arq_hold_completions(1, OSMillisecondsToTicks(2000));
    post(timed, 1, ARQ_PRIORITY_LOW, 0, base, 32);
    // Posting the first request used up the first hold; this one has no time limit.
    platform::arq_hold_completions(1, 0);
    post(stuck, 2, ARQ_PRIORITY_HIGH, 0, base + 32, 32);
    // Low priority and posted last, yet it completes first: a held high-priority request does not
    // block the queue.
    post(later, 3, ARQ_PRIORITY_LOW, 0, base + 64, 32);
    console_test::sleep_ticks(OSMillisecondsToTicks(1999));
    EXPECT_EQ(g_completed, (std::vector<u32>{3})) << "only the one not held";
    console_test::sleep_ticks(OSMillisecondsToTicks(1));
    EXPECT_EQ(g_completed, (std::vector<u32>{3, 1}));
    console_test::sleep_ticks(OSSecondsToTicks(10));
    EXPECT_EQ(g_completed.size(), 2u) << "held until removed";
    // The driver's way out: remove it and post it again.
    ARQRemoveRequest(&stuck);
    ARQRemoveRequest(&stuck); // no longer queued: nothing happens
    // Without the removal this would count as posting a pending request, which is refused.
    post(stuck, 2, ARQ_PRIORITY_HIGH, 0, base + 32, 32);
    OSYieldThread();
    EXPECT_EQ(g_completed, (std::vector<u32>{3, 1, 2}));
    EXPECT_EQ(platform::arq_counts().removed, 1u);
}

TEST_F(Transfers, RefusedRequestsAreReportedNotCopiedAndStillComplete) {
    ARQRequest r[4];
    u32 before = platform::host_error_count();
    ARQPostRequest(&r[0], 1, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, 64, 0x10000, 32, on_complete); // unmapped
    post(r[1], 2, ARQ_PRIORITY_LOW, 0, ARAM_SIZE - 16, 32);                                           // past the end
    // In 32 bits the end is 0x30, so a check of the end address alone would let it through.
    post(r[2], 3, ARQ_PRIORITY_LOW, 0, 0xFFFFFFF0u, 64);                                              // wraps
    ARQPostRequest(&r[3], 4, 1, ARQ_PRIORITY_LOW, address_of(g_source), 0x10000, 32, on_complete);    // other way
    EXPECT_EQ(platform::host_error_count(), before + 4);
    for (u32 i = 0; i < 32; ++i)
        ASSERT_EQ(platform::aram_bytes()[0x10000 + i], 0);
    // This byte lies in the part of the second request that would have fitted, so a shortened copy
    // would show here.
    EXPECT_EQ(platform::aram_bytes()[ARAM_SIZE - 1], 0);
    OSYieldThread();
    EXPECT_EQ(g_completed, (std::vector<u32>{1, 2, 3, 4}));
    platform::ArqCounts c = platform::arq_counts();
    EXPECT_EQ(c.refused, 4u);
    EXPECT_EQ(c.copied, 0u);
}

TEST_F(Transfers, PostingARequestStillPendingIsReportedAndIgnored) {
    ARQRequest r;
    post(r, 1, ARQ_PRIORITY_LOW, 0, 0x10000, 32);
    u32 before = platform::host_error_count();
    // Same destination, other source: a second copy would turn the first byte from 3 into 227.
    post(r, 1, ARQ_PRIORITY_LOW, 32, 0x10000, 32);
    EXPECT_EQ(platform::host_error_count(), before + 1);
    EXPECT_EQ(platform::aram_bytes()[0x10000], g_source[0]) << "the second was not copied";
    OSYieldThread();
    EXPECT_EQ(g_completed, (std::vector<u32>{1}));
}

} // namespace
