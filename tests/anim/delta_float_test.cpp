// The delta float channels (DeltaF3, DeltaF1): seeded tracks against the reference decoder along
// time sequences, with and without masks; the next-frame cache; where channels write; masks and
// constant channels.

#include "lib/prismanim/fndeltaf.h"
#include "tests/anim/delta_fixture.h"
#include "tools/anim/delta_reference.h"

#include <cmath>

using namespace anim_test;
using namespace tools::anim;

namespace {

constexpr u16 kFloatForms[] = {AnimTypeId::DeltaF3, AnimTypeId::DeltaF1};

// Values of a few units; subtracting rows going backward rounds differently from summing forward.
constexpr float kTolerance = 1e-4f;

int Width(u16 kind) {
    return kind == AnimTypeId::DeltaF3 ? 3 : 1;
}

FloatTracks Tracks(u16 kind, int channels = 6, int frames = 37, int constChannels = 2, u32 seed = 5) {
    FloatTrackPlan plan;
    plan.seed = seed;
    plan.width = Width(kind);
    plan.channels = channels;
    plan.frames = frames;
    plan.constChannels = constChannels;
    return MakeFloatTracks(plan);
}

// Every other channel's bone and the first constant channel's.
BoneMask SomeBones(const FloatTracks& tracks) {
    BoneMask mask(false);
    for (size_t i = 0; i < tracks.outputs.size(); i += 2)
        mask.SetBone(tracks.outputs[i] / SQT_FLOATS, true);
    if (!tracks.constOutputs.empty()) mask.SetBone(tracks.constOutputs[0] / SQT_FLOATS, true);
    return mask;
}

class DeltaFloatTest : public AnimTest {
protected:
    static void ResetCounts() { gDeltaDecodeCounts = DeltaDecodeCounts(); }
    static void ExpectCounts(u64 keys, u64 rows, const char* what) {
        EXPECT_EQ(gDeltaDecodeCounts.keys, keys) << what;
        EXPECT_EQ(gDeltaDecodeCounts.rows, rows) << what;
        ResetCounts();
    }
};

TEST_F(DeltaFloatTest, ChannelsMatchTheReferenceAlongTimeSequences) {
    for (u16 kind : kFloatForms) {
        const FloatTracks tracks = Tracks(kind);
        ExpectEncodedAlongSequences(kind, {0, 2, 3, 5}, SomeBones(tracks), kTolerance,
                                    [&](const DeltaEncodeOptions& o) { return EncodeFloatMap(kind, tracks, o); });
    }
}

TEST_F(DeltaFloatTest, TheReferenceDecodesWhatTheEncoderMeantCloseToTheTracks) {
    for (u16 kind : kFloatForms) {
        const FloatTracks tracks = Tracks(kind, 5, 21, 2, 9);
        const EncodedDeltaMap encoded = EncodeFloatMap(kind, tracks, {2, true, 1});
        DeltaMapInBank m(encoded.data);
        ASSERT_NE(m.map(), nullptr);
        for (int f = 0; f < tracks.frames; ++f) {
            const auto frame = ReferenceDeltaFrame(m.bytes(), f);
            for (size_t e = 0; e < tracks.outputs.size(); ++e) {
                for (int c = 0; c < Width(kind); ++c) {
                    EXPECT_EQ(frame[e][c], encoded.decoded[e][f][c]) << kind << " frame " << f;
                    EXPECT_NEAR(frame[e][c], tracks.values[e][f][c], 0.05f) << kind << " frame " << f;
                }
            }
        }
    }
}

// --- caches -------------------------------------------------------------------------------------

TEST_F(DeltaFloatTest, TheNextFrameIsSwappedInOrDecodedAgain) {
    const EncodedDeltaMap encoded = EncodeFloatMap(AnimTypeId::DeltaF3, Tracks(AnimTypeId::DeltaF3, 4, 40), {3, false, 1});
    DeltaMapInBank m(encoded.data);
    auto* a = static_cast<FnDeltaF3*>(m.New());
    ASSERT_NE(a, nullptr);
    Pose pose, want;

    a->EvalSQT(2.5f, pose.f, nullptr);
    EXPECT_EQ(a->GetNextFrame(), 3);
    ResetCounts();
    // 2.5 then 3: the buffers swap, nothing is decoded.
    a->EvalSQT(3.0f, pose.f, nullptr);
    ExpectCounts(0, 0, "2.5 then 3");
    EXPECT_EQ(a->GetCurFrame(), 3);
    EXPECT_EQ(a->GetNextFrame(), -1);
    ReferenceDeltaEval(m.bytes(), 3.0f, nullptr, want.f);
    EXPECT_LE(Difference(pose, want), kTolerance);

    // 3 then 2.5: frame 2 is one row back, and frame 3 is decoded again into next.
    a->EvalSQT(2.5f, pose.f, nullptr);
    ExpectCounts(0, 2, "3 then 2.5");
    EXPECT_EQ(a->GetCurFrame(), 2);
    EXPECT_EQ(a->GetNextFrame(), 3);
    ReferenceDeltaEval(m.bytes(), 2.5f, nullptr, want.f);
    EXPECT_LE(Difference(pose, want), kTolerance);

    // Evaluating again between the same frames decodes nothing; forward playback one row a tick,
    // a key at each block's first frame.
    a->EvalSQT(2.75f, pose.f, nullptr);
    ExpectCounts(0, 0, "then 2.75");
    for (int t = 3; t <= 9; ++t)
        a->EvalSQT(float(t), pose.f, nullptr);
    ExpectCounts(1, 5, "3 to 9");
}

TEST_F(DeltaFloatTest, MaskedEvaluationRestartsOnANewMaskAndKeepsTheKeyOnABlocksFirstFrame) {
    const FloatTracks tracks = Tracks(AnimTypeId::DeltaF1, 4, 40);
    DeltaMapInBank m(EncodeFloatMap(AnimTypeId::DeltaF1, tracks, {3, false, 1}).data);
    auto* a = static_cast<FnDeltaF1*>(m.New());
    ASSERT_NE(a, nullptr);
    const BoneMask m1 = SomeBones(tracks), m2 = SomeBones(tracks);
    Pose pose;
    a->EvalSQTMask(3.0f, pose.f, &m1);
    ResetCounts();
    // Back to a block's first frame: the masked walk subtracts the rows, the unmasked one (below)
    // reloads the key.
    a->EvalSQTMask(0.0f, pose.f, &m1);
    ExpectCounts(0, 3, "masked 3 then 0");
    a->EvalSQTMask(3.0f, pose.f, &m2); // another mask object: from the key again
    ExpectCounts(1, 3, "masked with another mask");
    a->EvalSQT(4.0f, pose.f, nullptr); // unmasked after masked: restarts too
    ExpectCounts(1, 4, "unmasked after masked");
    a->EvalSQT(0.0f, pose.f, nullptr);
    ExpectCounts(1, 0, "unmasked 4 then 0");
}

// A key-time table whose first tick is 0 puts frame 1 at time 0 (frame 0 is never shown); from
// there frames and fractions follow the table. Frame k holds 10k.
TEST_F(DeltaFloatTest, AFirstKeyTimeOf0ShowsFrame1AtTime0) {
    FloatTracks t;
    t.width = 1;
    t.frames = 4;
    t.outputs = {SQT_FLOATS * 2 + 8};
    t.values = {{Quat{0.0f, 0, 0, 0}, Quat{10.0f, 0, 0, 0}, Quat{20.0f, 0, 0, 0}, Quat{30.0f, 0, 0, 0}}};
    DeltaMapData data = EncodeFloatMap(AnimTypeId::DeltaF1, t, {2, true, 1}).data;
    data.keyTimes = {0, 4, 9};
    DeltaMapInBank m(data);
    auto* a = static_cast<FnDeltaF1*>(m.New());
    ASSERT_NE(a, nullptr) << TakePrinted();
    struct Case {
        float t;
        int frame;
        float value;
    } cases[] = {{0.0f, 1, 10.0f}, {0.5f, 1, 11.25f}, {4.0f, 2, 20.0f}, {9.0f, 3, 30.0f}, {-1.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        Pose pose;
        ASSERT_TRUE(a->EvalSQT(c.t, pose.f, nullptr));
        EXPECT_EQ(a->GetCurFrame(), c.frame) << "at " << c.t;
        EXPECT_NEAR(pose.f[SQT_FLOATS * 2 + 8], c.value, 1e-2f) << "at " << c.t;
    }
}

// --- where channels write -----------------------------------------------------------------------

// One DeltaF3 channel at `output`, 5 frames of constant (1, 2, 3), and the constant channels given.
DeltaMapData OneChannel(u16 output, std::vector<u16> constOutputs = {}) {
    FloatTracks t;
    t.width = 3;
    t.frames = 5;
    t.outputs = {output};
    t.values = {std::vector<Quat>(5, Quat{1.0f, 2.0f, 3.0f, 0.0f})};
    for (u16 c : constOutputs) {
        t.constOutputs.push_back(c);
        t.constValues.push_back(Quat{-1.0f, -2.0f, -3.0f, 0.0f});
    }
    return EncodeFloatMap(AnimTypeId::DeltaF3, t, {2, false, 1}).data;
}

TEST_F(DeltaFloatTest, OutputIndicesPlaceTheChannelInTheBoneRecord) {
    const int bone = 6;
    struct Case {
        int slot; // 8: translation; 0: scale
    } cases[] = {{8}, {0}};
    for (const Case& c : cases) {
        DeltaMapInBank m(OneChannel(u16(SQT_FLOATS * bone + c.slot)));
        FnAnim* a = m.New();
        ASSERT_NE(a, nullptr);
        Pose pose;
        ASSERT_TRUE(a->EvalSQT(1.5f, pose.f, nullptr));
        for (int i = 0; i < POSE_FLOATS; ++i) {
            const int k = i - (SQT_FLOATS * bone + c.slot);
            EXPECT_EQ(pose.f[i], k >= 0 && k < 3 ? float(k + 1) : kUntouched) << "slot " << c.slot << " float " << i;
        }
    }
}

TEST_F(DeltaFloatTest, MasksExcludeConstantChannelsToo) {
    DeltaMapInBank m(OneChannel(SQT_FLOATS * 2 + 8, {SQT_FLOATS * 5 + 8, SQT_FLOATS * 9}));
    FnAnim* a = m.New();
    ASSERT_NE(a, nullptr);
    const BoneMask none(false);
    Pose pose, untouched;
    ASSERT_TRUE(a->EvalSQT(2.0f, pose.f, &none));
    EXPECT_EQ(Difference(pose, untouched), 0.0f);

    BoneMask bone5(false);
    bone5.SetBone(5, true);
    ASSERT_TRUE(a->EvalSQT(2.0f, pose.f, &bone5));
    EXPECT_EQ(pose.f[SQT_FLOATS * 5 + 8], -1.0f);
    EXPECT_EQ(pose.f[SQT_FLOATS * 9], kUntouched);
    EXPECT_EQ(pose.f[SQT_FLOATS * 2 + 8], kUntouched);

    // Weights and velocities evaluate the whole channel unmasked.
    Pose weights;
    ASSERT_TRUE(a->EvalWeights(2.0f, weights.f));
    EXPECT_EQ(weights.f[SQT_FLOATS * 2 + 8], 1.0f);
    EXPECT_EQ(weights.f[SQT_FLOATS * 9 + 2], -3.0f);
    Pose velocity;
    ASSERT_TRUE(a->EvalVel2D(2.0f, velocity.f));
    EXPECT_EQ(Difference(weights, velocity), 0.0f);
}

TEST_F(DeltaFloatTest, NoChannelsWritesTheConstantsOnly) {
    for (u16 kind : kFloatForms) {
        const FloatTracks tracks = Tracks(kind, 0, 6, 3);
        DeltaMapInBank m(EncodeFloatMap(kind, tracks, {2, false, 1}).data);
        FnAnim* a = m.New();
        ASSERT_NE(a, nullptr);
        for (float t : {0.0f, 2.5f, 9.0f}) {
            Pose pose, want;
            ASSERT_TRUE(a->EvalSQT(t, pose.f, nullptr));
            for (size_t j = 0; j < tracks.constOutputs.size(); ++j)
                for (int c = 0; c < Width(kind); ++c)
                    want.f[tracks.constOutputs[j] + c] = tracks.constValues[j][c];
            EXPECT_EQ(Difference(pose, want), 0.0f) << kind << " at " << t;
        }
        BoneMask bones(false);
        int count = 0, lowest = 0, highest = 0;
        ASSERT_TRUE(a->GetAnimatedBones(&bones, count, lowest, highest));
        EXPECT_EQ(count, 0); // constant channels are not reported
    }
}

TEST_F(DeltaFloatTest, AnimatedBonesAreTheOutputIndicesOverTwelve) {
    FloatTracks t = Tracks(AnimTypeId::DeltaF1, 3, 6, 1);
    t.outputs = {SQT_FLOATS * 7 + 11, SQT_FLOATS * 3, SQT_FLOATS * 7 + 2};
    DeltaMapInBank three(EncodeFloatMap(AnimTypeId::DeltaF1, t, {2, false, 1}).data);
    FnAnim* a = three.New();
    ASSERT_NE(a, nullptr);
    BoneMask bones(false);
    int count = 0, lowest = 0, highest = 0;
    ASSERT_TRUE(a->GetAnimatedBones(&bones, count, lowest, highest));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lowest, 3);
    EXPECT_EQ(highest, 7);
    EXPECT_TRUE(bones.Test(7));
    EXPECT_TRUE(bones.Test(3));
}

} // namespace
