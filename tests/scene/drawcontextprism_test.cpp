// The draw context over the graphics library's view port, made by the screen; the render
// variables of the camera and the colour modifier.
#include "lib/prism/drawimmediate.h"
#include "lib/prism/dynamicloader.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_regs.h"
#include "platform/vi/vi_host.h"
#include "source/display/drawcontextprism.h"
#include "source/GameCube/screenshot.h"
#include "source/display/globalcolormodifier.h"
#include "source/screen.h"
#include "tests/scene/scene_fixture.h"
#include "tests/support/text_count.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

using console_test::CountOf;

// A screen made current over the graphics device, with the processor's journal attached.
class PrismDrawContext : public scene_test::SceneTest {
protected:
    // The order matters: the video interface is reset and started before the screen becomes
    // current, and the render context is fetched only once the screen has been made current. The
    // globals are set here because they outlive a single test.
    void SetUp() override {
        SceneTest::SetUp();
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        VIInit();
        g_beginEndNestLevel = 0;
        // Whatever SetCurrent prints is captured and thrown away, which keeps it out of the test
        // output.
        testing::internal::CaptureStdout();
        screen.SetCurrent();
        testing::internal::GetCapturedStdout();
        // The last warm-up frame waits at its break point until a retrace releases it; what the
        // tests send is executed after it.
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        // Attached after the warm-up frames have drained, so the journal starts with what the test
        // itself sends.
        platform::gx_set_journal(&journal);
        renderContext = screen.GetRenderContext();
        camera.m_near = 1.0f;
        camera.m_far = 100.0f;
        camera.SetPerspective(0.5f, 0.375f);
        viewport.SetRect(0.0f, 0.0f, 320.0f, 448.0f); // not the full screen: every clear draws
    }
    void TearDown() override {
        g_shotsToSend = 0;
        g_curShot = 0;
        // A test that deletes its context itself must set the pointer to null, or it would be
        // deleted a second time here. The context goes before the screen that made it is shut
        // down.
        if (context) screen.DeleteDrawContext(context);
        // The journal is a member of the fixture, so the device must let go of it before the
        // fixture is destroyed. Detaching it here also keeps the shutdown out of it.
        platform::gx_set_journal(nullptr);
        screen.Shutdown();
        VISetPostRetraceCallback(nullptr);
        platform::gx_shutdown();
        platform::vi_reset();
        platform::vi_set_tv_format(VI_NTSC);
        SceneTest::TearDown();
    }
    // Keeps the pointer so that TearDown can delete the context, which makes this a once-per-test
    // call. A null from the screen stays null through the cast, so tests assert on the result
    // before using it.
    CDrawContextPrism* Make() {
        context = static_cast<CDrawContextPrism*>(screen.NewDrawContext(camera, viewport));
        return context;
    }
    int ViewPorts() const {
        int n = 0;
        for (Prism::ViewPort* v = renderContext->mpPrivate->mpViewPortList; v; v = v->mpNext)
            ++n;
        return n;
    }
    // The hardware view ports (left, top, width, height) written since the journal was last taken.
    std::vector<std::array<f32, 4>> HardwareViewports() const {
        // Reads the journal without flushing or clearing it. Callers run GXFlush first so that
        // pending commands have arrived, and clear the journal between frames so that an older
        // view port is not mistaken for a new one.
        std::vector<std::array<f32, 4>> out;
        for (const GxJournalEntry* e : journal.select(GXJ_XF)) {
            if (e->a != gxreg::XF_VIEWPORT || e->words.size() < 4) continue;
            std::array<f32, 4> v;
            // The journal keeps raw words, so the bits are copied into a float; a cast would
            // convert the integer value instead.
            for (int i = 0; i < 4; ++i)
                std::memcpy(&v[i], &e->words[i], sizeof(f32));
            out.push_back(v);
        }
        return out;
    }
    // Clears the whole journal, not just the kinds asked for. Entries of other kinds are lost,
    // which is why a call with an unused result serves to discard earlier traffic.
    std::string Take(u32 kinds) {
        GXFlush();
        const std::string text = journal.text(kinds);
        journal.clear();
        return text;
    }

