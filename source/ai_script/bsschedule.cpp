// Schedules: the record pool, the ring of registrations, the pass, and the eleven tests.
#include "source/ai_script/bsschedule.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <cmath>

// Runs recurring checks on behalf of script objects and raises a script event when a check
// succeeds. Each schedule keeps its registrations in a ring and, on each pass, tests a few of them
// from a cursor, so that the cost is spread over several passes. A test answers yes or no and may
// also give a data word and a delay; a hit becomes a queued event, or a timer event when the delay
// is not zero. All rings draw their records from one shared pool, so BSInitSchedule has to run
// before anything can register.
BSSchedule g_DistanceToTargetSchedule;
BSSchedule g_TargetSearchSchedule;
BSSchedule g_TargetCheckSchedule;
BSSchedule g_CorpseSearchSchedule;
BSSchedule g_CheckObjectsInsideRangeSchedule;
BSSchedule g_CheckObjectsOutsideRangeSchedule;
BSSchedule g_CheckObjectsInsideAngularRangeSchedule;
BSSchedule g_CheckObjectsOutsideAngularRangeSchedule;
BSSchedule g_PositionSchedule;
// A ring holds one registration per object, so these second rings let an object have two range
// checks of the same kind at once.
BSSchedule g_CheckObjectsInsideRangeSchedule_Secondary;
BSSchedule g_CheckObjectsOutsideRangeSchedule_Secondary;

namespace bsschedule {
namespace {

BSScheduleRegistrationRecord_struct* g_AllRecords = nullptr;
// Linked through m_pNext alone; m_pPrevious stays null while a record is free.
BSScheduleRegistrationRecord_struct* g_FreeRecordList = nullptr;
int g_numRecords = 0;
int s_freeCount = 0;

constexpr int kSettingsRecordsField = 59;

// A record is in a ring exactly while its previous link is set (a ring of one links to itself).
bool in_ring(const BSScheduleRegistrationRecord_struct* r) {
    return r && r->m_pPrevious;
}

// --- what a test needs of a script object ----------------------------------------------------------

ISceneNode* scene_node(BSObject* o) {
    return o ? o->SceneNode() : nullptr;
}

CAIObject* ai_object(BSObject* o) {
    ISceneNode* node = scene_node(o);
    return node ? node->GetAIObject() : nullptr;
}

// The scene node's position, else the trigger object's; false with neither.
bool position_of(BSObject* o, CVector3& out) {
    if (!o) return false;
    // The scene node wins when both exist, because the trigger object only serves objects that
    // have no node.
    if (ISceneNode* node = scene_node(o)) {
        node->GetPosition(out);
        return true;
    }
    if (o->m_pTriggerObject) {
        o->m_pTriggerObject->GetPosition(out);
        return true;
    }
    return false;
}

// The live object a parameter word names; null for any other word.
BSObject* object_parameter(int word) {
    return BSObjectFromWord(static_cast<u32>(word));
}

// The inverse of object_parameter: the 32-bit word under which a script can hold this object.
s32 object_word_of(const BSObject* o) {
    return static_cast<s32>(ptr32<const BSObject>(o).word());
}

// Squared distance between the two objects a range test names; false when either is missing.
bool range_squared(int a, int b, float* d2) {
    BSObject* first = object_parameter(a);
    BSObject* second = object_parameter(b);
    CVector3 pa, pb;
    // An object without a scene node can still be measured here, through its trigger object.
    // Distances stay squared so that the caller takes a root only on a hit.
    if (!first || !second || !position_of(first, pa) || !position_of(second, pb)) return false;
    *d2 = pa.DistanceSquared(pb);
    return true;
}

// Viewer A's scene node forward and B's position minus A's; false when either object, its game
// object or its scene node is missing.
bool angular_parts(int a, int b, CVector3& forward, CVector3& d) {
    ISceneNode* na = scene_node(object_parameter(a));
    ISceneNode* nb = scene_node(object_parameter(b));
    // There is no fallback to the trigger object as in position_of: the viewer's forward comes
    // from its scene node.
    if (!na || !nb) return false;
    CVector3 pa, pb;
    na->GetForward(forward);
    na->GetPosition(pa);
    nb->GetPosition(pb);
    d = pb - pa;
    return true;
}

float cos_of_degrees(int degrees) {
    // The factor is pi / 180. Callers compare cosines instead of angles, which saves an arc
    // cosine: 60 degrees gives about 0.5.
    return std::cos(static_cast<float>(degrees) * 0.017453294f);
}

} // namespace
} // namespace bsschedule

