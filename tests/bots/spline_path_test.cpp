// Bots' smoothed paths: the curve of a leg, its samples and clipping to the network, the steering
// target, and the path driven along an A* path through the search's hooks.

#include "tests/bots/bot_nav_fixture.h"

#include "source/BOT/splinepath.h"
#include "source/ai_core/aiareapathfinding.h"

#include <cmath>
#include <limits>
#include <string>

namespace spline_path_test {

namespace tb = tools::bots;
using bots_test::BotNavTest;

CSplinePath Leg(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3) {
    CSplinePath path;
    path.m_P0 = p0, path.m_P1 = p1, path.m_P2 = p2, path.m_P3 = p3;
    return path;
}

CVector3 Bezier(const CSplinePath& s, float t) {
    const float u = 1.0f - t;
    return s.m_P1 * (u * u * u) + s.m_C1 * (3 * t * u * u) + s.m_C2 * (3 * t * t * u) + s.m_P2 * (t * t * t);
}

void ExpectNear(const CVector3& a, const CVector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(SplinePath, ALegIsSampledOncePerUnitUpToTenWithTheControlPointsCapped) {
    struct Case {
        const char* what;
        CVector3 p0, p1, p2, p3;
        unsigned count;
        float scale;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"shorter than 1: walked straight", {-1, 0, 0}, {0, 0, 0}, {0.9f, 0, 0}, {2, 0, 0}, 0, 0.297f},
        {"3.5 units: 3 samples", {0, -1, 0}, {0, 0, 0}, {3.5f, 0, 0}, {3.5f, 2, 0}, 3, 1.155f},
        {"25 units: 10 samples, scale capped at 5", {0, -5, 0}, {0, 0, 0}, {25, 0, 0}, {30, 5, 0}, 10, 5.0f},
        {"a leg of no finite length", {0, 0, 0}, {0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSplinePath s = Leg(c.p0, c.p1, c.p2, c.p3);
        s.CalcSplinePoints(nullptr, nullptr);
        EXPECT_EQ(s.m_uCount, c.count);
        if (c.count == 0) continue;
        CVector3 d1 = c.p1 - c.p0, d2 = c.p2 - c.p1, d3 = c.p2 - c.p3;
        d1.Normalize(), d2.Normalize(), d3.Normalize();
        ExpectNear(s.m_C1, c.p1 + (d1 + d2) * c.scale);
        ExpectNear(s.m_C2, c.p2 + (d3 - d2) * c.scale);
        ExpectNear(s.m_vDirection, d2);
        for (unsigned i = 0; i < s.m_uCount; ++i)
            ExpectNear(s.m_vSamples[i], Bezier(s, static_cast<float>(i + 1) / static_cast<float>(c.count + 1)));
    }
}

TEST(SplinePath, AStraightPathGivesSamplesOnTheLine) {
    CSplinePath s = Leg({-5, 2, 0}, {0, 2, 0}, {6, 2, 0}, {12, 2, 0});
    s.CalcSplinePoints(nullptr, nullptr);
    ASSERT_EQ(s.m_uCount, 6u);
    for (unsigned i = 0; i < s.m_uCount; ++i) {
        EXPECT_FLOAT_EQ(s.m_vSamples[i].y, 2.0f) << i;
        EXPECT_GT(s.m_vSamples[i].x, 0.0f);
        EXPECT_LT(s.m_vSamples[i].x, 6.0f);
    }
}

TEST(SplinePath, TheTargetMovesOnOneSamplePerCallThenIsTheLegsEnd) {
    CSplinePath s = Leg({-5, 0, 0}, {0, 0, 0}, {4, 0, 0}, {8, 0, 0});
    s.CalcSplinePoints(nullptr, nullptr);
    ASSERT_EQ(s.m_uCount, 4u);
    // Standing past every sample, the bot still gets them one per call.
    const CVector3 past(3.95f, 0, 0);
    CVector3 target;
    for (unsigned i = 1; i < s.m_uCount; ++i) {
        s.GetTargetPos(past, target);
        EXPECT_EQ(s.m_uIndex, i);
        EXPECT_EQ(target, s.m_vSamples[i]);
    }
    s.GetTargetPos(past, target);
    EXPECT_EQ(s.m_uIndex, s.m_uCount);
    EXPECT_EQ(target, s.m_P2) << "past the last sample: the end of the leg";
    // Then nothing changes it; nor does a leg without samples.
    target = CVector3(7, 7, 7);
    s.GetTargetPos(past, target);
    EXPECT_EQ(target, CVector3(7, 7, 7));
    // A sample still ahead by 0.1 or more is kept.
    s.m_uIndex = 0;
    s.GetTargetPos(s.m_vSamples[0] - CVector3(0.1f, 0, 0), target);
    EXPECT_EQ(s.m_uIndex, 0u);
    EXPECT_EQ(target, s.m_vSamples[0]);
}

TEST_F(BotNavTest, ACurveThroughThePillarIsWalkedStraight) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    // South of the pillar, from west to east, between points below: the straight leg stays on the
    // network, but the curve swings north through the pillar (its control points do not: the line
    // between them passes above it).
    CSplinePath s = Leg({3, 3, 0}, {3, 7, 0}, {17, 7, 0}, {17, 3, 0});
    CAreaPathNode* a = Area(AreaAt(3, 7));
    CAreaPathNode* b = Area(AreaAt(17, 7));
    s.CalcSplinePoints(nullptr, nullptr);
    ASSERT_EQ(s.m_uCount, 10u) << "unchecked";
    s.CalcSplinePoints(a, b);
    ExpectNear(s.m_C1, CVector3(3 + 4.62f, 7 + 4.62f, 0)); // 14 x 0.33 out
    ExpectNear(s.m_C2, CVector3(17 - 4.62f, 7 + 4.62f, 0));
    EXPECT_EQ(s.m_uCount, 0u);
    // A shorter leg bending the other way, south into the open floor, keeps its samples.
    s = Leg({3, 11, 0}, {3, 7, 0}, {12, 7, 0}, {12, 11, 0});
    s.CalcSplinePoints(a, Area(AreaAt(12, 7)));
    EXPECT_EQ(s.m_uCount, 9u);
    for (unsigned i = 0; i < s.m_uCount; ++i) EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(s.m_vSamples[i])) << i;
}

TEST_F(BotNavTest, ControlPointsAreClippedAtTheBorderTheyWouldCross) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    // Along the south wall, turning in from the north at both ends: both control points would lie
    // beyond the wall at y = 0.5.
    CSplinePath s = Leg({2, 5, 0}, {2, 2, 0}, {17, 2, 0}, {17, 5, 0});
    s.CalcSplinePoints(Area(AreaAt(2, 2)), Area(AreaAt(17, 2)));
    ExpectNear(s.m_C1, CVector3(3.5f, 0.5f, 0), 1e-3f);
    ExpectNear(s.m_C2, CVector3(15.5f, 0.5f, 0), 1e-3f);
    for (unsigned i = 0; i < s.m_uCount; ++i) EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(s.m_vSamples[i])) << i;
}

