#pragma once
// An AI object's locomotion and activity zone (placeholders: walking to move points, the walk types
// and the zone's modes come with the AI's locomotion). The locomotion answers the objective a test
// set; the activity zone is off and accepts every point. Main thread only.

#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"

class BSObject;
class CAITargeting;
class ISceneNode;

class CAILocomotion : public CAIModule {
public:
    CAILocomotion() = default;
    CAILocomotion(CAIPhysics* physics, CAITargeting* targeting, BSObject* script)
        : m_pPhysics(physics), m_pTargeting(targeting), m_pScriptObject(script) {}

    void GetCurrentObjectivePosition(CVector3& out) const { out = m_objective; }

    CAIPhysics* m_pPhysics = nullptr;
    CAITargeting* m_pTargeting = nullptr;
    BSObject* m_pScriptObject = nullptr;
    CVector3 m_objective{0.0f, 0.0f, 0.0f};
};

class CAIActivityZone : public CAIModule {
public:
    bool IsPointUsable(const CVector3& point) const {
        (void)point;
        return true;
    }

    int m_mode = 0; // 0 off
    CVector3 m_centre{0.0f, 0.0f, 0.0f};
    ISceneNode* m_pSceneNode = nullptr;
    float m_radius = 0.0f;
};
