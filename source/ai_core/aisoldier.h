#pragma once
// A soldier's AI (placeholder of the AI subsystem): the doodad the soldier embeds, the filter it
// creates on `Init` with the soldier's script object, and the soldier AI object the filter owns.
// `CAISoldierDoodad::Init` makes the filter and its AI object (a second Init replaces them), reads
// the soldier into the AI object's physics and puts it on the AI list; `CleanUp` destroys both (the
// AI object leaves the list), after which `GetAIObject` answers null. The filter's manually updated
// values are the targeting's inverse bullet speed and weapon kind, taken from the soldier's current
// weapon.
//
// The soldier AI object is, for now, the AI object core with the soldier as its scene node: each
// frame its physics follows the soldier, its behaviours (none yet) are re-scored, its targeting
// updated, the walk of its walk type taken one step, a pending snap carried out, and while a walk is
// in force the soldier's move target becomes the walk's objective. Main thread.

#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"

#include <optional>

class CSoldierObject;
class CAISoldierDoodad;

class CAISoldierObject : public CAIObject {
public:
    explicit CAISoldierObject(BSObject* script) : CAIObject(script) {}
    CAISoldierObject* AsAISoldierObject() override { return this; }
    // On the AI list, with the snap's request cleared.
    void Init();
    // Ties the AI object (and its snap) to the soldier it drives.
    void SetSoldierObject(CSoldierObject* soldier);
    CSoldierObject* GetSoldierObject() const { return m_pSoldier; }
    CAISnap* GetSnap() { return &m_snap; }

    // The soldier into the physics, then the base's.
    void PreUpdate() override;
    // The base's update, the targeting, the walk, the snap and the move target.
    void Update(float ticks) override;
    // The forward axis and place of the soldier's look matrix (its vision cone); without a soldier,
    // the physics' forward axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    // The soldier (null until `SetSoldierObject`).
    ISceneNode* GetSceneNode() override;

    CSoldierObject* m_pSoldier = nullptr;
    CAISnap m_snap;
};

class CAIFilterSoldierObject {
public:
    CAIFilterSoldierObject(CAISoldierDoodad* doodad, BSObject* script);
    // The targeting learns the current weapon's bullet speed (as its inverse; 1 without a weapon or
    // speed) and kind (-1 without a weapon).
    void UpdateManualUpdateVars();
    CAISoldierObject* GetAIObject() { return &m_aiObject; }
    CAISoldierDoodad* GetAIDoodad() const { return m_pDoodad; }
    BSObject* GetScriptObject() const { return m_pScriptObject; }

private:
    CAISoldierDoodad* m_pDoodad;
    BSObject* m_pScriptObject;
    CAISoldierObject m_aiObject;
};

class CAISoldierDoodad : public CAIDoodad {
public:
    // Creates the filter and its AI object for `soldier`, with the soldier's script object.
    void Init(CSoldierObject* soldier);
    // The filter and its AI object go.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return GetSoldierAIObject(); }
    CAISoldierObject* GetSoldierAIObject() { return m_filter ? m_filter->GetAIObject() : nullptr; }
    CAIFilterSoldierObject* GetFilter() { return m_filter ? &*m_filter : nullptr; }
    CSoldierObject* GetSoldier() const { return m_pSoldier; }

    int m_inits = 0;
    int m_cleanUps = 0;

private:
    CSoldierObject* m_pSoldier = nullptr;
    std::optional<CAIFilterSoldierObject> m_filter;
};
