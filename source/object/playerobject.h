#pragma once
// The human player: a moving scene node that turns its pad into movement, carries the player's
// camera, heads-up display and weapons, and raises what matters on the player's script object.
//
// Life cycle. Allocated by the level load's Player phase from the engine allocator (flag 1024; not
// from an object pool), `InitClass` once, `Init` at level start (multiplayer: `Init` then
// `InitMultiplayer(record, false)`), `SetScript` when the player's script object is made, then the
// scene's frame protocol every frame (`playermove.cpp`). A restart in place runs `ReInit`; a
// multiplayer death ends in `Respawn`. The level end deletes it.
//
// Health lives in the script: it is word 0 of the player's script data. Until a script object is
// bound, `GetHitpoints` answers the slot's maximum health (the game loop asks every frame) and
// `SetHealthMax` has nothing to set.
//
// Collision. A capsule of radius 0.39 around the segment from the reference point (the matrix's
// position) up to the eye height answers volume types 0 to 2; the contacts of each sub-step become
// constraints of the player's own solver (128 world, 16 character, 16 touched entries held inside
// the object). The view is the matrix times the view matrix (`m_tmCameraOffset`): the camera offset
// (eye height + 0.1 up) turned by the pitch.
//
// Main thread, except that the Player phase of the level load runs `Init` on the background job
// thread (the main thread draws the loading screen meanwhile and touches no player).

#include "lib/system/vmath.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/ai_core/aidoodad.h"
#include "source/ai_script/bsgameobject.h"
#include "source/display/camera.h"
#include "source/display/frustum.h"
#include "source/object/hearingvolume.h"
#include "source/scene/clsnconstraints.h"
#include "source/scene/scenenode.h"
#include "source/volume/box.h"
#include "source/volume/capsule.h"
#include "source/weapons/weaponparams.h"

#include <cstddef>
#include <map>

class CScreen;
class CVolSphere;
class CSprite;
class CWeapon;
class CPlayerWeaponObject;
class CHierObject;
class CStaticObject;
class CAISplinePath;
class CBullet;
class CCollision;
struct SMPPlayerData;
struct LevelFileContentsStruct_;
struct BS_STRUCT_HitByBulletInfo_struct;

// Tuning values of the player's movement (speeds in units per tick).
constexpr float PHYS_RUNSPEED = 0.066733405f;
constexpr float PHYS_STRAFESPEED = PHYS_RUNSPEED;
constexpr float PHYS_JUMPSPEED = 0.06488155f;
constexpr float PHYS_TURNSPEED = 0.04f;
constexpr float PHYS_UPDOWN_PERCENT = 0.4f;
constexpr float MP_SPEED_SCALE = 1.2f;
// A multiplayer player's running speed (bots and the movement noise the AI hears).
constexpr float BOT_RUNSPEED = PHYS_RUNSPEED * MP_SPEED_SCALE;
constexpr int RESPAWN_FIRE_DELAY = 0;
constexpr float DEFAULT_FOV = 35.0f;
constexpr float COOP_FOV = 40.0f; // the field of view of a co-op player, and the warp view's base
constexpr float PLAYER_GRAVITY = -0.0027276755f;
// Derived from the run speed once at start-up.
extern float WALK_TO_RUN_TRANSITION;      // 0.8 x run speed
extern float STAND_TO_WALK_TRANSITION;    // 0.1 x run speed
extern float PLAYERS_VELOCITY_SOUND_RATE; // 0.88 x run speed

class CPlayerObject : public IMovingSceneNode {
public:
    // First flag word.
    enum : u32 {
        PF_ATTACHED = 0x200,
        PF_TURRET = 0x400,
        PF_MOUNTING = 0x800,
        PF_MECH_MOUNTED = 0x1000,
        PF_PEEK_STARTED = 0x2000,
        PF_SCOPED = 0x4000,
        PF_ON_MOUNTED_GUN = 0x8000,
        PF_FALLING = 0x10000,
        PF_LAUNCHED = 0x20000,
        PF_FORCE_PENDING = 0x40000,
        PF_ON_PATH = 0x80000,
        PF_LEANING = 0x100000,
        PF_HEIGHT_TRANSITION = 0x200000,
        PF_CROUCHED = 0x400000,
        PF_CLIMBING = 0x800000,
        PF_BINOCULARS = 0x1000000,
        PF_AIM_MODE_PREVIOUS = 0x4000000,
        PF_AIM_MODE = 0x8000000,
        PF_GRAVITY = 0x10000000,
        PF_SLIDING = 0x20000000,
        PF_GROUNDED = 0x40000000,
        PF_TOUCHED = 0x80000000,
    };
    // Second flag word (bits 0x1 and 0x2: the mounted-gun muzzles that fired this frame).
    enum : u32 {
        PF2_RIDING_TOGETHER = 0x80, // co-op: both players ride props together
        PF2_TIMED_TASK = 0x100,     // co-op: a timed task holds the player in place
        PF2_TUTORIAL_HOLD = 0x200,  // co-op: the tutorial box is showing for this player
        PF2_HOLSTERED = 0x400,      // co-op: the weapon is holstered
        PF2_INVINCIBLE = 0x800,
        PF2_FIRE_HELD = 0x1000,
        PF2_BUTTON22_HELD = 0x2000,
        PF2_MECH_ROTATION = 0x8000,
        PF2_AIM_DOWN = 0x10000,
        PF2_ALTERNATE_MUZZLE = 0x20000,
        PF2_TWIN_MUZZLES = 0x40000,
        PF2_SHELL_EJECTION = 0x80000,
        PF2_HALT = 0x100000,
        PF2_SUPER_AIM_MODE = 0x200000,
        PF2_TRIGGERS_PROXIMITY = 0x400000,
        PF2_AIM_BLOCKED = 0x800000,
        PF2_TURRET_TURNING = 0x1000000,
        PF2_MOTION_SHAKE = 0x2000000,
        PF2_CAN_CROUCH = 0x4000000,
        PF2_FIRST_STEP = 0x8000000,
        PF2_FALLING_DAMAGE = 0x10000000,
        PF2_FROZEN = 0x20000000,
        PF2_WEAPON_HIDDEN = 0x40000000,
        PF2_INPUT_ENABLED = 0x80000000,
    };
    // The state bit that stops the level timer: bit 30 counted from the most significant bit, as the
    // processor's manuals number them. It is none of the movement flags above, so standing on a
    // floor (`PF_GROUNDED`) does not stop the timer.
    static constexpr u32 STATE_STOP_LEVEL_TIMER = 0x2;

    // Events the player raises on its script.
    static constexpr int EVENT_GRENADES_RESTORED = 25;
    static constexpr int EVENT_MOVEMENT_STATE = 132;
    static constexpr int EVENT_WEAPONS_CHANGED = 164;
    static constexpr int EVENT_FALL_DAMAGE = 225;
    static constexpr int EVENT_JUMP = 360;
    static constexpr int EVENT_FIRE = 16;
    static constexpr int EVENT_FIRE_RELEASED = 149;
    static constexpr int EVENT_BUTTON_14 = 17;
    static constexpr int EVENT_BUTTON_18 = 18;
    static constexpr int EVENT_BUTTON_19 = 19;
    static constexpr int EVENT_BUTTON_22 = 20;
    static constexpr int EVENT_BUTTON_22_RELEASED = 150;
    static constexpr int EVENT_WEAPON_HIDDEN = 258;
    static constexpr int EVENT_WEAPON_SHOWN = 259;

