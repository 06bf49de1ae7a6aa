// The front end's title as `shooter` shows it on the main road (the stored run with --log of
// road_run.h): ten frames after the title comes up, compared with tests/data/shell/title.png. The
// title shows its emblem and the localised "SAMPLE DISC" and "PRESS START" in the shell's font
// (the texture and font of the shell archive, the strings of "Global@ENGLISH@shell.loc").
// And the menus after it, played with docs/examples/menu.input: the main menu, the films page and
// the level screen, each compared with its picture in tests/data/shell/ while it stands still.
//
// The pictures change whenever a screen gains something to see. Regenerate them with
//   scripts/update-goldens
// (which runs this test with SHOOTER_UPDATE_GOLDENS=1), look at it, and commit it.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/road_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

TEST(ShellTitle, ShowsTheEmblemAndTheLocalisedTextInTheShellsFont) {
    mainroad_test::RoadRun road;
    std::string error;
    ASSERT_TRUE(mainroad_test::ReadRoadRun("shooter", mainroad_test::RoadKind::Logged, &road, &error))
        << error;
    const std::string& output = road.run.output;
    EXPECT_EQ(mainroad_test::CountLines(output, "shell: pushed shell.fng"), 1) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "No entry in localize.txt"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "** Texture"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "** Font"), 0) << output;
    EXPECT_EQ(mainroad_test::CountLines(output, "RenderImage: NULL sprite!"), 0) << output;

    mainroad_test::WaitCame title;
    ASSERT_TRUE(mainroad_test::FindWaitCame(output, "screen shell.fng", &title)) << output;
    const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(road.frames, int(title.frame) + 10);
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the title's frame is missing";
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("shell", "title", 640, 448, rgb, {4, 64}));
}

// The menus' run: the pad waits a second on every screen before it presses on; the credits film
// plays two seconds before the level screen.
constexpr int kMenuFrames = 800;
constexpr int kMenuLimitSeconds = 120;

class ShellMenus : public mainroad_test::DumpedRunTest {};

TEST_F(ShellMenus, TheMainMenuTheFilmsPageAndTheLevelScreenOnTheWayToTheLevel) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/menu.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames",
         std::to_string(kMenuFrames), "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kMenuLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed shell.fng", "shell: pushed MainMenu.fng",
                                             "shell: pushed HistoricalMovies.fng", "shell: pushed MainMenu.fng",
                                             "shell: pushed Bonus_overlay.fng", "shell: pushed MainMenu.fng",
                                             "movie data\\movies\\credits.MAD: played to the end",
                                             "shell: pushed Level01.fng", "main: leaving level 1_16 for 1_1"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;

    // Each screen 50 frames after it came up (the first time), before the pad presses on at 60.
    const struct {
        const char* screen;
        const char* golden;
    } kScreens[] = {
        {"screen MainMenu.fng", "main_menu"},
        {"screen HistoricalMovies.fng", "films"},
        {"screen Level01.fng", "level_screen"},
    };
    for (const auto& c : kScreens) {
        SCOPED_TRACE(c.golden);
        mainroad_test::WaitCame came;
        ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, c.screen, &came)) << run.output;
        ASSERT_GE(came.frame, 0) << run.output;
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + 50);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << c.screen << " is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("shell", c.golden, 640, 448, rgb, {4, 64}));
    }
}

} // namespace
