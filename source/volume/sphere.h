#pragma once
// The sphere volume: the bounding volume of most moving objects, and the test shape other kinds
// borrow (an animated volume is tested as its bounding sphere, a frustum through its bounding
// sphere, a point against a box as a tiny sphere).
//
// Its own pair routines are sphere, point, segment and plane; a triangle is not handled (0). A box,
// capsule, database, world volume or CSG volume gets the test handed over (the record's nodes
// exchanged, then the other's sphere routine); a fiber sets the record's swept bit and runs this
// sphere's segment routine on the fiber's segment; an animated volume is tested as its bounding
// sphere without an exchange. An argument sphere's radius is read from its field, so an animated
// volume counts with its bounding radius.
//
// Segments: the hit is where the segment enters the sphere; the fraction of the hit is written to
// the record also without `findContacts`, and the contact's depth is minus the rest of the segment
// beyond the hit (0 with the record's swept bit). A segment that starts inside the sphere hits at its
// start with the swept bit; without it the answer is contact with no contact point and the fraction
// untouched. A segment shorter than about 0.003 (squared length up to 1e-5) is tested as its end
// point, fraction 1.
//
// `TransformedCopy` scales the radius by the length of the matrix's first row only, so a matrix with
// different scales per axis scales the sphere by its first axis. `TestVisibility` projects the
// sphere with the draw context's camera, writes the screen rectangle of two of its corners and the
// clip mask of the planes of the context's frustum it reaches beyond (bits 26, 27, 30, 31, 29, 28 for
// the near, far, left, right, top and bottom planes), and is false when the sphere lies wholly
// outside one of them, or when no view is being drawn (no frustum). Main thread.

#include "source/volume/volume.h"

class CVolSphere : public IVolume {
public:
    CVolSphere() = default;
    CVolSphere(const CVector3& center, float radius) : m_radius(radius), m_center(center) {}
    ~CVolSphere() override = default;

    // A new sphere from the engine allocator at the origin with radius 0; null when memory runs out.
    IVolume* Create() const override;
    // The source centre moved by `m`, its radius scaled by |first row of m|. A source that is not a
    // sphere (or an animated volume) is reported and leaves this sphere as it was.
    void TransformedCopy(const IVolume& source, const CMatrix& m) override;

    using IVolume::TestCollision;
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const override;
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

    bool TestVisibility(CDrawContext& context) const override;
    void GetExtents(CVector3& min, CVector3& max) const override;
    float GetRadius() const override { return m_radius; }
    void SetRadius(float radius) override { m_radius = radius; }
    EVolumeKind GetKind() const override { return VOLUME_KIND_SPHERE; }

    const CVector3& GetCenter() const { return m_center; }
    void SetCenter(const CVector3& center) { m_center = center; }

protected:
    float m_radius = 0.0f;
    CVector3 m_center; // a point (fourth component 1)
};
