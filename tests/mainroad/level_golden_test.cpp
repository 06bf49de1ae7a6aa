// Golden frames of level 1_1: `shooter` played from power-on with docs/examples/tour.input on the
// virtual clock, and seven of its dumped frames compared with the pictures in tests/data/level/: the
// view from the player's start twice, half a second apart (the prop's animated front one colour on,
// its stripes moved on), after a step forward, after a turn to the right, a shot of the rifle
// (its muzzle flash and tracer) and two frames later (neither), and walking on towards the far wall
// with what stands there in view. The frames are named by their number in the
// level (counted from its first frame, as the tour's lines are), so that the way into the level may
// change without moving them. The frames are compared exactly: the same
// build draws the same picture whatever the graphics thread does (the determinism test checks
// that), and the goldens are made with the release build. Another compiler (the sanitizer build's)
// may round a few edge pixels differently, so a handful of pixels off by a few levels is allowed.
//
// The pictures change whenever level 1_1 gains something to see. Regenerate them with
//   scripts/update-goldens
// (which runs this test with SHOOTER_UPDATE_GOLDENS=1), look at them, and commit them.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

constexpr int kGoldenFrames = 720;
constexpr int kGoldenLimitSeconds = 900;
constexpr u32 kWidth = 640, kHeight = 448;

using LevelGoldenFrames = mainroad_test::DumpedRunTest;

TEST_F(LevelGoldenFrames, TheTourOfTheFirstRoomLooksAsBefore) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string program = bin + "/shooter";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/tour.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const mainroad_test::ProgramRun run =
        mainroad_test::RunProgram(program,
                                  {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
                                   input, "--frames", std::to_string(kGoldenFrames), "--dump-frames",
                                   m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
                                  kGoldenLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);

    // Frames of the level, as the pad script's lines after the way in count them.
    const struct {
        const char* name;
        int frame;
    } shots[] = {
        {"level_1_1_start_before", 378}, // standing at the start, half a second before the next
        {"level_1_1_start", 408},      // standing at the start, before any input
        {"level_1_1_step", 478},       // after the step forward
        {"level_1_1_turn", 528},       // after the turn to the right
        {"level_1_1_shot", 552},       // a shot: the flash at the muzzle, the tracer along the line of fire
        {"level_1_1_shot_after", 556}, // two frames later: neither
        {"level_1_1_ahead", 648},      // walking on towards the far wall, turning left
    };
    const shooter_test::GoldenTolerance tolerance{4, 64};
    for (const auto& shot : shots) {
        const std::vector<u8> rgb = LevelFrame(shot.frame);
        ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3) << "frame " << shot.frame << " is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("level", shot.name, kWidth, kHeight, rgb, tolerance))
            << "frame " << shot.frame;
    }
}

} // namespace
