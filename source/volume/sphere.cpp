// The sphere volume: its own pair routines, its dispatch and its visibility test.
#include "source/volume/sphere.h"

#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/world_volume.h"

#include <cmath>

namespace {

// Below this squared length a segment is tested as its end point.
constexpr float kDegenerateSegment = 1e-5f;
// A discriminant up to this counts as one touching root.
constexpr float kSphereTangent = 1e-5f;

} // namespace

IVolume* CVolSphere::Create() const {
    return PVX_NEW(CVolSphere)();
}

void CVolSphere::TransformedCopy(const IVolume& source, const CMatrix& m) {
    const EVolumeKind kind = source.GetKind();
    // An animated volume is accepted because it is itself a CVolSphere, which makes the cast below
    // valid for both kinds.
    if (kind != VOLUME_KIND_SPHERE && kind != VOLUME_KIND_ANIMATED) {
        DebugMsg("WARNING: CVolSphere::TransformedCopy from a volume of kind %d, not a sphere\n", static_cast<int>(kind));
        return;
    }
    const CVolSphere& sphere = static_cast<const CVolSphere&>(source);
    // This row is where the matrix sends the x axis, so its length is the scale along that axis: 1
    // for a pure rotation, and 2 for a uniform scale of 2, which turns a radius of 3 into 6.
    const CVector3 firstRow(m.m[0], m.m[1], m.m[2]);
    m_center = m.TransformPoint(sphere.m_center);
    m_radius = sphere.m_radius * firstRow.Length();
}

void CVolSphere::GetExtents(CVector3& min, CVector3& max) const {
    min.Set(m_center.x - m_radius, m_center.y - m_radius, m_center.z - m_radius);
    max.Set(m_center.x + m_radius, m_center.y + m_radius, m_center.z + m_radius);
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CVolSphere::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, box, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, capsule, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, cdb, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, world, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, csg, context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    // Must come before the segment routine, which reads the bit to decide how a start inside the
    // sphere and the contact depth are treated. It is not cleared afterwards.
    context.SetSwept(true);
    return TestCollision(fiber.GetLine(), context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    // Its bounding sphere, with this sphere's own routine and no exchange.
    return CVolSphere::TestCollision(static_cast<const CVolSphere&>(animated), context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CTriangle&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

// --- own routines --------------------------------------------------------------------------------------

EClsnState CVolSphere::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    const CVector3 d = sphere.m_center - m_center;
    const float length = d.Length();
    // Spheres with the same centre have no direction between them, so the zero vector replaces a
    // division by 0. The reported point is then the centre itself.
    const CVector3 normal = length != 0.0f ? d / length : CVector3(0.0f, 0.0f, 0.0f);
    // Negative by the amount of overlap: radii 2 and 3 with centres 4 apart give -1. Spheres that
    // just touch give 0 and count as apart.
    const float depth = length - (m_radius + sphere.m_radius);
    const EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    return context.Report(state, findContacts, normal, m_center + normal * m_radius, depth);
}

// As a sphere of radius 0 the point gets a depth of its distance from the centre minus this
// radius, so a point exactly on the surface is apart.
EClsnState CVolSphere::TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
    return CVolSphere::TestCollision(CVolSphere(point, 0.0f), context, findContacts);
}

EClsnState CVolSphere::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    const CVector3& start = segment.start;
    const CVector3& end = segment.end;
    const CVector3& direction = segment.delta;
    const CVector3 m = start - m_center;
    // a, b and c are the coefficients of the quadratic in t for the points start + t * direction
    // that lie on the surface. For radius 1 at the origin and a segment from (-3, 0, 0) to (3, 0,
    // 0) they are 36, -36 and 8.
    const float a = direction.Dot(direction);
    const float b = 2.0f * direction.Dot(m);
    const float c = m.Dot(m) - m_radius * m_radius;

    // This check also keeps a away from 0 for the divisions further down.
    if (a <= kDegenerateSegment) {
        // Too short to intersect: the end point against the sphere.
        context.SetFraction(1.0f);
        const float depth = m.Length() - m_radius;
        const EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
        return context.Report(state, findContacts, UnitOrZero(m), end, depth);
    }

    const float disc = b * b - 4.0f * a * c;
    // A negative discriminant means that even the endless line misses the sphere. The record's
    // fraction is left as it was.
    if (disc < 0.0f) return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);

    float t;
    if (disc <= kSphereTangent) {
        t = -b / (2.0f * a);
    } else {
        const float q = std::sqrt(disc);
        // a is positive here, so t0 is the entry and t1 the exit. The segment in the example has a
        // discriminant of 144, which gives t0 = 1/3 and t1 = 2/3.
        const float t0 = (-b - q) * (0.5f / a);
        const float t1 = (-b + q) * (0.5f / a);
        // The sphere lies wholly beyond the end or wholly behind the start. What passes overlaps
        // the segment, though it may have begun before it.
        if (t0 > 1.0f || t1 < 0.0f) return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);
        if (t0 >= 0.0f) {
            t = t0;
        } else if (context.IsSwept()) {
            t = 0.0f; // starts inside: a swept path is hit at its start
        } else {
            // Starts inside: contact, but no entry point to report.
            if (findContacts) context.RaiseRecordedState(CLSN_STATE_CONTACT);
            return CLSN_STATE_CONTACT;
        }
    }

    // Only the single touching root can fail here, since the branch with two roots leaves t
    // between 0 and 1.
    if (t < 0.0f || t > 1.0f) return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);
    context.SetFraction(t);
    const CVector3 hit = start + direction * t;
    // In the example the hit is (-1, 0, 0) with 4 units of the segment left, so the depth is -4,
    // or 0 when swept.
    const float remainder = context.IsSwept() ? 0.0f : (end - hit).Length();
    return context.Report(CLSN_STATE_CONTACT, findContacts, UnitOrZero(hit - m_center), hit, -remainder);
}

