// The delta rotation channels: seeded tracks evaluated along time sequences against the reference
// decoder, what the caches decode (counted), and the forms' edge cases.

#include "lib/prismanim/fndeltaq.h"
#include "tests/anim/delta_fixture.h"
#include "tools/anim/delta_reference.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace anim_test;
using namespace tools::anim;

namespace {

// The order matters: the reference test reads its tolerance table with the same index, so a form
// added or moved here needs the same change there.
constexpr u16 kRotationForms[] = {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast, AnimTypeId::DeltaSingleQ};

// Subtracting rows going backward rounds differently from summing forward from the key, and
// w = √(1 − x² − y² − z²) magnifies that near unit length.
constexpr float kQuatTolerance = 2e-5f;

// Every other animated bone and the first constant bone.
BoneMask SomeBones(const RotationTracks& tracks) {
    // Starting from an empty mask, six animated bones give entries 0, 2 and 4 of the list. The
    // constant bone is added so that a masked evaluation covers constant rotations as well as
    // decoded ones.
    BoneMask mask(false);
    for (size_t i = 0; i < tracks.bones.size(); i += 2)
        mask.SetBone(tracks.bones[i], true);
    if (!tracks.constBones.empty()) mask.SetBone(tracks.constBones[0], true);
    return mask;
}

// Supplies seeded tracks and the check on decode counts. The counts are global and keep adding up,
// so a test clears them after its set-up evaluations and then measures only the steps it is about.
class DeltaQuatTest : public AnimTest {
protected:
    // Some tests call this twice, once for the map and once for the mask, and rely on equal
    // arguments giving equal tracks. The default 37 frames don't divide evenly into blocks of 4 or
    // 8, so the last block is a short one: with blocks of 8 it holds frames 32 to 36.
    static RotationTracks Tracks(int bones = 6, int frames = 37, int constBones = 2, u32 seed = 3) {
        RotationTrackPlan plan;
        plan.seed = seed;
        plan.bones = bones;
        plan.frames = frames;
        plan.constBones = constBones;
        return MakeRotationTracks(plan);
    }
    static void ResetCounts() { gDeltaDecodeCounts = DeltaDecodeCounts(); }
    // Clears the counts after comparing them, so consecutive calls each cover only the evaluations
    // made since the previous one. The comparisons don't stop the test, so the clearing happens
    // even after a mismatch and one wrong count doesn't spill into the next check.
    static void ExpectCounts(u64 keys, u64 rows, const char* what) {
        EXPECT_EQ(gDeltaDecodeCounts.keys, keys) << what;
        EXPECT_EQ(gDeltaDecodeCounts.rows, rows) << what;
        ResetCounts();
    }
};

TEST_F(DeltaQuatTest, ChannelsMatchTheReferenceAlongTimeSequences) {
    const RotationTracks tracks = Tracks();
    // The encoder is passed as a callback because the helper supplies the options, so one set of
    // tracks serves all the maps built for a form.
    for (u16 kind : kRotationForms)
        ExpectEncodedAlongSequences(kind, {0, 1, 3, 5}, SomeBones(tracks), kQuatTolerance,
                                    [&](const DeltaEncodeOptions& o) { return EncodeRotationMap(kind, tracks, o); });
}

TEST_F(DeltaQuatTest, TheReferenceDecodesWhatTheEncoderMeantCloseToTheTracks) {
    const RotationTracks tracks = Tracks(5, 21, 2, 9);
    // Largest error allowed per component against the source tracks, in the order of
    // kRotationForms. It bounds what the encoding loses, unlike kQuatTolerance, which bounds the
    // difference between two decoders of the same bytes.
    const float quantisation[] = {0.01f, 0.01f, 0.06f}; // DeltaQ, DeltaQFast, DeltaSingleQ
    for (int form = 0; form < 3; ++form) {
        const u16 kind = kRotationForms[form];
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {2, false, 1});
        DeltaMapInBank m(encoded.data);
        ASSERT_NE(m.map(), nullptr);
        for (int f = 0; f < tracks.frames; ++f) {
            Pose want;
            ReferenceDeltaEval(m.bytes(), float(f), nullptr, want.f);
            for (size_t e = 0; e < tracks.bones.size(); ++e) {
                // A bone's rotation starts at the fifth of its SQT_FLOATS floats, as x, y, z, w.
                const float* got = want.f + SQT_FLOATS * tracks.bones[e] + 4;
                for (int c = 0; c < 4; ++c) {
                    // Two separate checks: the tight bound shows that the reference reads the
                    // bytes as the encoder predicted, and the wider one below that the prediction
                    // is close to the source. If only the second fails, the loss is in the
                    // encoding and not in the decoding.
                    EXPECT_NEAR(got[c], encoded.decoded[e][f][c], 1e-6f) << kind << " frame " << f;
                    // DeltaSingleQ stores a turn about one axis between fixed rotations, so its
                    // animated bones are compared as turns further down instead of as whole
                    // quaternions.
                    if (kind != AnimTypeId::DeltaSingleQ) {
                        EXPECT_NEAR(got[c], tracks.rotations[e][f][c], quantisation[form]) << kind << " frame " << f;
                    }
                }
            }
            for (size_t j = 0; j < encoded.constDecoded.size(); ++j)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(want.f[SQT_FLOATS * tracks.constBones[j] + 4 + c], tracks.constRotations[j][c],
                                quantisation[form]);
        }
        if (kind == AnimTypeId::DeltaSingleQ) {
            // The turn itself: (sin, cos) of half its angle about the bone's axis.
            const auto frame = ReferenceDeltaFrame(m.bytes(), 7);
            for (size_t e = 0; e < tracks.bones.size(); ++e) {
                // Axis numbers of 2 and above all mean z, so they are brought down to 2 before
                // being used as a component index.
                const int axis = tracks.axis[e] < 2 ? tracks.axis[e] : 2;
                // For a turn of 1 radian about y, component 1 should be near sin 0.5 = 0.479 and
                // component 3 near cos 0.5 = 0.878.
                EXPECT_NEAR(frame[e][axis], std::sin(tracks.turns[e][7] * 0.5f), quantisation[form]);
                EXPECT_NEAR(frame[e][3], std::cos(tracks.turns[e][7] * 0.5f), quantisation[form]);
            }
        }
    }
}

