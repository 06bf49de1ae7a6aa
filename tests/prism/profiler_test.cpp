// The profiler on the virtual clock: exclusive nested sections, the per-frame fold, hiding and
// blinking regions, the moving highlight, the percentage texts, and a golden picture of the overlay.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/font.h"
#include "lib/prism/profiler.h"
#include "lib/prism/tevstage.h"
#include "lib/system/timer.h"
#include "platform/gx/raster/executor.h"
#include "platform/image/png_io.h"
#include "platform/image/yuv.h"
#include "tests/support/console_test.h"
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace prism_test {
namespace {

using Prism::Profiler;
using Prism::ProfilerRegion;

constexpr OSTime kFrame = 1350000; // 1/30 s of the time base

// The texts drawn through the font library, one per drawing call, from the glyph codes.
std::vector<std::string> g_texts;
void RecordStart(FONT*) {
    g_texts.emplace_back();
}
void RecordGlyph(FONT*, const FONTCHAR* glyph, float, float) {
    g_texts.back() += static_cast<char>(glyph->code.get());
}
const FONTDRIVER kRecorder = {RecordGlyph, RecordStart, nullptr, nullptr, nullptr};

class Profilers : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        TIMER_init(0);
        Profiler::StartUp();
        Profiler::ProcessProfile(); // past the first frame, whichever test runs first
        for (ProfilerRegion* r = ProfilerRegion::gFirstRegion; r; r = r->mpNext) r->Reset();
        ProfilerRegion::gBufferHead = 0;
        ProfilerRegion::gHighlightPos = 0;
        ProfilerRegion::gAutoCycleHighlight = 0; // the highlight stays on the first chart
        ProfilerRegion::gTimerTicks = TIMER_gettick();
        Profiler::gStartFrameCycleCount = Profiler::Now();
        g_texts.clear();
    }
    void TearDown() override {
        Profiler::gDrawProfile = 0;
        ProfilerRegion::gAutoCycleHighlight = 1;
        for (const std::unique_ptr<ProfilerRegion>& r : m_added) r->RemoveRegionFromList();
        FONT_restore();
        FONT_installdriver(nullptr);
        FONT_installdriverextensions(nullptr);
        Prism::TevStage::ResetToDefault();
        TIMER_restore();
        DeviceTest::TearDown();
    }
    // A region in the profiler's list for the rest of the test. The fixture owns it, so that it
    // still exists when TearDown takes it out of the list again.
    ProfilerRegion& Add(const char* name, Prism::Colour colour) {
        m_added.push_back(std::make_unique<ProfilerRegion>(name, colour));
        ProfilerRegion& region = *m_added.back();
        region.Reset();
        region.AddRegionToList();
        return region;
    }
    // The overlay with the recording font driver.
    void DrawWithRecorder() {
        FONT_installdriver(&kRecorder);
        FONT_installdriverextensions(nullptr);
        FONT_init();
        Profiler::gDrawProfile = 1;
    }
    // One frame of kFrame ticks: each region's share in sections of its own, the rest unprofiled.
    void Frame(const std::vector<std::pair<ProfilerRegion*, OSTime>>& shares = {}) {
        OSTime used = 0;
        for (const auto& [region, ticks] : shares) {
            Profiler section(*region);
            console_test::sleep_ticks(ticks);
            used += ticks;
        }
        console_test::sleep_ticks(kFrame - used);
        g_texts.clear();
        Profiler::ProcessProfile();
        journal.clear();
    }
    std::vector<std::unique_ptr<ProfilerRegion>> m_added;
};

