#pragma once
// Thrown bullets: hand grenades, stick grenades, smoke grenades, knives, wrenches, rockets and other
// launched rounds. Each flies under its own physics in the scene's bullet pass: it integrates its
// velocity (with gravity for the thrown kinds), is tested against the world as the segment it flew
// this step (a fibre), bounces with the restitution and friction of its record, tumbles, may carry
// a light and a smoke trail, burns a fuse and explodes into a `CExplosion` (explosion.h) with
// particles, a light and a sound. Built in place by the bullet factory's thrown pool
// (weaponfactory.h) and handed back to it by the destructor queue.
//
// Life of one bullet: `Init` aims it, gives it its speed and joins it to the scene. Each frame
// `BeginUpdate` starts the step and burns the fuse, `AttemptUpdate` moves it, the scene's fast pass
// reports the nearest hit to `OnCollision`, `Constrain` bounces it and `CommitUpdate` either
// explodes it (fuse out, or an explosion requested by a contact, a shot or a blast) or keeps the
// step. A caught grenade (`SomebodyCaughtYou`) goes without exploding.
//
// The record is shared by every bullet of its type: `SetDamage`, `SetBlastRadius` and the bounce
// cheats write it, so a change holds for the rest of the level.
//
// Types (EThrownBulletTypes): 0, 6 and 8 rockets; 1 grenade; 2 stick grenade; 4 knife; 5 smoke
// grenade; 7 wrench; 9 a launched round under gravity; 10 and 11 launched rounds with their own
// blast particles; in the co-op program 3, an impact grenade: thrown, drawn and reported like a hand
// grenade, it bursts on the first thing it touches. In `shooter` type 3, and everywhere every value
// outside 0-11, is unknown: each operation that depends on the type prints a warning and does
// nothing type-specific (no table is indexed, nothing is drawn).
//
// Flags: bit 31 resting contact, 30 collided, 29 gravity on, 28 explosion requested, 27 inert (no
// fuse in the record: no contact explosion), 24 marked for destruction. The grenade path clears
// bits 31 and 30 at each commit; a rocket keeps them once set, so an inert rocket that struck
// something bounces off that contact again at each step.
// Main thread.

#include "source/ai_script/bsgameobject.h"
#include "source/display/light.h"
#include "source/display/lightvolume.h"
#include "source/scene/observer.h"
#include "source/volume/fiber.h"
#include "source/weapons/bullet.h"
#include "source/weapons/weaponparams.h"

class IParticleSystem;

enum EThrownBulletTypes : s32 {
    THROWN_ROCKET = 0,
    THROWN_GRENADE = 1,
    THROWN_STICK_GRENADE = 2,
    THROWN_IMPACT_GRENADE = 3, // the co-op program's only
    THROWN_KNIFE = 4,
    THROWN_SMOKE_GRENADE = 5,
    THROWN_ROCKET_2 = 6,
    THROWN_WRENCH = 7,
    THROWN_ROCKET_3 = 8,
    THROWN_LOBBED_ROUND = 9,
    THROWN_SHELL = 10,
    THROWN_SHELL_2 = 11,
    NUM_THROWN_TYPES = THROWN_TABLE_MIN_RECORDS,
};

class CThrownBullet : public CBullet {
public:
    static constexpr u32 FLAG_RESTING = 1u << 31;
    static constexpr u32 FLAG_COLLIDED = 1u << 30;
    static constexpr u32 FLAG_GRAVITY = 1u << 29;
    static constexpr u32 FLAG_EXPLODE = 1u << 28;
    static constexpr u32 FLAG_INERT = 1u << 27;
    static constexpr u32 FLAG_MARKED = 1u << 24;

    static constexpr float GRAVITY = -0.0027276755f; // units per tick per tick
    static constexpr float FULL_STRENGTH = 512.0f;
    static constexpr float MAX_POWER = 1.0f;
    static constexpr float MIN_POWER = 0.1f;
    static constexpr float RESTING_NORMAL_Z = 0.7f;
    static constexpr float RESTING_BOUNCE_SQUARED = 0.0001f;
    static constexpr float EXPLOSION_SETBACK = 0.05f;
    static constexpr float PENETRATE_DISTANCE = 0.02f;
    static constexpr u32 LIGHT_BAZOOKA = 0xA2401755u;
    static constexpr u32 LIGHT_EXPLOSION = 0x9BCE1511u;
    static constexpr unsigned short EVENT_GRENADE_THROWN = 250;
    static constexpr unsigned short MESSAGE_EXPLODED = 141;

    CThrownBullet();
    ~CThrownBullet() override;

