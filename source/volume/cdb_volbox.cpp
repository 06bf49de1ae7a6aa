// The database box volume: its yes-or-no tests.
#include "source/volume/cdb_volbox.h"

#include "source/volume/animated_volume.h"
#include "source/volume/cdb_image.h"
#include "source/volume/cdb_triangle.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// |axis . direction| up to this: the segment runs parallel to the slab.
constexpr float kParallel = 1e-5f;

} // namespace

CCDBVolBox::CCDBVolBox(const CDBBox& box) {
    for (int i = 0; i < 3; ++i) {
        m_halfSize[i] = box.size[i] * 0.5f;
        m_axis[i] = ToVector3(box.axis[i]);
    }
    m_center = ToVector3(box.center);
}

// Starts from the squared radius and takes off the squared distance by which the centre lies
// outside each slab. What is left is positive only when the nearest box point is closer than the
// radius. With half sizes 1, radius 2 and a centre 2.5, 2 and 0 along the axes, 4 - 2.25 - 1
// leaves 0.75, a contact. The sum is a true distance only while the axes are unit length and
// perpendicular.
EClsnState CCDBVolBox::TestCollision(const CVolSphere& sphere, CCollision&, bool) const {
    const CVector3 offset = sphere.GetCenter() - m_center;
    const float radius = sphere.GetRadius();
    float s = radius * radius;
    for (int i = 0; i < 3; ++i) {
        const float p = std::fabs(offset.Dot(m_axis[i]));
        if (p > m_halfSize[i]) s -= (p - m_halfSize[i]) * (p - m_halfSize[i]);
    }
    return s > 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
}

EClsnState CCDBVolBox::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    // The cast picks the sphere overload; without it this call would resolve to this same method
    // and recurse without end.
    return CCDBVolBox::TestCollision(static_cast<const CVolSphere&>(animated), context, findContacts);
}

EClsnState CCDBVolBox::TestCollision(const CPlane& plane, CCollision&, bool) const {
    // Signed distance of the box centre from the plane. The loop takes off the box's half-width
    // along the normal, leaving the distance of the deepest corner, so a box wholly behind the
    // plane is a contact too.
    float e = plane.normal.Dot(m_center) - plane.d;
    for (int i = 0; i < 3; ++i)
        e -= m_halfSize[i] * std::fabs(plane.normal.Dot(m_axis[i]));
    return e < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
}

bool boxline_testaxis(const CVector3& axis, const CVector3& toCentre, const CVector3& direction, float halfSize,
                      float& tMin, float& tMax) {
    const float e = axis.Dot(direction);
    const float c = axis.Dot(toCentre);
    // Dividing by a tiny `e` would give useless bounds, so the interval stays as it was and only
    // the start's place in the slab decides. A zero-length segment takes this path on all three
    // axes and becomes a point-in-box test.
    if (std::fabs(e) <= kParallel) return -halfSize <= c && c <= halfSize;
    const float t1 = (c - halfSize) / e;
    const float t2 = (c + halfSize) / e;
    // A negative `e` swaps entry and exit, hence the inner min and max. With c = 5, halfSize = 1
    // and e = 10, the slab is crossed from 0.4 to 0.6.
    tMin = std::max(tMin, std::min(t1, t2));
    tMax = std::min(tMax, std::max(t1, t2));
    return tMin <= tMax && tMax >= 0.0f;
}

EClsnState CCDBVolBox::TestCollision(const CLine3& segment, CCollision&, bool) const {
    float tMin = -FLT_MAX, tMax = FLT_MAX;
    const CVector3 toCentre = m_center - segment.start;
    for (int i = 0; i < 3; ++i)
        if (!boxline_testaxis(m_axis[i], toCentre, segment.delta, m_halfSize[i], tMin, tMax)) return CLSN_STATE_APART;
    // The parameter is 0 at the segment's start and 1 at its end. The helper already rejects boxes
    // behind the start, so only boxes beyond the end remain to be ruled out.
    return tMin <= 1.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
}

EClsnState CCDBVolBox::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    context.SetSwept(true);
    return CCDBVolBox::TestCollision(fiber.GetLine(), context, findContacts);
}

EClsnState CCDBVolBox::TestCollision(const CTriangle& triangle, CCollision&, bool) const {
    float minOverlap;
    EBoxTriSeperatingAxis minAxis;
    CVector3 normal;
    const CCDBTriangle tri(triangle.m_vertex0, triangle.m_vertex1, triangle.m_vertex2);
    // True means a separating axis was found, so the answer is inverted; the three outputs are
    // required by the call but not used.
    return tri.SeparateFromBox(*this, minOverlap, minAxis, normal) ? CLSN_STATE_APART : CLSN_STATE_CONTACT;
}

EClsnState CCDBVolBox::TestCollision(const CWorldVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

EClsnState CCDBVolBox::TestCollision(const CCSGVolume&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}
