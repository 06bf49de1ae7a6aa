// The time stretcher: the ratio's limits, the identity, lengthening and shortening against a
// reference written from the splice equations, a stream short of data, the end of the source, and
// the table check.

#include "mixer_fixture.h"

#include "lib/audio/timestretch.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/stretch/stretch_writer.h"

#include <cmath>

namespace {

// Feeds known samples from a memory source through a stretcher and compares what comes out with
// values computed from the splice formulas. chain() links source and stretcher and has to succeed
// before run() or a direct pull; the ratio may be changed between the two. The fixture's members
// hold the input, the table and both filter states, so one chain exists at a time. Segments are
// 200 frames and a zero lag gives a splice distance of half that, 100, which is where the expected
// lengths of 300 come from.
class AudioTimeStretch : public AudioMixerTest {
protected:
    // A stretcher over a source reading `input` (its frames as floats), with `table`.
    TIMESTRETCHSTATE* chain(const std::vector<float>& input, const std::vector<u8>& table) {
        // Callers pass temporaries, so input and table are first copied into members; the pointers
        // handed to the filters below then stay valid for every later pull.
        m_input = input;
        m_table = table;
        SFILTER_createSOURCE(&m_source);
        SFILTER_initSOURCE(&m_source, m_input.data(), int(m_input.size()));
        m_source.key = 240;
        m_head = nullptr;
        SFILTER_add(&m_head, &m_source);
        // A refused table gives null before the stretcher joins the chain, so a caller has to
        // check the result before pulling.
        if (SFILTER_timestretchinit(&m_stretch, m_table.data(), int(m_table.size()), -1) != 0) return nullptr;
        m_stretch.key = 200;
        SFILTER_add(&m_head, &m_stretch);
        return &m_stretch;
    }
    // Pulls whole steps until total is reached, then cuts the surplus: 3000 frames in steps of 160
    // take 19 pulls, 3040 frames, of which 40 are dropped. The result is shorter than total when
    // the stretcher stops early.
    std::vector<float> run(int total, int step) {
        std::vector<float> out;
        while (int(out.size()) < total) {
            int r = 0;
            const std::vector<float> part = pull(&m_stretch, step, &r);
            // Both 0 (nothing now) and -1 (ended) stop the loop; otherwise the output of such a
            // pull would count as sound.
            if (r <= 0) break;
            out.insert(out.end(), part.begin(), part.end());
        }
        out.resize(size_t(std::min<int>(total, int(out.size()))));
        return out;
    }
    // The floats keep the 16-bit scale, so a tolerance of 1.0 in the tests means one 16-bit step.
    static std::vector<float> noise(int n, u32 seed) {
        const std::vector<s16> v = tools::pcm::noise(u32(n), seed, 0.6);
        return std::vector<float>(v.begin(), v.end());
    }
    // One lag per whole segment plus one for a partial last one: 450 frames in segments of 200
    // give 2 + 1 = 3 entries.
    static std::vector<u8> table(int length, u32 frames, u8 lag = 0) {
        tools::stretch::Table t;
        t.halfLength = length / 2;
        t.frames = frames;
        t.lags.assign(frames / u32(length) + 1, lag);
        return tools::stretch::bytes(t);
    }

