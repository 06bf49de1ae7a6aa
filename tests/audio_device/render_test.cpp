// The voice renderer against references computed from the arithmetic ax.h describes: one-shots to
// their inclusive end, loops, rate conversion, ramps, control bits, clamping, ADPCM headers and loop
// context, the auxiliary-A return and four-speaker routing.
#include "platform/os/host.h"
#include "tests/audio_device/audio_device_test.h"
#include "tools/adpcm/adpcm_encoder.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <random>

namespace {

using audio_test::AudioTest;
using audio_test::Mix;

// Plays the same voices through the renderer and through a plain model written here, and compares
// the results sample by sample. A case lists voices, frame count, output mode and auxiliary
// callback; the check writes the sounds to audio RAM, starts the voices and builds one model per
// voice. For each frame the models add into shared bus sums, the callback is applied to the
// auxiliary-A sums, and the mixed, clamped result must equal the output. Voice state and volumes
// must agree after each frame as well, so an error shows in the frame where it arises. The later
// tests use fixed expected values instead of the model.
constexpr u32 kRenderSamples = AX_FRAME_SAMPLES;
using Sums = std::array<std::array<s32, kRenderSamples>, AX_BUS_COUNT>;

// Taken in 64 bits so that a volume plus its delta can't overflow before it is limited to
// 0..0xFFFF.
s32 clamp_volume(s64 v) {
    return s32(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}
s16 clamp16(s64 v) {
    return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// One voice as the description says it renders.
struct Reference {
    std::vector<s32> samples; // the first pass
    bool looping = false;
    size_t loopStart = 0;
    // Source samples per output sample in 16.16 fixed point; 0x10000 is a ratio of 1.
    u32 step = 0x10000;
    Mix mix;

    // Counts source samples fetched and is not reset at a loop; next() maps it back into the
    // sound.
    u64 read = 0;
    s32 a = 0, b = 0;
    // bPast means that b is a made-up zero after the end of a one-shot, not a sample.
    bool bPast = false, primed = false, stopped = false;
    u32 frac = 0;
    s32 input = 0;
    s32 volume[AX_BUS_COUNT] = {};

    // With 100 samples looping from 40, reads 0 to 99 give the sound once and read 100 gives
    // sample 40 again, as does read 160. The loop start must lie below the sample count, or the
    // remainder would divide by zero.
    std::optional<s32> next() {
        u64 i = read++;
        if (i < samples.size()) return samples[i];
        if (!looping) return std::nullopt;
        return samples[loopStart + (i - samples.size()) % (samples.size() - loopStart)];
    }

    void frame(Sums& sums) {
        // Both tables are indexed by bus number, so their order must follow the AX_BUS constants.
        // Add and ramp bits are tested separately: a bus that isn't mixed can still ramp.
        static const u32 add[AX_BUS_COUNT] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x80, 0x200, 0x400, 0x1000};
        static const u32 ramp[AX_BUS_COUNT] = {0x8, 0x8, 0x8, 0x40, 0x40, 0x100, 0x800, 0x800, 0x2000};
        if (stopped) return;
        if (!primed) {
            // Start volumes are taken from the mix once; later frames go on from the ramped
            // values. Two samples are fetched because output is interpolated between a and b.
            primed = true;
            input = mix.input;
            for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus)
                volume[bus] = mix.volume[bus];
            a = next().value_or(0);
            auto second = next();
            b = second.value_or(0);
            bPast = !second;
        }
        for (u32 k = 0; k < kRenderSamples; ++k) {
            // Halfway between 100 and 200, frac is 0x8000 and the result is 100 + (100 * 0x8000 >>
            // 16) = 150. The shift rounds negative products down, not towards zero, and the
            // renderer must match that exactly.
            s64 x = a + ((s64(b) - a) * frac >> 16);
            x = x * input >> 15;
            // The new input volume applies from the next sample. Unlike the bus volumes, it ramps
            // without a control bit.
            input = clamp_volume(s64(input) + mix.inputDelta);
            for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus) {
                // The volume is used before it ramps, so the first sample gets the start volume
                // unchanged.
                if (mix.ctrl & add[bus]) sums[bus][k] += s32(x * volume[bus] >> 15);
                if (mix.ctrl & ramp[bus]) volume[bus] = clamp_volume(s64(volume[bus]) + mix.delta[bus]);
            }
            frac += step;
            // At a ratio of 2 this runs twice per output sample; at a ratio of 0 it never runs and
            // the same sample is held.
            while (frac >= 0x10000) {
                frac -= 0x10000;
                // Tested before b moves into a, so the last real sample is still played, fading
                // towards zero at ratios below 1, but the made-up zero never becomes a sample
                // itself. Returning here also freezes the volumes where they are.
                if (bPast) {
                    stopped = true;
                    return;
                }
                a = b;
                auto s = next();
                b = s.value_or(0);
                bPast = !s;
            }
        }
    }
};

