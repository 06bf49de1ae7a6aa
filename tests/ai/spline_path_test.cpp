// Spline paths: generation against an independent natural-spline solve, the straight fallback, the
// level's paths both ways from the property data, the closest-parameter search, the crossing test,
// and spline walks in closed loop with a kinematic walker (directly and over the A* network).
#include "source/ai_core/aisplinepath.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/kinematic_walker.h"
#include "tools/ai/spline_paths.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <memory>
#include <vector>

namespace spline_path_test {

namespace tai = tools::ai;
using shooter_test::FakeAIObject;
using shooter_test::KinematicWalker;
using State = CAISplinePathTraversal::EState;

void ExpectNear(const CVector3& a, const CVector3& b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The tangents of the natural cubic spline through p by a dense solve of the whole system
// (2 T0 + T1 = 3 (p1 - p0); T(i-1) + 4 Ti + T(i+1) = 3 (p(i+1) - p(i-1)); T(n-2) + 2 T(n-1) =
// 3 (p(n-1) - p(n-2))), in double, one coordinate at a time.
std::vector<std::array<double, 3>> NaturalTangents(const std::vector<CVector3>& p) {
    const size_t n = p.size();
    std::vector<std::array<double, 3>> tangents(n);
    for (int axis = 0; axis < 3; ++axis) {
        auto at = [&](size_t i) { return static_cast<double>(axis == 0 ? p[i].x : axis == 1 ? p[i].y : p[i].z); };
        std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
        for (size_t i = 0; i < n; ++i) {
            if (i == 0) {
                m[0][0] = 2, m[0][1] = 1, m[0][n] = 3 * (at(1) - at(0));
            } else if (i == n - 1) {
                m[i][i - 1] = 1, m[i][i] = 2, m[i][n] = 3 * (at(i) - at(i - 1));
            } else {
                m[i][i - 1] = 1, m[i][i] = 4, m[i][i + 1] = 1, m[i][n] = 3 * (at(i + 1) - at(i - 1));
            }
        }
        for (size_t c = 0; c < n; ++c)
            for (size_t r = c + 1; r < n; ++r) {
                const double f = m[r][c] / m[c][c];
                for (size_t k = c; k <= n; ++k)
                    m[r][k] -= f * m[c][k];
            }
        for (size_t r = n; r-- > 0;) {
            double v = m[r][n];
            for (size_t k = r + 1; k < n; ++k)
                v -= m[r][k] * tangents[k][axis];
            tangents[r][axis] = v / m[r][r];
        }
    }
    return tangents;
}

CVector3 Vec(const std::array<double, 3>& v) {
    return CVector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// Checks every segment of the path through `points` against the dense solve; answers how many
// became straight lines (squared-speed integral below 1, computed here numerically).
int CheckAgainstNaturalSpline(const std::vector<CVector3>& points) {
    const CAISplinePath path = tai::spline_path(3, points);
    const size_t n = points.size();
    EXPECT_EQ(path.GetNumSegments(), static_cast<int>(n));
    if (path.GetNumSegments() != static_cast<int>(n)) return -1;
    const auto tangents = NaturalTangents(points);
    const CAISplinePathSegment* segments = path.GetSegments();
    int straight = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const std::string what = "segment " + std::to_string(i);
        const CVector3 p0 = points[i], p1 = points[i + 1];
        const CVector3 t0 = Vec(tangents[i]), t1 = Vec(tangents[i + 1]);
        const CVector3 c = (p1 - p0) * 3.0f - t0 * 2.0f - t1, d = (p0 - p1) * 2.0f + t0 + t1;
        // The squared speed integrated numerically (Simpson, 200 intervals).
        double integral = 0.0;
        for (int k = 0; k <= 200; ++k) {
            const double t = k / 200.0;
            const CVector3 v = d * static_cast<float>(3 * t * t) + c * static_cast<float>(2 * t) + t0;
            integral += (k == 0 || k == 200 ? 1 : (k % 2 ? 4 : 2)) * static_cast<double>(v.LengthSquared());
        }
        integral /= 600.0;
        const CAISplinePathSegment& s = segments[i];
        EXPECT_EQ(s.m_pNext, &segments[i + 1]) << what;
        ExpectNear(s.m_d, p0, 1e-5f, what);
        if (integral >= 1.0) {
            ExpectNear(s.m_a, d, 2e-4f, what);
            ExpectNear(s.m_b, c, 2e-4f, what);
            ExpectNear(s.m_c, t0, 2e-4f, what);
            EXPECT_NEAR(s.m_step, 0.25 / std::sqrt(integral), 1e-4) << what;
        } else {
            ++straight;
            ExpectNear(s.m_a, CVector3(0, 0, 0), 0.0f, what);
            ExpectNear(s.m_b, CVector3(0, 0, 0), 0.0f, what);
            ExpectNear(s.m_c, p1 - p0, 1e-6f, what);
            EXPECT_EQ(s.m_step, 0.25f) << what;
        }
        CVector3 end;
        s.Expand(1.0f, end);
        ExpectNear(end, p1, 1e-4f, what + " ends at the next point");
    }
    const CAISplinePathSegment& last = segments[n - 1];
    EXPECT_EQ(last.m_pNext, nullptr);
    EXPECT_EQ(last.m_step, 0.25f);
    ExpectNear(last.m_a, CVector3(0, 0, 0), 0.0f, "the final segment is straight");
    ExpectNear(last.m_c, Vec(tangents[n - 1]), 2e-4f, "along the last tangent");
    ExpectNear(last.m_d, points[n - 1], 0.0f, "from the last point");
    CVector3 lastPoint;
    path.GetLastPoint(&lastPoint);
    ExpectNear(lastPoint, points[n - 1], 0.0f, "GetLastPoint");
    return straight;
}

TEST(SplineGeneration, CurvesMatchANaturalSplineAndShortPiecesGoStraight) {
    EXPECT_EQ(CheckAgainstNaturalSpline({CVector3(0, 0, 0), CVector3(6, 1, 0), CVector3(8, 7, 1), CVector3(2, 12, 0),
                                         CVector3(-3, 12, -1)}),
              0);
    EXPECT_EQ(CheckAgainstNaturalSpline({CVector3(0, 0, 0), CVector3(0.3f, 0, 0), CVector3(0.3f, 0.3f, 0.1f)}), 2)
        << "pieces too short for a curve";

    const CAISplinePath path = tai::spline_path(3, {CVector3(0, 0, 0), CVector3(6, 1, 0), CVector3(8, 7, 1)});
    const CAISplinePathSegment* segments = path.GetSegments();
    // Derivatives against differences of the curve.
    const CAISplinePathSegment& s = segments[1];
    CVector3 a, b, d1, d2, d1a, d1b;
    s.Expand(0.4f - 1e-3f, a);
    s.Expand(0.4f + 1e-3f, b);
    s.ExpandDerivative(0.4f, d1);
    ExpectNear(d1, (b - a) * 500.0f, 2e-2f, "tangent");
    s.ExpandDerivative(0.4f - 1e-3f, d1a);
    s.ExpandDerivative(0.4f + 1e-3f, d1b);
    s.ExpandSecondDerivative(0.4f, d2);
    ExpectNear(d2, (d1b - d1a) * 500.0f, 2e-2f, "second derivative");

    // Fewer than 2 or more than 1024 points make no segments.
    EXPECT_EQ(tai::spline_path(1, {CVector3(1, 1, 1)}).GetNumSegments(), 0);
    EXPECT_EQ(tai::spline_path(1, std::vector<CVector3>(1025, CVector3(1, 2, 3))).GetNumSegments(), 0);
    EXPECT_EQ(tai::spline_path(1, std::vector<CVector3>(1024, CVector3(1, 2, 3))).GetNumSegments(), 1024);
}

TEST(SplineGeneration, ClosestParameterConvergesOrScans) {
    const CAISplinePath curve = tai::spline_path(1, {CVector3(0, 0, 0), CVector3(8, 4, 0), CVector3(12, 12, 0)});
    const CAISplinePathSegment& s = curve.GetSegments()[0];
    // Newton: the answer is the sampled minimum (to a fraction of the step).
    for (const CVector3& p : {CVector3(3, 0, 0), CVector3(6, 4, 0), CVector3(7, 1, 5)}) {
        float best = 0.0f, bestDistance = FLT_MAX;
        for (int k = 0; k <= 10000; ++k) {
            CVector3 at;
            s.Expand(k / 10000.0f, at);
            if (at.DistanceSquared(p) < bestDistance) bestDistance = at.DistanceSquared(p), best = k / 10000.0f;
        }
        EXPECT_NEAR(s.GetClosestParameter(0.0f, p), best, s.m_step * 0.25f) << p.x << "," << p.y;
    }
    // A straight segment of length 4 (step 1/16): points before t0 or past the end fall through to
    // the scan, which keeps t0 or stops at the last step below 1 + step (here 1).
    const CAISplinePath line = tai::spline_path(2, {CVector3(0, 0, 0), CVector3(4, 0, 0)});
    const CAISplinePathSegment& l = line.GetSegments()[0];
    ASSERT_FLOAT_EQ(l.m_step, 0.0625f);
    const struct {
        float t0;
        CVector3 p;
        float expected;
    } cases[] = {
        {0.2f, CVector3(2, 1, 0), 0.5f},     // converged
        {0.0f, CVector3(-1, 0, 0), 0.0f},    // behind the start: t0 seeds the scan
        {0.5f, CVector3(10, 0, 0), 1.0f},    // past the end
        {0.75f, CVector3(1, 0, 0), 0.75f},   // behind t0
        {0.9f, CVector3(3.9f, 3, 0), 0.975f}, // converged close to the end
    };
    for (const auto& c : cases)
        EXPECT_NEAR(l.GetClosestParameter(c.t0, c.p), c.expected, 1e-5f) << c.t0 << " " << c.p.x;
}

TEST(SplineGeneration, CrossingCountsNearOrMovingAwayWithinFour) {
    CAISplinePathBreakdownPoint point;
    point = CVector3(0, 0, 0);
    float best = FLT_MAX;
    const struct {
        CVector3 pos;
        bool crossed;
        float bestAfter;
    } steps[] = {
        {CVector3(0.3f, 0.3f, 50), true, FLT_MAX}, // on the ground within 0.5: height does not count
        {CVector3(3, 0, 0), false, 9.0f},
        {CVector3(2.5f, 0, 0), false, 6.25f},
        {CVector3(3, 0, 0), true, 6.25f},     // moved away again within 4
        {CVector3(5, 0, 0), false, 25.0f},    // farther than 4: not a crossing, the best grows
        {CVector3(4, 0, 0), false, 16.0f},
        {CVector3(0.5f, 0, 0), true, 16.0f},  // 0.25 exactly
    };
    for (const auto& s : steps) {
        EXPECT_EQ(point.WasCrossedDistance(s.pos, &best), s.crossed) << s.pos.x;
        EXPECT_EQ(best, s.bestAfter) << s.pos.x;
    }
}

TEST(SplineTraversal, AWalkerBeyondTheEndFinishesByMovingAwayAndSeventhStateRepeats) {
    const CAISplinePath path = tai::spline_path(1, {CVector3(0, 0, 0), CVector3(10, 0, 0)});
    CAISplinePathTraversal traversal;
    traversal.PrepareForTraversalForward(const_cast<CAISplinePath*>(&path), true, nullptr);
    EXPECT_EQ(traversal.GetState(), State::STATE_TO_START) << "no A* module: straight to the start";
    ExpectNear(traversal.GetNextPoint(), CVector3(0, 0, 0), 0.0f, "the first point");
    traversal.SetState(State::STATE_TO_END);
    CVector3 out;
    for (float x : {13.0f, 12.5f})
        traversal.GetNextPointForward(CVector3(x, 0, 0), CVector3(1, 0, 0), out);
    EXPECT_EQ(traversal.GetState(), State::STATE_TO_END);
    ExpectNear(out, CVector3(10, 0, 0), 0.0f, "heading for the final point");
    traversal.GetNextPointForward(CVector3(13, 0, 0), CVector3(1, 0, 0), out);
    EXPECT_EQ(traversal.GetState(), State::STATE_END);
    traversal.GetNextPointForward(CVector3(13, 0, 0), CVector3(0, 1, 0), out);
    ExpectNear(out, CVector3(13, 1, 0), 0.0f, "finished: one unit ahead");
}

// Spline walks of an AI object whose walker steps toward the walk's objective.
class SplineWalk : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        ASSERT_TRUE(m_host->load_simple_recorder("Patrol", {52, 53, 163}));
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        m_script = m_host->start("Patrol");
        ASSERT_NE(m_script, nullptr);
        m_ai = std::make_unique<FakeAIObject>(m_script);
    }
    void TearDown() override {
        m_ai->GetSplinePathModule()->StopSplinePathWalk();
        m_ai->GetAreaPathFinding()->StopAStarPathWalk();
        m_ai.reset();
        NetworkTest::TearDown();
    }
    // A property file with the poly paths (and a network when given).
    bool LoadPaths(const std::vector<tools::property::PolyPath>& paths, const tai::AreaNetwork* network = nullptr) {
        tools::property::PropertyFile file;
        file.polyPaths = paths;
        if (network) {
            file.version = 13;
            file.areaNetwork = *network;
        }
        return LoadBytes(tools::property::write_property_file(file).bytes);
    }
    int Count(uint16_t event) const {
        return static_cast<int>(std::count_if(m_host->deliveries.begin(), m_host->deliveries.end(),
                                              [&](const auto& d) { return d.object == m_script && d.event == event; }));
    }
    CAISplinePathModule& Module() { return *m_ai->GetSplinePathModule(); }
    s32 State() { return Module().GetTraversal().GetState(); }
    // Ticks until finished, recording each new state.
    std::vector<s32> WalkToTheEnd(KinematicWalker& walker, int limit) {
        std::vector<s32> states = {State()};
        walker.RunUntil(
            [&] {
                if (State() != states.back()) states.push_back(State());
                return State() == State::STATE_END;
            },
            limit);
        return states;
    }

