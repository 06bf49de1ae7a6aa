// Collision database triangles: nearest points, and the segment, sphere, box and capsule tests.
#include "source/volume/cdb_triangle.h"

#include "source/gfx/surfacetype.h"
#include "source/volume/animated_volume.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/volume/cdb_image.h"
#include "source/volume/sphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Below this |determinant| a segment counts as parallel to the triangle.
constexpr float kParallelDet = 1e-5f;
// How far past its edges (in barycentric units) a segment still meets a triangle. Edges shared by
// two triangles are tested twice with different rounding: a segment through the seam itself, or a
// hair beside it, can round to just outside both and fall through the floor. A few single-precision
// steps of slack on each edge close the seam; they widen a 4-unit triangle by 0.04 thousandths.
constexpr float kEdgeSlack = 1e-5f;
// An edge cross product up to this length is no axis (a box edge parallel to a triangle edge).
constexpr float kShortAxis = 0.001f;
// (N.D)^2 <= |N|^2 |D|^2 times this: the segment is parallel to the plane (about 0.1 degree).
constexpr float kParallelSine2 = 3.0461697e-06f;

float Overlap(float radius, float p, float lowest, float highest) {
    return p < 0.0f ? -p - radius - highest : p - radius + lowest;
}

bool Keep(float o, EBoxTriSeperatingAxis axis, float& minOverlap, EBoxTriSeperatingAxis& minAxis) {
    if (o >= 0.0f) return true;
    if (std::fabs(o) < std::fabs(minOverlap)) {
        minOverlap = o;
        minAxis = axis;
    }
    return false;
}

} // namespace

bool separate(float radius, float p, EBoxTriSeperatingAxis axis, float& minOverlap, EBoxTriSeperatingAxis& minAxis) {
    return Keep(std::fabs(p) - radius, axis, minOverlap, minAxis);
}

bool separate(float radius, float p, float d, EBoxTriSeperatingAxis axis, float& minOverlap,
              EBoxTriSeperatingAxis& minAxis) {
    return Keep(Overlap(radius, p, std::min(0.0f, d), std::max(0.0f, d)), axis, minOverlap, minAxis);
}

bool separate(float radius, float p, float d1, float d2, EBoxTriSeperatingAxis axis, float& minOverlap,
              EBoxTriSeperatingAxis& minAxis) {
    return Keep(Overlap(radius, p, std::min({0.0f, d1, d2}), std::max({0.0f, d1, d2})), axis, minOverlap, minAxis);
}

CCDBTriangle::CCDBTriangle(const CDB* image, const CDBTri& tri)
    : m_vertex0(ToVector3(*offsetPtr<CDBVector>(image, tri.vertex[0]))),
      m_vertex1(ToVector3(*offsetPtr<CDBVector>(image, tri.vertex[1]))),
      m_vertex2(ToVector3(*offsetPtr<CDBVector>(image, tri.vertex[2]))) {}

// Minimises |V0 + s E0 + t E1 - point|^2 over the triangle; the plane of (s, t) splits into the
// inside and six regions around it, each of which has its minimum on one edge or vertex.
CVector3 CCDBTriangle::GetNearestPoint(const CVector3& point, float* sOut, float* tOut) const {
    const CVector3 e0 = m_vertex1 - m_vertex0;
    const CVector3 e1 = m_vertex2 - m_vertex0;
    const CVector3 diff = m_vertex0 - point;
    const float a00 = e0.Dot(e0), a01 = e0.Dot(e1), a11 = e1.Dot(e1);
    const float b0 = diff.Dot(e0), b1 = diff.Dot(e1);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;

    // The minimum along one edge from a vertex: -b / a clamped to [0, 1].
    auto along = [](float b, float a) { return b >= 0.0f ? 0.0f : (-b >= a ? 1.0f : -b / a); };
    // The minimum on the edge V1-V2 (s + t = 1), as s, from the two slopes there.
    auto onFarEdge = [&](float numer) {
        const float denom = a00 - 2.0f * a01 + a11;
        return numer >= denom ? 1.0f : numer / denom;
    };
    // Beyond a far vertex: the minimum lies on the far edge when the slopes there (tmp0, tmp1) say
    // so, else on the edge from V0 along which `y` runs (slope b, squared length a) with `x` = 0.
    auto beyondVertex = [&](float tmp0, float tmp1, float b, float a, float& x, float& y) {
        if (tmp1 > tmp0) {
            x = onFarEdge(tmp1 - tmp0);
            y = 1.0f - x;
        } else {
            x = 0.0f;
            y = tmp1 <= 0.0f ? 1.0f : along(b, a);
        }
    };

    if (s + t <= det) {
        if (s < 0.0f) {
            if (t < 0.0f && b0 < 0.0f) { // below both edges, nearest on E0
                t = 0.0f;
                s = along(b0, a00);
            } else { // nearest on E1
                s = 0.0f;
                t = along(b1, a11);
            }
        } else if (t < 0.0f) { // nearest on E0
            t = 0.0f;
            s = along(b0, a00);
        } else if (det > 0.0f) { // inside
            s /= det;
            t /= det;
        } else {
            s = t = 0.0f;
        }
    } else if (s < 0.0f) { // beyond V2
        beyondVertex(a01 + b0, a11 + b1, b1, a11, s, t);
    } else if (t < 0.0f) { // beyond V1: the same with s and t exchanged
        beyondVertex(a01 + b1, a00 + b0, b0, a00, t, s);
    } else { // beyond the edge V1-V2
        const float numer = a11 + b1 - a01 - b0;
        s = numer <= 0.0f ? 0.0f : onFarEdge(numer);
        t = 1.0f - s;
    }
    if (sOut) *sOut = s;
    if (tOut) *tOut = t;
    return m_vertex0 + e0 * s + e1 * t;
}

