#pragma once
// Movement sounds by op-code (footsteps, scuffs, bumps, rustles) on the surface underfoot:
// "Mvmt_<op-code>_<surface>" (zoned, then plain), else "Mvmt_<op-code>" (never zoned) when the
// surface has none or is 0. The op-code is the event's table index. Main thread.

#include "source/sound/soundevent.h"

class OpCodesSoundEvent : public Kvt3SoundEvent {
public:
    OpCodesSoundEvent() = default;
    // Op-code (word 1), surface (2), player flag (3, kept), azimuth (4), distance (5).
    explicit OpCodesSoundEvent(const AEMS_OPCODESEVENT1* record);
    unsigned int SendEvent() override;
};