// --- caches -------------------------------------------------------------------------------------

TEST_F(DeltaQuatTest, QFastKeepsTheNextFrameAndSwapsOntoIt) {
    // A shift of 3 makes blocks of 8 frames, so frames 3 to 7 share the key of frame 0 and the
    // next key is at frame 8.
    const EncodedDeltaMap encoded = EncodeRotationMap(AnimTypeId::DeltaQFast, Tracks(4, 40), {3, false, 1});
    DeltaMapInBank m(encoded.data);
    auto* a = static_cast<FnDeltaQFast*>(m.New());
    ASSERT_NE(a, nullptr);
    Pose pose, want;

    a->EvalSQT(5.0f, pose.f, nullptr);
    // The first evaluation has to load a key and sum rows; clearing here leaves only the cost of
    // the step back.
    ResetCounts();
    // One step back: frame 5 moves to the next buffer and frame 4 is one row subtracted.
    a->EvalSQT(4.0f, pose.f, nullptr);
    ExpectCounts(0, 1, "5 then 4");
    EXPECT_EQ(a->GetCurFrame(), 4);
    EXPECT_EQ(a->GetNextFrame(), 5);
    // Between 4 and 5 nothing is decoded.
    a->EvalSQT(4.5f, pose.f, nullptr);
    // Time 4.5 blends frames 4 and 5, and both are already held, one in each buffer.
    ExpectCounts(0, 0, "then 4.5");
    ReferenceDeltaEval(m.bytes(), 4.5f, nullptr, want.f);
    EXPECT_LE(Difference(pose, want), kQuatTolerance);

    // 3.25 makes frame 4 the next frame; stepping onto it swaps the buffers.
    a->EvalSQT(3.25f, pose.f, nullptr);
    // Frame 3 was decoded to reach 3.25, and that row is not part of what the swap costs.
    ResetCounts();
    a->EvalSQT(4.0f, pose.f, nullptr);
    ExpectCounts(0, 0, "3.25 then 4");
    EXPECT_EQ(a->GetCurFrame(), 4);
    // After the swap the other buffer still holds frame 3, so the next frame can be the one before
    // the current frame.
    EXPECT_EQ(a->GetNextFrame(), 3);
    ReferenceDeltaEval(m.bytes(), 4.0f, nullptr, want.f);
    EXPECT_LE(Difference(pose, want), kQuatTolerance);
    // Forward playback: one row a tick, a key at each block's first frame.
    for (int t = 5; t <= 9; ++t)
        a->EvalSQT(float(t), pose.f, nullptr);
    // Frames 5, 6, 7 and 9 take one row each and frame 8 is loaded from its key, which gives 1 key
    // and 4 rows.
    ExpectCounts(1, 4, "5 to 9");
}

