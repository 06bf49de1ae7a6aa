// State changes: NEXTSTATE's exit search, exit handler, registration walk and entry code, and the
// registration of a state's message handlers.
#include "source/ai_script/bsmachine_private.h"

#include "source/ai_script/bsutil.h"
#include "source/system/debugmsg.h"

namespace bsmachine {

namespace {

// The exit handler (event 1) that the chain from `state` up declares, through the states whose level
// is at least `level`; the deepest wins. In each state the first entry for event 1 decides (it must
// handle the event), and an entry above 1 ends the state's scan.
const BSCode_EventHandlerEntry_struct* find_exit_handler(u32 state, u32 level) {
    // The reader refused cycles in parent chains; the count bounds the walk all the same.
    for (u32 steps = 0; state < s_nStates && steps < s_nStates; steps++) {
        const BSCode_StateTableEntry_struct* s = g_ppsteStateEntries[state];
        if (!s || s->m_uLevel < level) return nullptr;
        const BSCode_EventHandlerEntry_struct* e = s->m_pEventHandlers;
        for (u32 k = 0; k < s->m_nEventHandlers; k++) {
            if (e[k].m_uEventID < 1) continue;
            if (e[k].m_uEventID > 1) break;
            if (e[k].m_uFlags & 1) return &e[k];
            break;
        }
        if (s->m_uParent == BS_NO_STATE) return nullptr;
        state = s->m_uParent;
    }
    return nullptr;
}

// Drops the thread's registrations of states deeper than `level`, and of other states at `level`,
// re-enabling what they had superseded. True when a kept registration belongs to `target`.
bool drop_registrations(BSMachineThread_struct* thread, u32 target, u32 level) {
    bool targetKept = false;
    ptr32<BSMessageNode_struct>* link = &thread->m_pMessages;
    while (BSMessageNode_struct* node = *link) {
        if (node->m_uLevel > level || (node->m_uLevel == level && node->m_uStateIndex != target)) {
            *link = node->m_pNext;
            BSMessageRemoveHandler(node->m_pRegistration);
            if (BSMessageRegistration_struct* older = node->m_pSuperseded)
                older->m_uFlags &= static_cast<u8>(~BS_REGISTRATION_SUPERSEDED);
            free_message_node(node);
            continue;
        }
        if (node->m_uStateIndex == target) targetKept = true;
        link = &node->m_pNext;
    }
    return targetKept;
}

} // namespace

void register_state_handlers(BSObject* object, BSMachineThread_struct* thread, u16 stateIndex) {
    const BSCode_StateTableEntry_struct* state = thread->m_pMachine->m_pStates.get()[stateIndex];
    BSCode_MessageHandlerEntry_struct* entries = state->m_pMessageHandlers;
    for (u32 k = 0; k < state->m_nMessageHandlers; k++) {
        // A handler without a node or a registration is skipped: the state still changes.
        BSMessageNode_struct* node = BSMachineGetFreeMessageList();
        BSMessageRegistration_struct* superseded = nullptr;
        BSMessageRegistration_struct* registration =
            node ? BSRegisterMessage(&entries[k], object, stateIndex, thread, &superseded) : nullptr;
        if (!registration) {
            free_message_node(node);
            DebugMsg("WARNING: script %s state %u: no %s left, message %u handler skipped\n",
                     object->m_pClass->m_szName, stateIndex, node ? "message registration" : "message node",
                     entries[k].m_uMessageID);
            continue;
        }
        node->m_pRegistration = registration;
        node->m_pSuperseded = superseded;
        node->m_uLevel = state->m_uLevel;
        node->m_uStateIndex = stateIndex;
        node->m_pNext = thread->m_pMessages;
        thread->m_pMessages = node;
    }
}

void next_state() {
    if (g_piStackTop - s_piStackFloor < 1) return error("stack underflow");
    u32 target = static_cast<u32>(*g_piStackTop) & 0xFFFF;
    if (target >= s_nStates) return error("NEXTSTATE to state %u of %u", target, s_nStates);
    BSCode_StateTableEntry_struct* to = g_ppsteStateEntries[target];
    if (!to) return error("NEXTSTATE to state %u, which the machine does not have", target);

    BSMachineThread_struct* thread = g_pbmtThread;
    u32 current = thread->m_uStateIndex;
    const BSCode_StateTableEntry_struct* from =
        current < s_nStates ? g_ppsteStateEntries[current].get() : nullptr;
    bool deeper = from && from->m_uLevel < to->m_uLevel;

    // Leaving a state runs its exit handler first; that handler ends with NEXTSTATE to frame word 0,
    // which finds the flag set and completes the change.
    if (!(thread->m_uFlags & BS_THREAD_EXITING) && !deeper && from) {
        if (const BSCode_EventHandlerEntry_struct* exit = find_exit_handler(current, to->m_uLevel)) {
            if (g_piFrame + 1 >= s_piStackEnd) return error("stack overflow");
            thread->m_uFlags |= BS_THREAD_EXITING;
            g_piFrame[0] = static_cast<s32>(target);
            g_piFrame[1] = word_of(g_pBSObject);
            g_piStackTop = g_piFrame + 1;
            g_piIP = BSResolveCodeAddress(thread->m_pMachine, exit->m_uCode);
            return;
        }
    }

    thread->m_uFlags &= static_cast<u16>(~BS_THREAD_EXITING);
    if (target != current) {
        bool registered = !deeper && drop_registrations(thread, target, to->m_uLevel);
        thread->m_uStateIndex = static_cast<u16>(target);
        thread->m_pState = to;
        if (!registered) register_state_handlers(g_pBSObject, thread, static_cast<u16>(target));
    }
    g_piIP = BSResolveCodeAddress(thread->m_pMachine, to->m_uEntryCode);
    g_piStackTop = g_piFrame - 1;
}

} // namespace bsmachine
