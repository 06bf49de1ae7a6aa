#pragma once
// What a bot knows of one enemy (placeholder of the bots' perception, `shooter` only): one record per
// combatant of the bot manager. Only the field the navigation searches read is here; the bots'
// perception fills the record and adds the rest. Main thread.

#include "lib/system/vmath.h"

struct SBotEnemyRecord {
    CVector3 m_vLastKnownPosition; // at the last sighting, hit or bump
};
