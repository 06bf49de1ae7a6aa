// Pop-up messages: one viewport's draw (the backdrops, the lines) and the count-down of their times.
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/system/program.h"

#include <cmath>

namespace popup_draw {
namespace {

constexpr float kTicksPerSecond = 59.94f;
constexpr CColor kBackdropColour{128, 128, 128, 192};
// Justification of the prompts (centred on their x) and of the subtitles (from their x).
constexpr unsigned kCentred = 2;
constexpr unsigned kFromLeft = 0;
// Co-op: the lines move down past the co-op display's bar at the top of a viewport.
constexpr float kCoopTopBar = 27.0f;
constexpr float kCoopSubtitleRise = 20.0f;

bool CoopSideBySide() {
    const SCoreGameSettings* data = g_GameSettings.Data();
    return data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT);
}

bool FirstPlayerLetterboxed() {
    return g_pPlayers[0] && g_pPlayers[0]->m_hud.m_bLetterbox;
}

// The screen's safe-area mapping of a 2-D y (what the sprites' and fonts' snapping does).
float SafeAreaY(float y) {
    return std::floor(y * CScreen::m_2dYScale + CScreen::m_2dYDisp + 0.5f);
}

// A rectangle of `sprite` in the backdrops' colour, as a fan of its four corners.
void DrawBackdrop(CSprite& sprite, float left, float top, float right, float bottom) {
    const CColor c = UIColour(kBackdropColour);
    _spritepolyvert corners[4] = {{0.0f, 0.0f, left, top, 1.0f, c.r, c.g, c.b, c.a},
                                  {1.0f, 0.0f, right, top, 1.0f, c.r, c.g, c.b, c.a},
                                  {1.0f, 1.0f, right, bottom, 1.0f, c.r, c.g, c.b, c.a},
                                  {0.0f, 1.0f, left, bottom, 1.0f, c.r, c.g, c.b, c.a}};
    sprite.DrawPoly(corners, 4, CSprite::POLY_TRIFAN);
}

// The authored colour of a prompt line outside multiplayer, from its red value used as a code.
CColor PromptColour(const PopUpMessage& line, int slot, int newest, short series) {
    switch (line.Get_r()) {
    case 115: return CColor(115, 115, 100, 255); // hints
    case 86:
        return series < 0 || line.Get_messageID() == series ? CColor(86, 86, 86, 255) : CColor(80, 80, 80, 255);
    default: return slot == newest ? CColor(90, 90, 90, 255) : CColor(80, 80, 80, 255);
    }
}

} // namespace
} // namespace popup_draw

void PopUpMessageHandler::DrawPromptBackdrop(int lines, float left, float top, float right, bool coop,
                                             bool sideBySide) {
    if (!m_pPopupBack) return;
    const bool split = coop || g_bInMultiplayerMode;
    const float n = static_cast<float>(lines);
    float h = split ? n * m_lineHeight * 1.5f + 0.25f * m_lineHeight : n * m_lineHeight + 0.5f * m_lineHeight;
    // `shooter_coop` sizes a shared screen's backdrop by the text size instead of the font.
    if (split && IsCoopProgram())
        h = n * 22.0f + static_cast<float>(static_cast<int>(3.0f * CScreen::m_sHeightScale) - 2);
    h *= CScreen::m_sHeightScale;
    if (!coop) {
        m_pPopupBack->m_snapX = m_pPopupBack->m_snapY = 0;
        if (top == 0.0f) h = popup_draw::SafeAreaY(h);
    } else if (sideBySide || top == 0.0f) {
        h += popup_draw::kCoopTopBar;
    }
    popup_draw::DrawBackdrop(*m_pPopupBack, left, top, right, top + h);
}

void PopUpMessageHandler::DrawSubtitleBackdrop(float left, float top, float right, float height, bool coop,
                                               bool sideBySide) {
    if (!m_pPopupSubtitleBack) return;
    const float share = CScreen::m_sHeight > 0 ? height / static_cast<float>(CScreen::m_sHeight) : 1.0f;
    const float k = CScreen::m_sHeightScale * share;
    float y1 = 322.0f * k + top;
    const float y2 = 448.0f * k + top;
    if (!coop) {
        y1 = popup_draw::SafeAreaY(y1);
        m_pPopupSubtitleBack->m_snapX = m_pPopupSubtitleBack->m_snapY = 0;
    } else if (!sideBySide) {
        y1 -= popup_draw::kCoopSubtitleRise;
    }
    popup_draw::DrawBackdrop(*m_pPopupSubtitleBack, left, y1, right, y2);
}

