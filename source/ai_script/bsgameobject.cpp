// Placeholder script-side game objects and object creators.
#include "source/ai_script/bsgameobject.h"

#include "source/scene/scenenode.h"

BSGO_Player g_BSGOPlayer;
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

ISceneNode* BSGO_Dummy::GetSceneNode() {
    return m_pObject.Get();
}

void BSGO_Dummy::Reset() {
    m_pObject = nullptr;
    m_scriptData = BSScriptData();
}
