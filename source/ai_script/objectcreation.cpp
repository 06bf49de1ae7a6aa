// Placeholder bodies of object creation and player starts.
#include "source/ai_script/objectcreation.h"

#include <algorithm>

SObjectCreationLog g_ObjectCreationLog;

void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint) {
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
