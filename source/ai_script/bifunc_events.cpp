// The event, message, timer and group built-ins. Each reads its arguments through the readers of
// bsbifunc.h and hands them to the event entry point, the message sender or the timer service; the
// current script object is the sender. A target, sender or list that reads as none is refused:
// nothing is sent, and a fresh event memory block passed as data is given back as a refused event's
// would be (the event, timer and message services do that when handed none).
#include "source/ai_script/bifuncs.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/weapons/weapon.h"

namespace bifunc_events {
namespace {

void* data_of(u32 word) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

// Event and data from the two top words (the row's argument offset is not used).
bool top_event_and_data(s32** stackTop, unsigned short* event, u32* data) {
    u32 e = 0;
    bool ok = BSBifTopWord(stackTop, 1, &e) && BSBifTopWord(stackTop, 0, data);
    *event = static_cast<unsigned short>(e);
    return ok;
}

// The object bound to the current object's trigger: its creator for a child, itself for a level
// object; none without a trigger or without a live script object on it.
BSObject* parent_of_current() {
    if (!g_pBSObject || !g_pBSObject->m_pTriggerObject) return nullptr;
    BSObject* parent = g_pBSObject->m_pTriggerObject->m_pScriptObject;
    return BSObjectIsLive(parent) ? parent : nullptr;
}

void raise_on(BSObject* target, unsigned short event, u32 data, bool immediate) {
    // A refused target still gives back a fresh data block.
    BSObjectTriggerEvent(target, event, data_of(data), g_pBSObject, immediate);
}

void send_event(s32** stackTop, bool immediate) {
    BSObject* target = BSBifArgObject(stackTop, 1);
    raise_on(target, BSBifArgEvent(stackTop, 2), BSBifArgData(stackTop, 3), immediate);
    BSBifPop(stackTop);
}

void send_event_parent(s32** stackTop, bool immediate) {
    unsigned short event = 0;
    u32 data = 0;
    if (top_event_and_data(stackTop, &event, &data)) raise_on(parent_of_current(), event, data, immediate);
    BSBifPop(stackTop);
}

void register_timer(s32** stackTop, ETimerReplaceMethod method) {
    BSRegisterTimerEvent(BSBifArgInt(stackTop, 1), BSBifArgEvent(stackTop, 2), g_pBSObject,
                         data_of(BSBifArgData(stackTop, 3)), method);
    BSBifPop(stackTop);
}

TriggerObject* trigger_of(BSObject* object) {
    return object ? object->m_pTriggerObject : nullptr;
}

} // namespace
} // namespace bifunc_events

void BIFunc_SendEventSelf(s32** stackTop, void*) {
    unsigned short event = 0;
    u32 data = 0;
    if (bifunc_events::top_event_and_data(stackTop, &event, &data))
        bifunc_events::raise_on(g_pBSObject, event, data, false);
    BSBifPop(stackTop);
}

void BIFunc_SendEvent(s32** stackTop, void*) {
    bifunc_events::send_event(stackTop, false);
}

void BIFunc_SendEventImmediate(s32** stackTop, void*) {
    bifunc_events::send_event(stackTop, true);
}

void BIFunc_SendEventParent(s32** stackTop, void*) {
    bifunc_events::send_event_parent(stackTop, false);
}

void BIFunc_SendEventParentImmediate(s32** stackTop, void*) {
    bifunc_events::send_event_parent(stackTop, true);
}

void BIFunc_SendEventWeaponImmediate(s32** stackTop, void*) {
    BSObject* soldierScript = BSBifArgObject(stackTop, 1);
    BSGO_Basic* gameObject = soldierScript ? soldierScript->m_pGameObject.Get() : nullptr;
    ISceneNode* node = gameObject ? gameObject->GetSceneNode() : nullptr;
    CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    CWeapon* weapon = soldier ? soldier->GetCurrentWeapon() : nullptr;
    BSObject* weaponScript = weapon ? weapon->GetScriptObject() : nullptr;
    if (weaponScript)
        bifunc_events::raise_on(weaponScript, BSBifArgEvent(stackTop, 2), BSBifArgData(stackTop, 3), true);
    BSBifPop(stackTop);
}

void BIFunc_SendEventDelayed(s32** stackTop, void*) {
    // A target that reads as none is refused by the timer service.
    BSRegisterTimerEvent(BSBifArgInt(stackTop, 1), BSBifArgEvent(stackTop, 3), BSBifArgObject(stackTop, 2),
                         bifunc_events::data_of(BSBifArgData(stackTop, 4)), TIMER_KEEP_EARLIEST);
    BSBifPop(stackTop);
}

void BIFunc_RegisterTimerEvent(s32** stackTop, void*) {
    bifunc_events::register_timer(stackTop, TIMER_REPLACE_ALL);
}

void BIFunc_RegisterMultipleTimerEvent(s32** stackTop, void*) {
    bifunc_events::register_timer(stackTop, TIMER_ADD_ANOTHER);
}

void BIFunc_CancelTimerEvent(s32** stackTop, void*) {
    if (g_pBSObject) BSCancelTimerEvent(BSBifArgEvent(stackTop, 1), g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_SendMessage(s32** stackTop, void*) {
    BSSendMessage(BSBifArgMessage(stackTop, 1), g_pBSObject, bifunc_events::trigger_of(g_pBSObject), g_pBSObject,
                  bifunc_events::data_of(BSBifArgData(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_SendMessageViaProxy(s32** stackTop, void*) {
    if (BSObject* sender = BSBifArgObject(stackTop, 1))
        BSSendMessage(BSBifArgMessage(stackTop, 2), sender, sender->m_pTriggerObject, sender,
                      bifunc_events::data_of(BSBifArgData(stackTop, 3)));
    BSBifPop(stackTop);
}

void BIFunc_SendMessages(s32** stackTop, void*) {
    if (const u32* list = BSBifArgList(stackTop, 1)) {
        const u32 proxyWord = BSBifArgData(stackTop, 2);
        BSObject* proxy = proxyWord == 0 ? g_pBSObject : BSBifObjectFromWord(proxyWord);
        void* data = bifunc_events::data_of(BSBifArgData(stackTop, 3));
        // Sending only queues: no script runs, and nothing changes the list, while it is walked.
        const u32 count = list[0];
        for (u32 i = 0; i < count; i++)
            BSSendMessage(static_cast<unsigned short>(list[1 + i]), g_pBSObject,
                          bifunc_events::trigger_of(g_pBSObject), proxy, data);
    }
    BSBifPop(stackTop);
}

void BIFunc_MatchGroup(s32** stackTop, void*) {
    BSObject* other = BSBifArgObject(stackTop, 1);
    BSBifResultBool(stackTop, BSMessageAreInSameGroup(g_pBSObject, other));
}
