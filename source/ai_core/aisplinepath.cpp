// Spline paths: generation, evaluation, the closest-parameter search, traversal and the spline walk.
#include "source/ai_core/aisplinepath.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/areapathnode.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

namespace ai_spline_path {

// Step of the straight pieces and of the run-on after the last point. Four such steps make up the
// whole parameter range, so the look-ahead of `MakeModifiedNextPoint` from t = 0 lands exactly on
// the end of the piece.
constexpr float kStraightStep = 0.25f;
// Both crossing limits are squared, so they stand for ground distances of 0.5 and 4.
constexpr float kCrossedNear = 0.25f; // squared ground distance that always counts as crossed
constexpr float kCrossedFar = 16.0f;  // squared ground distance within which moving away counts
// A plain distance, unlike the two above: it is compared with `DistanceXY`, not with a squared
// distance.
constexpr float kAStarArrival = 1.5f;

void SendEvent(BSObject* script, unsigned short event) {
    if (script) BSObjectTriggerEvent(script, event, nullptr, nullptr, true);
}

CVector3 ToVector(const PropVec3& p) {
    return CVector3(p.x, p.y, p.z);
}

} // namespace ai_spline_path

// --- segments ------------------------------------------------------------------------------------

void CAISplinePathSegment::Set(float step, const CVector3& a, const CVector3& b, const CVector3& c,
                               const CVector3& d) {
    m_step = step;
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
}

void CAISplinePathSegment::Expand(float t, CVector3& out) const {
    // t is not clamped here. `GetClosestParameter` relies on that when it samples a little beyond
    // 1.
    out = ((m_a * t + m_b) * t + m_c) * t + m_d;
}

void CAISplinePathSegment::ExpandDerivative(float t, CVector3& out) const {
    out = m_a * (3.0f * t * t) + m_b * (2.0f * t) + m_c;
}

void CAISplinePathSegment::ExpandSecondDerivative(float t, CVector3& out) const {
    out = m_a * (6.0f * t) + m_b * 2.0f;
}

float CAISplinePathSegment::GetClosestParameter(float t0, const CVector3& p) const {
    // Newton's method on f(t) = (P(t) - p) . P'(t), which is half the derivative of the squared
    // distance and so is zero where the distance is stationary. `fd` is the derivative of f.
    float t = t0;
    for (int round = 0; round < 8; ++round) {
        CVector3 at, d1, d2;
        Expand(t, at);
        ExpandDerivative(t, d1);
        ExpandSecondDerivative(t, d2);
        const CVector3 diff = at - p;
        const float f = diff.Dot(d1);
        const float fd = d1.LengthSquared() + diff.Dot(d2);
        // Gives up when the Newton step f / fd would be 10000 or more in size. The `<=` also
        // catches f and fd both being zero, which would otherwise divide zero by zero.
        if (std::fabs(fd) <= std::fabs(f) * 0.0001f) break;
        const float next = t - f / fd;
        // Settled once a round moves the parameter by less than an eighth of a step, about 0.03
        // distance units on a curve. The root is accepted only in [t0, 1); one behind t0 or past
        // the end is left to the scan, so progress along a segment cannot run backwards and an
        // answer of 1 or more comes from the scan or from t0 itself.
        if (std::fabs(next - t) < m_step * 0.125f) {
            if (t0 <= next && next < 1.0f) return next;
            break;
        }
        t = next;
    }
    // The scan: at most 16 steps from t0, and not past 1 + step. Counted, so that a step too small
    // to move the parameter cannot keep it going.
    const float limit = std::fmin(1.0f + m_step, t0 + 16.0f * m_step);
    CVector3 at;
    Expand(t0, at);
    float best = t0;
    float bestDistance = at.DistanceSquared(p);
    for (int k = 1; k <= 16; ++k) {
        const float s = t0 + static_cast<float>(k) * m_step;
        // With t0 = 0.9 and a step of 0.1 the limit is 1.1, so the sample near 1.0 is taken. A
        // result of 1 or more is how the traversal learns that the segment is used up.
        if (!(s < limit)) break;
        Expand(s, at);
        const float distance = at.DistanceSquared(p);
        // Strictly less, so among equally distant samples the earliest parameter wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = s;
        }
    }
    return best;
}

