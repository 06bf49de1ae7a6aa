// Animated objects in motion: root motion through the frame protocol, gravity, landing on a floor
// and leaving the world, hurtling, the yaw, pinning, the out-of-world event, frames of no length,
// the animation callbacks and the choice of locomotion type.

#include "tests/object/anim_fixture.h"
#include "tools/script/script_host.h"

#include <cmath>

namespace {

using anim_test::AnimTest;
using anim_test::kPi;
using anim_test::ReplayChoreographer;

constexpr float kG = CAnimObject::kGravity;

class AnimMotion : public AnimTest {};

// Velocity gains gravity times the ticks once the floor flag set by Init is gone: the first frame
// only clears it, the second adds 1 x kG, and a frame of two ticks makes it 3 x kG. The limit of
// 0.5 comes after gravity is added, which is why an upward 3.0 ends at exactly 0.5.
TEST_F(AnimMotion, GravityStartsAfterTheFirstFrameAndIsLimitedBothWays) {
    Frame();
    EXPECT_EQ(object->m_velocity.z, 0.0f) << "on the floor after Init";
    EXPECT_EQ(object->m_onFloor, 0) << "cleared by the step";
    Frame();
    EXPECT_FLOAT_EQ(object->m_velocity.z, kG);
    EXPECT_EQ(object->m_falling, 1);
    Frame(2.0f);
    EXPECT_FLOAT_EQ(object->m_velocity.z, 3.0f * kG);
    for (int i = 0; i < 40; ++i)
        Frame(6.0f);
    EXPECT_FLOAT_EQ(object->m_velocity.z, -0.5f);
    object->m_velocity.z = 3.0f; // thrown upward
    Frame();
    EXPECT_FLOAT_EQ(object->m_velocity.z, 0.5f);
}

TEST_F(AnimMotion, GroundDetectionLandsTheObjectAndKeepsItOutsideTheWorldWhereItWas) {
    UseFloor();
    object->m_groundDetection = 1;
    object->SetPosition(CVector3(1.0f, 1.0f, 2.0f));
    for (int i = 0; i < 120; ++i)
        Frame();
    EXPECT_NEAR(Position().z, 0.0f, 1e-4f);
    EXPECT_EQ(object->m_onFloor, 1) << "held by the floor it met";
    EXPECT_EQ(object->m_offGround, 0);
    // The step clears m_onFloor, so the floor has to be found again in each frame; a missed one
    // would show here as a dip.
    for (int i = 0; i < 60; ++i) {
        Frame();
        ASSERT_NEAR(Position().z, 0.0f, 0.01f) << "frame " << i;
    }

    // Beyond the floor nothing lies within 100 units: the object stays put, without velocity.
    object->SetPosition(CVector3(20.0f, 0.0f, 3.0f));
    // The previous position is moved along, so the frame starts with both at x = 20 and not with a
    // 19-unit step from the old spot.
    object->m_prevPosition = Position();
    Frame();
    EXPECT_EQ(object->m_offGround, 1);
    EXPECT_EQ(Position().z, 3.0f);
    EXPECT_EQ(object->m_velocity.z, 0.0f);

    // Without ground detection the floor holds nothing.
    object->m_groundDetection = 0;
    object->SetPosition(CVector3(1.0f, 1.0f, 0.5f));
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_LT(Position().z, 0.0f);
}

// The animation's motion is turned by the yaw, divided by the frame's ticks and applied as
// velocity times ticks: 1.0 forward over 2 ticks is 0.5 per tick and still 1.0 moved, and a turn
// of 0.2 is a rate of 0.1.
TEST_F(AnimMotion, RootMotionTurnsWithTheYawIntoAVelocityPerTick) {
    object->m_gravityEnabled = 0;
    object->SetYaw(kPi / 2);
    replay->frames = {ReplayChoreographer::Move(0.0f, 1.0f, 0.5f, 0.2f)};
    Frame(2.0f);
    EXPECT_NEAR(object->m_velocity.x, -0.5f, 1e-6f) << "forward at a quarter turn is -x";
    EXPECT_NEAR(object->m_velocity.y, 0.0f, 1e-6f);
    EXPECT_NEAR(object->m_velocity.z, 0.25f, 1e-6f) << "z follows the animation without gravity";
    EXPECT_NEAR(object->m_turnRate, 0.1f, 1e-6f);
    EXPECT_NEAR(Position().x, -1.0f, 1e-5f);
    EXPECT_NEAR(Position().z, 0.5f, 1e-5f);
    EXPECT_NEAR(object->GetYaw(), kPi / 2 + 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(replay->seconds[0], 2.0f / 60.0f);

    // Scale applies to the motion and to the matrix.
    object->m_scale = 2.0f;
    replay->frames = {ReplayChoreographer::Move(0.0f, 1.0f)};
    replay->next = 0;
    const CVector3 before = Position();
    Frame();
    // The yaw is now a quarter turn plus 0.2, so 2 units of scaled motion give about -1.96 in x.
    EXPECT_NEAR(Position().x - before.x, std::sin(-object->GetYaw()) * 2.0f, 1e-4f);
    EXPECT_NEAR(object->m_tmLocalToWorld.GetUp().z, 2.0f, 1e-6f);
}

TEST_F(AnimMotion, AHurtlingObjectKeepsItsVelocityAndIgnoresRootMotion) {
    object->m_onFloor = 0;
    object->ApplyForceTo(CVector3(0.0f, 3.0f, 0.0f), 256.0f);
    EXPECT_EQ(object->m_hurtling, 1);
    EXPECT_FLOAT_EQ(object->m_velocity.y, 0.5f);
    replay->frames = {ReplayChoreographer::Move(4.0f, 0.0f, 0.0f, 1.0f)};
    Frame();
    EXPECT_FLOAT_EQ(object->m_velocity.y, 0.5f);
    EXPECT_EQ(object->m_velocity.x, 0.0f);
    EXPECT_EQ(object->m_turnRate, 0.0f);
    EXPECT_NEAR(Position().y, 0.5f, 1e-6f);

    // Attached or off the ground nothing starts.
    CAnimObject* other = Make<CAnimObject>(replay);
    other->SetAttached(true);
    other->ApplyForceTo(CVector3(1.0f, 0.0f, 0.0f), 512.0f);
    other->BeginHurtling();
    EXPECT_EQ(other->m_hurtling, 0);
    EXPECT_EQ(other->m_velocity.x, 0.0f);
}

// The range leaves out minus pi: -pi and 3 pi both come back as pi. A NaN becomes 0, so it cannot
// spread into the matrix.
TEST_F(AnimMotion, TheYawStaysWithinAHalfTurnEitherWay) {
    struct Case {
        float in, out;
    };
    for (const Case& c : {Case{kPi, kPi}, Case{-kPi, kPi}, Case{3 * kPi, kPi}, Case{-0.5f, -0.5f},
                          Case{2 * kPi + 0.25f, 0.25f}, Case{-2 * kPi - 0.25f, -0.25f}, Case{NAN, 0.0f}}) {
        object->SetYaw(c.in);
        EXPECT_NEAR(object->GetYaw(), c.out, 1e-5f) << c.in;
    }
    // 3.0 + 0.5 passes the half turn and wraps to about -2.78, while the matrix faces the same way
    // as for 3.5. Yaw() then changes both at once, without a frame.
    object->SetYaw(3.0f);
    replay->frames = {ReplayChoreographer::Move(0, 0, 0, 0.5f)};
    Frame();
    EXPECT_NEAR(object->GetYaw(), 3.5f - 2 * kPi, 1e-5f);
    EXPECT_NEAR(object->m_tmLocalToWorld.GetFront().x, -std::sin(3.5f), 1e-5f);

    object->Yaw(kPi / 2);
    EXPECT_NEAR(object->GetYaw(), 3.5f - 2 * kPi + kPi / 2, 1e-5f);
    EXPECT_NEAR(object->m_tmLocalToWorld.GetFront().x, -std::sin(3.5f + kPi / 2), 1e-5f);
}

TEST_F(AnimMotion, APinnedObjectBlendsOntoItsPinAndThenTakesItsMatrix) {
    CMatrix pin;
    pin.GetSlot(0);
    pin.SetFront(CVector3(-1, 0, 0));
    pin.SetRight(CVector3(0, 1, 0));
    pin.SetPos(CVector3(4, 0, 0));
    // The blend takes 2 ticks: one tick covers half of the 4 units, and 1.5 more would overshoot
    // and has to stop at 4. The frame after that takes over the pin's matrix, so the front is
    // compared exactly. Detaching also drops the pin, with -1 as the blend time.
    object->AttachToLocation(pin, 2.0f);
    replay->frames = {ReplayChoreographer::Move(0, 5, 0)};
    Frame();
    EXPECT_NEAR(Position().x, 2.0f, 1e-6f) << "half way";
    EXPECT_NEAR(Position().y, 0.0f, 1e-6f) << "an attached object ignores its own motion";
    Frame(1.5f);
    EXPECT_NEAR(Position().x, 4.0f, 1e-6f) << "never past the pin";
    Frame();
    EXPECT_EQ(object->m_tmLocalToWorld.GetFront().x, -1.0f);
    object->SetAttached(false);
    EXPECT_EQ(object->m_pinned, 0);
    EXPECT_EQ(object->m_pinBlendTime, -1.0f);
}

TEST_F(AnimMotion, BelowTheWorldEveryUpdateRaisesEvent42) {
    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("Recorder", {42, 27}));
    object->SetScript(host.start("Recorder"));
    host.deliveries.clear();
    object->m_gravityEnabled = 0;
    object->SetPosition(CVector3(0, 0, -249.0f));
    // From -249, steps of 1.5 put the object at -250.5 after the first frame, which raises nothing
    // yet; from the second on, each update raises one event. The deliveries are not cleared, so
    // their count equals the frame index.
    replay->frames = {ReplayChoreographer::Move(0, 0, -1.5f)};
    replay->repeatLast = true;
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
        host.tick();
        EXPECT_EQ(host.events().size(), frame == 0 ? 0u : size_t(frame)) << "frame " << frame;
    }
    replay->frames = {};
    replay->next = 0;
    ReplayChoreographer::Frame cycle;
    cycle.cycleEnds = 1;
    replay->frames = {cycle};
    // Three events are already logged, so index 3 is the first of this frame: the cycle end goes
    // ahead of any event 42 from the same update.
    Frame();
    host.tick();
    EXPECT_EQ(host.events()[3], 27) << "a cycle end, queued during the evaluation";
    // The host is local and goes away before TearDown releases the object, so the script is taken
    // off first.
    object->SetScript(nullptr);
}

