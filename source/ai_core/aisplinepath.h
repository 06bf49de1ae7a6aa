#pragma once
// Spline paths and their traversal (placeholder of the AI subsystem). The game has no spline paths
// yet (`CAIFilterGlobal::GetSplinePath` answers null); a test registers paths given as polylines. A
// traversal walks its path forward: the next point is the first point not yet reached (within the
// path's reach distance of the asker); once the final point is the next one, the traversal's state is
// 7 (end reached). Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <vector>

class CAIAreaPathFinding;

class CAISplinePath {
public:
    u32 m_id = 0;                    // with 0x1000000 added for the flagged set
    std::vector<CVector3> m_points;  // the polyline, in order
    float m_reach = 1.0f;            // a point counts as reached within this distance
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