EClsnState CVolSphere::TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
    // Signed distance from the plane to the sphere's lowest point along the normal. The plane acts
    // as a solid half-space, so a sphere wholly behind it is also a contact: centre at 1 and
    // radius 3 give -2.
    const float f = plane.normal.Dot(m_center) - plane.d - m_radius;
    const EClsnState state = f < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    return context.Report(state, findContacts, -plane.normal, m_center - plane.normal * f, f);
}

// --- visibility ----------------------------------------------------------------------------------------

namespace {

// Screen x and y of a view-space point through the projection (divided by the homogeneous w).
void Project(const CMatrix& projection, float x, float y, float z, float& sx, float& sy) {
    // Points are row vectors, so the translation sits in elements 12 to 15. The projected z is not
    // needed and is left out.
    const float* m = projection.m;
    const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float pw = x * m[3] + y * m[7] + z * m[11] + m[15];
    sx = px / pw;
    sy = py / pw;
}

// The clip-mask bit of each of the camera's planes (near, far, left, right, top, bottom).
constexpr int kPlaneClipBit[6] = {26, 27, 30, 31, 29, 28};

} // namespace

// The rectangle comes first and depends only on the camera, so it is written even when the answer
// turns out false. The mask and the answer depend only on the frustum.
bool CVolSphere::TestVisibility(CDrawContext& context) const {
    if (const CCamera* camera = context.GetCamera()) {
        const CVector3 view = camera->GetTMWorldToCamera().TransformPoint(m_center);
        float rect[4];
        // The corners of the sphere's square across the view (right and up; the camera looks along +y).
        Project(camera->GetTMCameraToClip(), view.x - m_radius, view.y, view.z - m_radius, rect[0], rect[1]);
        // Both corners take the depth of the sphere's centre, so the rectangle measures the sphere
        // at that distance and not at its nearest point.
        Project(camera->GetTMCameraToClip(), view.x + m_radius, view.y, view.z + m_radius, rect[2], rect[3]);
        context.SetScreenRect(rect[0], rect[1], rect[2], rect[3]);
    } else {
        context.ClearScreenRect();
    }

    const CFrustum* frustum = context.GetFrustum();
    if (!frustum) {
        context.SetClipMask(0);
        return false;
    }
    u32 mask = 0;
    bool outside = false;
    // Going on after a plane that rules the sphere out keeps the mask complete for all six.
    for (int i = 0; i < 6; ++i) {
        const CPlane& plane = frustum->GetPlane(i);
        const float e = plane.normal.Dot(m_center) - plane.d;
        // With radius 2, a centre at e = -1 sets the bit but is still visible, e = 3 sets it and
        // is outside, and e = -2 only touches from inside and sets nothing. The shifted 1 is
        // unsigned because one of the bits is 31.
        if (e + m_radius > 0.0f) mask |= 1u << kPlaneClipBit[i];
        if (e - m_radius > 0.0f) outside = true;
    }
    context.SetClipMask(mask);
    return !outside;
}
