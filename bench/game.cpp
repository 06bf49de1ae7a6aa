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
// own log line at the end ("... since power-on"), and the processor time of its threads from the
// line after it. SHOOTER_BENCH_SMOKE (set by the test suite's smoke run) shortens the runs.

#include "bench/program_run.h"
#include "platform/pad/pad.h"
#include "tests/support/level_script.h"
#include "tests/support/match_script.h"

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
    unsigned lastRunRetraces = 0;    // the last run's retraces
    double gameCpu = 0, graphicsCpu = 0; // the last run's processor time on the console's threads and
                                         // on the graphics processor's thread
};

std::string g_program, g_disc, g_input, g_tour, g_soldiers, g_log, g_match, g_matchStart, g_fourWay;

bool smoke() {
    return std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
}

// A measure's number of runs: `n`, or one in a smoke run, which only shows that the road still plays.
int runs(int n) {
    return smoke() ? 1 : n;
}

// Runs `program` (shooter unless given) with the pad script `input` to the end of its last run's
// `frames` retraces (or the script's own end) and measures it; `reached` is the log line that shows
// the road got where it should, `extra` more options.
Run play(const char* clock, int frames, const std::string& input, const char* reached = "main: level 1_1 running",
         const std::vector<std::string>& extra = {}, const std::string& program = g_program) {
    Run r;
    const std::string framesText = std::to_string(frames);
    std::filesystem::remove_all(g_log + ".cards"); // each run from a new card: the same way each time
    std::vector<std::string> args = {"--disc",   g_disc,    "--headless", "--clock", clock,
                                     "--input", input,      "--frames", framesText,  "--log",  "--audio",
                                     "none",    "--cards",  g_log + ".cards"};
    args.insert(args.end(), extra.begin(), extra.end());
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
            r.lastRunRetraces = run;
            r.lastRunFps = seconds > 0 ? span / seconds : 0;
        }
        double game = 0, graphics = 0;
        if (std::sscanf(line, "host: processor time of this run: game threads %lf s, graphics thread %lf s", &game,
                        &graphics) == 2) {
            r.gameCpu = game;
            r.graphicsCpu = graphics;
        }
        if (std::strstr(line, reached)) reachedLevel = true;
    }
    if (log) std::fclose(log);
    if (!reachedLevel || r.retraces == 0) {
        r.why = std::string("the run did not reach \"") + reached + "\"; see " + g_log;
        return r;
    }
    r.ok = true;
    return r;
}

Run g_last; // the last run play_all made

// The last run's processor time on the console's threads (the game) and on the graphics
// processor's thread, each as a share of one core per console second of that run.
void thread_shares(benchmark::State& state, const Run& r) {
    const double console = double(r.lastRunRetraces) / kRetracesPerSecond;
    state.counters["game_core_share"] = console > 0 ? r.gameCpu / console : 0;
    state.counters["graphics_core_share"] = console > 0 ? r.graphicsCpu / console : 0;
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
        g_last = r;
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
BENCHMARK(BM_MainRoadVirtualClock)->Arg(721)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(3));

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
BENCHMARK(BM_LevelVirtualClock)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(3));

void BM_LevelRealClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "real", t, g_tour)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    state.counters["fps"] = t.fps / double(state.iterations());
    state.counters["core_share"] = t.console > 0 ? t.cpu / t.console : 0;
    thread_shares(state, g_last);
}
BENCHMARK(BM_LevelRealClock)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "fight": docs/examples/soldiers.input, level 1_1 with its ambush: the player walks into the trigger
// and stands while one soldier takes cover and the other fires the far mounted gun at him, for
// `frames` retraces of the level's run. On the virtual clock the console seconds of the whole road
// per host second; on the real clock, as for the level, the process's and its threads' shares of a
// core per console second, at the video rate kept.
void BM_FightVirtualClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "virtual", t, g_soldiers)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    state.counters["x_console"] = t.host > 0 ? t.console / t.host : 0;
}
BENCHMARK(BM_FightVirtualClock)->Arg(2100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(3));

