// Level 1_1 is heard: the program played from power-on with docs/examples/sounds.input on the
// virtual clock writes its audio to a WAV file. Retrace n (from power-on) falls at n / 59.94 s of
// the file (the restart into the level appends to it). Silence in the front end and during the
// load; the level's intro film with its tone; then, over the room's quiet ambience and from three
// seconds in the tank's idling engine, the typewriter of the level's two stamps in its first two
// seconds, the level script's spoken line three seconds into the level;
// footsteps on the concrete floor while the stick is held, one closing step when it is let go; the
// rifle's shots while R is held; the hint's typewriter when the D-pad is tapped. The log names each
// sound. docs/examples/listen.input, where the player only stands, hears the background alone.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/output_files.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/wav_file.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"
#include "tools/music/sample_music.h"
#include "tools/usermsg/sample_messages.h"

#include "source/system/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace sounds_test {
namespace {

constexpr int kSoundFrames = 1050 + shooter_test::kLevelOneStartRetraces;
constexpr int kSoundLimitSeconds = 240;
constexpr double kRetraceRate = 59.94;
// Frames of sounds.input in the level: stick pushed and let go, R held and let go, the D-pad tapped.
constexpr int kPush = 424, kRelease = 724, kTriggerOn = 784, kTriggerOff = 844, kTap = 904;
// The level script plays its spoken line 180 ticks into the level.
constexpr int kSpokenLine = 180;
// The player's rifle fires every 6 ticks while R is held: 10 to 12 shots in its 60 retraces.
constexpr int kRifleFireInterval = 6;
// The background under the level's sounds: the room's bed about -52 dBFS RMS, the tank's engine
// joining it. Windows with nothing else in them stay below kBackground; each sound lifts its window
// above kHeard.
constexpr double kBed = -52.0, kBackground = -35.0, kHeard = -30.0;
constexpr int kListenFrames = 1100 + shooter_test::kLevelOneStartRetraces;
// The stamps take a step every 0.028 s of frames from the level's first frame: the landmark an empty
// first step, one per character and a finishing step, each with a click; then the time line one per
// byte, a click for every second byte. The sample texts are ASCII. Their clicks end well before the
// spoken line.
const int kLandmarkLength = int(std::strlen(tools::usermsg::kSampleLandmarkText));
const int kTimeLength = int(std::strlen(tools::usermsg::kSampleTimeStampText));
const int kStampClicks = kLandmarkLength + 2 + kTimeLength / 2;

using mainroad_test::ReadWav;
using mainroad_test::Wav;

class SoundsOfTheFirstLevel : public mainroad_test::DumpedRunTest {
protected:
    // Peak and RMS in dBFS of the seconds [from, to) of the file (-200 for silence or nothing).
    double Peak(double from, double to) const { return Level(from, to, false); }
    double Rms(double from, double to) const { return Level(from, to, true); }
    double Level(double from, double to, bool rms) const {
        const size_t frames = m_wav.samples.size() / size_t(m_wav.channels);
        const size_t a = std::min(frames, size_t(std::max(0.0, from) * m_wav.rate));
        const size_t z = std::min(frames, size_t(std::max(0.0, to) * m_wav.rate));
        double peak = 0.0, sum = 0.0;
        size_t n = 0;
        for (size_t i = a * size_t(m_wav.channels); i < z * size_t(m_wav.channels); i++, n++) {
            const double v = std::fabs(double(m_wav.samples[i])) / 32768.0;
            peak = std::max(peak, v);
            sum += v * v;
        }
        const double level = rms ? (n ? std::sqrt(sum / double(n)) : 0.0) : peak;
        return level > 0.0 ? 20.0 * std::log10(level) : -200.0;
    }
    // Where frame `n` of the level falls in the file.
    double At(int n) const { return double(m_levelStart.retrace + n) / kRetraceRate; }
    // The second of the first sample above -80 dBFS from `from` on; -1 when there is none.
    double FirstSound(double from) const {
        const size_t channels = size_t(m_wav.channels);
        for (size_t i = size_t(std::max(0.0, from) * m_wav.rate) * channels; i < m_wav.samples.size(); ++i)
            if (std::abs(int(m_wav.samples[i])) > 3) return double(i / channels) / m_wav.rate;
        return -1.0;
    }

