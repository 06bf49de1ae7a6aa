// The Qz-XA block decoder: block arithmetic, the run interface, damaged runs and the encoder's
// round trip.

#include "audio_fixture.h"
#include "lib/audio/sndxa.h"
#include "tools/xa/xa_encoder.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace xa_decoder_test {

// An output buffer with the two floats of room the decoder writes the history into.
struct XaOutput {
    explicit XaOutput(size_t n) : floats(n + 2, -12345.0f) {}
    float* at() { return floats.data() + 2; }
    std::vector<float> samples(size_t n) const { return std::vector<float>(floats.begin() + 2, floats.begin() + 2 + n); }
    std::vector<float> floats;
};

std::vector<float> decodeAll(Snd::CQzXABLKDecf& d, const std::vector<u8>& run, int samples) {
    EXPECT_EQ(d.Feed(const_cast<u8*>(run.data()), int(run.size()), samples), 0);
    XaOutput out(samples);
    float* p = out.at();
    EXPECT_EQ(d.Decode(&p, samples), samples);
    return out.samples(samples);
}

int (&repeatValues(std::initializer_list<int> pattern, int (&values)[28]))[28] {
    for (int i = 0; i < 28; i++)
        values[i] = pattern.begin()[i % pattern.size()];
    return values;
}

TEST(AudioXa, NibblesAtShift12AreTheIntegers) {
    int values[28];
    const std::vector<u8> block = tools::xa::compressed_block(0, 12, repeatValues({1, -1, 7, -8}, values));
    EXPECT_EQ(block[1], 0x1f);
    EXPECT_EQ(block[2], 0x78);
    Snd::CQzXABLKDecf d;
    const std::vector<float> got = decodeAll(d, block, 28);
    for (int i = 0; i < 28; i++)
        EXPECT_EQ(got[i], float(values[i])) << i;
}

TEST(AudioXa, ShiftsAbove12KeepOnlyThePrediction) {
    for (int shift : {13, 14, 15}) {
        int values[28];
        const std::vector<u8> block = tools::xa::compressed_block(1, shift, repeatValues({7, -8, 3}, values));
        Snd::CQzXABLKDecf d;
        const Snd::XAFSTATE start = {1000.0f, 0.0f};
        d.SetState(&start);
        const std::vector<float> got = decodeAll(d, block, 28);
        float y = 1000.0f;
        for (int i = 0; i < 28; i++) {
            y = 0.0f + 0.9375f * y + 0.0f * 0.0f; // filter 1: c1 = 60/64, c2 = 0
            EXPECT_EQ(got[i], y) << shift << " at " << i;
        }
    }
}

TEST(AudioXa, CompressedBlockPredictsFromTheRawSamplesBeforeIt) {
    s16 raw[28];
    for (int i = 0; i < 28; i++)
        raw[i] = s16(300 * i - 4000);
    // A history field unlike the samples: within a run the next block reads the samples themselves.
    std::vector<u8> run = tools::xa::raw_block(-7, 9, raw);
    int zeros[28] = {};
    const std::vector<u8> block = tools::xa::compressed_block(2, 12, zeros);
    run.insert(run.end(), block.begin(), block.end());

    Snd::CQzXABLKDecf d;
    const std::vector<float> got = decodeAll(d, run, 56);
    float y1 = raw[27], y2 = raw[26];
    for (int i = 0; i < 28; i++) {
        EXPECT_EQ(got[i], float(raw[i]));
        const float y = 0.0f + 1.796875f * y1 + -0.8125f * y2;
        EXPECT_EQ(got[28 + i], y) << i;
        y2 = y1;
        y1 = y;
    }
    Snd::XAFSTATE state;
    d.GetState(&state);
    EXPECT_EQ(state.history1, got[55]);
    EXPECT_EQ(state.history2, got[54]);
}

