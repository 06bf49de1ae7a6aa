// The frustum volume: its shape, its placement, its box and sphere tests and the bounding sphere
// that stands in for it elsewhere.
#include "source/volume/frustum.h"

#include "source/display/drawcontext.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/box.h"
#include "source/volume/sphere.h"

#include <cmath>

namespace frustum_volume {

// What a width or height of 0 or a negative near distance becomes, and how far beyond the near
// plane a far plane in front of it is put.
constexpr float kDefaultExtent = 0.1f;
constexpr float kDefaultDepth = 1.0f;

// Only the normal is scaled to unit length and d is stored as given, so a non-zero d must already
// be a distance along the unit normal. The callers pass 0 because the four side planes go through
// the apex.
CPlane UnitPlane(float x, float y, float z, float d) {
    CVector3 normal(x, y, z);
    normal.Normalize();
    return CPlane(normal, d);
}

} // namespace frustum_volume

// The planes alone are enough for the box and sphere tests. The tests that go through
// BoundingSphere need Set and then Transform on the copy first.
CVolFrustum::CVolFrustum(const CVolFrustum& other) : IVolume(other) {
    for (int i = 0; i < NUM_PLANES; ++i)
        m_planes[i] = other.m_planes[i];
}

CVolFrustum& CVolFrustum::operator=(const CVolFrustum& other) {
    for (int i = 0; i < NUM_PLANES; ++i)
        m_planes[i] = other.m_planes[i];
    return *this;
}

IVolume* CVolFrustum::Create() const {
    return PVX_NEW(CVolFrustum)();
}

void CVolFrustum::TransformedCopy(const IVolume& source, const CMatrix& m) {
    if (source.GetKind() != VOLUME_KIND_FRUSTUM) {
        DebugMsg("WARNING: CVolFrustum::TransformedCopy from a volume of kind %d, not a frustum\n",
                 static_cast<int>(source.GetKind()));
        return;
    }
    // The kind check above is what makes this downcast valid.
    const CVolFrustum& frustum = static_cast<const CVolFrustum&>(source);
    for (int i = 0; i < NUM_PLANES; ++i) {
        // Starting from the source's planes on each call keeps an earlier placement of this
        // frustum from adding up.
        m_planes[i] = frustum.m_planes[i];
        m_planes[i].Transform(m);
    }
}

// --- shape and placement -------------------------------------------------------------------------------

void CVolFrustum::Set(float width, float height, float nearDist, float farDist) {
    if (width == 0.0f) width = frustum_volume::kDefaultExtent;
    if (height == 0.0f) height = frustum_volume::kDefaultExtent;
    if (nearDist < 0.0f) nearDist = frustum_volume::kDefaultExtent;
    // This comes after the near distance is corrected because it builds on it: near -2 and far
    // 0.05 become 0.1 and 1.1. Equal distances are kept and give a frustum without depth.
    if (farDist < nearDist) farDist = nearDist + frustum_volume::kDefaultDepth;
    m_width = width;
    m_height = height;
    m_near = nearDist;
    m_far = farDist;

    // The normal points back towards the apex, hence the negated distance. With near 2, a point at
    // y = 1 gives -1 + 2 = 1, outside, and one at y = 3 gives -1, inside.
    m_planes[PLANE_NEAR] = CPlane(CVector3(0.0f, -1.0f, 0.0f), -nearDist);
    m_planes[PLANE_FAR] = CPlane(CVector3(0.0f, 1.0f, 0.0f), farDist);
    // With width 2 the normal runs along (-1, -1, 0), so the point (-1, 1, 0) gives 0 and lies on
    // the plane: half the width to the left, one unit ahead.
    m_planes[PLANE_LEFT] = frustum_volume::UnitPlane(-1.0f, -width * 0.5f, 0.0f, 0.0f);
    m_planes[PLANE_RIGHT] = frustum_volume::UnitPlane(1.0f, -width * 0.5f, 0.0f, 0.0f);
    m_planes[PLANE_TOP] = frustum_volume::UnitPlane(0.0f, -height * 0.5f, 1.0f, 0.0f);
    m_planes[PLANE_BOTTOM] = frustum_volume::UnitPlane(0.0f, -height * 0.5f, -1.0f, 0.0f);

    // Midway, the centre is equally far from the near and far planes, so the wider far corners are
    // the farthest points. By symmetry one of them gives the radius.
    m_localCenter.Set(0.0f, nearDist + (farDist - nearDist) * 0.5f, 0.0f);

    // The far bottom-left corner: along the edge shared by the bottom and left planes, from the apex
    // to the far plane.
    const CVector3 edge = m_planes[PLANE_BOTTOM].normal.Cross(m_planes[PLANE_LEFT].normal);
    const CVector3 apex(0.0f, 0.0f, 0.0f);
    CVector3 corner;
    FindIntersection(m_planes[PLANE_FAR], CLine3(apex, apex + edge), corner);
    // For width and height 2, near 1 and far 5, the centre is (0, 3, 0) and the corner (-5, 5,
    // -5), so the radius is the root of 54, about 7.35.
    m_radius = m_localCenter.Distance(corner);
}

