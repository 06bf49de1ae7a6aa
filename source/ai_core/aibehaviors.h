#pragma once
// The buddy-lead and mounted-gun behaviours' view of the level's triggers (placeholder of the AI's
// behaviours): after every load of the property data the buddy lead caches its checkpoints and the
// mounted-gun behaviour registers its gun points again; the calls are counted. Main thread, except
// the property data's load.

struct SBehaviorTriggerLog {
    int buddyLeadCaches = 0;
    int mmgDeregisters = 0;
    int mmgRegisters = 0;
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
};
