// A tank's AI object.
#include "source/ai_core/aitank.h"

#include "source/object/tankobject.h"

// Ties a tank's AI object to its CTankObject: the tank's place goes in ahead of the base's
// pre-update, targeting and walking follow the base's update, and the look direction comes from
// the tank's look matrix. FindTank returns the first list entry whose AsAITankObject is not null.
CAITankObject* CAITankObject::FindTank() {
    for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext)
        if (CAITankObject* tank = o->AsAITankObject()) return tank;
    return nullptr;
}

void CAITankObject::PreUpdate() {
    UpdateFromGameObject(GetSceneNode());
    CAIObject::PreUpdate();
}

void CAITankObject::Update(float ticks) {
    CAIObject::Update(ticks);
    m_targeting.Update();
    WalkByWalkMode();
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
