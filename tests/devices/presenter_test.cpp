// The presenter: YUV conversion, PNG dumps of known frame buffers, and the video driving it.
#include "platform/image/png_io.h"
#include "platform/vi/presenter.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "platform/image/yuv.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using device_test::TempDir;

constexpr int kTolerance = 3; // rounding of two 8-bit fixed-point conversions

struct Rgb {
    u8 r, g, b;
};

TEST(Yuv, ConvertsBothWaysWithinRounding) {
    const Rgb colours[] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                           {0, 0, 255}, {128, 128, 128}, {255, 255, 0}, {12, 200, 77}};
    for (const Rgb& c : colours) {
        platform::Yuv yuv = platform::yuv_from_rgb(c.r, c.g, c.b);
        EXPECT_GE(yuv.y, 16);
        EXPECT_LE(yuv.y, 235);
        u8 back[3];
        platform::rgb_from_yuv(yuv.y, yuv.u, yuv.v, back);
        EXPECT_NEAR(back[0], c.r, kTolerance) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_NEAR(back[1], c.g, kTolerance);
        EXPECT_NEAR(back[2], c.b, kTolerance);
    }
    platform::Yuv black = platform::yuv_from_rgb(0, 0, 0);
    EXPECT_EQ(black.y, 0x10);
    EXPECT_EQ(black.u, 0x80);
    EXPECT_EQ(black.v, 0x80);
}

// The presenter's vector conversion gives the plain per-pixel conversion's bytes for every YUV
// byte pattern, odd widths and strides included.
TEST(Yuv, TheFastConversionGivesTheReferenceBytes) {
    std::mt19937 rng(45);
    for (u32 width : {1u, 2u, 7u, 8u, 9u, 16u, 31u, 640u}) {
        const u32 height = 3, stride = ((width + 1) / 2) * 4 + 12;
        std::vector<u8> yuv(size_t(stride) * height);
        for (u8& b : yuv)
            b = static_cast<u8>(rng());
        std::vector<u8> fast(size_t(width) * height * 3), plain(fast.size());
        platform::yuv422_to_rgb(yuv.data(), width, height, stride, fast.data());
        platform::yuv422_to_rgb_reference(yuv.data(), width, height, stride, plain.data());
        EXPECT_EQ(fast, plain) << "width " << width;
    }
    // Every Y against every chroma extreme: the clamps at both ends.
    std::vector<u8> yuv;
    for (int y = 0; y < 256; y += 1)
        for (int c : {0, 1, 127, 128, 129, 254, 255})
            yuv.insert(yuv.end(), {u8(y), u8(c), u8(255 - y), u8(255 - c)});
    const u32 width = static_cast<u32>(yuv.size() / 2);
    std::vector<u8> fast(size_t(width) * 3), plain(fast.size());
    platform::yuv422_to_rgb(yuv.data(), width, 1, static_cast<u32>(yuv.size()), fast.data());
    platform::yuv422_to_rgb_reference(yuv.data(), width, 1, static_cast<u32>(yuv.size()), plain.data());
    EXPECT_EQ(fast, plain);
}

// A frame buffer of four vertical bars (red, green, blue, white) over a grey ramp in the lower half.
struct Picture {
    u32 width, height;
    std::vector<u8> rgb;
};
Picture test_picture(u32 width, u32 height) {
    Picture p{width, height, std::vector<u8>(size_t(width) * height * 3)};
    const Rgb bars[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            u8* px = &p.rgb[(size_t(y) * width + x) * 3];
            if (y < height / 2) {
                const Rgb& c = bars[x * 4 / width];
                px[0] = c.r, px[1] = c.g, px[2] = c.b;
            } else {
                // Grey pairs: both pixels of a YUV pair share chroma, so the ramp steps by pairs.
                u8 v = u8((x / 2) * 2 * 255 / width);
                px[0] = px[1] = px[2] = v;
            }
        }
    return p;
}

std::vector<u8> to_xfb(const Picture& p) {
    u32 stride = ((p.width + 15) & ~15u) * 2;
    std::vector<u8> xfb(size_t(stride) * p.height);
    platform::rgb_to_yuv422(p.rgb.data(), p.width, p.height, xfb.data(), stride);
    return xfb;
}

