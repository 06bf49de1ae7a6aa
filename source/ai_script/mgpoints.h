#pragma once
// The mounted-gun points of the level's triggers (placeholder of the player starts and gun points):
// cleared and found again after every load of the property data; the calls are counted. Main
// thread, except the property data's load.

struct SMGPointLog {
    int clears = 0;
    int finds = 0;
};
extern SMGPointLog g_MGPointLog;

void ClearMGTriggerObjects();
void FindAllMGPointsInBPDFile();
