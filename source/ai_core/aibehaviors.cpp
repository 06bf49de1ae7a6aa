// The behaviours not built yet, and their level-wide registries (recorded).
#include "source/ai_core/aibehaviors.h"


SBehaviorTriggerLog g_BehaviorTriggerLog;

void CBuddyLeadBehavior::CacheBuddyLeadTriggers() {
    ++g_BehaviorTriggerLog.buddyLeadCaches;
}

void CMountedMachineGunBehavior::DeregisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgDeregisters;
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterMMGTriggers");
}

void CMountedMachineGunBehavior::RegisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgRegisters;
}

void CMountedMachineGunBehavior::DeregisterAllGuns() {
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllGuns");
}

void CMountedMachineGunBehavior::DeregisterAllFeeders() {
    g_BehaviorTriggerLog.calls.emplace_back("DeregisterAllFeeders");
}
