#pragma once
// The CSG volume: the union of the member volumes of a hierarchical object (a root object with
// attached sub-objects). Member i is what the object's `GetSubVolume(i)` answers when the test runs
// (0 the root's own volume, i > 0 the volume attached at slot i, null for an empty slot), so the
// members move by themselves and nothing is copied.
//
// Built so far: the object and the count with their accessors. The member tests and the extents are
// not built yet: until they are, its pairs answer 0 and the rest are the interface defaults. Main
// thread.

#include "source/volume/volume.h"

class CHierObject;

class CCSGVolume : public IVolume {
public:
    // The most parts a CSG volume visits (the test keeps one record per part).
    static constexpr int MAX_SUB_VOLUMES = 20;

    // No object, count 0.
    CCSGVolume() = default;
    ~CCSGVolume() override = default;

    // Sets the count and the object. A count outside 0..20 is reported and clamped.
    void Init(int count, CHierObject* object);

    using IVolume::TestCollision;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CSG; }

    CHierObject* GetHierObject() const { return m_pHierObject; }
    int GetNumSubVolumes() const { return m_numSubVolumes; }

protected:
    CHierObject* m_pHierObject = nullptr; // not owned
    int m_numSubVolumes = 0;
};
