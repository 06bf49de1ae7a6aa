// The audio DSP on the host: ADPCM decoding in samples per second (target 150 M/s on one core,
// floor 50 M/s), and one 5 ms frame of 48 voices (half ADPCM, half PCM16, ratios 0.5-2, ramps on
// every bus, an auxiliary-A callback) as a share of one core in real time ("core_pct": target at
// most 2 %, floor 5 %).
//
// The full slice: the same 48 DSP voices, and in the auxiliary-A callback the software mixer's
// slice of 12 software voices (4 PCM, 4 Qz-XA, 4 QUILL, each looped with its own pitch, a low-pass
// and a high-pass, one of them time-stretched, all sending to a reverb graph), as multiples of real
// time ("x_realtime": target at least 10, 0.5 ms per 5 ms slice). The time stretcher alone, pulled
// in 160-frame slices at ratios 0.6 and 1.5: target at least 100x real time.

#include "lib/audio/snd.h"
#include "lib/audio/sndfxgraph.h"
#include "lib/audio/sndmix.h"
#include "lib/audio/sndutil.h"
#include "lib/audio/timestretch.h"
#include "platform/audio/ar.h"
#include "platform/audio/audio_host.h"
#include "platform/audio/ax.h"
#include "tools/adpcm/adpcm_encoder.h"
#include "tools/fxdef/fxdef_writer.h"
#include "tools/pcm/pcm_generator.h"
#include "tools/quill/quill_writer.h"
#include "tools/stretch/stretch_writer.h"
#include "tools/xa/xa_encoder.h"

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

// 48 running DSP voices, their volumes rewritten as the driver's 100 Hz service does.
std::vector<_AXVPB*> start48Voices() {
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
    return voices;
}

// What the driver's 100 Hz service writes every other frame: ramps on all nine buses.
void rampVoices(const std::vector<_AXVPB*>& voices, u32 frame) {
    if (frame % 2 != 0) return;
    for (_AXVPB* v : voices) {
        v->input = {0x6000, 0};
        for (u32 b = 0; b < AX_BUS_COUNT; ++b)
            v->mix[b] = {u16(0x2000 + 0x400 * b), s16(frame % 4 == 0 ? 20 : -20)};
        v->mixerCtrl = 0x3FFF;
        v->sync |= AX_SYNC_INPUT_VOLUME | AX_SYNC_MIX | AX_SYNC_MIXER_CTRL;
    }
}

