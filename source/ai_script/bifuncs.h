#pragma once
// The engine's built-in functions, by family: each is `BIFunc_<name>(stackTop, gameObject)` and
// follows the calling convention of bsbifunc.h. The engine's table (bsbifunc_table.cpp) binds them;
// tests call them directly through a harness.

#include "platform/types.h"

// Events, messages, timers and groups (bifunc_events.cpp). The current script object sends; data
// words pass unchanged; none leaves a result except MatchGroup.
void BIFunc_SendEventSelf(s32** stackTop, void* gameObject);
void BIFunc_SendEvent(s32** stackTop, void* gameObject);
void BIFunc_SendEventImmediate(s32** stackTop, void* gameObject);
void BIFunc_SendEventParent(s32** stackTop, void* gameObject);
void BIFunc_SendEventParentImmediate(s32** stackTop, void* gameObject);
void BIFunc_SendEventWeaponImmediate(s32** stackTop, void* gameObject);
void BIFunc_SendEventDelayed(s32** stackTop, void* gameObject);
void BIFunc_RegisterTimerEvent(s32** stackTop, void* gameObject);
void BIFunc_RegisterMultipleTimerEvent(s32** stackTop, void* gameObject);
void BIFunc_CancelTimerEvent(s32** stackTop, void* gameObject);
void BIFunc_SendMessage(s32** stackTop, void* gameObject);
void BIFunc_SendMessageViaProxy(s32** stackTop, void* gameObject);
void BIFunc_SendMessages(s32** stackTop, void* gameObject);
void BIFunc_MatchGroup(s32** stackTop, void* gameObject);
