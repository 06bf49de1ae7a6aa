// The software mixer: gain ramps, a source's end and the declick of a stopped voice, the filters a
// voice's set operations add, the output conversion, guarded calls on stopped voices, and the
// game's library heap holding a full set of voices with a stretcher and a reverb graph.

#include "mixer_fixture.h"

#include "lib/audio/sndfxgraph.h"
#include "lib/audio/timestretch.h"
#include "lib/system/mathfun.h"
#include "tools/fxdef/fxdef_writer.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/quill/quill_writer.h"
#include "tools/stretch/stretch_writer.h"
#include "tools/xa/xa_encoder.h"

namespace {

// Plays generated waves through the software mixer and compares the result sample by sample. A
// voice is armed with MIX_playinit, given its pitch and gains, and then started with MIX_play;
// each slice() call returns the next 160 frames of the outputs. Voices carry gains, fades and
// positions from one slice to the next, so the number and order of slice() calls is part of what a
// test checks. The bytes playConstant hands to a voice are kept in the fixture and so outlive the
// call.
class AudioMixer : public AudioMixerTest {
protected:
    // Voice v looping a constant sample at pitch 1.0 with dry gains on outputs 0 and 1, playing.
    void playConstant(int v, s16 value, float gain0, float gain1 = 0.0f) {
        // Assigning here frees the bytes handed over for the previous sound on voice v, so stop
        // that voice before using the helper on it again. The array has twelve entries, so v must
        // be 0 to 11.
        m_data[size_t(v)] = tools::pcm::big_endian(std::vector<s16>(1000, value));
        const std::vector<u8>& d = m_data[size_t(v)];
        // The loop covers frames 0 to 999, the whole buffer, so the voice never runs out and its
        // level stays constant. A failed ASSERT leaves only this helper; the calling test carries
        // on.
        ASSERT_EQ(MIX_playinit(v, 7, 1, const_cast<u8*>(d.data()), nullptr, nullptr, 1, 1000, 0, 999,
                               int(d.size()), 0, 3, 0, 0),
                  0);
        MIX_setpitch(v, 0x10000);
        SNDMIX_setdrygain(v, 0, gain0);
        SNDMIX_setdrygain(v, 1, gain1);
        MIX_play(v);
    }
    static s32 trunc(float x) { return MathFunTruncToInt(x); }
    static void recordFree(int v) { s_freed.push_back(v); }

