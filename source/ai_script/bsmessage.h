#pragma once
// Script messages: the broadcast channel of the scripting system.
//
// Callers. Scripts (through built-ins) and game code post messages with `BSSendMessage`: a message
// id below 444, a sender (a script object or none), the sender's trigger object when there is no
// sender, a proxy object that filters of kind 4 test, and a data word. The machine registers a
// state's message handlers when the state is entered and removes them when it is left
// (`BSRegisterMessage`, `BSMessageRemoveHandler`). The script update delivers the queued messages
// once a frame (`BSProcessMessages(1024)`), each inside the event system's message mode, with the
// immediate events raised meanwhile run after it. Main thread only.
//
// Listening. A listening handler entry (flag bit 0) is a registration at the head of its message's
// listener list; a nested state's handler for the same message and filter supersedes its
// ancestor's while the nested state is active. A state that registers the same code again shares
// the existing registration: the registration counts its holders and leaves the list when the last
// one removes it. Sending queues one entry per accepting listener (1023 entries wait at most; a full
// queue drops the message for that listener); delivery runs the thread's current handler for the
// message and filter, and only when it was declared by the state recorded at sending or has flag
// bit 1. Receivers destroyed or replaced since sending get nothing (their unique id changed).
//
// Message-to-event map: a script object may have a message turned into one of its events when a
// member of one of its groups sends it (queued).
//
// Refusals. Message ids of 444 or more are refused by sending, registering and the map, and an empty
// registration pool gives none; each with a debug line.

#include "platform/types.h"
#include "source/ai_script/bsstruct.h"

class BSObject;
class TriggerObject;
struct BSMachineThread_struct;
struct BSMessageNode_struct;

constexpr u8 BS_REGISTRATION_SUPERSEDED = 2; // flags bit 1: a nested state overrides it
constexpr int BS_MESSAGE_QUEUE_SIZE = 1024;  // ring entries; 1023 messages wait at most
constexpr int BS_MESSAGE_BUDGET = 1024;      // messages the script update delivers a frame
constexpr int BS_MESSAGE_QUEUE_FULL = 12;

// A thread listening for a message from the state whose entry registered it (16 bytes, pooled,
// linked by 16-bit indices).
struct BSMessageRegistration_struct {
    s16 m_iObject;   // the listening script object's index (BSGetIndexByObject)
    s16 m_iNext;     // in its listener list or the free list; -1 none
    s16 m_iPrevious; // in its listener list; -1 none
    u16 m_uStateIndex;
    ptr32<BSCode_MessageHandlerEntry_struct> m_pHandler;
    u8 m_uThread;   // the listening thread's index in its object
    u8 m_uFlags;    // BS_REGISTRATION_SUPERSEDED
    u16 m_uHolders; // thread nodes that hold it (a state that re-registers the same code shares it)
};
static_assert(sizeof(BSMessageRegistration_struct) == 16);

// One queued message (36 bytes, 32-bit words).
struct BSMessageQueueEntry_struct {
    ptr32<BSObject> m_pSender;
    ptr32<BSObject> m_pProxy;
    ptr32<BSObject> m_pReceiver;
    ptr32<BSMachineThread_struct> m_pThread;
    ptr32<TriggerObject> m_pTrigger; // the sender's trigger object
    u32 m_uData;
    s32 m_iReceiverID; // the receiver's unique id when queued
    ptr32<BSCode_MessageHandlerEntry_struct> m_pHandler;
    u16 m_uStateIndex; // the registration's state
    u16 m_unused34;
};
static_assert(sizeof(BSMessageQueueEntry_struct) == 36);

// 16 x N registrations + 1776 bytes of listener heads (N = g_iBSMessageRegistrationListSize).
int BSMessageGetMemoryRequirements();
// Takes the memory, empties the queue, the lists and the map, chains the registrations free.
void BSInitMessage();
// Empties the map and forgets the registrations and the free list.
void BSEndMessage();

// Registers the handler entry of `stateIndex` for the object's thread; see Listening above.
// `superseded` gets the ancestor's registration this one overrides, or null.
BSMessageRegistration_struct* BSRegisterMessage(BSCode_MessageHandlerEntry_struct* entry, BSObject* object,
                                                unsigned short stateIndex, BSMachineThread_struct* thread,
                                                BSMessageRegistration_struct** superseded);
// A holder gives the registration up; the last one returns it to the pool.
void BSMessageRemoveHandler(BSMessageRegistration_struct* registration);

// Posts a message: the map's events first, then a queue entry for every listener whose filter
// accepts it. A given sender's own trigger object replaces `trigger`.
void BSSendMessage(unsigned short messageId, BSObject* sender, TriggerObject* trigger, BSObject* proxy,
                   void* data);
// Delivers at most min(maxCount, messages waiting when called) messages.
void BSProcessMessages(int maxCount);

void BSRegisterMessageToEvent(unsigned short eventId, unsigned short messageId, BSObject* target);
void BSUnregisterMessageToEvent(unsigned short eventId, unsigned short messageId, BSObject* target);

// Group tests over the "Group" lists of trigger objects (a value's low 8 bits its group, its high 16
// bits its category).
bool BSMessageIsGroupMember(TriggerObject* trigger, u32 filterWord);
bool BSMessageAreInSameGroup(BSObject* a, BSObject* b);
bool BSMessageIsGroupCategoryMember(TriggerObject* a, TriggerObject* b, u32 filterWord);

// Helpers.
BSMessageRegistration_struct* BSMessageGetFreeRegistration();
int BSMessageQueueMessage(const BSMessageQueueEntry_struct& entry); // 0, or 12 when the queue is full
void BSMessageProcessSingleMessageInQueue();
void BSMessageExecuteHandler(const BSMessageQueueEntry_struct& entry,
                             const BSMessageRegistration_struct* registration);
// The thread's current node for the entry's message and filter (most recent first; an entry with
// flag bit 2 ends the search with none).
BSMessageNode_struct* FindCurrentMessageListEntry(BSMachineThread_struct* thread,
                                                  const BSCode_MessageHandlerEntry_struct* entry);
BSMessageRegistration_struct* BSGetMessageHandlerByIndex(int index);            // -1: null
int BSGetMessageHandlerIndex(const BSMessageRegistration_struct* registration); // null: -1

// Registrations in use and messages waiting (tests).
int BSMessageRegistrationsInUse();
int BSMessagesWaiting();
