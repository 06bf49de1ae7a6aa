// Script messages: registrations and listener lists, sending with the filter table, the queue and
// its delivery, the message-to-event map and the group tests.
#include "source/ai_script/bsmessage.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "source/system/debugmsg.h"

#include <map>

namespace bsmessage {
namespace {

// One message-to-event request, stored under its message id. The target is a bare pointer that
// BSSendMessage dereferences, so the record has to be unregistered before the object goes away.
struct MapRecord {
    unsigned short eventId;
    BSObject* target;
};

// The pool and the heads are two parts of one block that BSInitMessage takes; with no block both
// stay null and the count stays 0.
BSMessageRegistration_struct* s_registrations = nullptr;
int s_nRegistrations = 0;
s32* s_heads = nullptr; // BS_NUM_MESSAGES listener heads (registration indices, -1 none)
// Free registrations are chained through m_iNext alone; m_iPrevious has meaning only in a listener
// list.
int s_freeHead = -1;
int s_inUse = 0;

BSMessageQueueEntry_struct g_MessageQueue[BS_MESSAGE_QUEUE_SIZE];
// Head is the next entry to deliver, tail the next slot to fill. Equal values mean empty, which is
// why one slot is always left unused.
int g_MessageQueueHead = 0;
int g_MessageQueueTail = 0;

std::multimap<unsigned short, MapRecord>& message_map() {
    static std::multimap<unsigned short, MapRecord> map;
    return map;
}

// Turns a link into a pointer. Because -1 gives null, every list walk ends here, and with no pool
// (count 0) each lookup is null too.
BSMessageRegistration_struct* registration(int index) {
    return index >= 0 && index < s_nRegistrations ? &s_registrations[index] : nullptr;
}

bool listening(const BSCode_MessageHandlerEntry_struct* e) {
    return e->m_uFlags & 1;
}

// Code and flags are left out on purpose of the match: a nested state's handler with other code
// still counts as the current one for the same message and filter.
bool same_filter(const BSCode_MessageHandlerEntry_struct* a, const BSCode_MessageHandlerEntry_struct* b) {
    return a->m_uMessageID == b->m_uMessageID && a->m_uFilter == b->m_uFilter &&
           a->m_uFilterKind == b->m_uFilterKind;
}

// Word 0 of the list is the number of values; the values follow from word 1.
const u32* group_list(TriggerObject* trigger) {
    return trigger ? trigger->GetList("Group") : nullptr;
}

// The script object the listener's AI targets, or null when any link is missing.
BSObject* ai_target_of(BSObject* listener) {
    ISceneNode* node = listener->SceneNode();
    CAIObject* ai = node ? node->GetAIObject() : nullptr;
    return ai ? ai->GetTargeting()->GetTargetScript() : nullptr;
}

// The filter table: whether the listener's handler entry accepts the message.
bool accepts(const BSCode_MessageHandlerEntry_struct* e, BSObject* listener, BSObject* sender,
             TriggerObject* trigger, BSObject* proxy) {
    TriggerObject* own = listener->m_pTriggerObject;
    // By the time BSSendMessage calls this, trigger is already the sender's own when there is a
    // sender. Kind 1 therefore refuses a message without a sender in every mode, while kinds 2 and
    // 3 look only at trigger objects and can accept one.
    switch (e->m_uFilterKind) {
    case 0:
        return true;
    case 1:
        switch (e->SenderMode()) {
        case 1:
            return sender && sender == listener;
        // Modes 2 and 3 mirror each other: here the listener's trigger object names the sender as
        // its script object, there the sender's trigger object names the listener, and mode 3 also
        // excludes a message to oneself.
        case 2:
            return sender && own && own->m_pScriptObject == sender;
        case 3:
            return sender && trigger && trigger->m_pScriptObject == listener && sender != listener;
        case 4: {
            BSObject* target = sender ? ai_target_of(listener) : nullptr;
            return target && target == sender;
        }
        case 5:
            // An id of 0 counts as no id; without that test two trigger objects that both have 0
            // would match.
            return sender && trigger && own && trigger->GetID() != 0 && trigger->GetID() == own->GetID();
        default:
            return false;
        }
    case 2:
        return BSMessageIsGroupMember(trigger, e->m_uFilter);
    case 3:
        // The listener's own trigger object is the second side, so sender and listener must share
        // a value of the filter's category.
        return BSMessageIsGroupCategoryMember(trigger, own, e->m_uFilter);
    case 4:
        switch (e->SenderMode()) {
        case 1:
            return proxy && proxy == listener;
        case 3:
            return proxy && proxy->m_pTriggerObject && proxy->m_pTriggerObject->m_pScriptObject == listener;
        default:
            return false;
        }
    default:
        return false;
    }
}

// Takes a registration out of its listener list. The message id comes from the handler entry, so
// m_pHandler must still be set, and the head moves only when this registration really is the head.
void unlink(BSMessageRegistration_struct* r, int index) {
    u16 message = r->m_pHandler->m_uMessageID;
    if (BSMessageRegistration_struct* previous = registration(r->m_iPrevious))
        previous->m_iNext = r->m_iNext;
    else if (message < BS_NUM_MESSAGES && s_heads[message] == index)
        s_heads[message] = r->m_iNext;
    if (BSMessageRegistration_struct* next = registration(r->m_iNext)) next->m_iPrevious = r->m_iPrevious;
    r->m_iNext = r->m_iPrevious = -1;
}

} // namespace
} // namespace bsmessage

