// The frustum planes of a view.
#include "source/display/frustum.h"

#include "source/display/camera.h"
#include "source/screen.h"

namespace {

// Only the normal is scaled to unit length, not d. That is correct for a normal that is already a
// unit vector (near, far) or for d = 0 (planes through the eye).
CPlane UnitPlane(float nx, float ny, float nz, float d) {
    CVector3 normal(nx, ny, nz);
    normal.Normalize();
    return CPlane(normal, d);
}

} // namespace

void CFrustum::Set(const CCamera& camera, CScreen& screen, CViewport&) {
    const float h = camera.m_horizontalExtent;
    const float v = camera.m_verticalExtent;
    const float m = h > v ? h : v;
    // Half the picture's width spans the slope h, so the guard slope is h times 2047.9375 over
    // that half: h = 1 at 640 pixels gives about 6.4.
    const float gx = 2.0f * h * GUARD_BAND_PIXELS / static_cast<float>(screen.GetWidth());
    const float gy = 2.0f * v * GUARD_BAND_PIXELS / static_cast<float>(screen.GetHeight());
    m_planes[PLANE_NEAR] = UnitPlane(0.0f, -1.0f, 0.0f, -camera.m_near);
    m_planes[PLANE_FAR] = UnitPlane(0.0f, 1.0f, 0.0f, camera.m_far);
    m_planes[PLANE_LEFT] = UnitPlane(-1.0f, -m, 0.0f, 0.0f);
    m_planes[PLANE_RIGHT] = UnitPlane(1.0f, -m, 0.0f, 0.0f);
    m_planes[PLANE_TOP] = UnitPlane(0.0f, -m, 1.0f, 0.0f);
    m_planes[PLANE_BOTTOM] = UnitPlane(0.0f, -m, -1.0f, 0.0f);
    m_planes[PLANE_GUARD_LEFT] = UnitPlane(-1.0f, -gx, 0.0f, 0.0f);
    m_planes[PLANE_GUARD_RIGHT] = UnitPlane(1.0f, -gx, 0.0f, 0.0f);
    m_planes[PLANE_GUARD_TOP] = UnitPlane(0.0f, -gy, 1.0f, 0.0f);
    m_planes[PLANE_GUARD_BOTTOM] = UnitPlane(0.0f, -gy, -1.0f, 0.0f);
}

void CFrustum::Transform(const CMatrix& m) {
    // The planes change in place, so a second call adds to the first; Set starts afresh in camera
    // space.
    for (CPlane& plane : m_planes) {
        plane.Transform(m);
        plane.normal.Normalize();
    }
}
