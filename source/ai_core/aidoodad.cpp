// The player's AI doodad (placeholder): no AI object yet; the tank's: a tank AI object, listed.
#include "source/ai_core/aidoodad.h"

#include "source/object/playerobject.h"
#include "source/object/tankobject.h"

#include <algorithm>
#include <vector>

namespace aidoodad_detail {
// Never destroyed: tanks with static storage may leave it after the other statics have gone.
std::vector<CAITankObject*>& tank_list() {
    static auto* list = new std::vector<CAITankObject*>;
    return *list;
}
} // namespace aidoodad_detail

CAITankObject* CAITankObject::FindTank() {
    const std::vector<CAITankObject*>& list = aidoodad_detail::tank_list();
    return list.empty() ? nullptr : list.front();
}

void CAITankObject::List(CAITankObject* tank) {
    std::vector<CAITankObject*>& list = aidoodad_detail::tank_list();
    if (tank && std::find(list.begin(), list.end(), tank) == list.end()) list.push_back(tank);
}

void CAITankObject::Unlist(CAITankObject* tank) {
    std::vector<CAITankObject*>& list = aidoodad_detail::tank_list();
    list.erase(std::remove(list.begin(), list.end(), tank), list.end());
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
