// The library through the console's audio, end to end: timbres and packet streams started with the
// library, rendered by the host one frame at a time (each frame wakes the driver for its slice),
// and the captured output compared with a reference computed here from the samples and the
// arithmetic the driver and the DSP are described with: speaker byte / 255 x 32767 for the bus
// volumes, volume scale x 127 x 258 for the input, then ((s * input) >> 15) * volume >> 15.

#include "audio_fixture.h"

#include "lib/audio/sndpatch.h"
#include "lib/audio/sndpktplay.h"
#include "tools/adpcm/adpcm_encoder.h"
#include "tools/patch/patch_writer.h"
#include "tools/pcm/pcm_generator.h"

#include <cstdlib>
#include <cstring>

namespace {

using tools::patch::Patch;

class AudioRender : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
        platform::audio_set_capture(&AudioRender::capture, this);
    }
    void TearDown() override {
        platform::audio_set_capture(nullptr, nullptr);
        AudioTest::TearDown();
    }

    // Frames rendered one at a time; the interleaved stereo samples.
    std::vector<s16> render(int frames) {
        m_out.clear();
        for (int i = 0; i < frames; i++)
            platform::audio_render_frames(1);
        return m_out;
    }

    // Copies bytes into a fresh block of audio memory; its address.
    static u32 toAudioMemory(const std::vector<u8>& bytes) {
        const u32 address = SNDPLATFORM_memalloc(2, int(bytes.size()));
        EXPECT_NE(address, 0u);
        std::memcpy(platform::aram_bytes() + address, bytes.data(), bytes.size());
        return address;
    }

    // Plays `patch` (its tag 138 set to `address`) with the default options.
    int play(Patch& patch, u32 address) {
        m_patch = patch.bytes();
        EXPECT_EQ(SNDI_checkpatch(m_patch.data(), m_patch.data() + m_patch.size()), 0);
        SNDIPATCHHEADER h;
        void* cursor = m_patch.data() + 4;
        SNDI_parsetimbre(&cursor, &h);
        store_be_u32(h.relocation, address);
        SNDPLAYOPTS o;
        SNDplaysetdef(&o);
        return SNDBANKI_playpatch(nullptr, reinterpret_cast<TAGGEDPATCH*>(m_patch.data()), 0, 0, &o);
    }

    // The bus volume for a speaker at an azimuth: the gain table's byte / 255, x 32767.
    static s32 busVolume(int speaker, u16 azimuth) {
        return s32(sndspkrtable[speaker * 256 + (azimuth >> 8)] / 255.0f * 32767.0f);
    }
    static s32 dsp(s32 sample, s32 input, s32 volume) {
        const s64 x = (s64(sample) * input) >> 15;
        return s32((x * volume) >> 15);
    }
    static constexpr s32 kInput = 127 * 258; // a voice at full level

    // Expects `out` (one channel of interleaved stereo) to follow `expected` within 1 from `from`.
    static void expectChannel(const std::vector<s16>& out, int channel, const std::vector<s32>& expected,
                              size_t from = 0, const char* what = "") {
        ASSERT_GE(out.size() / 2, from + expected.size()) << what;
        int bad = 0;
        for (size_t k = 0; k < expected.size() && bad < 5; k++) {
            const int got = out[2 * (from + k) + size_t(channel)];
            if (std::abs(got - expected[k]) > 1) {
                ADD_FAILURE() << what << ": sample " << k << " channel " << channel << ": " << got << ", expected "
                              << expected[k];
                bad++;
            }
        }
    }

    static void capture(const s16* samples, u32 channels, void* self) {
        auto* t = static_cast<AudioRender*>(self);
        EXPECT_EQ(channels, 2u);
        t->m_out.insert(t->m_out.end(), samples, samples + AX_FRAME_SAMPLES * channels);
    }
    std::vector<s16> m_out;
    std::vector<u8> m_patch;
};

TEST_F(AudioRender, APcmSineAtThreePans) {
    const std::vector<s16> sine = tools::pcm::sine(4000, 440, 32000, 0.8);
    const u32 address = toAudioMemory(tools::pcm::big_endian(sine));
    for (int pan : {0, 64, 127}) {
        Patch p;
        tools::patch::add_sample(p.timbre(), {7, 32000, 4000}).value(12, pan);
        const int h = play(p, address);
        ASSERT_GE(h, 0) << pan;
        const std::vector<s16> out = render(10);
        const u16 azimuth = sndpantoazimuthtab[pan];
        const s32 left = busVolume(1, azimuth), right = busVolume(0, azimuth);
        std::vector<s32> l, r;
        for (size_t k = 0; k < 1600; k++) {
            l.push_back(dsp(sine[k], kInput, left));
            r.push_back(dsp(sine[k], kInput, right));
        }
        const std::string what = "pan " + std::to_string(pan);
        expectChannel(out, 0, l, 0, what.c_str());
        expectChannel(out, 1, r, 0, what.c_str());
        SNDstop(h);
        render(2); // the stop's release reaches the DSP
    }
}

