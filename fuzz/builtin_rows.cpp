// Fuzz target: built-in rows called with untrusted argument words. The input is a sequence of calls,
// each a row (two bytes, little-endian: which built-in), a shape byte (bits 0-2 the argument count, bit 3 whether the
// built-in leaves a result) and the argument words, 4 bytes each, little-endian. A word whose top
// byte is 0xFE is replaced by a handle of the test scene (bits 0-3): the generic sound memory, the
// script object, a level trigger, a live particle system, a particle system that has ended, a
// light destroyed since, a string in script memory, a sound record past the end of script memory,
// a script object whose node is an armed soldier (8), the soldier's node (9), the player's
// first-person weapon (10), the player (11, player 0, holding that weapon), a script object
// destroyed when the scene was made (12) or before each input (13), a live light (14), or (15) a
// script object whose node is the prop, whose mesh has attach node 0x4D5A; spline path 1 exists.
// The soldier has its AI object (the AI rows reach its behaviours).
// Each call runs through the built-in harness with the script object current and, by bits 4-6
// of the shape, a static object, a player with its body (also the scene's player 0) or the
// soldier (which has its AI object) as its node; nothing may crash, and the stack must stay balanced.
// The AI's level-wide lists the rows fill are emptied after each input. Player 1 stands beside player
// 0; the co-op program's changed and co-op-only bodies run as `shooter_coop` with the co-op switch set
// and player 0 as the player who set the trigger off.

#include "fuzz/fuzz_support.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_script/alarms.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/compartmenttriggers.h"
#include "source/ai_script/coopbifuncs.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/psmanager.h"
#include "source/gfx/fader.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/staticobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/system/program.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/particle_defs.h"
#include "tests/support/spline_polyline.h"
#include "tools/objects/object_records.h"
#include "tools/property/light_records.h"
#include "tools/script/script_host.h"

#include <cstring>

