// The ADPCM encoder: decoding gives its reconstruction exactly, the reconstruction is close to the
// input, and the loop context continues a loop as the first pass played.
#include "tests/audio_device/audio_device_test.h"
#include "tools/adpcm/adpcm_encoder.h"

#include <cmath>
#include <cstring>
#include <random>

namespace {

using audio_test::AudioTest;

// Encodes generated signals and plays the result back in two ways: through dsp_adpcm::decode and,
// for loops, through an AX voice. The encoder's own reconstruction is the exact reference for
// both, while snr_db only judges how near it comes to the input. Amplitudes passed to sine must
// stay within 32767 to fit a sample.
std::vector<s16> sine(u32 count, f64 hz, f64 amplitude) {
    std::vector<s16> v(count);
    for (u32 i = 0; i < count; ++i)
        v[i] = s16(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 32000.0)));
    return v;
}

f64 snr_db(const std::vector<s16>& x, const std::vector<s16>& y) {
    f64 signal = 0, noise = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        signal += f64(x[i]) * x[i];
        noise += (f64(x[i]) - y[i]) * (f64(x[i]) - y[i]);
    }
    // The floor of 1.0 avoids dividing by zero on an exact match. A silent x would still give
    // minus infinity, so silence is compared directly instead.
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(Adpcm, DecodingGivesTheEncodersReconstructionAndItIsClose) {
    std::mt19937 rng(7);
    std::vector<s16> noisy = sine(5000, 440, 9000);
    for (s16& s : noisy)
        s = s16(s + int(rng() % 2001) - 1000);
    struct Case {
        const char* name;
        std::vector<s16> samples;
        // Zero means that no ratio is measured for the case.
        f64 minSnr;
    } cases[] = {
        {"440 Hz", sine(32000, 440, 16000), 30},
        {"3 kHz", sine(6000, 3000, 20000), 20},
        {"full scale", sine(3000, 100, 32767), 30},
        {"noisy", noisy, 15},
        {"one sample", {1234}, 0},
        {"silence", std::vector<s16>(29, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::adpcm::Encoded e = tools::adpcm::encode(c.samples);
        ASSERT_EQ(e.data.size(), dsp_adpcm::bytes_for(u32(c.samples.size())));
        ASSERT_EQ(e.decoded.size(), c.samples.size());
        s16 coefs[16];
        // The coefficients go through their stored block and back, so the decode below uses what a
        // reader of that block would get.
        std::vector<u8> block = e.coef_block();
        dsp_adpcm::read_coefs(block.data(), coefs);
        EXPECT_EQ(memcmp(coefs, tools::adpcm::default_coefs(), sizeof coefs), 0);
        dsp_adpcm::State state;
        std::vector<s16> out(c.samples.size());
        ASSERT_EQ(dsp_adpcm::decode(e.data.data(), e.data.size(), coefs, state, out.data(), out.size()), out.size());
        EXPECT_EQ(out, e.decoded);
        if (c.minSnr > 0) {
            EXPECT_GT(snr_db(c.samples, out), c.minSnr);
        } else if (c.samples.size() > 1) {
            EXPECT_EQ(out, c.samples);
        }
    }
}

TEST(Adpcm, DecodeStopsAtTheBytesItIsGiven) {
    tools::adpcm::Encoded e = tools::adpcm::encode(sine(100, 440, 1000));
    dsp_adpcm::State state;
    std::vector<s16> out(100);
    // A frame is 8 bytes for 14 samples, so the last 4 bytes, half a frame, yield nothing.
    EXPECT_EQ(dsp_adpcm::decode(e.data.data(), 20, e.coefs, state, out.data(), out.size()), 28u)
        << "two whole frames in 20 bytes";
}

class AdpcmLoop : public AudioTest {};

TEST_F(AdpcmLoop, TheLoopContextContinuesTheLoopAsTheFirstPassPlayed) {
    // Frames hold 14 samples, so 13, 14 and 15 straddle a frame boundary; 399 loops on a single
    // sample.
    for (long loopStart : {0L, 1L, 13L, 14L, 15L, 200L, 399L}) {
        SCOPED_TRACE(loopStart);
        // Sets the device up afresh for each loop start, beyond the one call the test framework
        // makes.
        SetUp();
        AXInit();
        std::vector<s16> input = sine(400, 523, 12000);
        tools::adpcm::Encoded e = tools::adpcm::encode(input, loopStart);
        if (loopStart == 0) {
            EXPECT_EQ(e.loop.y1, 0);
        } else if (loopStart >= 2) {
            EXPECT_EQ(e.loop.y1, e.decoded[size_t(loopStart) - 1]);
            EXPECT_EQ(e.loop.y2, e.decoded[size_t(loopStart) - 2]);
        }
        const u32 base = 0x40000;
        audio_test::write_bytes(base, e.data);
        AXVoiceAdpcm adpcm{};
        memcpy(adpcm.coefs, e.coefs, sizeof adpcm.coefs);
        // Playback starts two nibbles in, past the first frame's header, so the voice must be
        // given that header's value.
        adpcm.predScale = e.initialPredScale;
        AXVoiceAdpcmLoop loop{e.loop.predScale, e.loop.y1, e.loop.y2};
        audio_test::Mix mix;
        // Full volume on the left only, so that the output can equal the decoded samples exactly.
        mix.volume[AX_BUS_MAIN_L] = 0x8000;
        mix.ctrl = AX_MIX_MAIN_L;
        ASSERT_NE(audio_test::start_voice(AX_FORMAT_ADPCM, base * 2 + 2, base * 2 + dsp_adpcm::nibble_of_sample(399),
                                          true, base * 2 + dsp_adpcm::nibble_of_sample(u32(loopStart)), 1.0f, mix,
                                          &adpcm, &loop),
                  nullptr);
        std::vector<s16> out = render(8); // 1280 samples: three passes and more
        for (size_t i = 0; i < 1280; ++i) {
            // After the first 400 samples the position wraps within the loop: with a start of 200,
            // output sample 650 is 200 + 250 % 200 = 250.
            size_t at = i < 400 ? i : size_t(loopStart) + (i - 400) % (400 - size_t(loopStart));
            ASSERT_EQ(out[2 * i], e.decoded[at]) << "output sample " << i;
        }
    }
}

} // namespace
