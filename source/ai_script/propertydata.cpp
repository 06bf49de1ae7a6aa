// Placeholder property data.
#include "source/ai_script/propertydata.h"

#include "source/ai_script/triggerobject.h"

SPropertyDataLog g_PropertyDataLog;

void LoadPropertyBPD(const char*, bool reload) {
    ++(reload ? g_PropertyDataLog.reloads : g_PropertyDataLog.loads);
}

void FreePropertyMemory() {
    ++g_PropertyDataLog.frees;
    ClearAllTriggers();
}