// The first frame sets 1.0 per tick forward and a turn rate of 0.2. The frame of 0 ticks passes
// over the second motion of 9, and the old velocity times 0 leaves the position at 2.
TEST_F(AnimMotion, AFrameOfNoLengthKeepsTheRatesAndDividesByNothing) {
    object->m_gravityEnabled = 0;
    replay->frames = {ReplayChoreographer::Move(0, 2, 0, 0.4f), ReplayChoreographer::Move(0, 9, 0, 9.0f)};
    Frame(2.0f);
    Frame(0.0f);
    EXPECT_FLOAT_EQ(object->m_velocity.y, 1.0f);
    EXPECT_FLOAT_EQ(object->m_turnRate, 0.2f);
    EXPECT_FLOAT_EQ(object->m_invFrameTime, 0.5f);
    EXPECT_TRUE(std::isfinite(Position().y));
    EXPECT_NEAR(Position().y, 2.0f, 1e-6f);
}

// --- callbacks --------------------------------------------------------------------------------------

class AnimCallbacks : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        object->m_gravityEnabled = 0;
    }
    // Starts the callback with an animation of `seconds`.
    void Start(EAnimCallback callback, float seconds = 1.0f, float ticks = 1.0f) {
        // The callback stays pending until an animation starts, so the replayed frame announces
        // one of the given length. It carries no motion, so what the object does in it comes from
        // the callback.
        object->SetAnimCallback(callback);
        ReplayChoreographer::Frame start;
        start.starts = {seconds};
        start.moves = false;
        replay->frames = {start};
        replay->next = 0;
        Frame(ticks);
    }
};

