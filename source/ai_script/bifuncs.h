#pragma once
// The engine's built-in functions, by family: each is `BIFunc_<name>(stackTop, gameObject)` and
// follows the calling convention of bsbifunc.h. The engine's table (bsbifunc_table.cpp) binds them;
// tests call them directly through a harness.

#include "platform/types.h"

#include <string>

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

// Multiplayer and co-op entry points (bifunc_coop.cpp). `shooter` binds every name so that co-op
// and bot scripts run in either program; the rows below only consume their arguments and, where
// scripts expect a result, leave a fixed default.
#define BS_COOP_POP_ONLY(X)                                                                                  \
    X(AttachPlayerToPropCoop2) X(AttachPlayerToPropCoop) X(AttachPlayerIDToPropCoop) X(DetachPlayerFromPropCoop) \
    X(DetachTriggeringPlayer) X(SetParanoiaParameters) X(ForcePlayersApart) X(ForceTriggeringPlayerCrouch)   \
    X(ForceTriggeringPlayerStand) X(ForcePlayersStand) X(ForcePlayersCrouch) X(RegisterCompartmentTrigger)   \
    X(RegisterCompartmentWarpTrigger) X(RegisterCheckPointTrigger) X(SetSplitScreen) X(AssignCptDistances)   \
    X(ForcePlayerWarp) X(AttachPlayerToMountedMachineGunCoop) X(ForcePlayerWarpToStartPointID)              \
    X(PlayerActivateLookatTriggerCoop) X(PlayerDeactivateLookatTriggerCoop) X(PlayerStartLookAtCoop)         \
    X(CoopTimedTaskTrigger) X(CoopTimedTaskTriggerDelay) X(ActivateEOWCheck) X(DeactivateEOWCheck)           \
    X(SetForceWarpTriggerActiveStatus) X(CoopChangePlayerSkin) X(CoopForcedCompartmentLoad)                 \
    X(PlayerHolsterWeapon) X(LinkPlayerRespawnToPoint) X(PlayerLookAtMech) X(PlayerLockInPlace)              \
    X(LoadCompartmentAndWarpIfNecessary) X(PlayerExcludeCollision) X(SetAvatarMMGOffset) X(DoCatchup)        \
    X(ForcePlayerWarpToStartPoint)
#define BS_COOP_ZERO(X)                                                                                      \
    X(IsPlayerAttached) X(IsPlayerUsingHierMMG) X(HowManyPlayersAttached) X(MPAddBotHealth)                 \
    X(CreateParticleSystemAtPlayer) X(CreateLightAtPlayer) X(GetTriggeringPlayerID) X(UpdateFirePosition)   \
    X(IsPlayerLooking) X(HasTimedTaskFinished) X(IsVisibleToPlayers) X(IsPlayerFiringWeapon)                \
    X(ArePlayersAttachedToHierMMG) X(IsPlayerUsingMMG)
#define BS_COOP_MINUS_ONE(X) X(GetActionedPlayerID) X(GetMMGPlayerID)
#define BS_COOP_DECLARE(name) void BIFunc_##name(s32** stackTop, void* gameObject);
BS_COOP_POP_ONLY(BS_COOP_DECLARE)
BS_COOP_ZERO(BS_COOP_DECLARE)
BS_COOP_MINUS_ONE(BS_COOP_DECLARE)
#undef BS_COOP_DECLARE
void BIFunc_GetDistanceBetweenPlayers(s32** stackTop, void* gameObject); // 0.0
// The bot's death and its weapon's reload end (nothing from a caller that is no bot, or without
// the bot code's hooks), a movie file name for the shell, and the co-op mode flag.
void BIFunc_BotDeath(s32** stackTop, void* gameObject);
void BIFunc_BotDoneReloading(s32** stackTop, void* gameObject);
void BIFunc_RegisterMovie(s32** stackTop, void* gameObject);
void BIFunc_InCoop(s32** stackTop, void* gameObject);
// What the bot code and the shell install (`shooter` only); null members are skipped.
class CBotObject;
struct SBSProgramHooks {
    void (*botDead)(CBotObject* bot) = nullptr;
    void (*botReloaded)(CBotObject* bot) = nullptr; // the bot may fire again (reload end time -1.0)
    void (*setMovieName)(int index, const char* name) = nullptr; // the shell copies with a bound
};
extern SBSProgramHooks g_BSProgramHooks;

// Presentation and progress (bifunc_progress.cpp): slow motion, animated textures by name key,
// replay items, film canisters and cheats in the current profile, the hint list, kill messages and
// the validation log.
void BIFunc_StartSlowKVT(s32** stackTop, void* gameObject);
void BIFunc_StopSlowKVT(s32** stackTop, void* gameObject);
void BIFunc_GetAnimatedTextureCRC(s32** stackTop, void* gameObject);
void BIFunc_InitializeAnimatedTexture(s32** stackTop, void* gameObject);
void BIFunc_SetAnimatedTextureState(s32** stackTop, void* gameObject);
void BIFunc_SetAnimatedTextureFrame(s32** stackTop, void* gameObject);
void BIFunc_SetAnimatedTextureFrameRate(s32** stackTop, void* gameObject);
void BIFunc_ResetAnimatedTexture(s32** stackTop, void* gameObject);
void BIFunc_AdvanceAnimatedTexture(s32** stackTop, void* gameObject);
void BIFunc_AddReplayItem(s32** stackTop, void* gameObject);
void BIFunc_HasReplayItem(s32** stackTop, void* gameObject);
void BIFunc_AddFilmCanister(s32** stackTop, void* gameObject);
void BIFunc_HasAnyFilmCanister(s32** stackTop, void* gameObject);
void BIFunc_HasFilmCanister(s32** stackTop, void* gameObject);
void BIFunc_GiveCheatNumber(s32** stackTop, void* gameObject);
void BIFunc_AddTriggeredHint(s32** stackTop, void* gameObject);
void BIFunc_RemoveTriggeredHint(s32** stackTop, void* gameObject);
void BIFunc_UpdateFragCount(s32** stackTop, void* gameObject);
void BIFunc_ValidationBuild(s32** stackTop, void* gameObject);
// The animated-shape operations the texture rows call, keyed by the lower-case name CRC; the
// graphics code installs them (null members are skipped). States are the shape's letters.
struct SBSAnimTextureHooks {
    void (*init)(u32 key, char state, float rate) = nullptr;
    void (*setState)(u32 key, char state) = nullptr;
    void (*setFrame)(u32 key, float frame) = nullptr;
    void (*setFrameRate)(u32 key, float rate) = nullptr;
    void (*reset)(u32 key) = nullptr;
    void (*advance)(u32 key) = nullptr;
};
extern SBSAnimTextureHooks g_BSAnimTextureHooks;
// The state letter of a script state number: 1-6 'L', 'l', 'O', 'o', 'P', 'p', else '-'.
char AnimTextureStateLetter(int state);
// The hint list the player pages through: up to 20 user-message indices (`g_numHints` in use).
constexpr int BS_MAX_HINTS = 20;
extern int g_CurrentHintPrompts[BS_MAX_HINTS];
extern int g_numHints;
extern int g_lastHintDisplayed;
// The player's hint request: the next hint (message 273 when there is none) and the typewriter
// sound. Always 1.
int DisplayHint();
// The user-message index of the weapon name of a script bullet type; -1 when there is none.
int GetMPWeaponPrompt(int bulletType);

