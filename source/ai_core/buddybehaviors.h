#pragma once
// The buddy behaviours: a friendly soldier leads the player along a chain of checkpoints placed in
// the level (`CBuddyLeadBehavior`), or keeps near the player and steps aside when bumped
// (`CBuddyFollowBehavior`). Both start disabled with every soldier's AI object; scripts enable them,
// report checkpoint arrivals, register the follow object and track teleport areas. They move the
// buddy only through script events: the scripts they notify do the walking.
//
// Checkpoints are the level's flexible objects of class "BuddyLeadCheckpoint" ("NodeID", "IsFirst",
// "NextNodeID"). The property-data loader calls `CacheBuddyLeadTriggers` after every load: the map of
// the previous level is freed, the new one built, and the chain numbered from the first checkpoint
// along "NextNodeID" until 0, an id that names no checkpoint, or one already numbered (a loop). Level
// data is untrusted: lookups of unknown ids answer none and add nothing. `AI::Shutdown` frees the map
// (`ClearBuddyLeadTriggers`).
//
// Lead: scores 100 while it has a checkpoint to go to, 0 while waiting for the player or after the
// last. Follow: scores 90 while the player is farther than the start distance (stopped) or the stop
// distance (running), while moving away after a bump (6 s after the last one), never while it cannot
// reach the player (1 s) or without a follow object. Its activity zone follows player 0.
//
// Events (immediate): start 269 on the checkpoint's script / the follow object (data: moving away),
// then 336 on the owner's; stop 271 (interrupted) or 270; 268 on the owner's script when the follow
// scores change outside re-scoring (cannot reach, the first bump while enabled, finished moving away).
// Main thread.

#include "source/ai_core/aibehavior.h"

#include <map>

class CAIActivityZone;
class TriggerObject;

struct Checkpoint_t {
    TriggerObject* trigger = nullptr;
    int order = 0;         // position in the chain from 0
    s32 reachedByPlayer = 0;
};

// The checkpoint after `cp` (its "NextNodeID"), or for none the first checkpoint in id order whose
// "IsFirst" is set; none when there is no such checkpoint.
Checkpoint_t* GetNextCheckpoint(Checkpoint_t* cp);

class CBuddyLeadBehavior : public CBehavior {
public:
    static constexpr float kScore = 100.0f;

    CBuddyLeadBehavior() { m_enabled = 0; }

    static void CacheBuddyLeadTriggers();
    static void ClearBuddyLeadTriggers();
    static void HandleCheckpointReachedByPlayer(int nodeId);
    static TriggerObject* GetBuddyLeadCheckpointFromID(int nodeId);
    // The checkpoint under an id, or none (tests and tools).
    static Checkpoint_t* FindCheckpoint(int nodeId);
    static int GetCheckpointCount();

    void HandleCheckpointReachedByBuddy(int nodeId);

    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return 60; }
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    int GetCapabilities(ECapability capability) override { return capability == 0 ? 1 : 0; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_LEAD; }

    bool m_waiting = false;
    bool m_finished = false;
    float m_score = 0.0f;
    Checkpoint_t* m_pCurrent = nullptr;

private:
    BSObject* CheckpointScript() const;
};

class CBuddyFollowBehavior : public CBehavior {
public:
    static constexpr float kScore = 90.0f;
    static constexpr float kRetrySeconds = 1.0f;
    static constexpr float kMoveAwaySeconds = 6.0f;

    explicit CBuddyFollowBehavior(CAIActivityZone* zone = nullptr) : m_pActivityZone(zone) { m_enabled = 0; }

    static void RegisterBuddyFollowObject(BSObject* object, float stop, float moveThreshold, float breakOffAttack,
                                          float stopAttack);

    void SetDistances(float stop, float moveThreshold, float breakOffAttack, float stopAttack);
    float GetStopDistance() const;
    float GetStartDistance() const;
    float UpdateDistanceToPlayer();
    void CantReachTarget();
    // The player bumped into the owner.
    void BumpPlayer();
    void FinishedMovingAway();
    void EnterBuddyTeleportArea(int area);
    // The argument is not compared: any exit leaves the innermost count.
    void ExitBuddyTeleportArea(int area);
    bool IsBuddyInArea(int area) const { return m_teleportArea == area; }

    float GetCurrentHeuristicScore() override { return m_score; }
    int GetHeuristicUpdateFrequency() override { return 10; }
    bool UpdateHeuristicScore() override;
    bool StartBehavior() override;
    void StopBehavior(bool interrupted) override;
    int GetCapabilities(ECapability capability) override { return capability == 0 || capability == 1 ? 1 : 0; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_FOLLOW; }
    void Enable() override;
    void Disable() override;

    static BSObject* m_pBuddyFollowObject;
    static float m_defaultStopDistance;
    static float m_defaultMoveThreshold;
    static float m_defaultBreakOffAttackDistance;
    static float m_defaultStopAttackDistance;

    float m_score = 0.0f;
    float m_stopDistance = 0.0f;
    float m_moveThreshold = 0.0f;
    float m_breakOffAttackDistance = 0.0f;
    float m_stopAttackDistance = 0.0f;
    bool m_stopped = true;
    bool m_cantReach = false;
    float m_retryTime = 0.0f; // AI clock seconds
    bool m_distancesSet = false;
    CAIActivityZone* m_pActivityZone;
    int m_teleportArea = -1;
    int m_teleportAreaCount = 0;
    bool m_movingAway = false;
    float m_movingAwayEndTime = 0.0f;
};
