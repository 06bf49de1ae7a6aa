// The camera's matrices, turns, outcodes and published variables, and the frustum planes.
#include "source/ai_script/bsobject.h"
#include "source/display/camera.h"
#include "source/display/frustum.h"
#include "tests/scene/draw_fixture.h"
#include "tools/script/script_host.h"

#include <cmath>
#include <cstring>

namespace {

using Camera = scene_test::DrawTest;

// Absolute, not relative: the largest coordinate compared with it is 100 or less, where the
// spacing of floats stays below this value.
constexpr float kTolerance = 1e-5f;

void ExpectNear(const CVector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kTolerance);
    EXPECT_NEAR(v.y, y, kTolerance);
    EXPECT_NEAR(v.z, z, kTolerance);
}

TEST_F(Camera, PerspectiveStoresTangentsAndAnswersFullAngles) {
    // Starts with every matrix current and the change flag down, so the flags read below can only
    // come from SetPerspective.
    camera.AttemptUpdate(1.0f);
    camera.ClearProjectionChanged();
    camera.SetPerspective(0.5f, 0.375f);
    // SetPerspective takes half angles. 0.5 is stored as its tangent, about 0.546, and GetHFOV
    // answers the full angle 1.0; vertically 0.375 gives 0.75.
    EXPECT_FLOAT_EQ(camera.m_horizontalExtent, std::tan(0.5f));
    EXPECT_FLOAT_EQ(camera.GetHFOV(), 1.0f);
    EXPECT_FLOAT_EQ(camera.GetVFOV(), 0.75f);
    EXPECT_TRUE(camera.IsPerspective());
    EXPECT_TRUE(camera.ProjectionChanged());
    EXPECT_EQ(camera.m_bCameraToClipValid, 0);
    EXPECT_EQ(camera.m_bWorldToClipValid, 0);
    EXPECT_EQ(camera.m_bWorldToCameraValid, 1) << "a projection change leaves world-to-camera";

    // Orthographic extents are kept as they are given, with no tangent taken, although they share
    // the fields of the perspective ones.
    camera.SetOrthographic(320.0f, 224.0f);
    EXPECT_FALSE(camera.IsPerspective());
    EXPECT_EQ(camera.m_horizontalExtent, 320.0f);
    EXPECT_EQ(camera.m_verticalExtent, 224.0f);
}

TEST_F(Camera, TurnsAreAboutTheCamerasOwnAxesAndKeepThePosition) {
    const float a = 0.25f;
    const float c = std::cos(a), s = std::sin(a);
    struct Case {
        const char* name;
        void (CCamera::*turn)(float);
        // For pitch, the expected forward is c times the old forward minus s times the old up:
        // c(-1, 0, 0) - s(0, 0, 1) = (-c, 0, -s). A positive pitch therefore dips the view.
        CVector3 right, forward, up; // expected, from axes rotated a quarter turn about world z
    };
    // The camera starts turned: right = world y, forward = world -x, up = world z. Turning by -a
    // about its own axis moves the other two axes within their plane.
    const Case cases[] = {
        {"pitch", &CCamera::Pitch, CVector3(0, 1, 0), CVector3(-c, 0, -s), CVector3(-s, 0, c)},
        {"yaw", &CCamera::Yaw, CVector3(s, c, 0), CVector3(-c, s, 0), CVector3(0, 0, 1)},
        {"roll", &CCamera::Roll, CVector3(0, c, s), CVector3(-1, 0, 0), CVector3(0, -s, c)},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Rebuilt for each case, so that one turn does not add to the one before it.
        CMatrix start;
        start.BuildRotZ(1.5707964f);
        start.SetPos(CVector3(10.0f, 20.0f, 30.0f));
        camera.SetTMLocalToWorld(start);
        // Makes the matrices valid first; without this the zero flags expected after the turn
        // would prove nothing.
        camera.AttemptUpdate(1.0f);
        (camera.*t.turn)(a);
        EXPECT_EQ(camera.m_bWorldToCameraValid, 0);
        EXPECT_EQ(camera.m_bWorldToClipValid, 0);
        CVector3 v;
        // A turn made about the world's origin instead of the camera's own would swing this
        // position away from (10, 20, 30).
        camera.GetPosition(v);
        ExpectNear(v, 10.0f, 20.0f, 30.0f);
        camera.GetRightward(v);
        ExpectNear(v, t.right.x, t.right.y, t.right.z);
        camera.GetForward(v);
        ExpectNear(v, t.forward.x, t.forward.y, t.forward.z);
        camera.GetUpward(v);
        ExpectNear(v, t.up.x, t.up.y, t.up.z);
    }
}