namespace fuzz_builtin_rows {

// The row number in an input is an index into this table, taken modulo its length, so inserting,
// removing or moving an entry changes which built-in a stored input calls. The seeds look their
// rows up by function instead and follow such a change. The list macros take a macro as argument
// and apply it to each of their names, which here yields a function name and a comma. The co-op
// changed and co-op-only lists must stay last, in one block, because the two-player test is a
// single comparison with the first index of that block.
const BSBuiltInFunction kRows[] = {
    BIFunc_DisplayPrompt, BIFunc_DisplayPromptText, BIFunc_DisplayPromptInteger, BIFunc_DisplayBIGPromptText,
    BIFunc_DisplayTutorialText, BIFunc_KillTutorialText, BIFunc_ToggleTutorialIcon, BIFunc_SEDEvent,
    BIFunc_AddObjective, BIFunc_ChangeObjectivePrompt, BIFunc_ShowObjective, BIFunc_SetObjective,
    BIFunc_GetObjective, BIFunc_CheckMainObjectiveStatus, BIFunc_PlaySound, BIFunc_PlaySoundFromInputTrigger,
    BIFunc_PlaySoundAtOffset, BIFunc_PlaySoundFromInputTrigger2, BIFunc_PlaySoundAtOffset2, BIFunc_PlayAliasSound,
    BIFunc_PlayVocal, BIFunc_PlayAliasSoundOnOther, BIFunc_IsAliasSoundLooping, BIFunc_RemoveVocal,
    BIFunc_Soldier_RemoveVocal, BIFunc_ActivateSoundBuss, BIFunc_EndSound, BIFunc_AEMSEvent,
    BIFunc_GetGenericSoundStructureMemory, BIFunc_TracewindSetLevel, BIFunc_TracewindEvent,
    BIFunc_TracewindFadeVolume, BIFunc_TracewindSetLatency, BIFunc_GetSoundInfo, BIFunc_CreateParticleSystemByType,
    BIFunc_CreateParticleSystemByName, BIFunc_CreateParticleSystemByNameAtAttachPoint,
    BIFunc_CreateParticleSystemByNameAtWeaponsAttachPoint, BIFunc_SetParticleSystemVelocity,
    BIFunc_ResetParticleSystemRotation, BIFunc_DestroyParticleSystem, BIFunc_ClearDecals,
    BIFunc_ProjectorCreateByType, BIFunc_ProjectorCreateByName, BIFunc_ProjectorDestroy, BIFunc_GlareCreateByType,
    BIFunc_GlareCreateByName, BIFunc_GlareDestroy, BIFunc_CreateLightByType, BIFunc_DestroyLight,
    BIFunc_SetLightVolumeTransitionDuration, BIFunc_SetMaxLightPriority, BIFunc_ActivateAnimatedLightByID,
    BIFunc_DeactivateAnimatedLightByID, BIFunc_GetFlexProperty, BIFunc_LoadCompartment,
    BIFunc_Soldier_GetCurrentWeapon, BIFunc_AnimObject_SetAnimCallback, BIFunc_CreateMPHealth,
    BIFunc_CreateMPRankedAmmoWeapon, BIFunc_SetMMGLocation, BIFunc_StartSlowKVT, BIFunc_StopSlowKVT,
    BIFunc_GetAnimatedTextureCRC, BIFunc_InitializeAnimatedTexture, BIFunc_SetAnimatedTextureState,
    BIFunc_SetAnimatedTextureFrame, BIFunc_SetAnimatedTextureFrameRate, BIFunc_ResetAnimatedTexture,
    BIFunc_AdvanceAnimatedTexture, BIFunc_AddReplayItem, BIFunc_HasReplayItem, BIFunc_AddFilmCanister,
    BIFunc_HasAnyFilmCanister, BIFunc_HasFilmCanister, BIFunc_GiveCheatNumber, BIFunc_AddTriggeredHint,
    BIFunc_RemoveTriggeredHint, BIFunc_UpdateFragCount, BIFunc_ValidationBuild, BIFunc_BotDeath,
    BIFunc_BotDoneReloading, BIFunc_RegisterMovie, BIFunc_InCoop, BIFunc_GetMMGPlayerID,
    BIFunc_GetDistanceBetweenPlayers, BIFunc_ForcePlayerWarp, BIFunc_Soldier_CreateExplosion,
    BIFunc_MPGetPlayerBody, BIFunc_StaticObjectPlayAnimation, BIFunc_HierObjectPlayAnimation,
    BIFunc_StartMotionPlayback, BIFunc_StopMotionPlayback, BIFunc_ResumeMotionPlayback, BIFunc_ModifyMotionData,
    BIFunc_TranslateRel, BIFunc_RotateRel, BIFunc_GetTranslateRel, BIFunc_GetRotateRel, BIFunc_GetWayPointInfo,
    BIFunc_GetWayPointOrienatationAngle, BIFunc_FloatToInt, BIFunc_InitToInvalid, BIFunc_GetEventSystemMemBlock,
    BIFunc_GetCurrentWeaponClass, BIFunc_GetCurrentNPCWeaponClass, BIFunc_GetWeaponInfo, BIFunc_SetGrenadeSlot,
    BIFunc_CatchGrenade, BIFunc_GetGrenadeTimer, BIFunc_SetGrenadeTimer, BIFunc_PlayerWeaponInfo,
    BIFunc_AddPlayerAmmo, BIFunc_PlayerSuperAimMode, BIFunc_IsPlayerInvincible, BIFunc_PlayerEjectShell,
    BIFunc_DisablePlayerShoot, BIFunc_SetWeaponDraw, BIFunc_SetPropDraw, BIFunc_SetDrawEnabled,
    BIFunc_IsDrawEnabled, BIFunc_FireProjectile, BIFunc_AllowFakeBullets, BIFunc_FireAllGuns,
    BIFunc_FireAllTurret01s, BIFunc_CreateDumpObject, BIFunc_CreateMPDumpObject, BIFunc_UseBinoculars,
    BIFunc_PlayerActivateLookatTrigger, BIFunc_PlayerDeactivateLookatTrigger, BIFunc_PlayerStartLookAt,
    BIFunc_PlayerStopLookAt,
    BIFunc_IsInAnyOtherCompartment, BIFunc_Soldier_SetCurrentWeapon,
    BIFunc_Soldier_GetWeaponType, BIFunc_Soldier_GetLocomotionInfo, BIFunc_Soldier_EnableSkeletalPartition,
    BIFunc_Soldier_DisableSkeletalPartition, BIFunc_Soldier_CreateImpact, BIFunc_MPGetPlayerVelocity,
    // Attachment, level flow and save points, hierarchy damage, aiming.
    BIFunc_AttachToProp, BIFunc_AttachAndAlignToProp, BIFunc_AttachPlayerToProp, BIFunc_DetachFromProp,
    BIFunc_DetachAllFromProp, BIFunc_DetachPlayerFromProp, BIFunc_AttachToWaypoint, BIFunc_DetachFromWaypoint,
    BIFunc_AttachToSoldier, BIFunc_AttachToSoldierEmptyHand, BIFunc_AttachToAnimObject, BIFunc_AttachToHierObject,
    BIFunc_DetachFromSoldier, BIFunc_Soldier_DetachFromSoldier, BIFunc_SendEventToAllAttached, BIFunc_GetPropById,
    BIFunc_EndLevel, BIFunc_AddHint, BIFunc_RegisterSavePoint, BIFunc_PerformSavePointResponse,
    BIFunc_SerializingOut, BIFunc_SerializingIn, BIFunc_SerializeValue, BIFunc_Serializable, BIFunc_SerializeData,
    BIFunc_SaveGagState, BIFunc_UpdatePlayerStats, BIFunc_ModifyTotalKillableEnemyCount, BIFunc_ChangePlayersTeam,
    BIFunc_ChangeNPCTeam, BIFunc_AISetTeam, BIFunc_UnhingeCameraPitch, BIFunc_TogglePlayerVsTriggerChecks,
    BIFunc_GetBSObject, BIFunc_SetSingleAnimEndsEventDelivery, BIFunc_HierObjectSetLookObject,
    BIFunc_HierObjectMapWeapon, BIFunc_HierObjectFire, BIFunc_HierObjectGetAimAngle,
    BIFunc_HierObjectRegisterBulletDamage, BIFunc_DoDamageIfLocationMatches, BIFunc_AIFindTank,
    BIFunc_CanMeleeTarget, BIFunc_GetConstrainedRotateAngle, BIFunc_ActivateAiming, BIFunc_SuspendAiming,
    BIFunc_ResumeAiming, BIFunc_ActivatePropAiming, BIFunc_SuspendPropAiming, BIFunc_ResumePropAiming,
    BIFunc_Soldier_ActivateAiming, BIFunc_Soldier_SuspendAiming, BIFunc_Soldier_ResumeAiming,
    BIFunc_Soldier_ActivatePropAiming, BIFunc_Soldier_SuspendPropAiming, BIFunc_Soldier_ResumePropAiming,
    BIFunc_SetHeadTrackPlayer, BIFunc_EjectHelmet,
    // Object creation, destruction and the number rows.
    BIFunc_CreateChild, BIFunc_DestroyChild, BIFunc_CanICreateChild, BIFunc_DestroyObject, BIFunc_DestroyScript,
    BIFunc_DestroyDumpObject, BIFunc_CreateChildRootHierObject, BIFunc_CreateChildSubHierObject,
    BIFunc_CreateChildSubHierAnimObject, BIFunc_SwapHierObject, BIFunc_DestroySubHierObject, BIFunc_Attach,
    BIFunc_AttachChild, BIFunc_AttachParent, BIFunc_BSObject_AsSceneNode, BIFunc_GetMyInstanceData,
    BIFunc_GetInstanceDataFor, BIFunc_GetCookie, BIFunc_SetCookie, BIFunc_EnableNonVisDestruct,
    BIFunc_PlayFacialAnimation, BIFunc_GetRandomInteger, BIFunc_GetRandomFloat, BIFunc_GetCurrentFrameNumber,
    // Object queries, collision switches, view, voices, debugging and faces.
    BIFunc_GetObjInfo, BIFunc_Soldier_GetObjInfo, BIFunc_SetObjInfo, BIFunc_Soldier_SetObjInfo, BIFunc_GetTargetFor,
    BIFunc_GetTargetRangeFor, BIFunc_GetTargetRelativeBearingFor, BIFunc_GetRelativeBearingBetween,
    BIFunc_GetSpeedRelativeToPlayer, BIFunc_GetDistanceToObjectFromTrigger, BIFunc_SetGravity, BIFunc_SetGroundCheck,
    BIFunc_InduceGroundCheck, BIFunc_SetHDCollision, BIFunc_SetCollisionToPlayer, BIFunc_DisableCollision,
    BIFunc_SetCollision, BIFunc_SetPlayerCollision, BIFunc_SetCanBePushed, BIFunc_PathMechAllowCollisionDamage,
    BIFunc_SetInShadow, BIFunc_SetGameFOV, BIFunc_ChangeClipPlane, BIFunc_ChangeLetterboxWidth,
    BIFunc_DisplayLetterbox, BIFunc_LetterboxTransition, BIFunc_SetWeaponEnable, BIFunc_GetVoiceHandle,
    BIFunc_StopCurrentVoice, BIFunc_LoadOneShotSoundBank, BIFunc_SetSoundZone, BIFunc_BreakPoint,
    BIFunc_DebugTTYPrint, BIFunc_AILog, BIFunc_ScriptError, BIFunc_DebugInitFromTrigger, BIFunc_SetMood,
    BIFunc_SetExpression, BIFunc_SetBlinkState, BIFunc_SetJawMotion,
    // Explosions, projectiles, force, movers and the mood.
    BIFunc_CreateExplosion, BIFunc_CreateExplosionAtAttachPoint, BIFunc_CreateImpact, BIFunc_FireProjectileAtPath,
    BIFunc_SetDetonationTime, BIFunc_SetDetonationTimeForPlayerTurret, BIFunc_SetMuzzleFireForPlayer,
    BIFunc_PlayerForceToWeapon, BIFunc_GiveEnemyGrenadeWeapon, BIFunc_Soldier_GiveEnemyGrenadeWeapon,
    BIFunc_ApplyForceToObject, BIFunc_EjectPlayerFromObject, BIFunc_ScaleRel, BIFunc_MoveFromObjToObj,
    BIFunc_MechFollowPath, BIFunc_MechSetPathFlag, BIFunc_MechSetFlag, BIFunc_MovingMechForceUpdateTrigger,
    BIFunc_AmbientTrack_Select, BIFunc_AmbientTrack_Volume, BIFunc_AmbientTrack_Azimuth, BIFunc_GetFogStart,
    BIFunc_GetFogEnd, BIFunc_GetFogRed, BIFunc_GetFogGreen, BIFunc_GetFogBlue, BIFunc_SetFogParams,
    BIFunc_SetDefaultFogParams, BIFunc_SetMotionBlur, BIFunc_SetMotionBlurDuration, BIFunc_SetFarClipPlane,
    BIFunc_ReverseParticleVsTranslucentSorting, BIFunc_FadeOut, BIFunc_FadeIn, BIFunc_PlayVibrationEvent,
    BIFunc_BlockNewVibrations,
    // Alarms.
    BIFunc_RegisterAlarm, BIFunc_UnregisterAlarm, BIFunc_SetAlarmOccupy, BIFunc_GetClosestAlarm,
    BIFunc_AlarmIsAvailable, BIFunc_IsAlarmActivated, BIFunc_SetAlarmActivated,
    // The AI: control, behaviours, buddies and teleports.
    BIFunc_AISetHighLevelState, BIFunc_AIChooseBehavior, BIFunc_AIChooseNewBehavior, BIFunc_AIStartBehavior,
    BIFunc_AIStopBehavior, BIFunc_AIGetBehaviorCapability, BIFunc_AIClearBehavior, BIFunc_AIEnableBehavior,
    BIFunc_AIDisableBehavior, BIFunc_AIIsBehaviorEnabled, BIFunc_Soldier_AIEnableBehavior,
    BIFunc_Soldier_AIDisableBehavior, BIFunc_AIGetPreviousBehaviorType, BIFunc_AIGetNextBehaviorType,
    BIFunc_AIGetNextBehaviorScript, BIFunc_AIGetPreviousBehaviorScript, BIFunc_AISetPreviousBehaviorScript,
    BIFunc_AIFinishedBehavior, BIFunc_FinishedInvestigation, BIFunc_AIAddCorpseThreat, BIFunc_SetAccuracy,
    BIFunc_SoldierSetScriptHighLevelState, BIFunc_StartScriptedBehavior, BIFunc_StopScriptedBehavior,
    BIFunc_SetScriptedBehaviorCapability, BIFunc_GetScriptedBehaviorType, BIFunc_SetScriptedBehaviorType,
    BIFunc_GrenadeResponseFinished, BIFunc_SwordDrawn, BIFunc_HasPistol, BIFunc_EnterBuddyTeleportArea,
    BIFunc_ExitBuddyTeleportArea, BIFunc_IsBuddyInArea, BIFunc_GetDistanceToPlayer,
    BIFunc_SignalBuddyLeadCheckpointReached, BIFunc_SignalBuddyLeadCheckpointReachedByPlayer,
    BIFunc_GetBuddyLeadCheckpointFromID, BIFunc_EmergencyTeleportToPlayer, BIFunc_TeleportToPlayerByNavPoint,
    // The human player and animation.
#define BS_FUZZ_ROW(name) BIFunc_##name,
    BS_PLAYER_ROWS(BS_FUZZ_ROW) BS_PLAYER_POP_ONLY(BS_FUZZ_ROW) BS_ANIMATION_ROWS(BS_FUZZ_ROW)
    // The AI: targets, paths, move points, schedules, cover points, mounted guns, buddies and gags.
    BS_AITARGETING_ROWS(BS_FUZZ_ROW) BS_AIPATH_ROWS(BS_FUZZ_ROW) BS_MOVEPOINT_ROWS(BS_FUZZ_ROW)
    BS_SCHEDULE_ROWS(BS_FUZZ_ROW) BS_AICOVER_ROWS(BS_FUZZ_ROW) BS_MOUNTEDGUN_ROWS(BS_FUZZ_ROW)
#undef BS_FUZZ_ROW
    // The compartment and warp bodies of the co-op program.
#define BS_FUZZ_COOP_ROW(name) BIFuncCoop_##name,
    BS_COOP_COMPARTMENT_ROWS(BS_FUZZ_COOP_ROW)
    // Its changed and co-op-only bodies: from here on rows run as `shooter_coop` with the co-op switch
    // set and player 1 in the scene beside player 0 (player 0 set the trigger off).
    BS_COOP_CHANGED_ROWS(BS_FUZZ_COOP_ROW) BS_COOP_ONLY_ROWS(BS_FUZZ_COOP_ROW)
#undef BS_FUZZ_COOP_ROW
};
// Also the modulus of the row number, so each two-byte value selects a valid entry: with 500 rows,
// for example, 513 would select row 13. A change of the table's length therefore moves the larger
// row numbers of stored inputs too.
constexpr int kNumRows = sizeof kRows / sizeof kRows[0];
// Turns each name of a list macro into "+1", so that the preprocessor counts the names. Lists of
// three and two names would make the bracket below 0 +1 +1 +1 +1 +1, that is 5, and the first
// two-player row kNumRows - 5.
#define BS_FUZZ_COUNT_ROW(name) +1
// This counts back from the end of the table, so it holds only while these two lists are the
// table's last entries and appear there once. A row appended after them would shift the boundary
// and run the wrong rows with two players.
constexpr int kFirstTwoPlayerRow =
    kNumRows - (0 BS_COOP_CHANGED_ROWS(BS_FUZZ_COUNT_ROW) BS_COOP_ONLY_ROWS(BS_FUZZ_COUNT_ROW));
#undef BS_FUZZ_COUNT_ROW

// Twelve characters and the terminator, so the registered region is 13 bytes long. It has static
// storage, so the address handed out as handle 6 stays the same for every input.
char g_name[] = "fx\\spark.psd";

// The world the rows act on, built once and kept for all inputs. The fuzz target calls refresh()
// before an input's calls, two_players() and node() around each call as needed, and restore()
// after the last one. The scene, the script objects and the weapons hold plain pointers to members
// of this struct, so it must not be moved or copied, and a member must outlive whatever points to
// it.
struct Scene {
    // 0x51 ends by itself, 0x52 runs until stopped.
    particle_test::DefsScope particles{std::vector<tools::particles::ProcDef>{
        particle_test::DefsScope::Def(0x51, 0.5f), particle_test::DefsScope::Def(0x52, 0.0f)}};
    tools::script::ScriptHost host{64};
    // The script object that is current in each call, and handle 1. A row can end it, so restore()
    // may replace it, and refresh() then hands out the new address.
    BSObject* self = nullptr;
    CStaticObject prop;
    light_records::LightRecords records;
    // A soldier with a rifle in slot 0, its script object, and a player with a body.
    CSoldierObject soldier;
    // The braces zero the fields that the constructor doesn't set. The rifle keeps a pointer to
    // this record, so the two must live equally long.
    WeaponProperties_struct rifleRecord{};
    CWeapon rifle;
    // Ties the soldier to its script object. It is kept as a member because restore() starts a new
    // script object on the same handle when the old one is gone.
    BSGO_Dummy soldierHandle;
    BSObject* soldierScript = nullptr;
    CPlayerObject player;
    CPlayerObject partner; // player 1, two units along x from player 0
    CAnimatedPlayer body;
    // The player's first-person model of the same CWeapon that the soldier carries in slot 0. What
    // a row changes in the rifle through one of them is seen through the other.
    CPlayerWeaponObject weaponModel;
    // Separate from soldierHandle although both name the soldier, so that destroying the script
    // object started on this one leaves the live soldier's handle alone.
    BSGO_Dummy deadHandle;
    u32 deadWord = 0; // a script object destroyed at once (a later object may reuse its word)
    // Indexed by the low four bits of an argument word, so it needs exactly 16 entries for the
    // mask 15. refresh() fills all of them before an input's calls. A handle that changes meaning
    // also changes what the seeds and stored inputs do.
    u32 handles[16] = {};
    // The prop's mesh with one attach node, its script object, and a spline path.
    std::vector<u8> propMesh;
    // Initialised over the bytes in propMesh. That vector is filled once and not resized
    // afterwards, so the pointer given to Init stays valid as long as the scene does.
    CStaticMesh mesh;
    BSGO_Dummy propHandle;
    BSObject* propScript = nullptr;
    // An L of two legs of 5 units each, registered under id 1. The first MechFollowPath call of
    // the "movers" seed passes 1 as its first argument.
    test_support::SplinePolyline path{1, {CVector3(0, 0, 0), CVector3(0, 5, 0), CVector3(5, 5, 0)}};