    // The second of the first 10 ms from `from` on whose RMS is above `db`; -1 when there is none.
    double FirstLoud(double from, double db) const {
        for (double t = std::max(0.0, from); t + 0.01 <= Seconds(); t += 0.01)
            if (Rms(t, t + 0.01) > db) return t;
        return -1.0;
    }
    // The end of the last 10 ms from `from` up to `to` whose RMS is above `db`; `from` when none is.
    double LastLoud(double from, double to, double db) const {
        double end = from;
        for (double t = std::max(0.0, from); t + 0.01 <= to; t += 0.01)
            if (Rms(t, t + 0.01) > db) end = t + 0.01;
        return end;
    }
    // Where the stamps' typewriter falls silent: after the level's first frame, before the spoken line.
    double StampsEnd() const { return LastLoud(At(0), At(kSpokenLine) - 0.3, kHeard) + 0.05; }
    double Seconds() const {
        return m_wav.rate && m_wav.channels ? double(m_wav.samples.size() / size_t(m_wav.channels)) / m_wav.rate
                                            : 0.0;
    }
    // RMS in dBFS of one channel (0 left, 1 right) over the seconds [from, to).
    double ChannelRms(int channel, double from, double to) const {
        const size_t channels = size_t(m_wav.channels);
        const size_t frames = m_wav.samples.size() / channels;
        const size_t a = std::min(frames, size_t(std::max(0.0, from) * m_wav.rate));
        const size_t z = std::min(frames, size_t(std::max(0.0, to) * m_wav.rate));
        double sum = 0.0;
        for (size_t i = a; i < z; ++i) {
            const double v = double(m_wav.samples[i * channels + size_t(channel)]) / 32768.0;
            sum += v * v;
        }
        return z > a && sum > 0.0 ? 10.0 * std::log10(sum / double(z - a)) : -200.0;
    }
    // Runs the program from power-on with `input` (under docs/examples) for `frames` frames, writing
    // its audio to `wav` in the scratch directory, and reads the file.
    mainroad_test::ProgramRun RunAndRead(const char* input, int frames, const char* wav) {
        const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
        const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
        const std::string script = std::string(shooter_test::SourceDir()) + "/docs/examples/" + input;
        const std::string file = m_dir + "/" + wav;
        struct stat st;
        EXPECT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
        mainroad_test::ProgramRun run = mainroad_test::RunProgram(
            program,
            {"--disc", disc, "--headless", "--clock", "virtual", "--input", script, "--frames", std::to_string(frames),
             "--audio", "wav:" + file, "--cards", m_dir + "/cards", "--log"},
            kSoundLimitSeconds);
        m_wav = ReadWav(file);
        return run;
    }