// What the callbacks under test do to the auxiliary-A buffers.
void aux_keep(void*, void*) {}
// Works in place on an array of channel pointers. Left and right are changed differently, so
// swapped channels would show.
void aux_double_left_negate_right(void* data, void*) {
    s32** b = static_cast<s32**>(data);
    for (u32 k = 0; k < kRenderSamples; ++k) {
        b[0][k] *= 2;
        b[1][k] = -b[1][k];
    }
}
// Different marks on the two rear buffers show that each reaches its own speaker.
void aux_surround_marks(void* data, void*) {
    s32** b = static_cast<s32**>(data);
    for (u32 k = 0; k < kRenderSamples; ++k) {
        b[2][k] += 1000;
        b[3][k] -= 2000;
    }
}

struct VoiceCase {
    u16 format;
    std::vector<s16> samples;
    bool looping;
    // An index into samples, not an address.
    u32 loopStart;
    f32 ratio;
    Mix mix;
};

struct Case {
    const char* name;
    std::vector<VoiceCase> voices;
    u32 frames;
    u32 mode = AX_MODE_STEREO;
    AXAuxCallback aux = nullptr;
};

// The same count and seed give the same sound. The peak stays within 17300, so the conversion to
// s16 can't overflow.
std::vector<s16> wave(u32 count, u32 seed) {
    std::vector<s16> v(count);
    for (u32 i = 0; i < count; ++i)
        v[i] = s16(12000 * std::sin(0.05 * i * (seed + 1)) + 5000 * std::sin(0.31 * i + seed) + (i % 7) * 100 - 300);
    return v;
}

Mix main_lr(u16 left, u16 right) {
    Mix m;
    m.volume[AX_BUS_MAIN_L] = left;
    m.volume[AX_BUS_MAIN_R] = right;
    m.ctrl = AX_MIX_MAIN_L | AX_MIX_MAIN_R;
    return m;
}

