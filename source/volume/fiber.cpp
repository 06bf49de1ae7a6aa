// The fiber volume: its dispatch and its own point, segment and plane tests.
#include "source/volume/fiber.h"

#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"

#include <algorithm>
#include <cmath>

namespace {

// Distances and determinants below this count as zero.
constexpr float kTiny = 1e-12f;
// The closest points of two crossing segments must agree this well on every coordinate.
constexpr float kCrossingTolerance = 0.001f;
// The radius of the capsule a fiber is drawn-tested as.
constexpr float kVisibilityRadius = 0.3f;

// Exchanges the record's nodes, sets the swept bit and runs the other volume's fiber overload.
template <typename Other>
EClsnState HandOverSwept(const CVolFiber& fiber, const Other& other, CCollision& context, bool findContacts) {
    // The other volume now does the testing and this fiber becomes its argument, hence the
    // exchange. The swept bit is set before the call so that it is already in place while the
    // other test runs.
    context.SwapOrder();
    context.SetSwept(true);
    return other.TestCollision(fiber, context, findContacts);
}

} // namespace

IVolume* CVolFiber::Create() const {
    return PVX_NEW(CVolFiber)();
}

void CVolFiber::TransformedCopy(const IVolume& source, const CMatrix& m) {
    // The cast below is unchecked, so the kind has to be verified first; another kind of volume
    // would have its memory read as a line.
    if (source.GetKind() != VOLUME_KIND_FIBER) {
        DebugMsg("WARNING: CVolFiber::TransformedCopy from a volume of kind %d, not a fiber\n",
                 static_cast<int>(source.GetKind()));
        return;
    }
    const CLine3& line = static_cast<const CVolFiber&>(source).m_line;
    // Both ends are computed before `Set` runs, so a fiber can be its own source.
    m_line.Set(m.TransformPoint(line.start), m.TransformPoint(line.end));
}

void CVolFiber::GetExtents(CVector3& min, CVector3& max) const {
    const CVector3& s = m_line.start;
    const CVector3& e = m_line.end;
    // The ends can run in any direction, so each coordinate is sorted by itself: (3, 0, 1) to (1,
    // 0, 5) gives min (1, 0, 1) and max (3, 0, 5). The box has no thickness along an axis on which
    // the ends agree.
    min.Set(std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z));
    max.Set(std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z));
}

bool CVolFiber::TestVisibility(CDrawContext& context) const {
    return CVolCapsule(m_line.start, m_line.end, kVisibilityRadius).TestVisibility(context);
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CVolFiber::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, box, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, sphere, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, capsule, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, cdb, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, animated, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, world, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverSwept(*this, csg, context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    // No exchange of nodes here, since this fiber does the testing itself. The fraction therefore
    // runs along this fiber, not along the other one.
    context.SetSwept(true);
    return TestCollision(fiber.GetLine(), context, findContacts);
}

EClsnState CVolFiber::TestCollision(const CTriangle&, CCollision& context, bool) const {
    // Nothing is reported to the record apart from the swept bit, so no contact or state comes
    // from this pair.
    context.SetSwept(true);
    return CLSN_STATE_NOT_HANDLED;
}

// --- own tests -----------------------------------------------------------------------------------------

EClsnState CVolFiber::TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
    // A point lies on the ray from the start when its distance from the start equals its
    // projection on the direction. For a fiber from the origin to (10, 0, 0), the point (4, 0, 0)
    // has 4 for both and hits at fraction 0.4; (4, 3, 0) has distance 5 but projection 4 and
    // misses.
    context.SetSwept(true);
    const CVector3& direction = m_line.delta;
    const CVector3 w = point - m_line.start;
    const float dist = w.Length();
    const float length = m_line.GetLength();
    // A zero-length fiber has no direction to divide out. Its projection is 0, so it can still hit
    // a point at its start.
    const float proj = length != 0.0f ? w.Dot(direction / length) : 0.0f;
    const bool onRay = dist - kTiny <= proj && proj <= dist + kTiny;
    if (!onRay || proj < 0.0f || proj > length)
        return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);
    if (!findContacts) return CLSN_STATE_CONTACT;

    context.SetFraction(length <= kTiny ? 0.0f : proj / length);
    // Some direction across the fiber: its cross product with a world axis it is not along.
    CVector3 k(0.0f, 1.0f, 0.0f);
    // Picks the axis on which the direction has its smallest component, so the cross product
    // cannot vanish for a fiber with length. A direction along y takes the x axis, along x the z
    // axis, and along z the y axis.
    if (std::fabs(direction.y) > std::fabs(direction.x))
        k.Set(1.0f, 0.0f, 0.0f);
    else if (std::fabs(direction.z) <= std::fabs(direction.y))
        k.Set(0.0f, 0.0f, 1.0f);
    // The last argument is the distance from the start, 4 in the example above, not the fraction.
    return context.Report(CLSN_STATE_CONTACT, true, direction.Cross(k), point, proj);
}

