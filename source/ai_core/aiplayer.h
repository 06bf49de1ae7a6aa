#pragma once
// The player's AI object, the shadow through which the AI sees the player: for now the AI object
// core with the player as its scene node. No doodad makes one yet (the player's doodad answers no AI
// object). Main thread.

#include "source/ai_core/aiobject.h"

class CPlayerObject;

class CAIPlayerObject : public CAIObject {
public:
    explicit CAIPlayerObject(BSObject* script) : CAIObject(script) {}
    CAIPlayerObject* AsAIPlayerObject() override { return this; }
    bool IsPlayer() const override { return true; }
    // Whether the scene's first player crouches, whichever player this object shadows.
    bool IsCrouching() const override;
    void SetPlayerObject(CPlayerObject* player) { m_pPlayer = player; }

    // The player into the physics, then the base's.
    void PreUpdate() override;
    // The player's forward axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    ISceneNode* GetSceneNode() override;

    CPlayerObject* m_pPlayer = nullptr;
};
