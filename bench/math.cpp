// The frame loop's hot mathematics: matrix products and point transforms, for the engine's CMatrix
// and the graphics library's Prism::Transform.

#include "lib/prism/transform.h"
#include "lib/system/vmath.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <vector>

namespace {

// Fixed inputs are built by the two sample builders before the timed loop, so a benchmark's loop
// holds just the operation it measures. Each result goes to DoNotOptimize, which keeps the
// compiler from dropping work whose output is never read. The engine's type and the library's get
// separate but similar benchmarks, so their item rates can be set side by side.
CMatrix SampleMatrix(float angle, float x) {
    CVector3 axis(1, 2, 3);
    axis.Normalize();
    CMatrix m;
    m.BuildRot(axis, angle);
    m.SetPos(CVector3(x, -x, 2 * x));
    return m;
}

Prism::Transform SampleTransform(float angle, float x) {
    Prism::Transform t;
    // The sine and cosine keep the squared length of the four middle values at 0.04 + 0.01 + 1 =
    // 1.05 for every angle, so they can never all be zero.
    t.BuildSQT(1.0f, 1.5f, 0.5f, 0.2f, std::sin(angle), 0.1f, std::cos(angle), x, -x, 2 * x);
    return t;
}

void BM_CMatrixMultiply(benchmark::State& state) {
    const CMatrix a = SampleMatrix(0.7f, 1.0f), b = SampleMatrix(-1.3f, 2.0f);
    CMatrix out;
    for (auto _ : state) {
        out.Multiply(a, b);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CMatrixMultiply);

void BM_MultMatrix(benchmark::State& state) {
    const Prism::Transform a = SampleTransform(0.7f, 1.0f), b = SampleTransform(-1.3f, 2.0f);
    MATRIX4 out;
    for (auto _ : state) {
        MultMatrix(&a, &b, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultMatrix);

void BM_CMatrixTransformPoints(benchmark::State& state) {
    const CMatrix m = SampleMatrix(0.7f, 1.0f);
    // `in` must be declared before `out`, which takes its size from it. Both are allocated here,
    // outside the timing.
    std::vector<CVector3> in(static_cast<size_t>(state.range(0))), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i].Set(float(i), float(i) * 0.5f, -float(i));
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = m.TransformPoint(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one point, not one pass: with the argument 1024, ten iterations count as 10,240
    // items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CMatrixTransformPoints)->Arg(1024);

void BM_TransformPoints(benchmark::State& state) {
    const Prism::Transform t = SampleTransform(0.7f, 1.0f);
    std::vector<COORD3> in(static_cast<size_t>(state.range(0))), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = COORD3{float(i), float(i) * 0.5f, -float(i)};
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i)
            t.TransformPoint(in[i], out[i]);
        // Passing the pointer makes the array's contents count as used, so the stores above stay.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformPoints)->Arg(1024);

void BM_OrthoInverse(benchmark::State& state) {
    Prism::Transform t = SampleTransform(0.7f, 1.0f);
    for (auto _ : state) {
        // The inverse is taken in place, so each iteration starts from the previous one's result.
        t.OrthoInverse();
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrthoInverse);

} // namespace

BENCHMARK_MAIN();
