#pragma once
// Sound events that game objects send (placeholder of the audio subsystem): a gunshot described by
// its weapon's sound type and where it was heard, and a sound alias played at a place. Nothing
// plays yet; each sent event is recorded in order (tests read and clear the record) and answers
// handle 0. Main thread.

#include "lib/system/vmath.h"

#include <vector>

class CPlayerObject;

class GunshotSoundEvent {
public:
    // Plays the gunshot; the schedule handle, or 0.
    unsigned int SendEvent();

    int m_soundType = 0;     // the weapon record's gunshot sound type
    int m_playerFlag = 0;    // 1 for the player's own shots (no position)
    int m_azimuth = 0;       // of the shooter, from player 0 (1/65536 turns)
    float m_distance = 0.0f; // of the shooter, from player 0
    int m_bulletAzimuth = 0; // of the last bullet, from player 0
    int m_bulletDistance = 0;
    int m_roundsLeft = 0;
    int m_clipSize = 0;
};

class SoundAliasEvent {
public:
    explicit SoundAliasEvent(unsigned aliasCrc = 0) : m_aliasCrc(aliasCrc) {}
    // Plays the alias at the position (when one is set); the schedule handle, or 0.
    unsigned int SendEvent();
    void SetPosition(const CVector3& position) {
        m_position = position;
        m_bHasPosition = true;
    }

    unsigned m_aliasCrc = 0; // GetStringCRC of the alias name
    CVector3 m_position;
    bool m_bHasPosition = false;
};

// The azimuth of `position` as heard by `listener` (0 without one).
int GetAzimuth(const CVector3& position, const CPlayerObject* listener);

struct SSoundEventLog {
    std::vector<GunshotSoundEvent> gunshots;
    std::vector<SoundAliasEvent> aliases;
    void Clear() {
        gunshots.clear();
        aliases.clear();
    }
};
extern SSoundEventLog g_soundEventLog;
