// The front end's picture path end to end: GX draws through the installed rasteriser into the
// embedded frame buffer, the display copy writes the external frame buffer, the video shows it at the
// next retrace and the presenter dumps it as PNG and writes its digest. The run happens in a child
// process (the frame limit ends it by exiting); the parent reads the dumped frames and the digests.
#include "platform/gx/gx.h"
#include "platform/host/devices.h"
#include "platform/image/digest.h"
#include "platform/image/png_io.h"
#include "platform/vi/vi.h"
#include "tests/devices/device_test.h"
#include "tools/gxstream/pixel_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPresenterDir = "SHOOTER_TEST_PRESENTER_GX_DIR";
constexpr u16 kWidth = 160, kHeight = 120;
constexpr u32 kFrames = 4;
constexpr u8 kClear[3] = {20, 40, 120};
constexpr u8 kTriangle[3] = {255, 255, 0};

// Frame k shows one triangle, moved 30 pixels right per frame; (x, y) is a point well inside it.
f32 triangle_x(u32 frame) {
    return 20.0f + 30.0f * static_cast<f32>(frame);
}
constexpr u32 kInsideDx = 15, kInsideY = 40;

TEST(PresenterGx, DumpedFramesShowWhatGxDrew) {
    device_test::TempDir dir;
    dir.write_text("disc/opening.bnr", "banner");
    ASSERT_EQ(device_test::run_self("PresenterGxChild.Run", {std::string(kPresenterDir) + "=" + dir.path()}), 0);
    std::ifstream digests(dir / "digests.txt");
    ASSERT_TRUE(digests) << "no digest file";
    std::set<std::string> distinct;
    for (u32 k = 0; k < kFrames; ++k) {
        char name[40];
        snprintf(name, sizeof name, "frames/frame_%06u.png", k);
        std::vector<u8> rgb;
        u32 w = 0, h = 0;
        std::string error;
        ASSERT_TRUE(platform::read_png_rgb(dir / name, &rgb, &w, &h, &error)) << error;
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
        auto near = [&](u32 x, u32 y, const u8* want) {
            const u8* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            for (u32 c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(want[c])) > 4) return false;
            return true;
        };
        // Only this frame's triangle is on the screen; the rest is the copy-clear colour.
        for (u32 j = 0; j < kFrames; ++j) {
            const u32 x = static_cast<u32>(triangle_x(j)) + kInsideDx;
            EXPECT_TRUE(near(x, kInsideY, j == k ? kTriangle : kClear)) << name << ": triangle " << j;
        }
        EXPECT_TRUE(near(80, 110, kClear)) << name;

        // The digest line of the same number is the digest of exactly this picture.
        char want[40];
        snprintf(want, sizeof want, "%06u %016llx", k,
                 static_cast<unsigned long long>(platform::rgb_digest(rgb.data(), w, h)));
        std::string line;
        ASSERT_TRUE(std::getline(digests, line)) << "no digest for " << name;
        EXPECT_EQ(line, want);
        distinct.insert(line.substr(7));
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame_000004.png"));
    std::string extra;
    EXPECT_FALSE(std::getline(digests, extra)) << "a digest for a frame not dumped: " << extra;
    EXPECT_EQ(distinct.size(), size_t(kFrames)) << "every frame shows its triangle elsewhere";
}

alignas(32) u8 g_fifo[64 * 1024];
alignas(32) u8 g_xfb[2][kWidth * kHeight * 2];

void draw_triangle(f32 x) {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (const auto& p : {std::pair{x, 20.0f}, {x + 30.0f, 20.0f}, {x + 15.0f, 90.0f}}) {
        GXPosition3f32(p.first, p.second, 0);
        GXColor4u8(kTriangle[0], kTriangle[1], kTriangle[2], 255);
    }
    GXEnd();
}

TEST(PresenterGxChild, Run) {
    const char* dir = getenv(kPresenterDir);
    if (!dir) GTEST_SKIP() << "run by PresenterGx.DumpedFramesShowWhatGxDrew";
    std::string root = dir;
    platform::HostOptions o;
    o.disc = root + "/disc";
    o.headless = true;
    o.dumpFrames = root + "/frames";
    o.frameDigests = root + "/digests.txt";
    o.clock = platform::ClockMode::Virtual;
    o.frames = kFrames;
    std::string error;
    ASSERT_TRUE(platform::devices_start(o, &error)) << error;
    platform::devices_console_start();

    GXRenderModeObj mode = GXNtsc480IntDf;
    mode.fbWidth = mode.viWidth = kWidth;
    mode.efbHeight = mode.xfbHeight = mode.viHeight = kHeight;
    VIConfigure(&mode);
    VISetBlack(FALSE);

    GXInit(g_fifo, sizeof g_fifo);
    tools::gxstream::set_up_pixel_drawing(kWidth, kHeight);
    GXSetCopyClear(GXColor{kClear[0], kClear[1], kClear[2], 255}, 0xFFFFFF);
    GXCopyDisp(g_xfb[1], GX_TRUE); // the embedded frame buffer starts as the clear colour

    // Double-buffered like the game: draw, copy with clear, show at the next retrace. The frame limit
    // ends the run at retrace kFrames.
    for (u32 k = 0;; ++k) {
        draw_triangle(triangle_x(k % kFrames));
        GXCopyDisp(g_xfb[k & 1], GX_TRUE);
        GXDrawDone();
        VISetNextFrameBuffer(g_xfb[k & 1]);
        VIFlush();
        VIWaitForRetrace();
    }
}

} // namespace
