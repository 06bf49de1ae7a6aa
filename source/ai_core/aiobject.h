#pragma once
// The AI object attached to a soldier, tank or player (placeholder of the AI subsystem): its side
// byte, which the handheld link reads to tell the two sides apart on the map (1 is one side), its
// script object, its targeting, and the searches the scripts' scheduled checks poll. The searches
// find nothing unless a test sets what they find. Main thread.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <string>
#include <utility>
#include <vector>

class BSObject;
class CAIObject;
class ISceneNode;

// A target: an AI object (kind 0) or, for a non-AI target, a script object (kind 1).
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

// The AI object's targeting: its current target and what it knows of it.
class CAITargeting {
public:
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

// The AI's status variables of an object (placeholder: values a test sets; 0 otherwise).
class CAIStatus {
public:
    static constexpr int kVarCount = 16;
    int GetVarValue(int index) const { return index >= 0 && index < kVarCount ? m_vars[index] : 0; }
    int m_vars[kVarCount] = {};
};

// A behaviour of an AI object's lists, known by its name CRC. Weapon behaviours take the script
// object of the weapon they use (`SetWeaponScript`).
class CBehavior {
public:
    virtual ~CBehavior() = default;
    void SetWeaponScript(BSObject* script) { m_pWeaponScript = script; }

    s32 m_crc = 0;
    BSObject* m_pWeaponScript = nullptr;
    // The behaviour's type number (10: the grenade response) and the grenade response's mark that
    // its soldier caught the grenade (placeholder: what tests and the catch built-in set).
    s32 m_type = -1;
    bool m_bCaught = false;
};

// The AI object's movement toward its objectives (placeholder: the objective a test set).
class CAILocomotion {
public:
    void GetCurrentObjectivePosition(CVector3& out) const { out = m_objective; }
    CVector3 m_objective{0.0f, 0.0f, 0.0f};
};

class CAIObject {
public:
    u8 GetSide() const { return m_side; }
    BSObject* GetScriptObject() const { return m_pScriptObject; }
    CAITargeting* GetTargeting() { return &m_targeting; }
    // The first behaviour whose CRC is `crc`, or null (placeholder: among those a test lists).
    CBehavior* FindMatchingBehaviorByCRC(int crc) {
        for (CBehavior* behavior : m_behaviors)
            if (behavior && behavior->m_crc == crc) return behavior;
        return nullptr;
    }

    // The first behaviour of type `type`, or null (placeholder: among those a test lists).
    CBehavior* FindMatchingBehavior(int type) {
        for (CBehavior* behavior : m_behaviors)
            if (behavior && behavior->m_type == type) return behavior;
        return nullptr;
    }

    // The scheduled checks' polls: the list and corpse searches fill `out` and answer true when
    // they find something; the object-mode searches answer their target when it is seen, else null.
    bool CheckFieldOfViewModeList(CAITarget& out);
    bool CheckLineOfSightModeList(CAITarget& out);
    bool CheckFieldOfViewCorpse(CAITarget& out);
    const CAITarget* CheckFieldOfViewModeObject();
    const CAITarget* CheckLineOfSightModeObject();
    // True when `position` is within `visionRange` and not occluded.
    bool IsObjectInLineOfSight(const CVector3& position, float visionRange, bool, const CAITarget* target);
    // True when `position` is within `visionRange`, the direction to it lies within `halfAngle`
    // (radians) of the look direction, and it is not occluded. Placeholder: with a driven node
    // (`m_pGameObject`) the range and the angle are measured from its position along its forward
    // over x and y, and occlusion is `m_finds.occluded`; without one the answer a test set.
    bool IsObjectInFieldOfView(const CVector3& position, float visionRange, float halfAngle, bool,
                               ISceneNode* ignore);
    // Whether the AI could walk to `position` (placeholder: the answer a test set; calls recorded).
    bool IsObjectReachable(const CVector3& position);
    CAILocomotion* GetLocomotion() { return &m_locomotion; }
    // True when nodes of `team` are this object's enemies (placeholder: the teams a test set, else
    // every team but its own).
    bool IsValidTargetTeam(unsigned char team) const {
        return m_validTargetTeams ? ((m_validTargetTeams >> (team & 31)) & 1u) != 0 : team != m_side;
    }

