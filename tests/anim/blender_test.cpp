// The pose and event blenders, and the kinds table's owner-built kinds.

#include "lib/prismanim/blenders.h"
#include "lib/prismanim/locomotion.h"
#include "tests/anim/channel_fixture.h"
#include "tools/anim/skeleton_writer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <utility>

namespace anim_test {
namespace {

using namespace tools::anim;
using ::testing::ElementsAre;
using Evaluation = KindCounts::Evaluation;
using PrismAnim::COORD4;

// A float that still holds this after an evaluation was not written.
constexpr float kMarker = 7.0f; // what the caller left in an output

// Supplies a three-bone skeleton, the two work buffers and a blender set up with the window from
// 10 to 14, which the tests then vary.
class PoseBlenderTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        SkeletonPlan plan;
        // Bone 0 is the root and the other two hang from it; each bone is its own mirror partner.
        plan.bones.resize(3);
        plan.bones[1].parent = 0;
        plan.bones[2].parent = 0;
        for (size_t i = 0; i < plan.bones.size(); ++i)
            plan.bones[i].mirror = s32(i);
        image = std::make_unique<PlacedImage>(write_skeleton(plan));
        ASSERT_TRUE(skeleton.Load(image->view(), 0, "blend"));
    }

    // An offset is subtracted from the blender's time to get the source's: at time 9, offset 1
    // evaluates the source at 8 and offset -2 at 11. Answers null when the blender cannot be made.
    FnPoseBlender* NewBlender(FnAnim* a, float offsetA, FnAnim* b, float offsetB) {
        auto* blender = static_cast<FnPoseBlender*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::PoseBlender));
        if (!blender) return nullptr;
        // Listed before it is configured, so that the teardown deletes it even if the test stops
        // early.
        made.push_back(blender);
        blender->SetSources(a, offsetA, b, offsetB);
        blender->SetSkeleton(&skeleton, bufferA, bufferB);
        blender->SetWindow(10.0f, 4.0f, 14.0f);
        return blender;
    }

    // A raw pose channel of one frame: bone 0's rotation and translation, and optionally bone 1's
    // translation.
    size_t OneFrame(const COORD4& q, float tx, float tz = 0.0f, std::optional<float> bone1 = std::nullopt) {
        RawPoseData d;
        d.bones = {{0, 2}};
        // Four rotation floats and three translation floats for bone 0. Bone 1 adds three more for
        // its translation, hence 10 below, and the frame must hold exactly that many.
        d.floatsPerFrame = 7;
        d.frames = {{q.x, q.y, q.z, q.w, tx, 0.0f, tz}};
        if (bone1) {
            d.bones.push_back({2});
            d.floatsPerFrame = 10;
            d.frames[0].insert(d.frames[0].end(), {*bone1, 0.0f, 0.0f});
        }
        return Add(WriteRawPose(w, d));
    }

    // Declared before the skeleton, which is loaded from a view of it and is therefore destroyed
    // first.
    std::unique_ptr<PlacedImage> image;
    Skeleton skeleton;
    float bufferA[3 * SQT_FLOATS] = {};
    float bufferB[3 * SQT_FLOATS] = {};
};

// Room for three bones, filled with the marker so that untouched floats can be told apart.
struct Pose3 {
    float f[3 * SQT_FLOATS];
    Pose3() {
        for (float& v : f)
            v = kMarker;
    }
    // Within a bone, floats 0 to 3 are scale, 4 to 7 rotation (x, y, z, w) and 8 to 11
    // translation.
    const float* Bone(int i) const { return f + SQT_FLOATS * i; }
};

COORD4 Yaw(float degrees) {
    // A quaternion holds half the angle, so degrees become radians with pi / 360. For 90 degrees
    // this gives y and w of about 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return {0.0f, std::sin(half), 0.0f, std::cos(half)};
}

