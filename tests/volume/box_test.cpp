// The box volume: its own routines against boxes, spheres, capsules, segments and planes, placement,
// extents, visibility, and the squared-distance helpers checked against dense sampling.
#include "source/volume/box.h"

#include "source/volume/capsule.h"
#include "source/volume/sphere.h"
#include "tests/scene/draw_fixture.h"
#include "tests/volume/volume_fixture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using volume_test::ExpectVector;
using Box = volume_test::RecordTest;

// An axis-aligned box.
CVolBox AlignedBox(const CVector3& centre, float hx, float hy, float hz) {
    CVolBox box;
    box.SetAxis(0, CVector3(1, 0, 0));
    box.SetAxis(1, CVector3(0, 1, 0));
    box.SetAxis(2, CVector3(0, 0, 1));
    box.SetHalfSize(0, hx);
    box.SetHalfSize(1, hy);
    box.SetHalfSize(2, hz);
    box.SetCenter(centre);
    return box;
}

// A box turned by `angle` radians about the z axis.
CVolBox TurnedBox(const CVector3& centre, float angle, float hx, float hy, float hz) {
    CVolBox box = AlignedBox(centre, hx, hy, hz);
    box.SetAxis(0, CVector3(std::cos(angle), std::sin(angle), 0));
    box.SetAxis(1, CVector3(-std::sin(angle), std::cos(angle), 0));
    return box;
}

// --- box against box -----------------------------------------------------------------------------------

