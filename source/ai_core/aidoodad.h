#pragma once
// AI doodads (placeholder of the AI subsystem): the small handle a game object holds from
// construction on, through which it reaches its AI object. The player's doodad creates no AI object
// yet (`GetAIObject` answers null), so a player without one skips its AI update; the tank's doodad
// makes the tank's AI object at `Init` (reading the tank into its physics and putting it on the AI
// list) and destroys it at `CleanUp` or with itself; the calls are counted (tests). The soldier's
// doodad is in aisoldier.h. Main thread.

#include "source/ai_core/aitank.h"

#include <optional>

class ISceneNode;
class CPlayerObject;
class CTankObject;

class CAIDoodad {
public:
    virtual ~CAIDoodad() = default;
    // The scene node that embeds the doodad; null for the base.
    virtual ISceneNode* GetSceneNode() { return nullptr; }
    virtual CAIObject* GetAIObject() = 0;
};

class CAIPlayerDoodad : public CAIDoodad {
public:
    // Ties the doodad to its player (the AI object the filter would create comes with the AI).
    void Init(CPlayerObject* player);
    // The AI objects go.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return m_pAIObject; }

    CPlayerObject* m_pPlayer = nullptr;
    CAIObject* m_pAIObject = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;
};

class CAITankDoodad : public CAIDoodad {
public:
    // Ties the doodad to its tank and makes the AI object (a second Init replaces it), with the
    // tank's script object.
    void Init(CTankObject* tank);
    // The AI object goes (and leaves the list).
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return GetTankAIObject(); }
    CAITankObject* GetTankAIObject() { return m_aiObject ? &*m_aiObject : nullptr; }

    CTankObject* m_pTank = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;

private:
    std::optional<CAITankObject> m_aiObject;
};