    CScreenPrism screen{SCREEN_WIDTH_640, 2, 1};
    Prism::RenderContext* renderContext = nullptr;
    GxJournal journal;
    CCamera camera;
    CViewport viewport;
    CDrawContextPrism* context = nullptr;
};

TEST_F(PrismDrawContext, TheScreenShapesAViewPortForTheContextAndDeletesItWithIt) {
    const int before = ViewPorts();
    // The rectangle is left, top, right, bottom, while the library's view port holds a position
    // and a size: the height is 448 - 224 = 224.
    viewport.SetRect(0.0f, 224.0f, 320.0f, 448.0f);
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(ViewPorts(), before + 1);
    const Prism::ViewPort* v = context->GetViewPort();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->mX, 0);
    EXPECT_EQ(v->mY, 224);
    EXPECT_EQ(v->mW, 320);
    EXPECT_EQ(v->mH, 224);
    EXPECT_EQ(v->mDepthNear, 0.0f);
    EXPECT_EQ(v->mDepthFar, 1.0f);
    EXPECT_EQ(v->mBackgroundColour, 0x000000FFu);
    EXPECT_EQ(v->GetEnableModelSphereCull(), 0);
    EXPECT_EQ(context->GetDepthBufferMax(), 8388607.0f);

    screen.DeleteDrawContext(context);
    // Stops TearDown from deleting the context again.
    context = nullptr;
    EXPECT_EQ(ViewPorts(), before);
    screen.DeleteDrawContext(nullptr);

    CScreenPrism notCurrent(SCREEN_WIDTH_640, 2, 1);
    EXPECT_EQ(notCurrent.NewDrawContext(camera, viewport), nullptr) << "no render context, no view port";
}

TEST_F(PrismDrawContext, BeginDrawTurnsTheViewAndSetsShapeAndProjectionOnlyWhenChanged) {
    camera.SetPosition(CVector3(1.0f, 2.0f, 3.0f));
    camera.AttemptUpdate(1.0f);
    ASSERT_NE(Make(), nullptr);
    const Prism::ViewPort& v = *context->GetViewPort();

    context->BeginDraw(false);
    EXPECT_EQ(v.mView.m[1][2], -1.0f) << "the camera's forward row becomes the library's -z";
    EXPECT_EQ(v.mView.m[2][1], 1.0f) << "its up row the library's +y";
    EXPECT_EQ(v.mView.m[0][0], 1.0f);
    // The camera stands at (1, 2, 3). With rows turned to right, up and backward, the translation
    // is -1 for x, -3 for the height z, and +2 for the forward y, whose sign flips twice.
    EXPECT_EQ(v.mView.m[3][0], -1.0f);
    EXPECT_EQ(v.mView.m[3][1], -3.0f);
    EXPECT_EQ(v.mView.m[3][2], 2.0f);
    EXPECT_FLOAT_EQ(v.mFov, 57.295776f) << "the horizontal field of view, 1.0 radian, in degrees";
    // The half extents 0.5 and 0.375 given to SetPerspective double to 1.0 and 0.75, and the
    // aspect is their ratio, about 1.333.
    EXPECT_FLOAT_EQ(v.mAspect, 1.0f / 0.75f);
    EXPECT_EQ(v.mNear, 1.0f);
    EXPECT_EQ(v.mFar, 100.0f);
    EXPECT_EQ(v.GetProjectionType(), 0);
    // BeginDraw consumes both change flags, so the next frame leaves shape and projection alone
    // unless a setter raises them again.
    EXPECT_FALSE(camera.ProjectionChanged());
    EXPECT_FALSE(viewport.Changed());
    EXPECT_EQ(v.mInView, 1);
    context->EndDraw();
    EXPECT_EQ(v.mInView, 0);

    // Changes made without the setters are not noticed.
    viewport.m_left = 100.0f;
    // The new far distance is stored but raises no flag, so the library keeps 100. It arrives
    // later, as the 500 checked below, when SetOrthographic causes the projection to be sent
    // again.
    camera.m_far = 500.0f;
    context->BeginDraw(false);
    context->EndDraw();
    EXPECT_EQ(v.mX, 0);
    EXPECT_EQ(v.mFar, 100.0f);

    // Through the setters they are. The 2-D camera's view only flips z.
    viewport.SetRect(100.0f, 0.0f, 420.0f, 448.0f);
    camera.SetOrthographic(320.0f, 224.0f);
    context->BeginDraw(false);
    context->EndDraw();
    EXPECT_EQ(v.mX, 100);
    EXPECT_EQ(v.GetProjectionType(), 1);
    EXPECT_EQ(v.mFar, 500.0f);
    EXPECT_EQ(v.mView.m[2][2], -1.0f);
    EXPECT_EQ(v.mView.m[1][1], 1.0f);
    // The camera has not moved, but without the axis turn the library's y is world y, so its
    // translation is now -2 where the perspective view had -3.
    EXPECT_EQ(v.mView.m[3][1], -2.0f);

    // Another view port is shaped even when its flag is clear.
    CViewport other(0.0f, 0.0f, 640.0f, 224.0f, 0);
    // With the flag cleared, the only thing left to trigger reshaping is that this is a different
    // view port object from the last one used.
    other.ClearChanged();
    context->SetViewport(other);
    context->BeginDraw(false);
    context->EndDraw();
    EXPECT_EQ(v.mX, 0);
    EXPECT_EQ(v.mH, 224);
}

