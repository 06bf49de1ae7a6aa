// Fuzz target: authored-state images (".aso") as the level hands them to the state loader. The input
// is the file itself, placed in console memory with everything around it poisoned and served to
// `State::Load` through the loader seam. An accepted state has every substate (at most 16) played by
// a state iterator under a choreographer of the sample character for a few frames, with a switch
// to the next substate and named values that reach every operator's branches; its authored
// transitions are searched. Nothing may read outside the image, and nothing may hang.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "lib/prismanim/animprint.h"
#include "source/Character/animation.h"
#include "source/Character/choreographer.h"
#include "source/Character/posebuffer.h"
#include "source/Character/skeleton.h"
#include "source/Character/state.h"
#include "source/Character/stateiterator.h"
#include "source/system/prismloader.h"
#include "tools/anim/aso_writer.h"
#include "tools/anim/sample_character.h"

#include <cmath>
#include <vector>

namespace fuzz_authored_state {

using Norv::Character::State;

class FuzzCharacter : public Norv::Character::ChoreographerClient {
public:
    void MoveTo(const COORD3&, float) override {}
    Norv::Character::Skeleton* GetSkeleton() override { return skeleton; }
    COORD3 GetPosition() override { return {0, 0, 0}; }
    float GetRotation() override { return heading; }
    void SetPosition(const COORD3&) override {}
    void SetRotation(const float& h) override { heading = std::isfinite(h) ? std::fmod(h, 100.0f) : 0.0f; }
    void StartAnimCallback(const float&) override {}
    void UpdateAnimCallback(const float&) override {}
    float GetValue(const char* name) override { return name && *name ? value + float(name[0] & 3) : value; }
    int EvaluateScript(const char* text, unsigned int length, const char*) override {
        return length ? int(text[0]) - '0' : -1;
    }
    void OnCycleEnd() override {}

    Norv::Character::Skeleton* skeleton = nullptr;
    float heading = 0.0f;
    float value = 0.0f;
};

void QuietPrint(const char*) {}

struct FuzzStage {
    std::vector<u8> skeletonObject = tools::anim::SampleSkeletonObject();
    std::vector<u8> levelBank = tools::anim::SampleBankObject();
    Norv::Character::Skeleton skeleton;
    FuzzCharacter character;

    FuzzStage() {
        fuzz::start_prism();
        PrismAnim::SetPrintSink(QuietPrint);
        Norv::Character::Animation::Init();
        Norv::Character::Animation::LoadLevelBank(levelBank.data(), int(levelBank.size()));
        skeleton.Bind(Norv::Character::SkeletonData::FromLoader(
            "sample", Norv::PrismLoader::LoadFromMemory(skeletonObject.data(), unsigned(skeletonObject.size()),
                                                        nullptr)));
        character.skeleton = &skeleton;
    }
};

struct FuzzFile {
    u8* data;
    size_t size;
};

void* ServeFuzzFile(const char*, int* size, void* context) {
    const auto* file = static_cast<const FuzzFile*>(context);
    *size = int(file->size);
    return file->data;
}

void PlayState(FuzzStage& stage, Norv::Resource::Pointer<State>& state) {
    Norv::Character::Choreographer choreographer(&stage.character);
    Norv::Character::ChoreoContext::Scope current(&choreographer);
    choreographer.SetAuthoredTransitionState(state);
    const unsigned count = state->GetSubstateCount() < 16 ? state->GetSubstateCount() : 16;
    float* pose = Norv::Character::PoseBuffer::Output();
    for (unsigned i = 0; i < count; ++i) {
        stage.character.value = float(int(i) - 1) * 0.75f;
        auto iterator = Norv::Character::StateIterator::Alloc(state, i, nullptr);
        for (int frame = 0; frame < 6 && iterator; ++frame) {
            stage.skeleton.GetStillPose(pose);
            iterator->Evaluate(frame == 2 ? 0.4f : 1.0f / 30.0f, frame == 4 ? nullptr : pose);
            if (frame == 3) iterator->Set((i + 1) % (count ? count : 1), 0.1f);
            stage.character.value += 0.5f;
        }
        state->FindAuthoredTransition(iterator.Get(), i, i + 1);
    }
    choreographer.SetAuthoredTransitionState(nullptr);
}

} // namespace fuzz_authored_state

SHOOTER_FUZZ_TARGET(authored_state, data, size) {
    if (size > (1u << 18)) return;
    static FuzzStage stage;
    {
        fuzz::PlacedInput<(1u << 18)> input(data, size);
        FuzzFile file{input.data(), input.size()};
        State::SetLoader(ServeFuzzFile, &file);
        {
            Norv::Resource::Pointer<State> state = State::Load("fuzz");
            if (state) PlayState(stage, state);
        }
        State::UnloadAll();
        State::SetLoader(nullptr, nullptr);
        // The next input lies at the same address: forget the bank image's link.
        Norv::PrismLoader::Shutdown();
        Norv::Character::Animation::Update();
    }
}

SHOOTER_FUZZ_SEEDS(authored_state, seeds) {
    seeds.add("sample", tools::anim::SampleStateFile());
    seeds.add("every_class", tools::anim::AsoEveryClass());
    seeds.add("every_class_banked", tools::anim::AsoEveryClass(tools::anim::SampleBankObject()));
    int n = 0;
    for (const auto& hostile : tools::anim::HostileAsoImages())
        seeds.add("hostile_" + std::to_string(n++), hostile.bytes);
}