TEST_F(Camera, OutcodesOfPointsAroundTheView) {
    camera.m_near = 1.0f;
    camera.m_far = 100.0f;
    camera.SetPerspective(0.5f, 0.375f);
    // The camera looks along its forward axis (world +y here) with up along world z.
    struct Case {
        CVector3 point;
        // One bit for each limit the point fails, and 0 for a visible point. The last case lies
        // exactly at the near distance of 1 and must not get the near bit, 32.
        u32 outcode;
    };
    const Case cases[] = {
        {CVector3(0.0f, 5.0f, 0.0f), 0},    // ahead, between near and far
        {CVector3(0.0f, -5.0f, 0.0f), 32},  // behind
        {CVector3(0.0f, 200.0f, 0.0f), 16}, // beyond far
        {CVector3(-100.0f, 5.0f, 0.0f), 2}, // far off to the left
        {CVector3(0.0f, 5.0f, 100.0f), 4},  // far above
        {CVector3(0.0f, 5.0f, -100.0f), 8}, // far below
        {CVector3(0.0f, 1.0f, 10.0f), 4},   // above the camera, out of the view
    };
    for (const Case& c : cases) {
        // All four values are non-zero, so the zero found in element 2 below must have been
        // written by the visibility call.
        Context().SetScreenRect(1.0f, 2.0f, 3.0f, 4.0f);
        EXPECT_EQ(camera.IsPointVisible(c.point, Context()), c.outcode == 0);
        EXPECT_EQ(Context().GetClipMask(), c.outcode) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(Context().GetScreenRect()[2], 0.0f) << "the screen rectangle is cleared";
    }
}

// The player's view as the game sets it: 35 degrees, near 0.4, far 200, placed and turned.
TEST_F(Camera, APlayersViewSeesWhatIsStraightAhead) {
    // Degrees to radians. SetPerspective takes half angles, so the full horizontal view is 70
    // degrees.
    constexpr float kFov = 35.0f * 0.017453294f;
    camera.m_near = 0.4f;
    camera.m_far = 200.0f;
    camera.SetPerspective(kFov, kFov * CCamera::ASPECT_4x3);
    EXPECT_TRUE(camera.IsPointVisible(CVector3(0.0f, 10.0f, 0.0f), Context()));
    EXPECT_FALSE(camera.IsPointVisible(CVector3(0.0f, 1.0f, 10.0f), Context())) << "above the view";
    EXPECT_FALSE(camera.IsPointVisible(CVector3(0.0f, 0.2f, 0.0f), Context())) << "nearer than near";

    // Turned to look along world -x from (10, 20, 30).
    CMatrix placed;
    placed.BuildRotZ(1.5707964f);
    placed.SetPos(CVector3(10.0f, 20.0f, 30.0f));
    camera.SetTMLocalToWorld(placed);
    // Looking along -x from x = 10, this point is 10 units ahead. The next, at x = 20, is 10
    // behind, and the last is 1 ahead but 10 up.
    EXPECT_TRUE(camera.IsPointVisible(CVector3(0.0f, 20.0f, 30.0f), Context()));
    EXPECT_FALSE(camera.IsPointVisible(CVector3(20.0f, 20.0f, 30.0f), Context())) << "behind";
    EXPECT_FALSE(camera.IsPointVisible(CVector3(9.0f, 20.0f, 40.0f), Context())) << "above";
}

TEST_F(Camera, IsPointVisibleUsesTheLatestMoveWithoutAnUpdate) {
    camera.m_near = 1.0f;
    camera.m_far = 100.0f;
    camera.SetPerspective(0.5f, 0.375f);
    // Leaves valid matrices for the old position behind. If the move did not make itself felt, the
    // second query would use them and still see the point.
    camera.AttemptUpdate(1.0f);
    const CVector3 point(0.0f, 5.0f, 0.0f);
    EXPECT_TRUE(camera.IsPointVisible(point, Context()));
    // The camera goes to y = 10, which puts the point at y = 5 five units behind it.
    camera.Move(CVector3(0.0f, 10.0f, 0.0f));
    EXPECT_FALSE(camera.IsPointVisible(point, Context())) << "the point is now behind the camera";
    EXPECT_EQ(Context().GetClipMask(), 32u);
    // Both matrices are current again after the query, with no AttemptUpdate since the move.
    EXPECT_EQ(camera.m_bWorldToCameraValid, 1);
    EXPECT_EQ(camera.m_bWorldToClipValid, 1);
}

