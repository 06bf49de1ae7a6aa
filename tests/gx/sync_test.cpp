// Frame synchronisation on the virtual clock: draw-sync tokens, break points held until a release
// from an interrupt, GXDrawDone while a break point holds the processor, a full FIFO, GXAbortFrame.
// Each runs with the processor synchronous and on its own thread: the same events in the same order,
// the same journal, the same console time (`executed` waits for the thread where a test looks at
// what has executed without a switch point in between).

#include "tests/gx/gx_fixture.h"

#include "platform/os/os.h"
#include "tests/support/console_test.h"

#include <cstdio>

namespace gx_test {
namespace {

std::vector<std::string>* g_events = nullptr;

void event(const char* what) {
    if (g_events) g_events->push_back(what);
}

class Sync : public GxTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        GxTest::SetUp();
        platform::gx_set_threaded(GetParam());
        g_events = &events;
        GXSetDrawSyncCallback([](u16 token) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "token %04x", token);
            event(buf);
        });
        GXSetBreakPtCallback([] { event("break"); });
        GXSetDrawDoneCallback([] { event("draw done"); });
        OSCreateAlarm(&alarm);
    }
    void TearDown() override {
        // Interrupts still on their way are delivered here, not in the next test.
        executed();
        console_test::sleep_ticks(1);
        OSCancelAlarm(&alarm);
        g_events = nullptr;
        GxTest::TearDown();
    }

    // The write pointer as an offset into the FIFO.
    u32 write_offset() {
        void* wp = nullptr;
        GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &wp);
        return static_cast<u32>(static_cast<u8*>(wp) - fifo);
    }
    void* write_ptr() { return fifo + write_offset(); }
    static void executed() { platform::gx_wait_idle(); }

    // Releases the break point from an interrupt after `ms` milliseconds, as the retrace callback does.
    void release_after(s64 ms) {
        OSSetAlarm(&alarm, OSMillisecondsToTicks(ms), [](OSAlarm*, OSContext*) {
            event("release");
            GXDisableBreakPt();
        });
    }

    void point() {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXBegin(GX_POINTS, GX_VTXFMT0, 1);
        GXPosition3f32(1, 2, 3);
        GXEnd();
    }

    std::vector<std::string> events;
    OSAlarm alarm{};
};

TEST_P(Sync, EndOfFrameTokenBreakPointThenCopyAfterRelease) {
    u8* xfb = alloc(640 * 480 * 2);
    settle();
    point();
    // The frame end: token, break point at the end of the FIFO, then the display copy behind it.
    GXSetDrawSync(0x8000);
    GXFlush();
    u32 at = write_offset();
    GXEnableBreakPt(fifo + at);
    GXCopyDisp(xfb, GX_TRUE);
    GXFlush();
    executed();
    EXPECT_TRUE(events.empty()); // interrupts run at the next switch point, never inside a GX call
    EXPECT_TRUE(platform::gx_held_at_break());
    EXPECT_EQ(journal.count(GXJ_COPY_DISP), 0u);

    OSTime t0 = OSGetTime();
    release_after(16);
    console_test::sleep_ticks(OSMillisecondsToTicks(20));
    EXPECT_EQ(events, (std::vector<std::string>{"token 8000", "break", "release"}));
    EXPECT_FALSE(platform::gx_held_at_break());
    EXPECT_EQ(GXReadDrawSync(), 0x8000);
    EXPECT_EQ(OSGetTime() - t0, OSMillisecondsToTicks(20));

    char hit[64];
    std::snprintf(hit, sizeof hit, "break armed fifo+0x%x\nbreak hit fifo+0x%x\n", at, at);
    EXPECT_EQ(take(GXJ_ALL & ~(GXJ_CP)),
              std::string("draw points fmt=0 n=1\n  [0] pos=(1 2 3)\ntoken 0x8000\n") + hit +
                  "break disabled\ncopy disp mem+0x40000 clear=1 bytes=614400\n");
}

