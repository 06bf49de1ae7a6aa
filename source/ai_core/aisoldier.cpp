// A soldier's AI doodad, filter (placeholders) and AI object.
#include "source/ai_core/aisoldier.h"

#include "source/object/soldierobject.h"
#include "source/weapons/weapon.h"

void CAISoldierObject::Init() {
    CAIObject::Init();
    m_snap.Init();
}

void CAISoldierObject::SetSoldierObject(CSoldierObject* soldier) {
    m_pSoldier = soldier;
    m_snap.m_pGameObject = soldier;
    m_snap.m_pPhysics = &m_physics;
}

void CAISoldierObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAISoldierObject::Update(float ticks) {
    CAIObject::Update(ticks);
    m_targeting.Update();
    WalkByWalkMode();
    m_snap.Update(ticks);
    // While a walk is in force the soldier's animation steers to the walk's objective.
    if (m_pSoldier && m_locomotion.GetWalkType() != AI_WALK_NONE)
        m_pSoldier->SetMoveTarget(m_locomotion.GetCurrentObjectivePosition());
}

void CAISoldierObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    if (!m_pSoldier) {
        GetLookDirectionFromNode(nullptr, direction, eye);
        return;
    }
    CMatrix look;
    m_pSoldier->GetLookMatrix(look);
    direction = look.GetFront();
    eye = look.GetPos();
}

ISceneNode* CAISoldierObject::GetSceneNode() {
    return m_pSoldier;
}

CAIFilterSoldierObject::CAIFilterSoldierObject(CAISoldierDoodad* doodad, BSObject* script)
    : m_pDoodad(doodad), m_pScriptObject(script), m_aiObject(script) {}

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
    CAISoldierObject* ai = m_filter->GetAIObject();
    CAIFilterObject::ReadOneTimeVars(*ai, m_filter->GetScriptObject(), CAIFilterObject::kKindSoldier, true);
    ai->UpdateFromGameObject(soldier);
    m_filter->UpdateManualUpdateVars();
    ai->Init();
    ++m_inits;
}

void CAISoldierDoodad::CleanUp() {
    m_filter.reset();
    ++m_cleanUps;
}

ISceneNode* CAISoldierDoodad::GetSceneNode() {
    return m_pSoldier;
}