    BSObject* m_script = nullptr;
    std::unique_ptr<FakeAIObject> m_ai;
};

TEST_F(SplineWalk, LevelPathsGoBothWaysAndUnusablePolyPathsAreSkipped) {
    const tools::property::PolyPath paths[] = {
        {5, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}},
        {6, {{1, 1, 1}}},                                  // too few points
        {7, std::vector<std::array<float, 3>>(1025, {1, 2, 3})}, // too many
    };
    ASSERT_TRUE(LoadPaths({paths[0], paths[1], paths[2]})) << Reports();
    EXPECT_NE(Reports().find("AI: 2 spline paths from 3 poly paths"), std::string::npos) << Reports();
    CAISplinePath* forward = g_aigAIFilterGlobalObject.GetSplinePath(5, false);
    CAISplinePath* reversed = g_aigAIFilterGlobalObject.GetSplinePath(5, true);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->m_id, 0x1000005u);
    EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePath(0x1000005u, false), reversed);
    ExpectNear(reversed->GetSegments()[0].m_d, CVector3(10, 10, 0), 0.0f, "the reversed path starts at the end");
    CVector3 last;
    reversed->GetLastPoint(&last);
    ExpectNear(last, CVector3(0, 0, 0), 0.0f, "and ends at the start");
    for (unsigned id : {6u, 7u, 8u}) {
        EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePath(id, false), nullptr) << id;
        EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePath(id, true), nullptr) << id;
    }
    // A reload keeps the paths; freeing the property data drops them.
    ASSERT_TRUE(LoadPropertyBPD(nullptr, true));
    EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePath(5, false), forward);
    FreePropertyMemory();
    EXPECT_EQ(g_aigAIFilterGlobalObject.GetSplinePath(5, false), nullptr);
}