// Object, weapon and world (bifunc_world.cpp): flexible properties of the caller's placed object,
// compartment loads, the soldier's weapon and animation callback, multiplayer pickups and the
// multiplayer player's body; with the lookups other built-ins translate script values through.
void BIFunc_GetFlexProperty(s32** stackTop, void* gameObject);
void BIFunc_LoadCompartment(s32** stackTop, void* gameObject);
void BIFunc_Soldier_GetCurrentWeapon(s32** stackTop, void* gameObject);
void BIFunc_IsInAnyOtherCompartment(s32** stackTop, void* gameObject); // the caller as soldier
void BIFunc_Soldier_SetCurrentWeapon(s32** stackTop, void* gameObject);
void BIFunc_Soldier_GetWeaponType(s32** stackTop, void* gameObject); // -1 for an empty slot
// The address of the soldier's locomotion record (inside the soldier pool's script region), 0 when
// the object is no soldier.
void BIFunc_Soldier_GetLocomotionInfo(s32** stackTop, void* gameObject);
void BIFunc_Soldier_EnableSkeletalPartition(s32** stackTop, void* gameObject); // 1 upper, 2 lower
void BIFunc_Soldier_DisableSkeletalPartition(s32** stackTop, void* gameObject);
void BIFunc_Soldier_CreateImpact(s32** stackTop, void* gameObject);
// The soldier partition of a script's part number: 1 the upper body (2), 2 the lower body (3), any
// other the whole body (0), which the partition switches ignore.
int SoldierPartitionOfScriptPart(int part);
void BIFunc_AnimObject_SetAnimCallback(s32** stackTop, void* gameObject);
void BIFunc_CreateMPHealth(s32** stackTop, void* gameObject);
void BIFunc_CreateMPRankedAmmoWeapon(s32** stackTop, void* gameObject);
void BIFunc_SetMMGLocation(s32** stackTop, void* gameObject);
void BIFunc_Soldier_CreateExplosion(s32** stackTop, void* gameObject);
void BIFunc_MPGetPlayerBody(s32** stackTop, void* gameObject); // the body's address, 0 without one
void BIFunc_MPGetPlayerVelocity(s32** stackTop, void* gameObject); // the body's speed, 0.0 without one
// The type key a health pickup of `kind` (from 1) drops: value kind - 1 of the multiplayer weapon
// set's field 10; 0 (nothing) without a set or outside the field's values.
u32 MPHealthPickupKey(int kind);
// The type key of a weapon or ammunition pickup and its powerup type (2 alternative, 3 weapon):
// index != 0 value index - 1 of field 2 (never alternative), else the first of field 8 or 1.
u32 MPRankedPickupKey(int index, bool alternative, int* powerup);
// The collision id of a script collision type (type 1 by team), -1 for other types.
int GetCollisionIDFromScriptCollisionType(int scriptType, int team);
// The collision id of a player collision type: 0 → 1, 2 → 21, else -1.
int GetCollisionIDFromScriptCollisionType(int playerType);

// Props, waypoints and values (bifunc_motion.cpp). A part index outside the hierarchy's table, or
// an object of another kind, selects nothing. Float results are pushed as their bits.
void BIFunc_StaticObjectPlayAnimation(s32** stackTop, void* gameObject);
void BIFunc_HierObjectPlayAnimation(s32** stackTop, void* gameObject);
void BIFunc_StartMotionPlayback(s32** stackTop, void* gameObject);
void BIFunc_StopMotionPlayback(s32** stackTop, void* gameObject);
void BIFunc_ResumeMotionPlayback(s32** stackTop, void* gameObject);
void BIFunc_ModifyMotionData(s32** stackTop, void* gameObject);
void BIFunc_TranslateRel(s32** stackTop, void* gameObject);
void BIFunc_RotateRel(s32** stackTop, void* gameObject);
void BIFunc_GetTranslateRel(s32** stackTop, void* gameObject);
void BIFunc_GetRotateRel(s32** stackTop, void* gameObject);
void BIFunc_GetWayPointInfo(s32** stackTop, void* gameObject);
void BIFunc_GetWayPointOrienatationAngle(s32** stackTop, void* gameObject);
void BIFunc_FloatToInt(s32** stackTop, void* gameObject);
void BIFunc_InitToInvalid(s32** stackTop, void* gameObject);
void BIFunc_GetEventSystemMemBlock(s32** stackTop, void* gameObject);
// GetWayPointInfo's answer for (target, kind, code) from the current script object's node.
s32 WayPointInfo(s32 target, s32 kind, s32 code);

