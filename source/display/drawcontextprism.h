#pragma once
// The draw context over a view port of the graphics library: the screen makes one per player view
// and one for 2-D drawing (`CScreen::NewDrawContext`), each over a view port of its render context,
// and deletes the view port with the context (`DeleteDrawContext`); the context itself never frees
// the view port.
//
// `BeginDraw(clear)`:
// 1. the view port's view matrix := the camera's world-to-camera x a scale of (1, 1, -1) (the
//    library looks down -z);
// 2. when the view port changed (`CViewport::Changed`), a screenshot is being taken or the view port
//    is not the one given last: the library's shape := (left, top, width, height) in pixels with
//    depth 0 to 1, and the changed flag is cleared;
// 3. when the camera's projection changed: a perspective of GetHFOV in degrees with aspect
//    GetHFOV / GetVFOV, or an orthographic projection in screen pixels, with the camera's near and
//    far; the flag is cleared;
// 4. the view begins; 5. during a screenshot the hardware viewport moves by the tile's offsets;
// 6. with `clear`: depth writes on, then a clear of the depth, and of the colour too when the
//    screen clears (`CScreen::GetClear`).
// `EndDraw` ends the view; `ClearZBuffer` clears the depth; `IsSphereInView` asks the view port
// (the frustum of the view begun last). The float given at construction (the depth buffer's
// largest value) is kept and not used here.
//
// Main thread only.

#include "lib/prism/geoprim.h"
#include "source/display/drawcontext.h"

namespace Prism {
class DrawArray;
class GeoPrimState;
class ViewPort;
}

class CDrawContextPrism : public CDrawContext {
public:
    CDrawContextPrism(const CCamera& camera, const CViewport& viewport, const CScreen& screen,
                      Prism::ViewPort* viewPort, float depthBufferMax);

    void BeginDraw(bool clear) override;
    void EndDraw() override;
    void ClearZBuffer() override;
    bool IsSphereInView(const CVector3& centre, float radius) override;

    Prism::ViewPort* GetViewPort() const { return m_pViewPort; }
    // The screen has deleted the view port.
    void ForgetViewPort() { m_pViewPort = nullptr; }
    float GetDepthBufferMax() const { return m_depthBufferMax; }

    // The class's shared single-draw state, once (guarded by a flag): `sGeoPrim`, a primitive of
    // "SingleDrawGouraud" built in code (no stream; "MVMatrix" with count 1 on the registered
    // "Prism::ViewPort::gpModelViewMatrix"), `sGeoPrimState` its state and `sDrawArray` the array
    // drawer that feeds it (its "State" bound to the state). `ShutdownClass` destroys the state and
    // the drawer and puts the primitive back as it was built.
    static void InitClass();
    static void ShutdownClass();
    static bool IsClassReady() { return s_bClassReady; }
    static Prism::DrawArray* GetDrawArray() { return sDrawArray; }
    static Prism::GeoPrimState* GetGeoPrimState() { return sGeoPrimState; }

    static Prism::GeoPrimWithFields<5> sGeoPrim;
    static Prism::GeoPrimState* sGeoPrimState;
    static Prism::DrawArray* sDrawArray;

private:
    float m_depthBufferMax;
    Prism::ViewPort* m_pViewPort;
    static bool s_bClassReady;
};