TEST_F(DeltaQuatTest, QFastRestartsWheneverTheMaskPointerChanges) {
    const EncodedDeltaMap encoded = EncodeRotationMap(AnimTypeId::DeltaQFast, Tracks(), {3, false, 1});
    DeltaMapInBank m(encoded.data);
    auto* a = static_cast<FnDeltaQFast*>(m.New());
    // Refilling one mask object with other bits would leave the pointer the same, and the pointer
    // is what this test shows to trigger a restart.
    BoneMask m1(true), m2(true); // the same bits: only the pointer counts
    Pose pose;
    ResetCounts();
    a->EvalSQT(2.0f, pose.f, &m1);
    // Frame 2 from nothing is the block's key plus rows 0 and 1. The same 1 and 2 below therefore
    // mean a full restart.
    ExpectCounts(1, 2, "M1");
    a->EvalSQT(2.0f, pose.f, &m1);
    ExpectCounts(0, 0, "M1 again");
    a->EvalSQT(2.0f, pose.f, &m2);
    ExpectCounts(1, 2, "M2");
    a->EvalSQT(2.0f, pose.f, &m1);
    ExpectCounts(1, 2, "M1 after M2");
    // Going from a mask to no mask counts as a change of pointer too.
    a->EvalSQT(2.0f, pose.f, nullptr);
    ExpectCounts(1, 2, "no mask");
    // Masked, a block's first frame is reached by rows when stepping back, not by its key.
    a->EvalSQT(3.0f, pose.f, &m1);
    ResetCounts();
    a->EvalSQT(1.0f, pose.f, &m1);
    a->EvalSQT(0.0f, pose.f, &m1);
    // From 3 to 1 subtracts two rows and from 1 to 0 one more, with no key read.
    ExpectCounts(0, 3, "masked back to frame 0");
    // Dropping the mask restarts the channel, so that cost is cleared before the step to frame 0
    // is measured.
    a->EvalSQT(1.0f, pose.f, nullptr);
    ResetCounts();
    a->EvalSQT(0.0f, pose.f, nullptr);
    ExpectCounts(1, 0, "unmasked frame 0 is its key");
}

