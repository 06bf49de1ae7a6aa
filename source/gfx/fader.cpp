// The screen faders: the fade timelines and their quads.
#include "source/gfx/fader.h"

#include "lib/prism/device.h"
#include "source/display/drawcontext.h"
#include "source/display/viewport.h"
#include "source/game_logic/gamesettings.h"
#include "source/screen.h"
#include "source/system/program.h"

// Turns fade requests into per-quad timelines and steps them as they are drawn. FadeOut, FadeIn
// and Flash differ only in the up time, down time and blend mode they pass to Start, which
// overwrites the chosen blocks of g_FaderData. Update and Draw later pass a block to
// AdvanceAndDraw, which both advances and draws it, so a quad that nobody draws stands still.
// Blocks are reached through Quad, which answers null until Init has made g_pFader, so earlier
// requests are dropped.
const CColor CFader::BLACK(0, 0, 0, 255);
const CColor CFader::WHITE(255, 255, 255, 255);
const CColor CFader::GREY(128, 128, 128, 255);
const CColor CFader::CLEAR(0, 0, 0, 0);

CFader* g_pFader = nullptr;
CFader::FadeBlock* g_FaderData[CFader::NUM_QUADS] = {};

namespace {

// A doubled channel as a byte: clamped to 255, truncated; anything not above 0 is 0.
u32 FaderChannel(float doubled) {
    // The negated test also catches NaN, which "doubled <= 0" would let through to the cast.
    if (!(doubled > 0.0f)) return 0;
    return doubled >= 255.0f ? 255u : static_cast<u32>(doubled);
}

// Advances the quad's timeline by `time` and draws it over the rectangle, if anything shows.
void AdvanceAndDraw(CFader::FadeBlock& b, float time, float left, float top, float right, float bottom) {
    const float t = b.m_time, up = b.m_upTime, down = b.m_downTime;
    float k[4];
    // An up time of 0 never enters this branch, so the division is safe from zero. With alpha 255,
    // up 2 and t 0.5, k is 63.75, drawn doubled as 127.
    if (t < up) {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i] * (t / up);
        b.m_time += time;
    } else if (down == CFader::kHold) {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i];
    } else if (t >= up + down) {
        // A down time of 0 also ends here, before the division by it below.
        return; // finished: nothing to draw
    } else {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i] - b.m_colour[i] * ((t - up) / down);
        b.m_time += time;
    }
    // Alpha alone decides whether anything shows, for added flashes too; the time has already
    // moved on by now.
    if (!(k[3] * 2.0f > 0.0f)) return;
    if (!PrismInternal::gpCurrentRenderContext) return;

    const Prism::Colour colour = (FaderChannel(k[0] * 2.0f) << 24) | (FaderChannel(k[1] * 2.0f) << 16) |
                                 (FaderChannel(k[2] * 2.0f) << 8) | FaderChannel(k[3] * 2.0f);
    Prism::DrawGouraud& draw = b.m_draw;
    draw.Begin(Prism::PT_TRIANGLESTRIP);
    // The corners zigzag, top pair then bottom pair, so that the strip's two triangles fill the
    // rectangle; going round the edge instead would leave part of it bare.
    draw.AddVertex(COORD3{left, top, 1.0f}, colour);
    draw.AddVertex(COORD3{right, top, 1.0f}, colour);
    draw.AddVertex(COORD3{left, bottom, 1.0f}, colour);
    draw.AddVertex(COORD3{right, bottom, 1.0f}, colour);
    draw.End();
    draw.InternalFlush();
}

} // namespace

CFader::CFader() {
    for (FadeBlock*& quad : g_FaderData) {
        // Blocks that already exist are kept, so another CFader shares the same four quads.
        if (!quad) quad = new FadeBlock;
        if (!quad) continue;
        Prism::GeoPrimState& state = quad->m_draw.GetState();
        state.SetTransparencyMethod(Prism::TM_ALPHA);
        state.SetAlphaBlendMode(Prism::ABM_BLEND);
        // With depth always passing and not written, the quad covers whatever the frame holds and
        // leaves the depth buffer as it was.
        state.SetDepthTestMethod(Prism::DTM_ALWAYS);
        state.SetAlphaTestMethod(Prism::ATM_ALWAYS);
        state.SetCullEnable(false);
        state.SetZWritesEnable(false);
        quad->m_draw.Init();
    }
    m_pBlock = g_FaderData[0];
}

