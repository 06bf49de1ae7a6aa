// Spline-path traversal over a polyline (placeholder).
#include "source/ai_core/aisplinepath.h"

#include "source/ai_core/aifilter.h"

void CAISplinePathSegment::Set(float step, const CVector3& a, const CVector3& b, const CVector3& c,
                               const CVector3& d) {
    m_step = step;
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
}

void CAISplinePathSegment::Expand(float t, CVector3& out) const {
    out = ((m_a * t + m_b) * t + m_c) * t + m_d;
}

void CAISplinePathSegment::ExpandDerivative(float t, CVector3& out) const {
    out = m_a * (3.0f * t * t) + m_b * (2.0f * t) + m_c;
}

bool CAISplinePath::GetSegment(int index, CAISplinePathSegment& out) const {
    const int n = GetNumSegments();
    if (index < 0 || index >= n) return false;
    const CVector3 zero(0.0f, 0.0f, 0.0f);
    const CVector3& from = m_points[static_cast<size_t>(index)];
    CVector3 direction = zero;
    if (index + 1 < n)
        direction = m_points[static_cast<size_t>(index) + 1] - from;
    else if (n > 1)
        direction = from - m_points[static_cast<size_t>(index) - 1];
    const float length = direction.Length();
    out.Set(length > 0.0f ? 0.25f / length : 0.25f, zero, zero, direction, from);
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
