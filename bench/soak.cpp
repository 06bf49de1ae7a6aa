// The soak: the campaign (docs/examples/campaign.input: power-on, level 1_1 won, the profile saved,
// level 1_11 played to its end-of-level menu) played again and again for 30 console minutes on the
// virtual clock, one card folder throughout, and the program's peak resident memory compared with
// that of the campaign's first round alone (a little over one console minute). Target: the long
// run's peak within 10 % of the first round's (nothing that grows with play time: pools, caches,
// logs, sound voices, script records, card buffers).
//
// The loop: a few seconds into the end-of-level menu that ends a round, the console's reset button
// is pressed and let go, and the next round starts from power-on. From the second round on the card
// in slot A holds the first round's save: the save screen asks to overwrite it, and the round
// answers "overwrite" (down, Accept) before the card's "ready to save" (Accept), so every round
// writes the card again. The last round ends the run on its end-of-level menu (the script's `end`).
//
// Two child processes, as a player starts the program; each peak is the kernel's count for the
// process and its re-executions (every restart through the boot stub and every reset). The console
// minutes of a run come from the program's own count of retraces since power-on (`--log`).
// SHOOTER_SOAK_MINUTES sets the long run's console minutes (30 by default; at least 2), and a smoke
// run (SHOOTER_BENCH_SMOKE) plays a few seconds of level 1_1 in each run instead.

#include "bench/program_run.h"
#include "tests/support/level_script.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>


