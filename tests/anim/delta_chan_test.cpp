// The delta and key channels (kinds 10 to 13): frame and key lookup with their hold cases,
// interpolation of values and quaternions, the selection list of masked evaluation, binding, and
// the bank refusing every broken map.

#include "lib/prismanim/fndeltachan.h"
#include "lib/prismanim/quaternion.h"
#include "tests/anim/delta_fixture.h"
#include "tools/anim/delta_stream_writer.h"

#include <cmath>

using namespace anim_test;
using namespace tools::anim;

namespace {

// A channel map in a bank, and its animations.
struct ChanInBank {
    // Writes the data as a bank, with one chosen break if asked, and loads it at once. A refused
    // map does not show here: it shows as a null map().
    explicit ChanInBank(const DeltaChanData& data, DeltaChanBreak broken = DeltaChanBreak::None)
        : written(WriteDeltaChanBank(data, broken)), bank(written.bank.image) {}
    // The animations go first, in the destructor's body, while the bank they are bound to is still
    // loaded; the members are destroyed after it.
    ~ChanInBank() {
        for (FnAnim* anim : anims)
            MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
    }
    // Null both when the bank did not load and when its map was refused.
    const AnimMemoryMap* map() const { return bank.bank() ? bank.bank()->GetMap(0) : nullptr; }
    // Gives null if there is no map to bind. The object belongs to this struct, which deletes it,
    // so callers must not.
    FnAnim* New() {
        FnAnim* anim = map() ? MemoryPoolManager::gMemoryManager->NewFnAnimAux(map()) : nullptr;
        if (anim) anims.push_back(anim);
        return anim;
    }

