// The oriented box volume: placement, its own pair routines, its dispatch and the squared-distance
// helpers other volumes use.
#include "source/volume/box.h"

#include "source/display/drawcontext.h"
#include "source/display/frustum.h"
#include "source/system/debugmsg.h"
#include "source/tl/pvx_memory.h"
#include "source/volume/animated_volume.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_object.h"
#include "source/volume/csg_volume.h"
#include "source/volume/fiber.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// A point is tested as a sphere this small.
constexpr float kPointRadius = 0.005f;
// A segment this close to parallel to a slab limits nothing along it.
constexpr float kParallelSlab = 1e-6f;
// Edges this close to parallel take the first edge point as the contact.
constexpr float kParallelEdges = 1e-5f;
// A capsule direction this short along an axis is tested as a sphere there.
constexpr float kCapsuleAxisZero = 1e-5f;
// A box-frame line direction component at or below 2^-122 counts as zero.
constexpr float kDirectionZero = 1.88079e-37f;

// +1 or -1 by the sign of x; 0 for zero and denormals (exponent bits all zero).
float Sgn(float x) {
    // Reading the exponent bits through memcpy avoids aliasing trouble. A result of 0 makes a term
    // vanish in the callers, so a contact point stays centred along that axis instead of jumping
    // to one side.
    u32 bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7f800000u) == 0) return 0.0f;
    return (bits & 0x80000000u) ? -1.0f : 1.0f;
}

// The rigid inverse of the box frame: world points and directions into box coordinates.
CMatrix BoxFrameInverse(const CVolBox& box) {
    // Right, front and up take axis 0, 1 and 2, so after the inverse local x, y and z are the
    // coordinates along those axes. The distance helpers rely on this order when they pair a
    // component with GetHalfSize(i).
    CMatrix frame;
    frame.SetRight(box.GetAxis(0));
    frame.SetFront(box.GetAxis(1));
    frame.SetUp(box.GetAxis(2));
    frame.SetPos(box.GetCenter());
    // The fourth column is forced to (0, 0, 0, 1) whatever the setters left there, so that the
    // frame is a plain rotation and translation before it is inverted.
    frame.m[3] = frame.m[7] = frame.m[11] = 0.0f;
    frame.m[15] = 1.0f;
    CMatrix inverse;
    inverse.FastInverse(frame);
    return inverse;
}

} // namespace

// --- placement -----------------------------------------------------------------------------------------

IVolume* CVolBox::Create() const {
    return PVX_NEW(CVolBox)();
}

void CVolBox::TransformedCopy(const IVolume& source, const CMatrix& m) {
    const EVolumeKind kind = source.GetKind();
    // The cast below is only valid for kinds built on CVolBox, so a new kind derived from the box
    // must be added here before it can be copied.
    if (kind != VOLUME_KIND_BOX && kind != VOLUME_KIND_CDB_BOX) {
        DebugMsg("WARNING: CVolBox::TransformedCopy from a volume of kind %d, not a box\n", static_cast<int>(kind));
        return;
    }
    const CVolBox& box = static_cast<const CVolBox&>(source);
    // Each element is computed from its own counterpart alone, so the source may be this same box.
    // An axis of length 0 stays zero instead of being divided by its length.
    for (int i = 0; i < 3; ++i) {
        m_halfSize[i] = box.m_halfSize[i];
        m_axis[i] = UnitOrZero(m.TransformVector(box.m_axis[i]));
    }
    m_center = m.TransformPoint(box.m_center);
}

void CVolBox::SetCorners(const CVector3& first, const CVector3& second) {
    // The axes must be set before this call: on a default box they are zero, and so would be the
    // half sizes. With axes x, y, z, the corners (0, 0, 0) and (4, 2, 6) give centre (2, 1, 3) and
    // half sizes 2, 1, 3; swapped corners give -2, -1, -3.
    m_center = (first + second) * 0.5f;
    const CVector3 half = m_center - first;
    for (int i = 0; i < 3; ++i) m_halfSize[i] = half.Dot(m_axis[i]);
    for (CVector3& axis : m_axis) axis.Normalize();
}