TEST_F(Camera, AttemptUpdatePublishesPositionAndWorldToCameraBigEndian) {
    CMatrix placed;
    placed.BuildRotZ(0.5f);
    placed.SetPos(CVector3(1.0f, 2.0f, 3.0f));
    camera.SetTMLocalToWorld(placed);
    camera.AttemptUpdate(1.0f);

    EXPECT_EQ(camera.m_bWorldToCameraValid, 1);
    EXPECT_EQ(camera.m_bCameraToClipValid, 1);
    EXPECT_EQ(camera.m_bWorldToClipValid, 1);
    ExpectNear(CCamera::PublishedPosition(), 1.0f, 2.0f, 3.0f);
    // The bytes of the float 1.0, 0x3F800000, highest first. Comparing raw memory keeps the check
    // independent of the host's own byte order.
    const u8 one[4] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(CCamera::s_cameraPosition.v[3].raw, one, 4), 0) << "w = 1.0, big-endian";
    // The published matrix takes the camera's position to the origin.
    const CMatrix published = CCamera::PublishedWorldToCamera();
    ExpectNear(published.TransformPoint(CVector3(1.0f, 2.0f, 3.0f)), 0.0f, 0.0f, 0.0f);
    // Compared exactly, since a change of byte order loses no bits of a float.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(published.m[i], camera.GetTMWorldToCamera().m[i]);
}

TEST_F(Camera, ACopyKeepsTheViewButNotTheBookkeeping) {
    tools::script::ScriptHost host;
    ASSERT_TRUE(host.load_simple_recorder("CameraScript", {BS_EVENT_DESTROY}));
    BSObject* script = host.start("CameraScript");
    ASSERT_NE(script, nullptr);
    camera.m_near = 2.0f;
    camera.SetOrthographic(10.0f, 20.0f);
    camera.Move(CVector3(5.0f, 0.0f, 0.0f));
    // Brings the world-to-camera matrix up to date before the copy is made; the copy is expected
    // to hold its translation of -5.
    camera.AttemptUpdate(1.0f);
    // Lowered here so that the raised flag in the copy is the copy's own doing.
    camera.ClearProjectionChanged();
    camera.m_pScriptObject = script;
    {
        // Lives in its own block so that its destructor has run before the script is checked. Had
        // it taken over the script pointer, the script would be destroyed here while the first
        // camera still held it.
        CCamera copy(camera);
        EXPECT_EQ(copy.m_near, 2.0f);
        EXPECT_FALSE(copy.IsPerspective());
        EXPECT_EQ(copy.m_tmLocalToWorld.m[12], 5.0f);
        EXPECT_EQ(copy.GetTMWorldToCamera().m[12], -5.0f);
        // Read after the getter above: the copied matrix has the right values but still counts as
        // out of date.
        EXPECT_EQ(copy.m_bWorldToCameraValid, 0);
        EXPECT_EQ(copy.m_bWorldToClipValid, 0);
        EXPECT_TRUE(copy.ProjectionChanged());
        EXPECT_EQ(copy.m_pScriptObject, nullptr);
    }
    EXPECT_TRUE(host.deliveries.empty()) << "the copy had no script object to destroy";
    EXPECT_TRUE(BSObjectIsLive(script));
    // Hands the script over to the camera below. A camera destroys the script object it holds, so
    // two must not hold the same one.
    camera.m_pScriptObject = nullptr;
    {
        CCamera owner;
        owner.m_pScriptObject = script;
    }
    EXPECT_EQ(host.events(), std::vector<uint16_t>{BS_EVENT_DESTROY}) << "the owner destroyed its script object";
    EXPECT_FALSE(BSObjectIsLive(script));
}

// A 640 x 480 screen.
class TestScreen : public CScreen {
public:
    TestScreen() : CScreen(SCREEN_WIDTH_640, 480, 2, 1) {}
    void Shutdown() override {}
    // This screen has no draw contexts: both calls answer null and the delete does nothing, so it
    // suits only code that needs its dimensions.
    CDrawContext* GetOrthographicDrawContext() const override { return nullptr; }
    CDrawContext* NewDrawContext(const CCamera&, const CViewport&) const override { return nullptr; }
    void DeleteDrawContext(CDrawContext*) const override {}
};

