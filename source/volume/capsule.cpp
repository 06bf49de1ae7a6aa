// The capsule volume: its dispatch, its own pair routines, the line-capsule intersection and its
// visibility test.
#include "source/volume/capsule.h"

#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A direction this close to the axis is parallel to it.
constexpr float kParallelAxis = 0.99999f;
// A discriminant up to this counts as one touching root.
constexpr float kCapsuleTangent = 1e-5f;

} // namespace

IVolume* CVolCapsule::Create() const {
    return PVX_NEW(CVolCapsule)();
}

void CVolCapsule::TransformedCopy(const IVolume& source, const CMatrix& m) {
    // The kind check is what makes the static_cast below valid, and it comes before any write, so
    // a refused source leaves both radius and core as they were.
    if (source.GetKind() != VOLUME_KIND_CAPSULE) {
        DebugMsg("WARNING: CVolCapsule::TransformedCopy from a volume of kind %d, not a capsule\n",
                 static_cast<int>(source.GetKind()));
        return;
    }
    const CVolCapsule& capsule = static_cast<const CVolCapsule&>(source);
    m_radius = capsule.m_radius;
    m_line.Set(m.TransformPoint(capsule.m_line.start), m.TransformPoint(capsule.m_line.end));
}

void CVolCapsule::GetExtents(CVector3& min, CVector3& max) const {
    const CVector3& s = m_line.start;
    const CVector3& e = m_line.end;
    const float r = m_radius;
    // A capsule is the hull of the spheres around its two core ends, so the box around those two
    // spheres encloses it. Taking both ends on each axis makes the core's direction irrelevant:
    // ends at x = 10 and x = 0 with radius 1 give -1 to 11.
    min.Set(std::min(s.x - r, e.x - r), std::min(s.y - r, e.y - r), std::min(s.z - r, e.z - r));
    max.Set(std::max(s.x + r, e.x + r), std::max(s.y + r, e.y + r), std::max(s.z + r, e.z + r));
}

CVector3 CVolCapsule::GetClosestCorePoint(const CVector3& point) const {
    CVector3 projected;
    float u;
    m_line.GetProjection(point, projected, u); // a degenerate core gives its start
    // `u` is the position along the core's infinite line, 0 at its start and 1 at its end, so
    // clamping turns the line projection into a segment one: u = 1.2 answers the end, u = -0.3 the
    // start.
    if (u < 0.0f) return m_line.start;
    if (u > 1.0f) return m_line.end;
    return projected;
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CVolCapsule::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, box, context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, cdb, context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, world, context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, csg, context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    // Set before the segment routine runs, because that routine reads the bit when it computes the
    // depth; with it the depth is 0 instead of minus the rest of the segment.
    context.SetSwept(true);
    return TestCollision(fiber.GetLine(), context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    // Its bounding sphere, with this capsule's own routine and no exchange.
    return CVolCapsule::TestCollision(static_cast<const CVolSphere&>(animated), context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CTriangle&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

// --- own routines --------------------------------------------------------------------------------------

EClsnState CVolCapsule::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    const CVector3 k = GetClosestCorePoint(sphere.GetCenter());
    const CVector3 delta = sphere.GetCenter() - k;
    // Distance between surfaces, negative when they overlap: a centre 3 from the core with radii 2
    // and 1.5 gives -0.5. Exact touching gives 0 and counts as apart. The normal points from the
    // core towards the sphere, and the contact point lies on this capsule's surface.
    const float depth = delta.Length() - m_radius - sphere.GetRadius();
    const EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    const CVector3 normal = UnitOrZero(delta);
    return context.Report(state, findContacts, normal, k + normal * m_radius, depth);
}

EClsnState CVolCapsule::TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
    // The class-qualified call picks this class's sphere routine directly, without virtual
    // dispatch. With radius 0 the depth becomes the point's distance from the capsule's surface.
    return CVolCapsule::TestCollision(CVolSphere(point, 0.0f), context, findContacts);
}

EClsnState CVolCapsule::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    const float radii = m_radius + capsule.GetRadius();
    const CLine3& other = capsule.GetLine();
    CVector3 startProjection;
    CVector3 endProjection;
    float uStart;
    float uEnd;
    m_line.GetProjection(other.start, startProjection, uStart);
    m_line.GetProjection(other.end, endProjection, uEnd);

    float s;
    float t;
    float d2 = 0.0f;
    m_line.GetSquaredDistanceBetweenSegments(other, s, t, &d2);
    // Apart leaves the record as it was.
    if (d2 > radii * radii) return CLSN_STATE_APART;
    // Both ends of the other core project past the same end of this one. With this core from 0 to
    // 10, the other from 10.5 to 20 on the same axis and radii of 1, u is 1.05 and 2, so the
    // answer is apart although the cores are only 0.5 from each other.
    if ((uStart > 1.0f && uEnd > 1.0f) || (uStart < 0.0f && uEnd < 0.0f)) return CLSN_STATE_APART;
    const float depth = std::sqrt(d2) - radii;
    // A squared distance equal to the squared radii passes the earlier test, so exact touching is
    // turned away here, as in the sphere routine.
    if (depth >= 0.0f) return CLSN_STATE_APART;

    const CVector3 normal = UnitOrZero(other.start - startProjection);
    return context.Report(CLSN_STATE_CONTACT, findContacts, normal, startProjection + normal * m_radius, depth);
}

