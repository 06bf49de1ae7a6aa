// The front-end engine's demo-screen flag (placeholder).
#include "source/FEEngine/feengine.h"

#include <cstring>

void FEEngine::CheckMovieDemoScreen(const char* package) {
    if (!package) return;
    if (std::strcmp(package, "Single_Multiplayer_selection.fng") == 0 ||
        std::strcmp(package, "MainMenu.fng") == 0)
        m_bMovieDemoScreen = 1;
}
