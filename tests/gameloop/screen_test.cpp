// The screen over the graphics device: SetCurrent creates the device and the render context for
// the TV format and leaves a frame begun; Wait ends it and begins the next, one frame in flight;
// SetClear reaches the render context; Shutdown deletes context and device.

#include "source/screen.h"

#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/os/host.h"
#include "platform/vi/vi_host.h"
#include "source/tl/pvx_memory.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using namespace PrismInternal;

// Runs CScreenPrism on the host's video and graphics, where time passes as retraces that the tests
// wait for one by one. A screen is constructed, made current, driven by pairs of Flip and Wait,
// and shut down; SetCurrent has to come before the first Flip or Wait because it makes the device
// and leaves a frame open. Frame counters, nest levels and the static fields of CScreen are shared
// by the whole program, so the fixture starts the video afresh and restores the timing values
// afterwards. The layout and memory tests at the end do without this fixture.
class Screen : public ::testing::Test {
protected:
    void SetUp() override { StartVideo(VI_NTSC); }
    // The retrace callback is removed first, so that no retrace can call into the library while
    // the graphics and video beneath it are taken down.
    void TearDown() override {
        VISetPostRetraceCallback(nullptr);
        platform::gx_shutdown();
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        // A PAL screen leaves other values in these static fields, such as 50 ticks per second,
        // and they would carry over into the next test.
        CScreen::m_sTickValue = 1.0f;
        CScreen::m_sTickPerSecond = 59.94f;
        CScreen::m_sVideoMode = 0;
        g_bSwap = m_swap;
    }
    // The format is set before VIInit runs. A second call starts over, which is how the PAL test
    // replaces the NTSC set-up made by SetUp.
    void StartVideo(u32 format) {
        platform::vi_reset();
        platform::vi_set_tv_format(format);
        VIInit();
        // The counter is global, so a frame left open by an earlier test would otherwise be
        // counted in this one.
        g_beginEndNestLevel = 0;
    }
    // SetCurrent with its messages taken.
    std::string MakeCurrent(CScreenPrism& screen) {
        testing::internal::CaptureStdout();
        screen.SetCurrent();
        return testing::internal::GetCapturedStdout();
    }
    // Read when the fixture is constructed, before any test changes the flag, and written back by
    // TearDown.
    int m_swap = g_bSwap;
};