    // The order of these two matters: bank is built from the image inside written, and members are
    // built in the order of declaration and destroyed in reverse.
    DeltaChanBank written;
    LoadedBank bank;
    std::vector<FnAnim*> anims;
};

// Floats in one group: a quaternion takes four, a plain value one.
u32 StrideOf(u16 kind) {
    return kind == AnimTypeId::DeltaQuatChan || kind == AnimTypeId::KeyQuatChan ? 4 : 1;
}

// Relies on the numbering of the kinds, in which both key kinds come after both delta kinds.
bool IsKey(u16 kind) {
    return kind >= AnimTypeId::KeyLerpChan;
}

// Group g on bone 3g + 1: values at float 12b + 8 + g % 3, quaternions at 12b + 4.
std::vector<u16> Outputs(u16 kind, int groups) {
    // Group 4 of a value channel sits on bone 13, at float 12 * 13 + 8 + 1 = 165. The gaps of two
    // bones between groups show up a write to the wrong bone.
    std::vector<u16> out;
    for (int g = 0; g < groups; ++g)
        out.push_back(u16(SQT_FLOATS * (3 * g + 1) + (StrideOf(kind) == 4 ? 4 : 8 + g % 3)));
    return out;
}

// What a channel should write at time t: the decoded frame (or key) before t, blended toward the
// next one linearly, or for key quaternions the shorter way round and normalised.
void ReferenceEval(const DeltaChanData& d, const EncodedDeltaStream& e, float t, const BoneMask* mask, float* pose) {
    const int last = int(d.count) - 1;
    // keyTimes leaves out key 0, which stands at time 0, so key k has its time at k - 1. For the
    // delta kinds a frame's time is its number.
    auto tick = [&](int k) { return IsKey(d.kind) ? (k == 0 ? 0.0f : float(d.keyTimes[k - 1])) : float(k); };
    int k = 0;
    // Finds the last frame or key that is not later than t, and stays at 0 for times before the
    // start. Where two keys share a time the later one wins, because the comparison lets an equal
    // time pass.
    while (k < last && t >= tick(k + 1))
        ++k;
    // No blending before or at the start, on a frame's exact time, or at the last frame, which has
    // nothing after it. Where blending does take place t lies strictly between two ticks, so the
    // division below has a gap above 0.
    const bool blend = t > 0.0f && k < last && t != tick(k);
    const float frac = blend ? (t - tick(k)) / (tick(k + 1) - tick(k)) : 0.0f;
    const u32 stride = StrideOf(d.kind);
    for (size_t g = 0; g < d.outputs.size(); ++g) {
        // The output index gives the bone, and a group outside the mask leaves its floats as they
        // were.
        if (!InMask(mask, d.outputs[g] / SQT_FLOATS)) continue;
        float* out = pose + d.outputs[g];
        const float* a = &e.decoded[k][stride * g];
        if (!blend) {
            for (u32 j = 0; j < stride; ++j)
                out[j] = a[j];
            continue;
        }
        const float* b = &e.decoded[k + 1][stride * g];
        if (d.kind == AnimTypeId::KeyQuatChan) {
            // Key quaternions differ from delta quaternions, which go through the plain blend in
            // the other branch.
            const COORD4 q = QuatBlendShorter({a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}, frac);
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        } else {
            for (u32 j = 0; j < stride; ++j)
                out[j] = a[j] + frac * (b[j] - a[j]);
        }
    }
}

class DeltaChanTest : public AnimTest {};

constexpr u16 kChanKinds[] = {AnimTypeId::DeltaLerpChan, AnimTypeId::DeltaQuatChan, AnimTypeId::KeyLerpChan,
                              AnimTypeId::KeyQuatChan};

TEST_F(DeltaChanTest, DeltaChannelsMatchTheReferenceAlongTimeSequences) {
    for (u16 kind : kChanKinds) {
        const int values = 8;
        const auto tracks = MakeValueTracks(3, values, 23, StrideOf(kind) == 4);
        for (u8 bits : {4, 8, 16}) {
            EncodedDeltaStream e;
            // e receives the frames as the encoder's stream decodes them. The reference works from
            // these and not from tracks, so the loss from packing to few bits does not count as an
            // error of the channel. Eight values make eight plain groups or two quaternions.
            const DeltaChanData d = MakeDeltaChan(kind, tracks, bits, Outputs(kind, values / int(StrideOf(kind))), 9, &e);
            BoneMask someBones(false);
            someBones.SetBone(d.outputs[0] / SQT_FLOATS, true);
            ChanInBank c(d);
            ASSERT_NE(c.map(), nullptr) << TakePrinted();
            // Each mask is tried on a channel of its own from c.New(), because a channel keeps the
            // selection made by the first mask it sees.
            const BoneMask* masked = &someBones;
            const std::string what = "kind " + std::to_string(kind) + ", " + std::to_string(bits) + " bits";
            // Accumulation restarted after a backward step rounds like the encoder.
            for (const BoneMask* mask : {static_cast<const BoneMask*>(nullptr), masked})
                ExpectAlongSequences(
                    c.New(), kind, mask, 2e-5f, [&](float t, float* pose) { ReferenceEval(d, e, t, mask, pose); },
                    what);
        }
    }
}

// One value per frame or key: frame k holds 10k (+ one step's rounding).
DeltaChanData Ramp(u16 kind, int count, std::vector<u16> keyTimes = {}) {
    // The one value goes to the translation x of bone 2, float 32. keyTimes, where given, must
    // have one entry fewer than count, as key 0 has none.
    std::vector<std::vector<float>> tracks;
    for (int k = 0; k < count; ++k)
        tracks.push_back({10.0f * float(k)});
    DeltaChanData d = MakeDeltaChan(kind, tracks, 16, {SQT_FLOATS * 2 + 8}, 1);
    if (!keyTimes.empty()) d.keyTimes = keyTimes;
    return d;
}

TEST_F(DeltaChanTest, DeltaChannelHoldsItsLastFrame) {
    ChanInBank c(Ramp(AnimTypeId::DeltaLerpChan, 10));
    auto* a = static_cast<FnDeltaLerpChan*>(c.New());
    ASSERT_NE(a, nullptr);
    float length = 0.0f;
    ASSERT_TRUE(a->GetLength(length));
    EXPECT_EQ(length, 10.0f);
    Pose pose;
    // Frame 9 is the last of ten and has no next one to blend with, so 9.5 still gives 90 although
    // it lies within the length.
    ASSERT_TRUE(a->EvalSQT(9.5f, pose.f, nullptr));
    EXPECT_EQ(a->GetCurFrame(), 9);
    EXPECT_NEAR(pose.f[SQT_FLOATS * 2 + 8], 90.0f, 1e-2f);
    // This goes back from frame 9 to 8, which a stream of differences cannot do by adding on;
    // halfway from 80 to 90 is 85.
    ASSERT_TRUE(a->EvalSQT(8.5f, pose.f, nullptr));
    EXPECT_NEAR(pose.f[SQT_FLOATS * 2 + 8], 85.0f, 1e-2f);
    // Weights and velocities evaluate the same.
    Pose weights;
    ASSERT_TRUE(a->EvalWeights(8.5f, weights.f));
    EXPECT_EQ(weights.f[SQT_FLOATS * 2 + 8], pose.f[SQT_FLOATS * 2 + 8]);
    // A time before the start gives frame 0.
    ASSERT_TRUE(a->EvalVel2D(-3.0f, weights.f));
    EXPECT_EQ(weights.f[SQT_FLOATS * 2 + 8], 0.0f);
}

TEST_F(DeltaChanTest, KeyChannelFindsTheKeyAndTheFraction) {
    ChanInBank c(Ramp(AnimTypeId::KeyLerpChan, 3, {8, 20}));
    auto* a = static_cast<FnKeyLerpChan*>(c.New());
    ASSERT_NE(a, nullptr);
    float length = 0.0f;
    ASSERT_TRUE(a->GetLength(length));
    // The length is the last key's time plus one: 20 + 1.
    EXPECT_EQ(length, 21.0f);
    struct Case {
        float t;
        int key;
        float value;
    } cases[] = {{14.0f, 1, 15.0f}, {25.0f, 2, 20.0f}, {8.0f, 1, 10.0f}, {4.0f, 0, 5.0f}, {-2.0f, 0, 0.0f}, {20.0f, 2, 20.0f}};
    // One channel takes all the times in this order, so the key search has to go forward and back.
    // At 14 the key is 1 and the fraction (14 - 8) / (20 - 8) = 0.5, which gives 15; at 4 it is 4
    // / 8 on the way from 0 to 10.
    for (const Case& k : cases) {
        Pose pose;
        ASSERT_TRUE(a->EvalSQT(k.t, pose.f, nullptr));
        EXPECT_EQ(a->GetCurFrame(), k.key) << "at " << k.t;
        EXPECT_NEAR(pose.f[SQT_FLOATS * 2 + 8], k.value, 1e-2f) << "at " << k.t;
    }
}

// A first key time of 0 puts key 1 at time 0.
TEST_F(DeltaChanTest, KeyChannelWithAFirstKeyTimeOf0ShowsKey1AtTime0) {
    ChanInBank c(Ramp(AnimTypeId::KeyLerpChan, 4, {0, 4, 9}));
    auto* a = static_cast<FnKeyLerpChan*>(c.New());
    ASSERT_NE(a, nullptr) << TakePrinted();
    struct Case {
        float t;
        int key;
        float value;
    } cases[] = {{0.0f, 1, 10.0f}, {0.5f, 1, 11.25f}, {4.0f, 2, 20.0f}, {9.0f, 3, 30.0f}, {-1.0f, 0, 0.0f}};
    // Key 0 shows for times below 0, as key 1 takes over at 0 itself. At 0.5 the value is 10 + 10
    // * 0.5 / 4 = 11.25.
    for (const Case& k : cases) {
        Pose pose;
        ASSERT_TRUE(a->EvalSQT(k.t, pose.f, nullptr));
        EXPECT_EQ(a->GetCurFrame(), k.key) << "at " << k.t;
        EXPECT_NEAR(pose.f[SQT_FLOATS * 2 + 8], k.value, 1e-2f) << "at " << k.t;
    }
}

TEST_F(DeltaChanTest, KeyChannelWithOneKeyHoldsItAndReadsNoTable) {
    for (u16 kind : {AnimTypeId::KeyLerpChan, AnimTypeId::KeyQuatChan}) {
        const u32 stride = StrideOf(kind);
        // Four halves also make a quaternion of unit length, so the same number serves both kinds.
        std::vector<std::vector<float>> one = {std::vector<float>(stride, 0.5f)};
        ChanInBank c(MakeDeltaChan(kind, one, 8, Outputs(kind, 1), 1));
        ASSERT_NE(c.map(), nullptr) << TakePrinted();
        FnAnim* a = c.New();
        ASSERT_NE(a, nullptr);
        float length = 0.0f;
        ASSERT_TRUE(a->GetLength(length));
        EXPECT_EQ(length, 1.0f);
        for (float t : {0.0f, 0.5f, 3.0f}) {
            Pose pose;
            ASSERT_TRUE(a->EvalSQT(t, pose.f, nullptr));
            // With a single key there is nothing to blend toward, so the value must come back
            // exactly and at every time.
            EXPECT_EQ(pose.f[Outputs(kind, 1)[0]], 0.5f) << kind << " at " << t;
        }
    }
}

TEST_F(DeltaChanTest, KeyQuaternionsBlendTheShorterWayAndDeltaQuaternionsAreNotNormalised) {
    const float h = std::sqrt(0.5f);
    // Identity, then the negated 90° turn about z: a·b < 0.
    const std::vector<std::vector<float>> quats = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -h, -h}};
    ChanInBank keys(MakeDeltaChan(AnimTypeId::KeyQuatChan, quats, 16, Outputs(AnimTypeId::KeyQuatChan, 1), 1));
    FnAnim* k = keys.New();
    ASSERT_NE(k, nullptr);
    const u16 at = Outputs(AnimTypeId::KeyQuatChan, 1)[0];
    float length = 0.0f;
    // The length is the last key's time plus one, so half of length - 1 is the middle of the gap
    // whatever its size: a gap of 4 gives length 5 and time 2.
    k->GetLength(length); // the one gap of 1 to 4 ticks
    Pose pose;
    ASSERT_TRUE(k->EvalSQT((length - 1.0f) * 0.5f, pose.f, nullptr));
    // Halfway toward (0, 0, h, h): 45° about z, unit length.
    EXPECT_NEAR(pose.f[at + 2], std::sin(3.14159265f / 8.0f), 2e-4f);
    EXPECT_NEAR(pose.f[at + 3], std::cos(3.14159265f / 8.0f), 2e-4f);

    // The delta channel blends component by component: halfway between (0,0,0,1) and
    // (0,0,h,h) is (0, 0, h/2, (1+h)/2), shorter than unit length.
    const std::vector<std::vector<float>> ahead = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, h, h}};
    ChanInBank delta(MakeDeltaChan(AnimTypeId::DeltaQuatChan, ahead, 16, Outputs(AnimTypeId::DeltaQuatChan, 1), 1));
    FnAnim* d = delta.New();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->EvalSQT(0.5f, pose.f, nullptr));
    EXPECT_NEAR(pose.f[at + 2], h * 0.5f, 2e-4f);
    EXPECT_NEAR(pose.f[at + 3], (1.0f + h) * 0.5f, 2e-4f);
    const float norm = std::sqrt(pose.f[at + 2] * pose.f[at + 2] + pose.f[at + 3] * pose.f[at + 3]);
    // At about 0.924 the length is clearly below 1, so a channel that normalised its result would
    // fail here.
    EXPECT_LT(norm, 0.95f);
}