EClsnState CVolCapsule::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    // A zero-length core has no axis to build the intersection's frame from, so this case must
    // leave before FindIntersection.
    if (m_line.IsDegenerate()) return CVolSphere(m_line.start, m_radius).TestCollision(segment, context, findContacts);

    float t[2] = {};
    const int count = FindIntersection(segment, *this, t);
    // Stays negative when there is no intersection, which the range test below reads as apart.
    float tau = -1.0f;
    if (count == 1) {
        tau = t[0];
    } else if (count == 2) {
        // Roots 0.3 and 0.8 give the entry, 0.3. Roots -2 and 0.5 mean the segment starts inside,
        // so the exit at 0.5 is taken. Roots -3 and -1 give -1, a capsule wholly behind the start,
        // which is then rejected.
        tau = t[0];
        if (t[1] <= t[0] || t[0] < 0.0f) tau = t[1]; // starting inside: where it leaves
    }
    // Written as a negated range so that a NaN parameter also ends up apart.
    if (!(tau >= 0.0f && tau <= 1.0f)) return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);

    context.SetFraction(tau);
    const CVector3 hit = segment.start + segment.delta * tau;
    // For a segment of length 10 hit at 0.3 the remainder is 7, reported as depth -7.
    const float remainder = context.IsSwept() ? 0.0f : (hit - segment.end).Length();
    return context.Report(CLSN_STATE_CONTACT, findContacts, UnitOrZero(hit - GetClosestCorePoint(hit)), hit, -remainder);
}

EClsnState CVolCapsule::TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
    const float eStart = plane.normal.Dot(m_line.start) - plane.d;
    const float eEnd = plane.normal.Dot(m_line.end) - plane.d;
    // With the ends on opposite sides the product is negative or zero. On the same side, a product
    // within the squared radius means the smaller distance is within the radius: 4 and 0.2 with
    // radius 1 give 0.8, a contact. Distances 0.5 and 3 give 1.5 and go on to the sphere test
    // below.
    if (eStart * eEnd <= m_radius * m_radius) {
        // The core crosses the plane or both ends lie within the radius: contact, with no point.
        if (findContacts) context.RaiseRecordedState(CLSN_STATE_CONTACT);
        return CLSN_STATE_CONTACT;
    }
    // Here both ends lie on the same side of the plane, so the nearer end's sphere alone decides.
    const CVector3& nearer = std::fabs(eStart) > std::fabs(eEnd) ? m_line.end : m_line.start;
    return CVolSphere(nearer, m_radius).TestCollision(plane, context, findContacts);
}

// --- line against capsule ------------------------------------------------------------------------------

