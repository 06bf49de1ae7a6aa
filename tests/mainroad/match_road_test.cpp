// A timed split-screen match from power-on, played with docs/examples/match.input in `shooter` on the
// virtual clock: the set-up screens with the shortest time limit and no kill limit, the line-up with
// two bots added, five minutes of two players and two bots in the arena, the leaderboard when the
// clock runs out, the match's end menu, MATCH SET-UP to the front end's title and from it back to
// the match options, where the script ends the run. One run of the whole way (frames dumped every kDumpEvery, digests of every frame, the sound)
// is compared with goldens in tests/data/match/ (scripts/update-goldens), listened to, and its
// start is played again with the graphics processor on the game's thread: the same frames and the
// same sound. The sanitizer build plays the set-up and the match's first seconds only.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/output_files.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/wav_file.h"
#include "tests/support/golden_image.h"
#include "tests/support/match_script.h"
#include "tests/support/test_paths.h"
#include "tools/music/sample_music.h"

#include "source/system/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace match_road_test {

#if defined(SHOOTER_SANITIZE)
constexpr bool kWholeMatch = false; // the sanitizer build's budget: the set-up and the start only
#else
constexpr bool kWholeMatch = true;
#endif
constexpr int kDumpEvery = 30;
constexpr int kStartFrames = 600;  // the short stretch: the set-up and the match's first ten seconds
constexpr int kRunFrames = 20000;  // bounds each run of the program; the script ends the last one
constexpr int kLimitSeconds = 1500;
constexpr double kRetraceRate = 60000.0 / 1001.0;
constexpr double kMatchSeconds = 5 * 60; // the shortest time limit the options offer


class MatchRoad : public mainroad_test::ScratchDirTest<> {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        struct stat st;
        ASSERT_EQ(stat(Program().c_str(), &st), 0) << Program() << " is not built";
    }
    static std::string Program() { return std::string(shooter_test::BinaryDir()) + "/shooter"; }

    // Plays `input` into `<m_dir>/<name>`: digests, sound and cards there, frames too when `dump`.
    mainroad_test::ProgramRun Play(const std::string& name, const std::string& input, bool dump, bool gxSync) {
        const std::string dir = m_dir + "/" + name;
        std::vector<std::string> args = {"--disc", std::string(shooter_test::BinaryDir()) + "/disc", "--headless",
                                         "--clock", "virtual", "--input", input, "--frames", std::to_string(kRunFrames),
                                         "--frame-digests", dir + "/digests.txt", "--audio", "wav:" + dir + "/sound.wav",
                                         "--cards", dir + "/cards", "--log"};
        if (dump) args.insert(args.end(), {"--dump-frames", dir + "/frames", "--dump-every", std::to_string(kDumpEvery)});
        if (gxSync) args.push_back("--gx-sync");
        std::filesystem::create_directories(dir);
        return mainroad_test::RunProgram(Program(), args, kLimitSeconds);
    }

    // The first dumped frame at least `after` frames past the wait for `event` (searched from
    // `from` in the output, so that a screen shown twice can be told apart): at most kDumpEvery - 1
    // frames later, which each shot leaves room for before the script's next press.
    std::vector<u8> FrameAfter(const mainroad_test::ProgramRun& run, const std::string& event, int after,
                               size_t from = 0) const {
        mainroad_test::WaitCame came;
        if (!mainroad_test::FindWaitCame(run.output.substr(from), event, &came) || came.frame < 0) return {};
        const long long n = (came.frame + after + kDumpEvery - 1) / kDumpEvery * kDumpEvery;
        return mainroad_test::ReadDumpedFrame(m_dir + "/whole/frames", int(n));
    }
};

