#pragma once
// The oriented box volume: the bounding volume of boxes, crates, trigger volumes and static objects,
// the shape of every posed part of an animated volume and the base of the collision database's
// leaf boxes.
//
// A point X lies in the box when |(X - centre) . axis_i| <= halfSize_i for i = 0, 1, 2; the axes are
// meant to be orthonormal. The box hands a test given through the interface over to the other
// volume's box overload (the record's nodes exchanged). Its own pair routines (box, sphere, capsule,
// segment, plane), visibility, extents and placement are not built yet: until they are, every other
// pair answers 0 (not handled) and the rest are the interface defaults. Main thread.

#include "source/volume/volume.h"

class CVolBox : public IVolume {
public:
    // Half sizes 0, axes and centre (0, 0, 0) with fourth components 1.
    CVolBox() = default;
    ~CVolBox() override = default;

    using IVolume::TestCollision;
    EClsnState TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const override;
    virtual EClsnState TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const;
    EVolumeKind GetKind() const override { return VOLUME_KIND_BOX; }

    float GetHalfSize(int axis) const { return m_halfSize[axis]; }
    void SetHalfSize(int axis, float halfSize) { m_halfSize[axis] = halfSize; }
    const CVector3& GetAxis(int axis) const { return m_axis[axis]; }
    void SetAxis(int axis, const CVector3& direction) { m_axis[axis] = direction; }
    const CVector3& GetCenter() const { return m_center; }
    void SetCenter(const CVector3& center) { m_center = center; }

protected:
    float m_halfSize[3] = {}; // along axis 0, 1, 2
    CVector3 m_axis[3];       // unit directions
    CVector3 m_center;        // a point
};