namespace {

// The kept parameters of a line-capsule intersection, in units of the unit direction.
struct Roots {
    float t[2];
    int count = 0;
    bool Full() const { return count == 2; }
    void Add(float value) {
        // A line meets a convex surface in at most two points, so a further value is a repeat,
        // such as a point on the seam that passes both the wall's and the cap's test, and is
        // dropped.
        if (count < 2) t[count++] = value;
    }
};

// The roots of t^2 + 2 a1 t + a0 = 0 (a unit direction) whose axial coordinate z + t dz passes `keep`.
template <typename Keep> void SphereRoots(float a0, float a1, float z, float dz, Keep keep, Roots& roots) {
    // The linear term is 2 a1, so the factors of 2 cancel and the roots are -a1 ± sqrt(a1² - a0).
    // With a1 = -5 and a0 = 24 the discriminant is 1 and the roots are 4 and 6.
    const float disc = a1 * a1 - a0;
    if (disc > kCapsuleTangent) {
        const float root = std::sqrt(disc);
        for (const float value : {-a1 - root, -a1 + root}) {
            if (!roots.Full() && keep(z + value * dz)) roots.Add(value);
        }
    } else if (std::fabs(disc) <= kCapsuleTangent) {
        if (keep(z - a1 * dz)) roots.Add(-a1);
    }
}

} // namespace

int FindIntersection(const CLine3& line, const CVolCapsule& capsule, float* t) {
    const CLine3& core = capsule.GetLine();
    const float r2 = capsule.GetRadius() * capsule.GetRadius();

    // A frame (U, V, W) along the core, W from its start to its end.
    CVector3 w = core.delta;
    const float length = w.Normalize();
    // Each choice is perpendicular to W and cannot be zero for a unit W: the first is used only
    // when y is nonzero, and the second would need x and z both 0, which would make y the larger.
    CVector3 u = std::fabs(w.x) < std::fabs(w.y) ? CVector3(0.0f, w.z, -w.y) : CVector3(-w.z, 0.0f, w.x);
    u.Normalize();
    const CVector3 v = w.Cross(u);

    CVector3 direction = line.delta;
    const float directionLength = direction.Normalize();
    if (directionLength == 0.0f) return 0;
    // Roots are found as distances along the unit direction; this turns them into fractions of the
    // segment. A hit at distance 2 on a segment of length 4 becomes 0.5.
    const float scale = 1.0f / directionLength;

    const CVector3 diff = line.start - core.start;
    const float px = u.Dot(diff);
    const float py = v.Dot(diff);
    const float pz = w.Dot(diff);
    const float dz = w.Dot(direction);

    // Taking near-parallel lines out here also keeps a2, which is 1 - dz², away from 0 for the
    // divisions below.
    if (std::fabs(dz) >= kParallelAxis) {
        // Along the axis: through both caps, or nothing.
        const float radial = r2 - px * px - py * py;
        if (radial < 0.0f) return 0;
        const float root = std::sqrt(radial);
        // The sign of dz decides which cap is met first, so t[0] is the entry either way. On the
        // axis with length 10 and radius 1, going up from pz = -5 or down from pz = 15 gives
        // distances 4 and 16.
        if (dz > 0.0f) {
            t[0] = -(pz + root) * scale;
            t[1] = (length - pz + root) * scale;
        } else {
            t[0] = (pz - length - root) * scale;
            t[1] = (pz + root) * scale;
        }
        return 2;
    }

    const float dx = u.Dot(direction);
    const float dy = v.Dot(direction);
    const auto onWall = [length](float z) { return z >= 0.0f && z <= length; };
    Roots roots;

    // The infinite cylinder x^2 + y^2 = r^2: a2 t^2 + 2 a1 t + a0 = 0.
    float a0 = px * px + py * py - r2;
    float a1 = px * dx + py * dy;
    const float a2 = dx * dx + dy * dy;
    const float disc = a1 * a1 - a0 * a2;
    // Both cap spheres lie inside the infinite cylinder, so a line that misses the cylinder misses
    // the caps too.
    if (disc >= 0.0f) {
        if (disc > kCapsuleTangent) {
            const float root = std::sqrt(disc);
            for (const float value : {(-a1 - root) / a2, (-a1 + root) / a2})
                if (onWall(pz + value * dz)) roots.Add(value);
        } else {
            const float value = -a1 / a2;
            if (onWall(pz + value * dz)) roots.Add(value);
        }

        // The sphere around the core's start (the cap below the wall), then around its end.
        if (!roots.Full()) {
            const float zs = pz;
            // Adding the axial part turns the cylinder's coefficients into the sphere's: a0
            // becomes |diff|² - r² and a1 the full dot product of diff and direction. The filter
            // keeps only the half of the sphere outside the wall.
            SphereRoots(a0 + zs * zs, a1 + zs * dz, pz, dz, [](float z) { return z <= 0.0f; }, roots);
        }
        if (!roots.Full()) {
            // The coefficients need the height measured from the core's end, while the filter
            // still works on heights from its start, hence both `ze` and `pz` in the call.
            const float ze = pz - length;
            SphereRoots(a0 + ze * ze, a1 + ze * dz, pz, dz, [length](float z) { return z >= length; }, roots);
        }
    }

    // Roots arrive by surface, not by distance: a line entering through a cap at 2 and leaving
    // through the wall at 5 is stored as 5, 2.
    if (roots.count == 2 && roots.t[1] < roots.t[0]) std::swap(roots.t[0], roots.t[1]);
    for (int i = 0; i < roots.count; ++i) t[i] = roots.t[i] * scale;
    return roots.count;
}

