// Spline-path evaluation over the path's segments, and the traversal over its polyline (placeholder).
#include "source/ai_core/aisplinepath.h"

#include "source/ai_core/aifilter.h"

#include <cmath>

const CAISplinePathSegment* CAISplinePath::Locate(float t, float& u) const {
    const int n = GetNumSegments();
    if (n == 0 || std::isnan(t)) return nullptr;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float x = t * static_cast<float>(n);
    int i = static_cast<int>(std::floor(x));
    // t = 1 (or a product that rounds up to n) is the end of the last segment, not a segment past it.
    if (i >= n) {
        u = 1.0f;
        return &m_segments[static_cast<size_t>(n - 1)];
    }
    u = x - static_cast<float>(i);
    return &m_segments[static_cast<size_t>(i)];
}

bool CAISplinePath::GetSegment(int index, CAISplinePathSegment& out) const {
    if (index < 0 || index >= GetNumSegments()) return false;
    out = m_segments[static_cast<size_t>(index)];
    return true;
}

bool CAISplinePath::Evaluate(float t, CVector3& out) const {
    float u = 0.0f;
    const CAISplinePathSegment* segment = Locate(t, u);
    if (!segment) return false;
    segment->Expand(u, out);
    return true;
}

bool CAISplinePath::EvaluateTangent(float t, CVector3& out) const {
    float u = 0.0f;
    const CAISplinePathSegment* segment = Locate(t, u);
    if (!segment) return false;
    segment->ExpandDerivative(u, out);
    return true;
}

void CAISplinePathTraversal::PrepareForTraversalForward(CAISplinePath* path, bool flag, CAIAreaPathFinding* finder) {
    (void)flag, (void)finder;
    Clear();
    if (!path) return;
    m_pPath = path;
    m_state = path->m_points.size() <= 1 ? STATE_END : STATE_FOLLOWING;
}

void CAISplinePathTraversal::GetNextPointForward(const CVector3& position, const CVector3& forward, CVector3& out) {
    (void)forward;
    if (!m_pPath || m_pPath->m_points.empty()) {
        out = position;
        m_state = STATE_END;
        return;
    }
    const std::vector<CVector3>& points = m_pPath->m_points;
    const s32 last = static_cast<s32>(points.size()) - 1;
    const float reach = m_pPath->m_reach * m_pPath->m_reach;
    while (m_next < last && points[static_cast<size_t>(m_next)].DistanceSquared(position) < reach)
        ++m_next;
    if (m_next >= last) m_state = STATE_END;
    out = points[static_cast<size_t>(m_next)];
}

void CAISplinePathTraversal::GetFinalPointForward(CVector3& out) const {
    if (m_pPath && !m_pPath->m_points.empty()) out = m_pPath->m_points.back();
}

CAISplinePath* CAIFilterGlobal::GetSplinePath(unsigned id, bool flag) const {
    const u32 key = flag ? id + 0x1000000u : id;
    for (CAISplinePath* path : m_splinePaths)
        if (path && path->m_id == key) return path;
    return nullptr;
}