TEST_F(Screen, SetCurrentMakesTheDeviceAndContextAndLeavesAFrameBegun) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    const std::string messages = MakeCurrent(screen);
    EXPECT_EQ(messages.find("VI_NTSC\n"), 0u) << messages;
    // Searching from index 1 skips the match at the start, so this shows that the format is
    // reported once.
    EXPECT_EQ(messages.find("VI_NTSC", 1), std::string::npos);

    Prism::RenderContext* context = screen.GetRenderContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Prism::Device::Get(), screen.m_pDevice);
    EXPECT_EQ(screen.m_pDevice->GetCurrentRenderContext(), context);
    float width = 0, height = 0;
    context->GetSize(width, height);
    EXPECT_EQ(width, 640.0f);
    EXPECT_EQ(height, 448.0f);
    EXPECT_EQ(context->mRenderMode.xfbHeight, 448);
    EXPECT_EQ(context->mFifoSize, 0x40000u);
    EXPECT_EQ(gVolatileBufferSize, 0x8000u);
    EXPECT_TRUE(context->mSyncToVBL);
    EXPECT_EQ(context->mMotionBlurAmount, 0.0f);
    EXPECT_TRUE(context->mMotionBlurHalfRes);

    // The default fog, halved for the library.
    EXPECT_EQ(context->mFogColour, 0x40404040u);
    EXPECT_EQ(context->mFogStart, 80.0f);
    EXPECT_EQ(context->mFogEnd, 100.0f);
    EXPECT_EQ(context->mFogEnable, 1);
    EXPECT_EQ(context->mFogTableMode, Prism::FOG_LINEAR);
    EXPECT_EQ(context->mFogRangeAdjust, 0);
    // The engine's own colour keeps 128. The library gets half of it, 64 or 0x40 in each byte.
    EXPECT_EQ(g_fog.m_colour.r, 128);

    // The engine and the library each count open frames, and the two counters have to agree.
    EXPECT_EQ(g_beginEndNestLevel, 1);
    EXPECT_EQ(gBeginEndNestLevel, 1) << "a frame is open";
    EXPECT_NE(screen.GetOrthographicDrawContext(), nullptr);
    // Compared by its bits, which are those of 0.0001f, so a value that is merely close does not
    // pass.
    EXPECT_EQ(std::bit_cast<u32>(screen.m_camera.m_near), 0x38D1B717u);
    EXPECT_EQ(screen.m_camera.m_far, 10000.0f);
    EXPECT_EQ(screen.m_viewport.m_width, 640.0f);
    EXPECT_EQ(screen.m_viewport.m_height, 448.0f);
    EXPECT_EQ(CScreen::m_sWidth, 640);

    screen.Shutdown();
    EXPECT_EQ(screen.GetRenderContext(), nullptr);
    EXPECT_EQ(screen.m_pDevice, nullptr);
    EXPECT_EQ(Prism::Device::Get(), nullptr);
    // Shutdown also ends the frame that SetCurrent left open, taking the level from 1 to 0.
    EXPECT_EQ(g_beginEndNestLevel, 0);
    EXPECT_EQ(VIGetNextFrameBuffer(), nullptr) << "the video let go of the freed frame buffer";
}

TEST_F(Screen, OnPalTheScreenIs512By528) {
    StartVideo(VI_PAL);
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    const std::string messages = MakeCurrent(screen);
    EXPECT_EQ(messages.find("VI_PAL\n"), 0u) << messages;
    // The constructor asked for 640, but the PAL format decides the width when the screen is made
    // current.
    EXPECT_EQ(screen.GetWidth(), 512);
    EXPECT_EQ(screen.GetHeight(), 528);
    // 512 / 640 = 0.8.
    EXPECT_EQ(CScreen::m_sWidthScale, 0.8f);
    // These are the bits of 59.94 / 50 = 1.1988: a PAL frame lasts longer, so it counts for more
    // than one tick.
    EXPECT_EQ(std::bit_cast<u32>(CScreen::m_sTickValue), 0x3F997247u);
    EXPECT_EQ(CScreen::m_sTickPerSecond, 50.0f);
    const GXRenderModeObj& mode = screen.GetRenderContext()->mRenderMode;
    EXPECT_EQ(mode.fbWidth, 512);
    EXPECT_EQ(mode.efbHeight, 528);
    EXPECT_EQ(mode.viWidth, 660) << "a 660-pixel-wide picture";
    // A 640-pixel picture on the 720-pixel line starts at 40. Made 20 pixels wider, it has to
    // start at 30 to keep its centre at 360.
    EXPECT_EQ(mode.viXOrigin, 30) << "shifted 10 pixels left";
}

// Waits for retraces until the frame ended last has been released; answers the retrace count.
u32 RetraceOfRelease() {
    // The flag is tested before the first wait, so a frame that is already released costs no
    // retrace and the count is the present one.
    while (!gEndFrameProcessed)
        VIWaitForRetrace();
    return VIGetRetraceCount();
}

TEST_F(Screen, WaitBeforeTheFirstFlipOnlyCountsRetraces) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    MakeCurrent(screen);
    CScreen::ResetTimer();
    // Zero stands for no flip so far, and in that state Wait leaves the frame open.
    g_bSwap = 0;
    const unsigned frameNumber = gCurrentFrameNumber;
    EXPECT_EQ(screen.Wait(), 1);
    EXPECT_EQ(gCurrentFrameNumber, frameNumber) << "before the first flip no frame ends";
    EXPECT_EQ(screen.Wait(), 1) << "no retrace since: still 1, not 0";
    VIWaitForRetrace();
    VIWaitForRetrace();
    EXPECT_EQ(screen.Wait(), 1) << "the retrace count is read only at a frame switch";
    EXPECT_EQ(gCurrentFrameNumber, frameNumber);
    EXPECT_EQ(g_beginEndNestLevel, 1);
}