// Compares component by component, so q and -q differ here although they are the same rotation.
void ExpectQuat(const float* sqt, const COORD4& q, const char* what) {
    EXPECT_NEAR(sqt[4], q.x, 1e-5f) << what;
    EXPECT_NEAR(sqt[5], q.y, 1e-5f) << what;
    EXPECT_NEAR(sqt[6], q.z, 1e-5f) << what;
    EXPECT_NEAR(sqt[7], q.w, 1e-5f) << what;
}

TEST_F(PoseBlenderTest, TheWindowEdgesEvaluateOneSourceAndOnlyRotationsAndTheRootMoveInside) {
    KindSwap channel(AnimTypeId::RawLinearChannel, TestChannelOps(AnimTypeId::RawLinearChannel));
    const size_t mapA = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {1}));
    const size_t mapB = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {2}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* a = Make(mapA);
    FnAnim* b = Make(mapB);
    FnPoseBlender* blender = NewBlender(a, 1.0f, b, -2.0f);
    ASSERT_NE(blender, nullptr);
    EXPECT_EQ(blender->GetAlignedBone(), -1);
    // Both sources start from the still pose. Bone 2 therefore has a rotation from a as well,
    // whose channel covers bone 1 alone.
    blender->SetStillPoses(true, true);

    struct Case {
        float t;
        std::vector<Evaluation> evaluated;
    };
    // With offsets 1 and -2, time 12 asks a for 11 and b for 14. The edges belong to one source
    // each: 10 is still a alone, 14 already b alone.
    for (const Case& c : {Case{9.0f, {{a, 8.0f}}}, Case{10.0f, {{a, 9.0f}}}, Case{12.0f, {{a, 11.0f}, {b, 14.0f}}},
                          Case{14.0f, {{b, 16.0f}}}, Case{20.0f, {{b, 22.0f}}}}) {
        gCounts.evaluated.clear();
        Pose3 out;
        EXPECT_TRUE(blender->EvalSQT(c.t, out.f, nullptr)) << c.t;
        EXPECT_EQ(gCounts.evaluated, c.evaluated) << c.t;
        if (c.evaluated.size() == 2) {
            // Inside: the sources' translations stay in the work buffers; the root's (still pose)
            // and every rotation reach out; scales and the other translations stay.
            EXPECT_EQ(bufferA[SQT_FLOATS + 8], 11.0f);
            EXPECT_EQ(bufferB[2 * SQT_FLOATS + 8], 14.0f);
            EXPECT_EQ(out.Bone(1)[8], kMarker);
            EXPECT_EQ(out.Bone(2)[8], kMarker);
            EXPECT_EQ(out.Bone(2)[0], kMarker);
            EXPECT_EQ(out.Bone(0)[8], 0.0f);
            ExpectQuat(out.Bone(2), kQuatIdentity, "bone 2 inside");
        }
    }

    // The window needs its work buffers; outside it they are not used.
    blender->SetSkeleton(nullptr, nullptr, nullptr);
    Pose3 out;
    EXPECT_FALSE(blender->EvalSQT(12.0f, out.f, nullptr));
    EXPECT_TRUE(blender->EvalSQT(9.0f, out.f, nullptr));
    EXPECT_TRUE(blender->EvalSQT(15.0f, out.f, nullptr));
}

TEST_F(PoseBlenderTest, AWindowOfNoLengthCountsAsOver) {
    KindSwap channel(AnimTypeId::RawLinearChannel, TestChannelOps(AnimTypeId::RawLinearChannel));
    const size_t mapA = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {1}));
    const size_t mapB = Add(WriteTestChannel(w, AnimTypeId::RawLinearChannel, {2}));
    ASSERT_NE(Load(), nullptr);
    FnAnim* a = Make(mapA);
    FnAnim* b = Make(mapB);
    FnPoseBlender* blender = NewBlender(a, 0.0f, b, 0.0f);
    ASSERT_NE(blender, nullptr);
    // Time 12 lies between the given start and end, so the duration alone decides that b is used.
    // NaN is included because every ordered comparison with it is false, and it must still end up
    // on the "over" side.
    for (float duration : {0.0f, -4.0f, std::nanf("")}) {
        blender->SetWindow(10.0f, duration, 14.0f);
        gCounts.evaluated.clear();
        Pose3 out;
        EXPECT_TRUE(blender->EvalSQT(12.0f, out.f, nullptr)) << duration;
        EXPECT_THAT(gCounts.evaluated, ElementsAre(Evaluation{b, 12.0f})) << duration;
        EXPECT_EQ(out.Bone(2)[8], 12.0f);
    }
}

