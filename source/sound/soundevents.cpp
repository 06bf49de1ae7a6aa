// Sound events (placeholder): recorded, not played.
#include "source/sound/soundevents.h"

SSoundEventLog g_SoundEventLog;

int OpCodesSoundEvent::SendEvent() {
    g_SoundEventLog.opcodes.push_back(m_record);
    return 0;
}
