// The behaviours' trigger registrations (placeholder: counted).
#include "source/ai_core/aibehaviors.h"

SBehaviorTriggerLog g_BehaviorTriggerLog;

void CBuddyLeadBehavior::CacheBuddyLeadTriggers() {
    ++g_BehaviorTriggerLog.buddyLeadCaches;
}

void CMountedMachineGunBehavior::DeregisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgDeregisters;
}

void CMountedMachineGunBehavior::RegisterMMGTriggers() {
    ++g_BehaviorTriggerLog.mmgRegisters;
}
