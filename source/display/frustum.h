#pragma once
// The clipping planes of a view, for culling bounding volumes (the volumes' visibility tests).
//
// Ten planes: 0 near, 1 far, 2-5 the sides (left, right, top, bottom), 6-9 the guard band (left,
// right, top, bottom). Normals are unit vectors pointing out of the view: a point p is inside a
// plane when normal . p - d is not positive. `Set` builds them in camera space (forward +y, right
// +x, up +z): the sides are a square pyramid around the view whose slope is the larger of the two
// extents, so it contains the whole picture whatever its aspect; the guard-band planes lie where a
// point would project more than 2047.9375 pixels from the picture's centre (the graphics processor's
// coordinate range). `Transform` then carries them into world space by the camera's matrix. The
// game loop does both for every view it draws. Main thread.

#include "lib/system/vmath.h"

class CCamera;
class CScreen;
class CViewport;

class CFrustum {
public:
    enum EPlane {
        PLANE_NEAR = 0,
        PLANE_FAR,
        PLANE_LEFT,
        PLANE_RIGHT,
        PLANE_TOP,
        PLANE_BOTTOM,
        PLANE_GUARD_LEFT,
        PLANE_GUARD_RIGHT,
        PLANE_GUARD_TOP,
        PLANE_GUARD_BOTTOM,
        NUM_PLANES
    };
    // Largest distance from the picture's centre, in pixels, that the graphics processor can draw.
    static constexpr float GUARD_BAND_PIXELS = 2047.9375f;

    // Rebuilds the planes in camera space from the camera's near and far distances and extents and
    // the screen size in pixels (the viewport is not used).
    void Set(const CCamera& camera, CScreen& screen, CViewport& viewport);
    // Moves every plane by m and renormalises its normal (a normal of length 0 is left as it is).
    void Transform(const CMatrix& m);

    const CPlane& GetPlane(int i) const { return m_planes[i]; }

    CPlane m_planes[NUM_PLANES];
};
