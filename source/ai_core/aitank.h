#pragma once
// A tank's AI object: for now the AI object core with the tank as its scene node, its physics
// following the tank each frame, its targeting updated and its walk taken a step. Its tank doodad
// (aidoodad.h) makes it and puts it on the AI list. Main thread.

#include "source/ai_core/aiobject.h"

class CTankObject;

class CAITankObject : public CAIObject {
public:
    explicit CAITankObject(BSObject* script) : CAIObject(script) {}
    CAITankObject* AsAITankObject() override { return this; }
    void SetTankObject(CTankObject* tank) { m_pTank = tank; }
    CTankObject* GetTankObject() const { return m_pTank; }

    // The first AI object on the global list that is a tank's, or null.
    static CAITankObject* FindTank();

    // The tank into the physics, then the base's.
    void PreUpdate() override;
    // The base's update, the targeting and the walk.
    void Update(float ticks) override;
    // The forward axis and place of the tank's look matrix; without a tank, the physics' forward
    // axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    ISceneNode* GetSceneNode() override;

    CTankObject* m_pTank = nullptr;
};
