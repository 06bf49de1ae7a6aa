// View ports: the visible extents, the projections and the global matrices, the hardware
// viewport and scissor, the clear and its optimisation across frames, sphere culling, nesting and
// the fog, as the graphics processor decodes them.

#include "tests/prism/prism_fixture.h"

#include "lib/prism/geoprimstate.h"
#include "lib/prism/transform.h"
#include "lib/prism/viewport.h"

#include <cmath>

namespace prism_test {
namespace viewport {
namespace {

using namespace PrismInternal;

// Gives the tests view ports made by the context, and puts two globals that outlive a test into a
// known state. gScreenColour gets a marker value, so a test can tell whether a clear wrote it;
// gpFirstViewPort is null, so the next view port begun counts as the first.
class ViewPorts : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        gScreenColour = 0x12345678;
        gpFirstViewPort = nullptr;
    }
    // The view port belongs to the context and is removed through DeleteViewPort. SetShape already
    // computes the extents, so they can be read without beginning a view.
    Prism::ViewPort* Make(float x, float y, float w, float h) {
        Prism::ViewPort* v = context->NewViewPort();
        v->SetShape(x, y, w, h, 0.0f, 1.0f);
        return v;
    }
    // Executes what was written (the processor is not held) and answers the decoded state.
    const GxPipelineState& Decoded() {
        // Commands may still be buffered, so without the flush the state could be that of an
        // earlier call. The result is a reference, not a copy.
        GXFlush();
        return platform::gx_decoded_state();
    }
};

// The offset goes into row 3, as the matrices here are applied to row vectors.
MATRIX4 Translation(float x, float y, float z) {
    Prism::Transform t;
    t.BuildIdentity();
    t.m[3][0] = x, t.m[3][1] = y, t.m[3][2] = z;
    return t;
}

TEST_F(ViewPorts, VisibleExtentsAndFullScreen) {
    struct Row {
        float x, y, w, h;
        int fullScreen;
        float left, right, top, bottom;
    } rows[] = {
        {0, 0, 640, 448, 1, 1, 1, 1, 1},
        {-100, 0, 640, 448, 0, 0.6875f, 1, 1, 1},
        {320, 224, 640, 448, 0, 1, 0, 1, 0},
        {0, 0, 320, 224, 0, 1, 1, 1, 1},  // wholly visible
        {700, 0, 100, 100, 0, 1, 1, 1, 1}, // nothing visible
        {-10, -10, 660, 468, 1, 0.96969697f, 0.96969697f, 0.95726496f, 0.95726496f},
    };
    for (const Row& r : rows) {
        Prism::ViewPort* v = Make(r.x, r.y, r.w, r.h);
        EXPECT_EQ(v->mFullScreen, r.fullScreen) << r.x << "," << r.y;
        EXPECT_FLOAT_EQ(v->mExtent[0], r.left) << r.x << "," << r.y;
        EXPECT_FLOAT_EQ(v->mExtent[1], r.right) << r.x << "," << r.y;
        EXPECT_FLOAT_EQ(v->mExtent[2], r.top) << r.x << "," << r.y;
        EXPECT_FLOAT_EQ(v->mExtent[3], r.bottom) << r.x << "," << r.y;
        // The stored scissor keeps the requested width even when part of it is off screen; the
        // clipped one is what BeginView sends.
        EXPECT_EQ(v->mScissor[2], int(r.w));
        context->DeleteViewPort(v);
    }
}

TEST_F(ViewPorts, PerspectiveMatricesAndCullingPlanes) {
    Prism::ViewPort* v = Make(0, 0, 640, 448);
    v->SetPerspective(90.0f, 0.75f, 1.0f, 101.0f);
    const float c = 1.0f / std::tan(45.0f * 0.017453292f);
    EXPECT_EQ(v->GetProjectionType(), 0);
    EXPECT_FLOAT_EQ(v->mProjection.m[0][0], c);
    EXPECT_FLOAT_EQ(v->mProjection.m[1][1], c * 0.75f);
    EXPECT_FLOAT_EQ(v->mProjection.m[2][2], -0.01f);
    EXPECT_EQ(v->mProjection.m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(v->mProjection.m[3][2], -1.01f);
    EXPECT_EQ(v->mProjection.m[3][3], 0.0f);
    EXPECT_EQ(v->mProjection.m[0][1], 0.0f) << "untouched elements keep the identity's";
    // The hardware form is the transpose: its [2][3] is [3][2] of mProjection, and the other way
    // round.
    EXPECT_FLOAT_EQ(v->mGXProjection[2][3], -1.01f) << "the hardware form is kept";
    EXPECT_EQ(v->mGXProjection[3][2], -1.0f);

    f32 sent[7];
    // No view has been begun, so this shows that SetPerspective itself hands the projection to GX.
    // The first value is the type, followed by the matrix elements.
    GXGetProjectionv(sent);
    EXPECT_EQ(sent[0], float(GX_PERSPECTIVE));
    EXPECT_FLOAT_EQ(sent[1], c);
    EXPECT_FLOAT_EQ(sent[3], c * 0.75f);

    // Slopes of 45 degrees sideways, atan(1 / 0.75) vertically.
    EXPECT_FLOAT_EQ(v->mPlanes[0].slope, -1.0f);
    EXPECT_FLOAT_EQ(v->mPlanes[1].slope, 1.0f);
    EXPECT_FLOAT_EQ(v->mPlanes[1].cosine, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(v->mPlanes[2].slope, 1.0f / 0.75f);
    EXPECT_FLOAT_EQ(v->mPlanes[3].slope, -1.0f / 0.75f);

    // A new shape recomputes the planes from the new extents.
    v->SetShape(-100, 0, 640, 448, 0, 1);
    // Only the left extent shrank, to 0.6875, so the left slope becomes -1 * 0.6875 and the right
    // one stays.
    EXPECT_FLOAT_EQ(v->mPlanes[0].slope, -0.6875f);
    EXPECT_FLOAT_EQ(v->mPlanes[1].slope, 1.0f);
}

// Maps pixels to the range -1 to 1, with a negative y scale because y grows downwards on the
// screen: x = 640 gives 640 * 2 / 640 - 1 = 1 and y = 448 gives -1. Near may be 0 here, since
// nothing is divided by depth.
TEST_F(ViewPorts, OrthographicScreenSpace) {
    Prism::ViewPort* v = Make(0, 0, 640, 448);
    v->SetOrthographicScreenSpace(0.0f, 200.0f);
    EXPECT_EQ(v->GetProjectionType(), 1);
    EXPECT_EQ(v->mAspect, 0.75f);
    EXPECT_FLOAT_EQ(v->mProjection.m[0][0], 2.0f / 640);
    EXPECT_FLOAT_EQ(v->mProjection.m[1][1], -2.0f / 448);
    EXPECT_FLOAT_EQ(v->mProjection.m[2][2], -1.0f / 200);
    EXPECT_FLOAT_EQ(v->mProjection.m[3][0], -1.0f);
    EXPECT_FLOAT_EQ(v->mProjection.m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(v->mProjection.m[3][2], -1.0f);
    EXPECT_EQ(v->mProjection.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(v->mGXProjection[0][3], -1.0f);
    // (320, 224) is the centre of the screen.
    const float x = 320 * v->mProjection.m[0][0] + v->mProjection.m[3][0];
    const float y = 224 * v->mProjection.m[1][1] + v->mProjection.m[3][1];
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);

    // An orthographic view port's new shape leaves the projection alone.
    Take();
    v->SetShape(0, 0, 320, 224, 0, 1);
    EXPECT_EQ(Take(GXJ_XF), "");
    EXPECT_FLOAT_EQ(v->mProjection.m[0][0], 2.0f / 640);
}

// The view port hangs over the left and top edges. The viewport keeps its full width of 640, while
// the scissor is cut to the screen: 640 - 100 = 540 wide and 448 - 50 = 398 high.
TEST_F(ViewPorts, BeginViewPublishesTheViewAndLoadsViewportScissorAndProjection) {
    Prism::ViewPort* v = Make(-100, -50, 640, 448);
    v->SetPerspective(60.0f, 1.0f, 1.0f, 1000.0f);
    const MATRIX4 view = Translation(1, 2, 3);
    v->SetViewMatrix(view);
    v->BeginView();
    EXPECT_EQ(context->GetCurrentViewPort(), v);
    EXPECT_EQ(v->mInView, 1);
    EXPECT_EQ(gpFirstViewPort, v);

    const MATRIX4 published = gGlobalViewMatrix.Get();
    EXPECT_EQ(published.m[3][2], 3.0f);
    EXPECT_EQ(gGlobalViewProjectionMatrix.Get().m[3][1], 2.0f) << "the view matrix, not view x projection";
    // Four bytes times element 12 is the start of row 3. Reading single bytes checks that the
    // published matrix is stored big-endian, 1.0f being 3F 80 00 00.
    const u8* raw = reinterpret_cast<const u8*>(&gGlobalViewMatrix) + 4 * 12; // element [3][0] = 1.0f
    EXPECT_EQ(raw[0], 0x3F);
    EXPECT_EQ(raw[1], 0x80);
    // The view's z offset 3 times the projection's m[2][3] of -1 gives -3.
    EXPECT_FLOAT_EQ(v->mViewProjection.m[3][3], -3.0f) << "view x projection";

    const GxPipelineState& s = Decoded();
    EXPECT_EQ(s.viewport.width, 640.0f);
    EXPECT_EQ(s.scissor.left, 0);
    EXPECT_EQ(s.scissor.top, 0);
    EXPECT_EQ(s.scissor.width, 540);
    EXPECT_EQ(s.scissor.height, 398);
    EXPECT_EQ(s.projection.type, GX_PERSPECTIVE);

    // A view port outside the context scissors to nothing, not to a negative size.
    Prism::ViewPort* outside = Make(700, 0, 100, 100);
    outside->BeginView();
    const GxPipelineState& t = Decoded();
    EXPECT_EQ(t.scissor.width, 0);
}

// mpPrevious tells three cases apart: nullptr for a view port that is not begun, NoneInView() for
// one begun while none was in view, and otherwise the view port to begin again at the end. The z
// offsets 1 and 2 show whose matrix is published.
TEST_F(ViewPorts, NestingEndsTheOuterAndBeginsItAgain) {
    Prism::ViewPort* a = Make(0, 0, 640, 448);
    Prism::ViewPort* b = Make(0, 0, 320, 224);
    a->SetViewMatrix(Translation(0, 0, 1));
    b->SetViewMatrix(Translation(0, 0, 2));
    a->BeginView();
    EXPECT_EQ(a->mpPrevious, Prism::ViewPort::NoneInView());
    b->BeginView();
    EXPECT_EQ(b->mpPrevious, a);
    EXPECT_EQ(a->mInView, 0);
    // Beginning b ends a for the time being, but a has to keep its own link; without it, a's final
    // EndView could not tell that there is nothing to go back to.
    EXPECT_EQ(a->mpPrevious, Prism::ViewPort::NoneInView()) << "restored after its end";
    EXPECT_EQ(context->GetCurrentViewPort(), b);
    EXPECT_EQ(gGlobalViewMatrix.Get().m[3][2], 2.0f);

    b->EndView();
    EXPECT_EQ(b->mpPrevious, nullptr);
    EXPECT_EQ(context->GetCurrentViewPort(), a) << "the outer view port is begun again";
    EXPECT_EQ(a->mInView, 1);
    EXPECT_EQ(gGlobalViewMatrix.Get().m[3][2], 1.0f);

    a->EndView(); // begun while none was in view: begins nothing
    EXPECT_EQ(context->GetCurrentViewPort(), nullptr);
    EXPECT_EQ(a->mInView, 0);

    // A new view matrix while in view takes effect at once.
    a->BeginView();
    a->SetViewMatrix(Translation(0, 0, 7));
    EXPECT_EQ(gGlobalViewMatrix.Get().m[3][2], 7.0f);
    EXPECT_EQ(context->GetCurrentViewPort(), a);
    a->EndView();

    // Deleting the current view port leaves the context without one.
    b->BeginView();
    // b is deleted while still in view, so the context has to drop its pointer to it.
    context->DeleteViewPort(b);
    EXPECT_EQ(context->GetCurrentViewPort(), nullptr);
}

// The first frame has to draw a quad, and it also sets the clear colour and depth of the display
// copy. The copy at the end of that frame clears the buffer to the same values, so the second
// frame's clear sends nothing.
TEST_F(ViewPorts, FullScreenClearIsLeftToTheDisplayCopyFromTheSecondFrameOn) {
    Prism::ViewPort* v = Make(0, 0, 640, 448);
    v->SetBackgroundColour(0x203040FF);
    for (int frame = 0; frame < 2; ++frame) {
        context->BeginFrame();
        v->BeginView();
        // Drops what BeginView sent, so that "sent" holds the clear alone.
        Take();
        v->ClearViewPort(Prism::ClearFlags(Prism::CLEAR_COLOUR | Prism::CLEAR_DEPTH));
        const std::string sent = Take(GXJ_DRAW | GXJ_BP);
        if (frame == 0) {
            EXPECT_EQ(CountOf(sent, "draw quads fmt=5 n=4"), 1u) << sent;
            EXPECT_EQ(gScreenColour, 0x203040FFu);
            EXPECT_EQ(platform::gx_decoded_state().copy.clearColor.r, 0x20);
            EXPECT_EQ(platform::gx_decoded_state().copy.clearZ, 0xFFFFFFu);
            EXPECT_EQ(Prism::GeoPrimStateExtension::gStateInitialized, 0) << "the next Use sends everything";
        } else {
            EXPECT_EQ(sent, "") << "the last copy cleared the frame to this colour already";
        }
        v->EndView();
        context->EndFrame();
        NextRetrace();
    }

    // A second view port in the frame, or a clear with only the depth bit, always draws.
    context->BeginFrame();
    v->BeginView();
    // Same shape and same colour as the first, so the only thing that makes it draw is that v was
    // begun before it in this frame.
    Prism::ViewPort* second = Make(0, 0, 640, 448);
    second->SetBackgroundColour(0x203040FF);
    second->BeginView();
    Take();
    second->ClearViewPort(Prism::ClearFlags(Prism::CLEAR_COLOUR | Prism::CLEAR_DEPTH));
    // The quad is not in the journal yet, though the clear has been called; it appears with the
    // Take on the next line.
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u);
    EXPECT_EQ(CountOf(Take(GXJ_DRAW), "draw quads"), 1u);
    second->EndView();
    context->EndFrame();
}

TEST_F(ViewPorts, ADepthOnlyClearLeavesColoursAlone) {
    Prism::ViewPort* v = Make(10, 20, 100, 50);
    v->SetBackgroundColour(0x11223344);
    context->BeginFrame();
    v->BeginView();
    Take();
    v->ClearViewPort(Prism::CLEAR_DEPTH);
    // Needed because the journal is read directly here, and draws show up in it only once the
    // buffered commands are executed.
    GXFlush();
    const auto draws = journal.select(GXJ_DRAW);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0]->vertices.size(), 4u);
    // The value is 1 - 2^-23, compared exactly.
    EXPECT_EQ(draws[0]->vertices[0].pos[2], 0.99999988f) << "just in front of the far plane";
    // Vertex 2 is the corner opposite the origin: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ(draws[0]->vertices[2].pos[0], 110.0f);
    EXPECT_EQ(draws[0]->vertices[2].pos[1], 70.0f);
    EXPECT_EQ(draws[0]->vertices[3].clr[0].a, 0x44);
    const std::string sent = Take(GXJ_DRAW | GXJ_BP);
    // Still the marker from SetUp: a depth-only clear must not change the colour the display copy
    // clears to.
    EXPECT_EQ(gScreenColour, 0x12345678u);
    // Colour writes have to be off before the quad and on again after it, since its vertices carry
    // the background colour. The depth compare of "always" lets the quad replace whatever depth is
    // there.
    const size_t off = sent.find("colorupdate 0");
    const size_t draw = sent.find("draw quads fmt=5 n=4");
    const size_t on = sent.find("colorupdate 1");
    ASSERT_NE(draw, std::string::npos) << sent;
    EXPECT_LT(off, draw) << sent;
    EXPECT_LT(draw, on) << sent;
    EXPECT_NE(sent.find("zmode compare=1 always update=1"), std::string::npos) << sent;
    v->EndView();
    context->EndFrame();
}

TEST_F(ViewPorts, SphereCulling) {
    Prism::ViewPort* v = Make(0, 0, 640, 640);
    context->SetSize(640, 640);
    // The shape is set again because Make computed the extents for the old context size; with 640
    // by 640 the view port is wholly visible and the frustum symmetric.
    v->SetShape(0, 0, 640, 640, 0, 1);
    v->SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    v->SetViewMatrix(Translation(0, 0, 0));
    v->BeginView();
    struct Row {
        float x, y, z, radius;
        int inView;
    } rows[] = {
        {0, 0, -1, 0, 1},       // on the near plane
        {0, 0, -0.5f, 0, 0},    // in front of it
        {0, 0, -0.5f, 0.6f, 1}, // reaching behind it
        {0, 0, -100, 0, 1},     // on the far plane
        {0, 0, -101, 0.5f, 0},  // beyond it
        {11, 0, -10, 0, 0},     // right of the frustum
        {11, 0, -10, 1, 1},     // ... but reaching into it
        {-12, 0, -10, 0, 0},    // left
        {0, 11, -10, 0, 0},     // above
        {0, -11, -10, 0, 0},    // below
        {9, -9, -10, 0, 1},     // inside a corner
    };
    // With 90 degrees and an aspect of 1 the half width at z = -10 is 10. The centre x = 11 lies
    // (11 - 10) * cos 45 = 0.707 outside the right plane, so radius 0 is culled and radius 1 is
    // not. At the near plane, -0.5 with radius 0.6 reaches -1.1 and is kept; at the far plane,
    // -101 with radius 0.5 reaches only -100.5 and is culled.
    for (const Row& r : rows)
        EXPECT_EQ(v->IsSphereInView(COORD3{r.x, r.y, r.z}, r.radius), r.inView)
            << r.x << ", " << r.y << ", " << r.z << " r " << r.radius;

    // The view of the view port begun last moves the sphere.
    v->SetViewMatrix(Translation(0, 0, -50));
    EXPECT_EQ(v->IsSphereInView(COORD3{0, 0, -60}, 0), 0) << "at -110 now";

    Prism::ViewPort* ortho = Make(0, 0, 640, 640);
    ortho->SetOrthographicScreenSpace(1.0f, 100.0f);
    // ortho is never begun, so the view of v still applies: z = 10 becomes -40, between near 1 and
    // far 100, and x = 1000 is not tested. In the next check -60 becomes -110, beyond far.
    EXPECT_EQ(ortho->IsSphereInView(COORD3{1000, 0, 10}, 0), 1) << "only near and far for orthographic";
    EXPECT_EQ(ortho->IsSphereInView(COORD3{0, 0, -60}, 0), 0);
    v->EndView();
}

// The fog needs the near and far distances of a perspective, so the setters only store their
// values while no view port is in view, and BeginView sends them. Once one is in view, a setter
// sends at once.
TEST_F(ViewPorts, FogGoesOutThroughTheCurrentViewPort) {
    Prism::ViewPort* v = Make(100, 0, 400, 448);
    v->SetPerspective(60.0f, 1.0f, 2.0f, 500.0f);
    context->SetFogEnable(true);
    context->SetFogTableMode(Prism::FOG_LINEAR);
    context->SetFogColour(0x40404040);
    context->SetFogStart(80.0f);
    EXPECT_EQ(Take(GXJ_BP), "") << "no view port in view: nothing sent";

    v->BeginView();
    const GxPipelineState& s = Decoded();
    EXPECT_EQ(s.fog.type, GX_FOG_PERSP_LIN);
    EXPECT_EQ(s.fog.color.r, 0x40);
    EXPECT_FLOAT_EQ(s.fog.nearZ, 2.0f);
    EXPECT_FLOAT_EQ(s.fog.farZ, 500.0f);
    EXPECT_TRUE(s.fog.rangeAdjust) << "range adjustment is on by default";
    // The centre of the range adjustment is the middle of the view port, 100 + 400 / 2 = 300.
    EXPECT_EQ(s.fog.rangeCenter, 300);

    context->SetFogEnd(100.0f); // sent at once
    EXPECT_FLOAT_EQ(Decoded().fog.endZ, 100.0f);
    context->SetFogRangeAdjustEnable(false);
    EXPECT_FALSE(Decoded().fog.rangeAdjust);
    context->SetFogEnable(false);
    EXPECT_EQ(Decoded().fog.type, GX_FOG_NONE);
    // Starts as true, so that the false below must have been written by GetFogEnable.
    bool on = true;
    context->GetFogEnable(on);
    EXPECT_FALSE(on);
    v->EndView();
}

} // namespace
} // namespace viewport
} // namespace prism_test
