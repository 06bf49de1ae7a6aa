// The sample disc's level script.
#include "tools/script/level_script.h"

#include "source/system/crc.h"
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
// (`SetObjInfo(2, 0, -damage)`).
void add_player_event_rows(CodeBuilder& p, State& root) {
    for (uint16_t event : kSamplePlayerEvents) {
        const std::string label = "player_event_" + std::to_string(event);
        p.label(label).push_int(event).lw(0).builtin(kSamplePlayerEventRow, 2, 2);
        if (event == kSamplePlayerHitEvent) {
            p.push_int(kHurtPlayerCode).push_int(0).lw(0).lm(kHitDamageWord).cast(BS_TYPE_INT).neg(BS_TYPE_INT);
            p.builtin("SetObjInfo", 2, 3).pop(1);
        }
        p.brk();
        root.events.push_back({event, 1, 1, CodeRef(label)});
    }
    std::stable_sort(root.events.begin(), root.events.end(),
                     [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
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
    soldier.label("start").brk();
    soldier.label("heard").push_int(1).builtin("SetHeadTrackPlayer", 1, 1);
    soldier.push_int(kSampleSoldierHeardEvent).push_int(1).builtin("DisplayPromptInteger", 2, 2).brk();
    soldier.label("close").lg(0).bne("first_close").brk();
    soldier.label("first_close").push_int(1).sg(0);
    soldier.push_int(kSampleSoldierCloseEvent).push_int(1).builtin("DisplayPromptInteger", 2, 2).brk();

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
    for (uint16_t event : kSampleSoldierEvents)
        soldier.label("walk_event_" + std::to_string(event)).push_int(event).builtin(kSampleSoldierEventRow, 1, 1).brk();
    ClassModel soldierClass = one_state_class(kSampleSoldierClass, soldier);
    soldierClass.machines[0].globals = 1;
    soldierClass.machines[0].states[0].events = {
        {41, 1, 1, "start"}, {kSampleSoldierHeardEvent, 1, 1, "heard"}, {kSampleSoldierCloseEvent, 1, 1, "close"}};
    std::vector<EventHandler>& soldierEvents = soldierClass.machines[0].states[0].events;
    for (uint16_t event : kSampleSoldierEvents)
        soldierEvents.push_back({event, 1, 1, CodeRef("walk_event_" + std::to_string(event))});
    // The engine looks a state's handlers up in ascending id order and stops at the first larger id:
    // the walk events (52..194) go between the start and heard events and the close event (218).
    std::stable_sort(soldierEvents.begin(), soldierEvents.end(),
                     [](const EventHandler& a, const EventHandler& b) { return a.id < b.id; });
    s.objects.push_back(soldierClass);
    // The soldier's rifle, the gun points' script and the grenade responses' scripts: each takes its
    // AI behaviour's events and does nothing more.
    auto quiet = [&s](const char* name, const auto& events) {
        CodeBuilder code(0, &s.bifs);
        code.label("entry").brk();
        code.label("start").brk();
        code.label("behavior").brk();
        ClassModel model = one_state_class(name, code);
        for (uint16_t event : events)
            model.machines[0].states[0].events.push_back({event, 1, 1, "behavior"});
        s.objects.push_back(model);
    };
    quiet(kSampleSoldierRifleClass, kSampleSoldierRifleEvents);
    quiet(kSampleGunPointClass, kSampleGunPointEvents);
    quiet(kGrenadeResponseClass, kGrenadeResponseEvents);
    quiet(kGrenadeRunawayClass, kGrenadeResponseEvents);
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

LevelScript sample_level_script() {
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
    b.label("stream").push_int(0).push_int(1).push_int(2).push_int(2).builtin("LoadCompartment", 4, 4).brk();
    add_fog_rows(b, root_events, false);
    b.label("music_a").push_int(0).builtin("TracewindEvent", 1, 1);
    b.push_int(kSampleMusicBTicks).push_int(kSampleMusicBEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3).brk();
    b.label("music_b").push_int(1).builtin("TracewindEvent", 1, 1).brk();
    b.label("blur").push_float(kSampleBlurAmount).push_float(kSampleBlurRampIn).push_float(kSampleBlurRampOut);
    b.push_float(kSampleBlurHold).builtin("SetMotionBlurDuration", 4, 4).brk();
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
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleWideViewEvent, 1, 1, "wide"}, {kSampleNarrowViewEvent, 1, 1, "narrow"}};
    Machine m;
    m.code = v.finish();
    m.states = {root};
    s.model.machines.push_back(m);
}

void add_coop_tutorial_rows(LevelScript& s) {
    CodeBuilder b(0, &s.bifs);
    b.label("entry").brk();
    b.label("start").brk();
    // Only the first entry shows the text (global 0 remembers it).
    b.label("enter").lg(0).bne("first").brk();
    b.label("first").push_int(1).sg(0);
    b.push_int(kSampleTutorialText).builtin("DisplayTutorialText", 1, 1);
    b.push_int(kSampleTutorialTicks).push_int(kSampleTutorialCloseEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.brk();
    b.label("close").builtin("KillTutorialText", 0, 0).brk();
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleTutorialCloseEvent, 1, 1, "close"}, {kSampleEnterEvent, 1, 1, "enter"}};
    Machine machine;
    machine.globals = 1;
    machine.code = b.finish();
    machine.states = {root};
    ClassModel model;
    model.name = kSampleTutorialTriggerClass;
    model.machines = {machine};
    s.objects.push_back(model);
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
    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"}, {kSampleDistancesEvent, 1, 1, "distances"}};
    Machine m;
    m.code = d.finish();
    m.states = {root};
    s.model.machines.push_back(m);

    CodeBuilder t(0, &s.bifs);
    t.label("entry").brk();
    t.label("start");
    for (int i = 0; i < 4; i++)
        t.push_int(kSampleObjectiveCompartment);
    t.push_int(0).builtin("RegisterCompartmentTrigger", 5, 5).brk();
    State troot = State::own("entry");
    troot.events = {{41, 1, 1, "start"}};
    Machine tm;
    tm.code = t.finish();
    tm.states = {troot};
    ClassModel model;
    model.name = kSampleLeadTriggerClass;
    model.machines = {tm};
    s.objects.push_back(model);
}

} // namespace tools::script
