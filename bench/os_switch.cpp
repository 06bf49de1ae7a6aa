// Console thread switches: two threads ping-pong through message queues on the real clock.
// Each round trip is two switches (main -> partner -> main); the reported rate counts switches.

#include "bench/console_main.h"

#include <benchmark/benchmark.h>

namespace {

struct PingPong {
    OSMessageQueue ping, pong;
    OSMessage pingSlot[1], pongSlot[1];
    OSThread partner;
    alignas(32) u8 stack[4096];

    static void* serve(void* arg) {
        auto* self = static_cast<PingPong*>(arg);
        for (;;) {
            OSMessage m;
            OSReceiveMessage(&self->ping, &m, OS_MESSAGE_BLOCK);
            if (!m) return nullptr;
            OSSendMessage(&self->pong, m, OS_MESSAGE_BLOCK);
        }
    }

    explicit PingPong(OSPriority partnerPriority) {
        OSInitMessageQueue(&ping, pingSlot, 1);
        OSInitMessageQueue(&pong, pongSlot, 1);
        OSCreateThread(&partner, serve, this, stack + sizeof stack, sizeof stack, partnerPriority, 0);
        OSResumeThread(&partner);
    }
    ~PingPong() {
        OSSendMessage(&ping, nullptr, OS_MESSAGE_BLOCK);
        OSJoinThread(&partner, nullptr);
    }
    void round_trip() {
        OSMessage m = reinterpret_cast<OSMessage>(1);
        OSSendMessage(&ping, m, OS_MESSAGE_BLOCK);
        OSReceiveMessage(&pong, &m, OS_MESSAGE_BLOCK);
    }
};

// The partner has the higher priority: the send switches to it at once, its next receive switches
// back.
void BM_SwitchToHigherPriority(benchmark::State& state) {
    PingPong pp(OS_MAIN_THREAD_PRIORITY - 1);
    for (auto _ : state)
        pp.round_trip();
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["us_per_switch"] = benchmark::Counter(
        static_cast<double>(state.iterations() * 2),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SwitchToHigherPriority)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The partner has the same priority: each side runs until it blocks on its receive.
void BM_SwitchAmongEquals(benchmark::State& state) {
    PingPong pp(OS_MAIN_THREAD_PRIORITY);
    for (auto _ : state)
        pp.round_trip();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SwitchAmongEquals)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A console call that does not switch, for comparison.
void BM_NonSwitchingCall(benchmark::State& state) {
    OSMutex m;
    OSInitMutex(&m);
    for (auto _ : state) {
        OSLockMutex(&m);
        OSUnlockMutex(&m);
    }
}
BENCHMARK(BM_NonSwitchingCall);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