// What the multiplayer walk does: the path set up over an A* path through the search's hook, then
// moved on node by node with the area the bot is in.
TEST_F(BotNavTest, TheWalkDrivesThePathAlongAnAStarPathThroughTheHooks) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    const SAStarSplineHooks& hooks = AStarGetSplineHooks();
    ASSERT_NE(hooks.setup, nullptr);
    ASSERT_NE(hooks.addPoint, nullptr);

    g_bInMultiplayerMode = 1;
    CAIAreaPathFinding walker;
    CVector3 start(2, 2, 0), goal(18, 18, 0);
    walker.m_vDestination = goal;
    CAreaSearchNode* first = walker.GetSearchNode(Area(AreaAt(2, 2)), Area(AreaAt(18, 18)), start, goal);
    ASSERT_NE(first, nullptr);
    CSplinePath path;
    Reports().clear();
    EXPECT_EQ(hooks.setup(&path, start, goal, first), first->GetNext());
    EXPECT_EQ(path.m_P1, start);
    EXPECT_EQ(path.m_P2, first->m_vPosition);
    EXPECT_EQ(path.m_uCount, 0u) << "straight until the first node is passed";
    CAreaPathNode* at = first->m_pArea;
    int sampled = 0;
    for (CAreaSearchNode* node = first->GetNext(); node; node = node->GetNext()) {
        hooks.addPoint(&path, node, at);
        EXPECT_EQ(path.m_P2, node->m_vPosition);
        EXPECT_EQ(path.m_P3, node->GetNext() ? node->GetNext()->m_vPosition : goal);
        EXPECT_EQ(path.m_uIndex, 0u);
        for (unsigned i = 0; i < path.m_uCount; ++i) EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(path.m_vSamples[i]));
        sampled += path.m_uCount > 0;
        at = node->m_pArea;
    }
    EXPECT_GT(sampled, 0);
    walker.CleanupAStarPathWalk();
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);
}

TEST(SplinePath, CoincidingLegEndsAndAPathWithoutNodesAreWalkedStraight) {
    CSplinePath path;
    CVector3 start(1, 1, 0), goal(5, 1, 0);
    EXPECT_EQ(path.SplineSetup(start, goal, nullptr), nullptr);
    EXPECT_EQ(path.m_P2, goal);
    EXPECT_EQ(path.m_P3, goal);
    // The window moves on to the goal twice: the leg from the goal to itself is a duplicate.
    path.AddSplinePoint(nullptr, nullptr);
    EXPECT_EQ(path.m_P1, goal);
    EXPECT_EQ(path.m_P2, goal);
    EXPECT_EQ(path.m_uCount, 0u);
}

} // namespace spline_path_test