// The limit is 2 pi / 60, about 0.105 a tick, far below the 1.57 wanted. A target serves one frame
// and must be set again for the next. Over 3 ticks the limit is 0.31, so the 0.05 to the right is
// turned in full.
TEST_F(AnimCallbacks, PathingTurnsTowardItsTargetAtMostAFullTurnASecond) {
    Start(ANIM_CALLBACK_PATHING);
    EXPECT_EQ(object->m_activeCallback, ANIM_CALLBACK_PATHING);
    EXPECT_EQ(object->m_pendingCallback, ANIM_CALLBACK_NONE);
    object->SetMoveTarget(CVector3(-10, 0, 0)); // a quarter turn to the left
    Frame();
    EXPECT_NEAR(object->m_turnRate, 2 * kPi / 60, 1e-6f);
    EXPECT_EQ(object->m_hasMoveTarget, 0);
    Frame();
    EXPECT_EQ(object->m_turnRate, 0.0f) << "no target, no turn";

    object->SetYaw(0.0f);
    object->SetMoveTarget(CVector3(10 * std::sin(0.05f), 10 * std::cos(0.05f), 0)); // a little right
    Frame(3.0f);
    EXPECT_NEAR(object->m_turnRate * 3.0f, -0.05f, 1e-5f);
}

