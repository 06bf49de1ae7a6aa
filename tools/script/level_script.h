#pragma once
// The sample disc's level script: the class "SampleScript" of level 1_1 and the rows of its bif
// file. One machine with one global, one root state. Its start handler (event 41) calls
// `RegisterTimerEvent(30, 100, 0)`, shows the number 1944 (`DisplayPromptInteger(1944, 1)`) and
// sets a second timer, `RegisterTimerEvent(150, 101, 0)`. Its event-100 handler counts its runs in
// global 0, reports the count to the row `SampleTimer` (a name no engine built-in has) and, until it
// has run three times, sets the timer again. Its event-101 handler lights the level's animated
// light of id 7 (`ActivateAnimatedLightByID(7)`) and sets `RegisterTimerEvent(60, 102, 0)`, whose
// handler puts it out again (`DeactivateAnimatedLightByID(7)`). The start handler also sets
// `RegisterTimerEvent(60, 103, 0)`, whose handler streams compartment 2 in beside the start
// compartments (`LoadCompartment(0, 1, 2, 2)`), and `RegisterTimerEvent(360, 150, 0)`, whose handler
// turns the fog red (`SetFogParams(20, 60, 200, 40, 40)`) and sets `RegisterTimerEvent(120, 151, 0)`,
// whose handler puts the level's own fog back (`SetDefaultFogParams()`). The start handler also adds
// the sample hint to the hint list (`AddTriggeredHint(274)`; the D-pad shows it) and sets
// `RegisterTimerEvent(180, 160, 0)`, whose handler plays the one-shot "sample_oneshot" as a scripted
// sound (`PlayAliasSound(CRC, -1)`), which shows its subtitle. Its event-262 handler (the player
// enters the class's trigger) calls the row `SampleEnter`, unknown to the engine. The class
// "SamplePlayer" is the child script of the level's player start: its start handler calls the row
// `SampleStart` (P 1, A 1), unknown to the engine too, then shakes the view for the level's first
// two seconds (`PlayerSetCameraShake`, a 120-tick shake, `add_start_shake`) and gives the player
// the rifle's rounds (`AddPlayerAmmo(CRC of "Rifle", 30, 1, -1)`, which makes the rifle its
// weapon); its handler of the fire event (16, raised while the fire button is held) fires it
// (`PlayerFireMyWeapon(1.0)`); its handlers of the player's events 40, 121 and 164 report them with
// their data to the row `SamplePlayerEvent` (P 2, A 2), unknown to the engine, and a hit takes its
// damage off the player's health; the rounds it fires and the hits it takes count in the level's
// statistics (`UpdatePlayerStats`). The prop's and the tank's triggers run "SamplePropTrigger" and
// "SampleTankTrigger", whose start handlers ask for their children (`CreateChild(0, 1,
// "SampleProp")`, `CreateChildRootHierObject(0, 0, "SampleTank")`); the children's scripts,
// "SamplePropScript" and "SampleTankScript", move the prop and build the tank (below). Host tool
// code.

#include "tools/script/bif_writer.h"
#include "tools/script/class_writer.h"

#include <array>
#include <cstdint>

