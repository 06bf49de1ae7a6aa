// The delta-compressed channels, every compressed kind, 240 frames each:
//   block-keyed forms, 8 frames per block: the rotation forms (17 DeltaQ, 18 DeltaQFast,
//   19 DeltaSingleQ) over 60 bones, the float forms (20 DeltaF3, 21 DeltaF1) over 60 channels;
//   value-stream channels, 8-bit deltas: 10 and 12 over 60 values, 11 and 13 over 60 quaternions
//   (12 and 13 with keys 1 to 4 ticks apart).
// Counters: `bone_frames` (rotation forms) or `value_frames` (the others: a channel, a value or a
// quaternion each) evaluated per second, for forward playback one tick and half a tick per step,
// and for random access (a jump to a random tick each evaluation). Targets: at least 20 M per
// second forward on one core for every kind, and, for the block-keyed forms, forward playback at
// least 3 times cheaper per frame than random access (a lower ratio means the block walk
// regressed; a value stream has no keys, so its random access accumulates from the start and
// costs far more). The reference decoder (every frame from its key, nothing cached) is timed
// beside the block-keyed forms for comparison. On a shared machine compare medians of interleaved
// runs: --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include "lib/prismanim/animbank.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/memorypool.h"
#include "tools/anim/delta_encoder.h"
#include "tools/anim/delta_reference.h"
#include "tools/anim/delta_stream_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace PrismAnim;

namespace {

constexpr int kElements = 60;
constexpr int kFrames = 240;
constexpr u8 kShift = 3;

void Quiet(const char*) {}

bool IsRotation(u16 kind) {
    return kind >= AnimTypeId::DeltaQ && kind <= AnimTypeId::DeltaSingleQ;
}

// The bank image of one kind's map.
tools::anim::Image Written(u16 kind) {
    using namespace tools::anim;
    if (IsRotation(kind)) {
        RotationTrackPlan plan;
        plan.bones = kElements;
        plan.frames = kFrames;
        plan.constBones = 4;
        return WriteDeltaBank(EncodeRotationMap(kind, MakeRotationTracks(plan), {kShift, false, 1}).data).bank.image;
    }
    if (kind == AnimTypeId::DeltaF3 || kind == AnimTypeId::DeltaF1) {
        FloatTrackPlan plan;
        plan.width = kind == AnimTypeId::DeltaF3 ? 3 : 1;
        plan.channels = kElements;
        plan.frames = kFrames;
        plan.constChannels = 4;
        return WriteDeltaBank(EncodeFloatMap(kind, MakeFloatTracks(plan), {kShift, false, 1}).data).bank.image;
    }
    const bool quats = kind == AnimTypeId::DeltaQuatChan || kind == AnimTypeId::KeyQuatChan;
    const int stride = quats ? 4 : 1;
    std::vector<u16> outputs;
    for (int g = 0; g < kElements; ++g) // bones 0 to 59, one slot each
        outputs.push_back(u16(SQT_FLOATS * g + (quats ? 4 : 8)));
    return WriteDeltaChanBank(
               MakeDeltaChan(kind, MakeValueTracks(1, kElements * stride, kFrames, quats), 8, outputs, 1))
        .bank.image;
}

// One bank per kind, made once.
struct Loaded {
    std::unique_ptr<tools::anim::PlacedImage> image;
    AnimBank* bank = nullptr;
    const AnimMemoryMap* map = nullptr;
    float length = 0.0f;
};

const Loaded& Load(u16 kind) {
    static bool started = false;
    static Loaded loaded[AnimTypeId::NumTypes];
    if (!started) {
        started = true;
        SetPrintSink(Quiet);
        Initializer::InitInternal(256 * 1024, true);
    }
    Loaded& l = loaded[kind];
    if (!l.image) {
        l.image = std::make_unique<tools::anim::PlacedImage>(Written(kind));
        l.bank = AnimBank::Construct(l.image->data(), l.image->view(), "bench");
        l.map = l.bank ? l.bank->GetMap(0) : nullptr;
        if (FnAnim* anim = l.map ? MemoryPoolManager::gMemoryManager->NewFnAnimAux(l.map) : nullptr) {
            anim->GetLength(l.length);
            MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
        }
    }
    return l;
}

FnAnim* NewChannel(benchmark::State& state, u16 kind) {
    const Loaded& l = Load(kind);
    FnAnim* anim = l.map ? MemoryPoolManager::gMemoryManager->NewFnAnimAux(l.map) : nullptr;
    if (!anim) state.SkipWithError("the delta map was refused or its channel not made");
    return anim;
}

void Count(benchmark::State& state, u16 kind) {
    state.counters[IsRotation(kind) ? "bone_frames" : "value_frames"] =
        benchmark::Counter(double(state.iterations()) * kElements, benchmark::Counter::kIsRate);
}

// Args: kind, quarter ticks per step.
void BM_Forward(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    const float step = float(state.range(1)) * 0.25f;
    FnAnim* anim = NewChannel(state, kind);
    if (!anim) return;
    static float pose[POSE_FLOATS];
    const float end = Load(kind).length - 1.0f;
    float t = 0.0f;
    for (auto _ : state) {
        anim->EvalSQT(t, pose, nullptr);
        benchmark::ClobberMemory();
        t += step;
        if (t > end) t = 0.0f;
    }
    Count(state, kind);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}
BENCHMARK(BM_Forward)
    ->ArgNames({"kind", "quarter_ticks"})
    ->ArgsProduct({{17, 18, 19, 20, 21, 10, 11, 12, 13}, {4, 2}});

std::vector<float> RandomTicks(float length) {
    std::mt19937 rng(1);
    std::vector<float> ticks(4096);
    for (float& t : ticks)
        t = float(rng() % u32(length));
    return ticks;
}

void BM_RandomAccess(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    FnAnim* anim = NewChannel(state, kind);
    if (!anim) return;
    static float pose[POSE_FLOATS];
    const std::vector<float> ticks = RandomTicks(Load(kind).length);
    size_t i = 0;
    for (auto _ : state) {
        anim->EvalSQT(ticks[i++ & 4095], pose, nullptr);
        benchmark::ClobberMemory();
    }
    Count(state, kind);
    MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}
BENCHMARK(BM_RandomAccess)->ArgName("kind")->DenseRange(17, 21)->DenseRange(10, 13);

void BM_ReferenceRandomAccess(benchmark::State& state) {
    const u16 kind = u16(state.range(0));
    const Loaded& l = Load(kind);
    if (!l.map) {
        state.SkipWithError("the delta map was refused");
        return;
    }
    static float pose[POSE_FLOATS];
    const std::vector<float> ticks = RandomTicks(l.length);
    size_t i = 0;
    for (auto _ : state) {
        tools::anim::ReferenceDeltaEval(l.map->Bytes(), ticks[i++ & 4095], nullptr, pose);
        benchmark::ClobberMemory();
    }
    Count(state, kind);
}
BENCHMARK(BM_ReferenceRandomAccess)->ArgName("kind")->DenseRange(17, 21);

} // namespace

BENCHMARK_MAIN();
