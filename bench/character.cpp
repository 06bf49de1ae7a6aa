// The character layer's frame costs.
//
// BM_CompactionSpike: the level's sample animation held by enough handles, each evaluated once
// (which builds its channels), to fill the main pool past its end; then `Animation::Update` drops
// every handle's animation, empties both pools and builds every animation again, packed into the
// main pool. Target: one compaction within 1 ms. Each iteration first evaluates every handle again
// and marks the overflow (outside the timing), as a frame that spilled would leave things. Counter
// `handles`: the live handles compacted.
//
// BM_FiftyCharacters: a frame of 50 characters of 60 bones, each with two partitions (the upper
// half of the bones over the whole body) whose state iterators cross-fade between two linear
// blends of two animations each (rotations `DeltaQFast` of all 60 bones, translations `DeltaF3`),
// so every frame evaluates 8 animations per character; then each choreographer's `EvalPose` (the
// partitions, the blend of their trees, root motion, `StorePose`) and the skeleton's
// `PrepForSkinning`. Target: the 50 within 2 ms a frame (compact:0). The 400 live animations hold
// more than the animation memory's main pool, so every frame spills (counter `spilled_frames`);
// with compact:1 the compaction runs after every frame (outside the timing), and the rebuilt
// animations decode their next frame from their keys.

#include "bench/console_main.h"
#include "lib/prismanim/animprint.h"
#include "lib/prismanim/fnanim.h"
#include "source/Character/animation.h"
#include "source/Character/animation_allocator.h"
#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/skeleton.h"
#include "source/Character/state.h"
#include "source/system/prismloader.h"
#include "tools/anim/anim_objects.h"
#include "tools/anim/aso_writer.h"
#include "tools/anim/channel_writer.h"
#include "tools/anim/delta_encoder.h"
#include "tools/anim/sample_character.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Norv::Character::Animation;

void BM_CompactionSpike(benchmark::State& state) {
    Animation::Init();
    // Linking relocates the object in place: every run links a fresh copy.
    static const std::vector<u8> stored = tools::anim::SampleBankObject();
    static std::vector<u8> bank;
    bank = stored;
    if (!Animation::LoadLevelBank(bank.data(), int(bank.size()))) {
        state.SkipWithError("the sample bank did not link");
        return;
    }
    Animation::Allocator* allocator = Animation::GetAllocator();
    float* pose = Norv::Character::PoseBuffer::Output();
    std::vector<Norv::Resource::Pointer<Animation>> handles;
    while (!allocator->m_bOverflow && handles.size() < 100000) {
        handles.push_back(Animation::Alloc(tools::anim::kSampleAnimationId, nullptr));
        handles.back()->EvalSQT(nullptr, 0.5f, pose, nullptr);
    }
    // Past the main pool: some more in the overflow pool.
    for (size_t extra = handles.size() / 20; extra > 0; --extra) {
        handles.push_back(Animation::Alloc(tools::anim::kSampleAnimationId, nullptr));
        handles.back()->EvalSQT(nullptr, 0.5f, pose, nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& h : handles)
            h->EvalSQT(nullptr, 0.25f, pose, nullptr);
        allocator->m_bOverflow = true;
        state.ResumeTiming();
        Animation::Update();
    }
    for (auto& h : handles)
        if (!h->GetFnAnim() || !allocator->Main()->Contains(h->GetFnAnim())) {
            state.SkipWithError("a handle was not rebuilt in the main pool");
            break;
        }
    state.counters["handles"] = double(handles.size());
    handles.clear();
    Animation::Shutdown();
}
BENCHMARK(BM_CompactionSpike)->Unit(benchmark::kMicrosecond);

constexpr int kBenchBones = 60;
constexpr int kBenchCharacters = 50;

// A bank of four animations of 120 frames over bones 0 to 59: DeltaQFast rotations and DeltaF3
// translations under a compound at 30 frames a second.
std::vector<u8> FiftyCharactersBank() {
    using namespace tools::anim;
    BankWriter w;
    const size_t attributes = w.add_attributes({{PrismAnim::ATTRIBUTE_FRAME_RATE, 30u << 24}});
    for (u32 a = 0; a < 4; ++a) {
        RotationTrackPlan rotations;
        rotations.seed = 11 + a;
        rotations.bones = kBenchBones;
        rotations.frames = 120;
        rotations.constBones = 0;
        RotationTracks r = MakeRotationTracks(rotations);
        for (int b = 0; b < kBenchBones; ++b)
            r.bones[size_t(b)] = u8(b);
        FloatTrackPlan floats;
        floats.seed = 21 + a;
        floats.channels = kBenchBones;
        floats.frames = 120;
        floats.constChannels = 0;
        FloatTracks f = MakeFloatTracks(floats);
        for (int b = 0; b < kBenchBones; ++b)
            f.outputs[size_t(b)] = u16(12 * b + 8);
        const size_t rotationMap =
            WriteDeltaMap(w.image(), EncodeRotationMap(PrismAnim::AnimTypeId::DeltaQFast, r, {3, false, 1}).data).map;
        const size_t floatMap =
            WriteDeltaMap(w.image(), EncodeFloatMap(PrismAnim::AnimTypeId::DeltaF3, f, {3, false, 1}).data).map;
        CompoundData compound;
        compound.attributes = attributes;
        compound.length = 120;
        compound.children = {rotationMap, floatMap};
        w.add_animation(0x300 + a, WriteCompound(w, compound));
    }
    return WriteBankObject(w.finish().image, "bench_bank");
}

