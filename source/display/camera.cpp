// The camera.
#include "source/display/camera.h"

#include "lib/prism/dynamicloader.h"
#include "source/ai_script/bsobject.h"
#include "source/display/drawcontext.h"
#include "source/display/prismmatrix.h"
#include "source/display/rendervariable.h"

#include <cmath>
#include <utility>

namespace {

// Keeps a camera's placement and projection, derives its matrices on demand and publishes the
// result for rendering. Methods that move the camera change m_tmLocalToWorld and end in Moved, and
// those that set the projection end in ProjectionSet; both only clear validity flags. Refresh
// rebuilds what is marked stale. AttemptUpdate then writes the position and the world-to-camera
// matrix into two statics shared by all cameras, which InitClass registers as render variables, so
// they hold the values of the camera updated last.
CCamera::SPublishedPosition InitialPosition() {
    CCamera::SPublishedPosition p;
    for (int i = 0; i < 4; ++i)
        p.v[i] = i == 3 ? 1.0f : 0.0f;
    return p;
}

// Gives the published matrix a usable identity value until the first AttemptUpdate.
Prism::GlobalMatrix InitialMatrix() {
    MATRIX4 identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    Prism::GlobalMatrix m;
    m.Set(identity);
    return m;
}

constexpr const char* kPositionName = "Camera::CameraPosition";
constexpr const char* kWorldToCameraName = "Camera::WorldToCamera";

} // namespace

CCamera::SPublishedPosition CCamera::s_cameraPosition = InitialPosition();
Prism::GlobalMatrix CCamera::s_worldToCamera = InitialMatrix();
bool CCamera::s_bClassReady = false;

// --- construction ----------------------------------------------------------------------------------

CCamera::CCamera() {
    m_tmLocalToWorld.GetSlot(0);
    m_tmWorldToCamera.GetSlot(0);
    m_tmCameraToClip.GetSlot(0);
    m_tmWorldToClip.GetSlot(0);
}

// The base is copied here because the assignment operator below handles only the camera's own
// members.
CCamera::CCamera(const CCamera& other) : IMovingSceneNode(other) {
    *this = other;
}

// m_pScriptObject is deliberately not taken over: the destructor destroys it, so two cameras
// holding the same one would destroy it twice.
CCamera& CCamera::operator=(const CCamera& other) {
    if (this == &other) return *this;
    m_near = other.m_near;
    m_far = other.m_far;
    m_horizontalExtent = other.m_horizontalExtent;
    m_verticalExtent = other.m_verticalExtent;
    m_tmLocalToWorld = other.m_tmLocalToWorld;
    m_tmWorldToCamera = other.m_tmWorldToCamera;
    m_tmCameraToClip = other.m_tmCameraToClip;
    m_tmWorldToClip.GetSlot(0);
    m_projection = other.m_projection;
    // With all three flags cleared, the next Refresh derives the matrices from the copied
    // placement and projection, whatever state the other camera's were in.
    m_bWorldToCameraValid = 0;
    m_bCameraToClipValid = 0;
    m_bWorldToClipValid = 0;
    m_bProjectionChanged = 1;
    return *this;
}

CCamera::~CCamera() {
    if (m_pScriptObject) DestroyBSObject(m_pScriptObject);
    m_pScriptObject = nullptr;
}

// --- class set-up ----------------------------------------------------------------------------------

void CCamera::InitClass() {
    // The flag keeps a repeated call from registering the names twice; ShutdownClass clears it, so
    // the class can be set up again.
    if (s_bClassReady) return;
    RegisterRenderVariable(kPositionName, &s_cameraPosition, sizeof s_cameraPosition);
    RegisterRenderVariable(kWorldToCameraName, &s_worldToCamera, sizeof s_worldToCamera);
    s_bClassReady = true;
}

void CCamera::ShutdownClass() {
    if (!s_bClassReady) return;
    Prism::DynamicLoader::UnRegisterVar(kPositionName);
    Prism::DynamicLoader::UnRegisterVar(kWorldToCameraName);
    s_bClassReady = false;
}

