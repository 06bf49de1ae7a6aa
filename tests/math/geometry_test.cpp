// Planes and segments: transforms, intersections, projections and segment distances.

#include "lib/system/vmath.h"
#include "tests/math/math_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <random>

using namespace math_test;

TEST(Plane, TransformCarriesItsPoints) {
    CVector3 n(1, 2, 2);
    n.Normalize();
    const CPlane plane(n, 3.0f);
    // Points of the plane: its foot and two points along directions inside it.
    const CVector3 foot = n * 3.0f;
    const CVector3 points[] = {foot, foot + CVector3(2, -1, 0), foot + CVector3(0, 1, -1) * 4.0f};

    CMatrix rot, trans, both;
    rot.BuildRot(CVector3(0, 0, 1), 1.2f);
    trans.BuildTrans(CVector3(5, -3, 10));
    both.Multiply(rot, trans);
    for (const CMatrix& m : {rot, trans, both}) {
        CPlane moved = plane;
        moved.Transform(m);
        EXPECT_NEAR(moved.normal.Length(), 1.0f, 1e-5f);
        for (const CVector3& p : points)
            EXPECT_NEAR(moved.normal.Dot(m.TransformPoint(p)), moved.d, 1e-4f);
    }
}

TEST(Plane, GetIntersection) {
    const CPlane z1(CVector3(0, 0, 1), 1.0f);
    const CPlane z0(CVector3(0, 0, 1), 0.0f);
    struct Case {
        const CPlane* plane;
        CVector3 start, end;
        bool hit;
        float t;
        CVector3 point;
    } cases[] = {
        {&z1, CVector3(0, 0, 0), CVector3(0, 0, 2), true, 0.5f, CVector3(0, 0, 1)},
        {&z1, CVector3(0, 0, 0), CVector3(0, 0, 0.5f), false, 2.0f, CVector3()},
        {&z1, CVector3(0, 0, 2), CVector3(0, 0, 4), false, -0.5f, CVector3()},
        // Lying in a plane through the origin: t = 1 and the end point.
        {&z0, CVector3(1, 1, 0), CVector3(3, 1, 0), true, 1.0f, CVector3(3, 1, 0)},
        // Parallel to the plane, away from the origin: t = -1.
        {&z1, CVector3(0, 0, 3), CVector3(1, 0, 3), false, -1.0f, CVector3()},
    };
    for (const Case& c : cases) {
        const CLine3 line(c.start, c.end);
        float t = 99.0f;
        CVector3 point(-7, -7, -7);
        EXPECT_EQ(c.plane->GetIntersection(line, t, &point), c.hit);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_TRUE(Near(point, c.hit ? c.point : CVector3(-7, -7, -7)));
        EXPECT_EQ(c.plane->GetIntersection(line, t, nullptr), c.hit);
    }
}

TEST(Line2, Intersect) {
    const CLine2 a(CVector2(0, 0), CVector2(2, 0));
    struct Case {
        CLine2 other;
        float tolerance;
        bool hit;
    } cases[] = {
        {CLine2(CVector2(1, -1), CVector2(1, 1)), 0.0f, true}, // crossing
        {CLine2(CVector2(0, 1), CVector2(2, 1)), 0.0f, false}, // parallel
        {CLine2(CVector2(1, 0), CVector2(3, 0)), 0.0f, false}, // collinear, overlapping
        {CLine2(CVector2(2, -1), CVector2(2, 1)), 0.0f, true}, // touching this one's end
        {CLine2(CVector2(2, -1), CVector2(2, 1)), 0.01f, false},
        {CLine2(CVector2(1, 0), CVector2(1, 1)), 0.0f, true},           // touching the other's start
        {CLine2(CVector2(2.01f, -1), CVector2(2.01f, 1)), 0.0f, false}, // just beyond the end
        {CLine2(CVector2(2.01f, -1), CVector2(2.01f, 1)), -0.01f, true},
    };
    for (const Case& c : cases) {
        CVector2 point(-5, -5);
        EXPECT_EQ(a.Intersect(c.other, c.tolerance, &point), c.hit) << c.other.startX << " " << c.tolerance;
        if (c.hit) {
            EXPECT_NEAR(point.y, 0.0f, 1e-6f);
            EXPECT_NEAR(point.x, c.other.startX, 1e-6f);
        }
    }
}

