// The helpers on the sound events, and the vehicle events' record.
#include "source/sound/soundevents.h"

std::vector<SVehicleSoundEventRecord> g_VehicleSoundEvents;

int PlaySoundAliasAt(u32 alias, const CVector3& position) {
    PositionSoundEmitter emitter(position);
    SoundAliasEvent event;
    event.m_alias = alias;
    event.SetEmitter(&emitter);
    return int(event.SendEvent());
}

VehicleMvmtSoundEvent::VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record) : m_record(*record) {}

void VehicleMvmtSoundEvent::Record(EVehicleSoundOp op, unsigned int handle) const {
    SVehicleSoundEventRecord r{};
    r.op = op;
    for (int i = 0; i < 6; i++)
        r.words[i] = m_record.m_words[i];
    r.handle = handle;
    r.hasNode = m_pEmitter && m_pEmitter->GetObjRef();
    g_VehicleSoundEvents.push_back(r);
}

unsigned int VehicleMvmtSoundEvent::SendEvent() {
    Record(VEHICLE_SOUND_SEND, 0);
    return 0;
}

int VehicleMvmtSoundEvent::UpdateEvent(unsigned int handle) {
    Record(VEHICLE_SOUND_UPDATE, handle);
    return 0;
}

int VehicleMvmtSoundEvent::EndEvent(unsigned int handle) {
    Record(VEHICLE_SOUND_END, handle);
    return 0;
}