TEST_F(PrismDrawContext, BeginDrawClearsDepthAndTheColourWhenTheScreenClears) {
    ASSERT_NE(Make(), nullptr);
    // Depth writes are switched off beforehand so that finding them on after BeginDraw proves that
    // BeginDraw did it. A depth clear drawn as a quad would otherwise leave the depth buffer
    // unchanged.
    renderContext->SetZWritesEnable(false);
    screen.SetClear(true);
    Take(GXJ_ALL);
    context->BeginDraw(true);
    std::string sent = Take(GXJ_DRAW | GXJ_BP);
    EXPECT_EQ(CountOf(sent, "draw quads"), 1u) << sent;
    EXPECT_EQ(CountOf(sent, "colorupdate 0"), 0u) << "colour and depth";
    EXPECT_TRUE(renderContext->mZWritesEnable) << "depth writes on before the clear";
    context->EndDraw();

    // With the screen's clear off, the quad is still drawn for depth, but colour updates are
    // turned off around it so that the picture survives.
    screen.SetClear(false);
    context->BeginDraw(true);
    sent = Take(GXJ_DRAW | GXJ_BP);
    EXPECT_EQ(CountOf(sent, "draw quads"), 1u) << sent;
    EXPECT_EQ(CountOf(sent, "colorupdate 0"), 1u) << "depth only";
    context->ClearZBuffer();
    sent = Take(GXJ_DRAW | GXJ_BP);
    EXPECT_EQ(CountOf(sent, "colorupdate 0"), 1u) << sent;
    context->EndDraw();

    context->BeginDraw(false);
    EXPECT_EQ(journal.count(GXJ_DRAW), 0u) << "no clear asked";
    context->EndDraw();
}

