#pragma once
// The AI object: the brain of one soldier, bot, tank or player. The concrete classes (aisoldier.h,
// aitank.h, aiplayer.h) derive from it; its filter object creates it, so an AI object lives as long as
// its game object's AI.
//
// Who calls what. The owning game object calls `PreUpdate` from its `BeginUpdate` (the derived
// versions read the game object's node into the physics through `UpdateFromGameObject`) and
// `Update(ticks)` from its `UpdateAI`; the derived `Init` puts the object on the global AI list.
// Script built-ins set the high-level state, choose, start, stop and clear behaviours, enable and
// disable single behaviours, and read and write the status variables and the words below that the
// AI itself never looks at (the cookie, the previous-behaviour-script word, incoming flag 4).
//
// The global AI list (`g_paioAIObjectListStart`, `g_iAIObjectCount`) runs from the newest object to
// the oldest: objects are pushed at the head. It owns nothing. An object leaves it when destroyed;
// every object still listed then forgets the one leaving (its script hears event 65 when it loses
// its target, unless the game loop is shutting down). `--log` prints "AI: ... joins the AI list (n)"
// and "AI: ... leaves the AI list (n)".
//
// High-level states: 0 none (at construction), 1 idle, 2 curious, 3 alert, 4 attack. A change sends
// the script one transition event (424-432, or none, table in aiobject.cpp) and re-scores the new
// state's behaviours at once. Each state has an ordered list of at most 32 behaviours (list order is
// priority among equal scores); in state 0, or any value outside 1..4, nothing is found or chosen.
// Selection takes the enabled behaviour with the strictly greatest score above 0 (the earlier of
// equals) and chooses it only when that score exceeds 0.01. The behaviour slots move next (chosen)
// -> current (started) -> previous (cleared).
//
// Script events go to the object's script object, immediately, with no data and no sender: 65 target
// gone, 268 scores changed, 424-432 state transitions. A handler may run before the call that raised
// its event returns and may reach this object again.
//
// The team byte (`GetTeam`) is kept beside status variable 4: the handheld link, friendly fire, the
// statistics and the save record read it; the team built-ins write both.
//
// Main thread only.

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aibehavior.h"
#include "source/ai_core/ailocomotion.h"
#include "source/ai_core/aiperception.h"
#include "source/ai_core/aiphysics.h"
#include "source/ai_core/aisplinepath.h"
#include "source/ai_core/aistatus.h"
#include "source/ai_core/aitargeting.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

class BSObject;
class CAIFilterObject;
class CAIPlayerObject;
class CAISoldierObject;
class CAITankObject;
class ISceneNode;

enum EAIHighLevelState : s32 {
    AI_STATE_NONE = 0,
    AI_STATE_IDLE = 1,
    AI_STATE_CURIOUS = 2,
    AI_STATE_ALERT = 3,
    AI_STATE_ATTACK = 4,
};
constexpr int AI_STATE_COUNT = 4; // the states with behaviour lists, 1..4
// "other", "idle", "curious", "alert", "attack" ("other" for any value outside 1..4).
const char* AIHighLevelStateLabel(EAIHighLevelState state);
// The event a change of state sends, 0 for none (also from or to any state outside 1..4).
int AIStateTransitionEvent(EAIHighLevelState from, EAIHighLevelState to);

// Bits of the incoming flags that scripts send.
constexpr u32 AI_INCOMING_AIM = 2;
constexpr u32 AI_INCOMING_SCRIPT = 4; // set by scripts, read by none of the AI
constexpr u32 AI_INCOMING_BLIND = 8;

constexpr unsigned short AI_EVENT_TARGET_GONE = 65;
constexpr unsigned short AI_EVENT_SCORES_CHANGED = 268;

// The AI's tuning of one object; the placed object's settings overwrite the defaults.
struct CAIObjectParameters {
    float reactionDelay = 0.4f;       // seconds
    float accuracyAngle = 0.0872665f; // radians (5 degrees)
    float trackingDelay = 2.0f;
    float accuracyFactor = 2.0f;
    float hearingDistance = 20.0f; // the radius within which a noise of loudness 1 is heard
};

class CAIObject {
public:
    static constexpr int kMaxBehaviors = 32; // per state list
    static constexpr int kMatchRecords = 4;  // vision match list, script match block
    static constexpr float kDefaultVisionDistance = 70.0f;
    static constexpr float kDefaultViewAngle = 45.0f;

