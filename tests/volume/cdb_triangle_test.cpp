// Collision database triangles: nearest points and distances against dense sampling, the segment
// test's hit rules and surfaces, the sphere, box and capsule tests with their contacts, and the
// leaf box's yes-or-no tests.

#include "source/gfx/surfacetype.h"
#include "source/volume/animated_volume.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_object.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/cdb_volbox.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"
#include "tests/volume/volume_fixture.h"
#include "tools/cdb/cdb_writer.h"

#include <cmath>
#include <functional>
#include <random>

using namespace volume_test;

namespace {

// Checks CCDBTriangle and CCDBVolBox against hand-worked cases and against brute-force sampling of
// seeded random shapes. The fixtures share a small triangle, a zeroed CDBTri record that supplies
// surface and flags, and one CCollision context into which tests write fraction, recorded state
// and contacts. Because that context carries over between calls, a test that reads contacts again
// clears it first. Triangle tests record their answer and contacts when asked to find them, while
// the leaf box tests answer through the return value. Random boxes go through both classes, which
// must agree.
class CdbTriangle : public VolumeTest {
protected:
    // The surface table points into a vector local to one test, so the pointer is reset here
    // before another test can read it. Contacts go back to the pool before the base fixture's
    // teardown runs.
    void TearDown() override {
        CSurfaceType::InitClass(nullptr, nullptr);
        context.ClearContacts();
        VolumeTest::TearDown();
    }
    // The right triangle (0,0,0), (2,0,0), (0,2,0), facing +z.
    const CCDBTriangle tri{CVector3(0, 0, 0), CVector3(2, 0, 0), CVector3(0, 2, 0)};
    // Zeroed, so flags and surface index start at 0. Its address is what the contacts must carry
    // as user data.
    CDBTri record{};
    CCollision context;
};

// A leaf box with the fields of `box`.
CCDBVolBox AsLeafBox(const CVolBox& box) {
    // Copying half sizes, axes and centre lets one geometry go through both box classes, so that
    // their answers can be compared.
    CCDBVolBox leaf;
    for (int i = 0; i < 3; ++i) {
        leaf.SetHalfSize(i, box.GetHalfSize(i));
        leaf.SetAxis(i, box.GetAxis(i));
    }
    leaf.SetCenter(box.GetCenter());
    return leaf;
}

// Components lie in [-range, range), so two such points can be up to 2 * sqrt(3) * range apart,
// about 10.4 for a range of 3.
CVector3 Random(std::mt19937& rng, float range) {
    std::uniform_real_distribution<float> u(-range, range);
    return CVector3(u(rng), u(rng), u(rng));
}

// --- nearest points and distances --------------------------------------------------------------------

TEST_F(CdbTriangle, NearestPointInEachRegion) {
    struct Case {
        CVector3 point, nearest;
    };
    // The points cover the face, the three edges and the three corners. For (2, 2, -1) the height
    // drops out and the nearest point on the line x + y = 2 is (1, 1, 0).
    const Case cases[] = {
        {{0.5f, 0.5f, 3.0f}, {0.5f, 0.5f, 0.0f}},   // inside
        {{-1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, // beyond V0
        {{1.0f, -3.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},  // beyond E0
        {{-3.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},  // beyond E1
        {{2.0f, 2.0f, -1.0f}, {1.0f, 1.0f, 0.0f}},  // beyond V1-V2
        {{5.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},  // beyond V1
        {{-1.0f, 5.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},  // beyond V2
    };
    for (const Case& c : cases) {
        // Starts outside the valid range, so a parameter left unwritten fails the checks below.
        float s = -1, t = -1;
        const CVector3 n = tri.GetNearestPoint(c.point, &s, &t);
        EXPECT_NEAR(n.DistanceSquared(c.nearest), 0.0f, 1e-10f) << c.point.x << " " << c.point.y;
        // s runs along V0-V1 and t along V0-V2, both of length 2 here, so twice the parameter is
        // the coordinate. The nearest point (1, 1, 0) has s = t = 0.5.
        EXPECT_NEAR(s * 2.0f, n.x, 1e-5f);
        EXPECT_NEAR(t * 2.0f, n.y, 1e-5f);
    }
}

// Seeded triangles, points and segments: the computed distances are never above the densely sampled
// minimum and never below it by more than the sampling's resolution.
TEST_F(CdbTriangle, DistancesAgreeWithDenseSampling) {
    // A fixed seed makes the sequence repeat from run to run, so the round number printed on a
    // failure identifies the case.
    std::mt19937 rng(30);
    constexpr int kSteps = 40;
    for (int round = 0; round < 60; ++round) {
        const CCDBTriangle t(Random(rng, 3), Random(rng, 3), Random(rng, 3));
        const CVector3 p = Random(rng, 5);
        // Points reach out to 5 while the triangle stays within 3, which mixes segments that pass
        // close by with distant ones.
        CLine3 segment(Random(rng, 5), Random(rng, 5));
        // Every fourth round, 15 of the 60, runs the segment along the first edge's direction.
        // Random end points would practically never give this parallel case.
        if (round % 4 == 0) // parallel to the plane
            segment.Set(p, p + (t.m_vertex1 - t.m_vertex0) * 1.5f);
        float pointBest = 1e30f, segmentBest = 1e30f;
        for (int i = 0; i <= kSteps; ++i) {
            // Keeping i + j within kSteps keeps the two weights' sum at most 1, so the 861 samples
            // stay inside the triangle or on its edges.
            for (int j = 0; i + j <= kSteps; ++j) {
                const CVector3 q = t.m_vertex0 + (t.m_vertex1 - t.m_vertex0) * (float(i) / kSteps) +
                                   (t.m_vertex2 - t.m_vertex0) * (float(j) / kSteps);
                pointBest = std::min(pointBest, q.Distance(p));
                for (int k = 0; k <= kSteps; ++k)
                    segmentBest = std::min(segmentBest, q.Distance(segment.start + segment.delta * (float(k) / kSteps)));
            }
        }
        // The longest possible side is about 10.4, and 10.4 / 40 steps gives a spacing of about
        // 0.26. The true nearest point lies closer to a sample than one full step, which leaves
        // room for rounding.
        const float tolerance = 0.25f; // the grid spacing of sides up to about 10
        const float pointDist = t.GetNearestPoint(p).Distance(p);
        // Samples are points of the triangle, so their minimum can't be below the true distance. A
        // larger computed result means a nearer point was missed, and the small margin covers
        // rounding.
        EXPECT_LE(pointDist, pointBest + 1e-4f) << round;
        // The opposite bound catches a result that is too small, such as a point that lies off the
        // triangle.
        EXPECT_GE(pointDist, pointBest - tolerance) << round;
        float r, s, tt;
        // r is the position along the segment, while s and tt are the weights of the two triangle
        // edges from vertex 0.
        const float d2 = t.GetSquaredDistanceToSegment(segment, r, s, tt);
        EXPECT_LE(std::sqrt(d2), segmentBest + 1e-3f) << round;
        EXPECT_GE(std::sqrt(d2), segmentBest - tolerance) << round;
        // The parameters name a pair at that distance.
        const CVector3 a = segment.start + segment.delta * r;
        const CVector3 b = t.m_vertex0 + (t.m_vertex1 - t.m_vertex0) * s + (t.m_vertex2 - t.m_vertex0) * tt;
        // Rebuilding both points catches parameters that don't belong to the returned distance.
        // The tolerance grows with d2 because rounding error in a square grows with its size.
        EXPECT_NEAR(a.DistanceSquared(b), d2, 1e-3f + 1e-3f * d2) << round;
        // The nearest point must stay on the segment, not on the infinite line through it.
        EXPECT_GE(r, 0.0f);
        EXPECT_LE(r, 1.0f);
    }
}

// --- segments ----------------------------------------------------------------------------------------

TEST_F(CdbTriangle, SegmentHitsAndMisses) {
    // One segment against the fixture's triangle, with the answer expected when contacts are
    // wanted. The loop derives the answer for the plain query from it.
    struct Case {
        const char* name;
        CVector3 start, end;
        bool swept;
        EClsnState state;
        float fraction; // -1: untouched
        float depth;
    };
    // In "through" the segment drops 4 units from z = 1 and meets the plane after 1, so the
    // fraction is 1 / 4. The end lies 3 below the plane, giving depth -3. The swept case with the
    // same kind of crossing reports depth 0 instead.
    const Case cases[] = {
        {"through", {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, -3.0f}, false, CLSN_STATE_CONTACT, 0.25f, -3.0f},
        {"from behind", {0.5f, 0.5f, -1.0f}, {0.5f, 0.5f, 1.0f}, false, CLSN_STATE_CONTACT, 0.5f, -1.0f},
        {"grazes u + v = 1", {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, -1.0f}, false, CLSN_STATE_CONTACT, 0.5f, -1.0f},
        {"ends on it", {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.0f}, false, CLSN_STATE_APART, 1.0f, 0.0f},
        {"ends on it, swept", {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.0f}, true, CLSN_STATE_CONTACT, 1.0f, 0.0f},
        {"swept depth 0", {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, -1.0f}, true, CLSN_STATE_CONTACT, 0.5f, 0.0f},
        {"beside", {3.0f, 3.0f, 1.0f}, {3.0f, 3.0f, -1.0f}, false, CLSN_STATE_APART, -1.0f, 0.0f},
        {"short", {0.5f, 0.5f, 2.0f}, {0.5f, 0.5f, 1.0f}, false, CLSN_STATE_APART, -1.0f, 0.0f},
        {"in the plane", {-1.0f, 0.5f, 0.0f}, {3.0f, 0.5f, 0.0f}, false, CLSN_STATE_APART, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes run on the same segment, because finding contacts changes what is written to
        // the record and, for one swept case, the answer itself.
        for (bool find : {false, true}) {
            CCollision hit;
            // A new record already holds fraction 1, the value "ends on it" expects. Starting from
            // -1 tells a fraction that was written from one left alone.
            hit.SetFraction(-1.0f);
            hit.SetSwept(c.swept);
            const EClsnState state = tri.TestCollision(CLine3(c.start, c.end), hit, record, find);
            // Without contacts the swept bit does not turn an end-point hit into contact.
            const EClsnState expected = (!find && c.swept && c.depth == 0.0f && c.fraction == 1.0f) ? CLSN_STATE_APART : c.state;
            EXPECT_EQ(state, expected);
            // "ends on it" answers apart yet still writes fraction 1, whereas the misses keep -1.
            // The fraction alone therefore doesn't prove a contact.
            EXPECT_FLOAT_EQ(hit.GetFraction(), c.fraction);
            // The recorded state changes only when contacts are wanted, and then an ordinary miss
            // is recorded as apart too.
            EXPECT_EQ(hit.GetRecordedState(), find ? c.state : CLSN_STATE_NOT_HANDLED);
            // Asserted rather than expected, so a wrong count ends the test before the contact
            // list is dereferenced.
            ASSERT_EQ(hit.GetNumContacts(), find && c.state == CLSN_STATE_CONTACT ? 1 : 0);
            if (hit.GetNumContacts()) {
                const SClsnContact& contact = *hit.GetContacts();
                EXPECT_FLOAT_EQ(contact.m_depth, c.depth);
                // The normal is the face's own +z whichever side the segment comes from, "from
                // behind" included.
                EXPECT_FLOAT_EQ(contact.m_normal.z, 1.0f);
                EXPECT_FLOAT_EQ(contact.m_point.z, 0.0f);
                EXPECT_EQ(contact.m_userData, SClsnContact::UserWord(&record));
                EXPECT_EQ(contact.m_userData2, 0u);
            }
        }
    }
}

// Two floor tiles meet at x = 0. A long probe straight down a hair (1.6e-10) on the -x side of the
// seam meets only the -x tile's triangles, where rounding puts it one step past the edge: the edge
// slack keeps it on the floor. Clearly beside the tile it still misses.
TEST_F(CdbTriangle, APointOnASeamBetweenTwoTilesMeetsTheFloor) {
    // The edge from vertex 1 to vertex 2 lies on x = 0. With edge weights u and v, u + v = (x + 4)
    // / 4, so that edge is the u + v = 1 limit.
    const CCDBTriangle westTile{CVector3(-4, 0, 0), CVector3(0, 0, 0), CVector3(0, 4, 0)};
    // The hexadecimal literal fixes the exact bits. A rounded decimal could land on another float
    // and no longer reproduce the rounding.
    const float hair = -0x1.5a2302p-33f;
    // At x = 0.001 the weights sum to 1.00025, which bounds the slack from above: it must be
    // smaller than 0.00025.
    const struct {
        float x;
        EClsnState state;
    } cases[] = {{hair, CLSN_STATE_CONTACT}, {0.0f, CLSN_STATE_CONTACT}, {0.001f, CLSN_STATE_APART}};
    for (const auto& c : cases) {
        CCollision hit;
        // Start height and y are part of the rounding case too, so changing them may leave the
        // test passing without exercising the slack.
        const CLine3 probe(CVector3(c.x, 0.0333667025f, 0.78f), CVector3(c.x, 0.0333667025f, -10000.0f));
        EXPECT_EQ(westTile.TestCollision(probe, hit, record, false), c.state) << c.x;
    }
}

TEST_F(CdbTriangle, SeeThroughIsInvisibleToAPlainSegmentAndSolidForASweptOne) {
    // The vector must outlive the tests below, because InitClass receives a pointer into its
    // bytes.
    std::vector<u8> table = tools::cdb::surface_image({0x0000, 0x0004});
    CSurfaceType::InitClass(nullptr, reinterpret_cast<const CDB*>(table.data()));
    record.surface = 1; // table 2 (bit 15 clear): see-through
    const CLine3 segment(CVector3(0.5f, 0.5f, 1.0f), CVector3(0.5f, 0.5f, -1.0f));
    // The segment crosses the face squarely, so the surface alone causes the miss. Unlike a
    // geometric miss it leaves the record untouched, even with contacts wanted: neither apart nor
    // a fraction is written.
    EXPECT_EQ(tri.TestCollision(segment, context, record, true), CLSN_STATE_APART);
    EXPECT_EQ(context.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(context.GetFraction(), 1.0f);
    record.flags = CDBTri::FLAG_TABLE_1; // table 1 is absent: solid
    EXPECT_EQ(tri.TestCollision(segment, context, record, true), CLSN_STATE_CONTACT);
    // Drops the contact of the solid hit, so the count of 1 at the end can only come from the
    // swept test.
    context.ClearContacts();
    // Back to the see-through table entry. The swept bit is now the only difference from the first
    // query.
    record.flags = 0;
    context.SetSwept(true);
    EXPECT_EQ(tri.TestCollision(segment, context, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(context.GetNumContacts(), 1);
}

TEST_F(CdbTriangle, ADegenerateTriangleIsNeverHitAndNeverTouchesABox) {
    // The corners lie on one line, so the edges' cross product is zero and there is no face
    // normal. The segment and the box below are both centred on the middle corner, where a usable
    // triangle would be hit.
    const CCDBTriangle line(CVector3(0, 0, 0), CVector3(1, 1, 0), CVector3(2, 2, 0));
    EXPECT_EQ(line.TestCollision(CLine3(CVector3(1, 1, 1), CVector3(1, 1, -1)), context, record, true),
              CLSN_STATE_APART);
    CVolBox box;
    for (int i = 0; i < 3; ++i)
        box.SetHalfSize(i, 1.0f);
    box.SetAxis(0, CVector3(1, 0, 0));
    box.SetAxis(1, CVector3(0, 1, 0));
    box.SetAxis(2, CVector3(0, 0, 1));
    box.SetCenter(CVector3(1, 1, 0));
    EXPECT_EQ(line.TestCollision(box, context, record, true), CLSN_STATE_APART);
    // The leaf box must reject the same triangle, since both classes are expected to answer alike.
    EXPECT_EQ(AsLeafBox(box).TestCollision(CTriangle(line.m_vertex0, line.m_vertex1, line.m_vertex2), context, true),
              CLSN_STATE_APART);
    EXPECT_EQ(context.GetNumContacts(), 0);
}

// --- spheres, boxes, capsules -------------------------------------------------------------------------

TEST_F(CdbTriangle, Spheres) {
    // Centre in the plane inside the edges: nearest point the centre, zero normal.
    const CVolSphere inPlane(CVector3(0.5f, 0.5f, 0.0f), 0.25f);
    // Depth is distance minus radius, 0 - 0.25. The direction from nearest point to centre has no
    // length here, so the normal stays zero instead of becoming non-finite.
    EXPECT_EQ(tri.TestCollision(inPlane, context, record, true), CLSN_STATE_CONTACT);
    const SClsnContact& c = *context.GetContacts();
    EXPECT_EQ(c.m_normal.LengthSquared(), 0.0f);
    EXPECT_FLOAT_EQ(c.m_point.x, 0.5f);
    EXPECT_FLOAT_EQ(c.m_depth, -0.25f);
    EXPECT_EQ(c.m_userData, SClsnContact::UserWord(&record));

    // Above a corner, as an animated volume's bounding sphere.
    CAnimatedVolume animated;
    // The nearest point is corner (0, 0, 0) at distance sqrt(0.09 + 0.16) = 0.5. Radius 0.6 gives
    // depth -0.1 and normal (-0.6, -0.8, 0), pointing from the triangle to the centre.
    animated.SetCenter(CVector3(-0.3f, -0.4f, 0.0f));
    animated.SetRadius(0.6f);
    context.ClearContacts();
    EXPECT_EQ(tri.TestCollision(animated, context, record, true), CLSN_STATE_CONTACT);
    EXPECT_NEAR(context.GetContacts()->m_depth, -0.1f, 1e-6f);
    EXPECT_NEAR(context.GetContacts()->m_normal.y, -0.8f, 1e-6f);
    animated.SetRadius(0.5f); // touching is apart
    EXPECT_EQ(tri.TestCollision(animated, context, record, false), CLSN_STATE_APART);
}

class CdbTriangleBox : public CdbTriangle {
protected:
    // Builds a box turned by the given radians about z. The axes stay perpendicular and of unit
    // length, so overlaps along them come out in world units.
    CVolBox Box(const CVector3& center, float hx, float hy, float hz, float turn = 0.0f) {
        CVolBox box;
        box.SetHalfSize(0, hx);
        box.SetHalfSize(1, hy);
        box.SetHalfSize(2, hz);
        box.SetAxis(0, CVector3(std::cos(turn), std::sin(turn), 0));
        box.SetAxis(1, CVector3(-std::sin(turn), std::cos(turn), 0));
        box.SetAxis(2, CVector3(0, 0, 1));
        box.SetCenter(center);
        return box;
    }
    // Its edges are far from the boxes tested against it, which makes it act like a floor: the
    // shallowest overlap is the vertical one.
    const CCDBTriangle large{CVector3(-100, -100, 0), CVector3(100, -100, 0), CVector3(0, 100, 0)};
};

TEST_F(CdbTriangleBox, ABoxOnALargeTriangleKeepsTheEarlierAxisOnATie) {
    // Sunk 0.1 into the floor: box axis 2 and the face normal tie; the box axis comes first.
    EXPECT_EQ(large.TestCollision(Box(CVector3(0, 0, 0.4f), 0.5f, 0.5f, 0.5f), context, record, true),
              CLSN_STATE_CONTACT);
    const SClsnContact& c = *context.GetContacts();
    // The bottom of the box is at 0.4 - 0.5 = -0.1.
    EXPECT_NEAR(c.m_depth, -0.1f, 1e-6f);
    EXPECT_EQ(c.m_normal.z, 1.0f);
    EXPECT_NEAR(c.m_point.DistanceSquared(CVector3(0, 0, 0)), 0.0f, 1e-8f); // nearest to the centre
    float minOverlap;
    EBoxTriSeperatingAxis axis;
    CVector3 normal;
    // False means no axis separates the two. The outputs then describe the axis of least overlap,
    // with the overlap as a negative number.
    EXPECT_FALSE(large.SeparateFromBox(Box(CVector3(0, 0, 0.4f), 0.5f, 0.5f, 0.5f), minOverlap, axis, normal));
    EXPECT_EQ(axis, BOXTRI_AXIS_BOX2);

    // Turned about z, 0.2 deep.
    EXPECT_FALSE(large.SeparateFromBox(Box(CVector3(0, 0, 0.3f), 0.5f, 0.5f, 0.5f, 0.3f), minOverlap, axis, normal));
    // Turning about z leaves the vertical extent alone: 0.3 - 0.5 = -0.2.
    EXPECT_NEAR(minOverlap, -0.2f, 1e-5f);

    // Not oriented: a box beneath the floor gets the same upward normal.
    context.ClearContacts();
    // The box top is at -0.45 + 0.5 = 0.05, so only 0.05 of it pokes through and the depth is
    // -0.05.
    EXPECT_EQ(large.TestCollision(Box(CVector3(0, 0, -0.45f), 0.5f, 0.5f, 0.5f), context, record, true),
              CLSN_STATE_CONTACT);
    EXPECT_EQ(context.GetContacts()->m_normal.z, 1.0f);
    EXPECT_NEAR(context.GetContacts()->m_depth, -0.05f, 1e-6f);

    // Above it: apart, the recorded state raised to 1.
    CCollision apart;
    EXPECT_EQ(large.TestCollision(Box(CVector3(0, 0, 0.6f), 0.5f, 0.5f, 0.5f), apart, record, true), CLSN_STATE_APART);
    EXPECT_EQ(apart.GetRecordedState(), CLSN_STATE_APART);
    EXPECT_EQ(apart.GetNumContacts(), 0);
}

TEST_F(CdbTriangleBox, ParallelEdgesSkipTheirAxisAndEdgeAxesSeparate) {
    // Box axis 0 is parallel to E0 (along x): axis 5 is skipped, and the rest still decide.
    float minOverlap;
    EBoxTriSeperatingAxis axis;
    CVector3 normal;
    // The box spans x 0.7 to 1.3 and y -0.1 to 0.5, so it overlaps the triangle.
    EXPECT_FALSE(tri.SeparateFromBox(Box(CVector3(1.0f, 0.2f, 0.0f), 0.3f, 0.3f, 0.3f), minOverlap, axis, normal));
    // The cross product of parallel edges is zero, and normalizing it would spread non-finite
    // values into the result. Finite outputs show that the axis was skipped.
    EXPECT_TRUE(std::isfinite(normal.x) && std::isfinite(minOverlap));
    // Beyond the hypotenuse, turned 45 degrees: apart, for the triangle test and the leaf box alike.
    const CVolBox beyond = Box(CVector3(1.45f, 1.45f, 0.0f), 0.3f, 0.3f, 0.3f, 0.785398f);
    EXPECT_EQ(tri.TestCollision(beyond, context, record, true), CLSN_STATE_APART);
    EXPECT_EQ(AsLeafBox(beyond).TestCollision(CTriangle(tri.m_vertex0, tri.m_vertex1, tri.m_vertex2), context, true),
              CLSN_STATE_APART);
}

// Seeded boxes and triangles: whenever a sampled point of the triangle lies inside the box, no axis
// may separate them; and the leaf box agrees with the triangle's own test.
TEST_F(CdbTriangleBox, NoAxisSeparatesABoxFromATriangleThatEntersIt) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> half(0.2f, 1.5f);
    int overlapping = 0;
    for (int round = 0; round < 400; ++round) {
        CVolBox box = Box(Random(rng, 1.0f), half(rng), half(rng), half(rng));
        // A cross product is perpendicular to a0 whatever the lengths, so a0 can be normalized
        // afterwards. Two perpendicular unit vectors then give a unit third axis.
        CVector3 a0 = Random(rng, 1.0f), a1 = a0.Cross(Random(rng, 1.0f));
        a0.Normalize();
        a1.Normalize();
        box.SetAxis(0, a0);
        box.SetAxis(1, a1);
        box.SetAxis(2, a0.Cross(a1));
        const CCDBTriangle t(Random(rng, 2.5f), Random(rng, 2.5f), Random(rng, 2.5f));
        bool inside = false;
        constexpr int kSteps = 24;
        for (int i = 0; i <= kSteps && !inside; ++i) {
            for (int j = 0; i + j <= kSteps && !inside; ++j) {
                const CVector3 q = t.m_vertex0 + (t.m_vertex1 - t.m_vertex0) * (float(i) / kSteps) +
                                   (t.m_vertex2 - t.m_vertex0) * (float(j) / kSteps) - box.GetCenter();
                // With q relative to the box centre, the strict comparisons accept interior points
                // only, so a mere touch doesn't count as entering.
                inside = std::fabs(q.Dot(box.GetAxis(0))) < box.GetHalfSize(0) &&
                         std::fabs(q.Dot(box.GetAxis(1))) < box.GetHalfSize(1) &&
                         std::fabs(q.Dot(box.GetAxis(2))) < box.GetHalfSize(2);
            }
        }
        CCollision probe;
        const EClsnState state = t.TestCollision(box, probe, record, false);
        // The check goes one way. Sampling can miss a thin overlap, so a contact without an inside
        // sample is not an error.
        if (inside) {
            ++overlapping;
            EXPECT_EQ(state, CLSN_STATE_CONTACT) << round;
        }
        // Agreement is required in both directions, which also covers the rounds where sampling
        // found nothing.
        EXPECT_EQ(AsLeafBox(box).TestCollision(CTriangle(t.m_vertex0, t.m_vertex1, t.m_vertex2), probe, false), state)
            << round;
    }
    // Guards against a hollow pass: if few random pairs overlapped, the contact check above would
    // hardly run.
    EXPECT_GT(overlapping, 40);
}

TEST_F(CdbTriangle, Capsules) {
    // Flat, 0.5 above, radius 0.6: the parallel case, contact 0.1 deep at the triangle point.
    const CVolCapsule flat(CVector3(0.2f, 0.5f, 0.5f), CVector3(1.2f, 0.5f, 0.5f), 0.6f);
    EXPECT_EQ(tri.TestCollision(flat, context, record, true), CLSN_STATE_CONTACT);
    const SClsnContact& c = *context.GetContacts();
    EXPECT_NEAR(c.m_depth, -0.1f, 1e-6f);
    EXPECT_NEAR(c.m_normal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(c.m_point.z, 0.0f, 1e-6f);
    EXPECT_EQ(c.m_userData, SClsnContact::UserWord(&record));

    // Through the triangle: distance 0; beside an edge: apart.
    EXPECT_EQ(tri.TestCollision(CVolCapsule(CVector3(0.5f, 0.5f, 1), CVector3(0.5f, 0.5f, -1), 0.1f), context, record,
                                false),
              CLSN_STATE_CONTACT);
    // The upright capsule stands 1 away from the edge on x = 0, twice its radius. A new record
    // keeps the earlier contact out of the recorded state.
    CCollision apart;
    EXPECT_EQ(tri.TestCollision(CVolCapsule(CVector3(-1, 1, 1), CVector3(-1, 1, -1), 0.5f), apart, record, true),
              CLSN_STATE_APART);
    EXPECT_EQ(apart.GetRecordedState(), CLSN_STATE_APART);
}

// --- the leaf box --------------------------------------------------------------------------------------

class LeafBox : public CdbTriangle {
protected:
    // A box 2 x 4 x 6 around (1, 2, 3), from its stored record.
    CCDBVolBox Leaf() {
        // The triangle just fills the leaf. The box is set by hand afterwards and is much larger
        // than the triangle's own bounds.
        tools::cdb::Image image = tools::cdb::single_leaf({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        image.leaves[0].box = tools::cdb::Box::Between(CVector3(0, 0, 0), CVector3(2, 4, 6));
        m_bytes = tools::cdb::write(image, &m_layout);
        // Reads the box at the offset the writer reported for leaf 0, so the stored format is
        // exercised along with the class.
        return CCDBVolBox(reinterpret_cast<const CDBLeafNode*>(m_bytes.data() + m_layout.leaves[0])->box);
    }
    // Held by the fixture, so the written image stays alive after Leaf() returns.
    std::vector<u8> m_bytes;
    tools::cdb::Layout m_layout;
};

TEST_F(LeafBox, YesOrNoWithoutWritingTheRecord) {
    const CCDBVolBox box = Leaf();
    // The size 2 x 4 x 6 gives half sizes 1, 2 and 3, and the centre is the midpoint of the two
    // corners.
    EXPECT_EQ(box.GetHalfSize(2), 3.0f);
    EXPECT_EQ(box.GetCenter().y, 2.0f);
    struct Case {
        const char* name;
        // The query is wrapped in a function so that it runs inside the loop, where a failure can
        // be reported with its name.
        std::function<EClsnState()> test;
        EClsnState state;
    };
    CAnimatedVolume animated;
    // The centre is 1 above the top face at z = 6, less than the radius 1.5.
    animated.SetCenter(CVector3(1, 2, 7));
    animated.SetRadius(1.5f);
    // Corner (2, 4, 6) is sqrt(3 * 0.25) = 0.87 from the nearer sphere's centre and sqrt(3 * 0.49)
    // = 1.21 from the farther one's, against radius 1. Their bounding boxes both overlap the leaf,
    // so a test per axis would not tell them apart. Touching at exactly the radius, or a plane
    // through the lowest corners, counts as apart.
    const Case cases[] = {
        {"sphere touching a face", [&] { return box.TestCollision(CVolSphere(CVector3(3, 2, 3), 1.0f), context, true); }, CLSN_STATE_APART},
        {"sphere into a face", [&] { return box.TestCollision(CVolSphere(CVector3(2.9f, 2, 3), 1.0f), context, true); }, CLSN_STATE_CONTACT},
        {"sphere near a corner", [&] { return box.TestCollision(CVolSphere(CVector3(2.5f, 4.5f, 6.5f), 1.0f), context, true); }, CLSN_STATE_CONTACT},
        {"sphere off a corner", [&] { return box.TestCollision(CVolSphere(CVector3(2.7f, 4.7f, 6.7f), 1.0f), context, true); }, CLSN_STATE_APART},
        {"animated volume's sphere", [&] { return box.TestCollision(animated, context, true); }, CLSN_STATE_CONTACT},
        {"plane at the lowest corner", [&] { return box.TestCollision(CPlane(CVector3(0, 0, 1), 0.0f), context, true); }, CLSN_STATE_APART},
        {"plane through it", [&] { return box.TestCollision(CPlane(CVector3(0, 0, 1), 0.5f), context, true); }, CLSN_STATE_CONTACT},
        {"segment in slab 0, beside along 1", [&] { return box.TestCollision(CLine3(CVector3(-1, 5, 3), CVector3(3, 5, 3)), context, true); }, CLSN_STATE_APART},
        {"segment starting inside", [&] { return box.TestCollision(CLine3(CVector3(1, 2, 3), CVector3(9, 9, 9)), context, true); }, CLSN_STATE_CONTACT},
        {"segment ending before it", [&] { return box.TestCollision(CLine3(CVector3(-3, 2, 3), CVector3(-1, 2, 3)), context, true); }, CLSN_STATE_APART},
        {"segment through it", [&] { return box.TestCollision(CLine3(CVector3(-3, 2, 3), CVector3(5, 2, 3)), context, true); }, CLSN_STATE_CONTACT},
        {"segment behind its start", [&] { return box.TestCollision(CLine3(CVector3(5, 2, 3), CVector3(9, 2, 3)), context, true); }, CLSN_STATE_APART},
        {"triangle through it", [&] { return box.TestCollision(CTriangle(CVector3(-5, -5, 3), CVector3(9, -5, 3), CVector3(0, 9, 3)), context, true); }, CLSN_STATE_CONTACT},
        {"triangle above it", [&] { return box.TestCollision(CTriangle(CVector3(-5, -5, 7), CVector3(9, -5, 7), CVector3(0, 9, 7)), context, true); }, CLSN_STATE_APART},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(), c.state) << c.name;
    // Contacts were requested throughout, yet the shared record must still look new after both
    // hits and misses.
    EXPECT_EQ(context.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(context.GetFraction(), 1.0f);
    EXPECT_EQ(context.GetNumContacts(), 0);
    EXPECT_FALSE(context.IsSwept());

    // A fiber is a swept segment.
    EXPECT_EQ(box.TestCollision(CVolFiber(CVector3(-3, 2, 3), CVector3(5, 2, 3)), context, true), CLSN_STATE_CONTACT);
    // The swept bit is the one trace a leaf box test leaves here, so this query has to follow the
    // check that the bit is clear.
    EXPECT_TRUE(context.IsSwept());
    EXPECT_EQ(context.GetFraction(), 1.0f);

    const CWorldVolume world(1);
    const CCSGVolume csg;
    // Not handled is distinct from apart: the leaf box gives no answer about these volume types.
    EXPECT_EQ(box.TestCollision(world, context, true), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(box.TestCollision(csg, context, true), CLSN_STATE_NOT_HANDLED);
}

} // namespace
