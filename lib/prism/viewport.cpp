// View ports: shape, projections, begin and end, clear, sphere culling, fog; the global matrices.

#include "lib/prism/viewport.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/geoprimstate.h"
#include "lib/prism/rendercontext.h"
#include "lib/prism/transform.h"
#include "platform/gx/gx.h"

#include <cmath>
#include <cstring>

namespace Prism {

namespace {

// Keeps a view port's rectangle, projection and view matrix and loads them into GX when its view
// begins. The projection setters also load GX at once, and SetShape repeats a perspective because
// its culling planes depend on the visible part of the rectangle. BeginView interrupts the view
// port in view and remembers it in mpPrevious; EndView resumes that one. The global matrices are
// big-endian records registered by name with the loader. IsSphereInView reads the view matrix from
// there, so a view must have begun before spheres are tested.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kClearDepth = 0.99999988f; // just in front of the far plane

// Evaluated at compile time, so the global record holds its identity before any run-time
// initialisation. Step 5 walks the diagonal, elements 0, 5, 10 and 15, and the bytes 3F 80 00 00
// are 1.0f.
constexpr GlobalMatrix IdentityRecord() {
    GlobalMatrix r{};
    for (int i = 0; i < 4; ++i) {
        r.e[i * 5].raw[0] = 0x3F; // 1.0f, big-endian
        r.e[i * 5].raw[1] = 0x80;
    }
    return r;
}

void SetIdentity(MATRIX4& m) {
    std::memset(&m, 0, sizeof m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
}

// Red is in the top byte and alpha in the lowest: 0x12345678 gives red 0x12, green 0x34, blue 0x56
// and alpha 0x78.
GXColor ToGXColor(Colour c) {
    return GXColor{static_cast<u8>(c >> 24), static_cast<u8>(c >> 16), static_cast<u8>(c >> 8), static_cast<u8>(c)};
}

GXProjectionType HardwareType(int projectionType) {
    return projectionType == 0 ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
}

// The screen context's active video mode, when this is one.
const GXRenderModeObj* ScreenMode(RenderContextBase* context) {
    // The kind must be tested before the cast, because static_cast doesn't check the object's real
    // type.
    if (!context || context->mKind != 0) return nullptr;
    return static_cast<RenderContext*>(context)->mpRenderMode;
}

struct NamedMatrix {
    const char* name;
    GlobalMatrix* matrix;
};
// SymbolInit and SymbolUnInit both walk this table, so an entry added here is registered and
// removed alike.
const NamedMatrix kGlobalMatrices[] = {
    {"Prism::ViewPort::gpProjectionMatrix", &PrismInternal::gGlobalProjectionMatrix},
    {"Prism::ViewPort::gpViewMatrix", &PrismInternal::gGlobalViewMatrix},
    {"Prism::ViewPort::gpModelMatrix", &PrismInternal::gGlobalModelMatrix},
    {"Prism::ViewPort::gpModelViewMatrix", &PrismInternal::gGlobalModelViewMatrix},
    {"Prism::ViewPort::gpViewProjectionMatrix", &PrismInternal::gGlobalViewProjectionMatrix},
    {"Prism::ViewPort::gpModelViewProjectionMatrix", &PrismInternal::gGlobalModelViewProjectionMatrix},
};

} // namespace

// Elements run row by row; e[13] is row 3, column 1.
MATRIX4 GlobalMatrix::Get() const {
    MATRIX4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = e[i].get();
    return m;
}

void GlobalMatrix::Set(const MATRIX4& m) {
    for (int i = 0; i < 16; ++i)
        e[i].set(m.m[i / 4][i % 4]);
}

// Decodes again only when the source bytes differ from the last copy, so repeated reads cost one
// comparison. The reference points into this object, and its contents change when a later call
// sees new bytes.
const MATRIX4& DecodedGlobalMatrix::Get() {
    if (!mValid || std::memcmp(&mStored, mpSource, sizeof mStored) != 0) {
        std::memcpy(&mStored, mpSource, sizeof mStored);
        mDecoded = mStored.Get();
        mValid = true;
    }
    return mDecoded;
}

} // namespace Prism

namespace PrismInternal {

alignas(32) constinit Prism::GlobalMatrix gGlobalProjectionMatrix = Prism::IdentityRecord();
// Zero until set; BeginView fills this record from the view port's view matrix.
alignas(32) constinit Prism::GlobalMatrix gGlobalViewMatrix{};
alignas(32) constinit Prism::GlobalMatrix gGlobalModelMatrix{};
alignas(32) constinit Prism::GlobalMatrix gGlobalModelViewMatrix{};
alignas(32) constinit Prism::GlobalMatrix gGlobalViewProjectionMatrix{};
alignas(32) constinit Prism::GlobalMatrix gGlobalModelViewProjectionMatrix{};

// Set by the first BeginView and then kept. ClearViewPort allows only this view port to use the
// copy clear.
constinit Prism::ViewPort* gpFirstViewPort = nullptr;
// The colour last handed to GXSetCopyClear, kept so that ClearViewPort can tell whether it has
// changed.
constinit Prism::Colour gScreenColour = 0x12345678;

ViewPortPrivate::ViewPortPrivate(Prism::RenderContextBase* context, Prism::ViewPort* owner)
    : mpRenderContext(context), mpPrivateOwner(owner) {
    Prism::SetIdentity(mProjection);
    Prism::SetIdentity(mView);
    Prism::SetIdentity(mViewProjection);
    MATRIX4 identity;
    Prism::SetIdentity(identity);
    // The identity equals its own transpose, so it suits the column-vector layout GX expects
    // without conversion.
    std::memcpy(mGXProjection, identity.m, sizeof mGXProjection);
}

// Loads changed settings by closing and reopening the view. EndView resumes the interrupted view
// port, and BeginView then interrupts it again and records it as previous once more.
void ViewPortPrivate::ReBegin() {
    mpPrivateOwner->EndView();
    mpPrivateOwner->BeginView();
}

void ViewPortPrivate::EnactFogSettings() {
    // The fog settings belong to the context, so without one GX is left as it is.
    if (!mpRenderContext) return;
    const Prism::RenderContextExtensionBase* fog = mpRenderContext->mpExtension;
    const GXColor colour = Prism::ToGXColor(fog->mFogColour);
    if (fog->mFogEnable) {
        GXSetFog(static_cast<GXFogType>(fog->mFogTableMode), fog->mFogStart, fog->mFogEnd, mNear, mFar, colour);
        if (fog->mFogRangeAdjust) {
            GXFogAdjTable table;
            // The table depends on this view port's width and projection, so it is rebuilt
            // whenever the settings are enacted with range adjustment on.
            GXInitFogAdjTable(&table, static_cast<u16>(mW), mGXProjection);
            // The centre is held at 0 or more, because a negative value would wrap in the unsigned
            // 16-bit argument. With mX = -400 and mW = 640 it is -80, which is sent as 0.
            const int centre = mX + mW / 2;
            GXSetFogRangeAdj(GX_TRUE, static_cast<u16>(centre > 0 ? centre : 0), &table);
        } else {
            // Switched off explicitly, or a table loaded for another view port would stay in
            // force.
            GXSetFogRangeAdj(GX_FALSE, 0, nullptr);
        }
    } else {
        GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, colour);
    }
}

} // namespace PrismInternal

