// The sample disc's level script.
#include "tools/script/level_script.h"

namespace tools::script {

LevelScript sample_level_script() {
    LevelScript s;
    constexpr uint8_t I = BS_TYPE_INT;
    CodeBuilder b(0, &s.bifs);
    b.label("entry").brk();
    b.label("start").push_int(kSampleTimerTicks).push_int(kSampleTimerEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSamplePromptNumber).push_int(1).builtin("DisplayPromptInteger", 2, 2);
    // The third compartment streams in beside the two the level starts with once the level runs
    // (while it loads, the start compartments are acquired after this handler).
    b.push_int(kSampleStreamTicks).push_int(kSampleStreamEvent).push_int(0).builtin("RegisterTimerEvent", 3, 3);
    b.push_int(kSampleLightOnTicks).push_int(kSampleLightOnEvent).push_int(0);
    b.builtin("RegisterTimerEvent", 3, 3).brk();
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

    State root = State::own("entry");
    root.events = {{41, 1, 1, "start"},
                   {kSampleTimerEvent, 1, 1, "timer"},
                   {kSampleLightOnEvent, 1, 1, "light_on"},
                   {kSampleLightOffEvent, 1, 1, "light_off"},
                   {kSampleStreamEvent, 1, 1, "stream"},
                   {kSampleEnterEvent, 1, 1, "enter"}};
    Machine m;
    m.globals = 1;
    m.code = b.finish();
    m.states = {root};
    s.model.name = kSampleScriptName;
    s.model.machines = {m};

    // The player's script: its start handler reports to a row the engine does not know.
    CodeBuilder p(0, &s.bifs);
    p.label("entry").brk();
    p.label("start").push_int(0).builtin("SampleStart", 1, 1).brk();
    State playerRoot = State::own("entry");
    playerRoot.events = {{41, 1, 1, "start"}};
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
    add_view_rows(s);
    return s;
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

} // namespace tools::script
