// Status variables: stored, computed for the attacker and target pair, matched.
#include "source/ai_core/aistatus.h"

#include "source/ai_core/aiobject.h"

// Answers what a status variable of an object reads and whether it meets a condition. The matching
// forms all end in GetVarValue, so a condition on a pair variable is worked out at match time from
// the two static pointers, while the others come from m_vars. Those pointers are shared by every
// CAIStatus, so they must hold the intended pair before such a variable is read or matched.
CAIObject* CAIStatus::s_paioAttacker = nullptr;
CAITarget* CAIStatus::s_pTarget = nullptr;

int CAIStatus::GetVarValue(aistatus_var var) const {
    if (var < 0 || var >= AISTATUS_COUNT) return 0;
    CAIObject* attacker = s_paioAttacker;
    CAITarget* target = s_pTarget;
    switch (var) {
    case AISTATUS_DISTANCE:
        return attacker && target ? attacker->ComputeStatusDistance(target) : 0;
    case AISTATUS_THREAT:
        return attacker && target ? attacker->ComputeStatusThreatValue(target) : 0;
    case AISTATUS_SEEN:
        return attacker && target ? attacker->ComputeStatusLOSValue(target) : 0;
    case AISTATUS_EXP_DISTANCE:
        return attacker && target ? attacker->ComputeStatusExponentialDistance(target) : 0;
    case AISTATUS_IS_ENEMY:
        return attacker && target ? attacker->ComputeStatusIsEnemy(target) : 0;
    default:
        return m_vars[var];
    }
}

void CAIStatus::SetVarValue(aistatus_var var, int value) {
    if (var < 0 || var >= AISTATUS_COUNT) return;
    // A write to a pair variable such as 5 is stored too, but GetVarValue computes those and does
    // not read the stored value back.
    m_vars[var] = value;
    // Only the exact value 15 does this: 14 leaves health as it was, and a later 0 does not bring
    // health back.
    if (var == AISTATUS_DEAD && value == AISTATUS_DEAD_VALUE) m_vars[AISTATUS_HEALTH] = 0;
}

bool CAIStatus::MatchStatus(aistatus_var var, int value, aistatus_comparison comparison) const {
    const int v = GetVarValue(var);
    switch (comparison) {
    case AISTATUS_EQUAL:
        return v == value;
    case AISTATUS_NOT_EQUAL:
        return v != value;
    case AISTATUS_LESS:
        return v < value;
    case AISTATUS_GREATER:
        return v > value;
    default:
        return false;
    }
}

bool CAIStatus::MatchStatus(const aistatus_match* match) const {
    return match && MatchStatus(match->variable, match->value, match->comparison);
}

bool CAIStatus::MatchStatusList(const aistatus_match* list, int count) const {
    if (count > 0 && !list) return false;
    for (int i = 0; i < count; ++i)
        if (!MatchStatus(&list[i])) return false;
    return true;
}
