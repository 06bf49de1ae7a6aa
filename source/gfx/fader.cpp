// The screen fader: the fade timeline and its full-screen quad.
#include "source/gfx/fader.h"

#include "lib/prism/device.h"
#include "source/screen.h"

const CColor CFader::BLACK(0, 0, 0, 255);
const CColor CFader::WHITE(255, 255, 255, 255);
const CColor CFader::GREY(128, 128, 128, 255);

CFader* g_pFader = nullptr;

namespace {

// A doubled channel as a byte: clamped to 255, truncated; anything not above 0 is 0.
u32 FaderChannel(float doubled) {
    if (!(doubled > 0.0f)) return 0;
    return doubled >= 255.0f ? 255u : static_cast<u32>(doubled);
}

} // namespace

CFader::CFader() {
    m_pBlock = new FadeBlock;
    if (!m_pBlock) return;
    Prism::GeoPrimState& state = m_pBlock->m_draw.GetState();
    state.SetTransparencyMethod(Prism::TM_ALPHA);
    state.SetAlphaBlendMode(Prism::ABM_BLEND);
    state.SetDepthTestMethod(Prism::DTM_ALWAYS);
    state.SetAlphaTestMethod(Prism::ATM_ALWAYS);
    state.SetCullEnable(false);
    state.SetZWritesEnable(false);
    m_pBlock->m_draw.Init();
}

void CFader::Init() {
    if (!g_pFader) g_pFader = new CFader;
}

void CFader::Start(Prism::AlphaBlendMode blend, CColor colour, float up, float down) {
    if (!g_pFader || !g_pFader->m_pBlock) return;
    FadeBlock& b = *g_pFader->m_pBlock;
    b.m_draw.GetState().SetAlphaBlendMode(blend);
    b.m_colour[0] = colour.r;
    b.m_colour[1] = colour.g;
    b.m_colour[2] = colour.b;
    b.m_colour[3] = colour.a;
    b.m_time = 0.0f;
    b.m_upTime = up;
    b.m_downTime = down;
}

void CFader::FadeOut(CColor colour, float time) {
    Start(Prism::ABM_BLEND, colour, time, kHold);
}

void CFader::FadeIn(CColor colour, float time) {
    Start(Prism::ABM_BLEND, colour, 0.0f, time);
}

void CFader::Flash(CColor colour, float rise, float fall) {
    Start(Prism::ABM_ADD, colour, rise, fall);
}

bool CFader::IsFading() {
    if (!g_pFader || !g_pFader->m_pBlock) return false;
    const FadeBlock& b = *g_pFader->m_pBlock;
    if (b.m_time < b.m_upTime) return true;
    return b.m_downTime != kHold && b.m_time < b.m_upTime + b.m_downTime;
}

void CFader::Update(float time) {
    if (!g_pFader || !g_pFader->m_pBlock) return;
    FadeBlock& b = *g_pFader->m_pBlock;
    const float t = b.m_time, up = b.m_upTime, down = b.m_downTime;
    float k[4];
    if (t < up) {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i] * (t / up);
        b.m_time += time;
    } else if (down == kHold) {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i];
    } else if (t >= up + down) {
        return; // finished: nothing to draw
    } else {
        for (int i = 0; i < 4; ++i) k[i] = b.m_colour[i] - b.m_colour[i] * ((t - up) / down);
        b.m_time += time;
    }
    if (!(k[3] * 2.0f > 0.0f)) return;
    if (!PrismInternal::gpCurrentRenderContext) return;

    const Prism::Colour colour = (FaderChannel(k[0] * 2.0f) << 24) | (FaderChannel(k[1] * 2.0f) << 16) |
                                 (FaderChannel(k[2] * 2.0f) << 8) | FaderChannel(k[3] * 2.0f);
    const float w = static_cast<float>(CScreen::m_sWidth), h = static_cast<float>(CScreen::m_sHeight);
    Prism::DrawGouraud& draw = b.m_draw;
    draw.Begin(Prism::PT_TRIANGLESTRIP);
    draw.AddVertex(COORD3{0.0f, 0.0f, 1.0f}, colour);
    draw.AddVertex(COORD3{w, 0.0f, 1.0f}, colour);
    draw.AddVertex(COORD3{0.0f, h, 1.0f}, colour);
    draw.AddVertex(COORD3{w, h, 1.0f}, colour);
    draw.End();
    draw.InternalFlush();
}