namespace Prism {

using namespace PrismInternal;

GlobalMatrix* const ViewPort::gpProjectionMatrix = &gGlobalProjectionMatrix;
GlobalMatrix* const ViewPort::gpViewProjectionMatrix = &gGlobalViewProjectionMatrix;
GlobalMatrix* const ViewPort::gpModelViewProjectionMatrix = &gGlobalModelViewProjectionMatrix;

// Makes the matrix records reachable by name from loaded objects, which then share this storage
// rather than a copy.
void SymbolInit() {
    for (const NamedMatrix& m : kGlobalMatrices)
        DynamicLoader::RegisterVar(m.name, m.matrix, sizeof *m.matrix);
}

void SymbolUnInit() {
    for (const NamedMatrix& m : kGlobalMatrices)
        DynamicLoader::UnRegisterVar(m.name);
}

ViewPort::ViewPort(RenderContextBase* context) : ViewPortExtension(this), ViewPortPrivate(context, this) {}

void ViewPort::SetShape(float x, float y, float w, float h, float depthNear, float depthFar) {
    // The rectangle is kept in whole pixels, with fractions cut towards zero, while the visibility
    // sums below use the values as passed.
    mX = static_cast<int>(x);
    mY = static_cast<int>(y);
    mW = static_cast<int>(w);
    mH = static_cast<int>(h);
    mDepthNear = depthNear;
    mDepthFar = depthFar;
    // The scissor is relative to the view port's corner; BeginView adds mX and mY.
    mScissor[0] = 0;
    mScissor[1] = 0;
    mScissor[2] = static_cast<int>(static_cast<unsigned>(w));
    mScissor[3] = static_cast<int>(static_cast<unsigned>(h));

    float W = 0.0f, H = 0.0f;
    if (mpRenderContext) mpRenderContext->GetSize(W, H);
    auto clampX = [W](float v) { return v < 0.0f ? 0.0f : v > W ? W : v; };
    auto clampY = [H](float v) { return v < 0.0f ? 0.0f : v > H ? H : v; };
    const float x0 = clampX(x), y0 = clampY(y), x1 = clampX(x + w), y1 = clampY(y + h);
    // The clipped rectangle is compared, so one that reaches beyond the context on all sides also
    // counts as full screen.
    mFullScreen = (x0 == 0.0f && y0 == 0.0f && x1 == W && y1 == H) ? 1 : 0;

    const float visibleW = x1 - x0, visibleH = y1 - y0;
    // Wholly visible and wholly hidden rectangles both keep full-size planes. The zero test also
    // catches a zero width or height, so the divisions below have non-zero divisors.
    if ((visibleW == w && visibleH == h) || visibleW * visibleH == 0.0f) {
        mExtent[0] = mExtent[1] = mExtent[2] = mExtent[3] = 1.0f;
    } else {
        const float hw = w * 0.5f, hh = h * 0.5f;
        const float cx = x + hw, cy = y + hh;
        // Each extent is the visible distance from the centre to one side, as a share of half the
        // size. With x = -160 and w = 640 on a context 640 wide, the centre is 160 and the visible
        // part runs from 0 to 480, so left is 0.5 and right is 1.
        mExtent[0] = (cx - x0) / hw;
        mExtent[1] = (x1 - cx) / hw;
        mExtent[2] = (cy - y0) / hh;
        mExtent[3] = (y1 - cy) / hh;
    }
    // The planes were computed from the old extents. The call also loads the projection into GX at
    // once, even outside a view.
    if (mProjectionType == 0) SetPerspective(mFov, mAspect, mNear, mFar);
}

void ViewPort::GetShape(float& x, float& y, float& w, float& h, float& depthNear, float& depthFar) const {
    x = static_cast<float>(mX);
    y = static_cast<float>(mY);
    w = static_cast<float>(mW);
    h = static_cast<float>(mH);
    depthNear = mDepthNear;
    depthFar = mDepthFar;
}

// The angle is the horizontal field of view in degrees and aspect is width over height. The
// tangent and aspect must not be zero, and farZ must differ from nearZ.
void ViewPort::SetPerspective(float fov, float aspect, float nearZ, float farZ) {
    mFov = fov;
    mAspect = aspect;
    mNear = nearZ;
    mFar = farZ;

    const float halfAngle = fov * 0.5f * kDegreesToRadians;
    const float c = 1.0f / std::tan(halfAngle);
    float P[4][4] = {};
    P[0][0] = c;
    P[1][1] = c * aspect;
    // Depth runs from -1 at the near plane to 0 at the far plane. With near 1 and far 101 the
    // terms are -0.01 and -1.01: z = -1 gives -1 with w = 1, and z = -101 gives 0.
    P[2][2] = -nearZ / (farZ - nearZ);
    P[2][3] = -(farZ * nearZ) / (farZ - nearZ);
    P[3][2] = -1.0f;

    // The library's matrix is the transpose of P, as it multiplies row vectors: P[2][3] goes to
    // m[3][2]. Elements that neither projection setter writes keep the zeros from the constructor.
    mProjection.m[0][0] = P[0][0];
    mProjection.m[1][1] = P[1][1];
    mProjection.m[2][0] = P[0][2];
    mProjection.m[2][1] = P[1][2];
    mProjection.m[2][2] = P[2][2];
    mProjection.m[2][3] = -1.0f;
    mProjection.m[3][2] = P[2][3];
    mProjection.m[3][0] = mProjection.m[3][1] = mProjection.m[3][3] = 0.0f;

    // The hardware matrix is kept: BeginView, the clear and the fog table load it again.
    std::memcpy(mGXProjection, P, sizeof mGXProjection);
    GXSetProjection(P, GX_PERSPECTIVE);
    mProjectionType = 0;

    const float t = std::tan(halfAngle);
    // Left, right, top and bottom, each pulled in by its visible extent. A 90 degree view that is
    // fully visible gives slopes of -1 and 1 for left and right.
    const float angles[4] = {
        std::atan(-t * mExtent[0]),
        std::atan(t * mExtent[1]),
        std::atan(t * mExtent[2] / aspect),
        std::atan(-t * mExtent[3] / aspect),
    };
    for (int i = 0; i < 4; ++i) {
        mPlanes[i].slope = std::tan(angles[i]);
        // The sine of the complement is the cosine of the plane's angle; it turns a sideways
        // offset into a distance at right angles to the plane.
        mPlanes[i].cosine = std::sin(kHalfPi - angles[i]);
    }
}

// Maps pixels to the rectangle with y pointing down. It reads mW and mH, which must not be zero,
// so SetShape has to come first; a later SetShape doesn't redo an orthographic projection.
void ViewPort::SetOrthographicScreenSpace(float nearZ, float farZ) {
    mFov = 0.0f;
    mAspect = 0.75f;
    mNear = nearZ;
    mFar = farZ;

    const float top = 0.0f, bottom = static_cast<float>(mH), left = 0.0f, right = static_cast<float>(mW);
    float P[4][4] = {};
    // With mW = 640, x = 0 maps to -1 and x = 640 to 1. The y terms put 0 at 1 and the bottom edge
    // at -1.
    P[0][0] = 2.0f / (right - left);
    P[0][3] = -(right + left) / (right - left);
    P[1][1] = 2.0f / (top - bottom);
    P[1][3] = -(top + bottom) / (top - bottom);
    P[2][2] = -1.0f / (farZ - nearZ);
    P[2][3] = -farZ / (farZ - nearZ);
    P[3][3] = 1.0f;

    mProjection.m[0][0] = P[0][0];
    mProjection.m[1][1] = P[1][1];
    mProjection.m[2][2] = P[2][2];
    mProjection.m[3][0] = P[0][3];
    mProjection.m[3][1] = P[1][3];
    mProjection.m[3][2] = P[2][3];
    mProjection.m[3][3] = 1.0f;
    // Clears what an earlier perspective left behind, above all the -1 in m[2][3] that made w
    // depend on depth.
    mProjection.m[2][0] = mProjection.m[2][1] = mProjection.m[2][3] = 0.0f;

    mProjectionType = 1;
    std::memcpy(mGXProjection, P, sizeof mGXProjection);
    GXSetProjection(P, GX_ORTHOGRAPHIC);
}

void ViewPort::SetViewMatrix(const MATRIX4& m) {
    mView = m;
    // In view, the published matrix and the GX settings are refreshed at once; otherwise the new
    // matrix waits for BeginView.
    if (mInView) ReBegin();
}

void ViewPort::BeginView() {
    if (!gpFirstViewPort) gpFirstViewPort = this;
    RenderContextBase* context = mpRenderContext;
    if (!context) return;

    ViewPort* current = context->GetCurrentViewPort();
    if (current && current->mInView) {
        mpPrevious = current;
        // EndView clears the interrupted view port's own link, so the link is saved and put back.
        // Without it, that view port would have nowhere to return to after being resumed.
        ViewPort* itsPrevious = current->mpPrevious;
        current->EndView();
        current->mpPrevious = itsPrevious;
    }
    // The marker separates a view that began with nothing before it from a cleared link.
    if (!mpPrevious) mpPrevious = NoneInView();
    mInView = 1;
    context->SetCurrentViewPort(this);

    // Row vectors need the view on the left, so that it acts before the projection.
    MultMatrix(&mView, &mProjection, &mViewProjection);
    gGlobalViewMatrix.Set(mView);
    gGlobalViewProjectionMatrix.Set(mView);

    float W = 0.0f, H = 0.0f;
    context->GetSize(W, H);

    const float x = static_cast<float>(mX), y = static_cast<float>(mY);
    const float w = static_cast<float>(mW), h = static_cast<float>(mH);
    const GXRenderModeObj* mode = ScreenMode(context);
    // When the mode draws one field at a time, the view port is shifted to suit the field shown
    // next.
    if (mode && mode->field_rendering)
        GXSetViewportJitter(x, y, w, h, mDepthNear, mDepthFar, VIGetNextField());
    else
        GXSetViewport(x, y, w, h, mDepthNear, mDepthFar);

    // The scissor is the overlap of context, view port and own scissor. With mX = -40, mW = 320
    // and a full-width scissor, right is 280 and left is raised to 0, so 280 columns remain.
    const int scissorLeft = mX + mScissor[0];
    const int scissorTop = mY + mScissor[1];
    int right = static_cast<int>(W);
    if (mX + mW < right) right = mX + mW;
    if (scissorLeft + mScissor[2] < right) right = scissorLeft + mScissor[2];
    int bottom = static_cast<int>(H);
    if (mY + mH < bottom) bottom = mY + mH;
    if (scissorTop + mScissor[3] < bottom) bottom = scissorTop + mScissor[3];
    const int left = scissorLeft > 0 ? scissorLeft : 0;
    const int top = scissorTop > 0 ? scissorTop : 0;
    // A view port wholly outside the context scissors everything away, never a negative size.
    const int width = right > left ? right - left : 0;
    const int height = bottom > top ? bottom - top : 0;
    GXSetScissor(static_cast<u32>(left), static_cast<u32>(top), static_cast<u32>(width), static_cast<u32>(height));

    // GX may still hold another view port's projection, so the stored one is loaded again.
    GXSetProjection(mGXProjection, HardwareType(mProjectionType));
    EnactFogSettings();
}

void ViewPort::EndView() {
    // Both marks are cleared before the previous view port begins; otherwise its BeginView would
    // find this one in view and try to end it.
    if (mpRenderContext) mpRenderContext->SetCurrentViewPort(nullptr);
    mInView = 0;
    ViewPort* previous = mpPrevious;
    if (previous && previous != NoneInView()) previous->BeginView();
    // Cleared after the resume, so the next BeginView records afresh which view port it
    // interrupts.
    mpPrevious = nullptr;
}

void ViewPort::ClearViewPort(ClearFlags flags) {
    const bool colour = (flags & CLEAR_COLOUR) != 0;
    const bool depth = (flags & CLEAR_DEPTH) != 0;
    // A full clear by the first view port can be left to the display copy. If that copy already
    // uses this colour, no quad is drawn.
    if (mFullScreen && gpFirstViewPort == this && colour && depth && gDoScreenClear == 1) {
        // The display copy clears the frame to the copy-clear colour and the farthest depth.
        if (mBackgroundColour == gScreenColour) return;
        // A new colour takes effect with the next copy, so the current frame still goes on to the
        // quad below.
        gScreenColour = mBackgroundColour;
        GXSetCopyClear(ToGXColor(mBackgroundColour), 0xFFFFFF);
    }

    // A flat quad over the rectangle; stage 0 is set directly, not through the stage table.
    GXSetNumChans(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_DIRECT);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT5, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetCullMode(GX_CULL_NONE);
    const float left = static_cast<float>(mX), top = static_cast<float>(mY);
    const float right = static_cast<float>(mX + mW), bottom = static_cast<float>(mY + mH);
    Mtx44 ortho;
    // Pixel coordinates with y down. With near 0 and far -1 depth becomes z - 1, so 0.99999988
    // ends just short of 0, the far end of GX's depth range.
    C_MTXOrtho(ortho, top, bottom, left, right, 0.0f, -1.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    GXSetCurrentMtx(GX_IDENTITY);
    GXSetNumTexGens(0);
    GXSetNumTevStages(1);
    // Lighting is off and the colour comes from the vertices, so the background colour arrives
    // unchanged.
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
    GXSetZCompLoc(GX_FALSE);

    // A clear of depth alone still draws the quad, with colour writes held off until they are
    // switched on again below.
    if (!colour) GXSetColorUpdate(GX_FALSE);
    // The comparison must pass everywhere, or nearer depths from earlier drawing would survive the
    // clear.
    if (depth)
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    else
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

    GXBegin(GX_QUADS, GX_VTXFMT5, 4);
    GXPosition3f32(left, top, kClearDepth);
    GXColor1u32(mBackgroundColour);
    GXPosition3f32(right, top, kClearDepth);
    GXColor1u32(mBackgroundColour);
    GXPosition3f32(right, bottom, kClearDepth);
    GXColor1u32(mBackgroundColour);
    GXPosition3f32(left, bottom, kClearDepth);
    GXColor1u32(mBackgroundColour);
    GXEnd();

    GXSetColorUpdate(GX_TRUE);
    // The quad replaced this view port's projection in GX, and drawing may continue after the
    // clear.
    GXSetProjection(mGXProjection, HardwareType(mProjectionType));
    // Vertex formats, blending, culling and depth mode were changed directly, so the primitive
    // state is marked as not initialised.
    GeoPrimStateExtension::gStateInitialized = 0;
}

// Returns 0 once the sphere lies wholly beyond a single plane. A sphere near a corner can pass the
// separate tests and still be out of sight, so 1 means possibly visible.
int ViewPort::IsSphereInView(const COORD3& centre, float radius) const {
    // One cache serves all view ports, since they share the global view matrix; the planes and
    // depth range come from this view port.
    static DecodedGlobalMatrix viewMatrix(&gGlobalViewMatrix);
    // The centre in view space (row vector times the view matrix), read straight from the decoded
    // matrix rather than through a Transform copied for every sphere.
    const MATRIX4& m = viewMatrix.Get();
    const float x = centre.x, y = centre.y, z = centre.z;
    const COORD3 v{x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                   x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                   x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};

    // The view looks along negative z. With mNear = 1, a centre at z = 2 is 3 units behind the
    // near plane, so a radius of 2.5 is rejected and one of 3 is kept.
    if (v.z + mNear > radius) return 0;
    if (-(v.z + mFar) > radius) return 0;
    // An orthographic view port is tested by depth alone; the side planes are built by
    // SetPerspective.
    if (mProjectionType != 0) return 1;

    const Plane& leftPlane = mPlanes[0];
    const Plane& rightPlane = mPlanes[1];
    const Plane& topPlane = mPlanes[2];
    const Plane& bottomPlane = mPlanes[3];
    // With slope 1, a centre at x = 15, z = -10 lies 5 to the right of the plane; times the cosine
    // 0.7071 the distance is 3.54. A radius of 3 is rejected and one of 4 goes on to the vertical
    // test.
    float d = v.z * rightPlane.slope + v.x;
    if (d > 0.0f) {
        if (d * rightPlane.cosine > radius) return 0;
    } else {
        // The left plane matters only when the centre isn't beyond the right one. Here outside
        // means a negative offset, so the cosine is negated to give a positive distance.
        d = v.z * leftPlane.slope + v.x;
        if (d < 0.0f && d * -leftPlane.cosine > radius) return 0;
    }
    // The same pair of tests for height, with y pointing up in view space.
    d = v.z * topPlane.slope + v.y;
    if (d > 0.0f) {
        if (d * topPlane.cosine > radius) return 0;
    } else {
        d = v.z * bottomPlane.slope + v.y;
        if (d < 0.0f && d * -bottomPlane.cosine > radius) return 0;
    }
    return 1;
}

} // namespace Prism
