#pragma once
// The camera: a moving scene node with a local-to-world matrix and a projection, from which it
// derives, lazily, the world-to-camera, camera-to-clip and world-to-clip matrices. Players own their
// cameras; the screen keeps one for 2-D drawing; the game loop places each player's camera, sets its
// perspective and draws the scene through it.
//
// Matrices are row-vector matrices whose rows are right (+x), forward (+y), up (+z) and position
// (`CMatrix`). World-to-camera is the inverse of the rigid local-to-world matrix. Camera-to-clip is
// `CMatrix::Perspective` of the two extents (the tangents of the half angles of view) or
// `CMatrix::Orthographic` (width and height). A perspective camera looks along its forward row (+y)
// with +z up, so its camera-to-clip feeds forward to the projection's depth and up to the picture's
// vertical: a point straight ahead between near and far lies inside the clip volume, as it does in
// the picture the draw context hands to the graphics library. The orthographic 2-D camera draws in
// its x-y plane with depth along its third row. The frustum of a view
// (frustum.h) is built about the forward row by whoever draws the view, once per view, and handed to
// the draw context; the camera keeps none.
//
// Validity: every move clears the world-to-camera and world-to-clip flags; every projection change
// clears camera-to-clip and world-to-clip and sets the projection-changed flag, which the draw
// context clears once it has given the projection to the graphics library. `AttemptUpdate` (once per
// frame) and `IsPointVisible` recompute whatever is stale, in the order world-to-camera,
// camera-to-clip, world-to-clip. `AttemptUpdate` also writes the camera's position into its
// broad-phase extents (a camera in the scene is a point) and publishes the world-to-camera matrix
// and the position (w = 1) to the render methods: the variables "Camera::WorldToCamera" and
// "Camera::CameraPosition" (registered by `InitClass`, kept big-endian like every record the render
// methods read) hold the values of the camera that ran `AttemptUpdate` last.
//
// A copy is a fresh node (in no scene, no observers) with the clip distances, extents, local-to-world,
// world-to-camera and camera-to-clip matrices and projection kind of the original, every flag
// cleared but projection-changed, and no script object. A camera's script object, when it has one,
// is destroyed with it. Main thread only.

#include "lib/prism/viewport.h"
#include "lib/system/vmath.h"
#include "platform/bytes.h"
#include "platform/types.h"
#include "source/display/frustum.h"
#include "source/scene/scenenode.h"

class CDrawContext;

class CCamera : public IMovingSceneNode {
public:
    enum EProjection : s32 { PROJECTION_ORTHOGRAPHIC = 0, PROJECTION_PERSPECTIVE = 1 };
    // Height over width of a 4:3 picture (callers that set perspectives use it).
    static constexpr float ASPECT_4x3 = 0.75f;

    CCamera();
    CCamera(const CCamera& other);
    CCamera& operator=(const CCamera& other);
    ~CCamera() override;

    // Registers the two render variables (once); ShutdownClass withdraws them.
    static void InitClass();
    static void ShutdownClass();
    static bool IsClassReady() { return s_bClassReady; }

    // Scene node.
    void AttemptUpdate(float ticks) override;
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    void GetPosition(CVector3& out) const override { out = m_tmLocalToWorld.GetPos(); }
    void GetRightward(CVector3& out) const override { out = m_tmLocalToWorld.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_tmLocalToWorld.GetUp(); }

    // Moving node: each ends by clearing the world-to-camera and world-to-clip flags.
    void Reset() override;
    void SetTMLocalToWorld(const CMatrix& m) override;
    void SetPosition(const CVector3& position) override;
    void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) override;
    // Adds v (world axes) to the position.
    void Move(const CVector3& v) override;
    // local-to-world := local-to-world x m.
    void Transform(const CMatrix& m) override;
    // local-to-world := m x local-to-world.
    void PreTransform(const CMatrix& m) override;
    // About a world axis through the world origin, the position included.
    void Rotate(const CVector3& axis, float radians) override;
    // By -a about the camera's own right, forward or up axis; the position stays.
    void Pitch(float a) override;
    void Roll(float a) override;
    void Yaw(float a) override;
    void Orthonormalize() override;

    // Projection: each clears camera-to-clip and world-to-clip and sets projection-changed.
    // Half angles in radians; the extents become their tangents.
    void SetPerspective(float halfH, float halfV);
    void SetOrthographic(float width, float height);
    // Full angles: 2 atan(extent).
    float GetHFOV() const;
    float GetVFOV() const;
    // After a change of the clip distances: marks camera-to-clip and world-to-clip stale.
    void InvalidateProjection();

    void UpdateWorldToCamera();
    void UpdateCameraToClip();
    // Also brings camera-to-clip up to date first.
    void UpdateWorldToClip();

    // Clip-space outcode of p (1 x > |w|, 2 x < -|w|, 4 y > |w|, 8 y < -|w|, 16 z > |w|,
    // 32 z < -|w|), stored as the context's clip mask (its screen rectangle is cleared); true when 0.
    bool IsPointVisible(const CVector3& p, CDrawContext& context);

    const CMatrix& GetTMWorldToCamera() const { return m_tmWorldToCamera; }
    const CMatrix& GetTMCameraToClip() const { return m_tmCameraToClip; }
    const CMatrix& GetTMWorldToClip() const { return m_tmWorldToClip; }
    bool IsPerspective() const { return m_projection == PROJECTION_PERSPECTIVE; }
    bool ProjectionChanged() const { return m_bProjectionChanged != 0; }
    void ClearProjectionChanged() const { m_bProjectionChanged = 0; }

    float m_near = 0.001f;
    float m_far = 1000.0f;
    float m_horizontalExtent = 1.0f;
    float m_verticalExtent = 0.75f;
    CMatrix m_tmLocalToWorld;
    CMatrix m_tmWorldToCamera;
    CMatrix m_tmCameraToClip;
    CMatrix m_tmWorldToClip;
    s32 m_projection = PROJECTION_PERSPECTIVE;
    s32 m_bWorldToCameraValid = 0;
    s32 m_bCameraToClipValid = 0;
    s32 m_bWorldToClipValid = 0;
    mutable s32 m_bProjectionChanged = 1; // cleared by the draw context
    BSObject* m_pScriptObject = nullptr;

    // The published render variables.
    struct SPublishedPosition {
        BigEndian<f32> v[4];
    };
    static SPublishedPosition s_cameraPosition;
    static Prism::GlobalMatrix s_worldToCamera;
    static CVector3 PublishedPosition();
    static CMatrix PublishedWorldToCamera();

private:
    void Moved();
    void ProjectionSet();
    // Recomputes what is stale, in order.
    void Refresh();
    void TurnAboutOwnAxis(const CVector3& axis, float a);

    static bool s_bClassReady;
};
