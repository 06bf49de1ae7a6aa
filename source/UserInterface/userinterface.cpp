// Placeholder bodies of the static screen.
#include "source/UserInterface/staticscreen.h"
#include "source/game_logic/gamesettings.h"

#include <cstdio>

CStaticScreen g_StaticScreen;

// --- static screen ---------------------------------------------------------------------------------

void CStaticScreen::StartLoading(int, int, int, bool) {
    m_progressLog.clear();
    m_progressNames.clear();
}

void CStaticScreen::DrawLoadingProgress(float fraction, const char* name) {
    // A null name and an empty one count as the same.
    const char* shown = name ? name : "";
    // An empty log counts as a change, so the first report after StartLoading is logged even when
    // it repeats the fraction and name that StartLoading leaves set.
    const bool changed = m_progressLog.empty() || fraction != m_progress || m_progressName != shown;
    m_progress = fraction;
    m_progressName = shown;
    if (changed) {
        m_progressLog.push_back(fraction);
        m_progressNames.push_back(m_progressName);
    }
}
