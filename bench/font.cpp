// Fonts and the profiler: 5,000 glyphs of the standard font submitted with FONT_drawtexta into the
// null back end (the command stream is executed outside the timed part), and a nested profiler
// section opened and closed. Targets: the 5,000 glyphs within 1 ms (5 million glyphs a second); a
// section within 100 ns.

#include "bench/console_main.h"
#include "lib/prism/font.h"
#include "lib/prism/profiler.h"
#include "platform/gx/gx.h"

#include <string>

namespace {

constexpr u32 kFifoBytes = 4u << 20;

void BM_DrawText5000Glyphs(benchmark::State& state) {
    // Global allocations come from the console arena (below 4 GiB); aligned to 32 for the processor.
    static u8* block = new u8[kFifoBytes + 32];
    u8* fifo = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(block) + 31) & ~uintptr_t(31));
    GXInit(fifo, kFifoBytes);
    FONT_installdriver(&Prism::Prismdriver);
    FONT_installdriverextensions(&Prism::Prismdriverext);
    FONT_init();
    if (!FONTstand) {
        state.SkipWithError("no standard font");
        return;
    }
    std::string text;
    for (int i = 0; i < 5000; ++i) text += static_cast<char>(33 + (i * 7) % 94);
    for (auto _ : state) {
        FONT_drawtexta(FONTstand, 10.0f, 20.0f, text.c_str());
        state.PauseTiming();
        GXFlush(); // the processor's side, not part of the submission
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 5000);
    FONT_restore();
}
BENCHMARK(BM_DrawText5000Glyphs)->Unit(benchmark::kMicrosecond);

void BM_NestedProfilerSection(benchmark::State& state) {
    Prism::Profiler::StartUp();
    static Prism::ProfilerRegion outerRegion("OUTER", 0xFF0000FF), innerRegion("INNER", 0x00FF00FF);
    Prism::Profiler outer(outerRegion);
    for (auto _ : state) {
        Prism::Profiler inner(innerRegion);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NestedProfilerSection)->Unit(benchmark::kNanosecond);

} // namespace

// Console time and memory: the benchmarks run on the console's main thread.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
