// Scripted paths: a path's point and tangent by parameter over its segments, and the player moved
// along a path by the frames (its end after the given time, the view along the tangent or toward a
// second path, no position path, a step of no time, a time of none).
#include "source/ai_core/aisplinepath.h"
#include "tests/object/player_fixture.h"
#include "tools/ai/spline_paths.h"

#include <cmath>
#include <limits>

namespace {

using player_test::kRestZ;

constexpr float kPathPi = 3.14159265f;

CVector3 PathPoint(const CAISplinePath& path, float t) {
    CVector3 out(-99.0f, -99.0f, -99.0f);
    EXPECT_TRUE(path.Evaluate(t, out)) << t;
    return out;
}

float PathGap(const CVector3& a, const CVector3& b) {
    return (a - b).Length();
}

TEST(SplinePath, ParametersOverFourSegmentsAndTheirEnds) {
    // Four points, four segments: three through the points and one on past the last along its
    // tangent; path parameter i / 4 is point i.
    const CAISplinePath path =
        tools::ai::spline_path(7, {CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(1, 2, 0), CVector3(1, 2, 3)});
    ASSERT_EQ(path.GetNumSegments(), 4);
    CVector3 tangent;
    ASSERT_TRUE(path.EvaluateTangent(1.0f, tangent));
    EXPECT_GT(tangent.z, 0.0f) << "the last tangent runs on along the last piece";
    const CVector3 end = CVector3(1, 2, 3) + tangent;
    struct Case {
        float t;
        CVector3 expected;
    };
    const Case cases[] = {
        {0.0f, CVector3(0, 0, 0)},  {0.25f, CVector3(1, 0, 0)}, {0.5f, CVector3(1, 2, 0)},
        {0.75f, CVector3(1, 2, 3)}, {1.0f, end}, // the end of segment 3, not a fifth segment
        {1.5f, end},                {-0.5f, CVector3(0, 0, 0)}, // clamped
        {0.99999994f, end},
    };
    for (const Case& c : cases)
        EXPECT_LT(PathGap(PathPoint(path, c.t), c.expected), 1e-4f) << c.t;

    CVector3 untouched(5, 5, 5);
    EXPECT_FALSE(path.Evaluate(std::numeric_limits<float>::quiet_NaN(), untouched));
    EXPECT_FALSE(tools::ai::empty_path(1).Evaluate(0.5f, untouched)) << "no segments: nothing";
    EXPECT_FALSE(CPlayerObject::EvaluateSplinePath(nullptr, 0.5f, untouched));
    EXPECT_LT(PathGap(untouched, CVector3(5, 5, 5)), 1e-6f);
}

class PlayerPathTest : public player_test::PlayerTest {
protected:
    // The direction the player's view looks along.
    CVector3 ViewForward() const {
        CMatrix eye;
        eye.Multiply(player->m_tmCameraOffset, player->m_tmLocalToWorld);
        return eye.GetFront();
    }
};

TEST_F(PlayerPathTest, AOneSecondWalkEndsAfterItsTicksFacingAlongThePath) {
    // Four units along -y over the floor, from where the player stands (two points: the second
    // segment runs on past the second point).
    CAISplinePath path = tools::ai::spline_path(1, {CVector3(0, 0, kRestZ), CVector3(0, -2, kRestZ)});
    player->MoveOnPath(&path, &path, 1.0f);
    Frames(60);
    EXPECT_TRUE(player->IsOnPath()) << "the middle of tick 60 is before 59.94";
    EXPECT_NEAR(ViewForward().Dot(CVector3(0, -1, 0)), 1.0f, 1e-4f) << "facing along the path";
    Frames(1);
    EXPECT_FALSE(player->IsOnPath());
    Frames(1);
    EXPECT_LT(PathGap(Position(), CVector3(0, -4, kRestZ)), 0.02f) << "at the end, on the floor: " << Position().y;
}

TEST_F(PlayerPathTest, TheViewFollowsTheTangentUpAndAnotherPathsPoint) {
    // Rising along +y: the view pitches up with the path.
    CAISplinePath rising = tools::ai::spline_path(2, {CVector3(0, 0, 10), CVector3(0, 10, 20)});
    player->m_lastPosition = CVector3(0, 0, 10);
    player->MoveOnPath(&rising, &rising, 2.0f);
    player->UpdateMovePath(1.0f);
    player->RebuildViewMatrix();
    CMatrix body;
    body.BuildRotZ(player->m_heading);
    CMatrix eye;
    eye.Multiply(player->m_tmCameraOffset, body);
    CVector3 along(0, 1, 1);
    along.Normalize();
    EXPECT_NEAR(eye.GetFront().Dot(along), 1.0f, 1e-4f) << "pitch " << player->m_pitch;
    const float speed = 1.0f / 2.0f / 59.94f;
    EXPECT_NEAR(player->m_worldVelocity.y, 10.0f * speed, 1e-5f) << "to the middle of the step (2 segments)";

    // Facing a second path: at the same parameter, a point off to the left.
    CAISplinePath walk = tools::ai::spline_path(3, {CVector3(0, 0, 0), CVector3(0, 10, 0)});
    CAISplinePath look = tools::ai::spline_path(4, {CVector3(-5, 0, 0), CVector3(-5, 10, 0)});
    player->m_lastPosition = CVector3(0, 0, 0);
    player->MoveOnPath(&walk, &look, 1.0f);
    player->UpdateMovePath(1.0f);
    EXPECT_NEAR(player->m_heading, kPathPi / 2.0f, 1e-4f) << "turned left, toward -x";
    EXPECT_NEAR(player->m_pitch, 0.0f, 1e-5f);
}

TEST_F(PlayerPathTest, WithoutAPositionPathThePlayerKeepsItsVelocityAndTurns) {
    CAISplinePath look = tools::ai::spline_path(4, {CVector3(5, 5, 0), CVector3(5, 5, 0)});
    player->m_lastPosition = CVector3(0, 5, 0);
    player->m_worldVelocity = CVector3(0.01f, 0.02f, 0.0f);
    player->MoveOnPath(nullptr, &look, 1.0f);
    player->UpdateMovePath(1.0f);
    EXPECT_LT(PathGap(player->m_worldVelocity, CVector3(0.01f, 0.02f, 0.0f)), 1e-6f);
    EXPECT_NEAR(player->m_heading, -kPathPi / 2.0f, 1e-2f) << "toward +x";
}

TEST_F(PlayerPathTest, AStepOfNoTimeMovesNothingAndATimeOfNoneEndsAtOnce) {
    CAISplinePath path = tools::ai::spline_path(1, {CVector3(0, 0, 0), CVector3(4, 0, 0)});
    player->m_lastPosition = CVector3(0, 0, 0);
    player->m_worldVelocity = CVector3(0.5f, 0, 0);
    player->MoveOnPath(&path, nullptr, 1.0f);
    player->UpdateMovePath(0.0f);
    EXPECT_TRUE(player->IsOnPath());
    EXPECT_FLOAT_EQ(player->m_pathT, 0.0f);
    EXPECT_LT(PathGap(player->m_worldVelocity, CVector3(0.5f, 0, 0)), 1e-6f) << "no velocity from a step of no time";
    EXPECT_TRUE(std::isfinite(player->m_worldVelocity.x));

    for (float seconds : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        player->m_lastPosition = CVector3(0, 0, 0);
        player->MoveOnPath(&path, nullptr, seconds);
        player->UpdateMovePath(2.0f);
        EXPECT_FALSE(player->IsOnPath()) << seconds;
        EXPECT_LT(PathGap(player->m_worldVelocity, CVector3(4.0f, 0, 0)), 1e-6f) << "to the end in one step: " << seconds;
    }
    // Off the path: nothing happens.
    player->m_worldVelocity = CVector3(0, 0, 0);
    player->UpdateMovePath(1.0f);
    EXPECT_LT(player->m_worldVelocity.Length(), 1e-6f);
    player->MoveOnPath(&path, nullptr, 5.0f);
    player->StopPath();
    EXPECT_FALSE(player->IsOnPath());
}

} // namespace