bool CAISplinePathBreakdownPoint::WasCrossedDistance(const CVector3& pos, float* best) const {
    // Height is ignored. `best` ends up as the distance of the previous call, not the smallest so
    // far, since it is overwritten even when d has grown beyond the far limit. Squared distances
    // 9, 4, 5 cross at the 5; 25, 30 do not cross and leave 30. Callers must reset it to FLT_MAX
    // whenever the target point changes, or the first distance to the new point could pass for
    // moving away.
    const float d = DistanceSquaredXY(pos);
    if (d <= ai_spline_path::kCrossedNear || (d <= ai_spline_path::kCrossedFar && d > *best)) return true;
    *best = d;
    return false;
}

// --- paths ---------------------------------------------------------------------------------------

CAISplinePath::CAISplinePath(CAISplinePath&& other) noexcept
    : m_pSegments(std::exchange(other.m_pSegments, nullptr)), m_lastIndex(std::exchange(other.m_lastIndex, -1)),
      m_id(other.m_id) {}

CAISplinePath& CAISplinePath::operator=(CAISplinePath&& other) noexcept {
    // Without this test a self-assignment would free the segments it is about to take over.
    if (this != &other) {
        Destroy();
        m_pSegments = std::exchange(other.m_pSegments, nullptr);
        m_lastIndex = std::exchange(other.m_lastIndex, -1);
        m_id = other.m_id;
    }
    return *this;
}

void CAISplinePath::Destroy() {
    // The id stays, and a second call does nothing, because the pointer is nulled and the index
    // goes back to -1.
    if (m_pSegments) Pvx_free(m_pSegments);
    m_pSegments = nullptr;
    m_lastIndex = -1;
}

