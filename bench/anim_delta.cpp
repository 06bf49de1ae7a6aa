// The delta-compressed rotation channels: 60 animated bones, 8 frames per block, 240 frames, per
// form (17 DeltaQ, 18 DeltaQFast, 19 DeltaSingleQ). Counter `bone_frames`: bones evaluated per
// second, for forward playback one tick and half a tick per step, and for random access (a jump
// to a random tick each evaluation). Targets: at least 20 M bone-frames per second forward on one
// core for every form, and forward playback at least 3 times cheaper per frame than random access
// (a lower ratio means the block walk regressed). The reference decoder (every frame from its
// key, nothing cached) is timed beside them for comparison. On a shared machine compare medians of
// interleaved runs: --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/memorypool.h"
#include "tools/anim/delta_encoder.h"
#include "tools/anim/delta_reference.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace PrismAnim;

namespace {

constexpr int kBones = 60;
constexpr int kFrames = 240;
constexpr u8 kShift = 3;

void Quiet(const char*) {}

// One bank per form, made once.
struct Loaded {
    std::unique_ptr<tools::anim::PlacedImage> image;
    AnimBank* bank = nullptr;
    const AnimMemoryMap* map = nullptr;
};

const Loaded& Load(u16 kind) {
    static bool started = false;
    static Loaded loaded[3];
    if (!started) {
        started = true;
        SetPrintSink(Quiet);
        Initializer::InitInternal(256 * 1024, true);
    }
    Loaded& l = loaded[kind - AnimTypeId::DeltaQ];
    if (!l.image) {
        tools::anim::RotationTrackPlan plan;
        plan.bones = kBones;
        plan.frames = kFrames;
        plan.constBones = 4;
        const tools::anim::EncodedDeltaMap encoded =
            tools::anim::EncodeRotationMap(kind, tools::anim::MakeRotationTracks(plan), {kShift, false, 1});
        l.image = std::make_unique<tools::anim::PlacedImage>(tools::anim::WriteDeltaBank(encoded.data).bank.image);
        l.bank = AnimBank::Construct(l.image->data(), l.image->view(), "bench");
        l.map = l.bank ? l.bank->GetMap(0) : nullptr;
    }
    return l;
}

FnAnim* NewChannel(benchmark::State& state, u16 kind) {
    const Loaded& l = Load(kind);
    FnAnim* anim = l.map ? MemoryPoolManager::gMemoryManager->NewFnAnimAux(l.map) : nullptr;
    if (!anim) state.SkipWithError("the delta map was refused or its channel not made");
    return anim;
}

void Count(benchmark::State& state) {
    state.counters["bone_frames"] =
        benchmark::Counter(double(state.iterations()) * kBones, benchmark::Counter::kIsRate);
}

// Args: kind, quarter ticks per step.
void BM_Forward(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    const float step = float(state.range(1)) * 0.25f;
    FnAnim* anim = NewChannel(state, kind);
    if (!anim) return;
    static float pose[POSE_FLOATS];
    float t = 0.0f;
    for (auto _ : state) {
        anim->EvalSQT(t, pose, nullptr);
        benchmark::ClobberMemory();
        t += step;
        if (t > float(kFrames - 1)) t = 0.0f;
    }
    Count(state);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}
BENCHMARK(BM_Forward)
    ->ArgNames({"kind", "quarter_ticks"})
    ->Args({17, 4})->Args({18, 4})->Args({19, 4})
    ->Args({17, 2})->Args({18, 2})->Args({19, 2});

std::vector<float> RandomTicks() {
    std::mt19937 rng(1);
    std::vector<float> ticks(4096);
    for (float& t : ticks)
        t = float(rng() % kFrames);
    return ticks;
}

void BM_RandomAccess(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    FnAnim* anim = NewChannel(state, kind);
    if (!anim) return;
    static float pose[POSE_FLOATS];
    const std::vector<float> ticks = RandomTicks();
    size_t i = 0;
    for (auto _ : state) {
        anim->EvalSQT(ticks[i++ & 4095], pose, nullptr);
        benchmark::ClobberMemory();
    }
    Count(state);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}
BENCHMARK(BM_RandomAccess)->ArgName("kind")->Arg(17)->Arg(18)->Arg(19);

void BM_ReferenceRandomAccess(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    const Loaded& l = Load(kind);
    if (!l.map) {
        state.SkipWithError("the delta map was refused");
        return;
    }
    static float pose[POSE_FLOATS];
    const std::vector<float> ticks = RandomTicks();
    size_t i = 0;
    for (auto _ : state) {
        tools::anim::ReferenceDeltaEval(l.map->Bytes(), ticks[i++ & 4095], nullptr, pose);
        benchmark::ClobberMemory();
    }
    Count(state);
}
BENCHMARK(BM_ReferenceRandomAccess)->ArgName("kind")->Arg(17)->Arg(18)->Arg(19);

} // namespace

BENCHMARK_MAIN();
