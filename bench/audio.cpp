// The audio DSP on the host: ADPCM decoding in samples per second (target 150 M/s on one core,
// floor 50 M/s), and one 5 ms frame of 48 voices (half ADPCM, half PCM16, ratios 0.5-2, ramps on
// every bus, an auxiliary-A callback) as a share of one core in real time ("core_pct": target at
// most 2 %, floor 5 %).

#include "platform/audio/ar.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/ax.h"
#include "tools/adpcm/adpcm_encoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<s16> tone(u32 count, double step) {
    std::vector<s16> v(count);
    for (u32 i = 0; i < count; ++i)
        v[i] = s16(std::lround(12000 * std::sin(step * i) + 4000 * std::sin(step * 7.3 * i)));
    return v;
}

void BM_AdpcmDecode(benchmark::State& state) {
    const tools::adpcm::Encoded e = tools::adpcm::encode(tone(32000 - 32000 % 14, 0.05));
    std::vector<s16> out(e.sampleCount);
    for (auto _ : state) {
        dsp_adpcm::State s;
        size_t n = dsp_adpcm::decode(e.data.data(), e.data.size(), e.coefs, s, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * e.sampleCount);
}
BENCHMARK(BM_AdpcmDecode);

// What the sound library's callback does with the send: reads it into its own buffer.
float g_wet[AX_FRAME_SAMPLES];
void aux_callback(void* data, void*) {
    s32** b = static_cast<s32**>(data);
    for (u32 k = 0; k < AX_FRAME_SAMPLES; ++k)
        g_wet[k] = float(b[0][k]);
}

void BM_Frame48Voices(benchmark::State& state) {
    platform::audio_reset();
    AXInit();
    AXRegisterAuxACallback(aux_callback, nullptr);
    const u32 samples = 32000;
    const tools::adpcm::Encoded e = tools::adpcm::encode(tone(samples, 0.03), 0);
    u8* aram = platform::aram_bytes();
    const u32 adpcmBase = 0x10000, pcmBase = 0x100000;
    memcpy(aram + adpcmBase, e.data.data(), e.data.size());
    std::vector<s16> pcm = tone(samples, 0.02);
    for (u32 i = 0; i < samples; ++i) {
        aram[pcmBase + 2 * i] = u8(u16(pcm[i]) >> 8);
        aram[pcmBase + 2 * i + 1] = u8(pcm[i]);
    }
    std::vector<_AXVPB*> voices;
    for (u32 i = 0; i < 48; ++i) {
        _AXVPB* v = AXAcquireVoice(10, nullptr, i);
        const bool adpcm = i % 2 == 0;
        AXVoiceAdpcm a{};
        memcpy(a.coefs, e.coefs, sizeof a.coefs);
        a.predScale = e.initialPredScale;
        AXSetVoiceAdpcm(v, &a);
        AXVoiceAdpcmLoop loop{e.loop.predScale, e.loop.y1, e.loop.y2};
        AXSetVoiceAdpcmLoop(v, &loop);
        AXVoiceAddress addr{};
        addr.looping = 1;
        if (adpcm) {
            addr.format = AX_FORMAT_ADPCM;
            addr.currentAddress = adpcmBase * 2 + dsp_adpcm::nibble_of_sample(0);
            addr.loopAddress = addr.currentAddress;
            addr.endAddress = adpcmBase * 2 + dsp_adpcm::nibble_of_sample(samples - 1);
        } else {
            addr.format = AX_FORMAT_PCM16;
            addr.currentAddress = addr.loopAddress = pcmBase / 2;
            addr.endAddress = pcmBase / 2 + samples - 1;
        }
        AXSetVoiceAddr(v, &addr);
        AXSetVoiceSrcType(v, AX_SRC_LINEAR);
        AXSetVoiceSrcRatio(v, 0.5f + 1.5f * f32(i) / 47.0f);
        AXSetVoiceState(v, AX_VOICE_RUN);
        voices.push_back(v);
    }
    u32 frame = 0;
    for (auto _ : state) {
        // What the driver's 100 Hz service writes every other frame: ramps on all nine buses.
        if (frame++ % 2 == 0) {
            for (_AXVPB* v : voices) {
                v->input = {0x6000, 0};
                for (u32 b = 0; b < AX_BUS_COUNT; ++b)
                    v->mix[b] = {u16(0x2000 + 0x400 * b), s16(frame % 4 == 0 ? 20 : -20)};
                v->mixerCtrl = 0x3FFF;
                v->sync |= AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
            }
        }
        platform::audio_render_frames(1);
    }
    benchmark::DoNotOptimize(g_wet);
    // Share of one core: the time a frame takes over the 5 ms it lasts, in percent.
    state.counters["core_pct"] = benchmark::Counter(double(state.iterations()) * 0.00005,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::audio_reset();
}
BENCHMARK(BM_Frame48Voices);

} // namespace

BENCHMARK_MAIN();
