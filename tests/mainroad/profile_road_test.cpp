// A first profile on the main road, played with docs/examples/profile.input on an empty card
// folder: from the main menu to the profile list, which opens the keyboard at once; "AB" typed and
// confirmed; the save screen with the prompt over slot A (a new formatted card), declined; back to
// the main menu under the new name. The keyboard with "AB" and the save screen are compared with their pictures in
// tests/data/profile/ (regenerate them with scripts/update-goldens, look at them, commit them).
// Then into level 1_1, where walking back into save point 2 stops the level for the slot list
// (compared with its picture too); slot 1 leads to the save screen, and declining twice gives the
// running level back.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"
#include "tools/card/card_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kProfileFrames = 1300;
constexpr int kProfileLimitSeconds = 120;

class ProfileRoad : public mainroad_test::DumpedRunTest {
protected:
    // The game on the sample disc with an example pad script, its frames dumped and an empty card
    // folder.
    mainroad_test::ProgramRun Play(const char* script, int frames) {
        const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
        const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
        const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/" + script;
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        return mainroad_test::RunProgram(program,
                                         {"--disc", disc, "--headless", "--clock", "virtual", "--input", input,
                                          "--frames", std::to_string(frames), "--dump-frames", m_dir + "/frames",
                                          "--cards", m_dir + "/cards", "--log"},
                                         kProfileLimitSeconds);
    }
    // A screen's frame some frames after the script's wait for it came, and its golden picture.
    struct Shot {
        const char* screen;
        int after;
        const char* golden;
    };
    // Each shot's frame of the run compared with its picture in tests/data/profile/.
    void ExpectShots(const std::string& output, std::initializer_list<Shot> shots) {
        for (const Shot& c : shots) {
            SCOPED_TRACE(c.golden);
            mainroad_test::WaitCame came;
            ASSERT_TRUE(mainroad_test::FindWaitCame(output, c.screen, &came)) << output;
            ASSERT_GE(came.frame, 0) << output;
            const std::vector<u8> rgb =
                mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + c.after);
            ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame of " << c.screen << " is missing";
            EXPECT_TRUE(shooter_test::MatchesGoldenRgb("profile", c.golden, 640, 448, rgb, {4, 64}));
        }
    }
};

TEST_F(ProfileRoad, TheKeyboardNamesTheFirstProfileAndTheSaveScreenOffersSlotA) {
    const mainroad_test::ProgramRun run = Play("profile.input", kProfileFrames);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed MainMenu.fng", "shell: pushed ProfileSelect.fng",
                                             "shell: pushed ProfileNameEntry.fng", "shell: pushed SaveNewProfile.fng",
                                             "shell: pushed MainMenu.fng", "main: level 1_1 running",
                                             "shell: pushed SaveSlotSelect.fng", "shell: pushed SaveProfile.fng",
                                             "shell: pushed SaveSlotSelect.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;

    // The keyboard once "AB" is typed (the second key at 76 frames), the save screen a second in.
    ExpectShots(run.output, {{"screen ProfileNameEntry.fng", 82, "keyboard"},
                             {"screen SaveNewProfile.fng", 50, "save_screen"},
                             {"screen SaveSlotSelect.fng", 50, "slot_list"}});

    // The second slot list (after the save screen was declined) is declined in its turn: the list
    // closes and the player walks forward again (the script holds the stick from 100 frames on).
    const std::string again = "after screen SaveSlotSelect.fng came";
    const size_t first = run.output.find(again);
    ASSERT_NE(first, std::string::npos) << run.output;
    mainroad_test::WaitCame second;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output.substr(first + again.size()), "screen SaveSlotSelect.fng", &second))
        << run.output;
    ASSERT_GE(second.frame, 0) << run.output;
    const std::vector<u8> list = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(second.frame) + 30);
    const std::vector<u8> level = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(second.frame) + 95);
    const std::vector<u8> later = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(second.frame) + 130);
    ASSERT_FALSE(list.empty() || level.empty() || later.empty()) << "frames after the second slot list are missing";
    EXPECT_TRUE(list != level) << "the slot list is still up";
    EXPECT_TRUE(level != later) << "the level stands still after the slot list closed";
}

// docs/examples/keyboard.input: level 1_1 with the default profile, still unnamed. Save point 2
// opens the profile-name keyboard pop-up over the frozen level; "CD" is typed and confirmed, and
// the level's save-slot list follows. The keyboard with "CD" is compared with
// tests/data/popup/keyboard.png.
TEST_F(ProfileRoad, TheKeyboardPopupNamesTheProfileOverTheLevel) {
    const mainroad_test::ProgramRun run = Play("keyboard.input", 1060);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output, {"main: level 1_1 running", "shell: pushed SaveSlotSelect.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;
    EXPECT_EQ(run.output.find("shell: pushed ProfileNameEntry.fng"), std::string::npos)
        << "the level's keyboard is a pop-up, not a shell screen";

    // "D" is accepted at the level's frame 600; DONE is reached at 656 and accepted at 700.
    mainroad_test::WaitCame level;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 1_1", &level)) << run.output;
    ASSERT_GE(level.frame, 0) << run.output;
    const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(level.frame) + 640);
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the keyboard's frame is missing";
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("popup", "keyboard", 640, 448, rgb, {4, 64}));
}

// docs/examples/load-other-level.input: with the profile's saved game of level 1_11 chosen on the
// pause menu's slot list in level 1_1, level 1_1 is left and level 1_11 is played (a save of another
// level is no restart of the running one).
TEST_F(ProfileRoad, ASavedGameOfAnotherLevelIsPlayedInThatLevel) {
    std::filesystem::create_directories(m_dir + "/cards");
    ASSERT_TRUE(
        tools::card::write_image_file(m_dir + "/cards/slot_a.card", tools::card::write_variant("saves")));
    const mainroad_test::ProgramRun run = Play("load-other-level.input", 1700);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_1 running", "shell: pushed LoadSlotSelect.fng",
                                             "shell: pushed ConfirmLoad.fng", "main: restarted, level 1_11",
                                             "main: level 1_11 running"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;
    EXPECT_EQ(run.output.find("main: restart in place"), std::string::npos) << run.output;

    // The profile list (the name and its card slot side by side) and the slot list over the dimmed
    // level, its second row chosen.
    ExpectShots(run.output, {{"screen ProfileSelect.fng", 230, "profile_list"},
                             {"screen LoadSlotSelect.fng", 100, "load_list"}});
}

} // namespace
