// The video: retrace timing on the virtual clock, callbacks, latched registers, render modes.
#include "platform/os/host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the video on the virtual clock, so retraces come at exact tick counts and the tests compare
// times for equality. Each test starts from a reset video, initialises it and lets time pass with
// VIWaitForRetrace or a sleep; plain functions installed as callbacks append to the global
// vectors, which the tests read afterwards. Those vectors outlive a test, so each test clears the
// ones it uses before the first retrace.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override { platform::vi_reset(); }
    void TearDown() override {
        // The callback test expects nullptr as the previous callback, so none may be left over
        // from the test before.
        VISetPreRetraceCallback(nullptr);
        VISetPostRetraceCallback(nullptr);
        platform::vi_clear_retrace_hooks();
        platform::vi_reset();
        // The field-rate test ends with MPAL set, while the sleep test counts in NTSC periods
        // without choosing a format itself.
        platform::vi_set_tv_format(VI_NTSC);
    }
};

std::vector<u32> g_post;
std::vector<OSTime> g_postTimes;
void on_post(u32 count) {
    g_post.push_back(count);
    g_postTimes.push_back(OSGetTime());
}

TEST_F(VideoTest, RetracesComeAtTheFieldRateOfEachFormat) {
    struct Case {
        u32 format;
        // In timer ticks: PAL's 50 fields a second at 810000 ticks each make 40,500,000 ticks, and
        // the same clock over 675675 gives the 59.94 fields of NTSC and MPAL.
        OSTime period;
    } cases[] = {{VI_NTSC, 675675}, {VI_PAL, 810000}, {VI_MPAL, 675675}};
    for (const Case& c : cases) {
        platform::vi_reset();
        ASSERT_TRUE(platform::vi_set_tv_format(c.format));
        EXPECT_EQ(platform::vi_retrace_period(c.format), c.period);
        g_post.clear();
        g_postTimes.clear();
        // Installed before VIInit, so this also needs VIInit to leave a callback in place.
        VISetPostRetraceCallback(on_post);
        OSTime start = OSGetTime();
        VIInit();
        for (int i = 0; i < 10; ++i)
            VIWaitForRetrace();
        EXPECT_EQ(VIGetTvFormat(), c.format);
        EXPECT_EQ(VIGetRetraceCount(), 10u);
        ASSERT_EQ(g_post.size(), 10u);
        for (u32 i = 0; i < 10; ++i) {
            EXPECT_EQ(g_post[i], i + 1);
            // Retrace i comes i + 1 whole periods after the start: the third PAL one (i = 2) at
            // 2430000 ticks, with no drift allowed.
            EXPECT_EQ(g_postTimes[i] - start, OSTime(i + 1) * c.period)
                << "format " << c.format << " retrace " << i;
        }
    }
    EXPECT_FALSE(platform::vi_set_tv_format(3));
}

TEST_F(VideoTest, SleepingThroughRetracesStillCallsBackForEach) {
    g_post.clear();
    g_postTimes.clear();
    VISetPostRetraceCallback(on_post);
    VIInit();
    // One tick past the 25th retrace and far short of the 26th, so a single sleep has to make 25
    // separate calls.
    console_test::sleep_ticks(platform::vi_retrace_period(VI_NTSC) * 25 + 1);
    EXPECT_EQ(g_post.size(), 25u);
    EXPECT_EQ(VIGetRetraceCount(), 25u);
}

std::vector<int> g_events;
void pre_event(u32) {
    g_events.push_back(1);
}
void hook_event(u32, void*) {
    g_events.push_back(2);
}
void post_event(u32) {
    g_events.push_back(3);
}

TEST_F(VideoTest, CallbacksRunInOrderAndReturnThePreviousOne) {
    EXPECT_EQ(VISetPreRetraceCallback(pre_event), nullptr);
    EXPECT_EQ(VISetPostRetraceCallback(post_event), nullptr);
    EXPECT_EQ(VISetPostRetraceCallback(post_event), post_event);
    platform::vi_add_retrace_hook(hook_event, nullptr);
    g_events.clear();
    VIInit();
    VIWaitForRetrace();
    EXPECT_EQ(g_events, (std::vector<int>{1, 2, 3}));
}

TEST_F(VideoTest, FlushedChangesTakeEffectAtTheNextRetrace) {
    alignas(32) static u8 first[640 * 2 * 4], second[640 * 2 * 4];
    VIInit();
    VISetNextFrameBuffer(first);
    EXPECT_EQ(VIGetNextFrameBuffer(), first);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr) << "nothing takes effect without VIFlush";
    VIFlush();
    // VIFlush only arms the change; the current buffer moves at the retrace after it.
    EXPECT_EQ(VIGetCurrentFrameBuffer(), nullptr);
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), first);
    VISetNextFrameBuffer(second);
    VIFlush();
    u32 field = VIGetNextField();
    VIWaitForRetrace();
    EXPECT_EQ(VIGetCurrentFrameBuffer(), second);
    EXPECT_NE(VIGetNextField(), field) << "interlaced fields alternate";

    u32 errors = platform::host_error_count();
    // 8 bytes past a 32-byte boundary. The refusal keeps the earlier pointer and adds one host
    // error.
    VISetNextFrameBuffer(second + 8);
    EXPECT_EQ(VIGetNextFrameBuffer(), second) << "a misaligned frame buffer is refused";
    EXPECT_EQ(platform::host_error_count(), errors + 1);
}

TEST_F(VideoTest, RenderModesAndRefusedModes) {
    struct Case {
        const GXRenderModeObj* mode;
        VITVMode tv;
        u16 height;
    } cases[] = {{&GXNtsc480IntDf, VI_TVMODE_NTSC_INT, 480},
                 {&GXPal528IntDf, VI_TVMODE_PAL_INT, 528},
                 {&GXMpal480IntDf, VI_TVMODE_MPAL_INT, 480}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.mode->viTVmode, c.tv);
        EXPECT_EQ(c.mode->fbWidth, 640);
        EXPECT_EQ(c.mode->efbHeight, c.height);
        EXPECT_EQ(c.mode->xfbHeight, c.height);
        EXPECT_EQ(c.mode->xFBmode, VI_XFBMODE_DF);
    }
    GXRenderModeObj bad = GXNtsc480IntDf;
    bad.fbWidth = 1024;
    u32 errors = platform::host_error_count();
    VIConfigure(&bad);
    // A fresh copy, so that the zero height is this mode's only fault and each of the three calls
    // accounts for one error.
    bad = GXNtsc480IntDf;
    bad.xfbHeight = 0;
    VIConfigure(&bad);
    VIConfigure(nullptr);
    EXPECT_EQ(platform::host_error_count(), errors + 3);
}

} // namespace