// Weapons and the player (bifunc_player.cpp). Player rows act on player 0 unless the current
// object is a player where the row says so.
void BIFunc_GetCurrentWeaponClass(s32** stackTop, void* gameObject);
void BIFunc_GetCurrentNPCWeaponClass(s32** stackTop, void* gameObject);
void BIFunc_GetWeaponInfo(s32** stackTop, void* gameObject);
void BIFunc_SetGrenadeSlot(s32** stackTop, void* gameObject);
void BIFunc_CatchGrenade(s32** stackTop, void* gameObject);
void BIFunc_GetGrenadeTimer(s32** stackTop, void* gameObject);
void BIFunc_SetGrenadeTimer(s32** stackTop, void* gameObject);
void BIFunc_PlayerWeaponInfo(s32** stackTop, void* gameObject);
void BIFunc_AddPlayerAmmo(s32** stackTop, void* gameObject);
class CPlayerObject;
// AddPlayerAmmo's work for `player` (nothing without one); pops the row's arguments.
void AddPlayerAmmoTo(s32** stackTop, CPlayerObject* player);
void BIFunc_PlayerSuperAimMode(s32** stackTop, void* gameObject);
void BIFunc_IsPlayerInvincible(s32** stackTop, void* gameObject);
void BIFunc_PlayerEjectShell(s32** stackTop, void* gameObject);
void BIFunc_DisablePlayerShoot(s32** stackTop, void* gameObject);
void BIFunc_SetWeaponDraw(s32** stackTop, void* gameObject);
void BIFunc_SetPropDraw(s32** stackTop, void* gameObject);
void BIFunc_SetDrawEnabled(s32** stackTop, void* gameObject);
void BIFunc_IsDrawEnabled(s32** stackTop, void* gameObject);
void BIFunc_UseBinoculars(s32** stackTop, void* gameObject);
void BIFunc_PlayerActivateLookatTrigger(s32** stackTop, void* gameObject);
void BIFunc_PlayerDeactivateLookatTrigger(s32** stackTop, void* gameObject);
void BIFunc_PlayerStartLookAt(s32** stackTop, void* gameObject);
void BIFunc_PlayerStopLookAt(s32** stackTop, void* gameObject);
// The binocular overlay's shape file for a sprite name ("%s.gsh" of the name cut at its first '.').
std::string BinocularShapeName(const char* sprite);
class CWeapon;
// The current script object's soldier's weapon in `slot` (its current slot when negative); null.
CWeapon* GetSoldierWeaponInSlot(int slot);
// Info 0: the weapon's reserve (carried) rounds; 1: its clip capacity; else (or without a weapon) -1.
int GetWeaponInfoHelper(CWeapon* weapon, int info);
// The shell object a player weapon ejects for a script shell kind.
u32 EjectedShellCRC(int kind);

// Firing without a holder and dropped pickups (bifunc_firing.cpp).
void BIFunc_FireProjectile(s32** stackTop, void* gameObject);
void BIFunc_AllowFakeBullets(s32** stackTop, void* gameObject);
void BIFunc_FireAllGuns(s32** stackTop, void* gameObject);
void BIFunc_FireAllTurret01s(s32** stackTop, void* gameObject);
void BIFunc_CreateDumpObject(s32** stackTop, void* gameObject);
void BIFunc_CreateMPDumpObject(s32** stackTop, void* gameObject);
// Set by AllowFakeBullets: volleys may then be skipped by chance (0 at start).
extern int g_bFakeBulletsEnabled;
// Turns the unit direction `dir` by two random amounts within +-spread/2 about its side and up
// axes (in that order), then normalises it.
void AdjustAim(CVector3& dir, float spread);
// FireProjectile's aim from `source` at `target` moving at `targetVelocity` (lead by flight time at
// `speed`); a launch angle >= 0 (degrees) lobs. False when the lob cannot reach. The direction is
// not normalised.
bool FireProjectileAim(const CVector3& source, const CVector3& target, const CVector3& targetVelocity, float speed,
                       float launchAngle, CVector3* direction, float* strength);
// Whether a turret muzzle facing `forward` may fire along `d` (horizontal angle strictly inside
// +-90 degrees).
bool TurretArcAllows(const CVector3& forward, CVector3 d);

// The human player (bifunc_playercontrol.cpp): its weapon and grenades, the camera shakes, screen
// fades and flashes, scripted paths, death and state. Rows act on the caller's player, on player 0,
// or (the shakes) on player 0 in single player and the caller's player in multiplayer; a missing
// player or weapon does nothing and a result then is 0.
#define BS_PLAYER_POP_ONLY(X)                                                                                \
    X(PlayerTextureFadeIn) X(PlayerTextureFadeOut) X(SetFullscreenMode) X(PlayerToggleDuckForShoulderClimb)  \
    X(PlayerJumpOverShoulderClimb) X(PlayerInsideCrouchAction) X(PlayerOutsideCrouchAction)                   \
    X(ToggleCoopMechanicIcon)
#define BS_PLAYER_DECLARE(name) void BIFunc_##name(s32** stackTop, void* gameObject);
BS_PLAYER_POP_ONLY(BS_PLAYER_DECLARE)
#define BS_PLAYER_ROWS(X)                                                                                    \
    X(PlayerFireMyWeapon) X(PlayerStartReloading) X(PlayerReloadSingle) X(PlayerClearReloading)              \
    X(PlayerFinishedReloading) X(PlayerIsMyWeaponAProjectile) X(PlayerGetWeaponRefireRate)                  \
    X(PlayerGetWeaponClass) X(PlayerHasMeleeWeapon) X(PlayerCanSwitchWeapon) X(PlayerSwitchWeapons)          \
    X(SetPlayerWielding) X(PlayerHasGrenade) X(PlayerThrowGrenade) X(PlayerResetGrenadeCount)                \
    X(PlayerSetCameraShake) X(PlayerStartCameraShake) X(PlayerStopCameraShake)                              \
    X(PlayerStartBackgroundCameraShake) X(PlayerStopBackgroundCameraShake) X(PlayerMotionShake)              \
    X(PlayerCanCrouch) X(SetPlayerFallingDamage) X(MakePlayerInvincible) X(PlayerStartPath) X(PlayerStopPath) \
    X(PlayerDeath) X(PlayerRespawn) X(PlayerAddHitDirection) X(IsPlayerAiming) X(IsPlayerCrouching)          \
    X(IsPlayerDisguised) X(PlayerScreenFlash) X(PlayerScreenFadeIn) X(PlayerScreenFadeOut)                   \
    X(PlayerGeneratedTrigger)
BS_PLAYER_ROWS(BS_PLAYER_DECLARE)
#undef BS_PLAYER_DECLARE
class CPlayerObject;
// The heads-up marker of a script hit side: 0 front (1), 1 behind (3), 2 left (4), 3 right (2); 0
// (no marker) for any other side.
int HitDirectionMarker(int side);
// Whether the player wears a disguise: words 4 and 5 of its script data both set and no weapon
// held (a weapon of kind 20 counts as none). False for null.
bool IsPlayerDisguised(CPlayerObject* player);

