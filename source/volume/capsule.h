#pragma once
// The capsule volume: the points within a radius of a core segment; the collision shape of upright
// characters.
//
// Built so far: the radius and the core segment with their accessors. The capsule's own routines,
// dispatch, visibility and extents are not built yet: until they are, its pairs answer 0 and the
// rest are the interface defaults. Main thread.

#include "source/volume/volume.h"

class CVolCapsule : public IVolume {
public:
    // Radius 0 around a segment from the origin to the origin.
    CVolCapsule() = default;
    CVolCapsule(const CVector3& start, const CVector3& end, float radius) : m_radius(radius), m_line(start, end) {}
    ~CVolCapsule() override = default;

    using IVolume::TestCollision;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CAPSULE; }

    float GetRadius() const override { return m_radius; }
    void SetRadius(float radius) override { m_radius = radius; }
    // The core segment.
    const CLine3& GetLine() const { return m_line; }
    void SetLine(const CVector3& start, const CVector3& end) { m_line.Set(start, end); }

protected:
    float m_radius = 0.0f;
    CLine3 m_line;
};
