// The player's AI doodad (placeholder): no AI object yet; the tank's: a plain AI object.
#include "source/ai_core/aidoodad.h"

#include "source/object/playerobject.h"
#include "source/object/tankobject.h"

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

void CAITankDoodad::Init(CTankObject* tank) {
    m_pTank = tank;
    m_aiObject = CAIObject();
    m_aiObject.m_pScriptObject = tank ? tank->GetScriptObject() : nullptr;
    m_pAIObject = tank ? &m_aiObject : nullptr;
    ++m_inits;
}

void CAITankDoodad::CleanUp() {
    m_pAIObject = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAITankDoodad::GetSceneNode() {
    return m_pTank;
}
