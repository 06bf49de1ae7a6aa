// Linking a large model object: 20,000 symbols (a third undefined, found in the global symbol pool)
// and 100,000 relocations of the usual types. Target: one link within 50 ms. Each iteration copies
// the stored object back first (outside the timing).

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "tools/modelobject/object_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Prism::DynamicLoader;

std::vector<u8> BigObject() {
    tools::modelobject::ObjectWriter w;
    const int data = w.AddSection(".data", std::vector<u8>(400000));
    std::vector<int> symbols;
    for (int i = 0; i < 20000; ++i) {
        if (i % 3 == 2) {
            symbols.push_back(w.Undefined("", "pool_" + std::to_string(i)));
        } else {
            symbols.push_back(w.Define(i % 3 ? "Model" : "", "sym_" + std::to_string(i), data, u32(i) * 16, 16));
        }
    }
    const u32 types[] = {2, 2, 2, 5, 6};
    for (u32 r = 0; r < 100000; ++r)
        w.Pointer(data, r * 4, symbols[(r * 7919) % symbols.size()], r & 0xFF, types[r % 5]);
    return w.Write();
}

void BM_LinkLargeObject(benchmark::State& state) {
    Prism::gPrintVerboseness = -1;
    static u32 poolValues[20000];
    for (int i = 2; i < 20000; i += 3)
        DynamicLoader::RegisterVar(("pool_" + std::to_string(i)).c_str(), &poolValues[i]);
    const std::vector<u8> stored = BigObject();
    std::vector<u8> buffer(stored.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), stored.data(), stored.size());
        state.ResumeTiming();
        DynamicLoader loader(buffer.data(), unsigned(buffer.size()), nullptr, false, nullptr);
        benchmark::DoNotOptimize(loader.GetCount());
        if (loader.GetCount() != 20001) state.SkipWithError("the object did not link");
    }
    DynamicLoader::gSymbolPool.FreeMemory();
}
BENCHMARK(BM_LinkLargeObject)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
