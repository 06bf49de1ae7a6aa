// The player's AI doodad (placeholder): no AI object yet; the tank's: a tank AI object, listed.
#include "source/ai_core/aidoodad.h"

#include "source/object/playerobject.h"
#include "source/object/tankobject.h"

CAITankObject* CAITankObject::s_pFirst = nullptr;

CAITankObject* CAITankObject::FindTank() {
    return s_pFirst;
}

void CAITankObject::List(CAITankObject* tank) {
    if (!tank || tank->m_bListed) return;
    CAITankObject** link = &s_pFirst;
    CAITankObject* last = nullptr;
    while (*link) {
        if (*link == tank) return; // already there (its memory was built again in place)
        last = *link;
        link = &last->m_pNextTank;
    }
    *link = tank;
    tank->m_pPrevTank = last;
    tank->m_pNextTank = nullptr;
    tank->m_bListed = true;
}

void CAITankObject::Unlist(CAITankObject* tank) {
    if (!tank || !tank->m_bListed) return;
    if (tank->m_pPrevTank)
        tank->m_pPrevTank->m_pNextTank = tank->m_pNextTank;
    else
        s_pFirst = tank->m_pNextTank;
    if (tank->m_pNextTank) tank->m_pNextTank->m_pPrevTank = tank->m_pPrevTank;
    tank->m_pNextTank = tank->m_pPrevTank = nullptr;
    tank->m_bListed = false;
}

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
    CAITankObject::Unlist(&m_aiObject);
    m_aiObject = CAITankObject();
    m_aiObject.m_pScriptObject = tank ? tank->GetScriptObject() : nullptr;
    m_pAIObject = tank ? &m_aiObject : nullptr;
    if (tank) CAITankObject::List(&m_aiObject);
    ++m_inits;
}

void CAITankDoodad::CleanUp() {
    CAITankObject::Unlist(&m_aiObject);
    m_pAIObject = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAITankDoodad::GetSceneNode() {
    return m_pTank;
}
