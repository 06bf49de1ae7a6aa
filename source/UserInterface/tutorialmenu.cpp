// The co-op tutorial text box.
#include "source/UserInterface/tutorialmenu.h"

#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/uicolour.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/object/playerobject.h"

#include <algorithm>
#include <cstring>

CTutorialMenu g_COOPTutorialScreen;

namespace tutorial_menu {
namespace {

constexpr const char* kBoxFile = "data\\COOPTutorialBox.gsh";
constexpr float BM_FONT_scale = 0.77f;
constexpr float TUTORIAL_LINE_SPACE = 20.0f;

// Where the box, the text and the action line stand in the viewport.
struct Layout {
    float boxX, boxY, textX, textY, actionX, actionY;
    int lineLimit;
};
constexpr Layout kSideBySide{0.0f, 112.0f, 45.0f, 150.0f, 45.0f, 310.0f, TUTORIAL_LINE_LIMIT};
constexpr Layout kStacked{160.0f, 0.0f, 205.0f, 40.0f, 205.0f, 190.0f, TUTORIAL_LINE_LIMIT};

} // namespace
} // namespace tutorial_menu

int BreakTutorialText(const char* text, int limit, char (&ring)[TUTORIAL_LINES][TUTORIAL_LINE_BYTES]) {
    if (!text) return 0;
    const char* p = text;
    int lines = 0;
    while (*p) {
        if (lines > 0)
            while (*p == ' ') ++p;
        if (!*p) break;
        char* out = ring[lines % TUTORIAL_LINES];
        int length = 0, width = 0;
        bool cut = false;
        for (;;) {
            int w = 0;
            const int bytes = PopUpTextCharacter(p, &w);
            if (bytes == 0) {
                cut = *p != 0; // a character the end of the text cuts short
                break;
            }
            if (width + w >= limit || length + bytes >= TUTORIAL_LINE_BYTES) break;
            std::memcpy(out + length, p, static_cast<size_t>(bytes));
            length += bytes;
            width += w;
            p += bytes;
        }
        out[length] = 0;
        ++lines;
        if (cut || length == 0) break;
    }
    return lines;
}

CTutorialMenu::~CTutorialMenu() {
    Shutdown();
}

void CTutorialMenu::Init() {
    ++m_initCalls;
    m_active = 1;
    m_pPlayer = nullptr;
    m_visible = 0;
    m_alpha = 0;
    m_message = 0;
    // Only a co-op level carries the box's picture (the box draws only in co-op).
    if (!m_pBoxSprite && g_bCoopMultiplayer)
        m_pBoxSprite = new CSprite(tutorial_menu::kBoxFile, CSprite::LOAD_FROM_LEVEL);
}

void CTutorialMenu::Reset(const char*) {
    Init();
    --m_initCalls;
    ++m_resetCalls;
}

void CTutorialMenu::Shutdown() {
    ++m_shutdownCalls;
    delete m_pBoxSprite;
    m_pBoxSprite = nullptr;
}

void CTutorialMenu::UseBoxPicture(ShapeFile* file) {
    delete m_pBoxSprite;
    m_pBoxSprite = new CSprite(file);
}

void CTutorialMenu::SetCoopTutorialDisplay(bool show) {
    if (show) {
        if (m_pPlayer) m_pPlayer->m_stateFlags2 |= CPlayerObject::PF2_TUTORIAL_HOLD;
        m_visible = 1;
    } else {
        if (m_pPlayer) m_pPlayer->m_stateFlags2 &= ~static_cast<u32>(CPlayerObject::PF2_TUTORIAL_HOLD);
        m_closing = 1;
    }
}

void CTutorialMenu::Draw() {
    using namespace tutorial_menu;
    ++m_drawCalls;
    if (!g_bCoopMultiplayer || !m_visible) return;

    // 1. The fade: out by 12 to hidden (this frame still draws, clear), else in by 12 to 128.
    if (m_closing) {
        if (m_alpha > kFadeStep) {
            m_alpha -= kFadeStep;
        } else {
            m_closing = m_alpha = m_visible = 0;
        }
    } else if (m_alpha < kOpaque) {
        m_alpha = std::min(m_alpha + kFadeStep, kOpaque);
    }
    const u8 alpha = UIChannel(static_cast<u8>(m_alpha & 0xFF));

    // 2, 3. The layout of the split, and the box.
    const SCoreGameSettings* data = g_GameSettings.Data();
    const Layout& at = data && (data->modeFlags & MODE_COOP_VERTICAL_SPLIT) ? kSideBySide : kStacked;
    const float x = g_viewport.m_left, y = g_viewport.m_top;
    if (m_pBoxSprite) m_pBoxSprite->Draw(x + at.boxX, y + at.boxY, UIColour(128, 128, 128, alpha));

    // 4-7. The text and the action line in the prompt font, its colour and scale put back after.
    if (!g_pPopUpMessageHandler || !g_pPopUpMessageHandler->m_pSubtitleFont) return;
    CFont& font = *g_pPopUpMessageHandler->m_pSubtitleFont;
    const CUserMessageTable& messages = g_pPopUpMessageHandler->m_userMessageTable;
    const CColor keptColour = font.GetColor();
    const unsigned keptJustification = font.GetJustification();
    float keptX = 1.0f, keptY = 1.0f;
    font.GetScale(keptX, keptY);
    font.SetJustification(0); // the lines start at the text's left edge
    font.SetColor(UIColour(23, 20, 16, alpha));
    font.SetScale(BM_FONT_scale * 1.5f, BM_FONT_scale * 1.5f);
    const int made = BreakTutorialText(messages.GetString(m_message), at.lineLimit, m_lines);
    for (int i = 0; i < std::min(made, TUTORIAL_LINES); ++i)
        font.DrawText(x + at.textX, y + at.textY + static_cast<float>(i) * TUTORIAL_LINE_SPACE, m_lines[i]);
    if (const char* action = messages.GetString(kActionMessage)) font.DrawText(x + at.actionX, y + at.actionY, action);
    // The saved scale goes back as it was, so that it does not grow from frame to frame.
    font.SetColor(keptColour);
    font.SetScale(keptX, keptY);
    font.SetJustification(keptJustification);
}