using namespace bsschedule;

// --- the record pool -------------------------------------------------------------------------------

int BSScheduleReadRecordCount() {
    const LevelFileContentsStruct_* settings = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    int n = TLT_GetFieldInt(settings, kSettingsRecordsField, 0);
    // A count of zero or less in the level settings means the default.
    return n > 0 ? n : BS_DEFAULT_SCHEDULE_RECORDS;
}

int BSScheduleGetMemoryRequirements() {
    // Multiplied in 64 bits, since a large count from the level settings could overflow an int.
    // The result is capped at 0x10000000 bytes.
    long long bytes =
        static_cast<long long>(sizeof(BSScheduleRegistrationRecord_struct)) * BSScheduleReadRecordCount();
    return bytes > 0x10000000 ? 0x10000000 : static_cast<int>(bytes);
}

void BSInitSchedule() {
    BSEndSchedule();
    int bytes = BSScheduleGetMemoryRequirements();
    // The count is worked out from the bytes, not read again, so that it still fits the block when
    // the size was capped.
    int count = bytes / static_cast<int>(sizeof(BSScheduleRegistrationRecord_struct));
    g_AllRecords = static_cast<BSScheduleRegistrationRecord_struct*>(BSUtilGetMemory(bytes, 16));
    // BSEndSchedule has left the free list empty, so after this failure each new registration is
    // refused with null.
    if (!g_AllRecords) {
        DebugMsg("ERROR: no script memory for %d schedule registrations\n", count);
        return;
    }
    g_numRecords = count;
    for (int i = 0; i < count; i++) {
        g_AllRecords[i] = BSScheduleRegistrationRecord_struct{};
        // Chains the array in order: with three records 0 leads to 1, 1 to 2, and 2 ends the list.
        g_AllRecords[i].m_pNext = i + 1 < count ? &g_AllRecords[i + 1] : nullptr;
    }
    g_FreeRecordList = count ? g_AllRecords : nullptr;
    s_freeCount = count;
}

// Only forgets the array. The schedules' cursors are not touched, so call Shutdown on the
// schedules before this, while their records still belong to the pool.
void BSEndSchedule() {
    g_AllRecords = nullptr;
    g_FreeRecordList = nullptr;
    g_numRecords = 0;
    s_freeCount = 0;
}

BSScheduleRegistrationRecord_struct* GetFreeScheduleRegistrationRecord() {
    BSScheduleRegistrationRecord_struct* r = g_FreeRecordList;
    if (!r) return nullptr;
    g_FreeRecordList = r->m_pNext;
    // Only the link is reset. Object, parameters and event id keep their old values until Register
    // writes them.
    r->m_pNext = nullptr;
    s_freeCount--;
    return r;
}

void FreeScheduleRegistrationRecord(BSScheduleRegistrationRecord_struct* record) {
    if (!record) return;
    // A null previous link marks the record as out of any ring, which is what in_ring tests.
    // Unlink the record from its ring first, because its next link now leads into the free list.
    record->m_pPrevious = nullptr;
    record->m_pNext = g_FreeRecordList;
    g_FreeRecordList = record;
    s_freeCount++;
}

void FreeScheduleRegistrationRecord(BSScheduleRegistrationRecord_struct* first,
                                    BSScheduleRegistrationRecord_struct* last) {
    if (!first) return;
    // `last` must be reachable from `first`. The end test comes after the work, so a chain of one
    // is handled and the closing link of a ring is not followed.
    for (BSScheduleRegistrationRecord_struct* r = first;; r = r->m_pNext) {
        r->m_pPrevious = nullptr;
        s_freeCount++;
        if (r == last) break;
    }
    last->m_pNext = g_FreeRecordList;
    g_FreeRecordList = first;
}

int BSScheduleFreeRecords() {
    return s_freeCount;
}

// --- a schedule ------------------------------------------------------------------------------------

