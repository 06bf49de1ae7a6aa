#pragma once
// The oriented box volume: the bounding volume of boxes, crates, trigger volumes and static objects,
// the shape of every posed part of an animated volume and the base of the collision database's
// leaf boxes.
//
// A point X lies in the box when |(X - centre) . axis_i| <= halfSize_i for i = 0, 1, 2; the axes are
// meant to be orthonormal (the distance helpers invert the box frame as a rigid transform).
//
// Own pair routines: box (separating axes, the deepest overlap kept), sphere, capsule, segment (slabs)
// and plane (the deepest of the eight corners). A point is tested as a sphere of radius 0.005 through
// the sphere overload; a fiber sets the record's swept bit and runs the segment routine on the
// fiber's segment; a triangle is not handled (0); databases, animated volumes, world volumes and CSG
// volumes get the test handed over (the record's nodes exchanged). The segment routine's depth is
// the positive remainder of the segment beyond the hit (0 with the swept bit), unlike the sphere's.
//
// `TransformedCopy` rotates the axes and renormalises them, so the matrix's scale does not change the
// box's size. `TestVisibility` tests the box against the six view planes of the draw context's
// frustum (false without one), writes clip mask 0 and no screen rectangle. `GetRadius` is -1.
// Main thread.

#include "source/volume/volume.h"

class CVolBox : public IVolume {
public:
    // The candidate separating axes of the box-box test: this box's axes, the other's, then the
    // cross products A_i x B_j in the order (0,0), (0,1), (0,2), (1,0), ... (2,2).
    enum EAxis : s32 {
        AXIS_NONE = 0,
        AXIS_A0,
        AXIS_A1,
        AXIS_A2,
        AXIS_B0,
        AXIS_B1,
        AXIS_B2,
        AXIS_A0xB0,
        AXIS_A0xB1,
        AXIS_A0xB2,
        AXIS_A1xB0,
        AXIS_A1xB1,
        AXIS_A1xB2,
        AXIS_A2xB0,
        AXIS_A2xB1,
        AXIS_A2xB2,
    };

    // Half sizes 0, axes and centre (0, 0, 0) with fourth components 1.
    CVolBox() = default;
    ~CVolBox() override = default;

    // A new box from the engine allocator, all zero; null when memory runs out.
    IVolume* Create() const override;
    // The source box (of this kind) moved by `m`: axes rotated by its 3x3 part and renormalised
    // (unless of length 0), half sizes unchanged, centre moved with the translation. A source that is
    // not a box is reported and leaves this box as it was.
    void TransformedCopy(const IVolume& source, const CMatrix& m) override;
    // Centre midway; half sizes the projections of (centre - first) on the current axes; then the
    // axes are normalised. A first corner on the positive side gives negative half sizes.
    void SetCorners(const CVector3& first, const CVector3& second);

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

    // False when the box lies wholly outside one of the camera's planes; clip mask 0.
    bool TestVisibility(CDrawContext& context) const override;
    // Min <= max on every coordinate, also with negative half sizes.
    void GetExtents(CVector3& min, CVector3& max) const override;
    EVolumeKind GetKind() const override { return VOLUME_KIND_BOX; }

    float GetHalfSize(int axis) const { return m_halfSize[axis]; }
    void SetHalfSize(int axis, float halfSize) { m_halfSize[axis] = halfSize; }
    const CVector3& GetAxis(int axis) const { return m_axis[axis]; }
    void SetAxis(int axis, const CVector3& direction) { m_axis[axis] = direction; }
    const CVector3& GetCenter() const { return m_center; }
    void SetCenter(const CVector3& center) { m_center = center; }

    // One axis of the box-box test: true when the boxes are separated along it (|distance| -
    // radiusSum >= 0); otherwise an overlap strictly below `minOverlap` replaces it, with
    // sgn(distance) in `sign` and the axis in `bestAxis`.
    static bool BoxBoxTest(float radiusSum, float distance, EAxis axis, float& minOverlap, float& sign,
                           EAxis& bestAxis);
    // True when a capsule (start projection p, direction projection q on one box axis, radius r) is
    // separated from the box along that axis of half size h.
    static bool boxcapsule_testaxis(float p, float q, float h, float r);

protected:
    float m_halfSize[3] = {}; // along axis 0, 1, 2
    CVector3 m_axis[3];       // unit directions
    CVector3 m_center;        // a point
};

// Squared distances to a box. The optional outputs (all given or all null) are the parameter t of
// the line's closest point (start + t * direction) and the box coordinates b0, b1, b2 of the box's
// closest point (centre + b0 axis_0 + b1 axis_1 + b2 axis_2).
float BoxPointSqrDistance(const CVector3& point, const CVolBox& box, float* b0, float* b1, float* b2);
// The infinite line through the segment.
float BoxLineSqrDistance(const CLine3& line, const CVolBox& box, float* t, float* b0, float* b1, float* b2);
// The segment: the line's closest point clamped to an end (t = 0 or 1); never negative.
float BoxSegmentSqrDistance(const CLine3& line, const CVolBox& box, float* t, float* b0, float* b1, float* b2);