// Animation (bifunc_animation.cpp): states on animated objects, soldiers' body halves and
// hierarchy parts, partitions, callbacks, adjustments, character switches and the first-person
// weapon's states and bring-in sound. A target of another class does nothing.
#define BS_ANIMATION_ROWS(X)                                                                                 \
    X(SetAnimationState) X(SetAnimationStateOnOther) X(SetAnimationStateOnPartition)                         \
    X(SetAnimationStatePartitionOnOther) X(EnablePartition) X(EnablePartitionOnOther)                        \
    X(SetAnimationOnHierObject) X(PlayTurnAnimation) X(SetAnimCallback) X(SetAnimCallbackOnOther)            \
    X(SetAnimAdjust) X(SetAllowAnimationTranslation) X(DoSomethingInteresting) X(SetJapanese)                \
    X(SetHeadAsRoot) X(MPSetAiming) X(PlayWeaponAnimation) X(PlayWeaponBringInSound)
#define BS_ANIMATION_DECLARE(name) void BIFunc_##name(s32** stackTop, void* gameObject);
BS_ANIMATION_ROWS(BS_ANIMATION_DECLARE)
#undef BS_ANIMATION_DECLARE
// The soldier partition a set-state row plays on for a script's part number: 1 the upper body (2),
// 2 the lower body (3), any other 1, the whole body.
int SoldierStatePartitionOfScriptPart(int part);
// The first-person weapon state "PlayerWeapon\<weapon>\<weapon>:<animation>" into `out` of `size`
// bytes; false (and `out` empty) when it does not fit. Null names count as empty.
bool PlayerWeaponStateName(const char* weaponName, const char* animation, char* out, int size);

// Attachment (bifunc_attach.cpp): objects carried on props (attachable objects and hierarchy
// parts), pinned to waypoints and held in soldiers' hands. Object 0 is the current object (or the
// current script object) where the row says so; a carrier that is not an attachable object, a
// current object of the wrong class or an object without a node makes the row do nothing.
void BIFunc_AttachToProp(s32** stackTop, void* gameObject);
void BIFunc_AttachAndAlignToProp(s32** stackTop, void* gameObject);
void BIFunc_AttachPlayerToProp(s32** stackTop, void* gameObject);
void BIFunc_DetachFromProp(s32** stackTop, void* gameObject);
void BIFunc_DetachAllFromProp(s32** stackTop, void* gameObject);
void BIFunc_DetachPlayerFromProp(s32** stackTop, void* gameObject);
void BIFunc_AttachToWaypoint(s32** stackTop, void* gameObject);
void BIFunc_DetachFromWaypoint(s32** stackTop, void* gameObject);
void BIFunc_AttachToSoldier(s32** stackTop, void* gameObject);
void BIFunc_AttachToSoldierEmptyHand(s32** stackTop, void* gameObject); // 1 right, 0 left, -1 none
void BIFunc_AttachToAnimObject(s32** stackTop, void* gameObject);
void BIFunc_AttachToHierObject(s32** stackTop, void* gameObject);
void BIFunc_DetachFromSoldier(s32** stackTop, void* gameObject);
void BIFunc_Soldier_DetachFromSoldier(s32** stackTop, void* gameObject);
void BIFunc_SendEventToAllAttached(s32** stackTop, void* gameObject);
void BIFunc_GetPropById(s32** stackTop, void* gameObject);
class CMatrix;
// A waypoint's matrix turned for AttachToWaypoint's turn (2 half a turn, 3 a quarter turn clockwise
// seen from above, 4 a quarter turn anticlockwise) about its own up axis, position kept.
CMatrix WaypointPinMatrix(const CMatrix& waypoint, int turn);
// What a soldier drops from `place` (0 "lt_hand", 1 "rt_hand", 2 "JO_gun", 3 "JO_prop"): kept, it
// goes back into the scene (a weapon falls); else its game object is destroyed later.
void DetachFromSoldier(int place, bool keep, ISceneNode* soldierNode);

// Level flow, save points, statistics and teams (bifunc_levelflow.cpp). A save handler (event 422
// of every trigger script) passes its values through SerializeValue in the same order on both
// sides; a bit count outside 1-32 passes the value unchanged and touches no stream.
void BIFunc_EndLevel(s32** stackTop, void* gameObject);
void BIFunc_AddHint(s32** stackTop, void* gameObject);
void BIFunc_RegisterSavePoint(s32** stackTop, void* gameObject);
void BIFunc_PerformSavePointResponse(s32** stackTop, void* gameObject);
void BIFunc_SerializingOut(s32** stackTop, void* gameObject);
void BIFunc_SerializingIn(s32** stackTop, void* gameObject);
void BIFunc_SerializeValue(s32** stackTop, void* gameObject);
void BIFunc_Serializable(s32** stackTop, void* gameObject);
void BIFunc_SerializeData(s32** stackTop, void* gameObject);
void BIFunc_SaveGagState(s32** stackTop, void* gameObject);
void BIFunc_UpdatePlayerStats(s32** stackTop, void* gameObject);
void BIFunc_ModifyTotalKillableEnemyCount(s32** stackTop, void* gameObject);
void BIFunc_ChangePlayersTeam(s32** stackTop, void* gameObject);
void BIFunc_ChangeNPCTeam(s32** stackTop, void* gameObject);
void BIFunc_AISetTeam(s32** stackTop, void* gameObject);
void BIFunc_UnhingeCameraPitch(s32** stackTop, void* gameObject);
void BIFunc_TogglePlayerVsTriggerChecks(s32** stackTop, void* gameObject);
void BIFunc_GetBSObject(s32** stackTop, void* gameObject);
void BIFunc_SetSingleAnimEndsEventDelivery(s32** stackTop, void* gameObject);
// The save stream's answer for a script value: the value itself outside a save or restore, the
// low `bits` written when saving, the bits read (2-31-bit values sign-extended) when restoring.
s32 SerializeScriptValue(s32 value, s32 bits);
// The weapon (name CRC) whose shots are not counted in the statistics.
constexpr u32 kStatsUncountedWeaponCrc = 0x4F5286C5u;

// Hierarchical-object weapons and damage (bifunc_hierdamage.cpp). Rows on the current object as a
// tank or a hierarchy do nothing (a result row leaves 0) when it is not one; part indices outside
// the tables select nothing.
void BIFunc_HierObjectSetLookObject(s32** stackTop, void* gameObject);
void BIFunc_HierObjectMapWeapon(s32** stackTop, void* gameObject);
void BIFunc_HierObjectFire(s32** stackTop, void* gameObject);
void BIFunc_HierObjectGetAimAngle(s32** stackTop, void* gameObject);
void BIFunc_HierObjectRegisterBulletDamage(s32** stackTop, void* gameObject);
void BIFunc_DoDamageIfLocationMatches(s32** stackTop, void* gameObject);
void BIFunc_AIFindTank(s32** stackTop, void* gameObject);
void BIFunc_CanMeleeTarget(s32** stackTop, void* gameObject);
void BIFunc_GetConstrainedRotateAngle(s32** stackTop, void* gameObject);
// The damage class of a script bullet type (0 for types without one).
int GetClassFromBulletType(int bulletType);
// Words of the bullet-damage event block DoDamageIfLocationMatches reads.
constexpr int kBulletDamageWordDamage = 1;     // float
constexpr int kBulletDamageWordBulletType = 3; // script bullet type
constexpr int kBulletDamageWordPart = 4;       // hit sub-object index