TEST_F(DeltaChanTest, TheFirstMaskFixesTheSelection) {
    for (u16 kind : kChanKinds) {
        const int groups = 3;
        const auto tracks = MakeValueTracks(4, groups * int(StrideOf(kind)), 6, StrideOf(kind) == 4);
        EncodedDeltaStream e;
        const DeltaChanData d = MakeDeltaChan(kind, tracks, 8, Outputs(kind, groups), 2, &e);
        ChanInBank c(d);
        FnAnim* a = c.New();
        ASSERT_NE(a, nullptr);
        BoneMask m1(false), m2(false);
        m1.SetBone(d.outputs[0] / SQT_FLOATS, true);
        m2.SetBone(d.outputs[0] / SQT_FLOATS, true);
        m2.SetBone(d.outputs[2] / SQT_FLOATS, true);
        Pose first, second, want;
        // This first masked evaluation settles which groups the channel decodes: group 0 alone.
        // The second call passes a wider mask, which also has group 2.
        ASSERT_TRUE(a->EvalSQT(2.0f, first.f, &m1));
        ASSERT_TRUE(a->EvalSQT(3.0f, second.f, &m2));
        ReferenceEval(d, e, 3.0f, &m1, want.f); // M2's extra group is never written
        EXPECT_LE(Difference(second, want), 2e-5f) << kind;
        // A pose starts out filled with kUntouched, so this shows that group 2 was not written at
        // all.
        EXPECT_EQ(second.f[d.outputs[2]], kUntouched) << kind;
    }
}

