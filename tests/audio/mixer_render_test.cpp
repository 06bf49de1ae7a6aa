// Software voices end to end through the console's audio: timbres started from a bank image with
// the library, mixed by the driver thread one slice per frame, heard through the auxiliary-A return
// a frame later, and compared with the source (or the encoder's reconstruction) x the voice's dry
// gains, truncated.

#include "audio_fixture.h"

#include "lib/audio/sndmix.h"
#include "lib/audio/sndpatch.h"
#include "lib/system/mathfun.h"
#include "tools/patch/patch_writer.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/xa/xa_encoder.h"

namespace {

class AudioMixerRender : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        start();
        platform::audio_set_capture(&AudioMixerRender::capture, this);
    }
    void TearDown() override {
        platform::audio_set_capture(nullptr, nullptr);
        AudioTest::TearDown();
    }
    // A bank image of one software timbre of `codec` followed by its data, held in bank slot 0;
    // plays it and returns the handle.
    int playFromBank(u8 codec, int frames, const std::vector<u8>& data) {
        tools::patch::Patch p;
        const size_t patchBytes = p.bytes().size() + 64; // room for the tags below, fixed before layout
        tools::patch::add_sample(p.timbre(), {codec, 32000, frames, 1, s32(patchBytes), 0, -1, -1, 0x004});
        m_image = p.bytes();
        EXPECT_LE(m_image.size(), patchBytes);
        m_image.resize(patchBytes);
        m_image.insert(m_image.end(), data.begin(), data.end());
        EXPECT_EQ(SNDI_checkpatch(m_image.data(), m_image.data() + patchBytes), 0);
        sndgs.banks[0] = SNDBANKSLOT{m_image.data(), 0, 0, u32(m_image.size())};
        SNDIPATCHHEADER h;
        void* cursor = m_image.data() + 4;
        SNDI_parsetimbre(&cursor, &h);
        SNDPLAYOPTS o;
        SNDplaysetdef(&o);
        return SNDBANKI_playtimbre(0, 0, m_image.data(), &o, &h, 60, 127, 0);
    }
    std::vector<s16> render(int frames) {
        m_out.clear();
        for (int i = 0; i < frames; i++)
            platform::audio_render_frames(1);
        return m_out;
    }
    // Expects the stereo capture, from its second frame on, to be `source` x each output's gain.
    static void expectMix(const std::vector<s16>& out, const std::vector<float>& source, int voice) {
        const SNDMIXVOICE& v = sndmix.voices[voice];
        ASSERT_GT(v.drytarget[0], 0.0f);
        ASSERT_GE(out.size(), 2 * (160 + source.size()));
        for (size_t i = 0; i < 160; i++)
            ASSERT_EQ(out[2 * i], 0) << "the first frame carries the slice before the sound";
        for (size_t i = 0; i < source.size(); i++) {
            const s32 left = MathFunTruncToInt(source[i] * v.drytarget[1]);
            const s32 right = MathFunTruncToInt(source[i] * v.drytarget[0]);
            ASSERT_EQ(out[2 * (160 + i)], left) << i;
            ASSERT_EQ(out[2 * (160 + i) + 1], right) << i;
        }
    }
    static void capture(const s16* samples, u32 channels, void* self) {
        auto* t = static_cast<AudioMixerRender*>(self);
        t->m_out.insert(t->m_out.end(), samples, samples + AX_FRAME_SAMPLES * channels);
    }
    std::vector<s16> m_out;
    std::vector<u8> m_image;
};

TEST_F(AudioMixerRender, ASoftwarePcmTimbrePlaysThroughTheAuxiliaryReturn) {
    const std::vector<s16> pcm = tools::pcm::sweep(640, 200, 3000, 32000, 0.8);
    const int h = playFromBank(7, int(pcm.size()), tools::pcm::big_endian(pcm));
    ASSERT_GE(h, 0);
    const int master = h & 0xff;
    EXPECT_TRUE(SNDDRV_issoftware(master));
    const int voice = master - sndgs.opts.settings.numdspvoices;
    EXPECT_EQ(sndmix.voices[voice].state, 2);
    const std::vector<s16> out = render(6);
    expectMix(out, std::vector<float>(pcm.begin(), pcm.end()), voice);
    render(2);
    EXPECT_EQ(slot(master).state, 0) << "the one-shot ended and its slot was freed";
}

TEST_F(AudioMixerRender, ASoftwareQzXaTimbrePlaysItsReconstruction) {
    const std::vector<s16> tone = tools::pcm::sine(28 * 20, 660, 32000, 0.7, 0.2);
    const tools::xa::Encoded e = tools::xa::encode(tone);
    const int h = playFromBank(10, int(tone.size()), e.data);
    ASSERT_GE(h, 0);
    const int voice = (h & 0xff) - sndgs.opts.settings.numdspvoices;
    const std::vector<s16> out = render(5);
    expectMix(out, std::vector<float>(e.decoded.begin(), e.decoded.begin() + 480), voice);
}

TEST_F(AudioMixerRender, ATimbreWithoutAnUnpackerGetsNoVoice) {
    const int h = playFromBank(16, 100, std::vector<u8>(200));
    EXPECT_EQ(h, SND_ERR_NOVOICE);
    for (int s = 0; s < sndgs.numvoices; s++)
        EXPECT_EQ(slot(s).state, 0) << s;
}

} // namespace
