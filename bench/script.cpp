// Script machine speed on one core, on code assembled with tools/script and run as event handlers:
//   (1) a counting loop over a frame word (LW, PUSH, ADD, SW, LW, PUSH, LT, BNE, JMP);
//   (2) the same over a global;
//   (3) calls of a three-argument function (FNCALL, RETURN with its result);
//   (4) runs of a ten-instruction handler through BSExecuteThread.
// The counter `ips` is instructions per second for (1)-(3): the floor is 50 M, the aim 150 M. For (4)
// `runs` is handler runs per second: the floor is 3 M, so that 256 events and 1,024 messages a frame
// take under 0.45 ms.

#include "source/ai_script/bsmachine.h"
#include "tools/script/code_samples.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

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

} // namespace

BENCHMARK_MAIN();
