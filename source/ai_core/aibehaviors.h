#pragma once
// The behaviours a soldier's AI object owns, as the rest of the game reaches them. The weapon
// behaviours (weaponbehaviors.h), the scripted behaviour (scriptedbehavior.h) and the cover-point
// behaviour (coverpointbehavior.h) are built; the mounted-gun and buddy behaviours below are not
// yet: each has its final class, type, re-scoring frequency and starting enabled flag (buddy lead
// and buddy follow start disabled), scores 0 and never starts.
//
// Also here: the level-wide registries of those behaviours that the property data's load and the
// AI's restart and shutdown fill and empty, recorded in order (`g_BehaviorTriggerLog.calls`, with the
// grenade tables' calls); and the buddy-follow behaviour's count of the player bumping into its
// soldier. Main thread, except the property data's load.

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_core/weaponbehaviors.h"

#include <string>
#include <vector>

class CAIActivityZone;
class ISceneNode;
class TriggerObject;

struct SBehaviorTriggerLog {
    int buddyLeadCaches = 0;
    int mmgDeregisters = 0;
    int mmgRegisters = 0;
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

    int GetHeuristicUpdateFrequency() override { return 60; }
    EBehaviorType GetType() override { return BEHAVIOR_MOUNTED_MACHINE_GUN; }
};

class CBuddyLeadBehavior : public CPendingBehavior {
public:
    static void CacheBuddyLeadTriggers();
    // The scripts report checkpoints reached (placeholder: nothing happens yet), and look up a
    // checkpoint's trigger by its id (placeholder: none).
    void HandleCheckpointReachedByBuddy(int id) { (void)id; }
    static void HandleCheckpointReachedByPlayer(int id) { (void)id; }
    static TriggerObject* GetBuddyLeadCheckpointFromID(int id) {
        (void)id;
        return nullptr;
    }

    CBuddyLeadBehavior() { m_enabled = 0; }
    int GetHeuristicUpdateFrequency() override { return 60; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_LEAD; }
};

class CBuddyFollowBehavior : public CPendingBehavior {
public:
    explicit CBuddyFollowBehavior(CAIActivityZone* zone = nullptr) : m_pActivityZone(zone) { m_enabled = 0; }
    // The player bumped into the owner.
    void BumpPlayer() { ++m_playerBumps; }
    // The teleport area scripts mark the buddy inside (nested; -1 for none).
    void EnterBuddyTeleportArea(int area) {
        m_teleportArea = area;
        ++m_teleportAreaCount;
    }
    void ExitBuddyTeleportArea(int area) {
        (void)area;
        if (m_teleportAreaCount > 0 && --m_teleportAreaCount == 0) m_teleportArea = -1;
    }
    bool IsBuddyInArea(int area) const { return m_teleportArea == area; }
    // Ground distance from the owner to player 0's AI object.
    float UpdateDistanceToPlayer();

    int GetHeuristicUpdateFrequency() override { return 10; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_FOLLOW; }

    CAIActivityZone* m_pActivityZone;
    int m_playerBumps = 0;
    int m_teleportArea = -1;
    int m_teleportAreaCount = 0;
};