// Soldier aiming (bifunc_aiming.cpp): the current object, or the `Soldier_` form's object, as a
// soldier; anything else does nothing. Suspending holds a modifier (a flag, not a count).
void BIFunc_ActivateAiming(s32** stackTop, void* gameObject);
void BIFunc_SuspendAiming(s32** stackTop, void* gameObject);
void BIFunc_ResumeAiming(s32** stackTop, void* gameObject);
void BIFunc_ActivatePropAiming(s32** stackTop, void* gameObject);
void BIFunc_SuspendPropAiming(s32** stackTop, void* gameObject);
void BIFunc_ResumePropAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_ActivateAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_SuspendAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_ResumeAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_ActivatePropAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_SuspendPropAiming(s32** stackTop, void* gameObject);
void BIFunc_Soldier_ResumePropAiming(s32** stackTop, void* gameObject);
void BIFunc_SetHeadTrackPlayer(s32** stackTop, void* gameObject);
void BIFunc_EjectHelmet(s32** stackTop, void* gameObject);

// Objects a script owns (bifunc_creation.cpp): children of its trigger by kind, hierarchy parts,
// its own game object and script, attachments, script data and AI cookies, random numbers and the
// frame number. A target of the wrong class, or a destroyed one, does nothing; a result is then 0.
void BIFunc_CreateChild(s32** stackTop, void* gameObject);
void BIFunc_DestroyChild(s32** stackTop, void* gameObject);
void BIFunc_CanICreateChild(s32** stackTop, void* gameObject);
void BIFunc_DestroyObject(s32** stackTop, void* gameObject);
void BIFunc_DestroyScript(s32** stackTop, void* gameObject);
void BIFunc_DestroyDumpObject(s32** stackTop, void* gameObject);
void BIFunc_CreateChildRootHierObject(s32** stackTop, void* gameObject);
void BIFunc_CreateChildSubHierObject(s32** stackTop, void* gameObject);
void BIFunc_CreateChildSubHierAnimObject(s32** stackTop, void* gameObject);
void BIFunc_SwapHierObject(s32** stackTop, void* gameObject);
void BIFunc_DestroySubHierObject(s32** stackTop, void* gameObject);
void BIFunc_Attach(s32** stackTop, void* gameObject);
void BIFunc_AttachChild(s32** stackTop, void* gameObject);
void BIFunc_AttachParent(s32** stackTop, void* gameObject);
void BIFunc_BSObject_AsSceneNode(s32** stackTop, void* gameObject);
void BIFunc_GetMyInstanceData(s32** stackTop, void* gameObject);
void BIFunc_GetInstanceDataFor(s32** stackTop, void* gameObject);
void BIFunc_GetCookie(s32** stackTop, void* gameObject);
void BIFunc_SetCookie(s32** stackTop, void* gameObject);
void BIFunc_EnableNonVisDestruct(s32** stackTop, void* gameObject);
void BIFunc_PlayFacialAnimation(s32** stackTop, void* gameObject);
void BIFunc_GetRandomInteger(s32** stackTop, void* gameObject);
void BIFunc_GetRandomFloat(s32** stackTop, void* gameObject);
void BIFunc_GetCurrentFrameNumber(s32** stackTop, void* gameObject);
// Object information (bifunc_objinfo.cpp). Q is the querying node (the current object's, or the
// soldier's in the `Soldier_` forms); a code that needs Q, its AI object, the object's node, a
// position or a class the objects lack sets nothing, so the row pushes int 0.
void BIFunc_GetObjInfo(s32** stackTop, void* gameObject);
void BIFunc_Soldier_GetObjInfo(s32** stackTop, void* gameObject);
void BIFunc_SetObjInfo(s32** stackTop, void* gameObject);
void BIFunc_Soldier_SetObjInfo(s32** stackTop, void* gameObject);
void BIFunc_GetTargetFor(s32** stackTop, void* gameObject);
void BIFunc_GetTargetRangeFor(s32** stackTop, void* gameObject);          // 0.0 without a target
void BIFunc_GetTargetRelativeBearingFor(s32** stackTop, void* gameObject); // radians, 0.0 without AI
void BIFunc_GetRelativeBearingBetween(s32** stackTop, void* gameObject);
void BIFunc_GetSpeedRelativeToPlayer(s32** stackTop, void* gameObject);
// GetSpeedRelativeToPlayer's work against `player` (none: its speed counts as 0); leaves the result.
void SpeedRelativeToPlayer(s32** stackTop, void* gameObject, CPlayerObject* player);
void BIFunc_GetDistanceToObjectFromTrigger(s32** stackTop, void* gameObject);
// Where a script object is: `node`'s position when given, else its game object's node's, else its
// trigger's; false (out untouched) when it has none of them.
bool GetScriptPosition(BSObject* object, ISceneNode* node, CVector3& out);
// GetObjInfo's three outputs: the float when `isFloat`, else the int.
struct SObjInfo {
    bool isFloat = false;
    s32 i = 0;
    float f = 0.0f;
    void SetInt(s32 v) { i = v; }
    void SetFloat(float v) {
        f = v;
        isFloat = true;
    }
};
// The answer of info `code` about `obj` (or, for codes 29 and 30, `objNode`) seen from `q`.
void GetObjInfo(int code, BSObject* obj, ISceneNode* objNode, float param, ISceneNode* q, SObjInfo* out);
// Codes 2 (player 0's health), 4 (Q's soldier weapon) and 6 (A's last-seen target position): 1
// when codes 2 and 4 were done, else 0.
int SetObjInfo(int code, BSObject* obj, int value, ISceneNode* q);