bool CAISplinePath::GenerateTestSplinePath(const CAISplinePathManager& manager, unsigned count,
                                           const PropVec3* points, bool reverse) {
    using ai_spline_path::ToVector;
    // Done before the checks, so that a failed generation leaves an empty path and not the
    // previous curve.
    Destroy();
    // The upper bound protects the working arrays, which hold `kMaxPoints` entries each. The lower
    // one is needed because the sweep reads p[1] and gamma[n - 2].
    if (!manager.HasGenerateBuffers() || !points || count < 2 || count > CAISplinePathManager::kMaxPoints)
        return false;
    const unsigned n = count;
    // The working arrays belong to the manager and are overwritten by each generation, so two
    // paths must not be generated from one manager at the same time.
    CVector3* p = manager.m_pPoints;
    float* gamma = manager.m_pGamma;
    CVector3* delta = manager.m_pDelta;
    CVector3* tangent = manager.m_pTangents;
    for (unsigned i = 0; i < n; ++i)
        p[i] = ToVector(points[reverse ? n - 1 - i : i]);

    // Tangents of the natural cubic spline: the tridiagonal system swept forward, then back.
    gamma[0] = 0.5f;
    // The inner rows are D[i-1] + 4 D[i] + D[i+1] = 3 (p[i+1] - p[i-1]), and the two end rows have
    // 2 on the diagonal. Gamma runs 1/2, 2/7, 7/26 and stays at or below 1/2, so no denominator
    // comes near zero.
    for (unsigned i = 1; i + 1 < n; ++i)
        gamma[i] = 1.0f / (4.0f - gamma[i - 1]);
    gamma[n - 1] = 1.0f / (2.0f - gamma[n - 2]);
    delta[0] = (p[1] - p[0]) * 3.0f * gamma[0];
    for (unsigned i = 1; i + 1 < n; ++i)
        delta[i] = ((p[i + 1] - p[i - 1]) * 3.0f - delta[i - 1]) * gamma[i];
    delta[n - 1] = ((p[n - 1] - p[n - 2]) * 3.0f - delta[n - 2]) * gamma[n - 1];
    tangent[n - 1] = delta[n - 1];
    // Counts from n - 2 down to 0; testing before the decrement keeps the unsigned index from
    // wrapping. For two points L apart the sweep gives delta 1.5 L and L, hence both tangents
    // equal L: a straight line at constant speed.
    for (unsigned i = n - 1; i-- > 0;)
        tangent[i] = delta[i] - tangent[i + 1] * gamma[i];

    void* block = Pvx_allocalign("source/ai_core/AI_side/AISplinePath.cpp:379",
                                 static_cast<int>(n * sizeof(CAISplinePathSegment)), 64, PVX_FLAG_CLASSALIGN);
    if (!block) return false;
    auto* segments = static_cast<CAISplinePathSegment*>(block);
    // The block is raw memory, so each segment has to be constructed before `Set` and the links
    // write to it.
    for (unsigned i = 0; i < n; ++i)
        new (&segments[i]) CAISplinePathSegment();
    const CVector3 zero(0.0f, 0.0f, 0.0f);
    for (unsigned i = 0; i + 1 < n; ++i) {
        // The local b, c and d are the linear, quadratic and cubic coefficients, while `Set` takes
        // the cubic one first; hence the order d, c, b, p[i] in the call. Together they make the
        // piece start at p[i] with tangent[i] and end at p[i + 1] with tangent[i + 1].
        const CVector3& b = tangent[i];
        const CVector3 c = (p[i + 1] - p[i]) * 3.0f - tangent[i] * 2.0f - tangent[i + 1];
        const CVector3 d = (p[i] - p[i + 1]) * 2.0f + tangent[i] + tangent[i + 1];
        // The integral of the squared speed over the segment.
        const float length = b.LengthSquared() + 2.0f * b.Dot(c) + 2.0f * b.Dot(d) +
                             (4.0f / 3.0f) * c.LengthSquared() + 3.0f * c.Dot(d) + 1.8f * d.LengthSquared();
        // The square root of the integral is the root-mean-square speed, so 0.25 divided by it is
        // a parameter change of about 0.25 units: for two points 10 apart the integral is 100 and
        // the step 0.025. The threshold keeps the step at 0.25 or less and keeps coincident points
        // from dividing by zero.
        if (length >= 1.0f)
            segments[i].Set(0.25f / std::sqrt(length), d, c, b, p[i]);
        else
            segments[i].Set(ai_spline_path::kStraightStep, zero, zero, p[i + 1] - p[i], p[i]);
        // The links point into this same array. They survive a move of the path, which hands over
        // the whole block, but a copy made by `GetSegment` still links into the path and must not
        // be followed after `Destroy`.
        segments[i].m_pNext = &segments[i + 1];
    }
    // Starts at the last point, which is why `GetLastPoint` evaluates it at 0.
    segments[n - 1].Set(ai_spline_path::kStraightStep, zero, zero, tangent[n - 1], p[n - 1]);
    segments[n - 1].m_pNext = nullptr;
    m_pSegments = segments;
    m_lastIndex = static_cast<s32>(n - 1);
    return true;
}

void CAISplinePath::GetLastPoint(CVector3* out) const {
    if (m_pSegments && out) m_pSegments[m_lastIndex].Expand(0.0f, *out);
}

bool CAISplinePath::GetSegment(int index, CAISplinePathSegment& out) const {
    if (index < 0 || index >= GetNumSegments()) return false;
    out = m_pSegments[index];
    return true;
}

namespace ai_spline_path {

// The segment holding path parameter t and the parameter within it; null without segments.
const CAISplinePathSegment* Locate(const CAISplinePath& path, float t, float& u) {
    const int n = path.GetNumSegments();
    // A NaN would pass through the clamp below, as both of its comparisons are false, and then be
    // converted to an int, which is undefined.
    if (n == 0 || std::isnan(t)) return nullptr;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // With 4 segments t = 0.6 gives x = 2.4: segment 2 at 0.4. The run-on segment counts too, so
    // on a path of 4 points t = 0.75 is the last point and anything above lies beyond it.
    const float x = t * static_cast<float>(n);
    const int i = static_cast<int>(std::floor(x));
    // t = 1 (or a product that rounds up to n) is the end of the last segment, not one past it.
    if (i >= n) {
        u = 1.0f;
        return &path.GetSegments()[n - 1];
    }
    u = x - static_cast<float>(i);
    return &path.GetSegments()[i];
}

} // namespace ai_spline_path