TEST_F(DeltaChanTest, RebindingToAStreamWithFewerGroupsTrimsTheList) {
    const auto big = MakeValueTracks(5, 6, 5, false);
    const auto small = MakeValueTracks(6, 2, 5, false);
    const std::vector<u16> outputs = Outputs(AnimTypeId::DeltaLerpChan, 6);
    ChanInBank first(MakeDeltaChan(AnimTypeId::DeltaLerpChan, big, 8, outputs, 1));
    // The two values of the small stream go to the first and last outputs of the big one, bones 1
    // and 16. Its groups are therefore numbered 0 and 1, although the second has the output that
    // was group 5.
    ChanInBank second(MakeDeltaChan(AnimTypeId::DeltaLerpChan, small, 8, {outputs[0], outputs[5]}, 1));
    auto* a = static_cast<FnDeltaLerpChan*>(first.New());
    ASSERT_NE(a, nullptr);
    BoneMask all(true);
    Pose pose;
    // The mask takes in all bones, so the selection lists all six groups of the first stream.
    ASSERT_TRUE(a->EvalSQT(1.0f, pose.f, &all));
    EXPECT_EQ(a->GetListCount(), 6);
    a->SetAnimMemoryMap(second.map());
    EXPECT_EQ(a->GetListCount(), 2); // groups 2 to 5 are gone with the old stream
    Pose after;
    ASSERT_TRUE(a->EvalSQT(2.0f, after.f, &all));
    // Group 1 now writes to this output: the list holds group numbers, and outputs are looked up
    // in the map bound at the time.
    EXPECT_NE(after.f[outputs[5]], kUntouched);
    BoneMask bones(false);
    int count = 0, lowest = 0, highest = 0;
    ASSERT_TRUE(a->GetAnimatedBones(&bones, count, lowest, highest));
    // The bones come from the new map too; the other four of the old stream must not be counted.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lowest, outputs[0] / SQT_FLOATS);
    EXPECT_EQ(highest, outputs[5] / SQT_FLOATS);
}

