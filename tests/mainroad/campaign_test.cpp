// The campaign on the main road: docs/examples/campaign.input played from power-on in one run with
// one card folder. Level 1_1 (the ambush's soldiers fought, the player hurt) to its exit, the
// end-of-level screens, the profile named "AB" and saved to slot A from the save screen, the restart
// into level 11 (the next level of the campaign order), where the soldier and the player shoot it
// out (the player hurt, the soldier killed, the player healed by the pick-up), played to its own
// exit and end-of-level screens, whose statistics count the player's shots, hits and the kill. Its frames are compared with tests/data/campaign/ (regenerate them with
// scripts/update-goldens, look at them, commit them), its sound is checked in windows, and the card
// it leaves is checked as `mkcard check` checks it. A later run with the same cards
// (docs/examples/campaign-continue.input) loads "AB" and finds the next level offered on the level
// screen. A third run plays the way to the save again with the graphics processor on the game's
// thread and the card pulled at the save's first write: up to the save its frames and sound are
// those of the first run, and the card pop-up says the card is missing (the save does not complete).
//
// The sanitizer build plays the campaign only to its save (its budget), without the later runs.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/output_files.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_paths.h"
#include "tools/card/card_check.h"
#include "tools/card/card_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kCampaignLimitSeconds = 900;
constexpr double kCampaignRetraceRate = 60000.0 / 1001.0;
// The whole campaign: the last run (from the restart into level 11) ends on level 11's end-of-level
// menu. The sanitizer build plays level 11 for a shorter time after that menu. (`--frames` counts
// each run of the program: level 1_1's run, about 2230 frames to the restart after the save, must
// fit in it too.)
#if defined(SHOOTER_SANITIZE)
constexpr int kCampaignFrames = 2300;
#else
constexpr int kCampaignFrames = 3640;
#endif
constexpr int kCampaignFaultFrames = 2400;   // to the card pop-up after the pulled save
constexpr int kCampaignContinueFrames = 1100; // the profile loaded, level 11 launched from its screen

class Campaign : public mainroad_test::DumpedRunTest {
protected:
    mainroad_test::ProgramRun Play(const char* script, int frames, const std::string& dir,
                                   const std::vector<std::string>& more = {}) {
        return PlayExample(script, frames, dir + "/cards", more, kCampaignLimitSeconds);
    }
    // The frame `after` frames after the first wait for `event` that came in `output` (a whole
    // run's output, or its lines from some line on), from `frames`.
    static std::vector<u8> FrameAfter(const std::string& output, const std::string& event, int after,
                                      const std::string& frames) {
        mainroad_test::WaitCame came;
        if (!mainroad_test::FindWaitCame(output, event, &came) || came.frame < 0) return {};
        return mainroad_test::ReadDumpedFrame(frames, int(came.frame) + after);
    }
    static std::vector<u8> FrameAfter(const mainroad_test::ProgramRun& run, const std::string& event, int after,
                                      const std::string& frames) {
        return FrameAfter(run.output, event, after, frames);
    }
    // A golden frame along the way: `after` frames past the wait for `event`.
    struct Shot {
        const char* golden;
        const char* event;
        int after;
    };
    static void ExpectShot(const std::string& output, const Shot& shot, const std::string& frames) {
        SCOPED_TRACE(shot.golden);
        const std::vector<u8> rgb = FrameAfter(output, shot.event, shot.after, frames);
        ASSERT_EQ(rgb.size(), size_t(640) * 448 * 3) << "no frame " << shot.after << " after " << shot.event;
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("campaign", shot.golden, 640, 448, rgb, {4, 64}));
    }
    // The display's health ring: the pixels of the lower left corner that are clearly green (the
    // ring's filled part at good health; a hurt player's ring is short, yellow or red).
    static int GreenRingPixels(const std::vector<u8>& rgb) {
        int n = 0;
        for (int y = 300; y < 448; ++y)
            for (int x = 0; x < 150; ++x) {
                const u8* p = &rgb[(size_t(y) * 640 + size_t(x)) * 3];
                if (p[1] > 150 && p[0] < 120 && p[2] < 120) ++n;
            }
        return n;
    }
    static long long RetraceOf(const mainroad_test::ProgramRun& run, const std::string& event) {
        mainroad_test::WaitCame came;
        return mainroad_test::FindWaitCame(run.output, event, &came) ? came.retrace : -1;
    }
    // RMS in dBFS of the seconds [from, to) (-200 for silence or nothing).
    static double Rms(const mainroad_test::Wav& wav, double from, double to) {
        const size_t channels = size_t(std::max(wav.channels, 1));
        const size_t frames = wav.samples.size() / channels;
        const size_t a = std::min(frames, size_t(std::max(0.0, from) * wav.rate));
        const size_t z = std::min(frames, size_t(std::max(0.0, to) * wav.rate));
        double sum = 0;
        for (size_t i = a * channels; i < z * channels; ++i)
            sum += double(wav.samples[i]) * wav.samples[i];
        const double rms = z > a ? std::sqrt(sum / double((z - a) * channels)) / 32768.0 : 0.0;
        return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
    }
};

