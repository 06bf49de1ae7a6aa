// The tactical-position search and its score.
#include "source/ai_core/aitactics.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"

#include <cmath>

namespace ai_tactics {

// Scores places around a soldier and picks the one worth moving to. FindTacticalPoint scores the
// owner's own position first and then each offset through GetTacticalPositionScore, which turns
// down unusable places before it adds the aggression, ally and angle parts. The owner's script
// game object supplies the attack range and the aggression, read again for each point that gets
// that far, and the targeting module supplies the target. No result is kept between calls.
constexpr float kTooNearSquared = 4.0f;
constexpr float kAllyStart = 200.0f;
constexpr float kAllyReach = 10.0f;
constexpr float kAllyWeight = 20.0f;
// The inverse of the 9 units between distance 1 and kAllyReach, so the penalty falls from its full
// weight at 1 to nothing at 10. A change of the reach has to change this as well.
constexpr float kAllyFalloff = 0.1111111f;
constexpr float kAngleWeight = 50.0f;
constexpr float kAggressionWeight = 10.0f;
constexpr int kAggressive = 2;
constexpr int kIndifferent = 1;

BSGO_Basic* GameObject(const CAIObject* owner) {
    BSObject* script = owner ? owner->GetScriptObject() : nullptr;
    return script ? script->m_pGameObject.Get() : nullptr;
}

} // namespace ai_tactics

bool CAITactics::TargetPosition(CVector3& out) const {
    return m_pTargeting && m_pTargeting->HasValidTarget() && m_pTargeting->GetTarget().GetPosition(out);
}

float CAITactics::AttackRange() const {
    // Without a game object the range is 0 and GetTacticalPositionScore turns down every point, as
    // no squared distance lies both at or below 0 and at or above 4.
    BSGO_Basic* go = ai_tactics::GameObject(m_pOwner);
    return go ? go->GetScriptFloat(BSGO_SOLDIER_WORD_ATTACK_RANGE) : 0.0f;
}

int CAITactics::Aggression() const {
    BSGO_Basic* go = ai_tactics::GameObject(m_pOwner);
    // Without a game object this gives 0, which AggressionScore handles as cautious.
    return go ? static_cast<int>(go->GetScriptWord(BSGO_SOLDIER_WORD_AGGRESSION)) : 0;
}

bool CAITactics::FindTacticalPoint(CVector3* out, float radius) {
    if (!m_pPhysics) return false;
    const CVector3 own = m_pPhysics->GetPosition();
    const float ownScore = GetTacticalPositionScore(own, radius);
    float best = ownScore;
    CVector3 bestPoint = own;
    for (const auto& offset : kOffsets) {
        const CVector3 candidate(own.x + offset[0] * radius, own.y + offset[1] * radius, own.z + kRaise);
        const float score = GetTacticalPositionScore(candidate, radius);
        // The strict comparison keeps the earlier offset when two score the same, and keeps the
        // own position on a tie with it.
        if (score > best && score > 0.0f) {
            best = score;
            bestPoint = candidate;
        }
    }
    if (!(best > 0.0f && best > ownScore)) return false;
    if (out) *out = bestPoint;
    return true;
}

float CAITactics::GetTacticalPositionScore(const CVector3& p, float radius) {
    CVector3 target;
    // The aggression part divides by the radius.
    if (!(radius > 0.0f) || !m_pOwner || !TargetPosition(target)) return 0.0f;
    if (!AIPathFinding::IsPointOnNetwork(p)) return 0.0f;
    const float range = AttackRange();
    const float squared = p.DistanceSquared(target);
    if (squared > range * range || squared < ai_tactics::kTooNearSquared) return 0.0f;
    CVector3 look, eye;
    m_pOwner->GetLookDirection(look, eye);
    look.Normalize();
    const CAITarget& t = m_pTargeting->GetTarget();
    ISceneNode* targetNode = t.m_pAIObject ? t.m_pAIObject->GetSceneNode() : nullptr;
    if (!m_pOwner->IsObjectInFieldOfView(p, look, target, m_pOwner->m_listVisionDistance, m_pOwner->m_listViewAngle,
                                         false, targetNode))
        return 0.0f;
    return AggressionScore(p, radius) + AlliesScore(p, radius) + AngleFromTargetScore(p, radius);
}

float CAITactics::AggressionScore(const CVector3& p, float radius) {
    CVector3 target;
    if (!(radius > 0.0f) || !m_pPhysics || !TargetPosition(target)) return 0.0f;
    // Going from 20 to 15 units from the target with a radius of 10 gives f = (5 / 10 + 1) / 2 =
    // 0.75, which is 7.5 points for an aggressive soldier and 2.5 for a cautious one.
    const float f = ((m_pPhysics->GetPosition().Distance(target) - p.Distance(target)) / radius + 1.0f) * 0.5f;
    switch (Aggression()) {
    case ai_tactics::kAggressive: return f * ai_tactics::kAggressionWeight;
    case ai_tactics::kIndifferent: return 0.0f;
    default: return (1.0f - f) * ai_tactics::kAggressionWeight;
    }
}

float CAITactics::AlliesScore(const CVector3& p, float radius) {
    (void)radius;
    if (!m_pOwner) return 0.0f;
    float score = ai_tactics::kAllyStart;
    for (CAIObject* other = g_paioAIObjectListStart; other; other = other->m_pNext) {
        if (other == m_pOwner || other->GetTeam() != m_pOwner->GetTeam()) continue;
        const float d = p.Distance(other->GetPhysics()->GetPosition());
        if (!(d < ai_tactics::kAllyReach)) continue;
        if (d <= 1.0f) return 0.0f;
        // An ally 4 units away costs (1 - 3 / 9) x 20, about 13.3, and leaves 186.7 of the 200.
        score -= (1.0f - (d - 1.0f) * ai_tactics::kAllyFalloff) * ai_tactics::kAllyWeight;
        if (score <= 0.0f) return 0.0f;
    }
    return score;
}

float CAITactics::AngleFromTargetScore(const CVector3& p, float radius) {
    (void)radius;
    CVector3 target;
    if (!TargetPosition(target)) return 0.0f;
    CVector3 a = p - target;
    a.Normalize();
    // If the target has no forward to give, b stays zero, the dot product is 0 and every point
    // gets 50, so the angle favours no side.
    CVector3 b(0.0f, 0.0f, 0.0f);
    if (m_pTargeting->GetTarget().GetForward(b)) b.Normalize();
    return (1.0f - a.Dot(b)) * ai_tactics::kAngleWeight;
}