TEST_F(Profilers, NestedSectionsCountExclusively) {
    ProfilerRegion a("A", 0xFF0000FF), b("B", 0x00FF00FF);
    const unsigned unprofiledBefore = Profiler::gUnprofiled.mFrameCycles;
    {
        Profiler outer(a);
        console_test::sleep_ticks(1000);
        {
            Profiler inner(b);
            console_test::sleep_ticks(500);
        }
        console_test::sleep_ticks(100);
    }
    EXPECT_EQ(a.mFrameCycles, 1100u * 12);
    EXPECT_EQ(b.mFrameCycles, 500u * 12);
    EXPECT_EQ(Profiler::gUnprofiled.mFrameCycles, unprofiledBefore) << "paused all along";
    EXPECT_EQ(Profiler::gCurrentProfile, &Profiler::gRoot);

    console_test::sleep_ticks(10);
    {
        Profiler own(Profiler::gProfiler);
        Profiler inside(b);
        console_test::sleep_ticks(40);
    }
    EXPECT_EQ(b.mFrameCycles, 500u * 12) << "inside the profiler's own section sections stay closed";
    EXPECT_EQ(Profiler::gProfiler.mFrameCycles, 40u * 12);
    EXPECT_EQ(Profiler::gUnprofiled.mFrameCycles, unprofiledBefore + 10u * 12);
}

TEST_F(Profilers, AQuarterOfEveryFrameShowsAs25) {
    ProfilerRegion& r = Add("R", 0x00FF00FF);
    DrawWithRecorder();
    for (int i = 0; i < 32; ++i) Frame({{&r, kFrame / 4}});
    EXPECT_FLOAT_EQ(r.mBarSum, 320.0f);
    EXPECT_FLOAT_EQ(r.mPeakBar, 10.0f);
    EXPECT_EQ(r.mMaxCycles, unsigned(kFrame / 4 * 12));
    EXPECT_EQ(r.mIdleFrames, 0u);
    EXPECT_FLOAT_EQ(Profiler::gUnprofiled.mBarSum, 960.0f);
    // R heads the list and is highlighted; the profiler's own region took no virtual time and hides.
    EXPECT_EQ(g_texts, (std::vector<std::string>{"25", "R", "75"}));
}

TEST_F(Profilers, SmallSharesUseTheShortForms) {
    ProfilerRegion& r = Add("R", 0x00FF00FF);
    DrawWithRecorder();
    const struct {
        OSTime ticks;
        const char* text;
    } rows[] = {{kFrame / 200, ".50"}, {kFrame / 20, "5.0"}};
    for (const auto& row : rows) {
        for (int i = 0; i < 32; ++i) Frame({{&r, row.ticks}});
        ASSERT_FALSE(g_texts.empty());
        EXPECT_EQ(g_texts[0], row.text);
    }
}

TEST_F(Profilers, IdleRegionHidesAndReturnsBlinkingOnceItsBarSumPassesAHalf) {
    ProfilerRegion& r = Add("R", 0x00FF00FF);
    DrawWithRecorder();
    Frame({{&r, kFrame / 2}});
    EXPECT_EQ(r.mHiddenSince, 0u);
    EXPECT_EQ(g_texts.size(), 3u) << "shown at once: it was never hidden";
    for (int i = 0; i < 31; ++i) Frame();
    EXPECT_EQ(r.mIdleFrames, 31u);
    EXPECT_EQ(r.mHiddenSince, 0u);
    Frame();
    EXPECT_EQ(r.mIdleFrames, 32u);
    EXPECT_NE(r.mHiddenSince, 0u);
    EXPECT_EQ(g_texts, (std::vector<std::string>{"100", "UNPROFILED"}));

    // 1 % of a frame is a bar of 0.4: the second such frame passes 0.5.
    Frame({{&r, kFrame / 100}});
    EXPECT_EQ(g_texts.size(), 2u) << "bar sum 0.4";
    const unsigned hidden = r.mHiddenSince;
    Frame({{&r, kFrame / 100}});
    EXPECT_EQ(g_texts.size(), 3u) << "bar sum 0.8";
    EXPECT_EQ(r.mHiddenSince, hidden);

    // Blinking red for a second: bit 3 of the timer tick, then the plain background.
    int red = 0;
    for (int i = 0; i < 29; ++i) {
        // A frame of its own: the charts' vertices go into the per-frame buffer.
        Prism::RenderContextExtension::GetCurrentVolatileBuffer()->Rewind();
        Profiler::ProcessProfile(); // keep the journal of this frame
        red += static_cast<int>(CountOf(Take(GXJ_DRAW), "clr0=aa0000ff"));
        console_test::sleep_ticks(kFrame);
    }
    EXPECT_GT(red, 0);
    for (int i = 0; i < 3; ++i) Frame({{&r, kFrame / 100}});
    EXPECT_EQ(r.mHiddenSince, 0u) << "a second has passed";
    Profiler::ProcessProfile();
    EXPECT_EQ(CountOf(Take(GXJ_DRAW), "clr0=aa0000ff"), 0u);
}