// Frames drawn in time are released on every second retrace (30 a second); a frame ended late is
// released on the first retrace after it is done.
TEST_F(Screen, FramesAreReleasedOnEverySecondRetraceAndALateOneAtTheNext) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    MakeCurrent(screen);
    // Setting a callback returns the one before it, so null is set just to read it. The old one is
    // put back at once, before a retrace can pass without it.
    const VIRetraceCallback installed = VISetPostRetraceCallback(nullptr);
    EXPECT_EQ(installed, &KvtGcVSyncCallback) << "the library's callback replaced";
    VISetPostRetraceCallback(installed);
    CScreen::ResetTimer();
    // The first interval is measured from this release, so the last frame of the set-up has to be
    // out before the loop starts.
    u32 released = RetraceOfRelease(); // the last warm-up frame
    const unsigned frameNumber = gCurrentFrameNumber;
    for (int i = 0; i < 4; ++i) {
        screen.Flip();
        const int frames = screen.Wait();
        // The first count also covers the time since ResetTimer, so the steady value of 2 is
        // checked from the second frame on.
        if (i > 0) {
            EXPECT_EQ(frames, 2) << i;
        }
        const u32 now = RetraceOfRelease();
        EXPECT_EQ(now - released, 2u) << i;
        released = now;
    }
    EXPECT_EQ(gCurrentFrameNumber, frameNumber + 4);
    EXPECT_EQ(g_beginEndNestLevel, 1);
    EXPECT_EQ(gBeginEndNestLevel, 1);
    EXPECT_FALSE(platform::vi_showing_black()) << "the released frames switched the picture on";

    // The game takes three retraces over the next frame.
    for (int i = 0; i < 3; ++i)
        VIWaitForRetrace();
    screen.Flip();
    EXPECT_EQ(screen.Wait(), 5) << "two retraces waiting for the release before, three drawing";
    const u32 ended = VIGetRetraceCount();
    // The frame is already late, so it does not wait for a second retrace and goes out at the next
    // one.
    EXPECT_EQ(RetraceOfRelease(), ended + 1);

    // Back in time: two retraces again.
    screen.Flip();
    EXPECT_EQ(screen.Wait(), 1) << "the late frame's release let this one end at once";
    // The late frame went out at ended + 1, and this one follows two retraces after it, at ended +
    // 3.
    EXPECT_EQ(RetraceOfRelease(), ended + 3);
}

TEST_F(Screen, SetCurrentRunsThreeFramesAndLeavesAFourthOpen) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    // Clearing is switched off beforehand, so the true found after SetCurrent shows that the
    // set-up turns it on itself.
    screen.SetClear(false);
    const unsigned frameNumber = gCurrentFrameNumber;
    GxJournal journal;
    // The journal is attached before the screen is made current to catch the copies of the set-up.
    // It is a local object, so it is detached before the first assertion that could leave the
    // test.
    platform::gx_set_journal(&journal);
    MakeCurrent(screen);
    // Retraces let go of frames held at a break, so this loop comes before GXDrawDone, which waits
    // until the graphics processor has finished its work.
    while (platform::gx_held_at_break())
        VIWaitForRetrace();
    GXDrawDone();
    platform::gx_set_journal(nullptr);
    EXPECT_EQ(gCurrentFrameNumber, frameNumber + 3);
    EXPECT_EQ(g_beginEndNestLevel, 1);
    EXPECT_EQ(gBeginEndNestLevel, 1);
    EXPECT_TRUE(screen.GetClear());
    EXPECT_EQ(gDoScreenClear, 1);
    // The set-up's own copy, then one display copy per frame, all clearing.
    const auto copies = journal.select(GXJ_COPY_DISP);
    // One copy from the set-up and three from the frames that were ended make 4; the fourth frame
    // is still open and has none.
    ASSERT_EQ(copies.size(), 4u) << journal.text(GXJ_COPY_DISP);
    for (const GxJournalEntry* copy : copies)
        EXPECT_EQ(copy->b, 1u);
    EXPECT_EQ(screen.m_pLoader, nullptr);
}

