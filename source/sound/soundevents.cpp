// One-shot sound events (placeholder): recorded.
#include "source/sound/soundevents.h"

namespace sound_events_detail {
std::vector<SSoundEventCall>& Calls() {
    static std::vector<SSoundEventCall> calls;
    return calls;
}
} // namespace sound_events_detail

void SoundAliasEvent::SendEvent() {
    sound_events_detail::Calls().push_back({SSoundEventCall::ALIAS, m_alias, m_position, 0, 0.0f, 0});
}

void ProjImpactSoundEvent::SendEvent() {
    sound_events_detail::Calls().push_back(
        {SSoundEventCall::PROJ_IMPACT, 0, CVector3(), m_impactKind, m_azimuth, m_soundField});
}

const std::vector<SSoundEventCall>& SoundEventCalls() {
    return sound_events_detail::Calls();
}

void ClearSoundEventCalls() {
    sound_events_detail::Calls().clear();
}