// Reads the shared copy, so a camera moved since its last AttemptUpdate still shows its earlier
// position here.
CVector3 CCamera::PublishedPosition() {
    return CVector3(s_cameraPosition.v[0], s_cameraPosition.v[1], s_cameraPosition.v[2]);
}

CMatrix CCamera::PublishedWorldToCamera() {
    return FromMatrix4(s_worldToCamera.Get());
}

// --- update ----------------------------------------------------------------------------------------

void CCamera::Refresh() {
    // The order matters: the world-to-clip product reads both other matrices, so they must be
    // current before it is formed.
    if (!m_bWorldToCameraValid) UpdateWorldToCamera();
    if (!m_bCameraToClipValid) UpdateCameraToClip();
    if (!m_bWorldToClipValid) UpdateWorldToClip();
}

void CCamera::AttemptUpdate(float) {
    Refresh();
    const CVector3 position = m_tmLocalToWorld.GetPos();
    // The camera counts as a single point, so each pair of extents is the same coordinate twice.
    SetExtents(position.x, position.x, position.y, position.y);
    s_worldToCamera.Set(ToMatrix4(m_tmWorldToCamera));
    s_cameraPosition.v[0] = position.x;
    s_cameraPosition.v[1] = position.y;
    s_cameraPosition.v[2] = position.z;
    s_cameraPosition.v[3] = 1.0f;
}

void CCamera::UpdateWorldToCamera() {
    m_tmWorldToCamera.FastInverse(m_tmLocalToWorld);
    m_bWorldToCameraValid = 1;
}

void CCamera::UpdateCameraToClip() {
    if (m_projection == PROJECTION_PERSPECTIVE) {
        // The projection measures depth along its third input; the camera looks along its forward
        // row (+y) with +z up, so forward feeds depth and up the picture's vertical: the rows for
        // y and z change places.
        m_tmCameraToClip.Perspective(m_horizontalExtent, m_verticalExtent, m_near, m_far);
        // Points are row vectors, so y multiplies elements 4 to 7 and z elements 8 to 11. After
        // the swap a camera-space point (0, 5, 0) meets the row built for depth and lies five
        // units ahead. Perspective must rebuild the matrix before each swap, since a second swap
        // would undo the first.
        for (int column = 0; column < 4; ++column)
            std::swap(m_tmCameraToClip.m[4 + column], m_tmCameraToClip.m[8 + column]);
    } else {
        // The 2-D camera draws in its x-y plane, depth along z.
        m_tmCameraToClip.Orthographic(m_horizontalExtent, m_verticalExtent, m_near, m_far);
    }
    m_bCameraToClipValid = 1;
}

void CCamera::UpdateWorldToClip() {
    if (!m_bCameraToClipValid) UpdateCameraToClip();
    // The left operand applies first, taking a point from world to camera space and then to clip
    // space. This method checks the projection itself but relies on Refresh for a current
    // world-to-camera matrix.
    m_tmWorldToClip.Multiply(m_tmWorldToCamera, m_tmCameraToClip);
    m_bWorldToClipValid = 1;
}

// Tests a world point against the six clip planes and leaves the outcode in the context as its
// clip mask. Each bit marks one plane the point lies beyond: clip coordinates (3, -5, 0) with w 2
// give 1 + 8 = 9, so the result is false. A point exactly on a plane counts as visible. Refreshing
// here lets the test follow a move at once, without publishing anything.
bool CCamera::IsPointVisible(const CVector3& p, CDrawContext& context) {
    Refresh();
    const float* m = m_tmWorldToClip.m;
    const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const float w = std::fabs(p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15]);
    u32 outcode = 0;
    if (x > w) outcode |= 1;
    if (x < -w) outcode |= 2;
    if (y > w) outcode |= 4;
    if (y < -w) outcode |= 8;
    if (z > w) outcode |= 16;
    if (z < -w) outcode |= 32;
    context.SetClipMask(outcode);
    context.ClearScreenRect();
    return outcode == 0;
}

// --- moving ----------------------------------------------------------------------------------------

void CCamera::Moved() {
    m_bWorldToCameraValid = 0;
    m_bWorldToClipValid = 0;
}

