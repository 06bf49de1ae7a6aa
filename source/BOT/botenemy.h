#pragma once
// What a bot knows of one enemy: one record per combatant of the bot manager (record i is combatant
// i). The bot's perception fills the records each thinking frame, its hit and bump handling between
// them; the state machine and the firing read them. Main thread.

#include "lib/system/vmath.h"

class CAIObject;

struct SBotEnemyRecord {
    CAIObject* m_pAI = nullptr;      // the combatant's AI object
    CVector3 m_vLastKnownPosition;   // at the last sighting, hit or bump
    CVector3 m_vVelocity;            // the combatant's velocity at the last sighting (per tick)
    int m_bInView = 0;               // seen on the latest perception step
    float m_fLastSeenTime = -1.0f;   // bot clock; -1.0 never (such a record is never chosen)
    float m_fLastMovedTime = 0.0f;   // when the combatant (seen) or the bot (shooting at it) last moved
    float m_fSightingDistance = 0.0f;
    float m_fEnemyScore = 0.0f;      // the target choice's score, lower is better
    float m_fDamageRate = 0.0f;      // recent damage this combatant dealt the bot; drops 1 per second
};
