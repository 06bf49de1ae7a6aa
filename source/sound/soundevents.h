#pragma once
// One-shot sound events the game objects send (placeholder of the audio subsystem): a sound alias
// played at a place, and a projectile impact heard by a player. Nothing plays yet; every event sent
// is recorded in order (tests read and clear the record). Main thread.

#include "platform/types.h"
#include "lib/system/vmath.h"

#include <vector>

// Plays the sound alias whose name has the CRC `alias` at `position`.
class SoundAliasEvent {
public:
    SoundAliasEvent(u32 alias, const CVector3& position) : m_alias(alias), m_position(position) {}
    void SendEvent();

    u32 m_alias;
    CVector3 m_position;
};

// A projectile impact: its impact kind, the azimuth of the impact seen from player 0 (radians) and
// the sound field.
class ProjImpactSoundEvent {
public:
    ProjImpactSoundEvent(int impactKind, float azimuth, int soundField)
        : m_impactKind(impactKind), m_azimuth(azimuth), m_soundField(soundField) {}
    void SendEvent();

    int m_impactKind;
    float m_azimuth;
    int m_soundField;
};

struct SSoundEventCall {
    enum EKind : int { ALIAS, PROJ_IMPACT };
    EKind kind;
    u32 alias;          // ALIAS
    CVector3 position;  // ALIAS
    int impactKind;     // PROJ_IMPACT
    float azimuth;      // PROJ_IMPACT
    int soundField;     // PROJ_IMPACT
};
const std::vector<SSoundEventCall>& SoundEventCalls();
void ClearSoundEventCalls();
