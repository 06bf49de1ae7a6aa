#pragma once
// A weapon in the hand of its owner (the player, a soldier, a tank or a bot): a gun, launcher or
// grenade. It counts its loaded and carried rounds, keeps the shot cadence, launches bullets through
// the bullet factory (weaponfactory.h) along the aim its owner hands it, shows the muzzle flash,
// sends the gunshot sound and the AI noise, and raises script events on its owner. A weapon its
// owner lets go (`Drop`) falls and comes to rest on its side on the level's floor.
//
// Built in a slot of the weapon factory's pool (`CWeaponFactory::CreateWeapon`), which calls
// `Init`; destroyed by `CWeaponFactory::DestroyWeapon` (`Shutdown`, then the static object's late
// destruction). The owner drives it each frame from its own update: it sets the aim
// (`SetFireDirection`, `SetFireOrigin`), asks for shots (`Shoot`) and calls `Update`, which is
// where bullets leave. Nothing fires outside `Update`.
//
// Cadence: the shot timer counts down by the frame's ticks and grows by the record's fire interval
// after each shot, so the fraction left over from a frame carries into the next (no drift).
//
// Events raised on the owner (scene-node `TriggerScriptEvent`): 21 ready to fire (immediate),
// 26 clip empty, with the carried count as data (queued), and, for the player only, 24 once per
// pellet (queued). Event 41 goes to the weapon's own script object at `Init` (immediate), with the
// owner's script object as data.
//
// Counts: the carried count stays between 0 and the record's largest carried count, whatever is
// added or set (sums are taken in 32 bits). Main thread only.

#include "source/Character/state.h"
#include "source/ai_script/bsgameobject.h"
#include "source/object/staticobject.h"
#include "source/scene/observer.h"
#include "source/weapons/weaponparams.h"

class CSprite;
class IParticleSystem;
class CBullet;

// The trigger command a weapon's owner gives with `Shoot`.
enum EWeaponShootType : s32 {
    WEAPON_SHOOT_HOLD = 0,        // fire at the weapon's cadence while rounds are loaded
    WEAPON_SHOOT_IDLE = 1,        // trigger released
    WEAPON_SHOOT_SINGLE = 2,      // one shot, then an immediate reload when the clip is empty
    WEAPON_SHOOT_SELF_REFILL = 3, // one shot that refills itself (soldiers, mounted guns, tanks)
};

// Script events a weapon raises on its owner.
constexpr unsigned short WEAPON_EVENT_READY = 21;
constexpr unsigned short WEAPON_EVENT_PLAYER_SHOT = 24;
constexpr unsigned short WEAPON_EVENT_CLIP_EMPTY = 26;

// Bullets leave with the owner's world velocity added when set (off).
extern bool g_bEnableRealisticBulletMomentum;

class CWeapon : public CStaticObject {
public:
    // Bits of `m_weaponFlags`, the weapon's own flags word (the static object keeps its own).
    static constexpr u32 FLAG_RELOADING = 1u << 31;
    static constexpr u32 FLAG_FIRED = 1u << 30; // a shot left during this update
    static constexpr u32 FLAG_FALLING = 1u << 29;
    static constexpr u32 FLAG_INFINITE_AMMO = 1u << 28;
    static constexpr u32 FLAG_FLASH_ANGLE_VALID = 1u << 27;
    static constexpr u32 FLAG_MUZZLE_FLASH = 1u << 26;
    static constexpr u32 FLAG_MUZZLE_PUFF = 1u << 25;
    static constexpr u32 FLAG_BLIND_FIRE = 1u << 24; // bullets take collision id 30

    static constexpr float FLASH_DURATION = 4.0f; // ticks
    static constexpr float NO_FUSE = -1.0f;
    static constexpr EClsnId CLSN_BLIND_FIRE_BULLET = static_cast<EClsnId>(30);
    static constexpr float FALL_PROBE_ABOVE = 0.95f;
    static constexpr float FALL_PROBE_BELOW = 0.05f;
    static constexpr float REST_HEIGHT = 0.99f; // the weapon rests REST_HEIGHT - FALL_PROBE_ABOVE above the floor
    static constexpr float GRAVITY = -0.0027276755f;
    static constexpr float THROW_LIFT = 0.2617992f; // 15 degrees
    static constexpr float LOB_RATIO = 0.577f;      // 30 degrees
    static constexpr float BOT_LOB_RATIO = 1.428f;  // about 55 degrees

    // Weapons of note, by name CRC.
    static constexpr u32 CRC_NO_BULLET_A = 0x2FBF9E01u; // launch nothing: only their muzzle effect
    static constexpr u32 CRC_NO_BULLET_B = 0xC0460BCEu;
    static constexpr u32 CRC_PUFF_A = 0xA556E521u; // always puff at the muzzle
    static constexpr u32 CRC_HOWITZER = 0x7B1B47C7u;
    static constexpr u32 CRC_TANK_TURRET = 0x2B31AA85u;
    static constexpr u32 CRC_BAZOOKA = 0xA2401755u;
    static constexpr s32 KIND_KEEPS_ONE_FEWER = 7;
    static constexpr s32 KIND_TANK_TURRET = 21;

    CWeapon();
    ~CWeapon() override;

    // --- scene-node and static-object operations ---
    // While falling the proximity triggers are refreshed; then the static object's begin step.
    void BeginUpdate(float ticks) override;
    // Nothing without a mesh or in the player's hand (the first-person weapon draws that one).
    void Draw(CDrawContext& context) override;
    // The fire origin.
    void GetPosition(CVector3& out) const override { out = m_fireOrigin; }
    CWeapon* AsWeaponObject() override { return this; }

