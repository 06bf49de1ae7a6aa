// The screen fader (placeholder: the fade state, no drawing) and the frame blur's state.
#include "source/gfx/fader.h"
#include "source/gfx/motionblur.h"

const CColor CFader::BLACK(0, 0, 0, 255);
CColor CFader::s_colour(0, 0, 0, 255);
float CFader::s_from = 0.0f;
float CFader::s_to = 0.0f;
float CFader::s_duration = 0.0f;
float CFader::s_elapsed = 0.0f;

void CFader::Init() {
    s_from = s_to = 0.0f;
    s_duration = s_elapsed = 0.0f;
}

void CFader::FadeOut(CColor colour, float ticks) {
    s_colour = colour;
    s_from = 0.0f;
    s_to = 1.0f;
    s_duration = ticks > 0.0f ? ticks : 0.0f;
    s_elapsed = 0.0f;
}

void CFader::FadeIn(CColor colour, float ticks) {
    s_colour = colour;
    s_from = 1.0f;
    s_to = 0.0f;
    s_duration = ticks > 0.0f ? ticks : 0.0f;
    s_elapsed = 0.0f;
}

bool CFader::IsFading() {
    return s_elapsed < s_duration;
}

void CFader::Update(float ticks) {
    if (ticks > 0.0f && s_elapsed < s_duration)
        s_elapsed = (s_elapsed + ticks < s_duration) ? s_elapsed + ticks : s_duration;
}

float CFader::Opacity() {
    if (!(s_duration > 0.0f)) return s_to;
    return s_from + (s_to - s_from) * (s_elapsed / s_duration);
}

// --- the frame blur (motionblur.h) -----------------------------------------------------------------

bool MotionBlur::s_bPaused = false;
int MotionBlur::s_stops = 0;