    static constexpr float CAPSULE_RADIUS = 0.39f;
    static constexpr float STANDING_EYE_HEIGHT = 1.1f;
    static constexpr float LOWEST_EYE_HEIGHT = 0.5f;
    static constexpr float FALL_DAMAGE_HEIGHT = 4.0f;
    static constexpr float MAX_CORRECTION_PER_TICK = 0.3f;
    static constexpr float OUT_OF_WORLD_DEPTH = -10000.0f;
    static constexpr int WORLD_CONSTRAINTS = 128;
    static constexpr int CHARACTER_CONSTRAINTS = 16;
    static constexpr int TOUCHED_CHARACTERS = 16;
    static constexpr int DEFAULT_SURFACE_SOUND = 40;
    static constexpr int NAME_SIZE = 12;

    // Stores the screen and camera; the derived speeds are set here.
    static void InitClass(CScreen* screen, CCamera* camera);
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    CPlayerObject();
    ~CPlayerObject() override;
    CPlayerObject(const CPlayerObject&) = delete;
    CPlayerObject& operator=(const CPlayerObject&) = delete;

    // --- life cycle (playerobject.cpp) ---
    void Init();
    void ReInit();
    void InitMultiplayer(SMPPlayerData* record, bool respawning);
    void Respawn();
    void InitAI();
    void CleanUp();
    void Reset() override;

    // --- co-op (playerobject.cpp, playerbody.cpp) ---
    // A two-player co-op level of `shooter_coop` is running.
    static bool IsCoopPlay();
    // The warp view widens with t (0 to 1): 40 + 5t degrees; nothing while a warp effect runs.
    void SetWarpFOV(float t);
    float GetWarpFOV() const { return m_warpFOV; }
    // The end-of-world check: at most three ids are kept (the rest are logged and dropped); a count
    // of 0 or less stores none. Stored and cleared only.
    void SetEOWCheckData(int count, const int* ids);
    void ResetEOWCheckData();
    // Whether the movement lock holds the player in place (it may still turn): forced crouch or
    // lock, its own shoulder-climb platform up, the tutorial box or a timed task.
    bool IsMovementLocked() const;

    // --- shoulder climbing and holstering (playershoulder.cpp) ---
    // Raises or lowers the platform the partner climbs onto: up, an invisible flat box at the
    // player (static object 0xB095BE01, drawn nowhere in co-op) goes into the scene, the player
    // collides with nothing (id -1) and crouches; down, the platform leaves the scene (and goes
    // back to the factory once it is out), collision id 1, the player stands.
    void ToggleShoulderClimbDuck();
    // Puts the weapon away (not drawn, the body's hands empty) or draws it again; the holstered
    // bit follows `holster` also without a weapon. A holstered weapon does not fire.
    void HolsterWeapon(bool holster);

    // --- identity, accessors, transforms ---
    BSObject* GetScriptObject() const override { return m_bsgoPlayer.m_pScriptObject; }
    CAIDoodad* GetAIDoodad() override { return &m_aiDoodad; }
    const CAIDoodad* GetAIDoodad() const override { return &m_aiDoodad; }
    CAIObject* GetAIObject() override { return m_pAIObject; }
    const char* GetName() override { return m_name; }
    int GetTeam() override { return m_team & 0xFF; }
    int GetPlayerIndex() override { return Index(); }
    // The low byte of the player index: also the input device number.
    int Index() const { return m_playerIndex & 0xFF; }
    EClsnId GetCollisionId() const override { return m_collisionId; }
    void SetCollisionId(EClsnId id) override { m_collisionId = id; }
    void GetTMLocalToWorld(CMatrix& out) const override { out = m_tmLocalToWorld; }
    CVector3 GetWorldLinearVelocity() const override { return m_worldVelocity; }
    void GetPosition(CVector3& out) const override { out = m_tmLocalToWorld.GetPos(); }
    void GetCentroid(CVector3& out) const override;
    void GetRightward(CVector3& out) const override { out = m_tmLocalToWorld.GetRight(); }
    void GetForward(CVector3& out) const override { out = m_tmLocalToWorld.GetFront(); }
    void GetUpward(CVector3& out) const override { out = m_tmLocalToWorld.GetUp(); }
    bool IsVisible(CDrawContext& context) const override;
    // Whether the sphere lies in the view the player was drawn with last (its camera and the planes of
    // that view), for tests made outside drawing; the context is lent the player's view for the test
    // and gets its own camera and planes back after it.
    bool ViewContains(const CVolSphere& sphere, CDrawContext& context);
    bool IsDrawEnabled() const override { return true; }
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    CPlayerObject* AsPlayerObject() override { return this; }
    const CPlayerObject* AsPlayerObject() const override { return this; }
    // The stored heading at death, else the yaw; in the co-op program on a mounted gun the heading
    // of the transform's facing axis (playerwarp.cpp).
    float GetHeading() const;
    float GetPitch() const { return m_pitch; }
    float GetEyeHeight() const { return m_eyeHeight; }
    int GetMovementState() const { return m_movementState; }
    bool IsPlayerCrouching() const { return (m_stateFlags & PF_ON_MOUNTED_GUN) || m_eyeHeight < 0.86f; }

    void SetTMLocalToWorld(const CMatrix& m) override;
    void PreTransform(const CMatrix& m) override;
    void Transform(const CMatrix& m) override;
    void Move(const CVector3& v) override;
    void Rotate(const CVector3& axis, float radians) override;
    void Pitch(float radians) override { m_pitch += radians; }
    void Roll(float) override {}
    void Yaw(float radians) override;
    void SetPosition(const CVector3& position) override;
    void SetBasis(const CVector3& right, const CVector3& forward, const CVector3& up) override;
    void Orthonormalize() override { m_tmLocalToWorld.Orthonormalize(); }
    void EnterLightVolume(BPDLightVolume* volume) override;
    void ExitLightVolume(BPDLightVolume* volume) override;
    // --- co-op warps (playerwarp.cpp) ---
    // Warps this player next to `partner`: three units behind it along its heading, else the first
    // of the directions swept around it with sight of the partner and ground below (a partner on a
    // vehicle gun: ground only, up to nine units away), else onto the partner's own spot; then the
    // partner's heading, fog, clip planes and crouch, the warp effect when asked and spawn
    // protection. Nothing without a partner or while a respawn start point is linked.
    void Catchup(CPlayerObject* partner, bool withEffect);
    // Ground below the current position (a line from 0.39 above it down to -10000) and room for the
    // body (a sphere of radius 1.2 raised 0.9 meets nothing); pass-through surfaces left out.
    bool IsWorldPositionLegal();
    // The warp kick: the view at 45 degrees easing back to 40, and a white frame on the display.
    void SetWarpEffect();
    // A scripted warp to a start point: still, on the ground and with the warp effect; the caller
    // sets the matrix.
    void ForceWarpSetUp();
    // The warp beside the partner without `Catchup`'s refusal of a player linked to a start point:
    // a revival at a start that is not there falls back on it.
    void CatchupIgnoringStartPoint(CPlayerObject* partner, bool withEffect);
    // A controller was pulled: a holstered player's trigger messages are deactivated.
    void HandleControllerRemoved();
    static constexpr int EVENT_LEAVE_GUN = 170; // the level script takes the player off its gun
    static constexpr float WARP_EFFECT_FOV = 45.0f;
    static constexpr float WARP_FOV_RATE = 140.0f;
    static constexpr float CATCHUP_PROTECTION_TICKS = 119.88f;
    // What the warps did, for the log and the tests: calls, the last partner and effect, the probes
    // of the legality test.
    struct SWarpLog {
        int catchups = 0;
        CPlayerObject* lastPartner = nullptr;
        bool lastWithEffect = false;
        int forceWarpSetUps = 0;
        int groundLines = 0;
        int roomSpheres = 0;
    };
    SWarpLog m_warpLog;
    void SetLightVolumeTransitionDuration(float ticks) override;