TEST_F(Screen, SetClearSetsTheScreenClearOptimisation) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    screen.SetClear(false); // no context yet: only the flag
    EXPECT_FALSE(screen.GetClear());
    MakeCurrent(screen);
    screen.SetClear(false);
    EXPECT_EQ(gDoScreenClear, 0);
    EXPECT_FALSE(screen.GetRenderContext()->GetScreenClearOptimization());
    screen.SetClear(true);
    EXPECT_EQ(gDoScreenClear, 1);
    EXPECT_TRUE(screen.GetClear());
}

TEST_F(Screen, AScreenCanBeMadeCurrentAgainAfterShutdown) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    MakeCurrent(screen);
    screen.Shutdown();
    MakeCurrent(screen);
    ASSERT_NE(screen.GetRenderContext(), nullptr);
    // The flag is set directly, as if a flip had happened, so that each Wait ends a frame and
    // begins the next. The nest level is back at 1 afterwards.
    g_bSwap = 1;
    screen.Wait();
    screen.Wait();
    EXPECT_EQ(g_beginEndNestLevel, 1);
}

TEST(ScreenLayout, SafeAreaFor640By448) {
    CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    screen.SetupSafeArea();
    // The scale is 595 / 640, so the right edge lands at 595 + 22 = 617. Vertically the bottom
    // edge lands at 381 + 33 = 414.
    EXPECT_EQ(CScreen::m_2dXScale, 0.9296875f);
    EXPECT_EQ(CScreen::m_2dXDisp, 22.0f);
    EXPECT_EQ(CScreen::m_2dYScale, 381.0f / 448.0f);
    EXPECT_EQ(CScreen::m_2dYDisp, 33.0f);
}