bool CAISplinePath::Evaluate(float t, CVector3& out) const {
    float u = 0.0f;
    const CAISplinePathSegment* segment = ai_spline_path::Locate(*this, t, u);
    if (!segment) return false;
    segment->Expand(u, out);
    return true;
}

bool CAISplinePath::EvaluateTangent(float t, CVector3& out) const {
    float u = 0.0f;
    const CAISplinePathSegment* segment = ai_spline_path::Locate(*this, t, u);
    if (!segment) return false;
    // The derivative is by the segment's own parameter, not by t; one by t would be longer by the
    // number of segments.
    segment->ExpandDerivative(u, out);
    return true;
}

// --- the manager ---------------------------------------------------------------------------------

CAISplinePathManager::CAISplinePathManager(unsigned polyPathCount) : m_count(2 * polyPathCount) {
    if (m_count == 0) return;
    void* block = Pvx_alloc("source/ai_core/AI_side/AISplinePath.cpp:1187",
                            static_cast<int>(m_count * sizeof(CAISplinePath)), PVX_FLAG_CLASSALIGN);
    if (!block) {
        // A zero count makes the manager behave as an empty one: `GetPath` and `FindPath` answer
        // null and `GenerateSplinePath` refuses each index.
        m_count = 0;
        return;
    }
    m_pPaths = static_cast<CAISplinePath*>(block);
    for (unsigned i = 0; i < m_count; ++i)
        new (&m_pPaths[i]) CAISplinePath();
}

CAISplinePathManager::~CAISplinePathManager() {
    FreeGenerateBuffers();
    // The paths were made by placement new, so their destructors are called by hand. This has to
    // come before the block is freed, because each one releases its own segments.
    for (unsigned i = 0; i < m_count; ++i)
        m_pPaths[i].~CAISplinePath();
    if (m_pPaths) Pvx_free(m_pPaths);
}

void CAISplinePathManager::AllocateGenerateBuffers() {
    if (HasGenerateBuffers()) return;
    constexpr int kVectors = static_cast<int>(kMaxPoints * sizeof(CVector3));
    constexpr int kFloats = static_cast<int>(kMaxPoints * sizeof(float));
    m_pPoints = static_cast<CVector3*>(Pvx_alloc("spline path points", kVectors, PVX_FLAG_CLASSALIGN));
    m_pGamma = static_cast<float*>(Pvx_alloc("spline path gamma", kFloats, PVX_FLAG_CLASSALIGN));
    m_pDelta = static_cast<CVector3*>(Pvx_alloc("spline path delta", kVectors, PVX_FLAG_CLASSALIGN));
    m_pTangents = static_cast<CVector3*>(Pvx_alloc("spline path tangents", kVectors, PVX_FLAG_CLASSALIGN));
    // All four or none: `HasGenerateBuffers` looks at the points buffer alone, so a partial set
    // must not remain.
    if (!m_pPoints || !m_pGamma || !m_pDelta || !m_pTangents) FreeGenerateBuffers();
}

void CAISplinePathManager::FreeGenerateBuffers() {
    // Single pointers can be null when called after a partly failed allocation. They are nulled
    // afterwards, so the destructor may call this again after an explicit release.
    for (void* p : {static_cast<void*>(m_pPoints), static_cast<void*>(m_pGamma), static_cast<void*>(m_pDelta),
                    static_cast<void*>(m_pTangents)})
        if (p) Pvx_free(p);
    m_pPoints = nullptr;
    m_pGamma = nullptr;
    m_pDelta = nullptr;
    m_pTangents = nullptr;
}

bool CAISplinePathManager::GenerateSplinePath(unsigned index, unsigned id, unsigned count, const PropVec3* points) {
    // The first half of the array holds the forward paths, the second the reversed ones. With 3
    // poly paths, index 1 fills slots 1 and 4.
    const unsigned k = m_count / 2;
    if (index >= k) return false;
    CAISplinePath& forward = m_pPaths[index];
    CAISplinePath& reversed = m_pPaths[index + k];
    forward.Destroy();
    reversed.Destroy();
    // The ids are set even if generation then fails. Such a slot stays without segments, and
    // `FindPath` passes over it.
    forward.m_id = id;
    reversed.m_id = id + kReversedId;
    if (count < 2 || count > kMaxPoints) {
        DebugMsg("AI: poly path %u has %u points (2 to %u are usable): no spline path\n", id, count, kMaxPoints);
        return false;
    }
    // The reversed path is not tried when the forward one fails. When only the reversed one fails
    // the answer is false too, though the forward path is there and can be found.
    return forward.GenerateTestSplinePath(*this, count, points, false) &&
           reversed.GenerateTestSplinePath(*this, count, points, true);
}