// The three points are worked out from own-frame positions on each call, while the planes move on
// from their current place; a second call without Set would therefore leave them disagreeing. The
// radius is not touched, so m must keep lengths for the sphere to go on enclosing the frustum.
void CVolFrustum::Transform(const CMatrix& m) {
    for (CPlane& plane : m_planes)
        plane.Transform(m);
    m_origin = m.TransformPoint(CVector3(0.0f, 0.0f, 0.0f));
    m_forwardPoint = m.TransformPoint(CVector3(0.0f, 1.0f, 0.0f));
    m_center = m.TransformPoint(m_localCenter);
}

bool CVolFrustum::FindIntersection(const CPlane& plane, const CLine3& line, CVector3& out) {
    const float nd = plane.normal.Dot(line.delta);
    const float ns = plane.normal.Dot(line.start);
    const float length = line.GetLength();
    float t;
    // For a unit normal, nd is the line's length times the sine of its angle to the plane, so the
    // limit scales with the length. A line of length 0 also ends up here, which keeps the division
    // below from dividing by 0.
    if (std::fabs(nd) <= length * PARALLEL_SINE)
        t = std::fabs(ns) <= line.start.Length() * PARALLEL_SINE ? 1.0f : -1.0f;
    else
        t = (plane.d - ns) / nd;
    // t is not limited to the segment: from the origin with delta (0, 2, 0), the plane y = 5 gives
    // t = 2.5 and a point beyond the line's end.
    out = line.start + line.delta * t;
    return true;
}

// --- visibility and extents ----------------------------------------------------------------------------

CVolSphere CVolFrustum::BoundingSphere() const {
    return CVolSphere(m_center, m_radius);
}

bool CVolFrustum::TestVisibility(CDrawContext& context) const {
    return context.IsSphereInView(m_center, m_radius);
}

// The box can be much larger than the frustum: a radius of 7.35 around y = 3 spans about -4.35 to
// 10.35 where the planes enclose only 1 to 5.
void CVolFrustum::GetExtents(CVector3& min, CVector3& max) const {
    min.Set(m_center.x - m_radius, m_center.y - m_radius, m_center.z - m_radius);
    max.Set(m_center.x + m_radius, m_center.y + m_radius, m_center.z + m_radius);
}

// --- own pair routines ---------------------------------------------------------------------------------

EClsnState CVolFrustum::TestCollision(const IVolume&, CCollision&, bool) const {
    DebugMsg("Undefined: CVolFrustum::TestCollision(const IVolume& volume, CCollision& context, bool findContacts)\n");
    return CLSN_STATE_NOT_HANDLED;
}

EClsnState CVolFrustum::TestCollision(const CVolBox& box, CCollision&, bool) const {
    // Every plane is looked at: a box is in only when it reaches inside all six.
    const CVector3& centre = box.GetCenter();
    for (const CPlane& plane : m_planes) {
        const float e = plane.normal.Dot(centre) - plane.d;
        float extent = 0.0f;
        // Sums the box's reach along the plane normal; the absolute value makes the direction of
        // an axis irrelevant. Half sizes of 1 on the world axes against a normal along (-1, -1, 0)
        // reach about 1.41.
        for (int i = 0; i < 3; ++i)
            extent += std::fabs(box.GetHalfSize(i) * plane.normal.Dot(box.GetAxis(i)));
        if (e > extent) return CLSN_STATE_APART;
    }
    return CLSN_STATE_CONTACT;
}

EClsnState CVolFrustum::TestCollision(const CVolSphere& sphere, CCollision&, bool) const {
    const float r = sphere.GetRadius();
    for (const CPlane& plane : m_planes) {
        const float e = plane.normal.Dot(sphere.GetCenter()) - plane.d;
        if (e > r) return CLSN_STATE_APART;
        if (-r < e && e < r) return CLSN_STATE_CONTACT; // straddles this plane
    }
    // Reached when no plane was straddled, so the sphere is inside them or just touches from
    // outside. With radius 0 the straddle test cannot hold, and the planes alone decide.
    return CLSN_STATE_CONTACT;
}

// --- through the bounding sphere -----------------------------------------------------------------------

EClsnState CVolFrustum::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(capsule, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(cdb, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(fiber, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(animated, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(world, context, findContacts);
}

// The sphere decides, not the planes: with a radius of 7.35 around (0, 3, 0), the point (0, -1, 0)
// behind the apex is a contact.
EClsnState CVolFrustum::TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(point, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(segment, context, findContacts);
}

EClsnState CVolFrustum::TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(plane, context, findContacts);
}

// The sphere has no triangle routine, so this pair answers not handled.
EClsnState CVolFrustum::TestCollision(const CTriangle& triangle, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(triangle, context, findContacts);
}

// The interface does not declare this overload; the call compiles because BoundingSphere returns a
// concrete CVolSphere.
EClsnState CVolFrustum::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return BoundingSphere().TestCollision(csg, context, findContacts);
}