// RMS in dBFS of the seconds [from, to) of `wav` (-200 for silence or nothing).
double MatchRms(const mainroad_test::Wav& wav, double from, double to) {
    if (wav.rate <= 0 || wav.channels <= 0) return -200.0;
    const size_t frames = wav.samples.size() / size_t(wav.channels);
    const size_t a = std::min(frames, size_t(std::max(0.0, from) * wav.rate));
    const size_t z = std::min(frames, size_t(std::max(0.0, to) * wav.rate));
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = a * size_t(wav.channels); i < z * size_t(wav.channels); ++i, ++n) {
        const double v = double(wav.samples[i]) / 32768.0;
        sum += v * v;
    }
    const double level = n ? std::sqrt(sum / double(n)) : 0.0;
    return level > 0.0 ? 20.0 * std::log10(level) : -200.0;
}

TEST_F(MatchRoad, SetUpTimedMatchWithBotsScoreBoardAndBackToTheFrontEnd) {
    const std::string start = m_dir + "/match-start.input";
    ASSERT_TRUE(shooter_test::WriteMatchStartScript(shooter_test::SourceDir(), kStartFrames, start));
    const mainroad_test::ProgramRun run =
        Play("whole", kWholeMatch ? shooter_test::MatchScriptPath(shooter_test::SourceDir()) : start, true, false);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output.substr(run.output.size() > 6000 ? run.output.size() - 6000 : 0);
    const std::string& log = run.output;

    // The set-up: the options, the line-up with two bots, the match on level 2_1 with both.
    std::vector<std::string> road = {"shell: pushed MPGameOptions.fng", "shell: pushed MPBots.fng",
                                     "MPGameOptions.fng: Start Multiplayer on map 1, 2 players",
                                     "main: leaving level 1_16 for 2_1",
                                     "AI: soldier AI object (BOT3) joins the AI list (2)", "main: level 2_1 loaded"};
    if (kWholeMatch)
        road.insert(road.end(), {"shell: pushed MPOutroLeaderBoard.fng", "shell: pushed MPOutroExit.fng",
                                 "main: leaving level 2_1 for 1_16", "shell: pushed shell.fng",
                                 // MATCH SET-UP leads back to the match options through the title.
                                 "shell.fng: Query Game Mode: Launch Multiplayer Game Setup",
                                 "shell: pushed MPGameOptions.fng"});
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(log, road, &missing)) << "missing " << missing << " in:\n" << log;
    EXPECT_EQ(mainroad_test::CountLines(log, "AI: soldier AI object (BOT3) joins the AI list"), 2);
    EXPECT_EQ(mainroad_test::CountLines(log, "AI: player AI object (ArenaPlayer) joins the AI list"), 2);

    mainroad_test::WaitCame level, leaderboard;
    ASSERT_TRUE(mainroad_test::FindWaitCame(log, "level 2_1", &level)) << log;
    if (kWholeMatch) {
        // Only the clock ends the match (no kill limit): the leaderboard comes five minutes in, after
        // the fade. The players and the bots fought.
        ASSERT_TRUE(mainroad_test::FindWaitCame(log, "screen MPOutroLeaderBoard.fng", &leaderboard)) << log;
        const double seconds = double(leaderboard.retrace - level.retrace) / kRetraceRate;
        EXPECT_GT(seconds, kMatchSeconds);
        EXPECT_LT(seconds, kMatchSeconds + 10);
        EXPECT_NE(log.find(" killed Team "), std::string::npos);
        EXPECT_NE(log.find(" threw a grenade"), std::string::npos);
    }

    // Golden frames along the way.
    struct Shot {
        const char* event;
        int after;
        const char* golden;
        bool whole; // only in the whole match
    };
    const size_t back = log.find("after screen MPOutroExit.fng came at");
    const Shot shots[] = {
        {"screen MPGameOptions.fng", 200, "options", false},    // 5 minutes, no kill limit
        {"screen MPBots.fng", 90, "line_up", false},            // two players and two bots
        {"level 2_1", 30, "split_screen", false},               // both halves with their displays
        {"level 2_1", 450, "fight", false},                     // walking, firing
        {"level 2_1", 9000, "mid_match", true},                 // half way: the clock in each half
        {"screen MPOutroLeaderBoard.fng", 60, "leaderboard", true},
        {"screen MPOutroExit.fng", 0, "match_over", true},
    };
    for (const Shot& shot : shots) {
        if (shot.whole && !kWholeMatch) continue;
        SCOPED_TRACE(shot.golden);
        const std::vector<u8> rgb = FrameAfter(run, shot.event, shot.after);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "no frame " << shot.after << " after " << shot.event;
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("match", shot.golden, 640, 448, rgb, {4, 64}));
    }
    if (kWholeMatch) {
        ASSERT_NE(back, std::string::npos);
        const std::vector<u8> title = FrameAfter(run, "screen shell.fng", 30, back);
        ASSERT_EQ(title.size(), size_t(640) * 448 * 3) << "no frame of the title after the match";
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("match", "title_again", 640, 448, title, {4, 64}));
    }

    // The sound: the fight loud (the players' steps and shots) over the arena's music and its
    // ambience, both started with the match; the loads into the match and back silent. (The sample
    // disc's front end has no music.)
    const mainroad_test::Wav wav = mainroad_test::ReadWav(m_dir + "/whole/sound.wav");
    ASSERT_GT(wav.rate, 0);
    const double levelAt = double(level.retrace) / kRetraceRate;
    EXPECT_GT(MatchRms(wav, levelAt + 2, levelAt + 9), -30.0) << "the fight";
    EXPECT_GT(mainroad_test::WavToneDb(wav, levelAt + 2, levelAt + 9, tools::music::kArenaHz), -45.0)
        << "the match's music under the fight";
    char ambience[64];
    std::snprintf(ambience, sizeof ambience, "sound: 0x%08X handle", GetStringCRC("DM_Amb"));
    EXPECT_GE(mainroad_test::CountLines(log, ambience), 1) << "the match's ambience";
    EXPECT_EQ(log.find("AmbientTrack_Start():  SendEvent() FAILED"), std::string::npos) << "an ambience the disc lacks";
    static const char kRestart[] = "input: the game reports restart after retrace ";
    const size_t restartLine = log.find(kRestart);
    ASSERT_NE(restartLine, std::string::npos);
    const double restartAt = std::atof(log.c_str() + restartLine + std::strlen(kRestart)) / kRetraceRate;
    EXPECT_LT(MatchRms(wav, restartAt + 0.1, restartAt + 0.5), -80.0) << "the load into the match";
    if (kWholeMatch) {
        const size_t home = log.find(kRestart, restartLine + 1);
        ASSERT_NE(home, std::string::npos) << "no restart into the front end";
        const double homeAt = std::atof(log.c_str() + home + std::strlen(kRestart)) / kRetraceRate;
        EXPECT_LT(MatchRms(wav, homeAt + 0.1, homeAt + 0.5), -80.0) << "the load back into the front end";
    }

    // The start again with the graphics processor on the game's thread: the same frames and sound.
    const mainroad_test::ProgramRun again = Play("again", start, false, true);
    ASSERT_EQ(again.status, 0) << again.output;
    bool found = false;
    const std::vector<std::string> ours = mainroad_test::ReadLines(m_dir + "/whole/digests.txt", &found);
    ASSERT_TRUE(found);
    const std::vector<std::string> theirs = mainroad_test::ReadLines(m_dir + "/again/digests.txt", &found);
    ASSERT_TRUE(found);
    ASSERT_GT(theirs.size(), size_t(kStartFrames));
    ASSERT_GE(ours.size(), theirs.size());
    for (size_t n = 0; n < theirs.size(); ++n)
        ASSERT_EQ(theirs[n], ours[n]) << "frame line " << n << " differs";
    const mainroad_test::Wav sound = mainroad_test::ReadWav(m_dir + "/again/sound.wav");
    ASSERT_GT(sound.samples.size(), size_t(sound.rate) * 10);
    ASSERT_GE(wav.samples.size(), sound.samples.size());
    EXPECT_TRUE(std::equal(sound.samples.begin(), sound.samples.end(), wav.samples.begin())) << "the same sound";
}

} // namespace match_road_test