void BSSchedule::Init(BSScheduleTest test, int checksPerPass, int period) {
    m_iCounter = 0;
    m_pTest = test;
    m_iChecksPerPass = checksPerPass;
    m_iPeriod = period;
    m_bActive = 1;
    // Drops the ring without returning its records to the pool; a schedule still in use needs
    // Shutdown first.
    m_pCursor = nullptr;
    m_iCount = 0;
}

void BSSchedule::Shutdown() {
    m_bActive = 0;
    if (m_pCursor) {
        // Open the ring behind the cursor and give the whole chain back.
        BSScheduleRegistrationRecord_struct* last = m_pCursor->m_pPrevious;
        // For a ring A, B, C with the cursor at A this passes A and C; a ring of one passes the
        // same record twice.
        FreeScheduleRegistrationRecord(m_pCursor, last);
    }
    m_pCursor = nullptr;
    m_iCount = 0;
}

BSScheduleRegistrationRecord_struct* BSSchedule::GetRegistration(const BSObject* object) const {
    BSScheduleRegistrationRecord_struct* r = m_pCursor;
    // The count bounds the walk because a ring has no null end. Only the address is compared, not
    // the unique id, so a registration left by an earlier user of the same object record is found
    // too.
    for (int i = 0; r && i < m_iCount; i++, r = r->m_pNext)
        if (r->m_pObject.get() == object) return r;
    return nullptr;
}

BSScheduleRegistrationRecord_struct* BSSchedule::FindHandle(u32 handle) const {
    BSScheduleRegistrationRecord_struct* r = m_pCursor;
    // The handle is compared with the records in the ring and not followed as a pointer, so a
    // handle that matches none of them just gives null. Zero finds nothing.
    for (int i = 0; handle && r && i < m_iCount; i++, r = r->m_pNext)
        if (ptr32<BSScheduleRegistrationRecord_struct>(r).word() == handle) return r;
    return nullptr;
}

BSScheduleRegistrationRecord_struct* BSSchedule::Register(BSObject* object, unsigned short eventId,
                                                          bool oneShot, int p1, int p2, int p3, int p4,
                                                          int p5) {
    // An object already in the ring keeps its record and its place; its parameters, event and
    // one-shot flag are replaced below, and no pool record is used.
    BSScheduleRegistrationRecord_struct* r = GetRegistration(object);
    if (!r) {
        r = GetFreeScheduleRegistrationRecord();
        if (!r) {
            DebugMsg("WARNING: no free schedule registration for event %u\n", eventId);
            return nullptr;
        }
        r->m_pObject = object;
        if (!m_pCursor) {
            r->m_pNext = r;
            r->m_pPrevious = r;
            m_pCursor = r;
        } else {
            // Just before the cursor: the last of the current cycle.
            BSScheduleRegistrationRecord_struct* before = m_pCursor->m_pPrevious;
            // With A, B, C in the ring and the cursor at B, a new D goes between A and B, and the
            // order of visits becomes B, C, A, D.
            r->m_pNext = m_pCursor;
            r->m_pPrevious = before;
            before->m_pNext = r;
            m_pCursor->m_pPrevious = r;
        }
        m_iCount++;
    }
    // Refreshed for a reused record as well. Update compares this id with the object's current one
    // to tell whether it is still the object that registered.
    r->m_iObjectID = object ? object->m_iUniqueID : -1;
    r->m_iP[0] = p1;
    r->m_iP[1] = p2;
    r->m_iP[2] = p3;
    r->m_iP[3] = p4;
    r->m_iP[4] = p5;
    r->m_bOneShot = oneShot ? 1 : 0;
    r->m_uEventID = eventId;
    return r;
}

void BSSchedule::Unregister(BSScheduleRegistrationRecord_struct* record) {
    // Makes a second Unregister of a freed record do nothing. The check only shows that the record
    // is in some ring, so the caller must pass one that belongs to this schedule.
    if (!in_ring(record) || !m_pCursor) return;
    if (m_iCount <= 1 || record->m_pNext.get() == record) {
        m_pCursor = nullptr;
    } else {
        BSScheduleRegistrationRecord_struct* next = record->m_pNext;
        BSScheduleRegistrationRecord_struct* previous = record->m_pPrevious;
        previous->m_pNext = next;
        next->m_pPrevious = previous;
        // The cursor must not stay on a record that is about to join the free list.
        if (m_pCursor == record) m_pCursor = next;
    }
    // Comes after the unlinking, since freeing overwrites both links.
    FreeScheduleRegistrationRecord(record);
    if (m_iCount > 0) m_iCount--;
}

