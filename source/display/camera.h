#pragma once
// The camera (placeholder of the display layer): the fields the loop, the screen and the player
// set, and the marks of which derived matrices are out of date. Nothing is computed yet.
// Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"
#include "source/scene/scenenode.h"

class CCamera : public ISceneNode {
public:
    CCamera();

    // Stores the tangent of each angle (radians), marks camera-to-clip and world-to-clip out of
    // date and the projection perspective and changed.
    void SetPerspective(float horizontal, float vertical);
    void SetOrthographic(float halfWidth, float halfHeight);
    // Copies the matrix; marks world-to-camera and world-to-clip out of date.
    void SetTMLocalToWorld(const CMatrix& m);
    void Orthonormalize();
    // Rebuilds what is out of date (here: marks it up to date).
    void AttemptUpdate(float ticks);
    // Marks the three derived matrices out of date (after a change of the clip distances).
    void Invalidate();

    static void InitClass() {}
    static void ShutdownClass() {}

    float m_near = 0.001f;
    float m_far = 1000.0f;
    float m_tanHorizontal = 1.0f;
    float m_tanVertical = 0.75f;
    CMatrix m_tmLocalToWorld;
    s32 m_bWorldToCameraValid = 0;
    s32 m_bCameraToClipValid = 0;
    s32 m_bWorldToClipValid = 0;
    s32 m_bPerspective = 1;
    s32 m_bProjectionChanged = 1;
    float m_orthoHalfWidth = 0.0f;
    float m_orthoHalfHeight = 0.0f;
};
