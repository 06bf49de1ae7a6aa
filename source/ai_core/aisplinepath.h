#pragma once
// Spline paths and spline walks. At level load every poly path of the property data becomes two
// smooth paths, one per direction (the reversed copy of path id x has id x + 0x1000000), each a
// chain of cubic segments through the path's points: n points give n - 1 curve segments and a final
// segment that runs on from the last point along its tangent. The tangents are those of a natural
// cubic spline; a segment too short to be worth a curve (squared-speed integral below 1) is a straight
// line.
//
// A traversal walks a path forward: it heads for the start (directly, state 1, or over the A*
// network, state 2), follows the path (3 or 4), heads for the final point (5 or 6) and finishes (7).
// Every AI object owns a spline-path module, its walk type 1: the soldier and tank updates take one
// step of it each frame. Moving props and scripted player movement use the paths and traversals too.
// Main thread (generation also on the level loader's job thread).

#include "source/ai_core/aiphysics.h"
#include "source/ai_core/ailocomotion.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

class BSObject;
class CAIAreaPathFinding;
class CAILocomotion;
class CAISplinePathManager;
class CAISplinePathModule;
struct PropVec3;

// Script events of the spline walk.
constexpr unsigned short AI_EVENT_SPLINE_ON_PATH = 52;
constexpr unsigned short AI_EVENT_SPLINE_FINISHED = 53;
constexpr unsigned short AI_EVENT_SPLINE_NEXT_SEGMENT = 163;

// One cubic piece: the point at parameter t (0 to 1) is ((A t + B) t + C) t + D.
class alignas(16) CAISplinePathSegment {
public:
    // `step`: the parameter change that covers about 0.25 distance units.
    void Set(float step, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d);
    void Expand(float t, CVector3& out) const;
    // The tangent 3A t^2 + 2B t + C.
    void ExpandDerivative(float t, CVector3& out) const;
    // 6A t + 2B.
    void ExpandSecondDerivative(float t, CVector3& out) const;
    // The parameter of the point of this segment closest to p, searched from t0: a few Newton
    // rounds, else a scan of at most 16 steps.
    float GetClosestParameter(float t0, const CVector3& p) const;

    CAISplinePathSegment* m_pNext = nullptr; // null on the last
    float m_step = 0.25f;
    CVector3 m_a, m_b, m_c, m_d;
};
static_assert(sizeof(CAISplinePathSegment) == 80);

// A point a traversal heads for (w is 1).
class CAISplinePathBreakdownPoint : public CVector3 {
public:
    using CVector3::operator=;
    // Crossed when the squared ground distance d to pos is within 0.25, or within 16 and grown above
    // the best so far; otherwise the best becomes d.
    bool WasCrossedDistance(const CVector3& pos, float* best) const;
};

class CAISplinePath {
public:
    CAISplinePath() = default;
    ~CAISplinePath() { Destroy(); }
    CAISplinePath(CAISplinePath&& other) noexcept;
    CAISplinePath& operator=(CAISplinePath&& other) noexcept;
    CAISplinePath(const CAISplinePath&) = delete;
    CAISplinePath& operator=(const CAISplinePath&) = delete;

    // Builds the segments through `count` points (in order, or reversed) with the manager's
    // generation buffers; false (and no segments) without buffers or for a count outside 2..1024.
    bool GenerateTestSplinePath(const CAISplinePathManager& manager, unsigned count, const PropVec3* points,
                                bool reverse);
    // The last point: the final segment at t = 0 (untouched without segments).
    void GetLastPoint(CVector3* out) const;
    // Frees the segments.
    void Destroy();

    // The number of segments: the number of points (0 without segments).
    int GetNumSegments() const { return m_pSegments ? m_lastIndex + 1 : 0; }
    const CAISplinePathSegment* GetSegments() const { return m_pSegments; }
    // Segment `index` into `out`; false (and `out` unchanged) outside 0 .. segments - 1.
    bool GetSegment(int index, CAISplinePathSegment& out) const;
    // The point (or tangent) at path parameter t (0 to 1 over the whole path): with n segments,
    // segment floor(t n) at the rest; t = 1 is the end of the last segment. t is clamped to [0, 1];
    // false, `out` untouched, without segments or for a t that is not a number.
    bool Evaluate(float t, CVector3& out) const;
    bool EvaluateTangent(float t, CVector3& out) const;

    CAISplinePathSegment* m_pSegments = nullptr; // one array
    s32 m_lastIndex = -1;                        // point count - 1
    u32 m_id = 0;
};

class CAISplinePathManager {
public:
    static constexpr unsigned kMaxPoints = 1024;
    static constexpr u32 kReversedId = 0x1000000;

    // 2 x polyPathCount empty paths.
    explicit CAISplinePathManager(unsigned polyPathCount);
    ~CAISplinePathManager();
    CAISplinePathManager(const CAISplinePathManager&) = delete;
    CAISplinePathManager& operator=(const CAISplinePathManager&) = delete;

