#pragma once
// Schedules: rings of script objects waiting for a condition of the world, each tested in turn by
// one test function, a bounded number per pass, every few script updates. When a test passes the
// registered event is sent to the object, queued or after a delay (a timer that keeps the earliest),
// and a one-shot registration ends.
//
// Callers. The registering and stopping built-ins; the eleven schedules are set up with the
// built-ins' start-up, reset on a restart, shut down at clean-up and updated once per script update
// in table order, after events and messages and before timers. Registration records come from one
// pool in the script memory (resource 27's field 59; 0 or less: 148). Main thread only.
//
// Objects. A registration remembers its object's unique id: one whose object died or whose record
// was reused is dropped when a pass reaches it, without using a check. Parameters that name objects
// are script words, read with `BSObjectFromWord`: a word that names no live object fails its test.
// Tests only query the world; the one immediate event a test raises (67, the distance test's lost
// target) may run script code, which a pass survives even when it unregisters the next record.

#include "platform/types.h"

class BSObject;

struct BSScheduleRegistrationRecord_struct {
    ptr32<BSObject> m_pObject;
    s32 m_iObjectID;                                        // the object's unique id at registration
    s32 m_iP[5];                                            // test parameters
    ptr32<BSScheduleRegistrationRecord_struct> m_pNext;     // in the ring, or the next free record
    ptr32<BSScheduleRegistrationRecord_struct> m_pPrevious; // in the ring; null while free
    s32 m_bOneShot;
    u16 m_uEventID;
    u16 m_unused42;
};
static_assert(sizeof(BSScheduleRegistrationRecord_struct) == 44);

typedef bool (*BSScheduleTest)(BSObject* object, int p1, int p2, int p3, int p4, int p5, int* data,
                               int* delay);

class BSSchedule {
public:
    BSSchedule() = default;
    void Init(BSScheduleTest test, int checksPerPass, int period);
    void Reset(BSScheduleTest test, int checksPerPass, int period) { Init(test, checksPerPass, period); }
    // Inactive; every registration back to the pool as one chain.
    void Shutdown();

    // The object's registration, updated in place when it has one (event, one-shot flag, parameters,
    // its current unique id), else a new one just before the cursor; null when none is free.
    BSScheduleRegistrationRecord_struct* Register(BSObject* object, unsigned short eventId, bool oneShot,
                                                  int p1, int p2, int p3, int p4, int p5);
    void Unregister(BSScheduleRegistrationRecord_struct* record);
    void Unregister(BSObject* object);
    BSScheduleRegistrationRecord_struct* GetRegistration(const BSObject* object) const;
    // The registration of this ring whose 32-bit address is `handle` (a word a script holds), else
    // null; nothing is read at the handle itself.
    BSScheduleRegistrationRecord_struct* FindHandle(u32 handle) const;
    // Every `period`-th call: a pass of at most `checksPerPass` tests from the cursor on.
    void Update();

    bool IsActive() const { return m_bActive != 0; }
    int Count() const { return m_iCount; }
    BSScheduleRegistrationRecord_struct* Cursor() const { return m_pCursor; }
    int ChecksPerPass() const { return m_iChecksPerPass; }
    int Period() const { return m_iPeriod; }
    BSScheduleTest Test() const { return m_pTest; }

private:
    s32 m_bActive = 0;
    s32 m_iCount = 0;
    BSScheduleRegistrationRecord_struct* m_pCursor = nullptr;
    BSScheduleTest m_pTest = nullptr;
    s32 m_iCounter = 0;
    s32 m_iPeriod = 1;
    s32 m_iChecksPerPass = 5;
};

// --- the record pool -------------------------------------------------------------------------------

constexpr int BS_DEFAULT_SCHEDULE_RECORDS = 148;
// The record count resource 27 gives (field 59; 0 or less: 148).
int BSScheduleReadRecordCount();
int BSScheduleGetMemoryRequirements();
void BSInitSchedule();
void BSEndSchedule();
BSScheduleRegistrationRecord_struct* GetFreeScheduleRegistrationRecord();
void FreeScheduleRegistrationRecord(BSScheduleRegistrationRecord_struct* record);
void FreeScheduleRegistrationRecord(BSScheduleRegistrationRecord_struct* first,
                                    BSScheduleRegistrationRecord_struct* last);
int BSScheduleFreeRecords(); // tests

// --- the eleven schedules and their tests ----------------------------------------------------------

constexpr unsigned short BS_EVENT_TARGET_LOST = 67;

extern BSSchedule g_DistanceToTargetSchedule;
extern BSSchedule g_TargetSearchSchedule;
extern BSSchedule g_TargetCheckSchedule;
extern BSSchedule g_CorpseSearchSchedule;
extern BSSchedule g_CheckObjectsInsideRangeSchedule;
extern BSSchedule g_CheckObjectsOutsideRangeSchedule;
extern BSSchedule g_CheckObjectsInsideAngularRangeSchedule;
extern BSSchedule g_CheckObjectsOutsideAngularRangeSchedule;
extern BSSchedule g_PositionSchedule;
extern BSSchedule g_CheckObjectsInsideRangeSchedule_Secondary;
extern BSSchedule g_CheckObjectsOutsideRangeSchedule_Secondary;

// The table: schedule, test, checks per pass (the target search's in co-op mode apart), period.
struct BSScheduleSetup {
    BSSchedule* schedule;
    BSScheduleTest test;
    int checksPerPass;
    int period;
};
constexpr int BS_NUM_SCHEDULES = 11;
// The eleven in update order, with the checks per pass of the current mode (co-op or not).
void BSScheduleTable(BSScheduleSetup out[BS_NUM_SCHEDULES]);

bool DoDistanceToTarget(BSObject*, int nearSquared, int farSquared, int, int, int, int* data, int* delay);
bool DoTargetSearch(BSObject*, int mode, int, int, int, int, int* data, int* delay);
bool DoTargetCheck(BSObject*, int type, int range, int other, int, int, int* data, int* delay);
bool DoCorpseSearch(BSObject*, int, int, int, int, int, int* data, int* delay);
bool DoCheckObjectsInsideRange(BSObject*, int a, int b, int nearSquared, int farSquared, int, int* data,
                               int* delay);
bool DoCheckObjectsOutsideRange(BSObject*, int a, int b, int nearSquared, int farSquared, int, int* data,
                                int* delay);
bool DoCheckObjectsInsideAngularRange(BSObject*, int a, int b, int degrees, int full3d, int, int* data,
                                      int* delay);
bool DoCheckObjectsOutsideAngularRange(BSObject*, int a, int b, int degrees, int full3d, int, int* data,
                                       int* delay);
bool DoPositionCheck(BSObject*, int test, int value, int, int, int, int* data, int* delay);