using namespace bsmessage;

// --- memory and start-up ---------------------------------------------------------------------------

int BSMessageGetMemoryRequirements() {
    // Sized from the configured count before any clamping. For 100 registrations: 16 * 100 + 4 *
    // 444 = 3376 bytes.
    int n = g_iBSMessageRegistrationListSize > 0 ? g_iBSMessageRegistrationListSize : 0;
    return static_cast<int>(sizeof(BSMessageRegistration_struct)) * n + 4 * static_cast<int>(BS_NUM_MESSAGES);
}

// The configured list size must be set before this call. If the memory is refused, the heads stay
// null: registering then returns null and sending reaches no listeners, though the map's events
// still work.
void BSInitMessage() {
    BSEndMessage();
    g_MessageQueueHead = g_MessageQueueTail = 0;
    int n = g_iBSMessageRegistrationListSize > 0 ? g_iBSMessageRegistrationListSize : 0;
    // Links and object indices are signed 16-bit fields, so the pool is capped. The block was
    // sized for the uncapped count, so the heads below still fit.
    if (n > BS_MAX_REGISTRATIONS) n = BS_MAX_REGISTRATIONS;
    u8* memory = static_cast<u8*>(BSUtilGetMemory(BSMessageGetMemoryRequirements(), 16));
    if (!memory) {
        DebugMsg("ERROR: no script memory for the message registrations\n");
        return;
    }
    s_registrations = reinterpret_cast<BSMessageRegistration_struct*>(memory);
    s_heads = reinterpret_cast<s32*>(memory + sizeof(BSMessageRegistration_struct) * n);
    for (u32 m = 0; m < BS_NUM_MESSAGES; m++)
        s_heads[m] = -1;
    for (int i = 0; i < n; i++) {
        s_registrations[i] = BSMessageRegistration_struct{};
        s_registrations[i].m_iObject = -1;
        // With n = 3 the chain runs 0, 1, 2, -1.
        s_registrations[i].m_iNext = static_cast<s16>(i + 1 < n ? i + 1 : -1);
        s_registrations[i].m_iPrevious = -1;
    }
    s_nRegistrations = n;
    s_freeHead = n ? 0 : -1;
}

// Only forgets the block, without giving it back. Registration pointers still held by thread nodes
// fall outside the empty pool afterwards, so BSMessageRemoveHandler ignores them.
void BSEndMessage() {
    message_map().clear();
    s_registrations = nullptr;
    s_nRegistrations = 0;
    s_heads = nullptr;
    s_freeHead = -1;
    s_inUse = 0;
    g_MessageQueueHead = g_MessageQueueTail = 0;
}

int BSMessageRegistrationsInUse() {
    return s_inUse;
}

int BSMessagesWaiting() {
    // Adding the size keeps the difference positive once the tail has wrapped: head 1020 and tail
    // 4 give (4 - 1020 + 1024) % 1024 = 8.
    return (g_MessageQueueTail - g_MessageQueueHead + BS_MESSAGE_QUEUE_SIZE) % BS_MESSAGE_QUEUE_SIZE;
}

BSMessageRegistration_struct* BSGetMessageHandlerByIndex(int index) {
    return registration(index);
}

int BSGetMessageHandlerIndex(const BSMessageRegistration_struct* r) {
    // Null and pointers outside the pool give -1, which is the check BSMessageRemoveHandler relies
    // on.
    if (!r || !s_registrations || r < s_registrations || r >= s_registrations + s_nRegistrations) return -1;
    return static_cast<int>(r - s_registrations);
}