TEST_F(AnimCallbacks, PathingWithFacingCorrectsTheWantedYawByTheLocomotionType) {
    Start(ANIM_CALLBACK_PATHING_FACING, 1.0f, 60.0f);
    struct Case {
        s32 type;
        float turn;
    };
    for (const Case& c : {Case{LOCOMOTION_FORWARD, 0.0f}, Case{LOCOMOTION_BACKWARD, kPi},
                          Case{LOCOMOTION_SIDEWAYS_LEFT, kPi / 2}, Case{LOCOMOTION_SIDEWAYS_RIGHT, -kPi / 2}}) {
        object->SetYaw(0.0f);
        // The fields are set directly because SetMoveTarget would choose the locomotion type anew
        // and overwrite the one under test.
        object->m_locomotionType = c.type;
        object->m_moveTarget.Set(0, 10, 0);
        object->m_hasMoveTarget = 1;
        Frame(60.0f); // a second: the limit is a full turn
        EXPECT_NEAR(object->m_turnRate * 60.0f, c.turn, 1e-5f) << "type " << c.type;
    }
}

// The animation lasts 3 ticks, the starting frame included, so after one frame two thirds of the
// time are left, and m_animMotionFraction is 2/3 as well. The animation's own 0.3 a frame must not
// push the object off its target.
TEST_F(AnimCallbacks, AThreeStepAdjustmentLandsOnItsTargetAndYaw) {
    object->StartAnimAdjust(CVector3(3, 4, 1), 1.0f, true);
    EXPECT_EQ(object->m_pendingCallback, ANIM_CALLBACK_ADJUSTING);
    ReplayChoreographer::Frame first = ReplayChoreographer::Move(0.3f, 0, 0);
    first.starts = {3.0f / 60.0f};
    replay->frames = {first, ReplayChoreographer::Move(0.3f, 0, 0), ReplayChoreographer::Move(0.3f, 0, 0),
                      ReplayChoreographer::Move(0.3f, 0, 0)};
    Frame();
    EXPECT_NEAR(object->m_adjustTimeLeft, 2.0f / 60.0f, 1e-6f);
    EXPECT_NEAR(object->m_animMotionFraction, 2.0f / 3.0f, 1e-6f);
    Frame();
    Frame();
    EXPECT_NEAR(Position().x, 3.0f, 1e-4f);
    EXPECT_NEAR(Position().y, 4.0f, 1e-4f);
    EXPECT_NEAR(object->GetYaw(), 1.0f, 1e-4f);
    Frame();
    EXPECT_EQ(object->m_activeCallback, ANIM_CALLBACK_NONE) << "ends when no time is left";
    EXPECT_NEAR(Position().x, 3.0f, 1e-4f) << "the animation's motion no longer applies";
}

TEST_F(AnimCallbacks, TrackingFollowsItsTargetUntilTheTargetIsDestroyed) {
    auto target = std::make_unique<CAnimObject>();
    target->SetPosition(CVector3(-5, 5, 0));
    // The target is set before Start because the starting frame already turns: pi/4 in a single
    // tick, more than the pathing limit would allow. Once the target is destroyed, the callback
    // stays active but turns nothing.
    object->SetTrackTarget(target.get());
    Start(ANIM_CALLBACK_TRACKING);
    EXPECT_NEAR(object->m_turnRate, kPi / 4, 1e-5f);
    target.reset();
    Frame();
    EXPECT_EQ(object->m_turnRate, 0.0f);
    EXPECT_EQ(object->m_activeCallback, ANIM_CALLBACK_TRACKING);
}

