// Rasteriser speed at 640 x 448: fill rate (textured, two stages, depth test) and a frame of 20,000
// textured triangles with 2x overdraw, each reported against the 33.4 ms budget of a frame at 30
// frames a second (target for the triangle frame: under 10 ms on one core). The reference pixel
// path is timed on the same frame for comparison.

#include "bench/raster_frames.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace raster_bench;

namespace {

constexpr double FRAME_BUDGET_MS = 33.4;

void report(benchmark::State& state, u64 pixels, u64 triangles) {
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

void BM_FillRate(benchmark::State& state) {
    Setup su;
    // Eight full-screen quads, back to front: every pixel shaded eight times.
    const std::vector<Vertex> v = full_screen_quads(255, false);
    u64 pixels = 0;
    for (auto _ : state) {
        su.clear();
        su.r.reset_stats();
        su.r.draw(su.s, GX_QUADS, v.data(), static_cast<u32>(v.size()));
        pixels += su.r.stats().pixelsWritten;
    }
    report(state, pixels, 0);
    // A full frame at this fill rate, as a share of the 30 Hz budget.
    const double perFrame = static_cast<double>(W) * H * 2; // 2x overdraw
    state.counters["frame_2x_ms"] =
        benchmark::Counter(static_cast<double>(pixels) / (perFrame * 1000.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("8 layers of 640x448, 2 stages, mip-mapped bilinear, depth test");
}
BENCHMARK(BM_FillRate)->Unit(benchmark::kMillisecond);

void triangles(benchmark::State& state, bool reference) {
    Setup su;
    const u32 count = static_cast<u32>(state.range(0));
    const std::vector<Vertex> v = triangle_frame(count);
    u64 pixels = 0, tris = 0;
    for (auto _ : state) {
        su.clear();
        su.r.reset_stats();
        if (reference)
            su.r.draw_reference(su.s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        else
            su.r.draw(su.s, GX_TRIANGLES, v.data(), static_cast<u32>(v.size()));
        pixels += su.r.stats().pixelsWritten;
        tris += su.r.stats().triangles;
    }
    report(state, pixels, tris);
    state.counters["budget_%"] =
        benchmark::Counter(FRAME_BUDGET_MS / 1000.0 / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(reference ? "reference path" : "fast path; target < 10 ms per frame");
}

void BM_TriangleFrame(benchmark::State& state) {
    triangles(state, false);
}
// The same with the fast path held to SSE2 (where the processor has AVX2, the default uses it).
void BM_TriangleFrameSse2(benchmark::State& state) {
    const VectorIsa isa = vector_isa();
    set_vector_isa(VectorIsa::Sse2);
    triangles(state, false);
    set_vector_isa(isa);
}
void BM_TriangleFrameReference(benchmark::State& state) {
    triangles(state, true);
}
BENCHMARK(BM_TriangleFrame)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleFrameSse2)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleFrameReference)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Not the rasteriser but the processor it runs on: a million reads at random places in 768 KiB,
// about as much as one core's level-two cache holds. scripts/bench-steadiness runs it beside the
// frames. Where the processor's core is shared with work outside a virtual machine, these reads
// slow down together with the frames, and its spread shows how far the machine's speed moved.
void BM_MachineProbe(benchmark::State& state) {
    std::vector<u32> table(768 * 1024 / sizeof(u32));
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<u32>(i * 2654435761u);
    const u32 size = static_cast<u32>(table.size());
    u32 x = 1, sum = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < (1u << 20); ++i) {
            x = x * 1664525u + 1013904223u;
            sum += table[(x >> 8) % size];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MachineProbe)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
