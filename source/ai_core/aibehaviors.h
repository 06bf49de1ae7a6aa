#pragma once
// The behaviours a soldier's AI object owns, as the rest of the game reaches them: the weapon
// behaviours (weaponbehaviors.h), the scripted behaviour (scriptedbehavior.h), the mounted-gun
// behaviour (mmgbehavior.h) and the buddy behaviours (buddybehaviors.h) are built; the cover-point
// behaviour below is not yet: it has its final class, type and re-scoring frequency, scores 0 and
// never starts.
//
// Also here: the cover points' level-wide reset, recorded (`g_BehaviorTriggerLog.calls`), and their
// out-of-area refresh the player's AI object asks for each frame. Main thread.

#include "source/ai_core/aibehavior.h"
#include "source/ai_core/buddybehaviors.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_core/scriptedbehavior.h"
#include "source/ai_core/weaponbehaviors.h"

#include <string>
#include <vector>

class CAIActivityZone;
class ISceneNode;

struct SBehaviorTriggerLog {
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
};
