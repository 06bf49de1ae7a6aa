#pragma once
// One collision database triangle as three points: the narrow phase of every collision with level
// geometry. The database queries build one on the stack per triangle of an accepted image and test
// it against a segment, a sphere, an animated volume (its bounding sphere), a box or a capsule.
//
// Each test takes the triangle's record `tri` as well: its surface decides whether a plain segment
// sees the triangle at all (see-through surfaces are invisible to it, solid to a swept segment), and
// every contact carries the record's address in its user word (the second user word stays 0), which
// is how game code finds the surface that was touched. Surfaces are looked up in the table the
// record's flags bit 15 selects.
//
// Tests answer 1 or 2 and follow the pair-test protocol of volume.h; the segment test writes the
// record's fraction for any hit, also without `findContacts`, and a hit exactly at the segment's end
// is a contact only with the swept bit (depth 0). The box test is a separating-axis test over
// thirteen axes; its contact normal is the axis of least penetration (the earlier axis on ties), not
// turned toward either shape, and its point is the triangle's point nearest the box centre. A
// degenerate triangle (no face normal) is never hit and never touches a box. Nothing allocates.
// Main thread (the surface tables are globals).

#include "source/volume/collision.h"
#include "source/volume/volume.h"

struct CDB;
struct CDBTri;

// The candidate separating axes of a box and a triangle: the box's three axes, the face normal, then
// box axis i crossed with triangle edge j as 5 + 3i + j (edges E0 = V1 - V0, E1 = V2 - V0,
// E2 = V2 - V1).
enum EBoxTriSeperatingAxis : s32 {
    BOXTRI_AXIS_NONE = 0,
    BOXTRI_AXIS_BOX0 = 1,
    BOXTRI_AXIS_BOX1 = 2,
    BOXTRI_AXIS_BOX2 = 3,
    BOXTRI_AXIS_FACE = 4,
    BOXTRI_AXIS_EDGE_FIRST = 5,
    BOXTRI_AXIS_EDGE_LAST = 13,
};

class CCDBTriangle {
public:
    CCDBTriangle(const CVector3& v0, const CVector3& v1, const CVector3& v2)
        : m_vertex0(v0), m_vertex1(v1), m_vertex2(v2) {}
    // The vertices of `tri`, a triangle of an accepted image.
    CCDBTriangle(const CDB* image, const CDBTri& tri);

    // The point of the triangle closest to `point`; `s` and `t` (when not null) receive its
    // coordinates along E0 and E1.
    CVector3 GetNearestPoint(const CVector3& point, float* s = nullptr, float* t = nullptr) const;

    EClsnState TestCollision(const CLine3& segment, CCollision& context, const CDBTri& tri, bool findContacts) const;
    EClsnState TestCollision(const CVolSphere& sphere, CCollision& context, const CDBTri& tri, bool findContacts) const;
    EClsnState TestCollision(const CAnimatedVolume& animated, CCollision& context, const CDBTri& tri,
                             bool findContacts) const;
    EClsnState TestCollision(const CVolBox& box, CCollision& context, const CDBTri& tri, bool findContacts) const;
    EClsnState TestCollision(const CVolCapsule& capsule, CCollision& context, const CDBTri& tri,
                             bool findContacts) const;

    // The squared distance between the segment and the triangle, with the segment parameter `r` of
    // a closest pair and the triangle point's coordinates `s`, `t`.
    float GetSquaredDistanceToSegment(const CLine3& segment, float& r, float& s, float& t) const;

    // The separating-axis test of a box against this triangle: true when an axis separates them.
    // Otherwise `minOverlap` is the least penetration found (negative), `minAxis` its axis and
    // `normal` that axis's unit vector.
    bool SeparateFromBox(const CVolBox& box, float& minOverlap, EBoxTriSeperatingAxis& minAxis, CVector3& normal) const;

    CVector3 m_vertex0;
    CVector3 m_vertex1;
    CVector3 m_vertex2;
};

// One step of the box-triangle separating-axis test, on the projections of the triangle onto one
// axis relative to the box centre: `p` the projection of V0, `d`, `d1`, `d2` the other vertices'
// offsets from it (a missing offset counts as 0), `radius` the box's projected half-width. True when
// the axis separates; otherwise keeps the axis in `minOverlap`/`minAxis` when it penetrates strictly
// less than the one kept so far.
bool separate(float radius, float p, EBoxTriSeperatingAxis axis, float& minOverlap, EBoxTriSeperatingAxis& minAxis);
bool separate(float radius, float p, float d, EBoxTriSeperatingAxis axis, float& minOverlap,
              EBoxTriSeperatingAxis& minAxis);
bool separate(float radius, float p, float d1, float d2, EBoxTriSeperatingAxis axis, float& minOverlap,
              EBoxTriSeperatingAxis& minAxis);