TEST(AudioXa, PartialBlockIsKeptBetweenCalls) {
    std::vector<s16> tone(28);
    for (int i = 0; i < 28; i++)
        tone[i] = s16(8000 * std::sin(i * 0.3));
    const tools::xa::Encoded e = tools::xa::encode(tone);
    std::vector<u8> run = e.data;
    Snd::CQzXABLKDecf d;
    ASSERT_EQ(d.Feed(run.data(), int(run.size()), 28), 0);
    XaOutput out(28);
    float* p = out.at();
    ASSERT_EQ(d.Decode(&p, 10), 10); // the whole block is decoded, 18 kept
    p += 10;
    std::memset(run.data(), 0x3c, run.size()); // the second call must not read the input again
    ASSERT_EQ(d.Decode(&p, 18), 18);
    EXPECT_EQ(out.samples(28), e.decoded);
    p += 18;
    EXPECT_EQ(d.Decode(&p, 5), 0);
}

TEST(AudioXa, FeedRefusesNullDataAndAnUnfinishedRun) {
    int zeros[28] = {};
    std::vector<u8> block = tools::xa::compressed_block(0, 0, zeros);
    Snd::CQzXABLKDecf d;
    EXPECT_EQ(d.Feed(nullptr, 15, 28), -1);
    EXPECT_EQ(d.Feed(block.data(), 15, 28), 0);
    EXPECT_EQ(d.Feed(block.data(), 15, 28), -1); // 28 samples still to deliver
    XaOutput out(28);
    float* p = out.at();
    EXPECT_EQ(d.Decode(&p, 27), 27);
    EXPECT_EQ(d.Feed(block.data(), 15, 28), -1); // one left
    EXPECT_EQ(d.Decode(&p, 1), 1);
    EXPECT_EQ(d.Feed(block.data(), 15, 28), 0);
}

TEST(AudioXa, HistoryIsWrittenInFrontOfTheOutput) {
    int zeros[28] = {};
    std::vector<u8> block = tools::xa::compressed_block(0, 0, zeros);
    Snd::CQzXABLKDecf d;
    const Snd::XAFSTATE start = {11.0f, 22.0f};
    d.SetState(&start);
    d.Feed(block.data(), 15, 28);
    XaOutput out(28);
    float* p = out.at();
    d.Decode(&p, 28);
    EXPECT_EQ(out.floats[0], 22.0f); // history 2
    EXPECT_EQ(out.floats[1], 11.0f); // history 1
}

// Damage: a block naming filter 4-15 decodes as 28 zeros with the history cleared; a run whose
// bytes end early decodes as zeros past them and reads nothing beyond.
TEST(AudioXa, DamagedRunsDecodeAsSilence) {
    s16 raw[28];
    for (int i = 0; i < 28; i++)
        raw[i] = s16(1000 + i);
    int values[28];
    repeatValues({3, -2, 5}, values);
    const std::vector<u8> rawBlock = tools::xa::raw_block(raw[27], raw[26], raw);
    const std::vector<u8> bad = tools::xa::compressed_block(9, 4, values);
    const std::vector<u8> good = tools::xa::compressed_block(1, 12, values);

    std::vector<u8> run = rawBlock;
    run.insert(run.end(), bad.begin(), bad.end());
    run.insert(run.end(), good.begin(), good.end());
    run.insert(run.end(), bad.begin(), bad.end());
    Snd::CQzXABLKDecf d;
    const std::vector<float> got = decodeAll(d, run, 4 * 28);
    EXPECT_EQ(d.CorruptBlocks(), 2);
    for (int i = 0; i < 28; i++) {
        EXPECT_EQ(got[28 + i], 0.0f);
        EXPECT_EQ(got[84 + i], 0.0f);
    }
    // The block after the damaged one starts from a cleared history.
    float y = 0.0f;
    for (int i = 0; i < 28; i++) {
        y = float(values[i]) + 0.9375f * y + 0.0f;
        EXPECT_EQ(got[56 + i], y) << i;
    }

    // Two blocks' worth of samples, one and a half blocks of bytes, held in a buffer of exactly
    // that size.
    std::vector<u8> cut = good;
    cut.insert(cut.end(), good.begin(), good.begin() + 8);
    Snd::CQzXABLKDecf shortRun;
    const std::vector<float> partial = decodeAll(shortRun, cut, 56);
    EXPECT_EQ(shortRun.ShortBlocks(), 1);
    for (int i = 28; i < 56; i++)
        EXPECT_EQ(partial[i], 0.0f);
    // A raw marker with too few bytes behind it is cut off too.
    const std::vector<u8> cutRaw(rawBlock.begin(), rawBlock.begin() + 30);
    Snd::CQzXABLKDecf shortRaw;
    for (float v : decodeAll(shortRaw, cutRaw, 28))
        EXPECT_EQ(v, 0.0f);
}

