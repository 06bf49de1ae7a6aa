#pragma once
// The screen fader (placeholder of the effects subsystem): fades to and from a colour over a
// number of ticks and holds a finished fade-out. The fade state is kept exactly (tests and the
// end-of-match sequence read it); nothing is drawn yet. Main thread.

#include "source/display/fog.h"

class CFader {
public:
    static const CColor BLACK;

    // Once per run.
    static void Init();
    // From clear to `colour` over `ticks`, then holds the colour (0 ticks: at once).
    static void FadeOut(CColor colour, float ticks);
    // From `colour` to clear over `ticks`.
    static void FadeIn(CColor colour, float ticks);
    // True while a fade is in progress (false while a finished fade-out holds).
    static bool IsFading();
    // Advances the fade by `ticks` (and would draw the full-screen quad).
    static void Update(float ticks);
    // The fade's opacity now: 0 clear, 1 the full colour.
    static float Opacity();

private:
    static CColor s_colour;
    static float s_from, s_to;
    static float s_duration, s_elapsed;
};