    // Built on the script object, which receives every script event of the AI; the scene node is its
    // game object's until the first `UpdateFromGameObject`. Not on the AI list until `Init`.
    explicit CAIObject(BSObject* script);
    CAIObject(const CAIObject&) = delete;
    CAIObject& operator=(const CAIObject&) = delete;
    // Forgets its target, leaves the AI list (see above) and empties its A* path.
    virtual ~CAIObject();

    // --- the kinds and the frame -----------------------------------------------------------------
    virtual CAISoldierObject* AsAISoldierObject() { return nullptr; }
    virtual CAIPlayerObject* AsAIPlayerObject() { return nullptr; }
    virtual CAITankObject* AsAITankObject() { return nullptr; }
    virtual void PreUpdate() {}
    // Last update time := the AI clock; the behaviours of the state re-scored with the ticks
    // (truncated); the A* walk's step.
    virtual void Update(float ticks);
    // One frame of the walk of the locomotion's walk type: 2 the A* walk, 3 the straight walk to the
    // move point (the soldier and tank updates call it after the targeting's update).
    void WalkByWalkMode();
    // Scene node := node; the status flags keep only bit 0 (the previous value is kept); with a node,
    // its axes and position go to the physics; with a script game object, its health word becomes
    // the hit points.
    virtual void UpdateFromGameObject(ISceneNode* node);
    virtual void OnStateChange(EAIHighLevelState oldState, EAIHighLevelState newState) {
        (void)oldState;
        (void)newState;
    }
    virtual void OnDeath() {}
    virtual void SetupTargetMatchList(aistatus_match* list, int count) {
        (void)list;
        (void)count;
    }
    // The chosen target's script object, or null.
    virtual BSObject* ChooseTarget(float sightDistance) {
        (void)sightDistance;
        return nullptr;
    }
    virtual bool IsCrouching() const { return false; }
    virtual bool IsPlayer() const { return false; }
    virtual void GetLookDirection(CVector3& direction, CVector3& eye) = 0;
    virtual float GetAIValueByName(const char* name) {
        (void)name;
        return 0.0f;
    }
    // True when `position` is within `visionRange` and not occluded (aiperception.cpp).
    virtual bool IsObjectInLineOfSight(const CVector3& position, float visionRange, bool crouching,
                                       const CAITarget* target);
    virtual ISceneNode* GetSceneNode() = 0;

    // --- the global AI list ----------------------------------------------------------------------
    // Puts the object on the list (the derived `Init` adds its own start).
    void Init() { AddToGlobalList(); }
    // Pushes the object at the head; an object already listed stays where it is.
    void AddToGlobalList();
    // Unlinks the object, then every object still listed forgets it. Nothing when not listed.
    void RemoveFromGlobalList();
    // Forgets `gone`: the targeting's AI target (event 65 unless shutting down, then no target), the
    // A* walk's, the vision cursor, and the object-mode target (event 65 as before).
    void RemovePointersTo(CAIObject* gone);
    bool IsOnGlobalList() const { return IsListed(this); }
    // Whether `object` is on the list (an object that is gone never is).
    static bool IsListed(const CAIObject* object);
    static CAIObject* GetGlobalListStart();
    // Head null, count 0 (the objects are not told).
    static void ResetGlobalList();