// Encoder round trip: decoding in random steps gives the encoder's reconstruction exactly, close
// to the input; raw blocks are exact; two runs fed one after the other join seamlessly.
TEST(AudioXa, EncoderRoundTrip) {
    std::mt19937 rng(77);
    std::vector<s16> signal(28 * 40 + 11);
    for (size_t i = 0; i < signal.size(); i++)
        signal[i] = s16(9000 * std::sin(i * 0.05) + 5000 * std::sin(i * 0.31) + int(rng() % 601) - 300);
    tools::xa::Options options;
    options.rawBlocks = {3, 4, 20};
    const tools::xa::Encoded e = tools::xa::encode(signal, options);
    ASSERT_EQ(e.data.size(), 38u * 15 + 3u * 61); // 41 blocks, 3 of them raw

    double noise = 0, power = 0;
    for (size_t i = 0; i < signal.size(); i++) {
        noise += (e.decoded[i] - signal[i]) * double(e.decoded[i] - signal[i]);
        power += double(signal[i]) * signal[i];
    }
    EXPECT_GT(10 * std::log10(power / noise), 30.0);
    for (size_t b : options.rawBlocks)
        for (size_t i = 0; i < 28; i++)
            EXPECT_EQ(e.decoded[b * 28 + i], signal[b * 28 + i]);

    Snd::CQzXABLKDecf d;
    ASSERT_EQ(d.Feed(const_cast<u8*>(e.data.data()), int(e.data.size()), int(signal.size())), 0);
    XaOutput out(signal.size());
    float* p = out.at();
    for (int got; (got = d.Decode(&p, 1 + int(rng() % 70))) > 0;)
        p += got;
    ASSERT_EQ(p, out.at() + signal.size());
    EXPECT_EQ(out.samples(signal.size()), std::vector<float>(e.decoded.begin(), e.decoded.begin() + signal.size()));

    // The same blocks as two runs: blocks 0-9 (two of them raw), then the rest.
    const size_t split = 8 * 15 + 2 * 61;
    Snd::CQzXABLKDecf joined;
    ASSERT_EQ(joined.Feed(const_cast<u8*>(e.data.data()), int(split), 280), 0);
    XaOutput two(560);
    p = two.at();
    p += joined.Decode(&p, 280);
    ASSERT_EQ(joined.Feed(const_cast<u8*>(e.data.data()) + split, int(e.data.size() - split), 280), 0);
    p += joined.Decode(&p, 280);
    EXPECT_EQ(two.samples(560), std::vector<float>(e.decoded.begin(), e.decoded.begin() + 560));
}

int s_xaAllocations = 0;
void* xaTestNew(unsigned size) {
    s_xaAllocations++;
    return std::malloc(size);
}
void xaTestDelete(void* p) {
    s_xaAllocations--;
    std::free(p);
}

TEST(AudioXa, ObjectsComeFromTheCodecAllocator) {
    Snd::CODASetNew(nullptr);
    EXPECT_EQ(new Snd::CQzXABLKDecf, nullptr);
    Snd::CODASetNew(xaTestNew);
    Snd::CODASetDelete(xaTestDelete);
    Snd::CQzXABLKDecf* d = new Snd::CQzXABLKDecf;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s_xaAllocations, 1);
    delete d;
    EXPECT_EQ(s_xaAllocations, 0);
    Snd::CODASetNew(nullptr);
    Snd::CODASetDelete(nullptr);
}

} // namespace xa_decoder_test
