#pragma once
// The player object (placeholder of the game-object subsystem): the fields the game loop and the
// save data read and write, the calls of a level load, a restart in place and a save point. It has
// no body, weapons or controls yet: `Init` only notes whether the weapon factory was ready, and the
// save-point state it stores is its hit points, position and matrix. Main thread, except that the
// Player fix-up phase creates and initialises players on the background job thread.

#include "lib/system/vmath.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_script/bsgameobject.h"
#include "source/display/camera.h"
#include "source/display/frustum.h"
#include "source/scene/scenenode.h"

#include <cstddef>

class CScreen;
class CWeapon;
struct SMPPlayerData;
struct BS_STRUCT_HitByBulletInfo_struct;

class CPlayerObject : public IMovingSceneNode {
public:
    // State flag: the level timer stops while it is set.
    static constexpr u32 STATE_STOP_LEVEL_TIMER = 1u << 30;

    static void InitClass(CScreen* screen, CCamera* camera);
    // From the engine allocator with allocation flag 1024.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CPlayerObject();

    // Equips the player for the level (its weapons come from the weapon factory).
    void Init();
    void ReInit();
    void InitMultiplayer(SMPPlayerData* record, bool);
    // Records the level as finished in the settings when the level word's beaten bit is set.
    void SetFinishedLevelData();
    float GetHitpoints() const { return m_hitpoints; }
    // The weapon in hand, or null (none until the player carries weapons).
    CWeapon* GetCurrentWeapon() const { return m_pCurrentWeapon; }
    // True while the player takes no damage.
    bool IsInvincible() const { return m_bInvincible; }
    // The player's script object (of its script-side handle).
    BSObject* GetScriptObject() const override { return m_bsgoPlayer.m_pScriptObject; }
    // The player's own appended operation: binds its script object.
    virtual void SetScript(BSObject* script) { m_bsgoPlayer.m_pScriptObject = script; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    CPlayerObject* AsPlayerObject() override { return this; }
    const CPlayerObject* AsPlayerObject() const override { return this; }

    // The player's part of the save-point stream and of the save data (one call per player, in
    // player order, while the stream is written or read).
    void StoreSaveData();
    void RestoreSaveData();

    // Where the player stands and which way it faces (the front row of its matrix).
    void GetPosition(CVector3& out) const override { out = m_position; }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }
    void GetRightward(CVector3& out) const override { out = m_tmLocalToWorld.GetRight(); }

    // Body, protection and feedback as damage reads them (placeholder until the player moves): the
    // crouch state, the radius of the body capsule, the spawn-protection ticks left, the controller
    // port that rumbles, and the camera shake and multiplayer shot record last asked for.
    bool IsCrouching() const { return m_bCrouching; }
    float GetCapsuleRadius() const { return m_capsuleRadius; }
    float GetProtectionTimer() const { return m_protectionTimer; }
    int GetController() const { return m_controller; }
    void SetCameraShake(float magnitude, float ramp, float fade, float duration) {
        m_shake[0] = magnitude, m_shake[1] = ramp, m_shake[2] = fade, m_shake[3] = duration;
        ++m_shakeCalls;
    }
    // Multiplayer hook: nothing for a hit of damage 0 (placeholder: other hits are counted).
    void SetMPShotLocation(BS_STRUCT_HitByBulletInfo_struct* hit);

    // The node that hears bullets passing close to the player (its hearing volume); none until the
    // player builds one, and then bullets never whiz by.
    ISceneNode* GetHearingVolume() const { return m_pHearingVolume; }
    ISceneNode* m_pHearingVolume = nullptr;
    // The third-person body the other players see (multiplayer and co-op), or none.
    CAnimatedPlayer* m_pAnimatedPlayer = nullptr;

    int m_playerIndex = 0;
    int m_viewportIndex = 0;
    CPlayerObject* m_pControllingObject = nullptr;
    CCamera m_camera;
    CFrustum m_frustum; // of the view drawn through the camera
    float m_fieldOfView = 35.0f;
    CMatrix m_tmCameraOffset;       // the camera relative to the player (applied first)
    s32 m_bLetterbox = 0;           // set by the letterbox built-in
    CHeadsUpDisplay m_hud;
    float m_remainingMinutes = 0.0f; // multiplayer match time left, shown by the display
    u32 m_stateFlags = 0;
    BSGO_Player m_bsgoPlayer;
    // Proximity triggers see the player while this is on (a script built-in switches it).
    bool m_bCheckTriggers = true;
    // Set while the player stands on a ladder.
    void SetClimbingState(bool climbing) { m_bClimbing = climbing; }
    bool m_bClimbing = false;
    float m_hitpoints = 100.0f;
    bool m_bInvincible = false;
    CVector3 m_position;
    CMatrix m_tmLocalToWorld;
    bool m_bCrouching = false;
    float m_capsuleRadius = 0.4f;
    float m_protectionTimer = 0.0f;
    int m_controller = 0;
    float m_shake[4] = {};
    int m_shakeCalls = 0;
    int m_mpShotLocations = 0;
    int m_lastMPShotLocation = -1;
    CWeapon* m_pCurrentWeapon = nullptr;

    // Placeholder bookkeeping (tests).
    int m_initCount = 0;
    bool m_bArmed = false; // the weapon factory was ready when Init ran
    int m_multiplayerInits = 0;
    SMPPlayerData* m_pMPRecord = nullptr;
};
