// The frustum volume: its shape and clamps, its bounding sphere before and after a move, the box and
// sphere tests against its planes, the rest through the bounding sphere, copies, and the line-plane
// intersection.

#include "source/volume/frustum.h"

#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/sphere.h"
#include "tests/scene/draw_fixture.h"
#include "tests/volume/volume_fixture.h"

#include <cmath>

namespace {

using volume_test::ExpectVector;
using Frustum = volume_test::RecordTest;

CVolBox Cube(const CVector3& centre, float half) {
    CVolBox box;
    box.SetCenter(centre);
    for (int i = 0; i < 3; ++i) {
        box.SetHalfSize(i, half);
        box.SetAxis(i, CVector3(i == 0, i == 1, i == 2));
    }
    return box;
}

TEST_F(Frustum, SetClampsItsParametersAndBoundsTheShapeWithASphere) {
    CVolFrustum frustum;
    frustum.Set(0.0f, 0.0f, -1.0f, -5.0f);
    EXPECT_FLOAT_EQ(frustum.GetWidth(), 0.1f);
    EXPECT_FLOAT_EQ(frustum.GetHeight(), 0.1f);
    EXPECT_FLOAT_EQ(frustum.GetNear(), 0.1f);
    EXPECT_FLOAT_EQ(frustum.GetFar(), 1.1f);
    EXPECT_EQ(frustum.GetRadius(), -1.0f) << "the interface's radius, not the bounding sphere's";

    frustum.Set(2.0f, 2.0f, 1.0f, 9.0f);
    ExpectVector(frustum.GetLocalCenter(), 0.0f, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(frustum.GetBoundingRadius(), std::sqrt(178.0f));
    ExpectVector(frustum.GetPlane(CVolFrustum::PLANE_NEAR).normal, 0.0f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(frustum.GetPlane(CVolFrustum::PLANE_NEAR).d, -1.0f);
    const float s = 1.0f / std::sqrt(2.0f);
    ExpectVector(frustum.GetPlane(CVolFrustum::PLANE_LEFT).normal, -s, -s, 0.0f);
    ExpectVector(frustum.GetPlane(CVolFrustum::PLANE_BOTTOM).normal, 0.0f, -s, -s);

    // Moved: planes, apex, forward point and centre follow; the radius is the same, and so is a
    // shape set again after the move.
    CMatrix m;
    m.BuildRotZ(1.5707964f);
    m.SetPos(CVector3(3.0f, 4.0f, 5.0f));
    frustum.Transform(m);
    ExpectVector(frustum.GetOrigin(), 3.0f, 4.0f, 5.0f);
    ExpectVector(frustum.GetForwardPoint(), 2.0f, 4.0f, 5.0f, 1e-3f); // y forward turned to -x
    ExpectVector(frustum.GetCenter(), -2.0f, 4.0f, 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(frustum.GetBoundingRadius(), std::sqrt(178.0f));
    frustum.Set(2.0f, 2.0f, 1.0f, 9.0f);
    EXPECT_FLOAT_EQ(frustum.GetBoundingRadius(), std::sqrt(178.0f));

    CVector3 min, max;
    frustum.GetExtents(min, max);
    EXPECT_FLOAT_EQ(max.x - min.x, 2.0f * std::sqrt(178.0f));
}

TEST_F(Frustum, ABoxIsTestedAgainstEveryPlaneAndASphereUntilItStraddlesOne) {
    CVolFrustum frustum;
    frustum.Set(2.0f, 2.0f, 1.0f, 9.0f); // apex at the origin, looking along +y
    struct BoxCase {
        const char* what;
        CVector3 centre;
        float half;
        EClsnState state;
    };
    const BoxCase boxes[] = {
        {"inside", CVector3(0.0f, 5.0f, 0.0f), 0.5f, CLSN_STATE_CONTACT},
        {"across the far plane", CVector3(0.0f, 9.0f, 0.0f), 0.5f, CLSN_STATE_CONTACT},
        {"behind the apex", CVector3(0.0f, -3.0f, 0.0f), 0.5f, CLSN_STATE_APART},
        // Below the bottom plane only (the last one looked at): inside near, far, left, right, top.
        {"under the bottom plane only", CVector3(0.0f, 5.0f, -8.0f), 0.5f, CLSN_STATE_APART},
    };
    for (const BoxCase& c : boxes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frustum.TestCollision(Cube(c.centre, c.half), record, true), c.state);
    }

    // A sphere straddling the near plane but wholly beyond the left one: contact, since the near
    // plane is looked at first; moved to straddle no plane, it is outside the left one.
    const CVolSphere straddling(CVector3(-3.0f, 1.0f, 0.0f), 0.5f);
    EXPECT_EQ(frustum.TestCollision(straddling, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(frustum.TestCollision(CVolSphere(CVector3(-6.0f, 3.0f, 0.0f), 0.5f), record, true), CLSN_STATE_APART);
    // Touching a plane from inside (e = -r) and from outside (e = r) goes on to the next plane.
    EXPECT_EQ(frustum.TestCollision(CVolSphere(CVector3(0.0f, 8.0f, 0.0f), 1.0f), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(frustum.TestCollision(CVolSphere(CVector3(0.0f, 10.0f, 0.0f), 1.0f), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_NOT_HANDLED) << "neither test writes the record";
    EXPECT_EQ(record.GetNumContacts(), 0);
}

TEST_F(Frustum, OtherKindsMeetItsBoundingSphere) {
    CVolFrustum frustum;
    frustum.Set(2.0f, 2.0f, 1.0f, 9.0f);
    CMatrix identity;
    identity.GetSlot(0);
    frustum.Transform(identity); // the world centre: (0, 5, 0), radius 13.34
    EXPECT_EQ(frustum.TestCollision(CVector3(0.0f, 5.0f, 13.0f), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(frustum.TestCollision(CVector3(0.0f, 5.0f, 14.0f), record, true), CLSN_STATE_APART);
    record.ClearContacts();

    // A capsule is handed over as a sphere would: the capsule's node comes first afterwards.
    volume_test::TestNode a("a"), b("b");
    record.SetNodes(&a, &b);
    const CVolCapsule capsule(CVector3(0.0f, 5.0f, 12.0f), CVector3(0.0f, 5.0f, 20.0f), 0.5f);
    EXPECT_EQ(frustum.TestCollision(capsule, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNodeA(), &b);
    record.ClearContacts();
    const CTriangle triangle(CVector3(), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(frustum.TestCollision(triangle, record, true), CLSN_STATE_NOT_HANDLED);

    // Visibility is the draw context's sphere test of the bounding sphere.
    class SphereLog : public scene_test::RecordingDrawContext {
    public:
        using RecordingDrawContext::RecordingDrawContext;
        bool IsSphereInView(const CVector3& centre, float radius) override {
            seenCentre = centre;
            seenRadius = radius;
            return false;
        }
        CVector3 seenCentre;
        float seenRadius = 0.0f;
    };
    CCamera camera;
    CViewport viewport;
    SphereLog context(camera, viewport, g_screen);
    EXPECT_FALSE(frustum.TestVisibility(context));
    ExpectVector(context.seenCentre, 0.0f, 5.0f, 0.0f);
    EXPECT_FLOAT_EQ(context.seenRadius, std::sqrt(178.0f));
}

TEST_F(Frustum, CopiesTakeThePlanesOnly) {
    CVolFrustum frustum;
    frustum.Set(2.0f, 2.0f, 1.0f, 9.0f);
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(1.0f, 2.0f, 3.0f));
    frustum.Transform(m);

    const CVolFrustum copy(frustum);
    EXPECT_FLOAT_EQ(copy.GetPlane(CVolFrustum::PLANE_FAR).d, frustum.GetPlane(CVolFrustum::PLANE_FAR).d);
    EXPECT_EQ(copy.GetBoundingRadius(), 0.0f);
    EXPECT_EQ(copy.GetFar(), 0.0f);
    ExpectVector(copy.GetCenter(), 0.0f, 0.0f, 0.0f);
    ExpectVector(copy.GetOrigin(), 0.0f, 0.0f, 0.0f);

    CVolFrustum assigned;
    assigned.Set(4.0f, 4.0f, 2.0f, 3.0f);
    assigned = frustum;
    EXPECT_FLOAT_EQ(assigned.GetPlane(CVolFrustum::PLANE_NEAR).d, frustum.GetPlane(CVolFrustum::PLANE_NEAR).d);
    EXPECT_FLOAT_EQ(assigned.GetFar(), 3.0f) << "assignment keeps the target's parameters";

    // TransformedCopy moves the source's planes and nothing else.
    CVolFrustum moved;
    m.SetPos(CVector3(0.0f, 10.0f, 0.0f));
    moved.TransformedCopy(frustum, m);
    EXPECT_FLOAT_EQ(moved.GetPlane(CVolFrustum::PLANE_FAR).d, frustum.GetPlane(CVolFrustum::PLANE_FAR).d + 10.0f);
    EXPECT_EQ(moved.GetBoundingRadius(), 0.0f);
    moved.TransformedCopy(CVolSphere(), m);
    EXPECT_EQ(console_test::CountOf(scene_test::Captured(), "not a frustum"), 1u);

    IVolume* made = frustum.Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_FRUSTUM);
    EXPECT_EQ(static_cast<CVolFrustum*>(made)->GetPlane(0).normal.w, 1.0f);
    delete made;
}

TEST_F(Frustum, FindIntersectionAlsoGivesAParallelLineAPoint) {
    const CPlane far(CVector3(0.0f, 1.0f, 0.0f), 9.0f);
    struct Case {
        const char* what;
        CVector3 start, end, point;
    };
    const Case cases[] = {
        {"crossing", CVector3(0, 0, 0), CVector3(0, 3, 0), CVector3(0, 9, 0)},
        {"behind the start", CVector3(0, 0, 0), CVector3(0, -1, 0), CVector3(0, 9, 0)},
        {"parallel, starting on the plane through the origin: the end", CVector3(0, 0, 0), CVector3(2, 0, 0),
         CVector3(2, 0, 0)},
        {"parallel elsewhere: start minus direction", CVector3(0, 5, 0), CVector3(2, 5, 0), CVector3(-2, 5, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVector3 out(7, 7, 7);
        EXPECT_TRUE(CVolFrustum::FindIntersection(far, CLine3(c.start, c.end), out));
        ExpectVector(out, c.point.x, c.point.y, c.point.z);
    }
}

} // namespace
