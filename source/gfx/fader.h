#pragma once
// The screen faders: four quads (`g_FaderData`), one per player view, each a colour whose strength
// follows a timeline: rising over the up time, then holding (a fade-out) or falling over the down
// time, then finished. `FadeOut` covers over its time and stays covered; `FadeIn` starts covered
// and clears; `Flash` rises and falls, added to the frame. A new fade replaces the running one at
// once.
//
// The colour's channels run 0-255; the strength drawn is the colour times the phase, doubled and
// clamped to 255, so an opaque colour stays fully opaque for the second half of a rise and the first
// half of a fall. A finished fade-out that holds its colour reports that it is not fading.
//
// A fade request names its quads: the two- and three-argument calls set all four; with `all` the
// quads of players 0 to g_NumPlayers - 1; otherwise quad `player` alone (a player outside 0-3 sets
// nothing). `Update` advances and draws quad 0 over the whole screen, once per frame inside the
// frame's 2-D pass; in the co-op program a co-op or versus game draws each view's quad with `Draw`
// over that view's rectangle instead, and `Update` does nothing. `IsFading` reports quad 0.
//
// One fader for the program (`g_pFader`), made by `Init` at start-up and never destroyed; every
// call does nothing before it. Without a render context (tests) the timeline advances and nothing
// is drawn. Main thread.

#include "lib/prism/drawimmediate.h"
#include "source/display/fog.h"

class CDrawContext;

class CFader {
public:
    // Down time that holds the colour for ever (the largest finite float).
    static constexpr float kHold = 3.4028235e38f;
    static constexpr int NUM_QUADS = 4;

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
    static const CColor CLEAR;

    // Makes the fader the first time; later calls do nothing.
    static void Init();
    // From clear to `colour` over `time`, then held.
    static void FadeOut(CColor colour, float time);
    static void FadeOut(CColor colour, float time, bool all, int player);
    // From `colour` to clear over `time`.
    static void FadeIn(CColor colour, float time);
    static void FadeIn(CColor colour, float time, bool all, int player);
    // Added to the frame: rising over `rise`, falling over `fall`.
    static void Flash(CColor colour, float rise, float fall);
    static void Flash(CColor colour, float rise, float fall, bool all, int player);
    static bool IsFading();
    // Advances quad 0 by `time` and draws it over the whole screen.
    static void Update(float time);
    // Advances quad `player` by `time` and draws it over the rectangle of the context's view port.
    static void Draw(CDrawContext& context, int player, float time);

    // Quad `i` (0-3), or null before the fader exists or for another index.
    static FadeBlock* Quad(int i);

    CFader();
    CFader(const CFader&) = delete;
    CFader& operator=(const CFader&) = delete;

    FadeBlock* m_pBlock = nullptr; // quad 0

private:
    static void Start(Prism::AlphaBlendMode blend, CColor colour, float up, float down, bool all, int player,
                      bool everyQuad);
};

extern CFader* g_pFader;
// The four quads, made with the fader.
extern CFader::FadeBlock* g_FaderData[CFader::NUM_QUADS];
