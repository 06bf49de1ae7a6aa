// Planes and segments: transforms, intersections, projections and segment distances.

#include "lib/system/vmath.h"

#include <cmath>

namespace {
// Within about 0.1 degree: the sine of the angle below which a segment counts as parallel.
constexpr float kParallelSine = 0.001745328f;
} // namespace

void CPlane::Transform(const CMatrix& M) {
    const CVector3 p = M.TransformPoint(normal * d);
    normal = M.TransformVector(normal);
    d = normal.Dot(p);
}

bool CPlane::GetIntersection(const CLine3& line, float& t, CVector3* point) const {
    const float ns = normal.Dot(line.start);
    const float nd = normal.Dot(line.delta);
    if (std::fabs(nd) > line.GetLength() * kParallelSine) {
        t = (d - ns) / nd;
    } else {
        // Parallel: the start is measured against the plane through the origin (d is not used).
        t = std::fabs(ns) <= line.start.Length() * kParallelSine ? 1.0f : -1.0f;
    }
    if (t < 0.0f || t > 1.0f) return false;
    if (point) *point = line.start + line.delta * t;
    return true;
}

bool CLine2::Intersect(const CLine2& other, float tolerance, CVector2* point) const {
    const CVector2 a0 = Start();
    const CVector2 da = End() - a0;
    const CVector2 b0 = other.Start();
    const CVector2 db = other.End() - b0;
    const CVector2 ab = b0 - a0;
    const float denom = da.Cross(db);
    const float tA = ab.Cross(db) / denom;
    if (tA < tolerance || tA > 1.0f - tolerance) return false;
    const float tB = ab.Cross(da) / denom;
    // Written so that a quotient that is no number (parallel or collinear segments) is rejected.
    if (tB < tolerance || !(tB <= 1.0f - tolerance)) return false;
    if (point) *point = a0 + da * tA;
    return true;
}

float CLine2::GetClosestPointSquared(const CVector2& p, CVector2* closest) const {
    const CVector2 s = Start();
    const CVector2 dir = End() - s;
    const float e = dir.Dot(p - s);
    const float l = dir.Dot(dir);
    CVector2 c;
    if (e >= l)
        c = End();
    else if (e < 0.0f)
        c = s;
    else
        c = s + dir * (e / l);
    if (closest) *closest = c;
    const CVector2 off = p - c;
    return off.Dot(off);
}

void CLine3::Set(const CVector3& s, const CVector3& e) {
    start = s;
    end = e;
    delta = e - s;
    m_length = 0.0f;
    m_lengthSquared = 0.0f;
    m_lengthValid = 0;
    m_lengthSquaredValid = 0;
}

float CLine3::GetLengthSquared() const {
    if (!m_lengthSquaredValid) {
        m_lengthSquared = delta.LengthSquared();
        m_lengthSquaredValid = 1;
    }
    return m_lengthSquared;
}

float CLine3::GetLength() const {
    if (!m_lengthValid) {
        m_length = std::sqrt(GetLengthSquared());
        m_lengthValid = 1;
    }
    return m_length;
}

bool CLine3::IsDegenerate() const {
    return GetLengthSquared() < 1e-12f;
}

void CLine3::GetProjection(const CVector3& p, CVector3& point, float& t) const {
    if (IsDegenerate()) {
        point = start;
        t = 0.5f;
        return;
    }
    t = delta.Dot(p - start) / GetLengthSquared();
    point = start + delta * t;
}

namespace {
// The quadratic Q(s, t) = a s^2 + 2 b s t + c t^2 + 2 d s + 2 e t + f of the squared distance
// between two segment points, and its one-variable minima along the edges of the unit square.
struct SegmentQuadratic {
    float a, b, c, d, e, f;

    // Minimum over s in [0, 1] with t fixed: -(b t + d) / a, clamped towards the side it lies on.
    float EdgeS(float t) const {
        const float g = b * t + d;
        if (g >= 0.0f) return 0.0f;
        if (-g >= a) return 1.0f;
        return -g / a;
    }
    // Minimum over t in [0, 1] with s fixed: -(b s + e) / c, clamped the same way.
    float EdgeT(float s) const {
        const float g = b * s + e;
        if (g >= 0.0f) return 0.0f;
        if (-g >= c) return 1.0f;
        return -g / c;
    }
    float Value(float s, float t) const {
        return s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f;
    }
};
} // namespace