    // --- script, health, save data ---
    // The player's own appended operation: binds its script object.
    virtual void SetScript(BSObject* script);
    // Raises the low 16 bits of `event` on the script object; nothing without one.
    void TriggerScriptEvent(int event, void* data, bool immediate) override;
    float GetHitpoints() const;
    void SetHealthMax();
    int GetMaxHealth() const;
    bool IsInvincible() const;
    void SetInvincible(bool on);
    void SetFallingDamageState(bool on);
    void SetClimbingState(bool on);
    // The player's part of the save data (one call per player, in player order, while the save-point
    // stream is written or read).
    void StoreSaveData();
    void RestoreSaveData();
    // Records the level as finished in the settings when the level word's beaten bit is set.
    void SetFinishedLevelData();
    // The grenades the player carries (0 without a grenade weapon).
    int GetGrenadeCount() const;

    // --- weapons (the ring, the selection and the view model come with the first-person weapons) ---
    // The first-person weapon of `crc` from the animated-object factory, entered in the id map and
    // the ring (not selectable yet); null when the player has it already or the pool is full.
    CPlayerWeaponObject* AddPlayerWeapon(u32 crc);
    // Enters a weapon object in the ring by its kind: before the first weapon whose kind is not
    // below it, so a kind equal to the head's goes behind all weapons of that kind.
    void InsertIntoWeaponRing(CPlayerWeaponObject* weapon);
    // Sets the selectable flag of the weapon of `crc`; false without one.
    bool SetWeaponEnable(u32 crc, bool enable);
    // Whether the ring holds a selectable weapon other than the current one.
    bool CanPlayerSwitchWeapon() const;
    // Walks the ring from the current weapon (backwards for direction < 1) to the next selectable
    // weapon (carrying `crc`, when not 0) and makes it current; the walk back to the current weapon
    // puts it away. At most one full circle. True when a weapon became current.
    bool CycleWeapon(int direction, u32 crc);
    CPlayerWeaponObject* GetCurrentPlayerWeapon() const {
        return (m_stateFlags & PF_ON_MOUNTED_GUN) ? nullptr : m_pCurrentWeapon;
    }
    // The weapon in hand: the mounted gun's while mounted, else the current weapon's, or null.
    CWeapon* GetCurrentWeapon() const;
    // Of `GetCurrentWeapon` (the heads-up display's read-out): its bullet icon, loaded and carried
    // rounds; null and 0 without a weapon.
    CSprite* GetCurrentBulletSprite() const;
    int GetCurrentWeaponClipAmoCount() const;
    int GetCurrentWeaponReserveAmoCount() const;
    CPlayerWeaponObject* GetWeaponByCRC(u32 crc) const;
    CPlayerWeaponObject* GetWeaponRingHead() const { return m_pWeaponRing; }
    // The script's answer to event 16: recoil intake, then the trigger held.
    void FireMyWeapon(float strength);
    void ThrowGrenade(float strength);
    int GetNumGrenades() const { return GetGrenadeCount(); }
    void ResetGrenadeCount(int n);
    // Raises 258 on hiding and 259 on showing, on a change only.
    void SetHideWeapon(bool hide);
    // Deletes the binocular overlay sprite when there is one.
    void FreeBinocularOverlay();
    // With a current weapon, drops it as a pickup (power-up type 3) at the player's matrix with its
    // loaded and carried rounds; nothing otherwise.
    void DropMPDumpObject();
    // The multiplayer weapon set (`InitMultiplayer` passes level resource 13 chosen by the level's
    // weapon-set id): on the first call the weapons, the grenade and the start rounds, then the
    // first weapon in hand; on a respawn the start rounds and start flags again. Nothing without a
    // set; a list shorter than the weapons' gives 0 for the weapons it misses.
    void InitMultiplayerWeapons(const LevelFileContentsStruct_* set, bool respawning);
    // Fire and weapon buttons to script events (step 20 of `BeginUpdate`); `dt` in ticks.
    void UpdateWeaponButtons(float dt);
    // The weapon id map: weapon name CRC to first-person weapon object, in CRC order.
    const std::map<u32, CPlayerWeaponObject*>& GetWeaponIds() const { return m_weaponIds; }
    CWeapon* GetGrenadeWeapon() const { return m_pGrenade; }
    CWeapon* GetMountedWeapon(int i) const { return (i >= 0 && i < 3) ? m_pMountedWeapons[i] : nullptr; }
    // Body, protection and feedback as damage reads them: the crouch, the capsule's radius, the
    // spawn-protection ticks left and the pad that rumbles.
    bool IsCrouching() const { return IsPlayerCrouching(); }
    float GetCapsuleRadius() const { return m_capsuleRadius; }
    float GetProtectionTimer() const { return m_spawnProtection; }
    int GetController() const { return Index(); }

    // --- hits, pickups and death (playerdamage.cpp) ---
    // The hit itself is `HandleBulletCollision` (frame protocol, below): a projectile, or a thrown
    // knife (type 4) or wrench (7), raises event 40 with a hit record on the script (which counts
    // the damage), shows a hit marker, rumbles the pad and sounds; frozen players ignore bullets.
    // The co-op program ignores projectiles of script type 28, and a lone vehicle gunner only hears
    // the impact; in co-op play a protected player, and a player hit by a player's bullet while
    // friendly fire is off, take no damage.
    static constexpr int EVENT_PICKUP_MESSAGE = 379; // sent to a generic pickup's script
    static constexpr int EVENT_DEATH_ENDED = 121;
    static constexpr float DEATH_TICKS = 180.0f;
    static constexpr int RUMBLE_HIT = 12;
    // A pickup touched (collision id 14): weapons, ammunition, grenades, health and generic pickups
    // by the dump object's pickup record. Nothing for an object that is no dump object. A pickup
    // that gives nothing (full weapon, grenades or health) stays in the world. In co-op, with the
    // share options on, what the player cannot use goes to a living partner when both displays show
    // no warp warning (the partner is told, and told when it was too far away); the pickup goes when
    // either player gained.
    void HitPickup(CStaticObject* pickup);
    // The multiplayer hook of a counted hit (nothing with damage 0).
    void SetMPShotLocation(BS_STRUCT_HitByBulletInfo_struct* hit);
    // The script's answer to running out of hit points: collision id 25, frozen, weapon put away,
    // input off, crouching, 180 ticks of swaying view (and, outside multiplayer, a fade to black and
    // a falling master volume), then event 121. Nothing while a sequence runs.
    void StartDeathSequence();
    // One step of the sequence (from `BeginUpdate` while the death timer runs).
    void UpdateDeathSequence(float dt);
    bool IsDying() const { return m_deathTimer > 0.0f; }

