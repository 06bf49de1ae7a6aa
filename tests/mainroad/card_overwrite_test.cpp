// A save over an old one, cut off by a pulled card: the card in slot A holds a profile "AB" with a
// saved game in its first slot (written by the card writer), and
// docs/examples/profile-overwrite-pulled.input names a new profile "AB", accepts the overwrite on
// the card pop-up (compared with tests/data/card/overwrite_prompt.png) and has the card pulled at
// the save's first write. The pop-up says that the card is missing (overwrite_card_removed.png),
// the player goes on without saving and the main menu follows. The card still holds the old "AB"
// byte for byte and passes the card check, and a later run loads it. Regenerate the pictures with
// scripts/update-goldens, look at them, commit them.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"
#include "source/game_logic/profile.h"
#include "tools/card/card_check.h"
#include "tools/card/card_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kOverwriteLimitSeconds = 120;
// To the main menu after the cut-off save (about 1060 retraces), and the profile list's load.
constexpr int kOverwriteFrames = 1200;
constexpr int kLoadFrames = 700;

class CardOverwrite : public mainroad_test::DumpedRunTest {
protected:
    mainroad_test::ProgramRun Play(const char* script, int frames, const std::vector<std::string>& more) {
        return PlayExample(script, frames, m_dir + "/cards", more, kOverwriteLimitSeconds);
    }

    std::vector<u8> SavedProfile() const {
        std::vector<u8> image, file;
        std::string why;
        if (!tools::card::read_image_file(m_dir + "/cards/slot_a.card", &image)) return {};
        EXPECT_TRUE(tools::card::extract_file(image, "AB", &file, &why)) << why;
        return file;
    }
};

TEST_F(CardOverwrite, APulledCardKeepsTheOldSave) {
    // The old save: "AB" with a game saved at level 1_1's second save point.
    {
        auto profile = std::make_unique<SPlayerProfile>();
        tools::card::make_profile("AB", profile.get());
        tools::card::make_save_slots(profile.get(), {{0, 1, 1, 2}});
        tools::card::CardImageWriter writer;
        ASSERT_GE(writer.add_profile(*profile), 0);
        std::filesystem::create_directories(m_dir + "/cards");
        ASSERT_TRUE(tools::card::write_image_file(m_dir + "/cards/slot_a.card", writer.bytes()));
    }
    const std::vector<u8> old = SavedProfile();
    ASSERT_FALSE(old.empty());

    const mainroad_test::ProgramRun run = Play("profile-overwrite-pulled.input", kOverwriteFrames,
                                               {"--card-fault", "a:pull:write:1", "--dump-frames", m_dir + "/frames"});
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"card: prompt 18: Overwrite", "card: prompt 18 answered with option 1",
                                             "card: prompt 20", "card: prompt 11: There is no Memory Card in Slot A",
                                             "card: save of \"AB\": result 20", "shell: pushed MainMenu.fng"},
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    EXPECT_EQ(run.output.find("card: save of \"AB\": result 0"), std::string::npos) << run.output;

    // The overwrite question and the missing card, over the save screen.
    mainroad_test::WaitCame came;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen SaveNewProfile.fng", &came)) << run.output;
    ASSERT_GE(came.frame, 0) << run.output;
    for (const auto& [after, golden] : {std::pair{110, "overwrite_prompt"}, std::pair{400, "overwrite_card_removed"}}) {
        SCOPED_TRACE(golden);
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3);
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("card", golden, 640, 448, rgb, {4, 64}));
    }

    // The old save is whole, beside at most the unfinished copy the cut-off save left.
    EXPECT_EQ(SavedProfile(), old);
    std::vector<u8> image;
    ASSERT_TRUE(tools::card::read_image_file(m_dir + "/cards/slot_a.card", &image));
    std::string report;
    EXPECT_TRUE(tools::card::check_image(image, &report)) << report;

    const mainroad_test::ProgramRun load = Play("profile-load.input", kLoadFrames, {});
    ASSERT_FALSE(load.timedOut) << load.output;
    ASSERT_EQ(load.status, 0) << load.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(load.output,
                                            {"card: load of \"AB\": result 0", "shell: pushed MainMenu.fng"}, &missing))
        << "missing \"" << missing << "\" in:\n"
        << load.output;
    EXPECT_EQ(SavedProfile(), old);
}

} // namespace