void BSSchedule::Unregister(BSObject* object) {
    if (BSScheduleRegistrationRecord_struct* r = GetRegistration(object)) Unregister(r);
}

void BSSchedule::Update() {
    if (!m_bActive) return;
    // A period of 7 lets every seventh call through and a period of 1 lets each call through. The
    // period must be at least 1, as the counter is already 1 at the first comparison.
    if (++m_iCounter != m_iPeriod) return;
    m_iCounter = 0;
    if (!m_pCursor) return;
    int tested = 0;
    BSScheduleRegistrationRecord_struct* r = m_pCursor;
    // Each record of the ring is visited at most once a pass, counted against the ring as the pass
    // found it: one-shots and stale records leaving on the way do not cut the pass short.
    const int ringSize = m_iCount;
    for (int visited = 0; r && visited < ringSize; visited++) {
        // Read before the test runs, because r may be freed by then and its link would lead into
        // the free list.
        BSScheduleRegistrationRecord_struct* next = r->m_pNext;
        BSObject* object = r->m_pObject;
        // Destruction sets an object's id to -1 and reuse gives the record a new one, so a
        // registration made under id 12 is dropped once the record holds id 40.
        if (!object || r->m_iObjectID != object->m_iUniqueID) {
            Unregister(r);
            if (!m_pCursor) return;
            r = next;
            continue;
        }
        // Stale records do not use up the allowance. With 12 live records and 5 checks, a pass
        // tests 1 to 5 and stops at 6, the next tests 6 to 10, and the third 11, 12, 1, 2 and 3.
        if (++tested > m_iChecksPerPass) break;
        int data = 0, delay = 0;
        if (m_pTest &&
            m_pTest(object, r->m_iP[0], r->m_iP[1], r->m_iP[2], r->m_iP[3], r->m_iP[4], &data, &delay)) {
            // Goes through u32 so that a negative word is not sign-extended in a 64-bit pointer:
            // -1 becomes 0xFFFFFFFF.
            void* word = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(data)));
            if (delay != 0)
                BSRegisterTimerEvent(delay, r->m_uEventID, object, word, TIMER_KEEP_EARLIEST);
            else
                BSObjectTriggerEvent(object, r->m_uEventID, word, nullptr, false);
            // A one-shot ends with its first hit, whether or not the event was accepted. The ring
            // check covers a test during which the record was already removed.
            if (r->m_bOneShot && in_ring(r)) Unregister(r);
        }
        // The ring is empty now; going on would store a freed record in the cursor at the end.
        if (!m_pCursor) return;
        // A script run by the test may have unregistered the next record: the pass ends there.
        if (!in_ring(next)) {
            // Unregister keeps the cursor on a record of the ring, so it is a valid place to
            // resume. Records tested in this pass may be tested again before the remaining ones.
            r = m_pCursor;
            break;
        }
        r = next;
    }
    m_pCursor = r;
}

// --- the table -------------------------------------------------------------------------------------

void BSScheduleTable(BSScheduleSetup out[BS_NUM_SCHEDULES]) {
    // Built anew at each call, so the co-op flag is read at that moment: the target search row
    // gets 3 in co-op and 5 otherwise.
    const BSScheduleSetup table[BS_NUM_SCHEDULES] = {
        {&g_DistanceToTargetSchedule, DoDistanceToTarget, 5, 1},
        {&g_TargetSearchSchedule, DoTargetSearch, g_bCoopMultiplayer ? 3 : 5, 1},
        {&g_TargetCheckSchedule, DoTargetCheck, 5, 7},
        {&g_CorpseSearchSchedule, DoCorpseSearch, 5, 29},
        {&g_CheckObjectsInsideRangeSchedule, DoCheckObjectsInsideRange, 5, 1},
        {&g_CheckObjectsOutsideRangeSchedule, DoCheckObjectsOutsideRange, 5, 1},
        {&g_CheckObjectsInsideAngularRangeSchedule, DoCheckObjectsInsideAngularRange, 5, 1},
        {&g_CheckObjectsOutsideAngularRangeSchedule, DoCheckObjectsOutsideAngularRange, 5, 1},
        {&g_PositionSchedule, DoPositionCheck, 5, 1},
        {&g_CheckObjectsInsideRangeSchedule_Secondary, DoCheckObjectsInsideRange, 5, 1},
        {&g_CheckObjectsOutsideRangeSchedule_Secondary, DoCheckObjectsOutsideRange, 5, 1},
    };
    for (int i = 0; i < BS_NUM_SCHEDULES; i++)
        out[i] = table[i];
}