std::vector<Case> cases() {
    std::vector<Case> c;
    // At a ratio of 1 the 300 samples end 140 samples into the second frame; the third must be
    // silent.
    c.push_back({"pcm one-shot to its inclusive end", {{AX_FORMAT_PCM16, wave(300, 1), false, 0, 1.0f, main_lr(0x8000, 0x4000)}}, 3});
    c.push_back({"pcm loop", {{AX_FORMAT_PCM16, wave(100, 2), true, 40, 1.0f, main_lr(0x8000, 0x8000)}}, 3});
    for (f32 ratio : {0.5f, 0.75f, 1.37f, 2.0f})
        c.push_back({"pcm loop at a ratio", {{AX_FORMAT_PCM16, wave(90, 3), true, 11, ratio, main_lr(0x6000, 0x7FFF)}}, 4});
    // 201 samples last 101 outputs at a ratio of 2 and 402 at 0.5, where the last output lies
    // halfway between the final sample and zero.
    for (f32 ratio : {0.5f, 2.0f})
        c.push_back({"pcm one-shot at a ratio", {{AX_FORMAT_PCM16, wave(201, 4), false, 0, ratio, main_lr(0x8000, 0x2000)}}, 3});
    {
        Mix m = main_lr(0x1000, 0x7000);
        m.delta[AX_BUS_MAIN_L] = 50;
        // From 0x7000 (28672) in steps of 100, zero is reached after 287 samples, in the second
        // frame.
        m.delta[AX_BUS_MAIN_R] = -100; // reaches 0 and stays there
        m.input = 0x6000;
        // Input climbs from 24576 by 20 a sample and passes unity, 32768, in the third frame.
        m.inputDelta = 20;
        m.ctrl |= AX_MIX_MAIN_RAMP;
        c.push_back({"ramps across frames", {{AX_FORMAT_PCM16, wave(64, 5), true, 0, 1.0f, m}}, 3});
    }
    {
        Mix m = main_lr(0x8000, 0x8000);
        m.ctrl = AX_MIX_MAIN_L | AX_MIX_MAIN_S | AX_MIX_AUXB_L | AX_MIX_AUXB_R; // right: volume, no bit
        m.volume[AX_BUS_MAIN_S] = 0x8000;
        m.volume[AX_BUS_AUXB_L] = 0x8000;
        m.volume[AX_BUS_AUXB_R] = 0x8000;
        m.volume[AX_BUS_AUXA_L] = 0x8000; // no bit: nothing to the callback either
        m.delta[AX_BUS_MAIN_L] = 30;      // no ramp bit: no ramp
        c.push_back({"control bits in stereo", {{AX_FORMAT_PCM16, wave(64, 6), true, 0, 1.0f, m}}, 2, AX_MODE_STEREO, aux_keep});
    }
    {
        // 30000 at volume 0xFFFF is 59999 and must be cut to 32767. On the right two voices add up
        // to about -120000, so the limit has to come after the sum.
        std::vector<s16> loud(64, 30000), low(64, -30000);
        c.push_back({"clamping",
                     {{AX_FORMAT_PCM16, loud, true, 0, 1.0f, main_lr(0xFFFF, 0)},
                      {AX_FORMAT_PCM16, low, true, 0, 1.0f, main_lr(0, 0xFFFF)},
                      {AX_FORMAT_PCM16, low, true, 0, 0.5f, main_lr(0, 0xFFFF)}},
                     2});
    }
    c.push_back({"adpcm one-shot", {{AX_FORMAT_ADPCM, wave(500, 7), false, 0, 1.0f, main_lr(0x8000, 0x5000)}}, 5});
    // Sample 123 lies inside an ADPCM frame of 14 samples, so decoding can't restart there without
    // the saved predictor, scale and history.
    c.push_back({"adpcm loop with its context", {{AX_FORMAT_ADPCM, wave(300, 8), true, 123, 1.3f, main_lr(0x8000, 0x8000)}}, 5});
    c.push_back({"adpcm loop at the start", {{AX_FORMAT_ADPCM, wave(60, 9), true, 0, 1.0f, main_lr(0x8000, 0x8000)}}, 2});
    {
        Mix m = main_lr(0x4000, 0);
        m.ctrl |= AX_MIX_AUXA_L | AX_MIX_AUXA_R;
        m.volume[AX_BUS_AUXA_L] = 0x8000;
        m.volume[AX_BUS_AUXA_R] = 0x3000;
        c.push_back({"aux-A return joins main", {{AX_FORMAT_PCM16, wave(80, 10), true, 0, 1.0f, m}}, 2, AX_MODE_STEREO,
                     aux_double_left_negate_right});
        // The same sends as above with nobody to return them: they must vanish, not leak into
        // main.
        c.push_back({"aux-A without a callback", {{AX_FORMAT_PCM16, wave(80, 10), true, 0, 1.0f, m}}, 2});
    }
    {
        Mix m = main_lr(0x8000, 0x2000);
        // The main and auxiliary-B surround buses are sent to here, but the expected output takes
        // nothing from them.
        m.ctrl |= AX_MIX_MAIN_S | AX_MIX_AUXA_S | AX_MIX_AUXB_L | AX_MIX_AUXB_R | AX_MIX_AUXB_S | AX_MIX_FOUR_SPEAKER;
        m.volume[AX_BUS_MAIN_S] = 0x8000;
        m.volume[AX_BUS_AUXA_S] = 0x4000;
        m.volume[AX_BUS_AUXB_L] = 0x6000;
        m.volume[AX_BUS_AUXB_R] = 0x1000;
        m.volume[AX_BUS_AUXB_S] = 0x8000;
        c.push_back({"four-speaker routing", {{AX_FORMAT_ADPCM, wave(150, 11), true, 20, 0.9f, m}}, 3,
                     AX_MODE_FOUR_SPEAKER, aux_surround_marks});
    }
    return c;
}

