// The sphere volume: its own routines against spheres, points, segments and planes, placement,
// extents and the visibility test.
#include "source/volume/sphere.h"

#include "tests/scene/draw_fixture.h"
#include "tests/volume/volume_fixture.h"

#include <cmath>

namespace {

using volume_test::ExpectVector;
using Sphere = volume_test::RecordTest;

TEST_F(Sphere, AgainstSpheres) {
    const CVolSphere a(CVector3(1.0f, 0.0f, 0.0f), 1.0f);

    // Touching exactly is apart, and only the recorded state is written.
    EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(1.0f, 3.0f, 0.0f), 2.0f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 0);

    // Overlap: normal toward the other, point on this surface, negative depth.
    EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(1.0f, 2.5f, 0.0f), 2.0f), record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0.0f, 1.0f, 0.0f);
    ExpectVector(record.GetContacts()->m_point, 1.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -0.5f);
    EXPECT_EQ(record.GetContacts()->m_userData, 0u);

    // One centre: the zero normal, the point at the centre, depth -(r1 + r2).
    record.ClearContacts();
    EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(1.0f, 0.0f, 0.0f), 0.5f), record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0.0f, 0.0f, 0.0f);
    ExpectVector(record.GetContacts()->m_point, 1.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -1.5f);

    // Without findContacts nothing is written.
    CCollision quiet;
    EXPECT_EQ(a.TestCollision(CVolSphere(CVector3(), 1.0f), quiet, false), CLSN_STATE_CONTACT);
    EXPECT_EQ(quiet.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    EXPECT_EQ(quiet.GetNumContacts(), 0);
}

TEST_F(Sphere, AgainstAPoint) {
    const CVolSphere a(CVector3(), 2.0f);
    EXPECT_EQ(a.TestCollision(CVector3(0.0f, 0.0f, 2.5f), record, true), CLSN_STATE_APART);
    EXPECT_EQ(a.TestCollision(CVector3(0.0f, 0.0f, 1.5f), record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0.0f, 0.0f, 1.0f);
    ExpectVector(record.GetContacts()->m_point, 0.0f, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -0.5f);
}

// Segments along x through a unit sphere at the origin, unless the case says otherwise.
TEST_F(Sphere, AgainstSegments) {
    struct Case {
        const char* name;
        CVector3 start, end;
        bool swept;
        EClsnState state;
        float fraction;  // the record's fraction afterwards (it starts at 0.5)
        int contacts;    // 0 or 1
        CVector3 point;  // of the contact
        float depth;     // of the contact
    };
    const Case cases[] = {
        {"enters at a quarter", {-2, 0, 0}, {2, 0, 0}, false, CLSN_STATE_CONTACT, 0.25f, 1, {-1, 0, 0}, -3.0f},
        {"swept: no remainder", {-2, 0, 0}, {2, 0, 0}, true, CLSN_STATE_CONTACT, 0.25f, 1, {-1, 0, 0}, 0.0f},
        {"misses the sphere", {-2, 2, 0}, {2, 2, 0}, false, CLSN_STATE_APART, 0.5f, 0, {}, 0.0f},
        {"entry beyond its end (t0 > 1)", {-3, 0, 0}, {-1.5f, 0, 0}, false, CLSN_STATE_APART, 0.5f, 0, {}, 0.0f},
        {"wholly behind its start", {1.5f, 0, 0}, {3, 0, 0}, false, CLSN_STATE_APART, 0.5f, 0, {}, 0.0f},
        {"starts inside", {0, 0, 0}, {2, 0, 0}, false, CLSN_STATE_CONTACT, 0.5f, 0, {}, 0.0f},
        {"starts inside, swept", {0, 0, 0}, {2, 0, 0}, true, CLSN_STATE_CONTACT, 0.0f, 1, {0, 0, 0}, 0.0f},
        {"tangent", {-2, 1, 0}, {2, 1, 0}, false, CLSN_STATE_CONTACT, 0.5f, 1, {0, 1, 0}, -2.0f},
        {"shorter than the limit, inside", {0.5f, 0, 0}, {0.501f, 0, 0}, false, CLSN_STATE_CONTACT, 1.0f, 1,
         {0.501f, 0, 0}, -0.5f},
        {"shorter than the limit, outside", {1.5f, 0, 0}, {1.501f, 0, 0}, false, CLSN_STATE_APART, 1.0f, 0, {}, 0.0f},
    };
    const CVolSphere unit(CVector3(), 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCollision r;
        r.SetFraction(0.5f);
        r.SetSwept(c.swept);
        EXPECT_EQ(unit.TestCollision(CLine3(c.start, c.end), r, true), c.state);
        EXPECT_EQ(r.GetRecordedState(), c.state);
        EXPECT_FLOAT_EQ(r.GetFraction(), c.fraction);
        ASSERT_EQ(r.GetNumContacts(), c.contacts);
        if (c.contacts) {
            ExpectVector(r.GetContacts()->m_point, c.point.x, c.point.y, c.point.z);
            EXPECT_NEAR(r.GetContacts()->m_depth, c.depth, 1e-4f);
        }

        // Asked only whether they meet: the same state and fraction, and nothing else written.
        CCollision quiet;
        quiet.SetFraction(0.5f);
        quiet.SetSwept(c.swept);
        EXPECT_EQ(unit.TestCollision(CLine3(c.start, c.end), quiet, false), c.state);
        EXPECT_FLOAT_EQ(quiet.GetFraction(), c.fraction);
        EXPECT_EQ(quiet.GetNumContacts(), 0);
        EXPECT_EQ(quiet.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
    }

    // The contact normal of an entry points from the centre to the entry point.
    unit.TestCollision(CLine3(CVector3(0, -2, 0), CVector3(0, 2, 0)), record, true);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0.0f, -1.0f, 0.0f);
}

TEST_F(Sphere, RestingOnAPlane) {
    // The plane z = 0, solid below; the sphere sinks 0.1 into it.
    const CPlane ground(CVector3(0.0f, 0.0f, 1.0f), 0.0f);
    const CVolSphere ball(CVector3(2.0f, 3.0f, 0.9f), 1.0f);
    EXPECT_EQ(ball.TestCollision(ground, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0.0f, 0.0f, -1.0f);
    EXPECT_NEAR(record.GetContacts()->m_depth, -0.1f, 1e-6f);
    ExpectVector(record.GetContacts()->m_point, 2.0f, 3.0f, 1.0f);

    const CVolSphere above(CVector3(0.0f, 0.0f, 1.5f), 1.0f);
    EXPECT_EQ(above.TestCollision(ground, record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 1);
}

TEST_F(Sphere, TransformedCopyScalesByTheFirstRowOnly) {
    CMatrix m;
    m.BuildScale(CVector3(2.0f, 3.0f, 1.0f));
    m.m[12] = 10.0f;
    m.m[13] = 20.0f;
    m.m[14] = 30.0f;
    const CVolSphere source(CVector3(1.0f, 1.0f, 1.0f), 0.5f);
    CVolSphere moved;
    moved.TransformedCopy(source, m);
    EXPECT_FLOAT_EQ(moved.GetRadius(), 1.0f);
    ExpectVector(moved.GetCenter(), 12.0f, 23.0f, 31.0f);

    CVector3 min;
    CVector3 max;
    moved.GetExtents(min, max);
    ExpectVector(min, 11.0f, 22.0f, 30.0f);
    ExpectVector(max, 13.0f, 24.0f, 32.0f);

    // A source of another kind leaves the sphere as it was.
    const IVolume other;
    moved.TransformedCopy(other, m);
    EXPECT_FLOAT_EQ(moved.GetRadius(), 1.0f);
    EXPECT_NE(scene_test::Captured().find("not a sphere"), std::string::npos);

    IVolume* made = source.Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_SPHERE);
    EXPECT_EQ(made->GetRadius(), 0.0f);
    delete made;
}

// --- visibility ------------------------------------------------------------------------------------------

class SphereVisibility : public scene_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A box-shaped view: 1 <= y <= 100, |x| <= 10, |z| <= 10, normals out of it; the camera at the
        // origin looking along +y.
        const CPlane planes[6] = {
            {CVector3(0.0f, -1.0f, 0.0f), -1.0f}, {CVector3(0.0f, 1.0f, 0.0f), 100.0f},
            {CVector3(-1.0f, 0.0f, 0.0f), 10.0f}, {CVector3(1.0f, 0.0f, 0.0f), 10.0f},
            {CVector3(0.0f, 0.0f, 1.0f), 10.0f},  {CVector3(0.0f, 0.0f, -1.0f), 10.0f},
        };
        for (int i = 0; i < 6; ++i)
            frustum.m_planes[i] = planes[i];
        camera.UpdateWorldToCamera();
        camera.UpdateCameraToClip();
        Context().SetCameraPointer(&camera);
        Context().SetFrustum(&frustum);
    }
};

