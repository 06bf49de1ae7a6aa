// Placeholder bodies of the scripting system's entry points.
#include "source/ai_script/bsutil.h"

#include "source/scene/scenenode.h"

#include <algorithm>

BSGO_Player g_BSGOPlayer;
SScriptLog g_ScriptLog;

void BSGO_Player::Destroy() {
    m_pScriptObject = nullptr;
    m_pSceneNode = nullptr;
}

void TriggerObject::Save() {
    ++g_ScriptLog.triggerSaves;
}

void TriggerObject::Load() {
    ++g_ScriptLog.triggerLoads;
}

void BSUtilInitScriptingSystem(bool restart) {
    if (restart)
        ++g_ScriptLog.restartCount;
    else
        ++g_ScriptLog.initCount;
}

void BSUtilShutdownScriptingSystem() {
    ++g_ScriptLog.shutdownCount;
}

void BSUtilUpdate(float) {}

bool BSSendMessage(unsigned short message, BSObject*, TriggerObject*, unsigned short, void* data) {
    g_ScriptLog.messages.push_back({message, reinterpret_cast<uintptr_t>(data)});
    return false;
}

bool BSObjectTriggerEvent(BSObject* object, unsigned short event, void*, BSObject*, bool) {
    if (object) g_ScriptLog.events.push_back({object, event});
    return false;
}

void FindPlayerStartTriggerAndCreatePlayer(int player, unsigned int savePoint) {
    g_ScriptLog.lastStartPlayer = player;
    g_ScriptLog.lastStartSavePoint = savePoint;
}

void RestartPlayer(CPlayerObject*, bool, unsigned char) {
    ++g_ScriptLog.restartPlayerCalls;
}

bool APlayerStartExistsForSavePoint(int id) {
    const std::vector<int>& starts = g_ScriptLog.playerStartSavePoints;
    return std::find(starts.begin(), starts.end(), id) != starts.end();
}
