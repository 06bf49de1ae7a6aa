// The front-end engine's demo-screen flag and its recording message entry points (placeholder).
#include "source/FEEngine/feengine.h"

#include <cstring>

void FEEngine::CheckMovieDemoScreen(const char* package) {
    if (!package) return;
    if (std::strcmp(package, "Single_Multiplayer_selection.fng") == 0 ||
        std::strcmp(package, "MainMenu.fng") == 0)
        m_bMovieDemoScreen = 1;
}

void FEEngine::QueueMessage(unsigned long message, FEObject* from, FEPackage* package, FEObject* target,
                            unsigned long controlMask) {
    queuedMessages.push_back(
        {static_cast<u32>(message), from, package, target, static_cast<u32>(controlMask)});
}

void FEEngine::SendMessageToGame(unsigned long message, FEObject* from, FEPackage* package,
                                 unsigned long controlMask) {
    gameMessages.push_back({static_cast<u32>(message), from, package, nullptr, static_cast<u32>(controlMask)});
}