    // --- co-op revival (playerrevive.cpp) ---
    // A co-op player whose death sequence is over waits REVIVE_TICKS, then comes back (`Revive`)
    // unless its partner is dead or pinned down by more than one soldier within REVIVE_ENEMY_RANGE;
    // a held-back revival parks the timer at REVIVE_HELD_TICKS and keeps the player at its partner
    // until the test passes. The level is lost only when both are down, in the two vehicle-gun
    // cases (`DeathEndsLevel`) or on level NO_REVIVAL_LEVEL.
    static constexpr float REVIVE_TICKS = 299.7f;
    static constexpr float REVIVE_HELD_TICKS = 599.4f;
    static constexpr float REVIVE_ENEMY_RANGE = 30.0f;
    static constexpr int REVIVE_MAX_ENEMIES = 1;
    static constexpr float SPAWN_PROTECTION_TICKS = 119.88f;
    static constexpr float TICKS_PER_SECOND = 59.94f;
    static constexpr int NO_REVIVAL_LEVEL = 11;
    static constexpr int EVENT_REVIVED = 381;
    // The seconds left before the revival is due, for the heads-up display: 6 when the wait starts,
    // 1 when it is due, -4 while it is held back.
    float GetTimeToRespawn() const { return (REVIVE_TICKS - m_respawnTimer) * (1.0f / TICKS_PER_SECOND) + 1.0f; }
    // Brings a dead co-op player back beside its partner, or at the player start whose "ID" the
    // script linked (`m_respawnStartPointID`); without a partner it comes back where it lies.
    void Revive();
    // The partner in the scene (player index XOR 1), or null when that slot is empty.
    CPlayerObject* GetPartner() const;
    bool IsDead() const { return (m_stateFlags2 & PF2_FROZEN) != 0; }
    // The vehicle-gun cases in which this player's death loses the level although the partner
    // lives: it mans a vehicle gun while the partner rides the vehicle off the gun (A), or it is on
    // a vehicle gun off any prop while the partner is on neither (B).
    bool DeathEndsLevel(const CPlayerObject& partner) const;

    // --- what the heads-up display reads ---
    // Zoomed: the aim trigger is held (aim mode). Binoculars up; the first-person weapon hidden.
    bool IsZoomed() const { return (m_stateFlags & PF_AIM_MODE) != 0; }
    bool IsUsingBinoculars() const { return (m_stateFlags & PF_BINOCULARS) != 0; }
    bool IsWeaponHidden() const { return (m_stateFlags2 & PF2_WEAPON_HIDDEN) != 0; }
    // The display's main elements suppressed; the ammunition read-out hidden; the ticks left of the
    // health meter's blinking. The heads-up display only reads them: no game rule or script built-in
    // sets them, so they keep their start values (shown, shown, no blinking).
    bool IsHUDSuppressed() const { return m_bSuppressHUD != 0; }
    bool IsAmmoHidden() const { return m_bHideAmmo != 0; }
    float GetHUDFlashTimer() const { return m_hudFlashTimer; }
    // The multiplayer death view turns from the heading and pitch saved at the start toward these:
    // toward the firer of the last counted hit when it is known, else it stays where it was.
    float GetDeathTargetHeading() const { return m_deathTargetHeading; }
    float GetDeathTargetPitch() const { return m_deathTargetPitch; }

    // --- scripted movement paths (playerpath.cpp) ---
    // Moves the player along `positionPath` over `seconds` (the parameter runs from 0 to 1 at
    // 1 / seconds / 59.94 per tick) and, with a facing path, turns the view along the position
    // path's tangent (the same path) or toward the facing path's point. Either path may be null. A
    // time of 0 or less (or not a number) walks the path to its end in the next step.
    void MoveOnPath(CAISplinePath* positionPath, CAISplinePath* facingPath, float seconds);
    void StopPath();
    bool IsOnPath() const { return (m_stateFlags & PF_ON_PATH) != 0; }
    // One sub-step along the path (from `AttemptUpdateFacing`): the velocity that reaches the path's
    // point at the middle of the step, the facing, and the end once the parameter passes 1. A step
    // of 0 ticks moves nothing.
    void UpdateMovePath(float dt);
    // The point and tangent of a path at t (`CAISplinePath::Evaluate`): false without a path or
    // segments.
    static bool EvaluateSplinePath(const CAISplinePath* path, float t, CVector3& out);
    static bool EvaluateSplineTangent(const CAISplinePath* path, float t, CVector3& out);

    // --- the third-person body others see (playerbody.cpp) ---
    // Allocates the body from the animated-player pool with the skin of `record` (first multiplayer
    // set-up), binds it to this player and puts it in the scene; nothing when there is one.
    void AttachBody(const SMPPlayerData& record);
    // The body follows the player, 0.4 lower, with the locomotion speed and direction code of this
    // commit (CommitUpdate, multiplayer and co-op).
    void UpdateBody();
    // The body holds the weapon of the same name as the current one (weapon switches).
    void SwitchBodyWeapon();
    // Hides the body's weapon in "rt_hand" while the player is on a mounted gun, shows it again after.
    void ShowBodyWeapon(bool shown);
    // A cut-scene's letterbox: the letterbox built-ins show it on the first player's display, and it
    // holds every player's weapon back (`fallback`'s own display when there is no first player).
    static bool CutSceneLetterbox(const CPlayerObject* fallback = nullptr);
    static constexpr float kBodyZOffset = -0.4f;
    // Co-op: the body of the player's own skin ("playera" for player 0, "playerb" for player 1),
    // made once; then the first-person weapons mirrored onto it and the body named in the script
    // data. A skin without a definition leaves the player without a body.
    void InitCoopBody();
    // Replaces the body with one of `skinCrc` for player indices 0 and 1 (any other index keeps
    // it), registers it again and sends it the standing event.
    void CoopChangeMesh(int playerIndex, int skinCrc);
    CAnimatedPlayer* GetBody() const { return m_pAnimatedPlayer; }
    static constexpr int kBodyWeaponRounds = 999;

    // --- frame protocol (playermove.cpp) ---
    void BeginUpdate(float dt) override;
    void UpdateAI(float dt) override;
    void AttemptUpdate(float dt) override;
    void UpdateCollisionVolumes() override;
    void OnCollision(const CCollision& collision) override;
    bool Constrain(float weight) override;
    void CommitUpdate() override;
    void PostUpdate(float dt) override;
    void Draw(CDrawContext& context) override;
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    void Halt() override;
    void ApplyForceTo(const CVector3& direction, float magnitude) override;
    void BeginStand();
    void BeginCrouch();
    // The co-op crouch button (`pressed`: this frame's press, input on and standing or riding):
    // inside a crouch action it raises or lowers the shoulder-climb platform; otherwise it crouches
    // or stands, not while the platform is up or a crouch is forced. A player that may no longer
    // crouch stays crouched.
    void UpdateCoopCrouch(bool pressed);
    void StartPlayerCrouched();
    void UpdateHeight(float dt);
    // The view of a player riding a carrier, again at its commit: the camera placed and projected
    // (`PlacePlayerCamera`), the aim assist's target, and unless the weapon is hidden the current
    // weapon's transforms and muzzle flash and the grenade's fire origin and direction.
    void UpdateAttachedView();
    void PlaySounds(bool onGround, bool jumped, float fallHeight, float dt);