    std::vector<u8> m_data[12];
    // Static because recordFree is installed as a plain function and has no fixture object to
    // write to. The list therefore survives from one test to the next, and a test that uses it
    // clears it first.
    static inline std::vector<int> s_freed;
};

TEST_F(AudioMixer, AGainChangeRampsOverTheFirstSixteenFramesOfTheNextSlice) {
    playConstant(0, 1000, 1.0f);
    std::vector<std::vector<s32>> out = slice();
    EXPECT_EQ(out[0], std::vector<s32>(160, 1000));
    SNDMIX_setdrygain(0, 0, 0.5f);
    out = slice();
    for (int i = 0; i < 160; i++) {
        // The step is a seventeenth of the change, so frame 15 is still one step short and frame
        // 16 has the new gain. From 1.0 to 0.5, frame 0 gives 1000 x 0.9706 = 970, frame 15 gives
        // 529 and frame 16 gives 500.
        const float gain = i < 16 ? 1.0f + float(i + 1) * (0.5f - 1.0f) / 17.0f : 0.5f;
        EXPECT_EQ(out[0][size_t(i)], trunc(1000.0f * gain)) << i;
    }
    EXPECT_EQ(slice()[0], std::vector<s32>(160, 500));
}

TEST_F(AudioMixer, AnEndedSourceIsStoppedAndAStoppedVoiceFadesFromItsLastSample) {
    s_freed.clear();
    sndmix.voicefree = recordFree;
    // A one-shot of 100 frames: its frames, then silence; the next slice finds its end.
    const std::vector<s16> pcm = tools::pcm::sine(100, 1000, 32000, 0.5);
    const std::vector<u8> data = tools::pcm::big_endian(pcm);
    // Loop points of -1 make this a one-shot. Its 100 frames end inside the first slice of 160,
    // which leaves 60 frames of silence before the voice is found to have ended.
    ASSERT_EQ(MIX_playinit(0, 7, 1, const_cast<u8*>(data.data()), nullptr, nullptr, 1, 100, -1, -1,
                           int(data.size()), 0, 3, 0, 0),
              0);
    MIX_setpitch(0, 0x10000);
    SNDMIX_setdrygain(0, 0, 1.0f);
    MIX_play(0);
    std::vector<std::vector<s32>> out = slice();
    for (int i = 0; i < 160; i++)
        ASSERT_EQ(out[0][size_t(i)], i < 100 ? pcm[size_t(i)] : 0) << i;
    EXPECT_TRUE(s_freed.empty());
    out = slice();
    EXPECT_EQ(s_freed, std::vector<int>{0}) << "stopped in the slice that found the end";
    EXPECT_EQ(sndmix.voices[0].state, 0);
    EXPECT_EQ(out[0], std::vector<s32>(160, 0)) << "its last sample was 0: no fade";

    // Stopped mid-waveform: each output it fed fades from the last sample x its gain.
    playConstant(1, 3000, 1.0f, 0.5f);
    slice();
    MIX_stop(1);
    out = slice();
    for (int i = 0; i < 160; i++) {
        // The fade starts one step below full level and is gone at frame 16. Output 0 begins at
        // 3000 x 16/17 = 2823 and ends at 176 in frame 15; output 1, at half the gain, begins at
        // 1411.
        const float fade = i < 16 ? float(16 - i) / 17.0f : 0.0f;
        EXPECT_EQ(out[0][size_t(i)], trunc(3000.0f * fade)) << i;
        EXPECT_EQ(out[1][size_t(i)], trunc(1500.0f * fade)) << i;
    }
    EXPECT_EQ(slice()[0], std::vector<s32>(160, 0));
}

TEST_F(AudioMixer, SetOperationsAddTheirFiltersInKeyOrder) {
    playConstant(0, 1000, 1.0f);
    SNDMIXVOICE& v = sndmix.voices[0];
    MIX_setlowpass(0, 0.25f);
    ASSERT_NE(v.lowpass, nullptr);
    // The argument becomes coefficient a, and b is the rest up to 1.
    EXPECT_FLOAT_EQ(static_cast<LPFRCSTATE*>(v.lowpass)->a, 0.25f);
    EXPECT_FLOAT_EQ(static_cast<LPFRCSTATE*>(v.lowpass)->b, 0.75f);
    MIX_sethighpass(0, 3000);
    ASSERT_NE(v.highpass, nullptr);
    // Head to source: low-pass 40, high-pass 80, resampler 160, unpacker 240.
    const u16 keys[] = {40, 80, 160, 240};
    // The chain is followed from its head through input1 down to the source, whose own input is
    // null. Walking it shows both the order of the filters and that nothing else was added.
    SFILTERHEADER* f = v.chain;
    for (u16 key : keys) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->key, key);
        f = f->input1;
    }
    EXPECT_EQ(f, nullptr);

    // Values that ask for no filtering must take the filter out of the chain and clear the voice's
    // pointer to it. Once both filters are gone, the resampler is the head again.
    MIX_setlowpass(0, 1.0f);
    EXPECT_EQ(v.lowpass, nullptr);
    MIX_setlowpass(0, -1.0f / 16000.0f); // the play options' "none" (-1 Hz)
    EXPECT_EQ(v.lowpass, nullptr);
    MIX_sethighpass(0, 0);
    EXPECT_EQ(v.highpass, nullptr);
    EXPECT_EQ(v.chain, v.resampler);
    MIX_setpitch(0, 0x50000);
    // A pitch of 0x50000, five times normal, is held at a step of 0x40000, four times normal. A
    // constant source sounds the same at any step, so the slice below still reads 1000.
    EXPECT_EQ(static_cast<RSFSTATE*>(v.resampler)->step, 0x40000u);
    EXPECT_EQ(slice()[0], std::vector<s32>(160, 1000));
}

TEST_F(AudioMixer, OutputsAreTruncatedTowardZeroAndClamped) {
    const struct {
        s16 value;
        float gain;
        // In order: 32767.9 loses its fraction; -49152 is clamped to -32767, not to -32768; -1.5
        // and 1.5 both move toward zero, to -1 and 1. Rounding down would give -2 for the third
        // row.
        s32 expected;
    } rows[] = {{32767, 32767.9f / 32767.0f, 32767}, {-32768, 1.5f, -32767}, {-3, 0.5f, -1}, {3, 0.5f, 1}};
    for (const auto& r : rows) {
        playConstant(0, r.value, r.gain);
        // Frame 50 lies well past the sixteen frames in which a gain ramps or a stopped voice
        // fades, so only the conversion itself is measured.
        EXPECT_EQ(slice()[0][50], r.expected) << r.value << " x " << r.gain;
        MIX_stop(0);
        slice(); // the declick
    }
}

TEST_F(AudioMixer, CallsOnAStoppedVoiceDoNothing) {
    playConstant(0, 1000, 1.0f);
    MIX_stop(0);
    slice();
    MIX_stop(0); // no second declick
    SNDMIX_setdrygain(0, 0, 0.7f);
    MIX_setpitch(0, 0x10000);
    MIX_setlowpass(0, 0.5f);
    MIX_sethighpass(0, 100);
    MIX_settimemult(0, 8192);
    MIX_play(0);
    EXPECT_EQ(sndmix.voices[0].state, 0);
    EXPECT_EQ(sndmix.voices[0].chain, nullptr);
    // The target still holds the 1.0 from before the stop, which shows that the 0.7 passed
    // afterwards was not stored.
    EXPECT_EQ(sndmix.voices[0].drytarget[0], 1.0f);
    EXPECT_EQ(MIX_getframe(0), -1);
    EXPECT_EQ(slice()[0], std::vector<s32>(160, 0));
    // Numbers outside the table are ignored too.
    MIX_stop(-1);
    MIX_stop(200);
    SNDMIX_setdrygain(200, 0, 1.0f);
}

