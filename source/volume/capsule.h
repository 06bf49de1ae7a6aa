#pragma once
// The capsule volume: the points within a radius of a core segment; the collision shape of upright
// characters, and the shape a fiber is drawn-tested as.
//
// Own pair routines: sphere and point (against the core's closest point), capsule, segment and
// plane. Boxes, databases, world volumes and CSG volumes get the test handed over (the record's
// nodes exchanged, then the other's capsule routine); a fiber sets the record's swept bit and runs
// the segment routine on the fiber's segment; an animated volume is tested as its bounding sphere
// without an exchange; a triangle is not handled (0).
//
// What callers may find surprising, kept on purpose: a capsule test that finds the two apart (also
// two capsules end to end along one axis, caps overlapping) leaves the recorded state untouched; a
// capsule whose core crosses a plane (or lies within its radius of it on both ends) answers contact
// without a contact point; the segment routine's depth is minus the rest of the segment beyond the
// hit (0 with the swept bit), and a segment that starts inside is hit where it leaves. A capsule with
// a zero-length core tests segments as a sphere.
//
// `TestVisibility` projects two corner points of each end and is false only when all four lie beyond
// the same clip planes; it writes the screen rectangle, not the clip mask. Main thread.

#include "source/volume/volume.h"

class CVolCapsule : public IVolume {
public:
    // Radius 0 around a segment from the origin to the origin.
    CVolCapsule() = default;
    CVolCapsule(const CVector3& start, const CVector3& end, float radius) : m_radius(radius), m_line(start, end) {}
    ~CVolCapsule() override = default;

    // A new capsule from the engine allocator, radius 0 at the origin; null when memory runs out.
    IVolume* Create() const override;
    // The source capsule's core ends moved by `m`, its radius unchanged. A source that is not a capsule
    // is reported and leaves this capsule as it was.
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
    EVolumeKind GetKind() const override { return VOLUME_KIND_CAPSULE; }

    // The core segment.
    const CLine3& GetLine() const { return m_line; }
    void SetLine(const CVector3& start, const CVector3& end) { m_line.Set(start, end); }
    // The point of the core segment closest to `point`.
    CVector3 GetClosestCorePoint(const CVector3& point) const;

protected:
    float m_radius = 0.0f;
    CLine3 m_line;
};

// Where the line through `line` meets the capsule's surface: the number of points (0, 1 or 2) and
// their parameters along the line's direction in t[0] and t[1] (0 to 1 spans the segment), in
// increasing order. A line of length 0 meets nothing.
int FindIntersection(const CLine3& line, const CVolCapsule& capsule, float* t);