TEST_F(SplineWalk, AWalkGoesToTheStartAlongThePathAndFinishes) {
    ASSERT_TRUE(LoadPaths({{1, {{0, 0, 0}, {6, 0, 0}, {12, 3, 0}, {12, 9, 0}, {6, 12, 0}}}}));
    KinematicWalker walker(*m_ai, CVector3(-3, -2, 0), 0.15f);
    Module().StartSplinePathWalkForward(g_aigAIFilterGlobalObject.GetSplinePath(1, false));
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_SPLINE);
    const std::vector<s32> states = WalkToTheEnd(walker, 3000);
    EXPECT_EQ(states, (std::vector<s32>{1, 3, 5, 7}));
    EXPECT_EQ(Count(52), 1);
    EXPECT_EQ(Count(163), 3) << "one for each segment after the first";
    EXPECT_EQ(Count(53), 1);
    EXPECT_LT(walker.Position().DistanceXY(CVector3(6, 12, 0)), 4.0f);
    // Finished: every step repeats 53 while walking on ahead.
    walker.Tick();
    walker.Tick();
    EXPECT_EQ(Count(53), 3);
    // Continuing a finished walk does nothing; stopping and continuing leaves it stopped.
    Module().StopSplinePathWalk();
    Module().ContinueSplinePathWalk();
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_NONE);
    // A loop starts it over.
    m_host->deliveries.clear();
    Module().LoopSplinePathWalk();
    EXPECT_EQ(State(), State::STATE_TO_START);
    EXPECT_EQ(WalkToTheEnd(walker, 3000), (std::vector<s32>{1, 3, 5, 7}));
    EXPECT_EQ(Count(52), 1);
}

