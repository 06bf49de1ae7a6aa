#pragma once
// The twelve status variables of an AI object, which other AIs' searches match against (values are
// 0..15 by convention), and the match records scripts write.
//
// Stored variables (0-4, 6, 11) read what was set. Variables 5, 7, 8, 9 and 10 describe a pair: they
// are computed for the attacker `s_paioAttacker` against the target `s_pTarget`, whoever's status
// is asked, and read 0 while either is unset. A search that matches candidates sets both around each
// match and clears them after. An index outside 0..11 reads 0 and stores nothing.
//
// `SetVarValue` is what scripts reach: setting variable 11 (dead) to 15 also zeroes variable 0
// (health) but raises no death; `CAIObject::SetAIStatusVar` is the owner's form that does.
//
// `aistatus_match` is three 32-bit words, the layout scripts fill in. Main thread only.

#include "platform/types.h"

class CAIObject;
class CAITarget;

enum aistatus_var : s32 {
    AISTATUS_HEALTH = 0,      // hit points / maximum x 15 + 0.999, truncated
    AISTATUS_KIND = 1,        // 4 soldier, 5 player, 7 tank
    AISTATUS_THREAT_BASE = 2, // 4: the base of the threat value
    AISTATUS_3 = 3,           // 1
    AISTATUS_TEAM = 4,
    AISTATUS_DISTANCE = 5,     // computed: ground distance / 10, capped at 15
    AISTATUS_ATTACKERS = 6,    // AIs targeting this one, capped at 15
    AISTATUS_THREAT = 7,       // computed: the target's threat value
    AISTATUS_SEEN = 8,         // computed: 15 when the attacker sees the target
    AISTATUS_EXP_DISTANCE = 9, // computed: largest n with n x n not above the distance
    AISTATUS_IS_ENEMY = 10,    // computed: 15 for an enemy (or a target that is no AI)
    AISTATUS_DEAD = 11,        // 0 alive, 15 dead
};
constexpr int AISTATUS_COUNT = 12;
constexpr int AISTATUS_DEAD_VALUE = 15;
constexpr int AISTATUS_MAX_VALUE = 15;

enum aistatus_comparison : s32 {
    AISTATUS_EQUAL = 0,
    AISTATUS_NOT_EQUAL = 1,
    AISTATUS_LESS = 2,
    AISTATUS_GREATER = 3,
};

struct aistatus_match {
    aistatus_var variable;
    s32 value;
    aistatus_comparison comparison;
};
static_assert(sizeof(aistatus_match) == 12);

class CAIStatus {
public:
    virtual ~CAIStatus() = default;

    int GetVarValue(aistatus_var var) const;
    void SetVarValue(aistatus_var var, int value);
    // The variable compared with `value`; a comparison outside 0..3 never matches.
    bool MatchStatus(aistatus_var var, int value, aistatus_comparison comparison) const;
    bool MatchStatus(const aistatus_match* match) const;
    // Every entry matches (an empty list does); a null list with a positive count matches nothing.
    bool MatchStatusList(const aistatus_match* list, int count) const;

    static CAIObject* s_paioAttacker;
    static CAITarget* s_pTarget;

    s32 m_vars[AISTATUS_COUNT] = {};
};
