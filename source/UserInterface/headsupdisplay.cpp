// The heads-up display (placeholder).
#include "source/UserInterface/headsupdisplay.h"

#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"

int CHeadsUpDisplay::s_shutdowns = 0;

void UpdateXFilesText(float) {}

void ChangeLetterboxWidth(float amount) {
    g_letterboxWidthChange += amount;
    ++g_letterboxWidthChanges;
}

void CHeadsUpDisplay::DrawFragCount(bool, bool) {
    ++m_fragCountDraws;
    m_fragCountLeft = g_viewport.m_left;
    m_fragCountTop = g_viewport.m_top;
}
