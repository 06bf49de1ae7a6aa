// The player's AI doodad and filter; the tank's doodad and its AI object.
#include "source/ai_core/aidoodad.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/object/playerobject.h"
#include "source/object/tankobject.h"

#include <new>

// Gives the player and the tank their AI objects, each paired with a filter that reads settings
// into it. A doodad's `Init` links the filter, reads the one-time settings and only then calls the
// AI object's own `Init`; `CleanUp` destroys the pair. The player's pair is kept over repeated
// `Init` calls, while the tank's is rebuilt each time.
CAIFilterPlayerObject::CAIFilterPlayerObject(BSObject* script) : CAIFilterObject(script), m_aiObject(script) {
    m_pAIObject = &m_aiObject;
    m_aiObject.m_pFilterObject = this;
}

void CAIFilterPlayerObject::SetOneTimeVars(CPlayerObject* player) {
    // The script object as the player has it now.
    if (player) m_pScriptObject = player->GetScriptObject();
    m_pBSGO = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr;
    // `false` skips the reaction, tracking and accuracy fields; team, ID and hit points are still
    // read.
    ReadOneTimeVars(m_aiObject, m_pScriptObject, kKindPlayer, false);
    m_aiObject.SetPlayerObject(player);
    m_aiObject.UpdateFromGameObject(player);
}

void CAIPlayerDoodad::Init(CPlayerObject* player) {
    if (!m_pFilter) m_pFilter = new CAIFilterPlayerObject(player ? player->GetScriptObject() : nullptr);
    m_pFilter->LinkGameObject(this);
    m_pPlayer = player;
    m_pFilter->SetOneTimeVars(player);
    m_pFilter->UpdateManualUpdateVars();
    m_pFilter->GetAIObject()->Init();
    ++m_inits;
}

void CAIPlayerDoodad::CleanUp() {
    delete m_pFilter;
    m_pFilter = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAIPlayerDoodad::GetSceneNode() {
    return m_pPlayer;
}

// The AI object goes to an address worked out from `this`, so the filter must itself be placed in
// a `CAITankBlock`.
CAIFilterTankObject::CAIFilterTankObject(BSObject* script)
    : CAIFilterObject(script), m_pTankAIObject(::new (CAITankBlock::AIObjectBehind(this)) CAITankObject(script)) {
    m_pAIObject = m_pTankAIObject;
    m_pTankAIObject->m_pFilterObject = this;
}

CAIFilterTankObject::~CAIFilterTankObject() {
    // Placed in the block rather than allocated, so it is destroyed by hand; `delete` would try to
    // free memory inside the block.
    m_pTankAIObject->~CAITankObject();
}

void CAIFilterTankObject::SetOneTimeVars(CTankObject* tank) {
    m_pBSGO = m_pScriptObject ? m_pScriptObject->m_pGameObject.Get() : nullptr;
    CAITankObject& ai = *m_pTankAIObject;
    ai.SetTankObject(tank);
    ReadOneTimeVars(ai, m_pScriptObject, kKindTank, true);
    ai.GetTargeting()->m_weaponKind = AI_WEAPON_TANK;
    ai.UpdateFromGameObject(tank);
}

void CAITankDoodad::Init(CTankObject* tank) {
    m_pTank = tank;
    // The old pair must go first, because the new one is built in the same bytes.
    delete m_pFilter;
    m_pFilter = nullptr;
    if (tank) {
        m_pFilter = new (m_block.bytes) CAIFilterTankObject(tank->GetScriptObject());
        m_pFilter->LinkGameObject(this);
        m_pFilter->SetOneTimeVars(tank);
        m_pFilter->UpdateManualUpdateVars();
        m_pFilter->GetAIObject()->Init();
    }
    ++m_inits;
}

void CAITankDoodad::CleanUp() {
    // Deleting null does nothing, so a repeated call only adds to the count.
    delete m_pFilter;
    m_pFilter = nullptr;
    ++m_cleanUps;
}

ISceneNode* CAITankDoodad::GetSceneNode() {
    return m_pTank;
}