// --- the tests -------------------------------------------------------------------------------------

bool DoDistanceToTarget(BSObject* object, int nearSquared, int farSquared, int, int, int, int* data, int*) {
    CAIObject* ai = ai_object(object);
    CAITargeting* targeting = ai ? ai->GetTargeting() : nullptr;
    if (!targeting || !targeting->HasValidTarget()) {
        // The target is lost: the check ends and the script hears of it at once.
        g_DistanceToTargetSchedule.Unregister(object);
        // Raised after the unregistering, so a handler that runs at once can register again
        // without losing the new registration. The false result below keeps Update from raising
        // the registered event as well.
        BSObjectTriggerEvent(object, BS_EVENT_TARGET_LOST, nullptr, object, true);
        return false;
    }
    float d2 = targeting->GetDistanceToTargetSquaredXYZReal();
    // Hits at or beyond either limit, both given squared. With 100 and 10000, a squared distance
    // of 81 hits with data 9, while 2500 does not hit.
    if (d2 <= static_cast<float>(nearSquared) || d2 >= static_cast<float>(farSquared)) {
        *data = MathFunTruncToInt(std::sqrt(d2));
        return true;
    }
    return false;
}

bool DoTargetSearch(BSObject* object, int mode, int, int, int, int, int* data, int* delay) {
    CAIObject* ai = ai_object(object);
    // Mode 2 searches by field of view and mode 3 by line of sight; other modes find nothing.
    if (!ai || (mode != 2 && mode != 3)) return false;
    CAITarget found;
    bool seen = mode == 2 ? ai->CheckFieldOfViewModeList(found) : ai->CheckLineOfSightModeList(found);
    if (!seen) return false;
    *data = object_word_of(found.GetScriptObject());
    // The delay is this value times a random factor: 100 with a draw of 4 gives 400. Without a
    // trigger object, or with a value of 0, the delay is 0 and Update queues the event directly.
    int reaction = object->m_pTriggerObject ? object->m_pTriggerObject->GetInt("ReactionDelay") : 0;
    *delay = static_cast<int>(MathFunRandomI64(1, 9) * reaction);
    return true;
}

bool DoTargetCheck(BSObject* object, int type, int range, int other, int, int, int*, int*) {
    // Types 1 to 3 hit when contact is lost, type 5 when the target is in sight. No data is
    // written, so the event carries 0.
    switch (type) {
    case 1: {
        // A target without a scene node, or one whose script object is gone, counts as out of
        // range: a script waiting on a removed target hears of it.
        BSObject* target = object_parameter(other);
        ISceneNode* theirs = target ? scene_node(target) : nullptr;
        if (!theirs) return true;
        ISceneNode* own = scene_node(object);
        // The object's own missing node is no hit, in contrast to a missing target above.
        if (!own) return false;
        CVector3 a, b;
        own->GetPosition(a);
        theirs->GetPosition(b);
        // Height is ignored, and the range is a plain distance, not a squared one as in the range
        // tests.
        return a.DistanceXY(b) > static_cast<float>(range);
    }
    case 2: {
        CAIObject* ai = ai_object(object);
        return ai && !ai->CheckFieldOfViewModeObject();
    }
    case 3: {
        CAIObject* ai = ai_object(object);
        if (!ai) return false;
        // For a target that is not an AI, the sight check goes to its last seen position, and only
        // this branch uses the range.
        if (ai->GetTargeting()->IsNonAITarget()) {
            CVector3 lastSeen;
            ai->GetTargeting()->GetLastSeenTargetPosition(lastSeen);
            return !ai->IsObjectInLineOfSight(lastSeen, static_cast<float>(range), false,
                                              &ai->GetTargeting()->m_target);
        }
        return !ai->CheckLineOfSightModeObject();
    }
    case 5: {
        CAIObject* ai = ai_object(object);
        return ai && ai->CheckLineOfSightModeObject();
    }
    default:
        // Any other type hits on every test, so a registration that is not one-shot keeps firing
        // until it is removed.
        return true;
    }
}

