// The aim modifier over a chain of joints: how far it turns a frame, how its bends relax, hold and
// fade, and the chains it refuses.

#include "tests/character/character_fixture.h"

#include "lib/prismanim/skeleton.h"
#include "source/Character/aimmodifier.h"
#include "source/Character/posebuffer.h"
#include "source/Character/quatmath.h"
#include "tools/anim/anim_objects.h"

#include <cmath>

namespace {

using Norv::Character::AimModifier;
using Norv::Character::Skeleton;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kSpeed = 2.0f;
constexpr float kMaxAngle = 0.43633196f;

// The modifier asks this client for the world transform and the target, so a test steers it by
// changing target between frames.
class Aimer : public AimModifier::Client {
public:
    void GetTMLocalToWorld(Prism::Transform& out) const override { out = world; }
    void GetTarget(COORD3& out) const override { out = target; }
    Prism::Transform world;
    COORD3 target = {0, 10, 0};
};

// The angle of a rotation.
float AngleOf(const COORD4& q) {
    // q and -q are the same rotation, hence the absolute value. The limit of 1 keeps a rounding
    // error out of acos, which would give NaN.
    return 2.0f * std::acos(std::min(std::fabs(q.w), 1.0f));
}

class Aiming : public character_test::CharacterTest {
protected:
    void SetUp() override {
        CharacterTest::SetUp();
        // With the identity, world and model positions are the same, so targets can be given in
        // the chain's own coordinates.
        aimer.world.BuildIdentity();
    }
    // A chain of `bones` joints "J0", "J1" ... each 1 above its parent.
    void Chain(int bones) {
        tools::anim::SkeletonObjectPlan plan;
        for (int i = 0; i < bones; ++i) {
            tools::anim::BonePlan b;
            b.parent = i - 1;
            // J0 stays at the origin and J2 ends up at (0, 0, 2), which is why targets level with
            // it have z = 2.
            b.translation[2] = i ? 1.0f : 0.0f;
            b.mirror = i;
            plan.skeleton.bones.push_back(b);
            plan.joints.push_back("J" + std::to_string(i));
        }
        m_object = tools::anim::WriteSkeletonObject(plan);
        skeleton.Bind(Norv::Character::SkeletonData::FromLoader(
            "chain", Norv::PrismLoader::LoadFromMemory(m_object.data(), unsigned(m_object.size()), nullptr)));
        ASSERT_EQ(skeleton.GetJointCount(), unsigned(bones));
    }
    // The still pose with the modifier applied over `dt`.
    float* Modify(AimModifier& modifier, float dt = kFrame) {
        // The pose starts over from the still pose on each call; only the modifier's bends and
        // fade weight carry over from frame to frame.
        skeleton.GetStillPose(pose);
        modifier.ModifyPose(dt, pose);
        return pose;
    }
    static COORD4 Rotation(const float* pose, int joint) {
        // A joint takes 12 floats with its rotation in 4 to 7, so J2's begins at float 28.
        const float* q = pose + 12 * joint + 4;
        return {q[0], q[1], q[2], q[3]};
    }

