// Level 1_1 is heard: the program played from power-on with docs/examples/sounds.input on the
// virtual clock writes its audio to a WAV file. Retrace n (from power-on) falls at n / 59.94 s of
// the file (the restart into the level appends to it). Silence in the front end and during the
// load; the level's intro film with its tone; silence again until the level script's spoken line
// three seconds into the level, then silence while the player stands; footsteps on the concrete
// floor while the stick is held, one closing step when it is let go; the rifle's shots while R is
// held; the hint's typewriter when the D-pad is tapped. The log names each sound.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/support/level_script.h"
#include "tests/support/test_paths.h"

#include "source/system/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

constexpr int kSoundFrames = 1050 + shooter_test::kLevelOneFilmRetraces;
constexpr int kSoundLimitSeconds = 240;
constexpr double kRetraceRate = 59.94;
// Frames of sounds.input in the level: stick pushed and let go, R held and let go, the D-pad tapped.
constexpr int kPush = 424, kRelease = 724, kTriggerOn = 784, kTriggerOff = 844, kTap = 904;
// The level script plays its spoken line 180 ticks into the level.
constexpr int kSpokenLine = 180;
// The player's rifle fires every 6 ticks while R is held: 10 to 12 shots in its 60 retraces.
constexpr int kRifleFireInterval = 6;

// The left and right samples of a 16-bit PCM WAV file, interleaved; empty when it is not one.
struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
};

Wav ReadWav(const std::string& path) {
    Wav w;
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32at = [&](size_t at) { return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24; };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return w;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + long(at), b.begin() + long(at) + 4);
        const size_t size = u32at(at + 4);
        const size_t body = at + 8;
        if (body + size > b.size()) break;
        if (id == "fmt " && size >= 16) {
            w.channels = b[body + 2] | b[body + 3] << 8;
            w.rate = int(u32at(body + 4));
        } else if (id == "data") {
            for (size_t i = body; i + 1 < body + size; i += 2)
                w.samples.push_back(short(b[i] | b[i + 1] << 8));
        }
        at = body + size + (size & 1);
    }
    return w;
}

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

    Wav m_wav;
};

TEST_F(SoundsOfTheFirstLevel, FootstepsShotsAndTheHintAreHeardAndNothingElse) {
    const std::string program = std::string(shooter_test::BinaryDir()) + "/shooter";
    const std::string disc = std::string(shooter_test::BinaryDir()) + "/disc";
    const std::string input = std::string(shooter_test::SourceDir()) + "/docs/examples/sounds.input";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0) << program << " is not built";
    const std::string wav = m_dir + "/sounds.wav";
    mainroad_test::ProgramRun run = mainroad_test::RunProgram(
        program,
        {"--disc", disc, "--headless", "--clock", "virtual", "--input", input, "--frames",
         std::to_string(kSoundFrames), "--audio", "wav:" + wav, "--cards", m_dir + "/cards", "--log"},
        kSoundLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    FindLevelStart(run);
    m_wav = ReadWav(wav);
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
    EXPECT_EQ(mainroad_test::CountLines(run.output, typewriter), 1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, spoken), 1);
    const int shots = mainroad_test::CountLines(run.output, "sound: WpnFire_M1_Garand handle");
    const int heldTicks = kTriggerOff - kTriggerOn;
    EXPECT_GE(shots, heldTicks / kRifleFireInterval) << "one shot sound per shot";
    // The game's frames last one to four ticks, so the last frame that sees R held may end up to
    // four ticks after its release: one shot more.
    EXPECT_LE(shots, heldTicks / kRifleFireInterval + 2);
    EXPECT_LT(run.output.find("main: level 1_1 running"), run.output.find(spoken)) << "nothing before";

    // The file: silence up to the intro film, its two seconds of tone, silence up to the spoken line
    // and after it up to the push, sound in every half second while walking and while R is held,
    // silence after the closing step, after R and after the typewriter.
    const size_t filmEndAt = run.output.find("input: the game reports movie-end");
    ASSERT_NE(filmEndAt, std::string::npos) << run.output;
    long long filmEndRetrace = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str() + run.output.find(" after retrace ", filmEndAt), " after retrace %lld",
                          &filmEndRetrace),
              1);
    const double filmEnd = double(filmEndRetrace) / kRetraceRate;
    EXPECT_LT(Peak(0.0, filmEnd - 2.2), -80.0) << "front end and load";
    EXPECT_GT(Rms(filmEnd - 1.9, filmEnd - 0.2), -40.0) << "the intro film's tone";
    const double line = FirstSound(filmEnd);
    EXPECT_NEAR(line, At(kSpokenLine), 0.25) << "silent after the film, the line three seconds in";
    EXPECT_GT(Rms(line, line + 0.1), -40.0) << "the spoken line";
    EXPECT_LT(Peak(line + 0.5, At(kPush) - 0.1), -80.0) << "standing";
    for (double t = At(kPush) + 0.1; t + 0.5 <= At(kRelease) - 0.1; t += 0.5)
        EXPECT_GT(Rms(t, t + 0.5), -40.0) << "walking, at " << t << " s";
    EXPECT_LT(Peak(At(kRelease) + 0.3, At(kTriggerOn) - 0.1), -80.0) << "after the closing step";
    for (double t = At(kTriggerOn) + 0.1; t + 0.5 <= At(kTriggerOff) - 0.1; t += 0.5)
        EXPECT_GT(Rms(t, t + 0.5), -40.0) << "shooting, at " << t << " s";
    EXPECT_LT(Peak(At(kTriggerOff) + 0.3, At(kTap) - 0.1), -80.0) << "after R";
    EXPECT_GT(Rms(At(kTap), At(kTap) + 0.2), -40.0) << "the typewriter";
    EXPECT_LT(Peak(At(kTap) + 0.5, 1e9), -80.0) << "after the tap";
}

} // namespace