    // --- aim assist and target finding (playeraim.cpp) ---
    // Aim assist of a player riding a carrier in aim mode: the view locks onto the nearest living
    // soldier along the line of sight (team-2 soldiers first), else onto what the line hits.
    class AimAdjust {
    public:
        static constexpr float LINE_LENGTH = 200.0f;
        static constexpr float MIN_PARAMETER = 0.005f;
        static constexpr float CANDIDATE_DISTANCE = 10.0f; // soldiers not of team 2
        static constexpr float FOLLOW_DISTANCE = 20.0f;    // a target further off the line is dropped
        static constexpr float NO_HIT_SHARE = 0.25f;       // the point 50 units ahead
        static constexpr float SNAP_DISTANCE = 5.0f;       // closer points leave the view alone
        static constexpr int PREFERRED_TEAM = 2;

        // On, with no target, then a first `UpdateTarget` at once.
        void Enable(const CCamera& camera);
        // Off: no target, no point.
        void Disable();
        // Chooses or follows the target along the camera's forward line (only while enabled).
        void UpdateTarget(const CCamera& camera);
        // Absolute yaw and pitch from the camera's view to the aim point; the caller subtracts them.
        // Left as they are while disabled, without a point or within 5 units.
        void UpdatePlayer(float& yawCorrection, float& pitchCorrection, const CCamera& camera) const;

        bool IsEnabled() const { return m_enabled; }
        bool HasPoint() const { return m_hasPoint; }
        ISceneNode* GetTarget() const { return m_target.Get(); }
        const CVector3& GetAimPoint() const { return m_aimPoint; }

    private:
        WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_target;
        CVector3 m_aimPoint{0.0f, 0.0f, 0.0f};
        CVector3 m_lastAimPoint{0.0f, 0.0f, 0.0f};
        bool m_hasPoint = false;
        bool m_enabled = false;
    };

    // The multiplayer cross-hair probe: each facing step collects the bots and other players near
    // the view line (at most 8), keeps the list only when one of them is in plain view, names the
    // best one on the heads-up display, then forgets the list.
    class TargetFind {
    public:
        static constexpr int MAX_CANDIDATES = 8;
        static constexpr float EMPTY_SCORE = 9999.0f;
        static constexpr float LINE_LENGTH = 150.0f;
        static constexpr float NEAR_LINE = 1.0f;
        static constexpr float EYE_HEIGHT = 1.2f; // the standing camera offset, whatever the eye height
        static constexpr float RAISE = 0.6f;
        static constexpr float RAISE_POSTURE_5 = 1.25f;
        static constexpr float RAISE_SECOND_POSTURE = 1.5f;
        static constexpr int DISPLAY_SHOWN = 2;
        enum : unsigned char { KIND_NONE = 0, KIND_SAME_TEAM = 1, KIND_OTHER_TEAM = 2 };

        struct TargetInfo {
            WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> node;
            unsigned char kind = KIND_NONE;
            CVector3 position{0.0f, 0.0f, 0.0f};
            float score = EMPTY_SCORE;
        };

        void Enable(CPlayerObject* player);
        // Collects the candidates along the line from `view` (the player's matrix), sorts them and
        // keeps them only when one of them is unobstructed.
        void DetectTargets(const CMatrix& view);
        // The best candidate (also a walled one) becomes the current target and its name is shown.
        void ChooseTarget();
        void ClearTargets();
        // False when 8 candidates are held.
        bool AddTarget(ISceneNode* node, const CVector3& position, float score, unsigned char kind);

        bool IsEnabled() const { return m_enabled; }
        int GetCount() const { return m_count; }
        const TargetInfo& GetCandidate(int i) const { return m_candidates[i]; }
        ISceneNode* GetCurrentTarget() const { return m_current.Get(); }
        int GetDisplayState() const { return m_displayState; }

    private:
        // The candidate's projection onto the line from `start` along `axis` (unit, `length` long):
        // the score d x t when it lies within 1 unit of the line and t is in [0.01 / 150, 1].
        static bool ScoreOnLine(const CVector3& start, const CVector3& axis, const CVector3& point, float& score);

        WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_player; // the owning player
        WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_current;
        TargetInfo m_candidates[MAX_CANDIDATES];
        int m_count = 0;
        bool m_enabled = false;
        int m_displayState = 0;
    };

    AimAdjust& GetAimAdjust() { return m_aimAdjust; }
    TargetFind& GetTargetFind() { return m_targetFind; }

    // --- look and aim (playerlook.cpp) ---
    // Reads the slot's profile each frame: the turn-rate multiplier, the look inversion and the
    // pitch axis of the controller configuration.
    void ReadLookSettings();
    // Aim mode for this frame from the aim trigger, the weapon in hand and the footing; leaving it
    // ends a lean at its anchor, entering it anchors the lean at the current position.
    void UpdateAimMode(bool onGround);
    // This frame's pitch and yaw rates from the look stick (normal look, or aim mode slowed by the
    // zoom); 0 with input disabled.
    void UpdateLookRates(float dt);
    // Aim mode's movement: no walking; the left stick leans instead.
    void AimModeMovement();
    // Leans toward anchor + right x the lean axis; the stick at rest snaps a lean back.
    void PeekLeftRight();
    // Eye-height rates toward the peek (crouched) or duck (standing) target.
    void PeekUp(float h);
    void DuckDown(float d);
    // Moves the eye height toward its target (peek and duck in aim mode, else standing or the
    // crouched floor), at most 0.04 per frame, while no posture change runs.
    void UpdateEyeHeightServo(float dt, bool onGround = false);
    // Turns heading and pitch by this frame's rates, recovers from and applies recoil, clamps the
    // pitch and rebuilds the view matrix.
    void AttemptUpdateFacing(float dt);
    // The view matrix: the camera offset, turned about x by -(pitch + shake pitch).
    void RebuildViewMatrix();
    // Recoil of a shot: vertical kick and horizontal spread applied by the next facing updates.
    void AddRecoil(float vertical, float horizontal);
    // The look speed factor of aim mode: the scope's zoom, the weapon's aim turn scale, super aim.
    float AimTurnScale() const;
    // Recomputed every drawn frame: scoped in aim mode with a scope in hand that is not reloading.
    void UpdateScopedFlag();
    bool IsScoped() const { return (m_stateFlags & PF_SCOPED) != 0; }
    bool IsInAimMode() const { return (m_stateFlags & PF_AIM_MODE) != 0; }
    // The current weapon's aim type (0 none, 2 field of view, 3 scope; every weapon scopes under the
    // all-weapons-scoped cheat); 0 without a current weapon.
    int CurrentAimType() const;
    // The current weapon's `CWeapon`, or null.
    const CWeapon* CurrentHandWeapon() const;
    bool ReloadingWithRoundsCarried() const;

    // --- camera shake, field of view and look-at (playerview.cpp) ---
    // One shake of the view: a magnitude that ramps to its target, holds for a duration and then
    // fades out. Times in ticks. Non-finite inputs count as 0 (they come from scripts).
    class CCameraShake {
    public:
        static constexpr float FOREVER = 100000.0f; // a duration that never runs out
        // Target 2 x magnitude reached over max(ramp, 1) ticks; after `duration` ticks (outside
        // [0, FOREVER]: 0; at least the ramp) a fade of max(fade, 1) ticks begins.
        void SetShake(float magnitude, float rampTime, float fadeOutTime, float duration);
        void SetShake(float magnitude, float rampTime) { SetShake(magnitude, rampTime, 0.0f, FOREVER); }
        void Update(float dt);
        // Adds a random step of up to a quarter of the magnitude to both offsets; while fading, the
        // offsets then shrink with the magnitude.
        void Evaluate(float& pitch, float& yaw) const;
        bool IsActive() const { return m_rate != 0.0f || m_current != 0.0f; }

