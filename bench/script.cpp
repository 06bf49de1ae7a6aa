// Script machine speed on one core, on code assembled with tools/script and run as event handlers:
//   (1) a counting loop over a frame word (LW, PUSH, ADD, SW, LW, PUSH, LT, BNE, JMP);
//   (2) the same over a global;
//   (3) calls of a three-argument function (FNCALL, RETURN with its result);
//   (4) runs of a ten-instruction handler through BSExecuteThread.
//   (5) frames of the script update over 200 objects of 4 machines: 32 events queued a frame reach
//       all four threads (128 handler runs of ten instructions), and machine 0's handler raises an
//       immediate event on its own object (128 nested runs): 256 handler runs a frame; beside them
//       256 timers are registered and fire each frame (their event is one the class does not handle,
//       so it stops at the class's event bits: the event pool holds 256 records, all of a frame's).
//   (6) rounds of 100 messages sent to 300 listeners of mixed filters (10 accept every message; the
//       others test every mode of kinds 1 and 4, and kinds 2 and 3, and refuse) and the delivery of
//       the 1,000 accepted ones;
//   (7) updates of the eleven schedules, each with 5 registrations made through the register
//       built-ins whose tests run and fail (the target check, with real line-of-sight tests, every
//       7th update, the corpse search every 29th).
// The counter `ips` is instructions per second for (1)-(3): the floor is 50 M, the aim 150 M. For (4)
// `runs` is handler runs per second: the floor is 3 M, so that 256 events and 1,024 messages a frame
// take under 0.45 ms. For (5) `frames` is script updates per second: the floor is 5,000. For (6)
// `rounds` per second: the floor is 1,000. For (7) `updates` per second: the floor is 5,000.

#include "source/ai_core/aiobject.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/lightrecords.h"
#include "source/ai_script/propertydata.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsmessage.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsschedule.h"
#include "source/ai_script/bstimer.h"
#include "source/ai_script/triggerobject.h"
#include "source/scene/scenenode.h"
#include "source/ai_script/bifuncs.h"
#include "tests/support/builtin_harness.h"
#include "tools/property/prop_tree_writer.h"
#include "tests/support/flex_trigger.h"
#include "tools/script/code_samples.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace tools::script;

constexpr int32_t kSteps = 100000;

// A host with one object whose state's event 40 handler is `code`.
struct Bench {
    explicit Bench(Code code) {
        g_uBSInstructionBudget = 0xFFFFFFFFu;
        Machine m;
        m.globals = 4;
        m.code = std::move(code);
        const uint32_t size = static_cast<uint32_t>(m.code.words.size());
        m.code.words.push_back(BSMakeInstruction(BS_OP_BREAK, 1)); // the entry code
        State s = State::own(CodeRef::at(0, size));
        s.events = {{40, 1, 1, CodeRef::at(0, 0)}};
        m.states = {s};
        ClassModel c;
        c.name = "Bench";
        c.machines = {m};
        if (!host.load(c)) throw std::runtime_error("the benchmark's class is refused");
        object = host.create("Bench");
        thread = ScriptHost::thread(object, 0);
        handler = &thread->m_pState->m_pEventHandlers.get()[0];
    }
    ~Bench() { g_uBSInstructionBudget = BS_DEFAULT_INSTRUCTION_BUDGET; }
    void run() { BSMachineRunEventHandler(object, thread, handler, 0, nullptr); }

    ScriptHost host;
    BSObject* object = nullptr;
    BSMachineThread_struct* thread = nullptr;
    const BSCode_EventHandlerEntry_struct* handler = nullptr;
};

void loop_benchmark(benchmark::State& state, Code code, uint32_t perStep) {
    Bench b(std::move(code));
    for (auto _ : state)
        b.run();
    state.counters["ips"] =
        benchmark::Counter(double(state.iterations()) * kSteps * perStep, benchmark::Counter::kIsRate);
}

void BM_CountingLoopFrame(benchmark::State& state) {
    loop_benchmark(state, counting_loop(kSteps), kCountingLoopStep);
}
BENCHMARK(BM_CountingLoopFrame);

void BM_CountingLoopGlobals(benchmark::State& state) {
    loop_benchmark(state, counting_loop_globals(kSteps), kCountingLoopStep);
}
BENCHMARK(BM_CountingLoopGlobals);

