// The presenter: YUV conversion, PNG dumps and digests of known frame buffers, and the video driving
// it.
#include "platform/image/digest.h"
#include "platform/image/png_io.h"
#include "platform/vi/presenter.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "platform/image/yuv.h"
#include "tests/devices/device_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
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

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string digest_line(u64 number, const std::vector<u8>& rgb, u32 width, u32 height) {
    char line[40];
    snprintf(line, sizeof line, "%06llu %016llx", static_cast<unsigned long long>(number),
             static_cast<unsigned long long>(platform::rgb_digest(rgb.data(), width, height)));
    return line;
}

// Digest files of older runs stay comparable: the digest of a known picture never changes (these
// values hold on every machine), a change to any single byte changes it, and so does the shape.
TEST(RgbDigest, IsFixedAndSeesEveryByteAndTheShape) {
    const Picture bars = test_picture(40, 6);
    EXPECT_EQ(platform::rgb_digest(bars.rgb.data(), 40, 6), 0x756d1971ab283092ull);
    EXPECT_EQ(platform::rgb_digest(nullptr, 0, 0), 0x8a9a60cb61e3ece3ull);

    // 11 x 3 pixels: 99 bytes, three 32-byte stripes, no whole tail word and 3 tail bytes.
    std::vector<u8> rgb(11 * 3 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<u8>(i * 37 + 11);
    std::set<u64> seen = {platform::rgb_digest(rgb.data(), 11, 3)};
    for (size_t i = 0; i < rgb.size(); ++i) {
        for (u8 flip : {0x01, 0x80}) {
            rgb[i] ^= flip;
            EXPECT_TRUE(seen.insert(platform::rgb_digest(rgb.data(), 11, 3)).second)
                << "byte " << i << " flipped by " << int(flip);
            rgb[i] ^= flip;
        }
    }
    // The same bytes in other shapes, and the empty pictures.
    for (auto [w, h] : {std::pair{3u, 11u}, {33u, 1u}, {1u, 33u}, {0u, 5u}, {5u, 0u}})
        EXPECT_TRUE(seen.insert(platform::rgb_digest(rgb.data(), w, h)).second) << w << "x" << h;
    // A one-pixel change in a full-size frame, where the tail and the stripes meet differently.
    std::vector<u8> frame(640 * 448 * 3, 0x10);
    const u64 plain = platform::rgb_digest(frame.data(), 640, 448);
    for (size_t pixel : {size_t(0), size_t(321 * 640 + 17), size_t(640 * 448 - 1)}) {
        frame[pixel * 3 + 1] = 0x11;
        EXPECT_NE(platform::rgb_digest(frame.data(), 640, 448), plain) << "pixel " << pixel;
        frame[pixel * 3 + 1] = 0x10;
    }
}

TEST(Presenter, DumpsAndDigestsAKnownFrameBufferAsRgb) {
    TempDir dir;
    Picture picture = test_picture(40, 6); // 40 is not a multiple of 16: rows are padded to 48
    std::vector<u8> xfb = to_xfb(picture);
    platform::PresenterConfig config;
    config.dumpDir = dir / "frames";
    config.digestFile = dir / "digests.txt";
    config.firstFrameNumber = 41;
    std::string error;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    platform::presenter_submit(xfb.data(), picture.width, picture.height, 40, 6);
    platform::presenter_submit(nullptr, picture.width, picture.height, 40, 6);
    platform::presenter_submit(xfb.data(), picture.width, picture.height, 40, 6); // converted once, for 41
    platform::presenter_stop();
    EXPECT_TRUE(same_picture(dir / "frames/frame_000041.png", picture));
    EXPECT_TRUE(same_picture(dir / "frames/frame_000042.png", picture, true));
    EXPECT_EQ(platform::presenter_dump_failures(), 0u);
    EXPECT_EQ(platform::presenter_digest_failures(), 0u);

    // Each line names the frame as its file does and digests exactly the picture in that file.
    std::vector<std::string> want;
    for (u64 n : {41, 42, 43}) {
        std::vector<u8> rgb;
        u32 w = 0, h = 0;
        char name[32];
        snprintf(name, sizeof name, "frames/frame_%06llu.png", static_cast<unsigned long long>(n));
        ASSERT_TRUE(platform::read_png_rgb(dir / name, &rgb, &w, &h, &error)) << error;
        want.push_back(digest_line(n, rgb, w, h));
    }
    EXPECT_EQ(read_lines(dir / "digests.txt"), want);
    EXPECT_NE(want[0].substr(7), want[1].substr(7));
    EXPECT_EQ(want[0].substr(7), want[2].substr(7));

    // A second start empties the file unless asked to go on writing it (a restarted run).
    config.dumpDir.clear();
    config.firstFrameNumber = 44;
    config.appendDigests = true;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    platform::presenter_submit(nullptr, picture.width, picture.height, 40, 6);
    platform::presenter_stop();
    want.push_back(digest_line(44, std::vector<u8>(40 * 6 * 3, 0), 40, 6));
    EXPECT_EQ(read_lines(dir / "digests.txt"), want);
    config.appendDigests = false;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    platform::presenter_stop();
    EXPECT_TRUE(read_lines(dir / "digests.txt").empty());
}

// Dumping every second frame: the frames between are not converted, and the picture remembered from
// an earlier frame still serves one that shows it again.
TEST(Presenter, DumpEveryOtherFrameKeepsTheRememberedPicture) {
    TempDir dir;
    Picture a = test_picture(32, 4), b = a;
    for (u8& c : b.rgb)
        c = static_cast<u8>(255 - c);
    const std::vector<u8> xa = to_xfb(a), xb = to_xfb(b);
    platform::PresenterConfig config;
    config.dumpDir = dir / "frames";
    config.dumpEvery = 2;
    std::string error;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    for (const std::vector<u8>* x : {&xa, &xb, &xa, &xb, &xb, &xa, &xb})
        platform::presenter_submit(x->data(), 32, 4, 32, 4);
    platform::presenter_stop();
    EXPECT_TRUE(same_picture(dir / "frames/frame_000000.png", a));
    EXPECT_TRUE(same_picture(dir / "frames/frame_000002.png", a));
    EXPECT_TRUE(same_picture(dir / "frames/frame_000004.png", b));
    EXPECT_TRUE(same_picture(dir / "frames/frame_000006.png", b));
    EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame_000001.png"));
}

// Digests alone keep every frame, as a dump does: none is dropped while the presenter is behind.
TEST(Presenter, DigestsEveryFrameWithoutADump) {
    TempDir dir;
    Picture picture = test_picture(640, 448);
    std::vector<u8> xfb = to_xfb(picture);
    platform::PresenterConfig config;
    config.digestFile = dir / "digests.txt";
    std::string error;
    ASSERT_TRUE(platform::presenter_start(config, &error)) << error;
    for (int i = 0; i < 30; ++i)
        platform::presenter_submit(i % 2 ? xfb.data() : nullptr, 640, 448, 640, 448);
    platform::presenter_stop();
    const std::vector<std::string> lines = read_lines(dir / "digests.txt");
    ASSERT_EQ(lines.size(), 30u);
    for (int i = 0; i < 30; ++i) {
        char number[32];
        snprintf(number, sizeof number, "%06d ", i);
        EXPECT_EQ(lines[i].rfind(number, 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(7), lines[i % 2].substr(7)) << lines[i];
    }
}

TEST(Presenter, RefusesADumpPathThatIsAFileAndADigestFileItCannotOpen) {
    TempDir dir;
    dir.write_text("taken", "x");
    struct Case {
        std::string dumpDir, digestFile, mentions;
    } cases[] = {
        {dir / "taken", "", "frame dump path is not a directory: " + dir / "taken"},
        {"", dir / "missing/digests.txt", "cannot open frame digest file " + dir / "missing/digests.txt"},
        {"", dir.path(), "cannot open frame digest file " + dir.path()},
    };
    for (const Case& c : cases) {
        platform::PresenterConfig config;
        config.dumpDir = c.dumpDir;
        config.digestFile = c.digestFile;
        std::string error;
        EXPECT_FALSE(platform::presenter_start(config, &error)) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_FALSE(platform::presenter_running());
    }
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