    void AllocateGenerateBuffers();
    void FreeGenerateBuffers();
    bool HasGenerateBuffers() const { return m_pPoints != nullptr; }
    // Path `index` from the points in order with `id`, path index + k reversed with id + 0x1000000.
    // A count outside 2..1024 makes neither (with a debug line); false then.
    bool GenerateSplinePath(unsigned index, unsigned id, unsigned count, const PropVec3* points);

    unsigned GetPathCount() const { return m_count; }
    CAISplinePath* GetPath(unsigned i) const { return i < m_count ? &m_pPaths[i] : nullptr; }
    // The first path in order that bears `id`, or null.
    CAISplinePath* FindPath(u32 id) const;

    // Generation buffers: points, gamma, delta, tangents.
    CVector3* m_pPoints = nullptr;
    float* m_pGamma = nullptr;
    CVector3* m_pDelta = nullptr;
    CVector3* m_pTangents = nullptr;

private:
    unsigned m_count = 0;
    CAISplinePath* m_pPaths = nullptr;
};

class CAISplinePathTraversal {
public:
    enum EState : s32 {
        STATE_NONE = 0,
        STATE_TO_START = 1,
        STATE_TO_START_ASTAR = 2,
        STATE_FOLLOWING = 3,
        STATE_FOLLOWING_ASTAR = 4,
        STATE_TO_END = 5,
        STATE_TO_END_ASTAR = 6,
        STATE_END = 7,
    };

    // Path set, segment 0, t = 0, next point = the first point; state 2 when `useAStar` and the A*
    // walk to the first point could be set up, else 1. A null path (or one without segments) clears.
    void PrepareForTraversalForward(CAISplinePath* path, bool useAStar, CAIAreaPathFinding* finder);
    void RestartForwardTraversal(CAIAreaPathFinding* finder) { PrepareForTraversalForward(m_pPath, true, finder); }
    // Within ground distance 1.5 of the next point: state 2 becomes 4. Else the A* walk to the next
    // point is set up again (state 2, or 1 when that fails).
    void ContinueTraversalForwardAStar(CAIPhysics* physics, CAIAreaPathFinding* finder);
    // Advances the traversal and gives the point to walk to; events to `script` when not null.
    void GetNextPointForward(const CVector3& pos, const CVector3& dir, CVector3* out, BSObject* script,
                             CAISplinePathModule* module, CAIAreaPathFinding* finder);
    // Without a script, module or A* (moving props).
    void GetNextPointForward(const CVector3& pos, const CVector3& dir, CVector3& out) {
        GetNextPointForward(pos, dir, &out, nullptr, nullptr, nullptr);
    }
    // The path's last point (untouched without a path).
    void GetFinalPointForward(CVector3* out) const;
    void GetFinalPointForward(CVector3& out) const { GetFinalPointForward(&out); }
    // The tangent of the current segment at t = 1.
    void GetCurrentDerivative(CVector3* out) const;
    float GetCurrentParameterValue(float t0, const CVector3& p) const;
    void SetupNextSegmentForward(const CVector3& pos);
    void MakeModifiedNextPoint();

    void Clear();
    bool IsActive() const { return m_pPath != nullptr; }
    CAISplinePath* GetPath() const { return m_pPath; }
    s32 GetState() const { return m_state; }
    void SetState(s32 state) { m_state = state; }
    int GetSegmentIndex() const { return m_segmentIndex; }
    float GetParameter() const { return m_t; }
    const CVector3& GetNextPoint() const { return m_nextPoint; }

private:
    s32 m_state = STATE_NONE;
    float m_t = 0.0f;
    float m_bestDistance = 0.0f;
    s32 m_segmentIndex = 0;
    CAISplinePath* m_pPath = nullptr;
    CAISplinePathSegment* m_pSegment = nullptr;
    CAISplinePathBreakdownPoint m_nextPoint;
};

class CAISplinePathModule : public CAIModule, public IAILocomotionMethod {
public:
    CAISplinePathModule() = default;
    // Registers with the locomotion as walk type 1.
    CAISplinePathModule(CAIPhysics* physics, CAIAreaPathFinding* pathFinding, CAILocomotion* locomotion,
                        BSObject* script);

    int GetWalkType() override { return AI_WALK_SPLINE; }
    void StopWalk() override { StopSplinePathWalk(); }

    // Stops the spline and A* walks, prepares the traversal (over A*), walk type 1, first point.
    void StartSplinePathWalkForward(CAISplinePath* path);
    // One step: the next point from the object's position and forward axis becomes the objective.
    void WalkNextSplinePathPoint();
    void StopSplinePathWalk();
    // States 2, 4 and 6 first re-run the A* approach; states 1 to 6 then walk type 1; 0 and 7 nothing.
    void ContinueSplinePathWalk();
    // From the path's start again (over A*).
    void LoopSplinePathWalk();

    CAISplinePathTraversal& GetTraversal() { return m_traversal; }

    CAIPhysics* m_pPhysics = nullptr;
    CAIAreaPathFinding* m_pPathFinding = nullptr;
    CAILocomotion* m_pLocomotion = nullptr;
    BSObject* m_pScriptObject = nullptr;

private:
    CAISplinePathTraversal m_traversal;
};