    // The order matters in several places: lights need their class set up before a record is
    // registered, the recorder class must be loaded before a script object of it can start, and
    // each handle gets its scene node before a script object is started on it.
    Scene() {
        CLight::InitClass(&g_scene);
        // Loads the script class that all script objects of this scene are started from, here and
        // in refresh() and restore(). It has to come before the first host.start.
        host.load_recorder("FuzzRows", {tools::script::RecorderMachine{0, 0, {{}}}});
        // Names slot 0 of the level's own trigger table rather than a local object. The calling
        // script's trigger, handle 2 and what a row finds by walking the table are therefore one
        // and the same object.
        static TriggerObject& trigger = g_pTriggerObjects[0];
        light_records::AnimatedLightDesc light;
        // The id and the type are both 3, the number that refresh() gives to CLight::Create and
        // that the "effects" seed gives to ActivateAnimatedLightByID. Change them together.
        light.id = 3;
        light.typeId = 3;
        light.colours = {{10, 20, 30, 255}};
        KVT_animatedLight_Struct* record = records.AnimatedLight(light);
        CLight::Register(record, 1);
        // The slot is filled before the count below goes to 1, so the table never counts a trigger
        // that has not been set. The trigger and the light registration share one record.
        trigger = TriggerObject{0, nullptr, record};
        g_pNumTriggers = 1;
        m_trigger = &trigger;
        // Started with a trigger but without a game object. The node a call runs with comes from
        // its shape byte instead, so the same script object serves with a prop, a player, a
        // soldier or nothing.
        self = host.start("FuzzRows", &trigger);
        // Makes the string a region that scripts may point into, terminator included. It is not
        // unregistered, because the scene and the string both last for the whole run.
        BSRegisterScriptRegion(g_name, sizeof g_name, false, "fuzz name");
        // The kind is set in the record and again in the weapon below, so that a row gets the same
        // answer whichever of the two it reads.
        rifleRecord.weaponKind = 2;
        rifle.m_pProperties = &rifleRecord;
        rifle.m_weaponKind = 2;
        // Only slot 0 receives a weapon here. The seeds ask for slot 0 to reach the rifle and for
        // numbers such as 7 or 0x80000000 to reach the handling of a slot without one.
        soldier.m_weapons[0] = &rifle;
        soldierHandle.SetSceneNode(&soldier);
        soldierScript = host.start("FuzzRows", nullptr, &soldierHandle);
        // The soldier's AI object, on the AI list, with its behaviours.
        soldier.InitAI();
        body.SetFlocoParams(1.5f, 2);
        player.m_pAnimatedPlayer = &body;
        // Player 0, so that the view, letterbox and player rows act. It holds the rifle's first-person
        // model; the soldier and the model are scene nodes.
        g_scene.AddPlayer(&player);
        // The indices are set before AddPlayer, so that the partner joins the scene as player 1
        // and not under the same index as the first player.
        partner.m_playerIndex = 1;
        partner.m_viewportIndex = 1;
        partner.SetPosition(CVector3(2.0f, 0.0f, 0.0f));
        g_scene.AddPlayer(&partner);
        tools::objects::MeshNodeDef node;
        // The "explosions and force" seed passes this id together with handle 15, the prop's
        // script object, to reach an attach node that exists. Keep both places equal.
        node.id = 0x4D5A;
        propMesh = tools::objects::write_static_mesh({node});
        mesh.Init(propMesh.data(), true);
        prop.m_pMesh = &mesh;
        propHandle.SetSceneNode(&prop);
        propScript = host.start("FuzzRows", nullptr, &propHandle);
        weaponModel.m_pWeapon = &rifle;
        weaponModel.m_bVisible = true;
        weaponModel.SetAnimFolder("rifle");
        // From here handle 11, the player, leads to handle 10, the weapon model, and on to the
        // rifle. Rows that go through the player and rows that are given the model directly meet
        // the same weapon.
        player.m_pCurrentWeapon = &weaponModel;
        // The soldier and the weapon model are members of this struct that the scene only refers
        // to, not objects allocated for it. That is one reason why restore() must throw away a
        // destruction that a row has asked for.
        g_scene.Add(soldier);
        g_scene.Add(weaponModel);
        CFader::Init();
        deadHandle.SetSceneNode(&soldier);
        BSObject* dead = host.start("FuzzRows", nullptr, &deadHandle);
        // The word is taken while the object still exists, then the object is destroyed, which
        // leaves handle 12 naming something that is gone. It stays the same for all inputs, unlike
        // handle 13, which refresh() makes anew.
        deadWord = static_cast<u32>(reinterpret_cast<uintptr_t>(dead));
        host.destroy(dead);
    }