TEST_F(PoseBlenderTest, OppositeRotationsBlendToTheFirstAndBlendMayWriteOverA) {
    // The squares of 0.1, 0.2 and 0.3 add up to 0.14, so this w makes the quaternion unit length.
    const COORD4 q = {0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f)};
    const size_t mapA = OneFrame(q, 0.0f);
    // The negated quaternion is the same rotation. Mixing the components halfway without minding
    // the sign would give zero; the result must instead be q with a's sign.
    const size_t mapB = OneFrame({-q.x, -q.y, -q.z, -q.w}, 2.0f);
    ASSERT_NE(Load(), nullptr);
    FnPoseBlender* blender = NewBlender(Make(mapA), 0.0f, Make(mapB), 0.0f);
    ASSERT_NE(blender, nullptr);
    Pose3 out;
    // The output is filled first because inside the window the blender leaves scales and the
    // translations of other bones as they were.
    skeleton.GetStillPose(out.f, nullptr);
    ASSERT_TRUE(blender->EvalSQT(12.0f, out.f, nullptr));
    ExpectQuat(out.Bone(0), q, "halfway");
    // Time 12 is (12 - 10) / 4 = 0.5 into the window, so x goes from 0 to 2 by half.
    EXPECT_FLOAT_EQ(out.Bone(0)[8], 1.0f);

    // Eval makes the same decision with t1.
    Pose3 viaEval;
    skeleton.GetStillPose(viaEval.f, nullptr);
    blender->Eval(0.0f, 12.0f, viaEval.f);
    ExpectQuat(viaEval.Bone(0), q, "Eval halfway");

    // The static mix, in place over a: identity toward a quarter turn by half is an eighth.
    float a[SQT_FLOATS] = {2, 2, 2, -1, 0, 0, 0, 1, 0, 0, 0, 5};
    float b[SQT_FLOATS] = {9, 9, 9, 9, 0, 0, 0, 0, 4, -2, 8, 9};
    const COORD4 yaw90 = Yaw(90.0f);
    b[5] = yaw90.y;
    b[7] = yaw90.w;
    // The output is a itself. Translation 0 moves halfway to (4, -2, 8) and becomes (2, -1, 4),
    // while a's scale and its last float stay in spite of the 9s in b.
    FnPoseBlender::Blend(1, 0.5f, a, b, a, nullptr);
    ExpectQuat(a, Yaw(45.0f), "blend in place");
    EXPECT_THAT(std::vector<float>(a + 8, a + 11), ElementsAre(2.0f, -1.0f, 4.0f));
    EXPECT_THAT(std::vector<float>(a, a + 4), ElementsAre(2.0f, 2.0f, 2.0f, -1.0f));
    EXPECT_EQ(a[11], 5.0f);
}