void BM_FightRealClock(benchmark::State& state) {
    Totals t;
    if (!play_all(state, "real", t, g_soldiers)) return;
    state.counters["console_s"] = t.console / double(state.iterations());
    state.counters["fps"] = t.fps / double(state.iterations());
    state.counters["core_share"] = t.console > 0 ? t.cpu / t.console : 0;
    thread_shares(state, g_last);
}
BENCHMARK(BM_FightRealClock)->Arg(2100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "co-op": docs/examples/coop.input on shooter_coop, the whole co-op game from power-on (the co-op
// set-up, level 5_1 with a fall, a revival and a warp, both players into the exit, the film and the
// end-of-level screens) to the script's end, on the virtual clock: console seconds per host second,
// the target at least 4. The run counts when the level ended won.
void BM_CoopGameVirtualClock(benchmark::State& state) {
    const std::string program = std::string(SHOOTER_BINARY_DIR) + "/shooter_coop";
    // A smoke run only goes the shared way into the level, through the co-op set-up screens (the
    // whole script would fail a run cut short, with its waits still to come).
    const std::string input =
            std::string(SHOOTER_SOURCE_DIR) + (smoke() ? "/docs/examples/to-level-5_1.input" : "/docs/examples/coop.input");
    const int frames = smoke() ? 900 : static_cast<int>(state.range(0));
    const char* reached = smoke() ? "main: level 5_1 running" : "script: the level ends won";
    double console = 0, host = 0;
    for (auto _ : state) {
        const Run r = play("virtual", frames, input, reached, {}, program);
        if (!r.ok) return state.SkipWithError(r.why.c_str());
        state.SetIterationTime(r.wallSeconds);
        console += double(r.retraces) / kRetracesPerSecond;
        host += r.wallSeconds;
    }
    state.counters["console_s"] = console / double(state.iterations());
    state.counters["x_console"] = host > 0 ? console / host : 0;
}
BENCHMARK(BM_CoopGameVirtualClock)->Arg(1800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(runs(2));

// Plays a match once per iteration, `frames` retraces of its last run at most (`input` may end it
// sooner): on the virtual clock the console seconds of the whole road per host second (x_console),
// on the real clock the frame rate the last run kept and its threads' shares of a core.
void play_match(benchmark::State& state, const char* clock, int frames, const std::string& input,
                const std::vector<std::string>& extra = {}) {
    for (auto _ : state) {
        const Run r = play(clock, frames, input, "main: level 2_1 loaded", extra);
        if (!r.ok) return state.SkipWithError(r.why.c_str());
        state.SetIterationTime(r.wallSeconds);
        if (std::strcmp(clock, "virtual") == 0) {
            const double console = double(r.retraces) / kRetracesPerSecond;
            state.counters["console_s"] = console;
            state.counters["x_console"] = r.wallSeconds > 0 ? console / r.wallSeconds : 0;
        } else {
            state.counters["fps"] = r.lastRunFps;
            thread_shares(state, r);
        }
    }
}

// "match": docs/examples/match.input from power-on to the script's end: the set-up screens, the
// line-up, a five-minute match of two players in split screen and two bots, the leaderboard and the
// front end again (target: x_console at least 4). A smoke run plays the set-up and the match's
// first seconds only.
void BM_MatchVirtualClock(benchmark::State& state) {
    play_match(state, "virtual", 30000, smoke() ? g_matchStart : g_match);
}
BENCHMARK(BM_MatchVirtualClock)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The match of match.input (two players in split screen, two bots) on the real clock, started
// from the command line: a five-minute match in real time would be too long a benchmark, and the
// set-up screens before it cost next to nothing.
void BM_MatchRealClock(benchmark::State& state) {
    play_match(state, "real", smoke() ? 120 : static_cast<int>(state.range(0)),
               std::string(SHOOTER_SOURCE_DIR) + "/docs/examples/match-quick.input", {"--match", "ffa:2:2"});
}
BENCHMARK(BM_MatchRealClock)->Arg(1800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// "four-way": the most a split-screen match draws, `--match ffa:4:4` (four players, each in a quarter
// of the screen, and four bots), the four pads walking, turning and firing: on the virtual clock
// (target: x_console at least 2) and on the real clock.
void BM_FourWayMatchVirtualClock(benchmark::State& state) {
    play_match(state, "virtual", smoke() ? 300 : static_cast<int>(state.range(0)), g_fourWay, {"--match", "ffa:4:4"});
}
BENCHMARK(BM_FourWayMatchVirtualClock)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FourWayMatchRealClock(benchmark::State& state) {
    play_match(state, "real", smoke() ? 120 : static_cast<int>(state.range(0)), g_fourWay, {"--match", "ffa:4:4"});
}
BENCHMARK(BM_FourWayMatchRealClock)->Arg(1800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The four pads of the four-way match: plugged at the start, then each walks in its own circle,
// firing now and then, until the run's frame limit.
bool write_four_way_script(const std::string& path) {
    tools::input::InputScriptWriter script;
    script.comment("four players in the bot arena, walking in circles and firing");
    for (int port = 1; port < 4; ++port)
        script.plug(0, port);
    script.after(platform::Milestone::Level, "2_1");
    for (u64 round = 0; round < 100; ++round)
        for (int port = 0; port < 4; ++port) {
            const u64 at = 60 + round * 300 + u64(port) * 10;
            const int turn = (port % 2 == 0) == (round % 2 == 0) ? 40 : -40;
            script.sticks(at, port, 0, 127, turn, 0);
            script.press(at + 150, port, PAD_TRIGGER_R, 30);
            script.sticks(at + 181, port, 0, 127, turn, 0);
        }
    return script.write(path);
}

} // namespace

int main(int argc, char** argv) {
    g_program = std::string(SHOOTER_BINARY_DIR) + "/shooter";
    g_disc = std::string(SHOOTER_BINARY_DIR) + "/disc";
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("bench_game_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    g_input = (dir / "start.input").string();
    g_tour = std::string(SHOOTER_SOURCE_DIR) + "/docs/examples/tour.input";
    g_soldiers = std::string(SHOOTER_SOURCE_DIR) + "/docs/examples/soldiers.input";
    g_log = (dir / "run.log").string();
    g_match = shooter_test::MatchScriptPath(SHOOTER_SOURCE_DIR);
    g_matchStart = (dir / "match-start.input").string();
    g_fourWay = (dir / "four-way.input").string();
    if (!shooter_test::LevelOneScript(SHOOTER_SOURCE_DIR).write(g_input) ||
        !shooter_test::WriteMatchStartScript(SHOOTER_SOURCE_DIR, 120, g_matchStart) || !write_four_way_script(g_fourWay)) {
        std::fprintf(stderr, "bench_game: cannot write the pad scripts in %s\n", dir.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