TEST(ScreenLayout, DepthMaximumAndViewToScreen) {
    // Formats 0, 1 and 2 give the largest values of 15, 23 and 31 bits. A format outside this
    // range gives 0.
    const struct {
        EDepthFormat format;
        unsigned max;
    } cases[] = {{0, 0x7FFF}, {1, 0x7FFFFF}, {2, 0x7FFFFFFF}, {3, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CScreenPrism(SCREEN_WIDTH_640, 2, c.format).GetDepthBufferMax(), c.max) << c.format;

    // Row vectors: (x, y, z) -> (x sx + 2048, y sy + 2048, (1 - z) d / 32).
    const CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
    const CMatrix& m = screen.GetTMViewToScreen();
    EXPECT_EQ(&screen.GetTMViewToScreen(), &m) << "computed once";
    auto screenZ = [&](float z) { return z * m.m[10] + m.m[14]; };
    // The screen uses format 1, so d is 0x7FFFFF, and 8388607 / 32 = 262143.96875 at z = 0. Depth
    // runs backwards and reaches 0 at z = 1.
    EXPECT_EQ(screenZ(0.0f), 262143.96875f);
    EXPECT_EQ(screenZ(1.0f), 0.0f);
    EXPECT_EQ(1.0f * m.m[0] + m.m[12], 320.0f + 2048.0f);
    // Half of 448 is 224, negative because y points down on the screen. The 2048 moves the origin,
    // as it does for x.
    EXPECT_EQ(1.0f * m.m[5] + m.m[13], -224.0f + 2048.0f);
}

TEST(ScreenMemory, TheLibraryAllocatesThroughTheEngineAllocator) {
    EXPECT_EQ(PrismInternal::PrismMalloc, &Prism_new) << "installed by the memory start-up";
    EXPECT_EQ(PrismInternal::PrismFree, &Prism_delete);
    EXPECT_EQ(Prism_mem_class, 1024);

    const std::string longLabel(300, 'x');
    // A missing or empty memory label reads as top level. A missing or empty block label becomes
    // Prism, without a space after the bracket. The long label is cut to 255 characters, 8 for
    // "(Level) " and 247 of the label, because the buffer needs its last byte for the terminator.
    const struct {
        const char* memLabel;
        const char* label;
        std::string id;
    } cases[] = {
        {"Level", "FIFO", "(Level) FIFO"},
        {"Level", nullptr, "(Level)Prism"},
        {"Level", "", "(Level)Prism"},
        {nullptr, "Prism::TAR new", "(top level) Prism::TAR new"},
        {"", "FrameBuffer", "(top level) FrameBuffer"},
        {nullptr, nullptr, "(top level) unknown Prism"},
        {"Level", longLabel.c_str(), ("(Level) " + longLabel).substr(0, 255)},
    };
    for (const auto& c : cases) {
        char id[256];
        Prism_allocId(id, sizeof id, c.memLabel, c.label);
        EXPECT_EQ(std::string(id), c.id);
    }

    // The leak hint, only for a texture allocated under the effects' or the player's label.
    const bool logging = platform::logging();
    // The previous logging state is kept above, since this switch is global and is put back after
    // the loop.
    platform::set_logging(true);
    static std::string reported;
    platform::set_report_sink([](const char* text) { reported += text; });
    const struct {
        const char* memLabel;
        const char* label;
        bool hint;
    } hints[] = {
        {"Effects", "Prism::TAR new", true}, {"Player", "Prism::TAR new", true},
        {nullptr, "Prism::TAR new", false},  {"Level", "Prism::TAR new", false},
        {"Player", "FIFO", false},
    };
    for (const auto& h : hints) {
        reported.clear();
        // The label is set around the one allocation and taken away straight after it, so it does
        // not stick to later blocks.
        Pvx_setallocid(h.memLabel);
        void* block = Prism_new(64, h.label);
        Pvx_setallocid(nullptr);
        ASSERT_NE(block, nullptr);
        // The whole report is compared, so an extra message beside the hint would count as no
        // hint.
        EXPECT_EQ(reported == "Possible leak", h.hint) << h.memLabel << " " << h.label << ": " << reported;
        Prism_delete(block, 64);
    }
    platform::set_report_sink(nullptr);
    platform::set_logging(logging);
}

TEST_F(Screen, ADeviceThatCannotBeMadeEndsTheProgram) {
    // The block runs in a child process, so the failing allocator it installs does not reach the
    // other tests.
    EXPECT_EXIT(
        {
            platform::set_logging(true);
            Prism::Device::SetNewOverride([](unsigned, const char*) -> void* { return nullptr; });
            CScreenPrism screen(SCREEN_WIDTH_640, 2, 1);
            screen.SetCurrent();
        },
        ::testing::ExitedWithCode(1), "Prism::Device initialization failed");
}

TEST_F(Screen, AnUnsupportedTvFormatStopsTheProgram) {
    for (u32 format : {VI_NTSC, VI_PAL, VI_MPAL, 5u}) {
        // Each format gets a fresh device, and the context is deleted through that device while it
        // still exists.
        Prism::Device device;
        Prism::RenderContext* context = device.NewRenderContext();
        ASSERT_NE(context, nullptr);
        CScreenPrism::SetupVideo(*context, format, 640, 448);
        device.DeleteRenderContext(context);
    }
    EXPECT_DEATH(
        {
            platform::set_logging(true);
            Prism::Device device;
            CScreenPrism::SetupVideo(*device.NewRenderContext(), 3, 640, 448);
        },
        "ERROR! Unsupported video format.");
}

} // namespace
