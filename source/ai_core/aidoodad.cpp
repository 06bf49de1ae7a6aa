// The player's AI doodad (placeholder): no AI object yet.
#include "source/ai_core/aidoodad.h"

#include "source/object/playerobject.h"

void CAIPlayerDoodad::Init(CPlayerObject* player) {
    m_pPlayer = player;
    ++m_inits;
}

void CAIPlayerDoodad::CleanUp() {
    m_pAIObject = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAIPlayerDoodad::GetSceneNode() {
    return m_pPlayer;
}