    // Sets the weapon up for `owner` from its record (null: a message, and a weapon that never
    // fires) and its static-object definition (resource 20 keyed by `crc`, optional): script
    // object, state, muzzle-flash scale and particle. `ammo` rounds are carried, then the clip is
    // filled from them.
    void Init(int crc, WeaponProperties_struct* record, ISceneNode* owner, int ammo);
    using CStaticObject::Init;
    // Destroys the weapon's script object.
    void Shutdown();

    // The trigger: stores the type and strength (the throw strength of thrown bullets) and the
    // fuse unless it is NO_FUSE. Nothing fires until `Update`.
    void Shoot(EWeaponShootType type, float strength, float fuse = NO_FUSE);
    // The per-frame step: the cadence and the shots, events, the fall of a dropped weapon, the
    // muzzle flash. `silent` runs the timers but fires nothing and raises no event.
    void Update(float ticks, bool silent);

    // Ammunition.
    void AddAmo(int n);
    void SetAmmo(unsigned loaded, unsigned carried);
    void Empty();
    void StartReloading() { m_weaponFlags |= FLAG_RELOADING; }
    void ReloadSingle();
    void DoneReloading();
    void SetInfiniteAmo(bool on) { SetWeaponFlag(FLAG_INFINITE_AMMO, on); }
    bool IsReloading() const { return (m_weaponFlags & FLAG_RELOADING) != 0; }
    int GetLoaded() const { return m_loaded; }
    int GetCarried() const { return m_carried; }

    // The aim, set by the owner before it fires.
    void SetFireDirection(const CVector3& direction) { m_fireDir = direction; }
    void SetFireOrigin(const CVector3& origin) { m_fireOrigin = origin; }
    void SetBlindFire(bool on) { SetWeaponFlag(FLAG_BLIND_FIRE, on); }
    void SetWeaponFlag(u32 flag, bool on) { m_weaponFlags = on ? (m_weaponFlags | flag) : (m_weaponFlags & ~flag); }
    // Lets the weapon go: it falls from where it is with `velocity` (units per tick).
    void Drop(const CVector3& velocity);
    bool IsFalling() const { return (m_weaponFlags & FLAG_FALLING) != 0; }

    // The bullet factory's sprite of the record's bullet; the bullet speed (the record's times its
    // bullet's speed factor); the gunshot sound type.
    CSprite* GetBulletSprite() const;
    float GetBulletSpeed() const;
    int GetWeaponSoundType() const;
    // The record's weapon kind supports cover points and grenade responses (kinds 1-5).
    bool SupportsCoverpointBehavior() const { return m_weaponKind >= 1 && m_weaponKind <= 5; }
    bool SupportsGrenadeResponseBehavior() const { return SupportsCoverpointBehavior(); }

    // Muzzle flash: the shared non-player flash; whether it shows; the puff particle system at `m`
    // while puffs are enabled (else none).
    void ConfigMuzzleFlash();
    bool GetMuzzleFlashStatus() const { return (m_weaponFlags & FLAG_MUZZLE_FLASH) != 0; }
    IParticleSystem* CreateMuzzlePuff(int particleCrc, const CMatrix& m);

    // Hands the weapon's script object to the owner's AI behaviour named by field 3 of the weapon's
    // definition. Nothing without a script object, a definition or an owner AI object.
    void RegisterWithAI();

    // --- state ---
    WeaponProperties_struct* m_pProperties = nullptr;
    Norv::Resource::Pointer<Norv::Character::State> m_state;
    s32 m_crc = 0;
    s16 m_carried = 0;
    s16 m_loaded = 0;
    float m_shotTimer = 0.0f;
    EWeaponShootType m_shootType = WEAPON_SHOOT_IDLE;
    float m_strength = 0.0f;
    EClsnId m_bulletClsnId = CLSN_NONE;
    s32 m_weaponKind = 0;
    // Below 0: a special weapon (the heads-up display draws no aim mark for it and shows its elements
    // even through a scope). The display only reads it: no weapon record field, game rule or script
    // built-in sets it, so every weapon stays ordinary (0).
    s32 m_stateValue = 0;
    float m_fuseTime = NO_FUSE;
    u32 m_weaponFlags = 0;
    CVector3 m_fireDir;
    CVector3 m_fireOrigin;
    float m_flashTimer = 0.0f;
    float m_flashDuration = FLASH_DURATION;
    float m_flashAngle = 0.0f;
    CStaticObject* m_pMuzzleFlash = nullptr;
    float m_muzzleFlashScale = 0.0f;
    u32 m_muzzleParticle = 0;
    float m_speedScale = 1.0f;
    ISceneNode* m_pOwner = nullptr;
    BSObject* m_scriptObject = nullptr;
    BSGO_Dummy m_scriptStub; // the script-side game object, through which a falling weapon meets triggers

private:
    void FireBullet();
    void UpdateFall(float ticks);
    void UpdateMuzzleFlash(float ticks);
    void RaiseOnOwner(unsigned short event, void* data, bool immediate);
    void ClipEmptyEvent();
    int MaxCarried() const;
    void SendGunshot(const CBullet* lastBullet);
};

// The bullet collision id of a weapon held by an owner of collision id `ownerId`; -1 for an owner
// whose bullets collide with nothing.
EClsnId WeaponBulletClsnId(int ownerId, bool projectile);
