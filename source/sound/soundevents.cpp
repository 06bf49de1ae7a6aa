// Placeholder sound events: recorded, not played.
#include "source/sound/soundevents.h"

#include "source/object/playerobject.h"

#include <cmath>

SSoundEventLog g_soundEventLog;

unsigned int GunshotSoundEvent::SendEvent() {
    g_soundEventLog.gunshots.push_back(*this);
    return 0;
}

unsigned int SoundAliasEvent::SendEvent() {
    g_soundEventLog.aliases.push_back(*this);
    return 0;
}

int GetAzimuth(const CVector3& position, const CPlayerObject* listener) {
    if (!listener) return 0;
    CVector3 at;
    listener->GetPosition(at);
    CVector3 front;
    listener->GetForward(front);
    const float dx = position.x - at.x, dy = position.y - at.y;
    if (dx == 0.0f && dy == 0.0f) return 0;
    // Clockwise from the listener's front, in 1/65536 turns.
    const float angle = std::atan2(dx, dy) - std::atan2(front.x, front.y);
    const float turns = angle / 6.2831853f;
    int units = static_cast<int>(std::lround((turns - std::floor(turns)) * 65536.0f));
    return units & 0xFFFF;
}
