#pragma once
// The prop tree and proximity triggers (placeholder): loading the tree counts the loads; the
// per-frame proximity update counts its calls. Main thread, except the load (level load).

// Loads the prop collision tree `name` (resource 6's first field); `restart` on a restart.
void LoadPropBSPTree(const char* name, bool restart);
// The per-frame update of the proximity triggers.
void UpdateProximityTriggerStatus();

struct SPropTreeLog {
    int loads = 0;
    int updates = 0;
    float clockAtUpdate = 0.0f; // the script timers' clock when last updated
};
extern SPropTreeLog g_PropTreeLog;
