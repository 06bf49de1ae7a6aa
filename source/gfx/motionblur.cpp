// The frame blur's state (placeholder, see motionblur.h).
#include "source/gfx/motionblur.h"

bool MotionBlur::s_bPaused = false;
int MotionBlur::s_stops = 0;