void CVolBox::GetExtents(CVector3& min, CVector3& max) const {
    const float* c = &m_center.x;
    float* lo = &min.x;
    float* hi = &max.x;
    for (int k = 0; k < 3; ++k) {
        float e = 0.0f;
        // Sums the reach of the three half axes along world coordinate k. Half sizes 2 and 1
        // turned by 45 degrees in the xy plane reach 0.707 * 2 + 0.707 * 1, about 2.12, along x.
        // The absolute value is taken of the product, so a negative half size counts the same.
        for (int i = 0; i < 3; ++i) e += std::fabs((&m_axis[i].x)[k] * m_halfSize[i]);
        lo[k] = std::fmin(c[k] - e, c[k] + e);
        hi[k] = std::fmax(c[k] - e, c[k] + e);
    }
}

bool CVolBox::TestVisibility(CDrawContext& context) const {
    // Written before the frustum check so that the mask is 0 on each return path.
    context.SetClipMask(0);
    const CFrustum* frustum = context.GetFrustum();
    if (!frustum) return false;
    for (int p = 0; p < 6; ++p) {
        const CPlane& plane = frustum->GetPlane(p);
        // The frustum normals point outward. From the centre's signed distance the box's reach
        // along the normal is taken off, leaving the distance of its innermost corner: centre 5
        // outside with reach 3 leaves 2, so the box is hidden. A box that is beyond a frustum edge
        // but crosses each plane's boundary still counts as visible.
        float e = plane.normal.Dot(m_center) - plane.d;
        for (int i = 0; i < 3; ++i) e -= std::fabs(m_halfSize[i] * plane.normal.Dot(m_axis[i]));
        if (e > 0.0f) return false;
    }
    return true;
}

// --- dispatch ------------------------------------------------------------------------------------------