EClsnState CCDBTriangle::TestCollision(const CLine3& segment, CCollision& context, const CDBTri& tri,
                                       bool findContacts) const {
    if (!context.IsSwept() && CSurfaceType::IsSeeThru(tri.surface, tri.UsesTable2())) return CLSN_STATE_APART;

    const CVector3 e0 = m_vertex1 - m_vertex0;
    const CVector3 e1 = m_vertex2 - m_vertex0;
    const CVector3& d = segment.delta;
    const CVector3 p = d.Cross(e1);
    const float det = e0.Dot(p);
    bool hit = std::fabs(det) >= kParallelDet;
    float t = 0.0f;
    if (hit) {
        const CVector3 w = segment.start - m_vertex0;
        const float u = w.Dot(p) / det;
        const CVector3 q = w.Cross(e0);
        const float v = d.Dot(q) / det;
        t = e1.Dot(q) / det;
        hit = u >= -kEdgeSlack && u <= 1.0f + kEdgeSlack && v >= -kEdgeSlack && u + v <= 1.0f + kEdgeSlack &&
              t >= 0.0f && t <= 1.0f;
    }
    if (!hit) {
        if (findContacts) context.RaiseRecordedState(CLSN_STATE_APART);
        return CLSN_STATE_APART;
    }

    context.SetFraction(t);
    const CVector3 h = segment.start + d * t;
    float depth = (h - segment.end).Dot(d / segment.GetLength());
    EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    if (!findContacts) return state;
    if (context.IsSwept()) {
        state = CLSN_STATE_CONTACT;
        depth = 0.0f;
    }
    return context.Report(state, true, UnitOrZero(e0.Cross(e1)), h, depth, SClsnContact::UserWord(&tri));
}

EClsnState CCDBTriangle::TestCollision(const CVolSphere& sphere, CCollision& context, const CDBTri& tri,
                                       bool findContacts) const {
    const CVector3 nearest = GetNearestPoint(sphere.GetCenter());
    const CVector3 delta = sphere.GetCenter() - nearest;
    const float dist = delta.Length();
    const float depth = dist - sphere.GetRadius();
    const EClsnState state = depth < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    const CVector3 normal = dist != 0.0f ? delta / dist : CVector3(0.0f, 0.0f, 0.0f);
    return context.Report(state, findContacts, normal, nearest, depth, SClsnContact::UserWord(&tri));
}

EClsnState CCDBTriangle::TestCollision(const CAnimatedVolume& animated, CCollision& context, const CDBTri& tri,
                                       bool findContacts) const {
    return TestCollision(static_cast<const CVolSphere&>(animated), context, tri, findContacts);
}

bool CCDBTriangle::SeparateFromBox(const CVolBox& box, float& minOverlap, EBoxTriSeperatingAxis& minAxis,
                                   CVector3& normal) const {
    const CVector3 e[3] = {m_vertex1 - m_vertex0, m_vertex2 - m_vertex0, m_vertex2 - m_vertex1};
    const CVector3 w = m_vertex0 - box.GetCenter();
    minOverlap = FLT_MAX;
    minAxis = BOXTRI_AXIS_NONE;
    // Runs one step and remembers the axis's vector when it became the one kept.
    auto step = [&](const CVector3& axis, EBoxTriSeperatingAxis id, auto&&... args) {
        const EBoxTriSeperatingAxis before = minAxis;
        if (separate(args..., id, minOverlap, minAxis)) return true;
        if (minAxis != before) normal = axis;
        return false;
    };

    for (int i = 0; i < 3; ++i) {
        const CVector3& a = box.GetAxis(i);
        if (step(a, EBoxTriSeperatingAxis(BOXTRI_AXIS_BOX0 + i), box.GetHalfSize(i), a.Dot(w), a.Dot(e[0]), a.Dot(e[1])))
            return true;
    }
    const CVector3 n = UnitOrZero(e[0].Cross(e[1]));
    float radius = 0.0f;
    for (int k = 0; k < 3; ++k)
        radius += box.GetHalfSize(k) * std::fabs(box.GetAxis(k).Dot(n));
    if (step(n, BOXTRI_AXIS_FACE, radius, n.Dot(w))) return true;

    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            CVector3 axis = box.GetAxis(i).Cross(e[j]);
            if (axis.Length() <= kShortAxis) continue;
            axis.Normalize();
            radius = 0.0f;
            for (int k = 0; k < 3; ++k)
                if (k != i) radius += box.GetHalfSize(k) * std::fabs(box.GetAxis(k).Dot(axis));
            const EBoxTriSeperatingAxis id = EBoxTriSeperatingAxis(BOXTRI_AXIS_EDGE_FIRST + 3 * i + j);
            const float p = axis.Dot(w);
            const bool separated = j == 0   ? step(axis, id, radius, p, axis.Dot(e[1]))
                                   : j == 1 ? step(axis, id, radius, p, axis.Dot(e[0]))
                                            : step(axis, id, radius, p, axis.Dot(e[0]), axis.Dot(e[1]));
            if (separated) return true;
        }
    }
    return false;
}

