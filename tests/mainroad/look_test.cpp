// Looking around in level 1_1: the program played from power-on with docs/examples/look.input turns
// the view with the C-stick held right, then pitches it with the C-stick held up. The frames change
// while the stick turns the view, hold still once it is let go, and stop changing while the stick is
// still held up once the pitch has reached its limit.
#include "platform/image/png_io.h"
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLookFrames = 1000;
constexpr int kLookLimitSeconds = 240;

class LookAround : public mainroad_test::DumpedRunTest {
protected:
    // How many of the frames first..last differ from the frame before them in more than 1% of their
    // pixels: the view turning moves far more, the prop's animated textures far fewer.
    int Changes(int first, int last) const {
        int changes = 0;
        std::vector<u8> previous = Frame(first - 1);
        for (int n = first; n <= last; ++n) {
            std::vector<u8> frame = Frame(n);
            EXPECT_FALSE(frame.empty()) << "frame " << n << " is missing";
            size_t differing = 0;
            if (frame.size() != previous.size()) {
                differing = frame.size() / 3;
            } else {
                for (size_t i = 0; i + 2 < frame.size(); i += 3)
                    if (frame[i] != previous[i] || frame[i + 1] != previous[i + 1] || frame[i + 2] != previous[i + 2])
                        ++differing;
            }
            if (differing * 100 > frame.size() / 3) ++changes;
            previous = std::move(frame);
        }
        return changes;
    }

};

TEST_F(LookAround, TheCStickTurnsAndPitchesTheViewUpToItsLimit) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/look.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kLookFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kLookLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output, {"main: level 1_1 running"}, &missing)) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "player 0: movement state"), 0) << "the player stands still";

    // Frames are numbered from power-on, a few fewer than the retraces; the game draws every other
    // retrace. Still before the stick; turning while it is held right (retraces 600-720).
    EXPECT_EQ(Changes(560, 595), 0);
    EXPECT_GT(Changes(605, 680), 20) << "the view turns";
    EXPECT_EQ(Changes(730, 755), 0) << "still after letting go";
    // Held up from retrace 760 to 960: the view pitches, then holds at the limit while still held.
    EXPECT_GT(Changes(765, 830), 20) << "the view pitches up";
    EXPECT_EQ(Changes(875, 950), 0) << "held at the pitch limit";
}

} // namespace
