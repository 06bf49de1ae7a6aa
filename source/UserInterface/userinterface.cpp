// Placeholder bodies of the pause menu and the static screen.
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"

#include <cstdio>

CPauseMenu g_PauseScreen;
CStaticScreen g_StaticScreen;

// --- pause menu ------------------------------------------------------------------------------------

void CPauseMenu::Init() {
    if (!m_bInitialised) g_Shell.Startup(nullptr);
    m_bInitialised = true;
    ++m_initCount;
    m_controllingPlayer = 0;
    m_bPauseEnable = 0;
    std::snprintf(m_package, sizeof m_package, "%s", g_bInMultiplayerMode ? "MPPause.fng" : "Pause.fng");
}

void CPauseMenu::Update(float ticks) {
    (void)ticks;
    UpdateUnplugged();
}

int CPauseMenu::UpdateUnplugged() {
    if (!m_bInitialised || g_bInMultiplayerMode || g_bCoopMultiplayer) return 0;
    // The program started afresh for the level: the pad reaches device 0 once it is connected.
    if (!m_bCheckControllers && g_inputMgr.CheckControllers(false) > 0) m_bCheckControllers = 1;
    return 0;
}

void CPauseMenu::Reset(const char* package, bool) {
    ++m_resetCount;
    if (package) std::snprintf(m_package, sizeof m_package, "%s", package);
}

void CPauseMenu::PushSaveScreen(int) {
    ++m_saveScreens;
}

// --- static screen ---------------------------------------------------------------------------------

void CStaticScreen::StartLoading(int, int, int, bool) {
    m_progressLog.clear();
    m_progressNames.clear();
}

void CStaticScreen::DrawLoadingProgress(float fraction, const char* name) {
    const char* shown = name ? name : "";
    const bool changed = m_progressLog.empty() || fraction != m_progress || m_progressName != shown;
    m_progress = fraction;
    m_progressName = shown;
    if (changed) {
        m_progressLog.push_back(fraction);
        m_progressNames.push_back(m_progressName);
    }
}
