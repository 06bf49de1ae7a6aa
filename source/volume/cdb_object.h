#pragma once
// The collision database object: one compartment's static collision geometry (a database image,
// cdb_image.h) as a collision volume, the sub-volume kind of the world volume.
//
// The owner (a compartment, or the world object's streamer) loads the image and calls `Init` with it
// and its buffer size before any test. `Init` checks the image (`CDBCheckImage`) and refuses a
// malformed one with a debug message, leaving its bytes untouched; a null or refused image makes an
// empty database: extents (0, 0, 0) and every typed query answers 1. The image is never rewritten,
// so initialising over the same bytes again changes nothing. The image belongs to whoever loaded it
// and must outlive the object's use.
//
// Pairs: a database answers 0 against another database, the world volume, a point, a plane and a
// triangle; a test given through the interface or by a CSG volume is handed over to the other
// volume's database overload (the record's nodes exchanged). A fiber sets the swept bit and runs the
// segment query, then leaves this object in the second user word of the contact it added.
//
// The typed queries (box, sphere, capsule, animated volume, segment; cdb_query.cpp) walk the tree to
// the leaves whose boxes the volume reaches, gather each reached group once, drop groups whose plane
// the volume cannot reach (a sphere or an animated volume: more than its radius away on either side;
// a box or a capsule: wholly in front) and run the triangle tests (cdb_triangle.h) on the rest. A
// segment answers its nearest hit: a farther hit found before it keeps its contact behind the
// nearer one's, a farther hit found after it leaves none. While a query runs, a gathered group's
// stored count is negated (its mark); every mark is removed before the query returns, so the image
// bytes are the same after every query. The walks stop at their 20-entry stacks and the candidate
// list at 2048 groups, each with a debug line (an accepted image never reaches the stacks' bound).
// Queries allocate nothing and do not nest within one image.
//
// `g_bDisablePassThru` (starts true) makes the queries skip triangles whose surface is
// pass-through; callers turn it on around their test and off after. Main thread.

#include "source/volume/volume.h"

struct CDB;
struct CDBBranchNode;
struct CDBLeafNode;
struct CDBTriGroup;

class CCDBObject : public IVolume {
public:
    // An empty database. The image is only taken by `Init`, once it is checked, so a database whose
    // owner never initialised it reads nothing unchecked.
    explicit CCDBObject(CDB* image = nullptr) { (void)image; }
    ~CCDBObject() override = default;

    // Checks the image in a buffer of `size` bytes and takes it, computing the extents from its root
    // box when it has a leaf. Answers false (an empty database, reported) for a refused image and
    // for null.
    bool Init(CDB* image, u32 size);

    // Sets the pass-through switch shared by all databases.
    static void DisablePassThru(bool disable);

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
    // The axis-aligned box around the database's root box.
    void GetExtents(CVector3& min, CVector3& max) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CDB_OBJECT; }

    // The accepted image, or null.
    CDB* GetCDB() const { return m_pCDB; }

    // The most groups one query gathers.
    static constexpr int MAX_CANDIDATES = 2048;
    struct SCandidateList;

protected:
    // The steps of the volume queries, one form per volume kind (box, sphere, capsule, animated).
    template <typename V>
    EClsnState TestCDBLeafNodeCollision(const CDBLeafNode& leaf, const V& volume, CCollision& context,
                                        bool findContacts, SCandidateList& candidates) const;
    template <typename V>
    EClsnState TestCDBBranchNodeCollision(const CDBBranchNode& branch, const V& volume, CCollision& context,
                                          bool findContacts, SCandidateList& candidates) const;
    template <typename V>
    EClsnState TestCollisionWithTriGroups(const SCandidateList& candidates, const V& volume, CCollision& context,
                                          bool findContacts) const;
    template <typename V> EClsnState QueryVolume(const V& volume, CCollision& context, bool findContacts) const;
    // The segment query's leaf step and its test of one group.
    EClsnState TestSegmentLeaf(const CDBLeafNode& leaf, const CLine3& segment, CCollision& context, bool findContacts,
                               SCandidateList& candidates) const;
    EClsnState TestCollisionWithTriGroup(const CDBTriGroup& group, const CLine3& segment, CCollision& context,
                                         bool findContacts) const;

    CDB* m_pCDB = nullptr; // not owned
    CVector3 m_extentsMin;
    CVector3 m_extentsMax;
};

// Whether the database queries skip pass-through triangles (a bool kept as a 32-bit word).
extern s32 g_bDisablePassThru;
