#pragma once
// Reading the level settings resource (contents type 27) where more than the level load needs it:
// the load applies the whole record (`LoadLevelSettings`, gameloop.h); scripts put the level's own
// fog back after changing it. Fields missing from the record read as the readers' fallbacks
// (levelfile.h). Main thread.

#include "platform/types.h"
#include "source/display/fog.h"

struct LevelFileContentsStruct_;

// Level settings fields read outside the level load.
enum ELevelSettingsField : int {
    LS_FOG_RED = 8, // then green and blue
    LS_FOG_START = 11,
    LS_FOG_END = 12,
};

// The colour of three fields from `firstField` (red, green, blue: the low byte of each) with `alpha`.
CColor LevelSettingsColour(const LevelFileContentsStruct_* record, int firstField, u8 alpha);

// The level's fog: colour of fields 8-10 with alpha 255, start and end of fields 11 and 12. `start`
// and `end` keep what they hold when their field is missing.
void LevelSettingsFog(const LevelFileContentsStruct_* record, CColor* colour, float* start, float* end);

// The entry of the level's landmark and time-stamp texts in the pop-up messages' table, counted from
// 226 and 238. `shooter` numbers missions 1 and 2 by level (0-9, 10-19) and gives every later mission
// 11; `shooter_coop` (`coopProgram`) numbers missions 1 and 5 by level, gives mission 2 10 + level
// and every other mission 11.
int LandmarkTextIndex(int mission, int level, bool coopProgram);
