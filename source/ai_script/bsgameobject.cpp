// Placeholder script-side game objects and object creators.
#include "source/ai_script/bsgameobject.h"

BSGO_Player g_BSGOPlayer;
BSGO_Soldier* g_pGermanList = nullptr;
int g_proximityUpdates = 0;

void ForceUpdateProximityTriggerStatus(BSGO_Basic*, bool) {
    ++g_proximityUpdates;
}
SObjectCreatorLog g_ObjectCreatorLog;

void BSGO_Player::Destroy() {
    m_pScriptObject = nullptr;
    m_pSceneNode = nullptr;
}

int CreateObjectGetMemoryRequirements() {
    return 0;
}

void InitObjectCreators() {
    ++g_ObjectCreatorLog.inits;
}

void ShutdownObjectCreators() {
    ++g_ObjectCreatorLog.shutdowns;
}
