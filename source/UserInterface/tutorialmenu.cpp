// The co-op tutorial text box's placeholder (see tutorialmenu.h).
#include "source/UserInterface/tutorialmenu.h"

CTutorialMenu g_COOPTutorialScreen;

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
}

void CTutorialMenu::Reset(const char*) {
    Init();
    --m_initCalls;
    ++m_resetCalls;
}

void CTutorialMenu::Shutdown() {
    ++m_shutdownCalls;
}

void CTutorialMenu::Draw() {
    ++m_drawCalls;
}

void CTutorialMenu::SetCoopTutorialDisplay(bool show) {
    if (show)
        m_visible = 1;
    else
        m_closing = 1;
}