void BM_Frame48Voices(benchmark::State& state) {
    platform::audio_reset();
    AXInit();
    AXRegisterAuxACallback(aux_callback, nullptr);
    const std::vector<_AXVPB*> voices = start48Voices();
    u32 frame = 0;
    for (auto _ : state) {
        rampVoices(voices, frame++);
        platform::audio_render_frames(1);
    }
    benchmark::DoNotOptimize(g_wet);
    // Share of one core: the time a frame takes over the 5 ms it lasts, in percent.
    state.counters["core_pct"] = benchmark::Counter(
        double(state.iterations()) * 0.00005, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    platform::audio_reset();
}
BENCHMARK(BM_Frame48Voices);

// --- software voices ------------------------------------------------------------------------------

void benchNoLock() {}

alignas(16) u8 g_benchLibraryHeap[0x28c00]; // the game's library heap
s32 g_mixOut[SNDMIX_MAXOUTPUTS][SNDMIX_SLICEFRAMES];

// What the driver does in a frame, without its thread: the send into the wet buffer, the mix
// handed back, and the next slice.
void mixerCallback(void* data, void*) {
    s32** b = static_cast<s32**>(data);
    float* wet = MIX_getwetbuffer();
    for (u32 k = 0; k < AX_FRAME_SAMPLES; ++k)
        wet[k] = float(b[0][k]);
    memcpy(b[0], g_mixOut[1], sizeof g_mixOut[1]);
    memcpy(b[1], g_mixOut[0], sizeof g_mixOut[0]);
    int* outs[SNDMIX_MAXOUTPUTS] = {g_mixOut[0], g_mixOut[1], nullptr, nullptr};
    MIX_audioslice(outs, SNDMIX_SLICEFRAMES);
}

struct SoftwareVoices {
    std::vector<u8> pcm, xa, quill, stretch, graph;
};

// The mixer on the game's heap with 12 looped software voices and a reverb graph.
void startSoftwareVoices(SoftwareVoices& d) {
    Snd::gMutexLockFn = benchNoLock;
    Snd::gMutexUnlockFn = benchNoLock;
    SNDMEMI_init(g_benchLibraryHeap, sizeof g_benchLibraryHeap);
    MIXCREATEPARAMS params{32000, 12, 2, 0, nullptr};
    MIX_create(&params);
    const std::vector<s16> source = tone(32000 - 32000 % 28, 0.04);
    d.pcm = tools::pcm::big_endian(source);
    d.xa = tools::xa::encode(source).data;
    d.quill = tools::quill::write(tools::quill::random_stream(3, 74, 1, false));
    d.stretch = tools::stretch::bytes(tools::stretch::analyse(source, 256));
    tools::fxdef::Definition def;
    def.graphs[1] = tools::fxdef::reverb(2);
    d.graph = tools::fxdef::bytes(def);
    MIX_initreverb(32000, d.graph.data(), int(d.graph.size()));
    for (int v = 0; v < 12; v++) {
        const int kind = v / 4;
        const int codec = kind == 0 ? 7 : kind == 1 ? 10 : 22;
        std::vector<u8>& data = kind == 0 ? d.pcm : kind == 1 ? d.xa : d.quill;
        const int frames = kind == 2 ? 74 * 432 : int(source.size());
        MIX_playinit(v, codec, 1, data.data(), data.data(), v == 0 ? d.stretch.data() : nullptr, 1, frames, 0,
                     frames - 1, int(data.size()), int(data.size()), 3, 0, int(d.stretch.size()));
        MIX_setpitch(v, 0xB000 + 0x1800 * v);
        MIX_setlowpass(v, 0.4f);
        MIX_sethighpass(v, 120);
        SNDMIX_setdrygain(v, 0, 0.08f);
        SNDMIX_setdrygain(v, 1, 0.06f);
        SNDMIX_setwetgain(v, 0, 0.05f);
        MIX_play(v);
    }
    MIX_settimemult(0, 5300);
}

void BM_FullSlice(benchmark::State& state) {
    platform::audio_reset();
    AXInit();
    AXRegisterAuxACallback(mixerCallback, nullptr);
    const std::vector<_AXVPB*> voices = start48Voices();
    SoftwareVoices data;
    startSoftwareVoices(data);
    int playing = 0;
    for (int v = 0; v < 12; v++)
        playing += sndmix.voices[v].state == 2 && sndmix.voices[v].lowpass && sndmix.voices[v].highpass;
    if (playing != 12 || sndmix.voices[0].stretcher == nullptr || !sndfxgraph.SNDMIXfxv2inited) {
        state.SkipWithError("the software voices did not all start");
        return;
    }
    u32 frame = 0;
    for (auto _ : state) {
        rampVoices(voices, frame++);
        platform::audio_render_frames(1);
    }
    // Seconds of sound per second of one core: 5 ms a frame.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 0.005, benchmark::Counter::kIsRate);
    for (int v = 0; v < 12; v++)
        MIX_stop(v);
    MIX_restorereverb();
    MIX_destroy();
    platform::audio_reset();
}
BENCHMARK(BM_FullSlice);

// The stretcher over a looping source, one second of output per iteration.
struct BenchStretchSource : SFILTERHEADER {
    const float* signal;
    int size;
    int next;
};

int benchStretchSourcePull(SFILTERHEADER* f, int n, float*, float* b, int) {
    BenchStretchSource* s = static_cast<BenchStretchSource*>(f);
    for (int i = 0; i < n; i++) {
        b[i] = s->signal[s->next];
        s->next = s->next + 1 == s->size ? 0 : s->next + 1;
    }
    return n;
}

void BM_TimeStretch(benchmark::State& state) {
    const std::vector<s16> source = tone(32000, 0.05);
    const std::vector<float> signal(source.begin(), source.end());
    // The lags of one second repeated for the looping source: enough for an hour and more.
    tools::stretch::Table t = tools::stretch::analyse(source, 200);
    t.lags.resize(t.lags.size() - 1); // whole segments only, so the pattern repeats in step
    while (t.lags.size() < (1u << 17))
        t.lags.insert(t.lags.end(), t.lags.begin(), t.lags.end());
    t.frames = u32(t.lags.size()) * 200;
    const std::vector<u8> table = tools::stretch::bytes(t);
    static TIMESTRETCHSTATE s;
    BenchStretchSource src{};
    SFILTERI_reset(&src, benchStretchSourcePull, nullptr);
    src.signal = signal.data();
    src.size = int(signal.size());
    auto restart = [&] {
        src.next = 0;
        if (SFILTER_timestretchinit(&s, table.data(), int(table.size()), -1) != 0) return false;
        SFILTER_timestretchsetratio(&s, int(state.range(0)));
        s.input1 = &src;
        return true;
    };
    if (!restart()) {
        state.SkipWithError("the stretch table was refused");
        return;
    }
    std::vector<float> a(SFILTER_WORKFLOATS + 8), b(SFILTER_WORKFLOATS + 8);
    for (auto _ : state) {
        if (s.sourceleft < 2 * 32000) { // the table's frames run out: start again, untimed
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        for (int done = 0; done < 32000; done += 160)
            if (SFILTER_timestretch(&s, 160, a.data() + 8, b.data() + 8, 0) != 160) {
                state.SkipWithError("the stretcher stopped delivering");
                return;
            }
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimeStretch)->ArgName("mult")->Arg(2458)->Arg(6144);

} // namespace

BENCHMARK_MAIN();
