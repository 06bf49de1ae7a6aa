#pragma once
// The screen fader: one full-screen quad of a colour whose strength follows a timeline: rising over
// the up time, then holding (a fade-out) or falling over the down time, then finished. `FadeOut`
// covers the screen over its time and stays covered; `FadeIn` starts covered and clears; `Flash`
// rises and falls, added to the frame. A new fade replaces the running one at once.
//
// The colour's channels run 0-255; the strength drawn is the colour times the phase, doubled and
// clamped to 255, so an opaque colour stays fully opaque for the second half of a rise and the first
// half of a fall. A finished fade-out that holds its colour reports that it is not fading.
//
// One fader for the program (`g_pFader`), made by `Init` at start-up and never destroyed; every
// call does nothing before it. `Update` advances the timeline and draws at once: call it once per
// frame inside the frame's 2-D pass (the game loop's draw, in the orthographic draw context).
// Without a render context (tests) the timeline advances and nothing is drawn. Main thread.

#include "lib/prism/drawimmediate.h"
#include "source/display/fog.h"

class CFader {
public:
    // Down time that holds the colour for ever (the largest finite float).
    static constexpr float kHold = 3.4028235e38f;

    struct FadeBlock : public PrismInternal::PrismAllocated {
        Prism::DrawGouraud m_draw;
        float m_colour[4] = {}; // red, green, blue, alpha, 0-255
        float m_upTime = 0.0f;
        float m_downTime = 0.0f;
        float m_time = 0.0f; // since the fade started
    };

    static const CColor BLACK;
    static const CColor WHITE;
    static const CColor GREY;

    // Makes the fader the first time; later calls do nothing.
    static void Init();
    // From clear to `colour` over `time`, then held.
    static void FadeOut(CColor colour, float time);
    // From `colour` to clear over `time`.
    static void FadeIn(CColor colour, float time);
    // Added to the frame: rising over `rise`, falling over `fall`.
    static void Flash(CColor colour, float rise, float fall);
    static bool IsFading();
    // Advances the fade by `time` and draws the quad.
    static void Update(float time);

    CFader();
    CFader(const CFader&) = delete;
    CFader& operator=(const CFader&) = delete;

    FadeBlock* m_pBlock = nullptr;

private:
    static void Start(Prism::AlphaBlendMode blend, CColor colour, float up, float down);
};

extern CFader* g_pFader;
