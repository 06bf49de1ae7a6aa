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
// The counter `ips` is instructions per second for (1)-(3): the floor is 50 M, the aim 150 M. For (4)
// `runs` is handler runs per second: the floor is 3 M, so that 256 events and 1,024 messages a frame
// take under 0.45 ms. For (5) `frames` is script updates per second: the floor is 5,000.

#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bstimer.h"
#include "tools/script/code_samples.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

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
    if (!host.load(c)) {
        state.SkipWithError("the benchmark's class is refused");
        return;
    }
    std::vector<BSObject*> objects;
    for (int i = 0; i < kObjects; i++)
        objects.push_back(host.start("Frame"));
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

} // namespace

BENCHMARK_MAIN();
