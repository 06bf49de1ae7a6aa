// Lip sync: one 160-sample block of speech through a soldier's filter on a voice, as the audio
// thread runs it (slot lookup under the slot table's lock, the loudness sum, the weight under the
// soldier's mutex once per 2940 samples). Target: under 2 us a block, with no allocation; the
// "allocations" counter (every global new of the loop, counted by the hook below) must read 0.

#include "bench/console_main.h"
#include "lib/audio/sfilter.h"
#include "source/object/animobject.h"
#include "source/system/pvx_newhook.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace lipsync_bench {

// The allocation hook: every global new while the benchmark runs is counted.
std::atomic<long> g_allocations{0};
void CountAllocation(std::size_t) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
}

void BM_LipSyncBlock(benchmark::State& state) {
    static CSoldierObject* soldier = new CSoldierObject;
    soldier->InitFace();
    SNDFILTERDEF* def = soldier->GetLipSyncFilterDef();
    std::vector<u64> record(static_cast<size_t>(def->size) / 8 + 1, 0);
    auto* header = reinterpret_cast<SFILTERHEADER*>(record.data());
    def->create(header, def->user, 0);
    std::vector<float> a(SFILTER_WORKFLOATS), b(SFILTER_WORKFLOATS);
    for (int i = 0; i < 160; ++i) a[static_cast<size_t>(i)] = 12000.0f * std::sin(0.07f * static_cast<float>(i));
    const long before = g_allocations.load();
    g_pvxNewHook.store(&CountAllocation);
    // The hook sees allocations, or the count below means nothing. A direct call of the operator,
    // since a compiler may leave out the allocation of a new-expression whose object is unused.
    void* probe = ::operator new(sizeof(int));
    benchmark::DoNotOptimize(probe);
    ::operator delete(probe);
    if (g_allocations.load() != before + 1) {
        g_pvxNewHook.store(nullptr);
        state.SkipWithError("the allocation hook is not called");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(def->process(header, 160, a.data(), b.data(), 0));
        benchmark::ClobberMemory();
    }
    g_pvxNewHook.store(nullptr);
    state.counters["allocations"] = static_cast<double>(g_allocations.load() - before - 1);
    state.counters["weight"] = soldier->GetLipsynchBlendWeight();
    def->restore(header);
}
BENCHMARK(BM_LipSyncBlock)->Unit(benchmark::kNanosecond);

} // namespace lipsync_bench

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