    // Handles made afresh for each input, so that "ended" ones are ended.
    void refresh() {
        // Keeps the low 32 bits of an address, since a script word has no more. It names the
        // object again only if the object lies below 4 GiB. A null pointer becomes 0.
        auto word = [](const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); };
        // Clears the particle systems that the previous input left, before the two for this input
        // are created. Without it they would pile up over the run, and an input would depend on
        // those before it.
        particle_test::DefsScope::DestroyAll();
        // Type 0x51 ends by itself after a while, but no time passes between the calls, so it is
        // deactivated by hand to be an ended system from the first call on. The result may be
        // null, hence the test.
        IParticleSystem* ended = CPSManager::Create(0x51, true);
        if (ended) ended->DeActivate();
        CLight* gone = CLight::Create(3u);
        // Taken before the light is marked and the queue run, because afterwards the pointer no
        // longer names an object. Handle 5 is meant to be such a stale word.
        const u32 goneWord = word(gone);
        if (gone) gone->MarkForDestruction(0);
        // Carries out the destruction of the light just marked. It finds no requests from the
        // previous input's rows, because restore() has emptied the queue; otherwise it could
        // destroy members of this struct.
        CDestructorQueue::Execute();
        handles[0] = word(g_pGenericSoundMemory);
        handles[1] = word(self);
        handles[2] = word(&g_pTriggerObjects[0]);
        // Particle systems are named by a handle from the manager and not by their address, so
        // entries 3 and 4 go through HandleOf instead of word().
        handles[3] = CPSManager::HandleOf(CPSManager::Create(0x52, true));
        handles[4] = CPSManager::HandleOf(ended);
        handles[5] = goneWord;
        handles[6] = word(g_name);
        // Starts two elements before the end of the sound memory. The start is inside, but a
        // record longer than two elements runs past the end, so a row has to check the whole
        // extent and not only the first address.
        handles[7] = word(g_pGenericSoundMemory + BS_GENERIC_SOUND_WORDS - 2);
        handles[8] = word(soldierScript);
        // Handles 9, 10 and 11 are addresses of the nodes themselves, while 8 and 15 are script
        // objects that have a node. Rows that expect one sort can thus be given the other.
        handles[9] = word(&soldier);
        handles[10] = word(&weaponModel);
        handles[11] = word(&player);
        handles[12] = deadWord;
        BSObject* dead = host.start("FuzzRows");
        // Started and destroyed within each refresh(), with neither a trigger nor a game object. A
        // row given this word has to notice that the script object is no longer live.
        host.destroy(dead);
        handles[13] = word(dead);
        handles[14] = word(CLight::Create(3u));
        handles[15] = word(propScript);
    }
    // Rows may destroy the calling script or end a script by its id (a game object's delayed
    // destruction): the scene gets them back, and nothing they marked is destroyed, so that every
    // input meets the same scene.
    void restore() {
        // Only the liveness test touches a script object that may be gone. The replacement gets
        // the original trigger, and handle 1 follows at the next refresh(). Until then, the
        // remaining calls of an input go on with the old pointer.
        if (!BSObjectIsLive(self)) self = host.start("FuzzRows", m_trigger);
        if (!BSObjectIsLive(soldierScript)) {
            // Two cases are told apart. If the slot is still in use and only its id was set to -1,
            // the object is whole and just needs a new id. Otherwise the slot has been given up,
            // and a new script object is started on the soldier's handle.
            if (soldierScript && (soldierScript->m_uState & BS_OBJECT_IN_USE) && soldierScript->m_iUniqueID == -1)
                soldierScript->m_iUniqueID = g_iBSObjectNextUniqueID++ & 0x7FFFFFFF;
            else
                soldierScript = host.start("FuzzRows", nullptr, &soldierHandle);
        }
        // Reset drops the requests where Execute would carry them out. Rows can mark the soldier,
        // the prop or the weapon model, which are members of this struct and are needed by the
        // next input. This must happen before the next refresh(), which runs the queue.
        CDestructorQueue::Reset();
        ClearGermanCreationQueue();
    }
    // A two-player co-op game of `shooter_coop` around one call, and back.
    void two_players(bool on) {
        // Carries the override from the switch-on to the switch-off. The calls must come in pairs
        // and must not nest: a second switch-on would save the 1 set by the first, and the earlier
        // value would be lost.
        static int savedProgram = -1;
        if (on) {
            savedProgram = g_coopProgramOverride;
            g_coopProgramOverride = 1;
            g_bCoopMultiplayer = 1;
            g_NumPlayers = 2;
            // Rows that ask which player set the trigger off get player 0. The partner is in the
            // scene all the time; only the player count and the co-op switch make it take part.
            g_pTriggeringPlayer = &player;
        } else {
            // Only the program override goes back to a saved value. The others are set to fixed
            // one-player values, whatever they were before the call.
            g_coopProgramOverride = savedProgram;
            g_bCoopMultiplayer = 0;
            g_NumPlayers = 1;
            g_pTriggeringPlayer = nullptr;
            // Not set when switching on, but a row called in between may have set it. It is
            // cleared so that later one-player calls don't start with a camera tied to a player.
            g_pCameraAttachedPlayer = nullptr;
        }
    }
    TriggerObject* m_trigger = nullptr;
    // The caller's node by bits 4-6 of a call's shape.
    void* node(uint8_t shape) {
        // The lowest set bit wins, so the bits are a priority and not a combination: shape 0x70
        // gives the prop, and 0x60 the player. Bit 7 is ignored, and with none of the three bits
        // set the call has no node.
        if (shape & 16) return &prop;
        if (shape & 32) return &player;
        if (shape & 64) return &soldier;
        return nullptr;
    }
};

} // namespace fuzz_builtin_rows

SHOOTER_FUZZ_TARGET(builtin_rows, data, size) {
    // Built on the first input and never deleted, so no destructor runs at exit while globals
    // still point into it. State that restore() and the resets at the end don't put back is
    // carried over to the next input.
    static Scene* scene = new Scene;
    scene->refresh();
    size_t at = 0;
    // A call needs its three header bytes. One or two bytes left at the end are ignored, while a
    // header whose arguments are cut short still makes a call.
    while (at + 3 <= size) {
        // Low byte first: the bytes 0x01 0x02 give 0x0201, which is 513, before the modulo brings
        // it into the table.
        const int row = (data[at] | data[at + 1] << 8) % kNumRows;
        const BSBuiltInFunction f = kRows[row];
        const uint8_t shape = data[at + 2];
        at += 3;
        // Three bits, so a call takes 0 to 7 argument words and a row cannot be given more through
        // this format.
        const int args = shape & 7;
        std::vector<s32> words;
        for (int i = 0; i < args; i++) {
            u32 w = 0;
            // Missing bytes count as zero. If a single byte 0x05 is left for a word, the word is
            // 5, and later arguments of that call are 0.
            for (int k = 0; k < 4; k++) w |= static_cast<u32>(at < size ? data[at++] : 0) << (8 * k);
            // Only the top byte and the low four bits count, so 0xFE000008 and 0xFE123458 both
            // become handle 8. A raw word that begins with 0xFE can't be passed on as it is.
            if ((w >> 24) == 0xFE) w = scene->handles[w & 15];
            words.push_back(static_cast<s32>(w));
        }
        // The number of stack words the call takes off, net of a result. Three arguments and a
        // result give 2, so one word must remain. No arguments and a result give -1: the call
        // leaves one word more than it found.
        const s16 pop = static_cast<s16>((shape & 8) ? args - 1 : args);
        // A new harness for each call, so the depth tested below belongs to this call alone. The
        // game state is not renewed between calls: a later call of the same input meets what the
        // earlier ones left.
        shooter_test::BuiltinHarness h;
        const bool twoPlayers = row >= kFirstTwoPlayerRow;
        // The two-player state surrounds only the call itself and is undone before the depth is
        // tested, so one-player and two-player rows can be mixed freely within an input.
        if (twoPlayers) scene->two_players(true);
        const bool called = h.call(f, words, pop, static_cast<s16>(args), scene->self, scene->node(shape));
        if (twoPlayers) scene->two_players(false);
        // Tested only if the harness reports that the call was made. What remains must be args -
        // pop, which is 1 with a result and 0 without: 3 - 2 is 1, 0 - (-1) is 1, and 3 - 3 is 0.
        if (called && h.depth() != args - pop) std::abort();
    }
    // Runs once, after the last call and not between calls, so a script object that one row ends
    // stays ended for the rest of the input. It must come before the next refresh(), which copies
    // the script pointers into the handles.
    scene->restore();
    // Keep the recorders and the alarm list from growing without end.
    CLight::ResetClass();
    // This and the resets below empty lists that live outside the scene and that rows add to.
    // Entries left there could refer to script objects that restore() has replaced. A new row that
    // fills another level-wide list needs its reset here too.
    ResetAlarms();
    CAITargeting::ResetLocationTargets();
    UnregisterAllNavPoints();
    CAIAreaPathFinding::ResetAStarVolumes();
    CCoverpointBehavior::ResetCoverpoints();
    CMountedMachineGunBehavior::DeregisterAllGuns();
    CMountedMachineGunBehavior::DeregisterAllFeeders();
    CScriptedGag::UnregisterAllGagActions();
}

