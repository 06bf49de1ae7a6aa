// The capsule volume: its own routines against spheres, points, capsules, segments and planes, the
// line-capsule intersection against the surface, placement, extents and visibility (a fiber's too).
#include "source/volume/capsule.h"

#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "tests/scene/draw_fixture.h"
#include "tests/volume/volume_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using volume_test::ExpectVector;
using Capsule = volume_test::RecordTest;

// A standing capsule: core from (0, 0, 0) to (0, 0, 2), radius 0.5.
const CVolCapsule kStanding(CVector3(0, 0, 0), CVector3(0, 0, 2), 0.5f);

// Each row runs one collision and checks the returned state first; the contact fields are compared
// only where a contact is expected, so the empty values in the apart row are never read.
TEST_F(Capsule, AgainstSpheresAndPoints) {
    struct Case {
        const char* name;
        CVector3 centre;
        float radius;
        EClsnState state;
        CVector3 normal;
        CVector3 point;
        float depth;
    };
    // Depth is the distance from the core less both radii. Into the side gives 1.25 - (0.5 + 1) =
    // -0.25, and beyond the end gives 1 - (0.5 + 0.75) = -0.25, measured from the core's end at z
    // = 2. A distance equal to the radii, 1.5, is still apart.
    const Case cases[] = {
        {"touching the side exactly", {1.5f, 0, 1}, 1.0f, CLSN_STATE_APART, {}, {}, 0},
        {"into the side", {1.25f, 0, 1}, 1.0f, CLSN_STATE_CONTACT, {1, 0, 0}, {0.5f, 0, 1}, -0.25f},
        {"beyond the end: along the axis, on the cap", {0, 0, 3}, 0.75f, CLSN_STATE_CONTACT, {0, 0, 1}, {0, 0, 2.5f},
         -0.25f},
        {"a point inside", {0.2f, 0, 1}, 0.0f, CLSN_STATE_CONTACT, {1, 0, 0}, {0.5f, 0, 1}, -0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearContacts();
        // Radius 0 picks the overload for a bare point. Its expected depth, 0.2 - 0.5 = -0.3,
        // leaves no room for a radius of the point's own, unlike the box's point test.
        const EClsnState state = c.radius == 0.0f ? kStanding.TestCollision(c.centre, record, true)
                                                  : kStanding.TestCollision(CVolSphere(c.centre, c.radius), record, true);
        EXPECT_EQ(state, c.state);
        if (c.state != CLSN_STATE_CONTACT) {
            EXPECT_EQ(record.GetNumContacts(), 0);
            continue;
        }
        ASSERT_EQ(record.GetNumContacts(), 1);
        ExpectVector(record.GetContacts()->m_normal, c.normal.x, c.normal.y, c.normal.z);
        ExpectVector(record.GetContacts()->m_point, c.point.x, c.point.y, c.point.z);
        EXPECT_NEAR(record.GetContacts()->m_depth, c.depth, 1e-5f);
    }
}

TEST_F(Capsule, AgainstCapsules) {
    // End to end along one axis with the caps overlapping: apart, and the record untouched.
    EXPECT_EQ(kStanding.TestCollision(CVolCapsule(CVector3(0, 0, 2.8f), CVector3(0, 0, 5), 0.5f), record, true),
              CLSN_STATE_APART);
    // The state is only returned here, not recorded, so a caller that reads the record after an
    // apart result finds the value it held before.
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    // Side by side but apart: untouched too.
    EXPECT_EQ(kStanding.TestCollision(CVolCapsule(CVector3(2, 0, 0), CVector3(2, 0, 2), 0.5f), record, true),
              CLSN_STATE_APART);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED);

    // Crossing: the normal runs from the projection of B's start on A's axis toward B's start.
    const CVolCapsule crossing(CVector3(0.6f, -2, 1), CVector3(0.6f, 2, 1), 0.25f);
    // The cores pass 0.6 apart and the radii add up to 0.75, hence the depth of -0.15 checked
    // below.
    EXPECT_EQ(kStanding.TestCollision(crossing, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    // B's start (0.6, -2, 1) projects onto A's axis at (0, 0, 1), so the normal is (0.6, -2, 0)
    // over its length. The contact point lies A's radius, 0.5, along that normal. The depth comes
    // from the shortest distance between the cores instead, so normal and depth do not describe
    // the same pair of points.
    const float n = 1.0f / std::sqrt(0.36f + 4.0f);
    ExpectVector(record.GetContacts()->m_normal, 0.6f * n, -2 * n, 0);
    ExpectVector(record.GetContacts()->m_point, 0.6f * n * 0.5f, -2 * n * 0.5f, 1);
    EXPECT_NEAR(record.GetContacts()->m_depth, 0.6f - 0.75f, 1e-5f);
}

TEST_F(Capsule, AgainstSegments) {
    struct Case {
        const char* name;
        CVector3 start;
        CVector3 end;
        bool swept;
        EClsnState state;
        float fraction; // -1: untouched
        CVector3 normal;
        float depth;
    };
    // The fraction marks where the surface is crossed, and the depth is minus the length left
    // after it. Into the side: x = -0.5 is 1.5 of 4 units along, so 0.375, with 2.5 left. Up the
    // axis: z = -0.5 is 4.5 of 10 units along, so 0.45, with 5.5 left. A swept record gets depth 0
    // for the same hit.
    const Case cases[] = {
        {"into the side", {-2, 0, 1}, {2, 0, 1}, false, CLSN_STATE_CONTACT, 0.375f, {-1, 0, 0}, -2.5f},
        {"into the side, swept", {-2, 0, 1}, {2, 0, 1}, true, CLSN_STATE_CONTACT, 0.375f, {-1, 0, 0}, 0.0f},
        {"starts inside: hit where it leaves", {0, 0, 1}, {2, 0, 1}, false, CLSN_STATE_CONTACT, 0.25f, {1, 0, 0},
         -1.5f},
        {"into the top cap", {0.3f, 0, 4}, {0.1f, 0, 2}, false, CLSN_STATE_CONTACT, -2, {}, 0},
        {"down along the axis", {0, 0, 5}, {0, 0, -5}, false, CLSN_STATE_CONTACT, 0.25f, {0, 0, 1}, -7.5f},
        {"up along the axis", {0, 0, -5}, {0, 0, 5}, false, CLSN_STATE_CONTACT, 0.45f, {0, 0, -1}, -5.5f},
        {"missing", {-2, 1, 1}, {2, 1, 1}, false, CLSN_STATE_APART, -1, {}, 0},
        {"stops short", {-2, 0, 1}, {-0.6f, 0, 1}, false, CLSN_STATE_APART, -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearContacts();
        record.SetSwept(c.swept);
        // No hit can have the fraction -1, so finding it unchanged shows that a miss wrote
        // nothing.
        record.SetFraction(-1.0f);
        // The record serves all the rows; without this reset, a state left by an earlier row could
        // satisfy the check for apart below.
        record.SetRecordedState(CLSN_STATE_NOT_HANDLED);
        EXPECT_EQ(kStanding.TestCollision(CLine3(c.start, c.end), record, false), c.state);
        // A fraction of -2 in the table marks the slanted cap row, which has no expected fraction,
        // normal or depth. It is checked only through the hit point lying on the surface.
        if (c.fraction != -2) {
            EXPECT_NEAR(record.GetFraction(), c.fraction, 1e-5f) << "written also without contacts";
        }
        EXPECT_EQ(kStanding.TestCollision(CLine3(c.start, c.end), record, true), c.state);
        if (c.state != CLSN_STATE_CONTACT) {
            EXPECT_EQ(record.GetNumContacts(), 0);
            EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);
            continue;
        }
        // Both calls used this record, so a count of one also shows that the call without contacts
        // added none.
        ASSERT_EQ(record.GetNumContacts(), 1);
        const SClsnContact& contact = *record.GetContacts();
        // The hit is rebuilt from the recorded fraction rather than the table's, which lets the -2
        // row go through the point and surface checks as well.
        const CVector3 hit = c.start + (c.end - c.start) * record.GetFraction();
        ExpectVector(contact.m_point, hit.x, hit.y, hit.z);
        EXPECT_NEAR(kStanding.GetClosestCorePoint(hit).Distance(hit), 0.5f, 1e-4f) << "on the surface";
        if (c.fraction == -2) continue;
        ExpectVector(contact.m_normal, c.normal.x, c.normal.y, c.normal.z);
        EXPECT_NEAR(contact.m_depth, c.depth, 1e-5f);
    }

    // A zero-length core tests the segment as a sphere would.
    const CVolCapsule ball(CVector3(1, 1, 1), CVector3(1, 1, 1), 0.5f);
    const CVolSphere sphere(CVector3(1, 1, 1), 0.5f);
    const CLine3 line(CVector3(-1, 1, 1), CVector3(3, 1, 1));
    CCollision viaSphere;
    // The two routines are compared with each other, not with a fixed answer. The ball's near side
    // is at x = 0.5, 1.5 of 4 units along the line, so a fraction of 0.375 is what both should
    // find.
    EXPECT_EQ(ball.TestCollision(line, record, false), sphere.TestCollision(line, viaSphere, false));
    EXPECT_FLOAT_EQ(record.GetFraction(), viaSphere.GetFraction());

    // A segment of length 0 meets nothing, not even inside.
    float t[2];
    // The return value is the number of fractions placed in t. With 0 the array, which is not
    // initialised here, must not be read.
    EXPECT_EQ(FindIntersection(CLine3(CVector3(0, 0, 1), CVector3(0, 0, 1)), kStanding, t), 0);
}

TEST_F(Capsule, AgainstPlanes) {
    // A plane holds the points whose dot product with the normal equals the second argument, so
    // this one is z = 1, halfway along the core.
    const CPlane floor(CVector3(0, 0, 1), 1.0f);
    // The core crosses the plane: contact without a point.
    EXPECT_EQ(kStanding.TestCollision(floor, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_CONTACT);
    // A contact state does not promise a contact entry: code that reads GetContacts has to look at
    // the count first.
    EXPECT_EQ(record.GetNumContacts(), 0);

    // Above the floor by 0.25 beyond the radius at the nearer end: the start's sphere decides.
    CCollision above;
    EXPECT_EQ(kStanding.TestCollision(CPlane(CVector3(0, 0, 1), -0.75f), above, true), CLSN_STATE_APART);
    // The plane z = -0.25 is 0.25 below the core's start, which is less than the radius: 0.25 -
    // 0.5 = -0.25. The reported normal points from the capsule toward the plane, against the
    // plane's own normal.
    EXPECT_EQ(kStanding.TestCollision(CPlane(CVector3(0, 0, 1), -0.25f), above, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(above.GetNumContacts(), 1);
    ExpectVector(above.GetContacts()->m_normal, 0, 0, -1);
    EXPECT_NEAR(above.GetContacts()->m_depth, -0.25f, 1e-5f);
    above.ClearContacts();
}

TEST_F(Capsule, PlacementAndExtents) {
    CMatrix m;
    m.BuildScale(2.0f);
    m.m[12] = 1.0f;
    CVolCapsule moved;
    moved.TransformedCopy(kStanding, m);
    // The matrix moves both core ends, (0, 0, 2) becoming (1, 0, 4), but its scale of 2 is not
    // applied to the radius.
    EXPECT_EQ(moved.GetRadius(), 0.5f);
    ExpectVector(moved.GetLine().start, 1, 0, 0);
    ExpectVector(moved.GetLine().end, 1, 0, 4);
    moved.TransformedCopy(CVolSphere(), m);
    EXPECT_NE(scene_test::Captured().find("not a capsule"), std::string::npos);

    CVector3 min;
    CVector3 max;
    // The start has the larger x and y but the smaller z, so the extents must be sorted for each
    // component before the radius is added: the smallest x is -1 - 0.5 = -1.5.
    CVolCapsule(CVector3(1, 2, 3), CVector3(-1, 0, 5), 0.5f).GetExtents(min, max);
    ExpectVector(min, -1.5f, -0.5f, 2.5f);
    ExpectVector(max, 1.5f, 2.5f, 5.5f);

    IVolume* made = kStanding.Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_CAPSULE);
    // Create hands ownership to the caller, so the new volume has to be deleted here.
    delete made;
}

// Every point FindIntersection reports lies on the surface, and the segment test agrees with dense
// samples along the segment.
TEST_F(Capsule, IntersectionsLieOnTheSurfaceAndAgreeWithSampling) {
    // A fixed seed gives the same lines on each run, so the n printed with a failure leads back to
    // the same case.
    std::mt19937 engine(142);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
    const auto vector = [&](float r) { return CVector3(uniform(-r, r), uniform(-r, r), uniform(-r, r)); };
    int hits = 0;
    for (int n = 0; n < 500; ++n) {
        const CVolCapsule capsule(vector(2), vector(2), uniform(0.2f, 1.5f));
        // Every fifth line runs along the axis, which takes the parallel branch.
        CLine3 line(vector(4), vector(4));
        if (n % 5 == 0) {
            const CVector3 offset = vector(0.3f);
            const float sign = n % 10 == 0 ? 1.0f : -1.0f;
            // The line covers five core lengths, from 2 before the core's start to 3 past it, or
            // the reverse for a negative sign, so both directions along the axis are tried. The
            // offset moves it off the axis and may carry it past a thin capsule.
            line.Set(capsule.GetLine().start + offset - capsule.GetLine().delta * (2 * sign),
                     capsule.GetLine().start + offset + capsule.GetLine().delta * (3 * sign));
        }
        float t[2];
        const int count = FindIntersection(line, capsule, t);
        // Only the first count entries of t are filled.
        for (int i = 0; i < count; ++i) {
            const CVector3 p = line.start + line.delta * t[i];
            EXPECT_NEAR(capsule.GetClosestCorePoint(p).Distance(p), capsule.GetRadius(), 2e-3f) << n;
        }
        if (count == 2) {
            EXPECT_LE(t[0], t[1]);
        }

        int firstInside = -1;
        float deepest = 1e30f;
        constexpr int kSamples = 400;
        // The loop goes on after the first inside sample because deepest needs the whole segment.
        for (int k = 0; k <= kSamples; ++k) {
            const CVector3 p = line.start + line.delta * (static_cast<float>(k) / kSamples);
            const float d = capsule.GetClosestCorePoint(p).Distance(p) - capsule.GetRadius();
            if (d < 0.0f && firstInside < 0) firstInside = k;
            deepest = std::min(deepest, d);
        }
        // Samples can step over a very shallow touch, so depths within 0.01 of the surface decide
        // nothing. A start inside is skipped because the segment test then reports where the line
        // leaves, not where it enters.
        if (std::fabs(deepest) < 1e-2f || firstInside == 0) continue; // grazing, or starting inside
        record.SetSwept(true);
        const EClsnState state = capsule.TestCollision(line, record, false);
        if (firstInside > 0) {
            ++hits;
            EXPECT_EQ(state, CLSN_STATE_CONTACT) << n;
            // The surface is crossed between the last outside sample and the first inside one. If
            // sample 100 is the first inside, the fraction must lie between 99/400 = 0.2475 and
            // 100/400 = 0.25, give or take 1e-4.
            EXPECT_GE(record.GetFraction(), static_cast<float>(firstInside - 1) / kSamples - 1e-4f) << n;
            EXPECT_LE(record.GetFraction(), static_cast<float>(firstInside) / kSamples + 1e-4f) << n;
        } else {
            EXPECT_EQ(state, CLSN_STATE_APART) << n;
        }
    }
    // Guards against an empty pass: without enough hits the contact branch above would hardly be
    // tested.
    EXPECT_GT(hits, 50);
}

class CapsuleVisibility : public scene_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Both matrices are brought up to date before the context gets the camera, since the tests
        // below project through it.
        camera.UpdateWorldToCamera();
        camera.UpdateCameraToClip();
        Context().SetCameraPointer(&camera);
    }
};

// The camera looks along view-space y (forward) through extents 1 and 0.75.
TEST_F(CapsuleVisibility, HiddenOnlyWhenAllCornersShareAnOutsideCode) {
    struct Case {
        const char* name;
        CVector3 start;
        CVector3 end;
        bool visible;
    };
    // At y = 50 the view reaches 50 to each side and 37.5 up and down. Codes must match as a whole
    // to hide the capsule: in the last row both ends are beyond left, but one is also above, so
    // the codes differ and it counts as visible.
    const Case cases[] = {
        {"in view", {0, 50, 0}, {0, 50, 1}, true},
        {"wholly left", {-200, 50, 0}, {-150, 50, 0}, false},
        {"wholly above", {0, 50, 100}, {0, 50, 120}, false},
        {"wholly behind", {0, -50, 0}, {1, -60, 1}, false},
        {"one end in view", {0, 50, 0}, {-200, 50, 0}, true},
        {"across the view, beyond left and right", {-200, 50, 0}, {200, 50, 0}, true},
        {"beyond left, one end also above", {-200, 50, 0}, {-200, 50, 100}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that is neither 0 nor all ones, so that clearing or filling the mask would show.
        Context().SetClipMask(0x1234u);
        EXPECT_EQ(CVolCapsule(c.start, c.end, 1.0f).TestVisibility(Context()), c.visible);
        EXPECT_EQ(Context().GetClipMask(), 0x1234u) << "the clip mask is not written";
    }

    // The screen rectangle of a capsule with both ends at one point is the sphere's.
    Context().ClearScreenRect();
    // Called for the screen rectangle it writes; the returned visibility is not needed.
    CVolCapsule(CVector3(2, 50, 1), CVector3(2, 50, 1), 1.0f).TestVisibility(Context());
    const float* rect = Context().GetScreenRect();
    // The order is least x, least z, greatest x, greatest z, each divided by the distance 50 and
    // the extent of its axis: (2 - 1) / 50 on the left, (1 + 1) / (0.75 * 50) at the top.
    EXPECT_NEAR(rect[0], 1.0f / 50.0f, 1e-6f);
    EXPECT_NEAR(rect[1], 0.0f, 1e-6f);
    EXPECT_NEAR(rect[2], 3.0f / 50.0f, 1e-6f);
    EXPECT_NEAR(rect[3], 2.0f / (0.75f * 50.0f), 1e-6f);
}

TEST_F(CapsuleVisibility, AFiberIsSeenAsACapsuleOfRadiusPointThree) {
    const CVector3 ends[][2] = {{{0, 50, 0}, {1, 60, 1}}, {{-200, 50, 0}, {-150, 50, 0}}, {{-50.2f, 50, 0}, {-50.2f, 50, 1}}};
    for (const auto& e : ends) {
        const bool asFiber = CVolFiber(e[0], e[1]).TestVisibility(Context());
        // Copied out because the capsule's call below writes to the same rectangle in the context.
        const float fiberRect[4] = {Context().GetScreenRect()[0], Context().GetScreenRect()[1],
                                    Context().GetScreenRect()[2], Context().GetScreenRect()[3]};
        EXPECT_EQ(asFiber, CVolCapsule(e[0], e[1], 0.3f).TestVisibility(Context()));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(fiberRect[i], Context().GetScreenRect()[i]);
    }
    // The loop only shows that fiber and capsule agree; these two lines fix the answers. In the
    // last pair the core is at x = -50.2, just past the view's edge at -50, and a radius of 0.3
    // reaches back to -49.9.
    EXPECT_FALSE(CVolFiber(ends[1][0], ends[1][1]).TestVisibility(Context()));
    EXPECT_TRUE(CVolFiber(ends[2][0], ends[2][1]).TestVisibility(Context())) << "the radius reaches into view";
}

} // namespace
