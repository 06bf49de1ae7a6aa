/*
 * Builds delta maps with zeroed bytes, places maps in a bank, and compares the animations made
 * from them with a reference decoder over many time sequences. ExpectEncodedAlongSequences encodes
 * and loads one map per combination of key shift and key times, then passes a new animation for
 * each mask to ExpectAlongSequences. That function takes its times from Sequences and measures
 * each pose against the reference with Difference. One animation runs through all the sequences,
 * so their order decides which cached frames each one starts from.
 */
#include "tests/anim/delta_fixture.h"

#include "tools/anim/delta_reference.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace anim_test {

using namespace tools::anim;

DeltaMapInBank::DeltaMapInBank(const DeltaMapData& data, DeltaBreak broken)
    : written(WriteDeltaBank(data, broken)), m_bank(std::make_unique<LoadedBank>(written.bank.image)) {}

DeltaMapInBank::~DeltaMapInBank() {
    // The animations go first, while m_bank still holds the bank they were made from; members are
    // destroyed only after this body.
    for (FnAnim* anim : m_anims)
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
}

FnAnim* DeltaMapInBank::New() {
    if (!map()) return nullptr;
    FnAnim* anim = MemoryPoolManager::gMemoryManager->NewFnAnimAux(map());
    if (anim) m_anims.push_back(anim);
    return anim;
}

DeltaMapData ZeroDeltaData(u16 kind, int elements, int frames, u8 keyShift, int constants, bool keyTimes) {
    DeltaMapData d;
    d.kind = kind;
    const DeltaFormat& f = d.Format();
    d.numFrames = u16(frames);
    d.keyShift = keyShift;
    // One-byte indices are bone numbers; wider ones are float positions in the pose, 8 floats into
    // bone e's record.
    for (int e = 0; e < elements; ++e)
        d.indices.push_back(u16(f.indexBytes == 1 ? e : SQT_FLOATS * e + 8));
    d.physical.assign(size_t(elements) * f.physicalBytes, 0);
    const int shift = keyShift & 63;
    for (int frame = 0; frame < frames; ++frame) {
        // With shift 2 the mask is 3, so frames 0, 4 and 8 are keys; with shift 0 every frame is
        // one.
        const bool key = (frame & ((1 << shift) - 1)) == 0;
        d.frames.emplace_back(size_t(elements) * (key ? f.keyBytes : f.rowBytes), u8(0));
    }
    if (keyTimes) {
        d.hasKeyTimes = true;
        // Frame 0 has no entry, so 10 frames give nine ticks, 2 to 18, and one frame gives an
        // empty table.
        for (int frame = 1; frame < frames; ++frame)
            d.keyTimes.push_back(u16(2 * frame));
    }
    if (f.constValueBytes) {
        // Constants count down from bone 80, which keeps them clear of the elements for small
        // counts.
        for (int c = 0; c < constants; ++c)
            d.constIndices.push_back(u16(f.indexBytes == 1 ? 80 - c : SQT_FLOATS * (80 - c)));
        d.constValues.assign(size_t(constants) * f.constValueBytes, 0);
    }
    return d;
}

Pose::Pose() {
    std::fill(f, f + POSE_FLOATS, kUntouched);
}

float Difference(const Pose& a, const Pose& b) {
    float worst = 0.0f;
    for (int i = 0; i < POSE_FLOATS; ++i) {
        // A NaN on one side must be caught here, since std::max would drop the NaN difference and
        // the poses would seem to match.
        if (std::isnan(a.f[i]) != std::isnan(b.f[i])) return INFINITY;
        if (!std::isnan(a.f[i])) worst = std::max(worst, std::fabs(a.f[i] - b.f[i]));
    }
    return worst;
}

std::vector<Sequence> Sequences(float length) {
    std::vector<Sequence> s;
    s.push_back({"forward in ticks", {}});
    for (float t = 0.0f; t <= length + 2.0f; t += 1.0f)
        s.back().times.push_back(t);
    s.push_back({"forward in half ticks", {}});
    for (float t = 0.0f; t <= length + 2.0f; t += 0.5f)
        s.back().times.push_back(t);
    s.push_back({"backward in ticks", {}});
    for (float t = length + 1.0f; t >= -1.0f; t -= 1.0f)
        s.back().times.push_back(t);
    s.push_back({"backward in three quarters", {}});
    for (float t = length + 1.0f; t >= -1.0f; t -= 0.75f)
        s.back().times.push_back(t);
    s.push_back({"jumps", {}});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-1.0f, length + 3.0f);
    for (int i = 0; i < 60; ++i) {
        const float t = any(rng);
        // Every third jump lands on a whole tick, where no interpolation is needed without key
        // times.
        s.back().times.push_back(i % 3 == 0 ? std::floor(t) : t);
    }
    return s;
}

void ExpectAlongSequences(FnAnim* anim, u16 kind, const BoneMask* mask, float tolerance,
                          const std::function<void(float t, float* pose)>& reference, const std::string& what) {
    ASSERT_NE(anim, nullptr) << what;
    EXPECT_EQ(anim->GetType(), kind) << what;
    float length = 0.0f;
    ASSERT_TRUE(anim->GetLength(length)) << what;
    for (const Sequence& seq : Sequences(length)) {
        for (float t : seq.times) {
            SCOPED_TRACE(testing::Message() << what << " masked " << (mask != nullptr) << ", " << seq.name << " at "
                                            << t);
            // Both poses start at kUntouched, so a float that only one side writes shows up as a
            // difference.
            Pose got, want;
            ASSERT_TRUE(anim->EvalSQT(t, got.f, mask));
            reference(t, want.f);
            ASSERT_LE(Difference(got, want), tolerance);
        }
    }
}

void ExpectEncodedAlongSequences(u16 kind, std::initializer_list<u8> shifts, const BoneMask& someBones,
                                 float tolerance,
                                 const std::function<EncodedDeltaMap(const DeltaEncodeOptions&)>& encode) {
    for (u8 keyShift : shifts) {
        for (bool keyTimes : {false, true}) {
            DeltaMapInBank m(encode({keyShift, keyTimes, 11}).data);
            const std::string what =
                "kind " + std::to_string(kind) + " shift " + std::to_string(keyShift) + " times " + std::to_string(keyTimes);
            // m.bytes() below dereferences the map, so a refused map has to stop the test here.
            ASSERT_NE(m.map(), nullptr) << what;
            for (const BoneMask* mask : {static_cast<const BoneMask*>(nullptr), &someBones})
                ExpectAlongSequences(
                    m.New(), kind, mask, tolerance,
                    [&](float t, float* pose) { ReferenceDeltaEval(m.bytes(), t, mask, pose); }, what);
        }
    }
}

} // namespace anim_test