// --- registrations -----------------------------------------------------------------------------------

BSMessageRegistration_struct* BSMessageGetFreeRegistration() {
    BSMessageRegistration_struct* r = registration(s_freeHead);
    if (!r) return nullptr;
    // The next free index has to be read before the links are reset on the following line.
    s_freeHead = r->m_iNext;
    r->m_iNext = r->m_iPrevious = -1;
    s_inUse++;
    return r;
}

BSMessageRegistration_struct* BSRegisterMessage(BSCode_MessageHandlerEntry_struct* entry, BSObject* object,
                                                unsigned short stateIndex, BSMachineThread_struct* thread,
                                                BSMessageRegistration_struct** superseded) {
    *superseded = nullptr;
    if (!entry || !object || !s_heads) return nullptr;
    const u16 message = entry->m_uMessageID;
    if (message >= BS_NUM_MESSAGES) {
        DebugMsg("ERROR: script %s: handler for message %u refused: message ids end at %u\n",
                 object->m_pClass ? object->m_pClass->m_szName : "(no class)", message, BS_NUM_MESSAGES - 1);
        return nullptr;
    }
    const int objectIndex = BSGetIndexByObject(object);
    const int threadIndex = BSGetThreadIndex(thread, object);
    BSMessageRegistration_struct* overridden = nullptr;
    // An entry without the listening bit still gets a registration and the caller's node, so
    // FindCurrentMessageListEntry can meet it, but it joins no listener list and sending never
    // sees it.
    if (listening(entry)) {
        // The thread's newest listening registration of the message and filter.
        for (BSMessageRegistration_struct* r = registration(s_heads[message]); r;
             r = registration(r->m_iNext)) {
            // One list mixes all objects and threads that listen for the message; only this
            // thread's own registration may be shared or overridden.
            if (r->m_iObject != objectIndex || r->m_uThread != threadIndex) continue;
            const BSCode_MessageHandlerEntry_struct* e = r->m_pHandler;
            if (e->m_uFilter != entry->m_uFilter || e->m_uFilterKind != entry->m_uFilterKind) continue;
            if (e->m_uCode == entry->m_uCode) {
                // The same code again: the registration is shared with this state's node.
                r->m_uHolders++;
                return r;
            }
            overridden = r;
            break;
        }
    }
    // Taken before the older registration is marked, so an empty pool leaves the ancestor's
    // handler active.
    BSMessageRegistration_struct* r = BSMessageGetFreeRegistration();
    if (!r) {
        DebugMsg(
            "ERROR: script %s: handler for message %u refused: all %d message registrations are in use\n",
            object->m_pClass ? object->m_pClass->m_szName : "(no class)", message, s_nRegistrations);
        return nullptr;
    }
    if (overridden) {
        overridden->m_uFlags |= BS_REGISTRATION_SUPERSEDED;
        *superseded = overridden;
    }
    r->m_iObject = static_cast<s16>(objectIndex);
    r->m_uThread = static_cast<u8>(threadIndex);
    r->m_uStateIndex = stateIndex;
    r->m_uFlags = 0;
    r->m_pHandler = entry;
    r->m_uHolders = 1;
    if (listening(entry)) {
        const int index = BSGetMessageHandlerIndex(r);
        // Inserting at the head keeps the list newest first, which is what lets the search above
        // stop at its first match.
        r->m_iNext = static_cast<s16>(s_heads[message]);
        r->m_iPrevious = -1;
        if (BSMessageRegistration_struct* head = registration(s_heads[message]))
            head->m_iPrevious = static_cast<s16>(index);
        s_heads[message] = index;
    }
    return r;
}

// Each call gives up one holder. It does not clear the superseded mark on an older registration;
// drop_registrations does that from the node's m_pSuperseded.
void BSMessageRemoveHandler(BSMessageRegistration_struct* r) {
    const int index = BSGetMessageHandlerIndex(r);
    // A registration already back in the pool has no holders, so giving it up again does not put
    // it on the free chain twice.
    if (index < 0 || r->m_uHolders == 0) return;
    if (--r->m_uHolders > 0) return;
    // Must come before the free chain is linked, since both lists use m_iNext.
    if (listening(r->m_pHandler)) unlink(r, index);
    r->m_iObject = -1;
    r->m_uFlags = 0;
    r->m_iNext = static_cast<s16>(s_freeHead);
    r->m_iPrevious = -1;
    s_freeHead = index;
    s_inUse--;
}

// --- sending -----------------------------------------------------------------------------------------

