// The AI's area network: A* searches and area lookups, on networks written by tools/ai and loaded
// through the property-data loader as a level loads them.
//
// BM_AStarGrid and BM_AStarMaze time whole searches (`GetSearchNode` from a start area to a goal
// area, straightening included, the path then handed back to the pool) between random pairs on a
// 50 x 50 grid of unit cells and on a 50 x 50 maze of unit cells with loops and out-of-area patches.
// Only pairs the search reaches within its cost limit are timed (they are picked before timing).
// Counters (the benchmark thread's processor time): searches per second; the time of the search at
// the 99th percentile over the mean (`p99_over_mean`), and the mean of the slowest 1 % over the mean.
// BM_ClosestPathNode times `GetClosestPathNode` at random points over a 5,000-area network (a
// 100 x 50 grid of cells cut by holes, so that the partition is not a plain grid).
//
// Targets (release build): at least 10,000 searches a second on average on each network, the slowest
// 1 % within 4 times the mean; at least 2,000,000 lookups a second. A search's time follows the
// number of nodes it makes, and that grows faster than the distance between the pair (the heuristic,
// the distance to an area's nearest vertex, lags the cost of the waypoints' zigzag), so the longest
// pairs of the grid sit near the 4 times.

#include "bench/console_main.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathfinding.h"
#include "source/ai_script/propertydata.h"
#include "tools/ai/area_network.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Seconds of this thread's processor time: the machine may be shared, and a search preempted by
// another process would otherwise count as slow.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool Smoke() {
    return std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
}

u32 s_random = 115u;
float Uniform(float lo, float hi) {
    s_random = s_random * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(s_random >> 8) * (1.0f / 16777216.0f);
}

// One network loaded as the level's property data (one at a time).
class LoadedNetwork {
public:
    explicit LoadedNetwork(const tools::ai::AreaNetwork& network) {
        tools::property::PropertyFile file;
        file.version = 13;
        file.areaNetwork = network;
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        m_host->archive.put("level.bpd", tools::property::write_property_file(file).bytes);
        m_loaded = LoadPropertyBPD("level.bpd", false);
    }
    ~LoadedNetwork() { FreePropertyMemory(); }
    bool loaded() const { return m_loaded; }

private:
    std::unique_ptr<tools::script::ScriptHost> m_host;
    bool m_loaded = false;
};

struct Pair {
    CAreaPathNode* start;
    CAreaPathNode* goal;
    CVector3 from, to;
};

bool Search(CAIAreaPathFinding& walker, const Pair& pair) {
    walker.m_vDestination = pair.to;
    walker.m_pGoalArea = nullptr;
    const bool found = walker.GetSearchNode(pair.start, pair.goal, pair.from, pair.to) != nullptr;
    walker.CleanupAStarPathWalk();
    return found;
}

// Random pairs of points on the network, kept when the search reaches the goal.
std::vector<Pair> ReachablePairs(float size, int wanted) {
    std::vector<Pair> pairs;
    CAIAreaPathFinding walker;
    for (int tries = 0; tries < wanted * 20 && int(pairs.size()) < wanted; ++tries) {
        Pair p;
        p.from = CVector3(Uniform(0.0f, size), Uniform(0.0f, size), 0.0f);
        p.to = CVector3(Uniform(0.0f, size), Uniform(0.0f, size), 0.0f);
        p.start = AIPathFinding::GetClosestPathNode(p.from, 0);
        p.goal = AIPathFinding::GetClosestPathNode(p.to, 0);
        if (!p.start || !p.goal || !p.start->IsInArea() || !p.goal->IsInArea()) continue;
        if (Search(walker, p)) pairs.push_back(p);
    }
    return pairs;
}