namespace {

constexpr double kSoakRetracesPerSecond = 60000.0 / 1001.0;
// Retraces of one round from power-on to its reset (measured: about 3990); the number of rounds
// for the minutes asked is worked out from it, and the run's real length is read back from its log.
constexpr double kSoakRoundRetraces = 3990.0;
constexpr u64 kSoakResetAt = 300;  // frames into the round's last screen before the reset (or the end)
constexpr u64 kSoakResetHold = 10; // frames the reset button is held
constexpr int kSoakSmokeFirst = 150, kSoakSmokeWhole = 300; // frames of level 1_1 in the smoke runs

std::string g_soakProgram, g_soakDisc, g_soakDir;
std::string g_firstInput, g_wholeInput;

struct SoakRun {
    bool ok = false;
    std::string why;
    long peakKilobytes = 0;
    double wallSeconds = 0;
    double consoleMinutes = 0;
};

// The retraces since power-on the program reported when it stopped (0 when the log has none).
unsigned long long retraces_since_power_on(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    unsigned long long last = 0;
    while (std::getline(in, line)) {
        unsigned count = 0, measured = 0;
        double seconds = 0;
        unsigned long long since = 0;
        if (std::sscanf(line.c_str(), "host: stopping after %u retraces of this run (%u in %lf s), %llu since power-on",
                        &count, &measured, &seconds, &since) == 4)
            last = since;
    }
    return last;
}

// Plays `input` from power-on with a new card folder and returns the peak resident memory.
SoakRun soak_play(const std::string& input, const std::string& name) {
    SoakRun r;
    const std::string log = g_soakDir + "/" + name + ".log";
    const std::string cards = g_soakDir + "/" + name + "-cards";
    std::filesystem::remove_all(cards);
    std::vector<std::string> args = {"--disc", g_soakDisc, "--headless", "--clock", "virtual", "--input", input,
                                     "--audio", "none", "--cards", cards, "--log"};
    const bench_support::ProgramRun run = bench_support::run_program(g_soakProgram, args, log);
    r.wallSeconds = run.wallSeconds;
    if (!run.ok) {
        r.why = run.why;
        return r;
    }
    r.peakKilobytes = run.usage.ru_maxrss;
    r.consoleMinutes = double(retraces_since_power_on(log)) / kSoakRetracesPerSecond / 60.0;
    r.ok = true;
    return r;
}

// The long run's console minutes: 30, or SHOOTER_SOAK_MINUTES (at least 2).
double soak_minutes() {
    double minutes = 30;
    if (const char* given = std::getenv("SHOOTER_SOAK_MINUTES")) minutes = std::atof(given);
    return minutes < 2 ? 2 : minutes;
}

void BM_CampaignSoak(benchmark::State& state) {
    for (auto _ : state) {
        const SoakRun first = soak_play(g_firstInput, "first");
        if (!first.ok) return state.SkipWithError(first.why.c_str());
        const SoakRun all = soak_play(g_wholeInput, "whole");
        if (!all.ok) return state.SkipWithError(all.why.c_str());
        state.SetIterationTime(all.wallSeconds);
        state.counters["console_minutes"] = all.consoleMinutes;
        state.counters["first_round_minutes"] = first.consoleMinutes;
        state.counters["peak_first_round_MB"] = double(first.peakKilobytes) / 1024.0;
        state.counters["peak_MB"] = double(all.peakKilobytes) / 1024.0;
        state.counters["growth_%"] =
            first.peakKilobytes > 0 ? 100.0 * double(all.peakKilobytes - first.peakKilobytes) / double(first.peakKilobytes)
                                    : 0.0;
    }
    state.SetLabel("target: growth_% within 10");
}
BENCHMARK(BM_CampaignSoak)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The campaign script for the rounds after the first: its includes found beside the original (the
// copy lives elsewhere) and, on the save screen, the overwrite of the card's save answered before
// the card's "ready to save". Empty when the script has no save screen to answer on.
std::string campaign_again(const std::string& examples, const std::string& campaign) {
    std::istringstream in(campaign);
    std::string line, out;
    bool answered = false;
    while (std::getline(in, line)) {
        if (line.rfind("include ", 0) == 0 && line.size() > 8 && line[8] != '/') line = "include " + examples + "/" + line.substr(8);
        out += line + "\n";
        const std::string bare = line.substr(0, line.find_last_not_of(" \t\r") + 1);
        if (bare == "after screen SaveProfile.fng") {
            // The campaign presses Accept on slot A at 60 and again at 120; here the first press
            // brings the overwrite question, down picks "overwrite" before the second, and a third
            // answers "ready to save".
            out += "100 0 down\n108 0 -\n124 0 -\n180 0 a\n184 0 -\n";
            answered = true;
        }
    }
    return answered ? out : std::string();
}

// Writes the two scripts of the soak; false (with a message) when that cannot be done.
bool write_scripts(bool smoke) {
    g_firstInput = g_soakDir + "/first.input";
    g_wholeInput = g_soakDir + "/whole.input";
    if (smoke) {
        tools::input::InputScriptWriter first = shooter_test::LevelOneScript(SHOOTER_SOURCE_DIR);
        tools::input::InputScriptWriter whole = first;
        first.end(kSoakSmokeFirst);
        whole.end(kSoakSmokeWhole);
        return first.write(g_firstInput) && whole.write(g_wholeInput);
    }
    const std::string examples = std::string(SHOOTER_SOURCE_DIR) + "/docs/examples";
    const std::string campaign = examples + "/campaign.input";
    const std::string again = campaign_again(examples, read_text(campaign));
    if (again.empty()) {
        std::fprintf(stderr, "bench_soak: %s has no wait for the save screen (SaveProfile.fng)\n", campaign.c_str());
        return false;
    }
    const std::string againPath = g_soakDir + "/campaign-again.input";
    if (!(std::ofstream(againPath, std::ios::binary) << again)) return false;
    const int rounds = std::max(2, int(std::ceil(soak_minutes() * 60 * kSoakRetracesPerSecond / kSoakRoundRetraces)));
    tools::input::InputScriptWriter first, whole;
    first.include(campaign).end(kSoakResetAt);
    for (int round = 0; round < rounds; ++round) {
        whole.comment("round " + std::to_string(round + 1) + " of " + std::to_string(rounds));
        whole.include(round == 0 ? campaign : againPath);
        if (round + 1 == rounds) {
            whole.end(kSoakResetAt);
        } else {
            whole.resetButton(kSoakResetAt, true);
            whole.resetButton(kSoakResetAt + kSoakResetHold, false);
        }
    }
    return first.write(g_firstInput) && whole.write(g_wholeInput);
}

} // namespace

int main(int argc, char** argv) {
    g_soakProgram = std::string(SHOOTER_BINARY_DIR) + "/shooter";
    g_soakDisc = std::string(SHOOTER_BINARY_DIR) + "/disc";
    g_soakDir = (std::filesystem::temp_directory_path() / ("bench_soak_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_soakDir);
    if (!write_scripts(std::getenv("SHOOTER_BENCH_SMOKE") != nullptr)) {
        std::fprintf(stderr, "bench_soak: cannot write the pad scripts in %s\n", g_soakDir.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_soakDir);
    return 0;
}
