// A soldier's AI doodad, filter and AI object (placeholder).
#include "source/ai_core/aisoldier.h"

#include "source/object/animobject.h"
#include "source/weapons/weapon.h"

CAIFilterSoldierObject::CAIFilterSoldierObject(CAISoldierDoodad* doodad, BSObject* script)
    : m_pDoodad(doodad), m_pScriptObject(script) {
    m_aiObject.m_pScriptObject = script;
}

void CAIFilterSoldierObject::UpdateManualUpdateVars() {
    CAITargeting* targeting = m_aiObject.GetTargeting();
    const CSoldierObject* soldier = m_pDoodad ? m_pDoodad->GetSoldier() : nullptr;
    const CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    const float speed = weapon ? weapon->GetBulletSpeed() : 0.0f;
    // A weapon whose bullets have no speed is aimed as one without a weapon (no division by zero).
    targeting->m_inverseBulletSpeed = speed > 0.0f ? 1.0f / speed : 1.0f;
    targeting->m_weaponKind = weapon ? weapon->m_weaponKind : -1;
}

void CAISoldierDoodad::Init(CSoldierObject* soldier) {
    m_pSoldier = soldier;
    m_filter.reset();
    m_filter.emplace(this, soldier ? soldier->GetScriptObject() : nullptr);
    ++m_inits;
}

void CAISoldierDoodad::CleanUp() {
    m_filter.reset();
    ++m_cleanUps;
}

ISceneNode* CAISoldierDoodad::GetSceneNode() {
    return m_pSoldier;
}
