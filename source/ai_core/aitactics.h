#pragma once
// The tactical-position search of a soldier: asked by its script (a built-in) to find a better spot,
// the soldier looks at eight points around itself at a radius (east first, then every 45 degrees
// anticlockwise, raised 0.8) and takes the best one that strictly beats standing still.
//
// A point scores 0 off the area network, outside the attack range of the current target or within 2
// units of it, or where the target would be out of the owner's field of view (the owner's list
// search distance and half-angle, looking along its look direction from the point). Otherwise the
// score is the sum of:
//   aggression  f = ((owner to target - point to target) / radius + 1) / 2; aggressive (2): 10 f,
//               indifferent (1): 0, cautious (any other): 10 (1 - f)
//   allies      200, less (1 - (d - 1) / 9) x 20 per other AI object of the owner's team (team 0
//               too) at 3-D distance d < 10 from the point, and 0 once any lies within 1 or the total
//               reaches 0
//   angle       (1 - a.b) x 50: a from the target to the point, b the target's forward (0 in front,
//               100 behind)
// The attack range (float) and the aggression (int) are the owner's script data words 17 and 18
// (bsgameobject.h); scripts set them. Without a current target, or with a radius of 0 or less,
// every point scores 0 and nothing is found. Main thread.

#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"

class CAIObject;
class CAITargeting;

class CAITactics : public CAIModule {
public:
    CAITactics(CAIPhysics* physics, CAITargeting* targeting, CAIObject* owner)
        : m_pPhysics(physics), m_pTargeting(targeting), m_pOwner(owner) {}

    // True with the best point in `out`; false (out untouched) when none beats the own position.
    bool FindTacticalPoint(CVector3* out, float radius);
    float GetTacticalPositionScore(const CVector3& p, float radius);
    float AggressionScore(const CVector3& p, float radius);
    float AlliesScore(const CVector3& p, float radius);
    float AngleFromTargetScore(const CVector3& p, float radius);

    static constexpr float kOffsets[8][2] = {{1.0f, 0.0f},   {0.707f, 0.707f},   {0.0f, 1.0f},  {-0.707f, 0.707f},
                                             {-1.0f, 0.0f},  {-0.707f, -0.707f}, {0.0f, -1.0f}, {0.707f, -0.707f}};
    static constexpr float kRaise = 0.8f;

    CAIPhysics* m_pPhysics;
    CAITargeting* m_pTargeting;
    CAIObject* m_pOwner;

private:
    bool TargetPosition(CVector3& out) const;
    float AttackRange() const;
    int Aggression() const;
};