TEST_F(AudioMixer, TheMixerIsIdleOnlyWhenItsNextSliceWouldRepeatTheSilenceItLeft) {
    // The driver spares its thread's even-frame wakes while the mixer is idle.
    slice();
    EXPECT_FALSE(MIX_busy());
    playConstant(0, 1000, 1.0f);
    EXPECT_TRUE(MIX_busy());
    slice();
    // Idle is reached two slices after a stop: the first renders the fade, and the second replaces
    // it with silence. Going idle after the first would leave the faded samples in the outputs.
    MIX_stop(0);
    EXPECT_TRUE(MIX_busy()) << "a fade is pending";
    slice();
    EXPECT_TRUE(MIX_busy()) << "the outputs still hold the fade";
    slice();
    EXPECT_FALSE(MIX_busy());
}

TEST_F(AudioMixer, TheGamesLibraryHeapHoldsTwelveVoicesAStretcherAndAGraph) {
    const std::vector<s16> tone = tools::pcm::sine(28 * 200, 440, 32000, 0.5);
    const std::vector<u8> pcm = tools::pcm::big_endian(tone);
    const tools::xa::Encoded xa = tools::xa::encode(tone);
    const std::vector<u8> ql = tools::quill::write(tools::quill::random_stream(2, 12, 1, false));
    const std::vector<u8> stretch = tools::stretch::bytes(tools::stretch::analyse(tone, 200));
    const std::vector<u8> graph = [] {
        tools::fxdef::Definition d;
        d.graphs[1] = tools::fxdef::reverb(2);
        return tools::fxdef::bytes(d);
    }();
    MIX_initreverb(32000, const_cast<u8*>(graph.data()), int(graph.size()));
    ASSERT_TRUE(sndfxgraph.SNDMIXfxv2inited);
    struct Voice {
        int codec;
        const std::vector<u8>* data;
        int frames;
        bool looped;
    };
    // Each row gives the codec number, its data, the frames to play and whether it loops. Rows
    // with 3000 frames play part of the same 5600-frame tone, and codecs 22 and 4 share one
    // stream.
    const Voice voices[12] = {
        {7, &pcm, 5600, false},      {7, &pcm, 5600, true},       {7, &pcm, 3000, false},
        {7, &pcm, 3000, true},       {10, &xa.data, 5600, false}, {10, &xa.data, 5600, true},
        {10, &xa.data, 3000, false}, {10, &xa.data, 3000, true},  {22, &ql, 5184, false},
        {22, &ql, 5184, true},       {4, &ql, 5184, false},       {4, &ql, 5184, true},
    };
    for (int v = 0; v < 12; v++) {
        const Voice& x = voices[v];
        u8* d = const_cast<u8*>(x.data->data());
        const int bytes = int(x.data->size());
        // Only voice 0 is given stretch data, so it alone is expected to own a stretcher. Looped
        // rows repeat from frame 100 to their last frame.
        ASSERT_EQ(MIX_playinit(v, x.codec, 1, d, d, v == 0 ? const_cast<u8*>(stretch.data()) : nullptr, 1,
                               x.frames, x.looped ? 100 : -1, x.looped ? x.frames - 1 : -1, bytes, bytes, 3,
                               0, int(stretch.size())),
                  0)
            << v;
        // Pitches run from 0.5 for voice 0 up to 0x1E000, or 1.875, for voice 11, so the
        // resamplers all work at different steps.
        MIX_setpitch(v, 0x8000 + 0x2000 * v);
        MIX_setlowpass(v, 0.3f);
        MIX_sethighpass(v, 200);
        SNDMIX_setdrygain(v, 0, 0.05f);
        SNDMIX_setwetgain(v, 0, 0.05f);
        MIX_play(v);
    }
    ASSERT_NE(sndmix.voices[0].stretcher, nullptr);
    MIX_settimemult(0, 6000);
    for (int i = 0; i < 50; i++)
        slice();
    // The high-water mark keeps the peak, so voices that have ended by now still count. Voice 2,
    // for example, plays 3000 frames at pitch 0.75 and is through after 4000 output frames, or 25
    // of the 50 slices.
    EXPECT_LT(SNDMEM_gethighwater(), 100);
    for (int v = 0; v < 12; v++)
        MIX_stop(v);
    MIX_restorereverb();
}

} // namespace