EClsnState CVolBox::TestCollision(const IVolume& volume, CCollision& context, bool findContacts) const {
    // The kind of the other volume is unknown here, while this one is known to be a CVolBox, so
    // the pair is turned round for the other side to choose the routine.
    return HandOverTest(*this, volume, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CCDBObject& cdb, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, cdb, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CAnimatedVolume& animated, CCollision& context, bool findContacts) const {
    // Comes back as the box's sphere routine; the two exchanges cancel.
    return HandOverTest(*this, animated, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CWorldVolume& world, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, world, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CCSGVolume& csg, CCollision& context, bool findContacts) const {
    return HandOverTest(*this, csg, context, findContacts);
}

EClsnState CVolBox::TestCollision(const CVolFiber& fiber, CCollision& context, bool findContacts) const {
    // Must come before the segment routine, which reads the bit to report depth 0 instead of the
    // remaining length. This method does not clear it again.
    context.SetSwept(true);
    return TestCollision(fiber.GetLine(), context, findContacts);
}

EClsnState CVolBox::TestCollision(const CVector3& point, CCollision& context, bool findContacts) const {
    // Through the virtual table, so a kind built on the box tests the point with its own routine.
    return TestCollision(CVolSphere(point, kPointRadius), context, findContacts);
}

EClsnState CVolBox::TestCollision(const CTriangle&, CCollision&, bool) const {
    return CLSN_STATE_NOT_HANDLED;
}

// --- box against box -----------------------------------------------------------------------------------

bool CVolBox::BoxBoxTest(float radiusSum, float distance, EAxis axis, float& minOverlap, float& sign,
                         EAxis& bestAxis) {
    // Negative while the projections overlap: radius sum 3 and distance -2 give -1, with sign -1.
    // Exactly touching boxes give 0 and count as separated.
    const float overlap = std::fabs(distance) - radiusSum;
    if (overlap >= 0.0f) return true;
    // A more negative value replaces the stored one; on a tie the axis tested earlier stays, so
    // the order of the calls matters.
    if (overlap < minOverlap) {
        minOverlap = overlap;
        sign = Sgn(distance);
        bestAxis = axis;
    }
    return false;
}

EClsnState CVolBox::TestCollision(const CVolBox& box, CCollision& context, bool findContacts) const {
    const float* a = m_halfSize;
    const float* b = box.m_halfSize;
    const CVector3* A = m_axis;
    const CVector3* B = box.m_axis;
    // T runs from this box to the other one, which fixes the direction of each sign and normal
    // below.
    const CVector3 T = box.m_center - m_center;

    float R[3][3];
    float absR[3][3];
    float TA[3];
    for (int i = 0; i < 3; ++i) {
        // R holds the other box's axes in this box's frame and TA the centre offset there, so the
        // fifteen axis tests need hardly any further vector work.
        TA[i] = T.Dot(A[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = A[i].Dot(B[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }

    // Starting at the largest float guarantees that the first overlapping axis is recorded, so a
    // face axis is already in `best` when the edge axes are tried.
    float minOverlap = FLT_MAX;
    float sign = 0.0f;
    EAxis best = AXIS_NONE;
    const auto separated = [&] { return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f); };

    for (int i = 0; i < 3; ++i) {
        // The radius sum is this box's half size on its own axis plus the other box's three half
        // axes projected onto it.
        const float r = a[i] + b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
        if (BoxBoxTest(r, TA[i], static_cast<EAxis>(AXIS_A0 + i), minOverlap, sign, best)) return separated();
    }
    for (int j = 0; j < 3; ++j) {
        const float r = a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j] + b[j];
        if (BoxBoxTest(r, T.Dot(B[j]), static_cast<EAxis>(AXIS_B0 + j), minOverlap, sign, best)) return separated();
    }
    for (int i = 0; i < 3; ++i) {
        // i, k, l and j, m, n are cyclic triples, such as 1, 2, 0. They let the cross product A_i
        // x B_j be written out from R and TA without computing it; this takes right-handed axes
        // for the sign to come out right.
        const int k = (i + 1) % 3;
        const int l = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int m = (j + 1) % 3;
            const int n = (j + 2) % 3;
            const float distance = TA[l] * R[k][j] - TA[k] * R[l][j];
            // Needed for parallel edges: for aligned boxes A_0 x B_0 is zero, so distance and
            // radius are both 0, and BoxBoxTest would take the overlap of 0 as a separation. A
            // real axis with distance 0 cannot separate the boxes, so skipping it loses no
            // separation.
            if (distance == 0.0f) continue; // neither separating nor recorded
            // Neither the radius nor the distance is divided by the length of A_i x B_j; the
            // factor is common to both and does not change whether the boxes are apart.
            const float r = a[k] * absR[l][j] + a[l] * absR[k][j] + b[m] * absR[i][n] + b[n] * absR[i][m];
            if (BoxBoxTest(r, distance, static_cast<EAxis>(AXIS_A0xB0 + 3 * i + j), minOverlap, sign, best))
                return separated();
        }
    }
    // The normal and point below serve only the contact, so a plain yes or no ends here without
    // going through Report.
    if (!findContacts) return CLSN_STATE_CONTACT;

    CVector3 normal;
    CVector3 point;
    if (best >= AXIS_A0 && best <= AXIS_A2) {
        // A face of this box was chosen: the point is the other box's corner lying furthest
        // against the normal. An axis B_j perpendicular to the normal has Sgn 0 and adds nothing,
        // so for aligned boxes the point is the centre of the facing face.
        const int i = best - AXIS_A0;
        normal = A[i] * sign;
        point = box.m_center;
        for (int j = 0; j < 3; ++j) point += B[j] * (-sign * Sgn(R[i][j]) * b[j]);
    } else if (best >= AXIS_B0 && best <= AXIS_B2) {
        // The mirrored case: the normal still points from this box to the other, but the corner
        // now belongs to this box, hence the positive sign in the sum.
        const int j = best - AXIS_B0;
        normal = B[j] * sign;
        point = m_center;
        for (int i = 0; i < 3; ++i) point += A[i] * (sign * Sgn(R[i][j]) * a[i]);
    } else if (best >= AXIS_A0xB0) {
        // Undoes the numbering 3 * i + j used in the loop: AXIS_A1xB2 lies 5 after AXIS_A0xB0,
        // giving i = 1 and j = 2. The enum order must therefore stay as it is.
        const int i = (best - AXIS_A0xB0) / 3;
        const int j = (best - AXIS_A0xB0) % 3;
        // The cross product is shorter than 1 unless the edges are perpendicular, so it is
        // normalised here.
        normal = UnitOrZero(A[i].Cross(B[j]) * sign);
        CVector3 pa = m_center;
        // Picks the edge of this box that reaches furthest along the normal. Axis i is left out
        // because the edge runs along it, so pa is the edge's midpoint; pb is found the same way
        // on the other box with the signs reversed.
        for (int k = 0; k < 3; ++k)
            if (k != i) pa += A[k] * (Sgn(normal.Dot(A[k])) * a[k]);
        CVector3 pb = box.m_center;
        for (int m = 0; m < 3; ++m)
            if (m != j) pb += B[m] * (-Sgn(normal.Dot(B[m])) * b[m]);
        const CVector3& u = A[i];
        const CVector3& v = B[j];
        // Closest point of the line pa + alpha * u to the line through pb along v, for unit u and
        // v. The denominator is the squared sine of the angle between them, which vanishes for
        // parallel edges. For perpendicular edges c is 0 and alpha is simply u . p.
        const CVector3 p = pb - pa;
        const float c = u.Dot(v);
        const float den = 1.0f - c * c;
        const float alpha = std::fabs(den) <= kParallelEdges ? 0.0f : (u.Dot(p) - c * v.Dot(p)) / den;
        point = pa + u * alpha;
    }
    return context.Report(CLSN_STATE_CONTACT, true, normal, point, minOverlap);
}

// --- box against sphere --------------------------------------------------------------------------------

EClsnState CVolBox::TestCollision(const CVolSphere& sphere, CCollision& context, bool findContacts) const {
    const CVector3 d = sphere.GetCenter() - m_center;
    const float r = sphere.GetRadius();
    float sum = 0.0f;
    bool outside = false;
    float largestInside = -FLT_MAX;
    CVector3 normal(0.0f, 0.0f, 0.0f);
    CVector3 point = m_center;
    // Clamps the sphere's centre to the box axis by axis, gathering squared distance and normal
    // from the axes it lies beyond. With half sizes 1 and local centre (4, 5, 0) the excesses are
    // 3 and 4: distance 5, normal (0.6, 0.8, 0), point (1, 1, 0).
    for (int i = 0; i < 3; ++i) {
        const float p = d.Dot(m_axis[i]);
        const float e = std::fabs(p) - m_halfSize[i];
        if (e > 0.0f) {
            outside = true;
            sum += e * e;
            normal += m_axis[i] * (Sgn(p) * e);
            point += m_axis[i] * (Sgn(p) * m_halfSize[i]);
        } else {
            point += m_axis[i] * p;
            // The value nearest zero belongs to the nearest face. It is used only when the centre
            // is inside on all three axes; the normal then stays zero and the point is the
            // sphere's centre.
            if (e > largestInside) largestInside = e;
        }
    }
    // Negative depth means overlap. In the example above a radius of 6 gives -1; a centre 0.5
    // below the nearest face with radius 0.25 gives -0.75. A depth of exactly 0 is apart.
    const float depth = (outside ? std::sqrt(sum) : largestInside) - r;
    const EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    return context.Report(state, findContacts, UnitOrZero(normal), point, depth);
}

// --- box against capsule -------------------------------------------------------------------------------

bool CVolBox::boxcapsule_testaxis(float p, float q, float h, float r) {
    // The core covers p to p + q on this axis. Dropping a tiny q leaves a sphere at p, which is
    // tested on both sides at once.
    if (std::fabs(q) <= kCapsuleAxisZero) return std::fabs(p) - r > h;
    // Given h and r of at least 0, the side on which the start lies decides which gap is possible,
    // so one comparison is enough. For p = -5, q = 2, r = 1, h = 1 the nearest reach is -5 + 2 + 1
    // = -2, below -1: separated.
    if (q <= 0.0f) return p <= 0.0f ? p + r < -h : p + q - r > h;
    return p <= 0.0f ? p + q + r < -h : p - r > h;
}

EClsnState CVolBox::TestCollision(const CVolCapsule& capsule, CCollision& context, bool findContacts) const {
    const CLine3& segment = capsule.GetLine();
    const float r = capsule.GetRadius();
    const auto apart = [&] { return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f); };

    const CVector3 m = segment.start - m_center;
    // These cheap rejections come before the exact distance; a capsule that passes them may still
    // be apart.
    for (int i = 0; i < 3; ++i)
        if (boxcapsule_testaxis(m.Dot(m_axis[i]), segment.delta.Dot(m_axis[i]), m_halfSize[i], r)) return apart();

    // The box's extent toward the capsule's core, from the core point nearest the centre's line.
    CVector3 q;
    float u;
    segment.GetProjection(m_center, q, u);
    const CVector3 v = q - m_center;
    const float vv = v.LengthSquared();
    // Keeps the division by the length away from zero. When the core point is this close to the
    // box's centre, the decision is left to the exact distance.
    if (vv > r * r) {
        const float length = std::sqrt(vv);
        const CVector3 n = v / length;
        float extent = 0.0f;
        // The box's reach along n. A core point 5 away with reach 3 leaves a gap of 2, so a
        // capsule of radius 1 is apart.
        for (int i = 0; i < 3; ++i) extent += std::fabs(m_halfSize[i] * m_axis[i].Dot(n));
        if (r < length - extent) return apart();
    }

    float t = 0.0f;
    float b[3] = {};
    // The square root below needs a result that is not negative, which this helper ensures, unlike
    // BoxLineSqrDistance.
    const float d2 = BoxSegmentSqrDistance(segment, *this, &t, &b[0], &b[1], &b[2]);
    const float depth = std::sqrt(d2) - r;
    if (depth >= 0.0f) return apart();
    const CVector3 ps = segment.start + segment.delta * t;
    const CVector3 pb = m_center + m_axis[0] * b[0] + m_axis[1] * b[1] + m_axis[2] * b[2];
    // Points from the box to the core. Where the core passes through the box both points coincide
    // up to rounding, and UnitOrZero covers an exact zero. The contact point lies on the capsule's
    // surface: a core 0.75 away with radius 1 gives depth -0.25 and a point 0.25 beneath the box's
    // surface.
    const CVector3 n = UnitOrZero(ps - pb);
    return context.Report(CLSN_STATE_CONTACT, findContacts, n, ps - n * r, depth);
}

// --- box against segment -------------------------------------------------------------------------------

EClsnState CVolBox::TestCollision(const CLine3& segment, CCollision& context, bool findContacts) const {
    const CVector3& D = segment.delta;
    const CVector3 m = segment.start - m_center;
    const auto miss = [&] { return context.Report(CLSN_STATE_APART, findContacts, CVector3(), CVector3(), 0.0f); };

    // The range of t inside all slabs seen so far. The direction is not normalised, so t is a
    // fraction of the segment: 0 at its start, 1 at its end.
    float tmin = -FLT_MAX;
    float tmax = FLT_MAX;
    CVector3 entry(0.0f, 0.0f, 0.0f);
    CVector3 exit(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        const float e = m_axis[i].Dot(D);
        const float f = m_axis[i].Dot(m);
        const float h = m_halfSize[i];
        // A parallel segment is either within this slab for its whole length or misses the box;
        // dividing by e would blow up here.
        if (std::fabs(e) <= kParallelSlab) {
            if (std::fabs(f) > h) return miss();
        } else {
            // t1 is the crossing of the +h face, t2 that of the -h face. With h = 1, f = -3, e = 8
            // they are 0.5 and 0.25, so the segment enters at 0.25 through the -h face with normal
            // -axis and leaves at 0.5.
            const float t1 = (h - f) / e;
            const float t2 = (-h - f) / e;
            const bool forward = t1 <= t2;
            const float entryT = forward ? t1 : t2;
            const float exitT = forward ? t2 : t1;
            if (entryT > tmin) {
                tmin = entryT;
                entry = forward ? m_axis[i] : -m_axis[i];
            }
            if (exitT < tmax) {
                tmax = exitT;
                exit = forward ? -m_axis[i] : m_axis[i];
            }
        }
        // Rejects an empty range and a box wholly behind the start. The negated form also turns a
        // NaN into a miss.
        if (!(tmin <= tmax && tmax >= 0.0f)) return miss();
    }
    if (!(tmin <= 1.0f)) return miss();

    // A start inside the box hits at once: the fraction is 0, and the normal is the outward one of
    // the face the line would leave through, as the entry face lies behind the start.
    const bool startsInside = tmin < 0.0f;
    const float t = startsInside ? 0.0f : tmin;
    // Set on a hit even without contacts, since callers compare fractions; a miss does not set it
    // here.
    context.SetFraction(t);
    const float remainder = context.IsSwept() ? 0.0f : (D * (1.0f - t)).Length();
    return context.Report(CLSN_STATE_CONTACT, findContacts, startsInside ? exit : entry, segment.start + D * t,
                          remainder);
}

// --- box against plane ---------------------------------------------------------------------------------

EClsnState CVolBox::TestCollision(const CPlane& plane, CCollision& context, bool findContacts) const {
    // The corners' signs along axis 0, 1 and 2, in visiting order.
    static constexpr float kCorner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                            {-1, 1, 1},   {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}};
    const CVector3 h[3] = {m_axis[0] * m_halfSize[0], m_axis[1] * m_halfSize[1], m_axis[2] * m_halfSize[2]};
    float smallest = FLT_MAX;
    CVector3 point;
    for (const auto& s : kCorner) {
        const CVector3 x = m_center + h[0] * s[0] + h[1] * s[1] + h[2] * s[2];
        const float e = plane.normal.Dot(x) - plane.d;
        // The strict comparison keeps the first of equally deep corners, so a box lying flat on
        // the plane reports one corner, not the face's centre.
        if (e < smallest) {
            smallest = e;
            // The corner is projected onto the plane. For the plane z = 0 and a box of half size 1
            // centred at z = 0.5, the first corner (-1, -1, -0.5) gives depth -0.5 and the point
            // (-1, -1, 0).
            point = x - plane.normal * e;
        }
    }
    const EClsnState state = smallest < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    return context.Report(state, findContacts, -plane.normal, point, smallest);
}

// --- squared distances ---------------------------------------------------------------------------------

float BoxPointSqrDistance(const CVector3& point, const CVolBox& box, float* b0, float* b1, float* b2) {
    const CVector3 local = BoxFrameInverse(box).TransformPoint(point);
    float c[3] = {local.x, local.y, local.z};
    float sqr = 0.0f;
    // Clamping gives the closest box point and the excess its distance: with half sizes 1, local
    // (3, 0.5, -2) becomes (1, 0.5, -1) at squared distance 4 + 1 = 5. A point inside is returned
    // unchanged with 0.
    for (int i = 0; i < 3; ++i) {
        const float h = box.GetHalfSize(i);
        if (c[i] < -h) {
            sqr += (c[i] + h) * (c[i] + h);
            c[i] = -h;
        } else if (c[i] > h) {
            sqr += (c[i] - h) * (c[i] - h);
            c[i] = h;
        }
    }
    if (b0) *b0 = c[0];
    if (b1) *b1 = c[1];
    if (b2) *b2 = c[2];
    return sqr;
}

namespace {

// The closest points of a line and an axis-aligned box at the origin whose line direction has no
// negative component: the line point moves onto the box's closest point, `param` gets the line
// parameter and `sqr` grows by the squared distance. The face, edge and corner regions follow the
// classic line-box distance by Eberly.
struct LineBoxQuery {
    float e[3];   // half sizes
    float p[3];   // line start, then the box's closest point
    float d[3];   // line direction, components >= 0
    float param = 0.0f;
    float sqr = 0.0f;

    // The line meets the plane p[i0] = e[i0] region of the face seen along +i0.
    void Face(int i0, int i1, int i2, const float* pmE) {
        // Entry i0 stays unset; neither this method nor Edge reads it. Offsets from the upper
        // faces come in as pmE, taken before p is overwritten.
        float ppE[3];
        ppE[i1] = p[i1] + e[i1];
        ppE[i2] = p[i2] + e[i2];
        // Asks whether the line, on reaching p[i0] = e[i0], is at or above -e[i1]; multiplying by
        // d[i0] avoids a division. The upper bounds need no test because CaseNoZeros picked the
        // upper plane reached first.
        if (d[i0] * ppE[i1] >= d[i1] * pmE[i0]) {
            if (d[i0] * ppE[i2] >= d[i2] * pmE[i0]) {
                // The line crosses the face: distance 0.
                const float inv = 1.0f / d[i0];
                // With half sizes 1, start (-2, -1, -1) and direction (1, 0.5, 0.5), pmE[0] is -3:
                // param becomes 3 and the point (1, 0.5, 0.5).
                p[i0] = e[i0];
                p[i1] -= d[i1] * pmE[i0] * inv;
                p[i2] -= d[i2] * pmE[i0] * inv;
                param = -pmE[i0] * inv;
            } else {
                Edge(i0, i1, i2, pmE, ppE);
            }
        } else if (d[i0] * ppE[i2] >= d[i2] * pmE[i0]) {
            Edge(i0, i2, i1, pmE, ppE);
        } else {
            // Below both edges: the nearer of the two edges, or their shared corner.
            float lSqr = d[i0] * d[i0] + d[i2] * d[i2];
            // tmp has the sign of the closest point's position along the edge, measured from the
            // shared corner. If it is negative for both edges, the corner itself is nearest.
            float tmp = lSqr * ppE[i1] - d[i1] * (d[i0] * pmE[i0] + d[i2] * ppE[i2]);
            if (tmp >= 0.0f) {
                Edge(i0, i1, i2, pmE, ppE);
                return;
            }
            lSqr = d[i0] * d[i0] + d[i1] * d[i1];
            tmp = lSqr * ppE[i2] - d[i2] * (d[i0] * pmE[i0] + d[i1] * ppE[i1]);
            if (tmp >= 0.0f) {
                Edge(i0, i2, i1, pmE, ppE);
                return;
            }
            lSqr += d[i2] * d[i2];
            // Squared distance from a point to a line: the squared offset less the square of its
            // projection on the direction. delta * param is that second, negative term.
            const float delta = d[i0] * pmE[i0] + d[i1] * ppE[i1] + d[i2] * ppE[i2];
            param = -delta / lSqr;
            sqr += pmE[i0] * pmE[i0] + ppE[i1] * ppE[i1] + ppE[i2] * ppE[i2] + delta * param;
            p[i0] = e[i0];
            p[i1] = -e[i1];
            p[i2] = -e[i2];
        }
    }

    // The edge of the face i0 that runs along axis j at p[k] = -e[k] (or its end corner at
    // p[j] = e[j]).
    void Edge(int i0, int j, int k, const float* pmE, const float* ppE) {
        float lSqr = d[i0] * d[i0] + d[k] * d[k];
        float tmp = lSqr * ppE[j] - d[j] * (d[i0] * pmE[i0] + d[k] * ppE[k]);
        // tmp / lSqr is the position along the edge from its lower end, which is 2 * e[j] long.
        // Only the upper end is checked, because the callers' conditions already imply tmp >= 0.
        if (tmp <= 2.0f * lSqr * e[j]) {
            const float t = tmp / lSqr;
            lSqr += d[j] * d[j];
            tmp = ppE[j] - t;
            const float delta = d[i0] * pmE[i0] + d[j] * tmp + d[k] * ppE[k];
            param = -delta / lSqr;
            sqr += pmE[i0] * pmE[i0] + tmp * tmp + ppE[k] * ppE[k] + delta * param;
            p[j] = t - e[j];
        } else {
            lSqr += d[j] * d[j];
            const float delta = d[i0] * pmE[i0] + d[j] * pmE[j] + d[k] * ppE[k];
            param = -delta / lSqr;
            sqr += pmE[i0] * pmE[i0] + pmE[j] * pmE[j] + ppE[k] * ppE[k] + delta * param;
            p[j] = e[j];
        }
        p[i0] = e[i0];
        p[k] = -e[k];
    }

    void CaseNoZeros() {
        const float pmE[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
        // Compares the parameters at which the line reaches the upper planes, cross-multiplied to
        // avoid dividing. The plane reached first is the only one the line can leave the box
        // through.
        if (d[1] * pmE[0] >= d[0] * pmE[1]) {
            if (d[2] * pmE[0] >= d[0] * pmE[2])
                Face(0, 1, 2, pmE); // the line meets x = e0
            else
                Face(2, 0, 1, pmE); // z = e2
        } else {
            if (d[2] * pmE[1] >= d[1] * pmE[2])
                Face(1, 2, 0, pmE); // y = e1
            else
                Face(2, 0, 1, pmE); // z = e2
        }
    }

    // Direction component i2 zero: the problem is planar in (i0, i1), then i2 is clamped.
    void Case0(int i0, int i1, int i2) {
        const float pmE0 = p[i0] - e[i0];
        const float pmE1 = p[i1] - e[i1];
        const float prod0 = d[i1] * pmE0;
        const float prod1 = d[i0] * pmE1;
        if (prod0 >= prod1) {
            // The line meets p[i0] = e[i0].
            p[i0] = e[i0];
            const float ppE1 = p[i1] + e[i1];
            // Not negative when the line passes outside or through the corner (e[i0], -e[i1]),
            // which is then nearest. Half sizes 1, start (0, -3), direction (1, 1): delta = 1,
            // squared distance 1/2, param 1.5.
            const float delta = prod0 - d[i0] * ppE1;
            if (delta >= 0.0f) {
                const float invLSqr = 1.0f / (d[i0] * d[i0] + d[i1] * d[i1]);
                sqr += delta * delta * invLSqr;
                p[i1] = -e[i1];
                param = -(d[i0] * pmE0 + d[i1] * ppE1) * invLSqr;
            } else {
                const float inv = 1.0f / d[i0];
                p[i1] -= prod0 * inv;
                param = -pmE0 * inv;
            }
        } else {
            // The line meets p[i1] = e[i1].
            p[i1] = e[i1];
            const float ppE0 = p[i0] + e[i0];
            const float delta = prod1 - d[i1] * ppE0;
            if (delta >= 0.0f) {
                const float invLSqr = 1.0f / (d[i0] * d[i0] + d[i1] * d[i1]);
                sqr += delta * delta * invLSqr;
                p[i0] = -e[i0];
                param = -(d[i0] * ppE0 + d[i1] * pmE1) * invLSqr;
            } else {
                const float inv = 1.0f / d[i1];
                p[i0] -= prod1 * inv;
                param = -pmE1 * inv;
            }
        }
        // The line does not move along i2, so its gap there is the same for each t and simply adds
        // to the squared distance.
        Clamp(i2);
    }

    // Only direction component i0 non-zero.
    void Case00(int i0, int i1, int i2) {
        // The line runs parallel to axis i0, so the other two gaps are constant; the upper face is
        // taken as the closest point.
        param = (e[i0] - p[i0]) / d[i0];
        p[i0] = e[i0];
        Clamp(i1);
        Clamp(i2);
    }

    // No direction: the start point against the box.
    void Case000() {
        param = 0.0f;
        Clamp(0);
        Clamp(1);
        Clamp(2);
    }

    void Clamp(int i) {
        if (p[i] < -e[i]) {
            const float delta = p[i] + e[i];
            sqr += delta * delta;
            p[i] = -e[i];
        } else if (p[i] > e[i]) {
            const float delta = p[i] - e[i];
            sqr += delta * delta;
            p[i] = e[i];
        }
    }
};

} // namespace

float BoxLineSqrDistance(const CLine3& line, const CVolBox& box, float* t, float* b0, float* b1, float* b2) {
    const CMatrix inverse = BoxFrameInverse(box);
    const CVector3 start = inverse.TransformPoint(line.start);
    const CVector3 direction = inverse.TransformVector(line.delta);

    LineBoxQuery q;
    const float s[3] = {start.x, start.y, start.z};
    const float dir[3] = {direction.x, direction.y, direction.z};
    bool reflected[3];
    for (int i = 0; i < 3; ++i) {
        q.e[i] = box.GetHalfSize(i);
        // Mirroring an axis makes its direction component non-negative, as the query requires; the
        // box is symmetric, so its half sizes stay. Start 3 with direction -2 becomes -3 with 2.
        reflected[i] = dir[i] < 0.0f;
        q.p[i] = reflected[i] ? -s[i] : s[i];
        q.d[i] = reflected[i] ? -dir[i] : dir[i];
    }

    const bool x = q.d[0] > kDirectionZero;
    const bool y = q.d[1] > kDirectionZero;
    const bool z = q.d[2] > kDirectionZero;
    if (x && y && z)
        q.CaseNoZeros();
    else if (x && y)
        q.Case0(0, 1, 2);
    else if (x && z)
        q.Case0(0, 2, 1);
    else if (y && z)
        q.Case0(1, 2, 0);
    else if (x)
        q.Case00(0, 1, 2);
    else if (y)
        q.Case00(1, 0, 2);
    else if (z)
        q.Case00(2, 0, 1);
    else
        q.Case000();

    // Only the box point has to be mirrored back; parameter and distance are the same in the
    // mirrored frame.
    for (int i = 0; i < 3; ++i)
        if (reflected[i]) q.p[i] = -q.p[i];
    if (t) *t = q.param;
    if (b0) *b0 = q.p[0];
    if (b1) *b1 = q.p[1];
    if (b2) *b2 = q.p[2];
    return q.sqr;
}

float BoxSegmentSqrDistance(const CLine3& line, const CVolBox& box, float* t, float* b0, float* b1, float* b2) {
    float param = 0.0f;
    float sqr = BoxLineSqrDistance(line, box, &param, b0, b1, b2);
    // The distance to a convex box does not fall again once past its minimum, so a line parameter
    // outside 0 to 1 makes the nearer end the segment's closest point. The box coordinates are
    // recomputed for that end. If the line leaves the box beyond the end but the end is inside,
    // this correctly gives 0.
    if (param < 0.0f) {
        param = 0.0f;
        sqr = BoxPointSqrDistance(line.start, box, b0, b1, b2);
    } else if (param > 1.0f) {
        param = 1.0f;
        sqr = BoxPointSqrDistance(line.end, box, b0, b1, b2);
    }
    if (t) *t = param;
    // The edge and corner formulas subtract nearly equal terms and can round to just below zero.
    return sqr < 0.0f ? 0.0f : sqr;
}