// Collision, gravity and ground switches (bifunc_collision.cpp). Rows on the current node act
// only on a node of the class they need.
void BIFunc_SetGravity(s32** stackTop, void* gameObject);
void BIFunc_SetGroundCheck(s32** stackTop, void* gameObject);
void BIFunc_InduceGroundCheck(s32** stackTop, void* gameObject);
void BIFunc_SetHDCollision(s32** stackTop, void* gameObject);
void BIFunc_SetCollisionToPlayer(s32** stackTop, void* gameObject);
void BIFunc_DisableCollision(s32** stackTop, void* gameObject);
void BIFunc_SetCollision(s32** stackTop, void* gameObject);
void BIFunc_SetPlayerCollision(s32** stackTop, void* gameObject);
void BIFunc_SetCanBePushed(s32** stackTop, void* gameObject);
void BIFunc_PathMechAllowCollisionDamage(s32** stackTop, void* gameObject);
void BIFunc_SetInShadow(s32** stackTop, void* gameObject);

// The first player's view, sound context, voices and debugging (bifunc_view.cpp). The view and
// letterbox rows do nothing without player 0.
void BIFunc_SetGameFOV(s32** stackTop, void* gameObject);
void BIFunc_ChangeClipPlane(s32** stackTop, void* gameObject);
void BIFunc_ChangeLetterboxWidth(s32** stackTop, void* gameObject);
void BIFunc_DisplayLetterbox(s32** stackTop, void* gameObject);
void BIFunc_LetterboxTransition(s32** stackTop, void* gameObject);
void BIFunc_SetWeaponEnable(s32** stackTop, void* gameObject);
void BIFunc_GetVoiceHandle(s32** stackTop, void* gameObject);
void BIFunc_StopCurrentVoice(s32** stackTop, void* gameObject);
void BIFunc_LoadOneShotSoundBank(s32** stackTop, void* gameObject);
void BIFunc_SetSoundZone(s32** stackTop, void* gameObject);
void BIFunc_BreakPoint(s32** stackTop, void* gameObject);
void BIFunc_DebugTTYPrint(s32** stackTop, void* gameObject);
void BIFunc_AILog(s32** stackTop, void* gameObject);
void BIFunc_ScriptError(s32** stackTop, void* gameObject);
void BIFunc_DebugInitFromTrigger(s32** stackTop, void* gameObject);
// The one-shot bank scripts asked for last and the mission and level it was asked in.
extern int g_CurrentSoundBank;
extern int g_CurrentMission;
extern int g_CurrentLevel;

// Soldiers' faces (bifunc_face.cpp): moods pick an expression, a jaw motion and a blink pattern,
// partly by chance (one draw of the game's generator, mod 100, per test).
void BIFunc_SetMood(s32** stackTop, void* gameObject);
void BIFunc_SetExpression(s32** stackTop, void* gameObject); // always leaves -1
void BIFunc_SetBlinkState(s32** stackTop, void* gameObject);
void BIFunc_SetJawMotion(s32** stackTop, void* gameObject);

// Explosions, projectiles and force (bifunc_blast.cpp), movers and mechs (bifunc_movers.cpp), and
// the mood: fog, ambience, blur, far clip, fades and rumble (bifunc_mood.cpp).
void BIFunc_CreateExplosion(s32** stackTop, void* gameObject);
void BIFunc_CreateExplosionAtAttachPoint(s32** stackTop, void* gameObject);
void BIFunc_CreateImpact(s32** stackTop, void* gameObject);
void BIFunc_FireProjectileAtPath(s32** stackTop, void* gameObject);
void BIFunc_SetDetonationTime(s32** stackTop, void* gameObject);
void BIFunc_SetDetonationTimeForPlayerTurret(s32** stackTop, void* gameObject);
void BIFunc_SetMuzzleFireForPlayer(s32** stackTop, void* gameObject);
void BIFunc_PlayerForceToWeapon(s32** stackTop, void* gameObject);
void BIFunc_GiveEnemyGrenadeWeapon(s32** stackTop, void* gameObject);
void BIFunc_Soldier_GiveEnemyGrenadeWeapon(s32** stackTop, void* gameObject);
void BIFunc_ApplyForceToObject(s32** stackTop, void* gameObject);
void BIFunc_EjectPlayerFromObject(s32** stackTop, void* gameObject);
// The point at parameter t (brought into 0..1; 1 is the end of the last segment) of the AI's spline
// path `pathId`: of its n segments, segment int(t n) expanded at the rest. False for an unknown path.
bool EvaluatePointOnPath(int pathId, float t, CVector3* out);
void BIFunc_ScaleRel(s32** stackTop, void* gameObject);
void BIFunc_MoveFromObjToObj(s32** stackTop, void* gameObject);
void BIFunc_MechFollowPath(s32** stackTop, void* gameObject);
void BIFunc_MechSetPathFlag(s32** stackTop, void* gameObject);
void BIFunc_MechSetFlag(s32** stackTop, void* gameObject);
void BIFunc_MovingMechForceUpdateTrigger(s32** stackTop, void* gameObject);
struct CColor;
// Fog: `g_fog` gets the colour, start and end, then the screen's render context (when there is
// one) its colour, start and end, in that order.
void SetFog(const CColor& colour, float start, float end);
// The level settings' fog; false (outputs untouched) when the level has no settings resource.
bool LevelDefaultFog(CColor* colour, float* start, float* end);
void BIFunc_AmbientTrack_Select(s32** stackTop, void* gameObject);
void BIFunc_AmbientTrack_Volume(s32** stackTop, void* gameObject);
void BIFunc_AmbientTrack_Azimuth(s32** stackTop, void* gameObject);
void BIFunc_GetFogStart(s32** stackTop, void* gameObject);
void BIFunc_GetFogEnd(s32** stackTop, void* gameObject);
void BIFunc_GetFogRed(s32** stackTop, void* gameObject);
void BIFunc_GetFogGreen(s32** stackTop, void* gameObject);
void BIFunc_GetFogBlue(s32** stackTop, void* gameObject);
void BIFunc_SetFogParams(s32** stackTop, void* gameObject);
void BIFunc_SetDefaultFogParams(s32** stackTop, void* gameObject);
void BIFunc_SetMotionBlur(s32** stackTop, void* gameObject);
void BIFunc_SetMotionBlurDuration(s32** stackTop, void* gameObject);
void BIFunc_SetFarClipPlane(s32** stackTop, void* gameObject);
void BIFunc_ReverseParticleVsTranslucentSorting(s32** stackTop, void* gameObject);
void BIFunc_FadeOut(s32** stackTop, void* gameObject);
void BIFunc_FadeIn(s32** stackTop, void* gameObject);
void BIFunc_PlayVibrationEvent(s32** stackTop, void* gameObject);
void BIFunc_BlockNewVibrations(s32** stackTop, void* gameObject);

