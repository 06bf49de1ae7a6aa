#pragma once
// The fiber volume: a line segment used as a collision volume (a bullet's path during one step, an
// aiming line, a line of sight, a ground probe).
//
// Every test that involves a fiber sets the record's swept bit, so that segment tests answer the
// first hit along it and the narrow phase scales the record's time by the fraction. Most pairs are
// answered by the other volume's own segment routine on the fiber's segment: given a box, sphere,
// capsule, database, animated, world or CSG volume, the fiber exchanges the record's nodes, sets the
// swept bit and calls the other's fiber overload. Given another fiber it runs its own segment test on
// the other's segment. Its own tests are a point (on the segment, fraction along it), a segment (the
// crossing of the two; parallel segments, even overlapping ones, miss, and so does a zero-length
// fiber) and a plane (the crossing, depth 0). Their contact normals are not normalised: a point's is
// the direction crossed with a world axis, a segment's the two directions crossed. A triangle is not
// handled (0).
//
// Visibility is that of a capsule of radius 0.3 around the segment. Main thread.

#include "source/volume/volume.h"

class CVolFiber : public IVolume {
public:
    // A segment from the origin to the origin.
    CVolFiber() = default;
    CVolFiber(const CVector3& start, const CVector3& end) : m_line(start, end) {}
    // The line whole, cached lengths included.
    explicit CVolFiber(const CLine3& line) : m_line(line) {}
    CVolFiber(const CVolFiber& other) = default;
    CVolFiber& operator=(const CVolFiber& other) = default;
    ~CVolFiber() override = default;

    // A new fiber from the engine allocator, from the origin to the origin; null when memory runs out.
    IVolume* Create() const override;
    // The source fiber's ends moved by `m`. A source that is not a fiber is reported and leaves this
    // fiber as it was.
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
    EVolumeKind GetKind() const override { return VOLUME_KIND_FIBER; }

    // Start, end, direction = end - start; the cached lengths become invalid.
    void Set(const CVector3& start, const CVector3& end) { m_line.Set(start, end); }
    CVector3 GetStart() const { return m_line.start; }
    CVector3 GetEnd() const { return m_line.end; }
    // The segment the other volumes' fiber tests run their segment test on.
    const CLine3& GetLine() const { return m_line; }

protected:
    CLine3 m_line;
};