int BSMessageQueueMessage(const BSMessageQueueEntry_struct& entry) {
    // With head 0 and tail 1023, next wraps to 0 and the entry is refused: accepting it would make
    // a full ring look empty.
    const int next = (g_MessageQueueTail + 1) % BS_MESSAGE_QUEUE_SIZE;
    if (next == g_MessageQueueHead) return BS_MESSAGE_QUEUE_FULL;
    g_MessageQueue[g_MessageQueueTail] = entry;
    g_MessageQueueTail = next;
    return 0;
}

void BSSendMessage(unsigned short messageId, BSObject* sender, TriggerObject* trigger, BSObject* proxy,
                   void* data) {
    if (messageId >= BS_NUM_MESSAGES) {
        DebugMsg("ERROR: script message %u refused: message ids end at %u\n", messageId, BS_NUM_MESSAGES - 1);
        return;
    }
    // The map's events for the sender's group fellows, in the order they were asked for.
    auto range = message_map().equal_range(messageId);
    // The iterator has to stay valid across each call, so the record being visited must not be
    // unregistered from inside it. Without a sender the group test is false and no event is
    // raised.
    for (auto it = range.first; it != range.second; ++it)
        if (BSMessageAreInSameGroup(it->second.target, sender))
            BSObjectTriggerEvent(it->second.target, it->second.eventId, data, sender, false);

    // Replaces the caller's trigger even when the sender has none, in which case the filters see
    // null.
    if (sender) trigger = sender->m_pTriggerObject;
    if (!s_heads) return;
    const u32 word = ptr32<void>(data).word();
    for (BSMessageRegistration_struct* r = registration(s_heads[messageId]); r;
         r = registration(r->m_iNext)) {
        // Without this skip, a thread with a nested override would get two queue entries for one
        // message.
        if (r->m_uFlags & BS_REGISTRATION_SUPERSEDED) continue;
        BSObject* listener = BSGetObjectByIndex(r->m_iObject);
        if (!listener || listener->m_iUniqueID == -1 || !listener->m_pInstanceMemory) continue;
        if (!accepts(r->m_pHandler, listener, sender, trigger, proxy)) continue;
        BSMessageQueueEntry_struct entry{};
        entry.m_pSender = sender;
        entry.m_pProxy = proxy;
        entry.m_pReceiver = listener;
        // Thread, unique id, handler and state are all recorded now, because the listener may
        // change state or disappear before delivery checks them.
        entry.m_pThread = BSGetThreadByIndex(r->m_uThread, listener);
        entry.m_pTrigger = trigger;
        entry.m_uData = word;
        entry.m_iReceiverID = listener->m_iUniqueID;
        entry.m_pHandler = r->m_pHandler;
        entry.m_uStateIndex = r->m_uStateIndex;
        BSMessageQueueMessage(entry); // a full queue drops it for this listener
    }
}

// --- delivery ------------------------------------------------------------------------------------------

BSMessageNode_struct* FindCurrentMessageListEntry(BSMachineThread_struct* thread,
                                                  const BSCode_MessageHandlerEntry_struct* entry) {
    if (!thread || !entry) return nullptr;
    // The node list holds at most one node per registration the thread made: bounded by the pool.
    int steps = 0;
    // Nodes are pushed at the front when a state registers its handlers, so the first match is the
    // most recently registered one.
    for (BSMessageNode_struct* n = thread->m_pMessages; n && steps <= s_nRegistrations;
         n = n->m_pNext, steps++) {
        const BSMessageRegistration_struct* r = n->m_pRegistration;
        if (!r) continue;
        const BSCode_MessageHandlerEntry_struct* e = r->m_pHandler;
        // Tested before the filter, so such an entry hides all older nodes, whatever message it is
        // for itself.
        if (e->m_uFlags & 4) return nullptr;
        if (same_filter(e, entry)) return n;
    }
    return nullptr;
}

// Object and thread are looked up again from the registration's indices; the queue entry supplies
// only the data word, sender, proxy and trigger.
void BSMessageExecuteHandler(const BSMessageQueueEntry_struct& entry, const BSMessageRegistration_struct* r) {
    BSObject* receiver = BSGetObjectByIndex(r->m_iObject);
    if (!receiver) return;
    BSMachineRunMessageHandler(receiver, BSGetThreadByIndex(r->m_uThread, receiver), r->m_pHandler,
                               entry.m_uData, entry.m_pSender, entry.m_pProxy, entry.m_pTrigger);
}

