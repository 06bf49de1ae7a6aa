#pragma once
// The frustum volume: a pyramid cut by a near and a far plane, the volume of a projected texture.
// Its owner shapes it in its own frame with `Set` (width and height of the cross-section one unit
// ahead of the apex, near and far distance) and moves it into the world with `Transform`; call
// `Set` again before each `Transform`, which moves the planes from where they are.
//
// Its own frame has the apex at the origin, y forward, x right and z up; the planes are near, far,
// left, right, top and bottom with normals out of the frustum, and a point is outside a plane when
// normal . X - d > 0. A bounding sphere (centre midway between near and far on the axis, through the
// far corners) stands in for the frustum in its visibility test, its extents and every pair test
// but two: a box is tested against all six planes (outside one: apart; else contact, never early),
// a sphere plane by plane (outside one: apart; straddling one: contact at once; e = r exactly goes on
// to the next plane). Neither of the two writes the record. The test given through the interface is
// never handled: it writes a debug line and answers 0. `GetRadius` is the interface's -1: the
// bounding radius is `GetBoundingRadius`.
//
// Copying copies the six planes only: a copy starts with a zero bounding sphere, frame points and
// parameters until `Set`, and assignment keeps the target's. Main thread.

#include "source/volume/volume.h"

class CVolFrustum : public IVolume {
public:
    enum EPlane { PLANE_NEAR = 0, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_TOP, PLANE_BOTTOM, NUM_PLANES };

    // Lines within about 0.1 degree of a plane count as parallel to it (sine of the angle).
    static constexpr float PARALLEL_SINE = 0.001745328f;

    // Everything zero (vectors with fourth components 1) until the shape is set.
    CVolFrustum() = default;
    CVolFrustum(const CVolFrustum& other);
    CVolFrustum& operator=(const CVolFrustum& other);
    ~CVolFrustum() override = default;

    // A new, unshaped frustum from the engine allocator; null when memory runs out.
    IVolume* Create() const override;
    // The six planes become the source frustum's moved by `m`; everything else stays. A source that
    // is not a frustum is reported and changes nothing.
    void TransformedCopy(const IVolume& source, const CMatrix& m) override;

    // The shape in the frustum's own frame. A width or height of exactly 0 becomes 0.1, a negative
    // near distance 0.1 and a far distance below the near one near + 1.
    void Set(float width, float height, float nearDist, float farDist);
    // Planes, apex, forward point and bounding-sphere centre moved by `m`.
    void Transform(const CMatrix& m);

    using IVolume::TestCollision;
    // Not handled: writes "Undefined: CVolFrustum::TestCollision(...)" and answers 0.
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const override;
    // The rest through the bounding sphere, as a sphere volume would test them.
    EClsnState TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVector3& point, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CTriangle& triangle, CCollision& context, bool findContacts) const override;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;

    // The draw context's sphere test on the bounding sphere.
    bool TestVisibility(CDrawContext& context) const override;
    // The bounding sphere's box.
    void GetExtents(CVector3& min, CVector3& max) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_FRUSTUM; }

    // Where the line through `line` meets `plane`, written to `out`; always true. A line within
    // about 0.1 degree of the plane's direction gives its end (t = 1) when its start lies within
    // that angle of the plane through the origin, else the point start - direction (t = -1).
    static bool FindIntersection(const CPlane& plane, const CLine3& line, CVector3& out);

    const CVector3& GetOrigin() const { return m_origin; }
    const CVector3& GetForwardPoint() const { return m_forwardPoint; }
    const CVector3& GetLocalCenter() const { return m_localCenter; }
    const CVector3& GetCenter() const { return m_center; }
    const CPlane& GetPlane(int i) const { return m_planes[i]; }
    // The bounding sphere's radius (not reachable through `GetRadius`).
    float GetBoundingRadius() const { return m_radius; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }

protected:
    // The bounding sphere as a sphere volume.
    CVolSphere BoundingSphere() const;

    CVector3 m_origin;          // apex
    CVector3 m_forwardPoint;    // one unit ahead of the apex
    CVector3 m_localCenter;     // bounding-sphere centre in the frustum's own frame
    CVector3 m_center;          // bounding-sphere centre
    CPlane m_planes[NUM_PLANES]; // normals out of the frustum
    float m_radius = 0.0f;      // of the bounding sphere
    float m_width = 0.0f;       // cross-section at unit distance
    float m_height = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
};