EClsnState CCDBTriangle::TestCollision(const CVolBox& box, CCollision& context, const CDBTri& tri,
                                       bool findContacts) const {
    float minOverlap;
    EBoxTriSeperatingAxis minAxis;
    CVector3 normal(0.0f, 0.0f, 0.0f);
    if (SeparateFromBox(box, minOverlap, minAxis, normal)) {
        if (findContacts) context.RaiseRecordedState(CLSN_STATE_APART);
        return CLSN_STATE_APART;
    }
    const EClsnState state = minOverlap < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    if (!findContacts) return state;
    return context.Report(state, true, normal, GetNearestPoint(box.GetCenter()), minOverlap,
                          SClsnContact::UserWord(&tri));
}

float CCDBTriangle::GetSquaredDistanceToSegment(const CLine3& segment, float& r, float& s, float& t) const {
    const CVector3 e0 = m_vertex1 - m_vertex0;
    const CVector3 e1 = m_vertex2 - m_vertex0;
    const CVector3& d = segment.delta;
    const CVector3 n = e0.Cross(e1);
    const float nd = n.Dot(d);

    float best = FLT_MAX;
    auto consider = [&](float d2, float cr, float cs, float ct) {
        if (d2 < best) {
            best = d2;
            r = cr;
            s = cs;
            t = ct;
        }
    };
    // Not parallel: where the segment crosses the plane (distance 0 when that lies inside).
    // Otherwise a closest pair holds a segment end or a point of a triangle edge: with the segment
    // not parallel to the plane an inner pair would have to be a crossing.
    if (nd * nd > n.LengthSquared() * d.LengthSquared() * kParallelSine2) {
        const float along = n.Dot(m_vertex0 - segment.start) / nd;
        if (along >= 0.0f && along <= 1.0f) {
            float cs, ct;
            const CVector3 crossing = segment.start + d * along;
            const float d2 = GetNearestPoint(crossing, &cs, &ct).DistanceSquared(crossing);
            consider(d2, along, cs, ct);
        }
    }
    const CLine3 edges[3] = {CLine3(m_vertex0, m_vertex1), CLine3(m_vertex0, m_vertex2), CLine3(m_vertex1, m_vertex2)};
    for (int j = 0; j < 3; ++j) {
        float cr, u, d2;
        segment.GetSquaredDistanceBetweenSegments(edges[j], cr, u, &d2);
        if (j == 0) consider(d2, cr, u, 0.0f);
        if (j == 1) consider(d2, cr, 0.0f, u);
        if (j == 2) consider(d2, cr, 1.0f - u, u);
    }
    for (float end : {0.0f, 1.0f}) {
        float cs, ct;
        const CVector3 p = end == 0.0f ? segment.start : segment.end;
        const float d2 = GetNearestPoint(p, &cs, &ct).DistanceSquared(p);
        consider(d2, end, cs, ct);
    }
    return std::max(best, 0.0f);
}

EClsnState CCDBTriangle::TestCollision(const CVolCapsule& capsule, CCollision& context, const CDBTri& tri,
                                       bool findContacts) const {
    const CLine3& segment = capsule.GetLine();
    const float radius = capsule.GetRadius();
    float r, s, t;
    const float d2 = GetSquaredDistanceToSegment(segment, r, s, t);
    const EClsnState state = d2 - radius * radius < 0.0f ? CLSN_STATE_CONTACT : CLSN_STATE_APART;
    if (!findContacts) return state;
    const CVector3 a = segment.start + segment.delta * r;
    const CVector3 b = m_vertex0 + (m_vertex1 - m_vertex0) * s + (m_vertex2 - m_vertex0) * t;
    return context.Report(state, true, UnitOrZero(a - b), b, std::sqrt(d2) - radius, SClsnContact::UserWord(&tri));
}
