#pragma once
// Spline paths and their traversal (placeholder of the AI subsystem). The game has no spline paths
// yet (`CAIFilterGlobal::GetSplinePath` answers null); a test registers paths given as polylines. A
// traversal walks its path forward: the next point is the first point not yet reached (within the
// path's reach distance of the asker); once the final point is the next one, the traversal's state is
// 7 (end reached).
//
// Segments: a path through n points has n segments, segment i covering the path parameter range
// [i/n, (i+1)/n]. Here the first n - 1 run straight from point i to point i + 1, and the last starts
// at the final point and runs on along the last piece's direction (no direction for a path of one
// point), as a generated path's final segment does.
//
// Every AI object owns a spline-path module (`CAISplinePathModule`, built on its physics, A* walk,
// locomotion and script object); until the spline walk comes with the AI's spline paths it holds only
// those links. Main thread.

#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <vector>

class BSObject;
class CAIAreaPathFinding;
class CAILocomotion;

// One cubic piece of a path: the point at parameter t (0 to 1) is ((A t + B) t + C) t + D.
class CAISplinePathSegment {
public:
    // `step`: the parameter change that covers about 0.25 units.
    void Set(float step, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d);
    void Expand(float t, CVector3& out) const;
    // The tangent 3A t^2 + 2B t + C.
    void ExpandDerivative(float t, CVector3& out) const;

    float m_step = 0.25f;
    CVector3 m_a, m_b, m_c, m_d;
};

class CAISplinePath {
public:
    u32 m_id = 0;                    // with 0x1000000 added for the flagged set
    std::vector<CVector3> m_points;  // the polyline, in order
    float m_reach = 1.0f;            // a point counts as reached within this distance

    // The number of segments: the number of points.
    int GetNumSegments() const { return static_cast<int>(m_points.size()); }
    // Segment `index` into `out`; false (and `out` unchanged) outside 0 .. segments - 1.
    bool GetSegment(int index, CAISplinePathSegment& out) const;
    // The point (or tangent) at path parameter t: segment floor(t x n) expanded at the rest. t is
    // clamped to [0, 1]; t = 1 is the end of the last segment. False, `out` untouched, without
    // segments or for a t that is not a number.
    bool Evaluate(float t, CVector3& out) const;
    bool EvaluateTangent(float t, CVector3& out) const;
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

class CAISplinePathModule : public CAIModule {
public:
    CAISplinePathModule() = default;
    CAISplinePathModule(CAIPhysics* physics, CAIAreaPathFinding* pathFinding, CAILocomotion* locomotion,
                        BSObject* script)
        : m_pPhysics(physics), m_pPathFinding(pathFinding), m_pLocomotion(locomotion),
          m_pScriptObject(script) {}

    CAIPhysics* m_pPhysics = nullptr;
    CAIAreaPathFinding* m_pPathFinding = nullptr;
    CAILocomotion* m_pLocomotion = nullptr;
    BSObject* m_pScriptObject = nullptr;
};