    // --- high-level state and behaviours ---------------------------------------------------------
    EAIHighLevelState GetHighLevelState() const { return m_highLevelState; }
    // Nothing for the current state; else the transition event, the state, `OnStateChange` and a
    // forced re-scoring of the new state's list.
    void SetHighLevelState(EAIHighLevelState state);
    // Appends to the list of state 1..4 and makes this object the owner of an ownerless behaviour.
    // False, with a debug message, for another state, a null behaviour or a full list.
    bool AddBehaviorToList(EAIHighLevelState state, CBehavior* behavior);
    // The list of a state 1..4 and its length (null and 0 otherwise).
    CBehavior* const* GetBehaviorList(EAIHighLevelState state) const;
    int GetBehaviorCount(EAIHighLevelState state) const;
    // Each enabled behaviour of the state's list in order gets `Update(ticks, force)` until one
    // reports a change; the rest wait (their tick counts do not advance) and the script hears 268.
    void UpdateHeuristics(int ticks, bool force);
    CBehavior* FindBestBehavior();
    // Next := the best; without one the previous is forgotten too. True when one was found.
    bool ChooseBehavior();
    // As `ChooseBehavior`, but the current behaviour is no news: then next and previous are cleared
    // and the answer is false. A best of none is taken as next (true) while a behaviour is current.
    bool ChooseNewBehavior();
    // Starts the next behaviour; current := it when it could start; next is cleared either way. False
    // without a next behaviour.
    bool StartBehavior();
    void StopBehavior(bool interrupted);
    // Releases the current behaviour's resources; previous := current, current := none. False without
    // a current behaviour.
    bool ClearBehavior();
    CBehavior* GetCurrentBehavior() const { return m_pCurrentBehavior; }
    CBehavior* GetNextBehavior() const { return m_pNextBehavior; }
    CBehavior* GetPreviousBehavior() const { return m_pPreviousBehavior; }
    // The current behaviour's answer, 0 without one.
    int GetBehaviorCapability(ECapability capability);
    EBehaviorType GetPreviousBehaviorType();
    EBehaviorType GetNextBehaviorType();
    BSObject* GetNextBehaviorScript();
    // The first of the type in the current state's list, then in the lists of states 1, 2, 3, 4.
    CBehavior* FindMatchingBehavior(EBehaviorType type);
    CBehavior* FindMatchingBehviorFromCurrentState(EBehaviorType type);
    // The first with the CRC in the lists of states 1-4 in order.
    CBehavior* FindMatchingBehaviorByCRC(int crc);
    // On the behaviour `FindMatchingBehavior` finds; a type that matches none prints a debug message
    // (and is not enabled).
    void EnableBehavior(EBehaviorType type);
    void DisableBehavior(EBehaviorType type);
    bool IsBehaviorEnabled(EBehaviorType type);

    // --- status ----------------------------------------------------------------------------------
    int GetAIStatusVar(aistatus_var var) const { return m_status.GetVarValue(var); }
    // Stores the value; variable 11 turning 15 from anything else raises `OnDeath` (once per death).
    void SetAIStatusVar(aistatus_var var, int value);
    CAIStatus* GetStatus() { return &m_status; }
    bool CheckIncomingFlagAll(u32 mask) const { return (m_incomingFlags & mask) == mask; }
    // Whether nodes of `team` are enemies: own team 0 fights 1 and 2, 1 fights 2, 2 fights 1; other
    // teams fight none, and team 0 is never a target.
    bool IsValidTargetTeam(unsigned char team) const;
    u8 GetTeam() const { return m_team; }
    void SetTeam(u8 team) { m_team = team; }
    // Hit points / maximum x 15 + 0.999, truncated (any hit points above 0 give at least 1), within
    // 0..15; with a maximum of 0 or less, 15 while hit points are above 0, else 0.
    int ComputeHealth() const;
    // Variables 0 (health), 1 (kind, as set), 2 := 4, 3 := 1, 4 (team), 6 := 0.
    void SetInitialStatus();
    // Variables 0 (health), 2 := 4, 3 := 1.
    void UpdateStatus();

    // --- the match-list record scripts fill in ----------------------------------------------------
    // The record's 32-bit address. The first call makes the records a writable script region and
    // the record a read-only one, until the object goes (0 when the table of regions is full).
    u32 GetScriptMatchRecordWord();
    // The listed AI object whose match-list record lies at `address`, else null.
    static CAIObject* FromScriptMatchRecord(u32 address);

    // --- small queries ---------------------------------------------------------------------------
    BSObject* GetScriptObject() const { return m_pScriptObject; }
    // The physics position.
    void GetLocation(float* x, float* y, float* z) const;
    void GetLocation(CVector3* out) const { *out = m_physics.m_position; }
    // Between physics positions; the largest float for a null object or a target without a place.
    float GetDistanceXYZReal(const CAIObject* other) const;
    float GetDistanceXYReal(const CAIObject* other) const;
    float GetDistanceSquaredXYReal(const CAITarget& target) const;
    float GetHearingDistance() const { return m_parameters.hearingDistance; }
    // The velocity others lead their shots by: the physics step of the last update.
    const CVector3& GetVelocity() const { return m_physics.GetStep(); }