CAISplinePath* CAISplinePathManager::FindPath(u32 id) const {
    // Unfilled slots have id 0, so without the segment test a search for id 0 could return an
    // empty path.
    for (unsigned i = 0; i < m_count; ++i)
        if (m_pPaths[i].m_id == id && m_pPaths[i].GetNumSegments() > 0) return &m_pPaths[i];
    return nullptr;
}

// --- traversal -----------------------------------------------------------------------------------

void CAISplinePathTraversal::Clear() {
    m_state = STATE_NONE;
    m_t = 0.0f;
    m_bestDistance = FLT_MAX;
    m_segmentIndex = 0;
    m_pPath = nullptr;
    m_pSegment = nullptr;
}

void CAISplinePathTraversal::PrepareForTraversalForward(CAISplinePath* path, bool useAStar,
                                                        CAIAreaPathFinding* finder) {
    // `RestartForwardTraversal` passes the traversal's own path; that works because the pointer
    // arrives by value, before this nulls the member.
    Clear();
    if (!path || path->GetNumSegments() == 0) return;
    m_pPath = path;
    m_pSegment = path->m_pSegments;
    // The start point must be known before the next line, which hands it to the A* setup.
    m_pSegment->Expand(0.0f, m_nextPoint);
    m_state = useAStar && finder && finder->SetupAStarPathWalkForPatrol(m_nextPoint) ? STATE_TO_START_ASTAR
                                                                                      : STATE_TO_START;
    m_bestDistance = FLT_MAX;
}

void CAISplinePathTraversal::ContinueTraversalForwardAStar(CAIPhysics* physics, CAIAreaPathFinding* finder) {
    // Within reach, states 4 and 6 are kept as they are. Without physics the distance is unknown,
    // and the approach is set up anew.
    if (physics && physics->GetPosition().DistanceXY(m_nextPoint) <= ai_spline_path::kAStarArrival) {
        if (m_state == STATE_TO_START_ASTAR) m_state = STATE_FOLLOWING_ASTAR;
        return;
    }
    // Also turns a following or ending walk back into an approach, this time to the current next
    // point. Segment and parameter are kept, so once that point is crossed the walk resumes where
    // it was and not at the path's start.
    m_state = finder && finder->SetupAStarPathWalkForPatrol(m_nextPoint) ? STATE_TO_START_ASTAR : STATE_TO_START;
    m_bestDistance = FLT_MAX;
}

void CAISplinePathTraversal::GetFinalPointForward(CVector3* out) const {
    if (m_pPath) m_pPath->GetLastPoint(out);
}

void CAISplinePathTraversal::GetCurrentDerivative(CVector3* out) const {
    if (m_pSegment && out) m_pSegment->ExpandDerivative(1.0f, *out);
}

float CAISplinePathTraversal::GetCurrentParameterValue(float t0, const CVector3& p) const {
    return m_pSegment ? m_pSegment->GetClosestParameter(t0, p) : t0;
}

void CAISplinePathTraversal::MakeModifiedNextPoint() {
    if (!m_pSegment) return;
    // Four steps, about one distance unit on a curve, so the walker steers for a point ahead of
    // itself and not for the one beside it. With a step of 0.025 and m_t = 0.5 the target is at
    // 0.6.
    const float ahead = m_t + 4.0f * m_pSegment->m_step;
    if (ahead <= 1.0f) {
        m_pSegment->Expand(ahead, m_nextPoint);
        return;
    }
    // The look-ahead has run out of the segment. From 1 the closest-parameter search cannot answer
    // below 1, so the next `GetNextPointForward` in a following state leaves this segment, even
    // though the object is still short of its end.
    m_t = 1.0f;
    CVector3 end, tangent;
    m_pSegment->Expand(1.0f, end);
    m_pSegment->ExpandDerivative(1.0f, tangent);
    tangent.Normalize();
    m_nextPoint = end + tangent * 0.25f;
}