// --- visibility ----------------------------------------------------------------------------------------

bool CVolCapsule::TestVisibility(CDrawContext& context) const {
    const CCamera& camera = *context.GetCamera();
    const float* p = camera.GetTMCameraToClip().m;
    const float r = m_radius;
    const CVector3 ends[2] = {camera.GetTMWorldToCamera().TransformPoint(m_line.start),
                              camera.GetTMWorldToCamera().TransformPoint(m_line.end)};

    u32 codes[4];
    float sx[4];
    float sy[4];
    for (int i = 0; i < 4; ++i) {
        // Entries 0 and 1 belong to the core's start, 2 and 3 to its end; even ones are the low
        // corner, odd ones the high corner.
        const CVector3& e = ends[i / 2];
        // The corners of the end's square across the view (right and up; the camera looks along
        // +y): (x - r, z - r), then (x + r, z + r).
        const float offset = (i % 2 == 0) ? -r : r;
        const float x = e.x + offset;
        const float y = e.y;
        const float z = e.z + offset;
        const float cx = x * p[0] + y * p[4] + z * p[8] + p[12];
        const float cy = x * p[1] + y * p[5] + z * p[9] + p[13];
        const float cz = x * p[2] + y * p[6] + z * p[10] + p[14];
        const float cw = x * p[3] + y * p[7] + z * p[11] + p[15];
        const float aw = std::fabs(cw);
        // One bit for each clip plane the corner is beyond, 0 when it is inside the clip volume;
        // beyond both +x and +y gives 5.
        codes[i] = (cx > aw ? 1u : 0u) | (cx < -aw ? 2u : 0u) | (cy > aw ? 4u : 0u) | (cy < -aw ? 8u : 0u) |
                   (cz > aw ? 16u : 0u) | (cz < -aw ? 32u : 0u);
        sx[i] = cx / cw;
        sy[i] = cy / cw;
    }
    // Written before the verdict, so the rectangle is set even when the answer is false.
    context.SetScreenRect(std::min(sx[0], sx[2]), std::min(sy[0], sy[2]), std::max(sx[1], sx[3]),
                          std::max(sy[1], sy[3]));
    // Whole codes are compared, not their common bits: 1, 1, 5, 5 share the +x plane but still
    // count as visible.
    const bool allSame = codes[0] == codes[1] && codes[1] == codes[2] && codes[2] == codes[3];
    return !(allSame && codes[0] != 0);
}
