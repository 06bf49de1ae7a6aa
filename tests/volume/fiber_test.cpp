// The fiber volume: its own point, segment and plane tests, placement and extents (its visibility is
// tested beside the capsule's).
#include "source/volume/fiber.h"

#include "source/volume/sphere.h"
#include "tests/volume/volume_fixture.h"

#include <cmath>

namespace {

using volume_test::ExpectVector;
using Fiber = volume_test::RecordTest;

// Each case runs twice on one record, first without contacts and then with them. The order
// matters, because the second call may write the fraction that the first must leave alone.
TEST_F(Fiber, AgainstPoints) {
    const CVolFiber fiber(CVector3(0, 0, 0), CVector3(4, 0, 0));
    const CVolFiber empty(CVector3(1, 1, 1), CVector3(1, 1, 1));
    struct Case {
        const char* name;
        const CVolFiber* fiber;
        CVector3 point;
        EClsnState state;
        // A value of -1 stands for a miss: the fraction set before the calls must still be there
        // after both.
        float fraction;
    };
    const Case cases[] = {
        {"the start", &fiber, {0, 0, 0}, CLSN_STATE_CONTACT, 0.0f},
        {"a quarter along", &fiber, {1, 0, 0}, CLSN_STATE_CONTACT, 0.25f},
        {"the end", &fiber, {4, 0, 0}, CLSN_STATE_CONTACT, 1.0f},
        {"beyond the end on the line", &fiber, {5, 0, 0}, CLSN_STATE_APART, -1},
        {"behind the start", &fiber, {-1, 0, 0}, CLSN_STATE_APART, -1},
        {"beside the segment", &fiber, {1, 0.01f, 0}, CLSN_STATE_APART, -1},
        {"zero length: its start", &empty, {1, 1, 1}, CLSN_STATE_CONTACT, 0.0f},
        {"zero length: elsewhere", &empty, {1, 1, 2}, CLSN_STATE_APART, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearContacts();
        record.SetSwept(false);
        // No hit can yield -1, as hits lie between 0 and 1, so an unwanted write shows up.
        record.SetFraction(-1.0f);
        EXPECT_EQ(c.fiber->TestCollision(c.point, record, false), c.state);
        EXPECT_TRUE(record.IsSwept());
        EXPECT_EQ(record.GetFraction(), -1.0f) << "the fraction is written only with contacts";
        EXPECT_EQ(c.fiber->TestCollision(c.point, record, true), c.state);
        EXPECT_NEAR(record.GetFraction(), c.fraction, 1e-6f);
        if (c.state != CLSN_STATE_CONTACT) continue;
        ASSERT_EQ(record.GetNumContacts(), 1);
        ExpectVector(record.GetContacts()->m_point, c.point.x, c.point.y, c.point.z);
        // Depth is the distance from the fiber's start to the hit: a quarter along a length of 4
        // gives 1. For the zero-length fiber it is 0.
        EXPECT_NEAR(record.GetContacts()->m_depth, c.fraction * c.fiber->GetLine().GetLength(), 1e-5f);
    }

    // The normal is the direction crossed with a world axis, not normalised: x runs along 4x, so z.
    record.ClearContacts();
    fiber.TestCollision(CVector3(2, 0, 0), record, true);
    // (4, 0, 0) x (0, 0, 1) = (0, -4, 0), so the normal's length grows with the fiber's.
    ExpectVector(record.GetContacts()->m_normal, 0, -4, 0);
}

TEST_F(Fiber, AgainstSegments) {
    const CVolFiber fiber(CVector3(-1, 0, 0), CVector3(1, 0, 0));
    struct Case {
        const char* name;
        CVector3 start;
        CVector3 end;
        EClsnState state;
    };
    // The two skew cases bracket the allowed gap between the lines, which lies between 0.0005 and
    // 0.002. Parallel and zero-length segments have a zero cross product with the fiber and count
    // as misses even where they touch it.
    const Case cases[] = {
        {"crossing at the midpoints", {0, -1, 0}, {0, 1, 0}, CLSN_STATE_CONTACT},
        {"skew by 0.0005", {0, -1, 0.0005f}, {0, 1, 0.0005f}, CLSN_STATE_CONTACT},
        {"skew by 0.002", {0, -1, 0.002f}, {0, 1, 0.002f}, CLSN_STATE_APART},
        {"crossing beyond the fiber's end", {2, -1, 0}, {2, 1, 0}, CLSN_STATE_APART},
        {"crossing beyond the segment's end", {0, 1, 0}, {0, 2, 0}, CLSN_STATE_APART},
        {"parallel and overlapping", {-0.5f, 0, 0}, {0.5f, 0, 0}, CLSN_STATE_APART},
        {"of length 0 on the fiber", {0, 0, 0}, {0, 0, 0}, CLSN_STATE_APART},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Contacts from an earlier hit would otherwise still be counted in the cases that expect
        // none.
        record.ClearContacts();
        EXPECT_EQ(fiber.TestCollision(CLine3(c.start, c.end), record, true), c.state);
        EXPECT_TRUE(record.IsSwept());
        if (c.state != CLSN_STATE_CONTACT) {
            EXPECT_EQ(record.GetNumContacts(), 0);
            continue;
        }
        EXPECT_NEAR(record.GetFraction(), 0.5f, 1e-6f);
        ASSERT_EQ(record.GetNumContacts(), 1);
        ExpectVector(record.GetContacts()->m_point, 0, 0, 0);
        // F is (2, 0, 0) and G is (0, 2, 0), which gives (0, 0, 4).
        ExpectVector(record.GetContacts()->m_normal, 0, 0, 4); // F x G, not normalised
        // Half of the fiber's length of 2, measured from its start.
        EXPECT_NEAR(record.GetContacts()->m_depth, 1.0f, 1e-6f);
    }

    // A fiber of length 0 misses every segment; another fiber is tested as its segment.
    record.ClearContacts();
    EXPECT_EQ(CVolFiber(CVector3(), CVector3()).TestCollision(CLine3(CVector3(0, -1, 0), CVector3(0, 1, 0)), record,
                                                              true),
              CLSN_STATE_APART);
    // The bit is still set from the calls above, so it is cleared to show that the fiber overload
    // sets it too.
    record.SetSwept(false);
    EXPECT_EQ(fiber.TestCollision(CVolFiber(CVector3(0, -1, 0), CVector3(0, 1, 0)), record, false), CLSN_STATE_CONTACT);
    EXPECT_TRUE(record.IsSwept());
}

TEST_F(Fiber, AgainstPlanes) {
    // The fiber drops from z = 1 to z = -2, a length of 3, and meets the plane z = 0 after 1,
    // hence the fraction of 1/3.
    const CVolFiber fiber(CVector3(0, 0, 1), CVector3(0, 0, -2));
    const CPlane floor(CVector3(0, 0, 1), 0.0f);
    EXPECT_EQ(fiber.TestCollision(floor, record, false), CLSN_STATE_CONTACT);
    EXPECT_NEAR(record.GetFraction(), 1.0f / 3.0f, 1e-6f) << "written also without contacts";
    EXPECT_EQ(record.GetNumContacts(), 0);
    EXPECT_EQ(fiber.TestCollision(floor, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_point, 0, 0, 0);
    // The normal is of unit length and points against the plane's own, which here is also the
    // fiber's direction.
    ExpectVector(record.GetContacts()->m_normal, 0, 0, -1);
    // Unlike the point and segment tests, the plane test does not report the distance along the
    // fiber as depth.
    EXPECT_EQ(record.GetContacts()->m_depth, 0.0f);

    record.ClearContacts();
    // The plane lies 3 from the origin along z, outside the fiber's span of -2 to 1 on either
    // side.
    EXPECT_EQ(fiber.TestCollision(CPlane(CVector3(0, 0, 1), -3.0f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 0);
}

TEST_F(Fiber, PlacementAndExtents) {
    CMatrix m;
    // An angle of 0 leaves directions as they are, so the matrix only moves points, by (1, 0, 2).
    m.BuildRotZ(0.0f);
    m.m[12] = 1.0f;
    m.m[14] = 2.0f;
    CVolFiber moved;
    moved.TransformedCopy(CVolFiber(CVector3(0, 0, 0), CVector3(3, -1, 0)), m);
    ExpectVector(moved.GetStart(), 1, 0, 2);
    ExpectVector(moved.GetEnd(), 4, -1, 2);
    // The cached difference of the end points is checked on its own; a pure move must not change
    // it.
    ExpectVector(moved.GetLine().delta, 3, -1, 0);
    // A volume of another kind is refused with a message. The extents checked below show that the
    // earlier placement is kept.
    moved.TransformedCopy(CVolSphere(), m);
    EXPECT_NE(scene_test::Captured().find("not a fiber"), std::string::npos);

    CVector3 min;
    CVector3 max;
    moved.GetExtents(min, max);
    // Each axis is sorted on its own: the lowest y, -1, comes from the end and the lowest x, 1,
    // from the start.
    ExpectVector(min, 1, -1, 2);
    ExpectVector(max, 4, 0, 2);

    // Create hands back a new heap object of the same kind, which the caller must delete.
    IVolume* made = moved.Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_FIBER);
    EXPECT_EQ(made->GetRadius(), -1.0f);
    delete made;
}

} // namespace