// Each seed is a run of calls in the target's own format, grouped by subject. The calls of a seed
// share one state and run in the order written, so a row that makes or registers something is put
// before the one that uses it. Ordinary values stand beside extreme ones: the largest and smallest
// int, -1, and the float bits of infinity (0x7F800000, 0xFF800000) and of a NaN (0x7FC00000).
SHOOTER_FUZZ_SEEDS(builtin_rows, seeds) {
    // Writes one call as the target reads it: shape 3 | 8 with three words takes 3 + 12, that is
    // 15 bytes. The target goes by the low three bits of the shape alone and takes that many
    // words, so if fewer were written, it would read the next call's header as an argument.
    auto call = [](std::vector<uint8_t>& out, int row, uint8_t shape, std::vector<u32> words) {
        out.push_back(static_cast<uint8_t>(row));
        out.push_back(static_cast<uint8_t>(row >> 8));
        out.push_back(shape);
        for (u32 w : words)
            for (int k = 0; k < 4; k++) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
    };
    // Finds a row by its function, so the seeds stay right when the table is reordered. If a
    // function is listed twice, the first place is returned.
    auto index = [](BSBuiltInFunction f) {
        for (int i = 0; i < kNumRows; i++)
            if (kRows[i] == f) return i;
        // A function that is not in the table gives row 0, the first entry, with no sign of it.
        // Add a row to the table before writing a seed for it.
        return 0;
    };
    std::vector<uint8_t> ai;
    // The 64 in the shape makes the soldier the node. It is the only node with an AI object, which
    // these rows work on; with the prop or no node they would end early and test little.
    call(ai, index(BIFunc_AIGetSoldierMatchListStruct), 0 | 8 | 64, {});
    call(ai, index(BIFunc_AIChooseTargetByID), 1 | 8 | 64, {0xFE000001u});
    call(ai, index(BIFunc_AISetMovePoint), 3 | 8 | 64, {11, 0xFE000000u, 0x3F800000u});
    // Seven words, the most the shape can ask for, with a result as well, so pop is 6. The stop
    // that follows finds a search to end, because both calls belong to one input.
    call(ai, index(BIFunc_RegisterTargetSearch), 7 | 8 | 64, {2, 0x41F00000u, 0x42B40000u, 0, 9, 300, 0});
    call(ai, index(BIFunc_StopTargetSearch), 1 | 64, {0xFE000001u});
    call(ai, index(BIFunc_AttachMMGProp), 4, {0xFE000008u, 0xFE00000Fu, 1, 0});
    call(ai, index(BIFunc_MakeNoiseFromInputTrigger), 3 | 64, {0xFE000002u, 1, 0x40000000u});
    seeds.add("ai", ai);
    std::vector<uint8_t> sound;
    // Handle 0 is the start of the sound memory, and the next call passes handle 7, close to its
    // end. The same row thus meets a record that fits and one that runs past the end.
    call(sound, index(BIFunc_AEMSEvent), 6 | 8, {0, 0xFE000000u, 0, 1, 0, 0x3F000000u});
    call(sound, index(BIFunc_AEMSEvent), 6 | 8, {3, 0xFE000007u, 5, 1, 0, 0x40000000u});
    call(sound, index(BIFunc_PlaySoundFromInputTrigger2), 3 | 8, {0xFE000002u, 0x1234, 5});
    call(sound, index(BIFunc_GetSoundInfo), 2 | 8 | 16, {3, 0});
    seeds.add("sound", sound);
    std::vector<uint8_t> effects;
    // Goes to the ended particle system, while the next call destroys the live one. Handle 3 keeps
    // its value after that, so a later call in this seed that used it would meet a system already
    // destroyed.
    call(effects, index(BIFunc_SetParticleSystemVelocity), 4, {0xFE000004u, 0, 0, 0});
    call(effects, index(BIFunc_DestroyParticleSystem), 1, {0xFE000003u});
    call(effects, index(BIFunc_DestroyLight), 1, {0xFE000005u});
    call(effects, index(BIFunc_CreateParticleSystemByNameAtAttachPoint), 3 | 8, {0xFE000006u, 7, 0xFE000001u});
    call(effects, index(BIFunc_ActivateAnimatedLightByID), 1, {3});
    call(effects, index(BIFunc_GlareCreateByType), 4 | 8 | 16, {0x61, 0, 0, 0x40000000u});
    seeds.add("effects", effects);
    std::vector<uint8_t> prompts;
    call(prompts, index(BIFunc_DisplayPromptInteger), 2, {1944, 1});
    call(prompts, index(BIFunc_DisplayPromptText), 2 | 16, {0xFE000006u, 1});
    call(prompts, index(BIFunc_AddObjective), 5, {11, 1, 0, 1, 0});
    call(prompts, index(BIFunc_GetObjective), 1 | 8, {0xFFFFFFFFu});
    seeds.add("prompts", prompts);
    std::vector<uint8_t> progress;
    call(progress, index(BIFunc_AddReplayItem), 1, {0xFFFFFFC0u});
    call(progress, index(BIFunc_HasFilmCanister), 2 | 8, {0x80000000u, 2});
    // Adds a hint that the next call removes again. The pair has to stay in this order for the
    // removal to find an entry.
    call(progress, index(BIFunc_AddTriggeredHint), 1, {273});
    call(progress, index(BIFunc_RemoveTriggeredHint), 1, {273});
    call(progress, index(BIFunc_GetAnimatedTextureCRC), 1 | 8, {0xFE000006u});
    call(progress, index(BIFunc_UpdateFragCount), 2, {0xFE000001u, 40});
    call(progress, index(BIFunc_GetFlexProperty), 1 | 8, {0x12345678u});
    call(progress, index(BIFunc_CreateMPRankedAmmoWeapon), 3, {0x7FFFFFFFu, 30, 1});
    call(progress, index(BIFunc_SetMMGLocation), 1 | 16, {0xFE000001u});
    seeds.add("world and progress", progress);
    std::vector<uint8_t> props;
    // Three queries that differ mainly in the first word: 0, the largest int, and a script
    // object's address. The row has to refuse a number outside its range before using it to find
    // anything.
    call(props, index(BIFunc_GetWayPointInfo), 3 | 8, {0, 0, 9});
    call(props, index(BIFunc_GetWayPointInfo), 3 | 8, {0x7FFFFFFFu, 0, 0});
    call(props, index(BIFunc_GetWayPointInfo), 3 | 8, {0xFE000001u, 1, 7});
    call(props, index(BIFunc_TranslateRel), 7, {20, 0x3F800000u, 0, 0, 0x40400000u, 0, 0});
    call(props, index(BIFunc_RotateRel), 7, {0xFFFFFFFFu, 0, 0, 0x42B40000u, 0, 0, 0x42B40000u});
    call(props, index(BIFunc_ModifyMotionData), 3, {0xFFFFFFFFu, 0xFE000001u, 0xFE000006u});
    // The word is the float pattern of minus infinity. C++ leaves the conversion of a value
    // outside the range of int undefined, so a row that simply casts would not survive this.
    call(props, index(BIFunc_FloatToInt), 1 | 8, {0xFF800000u});
    call(props, index(BIFunc_SetDrawEnabled), 1 | 16, {0});
    seeds.add("props and waypoints", props);
    std::vector<uint8_t> firing;
    call(firing, index(BIFunc_AllowFakeBullets), 1, {1});
    // A list count or index of -1 is the point here: the first word has all its bits set, while
    // the string and the script object are real handles, so it is the number that has to be
    // caught.
    call(firing, index(BIFunc_FireAllGuns), 5, {0xFFFFFFFFu, 0xFE000006u, 0xFE000001u, 1, 99});
    call(firing, index(BIFunc_FireAllTurret01s), 7, {3, 0xFE000006u, 0xFE000001u, 0, 1, 0xFE000001u, 0x80000000u});
    call(firing, index(BIFunc_FireProjectile), 7, {0xFE000006u, 0x3F000000u, 1, 0, 0, 0xFE000001u, 0xFE000001u});
    call(firing, index(BIFunc_CreateDumpObject), 2 | 8 | 16, {0xFE000006u, 1});
    call(firing, index(BIFunc_PlayerWeaponInfo), 2 | 8, {0x12345678u, 4});
    call(firing, index(BIFunc_CatchGrenade), 2, {0xFE000001u, 0xFE000003u});
    call(firing, index(BIFunc_PlayerStartLookAt), 2, {0xFFFFFFFFu, 0x41200000u});
    seeds.add("weapons and firing", firing);
    std::vector<uint8_t> soldiers;
    call(soldiers, index(BIFunc_Soldier_GetWeaponType), 2 | 8, {0xFE000008u, 0});
    // Same row and soldier as the call before, but with 0x80000000, the smallest int. A check
    // against the upper bound alone would let it through as a negative slot.
    call(soldiers, index(BIFunc_Soldier_GetWeaponType), 2 | 8, {0xFE000008u, 0x80000000u});
    call(soldiers, index(BIFunc_Soldier_SetCurrentWeapon), 2, {0xFE000008u, 0});
    call(soldiers, index(BIFunc_Soldier_SetCurrentWeapon), 2, {0xFE000008u, 7});
    call(soldiers, index(BIFunc_Soldier_GetLocomotionInfo), 1 | 8, {0xFE000008u});
    call(soldiers, index(BIFunc_Soldier_EnableSkeletalPartition), 2, {0xFE000008u, 1});
    call(soldiers, index(BIFunc_Soldier_DisableSkeletalPartition), 2, {0xFE000008u, 0xFFFFFFFFu});
    call(soldiers, index(BIFunc_Soldier_CreateImpact), 8,
         {0xFE000008u, 0x40000000u, 0, 0x3F800000u, 0, 0, 0x42C80000u, 0});
    call(soldiers, index(BIFunc_Soldier_CreateImpact), 8,
         {0xFE000008u, 0x7F800000u, 0, 0x7FC00000u, 0, 0, 0xFF800000u, 0});
    call(soldiers, index(BIFunc_IsInAnyOtherCompartment), 1 | 8 | 64, {2});
    call(soldiers, index(BIFunc_MPGetPlayerVelocity), 1 | 8 | 32, {0});
    seeds.add("soldiers", soldiers);
    std::vector<uint8_t> player;
    // The third word is a NaN. Comparisons with a NaN are false, so a limit written as "if too
    // large, cut" lets it pass; the next calls follow with minus infinity and 0x80000000.
    call(player, index(BIFunc_PlayerSetCameraShake), 4 | 32, {0x3F000000u, 0x41200000u, 0x7FC00000u, 0x42F00000u});
    call(player, index(BIFunc_PlayerStopCameraShake), 1, {0xFF800000u});
    call(player, index(BIFunc_PlayerAddHitDirection), 1 | 32, {0x80000000u});
    call(player, index(BIFunc_PlayerAddHitDirection), 1 | 32, {2});
    call(player, index(BIFunc_PlayerGetWeaponRefireRate), 0 | 8 | 32, {});
    call(player, index(BIFunc_PlayerHasMeleeWeapon), 0 | 8 | 64, {});
    call(player, index(BIFunc_IsPlayerDisguised), 0 | 8, {});
    call(player, index(BIFunc_PlayerStartPath), 3, {5, 0xFFFFFFFFu, 0});
    call(player, index(BIFunc_PlayerStartReloading), 0 | 32, {});
    call(player, index(BIFunc_PlayerFinishedReloading), 0 | 32, {});
    call(player, index(BIFunc_PlayerScreenFlash), 6, {0x1FF, 0x80, 0xFFFFFFFFu, 7, 0x7F800000u, 0x7FC00000u});
    call(player, index(BIFunc_PlayerScreenFadeOut), 5, {0, 0, 0, 255, 0x41F00000u});
    call(player, index(BIFunc_PlayerScreenFadeIn), 5, {0, 0, 0, 255, 0});
    // Placed after the rows that need a living player, since the calls run in order and on the
    // same player object.
    call(player, index(BIFunc_PlayerDeath), 0 | 32, {});
    call(player, index(BIFunc_ToggleCoopMechanicIcon), 7, {1, 2, 3, 4, 5, 6, 7});
    seeds.add("human player", player);
    std::vector<uint8_t> animation;
    call(animation, index(BIFunc_SetAnimationStateOnPartition), 4, {0xFE000008u, 0xFE000006u, 77, 1});
    // Handle 12 is the script object destroyed while the scene was built. The call before makes
    // the same request with the live soldier, so the two differ in whether the object still
    // exists.
    call(animation, index(BIFunc_SetAnimationStateOnPartition), 4, {0xFE00000Cu, 0xFE000006u, 77, 2});
    call(animation, index(BIFunc_SetAnimationStatePartitionOnOther), 4, {0xFE000006u, 78, 0xFE000009u, 0});
    call(animation, index(BIFunc_EnablePartition), 3, {0xFE000008u, 0xFFFFFFFFu, 1});
    call(animation, index(BIFunc_EnablePartitionOnOther), 3, {2, 0, 0xFE000009u});
    call(animation, index(BIFunc_PlayTurnAnimation), 3 | 64, {0xFE000006u, 5, 0x7F800000u});
    call(animation, index(BIFunc_SetAnimAdjust), 3, {0xFE000008u, 0xFE000001u, 1});
    call(animation, index(BIFunc_SetAllowAnimationTranslation), 2 | 64, {0, 0});
    call(animation, index(BIFunc_SetAllowAnimationTranslation), 2, {0xFE00000Cu, 1});
    call(animation, index(BIFunc_PlayWeaponAnimation), 4, {0xFE000006u, 3, 0xFE00000Au, 4});
    // Handle 7 points into the sound memory near its end, where the call before passes a proper
    // string. Reading a name from there must stop at the end of script memory.
    call(animation, index(BIFunc_PlayWeaponAnimation), 4, {0xFE000007u, 3, 0xFE00000Au, 0});
    call(animation, index(BIFunc_PlayWeaponBringInSound), 1, {0xFE00000Au});
    call(animation, index(BIFunc_MPSetAiming), 2, {0xFE00000Bu, 1});
    call(animation, index(BIFunc_SetAnimationOnHierObject), 3 | 16, {0x7FFFFFFFu, 0xFE000006u, 1});
    call(animation, index(BIFunc_DoSomethingInteresting), 0 | 64, {});
    seeds.add("animation", animation);
    std::vector<uint8_t> carried;
    call(carried, index(BIFunc_AttachToProp), 4 | 16, {0, 5, 1, 0xFE000001u});
    call(carried, index(BIFunc_AttachToSoldierEmptyHand), 2 | 8 | 64, {0xFE000001u, 1});
    call(carried, index(BIFunc_AttachToSoldier), 3 | 64, {0xFE000001u, 2, 0});
    call(carried, index(BIFunc_AttachToHierObject), 4, {0xFE000008u, 0xFE000001u, 0x7FFFFFFFu, 1});
    call(carried, index(BIFunc_Soldier_DetachFromSoldier), 3, {0xFE000008u, 2, 1});
    call(carried, index(BIFunc_DetachFromSoldier), 2 | 64, {0x80000000u, 0});
    call(carried, index(BIFunc_AttachToWaypoint), 3 | 64, {0, 0xFE000001u, 2});
    call(carried, index(BIFunc_SendEventToAllAttached), 2, {0xFE000001u, 77});
    call(carried, index(BIFunc_GetPropById), 2 | 8, {5, 0xFE000002u});
    seeds.add("attachment", carried);
    std::vector<uint8_t> saved;
    // Registers save point 1, which the next call then answers for, so the response has an entry
    // to find.
    call(saved, index(BIFunc_RegisterSavePoint), 2, {1, 0});
    call(saved, index(BIFunc_PerformSavePointResponse), 2, {1, 1});
    call(saved, index(BIFunc_SerializeValue), 2 | 8, {300, 8});
    call(saved, index(BIFunc_SerializeValue), 2 | 8, {300, 0x80000000u});
    call(saved, index(BIFunc_UpdatePlayerStats), 2 | 32, {0, 0x7FFFFFFFu});
    call(saved, index(BIFunc_UpdatePlayerStats), 2, {0x80000000u, 1});
    call(saved, index(BIFunc_ModifyTotalKillableEnemyCount), 1, {0x80000000u});
    call(saved, index(BIFunc_ChangeNPCTeam), 1 | 64, {2});
    call(saved, index(BIFunc_GetBSObject), 2 | 8, {0xFE000001u, 0});
    call(saved, index(BIFunc_SerializeData), 1, {0xFE000008u});
    // Last on purpose: whatever ending the level changes, the calls above have already run.
    call(saved, index(BIFunc_EndLevel), 1, {1});
    seeds.add("level flow", saved);
    std::vector<uint8_t> damage;
    call(damage, index(BIFunc_DoDamageIfLocationMatches), 3 | 8 | 16, {0xFE000000u, 1, 0x42C80000u});
    call(damage, index(BIFunc_DoDamageIfLocationMatches), 3 | 8, {0xFE000007u, 0, 0x7FC00000u});
    call(damage, index(BIFunc_HierObjectMapWeapon), 2 | 16, {0xFFFFFFFFu, 0x80000000u});
    call(damage, index(BIFunc_HierObjectGetAimAngle), 4 | 8 | 16, {25, 1, 1, 0x7F800000u});
    call(damage, index(BIFunc_HierObjectRegisterBulletDamage), 4 | 16, {1, 0, 27, 0x80000000u});
    call(damage, index(BIFunc_GetConstrainedRotateAngle), 4 | 8, {0x7FC00000u, 0, 0xFF800000u, 0x7F800000u});
    call(damage, index(BIFunc_CanMeleeTarget), 1 | 8, {0xFE000008u});
    call(damage, index(BIFunc_AIFindTank), 0 | 8, {});
    seeds.add("hierarchy damage", damage);
    std::vector<uint8_t> aiming;
    call(aiming, index(BIFunc_ActivateAiming), 1 | 64, {0});
    call(aiming, index(BIFunc_SuspendAiming), 0 | 64, {});
    call(aiming, index(BIFunc_Soldier_SuspendPropAiming), 1, {0xFE000008u});
    call(aiming, index(BIFunc_Soldier_ActivatePropAiming), 2, {0xFE000008u, 1});
    call(aiming, index(BIFunc_SetHeadTrackPlayer), 1 | 64, {1});
    call(aiming, index(BIFunc_EjectHelmet), 1 | 64, {0x7F800000u});
    seeds.add("aiming", aiming);
    std::vector<uint8_t> creation;
    call(creation, index(BIFunc_CreateChild), 3 | 8, {0, 6, 0xFE000006u});
    call(creation, index(BIFunc_CreateChild), 3 | 8, {0, 7, 0xFE000006u});
    call(creation, index(BIFunc_CreateChild), 3 | 8, {0, 10, 0xFE000006u});
    call(creation, index(BIFunc_CreateChild), 3 | 8, {0, 3, 0xFE000006u});
    // The second word changes with the kind of handle: live and ended particle systems, then a
    // destroyed and a live light. The last call passes the live light with a different number, so
    // that the number and the object disagree.
    call(creation, index(BIFunc_DestroyChild), 2, {0xFE000003u, 7});
    call(creation, index(BIFunc_DestroyChild), 2, {0xFE000004u, 9});
    call(creation, index(BIFunc_DestroyChild), 2, {0xFE000005u, 1});
    call(creation, index(BIFunc_DestroyChild), 2, {0xFE00000Eu, 12});
    call(creation, index(BIFunc_DestroyChild), 2, {0xFE00000Eu, 10});
    // Asks for the destruction of a script object that is already gone, then of the weapon model
    // and of the soldier. What the last two mark is dropped by restore(), because both are members
    // of the scene.
    call(creation, index(BIFunc_DestroyObject), 1, {0xFE00000Du});
    call(creation, index(BIFunc_DestroyObject), 1, {0xFE00000Au});
    call(creation, index(BIFunc_DestroyObject), 1 | 64, {0});
    call(creation, index(BIFunc_GetInstanceDataFor), 1 | 8, {0xFE00000Du});
    call(creation, index(BIFunc_BSObject_AsSceneNode), 1 | 8, {0xFE00000Au});
    call(creation, index(BIFunc_DestroySubHierObject), 1 | 16, {0});
    call(creation, index(BIFunc_DestroySubHierObject), 1 | 16, {3});
    call(creation, index(BIFunc_CreateChildRootHierObject), 3 | 8, {0, 0, 0xFE000006u});
    call(creation, index(BIFunc_CreateChildSubHierObject), 5 | 16, {1, 0, 0, 0, 0xFE000006u});
    // Kept near the end because it acts on the calling script. The call after it still passes the
    // same script pointer, and a replacement comes only with restore().
    call(creation, index(BIFunc_DestroyScript), 0, {});
    call(creation, index(BIFunc_GetMyInstanceData), 0 | 8, {});
    seeds.add("creation", creation);
    std::vector<uint8_t> links;
    // Attaches the live light to itself, which must not leave a loop in the hierarchy. The next
    // call uses the destroyed light as the second object.
    call(links, index(BIFunc_Attach), 3 | 8, {0xFE00000Eu, 0xFE00000Eu, 0});
    call(links, index(BIFunc_Attach), 3 | 8, {0xFE00000Eu, 0xFE000005u, 0});
    call(links, index(BIFunc_AttachChild), 2 | 8 | 16, {0xFE00000Eu, 0x1234});
    call(links, index(BIFunc_AttachParent), 2 | 8 | 64, {0xFE00000Eu, 0});
    call(links, index(BIFunc_SetCookie), 2, {0xFE00000Au, 77});
    call(links, index(BIFunc_GetCookie), 1 | 8, {0xFE00000Du});
    call(links, index(BIFunc_EnableNonVisDestruct), 2, {0xFE00000Au, 0});
    call(links, index(BIFunc_EnableNonVisDestruct), 2, {0xFE00000Du, 1});
    call(links, index(BIFunc_PlayFacialAnimation), 1 | 64, {0xFFFFFFFFu});
    // Equal bounds, so the span is 0 and a modulo by it would divide by zero.
    call(links, index(BIFunc_GetRandomInteger), 2 | 8, {5, 5});
    // From -2147483648 to 2147483647: the difference is 4294967295, which doesn't fit a signed
    // 32-bit int. The call after this has its bounds reversed, 9 and -9.
    call(links, index(BIFunc_GetRandomInteger), 2 | 8, {0x80000000u, 0x7FFFFFFFu});
    call(links, index(BIFunc_GetRandomInteger), 2 | 8, {9, 0xFFFFFFF7u});
    call(links, index(BIFunc_GetRandomFloat), 2 | 8, {0x7FC00000u, 0x7F800000u});
    call(links, index(BIFunc_GetCurrentFrameNumber), 0 | 8, {});
    seeds.add("links and numbers", links);
    std::vector<uint8_t> queries;
    // One query for each code, all on the soldier, ending with -1, which is no ordinary code. Each
    // takes 15 bytes, so the 18 codes fill 270 bytes of the seed.
    for (u32 code : {10u, 17u, 18u, 23u, 24u, 25u, 27u, 29u, 30u, 35u, 38u, 44u, 60u, 61u, 65u, 72u, 80u, 0xFFFFFFFFu})
        call(queries, index(BIFunc_GetObjInfo), 3 | 8 | 64, {code, 0xFE000008u, 0x3FC00000u});
    call(queries, index(BIFunc_GetObjInfo), 3 | 8, {29, 0xFE000001u, 0x7FC00000u}); // a script object as node
    call(queries, index(BIFunc_Soldier_GetObjInfo), 4 | 8, {0xFE000008u, 14, 0xFE000002u, 0});
    call(queries, index(BIFunc_SetObjInfo), 3 | 8 | 64, {4, 0, 0x80000000u});
    call(queries, index(BIFunc_SetObjInfo), 3 | 8 | 64, {6, 0xFE000002u, 0});
    call(queries, index(BIFunc_SetObjInfo), 3 | 8, {2, 0, 0x7FFFFFFFu});
    call(queries, index(BIFunc_Soldier_SetObjInfo), 4 | 8, {0xFE000008u, 4, 0, 0xFFFFFFFFu});
    call(queries, index(BIFunc_GetTargetRangeFor), 1 | 8, {0xFE000008u});
    call(queries, index(BIFunc_GetRelativeBearingBetween), 2 | 8, {0xFE000008u, 0xFE000002u});
    call(queries, index(BIFunc_GetSpeedRelativeToPlayer), 1 | 8 | 16, {0});
    call(queries, index(BIFunc_GetDistanceToObjectFromTrigger), 1 | 8, {0xFE000008u});
    seeds.add("object queries", queries);
    std::vector<uint8_t> switches;
    call(switches, index(BIFunc_SetCollision), 2, {0, 1});
    call(switches, index(BIFunc_SetCollision), 2, {0xFE000008u, 0x80000000u});
    call(switches, index(BIFunc_SetHDCollision), 1 | 64, {1});
    call(switches, index(BIFunc_InduceGroundCheck), 64, {});
    call(switches, index(BIFunc_SetInShadow), 2 | 32, {1, 0x7F800000u});
    call(switches, index(BIFunc_PathMechAllowCollisionDamage), 1 | 16, {0xFFFFFFFFu});
    call(switches, index(BIFunc_SetPlayerCollision), 1, {2});
    call(switches, index(BIFunc_SetCanBePushed), 2, {0xFE000008u, 1});
    seeds.add("collision switches", switches);
    std::vector<uint8_t> view;
    // A NaN first and then 60.0, both on the same view. The second call shows whether the first
    // has left something behind that an ordinary value can't get past.
    call(view, index(BIFunc_SetGameFOV), 2, {0x7FC00000u, 1});
    call(view, index(BIFunc_SetGameFOV), 2, {0x42700000u, 1});
    call(view, index(BIFunc_ChangeClipPlane), 1, {0});
    call(view, index(BIFunc_ChangeClipPlane), 1, {0x43FA0000u});
    call(view, index(BIFunc_LetterboxTransition), 2, {0x80000000u, 0xFFFFFFFFu});
    call(view, index(BIFunc_DisplayLetterbox), 1, {1});
    call(view, index(BIFunc_DisplayLetterbox), 1, {0});
    call(view, index(BIFunc_SetWeaponEnable), 2 | 8 | 32, {0x12345678u, 1});
    call(view, index(BIFunc_StopCurrentVoice), 8 | 64, {}); // no arguments and a result: P -1
    call(view, index(BIFunc_GetVoiceHandle), 8 | 64, {});
    call(view, index(BIFunc_LoadOneShotSoundBank), 1, {0x80000000u});
    call(view, index(BIFunc_SetSoundZone), 1, {0x7FFFFFFFu});
    call(view, index(BIFunc_BreakPoint), 0, {});
    call(view, index(BIFunc_SetMood), 1 | 64, {5});
    call(view, index(BIFunc_SetMood), 1 | 64, {0x80000000u});
    call(view, index(BIFunc_SetExpression), 2 | 8 | 64, {0xFFFFFFFFu, 0xFF800000u});
    call(view, index(BIFunc_SetJawMotion), 1 | 64, {0x7FFFFFFFu});
    seeds.add("view, voices and faces", view);
    std::vector<uint8_t> blasts;
    call(blasts, index(BIFunc_CreateExplosion), 7 | 16, {0x40800000u, 0x44000000u, 0, 0, 0x7FC00000u, 0x42480000u, 1});
    // Handle 15 and id 0x4D5A go together: the prop's mesh has that attach node. The next call
    // names an id wider than 16 bits on the calling script, which was started without a game
    // object.
    call(blasts, index(BIFunc_CreateExplosionAtAttachPoint), 6,
         {0xFFFFFFFFu, 0x40800000u, 0x44000000u, 0x42480000u, 0x4D5A, 0xFE00000Fu});
    call(blasts, index(BIFunc_CreateExplosionAtAttachPoint), 6, {0x80000000u, 0, 0, 0, 0x12345, 0xFE000001u});
    call(blasts, index(BIFunc_CreateImpact), 7 | 64, {0x7F800000u, 0, 0, 0, 0, 0x42480000u, 0});
    call(blasts, index(BIFunc_FireProjectileAtPath), 6 | 16, {0xFE000006u, 0x3F000000u, 0xFE00000Fu, 1, 0x3F000000u, 0x4D5A});
    call(blasts, index(BIFunc_FireProjectileAtPath), 6, {0xFE000006u, 0, 0xFE000002u, 1, 0xFF800000u, 0});
    call(blasts, index(BIFunc_SetDetonationTime), 2, {0xFE000003u, 0x3F000000u});
    call(blasts, index(BIFunc_ApplyForceToObject), 4, {0xFE00000Fu, 4, 0xFE000001u, 0x44000000u});
    call(blasts, index(BIFunc_EjectPlayerFromObject), 5, {0xFE00000Fu, 0, 0, 0, 0x44000000u});
    call(blasts, index(BIFunc_Soldier_GiveEnemyGrenadeWeapon), 2, {0, 0xFE000008u});
    call(blasts, index(BIFunc_GiveEnemyGrenadeWeapon), 0 | 64, {});
    seeds.add("explosions and force", blasts);
    std::vector<uint8_t> movers;
    // Ordinary words come first and then 0x7FFFFFFF and a NaN. The call after it starts with -2
    // and passes the smallest int twice, so both ends of the integer range reach the mover.
    call(movers, index(BIFunc_MechFollowPath), 7 | 16, {1, 0, 1, 1030, 0x7FFFFFFFu, 0x42B40000u, 0x7FC00000u});
    call(movers, index(BIFunc_MechFollowPath), 7 | 16, {0xFFFFFFFEu, 0, 0, 0x80000000u, 0x80000000u, 0, 0});
    call(movers, index(BIFunc_MechSetFlag), 2 | 16, {32, 1});
    call(movers, index(BIFunc_MechSetFlag), 2 | 16, {0x80000000u, 1});
    call(movers, index(BIFunc_MechSetPathFlag), 2 | 16, {2, 0x7FFFFFFFu});
    call(movers, index(BIFunc_MoveFromObjToObj), 3, {0xFE00000Fu, 0xFE000001u, 5});
    call(movers, index(BIFunc_ScaleRel), 3 | 16, {0, 0x7F800000u, 5});
    call(movers, index(BIFunc_MovingMechForceUpdateTrigger), 0, {});
    seeds.add("movers", movers);
    std::vector<uint8_t> mood;
    call(mood, index(BIFunc_SetFogParams), 5, {0x41A00000u, 0x42700000u, 0x43480000u, 0x42200000u, 0x42200000u});
    // Overwrites the ordinary fog of the call before (20, 60, 200, 40, 40) with NaNs, infinities
    // and -1. The red value is then read back while these are in force, and only after that are
    // the defaults restored.
    call(mood, index(BIFunc_SetFogParams), 5, {0x7FC00000u, 0xFF800000u, 0xBF800000u, 0x7FC00000u, 0x7F800000u});
    call(mood, index(BIFunc_GetFogRed), 0 | 8, {});
    call(mood, index(BIFunc_SetDefaultFogParams), 0, {});
    call(mood, index(BIFunc_AmbientTrack_Volume), 1, {0x80000000u});
    call(mood, index(BIFunc_AmbientTrack_Azimuth), 1, {1});
    call(mood, index(BIFunc_SetMotionBlurDuration), 4, {0x7FC00000u, 0xFF800000u, 0x40000000u, 0x7F800000u});
    call(mood, index(BIFunc_FadeOut), 2 | 64, {0x3F800000u, 2});
    call(mood, index(BIFunc_FadeIn), 2 | 16, {0x3F800000u, 5});
    call(mood, index(BIFunc_PlayVibrationEvent), 4 | 32, {0x10C, 0x3F000000u, 0x3F000000u, 0xFFFFFFFFu});
    call(mood, index(BIFunc_BlockNewVibrations), 1 | 32, {1});
    seeds.add("mood", mood);
    // The two-player rows: fog of one player, props and guns for two, shakes, looks and tasks.
    std::vector<uint8_t> twoPlayers;
    // The BIFuncCoop_ rows of this seed come from the lists at the end of the table, so the target
    // switches to two players around each of them.
    call(twoPlayers, index(BIFuncCoop_SetFogParams), 6,
         {0x41A00000u, 0x42700000u, 0x43480000u, 0x42200000u, 0x42200000u, 0xFE000001u});
    call(twoPlayers, index(BIFuncCoop_GetFogRed), 1 | 8, {7});
    call(twoPlayers, index(BIFuncCoop_SetFarClipPlane), 2, {0x7FC00000u, 0xFFFFFFFFu});
    call(twoPlayers, index(BIFuncCoop_PlayerSetCameraShake), 4 | 32, {0x3F000000u, 0, 0, 0x42F00000u});
    call(twoPlayers, index(BIFuncCoop_AddPlayerAmmo), 4 | 32, {0xAFAA5CF9u, 30, 1, 0xFFFFFFFFu});
    // Attaches to the prop through its script object, and the next call detaches from the same
    // prop, so the detach has something to undo.
    call(twoPlayers, index(BIFuncCoop_AttachPlayerToPropCoop), 3 | 32, {0, 1, 0xFE00000Fu});
    call(twoPlayers, index(BIFuncCoop_DetachPlayerFromPropCoop), 1, {0xFE00000Fu});
    call(twoPlayers, index(BIFuncCoop_ForcePlayersApart), 5, {0x43160000u, 0x7FC00000u, 1, 1, 0});
    call(twoPlayers, index(BIFuncCoop_ActivateEOWCheck), 6, {0x7FFFFFFFu, 1, 2, 3, 4, 5});
    call(twoPlayers, index(BIFuncCoop_HasTimedTaskFinished), 1 | 8, {0x80000000u});
    call(twoPlayers, index(BIFuncCoop_UpdateFirePosition), 3 | 8, {0xFE00000Bu, 0xFE000009u, 1});
    call(twoPlayers, index(BIFuncCoop_DisplayBIGPromptText), 2, {1048, 0xFE000001u});
    call(twoPlayers, index(BIFuncCoop_CoopChangePlayerSkin), 2, {0xFE000006u, 0});
    seeds.add("two players", twoPlayers);
    // The AI rows on the soldier (node and script object), with a forged grenade word.
    std::vector<uint8_t> aiControl;
    call(aiControl, index(BIFunc_AISetHighLevelState), 1 | 64, {4});
    // Choosing comes before starting, and starting before stopping and clearing, so each step
    // meets the state that the one before has left in the soldier's AI object.
    call(aiControl, index(BIFunc_AIChooseBehavior), 0 | 8 | 64, {});
    call(aiControl, index(BIFunc_AIStartBehavior), 0 | 8 | 64, {});
    call(aiControl, index(BIFunc_AIStopBehavior), 1 | 64, {1});
    call(aiControl, index(BIFunc_AIClearBehavior), 0 | 64, {});
    call(aiControl, index(BIFunc_Soldier_AIDisableBehavior), 2, {0xFE000008u, 4});
    call(aiControl, index(BIFunc_AIGetNextBehaviorScript), 1 | 8, {0xFE00000Du});
    // The top byte is 0xDE and not 0xFE, so the word is passed on unchanged. It names no script
    // object of the scene, and the row must not follow it as a pointer.
    call(aiControl, index(BIFunc_AISetPreviousBehaviorScript), 2, {0xFE000008u, 0xDEADBEEFu});
    call(aiControl, index(BIFunc_SetAccuracy), 1 | 64, {7});
    call(aiControl, index(BIFunc_StartScriptedBehavior), 1 | 8, {0xFE000008u});
    call(aiControl, index(BIFunc_SetScriptedBehaviorCapability), 3, {0xFE000008u, 0x7FFFFFFFu, 1});
    // A real object of the wrong kind: the soldier's node is passed where the row expects a
    // grenade. The next call passes a word that is no handle at all, so both the address and the
    // type of the object need checking.
    call(aiControl, index(BIFunc_GrenadeResponseFinished), 2, {0xFE000008u, 0xFE000009u});
    call(aiControl, index(BIFunc_GrenadeResponseFinished), 2, {0xFE000008u, 0x12345678u});
    call(aiControl, index(BIFunc_EnterBuddyTeleportArea), 2, {0xFE000008u, 3});
    call(aiControl, index(BIFunc_GetDistanceToPlayer), 1 | 8, {0xFE000008u});
    call(aiControl, index(BIFunc_EmergencyTeleportToPlayer), 0 | 64, {});
    call(aiControl, index(BIFunc_TeleportToPlayerByNavPoint), 2, {0xFE000001u, 0xFE000008u});
    seeds.add("ai control and behaviours", aiControl);
}
