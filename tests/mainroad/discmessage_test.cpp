// shooter on the sample disc with the drive's faults, on the virtual clock: the start picture from
// the first loading screen until the front end's title, the disc messages while a fault lasts (white text, centred, on black;
// golden frames of the first table's and the German messages) and the run going on afterwards.
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/scratch_dir.h"

#include "platform/image/png_io.h"
#include "tests/support/test_paths.h"
#include "tools/fng/fng_writer.h"
#include "tools/level/sample_disc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLimitSeconds = 240;

struct Frame {
    u32 width = 0, height = 0;
    std::vector<u8> rgb;
    const u8* at(u32 x, u32 y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

bool ReadFrame(const std::string& dir, int n, Frame* frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", n);
    std::string error;
    return platform::read_png_rgb(dir + name, &frame->rgb, &frame->width, &frame->height, &error);
}

bool IsStartPicture(const Frame& f) {
    if (f.width != 640 || f.height != 448) return false;
    const u32 points[][2] = {{40, 40}, {600, 40}, {40, 400}, {600, 400}, {320, 224}, {160, 100}, {480, 300}};
    for (const auto& p : points) {
        u8 want[3];
        tools::level::start_picture_colour(int(p[0]), int(p[1]), want);
        for (int k = 0; k < 3; ++k)
            if (std::abs(int(f.at(p[0], p[1])[k]) - int(want[k])) > 24) return false;
    }
    return true;
}

// The front end's title: its background at the corners.
bool IsFrontEnd(const Frame& f) {
    if (f.width != 640 || f.height != 448) return false;
    const tools::fng::ShellColour want = tools::fng::kShellBackground;
    for (const auto& p : {std::pair<u32, u32>{4, 4}, {635, 4}, {4, 443}, {635, 443}}) {
        const u8* at = f.at(p.first, p.second);
        if (std::abs(at[0] - want.r) > 8 || std::abs(at[1] - want.g) > 8 || std::abs(at[2] - want.b) > 8) return false;
    }
    return true;
}

// The text of a message screen: lit pixels, their box and the bands of rows they fill.
struct Ink {
    size_t lit = 0;
    size_t coloured = 0; // lit pixels that are not grey
    int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    int bands = 0;
};

Ink InkOf(const Frame& f) {
    Ink ink;
    bool inBand = false;
    for (u32 y = 0; y < f.height; ++y) {
        bool rowLit = false;
        for (u32 x = 0; x < f.width; ++x) {
            const u8* p = f.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi < 48) continue;
            rowLit = true;
            ++ink.lit;
            if (hi - lo > 24) ++ink.coloured;
            ink.left = std::min(ink.left, int(x));
            ink.right = std::max(ink.right, int(x));
            ink.top = std::min(ink.top, int(y));
            ink.bottom = std::max(ink.bottom, int(y));
        }
        if (rowLit && !inBand) ++ink.bands;
        inBand = rowLit;
    }
    return ink;
}

// White text centred on black, in `bands` lines between the message heights.
::testing::AssertionResult IsMessage(const Frame& f, int bands) {
    const Ink ink = InkOf(f);
    if (ink.lit < 500) return ::testing::AssertionFailure() << "no text (" << ink.lit << " lit pixels)";
    if (ink.coloured > 0) return ::testing::AssertionFailure() << ink.coloured << " coloured pixels";
    if (ink.bands != bands) return ::testing::AssertionFailure() << ink.bands << " lines of text";
    // Centred by advances: a full stop's cell is mostly empty, so the ink may lean by part of a cell.
    if (std::abs(ink.left + ink.right - 639) > 24)
        return ::testing::AssertionFailure() << "not centred: " << ink.left << ".." << ink.right;
    if (ink.top < 196 || ink.bottom > 340)
        return ::testing::AssertionFailure() << "rows " << ink.top << ".." << ink.bottom;
    return ::testing::AssertionSuccess();
}

// Compares with tests/data/discmsg/<name>.png; SHOOTER_UPDATE_GOLDENS=1 writes it instead.
::testing::AssertionResult MatchesGolden(const std::string& name, const Frame& f) {
    const std::string golden = std::string(shooter_test::SourceDir()) + "/tests/data/discmsg/" + name + ".png";
    std::string error;
    const char* update = std::getenv("SHOOTER_UPDATE_GOLDENS");
    if (update && std::string(update) == "1") {
        if (!platform::write_png_rgb(golden, f.rgb.data(), f.width, f.height, &error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }
    Frame expected;
    if (!platform::read_png_rgb(golden, &expected.rgb, &expected.width, &expected.height, &error))
        return ::testing::AssertionFailure() << "cannot read golden: " << error
                                             << " (SHOOTER_UPDATE_GOLDENS=1 writes it)";
    if (expected.width != f.width || expected.height != f.height)
        return ::testing::AssertionFailure() << name << ": sizes differ";
    size_t off = 0;
    for (size_t i = 0; i < f.rgb.size(); ++i)
        if (std::abs(int(f.rgb[i]) - int(expected.rgb[i])) > 2) ++off;
    if (off) return ::testing::AssertionFailure() << name << ": " << off << " channel values differ";
    return ::testing::AssertionSuccess();
}

class DiscMessages : public mainroad_test::ScratchDirTest<> {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        struct stat st;
        ASSERT_EQ(stat(Program().c_str(), &st), 0) << Program() << " is not built";
    }
    static std::string Program() { return std::string(shooter_test::BinaryDir()) + "/shooter"; }
    // Runs shooter for `frames` retraces with `extra` options; the frames go to <dir>/<name>.
    std::string Run(const std::string& name, int frames, const std::vector<std::string>& extra) {
        const std::string out = m_dir + "/" + name;
        std::vector<std::string> args = {"--disc", std::string(shooter_test::BinaryDir()) + "/disc", "--headless",
                                         "--clock", "virtual", "--frames", std::to_string(frames),
                                         "--dump-frames", out, "--cards", m_dir + "/cards-" + name};
        args.insert(args.end(), extra.begin(), extra.end());
        const mainroad_test::ProgramRun run = mainroad_test::RunProgram(Program(), args, kLimitSeconds);
        EXPECT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        return out;
    }
};

// The start picture shows from the first loading screen until the front end's title.
TEST_F(DiscMessages, TheStartPictureShowsFromTheFirstLoadingScreenUntilTheFrontEnd) {
    const std::string dir = Run("start", 300, {});
    Frame f;
    int first = -1, frontEnd = -1, n = 0;
    for (; ReadFrame(dir, n, &f); ++n) {
        const bool picture = IsStartPicture(f);
        if (first < 0 && picture) first = n;
        if (first >= 0 && frontEnd < 0 && !picture) frontEnd = n;
        // The picture until the front end's title, then the title.
        if (frontEnd >= 0) {
            ASSERT_TRUE(IsFrontEnd(f)) << "frame " << n;
        }
    }
    ASSERT_GE(first, 0) << "the start picture never showed in " << n << " frames";
    EXPECT_LT(first, 60);
    ASSERT_GT(frontEnd, first) << "the front end never showed";
    EXPECT_GT(n, 280);
    ASSERT_TRUE(ReadFrame(dir, frontEnd - 1, &f));
    EXPECT_TRUE(MatchesGolden("start_picture", f));
}

// The first table (the console's default language): three centred lines of Japanese while the
// cover is open over the front end; afterwards the front end goes on without the message.
TEST_F(DiscMessages, CoverOpenShowsTheFirstTablesMessageUntilItCloses) {
    const std::string dir = Run("cover", 360, {"--disc-fault", "cover-open@200+120"});
    Frame f;
    ASSERT_TRUE(ReadFrame(dir, 190, &f));
    EXPECT_TRUE(IsFrontEnd(f));
    for (int n : {205, 260, 315}) {
        ASSERT_TRUE(ReadFrame(dir, n, &f)) << n;
        EXPECT_TRUE(IsMessage(f, 3)) << "frame " << n << ": " << IsMessage(f, 3).message();
    }
    ASSERT_TRUE(ReadFrame(dir, 260, &f));
    EXPECT_TRUE(MatchesGolden("cover_open_first_table", f));
    ASSERT_TRUE(ReadFrame(dir, 340, &f));
    EXPECT_TRUE(IsFrontEnd(f)) << "the message is gone once the cover is closed: the front end again";
}

TEST_F(DiscMessages, GermanMessagesAndTheRequestForDisc1) {
    const std::string dir = Run("german", 300,
                                {"--console-language", "german", "--disc-fault", "cover-open@200+30",
                                 "--disc-fault", "no-disc@250+30"});
    Frame f;
    ASSERT_TRUE(ReadFrame(dir, 215, &f));
    EXPECT_TRUE(IsMessage(f, 3));
    EXPECT_TRUE(MatchesGolden("cover_open_german", f));
    ASSERT_TRUE(ReadFrame(dir, 265, &f));
    EXPECT_TRUE(IsMessage(f, 2)) << "the title and the request";
    EXPECT_TRUE(MatchesGolden("no_disc_german", f));
}

} // namespace