        float m_current = 0.0f;
        float m_target = 0.0f;
        float m_fadeReference = 1.0f; // 1 / current at the last SetShake (1 when current was 0)
        float m_fadeOutTime = 1.0f;
        float m_duration = FOREVER;
        float m_elapsed = 0.0f;
        float m_rate = 0.0f; // per tick; 0 once the target is reached
    };

    // Turns a view onto a node or a point over a given time. The node is watched: once it is
    // destroyed the view keeps turning toward where it was last seen. Active until `Disable`, also
    // after the time has run out.
    class LookAtTarget {
    public:
        // A null node makes it inactive.
        void Enable(ISceneNode* node, float time);
        void Enable(const CVector3& point, float time);
        void Disable();
        // Turns `yaw` (about z) and `pitch` (about the view's x) of a view based on `base` so that
        // the view arrives on the target when the remaining time runs out.
        void UpdatePlayer(const CMatrix& base, float& yaw, float& pitch, float dt);
        bool IsActive() const { return m_active; }
        ISceneNode* GetNode() const { return m_node.Get(); }
        float GetRemaining() const { return m_remaining; }

    private:
        WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_node;
        CVector3 m_point{0.0f, 0.0f, 0.0f};
        float m_remaining = 0.0f;
        bool m_active = false;
    };

    // The event shake (explosions, scripts) and the background shake (rumbling ground).
    void SetCameraShake(float magnitude, float ramp, float fade, float duration) {
        m_eventShake.SetShake(magnitude, ramp, fade, duration);
    }
    void StartCameraShake(float magnitude, float ramp) { m_eventShake.SetShake(magnitude, ramp); }
    void StopCameraShake(float time) { m_eventShake.SetShake(0.0f, time); }
    void StartBackgroundCameraShake(float magnitude, float ramp) { m_backgroundShake.SetShake(magnitude, ramp); }
    void StopBackgroundCameraShake(float time) { m_backgroundShake.SetShake(0.0f, time); }
    // The motion shake follows the player's speed share up to `amplitude`, moving at amplitude /
    // ramp per tick (a ramp of 0 moves straight to its target). Off for an amplitude of 0 or less.
    void DoMotionShake(float amplitude, float rampTime);
    // Advances the shakes and adds their jitter to the offsets (the larger shake wins, the event
    // shake on a tie; the motion shake adds its own); the offsets return to 0 only once nothing
    // shakes.
    void ShakeCamera(float& pitchOffset, float& yawOffset, float dt);

    // Moves the field of view toward `target` at `rate` degrees per second; nothing (not even a
    // rate change) when the field of view is already there.
    void TransitionFOV(float target, float rate);
    // The script's zoom: a non-zero `fov` becomes the zoom, clamped to [zoom floor, 35]; the view
    // then moves there at once.
    void SetZoom(float fov);
    // The narrowest zoom: 5, or on a scoped mounted gun 35 / its magnification within [5, 35].
    float ZoomFloor() const;
    // Per frame: the field of view moves by its rate (`BeginUpdate` step 5), and its target follows
    // aim mode, the weapon's aim type, the scope and binoculars' zoom axis (after the aim mode).
    void AdvanceFieldOfView(float dt);
    void UpdateFieldOfViewTarget(float dt);
    void CoopFieldOfViewTarget();

    // Look-at of the view (scripts start and stop it); while active the look input is ignored and
    // the fire input does nothing.
    LookAtTarget& GetLookAt() { return m_lookAt; }
    bool IsLookingAt() const { return m_lookAt.IsActive(); }
    // The look-at trigger: while the player faces the point `distance` ahead of the trigger's
    // object within `angleDegrees`, event 265 goes to the trigger's script every frame. A null
    // trigger clears it.
    void HandleLookatTrigger(BSObject* trigger, float angleDegrees, float distance);
    void TestLookatTrigger();

    // --- mounted guns (playermountedgun.cpp) ---
    // Mounts `gun` (a plain gun, or a part of a hierarchical object) when `use` and the player is
    // on no gun; dismounts when not `use` and mounting or mounted. The mount completes in a later
    // `BeginUpdate` once the player faces the gun within its yaw limit. A gun that another player
    // uses is still mounted (event 170 tells the script, which decides). In co-op a vehicle's gun
    // has a second seat (nodes MMG_NODE_*_SECOND) that player 1 takes while player 0 mans a gun of
    // a vehicle, and second limits ("MaxVerticleAngle2", "MaxHorizontalAngle2") read by player 0
    // beside its partner on the same vehicle and by player 1 otherwise; the body's hands are empty
    // on the gun, and a player killed alone on a vehicle gun keeps its vehicle-gun bit.
    void SetUsingMountedMachineGun(bool use, CStaticObject* gun);
    // Places the player (and its camera) at the gun's view node and aims the mounted weapon
    // through its muzzle. `gunMatrix` is the mounted gun's own matrix (the gun part's, when a
    // hierarchy hands it over); any other matrix, and a player on no gun, are ignored.
    void SetPlayersMountedMGPositions(const CMatrix* gunMatrix);
    // A spent shell leaves the gun's ejection node.
    void EjectMountedMGShell();
    // The fuse of the turret weapon's rounds.
    void SetDetonationTimeForPlayerTurret(float fuse);
    // A hierarchical part that turns with the mounted gun's yaw (null: none).
    void AttachHierBaseToMMG(CHierObject* base);
    bool IsMountingGun() const { return (m_stateFlags & PF_MOUNTING) != 0; }
    // Where the co-op body sits on a mounted gun relative to the gun's placed trigger, in the
    // trigger's axes (set by a script built-in once the player is on the gun; mounting clears it).
    CVector3 m_avatarGunOffset{0.0f, 0.0f, 0.0f};
    // `shooter_coop`: places the body on the gun at the commit (`UpdateBody`): at the gun trigger's
    // position moved by the avatar offset, which a downward view draws in towards the gun (not on
    // the anti-aircraft gun, where the offset is in the player's own axes instead).
    void PlaceBodyOnGun(CAnimatedPlayer& body) const;
    // On the anti-aircraft gun: a mounted gun whose script is of class "Howitzer", on level 3.
    bool UsingAAGun() const;
    static constexpr u32 AA_GUN_CLASS_ID = 0x7B1B47C7u;
    static constexpr int AA_GUN_LEVEL = 3;
    bool IsOnMountedGun() const { return (m_stateFlags & PF_ON_MOUNTED_GUN) != 0; }
    // Mounting or on a gun that belongs to a vehicle (a hierarchy object).
    bool MansVehicleGun() const;
    // The other player in co-op play; null outside it.
    CPlayerObject* CoopPartner() const;
    // The mounted object: the gun, or the gun part of a hierarchical object; null when off a gun.
    CStaticObject* GetMountedObject() const;
    CHierObject* GetMountedOwner() const;
    float GetGunYaw() const { return m_gunYaw; }
    float GetGunPitch() const { return m_gunPitch; }

    // Gun model node ids (name CRCs).
    static constexpr u32 MMG_NODE_VIEW = 0x48C00881u;
    static constexpr u32 MMG_NODE_MUZZLE = 0xE6E804D5u; // a second one makes twin muzzles
    static constexpr u32 MMG_NODE_SHELL = 0x11BC0F1Fu;
    // A co-op vehicle gun's second seat: its view and muzzle nodes.
    static constexpr u32 MMG_NODE_VIEW_SECOND = 0x8022CDB3u;
    static constexpr u32 MMG_NODE_MUZZLE_SECOND = 0xEC8A7052u;
    static constexpr u32 MMG_SHELL_OBJECT = 0x357A1C01u;
    static constexpr float MMG_TURNSPEED = 0.03f;
    static constexpr int EVENT_MMG_NOT_ALIGNED = 170; // also: the gun is used by another player
    static constexpr int EVENT_TURRET_TURNING = 22;
    static constexpr int EVENT_TURRET_STOPPED = 23;
    static constexpr int EVENT_LOOKAT_TRIGGER = 265;

