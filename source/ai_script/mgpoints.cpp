// The mounted-gun points (placeholder: counted).
#include "source/ai_script/mgpoints.h"

SMGPointLog g_MGPointLog;

void ClearMGTriggerObjects() {
    ++g_MGPointLog.clears;
}

void FindAllMGPointsInBPDFile() {
    ++g_MGPointLog.finds;
}
