// Placeholder prop tree and proximity triggers.
#include "source/ai_script/proptree.h"

#include "source/ai_script/bstimer.h"

SPropTreeLog g_PropTreeLog;

void LoadPropBSPTree(const char*, bool) {
    ++g_PropTreeLog.loads;
}

void UpdateProximityTriggerStatus() {
    ++g_PropTreeLog.updates;
    g_PropTreeLog.clockAtUpdate = BSTimerCurrentTime();
}

void ForceUpdateProximityTriggerStatus(BSGO_Basic* object, bool lightsOnly) {
    ++g_PropTreeLog.forcedUpdates;
    g_PropTreeLog.lastForced = object;
    g_PropTreeLog.lastForcedLightsOnly = lightsOnly;
}
