// The bots' navigation over the area network, on a 512-area grid of unit cells (32 x 17 without the
// 32 cells where blocks stand, every fourth in each direction: tools/bots/nav_networks.h), loaded as
// a level loads it, with a counting wall line tester for the environment line test.
//
// BM_BotNavSetup times the per-level edge set-up (`InitAreaEdges`: open ratios, border records with
// their neighbours and cover lines, corners); counters: milliseconds per set-up, line tests per
// set-up. Target: at most 20 ms.
// BM_FindCover2 times cover searches over a full flood (32 areas) from random bot positions against
// random threats; counters: milliseconds per search, visibility tests per search (only ends that beat
// the best are tested), share of searches that found cover. Target: at most 0.05 ms a search, 0.3 %
// of a 16.7 ms frame.
// BM_SplineLeg times `CalcSplinePoints` on legs between random points of the network, clipped and
// checked against it; counter: microseconds per leg. Target: at most 5 us.

#include "bench/console_main.h"
#include "source/BOT/botarea.h"
#include "source/BOT/splinepath.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/propertydata.h"
#include "source/BOT/botobject.h"
#include "tests/support/wall_lines.h"
#include "tools/bots/nav_networks.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

u32 s_random = 147u;
float Uniform(float lo, float hi) {
    s_random = s_random * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(s_random >> 8) * (1.0f / 16777216.0f);
}

constexpr int kWidth = 32, kHeight = 17, kAreas = 512;

// The grid loaded as the level's property data, its walls standing and the bots' records built.
class LoadedGrid {
public:
    LoadedGrid() {
        const tools::bots::NavNetwork nav = tools::bots::block_grid(kWidth, kHeight, 4);
        walls.AddWalls(nav.walls);
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = nav.network;
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        m_host->archive.put("level.bpd", tools::property::write_property_file(file).bytes);
        m_loaded = LoadPropertyBPD("level.bpd", false) && g_iNumPathFindingAreas == kAreas;
        if (!m_loaded) return;
        InitBotAreaData();
        FindJumpConnections2();
        InitAreaEdges();
    }
    ~LoadedGrid() {
        CleanBotAreaData();
        FreePropertyMemory();
    }
    bool loaded() const { return m_loaded; }
    // A random point on the walkable cells (not on a block's).
    CVector3 Point() {
        for (;;) {
            const CVector3 p(Uniform(0.0f, float(kWidth)), Uniform(0.0f, float(kHeight)), 0.0f);
            const int i = int(p.x), j = int(p.y);
            if (i % 4 != 2 || j % 4 != 2) return p;
        }
    }

    shooter_test::WallLineTester walls;

private:
    std::unique_ptr<tools::script::ScriptHost> m_host;
    bool m_loaded = false;
};

void BM_BotNavSetup(benchmark::State& state) {
    LoadedGrid grid;
    if (!grid.loaded()) {
        state.SkipWithError("the network was refused");
        return;
    }
    const int before = grid.walls.calls;
    int64_t setups = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        InitAreaEdges();
        ++setups;
    }
    const double seconds = ThreadSeconds() - start;
    state.counters["ms_per_setup"] = setups ? seconds * 1e3 / double(setups) : 0.0;
    state.counters["line_tests_per_setup"] = setups ? double(grid.walls.calls - before) / double(setups) : 0.0;
}

void BM_FindCover2(benchmark::State& state) {
    LoadedGrid grid;
    if (!grid.loaded()) {
        state.SkipWithError("the network was refused");
        return;
    }
    CBotObject bot;
    bot.m_BotWeapons[0].m_IdealRangeGraph.Set(SMG_IdealRange, 2);
    struct Case {
        CVector3 at, threat;
        int area;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 256; ++i) {
        const CVector3 at = grid.Point();
        cases.push_back({at, grid.Point(), FindContainingArea(const_cast<CVector3&>(at))});
    }
    int64_t searches = 0, found = 0, checks = 0;
    size_t i = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const Case& c = cases[i];
        bot.m_tmLocalToWorld.SetPos(c.at);
        sCoverData cover;
        const double start = ThreadSeconds();
        found += FindCover2(c.area, c.threat, &bot, cover);
        seconds += ThreadSeconds() - start;
        checks += s_nVisChecks;
        ++searches;
        i = (i + 1) % cases.size();
    }
    state.counters["ms_per_search"] = searches ? seconds * 1e3 / double(searches) : 0.0;
    state.counters["vis_tests_per_search"] = searches ? double(checks) / double(searches) : 0.0;
    state.counters["found_share"] = searches ? double(found) / double(searches) : 0.0;
}

void BM_SplineLeg(benchmark::State& state) {
    LoadedGrid grid;
    if (!grid.loaded()) {
        state.SkipWithError("the network was refused");
        return;
    }
    struct Leg {
        CVector3 p[4];
        CAreaPathNode* a;
        CAreaPathNode* b;
    };
    std::vector<Leg> legs;
    for (int i = 0; i < 256; ++i) {
        Leg leg;
        for (CVector3& p : leg.p) p = grid.Point();
        // Legs of up to 12 units, as between the crossing points of neighbouring areas on a path.
        leg.p[2] = leg.p[1] + CVector3(Uniform(-6.0f, 6.0f), Uniform(-6.0f, 6.0f), 0.0f);
        leg.a = AIPathFinding::GetClosestPathNode(leg.p[1], 0);
        leg.b = AIPathFinding::GetClosestPathNode(leg.p[2], 0);
        legs.push_back(leg);
    }
    CSplinePath path;
    int64_t n = 0;
    size_t i = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        const Leg& leg = legs[i];
        path.m_P0 = leg.p[0], path.m_P1 = leg.p[1], path.m_P2 = leg.p[2], path.m_P3 = leg.p[3];
        path.CalcSplinePoints(leg.a, leg.b);
        benchmark::DoNotOptimize(path.m_uCount);
        ++n;
        i = (i + 1) % legs.size();
    }
    const double seconds = ThreadSeconds() - start;
    state.counters["us_per_leg"] = n ? seconds * 1e6 / double(n) : 0.0;
}

BENCHMARK(BM_BotNavSetup);
BENCHMARK(BM_FindCover2);
BENCHMARK(BM_SplineLeg);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