void PopUpMessageHandler::DrawLine(int placement, int slot, int newest, int viewport, float left, float top,
                                   float width, float fontYScale, bool coop, bool sideBySide) {
    PopUpMessage& line = m_slots[placement][slot];
    if (line.Get_property() == 4) line.Scroll();
    if (line.Available() || line.Get_property() != 1 || !m_promptsEnabled) return;
    if (placement == POPUP_SUBTITLE) {
        CFont& font = *m_pSubtitleFont;
        font.SetColor(UIColour(line.Get_r(), line.Get_g(), line.Get_b(), 255));
        if (coop) font.SetScale(1.35f, 1.2f);
        font.SetJustification(popup_draw::kFromLeft);
        font.DrawText(line.Get_screenLocX(), line.Get_screenLocY(), line.GetString());
        return;
    }
    if (popup_draw::FirstPlayerLetterboxed()) return;
    CFont& font = *m_pPromptFont;
    const CColor colour = g_bInMultiplayerMode
                              ? CColor(128, 128, 128, 255)
                              : popup_draw::PromptColour(line, slot, newest, m_newestPrompt[viewport & 3]);
    font.SetColor(UIColour(colour));
    float x = line.Get_screenLocX(), y = line.Get_screenLocY();
    if (coop || g_bInMultiplayerMode) {
        x = left + width * 0.5f;
        const float margin = 3.0f * CScreen::m_sHeightScale;
        y = top + (placement == POPUP_TOP ? (y - margin) * fontYScale + margin : y * fontYScale);
        if (coop && (sideBySide || top == 0.0f)) y += popup_draw::kCoopTopBar;
    }
    font.SetJustification(popup_draw::kCentred);
    font.DrawText(x, y, line.GetString());
}

void PopUpMessageHandler::PopUpMessageHandler_Loop(float ticks) {
    if (!m_pPromptFont) return;
    const bool coop = g_bCoopMultiplayer != 0;
    const bool split = coop || g_bInMultiplayerMode;
    const bool paused = g_PauseScreen.m_bPaused != 0;
    const int viewport = split ? g_viewport.m_index : 0;

    // 1. The area: the whole screen in single player, else the viewport.
    float left = 0.0f, top = 0.0f, width = static_cast<float>(CScreen::m_sWidth);
    float height = static_cast<float>(CScreen::m_sHeight);
    if (split) {
        left = g_viewport.m_left;
        top = g_viewport.m_top;
        width = g_viewport.m_width;
        height = g_viewport.m_height;
    }
    if (!coop) m_pPromptFont->m_snapX = m_pPromptFont->m_snapY = top == 0.0f ? 1 : 0;

    // 2. Nothing over the pause menu of a shared screen; a new co-op split loses the lines.
    if (split) {
        if (paused) return;
        const int sideBySide = coop && popup_draw::CoopSideBySide() ? 1 : 0;
        if (coop && sideBySide != m_localCoopVerticalSplit) {
            Clear();
            m_localCoopVerticalSplit = sideBySide;
        }
    }
    const bool sideBySide = m_localCoopVerticalSplit != 0;
    UIBeginFlatDrawing();

    // 3. The prompts' backdrop behind this viewport's lines at the top.
    const int used = maxPopupsPerViewport < POPUP_COOP_SLOTS ? maxPopupsPerViewport : POPUP_COOP_SLOTS;
    auto belongs = [viewport](const PopUpMessage& line) {
        return !line.Available() && (line.Get_viewportID() == viewport || line.Get_viewportID() < 0);
    };
    if (m_promptsEnabled) {
        int lines = 0;
        for (int i = 0; i < used; ++i) lines += belongs(m_slots[POPUP_TOP][i]) ? 1 : 0;
        if (lines > 0) DrawPromptBackdrop(lines, left, top, left + width, coop, sideBySide);
    }

    // 4. The subtitles' backdrop while any subtitle is shown.
    bool subtitles = false;
    for (int i = 0; i < used; ++i) subtitles |= !m_slots[POPUP_SUBTITLE][i].Available();
    if (subtitles && !popup_draw::FirstPlayerLetterboxed() && (!split || sideBySide || top != 0.0f))
        DrawSubtitleBackdrop(left, top, left + width, height, coop, sideBySide);

    // 5, 6. The newest prompt, and the font's scale for the mode (the y-scale as it was is what
    // places the lines of a shared screen).
    const int newest = GetNewest(POPUP_TOP);
    float fontXScale = 1.0f, fontYScale = 1.0f;
    m_pPromptFont->GetScale(fontXScale, fontYScale);
    float scaleX = 1.5f, scaleY = 1.5f;
    if (split && g_NumPlayers >= 2) {
        scaleX = scaleY = 1.05f;
        if (coop && g_NumPlayers == 2) {
            scaleX = 1.35f;
            scaleY = 1.2f;
        }
    }
    m_pPromptFont->SetScale(scaleX, scaleY);
    float keptX = scaleX, keptY = scaleY;
    const CColor keptColour = m_pSubtitleFont->GetColor();
    m_pSubtitleFont->GetScale(keptX, keptY);

    // 7. The lines, then their times.
    const float seconds = ticks / popup_draw::kTicksPerSecond;
    for (int placement = 0; placement < PopUpPlacements(); ++placement)
        for (int slot = 0; slot < used; ++slot) {
            PopUpMessage& line = m_slots[placement][slot];
            if (!belongs(line)) continue;
            DrawLine(placement, slot, newest, viewport, left, top, width, fontYScale, coop, sideBySide);
            if (paused || line.Available()) continue;
            if (line.Get_onScreenTime() < 0.0f)
                line.Reset();
            else
                line.UpdateDisplayTime(seconds);
        }

    // 8. Co-op changed the subtitle font for its lines.
    if (coop) {
        m_pSubtitleFont->SetScale(keptX, keptY);
        m_pSubtitleFont->SetColor(keptColour);
    }
}
