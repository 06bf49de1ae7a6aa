// Golden frames of level 1_1: `shooter` played from power-on with docs/examples/tour.input on the
// virtual clock, and eleven of its dumped frames compared with the pictures in tests/data/level/: the
// prop half-faded after its own turn, the view from the player's start twice, half a second apart
// (the prop's animated front one colour on, its stripes moved on), after a step forward, during and
// after a turn to the right inside the level script's motion blur (from 7 s in, held two seconds),
// a shot of the rifle (its muzzle flash and tracer) and two frames later (neither), chips falling from
// the wall the burst strikes, the shots' smoke rising from the muzzle, and walking on towards the far
// wall with what stands there in view (the smoke gone, the blur over, the bullet holes still on the
// wall). The frames are named by their number in the level (counted from its first frame, as the
// tour's lines are), so that the way into the level may change without moving them. The frames are
// compared exactly: the same build draws the same picture whatever the graphics thread does (the determinism test checks
// that), and the goldens are made with the release build. Another compiler (the sanitizer build's)
// may round a few edge pixels differently, so a handful of pixels off by a few levels is allowed.
//
// The level's pop-ups are compared the same way in a run of docs/examples/sounds.input: the prompt
// its script shows as it starts, over the prompts' grey band; its spoken line's subtitle three
// seconds in, over the subtitles' band; and the hint the D-pad asks for, in its lighter grey.
//
// The level's load on its loading picture (the bar part-way, the badges turning) and its intro film,
// played between the load and the level's first frame, are held the same way: a frame of the load
// and one frame of each subtitle line against their goldens, and its picture sampled against what the encoder
// made of each movie picture, through the display's colour sum.
//
// The pause menu over the level is held the same way in a run of docs/examples/pause.input: a
// paused frame and one after the menu closed (tests/data/pause/).
//
// The pictures change whenever level 1_1 gains something to see. Regenerate them with
//   scripts/update-goldens
// (which runs this test with SHOOTER_UPDATE_GOLDENS=1), look at them, and commit them.
#include "source/shell/rcmp/gchw_vd.h"
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/golden_image.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"
#include "tools/level/sample_disc.h"
#include "tools/mad/mad_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kGoldenFrames = 720 + shooter_test::kLevelOneStartRetraces;
constexpr int kPopUpFrames = 1050 + shooter_test::kLevelOneStartRetraces;
constexpr int kGoldenLimitSeconds = 900;
constexpr u32 kWidth = 640, kHeight = 448;

// A frame of the level and the golden it is compared with.
struct GoldenShot {
    const char* name;
    int frame;
};

class LevelGoldenFrames : public mainroad_test::DumpedRunTest {
protected:
    // `shooter` played with docs/examples/<script> for `frames`, its frames dumped, with --log.
    mainroad_test::ProgramRun Play(const std::string& script, int frames) {
        const std::string bin = shooter_test::BinaryDir();
        const std::string program = bin + "/shooter";
        const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/" + script;
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        return mainroad_test::RunProgram(program,
                                         {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input",
                                          input, "--frames", std::to_string(frames), "--dump-frames",
                                          m_dir + "/frames", "--cards", m_dir + "/cards", "--log"},
                                         kGoldenLimitSeconds);
    }
    void ExpectGoldens(const std::vector<GoldenShot>& shots, const char* folder = "level") {
        const shooter_test::GoldenTolerance tolerance{4, 64};
        for (const GoldenShot& shot : shots) {
            const std::vector<u8> rgb = LevelFrame(shot.frame);
            ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3) << "frame " << shot.frame << " is missing";
            EXPECT_TRUE(shooter_test::MatchesGoldenRgb(folder, shot.name, kWidth, kHeight, rgb, tolerance))
                << "frame " << shot.frame;
        }
    }
};

