#pragma once
// The player's body that the other players see in multiplayer and co-op: a soldier without AI
// whose states the player drives. The player feeds it its locomotion speed and direction code
// (`SetFlocoParams`) and the body plays them; the legs follow the player's heading with a lag of at
// most 45 degrees (turn events 299 and 300 for the authored turn states); it carries the player's
// weapons in its four slots and shows their muzzle flashes; a bullet that hits it hits the player.
// A player never sees its own body: it is skipped in that player's viewport.
//
// Life cycle: the animated-object factory's pool of animated players; the player allocates one in
// `InitMultiplayer`, which runs `Init`, then binds itself with `SetPlayer`. Main thread.

#include "source/object/soldierobject.h"

class CPlayerObject;

class CAnimatedPlayer : public CSoldierObject {
public:
    static constexpr float kLegTurnPerTick = 0.0392699f; // pi / 80
    static constexpr float kMaxLegLag = 0.785398163f;    // 45 degrees
    static constexpr float kMovingSpeed = 0.001f;
    static constexpr unsigned short kEventTurnStart = 299;
    static constexpr unsigned short kEventTurnEnd = 300;
    static constexpr int kCollisionId = 29;

    void Init() override;
    // The class partitions when no soldier built them yet (see the .cpp).
    void InitBodyPartitions();
    void CleanUp() override;
    void InitAI() override {}
    void BeginUpdate(float ticks) override;
    void UpdateAI(float ticks) override { (void)ticks; }
    void AttemptUpdate(float ticks) override;
    void CommitUpdate() override { CAnimObject::CommitUpdate(); }
    // The legs turn after the player's heading.
    void PostUpdate(float ticks) override;
    // Nothing in its own player's viewport. `shooter_coop` also draws nothing in the full-screen
    // view or while its player is on a vehicle's gun, nor on top of the viewer (closer than 0.05
    // units) unless the viewer is dead and waiting to be revived.
    void Draw(CDrawContext& context) override;
    static constexpr float kTooCloseSquared = 0.0025f;
    // Fades the body in over `time` seconds (co-op: its fade advances by the frame's seconds).
    void FadeIn(float time) override { m_fadeManager.StartFadeIn(time, 0.0f); }
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    // The hit effect on the body, then the player takes the hit as its own.
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    CAnimatedPlayer* AsAnimatedPlayerObject() override { return this; }
    const CAnimatedPlayer* AsAnimatedPlayerObject() const override { return this; }
    // No face on the body: the animated object's step only.
    void UpdateAnimation(float ticks) override { CAnimObject::UpdateAnimation(ticks); }
    bool LineAlmostCollided(CBullet* bullet) const override { return (void)bullet, false; }
    // The player's camera position plus ten units along its view (`shooter_coop`: the view's
    // vertical direction turned over on a mounted gun other than the anti-aircraft gun).
    bool GetAimTarget(CVector3& out) const override;
    // The aim modifier alone: a body has no AI targeting.
    void EnableAimModifier(bool on) override { m_aimModifier.SetEnabled(on); }
    // "MoveType", "WeaponType" exact; "PostureType", "TurnDir", "Pitch", "Yaw" in any case; else 0.
    float GetValue(const char* name) override;

    void SetPlayer(CPlayerObject* player) { m_pPlayer = player; }
    CPlayerObject* GetPlayer() const { return m_pPlayer; }
    void SetFlocoParams(float speed, int direction) {
        m_flocoSpeed = speed;
        m_flocoDirection = direction;
    }
    void GetFlocoParams(float& speed, int& direction) const {
        speed = m_flocoSpeed;
        direction = m_flocoDirection;
    }
    // The slot (0-3) whose weapon has the name CRC of `weapon`, else -1.
    int GetWeaponSlot(const CWeapon* weapon) const;

    CPlayerObject* m_pPlayer = nullptr;
    float m_bodyHeading = 0.0f;
    float m_flocoSpeed = 0.0f;
    int m_flocoDirection = 0;
    CVector3 m_prevBodyPosition;
    float m_prevBodyYaw = 0.0f;
};