void BM_CallReturn(benchmark::State& state) {
    loop_benchmark(state, call_loop(kSteps), kCallLoopStep);
}
BENCHMARK(BM_CallReturn);

void BM_HandlerRuns(benchmark::State& state) {
    Bench b(ten_instruction_handler());
    for (auto _ : state)
        b.run();
    state.counters["runs"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandlerRuns);

// (5): the script update of a frame.
void bif_raise_immediate(s32** top, void*) {
    const s32* a = *top - g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iArgs;
    BSObjectTriggerEvent(g_pBSObject, static_cast<unsigned short>(a[1]), nullptr, g_pBSObject, true);
    *top -= g_pBuiltInFunctions[g_iCurrentBIFIndex].m_iPop;
}

void add_ten_instructions(CodeBuilder& b) {
    b.lw(0).push_int(1).arith(BS_OP_ADD, BS_TYPE_INT, BS_TYPE_INT).sg(0);
    b.lg(1).push_int(2).arith(BS_OP_MULT, BS_TYPE_INT, BS_TYPE_INT).sg(1).op(BS_OP_TRACE).brk();
}

void BM_ScriptUpdateFrame(benchmark::State& state) {
    constexpr int kObjects = 200, kMachines = 4, kEvents = 32, kTimers = 256;
    ScriptHost host;
    host.builtin("RaiseImmediate", 1, 1, bif_raise_immediate);
    ClassModel c;
    c.name = "Frame";
    for (int i = 0; i < kMachines; i++) {
        Machine m;
        m.globals = 2;
        CodeBuilder b(0, &host.bifs);
        b.label("entry").brk();
        b.label("queued");
        if (i == 0) b.push_int(42).builtin("RaiseImmediate", 1, 1);
        add_ten_instructions(b);
        b.label("immediate");
        add_ten_instructions(b);
        m.code = b.finish();
        State s = State::own("entry");
        s.events = {{40, 1, 1, "queued"}, {42, 1, 1, "immediate"}};
        m.states = {s};
        c.machines.push_back(m);
    }
    BSClass_struct* cls = host.load(c);
    if (!cls) {
        state.SkipWithError("the benchmark's class is refused");
        return;
    }
    // The objects are the level's: made during start-up from the start-up areas, then started.
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES * kObjects);
    BSUtilInitStartupAllocator(kObjects * BSUtilComputeClassMemoryRequirements(cls));
    std::vector<BSObject*> objects;
    for (int i = 0; i < kObjects; i++)
        objects.push_back(host.create("Frame"));
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    for (BSObject* o : objects)
        if (o) BSObjectTriggerEvent(o, BS_EVENT_START, nullptr, nullptr, true);
    if (!objects.back()) {
        state.SkipWithError("no script objects");
        return;
    }
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < kEvents; k++)
            BSObjectTriggerEvent(objects[(next + k) % kObjects], 40, nullptr, nullptr, false);
        for (int k = 0; k < kTimers; k++)
            BSRegisterTimerEvent(1, 43, objects[(next + k) % kObjects], nullptr, TIMER_ADD_ANOTHER);
        next = (next + kEvents) % kObjects;
        host.tick(1.0f);
    }
    if (BSTimerPending() != 0) state.SkipWithError("timers were left pending");
    for (int i = 0; i < kMachines; i++)
        if (ScriptHost::globals(objects[0], i)[0] != 1) state.SkipWithError("the handlers did not run");
    state.counters["frames"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScriptUpdateFrame);

// Makes the level's objects during start-up (from the start-up areas; `names[i]` the class of
// object i, with trigger i), then starts them in order.
std::vector<BSObject*> level_objects(const std::vector<const char*>& names, TriggerObject* triggers) {
    int bytes = 0;
    for (const char* name : names)
        bytes += BSUtilComputeClassMemoryRequirements(GetClassFromDatabase(name));
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    BSInitBSObjectStartupAllocator(BS_OBJECT_STARTUP_RECORD_BYTES * static_cast<int>(names.size()));
    BSUtilInitStartupAllocator(bytes);
    std::vector<BSObject*> objects;
    for (size_t i = 0; i < names.size(); i++) {
        BSObject* o = nullptr;
        CreateBSObject(names[i], &o, nullptr, triggers ? &triggers[i] : nullptr, nullptr);
        objects.push_back(o);
    }
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    for (BSObject* o : objects)
        if (o) BSObjectTriggerEvent(o, BS_EVENT_START, nullptr, nullptr, true);
    return objects;
}