class Render : public AudioTest {
protected:
    // Renders the case's frames and compares every output sample, each voice's state and its
    // record's volumes with the reference.
    void check(const Case& c) {
        // Run again by hand because one test checks many cases, and each needs a freshly reset
        // audio layer. The cache of encoded sounds is kept.
        SetUp();
        AXInit();
        AXSetMode(c.mode);
        AXRegisterAuxACallback(c.aux, nullptr);
        std::vector<Reference> refs;
        std::vector<_AXVPB*> voices;
        for (size_t i = 0; i < c.voices.size(); ++i) {
            const VoiceCase& vc = c.voices[i];
            // Voices lie 64 KiB apart, far more than the 1000 bytes that the longest sound here
            // takes as PCM.
            const u32 base = 0x10000 * u32(i + 1); // bytes
            Reference r;
            r.looping = vc.looping;
            r.loopStart = vc.loopStart;
            // Ratios are limited to 16, so 40 gives the step 0x100000.
            r.step = u32(std::lround(f64(std::clamp(vc.ratio, 0.0f, 16.0f)) * 65536));
            r.mix = vc.mix;
            const u32 count = u32(vc.samples.size());
            if (vc.format == AX_FORMAT_PCM16) {
                audio_test::write_pcm16(base, vc.samples);
                r.samples.assign(vc.samples.begin(), vc.samples.end());
                // PCM addresses count 16-bit units, and the end address names the last sample
                // itself, hence the - 1.
                voices.push_back(audio_test::start_voice(AX_FORMAT_PCM16, base / 2, base / 2 + count - 1, vc.looping,
                                                         base / 2 + vc.loopStart, vc.ratio, vc.mix));
            } else {
                const tools::adpcm::Encoded& e = encoded(vc.samples, vc.looping ? long(vc.loopStart) : -1);
                audio_test::write_bytes(base, e.data);
                // ADPCM loses detail, so the model plays the encoder's decoded samples, not the
                // originals.
                r.samples.assign(e.decoded.begin(), e.decoded.end());
                AXVoiceAdpcm adpcm{};
                for (int k = 0; k < 16; ++k)
                    adpcm.coefs[k] = e.coefs[k];
                adpcm.predScale = e.initialPredScale;
                AXVoiceAdpcmLoop loop{e.loop.predScale, e.loop.y1, e.loop.y2};
                // ADPCM addresses count nibbles, two to a byte; nibble_of_sample also steps over
                // the frame headers.
                const u32 nib = base * 2;
                voices.push_back(audio_test::start_voice(
                    AX_FORMAT_ADPCM, nib + dsp_adpcm::nibble_of_sample(0), nib + dsp_adpcm::nibble_of_sample(count - 1),
                    vc.looping, nib + dsp_adpcm::nibble_of_sample(vc.loopStart), vc.ratio, vc.mix, &adpcm, &loop));
            }
            ASSERT_NE(voices.back(), nullptr);
            refs.push_back(r);
        }

        for (u32 f = 0; f < c.frames; ++f) {
            // One frame at a time, since the records can be compared only between frames.
            std::vector<s16> got = render(1);
            Sums sums{};
            for (Reference& r : refs)
                r.frame(sums);
            // Both rear channels start from the same surround sum. The copy is made before the
            // callback so that it can change them independently.
            std::array<s32, kRenderSamples> surroundRight = sums[AX_BUS_AUXA_S];
            s32* aux[4] = {sums[AX_BUS_AUXA_L].data(), sums[AX_BUS_AUXA_R].data(), sums[AX_BUS_AUXA_S].data(),
                           surroundRight.data()};
            if (c.aux)
                c.aux(aux, nullptr);
            else
                for (s32* b : aux)
                    std::fill(b, b + kRenderSamples, 0);
            const u32 ch = c.mode == AX_MODE_FOUR_SPEAKER ? 4 : 2;
            ASSERT_EQ(channels(), ch);
            ASSERT_EQ(got.size(), size_t(kRenderSamples * ch));
            for (u32 k = 0; k < kRenderSamples; ++k) {
                s16 want[4] = {clamp16(s64(sums[AX_BUS_MAIN_L][k]) + aux[0][k]),
                               clamp16(s64(sums[AX_BUS_MAIN_R][k]) + aux[1][k]),
                               clamp16(s64(sums[AX_BUS_AUXB_L][k]) + aux[2][k]),
                               clamp16(s64(sums[AX_BUS_AUXB_R][k]) + aux[3][k])};
                // In stereo the two rear values are computed but not compared.
                for (u32 j = 0; j < ch; ++j)
                    ASSERT_EQ(got[k * ch + j], want[j]) << "frame " << f << " sample " << k << " channel " << j;
            }
            for (size_t i = 0; i < refs.size(); ++i) {
                ASSERT_EQ(voices[i]->state, refs[i].stopped ? AX_VOICE_STOP : AX_VOICE_RUN) << "frame " << f;
                ASSERT_EQ(voices[i]->input.volume, refs[i].input);
                for (u32 bus = 0; bus < AX_BUS_COUNT; ++bus)
                    ASSERT_EQ(voices[i]->mix[bus].volume, refs[i].volume[bus]) << "bus " << bus << " frame " << f;
            }
        }
    }
    // Encoding searches every predictor and scale: each sound is encoded once.
    const tools::adpcm::Encoded& encoded(const std::vector<s16>& samples, long loopStart) {
        // The loop start belongs to the key because the encoder takes it as input along with the
        // samples.
        auto key = std::make_pair(samples, loopStart);
        auto it = m_encoded.find(key);
        if (it == m_encoded.end()) it = m_encoded.emplace(key, tools::adpcm::encode(samples, loopStart)).first;
        return it->second;
    }
    std::map<std::pair<std::vector<s16>, long>, tools::adpcm::Encoded> m_encoded;

