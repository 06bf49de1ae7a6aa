#pragma once
// The CSG volume: the union of the member volumes of a hierarchical object (a root object with
// attached sub-objects). Member i is what the object's `GetSubVolume(i)` answers when the test runs
// (0 the root's own volume, i > 0 the volume attached at slot i, null for an empty slot), so the
// members move by themselves and nothing is copied.
//
// A test against any kind (slots 5 to 15, and another CSG volume) tests every existing member with
// contacts on a fresh record of its own and keeps the nearest: the caller's fraction and swept bit
// become the nearest member's, and with `findContacts` the first contact of every member hit at
// that fraction (the one it added last) is copied into the caller's record, index order, its
// second user word set to the member's index. No member hit: 1, and with `findContacts` the
// recorded state is raised to at least 1. A test given through the interface hands itself over
// to the other volume (the record's nodes exchanged); another CSG volume given that way is tested
// member against member at once, so the two never hand the test back and forth.
//
// `GetExtents` is the union of the members' extents; with no member it leaves min above max (an
// empty box, which callers must not merge into their own extents). At most 20 members. Main thread.

#include "source/volume/volume.h"

class CHierObject;

class CCSGVolume : public IVolume {
public:
    // The most member volumes a CSG volume visits (the test keeps one record per member).
    static constexpr int MAX_SUB_VOLUMES = 20;

    // No object, count 0.
    CCSGVolume() = default;
    ~CCSGVolume() override = default;

    // A new CSG volume with no object and count 0; null when memory runs out.
    IVolume* Create() const override;

    // Sets the count and the object. A count outside 0..20 is reported and clamped.
    void Init(int count, CHierObject* object);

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
    void GetExtents(CVector3& min, CVector3& max) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CSG; }

    // Keeps the nearest of `hitCount` member hits (member `indices[h]` at `fractions[h]`, its
    // result in `records[indices[h]]`) in `context`, as described at the top; answers the kept
    // record's recorded state, or 1 without a hit.
    EClsnState CheckContacts(const int* indices, const float* fractions, const CCollision* records, int hitCount,
                             CCollision& context, bool findContacts) const;

    CHierObject* GetHierObject() const { return m_pHierObject; }
    int GetNumSubVolumes() const { return m_numSubVolumes; }

protected:
    // Runs `test(member, record)` on every existing member, then `CheckContacts`.
    template <typename Test> EClsnState TestSubVolumes(const Test& test, CCollision& context, bool findContacts) const;
    // The member at `index`, or null.
    const IVolume* GetSubVolume(int index) const;

    CHierObject* m_pHierObject = nullptr; // not owned
    int m_numSubVolumes = 0;
};
