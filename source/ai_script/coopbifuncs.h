#pragma once
// The bodies `shooter_coop` binds for the built-ins that behave differently in a two-player game
// (bifunc_coopchanged.cpp) and for the built-ins that only a co-op level uses (bifunc_cooponly.cpp).
// `shooter` binds the rows of the same names to its own bodies (bifuncs.h); the co-op table
// (bsbifunc_table.cpp) is searched first in `shooter_coop` only.
//
// Each body picks its player by the rules of coopplayers.h. Unless a body says otherwise, with the
// co-op switch (`g_bCoopMultiplayer`) clear a changed built-in runs `shooter`'s body. A body whose
// player or object is missing does nothing, and a result then is 0. Every body removes its row's
// arguments. Main thread.

#include "platform/types.h"

// --- changed built-ins -------------------------------------------------------------------------------
//   PlayerSetCameraShake   the player nearest the trigger, and the other one too when it stands within
//                          5 units of it or inside the trigger's "Radius"
//   PlayerStartCameraShake caller rule; PlayerStopCameraShake the script's player (else player 0) and
//                          its other player
//   PlayerScreenFlash, PlayerScreenFadeIn, PlayerScreenFadeOut   every viewport (switch clear too)
//   PlayerDeath            outside multiplayer the calling player
//   RegisterTargetCheck    0 and nothing registered for an object already in the target-search
//                          schedule (switch clear too)
//   GetSpeedRelativeToPlayer, PlayerWeaponInfo, AddPlayerAmmo   nearest to caller; AddPlayerAmmo
//                          leaves a selectable 0xAFAA5CF9 that still has rounds as it is
//   PlayerActivateLookatTrigger, PlayerDeactivateLookatTrigger   triggering player (the previous
//                          look-at trigger cancelled first); PlayerStartLookAt the player nearest the
//                          look position; PlayerStopLookAt every player
//   AttachPlayerToMountedMachineGun   caller rule; event 170 on the chosen player's script when the
//                          other player is on or mounting this gun
//   PerformSavePointResponse   message 1073 to the triggering player while a player is down; else
//                          event 170 to every gunner, then the save
//   PlayVibrationEvent     the pad of the script's (else the caller's) player or the nearest; both pads
//                          without any object; pad 0 with the switch clear
//   AttachHierBaseToMMG    player 0, or player 1 when player 0 has a base; nothing with the switch clear
//   GetFogStart, GetFogEnd, GetFogRed, GetFogGreen, GetFogBlue   that player's fog (index 0 or 1;
//                          another index answers 0.0)
//   SetFogParams           one player's fog (a sixth argument naming a player's script object) or
//                          every player's; then the game's fog as in `shooter`
//   SetDefaultFogParams    the level's fog into the game's and both players' records
//   SetFarClipPlane        that player's camera (index 1; 0 or below the triggering player)
//   UpdateFragCount        message 1048 to a killer that killed the other player
//   BotDeath, BotDoneReloading   pop only
//   DisplayPrompt, DisplayBIGPromptText   one player's viewport (SetupBigPrompt, prompts.h)
#define BS_COOP_CHANGED_ROWS(X)                                                                              \
    X(PlayerSetCameraShake) X(PlayerStartCameraShake) X(PlayerStopCameraShake) X(PlayerScreenFlash)          \
    X(PlayerScreenFadeIn) X(PlayerScreenFadeOut) X(PlayerDeath) X(RegisterTargetCheck)                      \
    X(GetSpeedRelativeToPlayer) X(PlayerWeaponInfo) X(AddPlayerAmmo) X(PlayerActivateLookatTrigger)          \
    X(PlayerDeactivateLookatTrigger) X(PlayerStartLookAt) X(PlayerStopLookAt)                                \
    X(AttachPlayerToMountedMachineGun) X(PerformSavePointResponse) X(PlayVibrationEvent)                     \
    X(AttachHierBaseToMMG) X(GetFogStart) X(GetFogEnd) X(GetFogRed) X(GetFogGreen) X(GetFogBlue)             \
    X(SetFogParams) X(SetDefaultFogParams) X(SetFarClipPlane) X(UpdateFragCount) X(BotDeath)                 \
    X(BotDoneReloading) X(DisplayPrompt) X(DisplayBIGPromptText)

// --- co-op-only built-ins (empty in `shooter`) ---------------------------------------------------------
#define BS_COOP_ONLY_ROWS(X)                                                                                 \
    X(PlayerInsideCrouchAction) X(PlayerOutsideCrouchAction) X(PlayerLockInPlace)                           \
    X(ForceTriggeringPlayerCrouch) X(ForceTriggeringPlayerStand) X(ForcePlayersCrouch) X(ForcePlayersStand)  \
    X(PlayerToggleDuckForShoulderClimb) X(PlayerJumpOverShoulderClimb) X(ForcePlayersApart)                 \
    X(PlayerHolsterWeapon) X(SetAvatarMMGOffset) X(AttachPlayerToPropCoop) X(AttachPlayerToPropCoop2)       \
    X(AttachPlayerIDToPropCoop) X(DetachPlayerFromPropCoop) X(DetachTriggeringPlayer) X(IsPlayerAttached)   \
    X(HowManyPlayersAttached) X(IsPlayerUsingHierMMG) X(ArePlayersAttachedToHierMMG) X(GetMMGPlayerID)      \
    X(IsPlayerUsingMMG) X(AttachPlayerToMountedMachineGunCoop) X(AttachTriggeringPlayerToMMG)               \
    X(GetTriggeringPlayerID) X(GetActionedPlayerID) X(PlayerGeneratedTrigger) X(GetDistanceBetweenPlayers)  \
    X(IsPlayerLooking) X(IsPlayerFiringWeapon) X(IsVisibleToPlayers) X(PlayerActivateLookatTriggerCoop)     \
    X(PlayerDeactivateLookatTriggerCoop) X(PlayerStartLookAtCoop) X(PlayerLookAtMech) X(CoopTimedTaskTrigger) \
    X(CoopTimedTaskTriggerDelay) X(HasTimedTaskFinished) X(ToggleCoopMechanicIcon) X(ToggleTutorialIcon)    \
    X(DisplayTutorialText) X(KillTutorialText) X(SetFullscreenMode) X(SetParanoiaParameters)                \
    X(LinkPlayerRespawnToPoint) X(ActivateEOWCheck) X(DeactivateEOWCheck) X(CoopChangePlayerSkin)           \
    X(PlayerExcludeCollision) X(GetRotateRel) X(GetTranslateRel) X(CreateParticleSystemAtPlayer)           \
    X(CreateLightAtPlayer) X(UpdateFirePosition)

#define BS_COOP_BODY_DECLARE(name) void BIFuncCoop_##name(s32** stackTop, void* gameObject);
BS_COOP_CHANGED_ROWS(BS_COOP_BODY_DECLARE)
BS_COOP_ONLY_ROWS(BS_COOP_BODY_DECLARE)
#undef BS_COOP_BODY_DECLARE

// The cosine a look must exceed to count as looking at a trigger (40 degrees).
constexpr float COSINE_40_DEGREES = 0.766f;
// The state of the fire-position built-in: its first-time flag and call counter (they live for the
// run; tests put them back).
void CoopResetFirePositionState();
