// The catch-up warp end to end: `shooter_coop` played with docs/examples/coop-warp.input. Player 0
// walks toward the far wall while player 1 stands; once they are more than 12 units apart (level
// 5_1's warp limit) player 1 is put three units behind player 0, facing its way: the log names the
// leader and player 1's new place, and the lower view jumps in one frame, shown white once (the
// warp's flash), while the upper one stays lit as it was. Before the warp player 1's compass carries
// the warning, amber turning red, then flashing, and the lower view's edges glow; each compass's
// marker points at the partner.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kWarpFrames = 520;
constexpr int kWarpLimitSeconds = 240;
constexpr int kWarpFrameWidth = 640;
constexpr int kJumpLevels = 40;

class CoopWarp : public mainroad_test::DumpedRunTest {
protected:
    // The share of pixels of rows first..last that differ by more than `levels` in a channel. A
    // jump moves most pixels by far more than the display's warning glow, which tints the whole
    // view by a few levels as the warning grows and goes.
    static double Changed(const std::vector<u8>& a, const std::vector<u8>& b, int first, int last,
                          int levels = kJumpLevels) {
        if (a.empty() || a.size() != b.size()) return -1.0;
        size_t changed = 0;
        for (int y = first; y <= last; ++y)
            for (int x = 0; x < kWarpFrameWidth; ++x) {
                const size_t i = (size_t(y) * kWarpFrameWidth + x) * 3;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(a[i + c]) - int(b[i + c])) > levels) {
                        ++changed;
                        break;
                    }
            }
        return double(changed) / (double(last - first + 1) * kWarpFrameWidth);
    }
    // Pixels within `radius` of (cx, cy) that differ from `reference` by more than kJumpLevels in a
    // channel, sorted into amber (red and green high, blue low) and red (red high only).
    struct IconPixels {
        int amber = 0, red = 0;
    };
    static IconPixels Icon(const std::vector<u8>& frame, const std::vector<u8>& reference, int cx, int cy, int radius) {
        IconPixels out;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
                const size_t i = (size_t(y) * kWarpFrameWidth + x) * 3;
                bool moved = false;
                for (int c = 0; c < 3; ++c) moved |= std::abs(int(frame[i + c]) - int(reference[i + c])) > kJumpLevels;
                if (!moved) continue;
                const u8 r = frame[i], g = frame[i + 1], b = frame[i + 2];
                if (r > 150 && g > 110 && b < 80) ++out.amber;
                else if (r > 150 && g < 80 && b < 80) ++out.red;
            }
        return out;
    }
    // The centre of the teammate marker's pixels (pale green) within 48 pixels of the compass
    // centre (cx, cy), relative to it; false when there are fewer than 10.
    static bool Marker(const std::vector<u8>& frame, int cx, int cy, double* dx, double* dy) {
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (int y = cy - 48; y <= cy + 48; ++y)
            for (int x = cx - 48; x <= cx + 48; ++x) {
                const size_t i = (size_t(y) * kWarpFrameWidth + x) * 3;
                const int r = frame[i], g = frame[i + 1], b = frame[i + 2];
                if (g > r + 30 && g > 150 && b > 80) sx += x - cx, sy += y - cy, ++n;
            }
        if (n < 10) return false;
        *dx = sx / n, *dy = sy / n;
        return true;
    }
    // The mean level of the rectangle x0..x1, y0..y1.
    static double Area(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        double sum = 0.0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int c = 0; c < 3; ++c) sum += rgb[(size_t(y) * kWarpFrameWidth + x) * 3 + c];
        return sum / (double(x1 - x0 + 1) * (y1 - y0 + 1) * 3);
    }
    // The mean level of rows first..last.
    static double Mean(const std::vector<u8>& rgb, int first, int last) {
        double sum = 0.0;
        for (size_t i = size_t(first) * kWarpFrameWidth * 3; i < size_t(last + 1) * kWarpFrameWidth * 3; ++i)
            sum += rgb[i];
        return sum / (double(last - first + 1) * kWarpFrameWidth * 3);
    }
};

