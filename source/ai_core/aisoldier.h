#pragma once
// A soldier's AI (placeholder of the AI subsystem): the doodad the soldier embeds, the filter it
// creates on `Init` with the soldier's script object, and the soldier AI object the filter owns.
// `CAISoldierDoodad::Init` makes the filter and its AI object (a second Init replaces them);
// `CleanUp` destroys both, after which `GetAIObject` answers null. The filter's manually updated
// values are the targeting's inverse bullet speed and weapon kind, taken from the soldier's current
// weapon. Main thread.

#include "source/ai_core/aidoodad.h"
#include "source/ai_core/aiobject.h"

#include <optional>

class CSoldierObject;
class CAISoldierDoodad;

class CAISoldierObject : public CAIObject {
public:
    CAISoldierObject* AsAISoldierObject() override { return this; }
    // Ties the AI object to the soldier it drives (after the AI start).
    void SetSoldierObject(CSoldierObject* soldier) { m_pSoldier = soldier; }
    CSoldierObject* GetSoldierObject() const { return m_pSoldier; }

    CSoldierObject* m_pSoldier = nullptr;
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
