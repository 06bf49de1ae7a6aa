// A first profile on the main road, played with docs/examples/profile.input on an empty card
// folder: from the main menu to the profile list, which opens the keyboard at once; "AB" typed and
// confirmed; the save screen with the prompt and no card, whose save fails; back to the main menu
// under the new name. The keyboard with "AB" and the save screen are compared with their pictures in
// tests/data/profile/ (regenerate them with scripts/update-goldens, look at them, commit them).
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

constexpr int kProfileFrames = 500;
constexpr int kProfileLimitSeconds = 120;

class ProfileRoad : public mainroad_test::DumpedRunTest {};

TEST_F(ProfileRoad, TheKeyboardNamesTheFirstProfileAndTheSaveScreenFindsNoCard) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/profile.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames",
         std::to_string(kProfileFrames), "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kProfileLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed MainMenu.fng", "shell: pushed ProfileSelect.fng",
                                             "shell: pushed ProfileNameEntry.fng", "shell: pushed SaveNewProfile.fng",
                                             "shell: pushed MainMenu.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;

    // The keyboard once "AB" is typed (the second key at 76 frames), the save screen a second in.
    const struct {
        const char* screen;
        int after;
        const char* golden;
    } kScreens[] = {
        {"screen ProfileNameEntry.fng", 82, "keyboard"},
        {"screen SaveNewProfile.fng", 50, "save_screen"},
    };
    for (const auto& c : kScreens) {
        SCOPED_TRACE(c.golden);
        mainroad_test::WaitCame came;
        ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, c.screen, &came)) << run.output;
        ASSERT_GE(came.frame, 0) << run.output;
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + c.after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << c.screen << " is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("profile", c.golden, 640, 448, rgb, {4, 64}));
    }
}

} // namespace