// (6): messages.
void BM_MessageRound(benchmark::State& state) {
    constexpr int kListeners = 300, kSends = 100;
    ScriptHost host;
    // One class per filter (kind, word), each one machine listening for message 10 in a
    // ten-instruction handler. Filter 0 accepts every message; the others refuse the sender below.
    const struct {
        uint8_t kind;
        uint32_t word;
        int listeners;
    } filters[] = {{0, 0, 10}, {1, 1, 30},        {1, 2, 30},        {1, 3, 30}, {1, 4, 30},
                   {1, 5, 30}, {2, 7u << 16, 40}, {3, 9u << 16, 40}, {4, 1, 30}, {4, 3, 30}};
    std::vector<const char*> names;
    static std::string classNames[10];
    for (int f = 0; f < 10; f++) {
        Machine m;
        m.globals = 2;
        CodeBuilder b;
        b.label("entry").brk();
        b.label("h");
        b.lw(0).push_int(1).arith(BS_OP_ADD, BS_TYPE_INT, BS_TYPE_INT).sg(0);
        b.lg(1).push_int(2).arith(BS_OP_MULT, BS_TYPE_INT, BS_TYPE_INT).sg(1).op(BS_OP_TRACE).brk();
        m.code = b.finish();
        State st = State::own("entry");
        st.messages = {{10, filters[f].kind, filters[f].word, 1, "h"}};
        m.states = {st};
        ClassModel c;
        classNames[f] = "Filter" + std::to_string(f);
        c.name = classNames[f];
        c.machines = {m};
        if (!host.load(c)) {
            state.SkipWithError("the benchmark's classes are refused");
            return;
        }
        for (int k = 0; k < filters[f].listeners; k++)
            names.push_back(classNames[f].c_str());
    }
    if (names.size() != kListeners) {
        state.SkipWithError("the filters do not add up to the listeners");
        return;
    }
    // Listeners: ID 2, group 4 of category 3; the sender (the last object): ID 1, group 5 of
    // category 5, the proxy of its messages.
    static TriggerObject triggers[kListeners + 1];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> fields;
    for (int i = 0; i <= kListeners; i++) {
        fields.push_back(std::make_unique<shooter_test::FlexTrigger>(triggers[i]));
        fields.back()->SetInt("ID", i == kListeners ? 1 : 2);
        fields.back()->SetList("Group", {i == kListeners ? 0x00050005u : 0x00030004u});
    }
    names.push_back(classNames[1].c_str());
    std::vector<BSObject*> listeners = level_objects(names, triggers);
    BSObject* sender = listeners.back();
    for (int i = 0; i <= kListeners; i++)
        triggers[i].m_pScriptObject = listeners[static_cast<size_t>(i)];
    for (BSObject* o : listeners)
        if (!o) {
            state.SkipWithError("no listeners");
            return;
        }
    for (auto _ : state) {
        for (int k = 0; k < kSends; k++)
            BSSendMessage(10, sender, nullptr, sender, nullptr);
        BSProcessMessages(BS_MESSAGE_BUDGET);
    }
    if (BSMessagesWaiting() != 0) state.SkipWithError("messages were left waiting");
    if (ScriptHost::globals(listeners[0], 0)[0] != 1) state.SkipWithError("the handlers did not run");
    if (ScriptHost::globals(listeners[10], 0)[0] != 0) state.SkipWithError("a refusing filter accepted");
    state.counters["rounds"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MessageRound);

// (7): schedules. The watchers' AI objects perceive for real (no scripted answers): the target
// checks run their line-of-sight tests.
class BenchAI : public CAIObject {
public:
    explicit BenchAI(ISceneNode* node) : CAIObject(nullptr), m_pNode(node) {}
    void GetLookDirection(CVector3& direction, CVector3& eye) override {
        GetLookDirectionFromNode(m_pNode, direction, eye);
    }
    ISceneNode* GetSceneNode() override { return m_pNode; }
    ISceneNode* m_pNode;
};

class BenchNode : public ISceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    void GetForward(CVector3& out) const override { out = CVector3(0.0f, 1.0f, 0.0f); }
    CAIObject* GetAIObject() override { return &ai; }
    BSObject* GetScriptObject() const override { return ai.GetScriptObject(); }
    CVector3 position;
    BenchAI ai{this};
};

