// The alarm built-ins and the list of registered alarms.
#include "source/ai_script/alarms.h"

#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/observer.h"
#include "source/scene/scenenode.h"

#include <vector>

// Keeps one process-wide list of alarm objects, each with an optional occupant, plus a separate
// activated value that scripts read and write. Objects register themselves, soldiers claim or
// release an entry, and searches return the nearest unclaimed one. Alarms are held weakly, so
// functions purge dead entries before they walk or count the list; later code relies on that to
// use the pointers unchecked.
int g_alarm_activated = 0;

namespace bifunc_alarms {

struct SAlarmEntry {
    WeakPtr<ISceneNode> alarm; // cleared when the alarm object is destroyed
    // Null means free. It holds the claiming soldier's script object and does not own it.
    BSObject* occupant = nullptr;
};

constexpr size_t kPoolGrowth = 15;

// The list is built on first use, which avoids depending on the order in which globals are
// initialised.
std::vector<SAlarmEntry>& List() {
    static std::vector<SAlarmEntry> list;
    return list;
}

// Drops the entries whose alarm object is gone.
void DropDestroyed() {
    auto& list = List();
    std::erase_if(list, [](const SAlarmEntry& e) { return !e.alarm.Get(); });
}

// The nearest free alarm strictly within the radius of `caller` (the earlier of equals), or null.
ISceneNode* ClosestFree(ISceneNode* caller) {
    if (!caller) return nullptr;
    DropDestroyed();
    ISceneNode* best = nullptr;
    // Starting at the radius lets one strict comparison do both the range check and the search.
    // With alarms at a half, a quarter and a quarter of the radius, the second one wins.
    float bestDistance = ALARM_SEARCH_RADIUS;
    for (const SAlarmEntry& e : List()) {
        if (e.occupant) continue;
        const float d = GetDistanceToAlarm(caller, e.alarm.Get());
        if (d < bestDistance) {
            best = e.alarm.Get();
            bestDistance = d;
        }
    }
    return best;
}

s32 ObjectWord(BSObject* object) {
    return object ? static_cast<s32>(ptr32<BSObject>(object).word()) : 0;
}

} // namespace bifunc_alarms

float GetDistanceToAlarm(ISceneNode* from, ISceneNode* alarm) {
    CVector3 a, b;
    from->GetPosition(a);
    alarm->GetPosition(b);
    return a.Distance(b);
}

void ResetAlarms() {
    // Swapping with an empty vector also releases the storage, which clear() would keep. The
    // activated value is not touched.
    std::vector<bifunc_alarms::SAlarmEntry>().swap(bifunc_alarms::List());
}

int AlarmCount() {
    bifunc_alarms::DropDestroyed();
    return static_cast<int>(bifunc_alarms::List().size());
}

void BIFunc_RegisterAlarm(s32** stackTop, void* gameObject) {
    if (auto* node = static_cast<ISceneNode*>(gameObject)) {
        auto& list = bifunc_alarms::List();
        bifunc_alarms::DropDestroyed();
        // Grows by a fixed step once full, asking for room for 15 entries, then 15 more than the
        // current capacity.
        if (list.size() == list.capacity()) list.reserve(list.capacity() + bifunc_alarms::kPoolGrowth);
        list.push_back({node, nullptr});
    }
    BSBifPop(stackTop);
}

void BIFunc_UnregisterAlarm(s32** stackTop, void* gameObject) {
    auto* node = static_cast<ISceneNode*>(gameObject);
    auto& list = bifunc_alarms::List();
    bifunc_alarms::DropDestroyed();
    for (auto it = list.begin(); node && it != list.end(); ++it) {
        if (it->alarm.Get() != node) continue;
        // The occupant is copied out first because erasing destroys the entry and invalidates the
        // iterator. The event goes out after removal, so a handler that looks for alarms no longer
        // finds this one, and the loop must end here.
        BSObject* occupant = it->occupant;
        list.erase(it);
        if (occupant) BSObjectTriggerEvent(occupant, ALARM_EVENT_UNREGISTERED, nullptr, occupant, false);
        break;
    }
    BSBifPop(stackTop);
}

void BIFunc_SetAlarmOccupy(s32** stackTop, void* gameObject) {
    BSObject* alarm = BSBifArgObject(stackTop, 1);
    const bool occupy = BSBifArgInt(stackTop, 2) != 0;
    auto* node = static_cast<ISceneNode*>(gameObject);
    // Only a soldier claims or releases an alarm.
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    if (soldier && alarm) {
        bifunc_alarms::DropDestroyed();
        for (bifunc_alarms::SAlarmEntry& e : bifunc_alarms::List()) {
            // The pointer can be used unchecked because destroyed alarms were dropped just above.
            if (e.alarm.Get()->GetScriptObject() != alarm) continue;
            e.occupant = occupy ? soldier->GetScriptObject() : nullptr;
            break;
        }
    }
    BSBifPop(stackTop);
}

void BIFunc_GetClosestAlarm(s32** stackTop, void* gameObject) {
    ISceneNode* alarm = bifunc_alarms::ClosestFree(static_cast<ISceneNode*>(gameObject));
    BSBifResult(stackTop, bifunc_alarms::ObjectWord(alarm ? alarm->GetScriptObject() : nullptr));
}

void BIFunc_AlarmIsAvailable(s32** stackTop, void* gameObject) {
    // Runs the same search as the closest-alarm row, so both agree on what counts as available.
    BSBifResultBool(stackTop, bifunc_alarms::ClosestFree(static_cast<ISceneNode*>(gameObject)) != nullptr);
}

void BIFunc_IsAlarmActivated(s32** stackTop, void*) {
    BSBifResult(stackTop, g_alarm_activated);
}

void BIFunc_SetAlarmActivated(s32** stackTop, void*) {
    g_alarm_activated = BSBifArgInt(stackTop, 1);
    BSBifPop(stackTop);
}