    CAIPhysics* GetPhysics() { return &m_physics; }
    CAITargeting* GetTargeting() { return &m_targeting; }
    CAILocomotion* GetLocomotion() { return &m_locomotion; }
    CAIAreaPathFinding* GetAreaPathFinding() { return &m_areaPathFinding; }
    CAISplinePathModule* GetSplinePathModule() { return &m_splinePathModule; }
    CAIActivityZone* GetActivityZone() { return &m_activityZone; }
    CAIObjectParameters* GetParameters() { return &m_parameters; }

    // --- perception (aiperception.cpp) -----------------------------------------------------------
    // The search set-ups of the scripts: distances (not above 0.001: 50, with a warning) and view
    // angles in degrees (stored as half-angles in radians); a match list longer than 4 is cut to 4.
    void SetupFieldOfViewModeObject(const CAITarget& target, float distance, float degrees);
    void SetupFieldOfViewModeList(const aistatus_match* list, int count, float distance, float degrees);
    void SetupFieldOfViewCorpse(float distance, float degrees);
    void SetupLineOfSightModeObject(const CAITarget& target, float distance);
    void SetupLineOfSightModeList(const aistatus_match* list, int count, float distance);
    // The scheduled checks' polls: the list and corpse searches fill `out` and answer true when
    // they find something (one AI candidate per list poll, round-robin); the object-mode searches
    // answer their target when it is seen, else null. The polls, the position form of the field of
    // view, reachability and the two probes are virtual so that test doubles can script them.
    virtual bool CheckFieldOfViewModeList(CAITarget& out);
    virtual bool CheckLineOfSightModeList(CAITarget& out);
    virtual bool CheckFieldOfViewCorpse(CAITarget& out);
    virtual const CAITarget* CheckFieldOfViewModeObject();
    virtual const CAITarget* CheckLineOfSightModeObject();
    // The next AI object after the vision cursor (round-robin over the global list, this one
    // skipped) whose status matches the vision match list; null after a whole round.
    CAIObject* GetNextVisionTarget();
    // Within `distance` (3-D, inclusive) of this AI's position; a distance not above 0.001 is 50.
    bool IsObjectInVisionDistance(const CVector3& position, float distance) const;
    // In the view cone (half-angle `halfAngle`, radians) from the look direction, within the
    // distance, and one of the two sight lines to the aim point (0.8 above the position) clear. The
    // blind bit sees nothing.
    virtual bool IsObjectInFieldOfView(const CVector3& position, float distance, float halfAngle, bool crouching,
                                       ISceneNode* ignore);
    bool IsObjectInFieldOfView(const CVector3& eye, const CVector3& direction, const CVector3& position,
                               float distance, float halfAngle, bool crouching, ISceneNode* ignore);
    // The other AI at its position with its crouch state; the distance scaled by its shadow and
    // crouch factors.
    bool IsObjectInFieldOfView(CAIObject& other, float distance, float halfAngle);
    // True when one of the two sight lines from the eye to the point raised by the posture's
    // heights is clear (that is: the object is visible).
    bool IsObjectOccluded(const CVector3& eye, const CVector3& point, bool crouching, ISceneNode* ignore);
    // From a given point instead of the eye, the end always raised, no target node.
    bool IsObjectInLineOfSight(const CVector3& from, const CVector3& to, float distance, bool crouching);
    // An AI target with its shadow and crouch factors; at the target's position.
    bool IsObjectInLineOfSight(const CAITarget& target, float distance);
    // The targeting's current target at its position, standing.
    bool IsTargetInLineOfSight(float distance);
    // The segment from this AI to p, both raised by 0.4, clear for movement.
    virtual bool IsObjectReachable(const CVector3& position);
    // The collision probe in direction 0-7 (odd values diagonal) over `distance`: the distance to
    // what it meets, 0 for style 3 with no floor at the end, -1 when free.
    virtual float PerformCollisionTest(int direction, float distance, int style);
    // Whether the point `distance` away in `direction` lies on the A* network.
    virtual bool IsNearbyPositionOnAStarMesh(int direction, float distance);
    // A point of an area away from `from` (at least `distance` from it), near its farthest vertex.
    bool FindRunAwayPoint(const ISceneNode* from, float distance, CVector3* out, bool flag);
    // The computed status values of this AI against `target` (variables 5, 7, 8, 9, 10).
    int ComputeStatusDistance(CAITarget* target);
    int ComputeStatusThreatValue(CAITarget* target);
    int ComputeStatusLOSValue(CAITarget* target);
    int ComputeStatusExponentialDistance(CAITarget* target);
    int ComputeStatusIsEnemy(CAITarget* target);
    // The factor another AI's vision distance toward this one is scaled by: the shadow factor while
    // in shadow, then 0.75 while crouching.
    float VisibilityFactor() const;

