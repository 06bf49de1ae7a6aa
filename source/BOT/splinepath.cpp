// Bots' smoothed paths: a cubic curve per leg of an A* path, sampled and kept on the network.
#include "source/BOT/splinepath.h"

#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/astarsearch.h"
#include "source/system/debugmsg.h"

#include <cmath>

namespace splinepath {
namespace {

// d scaled to unit length; a null vector stays null.
CVector3 Unit(const CVector3& d) {
    CVector3 u = d;
    u.Normalize();
    return u;
}

// True when the segment from -> to, starting in `area`, leaves the network through a border; `area`
// becomes the area the segment ends in.
bool CrossesBorder(CAreaPathNode*& area, const CVector3& from, const CVector3& to) {
    CVector3 a = from, b = to;
    CAreaPathNode* end = area;
    const bool crossed = ClipLineToBorderEdge(area, a, b, &end);
    area = end;
    return crossed;
}

CAreaSearchNode* HookSetup(CSplinePath* path, CVector3& start, CVector3& goal, CAreaSearchNode* first) {
    return path ? path->SplineSetup(start, goal, first) : nullptr;
}

void HookAddPoint(CSplinePath* path, CAreaSearchNode* node, CAreaPathNode* area) {
    if (path) path->AddSplinePoint(node, area);
}

[[maybe_unused]] const bool s_hooksInstalled = (InstallSplinePathHooks(), true);

} // namespace
} // namespace splinepath

void InstallSplinePathHooks() {
    SAStarSplineHooks hooks;
    hooks.setup = splinepath::HookSetup;
    hooks.addPoint = splinepath::HookAddPoint;
    AStarSetSplineHooks(hooks);
}

CAreaSearchNode* CSplinePath::SplineSetup(CVector3& start, CVector3& goal, CAreaSearchNode* first) {
    CAreaSearchNode* next = first ? first->GetNext() : nullptr;
    m_P0 = m_P1 = start;
    m_P2 = first ? first->m_vPosition : goal;
    m_P3 = next ? next->m_vPosition : goal;
    m_vGoal = goal;
    m_uIndex = m_uCount = 0;
    return next;
}

void CSplinePath::AddSplinePoint(CAreaSearchNode* node, CAreaPathNode* area) {
    const CAreaSearchNode* next = node ? node->GetNext() : nullptr;
    const CVector3 q = next ? next->m_vPosition : m_vGoal;
    m_P0 = m_P1;
    m_P1 = m_P2;
    m_P2 = m_P3;
    m_P3 = q;
    if (m_P1.x == m_P2.x && m_P1.y == m_P2.y) {
        DebugMsg("Still a DuplicatePoint!\n");
        m_uCount = 0;
    } else {
        // The leg runs through the area the node was entered from (a node handed back to the pool
        // has no area: then the bot's own).
        CAreaPathNode* areaB = node && node->m_pParent && node->m_pParent->m_pArea ? node->m_pParent->m_pArea : area;
        CalcSplinePoints(area, areaB);
    }
    m_uIndex = 0;
}

void CSplinePath::CalcSplinePoints(CAreaPathNode* areaA, CAreaPathNode* areaB) {
    const CVector3 d1 = splinepath::Unit(m_P1 - m_P0);
    CVector3 d2 = m_P2 - m_P1;
    const float length = d2.Length();
    d2 = splinepath::Unit(d2);
    const CVector3 d3 = splinepath::Unit(m_P2 - m_P3);

    // A leg of no finite length cannot be sampled.
    const float steps = length * STEP_FACTOR;
    m_uCount = std::isfinite(steps) ? static_cast<unsigned>(std::fmin(steps, static_cast<float>(kMaxSamples))) : 0u;
    const float scale = std::fmin(length * CURVE_FACTOR, MAX_CURVE_SCALE);

    // The control points, pulled back onto the border where they would leave the network.
    m_C1 = m_P1 + (d1 + d2) * scale;
    CAreaPathNode* startArea = nullptr;
    if (areaA) {
        CVector3 from = m_P1;
        startArea = areaA;
        ClipLineToBorderEdge(areaA, from, m_C1, &startArea);
    }
    m_C2 = m_P2 + (d3 - d2) * scale;
    if (areaB) {
        CVector3 from = m_P2;
        CAreaPathNode* end = areaB;
        ClipLineToBorderEdge(areaB, from, m_C2, &end);
    }
    if (startArea && splinepath::CrossesBorder(startArea, m_C1, m_C2)) m_uCount = 0;

    for (unsigned i = 0; i < m_uCount; ++i) {
        const float t = static_cast<float>(i + 1) / static_cast<float>(m_uCount + 1);
        const float u = 1.0f - t;
        m_vSamples[i] = m_P1 * (u * u * u) + m_C1 * (3.0f * t * u * u) + m_C2 * (3.0f * t * t * u) + m_P2 * (t * t * t);
    }
    m_vDirection = splinepath::Unit(m_P2 - m_P1);

    // The polyline P1, the samples, P2 must stay on the network, segment by segment.
    if (!areaA || m_uCount == 0) return;
    CAreaPathNode* area = areaA;
    CVector3 from = m_P1;
    for (unsigned i = 0; i <= m_uCount; ++i) {
        const CVector3& to = i < m_uCount ? m_vSamples[i] : m_P2;
        if (splinepath::CrossesBorder(area, from, to)) {
            m_uCount = 0;
            return;
        }
        from = to;
    }
}

void CSplinePath::GetTargetPos(const CVector3& pos, CVector3& target) {
    if (m_uCount == 0 || m_uIndex >= m_uCount) return;
    const CVector3 ahead = m_vSamples[m_uIndex] - pos;
    if (ahead.x * m_vDirection.x + ahead.y * m_vDirection.y < PASSED_DISTANCE) ++m_uIndex;
    target = m_uIndex < m_uCount ? m_vSamples[m_uIndex] : m_P2;
}