// Does not test for an empty queue; the caller must know that a message is waiting, as
// BSProcessMessages does.
void BSMessageProcessSingleMessageInQueue() {
    // Copied and released before the handler runs, because a message the handler posts may reuse
    // this slot.
    const BSMessageQueueEntry_struct entry = g_MessageQueue[g_MessageQueueHead];
    g_MessageQueueHead = (g_MessageQueueHead + 1) % BS_MESSAGE_QUEUE_SIZE;
    BSObject* receiver = entry.m_pReceiver;
    // Comes before any use of the saved thread pointer, which belongs to the receiver that was
    // there at sending.
    if (!receiver || receiver->m_iUniqueID != entry.m_iReceiverID) return;
    BSMessageNode_struct* node = FindCurrentMessageListEntry(entry.m_pThread, entry.m_pHandler);
    if (!node) return;
    const BSMessageRegistration_struct* r = node->m_pRegistration;
    // A message recorded for state 3 is dropped if the current node belongs to state 5, unless
    // that node's handler has flag bit 1.
    if (node->m_uStateIndex != entry.m_uStateIndex && !(r->m_pHandler->m_uFlags & 2)) return;
    BSMessageExecuteHandler(entry, r);
}

void BSProcessMessages(int maxCount) {
    // Counted once, so messages posted by handlers wait for a later call: with 10 waiting, a
    // handler that posts 3 leaves those 3 in the queue. A negative maxCount delivers nothing.
    int count = BSMessagesWaiting();
    if (maxCount < count) count = maxCount;
    for (int i = 0; i < count; i++) {
        BSEventCurrentlyProcessingMessages(true);
        BSMessageProcessSingleMessageInQueue();
        // Message mode is switched off before the immediate events run, and they run after each
        // message, so the next handler sees their effects.
        BSEventCurrentlyProcessingMessages(false);
        BSEventProcessImmediateEvents();
    }
}

// --- the message-to-event map --------------------------------------------------------------------------

void BSRegisterMessageToEvent(unsigned short eventId, unsigned short messageId, BSObject* target) {
    if (messageId >= BS_NUM_MESSAGES) {
        DebugMsg("ERROR: message %u to event %u refused: message ids end at %u\n", messageId, eventId,
                 BS_NUM_MESSAGES - 1);
        return;
    }
    // A multimap inserts after the records of an equal key: their order is kept.
    message_map().insert({messageId, MapRecord{eventId, target}});
}

void BSUnregisterMessageToEvent(unsigned short eventId, unsigned short messageId, BSObject* target) {
    auto range = message_map().equal_range(messageId);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.eventId == eventId && it->second.target == target) {
            // Erasing invalidates the iterator, so the search ends here, with just the first equal
            // record removed.
            message_map().erase(it);
            return;
        }
}

// --- group tests -----------------------------------------------------------------------------------------

bool BSMessageIsGroupMember(TriggerObject* trigger, u32 filterWord) {
    const u32* list = group_list(trigger);
    if (!list) return false;
    for (u32 i = 0; i < list[0]; i++)
        if ((list[1 + i] & 0xFF) == (filterWord >> 16)) return true;
    return false;
}

// Compares whole words, so category counts as well: 0x00020005 and 0x00030005 are not the same
// group. An object without a list matches nothing, not even itself.
bool BSMessageAreInSameGroup(BSObject* a, BSObject* b) {
    if (!a || !b) return false;
    const u32* la = group_list(a->m_pTriggerObject);
    const u32* lb = group_list(b->m_pTriggerObject);
    if (!la || !lb) return false;
    for (u32 i = 0; i < la[0]; i++)
        for (u32 j = 0; j < lb[0]; j++)
            if (la[1 + i] == lb[1 + j]) return true;
    return false;
}

// Both lists must hold the identical word, and its high half must be the filter's. With lists
// {0x00020005, 0x00030007} and {0x00030007}, filter 0x00030000 is true, while 0x00020000 is false
// because the second list lacks 0x00020005.
bool BSMessageIsGroupCategoryMember(TriggerObject* a, TriggerObject* b, u32 filterWord) {
    const u32* la = group_list(a);
    const u32* lb = group_list(b);
    if (!la || !lb) return false;
    const u32 category = filterWord >> 16;
    for (u32 i = 0; i < la[0]; i++) {
        if ((la[1 + i] >> 16) != category) continue;
        for (u32 j = 0; j < lb[0]; j++)
            if (lb[1 + j] == la[1 + i]) return true;
    }
    return false;
}
