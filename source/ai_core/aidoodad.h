#pragma once
// AI doodads: the small handle a game object holds from construction on, through which it reaches
// its AI object. The player's doodad makes its filter (which owns the player's AI object, the shadow
// through which the AI sees the player) at the first `Init` and keeps it until `CleanUp`; the tank's
// doodad makes the tank's filter and AI object at `Init` in the block it reserves (reading the placed
// object's settings and the tank into its physics and putting it on the AI list) and destroys them
// at `CleanUp` or with itself; the calls are counted (tests). The soldier's doodad is in
// aisoldier.h. Main thread.

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aitank.h"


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

// The player's filter: it owns the player's AI object.
class CAIFilterPlayerObject : public CAIFilterObject {
public:
    explicit CAIFilterPlayerObject(BSObject* script);
    // The player's team and the kind 5 into the AI object, the player into its physics.
    void SetOneTimeVars(CPlayerObject* player);
    void UpdateManualUpdateVars() {}
    CAIPlayerObject* GetAIObject() { return &m_aiObject; }

private:
    CAIPlayerObject m_aiObject;
};

class CAIPlayerDoodad : public CAIDoodad {
public:
    CAIPlayerDoodad() = default;
    ~CAIPlayerDoodad() override { CleanUp(); }
    CAIPlayerDoodad(const CAIPlayerDoodad&) = delete;
    CAIPlayerDoodad& operator=(const CAIPlayerDoodad&) = delete;
    // Makes the filter and its AI object when there is none yet (with the player's script object),
    // reads the settings and puts the AI object on the AI list.
    void Init(CPlayerObject* player);
    // The filter and its AI object go (the AI object leaves the list); nothing without one.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return m_pFilter ? m_pFilter->GetAIObject() : nullptr; }
    CAIFilterPlayerObject* GetFilter() { return m_pFilter; }

    CPlayerObject* m_pPlayer = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;

private:
    CAIFilterPlayerObject* m_pFilter = nullptr;
};

// The tank's filter: its AI object lives behind it in the tank doodad's block.
class CAIFilterTankObject : public CAIFilterObject, public CAIPlacedRecord {
public:
    using CAIPlacedRecord::operator new;
    using CAIPlacedRecord::operator delete;
    explicit CAIFilterTankObject(BSObject* script);
    ~CAIFilterTankObject() override;
    CAIFilterTankObject(const CAIFilterTankObject&) = delete;
    CAIFilterTankObject& operator=(const CAIFilterTankObject&) = delete;
    // The tank's settings (weapon kind 21) into the AI object, the tank into its physics.
    void SetOneTimeVars(CTankObject* tank);
    void UpdateManualUpdateVars() {}
    CAITankObject* GetAIObject() const { return m_pTankAIObject; }

private:
    CAITankObject* m_pTankAIObject;
};
using CAITankBlock = CAIPlacedBlock<CAIFilterTankObject, CAITankObject>;

class CAITankDoodad : public CAIDoodad {
public:
    CAITankDoodad() = default;
    ~CAITankDoodad() override { delete m_pFilter; }
    CAITankDoodad(const CAITankDoodad&) = delete;
    CAITankDoodad& operator=(const CAITankDoodad&) = delete;
    // Ties the doodad to its tank and makes the filter and AI object in the doodad's block (a second
    // Init replaces them), with the tank's script object; nothing is made without a tank.
    void Init(CTankObject* tank);
    // The filter and AI object go (the AI object leaves the list); the block stays.
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return GetTankAIObject(); }
    CAITankObject* GetTankAIObject() { return m_pFilter ? m_pFilter->GetAIObject() : nullptr; }
    const CAITankBlock& GetBlock() const { return m_block; }

    CTankObject* m_pTank = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;

private:
    CAIFilterTankObject* m_pFilter = nullptr; // in m_block; null until Init
    CAITankBlock m_block;
};
