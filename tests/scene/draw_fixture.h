#pragma once
// A draw context that draws nothing, over a camera and a full-screen 640 x 448 view port of the
// program's screen, for the tests of nodes, cameras and render bins. The context has no frustum until
// a test hands it `frustum`.

#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/screen.h"
#include "tests/scene/scene_fixture.h"

#include <memory>

namespace scene_test {

class RecordingDrawContext : public CDrawContext {
public:
    using CDrawContext::CDrawContext;
    void BeginDraw(bool) override {}
    void EndDraw() override {}
    void ClearZBuffer() override {}
    bool IsSphereInView(const CVector3&, float) override { return true; }
};

class DrawTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        m_width = CScreen::m_sWidth;
        m_height = CScreen::m_sHeight;
        CScreen::m_sWidth = 640;
        CScreen::m_sHeight = 448;
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        m_context = std::make_unique<RecordingDrawContext>(camera, viewport, g_screen);
    }
    void TearDown() override {
        m_context.reset();
        CScreen::m_sWidth = m_width;
        CScreen::m_sHeight = m_height;
        CDrawContext::b_ReverseParticleVsTranslucentSorting = 0;
        SceneTest::TearDown();
    }
    CDrawContext& Context() { return *m_context; }

    CCamera camera;
    CViewport viewport;
    CFrustum frustum; // handed to the context by the tests that draw a view

private:
    std::unique_ptr<RecordingDrawContext> m_context;
    int m_width = 0;
    int m_height = 0;
};

} // namespace scene_test