TEST_F(PoseBlenderTest, TheAlignedRootOfBTurnsInsideAndAfterTheWindow) {
    const size_t mapA = OneFrame(kQuatIdentity, 0.0f);
    const size_t mapB = OneFrame(kQuatIdentity, 1.0f);
    ASSERT_NE(Load(), nullptr);
    FnPoseBlender* blender = NewBlender(Make(mapA), 0.0f, Make(mapB), 0.0f);
    ASSERT_NE(blender, nullptr);
    blender->SetStillPoses(true, true);
    Prism::Transform turn;
    const COORD4 yaw90 = Yaw(90.0f);
    // A quarter turn about y with no translation. It takes b's root offset (1, 0, 0) to (0, 0,
    // -1).
    turn.BuildQT(yaw90.x, yaw90.y, yaw90.z, yaw90.w, 0.0f, 0.0f, 0.0f);
    blender->SetAlignment(0, turn);

    struct Case {
        float t;
        float degrees, tz;
    };
    // After the window the turned b shows in full: 90 degrees and z = -1. Halfway it is mixed with
    // a's identity at the origin, giving 45 degrees and -0.5. At the start a alone is evaluated
    // and the turn has no effect.
    for (const Case& c : {Case{20.0f, 90.0f, -1.0f}, Case{12.0f, 45.0f, -0.5f}, Case{10.0f, 0.0f, 0.0f}}) {
        Pose3 out;
        skeleton.GetStillPose(out.f, nullptr);
        ASSERT_TRUE(blender->EvalSQT(c.t, out.f, nullptr)) << c.t;
        ExpectQuat(out.Bone(0), Yaw(c.degrees), "root");
        EXPECT_NEAR(out.Bone(0)[8], 0.0f, 1e-5f) << c.t;
        EXPECT_NEAR(out.Bone(0)[10], c.tz, 1e-5f) << c.t;
        EXPECT_FLOAT_EQ(out.Bone(0)[0], 1.0f) << c.t; // scale stays
    }

    // A bone outside a pose aligns nothing.
    blender->SetAlignment(MAX_POSE_BONES, turn);
    EXPECT_EQ(blender->GetAlignedBone(), -1);
}

TEST_F(PoseBlenderTest, BonesOutsideTheMaskAreUntouchedEverywhere) {
    const size_t mapA = OneFrame(kQuatIdentity, 0.0f, 0.0f, 3.0f);
    const size_t mapB = OneFrame(Yaw(90.0f), 1.0f, 0.0f, 5.0f);
    ASSERT_NE(Load(), nullptr);
    FnPoseBlender* blender = NewBlender(Make(mapA), 0.0f, Make(mapB), 0.0f);
    ASSERT_NE(blender, nullptr);
    blender->SetStillPoses(true, true);
    Prism::Transform turn;
    // No rotation, but 9 along z, so an alignment applied to a masked bone would be visible in its
    // translation.
    turn.BuildQT(0, 0, 0, 1, 0, 0, 9.0f);
    BoneMask rootOnly(false);
    rootOnly.SetBone(0, true);
    BoneMask notRoot = ~rootOnly;
    // One time before, one inside and one after the window, because each takes a different path to
    // the output.
    for (float t : {5.0f, 12.0f, 20.0f}) {
        // Set again on every pass, since the second half of the loop moves the alignment to the
        // root.
        blender->SetAlignment(1, turn); // bone 1 is outside the mask
        Pose3 out;
        ASSERT_TRUE(blender->EvalSQT(t, out.f, &rootOnly)) << t;
        for (int bone = 1; bone < 3; ++bone)
            for (int k = 0; k < SQT_FLOATS; ++k)
                EXPECT_EQ(out.Bone(bone)[k], kMarker) << t << " bone " << bone << " float " << k;
        EXPECT_NE(out.Bone(0)[7], kMarker) << t;

        // The root outside the mask: after the window its alignment is not applied either.
        blender->SetAlignment(0, turn);
        Pose3 rest;
        ASSERT_TRUE(blender->EvalSQT(t, rest.f, &notRoot)) << t;
        for (int k = 0; k < SQT_FLOATS; ++k)
            EXPECT_EQ(rest.Bone(0)[k], kMarker) << t << " root float " << k;
    }
}

class EventBlenderTest : public ChannelTest {};

