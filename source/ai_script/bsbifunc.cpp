// Placeholder of the built-ins' start-up, restart, clean-up and update: the eleven schedules.
#include "source/ai_script/bsbifunc.h"

#include "source/ai_script/bsschedule.h"

void BSInitBIFuncs() {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        s.schedule->Init(s.test, s.checksPerPass, s.period);
}

void BSResetBIFuncs() {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        s.schedule->Reset(s.test, s.checksPerPass, s.period);
}

void BSCleanUpBIFuncs() {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        s.schedule->Shutdown();
}

void BSUpdateBIFuncs() {
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        s.schedule->Update();
}
