// A profile saved to the card in slot A and loaded by a later run, on the main road with one card
// folder: docs/examples/profile-save.input names "AB", saves it from the save screen (compared with
// tests/data/card/save_screen.png) through the card pop-up's "saving" prompt (saving.png); the card
// then holds the profile's file, checked as `mkcard check` checks it. docs/examples/profile-load.input
// finds "AB" on slot A, loads it and comes back to the main menu. Regenerate the pictures with
// scripts/update-goldens, look at them, commit them. A third run pulls the card during a save.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"
#include "tools/card/card_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kCardRoadLimitSeconds = 120;

class CardRoad : public mainroad_test::DumpedRunTest {
protected:
    mainroad_test::ProgramRun Play(const char* script, int frames, const std::string& frameDir,
                                   const std::vector<std::string>& faults = {}) {
        const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
        const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
        const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/" + script;
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        std::vector<std::string> args = {"--disc", disc, "--headless", "--clock", "virtual", "--input", input,
                                         "--frames", std::to_string(frames), "--dump-frames", frameDir, "--cards",
                                         m_dir + "/cards", "--log"};
        for (const std::string& fault : faults) {
            args.push_back("--card-fault");
            args.push_back(fault);
        }
        return mainroad_test::RunProgram(program, args, kCardRoadLimitSeconds);
    }
};

TEST_F(CardRoad, AProfileSavedToSlotAIsLoadedByALaterRun) {
    const mainroad_test::ProgramRun save = Play("profile-save.input", 900, m_dir + "/frames");
    ASSERT_FALSE(save.timedOut) << save.output;
    ASSERT_EQ(save.status, 0) << save.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(save.output,
                                            {"card: start-up check: slot A, result 0", "shell: pushed SaveNewProfile.fng",
                                             "card: prompt 19", "card: prompt 20", "card: save of \"AB\": result 0",
                                             "shell: pushed MainMenu.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << save.output;

    // The save screen a second in; the "saving" prompt a second after it came (Accept at 60, the
    // ready prompt answered at 120).
    mainroad_test::WaitCame came;
    ASSERT_TRUE(mainroad_test::FindWaitCame(save.output, "screen SaveNewProfile.fng", &came)) << save.output;
    ASSERT_GE(came.frame, 0) << save.output;
    for (const auto& [after, golden] : {std::pair{50, "save_screen"}, std::pair{190, "saving"}}) {
        SCOPED_TRACE(golden);
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3);
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("card", golden, 640, 448, rgb, {4, 64}));
    }

    // The card holds "AB" with a sound header and payload.
    std::vector<u8> image;
    ASSERT_TRUE(tools::card::read_image_file(m_dir + "/cards/slot_a.card", &image));
    std::vector<u8> file;
    std::string why;
    ASSERT_TRUE(tools::card::extract_file(image, "AB", &file, &why)) << why;

    const mainroad_test::ProgramRun load = Play("profile-load.input", 700, m_dir + "/frames2");
    ASSERT_FALSE(load.timedOut) << load.output;
    ASSERT_EQ(load.status, 0) << load.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(load.output,
                                            {"shell: pushed ProfileSelect.fng", "card: load of \"AB\": result 0",
                                             "shell: pushed MainMenu.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << load.output;
    EXPECT_EQ(load.output.find("card: prompt 23"), std::string::npos) << "ready-to-load is never shown";
}

// docs/examples/profile-save-pulled.input: the card is pulled during the save's third write and put
// back a little later; the pop-up shows the removed card (compared with card_removed.png), Retry
// makes the library ask for the save again, and the second save completes.
TEST_F(CardRoad, APulledCardIsShownAndRetryCompletesTheSave) {
    const mainroad_test::ProgramRun run = Play("profile-save-pulled.input", 1300, m_dir + "/frames",
                                               {"a:pull:write:3:torn", "a:remove@800+60"});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"card: prompt 20", "card: prompt 11", "card: save of \"AB\": result 24",
                                             "card: prompt 19", "card: save of \"AB\": result 0",
                                             "shell: pushed MainMenu.fng"},
                                            &missing))
        << "missing " << missing << " in:\n"
        << run.output;
    mainroad_test::WaitCame came;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen SaveNewProfile.fng", &came)) << run.output;
    ASSERT_GE(came.frame, 0) << run.output;
    const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + 450);
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3);
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("card", "card_removed", 640, 448, rgb, {4, 64}));
}

} // namespace
