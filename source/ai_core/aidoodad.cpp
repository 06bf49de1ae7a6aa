// The player's AI doodad (placeholder): no AI object yet; the tank's: the tank's AI object.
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
    m_aiObject.reset();
    if (tank) {
        CAITankObject& ai = m_aiObject.emplace(tank->GetScriptObject());
        ai.SetTankObject(tank);
        ai.UpdateFromGameObject(tank);
        ai.Init();
    }
    ++m_inits;
}

void CAITankDoodad::CleanUp() {
    m_aiObject.reset();
    ++m_cleanUps;
}

ISceneNode* CAITankDoodad::GetSceneNode() {
    return m_pTank;
}
