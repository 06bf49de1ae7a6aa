#pragma once
// What a bot knows of one enemy: one record per combatant of the bot manager. The bots' perception
// fills the records each thinking frame (until it is built, tests and the bot's own hit and bump
// handling do); the state machine reads them. Main thread.

#include "lib/system/vmath.h"

class CAIObject;

struct SBotEnemyRecord {
    CAIObject* m_pAI = nullptr;      // the combatant's AI object
    CVector3 m_vLastKnownPosition;   // at the last sighting, hit or bump
    CVector3 m_vVelocity;            // the combatant's velocity at the last sighting (per tick)
    int m_bInView = 0;               // seen on the latest perception step
    float m_fLastSeenTime = -1.0f;   // bot clock; -1.0 never
    float m_fSightingDistance = 0.0f;
    float m_fDamageRate = 0.0f;      // recent damage this combatant dealt the bot
};
