// A tank's AI object.
#include "source/ai_core/aitank.h"

#include "source/object/tankobject.h"
#include "source/scene/scenenode.h"

CAITankObject* CAITankObject::FindTank() {
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        if (CAITankObject* tank = o->AsAITankObject()) return tank;
    return nullptr;
}

void CAITankObject::Init() {
    CAIObject::Init();
    SetInitialStatus();
}

void CAITankObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAITankObject::Update(float ticks) {
    CAIObject::Update(ticks);
    m_targeting.Update();
    WalkByWalkMode();
    UpdateStatus();
    const CAITarget& target = m_targeting.GetTarget();
    if (m_pTank && !target.IsNonAI() && target.m_pAIObject && CheckIncomingFlagAll(AI_INCOMING_AIM)) {
        m_pTank->m_aimTarget[0] = m_targeting.GetTargetPosition();
        m_targeting.GetAdjustedAimTargetPosition(m_pTank->m_aimTarget[1]);
    }
}

void CAITankObject::SetupTargetMatchList(aistatus_match* list, int count) {
    for (int i = 0; list && i < count && i < kMatchRecords; ++i)
        m_targetMatches[i] = list[i];
}

BSObject* CAITankObject::ChooseTarget(float sightDistance) {
    (void)sightDistance;
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext) {
        if (o == this || o->GetTeam() == GetTeam()) continue;
        m_targeting.SetTarget(o);
        ISceneNode* node = o->GetSceneNode();
        return node ? node->GetScriptObject() : nullptr;
    }
    m_targeting.SetTarget(nullptr);
    return nullptr;
}

void CAITankObject::GetLookDirection(CVector3& direction, CVector3& eye) {
    if (!m_pTank) {
        GetLookDirectionFromNode(nullptr, direction, eye);
        return;
    }
    CMatrix look;
    m_pTank->GetLookMatrix(look);
    direction = look.GetFront();
    eye = look.GetPos();
}

ISceneNode* CAITankObject::GetSceneNode() {
    return m_pTank;
}
