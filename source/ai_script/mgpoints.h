#pragma once
// The mounted-gun points of the level's triggers (placeholder of the player starts and gun points:
// cleared and found again after every load of the property data; the finds are counted and pair
// nothing yet). The table pairs each gun way point (which carries the in-use mark in its flags)
// with the machine gun it stands at. Main thread, except the property data's load.

class ISceneNode;
class TriggerObject;

struct SMGPointLog {
    int clears = 0;
    int finds = 0;
};
extern SMGPointLog g_MGPointLog;

struct SMGTriggerEntry {
    TriggerObject* wayPoint = nullptr; // carries the in-use mark
    TriggerObject* gun = nullptr;      // the gun's own trigger, whose position the search measures
    int spare = 0;
};
constexpr int MG_TRIGGER_ENTRIES = 32;
extern SMGTriggerEntry g_pMGTriggerObject[MG_TRIGGER_ENTRIES];

// Empties all 32 entries.
void ClearMGTriggerObjects();
void FindAllMGPointsInBPDFile();

// The in-use mark (bit 0 of the trigger's flags); a null trigger is never in use.
bool IsMGUsed(TriggerObject* wayPoint);
void MarkMGAsUsed(TriggerObject* wayPoint, bool used);
// The entry whose gun is nearest to `node`, closer than `maxDistance`; -1 when none.
int SearchForClosestMachineGun(ISceneNode* node, float maxDistance);
