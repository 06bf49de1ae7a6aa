#pragma once
// The frustum volume: a pyramid cut by a near and a far plane, the volume of a projected texture.
// It will test boxes and spheres against its six planes and stand in for itself with a bounding
// sphere elsewhere.
//
// Its own frame has the apex at the origin, y forward, x right and z up; a point is outside a plane
// when normal . X - d > 0. Built so far: the fields, copying (planes only) and the generic test,
// which is never handled: it writes a debug line and answers 0. The shape (`Set`, `Transform`) and
// the pair routines are not built yet: until they are, the other pairs answer 0 and the rest are the
// interface defaults (no radius through `GetRadius`). Main thread.

#include "source/volume/volume.h"

class CVolFrustum : public IVolume {
public:
    enum EPlane { PLANE_NEAR = 0, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_TOP, PLANE_BOTTOM, NUM_PLANES };

    // Everything zero (vectors with fourth components 1) until the shape is set.
    CVolFrustum() = default;
    // Copies the six planes only: a copy has no bounding sphere, frame points or parameters, and
    // assignment leaves the target's as they were.
    CVolFrustum(const CVolFrustum& other);
    CVolFrustum& operator=(const CVolFrustum& other);
    ~CVolFrustum() override = default;

    using IVolume::TestCollision;
    // Not handled: writes "Undefined: CVolFrustum::TestCollision(...)" and answers 0.
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
    EVolumeKind GetKind() const override { return VOLUME_KIND_FRUSTUM; }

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