    // Named values the authored states ask the AI for (placeholder: the values a test set, else 0;
    // every name asked is recorded).
    float GetAIValueByName(const char* name);
    // The collision probe from the owner in direction 0-7 (odd values diagonal) over `distance`:
    // -1 when free (placeholder: the answer a test set per direction, else -1; calls recorded).
    float PerformCollisionTest(int direction, float distance, int style);
    // Whether the point `distance` away in `direction` lies on the path mesh (placeholder: the
    // answer a test set per direction, else true; calls recorded).
    bool IsNearbyPositionOnAStarMesh(int direction, float distance);
    // The current behaviour's answer for a capability (placeholder: the value a test set).
    int GetBehaviorCapability(int capability) const {
        return capability >= 0 && capability < kCapabilities ? m_capabilities[capability] : 0;
    }
    // Behaviour types 1-10 switched on and off (placeholder: one bit per type, all on at first).
    void EnableBehavior(int type);
    void DisableBehavior(int type);
    bool IsBehaviorEnabled(int type) const { return type >= 1 && type <= 10 && ((m_enabledBehaviors >> type) & 1u); }

    // The team byte; the per-frame steps of a soldier's AI (placeholder: counted).
    u8 GetTeam() const { return m_side; }
    CAIStatus* GetStatus() { return &m_status; }
    void PreUpdate(float ticks) { (void)ticks, ++m_preUpdates; }
    void Update(float ticks) { (void)ticks, ++m_updates; }
    // A request to place the owner elsewhere; cleared by the owner once done.
    bool m_bRepositionRequest = false;
    // The velocity the AI keeps for its owner (placeholder: what tests set; scripts lead shots by it).
    CVector3 m_velocity{0.0f, 0.0f, 0.0f};
    CVector3 m_repositionTarget;
    bool m_bMMGFired = false;
    bool m_bAimEnabled = true; // the owner's aim modifiers follow the AI's aim point
    int m_preUpdates = 0;
    int m_updates = 0;
    int m_playerBumps = 0; // bumps passed to a buddy-follow behaviour
    CAIStatus m_status;

    CAILocomotion m_locomotion;
    // Hidden in shadow: the field-of-view checks scale what they see by the factor while the flag
    // is set (written by the scripts' shadow switch).
    s32 m_inShadow = 0;
    float m_shadowFactor = 1.0f;

    u8 m_side = 0;
    u32 m_validTargetTeams = 0; // bit per team; 0: every team but its own
    BSObject* m_pScriptObject = nullptr;
    ISceneNode* m_pGameObject = nullptr; // the node the AI drives (tanks set it)
    CAITargeting m_targeting;
    std::vector<CBehavior*> m_behaviors;

    // What the value, collision and path-mesh queries answer (tests) and what they were asked.
    static constexpr int kCapabilities = 16;
    std::vector<std::pair<std::string, float>> m_aiValues;
    std::vector<std::string> m_valueNamesAsked;
    float m_collisionAnswers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    bool m_onMeshAnswers[8] = {true, true, true, true, true, true, true, true};
    struct SProbe {
        int direction;
        float distance;
        int style; // -1 for a path-mesh query
    };
    std::vector<SProbe> m_probes;
    int m_capabilities[kCapabilities] = {};
    u32 m_enabledBehaviors = 0x7FEu; // bits 1-10

    // What the searches find (tests): none by default.
    struct SFinds {
        const CAITarget* fieldOfViewList = nullptr;
        const CAITarget* lineOfSightList = nullptr;
        const CAITarget* corpse = nullptr;
        const CAITarget* fieldOfViewObject = nullptr;
        const CAITarget* lineOfSightObject = nullptr;
        bool inLineOfSight = false;
        bool inFieldOfView = false; // without a driven node
        bool occluded = false;      // with a driven node
        bool reachable = false;
    } m_finds;
    // Calls of each search (tests).
    struct SCalls {
        int fieldOfViewList = 0;
        int lineOfSightList = 0;
        int corpse = 0;
        int fieldOfViewObject = 0;
        int lineOfSightObject = 0;
        int inLineOfSight = 0;
        float lastRange = 0.0f;
        int inFieldOfView = 0;
        float lastHalfAngle = 0.0f;
        CVector3 lastPosition{0.0f, 0.0f, 0.0f}; // of the field-of-view and reachability queries
        int reachable = 0;
    } m_calls;
};