void CLine3::GetSquaredDistanceBetweenSegments(const CLine3& other, float& s, float& t,
                                               float* distanceSquared) const {
    const CVector3 D = start - other.start;
    SegmentQuadratic q;
    q.a = GetLengthSquared();
    q.b = -delta.Dot(other.delta);
    q.c = other.GetLengthSquared();
    q.d = delta.Dot(D);
    q.e = -other.delta.Dot(D);
    q.f = D.LengthSquared();

    const float det = std::fabs(q.a * q.c - q.b * q.b);
    // Parallel below the fixed threshold, and also when the determinant is lost in the rounding of
    // its two products (relative size below 1e-5, about 0.2 degrees): long parallel segments give
    // a determinant of rounding noise whose "minimum" would be taken as found.
    const bool parallel = det < 1e-05f || det < 1e-05f * (q.a * q.c);
    if (!parallel) {
        // sN / det and tN / det minimise Q over the whole plane; outside the unit square the
        // minimum lies on its boundary, in the region's edge or, for a corner region, on the edge
        // that the gradient at the corner points into.
        const float sN = q.b * q.e - q.c * q.d;
        const float tN = q.b * q.d - q.a * q.e;
        if (sN >= 0.0f) {
            if (sN <= det) {
                if (tN >= 0.0f) {
                    if (tN <= det) { // inside
                        s = sN / det;
                        t = tN / det;
                    } else { // t beyond 1
                        t = 1.0f;
                        s = q.EdgeS(1.0f);
                    }
                } else { // t below 0
                    t = 0.0f;
                    s = q.EdgeS(0.0f);
                }
            } else if (tN >= 0.0f) {
                if (tN <= det) { // s beyond 1
                    s = 1.0f;
                    t = q.EdgeT(1.0f);
                } else if (-(q.b + q.d) <= q.a) { // corner (1, 1): edge t = 1 holds the minimum
                    t = 1.0f;
                    s = q.EdgeS(1.0f);
                } else {
                    s = 1.0f;
                    t = q.EdgeT(1.0f);
                }
            } else if (-q.d < q.a) { // corner (1, 0): edge t = 0 holds the minimum
                t = 0.0f;
                s = q.EdgeS(0.0f);
            } else {
                s = 1.0f;
                t = q.EdgeT(1.0f);
            }
        } else if (tN >= 0.0f) {
            if (tN <= det) { // s below 0
                s = 0.0f;
                t = q.EdgeT(0.0f);
            } else if (q.b + q.d < 0.0f) { // corner (0, 1): edge t = 1 holds the minimum
                t = 1.0f;
                s = q.EdgeS(1.0f);
            } else {
                s = 0.0f;
                t = q.EdgeT(0.0f);
            }
        } else if (q.d < 0.0f) { // corner (0, 0): edge t = 0 holds the minimum
            t = 0.0f;
            s = q.EdgeS(0.0f);
        } else {
            s = 0.0f;
            t = q.EdgeT(0.0f);
        }
    } else if (q.b > 0.0f) {
        // Parallel, pointing in opposite directions.
        if (q.d >= 0.0f) {
            s = 0.0f;
            t = 0.0f;
        } else if (-q.d <= q.a) {
            s = -q.d / q.a;
            t = 0.0f;
        } else {
            s = 1.0f;
            const float u = -(q.a + q.d);
            t = u < q.b ? u / q.b : 1.0f;
        }
    } else {
        // Parallel, pointing the same way.
        if (-q.d >= q.a) {
            s = 1.0f;
            t = 0.0f;
        } else if (q.d <= 0.0f) {
            s = -q.d / q.a;
            t = 0.0f;
        } else {
            s = 0.0f;
            t = q.d < -q.b ? -q.d / q.b : 1.0f;
        }
    }
    if (parallel) {
        // The rules above hold for truly parallel segments. A short or degenerate segment also has
        // a tiny determinant, whatever its direction, and would be measured against an end of the
        // other segment only: settle t for the chosen s, then s for that t. For parallel segments
        // this keeps the pair, which is already optimal.
        t = q.EdgeT(s);
        s = q.EdgeS(t);
    }
    if (distanceSquared) *distanceSquared = std::fabs(q.Value(s, t));
}