void RunSearches(benchmark::State& state, const tools::ai::AreaNetwork& network) {
    LoadedNetwork loaded(network);
    if (!loaded.loaded()) {
        state.SkipWithError("the network was refused");
        return;
    }
    const std::vector<Pair> pairs = ReachablePairs(50.0f, Smoke() ? 16 : 1000);
    if (pairs.empty()) {
        state.SkipWithError("no pair of points is reachable");
        return;
    }
    CAIAreaPathFinding walker;
    std::vector<double> times;
    times.reserve(1 << 16);
    size_t i = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        benchmark::DoNotOptimize(Search(walker, pairs[i]));
        times.push_back(ThreadSeconds() - start);
        i = (i + 1) % pairs.size();
    }
    const double total = std::accumulate(times.begin(), times.end(), 0.0);
    const double mean = times.empty() ? 0.0 : total / double(times.size());
    std::sort(times.begin(), times.end(), std::greater<>());
    const size_t slowest = std::max<size_t>(1, times.size() / 100);
    const double slowMean = std::accumulate(times.begin(), times.begin() + std::min(slowest, times.size()), 0.0) / double(slowest);
    state.SetItemsProcessed(int64_t(times.size()));
    state.counters["searches_per_s"] = total > 0.0 ? double(times.size()) / total : 0.0;
    state.counters["slowest_1pct_over_mean"] = mean > 0.0 ? slowMean / mean : 0.0;
    state.counters["p99_over_mean"] = mean > 0.0 ? times[slowest - 1] / mean : 0.0;
    state.counters["pairs"] = double(pairs.size());
}

void BM_AStarGrid(benchmark::State& state) {
    RunSearches(state, tools::ai::build_area_network(tools::ai::grid_areas(50, 50, 1.0f, 0.0f, 0.0f, 0.0f)));
}

void BM_AStarMaze(benchmark::State& state) {
    RunSearches(state, tools::ai::maze_network(50, 50, 115u, 0.35f, 0.05f));
}

void BM_ClosestPathNode(benchmark::State& state) {
    std::vector<tools::ai::Rect> holes;
    for (int i = 0; i < 12; ++i) {
        const float x = 5.0f + 8.0f * float(i), y = 4.0f + 3.5f * float(i % 10);
        holes.push_back({x, y, x + 2.5f, y + 1.5f});
    }
    std::vector<tools::ai::AreaPolygon> polygons = tools::ai::rect_with_holes({0.0f, 0.0f, 100.0f, 50.0f}, holes, 0.0f);
    // Cut every cell the holes left into unit cells' worth of squares until about 5,000 areas.
    std::vector<tools::ai::AreaPolygon> areas;
    for (const tools::ai::AreaPolygon& cell : polygons) {
        const float x0 = cell.vertices[0][0], y0 = cell.vertices[0][1], x1 = cell.vertices[2][0], y1 = cell.vertices[2][1];
        const int nx = std::max(1, int((x1 - x0) + 0.5f)), ny = std::max(1, int((y1 - y0) + 0.5f));
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nx; ++k) {
                tools::ai::AreaPolygon a;
                const float ax = x0 + (x1 - x0) * float(k) / float(nx), bx = x0 + (x1 - x0) * float(k + 1) / float(nx);
                const float ay = y0 + (y1 - y0) * float(j) / float(ny), by = y0 + (y1 - y0) * float(j + 1) / float(ny);
                a.vertices = {{ax, ay, 0.0f}, {bx, ay, 0.0f}, {bx, by, 0.0f}, {ax, by, 0.0f}};
                areas.push_back(a);
            }
    }
    LoadedNetwork loaded(tools::ai::build_area_network(areas));
    if (!loaded.loaded()) {
        state.SkipWithError("the network was refused");
        return;
    }
    std::vector<CVector3> points;
    for (int i = 0; i < 4096; ++i) points.emplace_back(Uniform(-1.0f, 101.0f), Uniform(-1.0f, 51.0f), 0.0f);
    size_t i = 0;
    int64_t lookups = 0;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AIPathFinding::GetClosestPathNode(points[i], 0));
        i = (i + 1) & 4095;
        ++lookups;
    }
    const double seconds = ThreadSeconds() - start;
    state.SetItemsProcessed(lookups);
    state.counters["lookups_per_s"] = seconds > 0.0 ? double(lookups) / seconds : 0.0;
    state.counters["areas"] = double(g_iNumPathFindingAreas);
}

BENCHMARK(BM_AStarGrid);
BENCHMARK(BM_AStarMaze);
BENCHMARK(BM_ClosestPathNode);

} // namespace

// On the console's main thread: the property data and the pool live in the arena, below 4 GiB.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