    // Whether proximity triggers see the player (a script built-in switches it).
    bool ChecksTriggers() const { return (m_stateFlags2 & PF2_TRIGGERS_PROXIMITY) != 0; }

    // The node that hears bullets passing close to the player.
    ISceneNode* GetHearingVolume() const { return m_pHearingVolume; }

    // --- members ---
    // Placement and motion.
    CMatrix m_tmLocalToWorld;
    CMatrix m_tmCameraOffset; // the view matrix relative to the body (applied first)
    float m_heading = 0.0f;
    float m_pitch = 0.0f;
    float m_deathHeading = 0.0f;
    CVector3 m_cameraOffset{0.0f, 0.0f, STANDING_EYE_HEIGHT + 0.1f};
    CVector3 m_localVelocity{0, 0, 0};
    CVector3 m_worldVelocity{0, 0, 0};
    CVector3 m_force{0, 0, 0};
    CVector3 m_lastPosition{0, 0, 0};
    float m_pitchRate = 0.0f, m_yawRate = 0.0f;
    float m_shakePitch = 0.0f, m_shakeYaw = 0.0f;
    float m_eyeHeight = STANDING_EYE_HEIGHT;
    float m_eyeHeightRate = 0.0f;
    float m_fallStart = 0.0f;
    float m_deathTimer = 0.0f;
    float m_spawnProtection = 0.0f;
    int m_fireDelay = 0;
    int m_surfaceSound = DEFAULT_SURFACE_SOUND;
    int m_landingCountdown = 0;
    float m_footstepTimer = 0.0f;
    int m_movementState = 0;
    float m_pendingKick = 0.0f, m_pendingSpread = 0.0f, m_accumulatedKick = 0.0f, m_previousPitch = 0.0f;
    float m_speedDamping = 1.0f;
    CVector3 m_leanAnchor{0, 0, 0};
    float m_stepTime = 1.0f;      // of the current sub-step, for `Constrain`
    float m_lastHorizontalSpeed = 0.0f; // of the last frame, for the movement state
    float m_turnRateMultiplier = 1.0f;
    float m_lookInversion = 1.0f;
    int m_altPitchAxis = 0;  // 0: the normal pitch axis; else input event 130 or 132
    float m_spinPush = 0.0f; // this player's own spin push (split-screen players never share it)
    s32 m_unhingedPitch = 0; // set by the unhinge-camera-pitch built-in: no pitch limits

    // Collision.
    float m_capsuleRadius = CAPSULE_RADIUS;
    mutable CVolCapsule m_localCapsule;
    mutable CVolCapsule m_worldCapsule;
    IVolume* m_pType3Volume = nullptr;
    IVolume* m_pType3World = nullptr;
    CVolBox m_localBox;
    CVolBox m_worldBox;
    SClsnConstraint m_worldConstraints[WORLD_CONSTRAINTS];
    SClsnConstraint m_characterConstraints[CHARACTER_CONSTRAINTS];
    CClsnConstraintsBase::STouchedCharacter m_touchedCharacters[TOUCHED_CHARACTERS];
    CClsnConstraintsBase m_constraints;
    float m_bestFloorZ = 0.0f;
    CHearingVolume m_hearingVolume;
    ISceneNode* m_pHearingVolume = nullptr; // the hearing volume once it is set up

    // References and sub-objects.
    BSGO_Player m_bsgoPlayer;
    CAIPlayerDoodad m_aiDoodad;
    CAIObject* m_pAIObject = nullptr;
    CCamera m_camera;
    CFrustum m_frustum; // of the view drawn through the camera
    // Multiplayer: the view-projection (world-to-clip) matrix of the last frame drawn in this
    // player's own viewport.
    CMatrix m_tmViewProjection;
    CHeadsUpDisplay m_hud;
    s32 m_bSuppressHUD = 0;
    s32 m_bHideAmmo = 0;
    float m_hudFlashTimer = 0.0f; // ticks
    std::map<u32, CPlayerWeaponObject*> m_weaponIds;
    CPlayerWeaponObject* m_pCurrentWeapon = nullptr;
    CPlayerWeaponObject* m_pWeaponRing = nullptr; // the ring's head (lowest kind)
    u32 m_currentWeaponCrc = 0;
    CWeapon* m_pGrenade = nullptr;
    u32 m_grenadeCrc = 0;
    CWeapon* m_pMountedWeapons[3] = {};
    int m_mountedGunIndex = -1;
    CVector3 m_mountedFlashScale{1.0f, 1.0f, 1.0f};
    u32 m_mountedPuffCrc = 0;
    float m_turretBulletSpeedScale = 1.0f;
    CSprite* m_pMuzzleFlash = nullptr;
    CSprite* m_pBinocularOverlay = nullptr; // owned; set by the binoculars built-in
    static CSprite* s_pCrosshair;
    BSObject* m_pAttachedObject = nullptr;
    // Written by the carrier the player rides with its own view control (attachableobject.h):
    // where the seat is, and the carrier's turn about z and y during the last step.
    CVector3 m_seatPosition{0, 0, 0};
    float m_seatYawChange = 0.0f;
    float m_seatPitchOffset = 0.0f;
    CAnimatedPlayer* m_pAnimatedPlayer = nullptr;
    CVector3 m_bodyCommitPosition; // where the body's locomotion was measured from last
    float m_fieldOfView = DEFAULT_FOV;
    float m_zoom = 15.2f;
    float m_fovRate = 0.0f;
    int m_playerIndex = 0;
    int m_viewportIndex = 0;
    int m_team = 0;
    char m_name[NAME_SIZE] = "Player";
    EClsnId m_collisionId = static_cast<EClsnId>(1);
    u32 m_stateFlags = 0;
    u32 m_stateFlags2 = 0;
    int m_lastStart = -1; // the player start used last (multiplayer respawns)
    // Mounted gun.
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_mountedGun;   // the gun or the gun part
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_mountedOwner; // a hierarchical gun's root
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_mountedBase;  // turns with the gun's yaw
    const void* m_pLastMountedGun = nullptr; // compared only: a new gun is reloaded at mounting
    CWeapon* m_pMountedWeapon = nullptr;
    float m_gunYaw = 0.0f, m_gunPitch = 0.0f; // from the gun's rest orientation
    float m_gunYawLimit = 0.0f, m_gunPitchLimit = 0.0f;
    float m_turretTurnScale = 1.0f;
    CMatrix m_tmGunView, m_tmGunShell;
    CMatrix m_tmGunMuzzle[2];
    CMatrix m_tmGunRest;      // a plain gun's rest matrix when it has no trigger
    CMatrix m_tmMountSaved;   // the player's matrix at mounting
    CVector3 m_mountOffset{0.0f, 0.0f, 0.0f}; // hierarchical: owner's position - player's position
    EClsnId m_savedGunClsnId = CLSN_NONE;
    float m_lastOwnerHeading = 0.0f;
    CVector3 m_lastGunForward{0.0f, 1.0f, 0.0f};
    // The mounted weapon fires with this player's own copy of its record, so that the gun's
    // overrides never reach the record every user of that weapon shares.
    WeaponProperties_struct* m_pSavedWeaponRecord = nullptr;
    WeaponProperties_struct m_mountedWeaponRecord{};
    int m_mountedPuffCount = 0;
    // The firing sway: a triangle wave of this player's own.
    float m_swayOsc = 0.0f, m_swayStep = 1.0f, m_swayDistance = 0.006f;
    // Where the view node sat when the gun was mounted (the co-op vehicle gun's recoil moves it
    // from there).
    CVector3 m_gunViewBase{0.0f, 0.0f, 0.0f};