TEST_F(DeltaQuatTest, DeltaQKeepsNoCacheAfterAMaskedEvaluation) {
    const EncodedDeltaMap encoded = EncodeRotationMap(AnimTypeId::DeltaQ, Tracks(), {3, false, 1});
    DeltaMapInBank m(encoded.data);
    auto* a = static_cast<FnDeltaQ*>(m.New());
    const BoneMask mask = SomeBones(Tracks());
    Pose pose;
    ResetCounts();
    a->EvalSQT(2.0f, pose.f, &mask);
    ExpectCounts(1, 2, "masked at 2");
    // -1 means that no frame is held, so whatever is evaluated next starts from a key.
    EXPECT_EQ(a->GetCurFrame(), -1);
    a->EvalSQTMasked(3.0f, &mask, pose.f);
    // Frame 3 is only one row past frame 2, yet it costs the key and three rows because the masked
    // evaluation left nothing to continue from.
    ExpectCounts(1, 3, "masked at 3");
    a->EvalSQT(3.0f, pose.f, nullptr);
    // The same time again costs the full amount, since the masked result can't serve an unmasked
    // call. From here on the cache is kept, and frame 4 takes a single row.
    ExpectCounts(1, 3, "unmasked at 3");
    a->EvalSQT(4.0f, pose.f, nullptr);
    ExpectCounts(0, 1, "unmasked at 4");
    EXPECT_EQ(a->GetCurFrame(), 4);
}

TEST_F(DeltaQuatTest, SingleQSharesOneCacheAndNeverStepsBackByRows) {
    const EncodedDeltaMap encoded = EncodeRotationMap(AnimTypeId::DeltaSingleQ, Tracks(), {3, false, 1});
    DeltaMapInBank m(encoded.data);
    auto* a = static_cast<FnDeltaSingleQ*>(m.New());
    const BoneMask mask = SomeBones(Tracks());
    Pose pose;
    ResetCounts();
    // The masked call comes first on purpose: the unmasked one after it can decode nothing only if
    // the cache was filled for the unmasked bones as well.
    a->EvalSQTMasked(4.0f, &mask, pose.f);
    ExpectCounts(1, 4, "masked at 4");
    a->EvalSQT(4.0f, pose.f, nullptr); // the same cache: nothing to decode
    ExpectCounts(0, 0, "unmasked at 4");
    a->EvalSQT(5.0f, pose.f, nullptr);
    ExpectCounts(0, 1, "unmasked at 5");
    a->EvalSQT(4.0f, pose.f, nullptr);
    // One row back would have been enough by subtraction; this form sums forward again from the
    // key of frame 0, which takes rows 0 to 3.
    ExpectCounts(1, 4, "back to 4: the key again");
    a->EvalSQT(8.0f, pose.f, nullptr); // a block's first frame
    a->EvalSQT(8.0f, pose.f, nullptr);
    ResetCounts();
    a->EvalSQT(8.0f, pose.f, nullptr);
    // Being at a block's first frame is no reason to load its key again when that frame is already
    // held.
    ExpectCounts(0, 0, "block start held");
}

TEST_F(DeltaQuatTest, SteppingBackAcrossABlockReloadsTheEarlierKey) {
    const RotationTracks tracks = Tracks();
    for (u16 kind : kRotationForms) {
        // A shift of 2 makes blocks of 4 frames, so frame 4 is a key and frame 3 is the last frame
        // of the block before it.
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {2, false, 1});
        DeltaMapInBank m(encoded.data);
        FnAnim* a = m.New();
        Pose pose, want;
        a->EvalSQT(4.0f, pose.f, nullptr);
        ResetCounts();
        a->EvalSQT(3.0f, pose.f, nullptr);
        // No row leads from frame 4 back to frame 3, because frame 4 is stored as a key. Frame 3
        // is rebuilt from the key of frame 0 and rows 0 to 2, in all three forms.
        ExpectCounts(1, 3, "4 then 3");
        ReferenceDeltaEval(m.bytes(), 3.0f, nullptr, want.f);
        EXPECT_LE(Difference(pose, want), kQuatTolerance) << kind;
    }
}