TEST_F(SplineWalk, OverTheAStarNetworkTheStartIsReachedFirst) {
    const tai::AreaNetwork network = tai::build_area_network(tai::grid_areas(8, 8, 2.0f, 0, 0, 0));
    ASSERT_TRUE(LoadPaths({{2, {{3, 3, 0}, {9, 3, 0}, {13, 9, 0}}}}, &network)) << Reports();
    KinematicWalker walker(*m_ai, CVector3(15, 15, 0), 0.15f);
    Module().StartSplinePathWalkForward(g_aigAIFilterGlobalObject.GetSplinePath(2, false));
    EXPECT_EQ(State(), State::STATE_TO_START_ASTAR);
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_SPLINE);
    EXPECT_EQ(WalkToTheEnd(walker, 3000), (std::vector<s32>{2, 4, 6, 7}));
    EXPECT_EQ(Count(52), 1);
    EXPECT_EQ(Count(163), 1);

    // Interrupted on its way to the start and continued far from it: the A* approach is set up
    // again; near the start it goes on along the path.
    Module().StartSplinePathWalkForward(g_aigAIFilterGlobalObject.GetSplinePath(2, false));
    Module().StopSplinePathWalk();
    walker.Place(CVector3(14, 14, 0));
    Module().ContinueSplinePathWalk();
    EXPECT_EQ(State(), State::STATE_TO_START_ASTAR);
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_SPLINE);
    walker.Place(CVector3(3.5f, 3.5f, 0));
    Module().ContinueSplinePathWalk();
    EXPECT_EQ(State(), State::STATE_FOLLOWING_ASTAR);
}

} // namespace spline_path_test
