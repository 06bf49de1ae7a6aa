#pragma once
// An AI object's targeting: the current target (another AI object, or a script object that is none),
// where it was last seen, and the point the owner aims at: the target's position raised for the
// weapon in use and the target's stance, plus an aiming error that grows with distance.
//
// Who calls what. The soldier and tank AI objects call `Update` once a frame (after their behaviours);
// perception tells whether the target can be seen (`SetVisionCouldSeeTarget`); target choice and
// scripts set the target (`SetTarget`, `SetNonAITarget`); the soldier game object sets the aiming
// flag when its aim modifiers are switched and the shot-fired flag after each shot; its filter tells
// the weapon's kind and bullet speed, the level's "Accuracy" the accuracy level. Random draws come
// from the game's one generator (lib/system/mathfun.h), so a seeded run repeats its aim.
//
// Attacker counts. Every AI object counts the AI objects whose AI target it is (`m_attackerCount`) and
// shows the count in status variable 6, capped at 15: `SetTarget` and `SetNonAITarget` move the count
// from the old AI target to the new one.
//
// The aim error (`CalculateTargetPosition` when an AI target is set, `UpdateTargetPosition` each frame
// after): a vector per unit of distance, first 0.05 x a signed random magnitude between F and 2F per
// axis (F the accuracy factor of the owner's parameters); while the owner aims at a target it sees,
// the component of the relative velocity x 0.1F across the line of sight plus a position offset (each axis
// 0.05 x a signed magnitude between F/4 and F/2, drawn afresh after every shot).
//
// Location targets: script objects that scripts register under a key (the id given, or for id -1
// the registering object's own 32-bit address), with a flag and a team, for the soldiers' target
// choice. Deregistering an object-keyed entry takes the target from every AI object aiming at that
// object (event 65 to its script). Emptied at the AI's level restart and shutdown.
//
// Main thread only.

#include "source/ai_core/aiphysics.h"
#include "source/ai_core/ailocomotion.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <map>

class BSObject;
class CAIObject;
class ISceneNode;
struct CAIObjectParameters;

// A target: an AI object (kind 0) or a script object that is no AI object (kind 1). The empty
// target is kind 0 with both pointers null.
class CAITarget {
public:
    enum EKind : s32 { KIND_AI = 0, KIND_SCRIPT = 1 };

    CAITarget() = default;
    explicit CAITarget(CAIObject* ai) : m_pAIObject(ai) {}
    static CAITarget NonAI(BSObject* object) {
        CAITarget t;
        t.SetAsNonAITarget(object);
        return t;
    }
    void SetAsAITarget(CAIObject* ai) {
        Nullify();
        m_pAIObject = ai;
    }
    void SetAsNonAITarget(BSObject* object) {
        Nullify();
        m_kind = KIND_SCRIPT;
        m_pScriptObject = object;
    }
    void Nullify() { *this = CAITarget(); }
    bool IsEmpty() const { return !m_pAIObject && !m_pScriptObject; }
    bool IsNonAI() const { return m_kind == KIND_SCRIPT; }
    // Kind 1: the script object; kind 0: the AI object's script object, or null.
    BSObject* GetScriptObject() const;
    // Kind 1: the script object's scene node, else its trigger object; kind 0: the AI object's
    // position. False (out untouched) when the target has none.
    bool GetPosition(CVector3& out) const;
    // The forward direction, from the same sources.
    bool GetForward(CVector3& out) const;
    // Same kind and, for kind 1, the same script object, for kind 0 the same AI object.
    bool Matches(const CAITarget& other) const;

    s32 m_kind = KIND_AI;
    CAIObject* m_pAIObject = nullptr;
    BSObject* m_pScriptObject = nullptr;
};