    std::vector<float> m_input;
    std::vector<u8> m_table;
    SRCSTATE m_source{};
    TIMESTRETCHSTATE m_stretch{};
    SFILTERHEADER* m_head = nullptr;
};

TEST_F(AudioTimeStretch, TheRatioIsKeptBetweenHalfAndDouble) {
    // Each row is the ratio given and the ratio kept, with 4096 as 1.0: 1024 (0.25) is raised to
    // 0.5, 12288 (3.0) lowered to 2.0, and 0 also ends at 0.5.
    const int rows[][2] = {{1024, 2048}, {12288, 8192}, {4096, 4096}, {6144, 6144}, {0, 2048}};
    TIMESTRETCHSTATE s{};
    for (const auto& r : rows) {
        SFILTER_timestretchsetratio(&s, r[0]);
        EXPECT_FLOAT_EQ(s.ratio, r[1] / 4096.0f) << r[0];
    }
}

TEST_F(AudioTimeStretch, RatioOnePassesEverySegmentUnchanged) {
    const std::vector<float> in = noise(2000, 4);
    const std::vector<s16> asShorts(in.begin(), in.end());
    // No ratio is set afterwards, so this also checks that a stretcher starts at one.
    ASSERT_NE(chain(in, tools::stretch::bytes(tools::stretch::analyse(asShorts, 200))), nullptr);
    std::vector<float> out;
    int r = 0;
    // After a first pull of 164, pulls of 160 never begin on a multiple of 200, so segments are
    // split across calls.
    out = pull(&m_stretch, 164, &r);
    while (r > 0) {
        const std::vector<float> part = pull(&m_stretch, 160, &r);
        if (r > 0) out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_EQ(r, -1) << "the table's frames used up, the voice ends";
    ASSERT_GE(out.size(), in.size());
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 2000), in);
    EXPECT_EQ(m_stretch.error, 0.0f);
}

TEST_F(AudioTimeStretch, OneAndAHalfLengthensEverySegmentByHalfItsLength) {
    const int L = 200, k = 100;
    const std::vector<float> in = noise(4000, 9);
    ASSERT_NE(chain(in, table(L, 4000)), nullptr);
    SFILTER_timestretchsetratio(&m_stretch, 6144);
    const std::vector<float> out = run(3000, 160);
    ASSERT_EQ(out.size(), 3000u);
    // Each 200 input frames give 300: the first k as they are, then the crossfade from the signal
    // one lag ahead back to the signal itself.
    for (int seg = 0; seg < 10; seg++) {
        // At j = 100 the weight y is 1 and x[100] follows x[99] smoothly. At j = 299 it is 0.005,
        // nearly all x[199], so the next segment can go on with x[200].
        const float* x = in.data() + seg * L;
        for (int j = 0; j < L + k; j++) {
            double expected;
            if (j < k) {
                expected = x[j];
            } else {
                const double y = 1.0 - double(j - k) / L;
                expected = y * x[j] + (1.0 - y) * x[j - k];
            }
            ASSERT_NEAR(out[size_t(seg * (L + k) + j)], expected, 1.0) << seg << " " << j;
        }
    }
    EXPECT_EQ(m_stretch.error, 0.0f);
    // run() pulled 3040 frames, 40 past the ten outputs of 300, so an eleventh segment has already
    // been taken: 4000 - 2000 - 200 = 1800.
    EXPECT_EQ(m_stretch.sourceleft, 4000 - 10 * L - L) << "ten segments, and the next one held";
}

TEST_F(AudioTimeStretch, HalfSplicesOnTiesAndShortensByTheLag) {
    const u8 lags[2] = {0, 0};
    s32 cursor = 0;
    float error = 0.0f;
    // Pass error |0 + 200 - 100| = 100, splice error |0 + 300 - 200| = 100: a tie splices.
    EXPECT_EQ(determineaction(200, lags, 2, &cursor, &error, 0.5f), -100);
    // A shortening splice uses up two segments, 400 frames, and the 100 frames it is too long are
    // carried into the next decision.
    EXPECT_EQ(cursor, 2);
    EXPECT_EQ(error, 100.0f);

    const std::vector<float> in = noise(4000, 2);
    ASSERT_NE(chain(in, table(200, 4000)), nullptr);
    SFILTER_timestretchsetratio(&m_stretch, 2048);
    // The second decision starts with that 100 carried over: |100 + 200 - 100| and |100 + 300 -
    // 200| are both 200, a tie again, so both outputs are spliced.
    const std::vector<float> out = run(600, 100);
    // 400 in, 300 out: the crossfade towards the signal one lag ahead, then the rest after it.
    for (int seg = 0; seg < 2; seg++) {
        const float* x = in.data() + seg * 400;
        for (int j = 0; j < 300; j++) {
            const double y = double(j) / 200;
            const double expected = j < 200 ? y * x[j + 100] + (1.0 - y) * x[j] : x[j + 100];
            ASSERT_NEAR(out[size_t(seg * 300 + j)], expected, 1.0) << seg << " " << j;
        }
    }
}

