#pragma once
// Every sound event class in one include, and the small helpers built on them: a one-off alias at
// a fixed position, and the azimuth of a position. Vehicle movement events are still recorded
// only (placeholder): nothing is played for them.

#include "source/sound/npcvocalman.h"
#include "source/sound/opcodesoundevent.h"
#include "source/sound/scriptsoundevents.h"
#include "source/sound/soundevent.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/weaponsoundevents.h"

#include <vector>

// Plays a sound alias once at a fixed position: the schedule's handle, 0 when nothing plays.
int PlaySoundAliasAt(u32 alias, const CVector3& position);

// --- vehicle movement (placeholder) -------------------------------------------------------------------

enum EVehicleSoundOp : int { VEHICLE_SOUND_SEND, VEHICLE_SOUND_UPDATE, VEHICLE_SOUND_END };
struct SVehicleSoundEventRecord {
    EVehicleSoundOp op;
    s32 words[6];
    unsigned int handle; // of an update or end
    bool hasNode;        // the emitter follows a node
};
extern std::vector<SVehicleSoundEventRecord> g_VehicleSoundEvents;

// Vehicle state (word 1), type (2), engine mode (3), fly-by (4), update mask (5): recorded; the
// send answers 0 (no sound).
class VehicleMvmtSoundEvent : public Kvt3SoundEvent {
public:
    explicit VehicleMvmtSoundEvent(const AEMS_VEHICLEMOVEMENTEVENT* record);
    unsigned int SendEvent() override;
    int UpdateEvent(unsigned int handle) override;
    int EndEvent(unsigned int handle) override;

private:
    void Record(EVehicleSoundOp op, unsigned int handle) const;
    AEMS_VEHICLEMOVEMENTEVENT m_record;
};