TEST_F(DeltaQuatTest, WithoutReverseSummationABackwardStepReloadsTheKey) {
    const RotationTracks tracks = Tracks();
    // DeltaSingleQ is left out because it doesn't step back by rows even with the switch on.
    for (u16 kind : {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast}) {
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {3, false, 1});
        DeltaMapInBank m(encoded.data);
        FnAnim* a = m.New();
        Pose pose;
        a->EvalSQT(6.0f, pose.f, nullptr);
        ResetCounts();
        a->EvalSQT(5.0f, pose.f, nullptr);
        ExpectCounts(0, 1, "reverse on");
        // The switch is global to all channels. It is turned on again before the counts are
        // checked, so the tests that run later see it on whatever the outcome here.
        FnAnim::gReverseDeltaSumEnabled = 0;
        a->EvalSQT(6.0f, pose.f, nullptr);
        a->EvalSQT(7.0f, pose.f, nullptr);
        ResetCounts();
        a->EvalSQT(6.0f, pose.f, nullptr);
        FnAnim::gReverseDeltaSumEnabled = 1;
        // From 7 back to 6: the block's key and rows 0 to 5.
        ExpectCounts(1, 6, "reverse off");
    }
}

// --- edge cases ---------------------------------------------------------------------------------

TEST_F(DeltaQuatTest, TimesBeforeTheStartGiveFrameZeroExactly) {
    const RotationTracks tracks = Tracks();
    for (u16 kind : kRotationForms) {
        for (bool keyTimes : {false, true}) {
            const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {3, keyTimes, 1});
            DeltaMapInBank m(encoded.data);
            FnAnim* a = m.New();
            Pose zero;
            a->EvalSQT(0.0f, zero.f, nullptr);
            // NAN is in the list because it compares false with everything, so a clamp written as
            // a plain "t < 0" test would let it through.
            for (float t : {-0.25f, -40.0f, -INFINITY, NAN}) {
                Pose got;
                // Moves the channel away from frame 0 first; otherwise a cache still holding frame
                // 0 would give the right answer without the time being handled.
                a->EvalSQT(5.5f, got.f, nullptr);
                a->EvalSQT(t, got.f, nullptr);
                // Exact equality is possible because an unmasked frame 0 is taken from its key,
                // with no rows subtracted and so no rounding.
                for (int i = 0; i < POSE_FLOATS; ++i)
                    ASSERT_EQ(got.f[i], zero.f[i]) << kind << " at " << t;
            }
        }
    }
}

TEST_F(DeltaQuatTest, MapsWithoutAnimatedBonesWriteTheirConstantBonesOnly) {
    const RotationTracks tracks = Tracks(0, 9, 3);
    for (u16 kind : {AnimTypeId::DeltaQ, AnimTypeId::DeltaQFast}) {
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {2, false, 1});
        DeltaMapInBank m(encoded.data);
        FnAnim* a = m.New();
        ASSERT_NE(a, nullptr);
        BoneMask mask(false);
        // Only the second of the three constant bones is in the mask, so writing the first or the
        // third shows up as a difference.
        mask.SetBone(tracks.constBones[1], true);
        for (const BoneMask* which : {static_cast<const BoneMask*>(nullptr), static_cast<const BoneMask*>(&mask)}) {
            Pose pose, want;
            EXPECT_TRUE(a->EvalSQT(3.5f, pose.f, which));
            for (size_t j = 0; j < tracks.constBones.size(); ++j) {
                if (!InMask(which, tracks.constBones[j])) continue;
                float* r = want.f + SQT_FLOATS * tracks.constBones[j] + 4;
                std::copy(encoded.constDecoded[j].begin(), encoded.constDecoded[j].end(), r);
            }
            // Compares the whole pose, so it also shows that floats outside the constant bones'
            // rotations were left alone.
            EXPECT_EQ(Difference(pose, want), 0.0f) << kind;
        }
        int count = -1, lowest = -1, highest = -1;
        // The mask starts full and the count at -1, so the call has to clear and set them itself
        // even when it has no bones to report.
        BoneMask bones(true);
        EXPECT_TRUE(a->GetAnimatedBones(&bones, count, lowest, highest));
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(bones == BoneMask(false));
    }
}