    // The choice of vector path outlives a test, so it is put back here, which also covers a test
    // that stopped early.
    void TearDown() override {
        platform::audio_use_avx2(true);
        AudioTest::TearDown();
    }
};

TEST_F(Render, MatchesTheDescribedArithmetic) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        check(c);
        // A failed assertion leaves only check(), so the loop has to stop by itself.
        if (HasFatalFailure()) return;
    }
}

// Seeded random set-ups through both vector paths (and the plain one, where inputs above unity
// or ramps that reach a limit need it), against the same reference.
TEST_F(Render, RandomSetUpsMatchTheReferenceOnEveryVectorPath) {
    // The seed is fixed and this generator's sequence is set by the C++ standard, so a failing
    // round can be repeated.
    std::mt19937 rng(20240601);
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&](u32 n) { return u32(rng() % n); };
    const AXAuxCallback callbacks[] = {nullptr, aux_keep, aux_double_left_negate_right, aux_surround_marks};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Case c{"random", {}, 1 + pick(4)};
        c.mode = pick(3) == 0 ? AX_MODE_FOUR_SPEAKER : AX_MODE_STEREO;
        c.aux = callbacks[pick(4)];
        // The marks go to the rear buffers, so stereo rounds use the callback that changes
        // nothing.
        if (c.mode == AX_MODE_STEREO && c.aux == aux_surround_marks) c.aux = aux_keep;
        for (u32 n = 1 + pick(5); n > 0; --n) {
            VoiceCase v;
            v.format = pick(2) ? AX_FORMAT_ADPCM : AX_FORMAT_PCM16;
            v.samples = wave(2 + pick(400), pick(50));
            v.looping = pick(2) != 0;
            // Stays below the sample count, as the model's loop arithmetic requires.
            v.loopStart = pick(u32(v.samples.size()));
            const f32 ratios[] = {0.0f, 0.25f, 0.5f, 0.999f, 1.0f, 1.5f, 2.0f, 3.7f, 16.0f, 40.0f};
            v.ratio = ratios[pick(10)];
            // About a third of the voices start at or above unity input.
            v.mix.input = u16(pick(3) == 0 ? 0x8000 + pick(0x8000) : pick(0x8001));
            v.mix.inputDelta = s16(pick(3) == 0 ? int(pick(401)) - 200 : 0);
            for (u32 b = 0; b < AX_BUS_COUNT; ++b) {
                // A quarter of the volumes start within 100 of the top, so that rising ramps soon
                // reach the limit.
                v.mix.volume[b] = u16(pick(4) == 0 ? 0xFFFF - pick(100) : pick(0x10000));
                v.mix.delta[b] = s16(pick(2) ? int(pick(1001)) - 500 : 0);
            }
            // Covers the bits in the model's add and ramp tables, in combinations that don't have
            // to suit the output mode.
            v.mix.ctrl = pick(0x4000);
            c.voices.push_back(v);
        }
        for (bool avx2 : {true, false}) {
            platform::audio_use_avx2(avx2);
            check(c);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(Render, FramesAreSilentBeforeInitAndAfterQuit) {
    std::vector<s16> out = render(2);
    ASSERT_EQ(out.size(), 2 * kRenderSamples * 2);
    for (s16 s : out)
        ASSERT_EQ(s, 0);
    AXInit();
    audio_test::write_pcm16(0x10000, std::vector<s16>(64, 1000));
    ASSERT_NE(audio_test::start_voice(AX_FORMAT_PCM16, 0x8000, 0x8000 + 63, true, 0x8000, 1.0f, main_lr(0x8000, 0x8000)),
              nullptr);
    EXPECT_EQ(render(1)[10], 1000);
    AXQuit();
    // The looping voice was never stopped, so the silence comes from AXQuit.
    for (s16 s : render(1))
        ASSERT_EQ(s, 0);
    EXPECT_EQ(AXAcquireVoice(10, nullptr, 0), nullptr) << "no voices after AXQuit";
}

TEST_F(Render, ChangesWithoutTheirBitWaitAndTheRecordShowsTheRamp) {
    AXInit();
    audio_test::write_pcm16(0x10000, std::vector<s16>(64, 16384));
    Mix m = main_lr(0x8000, 0);
    _AXVPB* v = audio_test::start_voice(AX_FORMAT_PCM16, 0x8000, 0x8000 + 63, true, 0x8000, 1.0f, m);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(render(1)[0], 16384);
    EXPECT_EQ(v->sync, 0u) << "the frame took the changes";
    v->mix[AX_BUS_MAIN_L].volume = 0x4000; // written, change bit not set
    EXPECT_EQ(render(1)[0], 16384);
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].volume, 0x8000) << "the frame shows what it used";
    // Written again because the last frame put 0x8000 back into the record.
    v->mix[AX_BUS_MAIN_L].volume = 0x4000;
    v->mix[AX_BUS_MAIN_L].delta = -32;
    v->mixerCtrl = AX_MIX_MAIN_L | AX_MIX_MAIN_RAMP;
    v->sync |= AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
    std::vector<s16> out = render(1);
    EXPECT_EQ(out[0], 8192);
    // The last sample of the frame has ramped 159 times: volume 11296, output 5648. The record
    // then shows one step more, 11264.
    EXPECT_EQ(out[2 * 159], s16((16384 * (0x4000 - 32 * 159)) >> 15));
    EXPECT_EQ(v->mix[AX_BUS_MAIN_L].volume, 0x4000 - 32 * 160);
}