TEST(Line2, ClosestPoint) {
    const CLine2 line(CVector2(0, 0), CVector2(4, 0));
    struct Case {
        CVector2 p, closest;
        float distanceSquared;
    } cases[] = {
        {CVector2(-3, 4), CVector2(0, 0), 25.0f},
        {CVector2(7, -4), CVector2(4, 0), 25.0f},
        {CVector2(1, 2), CVector2(1, 0), 4.0f},
    };
    for (const Case& c : cases) {
        CVector2 closest;
        EXPECT_FLOAT_EQ(line.GetClosestPointSquared(c.p, &closest), c.distanceSquared);
        EXPECT_EQ(closest, c.closest);
    }
    const CLine2 dot(CVector2(1, 1), CVector2(1, 1));
    EXPECT_TRUE(dot.IsDegenerate());
    EXPECT_FALSE(line.IsDegenerate());
    EXPECT_FLOAT_EQ(dot.GetClosestPointSquared(CVector2(4, 5), nullptr), 25.0f);
}

TEST(Line3, DegenerateAndProjection) {
    struct Case {
        float length;
        bool degenerate;
    } cases[] = {{0.0f, true}, {0.9e-6f, true}, {2e-6f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        const CLine3 line(CVector3(1, 2, 3), CVector3(1 + c.length, 2, 3));
        EXPECT_EQ(line.IsDegenerate(), c.degenerate) << c.length;
    }

    const CLine3 dot(CVector3(1, 2, 3), CVector3(1, 2, 3));
    CVector3 point;
    float t;
    dot.GetProjection(CVector3(5, 5, 5), point, t);
    EXPECT_TRUE(Near(point, CVector3(1, 2, 3), 0.0f));
    EXPECT_EQ(t, 0.5f);

    CLine3 line(CVector3(0, 0, 0), CVector3(2, 0, 0));
    line.GetProjection(CVector3(5, 3, 0), point, t); // not clamped
    EXPECT_FLOAT_EQ(t, 2.5f);
    EXPECT_TRUE(Near(point, CVector3(5, 0, 0)));
    EXPECT_FLOAT_EQ(line.GetLength(), 2.0f);
    line.Set(CVector3(0, 0, 0), CVector3(0, 3, 0)); // Set clears the caches
    EXPECT_FLOAT_EQ(line.GetLength(), 3.0f);
    EXPECT_FLOAT_EQ(line.GetLengthSquared(), 9.0f);
}

namespace {

// Reference: the squared distance minimised by nested golden searches in double precision (the
// squared distance is convex in s once t is chosen optimally, and the optimal t for a given s is
// the clamped projection).
double ReferenceSegmentDistance(const CLine3& a, const CLine3& b) {
    auto point = [](const CLine3& l, double u, double out[3]) {
        out[0] = l.start.x + u * l.delta.x;
        out[1] = l.start.y + u * l.delta.y;
        out[2] = l.start.z + u * l.delta.z;
    };
    auto best_for_s = [&](double s) {
        double p[3];
        point(a, s, p);
        const double d[3] = {b.delta.x, b.delta.y, b.delta.z};
        const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        double t = 0;
        if (len2 > 0)
            t = std::clamp(
                ((p[0] - b.start.x) * d[0] + (p[1] - b.start.y) * d[1] + (p[2] - b.start.z) * d[2]) / len2,
                0.0, 1.0);
        double q[3];
        point(b, t, q);
        return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
    };
    double lo = 0, hi = 1;
    for (int i = 0; i < 200; ++i) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (best_for_s(m1) < best_for_s(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::min({best_for_s(lo), best_for_s(0), best_for_s(1)});
}

float PointDistanceSquared(const CLine3& a, float s, const CLine3& b, float t) {
    const CVector3 p = a.start + a.delta * s, q = b.start + b.delta * t;
    return p.DistanceSquared(q);
}

} // namespace

TEST(Line3, SegmentDistanceCases) {
    CVector3 dir(5.3f, -3.7f, 2.9f);
    const CVector3 far0(0.1f, 0.2f, 0.3f), far1 = far0 + dir * 3.0f;
    const CVector3 offset(0.0f, 2.9f, 3.7f); // perpendicular to dir
    struct Case {
        CLine3 a, b;
        float s, t, d2; // s or t below 0: not checked (several pairs are closest)
    } cases[] = {
        // Skew perpendicular segments.
        {CLine3(CVector3(0, 0, 0), CVector3(1, 0, 0)), CLine3(CVector3(0.5f, -1, 1), CVector3(0.5f, 1, 1)),
         0.5f, 0.5f, 1.0f},
        // A point against a segment, either way round.
        {CLine3(CVector3(0.5f, 1, 0), CVector3(0.5f, 1, 0)), CLine3(CVector3(0, 0, 0), CVector3(1, 0, 0)), -1,
         0.5f, 1.0f},
        {CLine3(CVector3(0, 0, 0), CVector3(1, 0, 0)), CLine3(CVector3(0.5f, 1, 0), CVector3(0.5f, 1, 0)),
         0.5f, -1, 1.0f},
        // Parallel: overlapping long segments off the axes, and opposite directions apart.
        {CLine3(far0, far1), CLine3(far0 + offset + dir, far1 + offset + dir), -1, -1,
         offset.LengthSquared()},
        {CLine3(CVector3(0, 0, 0), CVector3(1, 0, 0)), CLine3(CVector3(3, 1, 0), CVector3(2, 1, 0)), 1.0f,
         1.0f, 2.0f},
        // Crossing.
        {CLine3(CVector3(-1, 0, 0), CVector3(1, 0, 0)), CLine3(CVector3(0, -1, 0), CVector3(0, 3, 0)), 0.5f,
         0.25f, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        float s, t, d2;
        c.a.GetSquaredDistanceBetweenSegments(c.b, s, t, &d2);
        EXPECT_NEAR(d2, c.d2, 1e-4f * (1 + c.d2)) << "case " << i;
        if (c.s >= 0) {
            EXPECT_NEAR(s, c.s, 1e-5f) << "case " << i;
        }
        if (c.t >= 0) {
            EXPECT_NEAR(t, c.t, 1e-5f) << "case " << i;
        }
        EXPECT_NEAR(PointDistanceSquared(c.a, s, c.b, t), c.d2, 1e-4f * (1 + c.d2)) << "case " << i;
    }
    float s, t;
    cases[0].a.GetSquaredDistanceBetweenSegments(cases[0].b, s, t, nullptr);
    EXPECT_FLOAT_EQ(s, 0.5f);
}

TEST(Line3, SegmentDistanceMatchesReference) {
    // Random segments cover the inside, the four sides and the four corners of the parameter square;
    // every fourth pair is made parallel (same or opposite direction) and a few are degenerate. Long
    // parallel pairs and degenerate first segments are where the plain rules went wrong.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> coord(-4.0f, 4.0f);
    auto random_vector = [&] { return CVector3(coord(rng), coord(rng), coord(rng)); };
    for (int i = 0; i < 4000; ++i) {
        const CVector3 a0 = random_vector();
        CVector3 a1 = random_vector();
        const CVector3 b0 = random_vector();
        CVector3 b1 = random_vector();
        if (i % 4 == 1) b1 = b0 + (a1 - a0) * (i % 8 == 1 ? 0.7f : -1.3f);
        if (i % 97 == 0) a1 = a0;
        if (i % 89 == 0) b1 = b0;
        const CLine3 a(a0, a1), b(b0, b1);
        float s, t, d2;
        a.GetSquaredDistanceBetweenSegments(b, s, t, &d2);
        ASSERT_GE(s, 0.0f);
        ASSERT_LE(s, 1.0f);
        ASSERT_GE(t, 0.0f);
        ASSERT_LE(t, 1.0f);
        // Compared as distances: single precision leaves a few thousandths on segments this long
        // (cancellation when they nearly meet, the parallel rules when they are nearly parallel).
        const double expected = std::sqrt(ReferenceSegmentDistance(a, b));
        ASSERT_NEAR(std::sqrt(d2), expected, 5e-3) << "pair " << i;
        ASSERT_NEAR(std::sqrt(PointDistanceSquared(a, s, b, t)), expected, 5e-3) << "pair " << i;
    }
}
