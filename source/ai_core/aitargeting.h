#pragma once
// An AI object's targeting (placeholder: the tracking, aiming and aim errors come with the AI's
// targeting): the current target, what the AI knows of it, and the level's location targets. The
// queries that need the tracking answer what a test set. `SetTarget` only names the target.
// Main thread only.

#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

class BSObject;
class CAIObject;
class ISceneNode;
struct CAIObjectParameters;

// A target: an AI object (kind 0) or, for a non-AI target, a script object (kind 1). The empty
// target is kind 0 with both pointers null.
class CAITarget {
public:
    CAITarget() = default;
    explicit CAITarget(CAIObject* ai) : m_pAIObject(ai) {}
    static CAITarget NonAI(BSObject* object) {
        CAITarget t;
        t.m_bNonAI = true;
        t.m_pScriptObject = object;
        return t;
    }
    void Nullify() { *this = CAITarget(); }
    bool IsEmpty() const { return !m_pAIObject && !m_pScriptObject; }
    // Kind 1: the script object; kind 0: the AI object's script object, or null.
    BSObject* GetScriptObject() const;
    // Where the target is: the scene node of its script object's game object, else (kind 0) the
    // node its AI object drives, else (kind 1) the script object's trigger. False when it refers
    // to nothing with a position.
    bool GetPosition(CVector3& out) const;

    bool m_bNonAI = false;
    CAIObject* m_pAIObject = nullptr;
    BSObject* m_pScriptObject = nullptr;
};

class CAITargeting : public CAIModule {
public:
    CAITargeting() = default;
    CAITargeting(CAIPhysics* physics, CAIObjectParameters* parameters, ISceneNode* node)
        : m_pPhysics(physics), m_pParameters(parameters), m_pSceneNode(node) {}

    // The AI object becomes the target (null empties it).
    void SetTarget(CAIObject* ai);
    // True with an AI object or a script object as target.
    bool HasValidTarget() const { return m_target.m_pAIObject || m_target.m_pScriptObject; }
    // Kind 1 with a script object.
    bool IsNonAITarget() const { return m_target.m_bNonAI && m_target.m_pScriptObject; }
    BSObject* GetTargetScript() const { return m_target.GetScriptObject(); }
    // The placeholder answers the distance a test set.
    float GetDistanceToTargetSquaredXYZReal() const { return m_distanceSquared; }
    bool GetLastSeenTargetPosition(CVector3& out) const {
        out = m_lastSeen;
        return true;
    }
    // Whether a last-seen position was told (`SetLastSeenTargetPosition`, or a test's flag).
    bool IsLastSeenTargetPositionSet() const { return m_bLastSeenSet; }
    void SetLastSeenTargetPosition(const CVector3& position) {
        m_lastSeen = position;
        m_bLastSeenSet = true;
        ++m_lastSeenSets;
    }

    // Where to shoot at the target (placeholder: the position a test set).
    void GetModifiedTargetPosition(CVector3& out) const { out = m_modifiedTargetPosition; }
    // Where the target probably is; false without one (placeholder: false unless a test set one).
    bool GetTargetGuessPosition(CVector3& out) const {
        if (!m_bHasGuess) return false;
        out = m_guessPosition;
        return true;
    }
    // Whether the next shot is fired blind (placeholder: the flag a test set).
    bool DoBlindFire() const { return m_bBlindFire; }
    // Where to aim at the target, adjusted for the shooter's skill (placeholder: the point a test set).
    void GetAdjustedAimTargetPosition(CVector3& out) const { out = m_adjustedAimPosition; }
    // The point the AI aims at this frame (placeholder: the point a test set).
    const CVector3& GetAimPoint() const { return m_aimPoint; }
    // The owner fired at the target.
    void SetShotFired() { ++m_shotsFired; }

    // The level's location targets: script objects entered under a key (the id, or the object's
    // address when the id is -1) with a flag and a team. Registering a key again replaces its entry.
    // Deregistering removes the entry (placeholder: no AI object holds a location target yet, so none
    // loses one); every call is counted. Emptied at the AI's level restart and shutdown.
    struct SLocationTarget {
        bool flag = false;
        int team = 0;
        BSObject* script = nullptr;
    };
    static void RegisterLocationTarget(int id, bool flag, int team, BSObject* script);
    static void DeRegisterLocationTarget(int key);
    // Zeros when the key has no entry.
    static SLocationTarget GetLocationTarget(int key);
    static void ResetLocationTargets();
    static int s_deregisterCalls;
    static int s_lastDeregisteredKey;

    CAIPhysics* m_pPhysics = nullptr;
    CAIObjectParameters* m_pParameters = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
    CAITarget m_target;
    float m_distanceSquared = 0.0f;
    CVector3 m_lastSeen;
    CVector3 m_modifiedTargetPosition;
    CVector3 m_guessPosition;
    CVector3 m_adjustedAimPosition;
    CVector3 m_aimPoint;
    bool m_bHasGuess = false;
    bool m_bLastSeenSet = false;
    int m_lastSeenSets = 0; // calls of SetLastSeenTargetPosition (tests)
    bool m_bBlindFire = false;
    int m_shotsFired = 0;
    // What the owner's filter last told of its weapon: 1 / bullet speed, and the weapon's kind.
    float m_inverseBulletSpeed = 1.0f;
    int m_weaponKind = -1;
};
