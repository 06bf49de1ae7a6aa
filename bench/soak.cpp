// The soak: level 1_1 played for 30 console minutes on the virtual clock with the walk looped (the
// stick forward for five seconds, let go, back for five seconds, let go, again and again), and the
// program's peak resident memory compared with that of the same play stopped after its first
// console minute. Target: the long run's peak within 10 % of the short run's (nothing that grows with
// play time: pools, caches, logs, sound voices, script records).
//
// Two child processes, as a player starts the program (power-on, the front end, START, the restart);
// each peak is the kernel's count for the process and its re-executions. SHOOTER_SOAK_MINUTES sets
// the long run's console minutes (30 by default; a shorter run gives the same check sooner), and a
// smoke run (SHOOTER_BENCH_SMOKE) plays a few seconds of each.

#include "bench/program_run.h"
#include "tests/support/level_script.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr double kSoakRetracesPerSecond = 60000.0 / 1001.0;
constexpr u64 kSoakWalkFrom = 424;   // the stick's first push, in frames of the level
constexpr u64 kSoakLeg = 300;        // frames of one leg of the walk
constexpr u64 kSoakRest = 60;        // frames with the stick let go between legs

std::string g_soakProgram, g_soakDisc, g_soakInput, g_soakDir;

struct SoakRun {
    bool ok = false;
    std::string why;
    long peakKilobytes = 0;
    double wallSeconds = 0;
};

// Plays `frames` retraces of the level and returns the peak resident memory.
SoakRun soak_play(int frames) {
    SoakRun r;
    const std::string log = g_soakDir + "/run.log";
    std::vector<std::string> args = {"--disc",   g_soakDisc,   "--headless",
                                     "--clock",     "virtual",  "--input",    g_soakInput,
                                     "--frames",    std::to_string(frames), "--audio", "none",
                                     "--cards",     g_soakDir + "/cards"};
    const bench_support::ProgramRun run = bench_support::run_program(g_soakProgram, args, log);
    r.wallSeconds = run.wallSeconds;
    if (!run.ok) {
        r.why = run.why;
        return r;
    }
    r.peakKilobytes = run.usage.ru_maxrss;
    r.ok = true;
    return r;
}

// The long run's console minutes: 30, or SHOOTER_SOAK_MINUTES (at least 2).
double soak_minutes() {
    double minutes = 30;
    if (const char* given = std::getenv("SHOOTER_SOAK_MINUTES")) minutes = std::atof(given);
    return minutes < 2 ? 2 : minutes;
}

void BM_LevelSoak(benchmark::State& state) {
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const double minutes = soak_minutes();
    const int oneMinute = smoke ? 150 + shooter_test::kLevelOneStartRetraces : int(60 * kSoakRetracesPerSecond);
    const int whole = smoke ? 300 + shooter_test::kLevelOneStartRetraces : int(minutes * 60 * kSoakRetracesPerSecond);
    for (auto _ : state) {
        const SoakRun first = soak_play(oneMinute);
        if (!first.ok) return state.SkipWithError(first.why.c_str());
        const SoakRun all = soak_play(whole);
        if (!all.ok) return state.SkipWithError(all.why.c_str());
        state.SetIterationTime(all.wallSeconds);
        state.counters["console_minutes"] = double(whole) / kSoakRetracesPerSecond / 60.0;
        state.counters["peak_first_minute_MB"] = double(first.peakKilobytes) / 1024.0;
        state.counters["peak_MB"] = double(all.peakKilobytes) / 1024.0;
        state.counters["growth_%"] =
            first.peakKilobytes > 0 ? 100.0 * double(all.peakKilobytes - first.peakKilobytes) / double(first.peakKilobytes)
                                    : 0.0;
    }
    state.SetLabel("target: growth_% within 10");
}
BENCHMARK(BM_LevelSoak)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    g_soakProgram = std::string(SHOOTER_BINARY_DIR) + "/shooter";
    g_soakDisc = std::string(SHOOTER_BINARY_DIR) + "/disc";
    g_soakDir = (std::filesystem::temp_directory_path() / ("bench_soak_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_soakDir);
    g_soakInput = g_soakDir + "/walk-loop.input";
    // The shared way into the level, as docs/examples/walk.input takes it; then the walk, over and
    // over, to well past the longest run (frames of the level).
    tools::input::InputScriptWriter script = shooter_test::LevelOneScript(SHOOTER_SOURCE_DIR);
    const u64 end = kSoakWalkFrom + u64((soak_minutes() + 1) * 60 * kSoakRetracesPerSecond);
    for (u64 frame = kSoakWalkFrom; frame < end; frame += 2 * (kSoakLeg + kSoakRest)) {
        script.sticks(frame, 0, 0, 127);
        script.state(frame + kSoakLeg, 0, 0);
        script.sticks(frame + kSoakLeg + kSoakRest, 0, 0, -127);
        script.state(frame + 2 * kSoakLeg + kSoakRest, 0, 0);
    }
    if (!script.write(g_soakInput)) {
        std::fprintf(stderr, "bench_soak: cannot write %s\n", g_soakInput.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_soakDir);
    return 0;
}
