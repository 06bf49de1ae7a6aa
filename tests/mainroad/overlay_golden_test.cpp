// The pause menu's pages and the shell's overlays as `shooter` shows them, each compared with its
// picture in tests/data/overlays/ while it stands still:
// - docs/examples/pause-quit.input: START in level 1_1 opens the pause pages ("Save Points" greyed
//   out on a new profile), the objectives and briefing pages open and close, and Quit with its
//   confirmation takes the program back to the front end's title;
// - docs/examples/map.input: the main menu's campaign map (level 1 active, the rest greyed out),
//   level 1's statistics of a new profile, and the citation case.
//
// The pictures change whenever these screens gain something to see. Regenerate them with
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

constexpr int kOverlayRunLimitSeconds = 600;

class OverlayScreens : public mainroad_test::DumpedRunTest {
protected:
    mainroad_test::ProgramRun Play(const char* script, int frames) {
        const std::string bin = shooter_test::BinaryDir();
        const std::string program = bin + "/shooter";
        const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/" + script;
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        return mainroad_test::RunProgram(program,
                                         {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
                                          input, "--frames", std::to_string(frames), "--dump-frames",
                                          m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
                                         kOverlayRunLimitSeconds);
    }
    // The frame `after` frames past the first time the screen came up, against its golden.
    void ExpectScreen(const std::string& output, const char* screen, int after, const char* golden) {
        SCOPED_TRACE(golden);
        mainroad_test::WaitCame came;
        ASSERT_TRUE(mainroad_test::FindWaitCame(output, screen, &came)) << output;
        ASSERT_GE(came.frame, 0) << output;
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << screen << " is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("overlays", golden, 640, 448, rgb, {4, 64}));
    }
};

TEST_F(OverlayScreens, QuittingLevelOneFromItsPauseMenuReturnsToTheTitle) {
    const mainroad_test::ProgramRun run = Play("pause-quit.input", 1500);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_1 running", "shell: pushed Pause.fng",
                                             "shell: pushed Preferences.fng", "shell: pushed ObjectivesOverlay.fng",
                                             "shell: pushed Preferences.fng", "shell: pushed BriefingOverlay.fng",
                                             "shell: pushed Preferences.fng", "shell: pushed ConfirmQuit.fng",
                                             "main: leaving level 1_1 for 1_16", "shell: pushed shell.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "shell: pushed shell.fng"), 2) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "Don't know how to handle event"), 0) << run.output;
    ExpectScreen(run.output, "screen Preferences.fng", 30, "preferences");
    ExpectScreen(run.output, "screen BriefingOverlay.fng", 30, "briefing");
}

TEST_F(OverlayScreens, TheMapItsStatisticsAndTheCitationCaseOfANewProfile) {
    const mainroad_test::ProgramRun run = Play("map.input", 500);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed MainMenu.fng", "shell: pushed Map_overlay.fng",
                                             "shell: pushed StatsScreen.fng", "shell: pushed Map_overlay.fng",
                                             "shell: pushed MainMenu.fng", "shell: pushed Citations_overlay.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;
    ExpectScreen(run.output, "screen Map_overlay.fng", 50, "map");
    ExpectScreen(run.output, "screen StatsScreen.fng", 50, "statistics");
    ExpectScreen(run.output, "screen Citations_overlay.fng", 50, "citations");
}

} // namespace