TEST_F(SphereVisibility, ClipBitsOfThePlanesTheSphereReachesBeyond) {
    struct Case {
        const char* name;
        CVector3 centre;
        float radius;
        bool visible;
        u32 mask;
    };
    const Case cases[] = {
        {"inside", {0, 50, 0}, 1.0f, true, 0},
        {"straddles the near plane", {0, 1, 0}, 1.0f, true, 1u << 26},
        {"straddles the far plane", {0, 100, 0}, 1.0f, true, 1u << 27},
        {"straddles the left plane", {-10, 50, 0}, 1.0f, true, 1u << 30},
        {"straddles the right plane", {10, 50, 0}, 1.0f, true, 1u << 31},
        {"straddles the top plane", {0, 50, 10}, 1.0f, true, 1u << 29},
        {"straddles the bottom plane", {0, 50, -10}, 1.0f, true, 1u << 28},
        {"left and top", {-10, 50, 10}, 1.0f, true, (1u << 30) | (1u << 29)},
        {"wholly left", {-12, 50, 0}, 1.0f, false, 1u << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context().SetClipMask(0xFFFFFFFFu);
        const CVolSphere sphere(c.centre, c.radius);
        EXPECT_EQ(sphere.TestVisibility(Context()), c.visible);
        EXPECT_EQ(Context().GetClipMask(), c.mask);
    }
}

TEST_F(SphereVisibility, TheScreenRectangleHoldsTheTwoProjectedCorners) {
    // The camera looks along view-space y: a sphere 50 ahead, 2 to the right and 1 up, seen through
    // extents 1 and 0.75; the corners lie across the view (right and up).
    Context().ClearScreenRect();
    const CVolSphere sphere(CVector3(2.0f, 50.0f, 1.0f), 1.0f);
    sphere.TestVisibility(Context());
    const float* rect = Context().GetScreenRect();
    EXPECT_NEAR(rect[0], 1.0f / 50.0f, 1e-6f);
    EXPECT_NEAR(rect[1], 0.0f, 1e-6f);
    EXPECT_NEAR(rect[2], 3.0f / 50.0f, 1e-6f);
    EXPECT_NEAR(rect[3], 2.0f / (0.75f * 50.0f), 1e-6f);
}

} // namespace
