#pragma once
// The fiber volume: a line segment used as a collision volume (a bullet's path during one step, an
// aiming line, a line of sight, a ground probe). Every test that involves a fiber sets the record's
// swept bit, so that segment tests answer the first hit along it.
//
// Built so far: the segment, its constructors and accessors. The fiber's own routines and its
// dispatch are not built yet: until they are, its pairs answer 0 and the rest are the interface
// defaults. Main thread.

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

    using IVolume::TestCollision;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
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