TEST_F(LevelGoldenFrames, TheTourOfTheFirstRoomLooksAsBefore) {
    const mainroad_test::ProgramRun run = Play("tour.input", kGoldenFrames);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    // The step forward brings the player within 5 units in front of the soldier, whose script shows
    // "218"; five ticks after the rifle's first shot it shows "49" (it heard the shot).
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(
        run.output, {"Prompt: viewport 0: \"1944\"", "Prompt: viewport 0: \"218\"", "sound: WpnFire_M1_Garand",
                     "Prompt: viewport 0: \"49\""},
        &missing))
        << "missing \"" << missing << "\" in:\n"
        << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "Prompt: viewport 0: \"218\""), 2)
        << "only the first time, once for each soldier";

    // Frames of the level, as the pad script's lines after the way in count them.
    ExpectGoldens({
        {"level_1_1_prop_fading", 165},  // the prop, turned, half-way through its fade-out: the tank
                                         // shows through it
        {"level_1_1_start_before", 378}, // standing at the start, half a second before the next
        {"level_1_1_start", 408},      // standing at the start, before any input
        {"level_1_1_step", 478},       // after the step forward
        {"level_1_1_blur_turn", 490},  // turning inside the held blur: the picture trails the last
        {"level_1_1_turn", 528},       // after the turn to the right, the blur still held
        {"level_1_1_shot", 552},       // a shot: the flash at the muzzle, the tracer along the line of fire
        {"level_1_1_shot_after", 556}, // two frames later: neither
        {"level_1_1_chips", 562},      // the burst: chips falling from where the rounds strike the wall
        {"level_1_1_smoke", 580},      // the shots' grey smoke at the muzzle, rising and fading
        {"level_1_1_ahead", 648},      // walking on towards the far wall, turning left
    });

    // The chips are the struck surface's grey stone, not blue: below the cross-hair, where they fall
    // over the green wall, no pixel is bluer than it is red.
    const std::vector<u8> chips = LevelFrame(562);
    ASSERT_EQ(chips.size(), size_t(kWidth) * kHeight * 3);
    int blue = 0;
    for (u32 y = 235; y < 285; ++y)
        for (u32 x = 295; x < 345; ++x) {
            const u8* p = &chips[(size_t(y) * kWidth + x) * 3];
            if (p[2] > 90 && p[2] > p[0] + 40) ++blue;
        }
    EXPECT_EQ(blue, 0) << "blue chips";
}

TEST_F(LevelGoldenFrames, ThePromptTheSubtitleAndTheHintShowOverTheirBands) {
    const mainroad_test::ProgramRun run = Play("sounds.input", kPopUpFrames);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"Prompt: viewport 0: \"1944\"", "main: level 1_1 running",
                                             "Prompt: viewport 0: \"HINT: HOLD R TO FIRE THE RIFLE\""},
                                            nullptr))
        << run.output;
    EXPECT_EQ(run.output.find("not localized"), std::string::npos) << "the rifle's name is in the prompts";
    EXPECT_EQ(run.output.find("HUD font"), std::string::npos) << "the level names its font";

    // Frames of the level: the prompt shows 5 s from its start, the subtitle from 3 s in to 10.5 s,
    // the hint from the tap (904).
    ExpectGoldens({
        {"level_1_1_prompt", 120},   // "1944", before the subtitle
        {"level_1_1_subtitle", 330}, // the spoken line's two lines, the prompt gone
        {"level_1_1_hint", 940},     // after the D-pad's tap
    });
}

// docs/examples/pause.input: START at 450 pauses the level, START at 510 resumes it, START at 580
// pauses again and L R L R from 600 enters the immortality code, which closes the menu. The paused
// room stands still under the menu; the goldens are in tests/data/pause/.
TEST_F(LevelGoldenFrames, StartFreezesTheRoomUnderThePauseMenuAndACheatClosesIt) {
    const mainroad_test::ProgramRun run = Play("pause.input", kGoldenFrames);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_1 running", "sound: PauseButton", "shell: pushed Pause.fng",
                                             "sound: PauseButton", "sound: PauseButton", "shell: pushed Pause.fng",
                                             "PlayerIsInvincible ON"},
                                            &missing))
        << missing << " in:\n" << run.output;

    const std::vector<u8> paused = LevelFrame(470);
    ASSERT_FALSE(paused.empty());
    EXPECT_EQ(paused, LevelFrame(500)) << "nothing moves while paused";
    EXPECT_NE(LevelFrame(540), LevelFrame(560)) << "the level runs on after the second START";
    ExpectGoldens({{"level_1_1_paused", 480}, {"level_1_1_resumed", 560}}, "pause");
}

// --- the intro film -------------------------------------------------------------------------------

// The film's picture: rows 64 to 383 of the screen (320 x 160 doubled), black above and below.
constexpr int kFilmTop = 64, kFilmScale = 2;

bool IsFilmFrame(const std::vector<u8>& rgb) {
    if (rgb.size() != size_t(kWidth) * kHeight * 3) return false;
    auto rowMax = [&](int y) {
        int m = 0;
        for (u32 x = 0; x < kWidth; x++)
            for (int c = 0; c < 3; c++)
                m = std::max(m, int(rgb[(size_t(y) * kWidth + x) * 3 + c]));
        return m;
    };
    auto rowSum = [&](int y) {
        long sum = 0;
        for (u32 i = 0; i < kWidth * 3; i++)
            sum += rgb[size_t(y) * kWidth * 3 + i];
        return sum;
    };
    return rowMax(20) < 24 && rowMax(kHeight - 20) < 24 && rowSum(224) > long(kWidth) * 3 * 40;
}