TEST_F(Render, AdpcmReloadsPredictorAndScaleAtEveryFrameHeader) {
    AXInit();
    // Three frames with different headers, the same nibbles, predictor 1 (y = n << scale + y1).
    std::vector<u8> data;
    // The high digit picks predictor 1, the low one is the scale: 0, 2, then 4.
    for (u8 header : {0x10, 0x12, 0x14}) {
        data.push_back(header);
        for (int i = 0; i < 7; ++i)
            data.push_back(0x1F); // +1, -1
    }
    audio_test::write_bytes(0x20000, data);
    AXVoiceAdpcm adpcm{};
    // The first coefficient of predictor 1; 2048 stands for 1.0, so each sample builds on the one
    // before.
    adpcm.coefs[2] = 2048;
    adpcm.predScale = 0x10;
    const u32 base = 0x20000 * 2;
    AXVoiceAdpcmLoop loop{};
    // Nibbles 0 and 1 are the first header. The three 8-byte frames end at nibble 47 and hold 42
    // samples.
    _AXVPB* v = audio_test::start_voice(AX_FORMAT_ADPCM, base + 2, base + 47, false, base + 2, 1.0f,
                                        main_lr(0x8000, 0x8000), &adpcm, &loop);
    ASSERT_NE(v, nullptr);
    std::vector<s16> out = render(1);
    std::vector<s16> want;
    s32 y = 0;
    for (int scale : {0, 2, 4})
        for (int i = 0; i < 14; ++i) {
            // Steps up and down cancel, so y swings between 0 and 1, then 0 and 4, then 0 and 16.
            // A scale kept from the first header would show at sample 14.
            y += (i % 2 == 0 ? 1 : -1) << scale;
            want.push_back(s16(y));
        }
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(out[2 * i], want[i]) << "sample " << i;
    EXPECT_EQ(out[2 * 42], 0) << "past the one-shot's end";
    EXPECT_EQ(v->state, AX_VOICE_STOP);
}

TEST_F(Render, ReadsOutsideAudioRamAreZeroAndReported) {
    AXInit();
    u32 before = platform::host_error_count();
    audio_test::write_pcm16(ARAM_SIZE - 4, {1234, 5678});
    // Starts two samples before the end of audio RAM and ends, inclusively, ten units past it: 13
    // samples, 11 of them outside.
    _AXVPB* v = audio_test::start_voice(AX_FORMAT_PCM16, ARAM_SIZE / 2 - 2, ARAM_SIZE / 2 + 10, false, 0, 1.0f,
                                        main_lr(0x8000, 0x8000));
    ASSERT_NE(v, nullptr);
    std::vector<s16> out = render(1);
    EXPECT_EQ(out[0], 1234);
    EXPECT_EQ(out[2], 5678);
    for (u32 k = 2; k < 13; ++k)
        EXPECT_EQ(out[2 * k], 0) << k;
    // Reading outside doesn't end the voice early; it runs to its end address and stops there.
    EXPECT_EQ(v->state, AX_VOICE_STOP);
    EXPECT_EQ(platform::host_error_count(), before + 1) << "reported once";
}

} // namespace