TEST_P(Sync, ANewBreakPointMovesTheProcessorToTheNextFrameEnd) {
    settle();
    GXSetDrawSync(0x8000);
    GXFlush();
    GXEnableBreakPt(write_ptr()); // frame 1 ends here
    point();
    GXSetDrawSync(0x8001);
    GXFlush();
    executed();
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u); // held at frame 1's end
    u32 second = write_offset();
    GXEnableBreakPt(fifo + second); // the release arms the next frame's break point
    executed();
    EXPECT_TRUE(platform::gx_held_at_break());
    EXPECT_EQ(journal.count(GXJ_DRAW), 1u);
    console_test::sleep_ticks(1);
    EXPECT_EQ(events, (std::vector<std::string>{"token 8000", "break", "token 8001", "break"}));
    GXDisableBreakPt();
}

TEST_P(Sync, DrawDoneWaitsForTheReleaseInsteadOfDeadlocking) {
    settle();
    GXEnableBreakPt(write_ptr());
    point();
    OSTime t0 = OSGetTime();
    release_after(16);
    GXDrawDone();
    EXPECT_GE(OSGetTime() - t0, OSMillisecondsToTicks(16));
    executed();
    EXPECT_EQ(journal.count(GXJ_DRAW), 1u);
    EXPECT_EQ(journal.count(GXJ_DRAW_DONE), 1u);
    console_test::sleep_ticks(1);
    EXPECT_EQ(events, (std::vector<std::string>{"break", "release", "draw done"}));
}

TEST_P(Sync, DrawDoneWithoutABreakPointReturnsAtOnce) {
    point();
    OSTime t0 = OSGetTime();
    GXDrawDone();
    EXPECT_EQ(OSGetTime(), t0);
    executed();
    EXPECT_TRUE(platform::gx_idle());
    EXPECT_EQ(journal.count(GXJ_DRAW), 1u);
}

TEST_P(Sync, FullFifoWaitsForTheRelease) {
    restart(4096);
    platform::gx_set_threaded(GetParam());
    GXSetDrawSyncCallback([](u16) {});
    GXSetBreakPtCallback([] { event("break"); });
    GXEnableBreakPt(write_ptr());
    OSTime t0 = OSGetTime();
    release_after(10);
    const u32 kCommands = 2000; // 10000 bytes through a 4 KiB ring
    for (u32 i = 0; i < kCommands; ++i)
        GXSetDrawSync(static_cast<u16>(i));
    EXPECT_GE(OSGetTime() - t0, OSMillisecondsToTicks(10));
    GXFlush();
    executed();
    auto tokens = journal.select(GXJ_TOKEN);
    ASSERT_EQ(tokens.size(), kCommands);
    for (u32 i = 0; i < kCommands; ++i)
        ASSERT_EQ(tokens[i]->a, i);
    EXPECT_EQ(journal.count(GXJ_ERROR), 0u);
}

TEST_P(Sync, AbortFrameDropsWhatWasNotExecuted) {
    settle();
    GXEnableBreakPt(write_ptr());
    point();
    GXAbortFrame();
    EXPECT_FALSE(platform::gx_held_at_break());
    GXDrawDone(); // nothing held: returns
    executed();
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u);
    EXPECT_EQ(journal.count(GXJ_ABORT), 1u);
    point(); // the stream carries on from the write pointer
    EXPECT_EQ(take(GXJ_DRAW), "draw points fmt=0 n=1\n  [0] pos=(1 2 3)\n");
}

TEST_P(Sync, FifoPointersMeetWhenEverythingExecuted) {
    void *rp = nullptr, *wp = nullptr;
    GXSetCullMode(GX_CULL_NONE);
    GXGetFifoPtrs(GXGetCPUFifo(), &rp, &wp);
    EXPECT_NE(rp, wp); // written, not yet flushed
    GXFlush();
    executed();
    GXGetFifoPtrs(GXGetCPUFifo(), &rp, &wp);
    EXPECT_EQ(rp, wp);
    EXPECT_EQ(GXGetFifoBase(GXGetCPUFifo()), fifo);
    EXPECT_EQ(GXGetFifoSize(GXGetCPUFifo()), fifoSize);
}

INSTANTIATE_TEST_SUITE_P(Modes, Sync, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "Threaded" : "Synchronous";
                         });

} // namespace
} // namespace gx_test
