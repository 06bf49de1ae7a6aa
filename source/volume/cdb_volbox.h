#pragma once
// The database box volume: a box that the collision database queries build on the stack from a leaf's
// stored box, to decide cheaply whether a volume or a segment reaches that leaf.
//
// Its own tests against a sphere (an animated volume counts as its bounding sphere), a plane, a
// segment, a fiber and a triangle answer 1 or 2 only: they never add a contact and never write the
// record's fraction or recorded state, and ignore `findContacts` (the fiber test sets the swept bit,
// as every fiber test does). A sphere or segment that only touches the box is apart; a plane
// reaches the box when some part of it lies behind the plane. It answers 0 against the world volume
// and a CSG volume. Its other tests are those of `CVolBox`. Main thread.

#include "source/volume/box.h"

struct CDBBox;

class CCDBVolBox : public CVolBox {
public:
    CCDBVolBox() = default;
    // Half sizes are the stored edge lengths halved; axes and centre as stored.
    explicit CCDBVolBox(const CDBBox& box);
    ~CCDBVolBox() override = default;

    using CVolBox::TestCollision;
    EClsnState TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CTriangle& triangle, CCollision& context, bool findContacts) const override;
    EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CDB_BOX; }
};

// One slab of the box-segment test: narrows [tMin, tMax] to where the segment (direction
// `direction`, `toCentre` = box centre - segment start) lies within `halfSize` of the centre along
// `axis`. False when the segment misses the slab or the interval becomes empty or lies behind the
// start.
bool boxline_testaxis(const CVector3& axis, const CVector3& toCentre, const CVector3& direction, float halfSize,
                      float& tMin, float& tMax);
