#pragma once
// The AI's behaviours as the rest of the game reaches them (placeholders until the behaviours are
// built): the level-wide registries that the property data's load and the AI's restart and shutdown
// fill and empty, and the buddy-follow behaviour that a soldier tells of the player bumping into it.
// The calls are recorded in order (`g_BehaviorTriggerLog.calls`, with the grenade tables' calls);
// the buddy-follow behaviour counts its bumps and scores 0. Main thread, except the property data's
// load.

#include "source/ai_core/aibehavior.h"

#include <string>
#include <vector>

struct SBehaviorTriggerLog {
    int buddyLeadCaches = 0;
    int mmgDeregisters = 0;
    int mmgRegisters = 0;
    std::vector<std::string> calls; // the level-wide calls, by name, in order
};
extern SBehaviorTriggerLog g_BehaviorTriggerLog;

class CBuddyLeadBehavior {
public:
    static void CacheBuddyLeadTriggers();
};

class CMountedMachineGunBehavior {
public:
    static void DeregisterMMGTriggers();
    static void RegisterMMGTriggers();
    static void DeregisterAllGuns();
    static void DeregisterAllFeeders();
};

class CCoverpointBehavior {
public:
    static void ResetCoverpoints();
};

class CScriptedGag {
public:
    static void UnregisterAllGagActions();
};

void UnregisterAllNavPoints();

class CBuddyFollowBehavior : public CBehavior {
public:
    // The player bumped into the owner.
    void BumpPlayer() { ++m_playerBumps; }

    float GetCurrentHeuristicScore() override { return 0.0f; }
    int GetHeuristicUpdateFrequency() override { return 10; }
    bool UpdateHeuristicScore() override { return false; }
    bool StartBehavior() override { return false; }
    void StopBehavior(bool) override {}
    int GetCapabilities(ECapability) override { return 0; }
    EBehaviorType GetType() override { return BEHAVIOR_BUDDY_FOLLOW; }

    int m_playerBumps = 0;
};