    // --- fields, in the AI's order ---------------------------------------------------------------
    CAIObject* m_pNext = nullptr; // the global-list link
    CAIFilterObject* m_pFilterObject = nullptr;
    ISceneNode* m_pSceneNode = nullptr;
    BSObject* m_pScriptObject = nullptr;
    EAIHighLevelState m_highLevelState = AI_STATE_NONE;
    CAIPhysics m_physics;
    CAITargeting m_targeting;
    CAILocomotion m_locomotion;
    CAIAreaPathFinding m_areaPathFinding;
    CAISplinePathModule m_splinePathModule;
    CAIActivityZone m_activityZone;
    CBehavior* m_pPreviousBehavior = nullptr;
    s32 m_previousBehaviorScript = 0; // a word only scripts read and write
    CBehavior* m_pCurrentBehavior = nullptr;
    CBehavior* m_pNextBehavior = nullptr;
    CBehavior* m_behaviorLists[AI_STATE_COUNT][kMaxBehaviors] = {};
    int m_behaviorCounts[AI_STATE_COUNT] = {};
    float m_lastUpdateTime = 0.0f; // AI clock, seconds
    u32 m_statusFlags = 0;
    u32 m_previousStatusFlags = 0;
    u32 m_incomingFlags = 0; // AI_INCOMING_*
    CAIStatus m_status;
    int m_attackerCount = 0;
    CAIObjectParameters m_parameters;
    CAITarget m_visionCursor;     // the last AI object the vision search returned
    CAITarget m_objectModeTarget; // the object-mode searches' target
    float m_listVisionDistance = kDefaultVisionDistance;
    float m_objectVisionDistance = kDefaultVisionDistance;
    float m_corpseVisionDistance = kDefaultVisionDistance;
    float m_objectViewAngle = kDefaultViewAngle; // the search set-ups store radians
    float m_listViewAngle = kDefaultViewAngle;
    float m_corpseViewAngle = kDefaultViewAngle;
    aistatus_match m_visionMatches[kMatchRecords] = {};
    int m_visionMatchCount = 0;
    // While set, every other AI's vision distance towards this object is scaled by the factor.
    s32 m_inShadow = 0;
    float m_shadowFactor = 1.0f;
    // Records a built-in hands to scripts to fill in, and the table of them it hands over (32-bit
    // addresses: the match-list record, whose first word is the address of the first record).
    aistatus_match m_scriptMatches[kMatchRecords] = {};
    ptr32<aistatus_match> m_scriptMatchTable[kMatchRecords];
    bool m_bScriptMatchRegions = false;

    // Kept beside those: the team byte; the cookie word scripts read and write.
    u8 m_team = 0;
    s32 m_cookie = 0;
    // The placed object's "ID" (low 16 bits) and the hit points of the soldier, tank and player AI
    // objects: the maximum is the placed object's "HitPoints", the current value its script game
    // object's health word, read at every `UpdateFromGameObject`.
    u16 m_id = 0;
    float m_hitPoints = 0.0f;
    float m_maxHitPoints = 0.0f;

protected:
    // The node's forward axis and position; the physics' without a node.
    void GetLookDirectionFromNode(ISceneNode* node, CVector3& direction, CVector3& eye) const;

private:
    // How the log names the object, fixed when it joins the list.
    char m_logName[96] = "AI object";
};

// The global AI list, newest first.
extern CAIObject* g_paioAIObjectListStart;
extern int g_iAIObjectCount;

// The first of `count` entries of `list` of that type (or CRC), or null.
CBehavior* FindMatchingBehaviorFromList(CBehavior* const* list, int count, EBehaviorType type);
CBehavior* FindMatchingBehaviorFromListByCRC(CBehavior* const* list, int count, int crc);
