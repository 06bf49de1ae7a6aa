// Placeholder bodies of object creation and player starts.
#include "source/ai_script/objectcreation.h"

#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"

#include <algorithm>

SObjectCreationLog g_ObjectCreationLog;

void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint) {
    // The started player's script-side handle reaches it again.
    if (player >= 0 && player < MAX_LOOP_PLAYERS && g_pPlayers[player])
        g_pPlayers[player]->m_bsgoPlayer.SetPlayer(g_pPlayers[player]);
    g_ObjectCreationLog.lastStartPlayer = player;
    g_ObjectCreationLog.lastStartSavePoint = savePoint;
}

void RestartPlayer(CPlayerObject*, bool, unsigned char) {
    ++g_ObjectCreationLog.restartPlayerCalls;
}

bool APlayerStartExistsForSavePoint(int id) {
    const std::vector<int>& starts = g_ObjectCreationLog.playerStartSavePoints;
    return std::find(starts.begin(), starts.end(), id) != starts.end();
}

void UpdateObjectCreation() {
    ++g_ObjectCreationLog.updates;
}
