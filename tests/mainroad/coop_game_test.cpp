// The whole co-op game end to end: `shooter_coop` played from power-on with docs/examples/coop.input.
// Two pads set up the game on the co-op screens and launch level 5_1; player 0 falls into the shaft,
// waits out the revival's countdown and comes back beside player 1; player 0 walks up the room and
// player 1, left behind, is warped up to it; player 0 stands in the exit alone (the level goes on)
// until player 1 walks in too, and the exit's script ends the level won: the film, the end-of-level
// statistics and, on A, the co-op save menu. Seven frames along the way are compared with their
// pictures in tests/data/coop/ (regenerate them with scripts/update-goldens, look at them, commit
// them), the sound is heard where it should be and nowhere else, and the game's first stretch is
// played twice more, once with the graphics processor on the game's thread, to the same frames and
// sound. The level's scripted light comes on in both views in the same frame.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/file_bytes.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/wav_file.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"
#include "tools/music/sample_music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kGameFrames = 1800;      // from the restart into level 5_1 to the save menu's second second
constexpr int kStretchFrames = 700; // the same-run stretch: past the front end (about 600) to the fall
constexpr int kGameLimitSeconds = 900; // three runs at once; the sanitizer build is several times slower
constexpr double kRetraceRate = 59.94;

#if !defined(SHOOTER_SANITIZE)
std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    mainroad_test::ReadFileBytes(path, &bytes);
    return bytes;
}
#endif

class CoopGame : public mainroad_test::DumpedRunTest {
protected:
    // shooter_coop with coop.input for `frames`, writing into `<m_dir>/<name>`: digests and sound, and
    // the frames when `dump` is set.
    std::vector<std::string> Args(const std::string& name, int frames, bool dump, bool gxSync) const {
        const std::string bin = shooter_test::BinaryDir();
        const std::string dir = m_dir + "/" + name;
        std::vector<std::string> args = {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
                                         std::string(shooter_test::SourceDir()) + "/docs/examples/coop.input",
                                         "--frames", std::to_string(frames), "--frame-digests", dir + "/digests.txt",
                                         "--audio", "wav:" + dir + "/sound.wav", "--cards", dir + "/cards", "--log"};
        if (dump) args.insert(args.end(), {"--dump-frames", m_dir + "/frames"});
        if (gxSync) args.push_back("--gx-sync");
        return args;
    }
};

TEST_F(CoopGame, TwoPlayersSetUpFallWarpAndLeaveLevel51Together) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter_coop";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    struct Run {
        const char* name;
        int frames;
        bool dump, gxSync;
    };
    std::vector<Run> runs = {{"game", kGameFrames, true, false}};
#if !defined(SHOOTER_SANITIZE)
    // The sanitizer build plays the game once: the same-run checks of both programs run there anyway.
    runs.push_back({"stretch", kStretchFrames, false, false});
    runs.push_back({"stretch-gx-sync", kStretchFrames, false, true});