namespace tools::script {

constexpr const char* kSampleScriptName = "SampleScript";
constexpr const char* kSamplePlayerClassName = "SamplePlayer";
constexpr const char* kSamplePropTriggerClass = "SamplePropTrigger";
constexpr const char* kSampleTankTriggerClass = "SampleTankTrigger";
constexpr const char* kSamplePropChildClass = "SamplePropScript";
constexpr const char* kSampleTankChildClass = "SampleTankScript";
constexpr const char* kSamplePropAsset = "SampleProp"; // the sample objects' names (tools/objects)
constexpr const char* kSampleTankAsset = "SampleTank";
constexpr uint16_t kSampleTimerEvent = 100;
constexpr int32_t kSampleTimerTicks = 30;
constexpr int32_t kSampleTimerRuns = 3;
constexpr int32_t kSamplePromptNumber = 1944;
// After the number the start handler adds objective 1, shown (`AddObjective(1, 280, 0, 1, 0)`),
// and objective 2, a hidden bonus (`AddObjective(2, 281, 1, 0, 0)`), and shows objective 1's text
// as a prompt (`DisplayPromptText(280, 1)`).
constexpr int32_t kSampleMainObjective = 1;
constexpr int32_t kSampleBonusObjective = 2;
constexpr uint16_t kSampleLightOnEvent = 101;
constexpr uint16_t kSampleLightOffEvent = 102;
constexpr int32_t kSampleLightOnTicks = 150;  // after the start
constexpr int32_t kSampleLightOffTicks = 60;  // after the light went on
constexpr int32_t kSampleLightId = 7;
constexpr uint16_t kSampleEnterEvent = 262; // the player enters the class's trigger
constexpr uint16_t kSampleStreamEvent = 103;
constexpr int32_t kSampleStreamTicks = 60; // after the start
// The player's events its script reports, with their data word, to the row `SamplePlayerEvent`
// (P 2, A 2: the event, the data), which the engine does not know.
constexpr const char* kSamplePlayerEventRow = "SamplePlayerEvent";
constexpr uint16_t kSamplePlayerEvents[] = {40, 121, 164};
// A hit (40) also lowers the player's health by the hit record's damage (its word 1), truncated:
// `SetObjInfo(2, 0, -damage)`, and counts as a hit taken in the level's statistics
// (`UpdatePlayerStats(2, 1)`); each round the player's weapon fires (event 24) counts as a shot
// (`UpdatePlayerStats(0, 1)`).
constexpr uint16_t kSamplePlayerHitEvent = 40;
// At no health left (`GetObjInfo(44)`) the hit starts the player's death (`PlayerDeath`); the end of
// the death sequence (121) loses the level (`EndLevel(0)`), which the level flow restarts.
constexpr uint16_t kSamplePlayerDeathEndedEvent = 121;
constexpr int32_t kPlayerHealthCode = 44;
constexpr uint16_t kSamplePlayerShotEvent = 24;
constexpr int32_t kHurtPlayerCode = 2;
constexpr int16_t kHitFirerWord = 0;
constexpr int16_t kHitDamageWord = 1;
// The statistics' kinds `UpdatePlayerStats` adds to.
constexpr int32_t kStatShots = 0, kStatHitsTaken = 2, kStatKills = 3;
// The fog scene: `SetFogParams(20, 60, 200, 40, 40)` six seconds after the start, then
// `SetDefaultFogParams()` two seconds later.
constexpr uint16_t kSampleFogEvent = 150;
constexpr uint16_t kSampleFogDefaultEvent = 151;
constexpr int32_t kSampleFogTicks = 360;        // after the start
constexpr int32_t kSampleFogDefaultTicks = 120; // after the red fog
constexpr float kSampleFogStart = 20.0f;
constexpr float kSampleFogEnd = 60.0f;
constexpr float kSampleFogRed = 200.0f;
constexpr float kSampleFogGreen = 40.0f;
constexpr float kSampleFogBlue = 40.0f;
// The start shake: magnitude, ramp and fade (ticks), and how long it holds before fading.
constexpr float kStartShakeMagnitude = 0.02f;
constexpr float kStartShakeRamp = 4.0f;
constexpr float kStartShakeFade = 4.0f;
constexpr float kStartShakeTicks = 120.0f;
// The spoken line: the scripted one-shot (tools/usermsg/sample_messages.h) three seconds in.
constexpr uint16_t kSampleSpeakEvent = 160;
constexpr int32_t kSampleSpeakTicks = 180; // after the start
// The music: `TracewindEvent(0)` (segment A) 360 ticks after the start, `TracewindEvent(1)`
// (segment B) 300 ticks after that.
constexpr uint16_t kSampleMusicAEvent = 180;
constexpr uint16_t kSampleMusicBEvent = 181;
constexpr int32_t kSampleMusicATicks = 360;
constexpr int32_t kSampleMusicBTicks = 300;

// Save point 1's trigger script "SampleSavePoint" (the second player start's): its start handler
// registers the save point (`RegisterSavePoint(1, 0)`), sets global 0 to kSampleSaveValue and sets
// `RegisterTimerEvent(kSampleSaveTicks, 140, 0)`; eight seconds into the level (after the opening
// stamps have typed and faded: they show only while no save point is current), the timer's handler
// asks for the save point's response (`PerformSavePointResponse(1, 1)`: the game is stored at the end of that frame).
// Its event-422 handler passes global 0 through `SerializeValue(global 0, 8)`, so a restore gives
// back the value's low 8 bits.
constexpr const char* kSampleSavePointClass = "SampleSavePoint";
constexpr int32_t kSampleSavePoint = 1;
constexpr int32_t kSampleSaveValue = 300;
constexpr int32_t kSampleSaveBits = 8;
constexpr uint16_t kSaveLoadEvent = 422;
constexpr uint16_t kSampleSaveEvent = 140;
constexpr int32_t kSampleSaveTicks = 480;
// Save point 2's trigger script "SampleSaveTrigger" (the class of the flexible trigger against the
// first room's back wall): its start handler registers the hard save point (`RegisterSavePoint(2,
// 0)`); the player walking into the trigger (event 262) asks for its response
// (`PerformSavePointResponse(2, 0)`: at the end of that frame the game stops for the slot list).
constexpr const char* kSampleSaveTriggerClass = "SampleSaveTrigger";
constexpr int32_t kSampleHardSavePoint = 2;
// The soldier spawner's and the soldier's classes (trigger 10 of the level's property data): the
// spawner's entry code asks for its soldier (`CreateChild(0, 3, "SampleSoldier")`); the soldier's
// script takes its start event, a heard shot (49: `SetHeadTrackPlayer(1)`, then
// `DisplayPromptInteger(49, 1)`) and the first time the player comes close (218:
// `DisplayPromptInteger(218, 1)`), and reports its walks' events (a path point passed 52, a path's
// end 53, a path walked 163, arrival 154, a target out of reach 194; the cover-point approach's
// arrival 54 and its stages 55 and 57) to the row `SampleSoldierEvent`
// (P 1, A 1: the event), which the engine does not know. The tank's child script builds the tank's sub-objects when it
// starts (`CreateChildSubHierObject(part, parent, node CRC, 0, "SampleTank")` for the turret on the
// hull and the gun and machine gun on the turret).
constexpr const char* kSampleSpawnerClass = "SampleSpawner";
constexpr const char* kSampleSoldierClass = "SampleSoldierScript";
constexpr const char* kSampleSoldierAsset = "SampleSoldier";
constexpr int32_t kSampleSoldierKind = 3;
// The soldier's script shows these when it hears a shot and the first time the player comes close.
constexpr uint16_t kSampleSoldierHeardEvent = 49;
constexpr uint16_t kSampleSoldierCloseEvent = 218;
constexpr const char* kSampleSoldierEventRow = "SampleSoldierEvent";
// The soldier's hit points: his start handler sets them, each hit (40) takes its record's damage
// (word 1) off them. When they run out he dies, once: a kill by player 0 (the record's firer, word 0)
// counts in the level's statistics (`UpdatePlayerStats(3, 1)`), the AI hears of it
// (`AISetStatusVar(11, 15)`: dead), his behaviour stops (`AIStopBehavior(1)`, `AIClearBehavior`)
// and his body goes (`DestroyObject(0)`); a dead soldier chooses and fires no more.
constexpr float kSampleSoldierHitPoints = 40.0f;
constexpr int32_t kAIStatusDead = 11, kAIStatusDeadValue = 15;
constexpr uint16_t kSampleSoldierEvents[] = {52, 53, 54, 55, 57, 154, 163, 194};
// The soldier's rifle ("SoldierRifle", tools/weapons) runs this class, which takes its AI behaviour's
// start (269) and stop (270, 271) and fires while the behaviour runs (below).
constexpr const char* kSampleSoldierRifleClass = "SampleSoldierRifle";
constexpr const char* kSampleSoldierRifle = "SoldierRifle";
// The mounted-gun points' script: it takes its AI behaviour's start (269) and stop (270, 271).
constexpr const char* kSampleGunPointClass = "SampleGunPoint";
// The mounted guns: the guns' class "SampleGun" is their child script (its start handler registers
// the gun under its trigger's "MMGLink": `RegisterMountedMachineGun(GetFlexProperty(key))`), and
// "SampleGunTrigger", the guns' trigger script, makes the gun when it starts (`CreateChild(0, 1,
// "MG42Gun")`). The gun points answer their behaviour's start (269) with kSampleGunPointEvent to the
// soldier that sent it, whose data is the gun's object (`GetMountedMachineGunByLinkCode`).
constexpr const char* kSampleGunClass = "SampleGun";
constexpr const char* kSampleGunTriggerClass = "SampleGunTrigger";
constexpr const char* kSampleGunAsset = "MG42Gun";
// The cover points' script: its start handler registers the point (`RegisterCoverpoint`); it
// answers its behaviour's start (269) with kSampleCoverPointEvent to the soldier that sent it.
constexpr const char* kSampleCoverPointClass = "SampleCoverPoint";
// The ambush: the player walking into the ambush trigger (262) sends kSampleAmbushMessage with the
// player's object as its data to every listener (`SendMessage`). A soldier's script, on the message
// (once), sends itself kSampleSoldierWokenEvent to learn its own object word (the event's sender),
// sets its cover words (`GetMyInstanceData`: mode 0 in word 16, distance 30.0 in word 24) and
// registers a field-of-view target search for the players' team (its match list's first record, from
// `AIGetSoldierMatchListStruct`'s first word, holds the team variable 4, value 1, equal; `RegisterTargetSearch(2,
// 30, 120, record, 1, kSampleSoldierSightEvent, 1)`). On the sighting it makes what it saw (the
// event's data, the player) its target (`AIChooseTargetByID`), registers a line-of-sight check on it
// that keeps where it was last seen up to date (`RegisterTargetCheck(3, 30, 0, player,
// kSampleSoldierLostSightEvent, 0)`), enters the attack state (`AISetHighLevelState(4)`) and, once
// every behaviour has scored in that state (kSampleSoldierChooseTicks later, on
// kSampleSoldierChooseEvent), chooses and starts a behaviour (`AIChooseBehavior`, `AIStartBehavior`);
// on every later 268, when another is the best (`AIChooseNewBehavior`), it stops and clears the
// current one (`AIStopBehavior(1)`, `AIClearBehavior`) and starts the next. For cover
// (kSampleCoverPointEvent) it walks there (`AIStartCoverPointWalk`) in "SoldierWalk" (the steering
// callback set first) and, once the approach raises 54, 55 or 57, fires its weapon every
// kSampleSoldierFireTicks (`AIFireAtCurrentTarget(1.0, 0)`); for a gun (kSampleGunPointEvent) it sets
// a kind-4 move point on the gun point (radius 0.3) and walks there over the network
// (`AIStartAStarPathWalkToMovePoint(0)`) in "SoldierWalk", and at the walk's end (53, 154 or 163)
// ends the walk (`AIStopAStarPathWalk`), reports its arrival (`ArrivedAtMMG(self)`) and fires the gun
// on the same timer (`AIFireMMGAtCurrentTarget(gun, self)`). At either place it stops steering
// (`SetAnimCallback(-1)`), slides onto the place facing its way (`SetAnimAdjust(self, place, 1)`) and
// stands (tools::anim::kSoldierStandState).
constexpr const char* kSampleAmbushTriggerClass = "SampleAmbushTrigger";
constexpr uint16_t kSampleAmbushMessage = 310;
constexpr uint16_t kSampleSoldierWokenEvent = 320;
constexpr uint16_t kSampleSoldierSightEvent = 321;
constexpr uint16_t kSampleCoverPointEvent = 322;
constexpr uint16_t kSampleGunPointEvent = 323;
constexpr uint16_t kSampleSoldierFireEvent = 324;
constexpr uint16_t kSampleSoldierLostSightEvent = 326;
constexpr uint16_t kSampleSoldierChooseEvent = 327;
constexpr int32_t kSampleSoldierChooseTicks = 70;
constexpr uint16_t kSampleScoresChangedEvent = 268;
constexpr int32_t kSampleSoldierFireTicks = 15;
constexpr float kSampleSoldierSightRange = 30.0f, kSampleSoldierSightAngle = 120.0f;
constexpr float kSampleSoldierCoverDistance = 30.0f;
constexpr float kSampleGunPointArrival = 0.3f;
// The soldiers' rifle script: while its behaviour runs (from 269 to 270 or 271) it fires the
// soldier's weapon every kSampleRifleFireTicks (`Soldier_AIFireAtCurrentTarget(soldier, 1.0, 0)`).
constexpr uint16_t kSampleRifleFireEvent = 325;
constexpr int32_t kSampleRifleFireTicks = 20;
// The soldiers' grenade responses: the classes the AI creates for a catch, a pick-up or a kick, and
// for running away; they take the response's events (ascending, as a state's handlers must be).
constexpr const char* kGrenadeResponseClass = "GrenadeResponse";
constexpr const char* kGrenadeRunawayClass = "GrenadeResponseRunaway";
constexpr uint16_t kGrenadeResponseEvents[] = {165, 174, 175, 269, 270, 271, 433};
// A response ends a second after it starts: its timer event, and the record's word holding the grenade.
constexpr uint16_t kBehaviorStartEvent = 269;
constexpr uint16_t kGrenadeResponseDoneEvent = 112;
constexpr int32_t kGrenadeResponseTicks = 60;
constexpr int16_t kGrenadeRecordGrenadeWord = 1;
// The prop's script: when it starts, the prop slides 3 units along +y at 0.05 a tick
// (`TranslateRel(-1, (0, 0.05, 0), (0, 3, 0), 120)`); on event 120 it turns a quarter about z at 1.5
// degrees a tick (`RotateRel(-1, (0, 0, 1.5), (0, 0, 90), 121)`) and then stands still.
constexpr uint16_t kSamplePropSlidEvent = 120;
constexpr uint16_t kSamplePropTurnedEvent = 121;
constexpr float kSamplePropSlideSpeed = 0.05f, kSamplePropSlide = 3.0f;
constexpr float kSamplePropTurnRate = 1.5f, kSamplePropTurn = 90.0f;
// Once turned (event 121) the prop fades out over a second (`FadeOut(1, 5)`, 5: a static object)
// and registers event 122 two seconds later, which fades it back in over a second (`FadeIn(1, 5)`).
constexpr uint16_t kSamplePropFadeInEvent = 122;
constexpr float kSamplePropFadeSeconds = 1.0f;
constexpr int32_t kSamplePropFadeInTicks = 120; // after the fade-out started
constexpr int32_t kSampleFadeStaticObject = 5;
// The blur scene: 420 ticks into the level the view blurs (`SetMotionBlurDuration(0.6, 30, 30,
// 120)`): up to 0.6 over half a second, held two seconds (the tour's turn, 484-496 ticks in, falls
// inside), down over half a second.
constexpr uint16_t kSampleBlurEvent = 152;
constexpr int32_t kSampleBlurTicks = 420; // after the start
constexpr float kSampleBlurAmount = 0.6f;
constexpr float kSampleBlurRampIn = 30.0f, kSampleBlurHold = 120.0f, kSampleBlurRampOut = 30.0f;
// The glare scene: the start handler places a glare of the level's kind "window_glare" in the far
// wall's opening (`GlareCreateByName("window_glare", 0, 12, 1.25)`, relative to the script's
// trigger at the origin). Glares show nothing.
constexpr const char* kSampleGlareKind = "window_glare";
constexpr float kSampleGlareAt[3] = {0.0f, 12.0f, 1.25f};
// The view's script: a second machine of "SampleScript" whose start handler calls `BreakPoint`
// and sets a timer; 240 ticks into the level the field of view widens to 60 degrees and holds
// (`SetGameFOV(60, 1)`), 60 ticks later it goes back to 35 (`SetGameFOV(35, 0)`).
constexpr uint16_t kSampleWideViewEvent = 130;
constexpr uint16_t kSampleNarrowViewEvent = 131;
constexpr int32_t kSampleWideViewTicks = 240;  // after the start
constexpr int32_t kSampleNarrowViewTicks = 60; // after the view widened
constexpr float kSampleWideView = 60.0f;
constexpr float kSampleNormalView = 35.0f;
// The room's ambient bed, selected first thing in the start handler
// (`AmbientTrack_Select(CRC of "Amb_Room")`).
constexpr const char* kSampleAmbience = "Amb_Room";
// The tank's engine: 180 ticks after the tank's child script starts, its handler writes a vehicle
// record (kind 16: state 4 idle, type 0 the tank) to the generic sound record
// (`GetGenericSoundStructureMemory`) and sends it from the tank (`AEMSEvent(0, record, 0, 0, 0, 1.0)`):
// "Veh_Tank_Idle_LP" loops where the tank stands.
constexpr uint16_t kSampleTankIdleEvent = 170;
constexpr int32_t kSampleTankIdleTicks = 180; // after the tank's script starts
constexpr int32_t kSampleTankIdleState = 4;
constexpr int32_t kSampleTankVehicleType = 0;
constexpr const char* kSamplePlayerWeapon = "Rifle";
constexpr int32_t kSamplePlayerRounds = 30;
constexpr uint16_t kSamplePlayerFireEvent = 16; // the engine's: the fire button is held

struct LevelScript {
    ClassModel model;
    ClassModel player; // the player start's child script
    std::vector<ClassModel> objects; // the prop's and the tank's trigger and child scripts
    // Rows: RegisterTimerEvent (P 3, A 3), DisplayPromptInteger (P 2, A 2), SampleTimer (P 1, A 1),
    // ActivateAnimatedLightByID and DeactivateAnimatedLightByID (P 1, A 1), SampleEnter (P 1, A 1),
    // SampleStart (P 1, A 1), CreateChild and CreateChildRootHierObject (P 3, A 3), LoadCompartment
    // (P 4, A 4), CreateChildSubHierObject (P 5, A 5), TranslateRel and RotateRel (P 8, A 8),
    // BreakPoint (P 0, A 0), SetGameFOV (P 2, A 2), SetFogParams (P 5, A 5), SetDefaultFogParams
    // (P 0, A 0), PlayerSetCameraShake (P 4, A 4), AddPlayerAmmo (P 4, A 4), PlayerFireMyWeapon (P 1, A 1),
    // AddTriggeredHint (P 1, A 1), PlayAliasSound (P 1, A 2), AmbientTrack_Select (P 1, A 1),
    // GetGenericSoundStructureMemory (P -1, A 0), AEMSEvent (P 5, A 6), FadeOut and FadeIn (P 2, A 2),
    // SetMotionBlurDuration (P 4, A 4), GlareCreateByName (P 3, A 4), AddObjective (P 5, A 5),
    // DisplayPromptText (P 2, A 2), SetObjInfo (P 2, A 3),
    // CreateExplosion (P 7, A 7), UpdatePlayerStats (P 2, A 2), AISetStatusVar (P 2, A 2),
    // DestroyObject (P 1, A 1), among others.
    BifTable bifs;
};
// `streamed`: the four compartments the level's stream timer loads.
constexpr std::array<int32_t, 4> kSampleStreamedCompartments = {0, 1, 2, 2};
constexpr std::array<int32_t, 4> kCoopStreamedCompartments = {0, 1, 2, 3}; // level 5_1 keeps its shaft
LevelScript sample_level_script(const std::array<int32_t, 4>& streamed = kSampleStreamedCompartments);
// Adds the save point's class to `objects` and its rows (RegisterSavePoint and
// PerformSavePointResponse P 2, A 2; RegisterTimerEvent P 3, A 3; SerializeValue P 1, A 2) to `bifs`.
void add_save_point_rows(LevelScript& script);
// Appends save point 2's trigger script (above) to `script.objects`.
void add_hard_save_point_rows(LevelScript& script);
// The blast trigger's script: the first time the player walks into its trigger it sets off a blast
// beside the trigger's centre (`CreateExplosion`, P 7, A 7) and a second one three seconds later
// (`RegisterTimerEvent`); together they bring the player's 100 hit points below 25 without killing.
constexpr const char* kSampleBlastTriggerClass = "SampleBlastTrigger";
constexpr uint16_t kSampleBlastEvent = 190;
constexpr int32_t kSampleBlastGapTicks = 180;
constexpr float kSampleBlastRadius = 4.0f;
constexpr float kSampleBlastLoudness = 1.0f;
constexpr float kSampleBlastOffset[3] = {0.8f, 0.0f, 0.5f};
constexpr float kSampleBlastDamage = 45.0f;
// Appends the blast trigger's script to `script.objects`.
void add_blast_trigger_rows(LevelScript& script);
// Level 5_1's compartments (the co-op level's four: 0 the first room, 1 the room behind it, 2 the
// objective's beyond the far wall, 3 the shaft under the first room's floor): a machine of the
// level's class whose start handler sets a one-tick timer whose handler asks for the hop counts once
// the level runs (`AssignCptDistances(4, 2)`), and the lead trigger's class `kSampleLeadTriggerClass`, whose start handler registers its
// trigger as leading from compartment 0 into compartment 2 (`RegisterCompartmentTrigger(2, 2, 2, 2,
// 0)`). Rows: RegisterTimerEvent (P 3, A 3), AssignCptDistances (P 2, A 2),
// RegisterCompartmentTrigger (P 5, A 5).
constexpr const char* kSampleLeadTriggerClass = "SampleLeadTrigger";
constexpr uint16_t kSampleDistancesEvent = 153;
constexpr int32_t kSampleCompartmentCount = 4;
constexpr int32_t kSampleObjectiveCompartment = 2;
void add_coop_compartment_rows(LevelScript& s);
// Level 5_1's falls: a machine of the player's class whose start handler turns falling damage on
// (`SetPlayerFallingDamage(1)`) and whose fall-damage handler (event 225) starts the death sequence
// (`PlayerDeath()`) for a fall of kCoopDeadlyFallDamage or more. Rows: SetPlayerFallingDamage (P 1,
// A 1), PlayerDeath (P 0, A 0).
constexpr int32_t kCoopDeadlyFallDamage = 20;
void add_coop_fall_rows(LevelScript& s);
// Level 5_1's fog scene for two players: the red fog reaches player 0's view only. The level class's
// handler of the red-fog event is replaced by one of a machine of its own, which passes player 0's
// script object (`GetObjInfo(1, 0, 0.0)`, P 2, A 3) as `SetFogParams`' sixth argument (the row
// becomes P 6, A 6) and sets the timer of the level's own fog as before.
void add_coop_fog_rows(LevelScript& s);
// Level 5_1's sharing sample: a machine of the level's class that reports a player's use of its
// trigger (event 264, the use button pressed) to the row `SampleTriggerUse` and the use let go
// (event 393) to the row `SampleTriggerRelease` (P 1, A 1 each, unknown to the engine: the log
// names their CRCs), and the class `kSampleAmmoTriggerClass`, whose start handler drops the
// rifle-rounds pickup `kSampleCoopAmmoName` at its trigger (`CreateDumpObject`, P 2, A 3).
constexpr const char* kSampleAmmoTriggerClass = "SampleAmmoTrigger";
constexpr const char* kSampleCoopAmmoName = "pickup_rifle_rounds";
void add_coop_share_rows(LevelScript& s);
// Level 5_1's tutorial trigger's class `kSampleTutorialTriggerClass`: the first player to walk in
// is shown the co-op tutorial text `kSampleTutorialText` (the box holds him in place), which is
// taken away `kSampleTutorialTicks` later. Rows: DisplayTutorialText (P 1, A 1), RegisterTimerEvent,
// KillTutorialText (P 0, A 0).
constexpr const char* kSampleTutorialTriggerClass = "SampleTutorialTrigger";
constexpr int32_t kSampleTutorialText = 993;
constexpr int32_t kSampleTutorialTicks = 180;
constexpr uint16_t kSampleTutorialCloseEvent = 154;
void add_coop_tutorial_rows(LevelScript& s);
// Level 5_1's exit trigger's class `kSampleExitTriggerClass`: it keeps which players stand in its
// trigger (globals 0 and 1 for players 0 and 1, set on entering, 262, and cleared on leaving, 263;
// the sender is player 0 when it is `GetObjInfo(1, 0, 0.0)`) and, once both do, ends the level won
// (`EndLevel(1)`, once: global 2). Rows: GetObjInfo (P 2, A 3), EndLevel (P 1, A 1).
constexpr const char* kSampleExitTriggerClass = "SampleExitTrigger";
void add_coop_exit_rows(LevelScript& s);
// Adds the view's machine to the level script's class.
void add_view_rows(LevelScript& s);
// Appends to `code` the call that shakes player 0's view as the level starts (its row is added to
// the builder's bif table).
void add_start_shake(CodeBuilder& code);


// The campaign's exit, of the same class in the campaign's levels: a cylinder trigger at a level's
// far end. The first time the player walks in (event 262) its script ends the level as won
// (`EndLevel(1)`, P 1, A 1): the end-of-level screens follow and the next level after them.
void add_exit_trigger_rows(LevelScript& s);
// Level 1_11's health pick-up: the class `kSampleHealthTriggerClass`, whose start handler drops the
// pick-up `kSampleHealthPickupName` at its trigger (`CreateDumpObject`, P 2, A 3).
constexpr const char* kSampleHealthTriggerClass = "SampleHealthTrigger";
constexpr const char* kSampleHealthPickupName = "pickup_health";
void add_health_pickup_rows(LevelScript& s);

} // namespace tools::script
