#pragma once
// A tank's AI object: its physics follows the tank each frame; it targets the first AI object of
// another team on the AI list (neither sight nor health counts), and while it has an AI target and
// the aim bit is set it hands the tank the target's position and its aim point (the tank's two aim
// vectors). Its tank doodad (aidoodad.h) makes it and puts it on the AI list. Main thread.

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

    // On the AI list, with the initial status.
    void Init();
    // The tank into the physics, then the base's.
    void PreUpdate() override;
    // The base's update, the targeting, the walk, the status and the aim vectors.
    void Update(float ticks) override;
    // Copies up to 4 records.
    void SetupTargetMatchList(aistatus_match* list, int count) override;
    // The first AI object of another team, or none (the target is cleared).
    BSObject* ChooseTarget(float sightDistance) override;
    // The forward axis and place of the tank's look matrix; without a tank, the physics' forward
    // axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    ISceneNode* GetSceneNode() override;

    aistatus_match m_targetMatches[kMatchRecords] = {};
    CTankObject* m_pTank = nullptr;
};