TEST_F(PrismDrawContext, ACaptureTileShiftsTheHardwareViewPort) {
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    ASSERT_NE(Make(), nullptr);
    // An ordinary frame first shapes the view port, and its traffic is discarded, so what follows
    // shows the effect of the capture alone.
    context->BeginDraw(false);
    context->EndDraw();
    Take(GXJ_ALL);

    // Nine tiles, tile 5: a third of the view port per column and row, column 2, row 1.
    g_shotsToSend = 9;
    // Nine shots form a 3 x 3 grid, and 5 gives column 5 % 3 = 2 and row 5 / 3 = 1. The origin
    // moves right by 2 * 640 / 3, about 426.67, and to -448 / 3, about -149.33, while the size
    // stays whole.
    g_curShot = 5;
    context->BeginDraw(false);
    context->EndDraw();
    GXFlush();
    std::vector<std::array<f32, 4>> written = HardwareViewports();
    ASSERT_FALSE(written.empty());
    // A frame may write the view port more than once; the last write is the one in force.
    const std::array<f32, 4> shifted = written.back();
    EXPECT_FLOAT_EQ(shifted[0], 640.0f * 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(shifted[1], -448.0f / 3.0f);
    EXPECT_FLOAT_EQ(shifted[2], 640.0f);
    EXPECT_FLOAT_EQ(shifted[3], 448.0f);
    journal.clear();

    // Each frame of the capture starts again from the unshifted view port.
    g_curShot = 1;
    context->BeginDraw(false);
    context->EndDraw();
    GXFlush();
    written = HardwareViewports();
    ASSERT_FALSE(written.empty());
    EXPECT_FLOAT_EQ(written.back()[0], 640.0f / 3.0f);
    EXPECT_FLOAT_EQ(written.back()[1], 0.0f);
    journal.clear();

    // The capture over: the view port stands where it was shaped.
    g_shotsToSend = 0;
    g_curShot = 0;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    context->BeginDraw(false);
    context->EndDraw();
    GXFlush();
    written = HardwareViewports();
    ASSERT_FALSE(written.empty());
    // Here each write is checked, not just the last, so a leftover shift sent early in the frame
    // would be caught too.
    for (const std::array<f32, 4>& v : written) {
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_EQ(v[1], 0.0f);
    }
}

TEST_F(PrismDrawContext, SpheresAreTestedAgainstTheViewBegunLast) {
    camera.AttemptUpdate(1.0f);
    ASSERT_NE(Make(), nullptr);
    // The sphere test uses the view set up by BeginDraw, so the camera update alone is not enough.
    context->BeginDraw(false);
    // The camera looks along its forward axis (world y here), up along world z.
    EXPECT_TRUE(context->IsSphereInView(CVector3(0.0f, 10.0f, 0.0f), 1.0f));
    // With near 1 and far 100, this sphere is behind the eye, and the next, at 200 with radius 1,
    // lies wholly beyond the far plane.
    EXPECT_FALSE(context->IsSphereInView(CVector3(0.0f, -10.0f, 0.0f), 1.0f));
    EXPECT_FALSE(context->IsSphereInView(CVector3(0.0f, 200.0f, 0.0f), 1.0f));
    EXPECT_FALSE(context->IsSphereInView(CVector3(0.0f, 0.0f, 10.0f), 1.0f)) << "straight above the eye";
    context->EndDraw();
}

TEST_F(PrismDrawContext, TheCameraAndColourVariablesReadBackThroughTheLoader) {
    CCamera::InitClass();
    bool found = false;
    // The pointer is looked up once, before the camera moves. Reading the new position through it
    // shows that the registered storage is updated in place, as a holder of the pointer expects.
    auto* position = static_cast<const BigEndian<f32>*>(
        Prism::DynamicLoader::GetRegisteredVar("Camera::CameraPosition", found));
    ASSERT_TRUE(found);
    auto* worldToCamera = static_cast<const Prism::GlobalMatrix*>(
        Prism::DynamicLoader::GetRegisteredVar("Camera::WorldToCamera", found));
    ASSERT_TRUE(found);
    camera.SetPosition(CVector3(4.0f, 5.0f, 6.0f));
    camera.AttemptUpdate(1.0f);
    EXPECT_EQ(position[0].get(), 4.0f);
    EXPECT_EQ(position[2].get(), 6.0f);
    EXPECT_EQ(position[3].get(), 1.0f);
    // This is the camera's own matrix, where forward is y, so the eye's y of 5 appears as -5 in
    // that column. The turn to the library's axes belongs to BeginDraw and is absent here.
    EXPECT_EQ(worldToCamera->Get().m[3][1], -5.0f);
    CCamera::InitClass(); // a second start registers nothing more
    // One shutdown after two starts must remove the names; a second registration would have left
    // one behind.
    CCamera::ShutdownClass();
    Prism::DynamicLoader::GetRegisteredVar("Camera::CameraPosition", found);
    EXPECT_FALSE(found);

    GlobalColorModifier::Init();
    GlobalColorModifier::Init();
    auto* scale = static_cast<const GlobalColorModifier::SColour*>(
        Prism::DynamicLoader::GetRegisteredVar("GlobalColorScale", found));
    ASSERT_TRUE(found);
    // The loader hands out the address of the static itself, so the later SetScale calls are
    // visible through this pointer without another lookup.
    EXPECT_EQ(scale, &GlobalColorModifier::scale);
    Prism::DynamicLoader::GetRegisteredVar("GlobalColorOffset", found);
    EXPECT_TRUE(found);
    EXPECT_EQ(scale->c[0].get(), 1.0f);
    GlobalColorModifier::SetScale(CColor(255, 128, 0, 51));
    EXPECT_FLOAT_EQ(scale->c[0].get(), 1.0f);
    // Byte channels are scaled by 1/255: 128 becomes about 0.502, and the alpha of 51 becomes 0.2.
    EXPECT_FLOAT_EQ(scale->c[1].get(), 128 * 0.003921569f);
    EXPECT_EQ(scale->c[2].get(), 0.0f);
    EXPECT_FLOAT_EQ(scale->c[3].get(), 0.2f);
    const u8 oneBigEndian[4] = {0x3F, 0x80, 0x00, 0x00};
    // get() converts to the host's order, so only the raw bytes can show how the value is stored.
    EXPECT_EQ(std::memcmp(scale->c[0].raw, oneBigEndian, 4), 0);
    GlobalColorModifier::SetOffset(CNormColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(GlobalColorModifier::GetOffset().b, 0.75f);
    GlobalColorModifier::SetDefaults();
    EXPECT_EQ(GlobalColorModifier::GetScale().g, 1.0f);
    EXPECT_EQ(GlobalColorModifier::GetOffset().b, 0.0f);
    // The loader's table is global, so the names are withdrawn here and do not carry over into
    // later tests.
    Prism::DynamicLoader::UnRegisterVar("GlobalColorScale");
    Prism::DynamicLoader::UnRegisterVar("GlobalColorOffset");
    Prism::DynamicLoader::GetRegisteredVar("GlobalColorScale", found);
    EXPECT_FALSE(found) << "registered once, so one withdrawal removes it";
}

} // namespace

namespace {

// The class's single-draw state: an array drawer over a "SingleDrawGouraud" primitive whose model-view
// matrix is the registered one, made once and put back as built by the shutdown.
TEST_F(PrismDrawContext, TheClassKeepsOneSingleDrawArray) {
    // Shutting down first gives a known starting point whether or not the class had already been
    // initialised, so the null check does not depend on test order.
    CDrawContextPrism::ShutdownClass();
    EXPECT_EQ(CDrawContextPrism::GetDrawArray(), nullptr);
    CDrawContextPrism::InitClass();
    Prism::DrawArray* array = CDrawContextPrism::GetDrawArray();
    ASSERT_NE(array, nullptr);
    CDrawContextPrism::InitClass();
    EXPECT_EQ(CDrawContextPrism::GetDrawArray(), array) << "once";
    EXPECT_EQ(array->mpGeoPrim, &CDrawContextPrism::sGeoPrim);
    EXPECT_STREQ(CDrawContextPrism::sGeoPrim.GetRenderMethod()->mName, "SingleDrawGouraud");
    EXPECT_EQ(CDrawContextPrism::sGeoPrim.GetPCode(), nullptr);
    bool found = false;
    // The field points at the loader's registered matrix instead of a copy, so a draw reads
    // whatever matrix is current at that time.
    EXPECT_EQ(CDrawContextPrism::sGeoPrim.mFieldEntries[1].Data(),
              Prism::DynamicLoader::GetRegisteredVar("Prism::ViewPort::gpModelViewMatrix", found));
    EXPECT_EQ(CDrawContextPrism::sGeoPrim.mFieldEntries[1].mCount, 1);
    // The index is looked up by name through the array, so this check does not rely on the
    // position of the State field.
    EXPECT_EQ(CDrawContextPrism::sGeoPrim.mFieldEntries[array->VarIndex("State")].Data(),
              CDrawContextPrism::GetGeoPrimState());
    CDrawContextPrism::ShutdownClass();
    EXPECT_EQ(CDrawContextPrism::GetDrawArray(), nullptr);
    // sGeoPrim is static and outlives the array, so the shutdown has to clear its field pointers
    // as well as drop the array.
    EXPECT_EQ(CDrawContextPrism::sGeoPrim.mFieldEntries[4].Data(), nullptr) << "back as built";
}

} // namespace
