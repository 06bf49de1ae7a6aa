// The engine allocator against the C library: small-block allocate/free pairs through the pools next
// to malloc/free in the same run, with the same sizes in the same order (the "speedup" counter is
// malloc's time over the pools'; calloc, which clears as the pools do, is timed for reference), and
// the heap's first fit over a fragmented free list.

#include "bench/console_main.h"
#include "lib/system/mem.h"
#include "source/system/pvx_alloc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Nanoseconds per pair of the pools, malloc and calloc, accumulated over the batches of a run.
struct PairTimes {
    double pool = 0, malloc = 0, calloc = 0;
    long long pairs = 0;

    void report(benchmark::State& state) const {
        state.counters["pool_ns"] = pool / double(pairs);
        state.counters["malloc_ns"] = malloc / double(pairs);
        state.counters["calloc_ns"] = calloc / double(pairs);
        state.counters["speedup"] = malloc / pool;
        state.counters["speedup_calloc"] = calloc / pool;
        state.SetItemsProcessed(pairs);
    }
};

// Pairs of allocate and free of one small size, the three timed alternately in batches.
void BM_SmallPairsVsMalloc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    constexpr int kBatch = 4096;
    PairTimes t;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            void* p = Pvx_alloc("bench", size, PVX_FLAG_CLASSALIGN);
            benchmark::DoNotOptimize(p);
            Pvx_free(p);
        }
        t.pool += ns_since(start);
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            void* p = std::malloc(size_t(size));
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        t.malloc += ns_since(start);
        start = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            void* p = std::calloc(1, size_t(size));
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        t.calloc += ns_since(start);
        t.pairs += kBatch;
    }
    t.report(state);
}
BENCHMARK(BM_SmallPairsVsMalloc)->Arg(4)->Arg(16)->Arg(32)->Arg(64);

// Pairs whose sizes (1 to 64 bytes) follow a fixed random sequence, the same for all three: the
// size-class choice is not predictable.
void BM_SmallMixedPairsVsMalloc(benchmark::State& state) {
    constexpr int kBatch = 4096;
    std::vector<int> sizes(kBatch);
    std::mt19937 rng(5);
    for (int& s : sizes)
        s = 1 + int(rng() % 64);
    PairTimes t;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int size : sizes) {
            void* p = Pvx_alloc("bench", size, PVX_FLAG_CLASSALIGN);
            benchmark::DoNotOptimize(p);
            Pvx_free(p);
        }
        t.pool += ns_since(start);
        start = Clock::now();
        for (int size : sizes) {
            void* p = std::malloc(size_t(size));
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        t.malloc += ns_since(start);
        start = Clock::now();
        for (int size : sizes) {
            void* p = std::calloc(1, size_t(size));
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
        t.calloc += ns_since(start);
        t.pairs += kBatch;
    }
    t.report(state);
}
BENCHMARK(BM_SmallMixedPairsVsMalloc);

// Several live small blocks at once, freed in a scrambled order: the pools' free lists and the C
// library's both do real work.
void BM_SmallChurnVsMalloc(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    constexpr int kLive = 256;
    std::vector<void*> blocks(kLive);
    std::vector<int> order(kLive);
    std::mt19937 rng(7);
    for (int i = 0; i < kLive; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    PairTimes t;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kLive; ++i)
            blocks[size_t(i)] = Pvx_alloc("bench", size, PVX_FLAG_CLASSALIGN);
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            Pvx_free(blocks[size_t(i)]);
        t.pool += ns_since(start);
        start = Clock::now();
        for (int i = 0; i < kLive; ++i)
            blocks[size_t(i)] = std::malloc(size_t(size));
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            std::free(blocks[size_t(i)]);
        t.malloc += ns_since(start);
        start = Clock::now();
        for (int i = 0; i < kLive; ++i)
            blocks[size_t(i)] = std::calloc(1, size_t(size));
        benchmark::DoNotOptimize(blocks.data());
        for (int i : order)
            std::free(blocks[size_t(i)]);
        t.calloc += ns_since(start);
        t.pairs += kLive;
    }
    t.report(state);
}
BENCHMARK(BM_SmallChurnVsMalloc)->Arg(16)->Arg(64);

// First fit in a heap class whose free list holds `range(0)` holes of assorted sizes.
void BM_HeapFirstFitFragmented(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool fromTop = state.range(1) != 0;
    constexpr int kClassId = 50;
    const int bytes = 64 << 20;
    void* area = Pvx_allocalign("bench", bytes, 4096, 1024);
    MEMCLASS_create(kClassId, "BENCH", area, bytes, 32, 32, 0, false, false, true);
    std::mt19937 rng(11);
    std::vector<void*> holes, keep;
    for (int i = 0; i < count; ++i) {
        holes.push_back(MEM_alloc("hole", 64 + int(rng() % 400), kClassId));
        keep.push_back(MEM_alloc("keep", 32 + int(rng() % 200), kClassId));
    }
    for (void* hole : holes)
        MEM_free(hole); // each stays a hole: its neighbours are in use
    std::vector<int> sizes(1024);
    for (int& s : sizes)
        s = 500 + int(rng() % 500); // larger than every hole: the search walks them all
    size_t next = 0;
    const int flags = kClassId | (fromTop ? MEM_FLAG_TOP : 0);
    for (auto _ : state) {
        void* p = MEM_alloc("bench", sizes[next++ & 1023], flags);
        benchmark::DoNotOptimize(p);
        MEM_free(p);
    }
    state.SetItemsProcessed(state.iterations());
    for (void* p : keep)
        MEM_free(p);
    MEMCLASS_remove(kClassId);
    Pvx_free(area);
}
BENCHMARK(BM_HeapFirstFitFragmented)->Args({16, 0})->Args({1024, 0})->Args({1024, 1});

// Allocate/free pairs of the main heap through the engine allocator (sizes above the pools).
void BM_PvxHeapPairs(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void* p = Pvx_alloc("bench", size, 1024);
        benchmark::DoNotOptimize(p);
        Pvx_free(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PvxHeapPairs)->Arg(128)->Arg(4096);

} // namespace

// The benchmarks run on the console's main thread, where the game allocates.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
