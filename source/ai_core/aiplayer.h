#pragma once
// The player's AI object, the shadow through which the AI sees the player: its physics follows the
// player, its status shows the player's health, and it crouches when the first player does (in co-op, when
// its own player does). Every
// 0.2 s of AI clock each other AI object that has the player within 5 units in its field of view
// hears event 218 (queued; the player's target's script object as data): the player came close.
// Outside competitive multiplayer it also keeps the A* walk's off-network position (at each
// broadcast) and the areas' and cover points' out-of-area flags (each frame) current. Made by the
// player's doodad (aidoodad.h). Main thread.

#include "source/ai_core/aiobject.h"

class CPlayerObject;

constexpr unsigned short AI_EVENT_PLAYER_CLOSE = 218;

class CAIPlayerObject : public CAIObject {
public:
    static constexpr float kBroadcastInterval = 0.2f; // AI clock seconds
    static constexpr float kBroadcastDistance = 5.0f;
    // The view angle the broadcast asks for, taken as radians as it always has been (the cone's
    // cosine is about -0.598, a little narrower than all round).
    static constexpr float kBroadcastAngle = 180.0f;

    explicit CAIPlayerObject(BSObject* script) : CAIObject(script) {}
    CAIPlayerObject* AsAIPlayerObject() override { return this; }
    bool IsPlayer() const override { return true; }
    // In co-op, whether the player this object shadows crouches; otherwise whether the scene's first
    // player does, whichever player this object shadows.
    bool IsCrouching() const override;
    void SetPlayerObject(CPlayerObject* player) { m_pPlayer = player; }

    // On the AI list, with the initial status.
    void Init();
    // The player into the physics, then the base's.
    void PreUpdate() override;
    // The base's update, the status, the broadcast and the out-of-area updates.
    void Update(float ticks) override;
    // The player's forward axis and position.
    void GetLookDirection(CVector3& direction, CVector3& eye) override;
    ISceneNode* GetSceneNode() override;

    CPlayerObject* m_pPlayer = nullptr;
    float m_nextBroadcastTime = 0.0f;
};