// How far the dumped frame's film picture lies from movie picture `shown`, through the colour sum:
// the share of sample points within `tolerance` on every channel, and the mean difference. The
// points avoid the subtitle box; the display copy's filters and the frame buffer's colour format
// blur and round a little, hence the tolerance.
struct FilmMatch {
    double within = 0, mean = 0;
};
FilmMatch MatchFilm(const std::vector<u8>& rgb, const tools::mad::Picture& shown, int tolerance) {
    int points = 0, good = 0;
    double total = 0;
    for (int my = 4; my < 140; my += 9)
        for (int mx = 6; mx < shown.width - 4; mx += 11) {
            u8 expected[3];
            RCMP::YUVToRGB(shown.y[size_t(my) * shown.width + mx], shown.u[size_t(my / 2) * (shown.width / 2) + mx / 2],
                           shown.v[size_t(my / 2) * (shown.width / 2) + mx / 2], expected);
            const u8* got = &rgb[(size_t(kFilmTop + my * kFilmScale + 1) * kWidth + size_t(mx * kFilmScale)) * 3];
            int worst = 0;
            for (int c = 0; c < 3; c++) {
                const int d = std::abs(int(got[c]) - int(expected[c]));
                worst = std::max(worst, d);
                total += d;
            }
            good += worst <= tolerance;
            points++;
        }
    return {double(good) / points, total / (3.0 * points)};
}

TEST_F(LevelGoldenFrames, TheIntroFilmPlaysBetweenTheLoadAndTheFirstFrame) {
    const std::string bin = shooter_test::BinaryDir();
    const std::string program = bin + "/shooter";
    const std::string input = shooter_test::WayIntoLevelOne(shooter_test::SourceDir());
    const mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", bin + "/disc", "--headless", "--clock", "virtual", "--input", input, "--frames",
         std::to_string(40 + shooter_test::kLevelOneStartRetraces), "--dump-frames", m_dir + "/frames", "--cards",
         m_dir + "/cards", "--log"},
        kGoldenLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"movie data\\movies\\1_1_intro.MAD: 320 x 160", "played to the end",
                                             "main: level 1_1 loaded", "main: level 1_1 running"},
                                            &missing))
        << missing << " in:\n" << run.output;

    // The film's frames come right before the level's first.
    int last = int(m_levelStart.frame) - 1;
    while (last > 0 && !IsFilmFrame(LevelFrame(last - int(m_levelStart.frame))))
        last--;
    int first = last;
    while (first > 0 && IsFilmFrame(LevelFrame(first - 1 - int(m_levelStart.frame))))
        first--;
    ASSERT_GT(last - first, 100) << "two seconds of film: frames " << first << " to " << last;

    // Before the film the level loads on its picture: the bar part-way, the badges turned.
    const std::vector<u8> loading = LevelFrame(first - 40 - int(m_levelStart.frame));
    EXPECT_TRUE(shooter_test::MatchesGoldenRgb("level", "loading_1_1", kWidth, kHeight, loading,
                                               shooter_test::GoldenTolerance{4, 64}));

    tools::mad::Settings settings;
    settings.frameTime = tools::mad::frame_time_for(tools::level::kIntroMovieFps);
    const tools::mad::Movie film = tools::mad::encode_movie(
        tools::level::kIntroMovieWidth, tools::level::kIntroMovieHeight, tools::level::kIntroMoviePictures, "keem", settings);
    const struct {
        const char* name;
        int frame;
        bool secondLine;
    } shots[] = {{"intro_film_first_line", first + 20, false}, {"intro_film_second_line", last - 4, true}};
    const shooter_test::GoldenTolerance tolerance{4, 64};
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        const std::vector<u8> rgb = LevelFrame(shot.frame - int(m_levelStart.frame));
        ASSERT_TRUE(IsFilmFrame(rgb));
        EXPECT_TRUE(shooter_test::MatchesGoldenRgb("level", shot.name, kWidth, kHeight, rgb, tolerance));
        // The movie picture the frame shows: the one it is closest to, of the line's half of the film.
        int best = -1;
        FilmMatch match;
        for (size_t k = 0; k < film.shown.size(); k++) {
            const FilmMatch m = MatchFilm(rgb, film.shown[k], 8);
            if (best < 0 || m.mean < match.mean) best = int(k), match = m;
        }
        EXPECT_EQ(best >= 25, shot.secondLine) << "picture " << best;
        EXPECT_GE(match.within, 0.95) << "picture " << best << ", mean difference " << match.mean;
        EXPECT_LT(match.mean, 3.0) << "picture " << best;
    }
}

} // namespace
