// Looking around in level 1_1: the program played from power-on with docs/examples/look.input turns
// the view with the C-stick held right, then pitches it with the C-stick held up. The frames change
// while the stick turns the view, hold still once it is let go, and stop changing while the stick is
// still held up once the pitch has reached its limit.
#include "platform/image/png_io.h"
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLookFrames = 1000 + shooter_test::kLevelOneStartRetraces;
constexpr int kLookLimitSeconds = 240;

class LookAround : public mainroad_test::DumpedRunTest {
protected:
    // How many of the frames first..last show the view moved from the frame before them: more than
    // 1% of the pixels changed by more than a few levels. The weapon in hand sways a little while the
    // view stands, which shades the edge of its lit top a level or two differently, and the prop's
    // animated textures change a few hundred pixels; the view turning changes far more.
    int Changes(int first, int last) const {
        int changes = 0;
        std::vector<u8> previous = LevelFrame(first - 1);
        for (int n = first; n <= last; ++n) {
            std::vector<u8> frame = LevelFrame(n);
            EXPECT_FALSE(frame.empty()) << "frame " << n << " is missing";
            if (Moved(previous, frame)) ++changes;
            previous = std::move(frame);
        }
        return changes;
    }
    static bool Moved(const std::vector<u8>& a, const std::vector<u8>& b) {
        if (a.size() != b.size()) return true;
        const size_t limit = a.size() / 3 / 100;
        size_t moved = 0;
        for (size_t i = 0; i + 2 < a.size(); i += 3) {
            bool changed = false;
            for (size_t c = 0; c < 3; ++c)
                changed = changed || std::abs(int(a[i + c]) - int(b[i + c])) > 4;
            if (changed && ++moved > limit) return true;
        }
        return false;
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
    FindLevelStart(run);
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output, {"main: level 1_1 running"}, &missing)) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "player 0: movement state"), 0) << "the player stands still";

    // Frames of the level; the game draws every other retrace. Still before the stick; turning
    // while it is held right (frames 424-544 of the script).
    EXPECT_EQ(Changes(388, 423), 0);
    EXPECT_GT(Changes(433, 508), 20) << "the view turns";
    EXPECT_EQ(Changes(558, 583), 0) << "still after letting go";
    // Held up from 584 to 784: the view pitches, then holds at the limit while still held.
    EXPECT_GT(Changes(593, 658), 20) << "the view pitches up";
    EXPECT_EQ(Changes(703, 778), 0) << "held at the pitch limit";
}

} // namespace