TEST_F(Campaign, LevelOneIsWonSavedAndTheNextLevelPlayedToItsEnd) {
    const std::string a = m_dir + "/a";
    std::filesystem::create_directories(a);
    const mainroad_test::ProgramRun run = Play("campaign.input", kCampaignFrames, a,
                                               {"--dump-frames", a + "/frames", "--frame-digests", a + "/digests.txt",
                                                "--audio", "wav:" + a + "/sound.wav"});
    ASSERT_FALSE(run.timedOut) << run.output;
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(
        run.output,
        {"main: level 1_1 running", "walking to coverpoint", "sound: WpnFire_M1_Garand", "shell: pushed Outro.fng",
         "shell: pushed EndOfLevelSummary.fng", "shell: pushed OutroSaveMenu.fng", "shell: pushed SaveProfile.fng",
         "card: prompt 19", "card: prompt 20", "card: save of \"AB\": result 0", "main: leaving level 1_1 for 1_11",
         "main: level 1_11 running"},
        &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    // Level 1_1 goes on to level 1_11: no credits film (it closes the campaign, after level 1_11).
    const size_t levelOneAt = run.output.find("main: level 1_1 running");
    const size_t levelElevenAt = run.output.find("main: level 1_11 running");
    ASSERT_NE(levelElevenAt, std::string::npos) << run.output;
    const std::string between = run.output.substr(levelOneAt, levelElevenAt - levelOneAt);
    EXPECT_EQ(between.find("credits"), std::string::npos) << between;

    // The card in slot A holds "AB" and passes the checks of `mkcard check`.
    std::vector<u8> image;
    ASSERT_TRUE(tools::card::read_image_file(a + "/cards/slot_a.card", &image));
    std::string report;
    EXPECT_TRUE(tools::card::check_image(image, &report)) << report;
    std::vector<u8> file;
    std::string why;
    EXPECT_TRUE(tools::card::extract_file(image, "AB", &file, &why)) << why;

    // Along the way: the level screen, the fight (a soldier at the far gun, the rifle fired), the
    // display with the player hurt, the statistics, the save screen, level 11 and the soldier there.
    const Shot shots[] = {
        {"level_screen", "screen Level01.fng", 8},
        {"fight", "level 1_1", 800},
        {"hurt", "level 1_1", 954},
        {"end_of_level", "screen EndOfLevelSummary.fng", 60},
        {"save_screen", "screen SaveProfile.fng", 50},
        {"level_11", "level 1_11", 400},
    };
    for (const auto& shot : shots) {
#if defined(SHOOTER_SANITIZE)
        if (std::string(shot.event) == "level 1_11") continue;
#endif
        ExpectShot(run.output, shot, a + "/frames");
        if (HasFatalFailure()) return;
    }

    // The sound: the fight in level 1_1 is loud; the title before START is silent.
    const mainroad_test::Wav wav = mainroad_test::ReadWav(a + "/sound.wav");
    ASSERT_GT(wav.rate, 0);
    const long long level = RetraceOf(run, "level 1_1");
    ASSERT_GE(level, 0);
    EXPECT_GT(Rms(wav, double(level + 600) / kCampaignRetraceRate, double(level + 840) / kCampaignRetraceRate), -30.0)
        << "the fight";
    EXPECT_LT(Rms(wav, 0.0, double(RetraceOf(run, "screen shell.fng")) / kCampaignRetraceRate), -90.0) << "before the title";

#if !defined(SHOOTER_SANITIZE)
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_11 running", "sound: WpnFire_M1_Garand",
                                             "shell: pushed EndOfLevelSummary.fng", "shell: pushed OutroSaveMenu.fng"},
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;

    // Level 11: the soldier's fire hurts the player (the ring short and red), his hits kill the
    // soldier, the pick-up heals him (the ring green again); the statistics count his shots, his
    // hits and the kill (the screen shows the kill and the hits taken: level 11 is one whose screen
    // leaves out the shots).
    const size_t eleven = run.output.find("main: level 1_11 running");
    ASSERT_NE(eleven, std::string::npos);
    const std::string levelEleven = run.output.substr(eleven);
    const std::vector<u8> hurt = FrameAfter(levelEleven, "level 1_11", 730, a + "/frames");
    const std::vector<u8> healed = FrameAfter(levelEleven, "level 1_11", 870, a + "/frames");
    ASSERT_EQ(hurt.size(), size_t(640) * 448 * 3);
    ASSERT_EQ(healed.size(), size_t(640) * 448 * 3);
    EXPECT_GT(GreenRingPixels(healed), 2 * GreenRingPixels(hurt) + 100)
        << "the ring hurt " << GreenRingPixels(hurt) << " and healed " << GreenRingPixels(healed);
    const size_t stats = levelEleven.find("Shotsfired:");
    ASSERT_NE(stats, std::string::npos) << levelEleven;
    int fired = 0, hits = 0;
    ASSERT_EQ(std::sscanf(levelEleven.c_str() + stats, "Shotsfired: %d Hits: %d", &fired, &hits), 2);
    EXPECT_GT(fired, 0);
    EXPECT_GT(hits, 0);
    EXPECT_LE(hits, fired);
    const Shot elevenShots[] = {
        {"hurt_11", "level 1_11", 730},
        {"healed_11", "level 1_11", 870},
        {"end_of_level_11", "screen EndOfLevelSummary.fng", 60},
    };
    for (const Shot& shot : elevenShots) {
        ExpectShot(levelEleven, shot, a + "/frames");
        if (HasFatalFailure()) return;
    }

    // A later run with the same cards loads "AB"; the level screen offers level 11, which launches.
    const std::string later = m_dir + "/later";
    std::filesystem::create_directories(later);
    std::filesystem::copy(a + "/cards", later + "/cards");
    const mainroad_test::ProgramRun next =
        Play("campaign-continue.input", kCampaignContinueFrames, later, {"--dump-frames", later + "/frames"});
    ASSERT_FALSE(next.timedOut) << next.output;
    ASSERT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(next.output,
                                            {"card: load of \"AB\": result 0", "shell: pushed Level01.fng",
                                             "shell: pushed Level11.fng", "Level11.fng: Launch Level 1_11",
                                             "main: level 1_11 running"},
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << next.output;
    const std::vector<u8> offered = FrameAfter(next, "screen Level01.fng", 40, later + "/frames");
    ASSERT_EQ(offered.size(), size_t(640) * 448 * 3);
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("campaign", "next_level_offered", 640, 448, offered, {4, 64}));

    // The same way to the save on the game's thread, the card pulled at the save's first write.
    const std::string c = m_dir + "/c";
    std::filesystem::create_directories(c);
    const mainroad_test::ProgramRun pulled =
        Play("campaign.input", kCampaignFaultFrames, c,
             {"--gx-sync", "--card-fault", "a:pull:write:1", "--frame-digests", c + "/digests.txt", "--audio",
              "wav:" + c + "/sound.wav"});
    ASSERT_FALSE(pulled.timedOut) << pulled.output;
    EXPECT_TRUE(mainroad_test::LinesInOrder(pulled.output,
                                            {"card: prompt 20", "card: prompt 11: There is no Memory Card in Slot A"},
                                            &missing))
        << "missing \"" << missing << "\" in:\n"
        << pulled.output;
    EXPECT_EQ(pulled.output.find("card: save of \"AB\": result 0"), std::string::npos);

    // Up to the save screen both runs drew the same frames and made the same sound.
    const long long save = RetraceOf(run, "screen SaveProfile.fng");
    mainroad_test::WaitCame saveCame;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen SaveProfile.fng", &saveCame));
    bool found = false;
    const std::vector<std::string> digests = mainroad_test::ReadLines(a + "/digests.txt", &found);
    ASSERT_TRUE(found);
    const std::vector<std::string> theirs = mainroad_test::ReadLines(c + "/digests.txt", &found);
    ASSERT_TRUE(found);
    ASSERT_GE(digests.size(), size_t(saveCame.frame));
    ASSERT_GE(theirs.size(), size_t(saveCame.frame));
    for (size_t n = 0; n < size_t(saveCame.frame); ++n)
        ASSERT_EQ(theirs[n], digests[n]) << "frame " << n << " with --gx-sync";
    const mainroad_test::Wav other = mainroad_test::ReadWav(c + "/sound.wav");
    ASSERT_EQ(other.rate, wav.rate);
    ASSERT_EQ(other.channels, wav.channels);
    const size_t samples = size_t(double(save) / kCampaignRetraceRate * wav.rate) * size_t(wav.channels);
    ASSERT_GE(wav.samples.size(), samples);
    ASSERT_GE(other.samples.size(), samples);
    EXPECT_TRUE(std::equal(wav.samples.begin(), wav.samples.begin() + long(samples), other.samples.begin()))
        << "the sound up to the save differs with --gx-sync";
#endif
}

} // namespace
