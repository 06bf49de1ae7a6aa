// The whole game: `shooter` plays the sample disc's main road (power-on, the front end, START,
// the restart through the persistent block, mission 1 level 1) headless, as a player's run would,
// for a fixed number of frames of its last run. Two measures:
//
// - virtual clock: console seconds per host second (how much faster than the console the game
//   runs when nothing waits for real time; tests and replays run this way);
// - real clock: the share of one host core the game uses per console second while it keeps the
//   video rate, and the frames per second it keeps.
//
// The program runs as a child process, as a player starts it; its length in retraces comes from its
// own log line at the end ("... since power-on"). SHOOTER_BENCH_SMOKE (set by the test suite's
// smoke run) shortens the runs.

#include "bench/program_run.h"
#include "tests/support/level_script.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr double kRetracesPerSecond = 60000.0 / 1001.0;

struct Run {
    bool ok = false;
    std::string why;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    unsigned long long retraces = 0; // since power-on, all runs of the road
    double lastRunFps = 0;           // retraces per second over the last run, start-up excluded
};

std::string g_program, g_disc, g_input, g_tour, g_log;

bool smoke() {
    return std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
}

// Runs `program` (shooter unless given) with the pad script `input` to the end of its last run's
// `frames` retraces and measures it; the run counts when its log has the line `reached`.
Run play(const char* clock, int frames, const std::string& input, const std::string& program = g_program,
         const char* reached = "main: level 1_1 running") {
    Run r;
    const std::string framesText = std::to_string(frames);
    std::vector<std::string> args = {"--disc",   g_disc,    "--headless", "--clock", clock,
                                     "--input", input,      "--frames", framesText,  "--log",  "--audio",
                                     "none",    "--cards",  g_log + ".cards"};
    const bench_support::ProgramRun run = bench_support::run_program(program, args, g_log);
    r.wallSeconds = run.wallSeconds;
    r.cpuSeconds = double(run.usage.ru_utime.tv_sec) + double(run.usage.ru_stime.tv_sec) +
                   (double(run.usage.ru_utime.tv_usec) + double(run.usage.ru_stime.tv_usec)) / 1e6;
    if (!run.ok) {
        r.why = run.why;
        return r;
    }
    FILE* log = std::fopen(g_log.c_str(), "r");
    char line[512];
    bool reachedLevel = false;
    while (log && std::fgets(line, sizeof line, log)) {
        unsigned run = 0, span = 0;
        double seconds = 0;
        unsigned long long all = 0;
        if (std::sscanf(line, "host: stopping after %u retraces of this run (%u in %lf s), %llu since power-on",
                        &run, &span, &seconds, &all) == 4) {
            r.retraces = all;
            r.lastRunFps = seconds > 0 ? span / seconds : 0;
        }
        if (std::strstr(line, reached)) reachedLevel = true;
    }
    if (log) std::fclose(log);
    if (!reachedLevel || r.retraces == 0) {
        r.why = std::string("the run never logged \"") + reached + "\"; see " + g_log;
        return r;
    }
    r.ok = true;
    return r;
}

// Plays the road `state`'s iterations times on `clock`; false (the benchmark skipped) when a run
// fails. Sums the console seconds, host seconds, CPU seconds and the last runs' frame rates.
struct Totals {
    double console = 0, host = 0, cpu = 0, fps = 0;
};
bool play_all(benchmark::State& state, const char* clock, Totals& t, const std::string& input) {
    // A smoke run stays short, but long enough for the front end to take the pad script's START
    // (the frame limit bounds the run before the restart too, which ends after about 85 retraces)
    // and, after the restart, for the level's load and its intro film.
    const int frames = smoke() ? (input == g_input ? 150 + shooter_test::kLevelOneStartRetraces : 400)
                               : static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Run r = play(clock, frames, input);
        if (!r.ok) {
            state.SkipWithError(r.why.c_str());
            return false;
        }
        state.SetIterationTime(r.wallSeconds);
        t.console += double(r.retraces) / kRetracesPerSecond;
        t.host += r.wallSeconds;
        t.cpu += r.cpuSeconds;
        t.fps += r.lastRunFps;
    }
    return true;
}