void CAISplinePathTraversal::SetupNextSegmentForward(const CVector3& pos) {
    if (!m_pSegment) return;
    // The search starts at 0 because m_t still belongs to the segment just left. An answer above 1
    // means the object is already past this segment as well, so the loop goes on to the next one.
    float t = m_pSegment->GetClosestParameter(0.0f, pos);
    // The final segment always answers inside [0, 1]; the chain ends there in any case.
    while (!(t >= 0.0f && t <= 1.0f) && m_pSegment->m_pNext) {
        m_pSegment = m_pSegment->m_pNext;
        // Must advance together with the pointer: `GetNextPointForward` decides by the index
        // whether another curve follows.
        ++m_segmentIndex;
        t = m_pSegment->GetClosestParameter(0.0f, pos);
    }
    if (!(t >= 0.0f && t <= 1.0f)) t = t > 1.0f ? 1.0f : 0.0f;
    m_t = t;
    m_pSegment->Expand(t, m_nextPoint);
    MakeModifiedNextPoint();
}

void CAISplinePathTraversal::GetNextPointForward(const CVector3& pos, const CVector3& dir, CVector3* out,
                                                 BSObject* script, CAISplinePathModule* module,
                                                 CAIAreaPathFinding* finder) {
    using ai_spline_path::SendEvent;
    // Without a path the object is told to walk to where it already stands.
    if (!m_pPath || !m_pSegment) {
        if (out) *out = pos;
        return;
    }
    const int count = m_pPath->GetNumSegments();
    switch (m_state) {
    case STATE_END:
        // Gives a point straight ahead along `dir`. The finished event goes out on every call in
        // this state, in addition to the one sent on entering it.
        if (out) *out = pos + dir;
        SendEvent(script, AI_EVENT_SPLINE_FINISHED);
        return;
    case STATE_TO_END:
    case STATE_TO_END_ASTAR:
        GetFinalPointForward(&m_nextPoint);
        if (m_nextPoint.WasCrossedDistance(pos, &m_bestDistance)) {
            m_state = STATE_END;
            SendEvent(script, AI_EVENT_SPLINE_FINISHED);
        }
        break;
    default: {
        // The order of the tests matters: `WasCrossedDistance` changes `m_bestDistance`, so it
        // runs only while the start is being approached. Until the point is crossed nothing else
        // advances.
        if ((m_state == STATE_TO_START || m_state == STATE_TO_START_ASTAR) &&
            !m_nextPoint.WasCrossedDistance(pos, &m_bestDistance))
            break;
        const float t = m_pSegment->GetClosestParameter(m_t, pos);
        if (t >= 0.0f) m_t = t;
        if (m_t >= 1.0f) {
            // Segments 0 to count - 2 are the curves and count - 1 is the run-on. On a path of 4
            // points segments 0 and 1 lead to another curve, while the end of segment 2 starts the
            // approach to the final point.
            if (m_segmentIndex < count - 2) {
                // Sent once per call, even when `SetupNextSegmentForward` then skips several
                // segments.
                SendEvent(script, AI_EVENT_SPLINE_NEXT_SEGMENT);
                ++m_segmentIndex;
                m_pSegment = m_pSegment->m_pNext;
                SetupNextSegmentForward(pos);
            } else {
                // The index can already be count - 1 if skipping reached the run-on; it is put
                // back to the last curve.
                m_segmentIndex = count - 2;
                m_bestDistance = FLT_MAX;
                // The A* variant is carried over, since `ContinueSplinePathWalk` sets up the
                // approach again only for the A* states.
                const bool astar = m_state == STATE_TO_START_ASTAR || m_state == STATE_FOLLOWING_ASTAR;
                m_state = astar ? STATE_TO_END_ASTAR : STATE_TO_END;
                GetFinalPointForward(&m_nextPoint);
            }
            break;
        }
        if (m_state == STATE_TO_START || m_state == STATE_TO_START_ASTAR) {
            m_state = m_state == STATE_TO_START ? STATE_FOLLOWING : STATE_FOLLOWING_ASTAR;
            SendEvent(script, AI_EVENT_SPLINE_ON_PATH);
        }
        m_pSegment->Expand(m_t, m_nextPoint);
        MakeModifiedNextPoint();
        break;
    }
    }
    if (!out) return;
    if (m_state == STATE_TO_START_ASTAR && finder) {
        // During the A* approach the locomotion's objective is handed back as the answer, so
        // `WalkNextSplinePathPoint` writes the same value again and does not replace it with the
        // spline's start.
        finder->UpdateAStarPathWalk();
        *out = module && module->m_pLocomotion ? module->m_pLocomotion->GetCurrentObjectivePosition()
                                               : static_cast<const CVector3&>(m_nextPoint);
    } else {
        *out = m_nextPoint;
    }
}

