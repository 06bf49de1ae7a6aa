// The behaviours not built yet, and their level-wide registries (recorded).
#include "source/ai_core/aibehaviors.h"

#include "source/ai_core/coverpoint.h"

SBehaviorTriggerLog g_BehaviorTriggerLog;

void CCoverpointBehavior::ResetCoverpoints() {
    CCoverPoint::ResetFieldCache();
    g_BehaviorTriggerLog.calls.emplace_back("ResetCoverpoints");
}

void CCoverpointBehavior::UpdateCoverpointsOutOfArea(ISceneNode* player) {
    (void)player;
    ++g_BehaviorTriggerLog.coverpointOutOfAreaUpdates;
}