TEST_F(AnimCallbacks, SettingNoCallbackStopsTheRunningOne) {
    object->StartAnimAdjust(CVector3(30, 0, 0), 0.0f, false);
    ReplayChoreographer::Frame start;
    start.starts = {1.0f};
    replay->frames = {start};
    Frame();
    EXPECT_EQ(object->m_activeCallback, ANIM_CALLBACK_ADJUSTING);
    const float x = Position().x;
    // Most of the adjustment's second is left, so without this stop the object would go on toward
    // x = 30.
    object->SetAnimCallback(ANIM_CALLBACK_NONE);
    Frame();
    EXPECT_EQ(object->m_activeCallback, ANIM_CALLBACK_NONE);
    EXPECT_EQ(Position().x, x);
}

// At 50 degrees forward stays forward, but backward gives way to sideways left. The widened band
// keeps an angle wavering about an edge from switching types, and asking for the animation state
// again, on each update. A current type of 7 has no band and gets the fresh choice.
TEST(AnimLocomotion, TheCurrentTypeHoldsInsideItsWidenedBand) {
    struct Case {
        float degrees;
        s32 current, expected;
    };
    const Case cases[] = {
        {50, LOCOMOTION_FORWARD, LOCOMOTION_FORWARD},
        {50, LOCOMOTION_BACKWARD, LOCOMOTION_SIDEWAYS_LEFT},
        {130, LOCOMOTION_BACKWARD, LOCOMOTION_BACKWARD},
        {130, LOCOMOTION_SIDEWAYS_LEFT, LOCOMOTION_SIDEWAYS_LEFT},
        {130, LOCOMOTION_FORWARD, LOCOMOTION_SIDEWAYS_LEFT},
        {45, LOCOMOTION_BACKWARD, LOCOMOTION_BACKWARD}, // exactly 45: a fresh choice is backward
        {-45, LOCOMOTION_BACKWARD, LOCOMOTION_SIDEWAYS_RIGHT},
        {-140, LOCOMOTION_SIDEWAYS_RIGHT, LOCOMOTION_SIDEWAYS_RIGHT},
        {-140, LOCOMOTION_FORWARD, LOCOMOTION_BACKWARD},
        {-59, LOCOMOTION_FORWARD, LOCOMOTION_FORWARD},
        {-59, LOCOMOTION_SIDEWAYS_LEFT, LOCOMOTION_SIDEWAYS_RIGHT},
        {10, 7, LOCOMOTION_FORWARD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAnimObject::DetermineLocomotionType(c.degrees * kPi / 180.0f, c.current), c.expected)
            << c.degrees << " from " << c.current;
}

// The last state asked for is remembered and sent again, with the same name and end task, when the
// type changes; an unchanged type sends nothing. A null name returns 1 and never reaches the
// choreographer.
TEST_F(AnimCallbacks, ANewLocomotionTypeAsksForTheStateAgain) {
    EXPECT_EQ(object->SetAnimationState(nullptr, 5), 1);
    EXPECT_TRUE(replay->states.empty());
    EXPECT_EQ(object->SetAnimationState("walk:loop", 5), 0);
    Start(ANIM_CALLBACK_PATHING_FACING);
    object->SetMoveTarget(CVector3(0, 10, 0));
    EXPECT_EQ(replay->states.size(), 1u) << "still forward";
    object->SetMoveTarget(CVector3(0, -10, 0));
    EXPECT_EQ(object->m_locomotionType, LOCOMOTION_BACKWARD);
    ASSERT_EQ(replay->states.size(), 2u);
    EXPECT_EQ(replay->states[1].name, "walk:loop");
    EXPECT_EQ(replay->states[1].task, &object->m_stateDone);
    EXPECT_EQ(replay->states[1].blend, 0.25f);
    Start(ANIM_CALLBACK_PATHING); // a pending callback waits for the next animation
    object->SetMoveTarget(CVector3(0, -10, 0));
    EXPECT_EQ(object->m_locomotionType, LOCOMOTION_FORWARD) << "other callbacks walk forward";
}

} // namespace
