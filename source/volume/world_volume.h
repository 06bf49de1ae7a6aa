#pragma once
// The world volume: the collision volume of the level's resident static geometry, an ordered set of
// collision databases (one or two per resident compartment). The world object owns one, built with
// room for 8 databases, adds each database of a compartment when the compartment has streamed in and
// removes it before the compartment is released; its scene node hands the world volume out as its
// bounding volume, so every moving object meets the level in one test that the world volume fans
// out to its databases (`TestCollisionWithSubVolumes`).
//
// The databases are held by address in the order they were added (not owned). The list's nodes come
// from a pool allocated once at construction; adding a database to a full list is reported and
// refused. The extents are the union of the databases' extents, recomputed whenever the list
// changes; (0, 0, 0) for both corners while the list is empty.
//
// Pairs: a box, sphere, capsule, fiber, animated volume or segment is tested against every database
// (`TestCollisionWithSubVolumes`); a database, another world volume, a point, a plane and a triangle
// answer 0. A test given through the interface or by a CSG volume is handed over to the other
// volume's world-volume overload (the record's nodes exchanged). An empty world answers 1.
// Never copied or moved (`Create` and `TransformedCopy` are the interface's). Main thread;
// additions and removals happen between scene updates.

#include "source/tl/pvx_list.h"
#include "source/volume/volume.h"

class CWorldVolume : public IVolume {
public:
    typedef pvx::list<const CCDBObject*> SubVolumeList;

    // An empty list with room for `capacity` databases.
    explicit CWorldVolume(int capacity);
    CWorldVolume(const CWorldVolume&) = delete;
    CWorldVolume& operator=(const CWorldVolume&) = delete;
    ~CWorldVolume() override = default;

    // Appends the database and recomputes the extents; a full list refuses it with a debug line.
    void AddSubVolume(const CCDBObject& cdb);
    // Removes the first entry of this database; nothing when it is not in the list.
    void RemoveSubVolume(const CCDBObject& cdb);
    // Removes the entry and recomputes the extents.
    void RemoveSubVolume(SubVolumeList::iterator entry);
    void UpdateExtents();
    const SubVolumeList& GetSubVolumes() const { return m_subVolumes; }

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
    EVolumeKind GetKind() const override { return VOLUME_KIND_WORLD; }

private:
    SubVolumeList m_subVolumes;
    CVector3 m_extentsMin;
    CVector3 m_extentsMax;
};

// Tests `volume` against each database of the world in list order, each through its overload for T,
// and gathers the answers into `context`:
// - each database is tested on a copy of `context` without its contacts;
// - when `context` has no contacts and the copy came back swept, `context` becomes swept;
// - swept: a hit (any answer but 1) whose fraction is not greater than the context's replaces the
//   context (the earliest hit along the path wins; on equal fractions the later database);
// - otherwise an answer not below the best so far is merged into the context (`CCollision::+=`).
// Answers the best state, 1 for an empty list (the context is then untouched).
template <typename T>
EClsnState TestCollisionWithSubVolumes(const CWorldVolume& world, const T& volume, CCollision& context,
                                       bool findContacts);

extern template EClsnState TestCollisionWithSubVolumes<CVolBox>(const CWorldVolume&, const CVolBox&, CCollision&, bool);
extern template EClsnState TestCollisionWithSubVolumes<CVolSphere>(const CWorldVolume&, const CVolSphere&, CCollision&,
                                                                   bool);
extern template EClsnState TestCollisionWithSubVolumes<CVolCapsule>(const CWorldVolume&, const CVolCapsule&,
                                                                    CCollision&, bool);
extern template EClsnState TestCollisionWithSubVolumes<CLine3>(const CWorldVolume&, const CLine3&, CCollision&, bool);
extern template EClsnState TestCollisionWithSubVolumes<CVolFiber>(const CWorldVolume&, const CVolFiber&, CCollision&,
                                                                  bool);
extern template EClsnState TestCollisionWithSubVolumes<CAnimatedVolume>(const CWorldVolume&, const CAnimatedVolume&,
                                                                        CCollision&, bool);
