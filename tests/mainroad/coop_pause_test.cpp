// The co-op pause menu end to end: `shooter_coop` played with docs/examples/coop-pause.input. The
// second player pauses level 5_1: his view alone fills the screen under the menu (no bar between
// halves); he opens the co-op options, chooses the side-by-side split and resumes: the halves now
// stand side by side with the upright bar between them, each with its compass and its marker. Then
// he walks back into the tutorial trigger, and the tutorial box fades in over his half.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// To past the tutorial box's fade-in after the walk back (level frame 400).
constexpr int kPauseFrames = 590;
constexpr int kPauseLimitSeconds = 240;
constexpr int kPauseFrameWidth = 640, kPauseFrameHeight = 448;

class CoopPause : public mainroad_test::DumpedRunTest {
protected:
    // The share of the pixels of the rectangle that are dark (the black bar between the halves; the
    // video filter mixes a quarter of the neighbouring rows into it).
    static double Dark(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        if (rgb.size() < size_t(kPauseFrameWidth) * kPauseFrameHeight * 3) return -1.0;
        int n = 0, all = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x, ++all) {
                const size_t i = (size_t(y) * kPauseFrameWidth + x) * 3;
                n += rgb[i] < 64 && rgb[i + 1] < 64 && rgb[i + 2] < 64;
            }
        return double(n) / all;
    }
    // The mean of the red channel over the rectangle (every other pixel).
    static double Red(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        double sum = 0.0;
        int n = 0;
        for (int y = y0; y <= y1; y += 2)
            for (int x = x0; x <= x1; x += 2, ++n) sum += rgb[(size_t(y) * kPauseFrameWidth + x) * 3];
        return n ? sum / n : -1.0;
    }
};

TEST_F(CoopPause, TheSecondPlayerPausesAndPutsTheHalvesSideBySide) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/coop-pause.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kPauseFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kPauseLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 5_1 running", "the game reports screen Pause.fng",
                                             "the game reports screen Preferences.fng",
                                             "the game reports screen Notes.fng",
                                             "the game reports screen Preferences.fng"},
                                            &missing))
        << missing << "\n" << run.output;
    EXPECT_EQ(run.output.find("Don't know how to handle event"), std::string::npos) << "the split was clear";
    mainroad_test::WaitCame start;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 5_1", &start)) << run.output;
    m_levelStart = start;

    // Level frames: before the pause (45) one half above the other; paused (120) player 1's view
    // alone under the menu; resumed (330) side by side.
    const std::vector<u8> before = LevelFrame(45), paused = LevelFrame(120), after = LevelFrame(330);
    ASSERT_FALSE(after.empty());
    EXPECT_GT(Dark(before, 0, 223, kPauseFrameWidth - 1, 224), 0.95) << "the bar across the middle";
    EXPECT_LT(Dark(before, 319, 0, 320, kPauseFrameHeight - 1), 0.6);
    // Left of the menu's panel (which starts at column 90) the dimmed room shows through.
    EXPECT_LT(Dark(paused, 0, 223, 80, 224), 0.5) << "one view fills the screen under the menu";
    EXPECT_GT(Dark(after, 319, 0, 320, kPauseFrameHeight - 1), 0.95) << "the upright bar between the halves";
    EXPECT_LT(Dark(after, 0, 223, kPauseFrameWidth - 1, 224), 0.5);

    // Then player 1 walks back into the tutorial trigger behind his start: the tutorial box (x 320
    // to 640, y 112 to 336 side by side) fades in over his half, the right one, in about a dozen
    // game frames, and stays; the left half gets none.
    constexpr int kBox[4] = {330, 120, 630, 330}, kOtherBox[4] = {10, 120, 310, 330};
    double previous = Red(after, kBox[0], kBox[1], kBox[2], kBox[3]);
    int rises = 0, opened = -1;
    for (int n = 331; n <= 400 && opened < 0; ++n) {
        const std::vector<u8> frame = LevelFrame(n);
        ASSERT_FALSE(frame.empty()) << "level frame " << n;
        const double red = Red(frame, kBox[0], kBox[1], kBox[2], kBox[3]);
        if (red > previous + 2.0) ++rises;
        if (red > 200.0) opened = n;
        previous = red;
    }
    ASSERT_GT(opened, 0) << "no tutorial box";
    // (The room's light also steps up once as he walks back.)
    EXPECT_GE(rises, 6) << "it fades in";
    const std::vector<u8> open = LevelFrame(400);
    EXPECT_GT(Red(open, kBox[0], kBox[1], kBox[2], kBox[3]), 200.0) << "and stays";
    EXPECT_LT(Red(open, kOtherBox[0], kOtherBox[1], kOtherBox[2], kOtherBox[3]), 180.0) << "only in his half";
}

} // namespace