// How a weapon aims at a target; 0 until the first adjustment after a new AI target chooses it.
using AIFILTER_WEAPON_AIM_MODE = s32;
constexpr AIFILTER_WEAPON_AIM_MODE AIM_MODE_NOT_CHOSEN = 0;
constexpr AIFILTER_WEAPON_AIM_MODE AIM_MODE_SNIPER_HEAD = 1;  // 1.2 up
constexpr AIFILTER_WEAPON_AIM_MODE AIM_MODE_SNIPER_BODY = 2;  // 1.0 up
constexpr AIFILTER_WEAPON_AIM_MODE AIM_MODE_ROCKET_LOW = 6;   // 0.5 up
constexpr AIFILTER_WEAPON_AIM_MODE AIM_MODE_ROCKET_BESIDE = 8; // 1.25 off on x and y, 0.5 up

// Weapon kinds the aim treats apart (the filters tell the kind; -1 without a weapon).
constexpr int AI_WEAPON_SNIPER_RIFLE = 4;
constexpr int AI_WEAPON_ROCKET_LAUNCHER = 6;
constexpr int AI_WEAPON_UNADJUSTED = 7;
constexpr int AI_WEAPON_TANK = 21;

// A location target's entry.
struct LocationTargetInfo {
    bool flag = false;
    int team = 0;
    BSObject* script = nullptr;
};

class CAITargeting : public CAIModule {
public:
    // Without a target, a last-seen position younger than this (seconds) is forgotten.
    static constexpr float kReactionForget = 3.0f;

    CAITargeting() = default;
    // Empty target, flags off, times 0, inverse bullet speed 1.
    CAITargeting(CAIPhysics* physics, CAIObjectParameters* parameters, ISceneNode* node);

    // --- the target ------------------------------------------------------------------------------
    // The same AI object as now changes nothing (both null: the target is emptied and the last-seen
    // position forgotten). A new AI object becomes the target, seen where it stands now, and its aim
    // is started (`CalculateTargetPosition`); null empties the target. The attacker counts follow.
    void SetTarget(CAIObject* ai);
    // The target becomes `object` (kind 1; null: none), which an AI target's attacker count leaves.
    // Its position (scene node, else trigger) becomes target position, aim point and last-seen
    // position; an object with neither only names the target.
    void SetNonAITarget(BSObject* object);
    const CAITarget& GetTarget() const { return m_target; }
    bool HasValidTarget() const { return m_target.m_pAIObject || m_target.m_pScriptObject; }
    bool IsNonAITarget() const { return m_target.IsNonAI() && m_target.m_pScriptObject; }
    BSObject* GetTargetScript() const { return m_target.GetScriptObject(); }

    // --- per frame -------------------------------------------------------------------------------
    // `UpdateReactionTime`, then the target's position and aim point by its kind.
    void Update();
    // With a target and a last-seen position, the last-seen time is now; without a target, a last-seen
    // position seen less than 3 s ago is forgotten. Always true.
    bool UpdateReactionTime();
    void UpdateTargetPosition();
    // Only while the script object has a scene node: its position is the target's, the last seen
    // and (adjusted) the aim point. Otherwise the last aim point stays.
    void UpdateNonAITargetPosition();
    void CalculateTargetPosition();
    void UpdatePostionOffsetMin();

    // --- aiming ----------------------------------------------------------------------------------
    // Raises *p for the weapon kind and the target's stance; chooses *mode first where the kind needs
    // one and it is 0.
    void AdjustAimPosition(CVector3* p, int weaponKind, AIFILTER_WEAPON_AIM_MODE* mode);
    // The aim point for an AI target; for a script object the last-seen position 1 up when one is
    // set; else the point 1 ahead of the owner along its forward axis, 1 up.
    void GetAdjustedAimTargetPosition(CVector3& out) const;
    void GetModifiedTargetPosition(CVector3& out) const { out = m_vModifiedTargetPosition; }
    // The throw value of a grenade lobbed at the aim point from 0.5 above the owner at 30 degrees, or
    // -1 when the aim point is nearer than 10 on the ground, above the 30-degree line over 95 % of
    // the way, or either half of the arc meets the environment. The argument is not used.
    float TestGrenadeShot(float unused);
    // A roll against the accuracy level: true above 10 (level 0), 25 (1), 50 (2) or 0 (others).
    bool DoBlindFire();
    // The owner aims (aim modifiers on) / fired since the last update.
    void SetAiming(bool on) { m_bAiming = on; }
    bool IsAiming() const { return m_bAiming; }
    void SetShotFired() { m_bShotFired = true; }

