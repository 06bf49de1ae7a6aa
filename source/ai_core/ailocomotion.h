#pragma once
// An AI object's locomotion: where the object goes next, and how.
//
// `CAILocomotion` keeps the current objective (the point the game object's movement steers to next),
// the move point scripts set (a fixed point, or one that follows the current target), the walk type
// in force and the walk methods that registered for the types. Walk type 3 is its own: a straight
// walk to the move point (`WalkToArbitraryPoint`); types 1 (spline walk) and 2 (A* walk,
// aiareapathfinding.h) belong to the methods, which set the objective as they go; 4 is the cover-point
// behaviour's walk. The soldier and tank AI objects call the walk of the type in force once a frame
// (`CAIObject::WalkByWalkMode`), after the targeting's update, and the soldier then hands the
// objective to its game object as move target while the type is not 0.
//
// Script events go to the owner's script object at once, with no data: 154 when the object is within
// the stop distance (+ 0.5) of where it walks, on every call while it stays there (a script that
// waits for arrival hears of it however late it starts listening); 194 when the target cannot be
// reached.
//
// The move point may be bound to a script vector: three floats at a 32-bit script address (the move
// point words of the game object's script data). It is read at the start of an A* walk and written
// whenever a following move point is refreshed, only through the script machine's region table: an
// address outside the registered regions is neither read nor written.
//
// A teleport is only recorded here (`TeleportTo`); the soldier game object carries it out at the start
// of its next update and clears it. Stopping the A* walk cancels one still pending.
//
// `CAIActivityZone` limits where an AI object may act (the buddy-follow behaviour keeps it near its
// leader); `CAILaggedVector` is the targeting's holder of a vector it keeps. Main thread only.

#include "source/ai_core/aiphysics.h"

#include "lib/system/vmath.h"
#include "platform/types.h"

class BSObject;
class CAITargeting;
class ISceneNode;

// Walk types: the slot a walk method registers in, and what the soldier's and tank's updates run.
enum EAIWalkType : s32 {
    AI_WALK_NONE = 0,
    AI_WALK_SPLINE = 1,
    AI_WALK_ASTAR = 2,
    AI_WALK_STRAIGHT = 3,
    AI_WALK_COVERPOINT = 4,
};
constexpr int AI_WALK_TYPE_COUNT = 5;

// What a move point is. Kinds 0, 1, 2, 8 and every kind from 12 up follow the target; the others
// are fixed points. A following kind whose target was never seen turns into kind 3.
enum EMovePointType : s32 {
    MOVE_POINT_TARGET = 0,
    MOVE_POINT_TARGET_GUESS = 1,
    MOVE_POINT_TARGET_GUESS_2 = 2,
    MOVE_POINT_OBJECT = 3,     // fixed; where a following kind with nothing seen stays
    MOVE_POINT_TRIGGER_3D = 4, // fixed; arrival counts height too
    MOVE_POINT_TRIGGER = 5,
    MOVE_POINT_TRIGGER_FRONT = 6,
    MOVE_POINT_NODE = 7,
    MOVE_POINT_TARGET_8 = 8,
    MOVE_POINT_PATROL = 9, // a spline path's point reached over the A* network
    MOVE_POINT_BEHIND_TRIGGER = 10,
    MOVE_POINT_VECTOR = 11,
};
bool MovePointFollowsTarget(EMovePointType kind);

// Script events of the walks.
constexpr unsigned short AI_EVENT_ARRIVED = 154;
constexpr unsigned short AI_EVENT_CANT_REACH = 194;

// A walk that the locomotion can stop by its type.
class IAILocomotionMethod {
public:
    virtual ~IAILocomotionMethod() = default;
    virtual int GetWalkType() = 0;
    virtual void StopWalk() = 0;
};

class CAILocomotion : public CAIModule {
public:
    // A straight walk takes a following move point afresh this often (seconds of the AI clock).
    static constexpr float kStraightWalkRefresh = 0.1f;
    // Arrival: within the stop distance plus this.
    static constexpr float kArrivalMargin = 0.5f;

    CAILocomotion() = default;
    CAILocomotion(CAIPhysics* physics, CAITargeting* targeting, BSObject* script)
        : m_pPhysics(physics), m_pTargeting(targeting), m_pScriptObject(script) {}

    // --- walk methods and types ------------------------------------------------------------------
    // Stores m under the type it reports; a type outside 0..4 (or a null method) registers nothing.
    void RegisterWalkType(IAILocomotionMethod* method);
    // The registered method's StopWalk; nothing for a type outside 0..4 or an empty slot.
    void StopWalkByType(int type);
    int GetWalkType() const { return m_iWalkType; }
    void SetWalkType(int type) { m_iWalkType = type; }