TEST_F(CoopWarp, TheTrailingPlayerJumpsBehindTheLeaderInOneFrame) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/coop-warp.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kWarpFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kWarpLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 5_1 running", "co-op: player 0 leads",
                                             "player 1 caught up with player 0 at ("},
                                            &missing))
        << missing << "\n" << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "caught up with"), 1) << "one warp";
    EXPECT_EQ(mainroad_test::CountLines(run.output, "co-op: player 1 leads"), 0);
    // Player 1's new place: on player 0's line up the room (x about -1 where it started), far up
    // from its own start at y -10, on the floor.
    std::smatch at;
    ASSERT_TRUE(std::regex_search(run.output, at,
                                  std::regex(R"(player 1 caught up with player 0 at \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))")));
    EXPECT_NEAR(std::stof(at[1].str()), -1.0f, 0.5f);
    EXPECT_GT(std::stof(at[2].str()), -4.0f);
    EXPECT_NEAR(std::stof(at[3].str()), -1.61f, 0.05f);

    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 5_1", &m_levelStart)) << run.output;
    // Upper view rows 60-210, lower view rows 240-440. Player 0 walks from level frame 60; the warp
    // comes about 180 ticks later. The lower view changes by much exactly twice: the warp, whose
    // frame the flash shows white, and the next game frame (two retraces on, with two players), when
    // the flash is gone; before the warp it barely changes (player 0's body walking away), and the
    // upper view is never flashed.
    std::vector<int> jumps;
    std::vector<u8> previous = LevelFrame(150);
    ASSERT_FALSE(previous.empty());
    std::vector<double> lower;
    for (int n = 151; n <= 330; ++n) {
        std::vector<u8> frame = LevelFrame(n);
        ASSERT_FALSE(frame.empty()) << "level frame " << n;
        lower.push_back(Changed(previous, frame, 240, 440));
        if (lower.back() > 0.3) jumps.push_back(n);
        previous = std::move(frame);
    }
    ASSERT_EQ(jumps.size(), 2u);
    const int jumpAt = jumps[0];
    EXPECT_EQ(jumps[1], jumpAt + 2) << "one white frame";
    ASSERT_GE(jumpAt, 153);
    const size_t i = size_t(jumpAt - 151);
    EXPECT_LT(std::max(lower[i - 1], lower[i - 2]), 0.05) << "still before the jump";
    const std::vector<u8> before = LevelFrame(jumpAt - 1), flash = LevelFrame(jumpAt), after = LevelFrame(jumpAt + 2);
    EXPECT_GT(Mean(flash, 240, 440), Mean(before, 240, 440) + 40.0) << "the lower view flashes white";
    EXPECT_LT(Mean(after, 240, 440), Mean(flash, 240, 440) - 40.0) << "for one frame";
    EXPECT_NEAR(Mean(flash, 60, 210), Mean(before, 60, 210), 5.0) << "the upper view is not flashed";

    // Both face up the room with player 0 ahead on the left: on player 0's compass the marker
    // points behind it to the right, on player 1's ahead to the left.
    double dx = 0.0, dy = 0.0;
    ASSERT_TRUE(Marker(LevelFrame(150), 72, 176, &dx, &dy)) << "no marker on player 0's compass";
    EXPECT_GT(dy, 20.0) << "player 1 is behind player 0";
    EXPECT_GT(dx, 0.0);
    ASSERT_TRUE(Marker(LevelFrame(150), 72, 400, &dx, &dy)) << "no marker on player 1's compass";
    EXPECT_LT(dy, -20.0) << "player 0 is ahead of player 1";
    EXPECT_LT(dx, 0.0);

    // The warning on player 1's compass (its centre at (72, 400) in the lower view; player 0's at
    // (72, 176)): as player 0 walks away it comes up amber, turns red, stays red for a while and
    // then flashes (off for a game frame or two at a time) until the warp; player 0's compass shows
    // none. Just before the warp the lower view's edges glow white while its middle keeps its level.
    const std::vector<u8> calm = LevelFrame(150);
    int amberAt = -1, redAt = -1;
    std::vector<bool> shown; // from redAt to the warp
    for (int n = 151; n < jumpAt; ++n) {
        const IconPixels icon = Icon(LevelFrame(n), calm, 72, 400, 34);
        if (amberAt < 0 && icon.amber > 300) amberAt = n;
        if (redAt < 0 && icon.red > 300) redAt = n;
        if (redAt >= 0) shown.push_back(icon.red > 300);
    }
    ASSERT_GT(amberAt, 0) << "no amber warning before the warp";
    ASSERT_GT(redAt, 0) << "the warning never turned red";
    EXPECT_LT(amberAt, redAt) << "amber first";
    size_t steady = 0;
    while (steady < shown.size() && shown[steady]) ++steady;
    EXPECT_GE(steady, 20u) << "red for a while before it flashes";
    int offSpans = 0, longestOff = 0, off = 0;
    for (size_t k = steady; k < shown.size(); ++k) {
        off = shown[k] ? 0 : off + 1;
        if (off == 1) ++offSpans;
        longestOff = std::max(longestOff, off);
    }
    EXPECT_GE(offSpans, 3) << "the red icon flashes before the warp";
    EXPECT_LE(longestOff, 4) << "off for at most two game frames at a time";
    // (The leader's dial lets its view show through, and that view's light changes a little.)
    const std::vector<u8> red = LevelFrame(redAt + 10);
    const IconPixels upperIcon = Icon(red, calm, 72, 176, 34), lowerIcon = Icon(red, calm, 72, 400, 34);
    EXPECT_LT(10 * (upperIcon.amber + upperIcon.red), lowerIcon.red) << "no warning for the leader";
    const std::vector<u8> glowing = LevelFrame(jumpAt - 2), earlier = LevelFrame(jumpAt - 4);
    EXPECT_GT(Area(glowing, 0, 228, 15, 236), Area(earlier, 0, 228, 15, 236) + 5.0) << "the lower view's corner glows";
    EXPECT_GT(Area(glowing, 560, 436, 639, 446), Area(earlier, 560, 436, 639, 446) + 5.0);
    EXPECT_NEAR(Area(glowing, 300, 330, 340, 340), Area(earlier, 300, 330, 340, 340), 1.0) << "its middle does not";
}

} // namespace
