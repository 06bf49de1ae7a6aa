#pragma once
// The database box volume: a box that the collision database queries build on the stack from a leaf's
// stored box, to decide cheaply whether a volume or a segment reaches that leaf. Its own tests will
// answer 1 or 2 and never write the record.
//
// Built so far: the kind itself (a `CVolBox` with no data of its own). Building it from a stored
// leaf box and its yes-or-no tests are not built yet: until they are, it behaves as a `CVolBox`.
// Main thread.

#include "source/volume/box.h"

class CCDBVolBox : public CVolBox {
public:
    CCDBVolBox() = default;
    ~CCDBVolBox() override = default;

    using CVolBox::TestCollision;
    // Not handled.
    EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_CDB_BOX; }
};