TEST_F(DeltaChanTest, EveryBrokenChannelMapIsRefused) {
    int refused = 0;
    for (u16 kind : kChanKinds) {
        const auto tracks = MakeValueTracks(7, 8, 6, StrideOf(kind) == 4);
        for (u8 bits : {4, 8, 16}) {
            const DeltaChanData d = MakeDeltaChan(kind, tracks, bits, Outputs(kind, 8 / int(StrideOf(kind))), 3);
            ChanInBank good(d);
            // The same data without a break has to load, or a refusal below would prove nothing
            // about the break.
            EXPECT_NE(good.map(), nullptr) << kind << " " << TakePrinted();
            for (DeltaChanBreak broken : kDeltaChanBreaks) {
                // Some breaks need a part that this kind or bit width does not have.
                if (!DeltaChanBreakApplies(d, broken)) continue;
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << int(bits) << " bits: "
                                                << DeltaChanBreakName(broken));
                ChanInBank c(d, broken);
                // The bank itself still loads; what is missing is the one map, and a message has
                // to say so.
                ASSERT_NE(c.bank.bank(), nullptr);
                EXPECT_EQ(c.map(), nullptr);
                EXPECT_NE(TakePrinted(), "");
                ++refused;
            }
        }
    }
    // If no break applied, the loops would pass without checking anything.
    EXPECT_GT(refused, 0);
}

} // namespace
