#pragma once
// Sound events built from script records (placeholder of the game's sound layer): the records'
// layouts and the events that play them. Nothing is played yet: each event sent is recorded
// (`g_SoundEventLog`, tests). Main thread.

#include "platform/types.h"

#include <vector>

// An animation or foley op-code sound: word 0 the record type (4), then the op-code index, the
// surface sound index, whether it is the player's, the azimuth and the distance.
struct AEMS_OPCODESEVENT1 {
    static constexpr s32 TYPE = 4;
    s32 type = TYPE;
    s32 opcode = 0;
    s32 surface = 0;
    s32 player = 0;
    s32 azimuth = 0;
    s32 distance = 0;
};
static_assert(sizeof(AEMS_OPCODESEVENT1) == 24);

class OpCodesSoundEvent {
public:
    explicit OpCodesSoundEvent(const AEMS_OPCODESEVENT1* record) : m_record(record ? *record : AEMS_OPCODESEVENT1()) {}
    // Plays the op code on the surface (placeholder: recorded); answers the sound handle (none: 0).
    int SendEvent();

private:
    AEMS_OPCODESEVENT1 m_record;
};

struct SSoundEventLog {
    std::vector<AEMS_OPCODESEVENT1> opcodes;
    void Clear() { opcodes.clear(); }
};
extern SSoundEventLog g_SoundEventLog;