    // --- the move point --------------------------------------------------------------------------
    // Kind, script vector (its 32-bit script address, 0 for none) and stop distance, from a script's
    // move-point built-in.
    void SetupArbitraryPointUpdate(EMovePointType kind, u32 scriptVector, float stopDistance);
    void SetArbitraryWalkMPType(EMovePointType kind) { m_movePointType = kind; }
    EMovePointType GetArbitraryWalkMPType() const { return m_movePointType; }
    const CVector3& GetMovePoint() const { return m_vMovePoint; }
    void SetMovePoint(const CVector3& p) { m_vMovePoint = p; }
    float GetStopDistance() const { return m_fStopDistance; }
    u32 GetScriptVector() const { return m_scriptVector; }
    // The script vector into `out`; false (out untouched) without one or outside the script regions.
    bool ReadScriptVector(CVector3& out) const;
    // The move point into the script vector; false without one or outside the writable regions.
    bool WriteScriptVector() const;
    // A following kind: the target's position while vision sees it, else where it was last seen, else
    // the kind becomes 3 and the point stays. Then the point goes to the script vector. Fixed kinds:
    // nothing.
    void UpdateArbitraryPoint();

    // --- the straight walk (type 3) --------------------------------------------------------------
    // Stops the spline and A* walks, walk type 3, move point = objective = p.
    void StartWalkToArbitraryPoint(const CVector3& p);
    void StopWalkToArbitraryPoint() { m_iWalkType = AI_WALK_NONE; }
    void ContinueWalkToArbitraryPoint() { m_iWalkType = AI_WALK_STRAIGHT; }
    // One frame: when the refresh time is due it moves on by 0.1 s and the point is not refreshed in
    // this call; otherwise the point is refreshed and becomes the objective. Then 154 while arrived.
    void WalkToArbitraryPoint();
    // Ground distance from the object to the move point.
    float GetDistanceToArbitraryPoint() const;
    // How arrival measures from -> to for the move point's kind: in 3-D for kind 4, on the ground
    // otherwise.
    float ArrivalDistance(const CVector3& from, const CVector3& to) const;
    // The refresh time shared with the A* walk's re-goal (AI clock seconds).
    float GetRefreshTime() const { return m_fRefreshTime; }
    void SetRefreshTime(float t) { m_fRefreshTime = t; }

    // --- the objective, events and teleports -----------------------------------------------------
    const CVector3& GetCurrentObjectivePosition() const { return m_vObjective; }
    void GetCurrentObjectivePosition(CVector3& out) const { out = m_vObjective; }
    void SetCurrentObjectivePosition(const CVector3& p) { m_vObjective = p; }
    // Event 194 to the script, at once.
    void CantReachTarget();
    // Event 154 to the script, at once.
    void ReportArrival();
    void TeleportTo(const CVector3& p);
    bool IsTeleportPending() const { return m_bTeleportPending; }
    const CVector3& GetTeleportPosition() const { return m_vTeleportPosition; }
    void CancelTeleport() { m_bTeleportPending = false; }

    const CVector3& ObjectPosition() const;

    CAIPhysics* m_pPhysics = nullptr;
    CAITargeting* m_pTargeting = nullptr;
    BSObject* m_pScriptObject = nullptr;
    CVector3 m_vObjective{0.0f, 0.0f, 0.0f};
    CVector3 m_vMovePoint{0.0f, 0.0f, 0.0f};
    EMovePointType m_movePointType = MOVE_POINT_TARGET;
    float m_fStopDistance = 0.0f;
    u32 m_scriptVector = 0; // script address of three floats, 0 for none
    int m_iWalkType = AI_WALK_NONE;
    float m_fRefreshTime = 0.0f;
    IAILocomotionMethod* m_pWalkMethods[AI_WALK_TYPE_COUNT] = {};
    CVector3 m_vTeleportPosition{0.0f, 0.0f, 0.0f};
    bool m_bTeleportPending = false;
};

// Off (every point usable), around a moving scene node, or around a fixed centre.
class CAIActivityZone : public CAIModule {
public:
    enum EMode : s32 { MODE_OFF = 0, MODE_MOVING = 1, MODE_FIXED = 2 };

    // Around `node`'s position as it moves (the node must outlive the zone's use, or be replaced by
    // `Disable`).
    void UseMovingTarget(ISceneNode* node, float radius);
    void UseFixedCentre(const CVector3& centre, float radius);
    void Disable();
    // Off: true. Otherwise the 3-D distance from p to the centre (the node's current position) is
    // below the radius; a moving zone without a node accepts every point.
    bool IsPointUsable(const CVector3& p) const;

    s32 m_mode = MODE_OFF;
    CVector3 m_centre{0.0f, 0.0f, 0.0f};
    ISceneNode* m_pSceneNode = nullptr;
    float m_radius = 0.0f;
};

// A vector the targeting keeps: `Update` takes the new value at once (the lag it is named for is not
// applied); the second vector and the two parameters are only stored.
class CAILaggedVector : public CAIModule {
public:
    void Init(float a, float b) {
        m_fParameterA = a;
        m_fParameterB = b;
    }
    void Reset(const CVector3& value, const CVector3& second) {
        m_vValue = value;
        m_vSecond = second;
    }
    void Update(const CVector3& value, const CVector3& second, float time) {
        (void)second;
        (void)time;
        m_vValue = value;
    }
    const CVector3& Get() const { return m_vValue; }

    CVector3 m_vValue{0.0f, 0.0f, 0.0f};
    CVector3 m_vSecond{0.0f, 0.0f, 0.0f};
    float m_fParameterA = 0.0f;
    float m_fParameterB = 0.0f;
};