// Substates "a" and "b": linear blends by the value "speed" of animations 0 and 1, 2 and 3.
std::vector<u8> FiftyCharactersState() {
    tools::anim::AsoWriter w(2);
    for (u32 s = 0; s < 2; ++s) {
        const u32 blend = w.Compound(w.LinearBlendOperator("speed", {{0, 0}, {1, 1}}),
                                     {w.SimpleOperand(w.Animation(2 * s, 1000, 1000)),
                                      w.SimpleOperand(w.Animation(2 * s + 1, 1000, 1000))});
        w.Substate(s, blend, s ? "b" : "a");
    }
    w.Bank(FiftyCharactersBank());
    return w.Take();
}

class BenchCharacter final : public Norv::Character::ChoreographerClient {
public:
    void MoveTo(const COORD3&, float) override {}
    Norv::Character::Skeleton* GetSkeleton() override { return &skeleton; }
    COORD3 GetPosition() override { return {0, 0, 0}; }
    float GetRotation() override { return 0.0f; }
    void SetPosition(const COORD3&) override {}
    void SetRotation(const float&) override {}
    void StartAnimCallback(const float&) override {}
    void UpdateAnimCallback(const float&) override {}
    float GetValue(const char*) override { return 0.4f; }
    int EvaluateScript(const char*, unsigned int, const char*) override { return 0; }
    void OnCycleEnd() override {}

    Norv::Character::Skeleton skeleton;
    Norv::Character::Skeleton::Partition upper;
    std::unique_ptr<Norv::Character::Choreographer> choreographer;
};

void* ServeBenchState(const char*, int* size, void* context) {
    auto* image = static_cast<std::vector<u8>*>(context);
    *size = int(image->size());
    return image->data();
}

void BM_FiftyCharacters(benchmark::State& state) {
    const bool compact = state.range(0) != 0;
    Animation::Init();
    PrismAnim::SetPrintSink([](const char*) {});
    static std::vector<u8> stateFile;
    stateFile = FiftyCharactersState();
    Norv::Character::State::SetLoader(ServeBenchState, &stateFile);
    static std::vector<u8> skeletonObject;
    tools::anim::SkeletonObjectPlan plan;
    for (int i = 0; i < kBenchBones; ++i) {
        tools::anim::BonePlan b;
        b.parent = i ? (i - 1) / 2 : -1; // a binary tree
        b.translation[2] = i ? 0.2f : 0.0f;
        b.mirror = i;
        plan.skeleton.bones.push_back(b);
        plan.joints.push_back("J" + std::to_string(i));
    }
    skeletonObject = tools::anim::WriteSkeletonObject(plan);
    auto data = Norv::Character::SkeletonData::FromLoader(
        "bench", Norv::PrismLoader::LoadFromMemory(skeletonObject.data(), unsigned(skeletonObject.size()), nullptr));

    std::vector<std::unique_ptr<BenchCharacter>> characters;
    for (int c = 0; c < kBenchCharacters; ++c) {
        auto character = std::make_unique<BenchCharacter>();
        character->skeleton.Bind(data);
        character->upper.Initialize(&character->skeleton, 1, false);
        for (int i = kBenchBones / 2; i < kBenchBones; ++i)
            character->upper += ("J" + std::to_string(i)).c_str();
        character->choreographer = std::make_unique<Norv::Character::Choreographer>(character.get());
        // Each partition starts on one blend and cross-fades to the other for as long as the run.
        for (const Norv::Character::Skeleton::Partition* p : {(const Norv::Character::Skeleton::Partition*)nullptr,
                                                              (const Norv::Character::Skeleton::Partition*)&character->upper}) {
            character->choreographer->SetState("bench:a", nullptr, 0.0f, p);
            character->choreographer->SetState("bench:b", nullptr, 1.0e6f, p);
        }
        characters.push_back(std::move(character));
    }
    int spills = 0;
    for (auto _ : state) {
        for (auto& character : characters) {
            character->choreographer->EvalPose(1.0f / 60.0f);
            character->skeleton.PrepForSkinning();
        }
        // The compaction after drawing is the allocator's own cost (BM_CompactionSpike), outside the
        // timing: 400 live animations of 60 bones hold more than the main pool, so every frame
        // spills; a compaction rebuilds every animation, whose next evaluation decodes from its keys.
        state.PauseTiming();
        spills += Animation::GetAllocator()->m_bOverflow ? 1 : 0;
        if (compact) Animation::Update();
        state.ResumeTiming();
    }
    state.counters["characters"] = double(characters.size());
    state.counters["spilled_frames"] = double(spills);

    characters.clear();
    data.Reset();
    Norv::Character::State::UnloadAll();
    Norv::Character::State::SetLoader(nullptr, nullptr);
    Norv::Character::SkeletonData::Shutdown();
    Norv::PrismLoader::Shutdown();
    Animation::Shutdown();
}
BENCHMARK(BM_FiftyCharacters)->ArgName("compact")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