#endif
    std::vector<std::future<mainroad_test::ProgramRun>> running;
    for (const Run& r : runs) {
        ASSERT_EQ(mkdir((m_dir + "/" + r.name).c_str(), 0755), 0);
        const std::vector<std::string> args = Args(r.name, r.frames, r.dump, r.gxSync);
        running.push_back(std::async(std::launch::async, [program, args] {
            return mainroad_test::RunProgram(program, args, kGameLimitSeconds);
        }));
    }
    std::vector<mainroad_test::ProgramRun> done;
    for (size_t i = 0; i < running.size(); ++i) {
        done.push_back(running[i].get());
        ASSERT_FALSE(done.back().timedOut) << runs[i].name << ":\n" << done.back().output;
        // A stretch stops before the script's end: its run ends with the wait it was still to meet.
        const bool whole = runs[i].frames == kGameFrames;
        ASSERT_EQ(done.back().status, whole ? 0 : 3) << runs[i].name << ":\n" << done.back().output;
    }
    const mainroad_test::ProgramRun& run = done[0];

    // The set-up, the fall and revival, the warp, player 0 alone in the exit (it stops there before
    // player 1 sets off), the level's end and the end-of-level screens, in this order.
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(
        run.output,
        {"shell: pushed Coop4WaySplit.fng", "shell: pushed CoopTwoPlayerCampaign.fng", "shell: pushed CoopGameOptions.fng",
         "main: leaving level 1_16 for 5_1", "main: level 5_1 running", "player 0: death sequence",
         "player 0 waits for revival", "player 0 revived at (", "player 1 caught up with player 0 at (",
         "player 0: movement state 0 at", "player 1: movement state 2 at", "script: the level ends won",
         "shell: pushed Outro.fng", "shell: pushed EndOfLevelSummary.fng", "shell: pushed OutroSaveMenuCoop.fng"},
        &missing))
        << missing << "\n" << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "script: the level ends"), 1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "caught up with"), 2) << "the revival and the warp";

    // Frames along the way: the two-player menu after the set-up, the split screen once faded in,
    // player 0's countdown (its half looks at player 1 from behind), player 1 just warped (its view
    // opened wide), the film after the level, the statistics and the co-op save menu.
    mainroad_test::WaitCame level, summary;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "level 5_1", &level)) << run.output;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen EndOfLevelSummary.fng", &summary)) << run.output;
    const struct {
        const char* wait;
        int after;
        const char* golden;
    } kShots[] = {
        {"screen CoopTwoPlayerCampaign.fng", 20, "two_player_menu"},
        {"level 5_1", 40, "split"},
        {"level 5_1", 500, "countdown"},
        {"level 5_1", 1260, "warped"},
        {"screen EndOfLevelSummary.fng", -60, "film"},
        {"screen EndOfLevelSummary.fng", 60, "statistics"},
        {"screen OutroSaveMenuCoop.fng", 30, "save_menu"},
    };
    for (const auto& c : kShots) {
        SCOPED_TRACE(c.golden);
        mainroad_test::WaitCame came;
        ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, c.wait, &came)) << run.output;
        ASSERT_GE(came.frame, 0) << run.output;
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(came.frame) + c.after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame is missing";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("coop", c.golden, 640, 448, rgb, {4, 64}));
    }

    // The level's scripted light (on 150 ticks after its start) lights both views alike: player 1's
    // view (the right half), where he stands, brightens in the very frame player 0's does.
    auto half = [&](int n, int x0, int x1) {
        const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(level.frame) + n);
        double sum = 0.0;
        for (int y = 20; y < 300; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) sum += rgb.empty() ? 0 : rgb[(size_t(y) * 640 + size_t(x)) * 3 + c];
        return sum / (280.0 * (x1 - x0) * 3);
    };
    int rightStep = -1, leftStep = -1;
    for (int n = 120; n < 190; ++n) {
        if (rightStep < 0 && half(n, 322, 640) > half(n - 1, 322, 640) + 10.0) rightStep = n;
        if (leftStep < 0 && half(n, 0, 318) > half(n - 1, 0, 318) + 10.0) leftStep = n;
    }
    ASSERT_GT(rightStep, 0) << "the light never came on in player 1's view";
    EXPECT_EQ(leftStep, rightStep) << "player 0's view lit in another frame";

    // The sound: nothing on the co-op screens (they have no music), the music once the level script
    // starts it (level 1_1's: the co-op program plays the music of mission 1's level of the same
    // number), the film loud, and silence on the statistics.
    const mainroad_test::Wav wav = mainroad_test::ReadWav(m_dir + "/game/sound.wav");
    ASSERT_GT(wav.rate, 0);
    auto seconds = [](long long retrace) { return double(retrace) / kRetraceRate; };
    EXPECT_LT(mainroad_test::WavRms(wav, seconds(60), seconds(level.retrace - 120)), -90.0) << "the set-up is silent";
    EXPECT_GT(mainroad_test::WavToneDb(wav, seconds(level.retrace + 420), seconds(level.retrace + 720),
                                       tools::music::kSegmentAHz),
              -45.0)
        << "the level's music";
    EXPECT_GT(mainroad_test::WavRms(wav, seconds(summary.retrace - 100), seconds(summary.retrace - 20)), -25.0)
        << "the film";
    EXPECT_LT(mainroad_test::WavRms(wav, seconds(summary.retrace + 10), seconds(summary.retrace + 100)), -90.0)
        << "the statistics are silent";

#if !defined(SHOOTER_SANITIZE)
    // The stretch: the same frames and sound in both shorter runs, and the same as the game's own.
    const std::string digests = ReadWholeFile(m_dir + "/stretch/digests.txt");
    ASSERT_FALSE(digests.empty());
    EXPECT_EQ(digests, ReadWholeFile(m_dir + "/stretch-gx-sync/digests.txt")) << "--gx-sync draws other frames";
    EXPECT_EQ(ReadWholeFile(m_dir + "/game/digests.txt").substr(0, digests.size()), digests);
    const mainroad_test::Wav stretch = mainroad_test::ReadWav(m_dir + "/stretch/sound.wav");
    ASSERT_FALSE(stretch.samples.empty());
    EXPECT_TRUE(stretch.samples == mainroad_test::ReadWav(m_dir + "/stretch-gx-sync/sound.wav").samples);
    ASSERT_LE(stretch.samples.size(), wav.samples.size());
    EXPECT_TRUE(std::equal(stretch.samples.begin(), stretch.samples.end(), wav.samples.begin()))
        << "the stretch sounds otherwise than the game";
#endif
}

} // namespace

namespace {

// docs/examples/coop-outro-save.input: at the co-op end-of-level menu player 1 saves his profile to
// the card; the menu comes back with player 1 marked as saved (the continue button names the player
// who has not), compared with tests/data/coop/save_menu_one_saved.png.
TEST_F(CoopGame, OnePlayersSaveAtTheLevelsEndComesBackToTheMenuMarked) {
    const std::string bin = shooter_test::BinaryDir();
    ASSERT_EQ(mkdir((m_dir + "/cards").c_str(), 0755), 0);
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        bin + "/shooter_coop",
        {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
         std::string(shooter_test::SourceDir()) + "/docs/examples/coop-outro-save.input", "--frames", "2300",
         "--dump-frames", m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
        kGameLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"shell: pushed OutroSaveMenuCoop.fng", "shell: pushed SaveProfile.fng",
                                             "card: save of \"A\": result 0", "shell: pushed OutroSaveMenuCoop.fng"},
                                            &missing))
        << missing << "\n"
        << run.output;
    const std::string again = "after screen OutroSaveMenuCoop.fng came";
    const size_t first = run.output.find(again);
    ASSERT_NE(first, std::string::npos) << run.output;
    mainroad_test::WaitCame back;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output.substr(first + again.size()), "screen OutroSaveMenuCoop.fng",
                                            &back))
        << run.output;
    ASSERT_GE(back.frame, 0) << run.output;
    const std::vector<u8> rgb = mainroad_test::ReadDumpedFrame(m_dir + "/frames", int(back.frame) + 30);
    ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "the frame is missing";
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("coop", "save_menu_one_saved", 640, 448, rgb, {4, 64}));
}

} // namespace