TEST_F(Profilers, HighlightMovesEverySecondAndWraps) {
    ProfilerRegion& a = Add("A", 0xFF0000FF);
    ProfilerRegion& b = Add("B", 0x0000FFFF);
    DrawWithRecorder();
    ProfilerRegion::gAutoCycleHighlight = 1;
    std::vector<std::string> names; // the highlighted chart's name, each time it changes
    for (int i = 0; i < 100; ++i) {
        Frame({{&a, 1000}, {&b, 1000}});
        ASSERT_EQ(g_texts.size(), 4u) << "three percentages and one name";
        const std::string& name = g_texts[g_texts[1] == "B" ? 1 : g_texts[2] == "A" ? 2 : 3];
        if (names.empty() || names.back() != name) names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "UNPROFILED", "B"}))
        << "list order, the newest region first; a step every 30 frames of 1/30 s";
}

// The overlay of fixed histories (three charts, the middle one highlighted, the last one blinking)
// through the rasteriser with the standard font.
TEST_F(Profilers, OverlayMatchesItsGoldenPicture) {
    gx::raster::RasterExecutor executor;
    platform::gx_set_executor(&executor);
    FONT_installdriver(&Prism::Prismdriver);
    FONT_installdriverextensions(&Prism::Prismdriverext);
    FONT_init();
    ProfilerRegion& a = Add("AI", 0xFF4040FF);
    ProfilerRegion& b = Add("SCENE", 0x40FF40FF);
    const float shares[3] = {2.0f, 30.0f, 0.05f};
    ProfilerRegion* regions[3] = {&b, &a, &Profiler::gUnprofiled};
    for (int k = 0; k < 3; ++k) {
        ProfilerRegion* r = regions[k];
        r->mBarSum = 0.0f;
        for (int i = 0; i < 32; ++i) {
            r->mBarHistory[i] = shares[k] * 40.0f / 100.0f * (0.5f + (i % 8) / 7.0f);
            r->mBarSum += r->mBarHistory[i];
        }
        r->mIdleFrames = 0;
    }
    ProfilerRegion::gHighlightPos = 1;
    ProfilerRegion::gTimerTicks = TIMER_gettick();
    context->BeginFrame();
    ProfilerRegion::DrawRegions();
    context->EndFrame();
    NextRetrace();
    GXDrawDone();
    platform::gx_set_executor(nullptr);

    void* xfb = nullptr;
    GXRenderModeObj* mode = nullptr;
    context->GetXFBInformation(xfb, mode);
    std::vector<u8> rgb(size_t(640) * mode->xfbHeight * 3);
    platform::yuv422_to_rgb(static_cast<const u8*>(xfb), 640, mode->xfbHeight, 640 * 2, rgb.data());
    constexpr u32 kX = 32, kY = 372, kW = 160, kH = 76;
    std::vector<u8> crop(size_t(kW) * kH * 3);
    for (u32 y = 0; y < kH; ++y)
        std::copy_n(&rgb[((kY + y) * 640 + kX) * 3], kW * 3, &crop[size_t(y) * kW * 3]);

    const std::string golden = std::string(shooter_test::SourceDir()) + "/tests/data/prism/profiler_overlay.png";
    std::string error;
    const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        ASSERT_TRUE(platform::write_png_rgb(golden, crop.data(), kW, kH, &error)) << error;
    }
    std::vector<u8> expected;
    u32 w = 0, h = 0;
    ASSERT_TRUE(platform::read_png_rgb(golden, &expected, &w, &h, &error))
        << error << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    int off = 0;
    for (size_t i = 0; i < crop.size(); ++i) off += std::abs(int(crop[i]) - int(expected[i])) > 8;
    if (off) {
        const std::string actual = std::string(shooter_test::BinaryDir()) + "/profiler_overlay.actual.png";
        platform::write_png_rgb(actual, crop.data(), kW, kH, nullptr);
        ADD_FAILURE() << off << " channel values differ; the picture is in " << actual;
    }
}

} // namespace
} // namespace prism_test