// --- the spline walk -----------------------------------------------------------------------------

CAISplinePathModule::CAISplinePathModule(CAIPhysics* physics, CAIAreaPathFinding* pathFinding,
                                         CAILocomotion* locomotion, BSObject* script)
    : m_pPhysics(physics), m_pPathFinding(pathFinding), m_pLocomotion(locomotion), m_pScriptObject(script) {
    if (locomotion) locomotion->RegisterWalkType(this);
}

void CAISplinePathModule::StartSplinePathWalkForward(CAISplinePath* path) {
    StopSplinePathWalk();
    // Must come before the preparation, which may set up a new A* walk with this same finder;
    // stopping afterwards would cancel it.
    if (m_pPathFinding) m_pPathFinding->StopAStarPathWalk();
    m_traversal.PrepareForTraversalForward(path, true, m_pPathFinding);
    // A null or empty path leaves the walk type at none, as the stop above set it.
    if (!m_traversal.IsActive()) return;
    if (m_pLocomotion) m_pLocomotion->SetWalkType(AI_WALK_SPLINE);
    // Takes the first step at once, so the objective belongs to this path before the next frame's
    // update.
    WalkNextSplinePathPoint();
}

void CAISplinePathModule::WalkNextSplinePathPoint() {
    if (!m_pPhysics) return;
    CVector3 out;
    m_traversal.GetNextPointForward(m_pPhysics->GetPosition(), m_pPhysics->GetAxes().forward, &out, m_pScriptObject,
                                    this, m_pPathFinding);
    if (m_pLocomotion) m_pLocomotion->SetCurrentObjectivePosition(out);
}

void CAISplinePathModule::StopSplinePathWalk() {
    // The traversal keeps its path, segment and parameter, which is what lets
    // `ContinueSplinePathWalk` resume.
    if (m_pLocomotion) m_pLocomotion->SetWalkType(AI_WALK_NONE);
}

void CAISplinePathModule::ContinueSplinePathWalk() {
    // Read before the A* setup, which may change it. The range test below still holds, because
    // that call moves states 2, 4 and 6 only within 1 to 6.
    const s32 state = m_traversal.GetState();
    if (state == CAISplinePathTraversal::STATE_TO_START_ASTAR || state == CAISplinePathTraversal::STATE_FOLLOWING_ASTAR ||
        state == CAISplinePathTraversal::STATE_TO_END_ASTAR)
        m_traversal.ContinueTraversalForwardAStar(m_pPhysics, m_pPathFinding);
    if (state >= CAISplinePathTraversal::STATE_TO_START && state <= CAISplinePathTraversal::STATE_TO_END_ASTAR &&
        m_pLocomotion)
        m_pLocomotion->SetWalkType(AI_WALK_SPLINE);
}

void CAISplinePathModule::LoopSplinePathWalk() {
    StopSplinePathWalk();
    if (m_pPathFinding) m_pPathFinding->StopAStarPathWalk();
    // A finished traversal still has its path, so a walk can be looped after reaching its end; one
    // that was never started stays stopped.
    if (!m_traversal.IsActive()) return;
    m_traversal.RestartForwardTraversal(m_pPathFinding);
    if (m_pLocomotion) m_pLocomotion->SetWalkType(AI_WALK_SPLINE);
    WalkNextSplinePathPoint();
}
