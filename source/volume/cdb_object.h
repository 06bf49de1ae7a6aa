#pragma once
// The collision database object: one compartment's static collision geometry (a relocated database
// image: a tree of oriented boxes whose leaves hold groups of coplanar triangles) as a collision
// volume, the sub-volume kind of the world volume.
//
// Built so far: the image pointer and the extents with their accessors. Relocating the image, the
// database queries and the dispatch are not built yet: until they are, its pairs answer 0 and the
// rest are the interface defaults. The image belongs to whoever loaded it. Main thread.

#include "source/volume/volume.h"

struct CDB; // the image's header, described with the database's image format

class CCDBObject : public IVolume {
public:
    // Stores the image pointer (null for an empty database); the extents start at (0, 0, 0).
    explicit CCDBObject(CDB* image = nullptr) : m_pCDB(image) {}
    ~CCDBObject() override = default;

    using IVolume::TestCollision;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
    // The axis-aligned box around the database's root box.
    void GetExtents(CVector3& min, CVector3& max) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CDB_OBJECT; }

    CDB* GetCDB() const { return m_pCDB; }

protected:
    CDB* m_pCDB = nullptr; // not owned
    CVector3 m_extentsMin;
    CVector3 m_extentsMax;
};