    // View effects.
    CCameraShake m_eventShake;
    CCameraShake m_backgroundShake;
    float m_motionShakeAmplitude = 0.0f;
    float m_motionShakeRamp = 0.0f;
    float m_motionShakeValue = 0.0f;
    float m_fovTarget = DEFAULT_FOV;
    s32 m_fovOverride = 0;              // set by the script's game field of view: outside aim mode it stays
    float m_mountedMagnification = 0.0f; // the mounted gun's scope; 0: none
    LookAtTarget m_lookAt;
    AimAdjust m_aimAdjust;
    TargetFind m_targetFind;
    BSObject* m_pLookatTrigger = nullptr;
    s32 m_lookatTriggerId = -1; // the trigger's unique id when set: a destroyed trigger is dropped
    float m_lookatTriggerAngle = 0.0f; // radians
    float m_lookatTriggerDistance = 0.0f;
    // Scripted path.
    CAISplinePath* m_pPositionPath = nullptr;
    CAISplinePath* m_pFacingPath = nullptr;
    float m_pathT = 0.0f;
    float m_pathRate = 0.0f; // per tick
    // Death: the pitch saved at the start (the heading is `m_deathHeading`) and the multiplayer
    // view's target; the firer of the last counted hit.
    float m_deathPitch = 0.0f;
    float m_deathTargetHeading = 0.0f;
    float m_deathTargetPitch = 0.0f;
    WeakPtr<ISceneNode, SUBJECT_EVENT_DESTROYED> m_lastFirer;

    // Fields the game loop and the frame drawing read and write.
    CPlayerObject* m_pControllingObject = nullptr;

    // Co-op. The two-player rules of the game loop write the compartment the player stands in
    // (0 to 31) and whether this player leads, that is stands nearer the level objective.
    s32 m_currentCompartment = 0;
    s32 m_leading = 1;
    // The position at the end of the last co-op frame (the compartment built-ins compare it).
    CVector3 m_recordedPosition{0.0f, 0.0f, 0.0f};
    // Revival: ticks left while dead and waiting, and the start point the player comes back at.
    float m_respawnTimer = 0.0f;
    s32 m_respawnStartPointID = -1;
    // Covering fire the co-op AI reads: set by a scripted shot with the facing axis of that moment;
    // the time since grows by the frame time while the flag is set.
    s32 m_firedFlag = 0;
    float m_timeSinceFired = 0.0f; // ticks
    CVector3 m_firingDirection{0.0f, 0.0f, 0.0f};
    // The field of view the player relaxes to when not aiming, and whether a warp effect runs.
    float m_warpFOV = COOP_FOV;
    s32 m_warpEffect = 0;
    // Shoulder climbing: the platform the player raises for its partner, whether it is up, and the
    // box that stands for it.
    CStaticObject* m_pShoulderClimbPlatform = nullptr;
    s32 m_shoulderClimbPlatformActive = 0;
    CVolBox m_platformBox;
    // Set by the crouch-action, forced-crouch, forced-stand and lock-in-place script built-ins.
    s32 m_insideCrouchAction = 0;
    s32 m_forcedCrouch = 0;
    // The unit direction from the player to the trigger of a timed task it looked at.
    CVector3 m_taskLookDirection{0.0f, 0.0f, 0.0f};
    u16 m_firingCounter = 0; // frames
    // The vehicle gun's recoil: a triangle wave of `offset` moving by `step` up to `limit`, scaled.
    struct VehicleGunRecoil {
        float offset = 0.0f;
        float step = 1.0f;
        float limit = 1.0f;
        float amplitude = 0.006f;
    } m_vehicleGunRecoil;
    // Riding together: the sign of the yaw rate of the turn that brought the partner into view
    // (0 while the partner is out of view); turning on that way is held back.
    float m_facingTurnSign = 0.0f;
    // End-of-world check data: stored and cleared, read by nothing yet.
    static constexpr int EOW_IDS = 3;
    s32 m_eowArmed = 0;
    s32 m_eowCount = 0;
    s32 m_eowIds[EOW_IDS] = {};

    // Counters of calls whose owners are not built yet (tests).
    int m_initCount = 0;
    int m_multiplayerInits = 0;
    SMPPlayerData* m_pMPRecord = nullptr;
    bool m_bArmed = false; // the weapon factory was ready when Init ran (the grenade needs it)

private:
    // Rebuilds the capsule segment from (0, 0, bottom) to (0, 0, eye height).
    void SetSegment(float bottom, float top);
    // Facing steps: the pitch limits (none while unhinged), the recovery of the accumulated kick,
    // and the pending kick and spread of recoil.
    void ClampPitch();
    // Whether the facing step wraps the heading into [-pi, pi].
    bool WrapsHeading() const;
    void RecoverFromRecoil(float dt);
    void ApplyRecoilKick(float dt);
    // Clears the flags and values that a level start and a respawn both reset.
    void ResetMotionState();
    // The co-op dead player's wait once its death sequence is over (`BeginUpdate`).
    void UpdateRespawnTimer(float dt);
    // The co-op end of the death sequence: the level lost, or the wait for a revival begins.
    void EndCoopDeathSequence();
    // Revival steps: the flag words and view, the weapons back in hand, and the placement.
    void ResetStateForRevival();
    void RearmForRevival(CPlayerWeaponObject* heldBefore, u32 heldCrc);
    void PlaceForRevival(CPlayerObject* partner);
    // Takes the shoulder-climb platform out of the scene and gives it back to the factory once it is
    // out (a removal the scene queues leaves it for the next call).
    void ReleaseShoulderClimbPlatform();
    // Mounted-gun steps: mounting and dismounting, the alignment test while mounting, turning the
    // gun, the firing sway, the weapon's update and the muzzle flash.
    void MountGun(CStaticObject* gun);
    void DismountGun();
    void CompleteMounting();
    void TurnMountedGun(float dt);
    void MountedGunSway(float dt);
    // Co-op riders on a prop: beside a partner on the vehicle's gun the view stays on the
    // vehicle's side; riding together the view cannot sweep across the partner.
    void UpdateCoopRider();
    void UpdateMountedWeapon(float dt);
    void DrawMountedMuzzleFlash(CDrawContext& context);
    // The weapon goes back to its own record.
    void RestoreMountedWeaponRecord();
    // The gun's (or gun part's) matrix that the gun's nodes hang from.
    CMatrix MountedGunMatrix() const;
};

// Plays the sound alias `alias` (its name's CRC; 0 plays nothing) from `node`, or with no emitter
// when `node` is null.
void PlaySoundAlias(ISceneNode* node, unsigned alias);

// The screen and camera the class was given.
extern CScreen* g_pPlayerScreen;
extern CCamera* g_pPlayerCamera;
extern int g_cScreenWidth;
extern int g_cScreenHeight;