// Alarms (bifunc_alarms.cpp, the list in alarms.h). Register and unregister the calling object as
// an alarm (unregistering tells a claiming soldier, event 233); a soldier claims (flag non-zero) or
// releases the alarm whose script object is given; the nearest free alarm within 50 (its script
// object, or 0) and whether there is one; the level-wide alarm value.
void BIFunc_RegisterAlarm(s32** stackTop, void* gameObject);
void BIFunc_UnregisterAlarm(s32** stackTop, void* gameObject);
void BIFunc_SetAlarmOccupy(s32** stackTop, void* gameObject);
void BIFunc_GetClosestAlarm(s32** stackTop, void* gameObject);
void BIFunc_AlarmIsAvailable(s32** stackTop, void* gameObject);
void BIFunc_IsAlarmActivated(s32** stackTop, void* gameObject);
void BIFunc_SetAlarmActivated(s32** stackTop, void* gameObject);

// AI control (bifunc_aicontrol.cpp): the caller's AI object, or in the rows with an object
// argument the AI object of that script object's game object. Nothing without one; a result is 0.
void BIFunc_AISetHighLevelState(s32** stackTop, void* gameObject);
void BIFunc_AIChooseBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIChooseNewBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIStartBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIStopBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIGetBehaviorCapability(s32** stackTop, void* gameObject);
void BIFunc_AIClearBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIEnableBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIDisableBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIIsBehaviorEnabled(s32** stackTop, void* gameObject);
void BIFunc_Soldier_AIEnableBehavior(s32** stackTop, void* gameObject);
void BIFunc_Soldier_AIDisableBehavior(s32** stackTop, void* gameObject);
void BIFunc_AIGetPreviousBehaviorType(s32** stackTop, void* gameObject);
void BIFunc_AIGetNextBehaviorType(s32** stackTop, void* gameObject);
void BIFunc_AIGetNextBehaviorScript(s32** stackTop, void* gameObject);
void BIFunc_AIGetPreviousBehaviorScript(s32** stackTop, void* gameObject);
void BIFunc_AISetPreviousBehaviorScript(s32** stackTop, void* gameObject);
void BIFunc_AIFinishedBehavior(s32** stackTop, void* gameObject);
void BIFunc_FinishedInvestigation(s32** stackTop, void* gameObject);
void BIFunc_AIAddCorpseThreat(s32** stackTop, void* gameObject);
void BIFunc_SetAccuracy(s32** stackTop, void* gameObject);

// Behaviours, buddies and teleports (bifunc_aibehavior.cpp): one behaviour of a soldier's AI found
// by type; nothing without the soldier, its AI or the behaviour (a result is then 0). The teleports
// act only on soldiers.
void BIFunc_SoldierSetScriptHighLevelState(s32** stackTop, void* gameObject);
void BIFunc_StartScriptedBehavior(s32** stackTop, void* gameObject);
void BIFunc_StopScriptedBehavior(s32** stackTop, void* gameObject);
void BIFunc_SetScriptedBehaviorCapability(s32** stackTop, void* gameObject);
void BIFunc_GetScriptedBehaviorType(s32** stackTop, void* gameObject);
void BIFunc_SetScriptedBehaviorType(s32** stackTop, void* gameObject);
void BIFunc_GrenadeResponseFinished(s32** stackTop, void* gameObject);
void BIFunc_SwordDrawn(s32** stackTop, void* gameObject);
void BIFunc_HasPistol(s32** stackTop, void* gameObject);
void BIFunc_EnterBuddyTeleportArea(s32** stackTop, void* gameObject);
void BIFunc_ExitBuddyTeleportArea(s32** stackTop, void* gameObject);
void BIFunc_IsBuddyInArea(s32** stackTop, void* gameObject);
void BIFunc_GetDistanceToPlayer(s32** stackTop, void* gameObject);
void BIFunc_SignalBuddyLeadCheckpointReached(s32** stackTop, void* gameObject);
void BIFunc_SignalBuddyLeadCheckpointReachedByPlayer(s32** stackTop, void* gameObject);
void BIFunc_GetBuddyLeadCheckpointFromID(s32** stackTop, void* gameObject);
void BIFunc_EmergencyTeleportToPlayer(s32** stackTop, void* gameObject);
void BIFunc_TeleportToPlayerByNavPoint(s32** stackTop, void* gameObject);
// Settles p half a unit above the ground found within 100 below it; unchanged when there is none.
void FixTeleportLocation(CVector3& p);

// AI targeting, firing and status (bifunc_aitargeting.cpp). Rows act on the caller's AI object or
// on that of their object argument; a missing link does nothing and a result is then 0.
#define BS_AITARGETING_ROWS(X)                                                                               \
    X(AISetupTargetMatchList) X(AIGetSoldierMatchListStruct) X(AIChooseTarget) X(AIChooseTargetByID)          \
    X(Soldier_AIChooseTargetByID) X(RegisterLocationTarget) X(DeRegisterLocationTarget) X(SetLocationTarget)  \
    X(AISetHearingRadius) X(AIGetDistanceToTargetXY) X(AIGetDistanceToTargetXYZ) X(AIFireAtCurrentTarget)     \
    X(Soldier_AIFireAtCurrentTarget) X(AISendFlag) X(AISetStatusVar) X(Soldier_SetupGrenadeShot) X(MakeNoise) \
    X(MakeNoiseFromInputTrigger)
#define BS_AI_DECLARE(name) void BIFunc_##name(s32** stackTop, void* gameObject);
BS_AITARGETING_ROWS(BS_AI_DECLARE)
class BSObject;
class CAIObject;
class ISceneNode;
// Target 0 clears both targets (false); an object with an AI object becomes the AI target (true);
// any other object becomes the non-AI target in single player (true) and is refused in multiplayer.
bool ChooseTargetByID(CAIObject* ai, BSObject* target);
// The first of the throws in `kinds` (1: 20 degrees, 2: 45, 4: 5) whose test succeeds, or 0; the last
// value tested (-1.0 when none was, as without a target) goes to script data word 44.
int SetUpGrenadeShot(int kinds, ISceneNode* node);

