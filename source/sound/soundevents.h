#pragma once
// Every sound event class in one include, and the small helpers built on them (a one-off alias at
// a fixed position; soundhelpers.h).

#include "source/sound/npcvocalman.h"
#include "source/sound/opcodesoundevent.h"
#include "source/sound/scriptsoundevents.h"
#include "source/sound/soundevent.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/vehiclesound.h"
#include "source/sound/weaponsoundevents.h"


// Plays a sound alias once at a fixed position: the schedule's handle, 0 when nothing plays.
int PlaySoundAliasAt(u32 alias, const CVector3& position);