TEST_F(Box, AgainstBoxesKeepsTheDeepestAxis) {
    // Unit boxes 1.5 apart on x: the y and z face axes overlap by -2, deeper than x's -0.5; the first
    // of them (A's y) is kept, with sign 0 since the centres do not differ in y.
    const CVolBox a = AlignedBox(CVector3(0, 0, 0), 1, 1, 1);
    const CVolBox b = AlignedBox(CVector3(1.5f, 0, 0), 1, 1, 1);
    EXPECT_EQ(a.TestCollision(b, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0, 0, 0);
    EXPECT_FLOAT_EQ(record.GetContacts()->m_depth, -2.0f);

    // The bookkeeping of one axis step: separation at overlap >= 0, a tie keeps the first axis.
    float minOverlap = 1e30f;
    float sign = 0.0f;
    CVolBox::EAxis best = CVolBox::AXIS_NONE;
    EXPECT_TRUE(CVolBox::BoxBoxTest(1.0f, -1.0f, CVolBox::AXIS_A0, minOverlap, sign, best));
    EXPECT_EQ(best, CVolBox::AXIS_NONE);
    EXPECT_FALSE(CVolBox::BoxBoxTest(2.0f, -1.0f, CVolBox::AXIS_A1, minOverlap, sign, best));
    EXPECT_FALSE(CVolBox::BoxBoxTest(2.0f, 1.0f, CVolBox::AXIS_A2, minOverlap, sign, best));
    EXPECT_EQ(best, CVolBox::AXIS_A1);
    EXPECT_EQ(sign, -1.0f);
    EXPECT_FALSE(CVolBox::BoxBoxTest(2.0f, 1e-40f, CVolBox::AXIS_B0, minOverlap, sign, best));
    EXPECT_EQ(best, CVolBox::AXIS_B0);
    EXPECT_EQ(sign, 0.0f) << "a denormal distance has no sign";
}

TEST_F(Box, AgainstBoxesContactsOfEachAxisGroup) {
    // A's axis: two tall posts side by side, B raised by 0.5; A's z axis is the deepest (tied with
    // B's, the first kept). The point is B's corner deepest toward A, the normal A's z.
    const CVolBox post = AlignedBox(CVector3(0, 0, 0), 0.5f, 0.5f, 3);
    const CVolBox raised = AlignedBox(CVector3(0.9f, 0, 0.5f), 0.5f, 0.5f, 3);
    EXPECT_EQ(post.TestCollision(raised, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    ExpectVector(record.GetContacts()->m_normal, 0, 0, 1);
    ExpectVector(record.GetContacts()->m_point, 0.9f, 0, -2.5f);
    EXPECT_NEAR(record.GetContacts()->m_depth, -5.5f, 1e-5f);
    record.ClearContacts();

    // B's axis: a long bar turned 45 degrees over a small cube; the bar's length is the deepest
    // axis, the point A's corner deepest along it.
    const CVolBox cube = AlignedBox(CVector3(0, 0, 0), 0.5f, 0.5f, 0.5f);
    const CVolBox bar = TurnedBox(CVector3(0.3f, 0.3f, 0), 0.785398163f, 3, 0.5f, 0.5f);
    EXPECT_EQ(cube.TestCollision(bar, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    const float s = std::sqrt(0.5f);
    ExpectVector(record.GetContacts()->m_normal, s, s, 0);
    ExpectVector(record.GetContacts()->m_point, 0.5f, 0.5f, 0);

    // Without contacts only the state is answered.
    CCollision fresh;
    EXPECT_EQ(cube.TestCollision(bar, fresh, false), CLSN_STATE_CONTACT);
    EXPECT_EQ(fresh.GetNumContacts(), 0);
    EXPECT_EQ(fresh.GetRecordedState(), CLSN_STATE_NOT_HANDLED);
}

TEST_F(Box, SeparatedOnlyAlongAnEdgeEdgeAxis) {
    // Two long bars crossing at right angles, one turned 45 degrees about its length, the other about
    // its own: their diamond cross-sections face each other with the edges crossing, apart by 0.1 along
    // z. Each face axis overlaps; only the cross product of the two lengths (z) separates.
    const float s = std::sqrt(0.5f);
    CVolBox a = AlignedBox(CVector3(0, 0, 0), 5, 1, 1);
    a.SetAxis(1, CVector3(0, s, s));
    a.SetAxis(2, CVector3(0, -s, s));
    CVolBox b = AlignedBox(CVector3(0, 0, 2 * std::sqrt(2.0f) + 0.1f), 1, 5, 1);
    b.SetAxis(0, CVector3(s, 0, s));
    b.SetAxis(2, CVector3(-s, 0, s));
    EXPECT_EQ(a.TestCollision(b, record, true), CLSN_STATE_APART);
    EXPECT_EQ(record.GetRecordedState(), CLSN_STATE_APART);

    // Pushed 0.2 together the edges meet: the edge-edge axis is the shallowest, not the kept one,
    // but the contact is reported.
    b.SetCenter(CVector3(0, 0, 2 * std::sqrt(2.0f) - 0.1f));
    EXPECT_EQ(a.TestCollision(b, record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(record.GetNumContacts(), 1);
}

// --- box against sphere and point ----------------------------------------------------------------------

TEST_F(Box, AgainstSpheres) {
    const CVolBox box = AlignedBox(CVector3(0, 0, 0), 2, 1, 1);
    struct Case {
        const char* name;
        CVector3 centre;
        float radius;
        EClsnState state;
        CVector3 normal;
        CVector3 point;
        float depth;
    };
    const Case cases[] = {
        {"touching a face exactly", {0, 3, 0}, 2.0f, CLSN_STATE_APART, {}, {}, 0},
        {"into a face", {0, 2.5f, 0}, 2.0f, CLSN_STATE_CONTACT, {0, 1, 0}, {0, 1, 0}, -0.5f},
        {"beyond a corner", {3, 2, 0}, 2.0f, CLSN_STATE_CONTACT, {std::sqrt(0.5f), std::sqrt(0.5f), 0}, {2, 1, 0},
         std::sqrt(2.0f) - 2.0f},
        // Inside: the nearest face (y, 0.7 away) less the radius, zero normal, point at the centre.
        {"centre inside", {0.5f, 0.3f, 0}, 0.5f, CLSN_STATE_CONTACT, {0, 0, 0}, {0.5f, 0.3f, 0}, -0.7f - 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearContacts();
        EXPECT_EQ(box.TestCollision(CVolSphere(c.centre, c.radius), record, true), c.state);
        if (c.state != CLSN_STATE_CONTACT) {
            EXPECT_EQ(record.GetNumContacts(), 0);
            continue;
        }
        ASSERT_EQ(record.GetNumContacts(), 1);
        const SClsnContact& contact = *record.GetContacts();
        ExpectVector(contact.m_normal, c.normal.x, c.normal.y, c.normal.z);
        ExpectVector(contact.m_point, c.point.x, c.point.y, c.point.z);
        EXPECT_NEAR(contact.m_depth, c.depth, 1e-5f);
    }

    // A point is a sphere of radius 0.005.
    record.ClearContacts();
    EXPECT_EQ(box.TestCollision(CVector3(0, 1.004f, 0), record, true), CLSN_STATE_CONTACT);
    EXPECT_EQ(box.TestCollision(CVector3(0, 1.006f, 0), record, false), CLSN_STATE_APART);
}

// --- box against capsule -------------------------------------------------------------------------------

TEST_F(Box, AgainstCapsules) {
    const CVolBox box = AlignedBox(CVector3(0, 0, 0), 1, 1, 1);
    EXPECT_TRUE(CVolBox::boxcapsule_testaxis(3.0f, 0.0f, 1.0f, 1.5f));
    EXPECT_FALSE(CVolBox::boxcapsule_testaxis(3.0f, -1.0f, 1.0f, 1.5f));
    EXPECT_TRUE(CVolBox::boxcapsule_testaxis(3.0f, 1.0f, 1.0f, 1.5f));
    EXPECT_TRUE(CVolBox::boxcapsule_testaxis(-3.0f, -1.0f, 1.0f, 1.5f));
    EXPECT_FALSE(CVolBox::boxcapsule_testaxis(-3.0f, 1.0f, 1.0f, 1.5f));

    // A standing capsule beside the box, 0.3 into its +x face.
    const CVolCapsule capsule(CVector3(1.2f, 0, -2), CVector3(1.2f, 0, 2), 0.5f);
    EXPECT_EQ(box.TestCollision(capsule, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    const SClsnContact& contact = *record.GetContacts();
    ExpectVector(contact.m_normal, 1, 0, 0);
    EXPECT_NEAR(contact.m_depth, -0.3f, 1e-5f);
    EXPECT_NEAR(contact.m_point.x, 0.7f, 1e-5f) << "on the capsule's surface";
    record.ClearContacts();

    // Apart along a box axis, and apart only diagonally (past the separating tests of the axes).
    EXPECT_EQ(box.TestCollision(CVolCapsule(CVector3(2, 0, -2), CVector3(2, 0, 2), 0.5f), record, true),
              CLSN_STATE_APART);
    EXPECT_EQ(box.TestCollision(CVolCapsule(CVector3(1.6f, 1.6f, -2), CVector3(1.6f, 1.6f, 2), 0.7f), record, true),
              CLSN_STATE_APART);
    EXPECT_EQ(record.GetNumContacts(), 0);
    // A core through the box: contact with a zero normal.
    EXPECT_EQ(box.TestCollision(CVolCapsule(CVector3(0, 0, -2), CVector3(0, 0, 2), 0.5f), record, true),
              CLSN_STATE_CONTACT);
}

// --- box against segment -------------------------------------------------------------------------------

TEST_F(Box, AgainstSegments) {
    const CVolBox box = AlignedBox(CVector3(0, 0, 0), 1, 1, 1);
    struct Case {
        const char* name;
        CVector3 start;
        CVector3 end;
        bool swept;
        EClsnState state;
        float fraction;
        CVector3 normal;
        float depth;
    };
    const Case cases[] = {
        {"through the -x face", {-3, 0, 0}, {3, 0, 0}, false, CLSN_STATE_CONTACT, 1.0f / 3.0f, {-1, 0, 0}, 4.0f},
        {"swept: depth 0", {-3, 0, 0}, {3, 0, 0}, true, CLSN_STATE_CONTACT, 1.0f / 3.0f, {-1, 0, 0}, 0.0f},
        {"through the +y face", {0, 3, 0.5f}, {0, -3, 0.5f}, false, CLSN_STATE_CONTACT, 1.0f / 3.0f, {0, 1, 0}, 4.0f},
        {"starts inside: the exit face", {0.5f, 0, 0}, {0.5f, 0, 4}, false, CLSN_STATE_CONTACT, 0.0f, {0, 0, 1},
         4.0f},
        {"starts inside, swept", {0.5f, 0, 0}, {0.5f, 0, 4}, true, CLSN_STATE_CONTACT, 0.0f, {0, 0, 1}, 0.0f},
        {"ends on a face", {-3, 0, 0}, {-1, 0, 0}, false, CLSN_STATE_CONTACT, 1.0f, {-1, 0, 0}, 0.0f},
        {"stops short", {-3, 0, 0}, {-1.1f, 0, 0}, false, CLSN_STATE_APART, -1, {}, 0},
        {"behind", {3, 0, 0}, {5, 0, 0}, false, CLSN_STATE_APART, -1, {}, 0},
        {"within 1e-6 of parallel, outside the slab", {-3, 1.5f, 0}, {3, 1.5f + 5e-7f, 0}, false, CLSN_STATE_APART,
         -1, {}, 0},
        {"passes beside an edge", {-1, 3.1f, 0}, {3.1f, -1, 0}, false, CLSN_STATE_APART, -1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.ClearContacts();
        record.SetSwept(c.swept);
        record.SetFraction(-1.0f);
        EXPECT_EQ(box.TestCollision(CLine3(c.start, c.end), record, false), c.state);
        EXPECT_NEAR(record.GetFraction(), c.fraction, 1e-6f) << "written also without contacts";
        EXPECT_EQ(box.TestCollision(CLine3(c.start, c.end), record, true), c.state);
        if (c.state != CLSN_STATE_CONTACT) {
            EXPECT_EQ(record.GetNumContacts(), 0);
            continue;
        }
        ASSERT_EQ(record.GetNumContacts(), 1);
        const SClsnContact& contact = *record.GetContacts();
        ExpectVector(contact.m_normal, c.normal.x, c.normal.y, c.normal.z);
        const CVector3 hit = c.start + (c.end - c.start) * c.fraction;
        ExpectVector(contact.m_point, hit.x, hit.y, hit.z);
        EXPECT_NEAR(contact.m_depth, c.depth, 1e-5f) << "positive: the rest of the segment";
    }
}

// --- box against plane ---------------------------------------------------------------------------------

TEST_F(Box, OnAPlaneTheEarlierOfEquallyDeepCorners) {
    // Tilted about y: the corners (+,-,-) and (+,+,-) lie equally deep; (+,-,-) is visited first.
    const CVolBox box = AlignedBox(CVector3(0, 0, 0), 1, 1, 1);
    const CPlane plane(CVector3(-std::sqrt(0.5f), 0, std::sqrt(0.5f)), -1.0f);
    EXPECT_EQ(box.TestCollision(plane, record, true), CLSN_STATE_CONTACT);
    ASSERT_EQ(record.GetNumContacts(), 1);
    const SClsnContact& contact = *record.GetContacts();
    const float e = 1.0f - std::sqrt(2.0f);
    EXPECT_NEAR(contact.m_depth, e, 1e-5f);
    const CVector3 projected = CVector3(1, -1, -1) - plane.normal * e;
    ExpectVector(contact.m_point, projected.x, projected.y, projected.z);
    ExpectVector(contact.m_normal, -plane.normal.x, -plane.normal.y, -plane.normal.z);

    record.ClearContacts();
    EXPECT_EQ(box.TestCollision(CPlane(CVector3(0, 0, 1), -1.0f), record, true), CLSN_STATE_APART)
        << "resting exactly on the plane";
}

// --- placement, extents, visibility ---------------------------------------------------------------------

TEST_F(Box, PlacementAndExtents) {
    // Corners maximum first: negative half sizes, extents still ordered.
    CVolBox box = AlignedBox(CVector3(), 0, 0, 0);
    box.SetAxis(0, CVector3(2, 0, 0)); // normalised after the half sizes are taken
    box.SetCorners(CVector3(1, 0, -1), CVector3(3, 2, 1));
    ExpectVector(box.GetCenter(), 2, 1, 0);
    EXPECT_FLOAT_EQ(box.GetHalfSize(0), 2.0f);
    EXPECT_FLOAT_EQ(box.GetHalfSize(1), 1.0f);
    EXPECT_FLOAT_EQ(box.GetHalfSize(2), 1.0f);
    ExpectVector(box.GetAxis(0), 1, 0, 0);
    box.SetCorners(CVector3(3, 2, 1), CVector3(1, 0, -1));
    EXPECT_FLOAT_EQ(box.GetHalfSize(0), -1.0f);
    EXPECT_FLOAT_EQ(box.GetHalfSize(2), -1.0f);
    CVector3 min;
    CVector3 max;
    box.GetExtents(min, max);
    ExpectVector(min, 1, 0, -1);
    ExpectVector(max, 3, 2, 1);

    // A turned box's extents enclose its corners.
    const CVolBox turned = TurnedBox(CVector3(1, 1, 1), 0.5f, 2, 1, 0.5f);
    turned.GetExtents(min, max);
    const float ex = 2 * std::cos(0.5f) + std::sin(0.5f);
    EXPECT_NEAR(min.x, 1 - ex, 1e-5f);
    EXPECT_NEAR(max.x, 1 + ex, 1e-5f);
    EXPECT_NEAR(min.z, 0.5f, 1e-5f);

    // TransformedCopy: rotated and moved axes, the scale ignored.
    CMatrix m;
    m.BuildScale(3.0f);
    m.m[12] = 10.0f;
    CVolBox moved;
    moved.TransformedCopy(AlignedBox(CVector3(1, 0, 0), 1, 2, 3), m);
    ExpectVector(moved.GetCenter(), 13, 0, 0);
    ExpectVector(moved.GetAxis(1), 0, 1, 0);
    EXPECT_FLOAT_EQ(moved.GetHalfSize(2), 3.0f);
    moved.TransformedCopy(CVolSphere(), m);
    EXPECT_NE(scene_test::Captured().find("not a box"), std::string::npos);
    ExpectVector(moved.GetCenter(), 13, 0, 0);

    IVolume* made = box.Create();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), VOLUME_KIND_BOX);
    EXPECT_EQ(made->GetRadius(), -1.0f);
    delete made;
}

class BoxVisibility : public scene_test::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // A box-shaped view: 1 <= y <= 100, |x| <= 10, |z| <= 10, normals out of it.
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

TEST_F(BoxVisibility, HiddenOnlyWhollyBeyondAPlane) {
    struct Case {
        const char* name;
        CVector3 centre;
        float angle;
        bool visible;
    };
    const Case cases[] = {
        {"inside", {0, 50, 0}, 0.0f, true},
        {"straddles the left plane", {-10.5f, 50, 0}, 0.0f, true},
        {"wholly left", {-11.5f, 50, 0}, 0.0f, false},
        {"turned: a corner reaches back in", {-11.2f, 50, 0}, 0.785398f, true},
        {"wholly behind the near plane", {0, -0.5f, 0}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context().SetClipMask(0xFFFFFFFFu);
        EXPECT_EQ(TurnedBox(c.centre, c.angle, 1, 1, 1).TestVisibility(Context()), c.visible);
        EXPECT_EQ(Context().GetClipMask(), 0u);
    }
}

// --- squared distances against dense sampling ----------------------------------------------------------

// Squared distance of a point to the box, in double, from the box coordinates.
double ReferencePointSqr(const CVolBox& box, double x, double y, double z) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const CVector3& a = box.GetAxis(i);
        const CVector3& c = box.GetCenter();
        const double p = (x - c.x) * a.x + (y - c.y) * a.y + (z - c.z) * a.z;
        const double h = box.GetHalfSize(i);
        const double e = std::max(0.0, std::fabs(p) - h);
        sum += e * e;
    }
    return sum;
}

// The smallest squared distance along start + t * delta for t in [lo, hi]: dense samples, then a
// ternary refinement around the best (the function is convex).
double ReferenceSegmentSqr(const CVolBox& box, const CLine3& line, double lo, double hi) {
    const auto f = [&](double t) {
        return ReferencePointSqr(box, line.start.x + t * line.delta.x, line.start.y + t * line.delta.y,
                                 line.start.z + t * line.delta.z);
    };
    for (int round = 0; round < 60; ++round) {
        const double m1 = lo + (hi - lo) / 3.0;
        const double m2 = hi - (hi - lo) / 3.0;
        if (f(m1) <= f(m2))
            hi = m2;
        else
            lo = m1;
    }
    double best = f(lo);
    return best;
}

struct Random {
    std::mt19937 engine{29};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
    CVector3 Vector(float r) { return CVector3(Uniform(-r, r), Uniform(-r, r), Uniform(-r, r)); }
    // A random orthonormal frame, or (when `exact`) a signed permutation of the world axes, so that
    // directions built from its axes have exact zero components in the box frame.
    CVolBox Box(bool exact) {
        CVolBox box;
        if (exact) {
            int order[3] = {0, 1, 2};
            std::shuffle(order, order + 3, engine);
            for (int i = 0; i < 3; ++i) {
                float v[3] = {0, 0, 0};
                v[order[i]] = Uniform(-1, 1) < 0 ? -1.0f : 1.0f;
                box.SetAxis(i, CVector3(v[0], v[1], v[2]));
            }
        } else {
            CVector3 a = Vector(1);
            a.Normalize();
            CVector3 b = a.Cross(Vector(1));
            b.Normalize();
            box.SetAxis(0, a);
            box.SetAxis(1, b);
            box.SetAxis(2, a.Cross(b));
        }
        for (int i = 0; i < 3; ++i) box.SetHalfSize(i, Uniform(0.1f, 3.0f));
        box.SetCenter(Vector(5));
        return box;
    }
};

// The box's closest point from the outputs, in world space.
CVector3 BoxPoint(const CVolBox& box, float b0, float b1, float b2) {
    return box.GetCenter() + box.GetAxis(0) * b0 + box.GetAxis(1) * b1 + box.GetAxis(2) * b2;
}

void ExpectSqrNear(double value, double reference) {
    EXPECT_NEAR(value, reference, 2e-3 * (1.0 + reference));
}

TEST(BoxDistance, PointAgainstSampling) {
    Random random;
    for (int n = 0; n < 500; ++n) {
        const CVolBox box = random.Box(n % 2 == 0);
        const CVector3 p = random.Vector(10);
        float b[3];
        const float sqr = BoxPointSqrDistance(p, box, &b[0], &b[1], &b[2]);
        ExpectSqrNear(sqr, ReferencePointSqr(box, p.x, p.y, p.z));
        ExpectSqrNear(p.DistanceSquared(BoxPoint(box, b[0], b[1], b[2])), sqr);
        for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(b[i]), box.GetHalfSize(i) * 1.0001f);
        EXPECT_EQ(BoxPointSqrDistance(p, box, nullptr, nullptr, nullptr), sqr);
    }
}

// Line and segment distances for random lines, and for directions with one, two and three zero
// components in the box frame.
TEST(BoxDistance, LinesAndSegmentsAgainstSampling) {
    Random random;
    for (int zeros = 0; zeros <= 3; ++zeros) {
        SCOPED_TRACE(zeros);
        for (int n = 0; n < 400; ++n) {
            const bool exact = zeros > 0 || n % 2 == 0;
            const CVolBox box = random.Box(exact);
            CVector3 direction;
            const int skip = static_cast<int>(random.Uniform(0, 3)) % 3;
            for (int i = 0; i < 3; ++i) {
                // Zero components: `zeros` of the three box axes are left out of the direction.
                const bool left = zeros == 3 || (zeros == 2 && i != skip) || (zeros == 1 && i == skip);
                if (!left) direction += box.GetAxis(i) * random.Uniform(-4, 4);
            }
            // Starts near the box so every region (inside, faces, edges, corners) is reached.
            const CVector3 start = box.GetCenter() + random.Vector(6);
            const CLine3 line(start, start + direction);

            float t = -99;
            float b[3];
            const float lineSqr = BoxLineSqrDistance(line, box, &t, &b[0], &b[1], &b[2]);
            if (zeros < 3) ExpectSqrNear(lineSqr, ReferenceSegmentSqr(box, line, -200.0, 200.0));
            else {
                EXPECT_EQ(t, 0.0f);
                ExpectSqrNear(lineSqr, ReferencePointSqr(box, start.x, start.y, start.z));
            }
            // The outputs reproduce the distance.
            const CVector3 onLine = line.start + line.delta * t;
            ExpectSqrNear(onLine.DistanceSquared(BoxPoint(box, b[0], b[1], b[2])), lineSqr);

            const float segmentSqr = BoxSegmentSqrDistance(line, box, &t, &b[0], &b[1], &b[2]);
            ExpectSqrNear(segmentSqr, ReferenceSegmentSqr(box, line, 0.0, 1.0));
            EXPECT_GE(segmentSqr, 0.0f);
            EXPECT_GE(t, 0.0f);
            EXPECT_LE(t, 1.0f);
            const CVector3 onSegment = line.start + line.delta * t;
            ExpectSqrNear(onSegment.DistanceSquared(BoxPoint(box, b[0], b[1], b[2])), segmentSqr);
        }
    }
}

TEST(BoxDistance, SegmentBeforeItsStartTakesTheStart) {
    const CVolBox box = AlignedBox(CVector3(0, 0, 0), 1, 1, 1);
    const CLine3 line(CVector3(3, 0, 0), CVector3(5, 0, 0));
    float t = -1;
    float b[3];
    EXPECT_FLOAT_EQ(BoxLineSqrDistance(line, box, &t, &b[0], &b[1], &b[2]), 0.0f);
    EXPECT_LT(t, 0.0f);
    EXPECT_FLOAT_EQ(BoxSegmentSqrDistance(line, box, &t, &b[0], &b[1], &b[2]), 4.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(b[0], 1.0f);
}

// The segment routine agrees with sampled points: a hit exactly when some sample lies in the box,
// at a fraction no later than the first inside sample.
TEST_F(Box, SegmentTestAgreesWithSampling) {
    Random random;
    int hits = 0;
    for (int n = 0; n < 400; ++n) {
        const CVolBox box = random.Box(false);
        const CVector3 start = box.GetCenter() + random.Vector(6);
        const CLine3 line(start, box.GetCenter() + random.Vector(6));
        int firstInside = -1;
        bool nearBorder = false;
        constexpr int kSamples = 400;
        for (int k = 0; k <= kSamples && firstInside < 0; ++k) {
            const CVector3 p = line.start + line.delta * (static_cast<float>(k) / kSamples);
            float b[3];
            const float sqr = BoxPointSqrDistance(p, box, &b[0], &b[1], &b[2]);
            if (sqr == 0.0f) firstInside = k;
            if (sqr < 1e-3f) nearBorder = true;
        }
        record.SetSwept(true);
        const EClsnState state = box.TestCollision(line, record, false);
        if (firstInside >= 0) {
            ++hits;
            EXPECT_EQ(state, CLSN_STATE_CONTACT);
            EXPECT_LE(record.GetFraction(), static_cast<float>(firstInside) / kSamples + 1e-4f);
        } else if (!nearBorder) {
            EXPECT_EQ(state, CLSN_STATE_APART);
        }
    }
    EXPECT_GT(hits, 50);
}

} // namespace