s32 fword(float f) {
    s32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Registrations made as scripts make them, through the register built-ins.
void BM_ScheduleUpdate(benchmark::State& state) {
    constexpr int kPerSchedule = 5;
    ScriptHost host;
    if (!host.load_simple_recorder("Watcher", {})) {
        state.SkipWithError("the benchmark's class is refused");
        return;
    }
    // Watchers at the origin with a target at distance 10 (squared 100); that target is an AI object
    // 10 ahead on y.
    std::vector<std::unique_ptr<BenchNode>> nodes;
    std::vector<std::unique_ptr<BSGO_Dummy>> games;
    auto placed = [&](float y) {
        nodes.push_back(std::make_unique<BenchNode>());
        nodes.back()->position = CVector3(0.0f, y, 0.0f);
        games.push_back(std::make_unique<BSGO_Dummy>());
        games.back()->SetSceneNode(nodes.back().get());
        BSObject* o = host.start("Watcher", nullptr, games.back().get());
        nodes.back()->ai.m_pScriptObject = o;
        nodes.back()->ai.Init();
        nodes.back()->ai.PreUpdate();
        nodes.back()->ai.UpdateFromGameObject(nodes.back().get());
        return o;
    };
    BSObject* ahead = placed(10.0f);
    const s32 wa = static_cast<s32>(ptr32<BSObject>(ahead).word());
    BSScheduleSetup table[BS_NUM_SCHEDULES];
    BSScheduleTable(table);
    for (const BSScheduleSetup& s : table)
        for (int k = 0; k < kPerSchedule; k++) {
            BSObject* o = placed(0.0f);
            BenchNode* node = nodes.back().get();
            const s32 wo = static_cast<s32>(ptr32<BSObject>(o).word());
            node->ai.m_targeting.m_target = CAITarget::NonAI(ahead);
            node->ai.m_targeting.m_vModifiedTargetPosition = CVector3(0.0f, 10.0f, 0.0f); // 10 away
            auto call = [&](BSBuiltInFunction f, const std::vector<s32>& args) {
                shooter_test::BuiltinHarness h;
                const s16 n = static_cast<s16>(args.size());
                return h.call(f, args, static_cast<s16>(n - 1), n, o, node) ? h.result() : 0;
            };
            s32 handle = 0;
            if (s.schedule == &g_DistanceToTargetSchedule) // between near and far
                handle = call(BIFunc_RegisterDistanceToTarget, {300, 7, 15, 0});
            if (s.schedule == &g_TargetSearchSchedule) { // the list matches no one
                shooter_test::BuiltinHarness h;
                h.call(BIFunc_AIGetSoldierMatchListStruct, {}, -1, 0, o, node);
                node->ai.m_scriptMatches[0] = {AISTATUS_IS_ENEMY, 15, AISTATUS_EQUAL};
                handle = call(BIFunc_RegisterTargetSearch, {2, fword(30.0f), fword(45.0f), h.result(), 1, 300, 0});
            }
            if (s.schedule == &g_TargetCheckSchedule) // fires when the target leaves the line of sight
                handle = call(BIFunc_RegisterTargetCheck, {3, fword(20.0f), fword(45.0f), wa, 300, 0});
            if (s.schedule == &g_CorpseSearchSchedule)
                handle = call(BIFunc_RegisterCorpseSearch, {fword(30.0f), fword(45.0f), 300});
            if (s.schedule == &g_CheckObjectsInsideRangeSchedule)
                handle = call(BIFunc_RegisterCheckObjectsInsideRange, {wo, wa, 300, 15, 17, 0});
            if (s.schedule == &g_CheckObjectsInsideRangeSchedule_Secondary)
                handle = call(BIFunc_RegisterCheckObjectsInsideRange_Secondary, {wo, wa, 300, 15, 17, 0});
            if (s.schedule == &g_CheckObjectsOutsideRangeSchedule)
                handle = call(BIFunc_RegisterCheckObjectsOutsideRange, {wo, wa, 300, 7, 15, 0});
            if (s.schedule == &g_CheckObjectsOutsideRangeSchedule_Secondary)
                handle = call(BIFunc_RegisterCheckObjectsOutsideRange_Secondary, {wo, wa, 300, 7, 15, 0});
            if (s.schedule == &g_CheckObjectsInsideAngularRangeSchedule)
                handle = call(BIFunc_RegisterCheckObjectsInsideAngularRange, {wa, wo, 300, fword(10.0f), 1, 0});
            if (s.schedule == &g_CheckObjectsOutsideAngularRangeSchedule)
                handle = call(BIFunc_RegisterCheckObjectsOutsideAngularRange, {wo, wa, 300, fword(10.0f), 0, 0});
            if (s.schedule == &g_PositionSchedule) // x > 5 fails
                handle = call(BIFunc_RegisterPositionCheck, {0, fword(5.0f), 300});
            if (handle == 0) {
                state.SkipWithError("no schedule registration");
                return;
            }
        }
    for (auto _ : state)
        BSUpdateBIFuncs();
    if (BSTimerPending() != 0 || host.deliveries.size() != 0) state.SkipWithError("a test passed");
    state.counters["updates"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    nodes.clear();
}
BENCHMARK(BM_ScheduleUpdate);

} // namespace

// The proximity pass: 40 tracked objects move through two leaves of 32 light-volume references each
// (each volume bounded by a plane, half of them shared by both leaves), so each pass mixes leaf
// reuse, full walks and the merge of two leaves' lists. Target: 10,000 passes a second.
namespace bench_proximity {

class MovingNode : public IMovingSceneNode {
public:
    void GetPosition(CVector3& out) const override { out = position; }
    CVector3 position;
};

} // namespace bench_proximity

static void BM_ProximityPass(benchmark::State& state) {
    using namespace bench_proximity;
    constexpr int kObjects = 40, kLights = 48;
    static PropPlane4 planes[kLights];
    static BPDLightVolume lights[kLights];
    for (int i = 0; i < kLights; ++i) {
        planes[i] = PropPlane4{1.0f, 0.0f, 0.0f, static_cast<float>(i - kLights / 2)};
        lights[i] = BPDLightVolume{};
        lights[i].numPlanes = 1;
        lights[i].planes = &planes[i];
    }
    std::vector<uint16_t> low, high;
    for (int i = 0; i < 32; ++i) {
        low.push_back(tools::property::prop_ref(2, static_cast<unsigned>(i)));
        high.push_back(tools::property::prop_ref(2, static_cast<unsigned>(i + 16)));
    }
    const std::vector<uint8_t> tree = tools::property::write_two_leaf_tree(0.0f, low, high).bytes;
    BPDHeader header{};
    header.numLightVolumes = kLights;
    BPDHeader* savedHeader = g_pBPDHeader;
    BPDLightVolume* savedLights = g_pLightVolumes;
    g_pBPDHeader = &header;
    g_pLightVolumes = lights;
    if (!PropTreeUseImage(tree.data(), static_cast<u32>(tree.size()), "bench")) {
        state.SkipWithError("the tree was refused");
        return;
    }
    std::vector<std::unique_ptr<MovingNode>> nodes;
    std::vector<std::unique_ptr<BSGO_Dummy>> handles;
    for (int i = 0; i < kObjects; ++i) {
        nodes.push_back(std::make_unique<MovingNode>());
        handles.push_back(std::make_unique<BSGO_Dummy>());
        handles.back()->SetSceneNode(nodes.back().get());
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < kObjects; ++i) {
            // Each object sweeps x across the planes and crosses the split every few frames.
            const float t = static_cast<float>((frame + 7 * i) % 64);
            nodes[i]->position = CVector3(t - 32.0f, (frame / 4 + i) % 2 ? 5.0f : -5.0f, 0.0f);
            UpdateProximityTriggerState(handles[i].get(), true, false, false);
        }
    }
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ReleasePropBSPTree();
    g_pBPDHeader = savedHeader;
    g_pLightVolumes = savedLights;
}
BENCHMARK(BM_ProximityPass);

BENCHMARK_MAIN();