void CFader::Init() {
    if (!g_pFader) g_pFader = new CFader;
}

CFader::FadeBlock* CFader::Quad(int i) {
    if (!g_pFader || i < 0 || i >= NUM_QUADS) return nullptr;
    return g_FaderData[i];
}

void CFader::Start(Prism::AlphaBlendMode blend, CColor colour, float up, float down, bool all, int player,
                   bool everyQuad) {
    int first = player, last = player;
    if (everyQuad) {
        first = 0;
        last = NUM_QUADS - 1;
    } else if (all) {
        first = 0;
        // The player count is clamped to 1-4 before it becomes an index: 0 players still fade quad
        // 0, and 7 stop at quad 3.
        last = (g_NumPlayers < 1 ? 1 : g_NumPlayers > NUM_QUADS ? NUM_QUADS : g_NumPlayers) - 1;
    }
    for (int i = first; i <= last; ++i) {
        FadeBlock* b = Quad(i); // null for a player outside 0-3: nothing to fade
        if (!b) continue;
        // Set on each request because a flash leaves its quad in additive mode, and a later
        // fade-out would brighten the frame instead of covering it.
        b->m_draw.GetState().SetAlphaBlendMode(blend);
        b->m_colour[0] = colour.r;
        b->m_colour[1] = colour.g;
        b->m_colour[2] = colour.b;
        b->m_colour[3] = colour.a;
        b->m_time = 0.0f;
        b->m_upTime = up;
        b->m_downTime = down;
    }
}

void CFader::FadeOut(CColor colour, float time) {
    Start(Prism::ABM_BLEND, colour, time, kHold, true, 0, true);
}

void CFader::FadeOut(CColor colour, float time, bool all, int player) {
    Start(Prism::ABM_BLEND, colour, time, kHold, all, player, false);
}

void CFader::FadeIn(CColor colour, float time) {
    Start(Prism::ABM_BLEND, colour, 0.0f, time, true, 0, true);
}

void CFader::FadeIn(CColor colour, float time, bool all, int player) {
    Start(Prism::ABM_BLEND, colour, 0.0f, time, all, player, false);
}

void CFader::Flash(CColor colour, float rise, float fall) {
    Start(Prism::ABM_ADD, colour, rise, fall, true, 0, true);
}

void CFader::Flash(CColor colour, float rise, float fall, bool all, int player) {
    Start(Prism::ABM_ADD, colour, rise, fall, all, player, false);
}

bool CFader::IsFading() {
    const FadeBlock* b = Quad(0);
    if (!b) return false;
    // The hold case is excluded below because the time would stay under up + kHold for ever, and a
    // covered screen would count as fading without end.
    if (b->m_time < b->m_upTime) return true;
    return b->m_downTime != kHold && b->m_time < b->m_upTime + b->m_downTime;
}

void CFader::Update(float time) {
    // The co-op program's two-player games fade each view in its own draw.
    if (IsCoopProgram() && (g_bCoopMultiplayer || g_bInMultiplayerMode)) return;
    FadeBlock* b = Quad(0);
    if (!b) return;
    AdvanceAndDraw(*b, time, 0.0f, 0.0f, static_cast<float>(CScreen::m_sWidth),
                   static_cast<float>(CScreen::m_sHeight));
}

void CFader::Draw(CDrawContext& context, int player, float time) {
    FadeBlock* b = Quad(player);
    const CViewport* viewport = context.GetViewport();
    // Without a view port the timeline does not advance either, as the return comes before the
    // step.
    if (!b || !viewport) return;
    AdvanceAndDraw(*b, time, viewport->m_left, viewport->m_top, viewport->m_right, viewport->m_bottom);
}