EClsnState CVolFiber::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    // Finds the closest points of the two infinite lines, as parameters s on this fiber and t on
    // the other segment, then requires both to lie within their segments and the two points to
    // coincide.
    context.SetSwept(true);
    const auto miss = [&] { return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f); };
    const auto tiny = [](const CVector3& v) {
        return std::fabs(v.x) < kTiny && std::fabs(v.y) < kTiny && std::fabs(v.z) < kTiny;
    };
    const CVector3 f = m_line.end - m_line.start;
    const CVector3 g = segment.end - segment.start;
    const CVector3 w = m_line.start - segment.start;
    // Without this a zero-length segment would make `c` zero, and t is divided by it.
    if (tiny(f) || tiny(g)) return miss();

    const float a = f.Dot(f);
    const float b = f.Dot(g);
    const float c = g.Dot(g);
    // This equals the squared length of the cross product of the two directions, so it vanishes
    // when they are parallel and s has no single solution.
    const float den = a * c - b * b;
    if (std::fabs(den) < kTiny) return miss(); // parallel, overlapping or not

    // Fiber (0, 0, 0) to (10, 0, 0) against (4, -2, 0) to (4, 2, 0): a = 100, b = 0, c = 16, den =
    // 1600, so s = 16 x 40 / 1600 = 0.4 and t = 8 / 16 = 0.5. Both points are (4, 0, 0).
    const float s = (b * w.Dot(g) - c * w.Dot(f)) / den;
    // A value outside 0 to 1 is a miss and is not clamped to the nearer end; touching exactly at
    // an end still counts.
    if (s < 0.0f || s > 1.0f) return miss();
    const float t = (b * s + w.Dot(g)) / c;
    if (t < 0.0f || t > 1.0f) return miss();
    const CVector3 onThis = m_line.start + f * s;
    const CVector3 onOther = segment.start + g * t;
    // Lines in space usually pass each other without meeting, so s and t in range do not prove a
    // crossing. With the other segment of the example raised by 1 in z, s and t stay 0.4 and 0.5
    // but the points are 1 apart.
    if (std::fabs(onThis.x - onOther.x) > kCrossingTolerance || std::fabs(onThis.y - onOther.y) > kCrossingTolerance ||
        std::fabs(onThis.z - onOther.z) > kCrossingTolerance)
        return miss();
    // Callers that want no contacts get the answer alone; the fraction in their record is not
    // updated.
    if (!findContacts) return CLSN_STATE_CONTACT;

    context.SetFraction(s);
    return context.Report(CLSN_STATE_CONTACT, true, f.Cross(g), onThis, (onThis - m_line.start).Length());
}

EClsnState CVolFiber::TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
    context.SetSwept(true);
    float u = 0.0f;
    CVector3 crossing;
    // The call has to come first in the condition because it fills `u`, which the range checks
    // then read. They cut the infinite line down to the fiber, and an end lying exactly on the
    // plane (u = 0 or 1) is a hit.
    if (!plane.GetIntersection(m_line, u, &crossing) || u < 0.0f || u > 1.0f)
        return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f);
    // Unlike the point and segment tests, this one sets the fraction even when no contacts are
    // wanted.
    context.SetFraction(u);
    return context.Report(CLSN_STATE_CONTACT, findContacts, -plane.normal, crossing, 0.0f);
}