TEST_F(DeltaQuatTest, ADeltaQKeyPastUnitLengthIsScaledToItWithWZero) {
    DeltaMapData d;
    d.kind = AnimTypeId::DeltaQ;
    d.numFrames = 1;
    d.keyShift = 2;
    d.indices = {3};
    d.physical.assign(12, 0);
    // x = 1, y = 1, z = 0: x² + y² + z² = 2. The sign bit asks for a negative w, which stays 0.
    const std::vector<u8> key = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
    d.frames = {key};
    // Bone 9 gets the same bytes as a constant rotation, so both ways of decoding a key are held
    // to the same scaling.
    d.constIndices = {9};
    d.constValues = key;
    DeltaMapInBank m(d);
    FnAnim* a = m.New();
    Pose pose;
    ASSERT_TRUE(a->EvalSQT(0.0f, pose.f, nullptr));
    for (int bone : {3, 9}) {
        const float* q = pose.f + SQT_FLOATS * bone + 4;
        // Scaling (1, 1, 0) by 1/√2 gives about (0.7071, 0.7071, 0), which leaves nothing for w.
        EXPECT_NEAR(q[0], std::sqrt(0.5f), 1e-4f);
        EXPECT_NEAR(q[1], std::sqrt(0.5f), 1e-4f);
        EXPECT_NEAR(q[2], 0.0f, 1e-4f);
        EXPECT_EQ(q[3], 0.0f);
    }
}

TEST_F(DeltaQuatTest, SingleQAxesOfTwoAndAboveTurnAboutZ) {
    // A = B = 32768 (an angle of about 0): the fixed rotations are identities, so the pose is the
    // turn itself, (0, 0, a, w) about z.
    Pose poses[3];
    // 2 is z itself, 3 is the first number past it, and 0xFFFF is the largest, which would turn
    // into -1 if it were read as signed.
    const u16 axes[] = {2, 3, 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        DeltaMapData d;
        d.kind = AnimTypeId::DeltaSingleQ;
        d.numFrames = 2;
        d.keyShift = 1;
        d.indices = {4};
        d.physical = {0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
                      u8(axes[i] >> 8), u8(axes[i])};
        d.frames = {{200, 180}, {0x00}};
        DeltaMapInBank m(d);
        FnAnim* a = m.New();
        ASSERT_TRUE(a->EvalSQT(0.0f, poses[i].f, nullptr));
        const float* q = poses[i].f + SQT_FLOATS * 4 + 4;
        EXPECT_NEAR(q[0], 0.0f, 1e-4f);
        EXPECT_NEAR(q[1], 0.0f, 1e-4f);
        // The key bytes map 0..255 onto -1..1, so 200 gives about 0.5686 and 180 about 0.4118.
        // Together they have a length of about 0.70, so the test also shows that the turn isn't
        // normalised at a whole frame.
        EXPECT_NEAR(q[2], 200.0f * (2.0f / 255.0f) - 1.0f, 1e-4f);
        EXPECT_NEAR(q[3], 180.0f * (2.0f / 255.0f) - 1.0f, 1e-4f);
    }
    EXPECT_EQ(Difference(poses[0], poses[1]), 0.0f);
    EXPECT_EQ(Difference(poses[0], poses[2]), 0.0f);
}

