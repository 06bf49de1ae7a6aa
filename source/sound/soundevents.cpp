// The helpers on the sound events.
#include "source/sound/soundevents.h"

int PlaySoundAliasAt(u32 alias, const CVector3& position) {
    PositionSoundEmitter emitter(position);
    SoundAliasEvent event;
    event.m_alias = alias;
    event.SetEmitter(&emitter);
    return int(event.SendEvent());
}