// Normalises the expected normal, so callers may pass a plain direction such as (1, -g, 0). The
// distance d is not scaled with it and must be given for the unit normal.
void ExpectPlane(const CPlane& plane, float x, float y, float z, float d) {
    CVector3 n(x, y, z);
    n.Normalize();
    ExpectNear(plane.normal, n.x, n.y, n.z);
    EXPECT_NEAR(plane.d, d, kTolerance);
}

// Plane normals point out of the frustum, so a positive distance from one plane is enough to be
// outside, and a point on a plane counts as inside. The guard planes are tested too, but being
// wider than the sides they exclude nothing more here.
bool Inside(const CFrustum& frustum, const CVector3& p) {
    for (int i = 0; i < CFrustum::NUM_PLANES; ++i) {
        const CPlane& plane = frustum.GetPlane(i);
        if (plane.normal.Dot(p) - plane.d > 0.0f) return false;
    }
    return true;
}

TEST_F(Camera, FrustumPlanesFromTheExtentsAndTheScreen) {
    TestScreen screen;
    camera.m_near = 0.5f;
    camera.m_far = 50.0f;
    camera.m_horizontalExtent = 1.0f;
    camera.m_verticalExtent = 0.75f;
    CFrustum frustum;
    frustum.Set(camera, screen, viewport);

    // Slope of the guard planes: at depth 10 they lie about 64 units to each side, against 10 for
    // the side planes. One value serves both axes because the extents 1.0 and 0.75 have the ratio
    // of 640 to 480.
    const float g = 2.0f * 1.0f * 2047.9375f / 640.0f; // = 2 x 0.75 x 2047.9375 / 480
    EXPECT_NEAR(g, 6.3998f, 1e-4f);
    // The normal faces back at the camera, so the plane y = 0.5 reads -y = -0.5.
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_NEAR), 0.0f, -1.0f, 0.0f, -0.5f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_FAR), 0.0f, 1.0f, 0.0f, 50.0f);
    // The sides use the larger extent on both axes.
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_LEFT), -1.0f, -1.0f, 0.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_RIGHT), 1.0f, -1.0f, 0.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_TOP), 0.0f, -1.0f, 1.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_BOTTOM), 0.0f, -1.0f, -1.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_GUARD_LEFT), -1.0f, -g, 0.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_GUARD_RIGHT), 1.0f, -g, 0.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_GUARD_TOP), 0.0f, -g, 1.0f, 0.0f);
    ExpectPlane(frustum.GetPlane(CFrustum::PLANE_GUARD_BOTTOM), 0.0f, -g, -1.0f, 0.0f);

    EXPECT_TRUE(Inside(frustum, CVector3(0.0f, 10.0f, 0.0f)));
    // Inside only because the vertical sides use the extent 1.0: at depth 10 the limit is 10,
    // whereas 0.75 would give 7.5 and shut out z = -9.
    EXPECT_TRUE(Inside(frustum, CVector3(9.0f, 10.0f, -9.0f)));
    EXPECT_FALSE(Inside(frustum, CVector3(0.0f, 0.25f, 0.0f))) << "nearer than near";
    EXPECT_FALSE(Inside(frustum, CVector3(11.0f, 10.0f, 0.0f)));

    // Into world space: the camera a quarter turn left (forward = world -x) at (100, 0, 0).
    CMatrix toWorld;
    toWorld.BuildRotZ(1.5707964f);
    toWorld.SetPos(CVector3(100.0f, 0.0f, 0.0f));
    // Changes the planes in place. The near normal (0, -1, 0) becomes (1, 0, 0) and its d becomes
    // -0.5 + 100 = 99.5, so x = 90 is inside and x = 110 is outside.
    frustum.Transform(toWorld);
    EXPECT_TRUE(Inside(frustum, CVector3(90.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(Inside(frustum, CVector3(110.0f, 0.0f, 0.0f)));
    // The normal must stay of unit length, or its dot products would no longer be distances
    // comparable with d.
    EXPECT_NEAR(frustum.GetPlane(CFrustum::PLANE_NEAR).normal.Length(), 1.0f, kTolerance);
}

} // namespace