    // --- queries ---------------------------------------------------------------------------------
    // Copies the last-seen position (whether set or not); true.
    bool GetLastSeenTargetPosition(CVector3& out) const {
        out = m_vLastSeenPosition;
        return true;
    }
    void SetLastSeenTargetPosition(const CVector3& position) {
        m_vLastSeenPosition = position;
        m_bLastSeenSet = true;
    }
    bool IsLastSeenTargetPositionSet() const { return m_bLastSeenSet; }
    bool CouldVisionSeeTarget() const { return m_bVisionCouldSeeTarget; }
    void SetVisionCouldSeeTarget(bool seen) { m_bVisionCouldSeeTarget = seen; }
    // The last-seen position when one is set.
    bool GetTargetGuessPosition(CVector3& out) const {
        if (!m_bLastSeenSet) return false;
        out = m_vLastSeenPosition;
        return true;
    }
    // Where the target was taken to be at the last update.
    const CVector3& GetTargetPosition() const { return m_targetPosition.Get(); }
    // 3-D squared distance from the owner to the aim point (script-object target) or to the AI
    // target's position; the largest float without a target: no target is never near.
    float GetDistanceToTargetSquaredXYZReal() const;

    // --- location targets ------------------------------------------------------------------------
    // Creates or replaces the entry of `id` (-1: the key is the owner's 32-bit address).
    static void RegisterLocationTarget(int id, bool flag, int team, BSObject* owner);
    // Nothing for a key without an entry; else it goes, and AI objects aiming at the object whose
    // address is the key lose their target (event 65).
    static void DeRegisterLocationTarget(int key);
    // Zeros when the key has no entry.
    static LocationTargetInfo GetLocationTarget(int key);
    // In key order.
    static const std::map<int, LocationTargetInfo>& GetLocationTargets();
    static void ResetLocationTargets();
    // The key an object registers under with id -1.
    static int LocationKeyOf(const BSObject* owner);

    // --- fields ----------------------------------------------------------------------------------
    CAIPhysics* m_pPhysics = nullptr;
    CAIObjectParameters* m_pParameters = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
    CAITarget m_target;
    CVector3 m_vLastSeenPosition{0.0f, 0.0f, 0.0f};
    float m_fLastSeenTime = 0.0f;
    bool m_bLastSeenSet = false;
    bool m_bVisionCouldSeeTarget = false;
    CAILaggedVector m_targetPosition;
    CVector3 m_vModifiedTargetPosition{0.0f, 0.0f, 0.0f}; // the aim point
    CAILaggedVector m_aimError;                            // per unit of distance
    CVector3 m_vPositionOffset{0.0f, 0.0f, 0.0f};
    CAILaggedVector m_relativeVelocity;
    bool m_bAiming = false;
    bool m_bShotFired = false;
    float m_fNonAITargetUpdateTime = 0.0f;
    int m_iAccuracyLevel = 0;
    int m_weaponKind = -1;
    AIFILTER_WEAPON_AIM_MODE m_aimMode = AIM_MODE_NOT_CHOSEN;
    float m_inverseBulletSpeed = 1.0f;
    float m_fAITargetUpdateTime = 0.0f;

private:
    // The accuracy factor F of the owner's parameters (2 without parameters).
    float AccuracyFactor() const;
    const CVector3& OwnPosition() const;
    // The AI object whose targeting this is, or null (through its scene node).
    CAIObject* Owner() const;
    // Whether the AI target is an AI object that crouches.
    bool TargetCrouches() const;
    // Moves one attacker from `from`'s count to `to`'s (either may be null).
    static void MoveAttacker(CAIObject* from, CAIObject* to);
};
