#pragma once
// Area damage: two visitors that the scene runs over every node inside a sphere.
//
// `CExplosion` does all its work in its constructor: it makes an AI noise, visits every node in its
// blast sphere and tells the world object (which passes the blast to its compartments). Each node
// that world geometry does not shield (three rays from the blast to the node, `CheckForObstructions`)
// takes the damage with a linear falloff, 1 up to 1 unit away and 1 - (d - 1) / radius beyond,
// never below half. A thrown bullet lying in the blast is set off (it explodes at its next commit);
// players also get a hit marker, rumble and camera shake. Thrown bullets create explosions; script
// built-ins create both visitors.
//
// `CImpact` is a melee strike: its visit picks the nearest eligible node in front of the attacker
// (a cone for bodies, a short probe for objects, a clear line of sight), and the creator then calls
// `DamageClosestObject`, which damages only that node, double from behind. In co-op a blow on a
// player's body goes to the player, a player's blow on the other player does nothing unless
// friendly fire is on, and the impact sound is placed for the nearer player.
//
// Both report damage to the victims' scripts as queued events (40 a hit, 178 a close blast) whose
// data is a hit record (hitinfo.h) from the script event memory. That memory holds 128 blocks: a
// victim for which none is left gets no event, and the explosion reports this once.
//
// `g_pDirectHitNode`: in `shooter`'s multiplayer, the node a rocket or grenade struck directly; the
// explosion that visits it gives it full damage and clears it (the co-op program scales it by
// distance like any node). It is a weak pointer, so a node destroyed
// before the blast is simply forgotten. Main thread.

#include "lib/system/vmath.h"
#include "source/scene/observer.h"
#include "source/scene/scenenode.h"
#include "source/tl/pvx_visitor.h"
#include "source/volume/sphere.h"
#include "source/weapons/hitinfo.h"

class CScene;

extern WeakPtr<ISceneNode, SUBJECT_EVENT_MARKED | SUBJECT_EVENT_DESTROYED> g_pDirectHitNode;

class CExplosion : public pvx::IVisitor<ISceneNode> {
public:
    static constexpr float FULL_DAMAGE_DISTANCE = 1.0f;
    static constexpr float FALLOFF_FLOOR = 0.5f;
    static constexpr float CLOSE_BLAST_SHARE = 0.8f; // of the radius: close enough for event 178
    static constexpr float TARGET_HEIGHT = 1.6f;
    static constexpr float CROUCH_SHARE = 0.33f;
    static constexpr float FLIP_HEIGHT = 2.0f;
    static constexpr float CHEAT_DAMAGE = 1000.0f;
    static constexpr float NOISE_SCALE = 1.0f / 512.0f;
    static constexpr int HIT_LOCATION_FRONT = 9;
    static constexpr int HIT_LOCATION_BEHIND = 10;
    static constexpr int RANDOM_LOCATIONS = 21; // 0-20

    // Runs the whole blast. `causedBy` may be null. The last two flags are kept for the blast's
    // owner and read by nothing here.
    CExplosion(CScene& scene, const CVector3& centre, float radius, float loudness, float damage,
               EScriptBulletType type, ISceneNode* causedBy, bool flag1, bool flag2);
    CExplosion(const CExplosion&) = delete;
    CExplosion& operator=(const CExplosion&) = delete;

    bool Visit(ISceneNode& node) override;
    // True when world geometry shields `node` from the blast.
    bool CheckForObstructions(ISceneNode& node);
    // True when the line from `from` to `to` meets the world's collision volume.
    bool TestRay(const CVector3& from, const CVector3& to) const;
    // Rockets (script types 21-23) that burst well above a node aim their rays down at it.
    bool ShouldHeightCheckBeFlipped(ISceneNode& node) const;
    // 1 within a unit of the centre, then falling linearly to the floor of 0.5 (also the answer for a
    // radius of 0 or less).
    static float Falloff(float distance, float radius);

    const CVolSphere& GetSphere() const { return m_sphere; }
    float GetDamage() const { return m_damage; }
    EScriptBulletType GetType() const { return m_type; }
    int NumEventsDropped() const { return m_eventsDropped; }

private:
    // Raises `event` on the node's script with a copy of `record`; false when no memory block was
    // left (the node gets nothing) or no thread took it.
    bool Raise(ISceneNode& node, unsigned short event, const BS_STRUCT_HitByBulletInfo_struct& record,
               bool* noMemory = nullptr);

    CScene& m_scene;
    CVolSphere m_sphere;
    float m_loudness;
    float m_damage;
    EScriptBulletType m_type;
    ISceneNode* m_pCausedBy;
    bool m_flag1;
    bool m_flag2;
    int m_eventsDropped = 0;
};

class CImpact : public pvx::IVisitor<ISceneNode> {
public:
    static constexpr float EYE_HEIGHT = 0.75f;
    static constexpr float CONE = 0.85f;
    static constexpr float TILT = 0.7f;
    static constexpr float PROBE_LENGTH = 1.5f;
    static constexpr float NO_DISTANCE = 9999.0f;
    static constexpr int RUMBLE_TYPE = 12;
    static constexpr float RUMBLE_DURATION = 0.1f;
    static constexpr int SOUND_FIELD = 41;
    static constexpr u32 WEAPON_CRC_KNIFE = 0x707C5E7Fu;
    static constexpr u32 WEAPON_CRC_SHOVEL = 0x55B7DDA2u;

    // A strike at `centre` that reaches `reach`, by `attacker` (not null).
    CImpact(const CVector3& centre, float reach, float damage, ISceneNode* attacker)
        : m_sphere(centre, reach), m_damage(damage), m_pAttacker(attacker) {}

    bool Visit(ISceneNode& node) override;
    // Damages the chosen node (nothing when none was chosen).
    void DamageClosestObject();

    const CVolSphere& GetSphere() const { return m_sphere; }
    ISceneNode* GetChosen() const { return m_pChosen; }
    float GetBestDistance() const { return m_bestDistance; }
    const CVector3& GetImpactPoint() const { return m_impactPoint; }

private:
    CVolSphere m_sphere;
    float m_damage;
    ISceneNode* m_pAttacker;
    ISceneNode* m_pChosen = nullptr;
    float m_bestDistance = NO_DISTANCE;
    CVector3 m_impactPoint;
};
