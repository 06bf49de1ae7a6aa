// The co-op sample level end to end: `shooter_coop` played from power-on with
// docs/examples/coop-look.input (a second controller in port 1, the shared way into level 5_1, both
// players turning to the right wall and back, then player 0 walking forward while player 1 looks
// straight ahead, and player 1 turning right only afterwards). Both players stand on their own
// starts, each with a body of its own skin; the screen is cut into an upper and a lower view, each
// fading in from black over the level's first 30 ticks, and each moves with its own controller. The
// level's compartment connections are read and the hop counts asked for; the soldier ahead on the
// right is held back while the players face it and made while they look away. While player 1 stands
// still, the only things that move in the lower view are player 0's body walking away and the soldier.
// Each player's script arms its own player, and the level's red fog reaches player 0's view only.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kCoopFrames = 670; // the level's own fog comes back at about level frame 484
constexpr int kCoopLimitSeconds = 240;
constexpr int kCoopFrameWidth = 640;

class CoopLevel : public mainroad_test::DumpedRunTest {
protected:
    // The mean brightness of rows first..last of a frame (below the landmark's banner, which the
    // overlays draw over both views).
    static double Mean(const std::vector<u8>& rgb, int first, int last) {
        if (rgb.empty()) return -1.0;
        double sum = 0.0;
        for (int y = first; y <= last; ++y)
            for (int x = 0; x < kCoopFrameWidth * 3; ++x)
                sum += rgb[size_t(y) * kCoopFrameWidth * 3 + x];
        return sum / (double(last - first + 1) * kCoopFrameWidth * 3);
    }
    // The light grey pixels of the box (x0, y0)-(x1, y1): the digits of an ammunition read-out.
    static int Digits(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t i = (size_t(y) * kCoopFrameWidth + x) * 3;
                const int lo = std::min({rgb[i], rgb[i + 1], rgb[i + 2]});
                const int hi = std::max({rgb[i], rgb[i + 1], rgb[i + 2]});
                n += lo > 140 && hi - lo < 40;
            }
        return n;
    }
    struct Rgb {
        int r, g, b;
    };
    static Rgb At(const std::vector<u8>& rgb, int x, int y) {
        const size_t i = (size_t(y) * kCoopFrameWidth + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // The pixels of the box (x0, y0)-(x1, y1) in the olive of the soldier's uniform.
    static int Olive(const std::vector<u8>& rgb, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t i = (size_t(y) * kCoopFrameWidth + x) * 3;
                const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
                n += g > r && r > b + 25 && g >= 80 && g <= 140 && b < 80;
            }
        return n;
    }
    // The share of pixels of rows first..last that differ by more than a few levels.
    static double Changed(const std::vector<u8>& a, const std::vector<u8>& b, int first, int last, int left = 0,
                          int right = kCoopFrameWidth - 1) {
        if (a.empty() || a.size() != b.size()) return -1.0;
        size_t changed = 0;
        for (int y = first; y <= last; ++y)
            for (int x = left; x <= right; ++x) {
                const size_t i = (size_t(y) * kCoopFrameWidth + x) * 3;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(a[i + c]) - int(b[i + c])) > 4) {
                        ++changed;
                        break;
                    }
            }
        return double(changed) / (double(last - first + 1) * (right - left + 1));
    }
};