    Aimer aimer;
    Skeleton skeleton;
    float pose[Norv::Character::PoseBuffer::kFloats];

private:
    std::vector<u8> m_object;
};

TEST_F(Aiming, AFrameTurnsTheEndJointAtMostSpeedTimesDtAndNotAtAllAlongTheAxis) {
    Chain(3);
    AimModifier aim(&aimer);
    // Start J1, end J2, aim J2: the chain is J1 and J2, while the path runs from J2 up to the root
    // and so has 3 joints.
    ASSERT_TRUE(aim.Init(skeleton.GetData(), kSpeed, kMaxAngle, 1, 2, 2));
    EXPECT_EQ(aim.GetChainLength(), 2);
    EXPECT_EQ(aim.GetPathLength(), 3);
    aim.SetEnabled(true);

    aimer.target = {0, 10, 2}; // straight along J2's y axis
    const float* p = Modify(aim);
    for (int joint : {1, 2})
        EXPECT_NEAR(AngleOf(Rotation(p, joint)), 0.0f, 1e-6f) << joint;

    aimer.target = {10, 0, 2}; // a quarter turn to the right
    p = Modify(aim);
    // The target is about 1.57 radians away, but a frame allows only 2 x 1/60 = 1/30.
    EXPECT_NEAR(AngleOf(Rotation(p, 2)), 1.0f / 30.0f, 1e-4f);
    EXPECT_LT(Rotation(p, 2).z, 0.0f) << "toward the target: about -z";
    EXPECT_GT(AngleOf(Rotation(p, 1)), 0.0f) << "the parent takes its share";
    EXPECT_LT(AngleOf(Rotation(p, 1)), 1.0f / 30.0f + 1e-4f);

    // A target behind the axis or at the joint itself gives no turn and no NaN.
    for (COORD3 target : {COORD3{0, -10, 2}, COORD3{0, 0, 2}}) {
        // A new modifier for each target starts without a bend, so the angle comes from this
        // target alone.
        AimModifier still(&aimer);
        ASSERT_TRUE(still.Init(skeleton.GetData(), kSpeed, kMaxAngle, 2, 2, 2));
        still.SetEnabled(true);
        aimer.target = target;
        p = Modify(still);
        EXPECT_NEAR(AngleOf(Rotation(p, 2)), 0.0f, 1e-6f);
        EXPECT_TRUE(std::isfinite(p[12 * 2 + 4]));
    }
}

TEST_F(Aiming, BendsRelaxByTheirShareAHoldKeepsThemAndAFadeTakesAQuarterSecond) {
    Chain(3);
    AimModifier aim(&aimer);
    // Start and end are both J2, so link 0 holds the whole bend.
    ASSERT_TRUE(aim.Init(skeleton.GetData(), kSpeed, kMaxAngle, 2, 2, 2));
    aim.SetEnabled(true);
    aimer.target = {10, 0, 2};
    Modify(aim);
    const COORD4 bent = aim.GetLink(0).bend;

    // A target at the joint adds nothing: the bend only relaxes, keeping 1 - dt x 2 / 0.436 of itself.
    aimer.target = {0, 0, 2};
    Modify(aim);
    // A frame's 1/30 over the maximum of 0.436 is 0.0764, the share of the bend that is lost.
    const float keep = 1.0f - kFrame * kSpeed / kMaxAngle;
    EXPECT_NEAR(keep, 0.9236f, 1e-4f);
    const COORD4 relaxed = AimModifier::Blend(bent, keep);
    EXPECT_FLOAT_EQ(aim.GetLink(0).bend.z, relaxed.z);
    EXPECT_NEAR(AngleOf(relaxed) / AngleOf(bent), keep, 1e-3f);

    // Held: applied exactly as it is, frame after frame.
    aim.SetHeld(true);
    // On the other side, so a modifier that wasn't held would change its bend.
    aimer.target = {-10, 0, 2};
    const COORD4 held = aim.GetLink(0).bend;
    for (int frame = 0; frame < 3; ++frame) {
        const float* p = Modify(aim);
        EXPECT_EQ(aim.GetLink(0).bend.z, held.z);
        EXPECT_EQ(aim.GetLink(0).bend.w, held.w);
        EXPECT_FLOAT_EQ(Rotation(p, 2).z, held.z) << "over the still joint";
    }

    // Off: the fade weight falls 4 a second; the fifteenth frame ends the fade.
    aim.SetEnabled(false);
    // Disabling also ends the hold, and the fade starts at full weight.
    EXPECT_FALSE(aim.IsHeld());
    EXPECT_EQ(aim.GetFadeWeight(), 1.0f);
    for (int frame = 0; frame < 4; ++frame)
        Modify(aim);
    // Each frame takes 4/60, so four frames leave 11/15.
    EXPECT_NEAR(aim.GetFadeWeight(), 1.0f - 4.0f * 4.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(aim.GetFadeWeight(), 0.733f, 1e-3f);
    // These bring the count to 14 frames, where 1/15 of the weight is left.
    for (int frame = 4; frame < 14; ++frame)
        Modify(aim);
    EXPECT_TRUE(aim.IsFading());
    Modify(aim);
    EXPECT_FALSE(aim.IsFading()) << "after the fifteenth frame";
    EXPECT_EQ(aim.GetLink(0).bend.w, 1.0f);
    const float* p = Modify(aim);
    EXPECT_EQ(Rotation(p, 2).w, 1.0f) << "nothing applied once faded";
}

TEST_F(Aiming, ChainsAndPathsItCannotServeAreRefused) {
    // Joints 0 to 29, which makes 30 the first number past the skeleton; J24 has a path of 25
    // joints back to the root.
    Chain(30);
    const struct {
        const char* what;
        int start, end, aim;
        bool ok;
    } cases[] = {
        {"a chain of 8 joints", 10, 17, 17, true},
        {"the end joint is the aim joint's ancestor", 10, 12, 13, true},
        {"a chain of 9 joints", 9, 17, 17, false},
        {"a path of 25 joints", 22, 24, 24, false},
        {"the start joint below the end joint", 3, 2, 3, false},
        {"the end joint below the aim joint", 1, 3, 2, false},
        {"a joint of -1", -1, 2, 2, false},
        {"a joint past the skeleton", 1, 2, 30, false},
    };
    for (const auto& c : cases) {
        AimModifier aim(&aimer);
        // Drops earlier messages, so Said counts just those of this Init.
        TakeMessages();
        EXPECT_EQ(aim.Init(skeleton.GetData(), kSpeed, kMaxAngle, c.start, c.end, c.aim), c.ok) << c.what;
        EXPECT_EQ(aim.IsReady(), c.ok) << c.what;
        EXPECT_EQ(Said("refused"), c.ok ? 0u : 1u) << c.what;
        if (c.ok) continue;
        // Even enabled and with a target to the side, a refused modifier must leave the still
        // pose, where w is 1 for each joint.
        aim.SetEnabled(true);
        aimer.target = {10, 0, 0};
        const float* p = Modify(aim);
        for (int joint = 0; joint < 30; ++joint)
            ASSERT_EQ(Rotation(p, joint).w, 1.0f) << c.what << ": the refused modifier does nothing";
    }
    AimModifier none(&aimer);
    // The cast gives the null a type and so selects the overload that takes a PrismAnim::Skeleton
    // pointer.
    EXPECT_FALSE(none.Init(static_cast<const PrismAnim::Skeleton*>(nullptr), kSpeed, kMaxAngle, 0, 0, 0));
}

} // namespace
