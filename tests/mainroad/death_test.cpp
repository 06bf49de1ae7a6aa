// The player's death in `shooter`: docs/examples/die.input played from power-on. The player steps
// into level 1_1's ambush and stands without firing until the soldiers' rounds use up his health;
// his script starts the death sequence (the screen fades to black over three seconds while the sound
// ramps down to silence), and at its end loses the level, which the level flow starts again: the
// level fades in from black with its sound back. The script ends itself once the level has begun
// again. The log tells the death and the lost level, each once, with the level's name.
#include "tests/mainroad/dumped_run.h"
#include "tests/mainroad/run_program.h"
#include "tests/mainroad/wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kDieFrames = 6000; // more than the script needs: it ends itself
constexpr int kDieLimitSeconds = 300;
constexpr double kDieRetraceRate = 60000.0 / 1001.0;

class Death : public mainroad_test::DumpedRunTest {
protected:
    static double Mean(const std::vector<u8>& rgb) {
        if (rgb.empty()) return -1.0;
        double sum = 0.0;
        for (u8 v : rgb) sum += v;
        return sum / double(rgb.size());
    }
    // RMS in dBFS of the retraces [from, to) (-200 for silence or nothing).
    static double Rms(const mainroad_test::Wav& wav, long long from, long long to) {
        const size_t channels = size_t(std::max(wav.channels, 1));
        const size_t frames = wav.samples.size() / channels;
        const size_t a = std::min(frames, size_t(std::max(0.0, double(from) / kDieRetraceRate) * wav.rate));
        const size_t z = std::min(frames, size_t(std::max(0.0, double(to) / kDieRetraceRate) * wav.rate));
        double sum = 0;
        for (size_t i = a * channels; i < z * channels; ++i) sum += double(wav.samples[i]) * wav.samples[i];
        const double rms = z > a ? std::sqrt(sum / double((z - a) * channels)) / 32768.0 : 0.0;
        return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
    }
};

TEST_F(Death, APlayerKilledInLevelOneLosesItAndStartsItAgain) {
    const mainroad_test::ProgramRun run =
        PlayExample("die.input", kDieFrames, m_dir + "/cards",
                    {"--dump-frames", m_dir + "/frames", "--audio", "wav:" + m_dir + "/sound.wav"}, kDieLimitSeconds);
    ASSERT_FALSE(run.timedOut) << run.output;
    ASSERT_EQ(run.status, 0) << "the script ends the run itself\n" << run.output;
    std::string missing;
    ASSERT_TRUE(mainroad_test::LinesInOrder(run.output,
                                            {"main: level 1_1 running", "player 0: death sequence in level 1_1",
                                             "main: level 1_1 lost", "main: level 1_1 running"},
                                            &missing))
        << missing << "\n" << run.output;
    EXPECT_EQ(mainroad_test::CountLines(run.output, "death sequence"), 1);
    EXPECT_EQ(mainroad_test::CountLines(run.output, "main: level 1_1 lost"), 1);
    FindLevelStart(run);
    mainroad_test::WaitCame again;
    const size_t lost = run.output.find("main: level 1_1 lost");
    ASSERT_TRUE(mainroad_test::FindWaitCame(run.output.substr(lost), "level 1_1", &again)) << run.output;
    const int restart = int(again.frame - m_levelStart.frame);
    ASSERT_GT(restart, 600);

    // The frames: lit while he stands; then darkening (not cut) to black, black until the level
    // starts again, and lit again once its fade-in is over.
    std::vector<double> mean;
    for (int n = 0; n < restart + 85; ++n) mean.push_back(Mean(LevelFrame(n)));
    ASSERT_GT(mean[400], 20.0) << "the level is lit";
    int black = -1;
    for (int n = 400; n < restart && black < 0; ++n)
        if (mean[n] < 2.0) black = n;
    ASSERT_GT(black, 400) << "the screen never went black";
    EXPECT_GT(mean[black - 45], 2.0) << "darkening, not cut to black";
    EXPECT_LT(mean[black - 45], mean[black - 180] * 0.8) << "darker than before the death";
    for (int n = black; n < restart; ++n) EXPECT_LT(mean[n], 2.0) << "black until the restart, level frame " << n;
    EXPECT_GE(restart - black, 10) << "the level is lost at the end of the fade";
    EXPECT_GT(mean[restart + 80], 20.0) << "the level's start, lit again";

    // The sound: the fight before the death, quieter as the screen goes dark, silence at the end of
    // the ramp, sound again once the level has begun again.
    const mainroad_test::Wav wav = mainroad_test::ReadWav(m_dir + "/sound.wav");
    ASSERT_GT(wav.rate, 0);
    const long long level = m_levelStart.retrace, restartRetrace = again.retrace;
    const double fight = Rms(wav, level + black - 300, level + black - 240);
    EXPECT_GT(fight, -40.0) << "the fight before the death";
    EXPECT_LT(Rms(wav, level + black + 30, level + black + 60), fight - 10.0) << "ramping down";
    EXPECT_LT(Rms(wav, restartRetrace - 10, restartRetrace), -70.0) << "silent at the end of the ramp";
    EXPECT_GT(Rms(wav, restartRetrace + 20, restartRetrace + 80), -60.0) << "the sound is back";
}

} // namespace