bool DoCorpseSearch(BSObject* object, int, int, int, int, int, int* data, int*) {
    CAIObject* ai = ai_object(object);
    CAITarget corpse;
    // An object without an AI object finds nothing. On a hit the delay stays 0, so the event is
    // queued in the same pass.
    if (!ai || !ai->CheckFieldOfViewCorpse(corpse)) return false;
    *data = object_word_of(corpse.GetScriptObject());
    return true;
}

bool DoCheckObjectsInsideRange(BSObject*, int a, int b, int nearSquared, int farSquared, int, int* data,
                               int*) {
    float d2 = 0.0f;
    if (!range_squared(a, b, &d2)) return false;
    // Both limits are squared and excluded: with 100 and 400, a squared distance of 225 hits with
    // data 15, while exactly 100 or 400 does not.
    if (!(static_cast<float>(nearSquared) < d2 && d2 < static_cast<float>(farSquared))) return false;
    *data = MathFunTruncToInt(std::sqrt(d2));
    return true;
}

bool DoCheckObjectsOutsideRange(BSObject*, int a, int b, int nearSquared, int farSquared, int, int* data,
                                int*) {
    float d2 = 0.0f;
    // A missing object is not treated as out of range; the test simply does not hit.
    if (!range_squared(a, b, &d2)) return false;
    // A distance exactly on a limit hits neither this test nor the inside one.
    if (!(d2 < static_cast<float>(nearSquared) || d2 > static_cast<float>(farSquared))) return false;
    *data = MathFunTruncToInt(std::sqrt(d2));
    return true;
}

bool DoCheckObjectsInsideAngularRange(BSObject*, int a, int b, int degrees, int full3d, int, int*, int*) {
    CVector3 forward, d;
    if (!angular_parts(a, b, forward, d)) return false;
    d.Normalize(); // a zero vector stays as it is
    if (full3d == 0) {
        forward.z = 0.0f;
        d.z = 0.0f;
    }
    // A wider angle has a smaller cosine, so inside means at or above the limit. The angle counts
    // from the forward axis to one side: 30 degrees spans 60 in all.
    return forward.Dot(d) >= cos_of_degrees(degrees);
}

bool DoCheckObjectsOutsideAngularRange(BSObject*, int a, int b, int degrees, int full3d, int, int*, int*) {
    CVector3 forward, d;
    if (!angular_parts(a, b, forward, d)) return false;
    // Height goes before both vectors are normalised, so the dot product depends on the horizontal
    // angle alone: a forward of (0.6, 0, 0.8) becomes (1, 0, 0).
    if (full3d == 0) {
        forward.z = 0.0f;
        d.z = 0.0f;
        forward.Normalize();
    }
    d.Normalize();
    // Two objects at the same point give a dot product of 0, which counts as outside for limits
    // clearly below 90 degrees.
    return forward.Dot(d) < cos_of_degrees(degrees);
}

bool DoPositionCheck(BSObject* object, int test, int value, int, int, int, int*, int*) {
    ISceneNode* node = scene_node(object);
    if (!node) return false;
    CVector3 p;
    node->GetPosition(p);
    const float c = static_cast<float>(value);
    // Tests go in pairs for x, y and z, the even one for above and the odd one for below. Equality
    // does not hit: test 4 with value 50 needs a z greater than 50.
    switch (test) {
    case 0:
        return p.x > c;
    case 1:
        return p.x < c;
    case 2:
        return p.y > c;
    case 3:
        return p.y < c;
    case 4:
        return p.z > c;
    case 5:
        return p.z < c;
    default:
        return false;
    }
}