::testing::AssertionResult same_picture(const std::string& path, const Picture& want, bool black = false) {
    std::vector<u8> rgb;
    u32 w = 0, h = 0;
    std::string error;
    if (!platform::read_png_rgb(path, &rgb, &w, &h, &error)) return ::testing::AssertionFailure() << error;
    if (w != want.width || h != want.height)
        return ::testing::AssertionFailure() << path << " is " << w << "x" << h;
    for (size_t i = 0; i < rgb.size(); ++i) {
        int expected = black ? 0 : want.rgb[i];
        if (std::abs(int(rgb[i]) - expected) > kTolerance)
            return ::testing::AssertionFailure()
                   << path << ": pixel " << i / 3 % w << "," << i / 3 / w << " channel " << i % 3 << " is "
                   << int(rgb[i]) << ", expected " << expected;
    }
    return ::testing::AssertionSuccess();
}

TEST(Presenter, DumpsAKnownFrameBufferAsRgb) {
    TempDir dir;
    Picture picture = test_picture(40, 6); // 40 is not a multiple of 16: rows are padded to 48
    std::vector<u8> xfb = to_xfb(picture);
    platform::PresenterConfig config;
    config.dumpDir = dir / "frames";
    config.firstFrameNumber = 41;
    std::string error;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    platform::presenter_submit(xfb.data(), picture.width, picture.height, 40, 6);
    platform::presenter_submit(nullptr, picture.width, picture.height, 40, 6);
    platform::presenter_stop();
    EXPECT_TRUE(same_picture(dir / "frames/frame_000041.png", picture));
    EXPECT_TRUE(same_picture(dir / "frames/frame_000042.png", picture, true));
    EXPECT_EQ(platform::presenter_dump_failures(), 0u);
}

TEST(Presenter, RefusesADumpPathThatIsAFile) {
    TempDir dir;
    dir.write_text("taken", "x");
    platform::PresenterConfig config;
    config.dumpDir = dir / "taken";
    std::string error;
    EXPECT_FALSE(platform::presenter_start(config, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::presenter_running());
}

TEST(PngIo, RefusesDamagedFiles) {
    TempDir dir;
    Picture picture = test_picture(16, 4);
    std::string error;
    ASSERT_TRUE(platform::write_png_rgb(dir / "good.png", picture.rgb.data(), 16, 4, &error)) << error;
    std::vector<u8> bytes(std::filesystem::file_size(dir / "good.png"));
    FILE* f = fopen((dir / "good.png").c_str(), "rb");
    ASSERT_TRUE(f);
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    std::vector<unsigned char> corrupted(bytes.begin(), bytes.end());
    for (size_t i = 40; i < corrupted.size(); i += 7)
        corrupted[i] ^= 0x5A;
    dir.write("truncated.png", truncated);
    dir.write("corrupted.png", corrupted);
    dir.write_text("text.png", "not a picture");
    for (const char* name : {"truncated.png", "corrupted.png", "text.png", "missing.png"}) {
        std::vector<u8> rgb;
        u32 w, h;
        error.clear();
        EXPECT_FALSE(platform::read_png_rgb(dir / name, &rgb, &w, &h, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST(Presenter, VideoPresentsEveryRetraceOnTheVirtualClock) {
    TempDir dir;
    platform::vi_reset();
    platform::vi_set_tv_format(VI_NTSC);
    GXRenderModeObj mode = GXNtsc480IntDf;
    mode.xfbHeight = 448; // the game's 640 x 448 frame buffer
    mode.efbHeight = 448;
    Picture picture = test_picture(640, 448);
    static std::vector<u8> xfb; // game memory: 32-byte aligned
    xfb.assign(640 * 2 * 448 + 32, 0);
    u8* fb = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(xfb.data()) + 31) & ~uintptr_t(31));
    std::vector<u8> yuv = to_xfb(picture);
    std::copy(yuv.begin(), yuv.end(), fb);

    platform::PresenterConfig config;
    config.dumpDir = dir.path();
    std::string error;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    VIInit();
    VIConfigure(&mode);
    VISetNextFrameBuffer(fb);
    VISetBlack(FALSE);
    VIFlush();
    // The picture from the first retrace on; black from the seventh (a blackout flushed after six).
    for (int i = 0; i < 6; ++i)
        VIWaitForRetrace();
    VISetBlack(TRUE);
    VIFlush();
    for (int i = 0; i < 4; ++i)
        VIWaitForRetrace();
    platform::presenter_drain();
    platform::presenter_stop();
    platform::vi_reset();

    size_t files = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().extension() == ".png";
    EXPECT_EQ(files, 10u);
    for (int i = 0; i < 10; ++i) {
        char name[32];
        snprintf(name, sizeof name, "frame_%06d.png", i);
        EXPECT_TRUE(same_picture(dir / name, picture, i >= 6)) << name;
    }
}

} // namespace