// Path walks and navigation (bifunc_aipath.cpp): spline and A* walks of the caller's or the
// soldier's AI object, network probes, A* volumes entered and left, link points and volumes declared
// from the caller's trigger. An unknown spline path walks nothing.
#define BS_AIPATH_ROWS(X)                                                                                    \
    X(AIStartSplinePathWalk) X(Soldier_AIStartSplinePathWalk) X(AIStopSplinePathWalk)                        \
    X(Soldier_AIStopSplinePathWalk) X(AIContinueSplinePathWalk) X(Soldier_AIContinueSplinePathWalk)          \
    X(AILoopSplinePathWalk) X(AIStartAStarPathWalk) X(AIStartAStarPathWalkToMovePoint)                        \
    X(AIStartAStarPathWalkToLastPositionOnNetwork) X(AIStopAStarPathWalk) X(AtClosestPointToPlayerOffNetwork) \
    X(IsOnAStarMesh) X(IsNearbyPositionOnAStarMesh) X(AICollisionTest) X(Soldier_AICollisionTest)            \
    X(EnterAStarVolume) X(ExitAStarVolume) X(RegisterAStarLinkPoint) X(RegisterAStarVolume)
BS_AIPATH_ROWS(BS_AI_DECLARE)

// Move points (bifunc_movepoint.cpp): the point in script data words 41-43, its kind and arrival
// radius with the locomotion; kinds 1-11 from their sources, anything not found is kind 3 at the
// object's own place (result 0); walks, snaps, distance, pan angle and nav points.
#define BS_MOVEPOINT_ROWS(X)                                                                                 \
    X(AISetMovePoint) X(Soldier_AISetMovePoint) X(AISetMovePointOnOther) X(AIFindTacticalPosition)           \
    X(AISetRunAwayMovepoint) X(AIStartMovePointWalk) X(AIStopMovePointWalk) X(AIContinueMovePointWalk)       \
    X(AISnapToMovePoint) X(AISnapToMovePointAndAngle) X(AIGetDistanceToMovePoint)                            \
    X(Soldier_AIGetDistanceToMovePoint) X(AIGetPanAngleToMovePoint) X(RegisterNavPoint) X(GetNavPoint)
BS_MOVEPOINT_ROWS(BS_AI_DECLARE)
enum EMovePointType : s32;
class CVector3;
// Writes `point` into the node's script-data move point and hands its address, `kind` and `radius` to
// the node's AI object's locomotion (nothing without an AI object).
void SetMovePoint(EMovePointType kind, ISceneNode* node, const CVector3& point, float radius);

// Scheduled checks (bifunc_schedules.cpp): registrations of the current script object on the eleven
// schedules (the handle is the registration's address, 0 when none was made) and their stops (handle
// 0: the caller's own registration; another handle only when it is a registration of that schedule);
// property messages mapped to events. StopCorpseSearch lives here with the other stops.
#define BS_SCHEDULE_ROWS(X)                                                                                  \
    X(RegisterDistanceToTarget) X(RegisterCheckObjectsInsideRange) X(RegisterCheckObjectsOutsideRange)       \
    X(RegisterCheckObjectsInsideRange_Secondary) X(RegisterCheckObjectsOutsideRange_Secondary)               \
    X(RegisterCheckObjectsInsideAngularRange) X(RegisterCheckObjectsOutsideAngularRange)                     \
    X(RegisterTargetSearch) X(RegisterCorpseSearch) X(RegisterTargetCheck) X(RegisterPositionCheck)          \
    X(RegisterForPropertyMessage) X(StopPropertyMessage) X(StopDistanceToTarget) X(StopTargetSearch)         \
    X(StopTargetCheck) X(StopCheckObjectsInsideRange) X(StopCheckObjectsOutsideRange)                        \
    X(StopCheckObjectsInsideRange_Secondary) X(StopCheckObjectsOutsideRange_Secondary)                       \
    X(StopCheckObjectsInsideAngularRange) X(StopCheckObjectsOutsideAngularRange) X(StopPositionCheck)        \
    X(StopCorpseSearch)
BS_SCHEDULE_ROWS(BS_AI_DECLARE)

// Cover points and machine guns (bifunc_aicover.cpp): cover points registered, walked to, arrived
// at, ended and invalidated (id 0 invalidates nothing); trigger ids matched (equal and not 0); the
// cover and mounted-gun behaviours forced (re-enabled first); a soldier firing a mounted gun. A
// soldier without the behaviour makes its row do nothing.
#define BS_AICOVER_ROWS(X)                                                                                   \
    X(RegisterCoverpoint) X(AIStartCoverPointWalk) X(AIStopCoverPointWalk) X(ArrivedAtCoverpoint)            \
    X(EndCoverpoint) X(AIInvalidateCoverPointByID) X(AIInvalidateCoverPoint) X(AIMatchObjectID)              \
    X(AIForceToClosestCoverPoint) X(AIForceToClosestMMG) X(AIForceToMMGFeeder) X(AIFireMMGAtCurrentTarget)
BS_AICOVER_ROWS(BS_AI_DECLARE)
class CCoverpointBehavior;
class CMountedMachineGunBehavior;
// The AI object's behaviour of that type, or null (also for a null AI object).
CCoverpointBehavior* CoverBehaviorOf(CAIObject* ai);
CMountedMachineGunBehavior* GunBehaviorOf(CAIObject* ai);

// Mounted guns, buddies and gags (bifunc_mountedgun.cpp): guns and feeders by link code, the player
// mounting a gun (player 0 in single player; otherwise the calling player, or the nearest one not
// riding an attachable), the hierarchical base, guns reset to their placed pose, mounted-gun point
// flags, the mounted-gun and buddy behaviours' reports, props in soldiers' hands, gags.
#define BS_MOUNTEDGUN_ROWS(X)                                                                                \
    X(RegisterMountedMachineGun) X(DeregisterMountedMachineGun) X(GetMountedMachineGunByLinkCode)            \
    X(AttachPlayerToMountedMachineGun) X(AttachTriggeringPlayerToMMG) X(AttachHierBaseToMMG) X(ResetMMG)     \
    X(SetMGWaypointFlag) X(ArrivedAtMMG) X(CantReachMMG) X(HitFromBehindMMG) X(RegisterMMGFeeder)            \
    X(GetMMGFeederByLinkCode) X(AttachMMGProp) X(DetachMMGProp) X(RegisterBuddyFollowObject) X(SetDistances) \
    X(BuddyCantReachTarget) X(BuddyFinishedMovingAway) X(RegisterGagAction) X(StartGag) X(StartGagCRC)
BS_MOUNTEDGUN_ROWS(BS_AI_DECLARE)
// The soldier joint of a hand argument: 0 "lt_hand", 1 "rt_hand", null for any other value.
const char* MMGHandJoint(int hand);
