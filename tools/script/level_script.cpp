// The sample disc's level script.
#include "tools/script/level_script.h"

#include "source/system/crc.h"
#include "tools/anim/sample_character.h"
#include "tools/objects/sample_objects.h"
#include "tools/usermsg/sample_messages.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tools::script {

namespace {

// The player's hit (40), weapons-changed (164) and death-ended (121) events, each reported with its
// data word to the row `SamplePlayerEvent` (P 2, A 2), which the engine does not know (a test binds
// it to see what reaches the player's script).
// A hit also takes its damage (word 1 of the hit record, truncated) off the player's health
// (`SetObjInfo(2, 0, -damage)`); when that leaves none (`GetObjInfo(44)`), the player dies
// (`PlayerDeath`: the death sequence, which starts once). The end of the death sequence (121) loses
// the level (`EndLevel(0)`): the level flow starts it again.
void add_player_event_rows(CodeBuilder& p, State& root) {
    constexpr uint8_t F = BS_TYPE_FLOAT;
    for (uint16_t event : kSamplePlayerEvents) {
        const std::string label = "player_event_" + std::to_string(event);
        p.label(label).push_int(event).lw(0).builtin(kSamplePlayerEventRow, 2, 2);
        if (event == kSamplePlayerHitEvent) {
            p.push_int(kHurtPlayerCode).push_int(0).lw(0).lm(kHitDamageWord).cast(BS_TYPE_INT).neg(BS_TYPE_INT);
            p.builtin("SetObjInfo", 2, 3).pop(1);
            p.push_int(kStatHitsTaken).push_int(1).builtin("UpdatePlayerStats", 2, 2);
            // (`bne` branches when the word is 0: no health left.)
            p.push_int(kPlayerHealthCode).push_int(0).push_float(0.0f).builtin("GetObjInfo", 2, 3);
            p.push_float(0.0f).arith(BS_OP_GT, F, F).bne("player_dies").brk();
            p.label("player_dies").builtin("PlayerDeath", 0, 0);
        } else if (event == kSamplePlayerDeathEndedEvent) {
            p.push_int(0).builtin("EndLevel", 1, 1);
        }
        p.brk();
        root.events.push_back({event, 1, 1, CodeRef(label)});
    }
    // Each round the player's weapon fires (24, once a pellet) counts as a shot in the statistics.
    p.label("shot").push_int(kStatShots).push_int(1).builtin("UpdatePlayerStats", 2, 2).brk();
    root.events.push_back({kSamplePlayerShotEvent, 1, 1, "shot"});
    std::stable_sort(root.events.begin(), root.events.end(),
                     [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
}

// A machine whose root state runs `entry` as its entry code and the given event handlers.
Machine handler_machine(CodeBuilder& code, std::vector<EventHandler> events) {
    State root = State::own("entry");
    root.events = std::move(events);
    Machine machine;
    machine.code = code.finish();
    machine.states = {root};
    return machine;
}

// A class of one machine whose root state runs `entry` as its entry code and `start` on event 41.
ClassModel one_state_class(const char* name, CodeBuilder& code, std::vector<std::string> strings = {}) {
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}};
    Machine machine;
    machine.code = code.finish();
    machine.states = {root};
    ClassModel model;
    model.name = name;
    model.strings = std::move(strings);
    model.machines = {machine};
    return model;
}

// A grenade response's script: the behaviour's start (269) comes from the soldier, which global 0
// keeps (a running-away response carries its grenade as the data, kept in global 1); a catch, pick-up
// or kick (165, 174, 175) carries the response record, whose word 1 is the grenade. A second after
// the start the script ends the response (`GrenadeResponseFinished(soldier, grenade)`), which lets the
// soldier choose again.
void add_grenade_response_class(LevelScript& s, const char* name) {
    CodeBuilder code(0, &s.bifs);
    code.label("entry").brk();
    code.label("start").brk();
    code.label("behavior").lw(1).sg(0).lw(0).sg(1);
    code.push_int(kGrenadeResponseTicks).push_int(kGrenadeResponseDoneEvent).push_int(0);
    code.builtin("RegisterTimerEvent", 3, 3).brk();
    // (`bne` branches when the word is 0: a missing record is ignored.)
    code.label("record").lw(0).bne("ignore");
    code.lw(0).lm(kGrenadeRecordGrenadeWord).sg(1).brk();
    code.label("done").lg(0).lg(1).builtin("GrenadeResponseFinished", 2, 2).brk();
    code.label("ignore").brk();
    ClassModel model = one_state_class(name, code);
    model.machines[0].globals = 2;
    std::vector<EventHandler>& events = model.machines[0].states[0].events;
    for (uint16_t event : kGrenadeResponseEvents) {
        const char* handler = event == kBehaviorStartEvent ? "behavior"
                              : (event == 165 || event == 174 || event == 175) ? "record"
                                                                                : "ignore";
        events.push_back({event, 1, 1, CodeRef(handler)});
    }
    events.push_back({kGrenadeResponseDoneEvent, 1, 1, "done"});
    std::stable_sort(events.begin(), events.end(),
                     [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
    s.objects.push_back(model);
}


// The soldier's globals: 0 the player came close once (above), then the ambush's.
enum SoldierGlobal : int16_t {
    kAwake = 1,  // the ambush message came
    kPlayer,     // the player's object word
    kSelf,       // the soldier's own object word
    kSighted,    // the player was seen
    kMode,       // 1 cover, 2 a gun
    kGun,        // the gun's object word
    kFiring,     // the fire timer runs
    kAtGun,      // arrived at the gun
    kMatch,      // the AI's match list (its words point to its records)
    kRecord,     // the list's first record
    kPlace,      // the cover point or gun point walked to (its script object)
    kStanding,   // stopped at the place
    kChosen,     // the first behaviour was chosen
    kHitPoints,  // what the player's and the others' rounds have left of him (a float)
    kDead,       // the hit points ran out
    kSoldierGlobals
};
constexpr int32_t kModeCover = 1, kModeGun = 2;
// The soldier's words its cover choice reads: the mode (an int) and the distance (a float).
constexpr int16_t kCoverModeWord = 16, kCoverDistanceWord = 24;
// A match record's values: the team status variable, the players' team, the equal comparison.
constexpr int32_t kTeamStatusVariable = 4, kPlayerTeam = 1, kStatusEqual = 0;

// Once at the place: no more steering, a slide onto the place facing its way (the place's trigger
// gives both) over one cycle of the stance that stops the walk (`SetAnimAdjust` first, so that the
// stance's start takes it).
void stand(CodeBuilder& b, const std::string& tag) {
    b.lg(kStanding).bne("stand_" + tag).jmp("stood_" + tag);
    b.label("stand_" + tag).push_int(1).sg(kStanding).push_int(-1).builtin("SetAnimCallback", 1, 1);
    b.lg(kSelf).lg(kPlace).push_int(1).builtin("SetAnimAdjust", 3, 3);
    b.ls(1).push_int(-1).builtin("SetAnimationState", 2, 2);
    b.label("stood_" + tag);
}

// The soldier's ambush handlers (see kSampleAmbushMessage), appended to its code.
void add_soldier_ambush(CodeBuilder& b) {
    constexpr uint8_t I = BS_TYPE_INT;
    // The message: once; the player's object is its data. The soldier learns its own word from an
    // event it sends itself.
    b.label("ambush").lg(kAwake).bne("wake").brk();
    b.label("wake").push_int(1).sg(kAwake).lw(0).sg(kPlayer);
    b.push_int(kSampleSoldierWokenEvent).push_int(0).builtin("SendEventSelf", 2, 2).brk();
    b.label("woken").lw(1).sg(kSelf);
    b.push_int(0).builtin("GetMyInstanceData", -1, 0).sm(kCoverModeWord);
    b.push_float(kSampleSoldierCoverDistance).builtin("GetMyInstanceData", -1, 0).sm(kCoverDistanceWord);
    // The field-of-view search matches AI objects of the players' team (one record: the team status
    // variable, the team, equal).
    b.builtin("AIGetSoldierMatchListStruct", -1, 0).sg(kMatch).lg(kMatch).lm(0).sg(kRecord);
    b.push_int(kTeamStatusVariable).lg(kRecord).sm(0).push_int(kPlayerTeam).lg(kRecord).sm(1);
    b.push_int(kStatusEqual).lg(kRecord).sm(2);
    b.push_int(2).push_float(kSampleSoldierSightRange).push_float(kSampleSoldierSightAngle).lg(kMatch).push_int(1);
    b.push_int(kSampleSoldierSightEvent).push_int(1).builtin("RegisterTargetSearch", 6, 7).pop(1).brk();
    // The sighting: the player becomes the target, the attack state, a behaviour.
    b.label("sighted").lg(kSighted).bne("first_sight").brk();
    b.label("first_sight").push_int(1).sg(kSighted);
    b.lw(0).builtin("AIChooseTargetByID", 0, 1).pop(1);
    // A line-of-sight check on the target keeps where it was last seen (what a mounted gun fires
    // at) up to date while it stays in sight; losing it is only heard.
    b.push_int(3).push_float(kSampleSoldierSightRange).push_float(0.0f).lw(0);
    b.push_int(kSampleSoldierLostSightEvent).push_int(0).builtin("RegisterTargetCheck", 5, 6).pop(1);
    // The attack state re-scores the behaviours at their own rates (the state change's pass stops at
    // the first score that changes): the choice waits until each has scored in the new state, so
    // that it does not depend on which scored first.
    b.push_int(4).builtin("AISetHighLevelState", 1, 1);
    b.push_int(kSampleSoldierChooseTicks).push_int(kSampleSoldierChooseEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("choose").lg(kDead).bne("choose_alive").brk();
    b.label("choose_alive").push_int(1).sg(kChosen);
    b.builtin("AIChooseBehavior", -1, 0).pop(1).builtin("AIStartBehavior", -1, 0).pop(1).brk();
    // The scores changed after the choice: when another behaviour is the best, the current one stops
    // and lets go of its point (a cover point, a gun point) before the next starts.
    b.label("rechoose").lg(kDead).bne("rechoose_alive").brk();
    b.label("rechoose_alive").lg(kChosen).bne("rechoose_done");
    b.builtin("AIChooseNewBehavior", -1, 0).bne("rechoose_done");
    b.push_int(1).builtin("AIStopBehavior", 1, 1).builtin("AIClearBehavior", 0, 0);
    b.builtin("AIStartBehavior", -1, 0).pop(1);
    b.label("rechoose_done").brk();
    // Cover: walk there.
    // The walk steers from its first frame: the callback is set before the state starts.
    b.label("to_cover").push_int(kModeCover).sg(kMode).lw(1).sg(kPlace).push_int(0).sg(kStanding);
    b.push_int(0).builtin("SetAnimCallback", 1, 1).ls(0).push_int(-1).builtin("SetAnimationState", 2, 2);
    b.builtin("AIStartCoverPointWalk", -1, 0).pop(1).brk();
    // A gun: a kind-4 move point on the gun point (the event's sender), walked to over the network.
    b.label("to_gun").push_int(kModeGun).sg(kMode).lw(0).sg(kGun).push_int(0).sg(kAtGun);
    b.lw(1).sg(kPlace).push_int(0).sg(kStanding);
    b.push_int(4).lw(1).push_float(kSampleGunPointArrival).builtin("AISetMovePoint", 2, 3).pop(1);
    b.push_int(0).builtin("SetAnimCallback", 1, 1).ls(0).push_int(-1).builtin("SetAnimationState", 2, 2);
    b.push_int(0).builtin("AIStartAStarPathWalkToMovePoint", 0, 1).pop(1).brk();
    // Arrivals: the first stops the walk and slides the soldier onto the place, facing its way, over
    // one cycle of the stance (`SetAnimAdjust` before `SetAnimationState`, no steering); the walk to a
    // gun ends there, or it would report its arrival again every frame.
    b.label("cover_arrived").lg(kMode).push_int(kModeCover).arith(BS_OP_EQ, I, I).bne("arrived_done");
    stand(b, "cover");
    b.jmp("start_firing");
    b.label("gun_arrived").lg(kMode).push_int(kModeGun).arith(BS_OP_EQ, I, I).bne("arrived_done");
    b.lg(kAtGun).bne("at_gun").brk();
    b.label("at_gun").push_int(1).sg(kAtGun).builtin("AIStopAStarPathWalk", 0, 0);
    stand(b, "gun");
    b.lg(kSelf).builtin("ArrivedAtMMG", 1, 1);
    b.label("start_firing").lg(kFiring).bne("fire_first");
    b.label("arrived_done").brk();
    b.label("fire_first").push_int(1).sg(kFiring);
    b.push_int(kSampleSoldierFireTicks).push_int(kSampleSoldierFireEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    // The fire timer: the gun once at it, else the soldier's weapon.
    b.label("fire").lg(kDead).bne("fire_alive").brk();
    b.label("fire_alive").lg(kMode).push_int(kModeGun).arith(BS_OP_EQ, I, I).bne("fire_weapon");
    b.lg(kAtGun).bne("fire_again");
    b.lg(kGun).lg(kSelf).builtin("AIFireMMGAtCurrentTarget", 2, 2).jmp("fire_again");
    b.label("fire_weapon").push_float(1.0f).push_int(0).builtin("AIFireAtCurrentTarget", 2, 2);
    b.label("fire_again");
    b.push_int(kSampleSoldierFireTicks).push_int(kSampleSoldierFireEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("lost_sight").brk();
}

// The soldier's hits (see kSampleSoldierHitPoints), appended to his code: a hit takes the record's
// damage off his hit points; when they run out he dies, once. A kill by player 0 (the record's firer)
// counts in the level's statistics (`UpdatePlayerStats`), the AI hears of the death
// (`AISetStatusVar`), his behaviour stops and his body goes (`DestroyObject`).
void add_soldier_hits(CodeBuilder& b) {
    constexpr uint8_t I = BS_TYPE_INT, F = BS_TYPE_FLOAT;
    // (`bne` branches when the word is 0: a missing record is ignored.)
    b.label("hit").lg(kDead).bne("hit_alive").brk();
    b.label("hit_alive").lw(0).bne("hit_done");
    b.lg(kHitPoints).lw(0).lm(kHitDamageWord).arith(BS_OP_SUB, F, F).sg(kHitPoints);
    b.lg(kHitPoints).push_float(0.0f).arith(BS_OP_GT, F, F).bne("killed").brk();
    b.label("killed").push_int(1).sg(kDead);
    b.lw(0).lm(kHitFirerWord).push_int(1).push_int(0).push_float(0.0f).builtin("GetObjInfo", 2, 3);
    b.arith(BS_OP_EQ, I, I).bne("died");
    b.push_int(kStatKills).push_int(1).builtin("UpdatePlayerStats", 2, 2);
    b.label("died").push_int(kAIStatusDead).push_int(kAIStatusDeadValue).builtin("AISetStatusVar", 2, 2);
    b.push_int(1).builtin("AIStopBehavior", 1, 1).builtin("AIClearBehavior", 0, 0);
    b.push_int(0).builtin("DestroyObject", 1, 1);
    b.label("hit_done").brk();
}

// A class of one machine and `globals` globals whose root state runs `entry` and takes `events`
// (sorted here: the engine looks a state's handlers up in ascending id order).
ClassModel handler_class(const char* name, CodeBuilder& code, std::vector<EventHandler> events, uint16_t globals,
                         std::vector<std::string> strings = {}) {
    ClassModel model = one_state_class(name, code, std::move(strings));
    model.machines[0].globals = globals;
    std::vector<EventHandler>& all = model.machines[0].states[0].events;
    all.insert(all.end(), events.begin(), events.end());
    std::stable_sort(all.begin(), all.end(), [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
    return model;
}

// The rifle's, the gun points', the cover points', the guns' and the ambush trigger's scripts.
void add_ambush_classes(LevelScript& s) {
    {
        // The rifle: global 0 the soldier, 1 the behaviour runs, 2 a fire timer is set.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").brk();
        b.label("run").lw(1).sg(0).push_int(1).sg(1).lg(2).bne("arm").brk();
        b.label("arm").push_int(1).sg(2);
        b.push_int(kSampleRifleFireTicks).push_int(kSampleRifleFireEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
        b.label("stop").push_int(0).sg(1).brk();
        b.label("fire").push_int(0).sg(2).lg(1).bne("idle");
        b.lg(0).push_float(1.0f).push_int(0).builtin("Soldier_AIFireAtCurrentTarget", 3, 3).jmp("arm");
        b.label("idle").brk();
        s.objects.push_back(handler_class(kSampleSoldierRifleClass, b,
                                          {{269, 1, 1, "run"}, {270, 1, 1, "stop"}, {271, 1, 1, "stop"},
                                           {kSampleRifleFireEvent, 1, 1, "fire"}},
                                          3));
    }
    {
        // A gun point: the soldier that starts to use it (the start's sender) hears of the gun.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").brk();
        b.label("claimed").lw(1).push_int(kSampleGunPointEvent);
        b.push(GetStringCRC("MMGLink")).builtin("GetFlexProperty", 0, 1).builtin("GetMountedMachineGunByLinkCode", 0, 1);
        b.builtin("SendEvent", 3, 3).brk();
        b.label("quiet").brk();
        s.objects.push_back(handler_class(kSampleGunPointClass, b,
                                          {{269, 1, 1, "claimed"}, {270, 1, 1, "quiet"}, {271, 1, 1, "quiet"}}, 0));
    }
    {
        // A cover point: registered when it starts; the soldier that starts to use it hears of it.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").builtin("RegisterCoverpoint", 0, 0).brk();
        b.label("claimed").lw(1).push_int(kSampleCoverPointEvent).push_int(0).builtin("SendEvent", 3, 3).brk();
        b.label("quiet").brk();
        s.objects.push_back(handler_class(kSampleCoverPointClass, b,
                                          {{60, 1, 1, "quiet"}, {269, 1, 1, "claimed"}, {270, 1, 1, "quiet"},
                                           {271, 1, 1, "quiet"}},
                                          0));
    }
    {
        // A gun: registered under its trigger's link when it starts.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").push(GetStringCRC("MMGLink")).builtin("GetFlexProperty", 0, 1);
        b.builtin("RegisterMountedMachineGun", 1, 1).brk();
        s.objects.push_back(handler_class(kSampleGunClass, b, {}, 0));
    }
    {
        // A gun's trigger: makes the gun.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").push_int(0).push_int(1).ls(0).builtin("CreateChild", 3, 3).brk();
        s.objects.push_back(handler_class(kSampleGunTriggerClass, b, {}, 0, {kSampleGunAsset}));
    }
    {
        // The ambush trigger: the player walking in wakes the soldiers, once.
        CodeBuilder b(0, &s.bifs);
        b.label("entry").brk();
        b.label("start").brk();
        b.label("enter").lg(0).bne("first").brk();
        b.label("first").push_int(1).sg(0);
        b.push_int(kSampleAmbushMessage).lw(1).builtin("SendMessage", 2, 2).brk();
        s.objects.push_back(handler_class(kSampleAmbushTriggerClass, b, {{kSampleEnterEvent, 1, 1, "enter"}}, 1));
    }
}

// The spawner and its soldier, the tank's child script that builds the tank's sub-objects, and the
// prop's script that slides and turns it.
void add_creation_classes(LevelScript& s) {
    CodeBuilder spawner(0, &s.bifs);
    spawner.label("entry").push_int(0).push_int(kSampleSoldierKind).ls(0).builtin("CreateChild", 3, 3).brk();
    spawner.label("start").brk();
    // The soldier turns its head to the player when it hears a shot (49) and shows the event; the
    // first time the player comes close (218) it shows that too (global 0 remembers it).
    CodeBuilder soldier(0, &s.bifs);
    soldier.label("entry").brk();
    soldier.label("start").push_float(kSampleSoldierHitPoints).sg(kHitPoints).brk();
    soldier.label("heard").push_int(1).builtin("SetHeadTrackPlayer", 1, 1);
    soldier.push_int(kSampleSoldierHeardEvent).push_int(1).builtin("DisplayPromptInteger", 2, 2).brk();
    soldier.label("close").lg(0).bne("first_close").brk();
    soldier.label("first_close").push_int(1).sg(0);
    soldier.push_int(kSampleSoldierCloseEvent).push_int(1).builtin("DisplayPromptInteger", 2, 2).brk();
    add_soldier_ambush(soldier);
    add_soldier_hits(soldier);

    namespace objects = tools::objects;
    struct Part {
        int index, parent;
        const char* node;
    };
    const Part parts[] = {{objects::kSampleTankTurret, objects::kSampleTankHull, objects::kSampleTankTurretNode},
                          {objects::kSampleTankGun, objects::kSampleTankTurret, objects::kSampleTankGunNode},
                          {objects::kSampleTankMG, objects::kSampleTankTurret, objects::kSampleTankMGNode}};
    CodeBuilder tank(0, &s.bifs);
    tank.label("entry").brk();
    tank.label("start");
    for (const Part& part : parts) {
        tank.push_int(part.index).push_int(part.parent).push(GetStringCRC(part.node)).push_int(0).ls(0);
        tank.builtin("CreateChildSubHierObject", 5, 5);
    }
    tank.push_int(kSampleTankIdleTicks).push_int(kSampleTankIdleEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    tank.brk();
    // The engine idles: a vehicle record (kind 16, state 4 idle, type 0 the tank, audible, no
    // fly-by, no update mask) written to the generic sound record and sent from the tank.
    tank.label("idle");
    const int32_t record[6] = {16, kSampleTankIdleState, kSampleTankVehicleType, 0, 0, 0};
    for (int16_t k = 0; k < 6; k++)
        tank.push_int(record[k]).builtin("GetGenericSoundStructureMemory", -1, 0).sm(k);
    tank.push_int(0).builtin("GetGenericSoundStructureMemory", -1, 0).push_int(0).push_int(0).push_int(0);
    tank.push_float(1.0f).builtin("AEMSEvent", 5, 6).pop(1).brk();

    CodeBuilder prop(0, &s.bifs);
    prop.label("entry").brk();
    prop.label("start").push_int(-1).push_float(0.0f).push_float(kSamplePropSlideSpeed).push_float(0.0f);
    prop.push_float(0.0f).push_float(kSamplePropSlide).push_float(0.0f).push_int(kSamplePropSlidEvent);
    prop.builtin("TranslateRel", 8, 8).brk();
    prop.label("turn").push_int(-1).push_float(0.0f).push_float(0.0f).push_float(kSamplePropTurnRate);
    prop.push_float(0.0f).push_float(0.0f).push_float(kSamplePropTurn).push_int(kSamplePropTurnedEvent);
    prop.builtin("RotateRel", 8, 8).brk();
    prop.label("fade_out").push_float(kSamplePropFadeSeconds).push_int(kSampleFadeStaticObject).builtin("FadeOut", 2, 2);
    prop.push_int(kSamplePropFadeInTicks).push_int(kSamplePropFadeInEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    prop.brk();
    prop.label("fade_in").push_float(kSamplePropFadeSeconds).push_int(kSampleFadeStaticObject).builtin("FadeIn", 2, 2);
    prop.brk();
    ClassModel propClass = one_state_class(kSamplePropChildClass, prop);
    propClass.machines[0].states[0].events.push_back({kSamplePropSlidEvent, 1, 1, "turn"});
    propClass.machines[0].states[0].events.push_back({kSamplePropTurnedEvent, 1, 1, "fade_out"});
    propClass.machines[0].states[0].events.push_back({kSamplePropFadeInEvent, 1, 1, "fade_in"});

    for (ClassModel& model : s.objects) {
        if (model.name == kSampleTankChildClass) {
            model = one_state_class(kSampleTankChildClass, tank, {kSampleTankAsset});
            model.machines[0].states[0].events.push_back({kSampleTankIdleEvent, 1, 1, "idle"});
        }
        if (model.name == kSamplePropChildClass) model = propClass;
    }
    s.objects.push_back(one_state_class(kSampleSpawnerClass, spawner, {kSampleSoldierAsset}));
    // The walks' events are reported; the cover approach's start the firing, the end of the walk to a
    // gun the gun's use.
    for (uint16_t event : kSampleSoldierEvents) {
        soldier.label("walk_event_" + std::to_string(event)).push_int(event).builtin(kSampleSoldierEventRow, 1, 1);
        if (event == 54 || event == 55 || event == 57) soldier.jmp("cover_arrived");
        else if (event == 53 || event == 154 || event == 163) soldier.jmp("gun_arrived");
        else soldier.brk();
    }
    ClassModel soldierClass =
        one_state_class(kSampleSoldierClass, soldier, {tools::anim::kSoldierWalkState, tools::anim::kSoldierStandState});
    soldierClass.machines[0].globals = kSoldierGlobals;
    soldierClass.machines[0].states[0].events = {{kSamplePlayerHitEvent, 1, 1, "hit"},
                                                 {41, 1, 1, "start"},
                                                 {kSampleSoldierHeardEvent, 1, 1, "heard"},
                                                 {kSampleSoldierCloseEvent, 1, 1, "close"},
                                                 {kSampleScoresChangedEvent, 1, 1, "rechoose"},
                                                 {kSampleSoldierWokenEvent, 1, 1, "woken"},
                                                 {kSampleSoldierSightEvent, 1, 1, "sighted"},
                                                 {kSampleCoverPointEvent, 1, 1, "to_cover"},
                                                 {kSampleGunPointEvent, 1, 1, "to_gun"},
                                                 {kSampleSoldierFireEvent, 1, 1, "fire"},
                                                 {kSampleSoldierLostSightEvent, 1, 1, "lost_sight"},
                                                 {kSampleSoldierChooseEvent, 1, 1, "choose"}};
    soldierClass.machines[0].states[0].messages = {{kSampleAmbushMessage, 0, 0, 1, "ambush"}};
    std::vector<EventHandler>& soldierEvents = soldierClass.machines[0].states[0].events;
    for (uint16_t event : kSampleSoldierEvents)
        soldierEvents.push_back({event, 1, 1, CodeRef("walk_event_" + std::to_string(event))});
    // The engine looks a state's handlers up in ascending id order and stops at the first larger id:
    // the walk events (52..194) go between the start and heard events and the close event (218).
    std::stable_sort(soldierEvents.begin(), soldierEvents.end(),
                     [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
    s.objects.push_back(soldierClass);
    // The rifle's, the points', the guns' and the ambush's scripts; the grenade responses' scripts end
    // their response a second after it starts.
    add_ambush_classes(s);
    add_grenade_response_class(s, kGrenadeResponseClass);
    add_grenade_response_class(s, kGrenadeRunawayClass);
}

// The fog scene: six seconds in, distant geometry fades to red between 20 and 60 units; two seconds
// later the level's own fog is back. With `start`, the code of the start handler that sets its
// timer; otherwise its two handlers, added to `events`.
void add_fog_rows(CodeBuilder& b, std::vector<EventHandler>& events, bool start) {
    if (start) {
        b.push_int(kSampleFogTicks).push_int(kSampleFogEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
        return;
    }
    b.label("fog_red").push_float(kSampleFogStart).push_float(kSampleFogEnd);
    b.push_float(kSampleFogRed).push_float(kSampleFogGreen).push_float(kSampleFogBlue).builtin("SetFogParams", 5, 5);
    b.push_int(kSampleFogDefaultTicks).push_int(kSampleFogDefaultEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("fog_default").builtin("SetDefaultFogParams", 0, 0).brk();
    events.push_back({kSampleFogEvent, 1, 1, "fog_red"});
    events.push_back({kSampleFogDefaultEvent, 1, 1, "fog_default"});
}

// The player's rifle: its start handler gives it the rifle's rounds, which makes the rifle the
// player's weapon (code that ends the handler); its fire handler answers the fire event while the
// button is held.
void add_player_rifle_start(CodeBuilder& p) {
    p.push_int(static_cast<int32_t>(GetStringCRC(kSamplePlayerWeapon))).push_int(kSamplePlayerRounds).push_int(1);
    p.push_int(-1).builtin("AddPlayerAmmo", 4, 4).brk();
}
void add_player_fire_handler(CodeBuilder& p, State& root) {
    p.label("fire").push_float(1.0f).builtin("PlayerFireMyWeapon", 1, 1).brk();
    root.events.insert(root.events.begin(), {kSamplePlayerFireEvent, 1, 1, "fire"});
}

} // namespace

void add_start_shake(CodeBuilder& code) {
    code.push_float(kStartShakeMagnitude).push_float(kStartShakeRamp).push_float(kStartShakeFade);
    code.push_float(kStartShakeTicks).builtin("PlayerSetCameraShake", 4, 4);
}

LevelScript sample_level_script(const std::array<int32_t, 4>& streamed) {
    LevelScript s;
    constexpr uint8_t I = BS_TYPE_INT;
    CodeBuilder b(0, &s.bifs);
    std::vector<EventHandler> root_events; // handlers added by the scenes' own functions
    b.label("entry").brk();
    b.label("start").push(GetStringCRC(kSampleAmbience)).builtin("AmbientTrack_Select", 1, 1);
    b.push_int(kSampleTimerTicks).push_int(kSampleTimerEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSamplePromptNumber).push_int(1).builtin("DisplayPromptInteger", 2, 2);
    // The objectives: the main one shown on the pause menu's page, the bonus one hidden until done;
    // the main one's text is shown as a prompt too.
    namespace usermsg = tools::usermsg;
    b.push_int(kSampleMainObjective).push_int(usermsg::kSampleMainObjectiveText).push_int(0).push_int(1).push_int(0);
    b.builtin("AddObjective", 5, 5);
    b.push_int(kSampleBonusObjective).push_int(usermsg::kSampleBonusObjectiveText).push_int(1).push_int(0).push_int(0);
    b.builtin("AddObjective", 5, 5);
    b.push_int(usermsg::kSampleMainObjectiveText).push_int(1).builtin("DisplayPromptText", 2, 2);
    // The third compartment streams in beside the two the level starts with once the level runs
    // (while it loads, the start compartments are acquired after this handler).
    b.push_int(kSampleStreamTicks).push_int(kSampleStreamEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSampleLightOnTicks).push_int(kSampleLightOnEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3);
    // The prop's animated front loops at its rate.
    b.push_int(static_cast<int32_t>(tools::objects::sample_prop_texture_key())).push_int(1);
    b.push_float(tools::objects::kSamplePropFrontRate).builtin("InitializeAnimatedTexture", 3, 3);
    add_fog_rows(b, root_events, true);
    b.push_int(tools::usermsg::kSampleHintPrompt).builtin("AddTriggeredHint", 1, 1);
    b.push_int(kSampleSpeakTicks).push_int(kSampleSpeakEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSampleMusicATicks).push_int(kSampleMusicAEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSampleBlurTicks).push_int(kSampleBlurEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.ls(0).push_float(kSampleGlareAt[0]).push_float(kSampleGlareAt[1]).push_float(kSampleGlareAt[2]);
    b.builtin("GlareCreateByName", 3, 4).pop(1);
    b.brk();
    b.label("timer").lg(0).push_int(1).arith(BS_OP_ADD, I, I).sg(0);
    b.lg(0).builtin("SampleTimer", 1, 1);
    b.lg(0).push_int(kSampleTimerRuns).arith(BS_OP_LT, I, I).bne("done");
    b.push_int(kSampleTimerTicks).push_int(kSampleTimerEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.label("done").brk();
    b.label("light_on").push_int(kSampleLightId).builtin("ActivateAnimatedLightByID", 1, 1);
    b.push_int(kSampleLightOffTicks).push_int(kSampleLightOffEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("light_off").push_int(kSampleLightId).builtin("DeactivateAnimatedLightByID", 1, 1).brk();

    b.label("enter").push_int(1).builtin("SampleEnter", 1, 1).brk();
    b.label("stream").push_int(streamed[0]).push_int(streamed[1]).push_int(streamed[2]).push_int(streamed[3]);
    b.builtin("LoadCompartment", 4, 4).brk();
    add_fog_rows(b, root_events, false);
    b.label("music_a").push_int(0).builtin("TracewindEvent", 1, 1);
    b.push_int(kSampleMusicBTicks).push_int(kSampleMusicBEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("music_b").push_int(1).builtin("TracewindEvent", 1, 1).brk();
    // Strength, ramp-up, hold, ramp-down.
    b.label("blur").push_float(kSampleBlurAmount).push_float(kSampleBlurRampIn).push_float(kSampleBlurHold);
    b.push_float(kSampleBlurRampOut).builtin("SetMotionBlurDuration", 4, 4).brk();
    b.label("speak").push(GetStringCRC(tools::usermsg::kSampleSubtitleAlias)).push_int(-1).builtin("PlayAliasSound", 1, 2).pop(1).brk();

    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"},
                   {kSampleTimerEvent, 1, 1, "timer"},
                   {kSampleLightOnEvent, 1, 1, "light_on"},
                   {kSampleLightOffEvent, 1, 1, "light_off"},
                   {kSampleStreamEvent, 1, 1, "stream"},
                   {kSampleSpeakEvent, 1, 1, "speak"},
                   {kSampleMusicAEvent, 1, 1, "music_a"},
                   {kSampleMusicBEvent, 1, 1, "music_b"},
                   {kSampleEnterEvent, 1, 1, "enter"},
                   {kSampleBlurEvent, 1, 1, "blur"}};
    root.events.insert(root.events.end(), root_events.begin(), root_events.end());
    std::sort(root.events.begin(), root.events.end(),
              [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
    Machine m;
    m.globals = 1;
    m.code = b.finish();
    m.states = {root};
    s.model.name = kSampleScriptName;
    s.model.strings = {kSampleGlareKind};
    s.model.machines = {m};

    // The player's script: its start handler reports to a row the engine does not know, then shakes
    // the view and arms the player; it fires while the fire button is held.
    CodeBuilder p(0, &s.bifs);
    p.label("entry").brk();
    p.label("start").push_int(0).builtin("SampleStart", 1, 1);
    add_start_shake(p);
    add_player_rifle_start(p);
    State playerRoot = State::own("entry");
    playerRoot.events = {{41, 1, 1, "start"}};
    add_player_fire_handler(p, playerRoot);
    add_player_event_rows(p, playerRoot);
    Machine pm;
    pm.code = p.finish();
    pm.states = {playerRoot};
    s.player.name = kSamplePlayerClassName;
    s.player.machines = {pm};

    // The prop's and the tank's trigger scripts ask for their children when they start; the children's
    // scripts only take their start event.
    auto trigger_class = [&](const char* name, const char* asset, bool tank) {
        CodeBuilder t(0, &s.bifs);
        t.label("entry").brk();
        t.label("start");
        if (tank)
            t.push_int(0).push_int(0).ls(0).builtin("CreateChildRootHierObject", 3, 3);
        else
            t.push_int(0).push_int(1).ls(0).builtin("CreateChild", 3, 3);
        t.brk();
        State root = State::own("entry");
        root.events = {{41, 1, 1, "start"}};
        Machine machine;
        machine.code = t.finish();
        machine.states = {root};
        ClassModel model;
        model.name = name;
        model.strings = {asset};
        model.machines = {machine};
        return model;
    };
    auto child_class = [&](const char* name) {
        CodeBuilder c(0, &s.bifs);
        c.label("entry").brk();
        c.label("start").brk();
        State root = State::own("entry");
        root.events = {{41, 1, 1, "start"}};
        Machine machine;
        machine.code = c.finish();
        machine.states = {root};
        ClassModel model;
        model.name = name;
        model.machines = {machine};
        return model;
    };
    s.objects = {trigger_class(kSamplePropTriggerClass, kSamplePropAsset, false),
                 trigger_class(kSampleTankTriggerClass, kSampleTankAsset, true), child_class(kSamplePropChildClass),
                 child_class(kSampleTankChildClass)};
    add_save_point_rows(s);
    add_hard_save_point_rows(s);
    add_creation_classes(s);
    add_view_rows(s);
    add_blast_trigger_rows(s);
    return s;
}

void add_blast_trigger_rows(LevelScript& script) {
    CodeBuilder b(0, &script.bifs);
    // CreateExplosion(radius, loudness, x, y, z, damage, flag) beside the trigger's centre.
    auto blast = [&]() {
        b.push_float(kSampleBlastRadius).push_float(kSampleBlastLoudness);
        b.push_float(kSampleBlastOffset[0]).push_float(kSampleBlastOffset[1]).push_float(kSampleBlastOffset[2]);
        b.push_float(kSampleBlastDamage).push_int(1).builtin("CreateExplosion", 7, 7);
    };
    b.label("entry").brk();
    b.label("start").brk();
    // Only the first entry sets the blasts off (global 0 remembers it).
    b.label("enter").lg(0).bne("first").brk();
    b.label("first").push_int(1).sg(0);
    blast();
    b.push_int(kSampleBlastGapTicks).push_int(kSampleBlastEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("second");
    blast();
    b.brk();
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleBlastEvent, 1, 1, "second"}, {kSampleEnterEvent, 1, 1, "enter"}};
    Machine machine;
    machine.globals = 1;
    machine.code = b.finish();
    machine.states = {root};
    ClassModel model;
    model.name = kSampleBlastTriggerClass;
    model.machines = {machine};
    script.objects.push_back(model);
}

void add_save_point_rows(LevelScript& script) {
    CodeBuilder b(0, &script.bifs);
    b.label("entry").brk();
    // The response waits for the level to run: asked for while the level loads, the save point
    // would already choose where the player starts and what the load restores.
    b.label("start").push_int(kSampleSavePoint).push_int(0).builtin("RegisterSavePoint", 2, 2);
    b.push_int(kSampleSaveValue).sg(0);
    b.push_int(kSampleSaveTicks).push_int(kSampleSaveEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("respond").push_int(kSampleSavePoint).push_int(1).builtin("PerformSavePointResponse", 2, 2).brk();
    // Saving writes the global's low bits; restoring reads them back into it.
    b.label("save").lg(0).push_int(kSampleSaveBits).builtin("SerializeValue", 1, 2).sg(0).brk();
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleSaveEvent, 1, 1, "respond"}, {kSaveLoadEvent, 1, 1, "save"}};
    Machine machine;
    machine.globals = 1;
    machine.code = b.finish();
    machine.states = {root};
    ClassModel model;
    model.name = kSampleSavePointClass;
    model.machines = {machine};
    script.objects.push_back(model);
}

void add_hard_save_point_rows(LevelScript& script) {
    CodeBuilder b(0, &script.bifs);
    b.label("entry").brk();
    b.label("start").push_int(kSampleHardSavePoint).push_int(0).builtin("RegisterSavePoint", 2, 2).brk();
    b.label("enter").push_int(kSampleHardSavePoint).push_int(0).builtin("PerformSavePointResponse", 2, 2).brk();
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleEnterEvent, 1, 1, "enter"}};
    Machine machine;
    machine.code = b.finish();
    machine.states = {root};
    ClassModel model;
    model.name = kSampleSaveTriggerClass;
    model.machines = {machine};
    script.objects.push_back(model);
}

void add_view_rows(LevelScript& s) {
    CodeBuilder v(0, &s.bifs);
    v.label("entry").brk();
    v.label("start").builtin("BreakPoint", 0, 0);
    v.push_int(kSampleWideViewTicks).push_int(kSampleWideViewEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    v.brk();
    v.label("wide").push_float(kSampleWideView).push_int(1).builtin("SetGameFOV", 2, 2);
    v.push_int(kSampleNarrowViewTicks).push_int(kSampleNarrowViewEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    v.brk();
    v.label("narrow").push_float(kSampleNormalView).push_int(0).builtin("SetGameFOV", 2, 2).brk();
    s.model.machines.push_back(handler_machine(
            v, {{41, 1, 1, "start"}, {kSampleWideViewEvent, 1, 1, "wide"}, {kSampleNarrowViewEvent, 1, 1, "narrow"}}));
}

void add_coop_fog_rows(LevelScript& s) {
    for (State& state : s.model.machines[0].states)
        std::erase_if(state.events, [](const EventHandler& e) { return e.id == kSampleFogEvent; });
    CodeBuilder f(0, &s.bifs);
    f.label("entry").brk();
    f.label("fog_red").push_float(kSampleFogStart).push_float(kSampleFogEnd);
    f.push_float(kSampleFogRed).push_float(kSampleFogGreen).push_float(kSampleFogBlue);
    f.push_int(1).push_int(0).push_float(0.0f).builtin("GetObjInfo", 2, 3);
    f.builtin("SetFogParams", 6, 6);
    f.push_int(kSampleFogDefaultTicks).push_int(kSampleFogDefaultEvent).push_int(0);
    f.builtin("RegisterTimerEvent", 3, 3).brk();
    s.bifs.set_counts("SetFogParams", 6, 6);
    s.model.machines.push_back(handler_machine(f, {{kSampleFogEvent, 1, 1, "fog_red"}}));
}

namespace {

// A trigger class's empty entry and start, and the head of its "enter" handler that lets only the
// first entry through (global 0 remembers it); the caller writes what that entry does.
void first_entry_only(CodeBuilder& b) {
    b.label("entry").brk();
    b.label("start").brk();
    b.label("enter").lg(0).bne("first").brk();
    b.label("first").push_int(1).sg(0);
}

// A trigger class whose start drops the pick-up named by its string 0 at the trigger.
ClassModel pickup_drop_class(LevelScript& s, const char* className, const char* pickupName) {
    CodeBuilder t(0, &s.bifs);
    t.label("entry").brk();
    // The arguments, then the word the result comes back in.
    t.label("start").ls(0).push_int(0).push_int(0).builtin("CreateDumpObject", 2, 3).pop(1).brk();
    return one_state_class(className, t, {pickupName});
}

} // namespace

void add_coop_tutorial_rows(LevelScript& s) {
    CodeBuilder b(0, &s.bifs);
    // Only the first entry shows the text.
    first_entry_only(b);
    b.push_int(kSampleTutorialText).builtin("DisplayTutorialText", 1, 1);
    b.push_int(kSampleTutorialTicks).push_int(kSampleTutorialCloseEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.brk();
    b.label("close").builtin("KillTutorialText", 0, 0).brk();
    s.objects.push_back(handler_class(kSampleTutorialTriggerClass, b,
                                      {{kSampleTutorialCloseEvent, 1, 1, "close"}, {kSampleEnterEvent, 1, 1, "enter"}}, 1));
}

void add_coop_compartment_rows(LevelScript& s) {
    CodeBuilder d(0, &s.bifs);
    d.label("entry").brk();
    // The connection data is read once the level's triggers have started: the hop counts wait for
    // the level to run.
    d.label("start").push_int(1).push_int(kSampleDistancesEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    d.brk();
    d.label("distances").push_int(kSampleCompartmentCount).push_int(kSampleObjectiveCompartment);
    d.builtin("AssignCptDistances", 2, 2).brk();
    s.model.machines.push_back(handler_machine(d, {{41, 1, 1, "start"}, {kSampleDistancesEvent, 1, 1, "distances"}}));

    CodeBuilder t(0, &s.bifs);
    t.label("entry").brk();
    t.label("start");
    for (int i = 0; i < 4; i++)
        t.push_int(kSampleObjectiveCompartment);
    t.push_int(0).builtin("RegisterCompartmentTrigger", 5, 5).brk();
    s.objects.push_back(one_state_class(kSampleLeadTriggerClass, t));
}

void add_coop_fall_rows(LevelScript& s) {
    constexpr uint8_t I = BS_TYPE_INT;
    CodeBuilder f(0, &s.bifs);
    f.label("entry").brk();
    f.label("start").push_int(1).builtin("SetPlayerFallingDamage", 1, 1).brk();
    f.label("fall").lw(0).push_int(kCoopDeadlyFallDamage).arith(BS_OP_GTE, I, I).bne("survived");
    f.builtin("PlayerDeath", 0, 0);
    f.label("survived").brk();
    s.player.machines.push_back(handler_machine(f, {{41, 1, 1, "start"}, {225, 1, 1, "fall"}}));
}

void add_coop_exit_rows(LevelScript& s) {
    constexpr uint8_t I = BS_TYPE_INT;
    CodeBuilder b(0, &s.bifs);
    // Whether the sender (local 1) is player 0's script object.
    auto is_player0 = [&]() {
        b.lw(1).push_int(1).push_int(0).push_float(0.0f).builtin("GetObjInfo", 2, 3).arith(BS_OP_EQ, I, I);
    };
    b.label("entry").brk();
    b.label("start").brk();
    b.label("enter");
    is_player0();
    b.bne("enter_1").push_int(1).sg(0).jmp("both");
    b.label("enter_1").push_int(1).sg(1);
    // Both in, and not ended before: the level is won.
    b.label("both").lg(0).lg(1).op(BS_OP_AND).bne("wait");
    b.lg(2).push_int(0).arith(BS_OP_EQ, I, I).bne("wait");
    b.push_int(1).sg(2).push_int(1).builtin("EndLevel", 1, 1);
    b.label("wait").brk();
    b.label("leave");
    is_player0();
    b.bne("leave_1").push_int(0).sg(0).brk();
    b.label("leave_1").push_int(0).sg(1).brk();
    s.objects.push_back(handler_class(kSampleExitTriggerClass, b, {{262, 1, 1, "enter"}, {263, 1, 1, "leave"}}, 3));
}

void add_coop_share_rows(LevelScript& s) {
    CodeBuilder d(0, &s.bifs);
    d.label("entry").brk();
    d.label("use").push_int(1).builtin("SampleTriggerUse", 1, 1).brk();
    d.label("release").push_int(1).builtin("SampleTriggerRelease", 1, 1).brk();
    s.model.machines.push_back(handler_machine(d, {{264, 1, 1, "use"}, {393, 1, 1, "release"}}));

    s.objects.push_back(pickup_drop_class(s, kSampleAmmoTriggerClass, kSampleCoopAmmoName));
}

void add_exit_trigger_rows(LevelScript& s) {
    CodeBuilder b(0, &s.bifs);
    // Only the first entry ends the level: the player stands in the trigger while the level winds
    // down.
    first_entry_only(b);
    b.push_int(1).builtin("EndLevel", 1, 1).brk();
    s.objects.push_back(handler_class(kSampleExitTriggerClass, b, {{kSampleEnterEvent, 1, 1, "enter"}}, 1));
}

void add_health_pickup_rows(LevelScript& s) {
    s.objects.push_back(pickup_drop_class(s, kSampleHealthTriggerClass, kSampleHealthPickupName));
}

} // namespace tools::script