    Wav m_wav;
};

TEST_F(SoundsOfTheFirstLevel, FootstepsShotsAndTheHintAreHeardOverTheBackground) {
    mainroad_test::ProgramRun run = RunAndRead("sounds.input", kSoundFrames, "sounds.wav");
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    ASSERT_GT(m_wav.rate, 0);
    ASSERT_GT(m_wav.channels, 0);
    ASSERT_GT(m_wav.samples.size() / size_t(m_wav.channels), size_t(At(kTap + 90) * m_wav.rate))
        << "the file reaches past the tap";

    // The log: the steps in the room, the closing step (no concrete one exists), the rifle's shots,
    // the typewriter.
    char typewriter[64], spoken[64];
    std::snprintf(typewriter, sizeof typewriter, "sound: 0x%08X handle", GetStringCRC("Typewriter"));
    std::snprintf(spoken, sizeof spoken, "sound: 0x%08X handle", GetStringCRC("sample_oneshot"));
    std::string missing;
    EXPECT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_1 running", spoken, "sound: Mvmt_Step_Run_Concrete handle",
                                             "sound: Mvmt_Step_Slow handle", "sound: WpnFire_M1_Garand handle",
                                             typewriter},
                                            &missing))
        << missing << "\n"
        << run.output;
    const int steps = mainroad_test::CountLines(run.output, "sound: Mvmt_Step_Run_Concrete handle");
    EXPECT_GE(steps, 14) << "a step at once, the next 0.37 s later, then one every 0.32 s for 5 s";
    EXPECT_LE(steps, 17);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "sound: Mvmt_Step_Slow handle"), 1);
    // The stamps' clicks come before the spoken line, the hint's one after the shots.
    const size_t spokenAt = run.output.find(spoken);
    EXPECT_EQ(mainroad_test::CountLines(run.output.substr(0, spokenAt), typewriter), kStampClicks);
    EXPECT_EQ(mainroad_test::CountLines(run.output.substr(run.output.rfind("sound: WpnFire_M1_Garand handle")),
                                        typewriter),
              1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, spoken), 1);
    const int shots = mainroad_test::CountLines(run.output, "sound: WpnFire_M1_Garand handle");
    const int heldTicks = kTriggerOff - kTriggerOn;
    EXPECT_GE(shots, heldTicks / kRifleFireInterval) << "one shot sound per shot";
    // The game's frames last one to four ticks, so the last frame that sees R held may end up to
    // four ticks after its release: one shot more.
    EXPECT_LE(shots, heldTicks / kRifleFireInterval + 2);
    EXPECT_LT(run.output.find("main: level 1_1 running"), run.output.find(spoken)) << "nothing before";

    // The file: silence up to the intro film, its two seconds of tone, the background alone up to the
    // spoken line and after it up to the push, sound in every half second while walking and while R
    // is held, the background alone after the closing step, after R and after the typewriter.
    const size_t filmEndAt = run.output.find("input: the game reports movie-end");
    ASSERT_NE(filmEndAt, std::string::npos) << run.output;
    long long filmEndRetrace = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str() + run.output.find(" after retrace ", filmEndAt), " after retrace %lld",
                          &filmEndRetrace),
              1);
    const double filmEnd = double(filmEndRetrace) / kRetraceRate;
    EXPECT_LT(Peak(0.0, filmEnd - 2.2), -80.0) << "front end and load";
    EXPECT_GT(Rms(filmEnd - 1.9, filmEnd - 0.2), -40.0) << "the intro film's tone";
    const double stampsEnd = StampsEnd();
    EXPECT_GT(Peak(At(0), stampsEnd), kHeard) << "the stamps' typewriter";
    EXPECT_LT(stampsEnd, At(kSpokenLine) - 0.5) << "the stamps are typed within the level's first seconds";
    const double line = FirstLoud(stampsEnd, kHeard);
    EXPECT_NEAR(line, At(kSpokenLine), 0.25) << "only the background after the stamps, the line three seconds in";
    EXPECT_GT(Rms(line, line + 0.1), kHeard) << "the spoken line";
    EXPECT_LT(Rms(stampsEnd, line - 0.1), kBackground) << "the background between the stamps and the line";
    for (double t = line + 0.5; t + 0.5 <= At(kPush) - 0.1; t += 0.5)
        EXPECT_LT(Rms(t, t + 0.5), kBackground) << "standing, at " << t << " s";
    for (double t = At(kPush) + 0.1; t + 0.5 <= At(kRelease) - 0.1; t += 0.5)
        EXPECT_GT(Rms(t, t + 0.5), kHeard) << "walking, at " << t << " s";
    EXPECT_LT(Rms(At(kRelease) + 0.3, At(kTriggerOn) - 0.1), kBackground) << "after the closing step";
    for (double t = At(kTriggerOn) + 0.1; t + 0.5 <= At(kTriggerOff) - 0.1; t += 0.5)
        EXPECT_GT(Rms(t, t + 0.5), kHeard) << "shooting, at " << t << " s";
    EXPECT_LT(Rms(At(kTriggerOff) + 0.3, At(kTap) - 0.1), kBackground) << "after R";
    EXPECT_GT(Rms(At(kTap), At(kTap) + 0.2), kHeard) << "the typewriter";
    EXPECT_LT(Rms(At(kTap) + 0.5, 1e9), kBackground) << "after the tap";
}

// Standing in the room: the ambience starts with the level and holds steady and centred; the
// tank's engine, ahead and to the left, joins it three seconds in.
TEST_F(SoundsOfTheFirstLevel, TheRoomsAmbienceAndTheTanksEngineAreHeardWhileStanding) {
    mainroad_test::ProgramRun run = RunAndRead("listen.input", kListenFrames, "listen.wav");
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    ASSERT_GT(m_wav.rate, 0);
    ASSERT_EQ(m_wav.channels, 2);

    char ambience[64];
    std::snprintf(ambience, sizeof ambience, "sound: 0x%08X handle", GetStringCRC("Amb_Room"));
    EXPECT_EQ(mainroad_test::CountLines(run.output, ambience), 1) << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "sound: Veh_Tank_Idle_LP handle"), 1) << run.output;

    const double levelStart = At(0);
    const double t0 = FirstSound(levelStart);
    ASSERT_GE(t0, 0.0) << "no ambience after the level's first frame";
    EXPECT_LT(t0 - levelStart, 0.5) << "the ambience starts with the level";
    EXPECT_LT(Peak(levelStart, t0), -80.0);
    ASSERT_GT(Seconds(), t0 + 6.0) << "the file reaches past the engine's first seconds";
    // After the stamps' typewriter, before the engine.
    const double stampsEnd = StampsEnd();
    ASSERT_LT(stampsEnd, t0 + 2.5) << "no quiet between the stamps and the engine";
    for (double t = std::max(t0 + 1.3, stampsEnd); t + 0.2 <= t0 + 2.9 + 1e-9; t += 0.2) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(Rms(t, t + 0.2), kBed, 3.0) << "the bed alone";
        EXPECT_NEAR(ChannelRms(0, t, t + 0.2), ChannelRms(1, t, t + 0.2), 1.0) << "centred";
    }
    const double from = t0 + 3.3, to = t0 + 5.9;
    EXPECT_GE(Rms(from, to), kBed + 3.0) << "the engine joins the bed";
    EXPECT_GT(ChannelRms(0, from, to), ChannelRms(1, from, to)) << "the tank stands to the left";
}

