// The options and the co-op set-up in `shooter`, played with docs/examples/options.input and
// docs/examples/coop-setup.input: the sound screen after the music was turned down, the custom
// key screen and the co-op options, each compared with its picture in tests/data/options/.
// Regenerate them with scripts/update-goldens.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kOptionsRoadSeconds = 120;

class OptionsRoad : public mainroad_test::DumpedRunTest {
protected:
    struct Shot {
        const char* screen;
        int after;
        const char* golden;
    };
    // Plays the script for `frames` frames, checks the log lines come in order and compares the
    // frames `after` frames past each screen's arrival.
    void Play(const char* script, int frames, const std::vector<std::string>& lines, const std::vector<Shot>& shots) {
        const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
        const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
        const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/" + script;
        struct stat st;
        ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
            program,
            {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(frames),
             "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
            kOptionsRoadSeconds);
        ASSERT_FALSE(run.timedOut) << run.output;
        ASSERT_EQ(run.status, 0) << run.output;
        std::string missing;
        EXPECT_TRUE(mainroad_test::LinesInOrder(run.output, lines, &missing)) << "missing " << missing << " in:\n"
                                                                              << run.output;
        for (const Shot& s : shots) {
            SCOPED_TRACE(s.golden);
            mainroad_test::WaitCame came;
            ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, s.screen, &came)) << run.output;
            ASSERT_GE(came.frame, 0) << run.output;
            const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + s.after);
            ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << s.screen << " is missing";
            EXPECT_TRUE(shooter_test::MatchesGoldenRgb("options", s.golden, 640, 448, rgb, {4, 64}));
        }
    }
};

TEST_F(OptionsRoad, EachScreenKeepsItsChangeAndLeavingOffersTheSave) {
    Play("options.input", 720,
         {"shell: pushed Option_overlay.fng", "shell: pushed Audio.fng", "shell: pushed ControllerOptions.fng",
          "shell: pushed ControllerBackground.fng", "shell: pushed CustomController.fng", "shell: pushed HUD.fng",
          "shell: pushed Difficulty.fng", "shell: pushed SaveConfirmProfile.fng", "shell: pushed MainMenu.fng"},
         {{"screen Audio.fng", 55, "sound"}, // the music three steps down
          {"screen CustomController.fng", 30, "custom_controller"}});
}

TEST_F(OptionsRoad, TwoPadsJoinTheHalvesAndOpenTheCoopOptions) {
    // The profile lists check both card slots first, a second each.
    Play("coop-setup.input", 600,
         {"shell: pushed Coop4WaySplit.fng", "shell: pushed MPWaitingJoin.fng", "shell: pushed MPWaitingJoin.fng",
          "shell: pushed MPProfileNameEntry.fng", "shell: pushed CoopTwoPlayerCampaign.fng",
          "shell: pushed CoopGameOptions.fng", "shell: pushed CoopTwoPlayerCampaign.fng"},
         {{"screen CoopGameOptions.fng", 15, "coop_options"}});
}

} // namespace
