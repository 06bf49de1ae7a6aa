// Two pads set up a split-screen match in `shooter`, played with docs/examples/multiplayer.input,
// and start it: the 4-way split screen with both pads joined, the match options and the match's
// first frames in level 2_1 (a viewport and a display for each player), each compared with its
// picture in tests/data/multiplayer/. Regenerate them with scripts/update-goldens.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

constexpr int kSetupFrames = 600; // the profile lists check both card slots first, a second each
constexpr int kSetupLimitSeconds = 120;

class MultiplayerSetup : public mainroad_test::DumpedRunTest {};

TEST_F(MultiplayerSetup, TwoPadsJoinNameTheirProfilesAndStartTheMatch) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/multiplayer.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames",
         std::to_string(kSetupFrames), "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kSetupLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(
        run.output,
        {"shell: pushed 4WaySplit.fng", "shell: pushed MPJoin.fng", "shell: pushed MPWaitingJoin.fng",
         "shell: pushed MPSelectProfile.fng", "shell: pushed MPWaitingCreate.fng", "shell: pushed MPProfileNameEntry.fng",
         "shell: pushed MPProfileNameEntry.fng", "shell: pushed MPGameOptions.fng",
         "MPGameOptions.fng: Start Multiplayer on map 1, 2 players", "main: leaving level 1_16 for 2_1",
         "AI: player AI object (ArenaPlayer) joins the AI list (2)", "main: level 2_1 loaded"},
        &missing))
        << "missing " << missing << " in:\n"
        << run.output;

    const struct {
        const char* screen;
        int after;
        const char* golden;
    } kScreens[] = {
        {"screen MPWaitingJoin.fng", 10, "four_way"}, // both pads joined, before START
        {"screen MPGameOptions.fng", 20, "options"},
        {"level 2_1", 150, "match"}, // settled: both players at their starts in the bot arena
    };
    for (const auto& c : kScreens) {
        SCOPED_TRACE(c.golden);
        mainroad_test::WaitCame came;
        ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, c.screen, &came)) << run.output;
        ASSERT_GE(came.frame, 0) << run.output;
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + c.after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << c.screen << " is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("multiplayer", c.golden, 640, 448, rgb, {4, 64}));
    }
}

} // namespace
