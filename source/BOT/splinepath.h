#pragma once
// A bot's smoothed walk along an A* path (`shooter` only). The path is a chain of crossing points
// on the edges between areas; walking straight from one to the next turns sharply at each. While the
// bot walks one leg (P1 to P2), the leg is replaced by a cubic curve through its two ends, shaped by
// the points before (P0) and after (P3), sampled into at most ten points that stay on the walkable
// network. A leg whose curve would leave the network, or whose ends coincide, gets no samples and is
// walked straight (`m_uCount` 0).
//
// Each bot owns one. Its A* walker drives it in multiplayer through the spline hooks of the search
// (astarsearch.h), which this layer installs when the program starts: `SplineSetup` when a walk is
// set up or retried, `AddSplinePoint` each time the walk moves on to the next search node; the bot's
// movement asks `GetTargetPos` for the point to steer to every frame. The search nodes and areas
// passed in are read only while the call runs. Main thread.

#include "lib/system/vmath.h"

class CAreaPathNode;
class CAreaSearchNode;

class CSplinePath {
public:
    static constexpr unsigned kMaxSamples = 10;
    static constexpr float STEP_FACTOR = 1.0f;     // samples per unit of leg length
    static constexpr float CURVE_FACTOR = 0.33f;   // control-point distance per unit of leg length
    static constexpr float MAX_CURVE_SCALE = 5.0f; // longest control-point distance
    static constexpr float PASSED_DISTANCE = 0.1f; // a sample less than this ahead along the leg is passed

    // Starts a path at `start` towards `goal` over the search nodes from `first` (null: straight to
    // the goal); answers the node after `first`. No samples until the first AddSplinePoint.
    CAreaSearchNode* SplineSetup(CVector3& start, CVector3& goal, CAreaSearchNode* first);
    // Moves the window on by one leg, to end at `node`'s crossing point, and samples that leg;
    // `area` is the area the bot is in (null: the leg is not checked against the network).
    void AddSplinePoint(CAreaSearchNode* node, CAreaPathNode* area);
    // Samples the leg P1 -> P2, clipping the curve to the network from areaA (where P1 lies) and areaB
    // (where P2 is entered from); either may be null.
    void CalcSplinePoints(CAreaPathNode* areaA, CAreaPathNode* areaB);
    // The point to steer to from pos: the next sample (passing at most one per call), P2 past the
    // last; `target` is left as it is while the leg has no samples.
    void GetTargetPos(const CVector3& pos, CVector3& target);

    CVector3 m_P0, m_P1, m_P2, m_P3;      // the point before the leg, the leg, the point after it
    CVector3 m_vSamples[kMaxSamples];    // points on the curve from P1 to P2, in walking order
    CVector3 m_vDirection;               // unit vector from P1 to P2
    CVector3 m_vGoal;                    // end of the whole path
    CVector3 m_C1, m_C2;                 // the curve's control points near P1 and P2
    unsigned m_uIndex = 0;               // next sample to steer to
    unsigned m_uCount = 0;               // samples in use; 0: walk straight
};

// Installs the spline hooks of the A* search (done when the program starts; tests call it again
// after replacing them).
void InstallSplinePathHooks();