TEST_F(AudioRender, AOneShotPlaysEveryOneOfItsSamplesThenEnds) {
    const std::vector<s16> pcm = tools::pcm::noise(500, 7, 0.7);
    const std::vector<s16> adpcmSource = tools::pcm::sine(333, 1000, 32000, 0.6, 0.3);
    const tools::adpcm::Encoded adpcm = tools::adpcm::encode(adpcmSource);
    struct Row {
        const char* what;
        u8 codec;
        std::vector<u8> data;
        std::vector<s16> expected;
    };
    const Row rows[] = {
        {"PCM", 7, tools::pcm::big_endian(pcm), pcm},
        {"ADPCM", 0x12, adpcm.data, adpcm.decoded},
    };
    for (const Row& row : rows) {
        Patch p;
        auto& t = tools::patch::add_sample(p.timbre(), {row.codec, 32000, s32(row.expected.size())});
        t.data(143, tools::patch::coef_block(adpcm.coefs, adpcm.initialPredScale));
        const int h = play(p, toAudioMemory(row.data));
        ASSERT_GE(h, 0) << row.what;
        const int slot = h & 0xff;
        const std::vector<s16> out = render(6);
        std::vector<s32> expected;
        for (s16 s : row.expected)
            expected.push_back(dsp(s, kInput, busVolume(1, 0)));
        expected.resize(row.expected.size() + 100, 0); // then silence
        expectChannel(out, 0, expected, 0, row.what);
        // The DSP stopped the voice at its end; a 100 Hz pass gave it back.
        EXPECT_TRUE(SNDover(h)) << row.what;
        EXPECT_EQ(snddrv.chan[slot].voice, nullptr) << row.what;
    }
}

// Every pass plays the loop from its start to its end sample inclusive: not a sample short of it.
TEST_F(AudioRender, LoopsRepeatExactlyTheirLength) {
    const std::vector<s16> source = tools::pcm::sweep(1000, 300, 3000, 32000, 0.7);
    const tools::adpcm::Encoded adpcm = tools::adpcm::encode(source, 100);
    struct Row {
        const char* what;
        u8 codec;
        std::vector<u8> data;
        std::vector<s16> first; // the first pass
    };
    const Row rows[] = {
        {"PCM", 7, tools::pcm::big_endian(source), source},
        {"ADPCM", 0x12, adpcm.data, adpcm.decoded},
    };
    const int loopStart = 100, loopEnd = 299; // 200 samples
    for (const Row& row : rows) {
        Patch p;
        auto& t = tools::patch::add_sample(p.timbre(), {row.codec, 32000, 1000, 1, 0, 0, loopStart, loopEnd});
        t.data(143, tools::patch::coef_block(adpcm.coefs, adpcm.initialPredScale));
        t.data(141, tools::patch::loop_context(adpcm.loop.predScale, adpcm.loop.y1, adpcm.loop.y2));
        const int h = play(p, toAudioMemory(row.data));
        ASSERT_GE(h, 0) << row.what;
        const std::vector<s16> out = render(12);
        std::vector<s32> expected;
        for (int k = 0; k < 1900; k++) {
            const int at = k <= loopEnd ? k : loopStart + (k - loopStart) % (loopEnd - loopStart + 1);
            expected.push_back(dsp(row.first[size_t(at)], kInput, busVolume(1, 0)));
        }
        expectChannel(out, 0, expected, 0, row.what);
        EXPECT_FALSE(SNDover(h)) << row.what;
        EXPECT_EQ(SNDtimeremaining(h), SND_ERR_NOTIME);
        SNDstop(h);
        render(2);
    }
}

TEST_F(AudioRender, ATwoChannelPacketStream) {
    std::vector<u8> memory(size_t(SNDPKTPLAY_overhead(16)) + 16);
    void* at = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t{15});
    const int player = SNDPKTPLAY_create(nullptr, nullptr, nullptr, at, SNDPKTPLAY_overhead(16));
    ASSERT_GE(player, 0);

    SNDSAMPLEFORMAT f{32000, 2, 7};
    SNDSAMPLEATTR a;
    SND_attrsetdef(&a);
    a.chanazimuth[0] = -16384; // as a stereo patch gives them on two speakers
    a.chanazimuth[1] = 16384;
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    ASSERT_GE(SNDPKTPLAY_start(player, &f, &a, &o), 0);
    // The stream layer starts its player before it submits the data.
    const u32 frames = 400, packets = 8;
    const std::vector<s16> left = tools::pcm::sine(frames * packets, 500, 32000, 0.5, 0.5);
    const std::vector<s16> right = tools::pcm::sine(frames * packets, 1300, 32000, 0.4, 1.0);
    const std::vector<u8> leftBytes = tools::pcm::big_endian(left), rightBytes = tools::pcm::big_endian(right);
    for (u32 i = 0; i < packets; i++) {
        SNDPACKET pk{};
        pk.frames2 = frames * 2 + (i > 0 ? 1 : 0);
        pk.data[0] = const_cast<u8*>(leftBytes.data() + i * frames * 2);
        // The fourth packet has no data for the right channel: silence there.
        pk.data[1] = i == 3 ? nullptr : const_cast<u8*>(rightBytes.data() + i * frames * 2);
        ASSERT_EQ(SNDPKTPLAY_submit(player, &pk), s32(i));
    }

    const std::vector<s16> out = render(40);
    // Silence while the ring starts, then the stream without a gap.
    size_t start = 0;
    while (start < out.size() / 2 && out[2 * start] == 0)
        start++;
    ASSERT_LT(start, out.size() / 2) << "nothing played";
    std::vector<s32> l, r;
    for (size_t k = 0; k < left.size(); k++) {
        l.push_back(dsp(left[k], kInput, busVolume(1, u16(-16384))));
        r.push_back(k / frames == 3 ? 0 : dsp(right[k], kInput, busVolume(0, 16384)));
    }
    expectChannel(out, 0, l, start, "left");
    expectChannel(out, 1, r, start, "right");
    // Then the queue ran dry: silence, and the ring keeps running.
    for (size_t k = start + left.size() + 800; k < out.size() / 2; k++)
        ASSERT_EQ(out[2 * k], 0) << k;
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(player), 0);
    const int voice = sndpps.players[player]->handle & 0xff;
    EXPECT_EQ(snddrv.chan[voice].voice->state, AX_VOICE_RUN) << "the ring keeps running";
    SNDPKTPLAY_stop(player);
    SNDPKTPLAY_destroy(player);
}

} // namespace