    // `strength` 512 is a full throw. With `reinit` a bullet already in the scene is restarted and
    // its exclusion against the previous owner lifted.
    void Init(EThrownBulletTypes type, ThrownBulletProperties_struct* record, const CVector3& origin,
              const CVector3& direction, float speed, EClsnId clsnId, float strength, ISceneNode* owner, bool reinit);
    using CBullet::Init;

    // --- scene-node operations ---
    void MarkForDestruction(int frames) override;
    void Destroy() override;
    void BeginUpdate(float ticks) override;
    void AttemptUpdate(float ticks) override;
    void OnCollision(const CCollision& collision) override;
    bool Constrain(float weight) override;
    void CommitUpdate() override;
    void Draw(CDrawContext& context) override;
    IVolume* GetLocalBoundingVolume(EVolumeType type) const override;
    IVolume* GetWorldBoundingVolume(EVolumeType type) const override;
    bool IsVisible(CDrawContext& context) const override;
    EClsnId GetCollisionId() const override { return m_clsnId; }
    // A projectile that hits the bullet makes it explode.
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override;
    CLight* GetAttachedLight() const override { return m_light.Get(); }
    void Halt() override;
    // Velocity = normalised `direction` x the record's speed factor x strength / 512.
    void ApplyForceTo(const CVector3& direction, float strength) override;
    void EnterLightVolume(BPDLightVolume* volume) override { m_lightVolumes.AddVolume(volume); }
    void ExitLightVolume(BPDLightVolume* volume) override { m_lightVolumes.RemoveVolume(volume); }
    BPDLightVolume* GetLightVolume() override { return m_lightVolumes.GetVolume(); }
    void SetLightVolumeTransitionDuration(float ticks) override { m_lightVolumes.SetTransitionDuration(ticks); }

    // --- bullet operations ---
    void Shutdown() override;
    float GetDamage() const override { return m_pRecord ? m_pRecord->damage : 0.0f; }
    int GetScriptBulletType() const override;
    ISceneNode* GetFiredBy() const override { return m_owner.Get(); }
    CThrownBullet* AsThrown() override { return this; }
    void GetVelocity(CVector3& out) override { out = m_velocity; }
    // Moves 0.02 through the contact's surface and cancels a pending contact and explosion.
    void Penetrate(const CCollision& collision) override;
    void SetDamage(float damage) override {
        if (m_pRecord) m_pRecord->damage = damage;
    }
    void SetBlastRadius(float radius) override {
        if (m_pRecord) m_pRecord->blastRadius = radius;
    }
    void SetExplosionParticleSystem(unsigned long crc, EXPLOSION_PARTICLE_TYPE which) override;
    virtual bool IsCollisionEnabled() const { return true; }

    // --- own operations ---
    // Sets the fuse (ticks) when the record has one.
    void SetDetonationTime(float ticks);
    // Requests the explosion at the next commit unless the bullet is inert.
    virtual void Explode();
    // A soldier caught the grenade: unless it is already exploding or marked, it becomes inert and
    // goes without exploding.
    void SomebodyCaughtYou();
    // The explosion's particles (the first three that are set, the fourth when asked) at `m`, and a
    // light 0.5 above it.
    void CreateExplosionEffect(const CMatrix& m, bool fourth);

    EThrownBulletTypes GetType() const { return m_type; }
    float GetFuse() const { return m_fuse; }
    u32 GetFlags() const { return m_flags; }
    bool IsMarked() const { return (m_flags & FLAG_MARKED) != 0; }
    // True for the types 0-11 that have a behaviour (3 has none).
    static bool IsKnownType(int type);

    // --- state ---
    EThrownBulletTypes m_type = THROWN_ROCKET;
    ThrownBulletProperties_struct* m_pRecord = nullptr;
    float m_fuse = 0.0f;
    int m_backgroundImpacts = 0; // impacts on the level that were heard (only the first three sound)
    CVector3 m_velocity;          // units per tick
    CVector3 m_committedVelocity; // each step restarts from it
    CVector3 m_contactNormal;     // of the step's nearest contact, facing against the flight
    float m_tumble[3] = {};       // radians about x, y, z
    float m_tumbleStart[3] = {};
    float m_tumbleRate[3] = {};   // radians per unit flown
    WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> m_owner;
    BSGO_Dummy m_scriptStub;
    CLightVolumeManager m_lightVolumes;
    CVolFiber m_localFiber;
    CVolFiber m_worldFiber;
    WeakPtr<CLight, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> m_light;
    u32 m_trail = 0; // the trail's handle (CPSManager::HandleOf): its slot may be reused once it ends
    u32 m_explosionParticles[NUM_EXPLOSION_PARTICLES] = {};
    u32 m_flags = 0;
};