void CCamera::Reset() {
    m_tmLocalToWorld.GetSlot(0);
    Moved();
}

void CCamera::SetTMLocalToWorld(const CMatrix& m) {
    m_tmLocalToWorld = m;
    Moved();
}

void CCamera::SetPosition(const CVector3& position) {
    m_tmLocalToWorld.SetPos(position);
    Moved();
}

void CCamera::SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) {
    m_tmLocalToWorld.SetRight(right);
    m_tmLocalToWorld.SetFront(forward);
    m_tmLocalToWorld.SetUp(up);
    Moved();
}

void CCamera::Move(const CVector3& v) {
    m_tmLocalToWorld.Translate(v);
    Moved();
}

// The matrix applies after the camera's own, so it works in world space and can carry the position
// along with the axes.
void CCamera::Transform(const CMatrix& m) {
    m_tmLocalToWorld.Multiply(m_tmLocalToWorld, m);
    Moved();
}

// The matrix applies before the camera's own, so it works along the camera's axes: a translation
// along y moves the camera along its forward row.
void CCamera::PreTransform(const CMatrix& m) {
    m_tmLocalToWorld.Multiply(m, m_tmLocalToWorld);
    Moved();
}

void CCamera::Rotate(const CVector3& axis, float radians) {
    m_tmLocalToWorld.Rotate(axis, radians);
    Moved();
}

// Turns the camera about an axis given in its own space, where x is right, y forward and z up. The
// position is taken out for the product and put back afterwards, so the turn leaves it exactly as
// it was. The angle is negated for BuildRot, which fixes the turning sense of Pitch, Roll and Yaw
// alike.
void CCamera::TurnAboutOwnAxis(const CVector3& axis, float a) {
    const CVector3 position = m_tmLocalToWorld.GetPos();
    m_tmLocalToWorld.SetPos(CVector3(0.0f, 0.0f, 0.0f));
    CMatrix rotation;
    rotation.BuildRot(axis, -a);
    m_tmLocalToWorld.Multiply(rotation, m_tmLocalToWorld);
    m_tmLocalToWorld.SetPos(position);
    Moved();
}

void CCamera::Pitch(float a) {
    TurnAboutOwnAxis(CVector3(1.0f, 0.0f, 0.0f), a);
}

void CCamera::Roll(float a) {
    TurnAboutOwnAxis(CVector3(0.0f, 1.0f, 0.0f), a);
}

void CCamera::Yaw(float a) {
    TurnAboutOwnAxis(CVector3(0.0f, 0.0f, 1.0f), a);
}

void CCamera::Orthonormalize() {
    m_tmLocalToWorld.Orthonormalize();
    Moved();
}

// --- projection ------------------------------------------------------------------------------------

void CCamera::ProjectionSet() {
    m_bCameraToClipValid = 0;
    m_bWorldToClipValid = 0;
    m_bProjectionChanged = 1;
}

// Takes half angles in radians and stores their tangents: a halfH of 0.7854 gives an extent of
// about 1. SetOrthographic stores its sizes in the same two members unchanged.
void CCamera::SetPerspective(float halfH, float halfV) {
    m_horizontalExtent = std::tan(halfH);
    m_verticalExtent = std::tan(halfV);
    m_projection = PROJECTION_PERSPECTIVE;
    ProjectionSet();
}

void CCamera::SetOrthographic(float width, float height) {
    m_horizontalExtent = width;
    m_verticalExtent = height;
    m_projection = PROJECTION_ORTHOGRAPHIC;
    ProjectionSet();
}

// Undoes the tangent and doubles the half angle, so a halfH of 0.5 reads back as about 1.0. The
// result is an angle only while the extents come from SetPerspective.
float CCamera::GetHFOV() const {
    return 2.0f * std::atan(m_horizontalExtent);
}

float CCamera::GetVFOV() const {
    return 2.0f * std::atan(m_verticalExtent);
}

// Forces both projection-dependent matrices to be rebuilt at the next Refresh while the extents
// and projection kind stay as they are.
void CCamera::InvalidateProjection() {
    m_bCameraToClipValid = 0;
    m_bWorldToClipValid = 0;
}
