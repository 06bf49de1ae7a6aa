#pragma once
// Spline paths and their traversal (placeholder of the AI subsystem). The game has no spline paths
// yet (`CAIFilterGlobal::GetSplinePath` answers null); a test registers its paths. A path holds
// cubic segments (the shape scripts and the player's scripted movement evaluate) and the polyline
// of its points (what the placeholder traversal walks); tools/ai builds both from the same points.
// A traversal walks its path forward: the next point is the first point not yet reached (within the
// path's reach distance of the asker); once the final point is the next one, the traversal's state is
// 7 (end reached). Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <vector>

class CAIAreaPathFinding;

// One cubic piece of a path: the point at parameter u in [0, 1] is ((A u + B) u + C) u + D.
class CAISplinePathSegment {
public:
    void Set(float step, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d) {
        m_step = step;
        m_a = a, m_b = b, m_c = c, m_d = d;
    }
    void Expand(float u, CVector3& out) const { out = ((m_a * u + m_b) * u + m_c) * u + m_d; }
    // The tangent: 3 A u^2 + 2 B u + C.
    void ExpandDerivative(float u, CVector3& out) const { out = (m_a * (3.0f * u) + m_b * 2.0f) * u + m_c; }

    float m_step = 0.25f; // the parameter change that covers about 0.25 units
    CVector3 m_a{0, 0, 0}, m_b{0, 0, 0}, m_c{0, 0, 0}, m_d{0, 0, 0};
};

class CAISplinePath {
public:
    // The point (or tangent) at path parameter t: segment i of n covers [i/n, (i+1)/n]. t is clamped
    // to [0, 1]; t = 1 is the end of the last segment. False, `out` untouched, without segments or
    // for a t that is not a number.
    bool Evaluate(float t, CVector3& out) const;
    bool EvaluateTangent(float t, CVector3& out) const;
    int GetNumSegments() const { return static_cast<int>(m_segments.size()); }
    // A copy of segment `index`; false, `out` unchanged, outside 0 .. GetNumSegments() - 1.
    bool GetSegment(int index, CAISplinePathSegment& out) const;

    u32 m_id = 0;                    // with 0x1000000 added for the flagged set
    std::vector<CAISplinePathSegment> m_segments;
    std::vector<CVector3> m_points;  // the polyline, in order
    float m_reach = 1.0f;            // a point counts as reached within this distance

private:
    // The segment holding t and the parameter within it; null without segments.
    const CAISplinePathSegment* Locate(float t, float& u) const;
};

class CAISplinePathTraversal {
public:
    enum EState : s32 { STATE_NONE = 0, STATE_FOLLOWING = 3, STATE_END = 7 };

    // Starts at the path's first point; a null path clears the traversal.
    void PrepareForTraversalForward(CAISplinePath* path, bool flag, CAIAreaPathFinding* finder);
    void Clear() {
        m_pPath = nullptr;
        m_next = 0;
        m_state = STATE_NONE;
    }
    bool IsActive() const { return m_pPath != nullptr; }
    CAISplinePath* GetPath() const { return m_pPath; }
    // The next point ahead of `position`; without a path (or points) `position` itself and state 7.
    void GetNextPointForward(const CVector3& position, const CVector3& forward, CVector3& out);
    // The path's final point; without one `out` is left as it is.
    void GetFinalPointForward(CVector3& out) const;
    s32 GetState() const { return m_state; }
    void SetState(s32 state) { m_state = state; }

private:
    CAISplinePath* m_pPath = nullptr;
    s32 m_next = 0;
    s32 m_state = STATE_NONE;
};
