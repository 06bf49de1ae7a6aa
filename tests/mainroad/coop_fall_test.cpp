// A fall and a revival in the co-op sample level: `shooter_coop` played from power-on with
// docs/examples/coop-fall.input. Player 0 walks left into the shaft beside its start while player 1
// stands; the fall kills player 0, whose upper view darkens to black over the death sequence while
// the lower view stays lit; once the sequence is over player 0 waits, and five seconds later comes
// back beside player 1 with a white flash that fades. The log tells the three steps in order. While
// it waits its view counts the seconds down under the waiting text; revived, it stands in the
// tutorial trigger behind player 1, and the tutorial box opens in its view.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kFallFrames = 820;
constexpr int kFallLimitSeconds = 240;
constexpr int kFrameWidth = 640;
// Level frames read: from the start to past the revival.
constexpr int kLastLevelFrame = 715;

class CoopFall : public mainroad_test::DumpedRunTest {
protected:
    // The mean brightness of rows first..last of a frame.
    static double Mean(const std::vector<u8>& rgb, int first, int last) {
        if (rgb.empty()) return -1.0;
        double sum = 0.0;
        for (int y = first; y <= last; ++y)
            for (int x = 0; x < kFrameWidth * 3; ++x)
                sum += rgb[size_t(y) * kFrameWidth * 3 + x];
        return sum / (double(last - first + 1) * kFrameWidth * 3);
    }
    // Pixels of the rectangle x0..x1, y0..y1 whose level differs from the next one's on the row by
    // more than 20: the strokes of text drawn over the view.
    static int Strokes(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t i = (size_t(y) * kFrameWidth + x) * 3;
                const int a = rgb[i] + rgb[i + 1] + rgb[i + 2], b = rgb[i + 3] + rgb[i + 4] + rgb[i + 5];
                if (std::abs(a - b) > 60) ++n;
            }
        return n;
    }
    // The channel values of the rectangle x0..x1, y0..y1 that differ by more than 20 between two frames.
    static int Differing(const std::vector<u8>& a, const std::vector<u8>& b, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * kFrameWidth + x) * 3 + c;
                    if (std::abs(int(a[i]) - int(b[i])) > 20) ++n;
                }
        return n;
    }
    // The mean of one channel over the rectangle x0..x1, y0..y1.
    static double Channel(const std::vector<u8>& rgb, int c, int x0, int y0, int x1, int y1) {
        double sum = 0.0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) sum += rgb[(size_t(y) * kFrameWidth + x) * 3 + c];
        return sum / (double(x1 - x0 + 1) * (y1 - y0 + 1));
    }
};

TEST_F(CoopFall, AFallenPlayerWaitsThenComesBackBesideItsPartner) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/coop-fall.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kFallFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kFallLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 5_1 running", "player 0: death sequence",
                                             "player 0 waits for revival", "player 0 revived at ("},
                                            &missing))
        << missing << "\n" << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "player 1: death sequence"), 0) << "player 1 stands";
    EXPECT_EQ(mainroad_test::CountLines(run.output, "revival held back"), 0) << "nobody pins player 1 down";
    mainroad_test::WaitCame start;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 5_1", &start)) << run.output;
    m_levelStart = start;

    // Upper view rows 60-210, lower view rows 240-440 (the views meet at row 224).
    std::vector<double> upper, lower;
    for (int n = 0; n <= kLastLevelFrame; ++n) {
        const std::vector<u8> frame = LevelFrame(n);
        ASSERT_FALSE(frame.empty()) << "level frame " << n;
        upper.push_back(Mean(frame, 60, 210));
        lower.push_back(Mean(frame, 240, 440));
    }
    ASSERT_GT(upper[40], 20.0) << "both views lit once faded in";
    ASSERT_GT(lower[40], 20.0);

    // The death fade: the upper view goes black while the lower one stays lit, and it got there
    // gradually (half the fade's three seconds before black it is neither black nor as lit).
    int black = -1;
    for (int n = 41; n <= kLastLevelFrame && black < 0; ++n)
        if (upper[n] < 2.0) black = n;
    ASSERT_GT(black, 0) << "the upper view never went black";
    EXPECT_GT(upper[black - 45], 2.0) << "darkening, not cut to black";
    int blackFrames = 0;
    for (int n = black; n <= kLastLevelFrame && upper[n] < 2.0; ++n) {
        ++blackFrames;
        EXPECT_GT(lower[n], 20.0) << "the lower view stays lit, level frame " << n;
    }
    EXPECT_GE(blackFrames, 60) << "black for the second half of the three-second fade";

    // The revival: a white flash in the upper view alone, fading within half a second.
    int flash = -1;
    for (int n = black + blackFrames; n <= kLastLevelFrame && flash < 0; ++n)
        if (upper[n] > 230.0) flash = n;
    ASSERT_GT(flash, 0) << "no white flash after the wait";
    EXPECT_GE(flash - black, 300) << "the revival comes five seconds after the sequence";
    EXPECT_LT(lower[flash], 200.0) << "the lower view does not flash";
    ASSERT_LE(flash + 30, kLastLevelFrame);
    EXPECT_LT(upper[flash + 30], upper[flash] - 50.0) << "the flash fades";
    EXPECT_GT(upper[flash + 30], 20.0) << "the revived view is lit";

    // While player 0 waits its view carries the waiting text (rows 38-50) over the seconds left
    // (the number at about (80, 64)), which counts down once a second, 5 to 1: four changes a
    // second apart, the last a second before the revival.
    const int waitFrom = black + blackFrames + 4;
    ASSERT_LT(waitFrom, flash - 240);
    std::vector<int> ticks;
    std::vector<u8> previous = LevelFrame(waitFrom);
    EXPECT_GT(Strokes(previous, 40, 38, 160, 50), 200) << "the waiting text";
    EXPECT_LT(Strokes(previous, 40, 76, 160, 88), 20) << "a single line of it";
    for (int n = waitFrom + 1; n < flash; ++n) {
        std::vector<u8> frame = LevelFrame(n);
        // The number changes under a steady first line (a prompt of the level's that fades in over
        // the same place changes both).
        if (Differing(previous, frame, 68, 56, 95, 73) > 0 && Differing(previous, frame, 10, 38, 150, 50) == 0)
            ticks.push_back(n);
        previous = std::move(frame);
    }
    ASSERT_EQ(ticks.size(), 4u) << "5, 4, 3, 2, 1";
    for (size_t k = 1; k < ticks.size(); ++k) EXPECT_NEAR(ticks[k] - ticks[k - 1], 60, 2) << k;
    EXPECT_NEAR(flash - ticks.back(), 60, 2);
    EXPECT_LT(Strokes(LevelFrame(flash + 30), 40, 38, 160, 50), 40) << "no waiting text once revived";

    // Player 1 stands on its start, three units ahead of the tutorial trigger: the revival puts
    // player 0 into it, and the tutorial box opens in the upper view's middle (pale, from x 160 to
    // 480), not over its left edge nor in the lower view.
    const std::vector<u8> revived = LevelFrame(flash + 30), standing = LevelFrame(40);
    EXPECT_GT(Channel(revived, 2, 170, 10, 470, 210), 140.0) << "the box";
    EXPECT_GT(Channel(revived, 0, 170, 10, 470, 210), 180.0);
    EXPECT_LT(Channel(standing, 2, 170, 10, 470, 210), 110.0) << "no box before";
    EXPECT_LT(Channel(revived, 2, 10, 10, 150, 210), 110.0) << "left of the box";
    EXPECT_LT(Channel(revived, 2, 170, 234, 470, 440), 110.0) << "nor in the lower view";
}

} // namespace