// "empty": the shared way into level 1_1 and nothing done there.
void BM_MainRoadVirtualClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "virtual", t, g_input)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    state.counters["console_s_per_host_s"] = t.host > 0 ? t.console / t.host : 0;
}
BENCHMARK(BM_MainRoadVirtualClock)->Arg(721)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MainRoadRealClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "real", t, g_input)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    // The video rate the level kept, and the host time of the whole road (both process starts
    // included) per console second.
    state.counters["fps"] = t.fps / double(state.iterations());
    state.counters["host_s_per_console_s"] = t.console > 0 ? t.host / t.console : 0;
    state.counters["core_share"] = t.console > 0 ? t.cpu / t.console : 0;
}
BENCHMARK(BM_MainRoadRealClock)->Arg(721)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "level": docs/examples/tour.input, the level played: the lit room, a step, a turn, the rifle fired
// and a walk towards the far wall with the streamed room beyond it in view. On the virtual clock its
// speed is the level's alone (from its first retrace to its last, the road before it excluded), as
// a multiple of the console's: the target is at least 4. On the real clock the retrace rate must be
// held (fps about 59.94); core_share is the whole process's processor time per console second.
void BM_LevelVirtualClock(benchmark::State& state) {
    // The same road with the level cut to the first 400 retraces after the restart, once: its host
    // time taken off each whole run's leaves the host time of the level's retraces after those (the
    // virtual clock's log counts console time only).
    constexpr int kReference = 400;
    const Run start = play("virtual", kReference, g_tour);
    if (!start.ok) return state.SkipWithError(start.why.c_str());
    Totals t;
    if (!play_all(state, "virtual", t, g_tour)) return;
    const double runs = double(state.iterations());
    const double levelHost = t.host / runs - start.wallSeconds;
    const int frames = smoke() ? 400 : static_cast<int>(state.range(0));
    state.counters["console_s"] = t.console / runs;
    state.counters["level_x_console"] =
        levelHost > 0 && frames > kReference ? (frames - kReference) / kRetracesPerSecond / levelHost : 0;
    state.counters["console_s_per_host_s"] = t.host > 0 ? t.console / t.host : 0;
}
BENCHMARK(BM_LevelVirtualClock)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LevelRealClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "real", t, g_tour)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    state.counters["fps"] = t.fps / double(state.iterations());
    state.counters["core_share"] = t.console > 0 ? t.cpu / t.console : 0;
}
BENCHMARK(BM_LevelRealClock)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "co-op": docs/examples/coop.input on shooter_coop, the whole co-op game from power-on (the co-op
// set-up, level 5_1 with a fall, a revival and a warp, both players into the exit, the film and the
// end-of-level screens) to the script's end, on the virtual clock: console seconds per host second,
// the target at least 4. The run counts when the level ended won.
void BM_CoopGameVirtualClock(benchmark::State& state) {
    const std::string program = std::string(SHOOTER_BINARY_DIR) + "/shooter_coop";
    // A smoke run only goes the shared way into the level (the whole script would fail a run cut
    // short, with its waits still to come).
    const std::string input =
            std::string(SHOOTER_SOURCE_DIR) + (smoke() ? "/docs/examples/to-level-5_1.input" : "/docs/examples/coop.input");
    const int frames = smoke() ? 400 : static_cast<int>(state.range(0));
    const char* reached = smoke() ? "main: level 5_1 running" : "script: the level ends won";
    double console = 0, host = 0;
    for (auto _ : state) {
        const Run r = play("virtual", frames, input, program, reached);
        if (!r.ok) return state.SkipWithError(r.why.c_str());
        state.SetIterationTime(r.wallSeconds);
        console += double(r.retraces) / kRetracesPerSecond;
        host += r.wallSeconds;
    }
    state.counters["console_s"] = console / double(state.iterations());
    state.counters["x_console"] = host > 0 ? console / host : 0;
}
BENCHMARK(BM_CoopGameVirtualClock)->Arg(1800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    g_program = std::string(SHOOTER_BINARY_DIR) + "/shooter";
    g_disc = std::string(SHOOTER_BINARY_DIR) + "/disc";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("bench_game_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    g_input = (dir / "start.input").string();
    g_tour = std::string(SHOOTER_SOURCE_DIR) + "/docs/examples/tour.input";
    g_log = (dir / "run.log").string();
    if (!shooter_test::LevelOneScript(SHOOTER_SOURCE_DIR).write(g_input)) {
        std::fprintf(stderr, "bench_game: cannot write %s\n", g_input.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