TEST_F(DeltaQuatTest, ChannelsReportTheirBonesLengthAndEvalAsEvalSQT) {
    const RotationTracks tracks = Tracks();
    for (u16 kind : kRotationForms) {
        const EncodedDeltaMap encoded = EncodeRotationMap(kind, tracks, {2, true, 4});
        DeltaMapInBank m(encoded.data);
        FnAnim* a = m.New();
        float length = 0.0f;
        ASSERT_TRUE(a->GetLength(length));
        // With key times the length follows the last key's time and not the number of stored
        // frames: a last key at 36 gives 37.
        EXPECT_EQ(length, float(encoded.data.keyTimes.back() + 1));
        BoneMask bones(false);
        int count = 0, lowest = 0, highest = 0;
        ASSERT_TRUE(a->GetAnimatedBones(&bones, count, lowest, highest));
        EXPECT_EQ(count, int(tracks.bones.size()));
        EXPECT_EQ(lowest, *std::min_element(tracks.bones.begin(), tracks.bones.end()));
        EXPECT_EQ(highest, *std::max_element(tracks.bones.begin(), tracks.bones.end()));
        // Constant bones are written to the pose but are not reported as animated.
        for (u8 bone : tracks.constBones)
            EXPECT_FALSE(bones.Test(bone));
        Pose viaEval, viaSQT;
        // The first time is deliberately far from the second: the result must depend on 6.5 alone.
        a->Eval(99.0f, 6.5f, viaEval.f);
        // A second channel on the same map starts with nothing held, so the match doesn't come
        // from a cache that Eval filled.
        FnAnim* b = m.New();
        b->EvalSQT(6.5f, viaSQT.f, nullptr);
        EXPECT_EQ(Difference(viaEval, viaSQT), 0.0f);
    }
}

TEST_F(DeltaQuatTest, BuffersThatCannotBeHadMakeTheChannelWriteNothing) {
    // 64 bones of DeltaQFast need a block of 4096 bytes, past the default pool's size classes.
    const RotationTracks tracks = Tracks(64, 5, 1);
    const EncodedDeltaMap encoded = EncodeRotationMap(AnimTypeId::DeltaQFast, tracks, {2, false, 1});
    DeltaMapInBank m(encoded.data);
    FnAnim* a = m.New();
    // Running out of memory doesn't make creation fail. The channel exists, the message is printed
    // at that point, and each evaluation has to report the failure by returning false.
    ASSERT_NE(a, nullptr);
    EXPECT_NE(TakePrinted().find("no memory for the buffers of a DeltaQFast map"), std::string::npos);
    Pose pose;
    EXPECT_FALSE(a->EvalSQT(1.0f, pose.f, nullptr));
    EXPECT_EQ(Difference(pose, Pose()), 0.0f);

    // The others allocate at their first evaluation, once.
    const RotationTracks fewer = Tracks(63, 5, 1);
    const EncodedDeltaMap q = EncodeRotationMap(AnimTypeId::DeltaQ, fewer, {2, false, 1});
    DeltaMapInBank mq(q.data);
    FnAnim* b = mq.New();
    EXPECT_TRUE(b->EvalSQT(1.0f, pose.f, nullptr)); // 63 x 16 bytes fit
}

TEST_F(DeltaQuatTest, AnAnimationBoundToNoAcceptedMapWritesNothing) {
    for (u16 kind : kRotationForms) {
        // Made directly by the memory manager instead of through a bank, so no map is bound, and
        // the test has to give it back itself at the end of the loop.
        FnAnim* a = MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::Type(kind));
        ASSERT_NE(a, nullptr);
        Pose pose;
        float length = 0.0f;
        EXPECT_FALSE(a->EvalSQT(1.0f, pose.f, nullptr));
        EXPECT_FALSE(a->GetLength(length));
        // A map no bank checked is not bound either.
        const u8 bytes[64] = {0, u8(kind), 0, 0, 0, 1};
        static_cast<FnAnimMemoryMap*>(a)->SetAnimMemoryMap(reinterpret_cast<const AnimMemoryMap*>(bytes));
        EXPECT_FALSE(a->EvalSQT(1.0f, pose.f, nullptr));
        // One pose serves both evaluations, so this covers the unbound call as well as the one
        // after the refused map.
        EXPECT_EQ(Difference(pose, Pose()), 0.0f);
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(a);
    }
}

} // namespace