TEST_F(CoopLevel, TwoPlayersOnTheirStartsEachWithItsOwnHalf) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/coop-look.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames", std::to_string(kCoopFrames),
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kCoopLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed CoopTwoPlayerCampaign.fng", "main: leaving level 1_16 for 5_1",
                                             "co-op: soldier at (2.00, 5.00, -2.00) held back out of the players' sight",
                                             "co-op: compartment connections from compartments.cnx",
                                             "player 0 placed at start", "player 0 body playera",
                                             "player 1 placed at start", "player 1 body playerb",
                                             "main: level 5_1 running", "co-op: distances from compartment 2: 1 2 0 2",
                                             "co-op: queued soldier made at (2.00, 5.00, -2.00)",
                                             "co-op: fog of player 0: (200, 40, 40) from 20.0 to 60.0",
                                             "co-op: the level's own fog in both views"},
                                            &missing))
        << missing << "\n" << run.output;
    // The starts of "ID" 1 and 2: one unit left and right of the middle, 10 units in from the back.
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(player 0 placed at start \d+ \(-1\.00, -10\.00,)")));
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(player 1 placed at start \d+ \(1\.00, -10\.00,)")));
    mainroad_test::WaitCame start;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 5_1", &start)) << run.output;
    m_levelStart = start;

    // Upper view rows 60-210, lower view rows 240-440 (the views meet at row 224). Level frames:
    // facing the room until 60, turned away until 120, back by 180; the room's light changes at
    // about 213; player 0 walks from 180 to 420; player 1 turns from 420.
    const std::vector<u8> first = LevelFrame(2), faded = LevelFrame(40), facing = LevelFrame(55),
                          back = LevelFrame(185), settled = LevelFrame(220), walked = LevelFrame(300),
                          later = LevelFrame(500);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(later.empty());
    EXPECT_LT(Mean(first, 60, 210), 4.0) << "the upper view starts black";
    // The level's opening prompts, meant for every viewport, stand in a band at the top of each
    // view (the lower one's ends by row 270).
    EXPECT_LT(Mean(first, 280, 440), 4.0) << "the lower view starts black below its prompt band";
    EXPECT_GT(Mean(first, 224, 270), 20.0) << "the opening prompt in the lower view too";
    EXPECT_GT(Mean(faded, 60, 210), 20.0) << "faded in after 30 ticks";
    EXPECT_GT(Mean(faded, 240, 440), 20.0);

    // The soldier ahead on the right (upper view right of the middle, lower view just right of it):
    // absent while both face the room before turning, there in both views once they have turned back.
    EXPECT_LT(Olive(facing, 410, 80, 490, 175), 150) << "no soldier while the players face its place";
    EXPECT_LT(Olive(facing, 350, 300, 430, 395), 150);
    EXPECT_GT(Olive(back, 410, 80, 490, 175), 300) << "the soldier in the upper view";
    EXPECT_GT(Olive(back, 350, 300, 430, 395), 300) << "the soldier in the lower view";

    // Player 1 stands still: in the lower view player 0's body moves, from beside the viewer (left of
    // the middle) away into the room, while the room right of the soldier (which stands at columns
    // 350-430) stays as it was.
    EXPECT_GT(Changed(settled, walked, 240, 440, 170, 330), 0.05) << "player 0's body walks away";
    EXPECT_LT(Changed(settled, walked, 240, 440, 440, 639), 0.01) << "nothing else moves";
    // Then each view moves: the upper one walked, the lower one turns.
    EXPECT_GT(Changed(faded, later, 60, 210), 0.2) << "the upper view moves forward";
    EXPECT_GT(Changed(walked, later, 240, 440), 0.2) << "the lower view turns";
    EXPECT_GE(mainroad_test::CountLines(run.output, "player 0: movement state"), 1) << "player 0 walks";

    // Each player's script gives its own player the rifle's rounds: both halves show the read-out.
    EXPECT_GT(Digits(walked, 476, 176, 502, 194), 8) << "the upper half's rounds";
    EXPECT_GT(Digits(walked, 476, 400, 502, 418), 8) << "the lower half's rounds";

    // Six seconds in the red fog reaches player 0's view only: the sky in the upper half (under the
    // band of the rounds' prompt) turns red while the sky in the lower half's opening (player 1 now
    // stands behind player 0) stays blue. Two seconds later the level's own fog is back in both
    // views (the log above).
    const std::vector<u8> beforeRed = LevelFrame(355), red = LevelFrame(375);
    const Rgb upperSky = At(beforeRed, 360, 60), upperRed = At(red, 360, 60), lowerSky = At(red, 360, 250);
    EXPECT_GT(upperSky.b, upperSky.r + 60) << "the upper sky before the red fog";
    EXPECT_GT(upperRed.r, upperRed.g + 25) << "red fog in the upper half";
    EXPECT_GT(upperRed.r, upperRed.b + 15) << "red fog in the upper half";
    EXPECT_GT(lowerSky.b, lowerSky.r + 60) << "no red fog in the lower half";
}

} // namespace