TEST_F(AudioTimeStretch, NearTheEndSegmentsPassAndTheLastFramesGoStraightThrough) {
    const std::vector<float> in = noise(450, 5);
    ASSERT_NE(chain(in, table(200, 450)), nullptr);
    SFILTER_timestretchsetratio(&m_stretch, 6144);
    int r = 0;
    std::vector<float> out = pull(&m_stretch, 160, &r);
    // 450 frames: one decision (a lengthening splice at 1.5) while 400 remain...
    EXPECT_EQ(m_stretch.cursor, 1);
    for (int i = 0; i < 3; i++) {
        const std::vector<float> part = pull(&m_stretch, 160, &r);
        out.insert(out.end(), part.begin(), part.end());
    }
    // ...then 250 left: passed without deciding, and the last 50 copied; the rest is silence.
    EXPECT_EQ(m_stretch.cursor, 1);
    EXPECT_EQ(m_stretch.sourceleft, 0);
    // The lengthened first segment fills frames 0-299, so the source goes on from frame 200 at
    // output 300. The 200 passed and 50 copied frames end at 550, and the four pulls make 640,
    // leaving 90 of silence.
    for (int j = 0; j < 250; j++)
        ASSERT_EQ(out[size_t(300 + j)], in[size_t(200 + j)]) << j;
    for (size_t j = 550; j < out.size(); j++)
        ASSERT_EQ(out[j], 0.0f) << j;
    pull(&m_stretch, 160, &r);
    EXPECT_EQ(r, -1);
}

TEST_F(AudioTimeStretch, APacketVoiceShortOfDataProducesNothingThatSlice) {
    const std::vector<u8> stretch = table(200, 100000);
    const int p = player(8);
    const int h = startSoftware(p, 7, 1, 3, const_cast<u8*>(stretch.data()), int(stretch.size()));
    ASSERT_GE(h, 0);
    auto* s = static_cast<TIMESTRETCHSTATE*>(sndmix.voices[softwareVoice(h)].stretcher);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pktchan, p);
    const std::vector<u8> data = tools::pcm::big_endian(tools::pcm::sine(150, 440, 32000));
    const SNDPACKET k = packet(data, 150);
    SNDPKTPLAY_submit(p, &k);
    int r = -2;
    pull(s, 160, &r);
    // The 150 frames have to stay queued. Had the failed pull used them up, the second packet
    // would again leave only 150, and the next pull would also give 0.
    EXPECT_EQ(r, 0) << "a segment of 200 needed, 150 queued";
    SNDPKTPLAY_submit(p, &k);
    pull(s, 160, &r);
    EXPECT_EQ(r, 160);
    SNDPKTPLAY_stop(p);
}

TEST_F(AudioTimeStretch, ARefusedTableLeavesTheVoiceUnstretched) {
    const std::vector<u8> pcm = tools::pcm::big_endian(tools::pcm::sine(1000, 440, 32000));
    for (const tools::stretch::Hostile& t : tools::stretch::hostile_tables()) {
        TIMESTRETCHSTATE s{};
        const bool good = t.name == "good";
        EXPECT_EQ(SFILTER_timestretchinit(&s, t.bytes.data(), int(t.bytes.size()), -1), good ? 0 : -1)
            << t.name;
        // The same table through the mixer: a refusal there does not fail the start, the voice
        // just plays without a stretcher.
        ASSERT_EQ(MIX_playinit(0, 7, 1, const_cast<u8*>(pcm.data()), nullptr, const_cast<u8*>(t.bytes.data()),
                               1, 1000, -1, -1, int(pcm.size()), 0, 3, 0, int(t.bytes.size())),
                  0)
            << t.name;
        EXPECT_EQ(sndmix.voices[0].stretcher != nullptr, good) << t.name;
        MIX_stop(0);
    }
}

} // namespace
