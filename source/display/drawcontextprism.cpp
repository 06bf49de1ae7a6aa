// The draw context over a view port of the graphics library.
#include "source/display/drawcontextprism.h"

#include "lib/prism/device.h"
#include "lib/prism/drawimmediate.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendermethod.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/viewport.h"
#include "platform/gx/gx.h"
#include "source/GameCube/screenshot.h"
#include "source/display/camera.h"
#include "source/display/prismmatrix.h"
#include "source/screen.h"

// Drives one view of the graphics library from the game's camera and view port. BeginDraw hands
// over the view matrix on each call, but the shape and the projection only when something asks for
// them, then opens the view and clears it on request; EndDraw closes that view, so the two are
// called as a pair. A context whose view port pointer is null draws nothing and finds no sphere in
// view. Apart from the views, the class holds one shared single-draw primitive with its state and
// drawer, which exist from InitClass to ShutdownClass.
extern Prism::RenderMethod rm_SingleDrawGouraud;

bool CDrawContextPrism::s_bClassReady = false;
Prism::GeoPrimState* CDrawContextPrism::sGeoPrimState = nullptr;
Prism::DrawArray* CDrawContextPrism::sDrawArray = nullptr;

namespace {

constexpr float kRadiansToDegrees = 57.295776f;
constexpr int kMVMatrixField = 1;

// The single-draw primitive as built: the method, no stream, the model-view matrix.
Prism::GeoPrimWithFields<5> BuildGeoPrim() {
    Prism::GeoPrimWithFields<5> prim;
    prim.SetRenderMethod(&rm_SingleDrawGouraud);
    prim.mFieldEntries[kMVMatrixField].mCount = 1;
    prim.mFieldEntries[kMVMatrixField].SetData(&PrismInternal::gGlobalModelViewMatrix);
    return prim;
}

} // namespace

Prism::GeoPrimWithFields<5> CDrawContextPrism::sGeoPrim = BuildGeoPrim();

CDrawContextPrism::CDrawContextPrism(const CCamera& camera, const CViewport& viewport,
                                     const CScreen& screen, Prism::ViewPort* viewPort,
                                     float depthBufferMax)
    : CDrawContext(camera, viewport, screen), m_depthBufferMax(depthBufferMax), m_pViewPort(viewPort) {}

void CDrawContextPrism::InitClass() {
    // The flag makes a repeated call harmless: without it the state and the drawer would be
    // allocated again and the first pair lost.
    if (s_bClassReady) return;
    sGeoPrimState = new Prism::GeoPrimState;
    sDrawArray = new Prism::DrawArray;
    // The state is bound by name only after the drawer has accepted the primitive.
    if (sDrawArray && sGeoPrimState && sDrawArray->SetGeoPrim(&sGeoPrim))
        sDrawArray->SetVar("State", sGeoPrimState, 0, 0);
    s_bClassReady = true;
}

void CDrawContextPrism::ShutdownClass() {
    // The drawer goes before the state because it was given the state's address. With the pointers
    // null and the flag down, InitClass can build everything again.
    delete sDrawArray;
    sDrawArray = nullptr;
    delete sGeoPrimState;
    sGeoPrimState = nullptr;
    sGeoPrim = BuildGeoPrim();
    s_bClassReady = false;
}

void CDrawContextPrism::BeginDraw(bool clear) {
    if (!m_pViewPort) return;
    const CCamera& camera = *GetCamera();

    CMatrix toLibrary;
    if (camera.IsPerspective()) {
        // A perspective camera looks along its forward row (+y) with +z up, as the frustum is built;
        // the graphics library looks down -z with +y up: (x, y, z) -> (x, z, -y).
        toLibrary.GetSlot(0);
        // These four entries swap the y and z axes and flip one sign: a point 10 units ahead of
        // the camera, (0, 10, 0), becomes (0, 0, -10), which lies in front of the library's eye.
        toLibrary.m[5] = 0.0f;
        toLibrary.m[6] = -1.0f;
        toLibrary.m[9] = 1.0f;
        toLibrary.m[10] = 0.0f;
    } else {
        // The 2-D camera draws in its x-y plane, depth along z.
        toLibrary.BuildScale(CVector3(1.0f, 1.0f, -1.0f));
    }
    CMatrix view;
    // The left factor applies first: world to camera, then the change of axes. In the other order
    // the world's axes would be turned instead of the camera's.
    view.Multiply(camera.GetTMWorldToCamera(), toLibrary);
    m_pViewPort->SetViewMatrix(ToMatrix4(view));

    const CViewport& viewport = *GetViewport();
    const bool screenshot = ScreenshotIsActive();
    // The pointer test catches an exchanged view port whose own flag is clear; m_pLastViewport
    // starts null, so the first draw sends the shape in any case.
    if (viewport.Changed() || screenshot || &viewport != m_pLastViewport) {
        m_pLastViewport = &viewport;
        m_pViewPort->SetShape(viewport.m_left, viewport.m_top, viewport.m_width, viewport.m_height, 0.0f,
                              1.0f);
        viewport.ClearChanged();
    }

    if (camera.ProjectionChanged()) {
        if (camera.IsPerspective())
            m_pViewPort->SetPerspective(camera.GetHFOV() * kRadiansToDegrees, camera.GetHFOV() / camera.GetVFOV(),
                                        camera.m_near, camera.m_far);
        else
            m_pViewPort->SetOrthographicScreenSpace(camera.m_near, camera.m_far);
        camera.ClearProjectionChanged();
    }

    m_pViewPort->BeginView();

    if (screenshot) {
        float x = 0.0f, y = 0.0f;
        GetScreenshotViewportOffsets(x, y);
        f32 hardware[6];
        GXGetViewportv(hardware);
        // The offsets are fractions of the viewport's size: x = 0.5 with a width of 640 moves the
        // left edge by 320 pixels. Size and depth range stay. The shift goes straight to the
        // hardware after BeginView, so the library's own shape does not contain it.
        GXSetViewport(hardware[0] + x * hardware[2], hardware[1] + y * hardware[3], hardware[2], hardware[3],
                      hardware[4], hardware[5]);
    }

    if (clear) {
        // An earlier draw may have left depth writes off, and the clear below has to reach the
        // depth buffer. Without a device or a current render context this step is skipped and the
        // clear still runs.
        if (Prism::Device* device = Prism::Device::Get())
            if (Prism::RenderContext* context = device->GetCurrentRenderContext()) context->SetZWritesEnable(true);
        const bool colour = GetScreen()->GetClear();
        m_pViewPort->ClearViewPort(colour ? Prism::ClearFlags(Prism::CLEAR_COLOUR | Prism::CLEAR_DEPTH)
                                          : Prism::CLEAR_DEPTH);
    }
}

void CDrawContextPrism::EndDraw() {
    if (m_pViewPort) m_pViewPort->EndView();
}

void CDrawContextPrism::ClearZBuffer() {
    if (m_pViewPort) m_pViewPort->ClearViewPort(Prism::CLEAR_DEPTH);
}

bool CDrawContextPrism::IsSphereInView(const CVector3& centre, float radius) {
    if (!m_pViewPort) return false;
    const COORD3 c{centre.x, centre.y, centre.z};
    return m_pViewPort->IsSphereInView(c, radius) != 0;
}
