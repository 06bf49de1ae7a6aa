// The handheld link hooks (placeholder: nothing is attached).
#include "source/GameCube/gbalink.h"

#include "source/game_logic/gamesettings.h"

namespace {
bool s_initialised = false;
}

namespace GBALink {

void Init() {
    if (g_GameSettings.CurrentLevelIsShell()) return; // never on the front end
    s_initialised = true;
}

void Update() {}

bool IsInitialised() {
    return s_initialised;
}

} // namespace GBALink
