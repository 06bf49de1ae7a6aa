#pragma once
// AI doodads (placeholder of the AI subsystem): the small handle a game object holds from
// construction on, through which it reaches its AI object. The player's doodad creates no AI object
// yet (`GetAIObject` answers null), so a player without one skips its AI update; the tank's doodad
// holds a plain AI object of its own from `Init` to `CleanUp` (the tank AI comes with the AI); the
// calls are counted (tests). Main thread.

#include "source/ai_core/aiobject.h"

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

// A tank's AI object. The AI's global list of tank AI objects, in the order their doodads were
// started: an object joins it at its doodad's `Init` and leaves it at `CleanUp` or when destroyed.
class CAITankObject : public CAIObject {
public:
    CAITankObject() = default;
    // Copies are not listed: the links stay with the object that was listed.
    CAITankObject(const CAITankObject& other) : CAIObject(other) {}
    CAITankObject& operator=(const CAITankObject& other) {
        CAIObject::operator=(other);
        return *this;
    }
    ~CAITankObject() override { Unlist(this); }
    // The first tank AI object of the list, or null.
    static CAITankObject* FindTank();
    static void List(CAITankObject* tank);   // appended once
    static void Unlist(CAITankObject* tank); // nothing when it is not listed

private:
    // An intrusive list: joining it allocates nothing.
    static CAITankObject* s_pFirst;
    CAITankObject* m_pNextTank = nullptr;
    CAITankObject* m_pPrevTank = nullptr;
    bool m_bListed = false;
};

class CAITankDoodad : public CAIDoodad {
public:
    // Ties the doodad to its tank and makes the AI object, with the tank's script object; the object
    // joins the list of tank AI objects.
    void Init(CTankObject* tank);
    // The AI object goes (and leaves the list).
    void CleanUp();
    ISceneNode* GetSceneNode() override;
    CAIObject* GetAIObject() override { return m_pAIObject; }

    CTankObject* m_pTank = nullptr;
    CAITankObject m_aiObject;
    CAIObject* m_pAIObject = nullptr;
    int m_inits = 0;
    int m_cleanUps = 0;
};
