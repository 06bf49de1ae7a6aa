// The graphics library's name lookups: a symbol pool of 2,000 names (render methods, matrices,
// game variables and shapes of a large level) searched 100,000 times, half of the names absent.
// Target: the 100,000 lookups within 20 ms.

#include "lib/prism/symbolpool.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_SymbolPoolLookups(benchmark::State& state) {
    constexpr int kNames = 2000;
    constexpr int kLookups = 100000;
    Prism::SymbolPool pool;
    std::vector<std::string> present, absent;
    for (int i = 0; i < kNames; ++i) {
        present.push_back("shape_level" + std::to_string(i) + "_texture");
        absent.push_back("Compartment::Missing" + std::to_string(i));
        pool.AddSymbol(present.back().c_str(), &present.back());
    }
    if (pool.GetCount() != kNames) {
        state.SkipWithError("the pool refused names");
        return;
    }
    std::vector<const char*> queries;
    for (int i = 0; i < kLookups; ++i) {
        const int n = (i * 7919) % kNames;
        queries.push_back(i % 2 ? absent[n].c_str() : present[n].c_str());
    }
    int found = 0;
    for (auto _ : state) {
        for (const char* name : queries) {
            bool hit = false;
            benchmark::DoNotOptimize(pool.Search(name, hit));
            found += hit;
        }
    }
    if (found != kLookups / 2 * static_cast<int>(state.iterations())) state.SkipWithError("wrong hits");
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_SymbolPoolLookups)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
