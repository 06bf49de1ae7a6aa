// Walking in level 1_1: the program played from power-on with docs/examples/walk.input leaves the
// front end, places the player at its start, walks it to the far wall of the first room with the
// stick held forward, pushes it against the wall and lets go. The log names the grenades, the start
// and the movement states (running on setting off, standing on letting go, on the floor 0.39 from
// the wall); the frames show the view coming nearer the wall, then holding still.
#include "platform/image/png_io.h"
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWalkFrames = 860 + shooter_test::kLevelOneStartRetraces;
constexpr int kWalkLimitSeconds = 240;
constexpr float kFarWallY = 12.0f;
constexpr float kFloorZ = -2.0f;
constexpr float kCapsuleRadius = 0.39f;

class WalkToTheWall : public mainroad_test::DumpedRunTest {
protected:
    // Pixels of the sky (blue well above red and green) in a frame.
    static size_t SkyPixels(const std::vector<u8>& rgb) {
        size_t sky = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (rgb[i + 2] > rgb[i] + 40 && rgb[i + 2] > rgb[i + 1] + 20) ++sky;
        return sky;
    }
    // The picture below the prompts' band at the top (640 pixels a row): the soldier's script shows
    // "218" there while the player walks past it.
    static std::vector<u8> BelowPrompts(const std::vector<u8>& rgb) {
        const size_t band = size_t(64) * 640 * 3;
        return rgb.size() > band ? std::vector<u8>(rgb.begin() + band, rgb.end()) : rgb;
    }

};

TEST_F(WalkToTheWall, ThePlayerWalksToTheFarWallAndStopsThere) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/walk.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kWalkFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kWalkLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);

    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"Initializing player grenade CRC 0x", "player 0 placed at start",
                                             "main: level 1_1 loaded", "main: level 1_1 running",
                                             "player 0: movement state 2 at", "player 0: movement state 0 at"},
                                            &missing))
        << missing << "\n"
        << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "player 0: movement state"), 2) << run.output;

    // Placed standing on the floor under the origin; stopped on the floor against the far wall.
    float x = 0, y = 0, z = 0;
    const size_t placed = run.output.find("player 0 placed at start");
    ASSERT_NE(placed, std::string::npos);
    int start = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str() + placed, "player 0 placed at start %d (%f, %f, %f)", &start, &x, &y, &z), 4);
    EXPECT_NEAR(z, kFloorZ + kCapsuleRadius, 1e-3f);
    const size_t stopped = run.output.find("player 0: movement state 0 at");
    ASSERT_NE(stopped, std::string::npos);
    ASSERT_EQ(std::sscanf(run.output.c_str() + stopped, "player 0: movement state 0 at (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_NEAR(x, 0.0f, 0.01f) << "straight ahead";
    EXPECT_NEAR(y, kFarWallY - kCapsuleRadius, 0.02f) << "0.39 from the wall";
    EXPECT_NEAR(z, kFloorZ + kCapsuleRadius, 0.01f) << "on the floor";

    // Frames of the level (the stick is held from 424 to 724): before the stick, while walking, at
    // the wall while pushing (after the level's subtitle has gone, 10.5 s into the level), and after
    // letting go.
    const std::vector<u8> before = LevelFrame(408), walking = LevelFrame(478), nearer = LevelFrame(528),
                          pushing = LevelFrame(648), pushed = LevelFrame(708), last = LevelFrame(838);
    for (const std::vector<u8>* frame : {&before, &walking, &nearer, &pushing, &pushed, &last})
        ASSERT_FALSE(frame->empty()) << "a frame is missing";
    EXPECT_LT(SkyPixels(before), SkyPixels(walking)) << "the opening in the far wall comes nearer";
    EXPECT_LT(SkyPixels(walking), SkyPixels(nearer));
    EXPECT_EQ(BelowPrompts(pushing), BelowPrompts(pushed)) << "still while pushing against the wall";
    EXPECT_EQ(BelowPrompts(pushed), BelowPrompts(last)) << "still after letting go";
}

} // namespace