// The level's music while standing: the script's first music event (six seconds in) starts segment
// A, which lifts the background by 6 dB or more and then holds; the second (eleven seconds in)
// moves to the quieter segment B where a segment of A ends, at most two segments later.
TEST_F(SoundsOfTheFirstLevel, TheMusicStartsWithTheFirstEventAndChangesOnASegmentBoundary) {
    mainroad_test::ProgramRun run = RunAndRead("listen.input", kListenFrames, "music.wav");
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    ASSERT_GT(m_wav.rate, 0);
    const double t0 = FirstSound(At(0));
    ASSERT_GE(t0, 0.0);
    ASSERT_GT(Seconds(), t0 + 15.0) << "the file reaches past the second event";
    constexpr double kSegment = 2.0, kWindow = 0.05;
    const double background = Rms(t0 + 3.3, t0 + 5.9); // the bed and the tank
    double tA = -1.0;
    for (double t = t0 + 6.0; t + kWindow <= t0 + 8.0 && tA < 0.0; t += 0.01)
        if (Rms(t, t + kWindow) >= background + 6.0) tA = t;
    ASSERT_GE(tA, 0.0) << "no music within two seconds of the first event; background " << background;
    EXPECT_LT(tA - (t0 + 6.0), 0.5) << "the music starts with the event";
    const double held = Rms(tA + 0.1, tA + kSegment);
    for (double t = tA + 0.1; t + 0.5 <= t0 + 11.0; t += 0.5)
        EXPECT_NEAR(Rms(t, t + 0.5), held, 2.0) << "A holds, at " << t - t0 << " s";

    const double event = t0 + 11.0;
    double fall = -1.0;
    for (double t = event; t + kWindow <= event + 3 * kSegment && fall < 0.0; t += 0.01)
        if (Rms(t, t + kWindow) <= held - 3.0) fall = t;
    ASSERT_GE(fall, 0.0) << "no fall after the second event";
    const double k = std::round((fall - tA) / kSegment);
    EXPECT_NEAR(fall, tA + kSegment * k, 0.06) << "the fall starts where a segment of A ends";
    EXPECT_LE(tA + kSegment * k, event + 2 * kSegment) << "at most two segments after the event";
}

// A card save at save point 2 (docs/examples/save-point.input): the save pauses the music twice
// (the music, then all sound) and every sound once. Once the level runs again the music goes on
// where it stood (segment A, then the level's timer brings in B) and the room's bed and the tank are
// heard as before the save; a lost pitch leaves the streams standing still instead.
TEST_F(SoundsOfTheFirstLevel, TheMusicAndTheBedPlayOnAfterACardSave) {
    mainroad_test::ProgramRun run = RunAndRead("save-point.input", 3000, "save.wav");
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("card: save of \"CD\": result 0"), std::string::npos) << run.output;
    FindLevelStart(run);
    mainroad_test::WaitCame profile;
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output, "screen SaveProfile.fng", &profile)) << run.output;
    ASSERT_GT(m_wav.rate, 0);
    auto seconds = [](long long retrace) { return double(retrace) / kRetraceRate; };
    // The script ends 920 frames after the profile screen came; the level runs again about 310
    // frames after it.
    const double back = seconds(profile.retrace + 330), end = seconds(profile.retrace + 915);
    ASSERT_GT(Seconds(), end) << "the file reaches the script's end";
    using mainroad_test::WavToneDb;
    constexpr double kTone = -50.0; // A about -39 dBFS, B 6 dB quieter
    const double aHz = tools::music::kSegmentAHz, bHz = tools::music::kSegmentBHz;
    EXPECT_GT(WavToneDb(m_wav, At(400), At(590), aHz), kTone) << "A before the save";
    EXPECT_GT(WavToneDb(m_wav, back, back + 2.0, aHz), kTone) << "A goes on after the save";
    EXPECT_GT(WavToneDb(m_wav, end - 3.0, end, bHz), kTone) << "then B";
    // The background is what is left of the level once the music's tone is taken out of it.
    auto residual = [&](double from, double to, double hz) {
        const double all = std::pow(10.0, Rms(from, to) / 10.0);
        const double tone = std::pow(10.0, WavToneDb(m_wav, from, to, hz) / 10.0);
        return 10.0 * std::log10(std::max(all - tone, 1e-20));
    };
    const double before = Rms(At(250), At(340)); // the bed and the tank, before the music
    EXPECT_NEAR(residual(end - 3.0, end, bHz), before, 3.0) << "the bed and the tank after the save";
}

} // namespace
} // namespace sounds_test
