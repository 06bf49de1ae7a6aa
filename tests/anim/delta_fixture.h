#pragma once
// Delta-compressed maps in a bank for the channel tests: one map written last in a bank image,
// the bank constructed, and an animation made from the map through the memory manager (a bank
// hands out delta maps only as children, so the tests make them directly).

#include "lib/prismanim/deltadata.h"
#include "tests/anim/anim_fixture.h"
#include "tools/anim/delta_encoder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace anim_test {

struct DeltaMapInBank {
    explicit DeltaMapInBank(const tools::anim::DeltaMapData& data,
                            tools::anim::DeltaBreak broken = tools::anim::DeltaBreak::None);
    ~DeltaMapInBank();

    // A new animation of the map (deleted with the fixture), or null when refused.
    FnAnim* New();
    const AnimMemoryMap* map() const { return m_bank->bank() ? m_bank->bank()->GetMap(0) : nullptr; }
    const u8* bytes() const { return map()->Bytes(); }

    tools::anim::DeltaBank written;
    std::unique_ptr<LoadedBank> m_bank;
    std::vector<FnAnim*> m_anims;
};

// A map of `kind` whose bytes are all zero but whose counts and tables are as asked: enough for
// the bank's check of any of the five forms.
tools::anim::DeltaMapData ZeroDeltaData(u16 kind, int elements, int frames, u8 keyShift, int constants,
                                        bool keyTimes);

// A pose whose floats all start at kUntouched, so that a test sees what an evaluation wrote.
constexpr float kUntouched = 7.0f;
struct Pose {
    float f[POSE_FLOATS];
    Pose();
};

// The largest difference between two poses, every float compared (NaN only matches NaN).
float Difference(const Pose& a, const Pose& b);

// Times to evaluate a channel of `length` ticks at, in turn: forward in ticks and half ticks,
// backward in ticks and three quarters (from past the end to below 0), and seeded jumps.
struct Sequence {
    const char* name;
    std::vector<float> times;
};
std::vector<Sequence> Sequences(float length);

// Evaluates `anim` (type `kind`) at every time of Sequences(its length) with `mask` (null: none),
// one instance through all of them so each sequence starts from the last one's cache, and expects
// each pose within `tolerance` of what `reference(t, pose)` writes. `what` names the case.
void ExpectAlongSequences(FnAnim* anim, u16 kind, const BoneMask* mask, float tolerance,
                          const std::function<void(float t, float* pose)>& reference, const std::string& what);

// For each key shift of `shifts`, with and without key times: `encode(options)` placed in a bank
// and evaluated along the sequences without a mask and with `someBones`, against the reference
// decoder.
void ExpectEncodedAlongSequences(
    u16 kind, std::initializer_list<u8> shifts, const BoneMask& someBones, float tolerance,
    const std::function<tools::anim::EncodedDeltaMap(const tools::anim::DeltaEncodeOptions&)>& encode);

} // namespace anim_test
