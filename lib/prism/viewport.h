#pragma once
// View ports and the six global matrices.
//
// A view port is a rectangle of a render context with its own view and projection: one per player
// view and one for 2-D drawing. `BeginView` loads the hardware viewport, scissor, projection and
// fog, and publishes the view matrix to the global matrices through which models and render methods
// build their transforms. Beginning a view port while another is in view ends the other and
// remembers it (`mpPrevious`, or 1 when none was in view); ending it begins the remembered one
// again. `ClearViewPort` draws a flat quad over the rectangle, except that a full-screen colour and
// depth clear of the frame's first view port is left to the display copy's own clear when the
// colour is the one the copy already clears to. `IsSphereInView` tests a sphere against the
// frustum of the view port begun last (one side plane of each pair, chosen by the sphere's side).
//
// The global matrices are read by render methods through model objects, which bind to them by name
// ("Prism::ViewPort::gp...Matrix", registered by `Prism::SymbolInit`) and read every field
// big-endian: each is a 64-byte big-endian record with `Get` and `Set` to `MATRIX4`.
//
// Main thread.

#include "lib/prism/prism_memory.h"
#include "lib/prism/prism_types.h"
#include "platform/bytes.h"

namespace Prism {

class RenderContextBase;

// A 4 x 4 matrix stored as sixteen big-endian floats (row-major, as MATRIX4).
struct GlobalMatrix {
    BigEndian<f32> e[16];

    MATRIX4 Get() const;
    void Set(const MATRIX4& m);
};
static_assert(sizeof(GlobalMatrix) == 64);

// A global matrix decoded once for as long as its stored bytes stay the same: the view port sets the
// matrices once per view, while culling and model draws read them for every model.
class DecodedGlobalMatrix {
public:
    explicit DecodedGlobalMatrix(const GlobalMatrix* source) : mpSource(source) {}
    const MATRIX4& Get();

private:
    const GlobalMatrix* mpSource;
    GlobalMatrix mStored{};
    MATRIX4 mDecoded{};
    bool mValid = false;
};

enum ClearFlags : int { CLEAR_COLOUR = 1, CLEAR_DEPTH = 2 };

class ViewPort;

class ViewPortExtension {
public:
    explicit ViewPortExtension(ViewPort* owner) : mpViewPortOwner(owner) {}
    ViewPort* mpViewPortOwner;
    ViewPort* mpPrevious = nullptr; // ViewPort::NoneInView() when begun while none was in view
    int mModelSphereCull = 0;
};

} // namespace Prism

namespace PrismInternal {

extern Prism::GlobalMatrix gGlobalProjectionMatrix; // identity; nothing changes it
extern Prism::GlobalMatrix gGlobalViewMatrix;
extern Prism::GlobalMatrix gGlobalModelMatrix;
extern Prism::GlobalMatrix gGlobalModelViewMatrix;
extern Prism::GlobalMatrix gGlobalViewProjectionMatrix; // the view matrix (the projection stays in the hardware)
extern Prism::GlobalMatrix gGlobalModelViewProjectionMatrix;

extern Prism::ViewPort* gpFirstViewPort; // the first view port begun since BeginFrame
extern Prism::Colour gScreenColour;      // the copy-clear colour the last clear set

class ViewPortPrivate {
public:
    explicit ViewPortPrivate(Prism::RenderContextBase* context, Prism::ViewPort* owner);

    // EndView, then BeginView of the same view port.
    void ReBegin();
    // Sends the render context's fog with this view port's depth range and width.
    void EnactFogSettings();

    struct Plane {
        float slope = 0.0f;
        float cosine = 0.0f;
    };

    Prism::RenderContextBase* mpRenderContext;
    int mProjectionType = 1; // 0 perspective, 1 orthographic
    Prism::Colour mBackgroundColour = 0;
    MATRIX4 mProjection;     // for row vectors
    MATRIX4 mView;
    MATRIX4 mViewProjection; // mView x mProjection, made by BeginView
    int mX = -1, mY = -1, mW = -1, mH = -1;
    float mDepthNear = -1.0f, mDepthFar = -1.0f;
    float mFov = -1.0f, mAspect = -1.0f, mNear = -1.0f, mFar = -1.0f;
    Plane mPlanes[4];                            // left, right, top, bottom
    float mExtent[4] = {1.0f, 1.0f, 1.0f, 1.0f}; // visible fraction of each half: left, right, top, bottom
    int mScissor[4] = {0, 0, 0, 0};              // x, y, width, height relative to the view port
    float mGXProjection[4][4];                   // the hardware's form (column vectors)
    int mInView = 0;
    int mFullScreen = 0;
    Prism::ViewPort* mpNext = nullptr;
    Prism::ViewPort* mpPrivateOwner;
};

} // namespace PrismInternal

namespace Prism {

class ViewPort : public PrismInternal::PrismAllocated, public ViewPortExtension, public PrismInternal::ViewPortPrivate {
public:
    explicit ViewPort(RenderContextBase* context);
    ~ViewPort() = default;
    ViewPort(const ViewPort&) = delete;
    ViewPort& operator=(const ViewPort&) = delete;

    void SetShape(float x, float y, float w, float h, float depthNear, float depthFar);
    void GetShape(float& x, float& y, float& w, float& h, float& depthNear, float& depthFar) const;
    // fov: the horizontal field of view in degrees; aspect multiplies the vertical scale.
    void SetPerspective(float fov, float aspect, float nearZ, float farZ);
    // One unit per pixel, origin at the top left, y downwards.
    void SetOrthographicScreenSpace(float nearZ, float farZ);
    void SetViewMatrix(const MATRIX4& m);
    int GetProjectionType() const { return mProjectionType; }

    void BeginView();
    void EndView();
    void ClearViewPort(ClearFlags flags);
    int IsSphereInView(const COORD3& centre, float radius) const;

    void SetBackgroundColour(Colour colour) { mBackgroundColour = colour; }
    void SetEnableModelSphereCull(int on) { mModelSphereCull = on; }
    int GetEnableModelSphereCull() const { return mModelSphereCull; }
    void SetGuardBandScale(float) {}

    // The value 1 of mpPrevious: begun while no view port was in view.
    static ViewPort* NoneInView() { return reinterpret_cast<ViewPort*>(uintptr_t(1)); }

    // The matrices the immediate-mode drawing and the game read.
    static GlobalMatrix* const gpProjectionMatrix;
    static GlobalMatrix* const gpViewProjectionMatrix;
    static GlobalMatrix* const gpModelViewProjectionMatrix;
};

// Registers the six global matrices with the dynamic loader under their names.
void SymbolInit();
// Removes those six names again (the device's destructor).
void SymbolUnInit();

} // namespace Prism
