// The software voices' codecs and resampler in real-time multiples of a 32 kHz mono voice
// ("x_realtime": seconds of sound per second of one core). Targets: Qz-XA at least 200x, QUILL
// 50x, the resampler 100x at ratios 0.5-4.0 (pulled in the mixer's 160-frame slices).

#include "lib/audio/sfilter.h"
#include "lib/audio/sndql.h"
#include "lib/audio/sndxa.h"
#include "tools/quill/quill_writer.h"
#include "tools/xa/xa_encoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBenchRate = 32000;

// Dividing samples by the rate gives seconds of sound, and kIsRate divides that by the elapsed
// seconds. 500 iterations of 32000 samples in 2 s are 500 s of sound, so 250x.
void reportRealTime(benchmark::State& state, double samplesPerIteration) {
    state.SetItemsProcessed(int64_t(double(state.iterations()) * samplesPerIteration));
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * samplesPerIteration / kBenchRate, benchmark::Counter::kIsRate);
}

std::vector<s16> benchVoice(size_t count) {
    std::vector<s16> v(count);
    // The amplitudes add up to at most 9000 + 3000 = 12000, so the cast to s16 cannot overflow.
    // The slow sine makes the main tone swell and fade.
    for (size_t i = 0; i < count; i++)
        v[i] = s16(9000 * std::sin(i * 0.031) * std::sin(i * 0.0007) + 3000 * std::sin(i * 0.47));
    return v;
}

// One second, decoded in the mixer's 160-sample slices.
void BM_QzXaDecode(benchmark::State& state) {
    // Encoding happens once, ahead of the loop, so only decoding is timed.
    const tools::xa::Encoded e = tools::xa::encode(benchVoice(kBenchRate));
    std::vector<float> out(160 + 2);
    for (auto _ : state) {
        // A new decoder for each iteration starts again at the beginning of the same data.
        Snd::CQzXABLKDecf d;
        d.Feed(const_cast<u8*>(e.data.data()), int(e.data.size()), kBenchRate);
        float* p = out.data() + 2;
        while (d.Decode(&p, 160) > 0)
            benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, kBenchRate);
}
BENCHMARK(BM_QzXaDecode);

void BM_QuillDecode(benchmark::State& state) {
    // Rounds up: 32000 / 432 is about 74.07, and adding 431 before the integer division gives 75
    // instead of 74.
    const int frames = (kBenchRate + 431) / 432;
    const tools::quill::Stream s = tools::quill::random_stream(5, frames, 1, state.range(0) != 0);
    const std::vector<u8> bytes = tools::quill::write(s);
    std::vector<float> out(160);
    for (auto _ : state) {
        Snd::CQLBLKDecf d;
        const Snd::QLFSTATE reset = {0, 0, 1};
        d.SetState(&reset, 0);
        d.Feed(const_cast<u8*>(bytes.data()), int(bytes.size()), kBenchRate);
        float* p = out.data();
        while (d.Decode(&p, 160) > 0)
            benchmark::DoNotOptimize(out.data());
    }
    reportRealTime(state, kBenchRate);
}
BENCHMARK(BM_QuillDecode)->ArgName("interpolated")->Arg(0)->Arg(1);

// A looping source in front of the resampler: one second of output per iteration.
struct BenchLoopSource : SFILTERHEADER {
    // Borrowed, not owned: the vector behind it must outlive the source.
    const float* signal;
    int size;
    int next;
};

// Writes its samples to the second buffer only. The downcast is valid because this callback is
// installed only on a BenchLoopSource.
int benchLoopProcess(SFILTERHEADER* f, int n, float*, float* b, int) {
    BenchLoopSource* s = static_cast<BenchLoopSource*>(f);
    for (int i = 0; i < n; i++) {
        b[i] = s->signal[s->next];
        // Keeps next within 0 to size - 1: with 4096 samples, index 4095 is followed by 0.
        s->next = s->next + 1 == s->size ? 0 : s->next + 1;
    }
    return 1;
}

void BM_Resample(benchmark::State& state) {
    std::vector<float> signal(4096);
    for (size_t i = 0; i < signal.size(); i++)
        signal[i] = float(10000 * std::sin(i * 0.02));
    BenchLoopSource src;
    SFILTERI_reset(&src, benchLoopProcess, nullptr);
    src.signal = signal.data();
    src.size = int(signal.size());
    src.next = 0;
    RSFSTATE rsf;
    SFILTER_rsfinit(&rsf, nullptr, 0);
    SFILTER_rsfsetpitch(&rsf, u32(state.range(0)));
    // The resampler was initialised with a null pointer, so its source is attached here, before
    // the first process call.
    rsf.input1 = &src;
    std::vector<float> a(1400), b(1400);
    for (auto _ : state) {
        // 200 slices of 160 make 32000 output samples. Neither the source nor the resampler is
        // reset between iterations, so the signal simply runs on.
        for (int done = 0; done < kBenchRate; done += 160)
            benchmark::DoNotOptimize(rsf.process(&rsf, 160, a.data() + 8, b.data() + 8, 0));
    }
    reportRealTime(state, kBenchRate);
}
// The steps are 16.16 fixed point, where 0x10000 is 1.0, so these are ratios 0.5, 1, 1.5, 2 and 4.
BENCHMARK(BM_Resample)->ArgName("step")->Arg(0x8000)->Arg(0x10000)->Arg(0x18000)->Arg(0x20000)->Arg(0x40000);

} // namespace

BENCHMARK_MAIN();
