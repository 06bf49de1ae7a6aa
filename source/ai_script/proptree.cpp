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
