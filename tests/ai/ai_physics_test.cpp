// The AI's physics: directions from a node's axes in the engine's heading convention, the step
// between updates; and the snap: the goal at the current height, the velocity that carries the
// object there, the turn, and a snap over no time.
#include "source/ai_core/aiphysics.h"
#include "source/object/animobject.h"
#include "tests/support/ai_doubles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ai_physics_test {

constexpr float kPi = 3.14159265f;

// a - b wrapped into [-pi, pi].
float AngleDifference(float a, float b) {
    return std::remainder(a - b, 2.0f * kPi);
}

TEST(AIPhysics, DirectionsFollowTheEnginesHeadingAndTheClimbOfTheForwardAxis) {
    // Facing +y (rightward +x) is heading 0; facing +x (rightward -y) is a quarter turn clockwise,
    // -pi/2, as the engine's objects turn (`CAnimObject::SetYaw`).
    CAIPhysics physics;
    physics.UpdateOrientationFrom(CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1));
    EXPECT_FLOAT_EQ(physics.GetDirection().yaw, 0.0f);
    EXPECT_FLOAT_EQ(physics.GetDirection().pitch, 0.0f);
    physics.UpdateOrientationFrom(CVector3(0, -1, 0), CVector3(1, 0, 0), CVector3(0, 0, 1));
    EXPECT_NEAR(physics.GetDirection().yaw, -kPi / 2, 1e-6f);
    EXPECT_NEAR(physics.GetDirection().pitch, 0.0f, 1e-6f);
    EXPECT_EQ(physics.GetAxes().forward, CVector3(1, 0, 0));

    // Any heading and climb come back as they were built; roll is always 0.
    const struct {
        float yaw, pitch;
    } cases[] = {{0.0f, 0.0f}, {kPi / 2, 0.0f}, {-kPi / 2, 0.3f}, {2.5f, -0.6f}, {-3.0f, 1.2f}, {kPi, 0.0f}};
    for (const auto& c : cases) {
        shooter_test::FakeMovingNode node;
        node.Face(c.yaw, c.pitch);
        physics.UpdateOrientationFrom(node.right, node.forward, node.up);
        const CAIFilterRealEulerDirection& d = physics.GetDirection();
        EXPECT_NEAR(AngleDifference(d.yaw, c.yaw), 0.0f, 1e-5f) << c.yaw << ", " << c.pitch;
        EXPECT_NEAR(d.pitch, c.pitch, 1e-5f) << c.yaw << ", " << c.pitch;
        EXPECT_EQ(d.roll, 0.0f);
        EXPECT_EQ(d.w, 1.0f);
    }
}

TEST(AIPhysics, TheStepIsTheLastPositionChange) {
    CAIPhysics physics;
    physics.UpdatePositionFrom(CVector3(1, 2, 2));
    EXPECT_EQ(physics.GetStep(), CVector3(1, 2, 2)) << "the first update measures from the origin";
    EXPECT_FLOAT_EQ(physics.GetStepLength(), 3.0f);
    physics.UpdatePositionFrom(CVector3(4, 6, 2));
    EXPECT_EQ(physics.GetPosition(), CVector3(4, 6, 2));
    EXPECT_EQ(physics.GetStep(), CVector3(3, 4, 0));
    EXPECT_FLOAT_EQ(physics.GetStepLength(), 5.0f);
    physics.UpdatePositionFrom(CVector3(4, 6, 2));
    EXPECT_EQ(physics.GetStepLength(), 0.0f);
}

TEST(AISnap, ASnapMovesThePhysicsAtOnceAndSetsTheVelocityThatCarriesTheObjectThere) {
    const struct {
        float ticks;
        CVector3 velocity; // from (1, 2, 0.5) to (5, 8, 3.5) at the object's height
    } cases[] = {
        {2.0f, CVector3(2.0f, 3.0f, 0.0f)}, // half the horizontal distance per tick
        {1.0f, CVector3(4.0f, 6.0f, 0.0f)},
        {0.0f, CVector3(-7.0f, -7.0f, -7.0f)}, // no time: the velocity stays as it was
        {-1.0f, CVector3(-7.0f, -7.0f, -7.0f)},
    };
    for (const auto& c : cases) {
        CAnimObject object;
        object.SetPosition(CVector3(1.0f, 2.0f, 0.5f));
        object.SetWorldLinearVelocity(CVector3(-7.0f, -7.0f, -7.0f));
        CAIPhysics physics;
        physics.UpdatePositionFrom(CVector3(1.0f, 2.0f, 0.5f));
        CAISnap snap(&object, &physics);
        snap.Init();
        snap.m_targetPosition = CVector3(5.0f, 8.0f, 3.5f); // 3 units higher: only x and y count
        snap.m_pending = 1;
        snap.Update(c.ticks);
        EXPECT_EQ(physics.GetPosition(), CVector3(5.0f, 8.0f, 0.5f)) << c.ticks;
        EXPECT_EQ(object.GetWorldLinearVelocity(), c.velocity) << c.ticks;
        EXPECT_EQ(snap.m_pending, 0) << c.ticks;

        // Done once: the next update leaves everything.
        physics.m_position = CVector3(0, 0, 0);
        object.SetWorldLinearVelocity(CVector3(1, 1, 1));
        snap.Update(c.ticks);
        EXPECT_EQ(physics.GetPosition(), CVector3(0, 0, 0)) << c.ticks;
        EXPECT_EQ(object.GetWorldLinearVelocity(), CVector3(1, 1, 1)) << c.ticks;
    }
}

TEST(AISnap, TheTurnFlagTurnsByTheChangeAndStays) {
    CAnimObject object;
    object.SetYaw(0.5f);
    CAIPhysics physics;
    CAISnap snap(&object, &physics);
    snap.m_targetPosition = CVector3(0, 0, 0);
    snap.m_yawChange = 0.25f;
    snap.m_pending = 1;
    snap.Update(1.0f);
    EXPECT_FLOAT_EQ(object.GetYaw(), 0.5f) << "no turn without the flag";
    snap.m_turn = 1;
    snap.m_pending = 1;
    snap.Update(1.0f);
    EXPECT_FLOAT_EQ(object.GetYaw(), 0.75f);
    EXPECT_EQ(snap.m_turn, 1);
    snap.Init();
    EXPECT_EQ(snap.m_turn, 0);
    EXPECT_EQ(snap.m_pending, 0);

    // Without a game object a request is dropped.
    CAISnap loose(nullptr, &physics);
    loose.m_targetPosition = CVector3(9, 9, 9);
    loose.m_pending = 1;
    loose.Update(1.0f);
    EXPECT_EQ(loose.m_pending, 0);
    EXPECT_EQ(physics.GetPosition(), CVector3(0, 0, 0));
}

} // namespace ai_physics_test
