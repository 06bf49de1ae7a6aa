// The animation memory's compaction spike: the level's sample animation held by enough handles,
// each evaluated once (which builds its channels), to fill the main pool past its end; then
// `Animation::Update` drops every handle's animation, empties both pools and builds every
// animation again, packed into the main pool. Target: one compaction within 1 ms. Each iteration
// first evaluates every handle again and marks the overflow (outside the timing), as a frame that
// spilled would leave things. Counter `handles`: the live handles compacted.

#include "bench/console_main.h"
#include "source/Character/animation.h"
#include "source/Character/animation_allocator.h"
#include "source/Character/posebuffer.h"
#include "tools/anim/sample_character.h"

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

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
