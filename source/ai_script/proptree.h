#pragma once
// The prop tree and proximity triggers (placeholder): loading the tree counts the loads; the
// per-frame proximity update counts its calls. Main thread, except the load (level load).

// Loads the prop collision tree `name` (resource 6's first field); `restart` on a restart.
void LoadPropBSPTree(const char* name, bool restart);
// The per-frame update of the proximity triggers.
void UpdateProximityTriggerStatus();
// Refreshes the triggers around one object that moved outside the normal pass (`lightsOnly`: only
// its light volumes). Placeholder: recorded.
class BSGO_Basic;
void ForceUpdateProximityTriggerStatus(BSGO_Basic* object, bool lightsOnly);

struct SPropTreeLog {
    int loads = 0;
    int updates = 0;
    int forcedUpdates = 0;
    BSGO_Basic* lastForced = nullptr;
    bool lastForcedLightsOnly = false;
    float clockAtUpdate = 0.0f; // the script timers' clock when last updated
};
extern SPropTreeLog g_PropTreeLog;
