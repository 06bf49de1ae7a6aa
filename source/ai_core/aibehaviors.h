#pragma once
// The behaviours a soldier's AI object owns, as the rest of the game reaches them. The weapon
// behaviours (weaponbehaviors.h) and the scripted behaviour (scriptedbehavior.h) are built; the
// mounted-gun, buddy and cover-point behaviours below are not yet: each has its final class, type,
// re-scoring frequency and starting enabled flag (buddy lead and buddy follow start disabled),
// scores 0 and never starts.
//
// Also here: the level-wide registries of those behaviours that the property data's load and the
// AI's restart and shutdown fill and empty, recorded in order (`g_BehaviorTriggerLog.calls`, with the
// grenade tables' calls); the cover points' out-of-area refresh the player's AI object asks for each
// frame; and the buddy-follow behaviour's count of the player bumping into its soldier. Main thread,
// except the property data's load.

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_core/weaponbehaviors.h"

#include <string>
#include <vector>

class BSObject;
class CAIActivityZone;
class CStaticObject;
class ISceneNode;
class TriggerObject;

struct SBehaviorTriggerLog {
    int buddyLeadCaches = 0;
    int mmgDeregisters = 0;
    int mmgRegisters = 0;
    int coverpointOutOfAreaUpdates = 0;
    std::vector<std::string> calls; // the level-wide calls, by name, in order
};
extern SBehaviorTriggerLog g_BehaviorTriggerLog;

// What the behaviours not built yet share: a score of 0 that never changes, no start, no
// capability.
class CPendingBehavior : public CBehavior {
public:
    float GetCurrentHeuristicScore() override { return m_score; }
    bool UpdateHeuristicScore() override { return false; }
    bool StartBehavior() override { return false; }
    void StopBehavior(bool interrupted) override { (void)interrupted; }
    int GetCapabilities(ECapability capability) override {
        (void)capability;
        return 0;
    }

    float m_score = 0.0f;
};

class CMountedMachineGunBehavior : public CPendingBehavior {
public:
    static void DeregisterMMGTriggers();
    static void RegisterMMGTriggers();
    static void DeregisterAllGuns();
    static void DeregisterAllFeeders();
    // The guns and feeder scripts by link code (a second registration under a code replaces the
    // first); what the scripts tell the behaviour. Until the behaviour is built these only record.
    static void RegisterGun(int link, CStaticObject* gun);
    static void DeregisterGun(int link);
    static CStaticObject* GetGunByLinkCode(int link);
    static void RegisterFeeder(int link, BSObject* feeder);
    static BSObject* GetFeederByLinkCode(int link);
    void Arrived() { m_arrived = 1; }
    void ForceToMMG() { m_forced = true; }
    void CantReachMMG() { m_cantReach = true; }
    void HitFromBehind() { m_hitFromBehind = true; }
    void ForceToMMGFeeder() {}

    int GetHeuristicUpdateFrequency() override { return 60; }
    EBehaviorType GetType() override { return BEHAVIOR_MOUNTED_MACHINE_GUN; }

    s32 m_arrived = 0;
    bool m_forced = false;
    bool m_cantReach = false;
    bool m_hitFromBehind = false;
};

class CBuddyLeadBehavior : public CPendingBehavior {
public:
    static void CacheBuddyLeadTriggers();

    CBuddyLeadBehavior() { m_enabled = 0; }
    int GetHeuristicUpdateFrequency() override { return 60; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_LEAD; }
};

class CBuddyFollowBehavior : public CPendingBehavior {
public:
    explicit CBuddyFollowBehavior(CAIActivityZone* zone = nullptr) : m_pActivityZone(zone) { m_enabled = 0; }
    // The player bumped into the owner.
    void BumpPlayer() { ++m_playerBumps; }
    // The object buddies follow and the default follow distances; a buddy's own distances and what
    // its scripts tell it. Until the behaviour is built these only record.
    static void RegisterBuddyFollowObject(BSObject* object, float stop, float moveThreshold, float breakOffAttack,
                                          float stopAttack);
    void SetDistances(float stop, float moveThreshold, float breakOffAttack, float stopAttack) {
        m_stopDistance = stop;
        m_moveThreshold = moveThreshold;
        m_breakOffAttackDistance = breakOffAttack;
        m_stopAttackDistance = stopAttack;
    }
    void CantReachTarget() { m_cantReach = true; }
    void FinishedMovingAway() { m_movedAway = true; }
    static BSObject* m_pBuddyFollowObject;
    static float m_defaultStopDistance;
    static float m_defaultMoveThreshold;
    static float m_defaultBreakOffAttackDistance;
    static float m_defaultStopAttackDistance;
    float m_stopDistance = 0.0f;
    float m_moveThreshold = 0.0f;
    float m_breakOffAttackDistance = 0.0f;
    float m_stopAttackDistance = 0.0f;
    bool m_cantReach = false;
    bool m_movedAway = false;

    int GetHeuristicUpdateFrequency() override { return 10; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_FOLLOW; }

    CAIActivityZone* m_pActivityZone;
    int m_playerBumps = 0;
};

class CCoverpointBehavior : public CPendingBehavior {
public:
    static void ResetCoverpoints();
    // Which cover points the player at `player` is out of the area of (counted until cover points
    // exist).
    static void UpdateCoverpointsOutOfArea(ISceneNode* player);

    int GetHeuristicUpdateFrequency() override { return 60; }
    EBehaviorType GetType() override { return BEHAVIOR_COVER_POINT; }
    // A value the behaviour computes for scripts by name (0 until cover points exist).
    float GetAIValueByName(const char* name) {
        (void)name;
        return 0.0f;
    }
    // The level's cover points and what the scripts tell the behaviour. Until the behaviour is
    // built the points are only listed, and the walk never starts.
    static bool RegisterCoverpoint(TriggerObject* trigger);
    static void InvalidateCoverPointByID(int id);
    bool StartCoverPointWalk() { return false; }
    void StopCoverPointWalk() {}
    void ForceToCoverPoint() { m_forced = true; }
    void Arrived() { m_arrived = true; }
    void EndCoverpoint() { m_end = true; }

    bool m_arrived = false;
    bool m_end = false;
    bool m_forced = false;
};
