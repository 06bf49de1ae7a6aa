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

// Prompts, hints and objectives (bifunc_prompts.cpp; the queue is prompts.h).
void BIFunc_DisplayPrompt(s32** stackTop, void* gameObject);
void BIFunc_DisplayPromptText(s32** stackTop, void* gameObject);
void BIFunc_DisplayPromptInteger(s32** stackTop, void* gameObject);
void BIFunc_DisplayBIGPromptText(s32** stackTop, void* gameObject);
void BIFunc_DisplayTutorialText(s32** stackTop, void* gameObject);
void BIFunc_KillTutorialText(s32** stackTop, void* gameObject);
void BIFunc_ToggleTutorialIcon(s32** stackTop, void* gameObject);
void BIFunc_SEDEvent(s32** stackTop, void* gameObject);
void BIFunc_AddObjective(s32** stackTop, void* gameObject);
void BIFunc_ChangeObjectivePrompt(s32** stackTop, void* gameObject);
void BIFunc_ShowObjective(s32** stackTop, void* gameObject);
void BIFunc_SetObjective(s32** stackTop, void* gameObject);
void BIFunc_GetObjective(s32** stackTop, void* gameObject);
void BIFunc_CheckMainObjectiveStatus(s32** stackTop, void* gameObject);

// Sound and music (bifunc_sound.cpp). Handles are the sound schedule's; -1 means no sound asked
// for or none sent, -12 a sound that did not start or a refused request.
class BSObject;
class ISceneNode;
class TriggerObject;
class CVector3;
// Per AEMS record type: the azimuth word, the word AEMSEvent scales, a third value and the record's
// size in bytes; other types leave the outputs as they are.
void GetAEMSStructureValues(int type, int* first, int* scaled, int* third, int* size);
// The older routine: no sound, -1.
int PlaySoundFromTriggerOrObject();
// Plays `alias` on `node` (a voice line with its subtitle when `dialog` and the node is a soldier),
// or without a node at the trigger's position + `offset`; the completion event goes to `script`.
// The handle, or -12 when none came back (or there is neither node nor trigger).
int PlaySoundFromTriggerOrObject2(TriggerObject* trigger, BSObject* script, ISceneNode* node, unsigned alias,
                                  int doneEvent, CVector3& offset, bool dialog);
// The event of the record's type, on `node` or at `position`: its handle; 0 for other types.
// `record` must hold its type's whole size.
int SendSoundEvent(void* record, ISceneNode* node, CVector3& position);
int UpdateSoundEvent(void* record, int handle); // type 16 only; 0
int EndSoundEvent(void* record, int handle);    // 0
void BIFunc_PlaySound(s32** stackTop, void* gameObject);
void BIFunc_PlaySoundFromInputTrigger(s32** stackTop, void* gameObject);
void BIFunc_PlaySoundAtOffset(s32** stackTop, void* gameObject);
void BIFunc_PlaySoundFromInputTrigger2(s32** stackTop, void* gameObject);
void BIFunc_PlaySoundAtOffset2(s32** stackTop, void* gameObject);
void BIFunc_PlayAliasSound(s32** stackTop, void* gameObject);
void BIFunc_PlayVocal(s32** stackTop, void* gameObject);
void BIFunc_PlayAliasSoundOnOther(s32** stackTop, void* gameObject);
void BIFunc_IsAliasSoundLooping(s32** stackTop, void* gameObject);
void BIFunc_RemoveVocal(s32** stackTop, void* gameObject);
void BIFunc_Soldier_RemoveVocal(s32** stackTop, void* gameObject);
void BIFunc_ActivateSoundBuss(s32** stackTop, void* gameObject);
void BIFunc_EndSound(s32** stackTop, void* gameObject);
void BIFunc_AEMSEvent(s32** stackTop, void* gameObject);
void BIFunc_GetGenericSoundStructureMemory(s32** stackTop, void* gameObject);
void BIFunc_TracewindSetLevel(s32** stackTop, void* gameObject);
void BIFunc_TracewindEvent(s32** stackTop, void* gameObject);
void BIFunc_TracewindFadeVolume(s32** stackTop, void* gameObject);
void BIFunc_TracewindSetLatency(s32** stackTop, void* gameObject);
void BIFunc_GetSoundInfo(s32** stackTop, void* gameObject);

// Effects (bifunc_effects.cpp).
void BIFunc_CreateParticleSystemByType(s32** stackTop, void* gameObject);
void BIFunc_CreateParticleSystemByName(s32** stackTop, void* gameObject);
void BIFunc_CreateParticleSystemByNameAtAttachPoint(s32** stackTop, void* gameObject);
void BIFunc_CreateParticleSystemByNameAtWeaponsAttachPoint(s32** stackTop, void* gameObject);
void BIFunc_SetParticleSystemVelocity(s32** stackTop, void* gameObject);
void BIFunc_ResetParticleSystemRotation(s32** stackTop, void* gameObject);
void BIFunc_DestroyParticleSystem(s32** stackTop, void* gameObject);
void BIFunc_ClearDecals(s32** stackTop, void* gameObject);
void BIFunc_ProjectorCreateByType(s32** stackTop, void* gameObject);
void BIFunc_ProjectorCreateByName(s32** stackTop, void* gameObject);
void BIFunc_ProjectorDestroy(s32** stackTop, void* gameObject);
void BIFunc_GlareCreateByType(s32** stackTop, void* gameObject);
void BIFunc_GlareCreateByName(s32** stackTop, void* gameObject);
void BIFunc_GlareDestroy(s32** stackTop, void* gameObject);
void BIFunc_CreateLightByType(s32** stackTop, void* gameObject);
void BIFunc_DestroyLight(s32** stackTop, void* gameObject);
void BIFunc_SetLightVolumeTransitionDuration(s32** stackTop, void* gameObject);
void BIFunc_SetMaxLightPriority(s32** stackTop, void* gameObject);
void BIFunc_ActivateAnimatedLightByID(s32** stackTop, void* gameObject);
void BIFunc_DeactivateAnimatedLightByID(s32** stackTop, void* gameObject);
