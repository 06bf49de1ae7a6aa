// The frame blur's state (placeholder, see motionblur.h).
#include "source/gfx/motionblur.h"

bool MotionBlur::s_bPaused = false;
int MotionBlur::s_stops = 0;
int MotionBlur::s_starts = 0;
float MotionBlur::s_amount = 0.0f;
float MotionBlur::s_rampIn = 0.0f;
float MotionBlur::s_rampOut = 0.0f;
float MotionBlur::s_duration = 0.0f;