// The end of the step picks the side: (0, 3) ends before the window and reports A, (6, 9) ends
// after it and reports B in every mode. The mode matters for (3, 6) alone: 0 gives A, 1 gives B,
// and 2 gives both with A's first. An unlisted mode such as -7 behaves like 2.
TEST_F(EventBlenderTest, TheModeChoosesWhoseEventsAStepInsideTheWindowReports) {
    // A's events (data 1) and B's (data 2, on a clock one frame behind), window (4, 8).
    const size_t mapA = Add(WriteRawEvents(w, {{0, 2.0f, {1}}, {0, 5.0f, {1}}, {0, 7.0f, {1}}}));
    const size_t mapB = Add(WriteRawEvents(w, {{0, 4.5f, {2}}, {0, 7.5f, {2}}}));
    ASSERT_NE(Load(), nullptr);
    using Reported = std::vector<std::pair<int, float>>;
    struct Case {
        s32 mode;
        std::vector<Reported> steps; // (0, 3), (3, 6), (6, 9)
    };
    for (const Case& c : {Case{0, {{{1, 2.0f}}, {{1, 5.0f}}, {{2, 7.5f}}}},
                          Case{1, {{{1, 2.0f}}, {{2, 4.5f}}, {{2, 7.5f}}}},
                          Case{2, {{{1, 2.0f}}, {{1, 5.0f}, {2, 4.5f}}, {{2, 7.5f}}}},
                          Case{-7, {{{1, 2.0f}}, {{1, 5.0f}, {2, 4.5f}}, {{2, 7.5f}}}}}) {
        auto* blender =
            static_cast<FnEventBlender*>(MemoryPoolManager::gMemoryManager->NewFnAnimAux(AnimTypeId::EventBlender));
        ASSERT_NE(blender, nullptr);
        made.push_back(blender);
        // B's clock is one behind, so the step (3, 6) covers (2, 5) in B and finds its event at
        // 4.5. Times are reported on the source's own clock.
        blender->SetSources(Make(mapA), 0.0f, Make(mapB), 1.0f);
        blender->SetWindow(4.0f, 8.0f);
        blender->SetMode(c.mode);
        RecordingHandler handler;
        HandlerTable table;
        table.entries[0] = &handler;
        const float steps[][2] = {{0, 3}, {3, 6}, {6, 9}};
        for (size_t s = 0; s < 3; ++s) {
            handler.events.clear();
            // An event animation takes its handler table through the output argument that a pose
            // animation uses for floats, hence the cast.
            blender->Eval(steps[s][0], steps[s][1], reinterpret_cast<float*>(table.get()));
            Reported got;
            for (const auto& e : handler.events)
                got.emplace_back(e.raw[0], e.time);
            EXPECT_EQ(got, c.steps[s]) << "mode " << c.mode << " step " << s;
        }
    }
}

class KindsTableTest : public AnimTest {};

TEST_F(KindsTableTest, EveryKindIsBuiltAndTheBlendersAreMadeByKindOnly) {
    // Covers the owner-built kinds too: they have a construct function in the table although a
    // bank refuses to make them from a map.
    for (int kind = 0; kind < AnimTypeId::NumTypes; ++kind) {
        const KindOps* ops = GetKindOps(kind);
        ASSERT_NE(ops, nullptr) << kind;
        EXPECT_NE(ops->construct, nullptr) << kind;
    }
    for (AnimTypeId::Type kind : {AnimTypeId::EventBlender, AnimTypeId::PoseBlender, AnimTypeId::RunBlender,
                                  AnimTypeId::TurnBlender}) {
        EXPECT_EQ(GetKindOrigin(kind), KindOrigin::Owner);
        FnAnim* anim = MemoryPoolManager::gMemoryManager->NewFnAnimAux(kind);
        ASSERT_NE(anim, nullptr) << kind;
        EXPECT_EQ(anim->GetType(), kind);
        // Deleted here because this fixture does not derive from ChannelTest and has no list of
        // animations to clean up.
        MemoryPoolManager::gMemoryManager->DeleteFnAnimAux(anim);
    }
}

} // namespace
} // namespace anim_test
