// The scene's broad phase: 512 nodes random-walking over a square level, one pass each frame (the
// axis lists' insertion sort, the sweep, the pair sort and the intersection of both axes) against a
// brute-force test of all pairs of extents with the same filters (response table, id -1,
// exclusions), timed in the same run and checked to give the same candidates every frame.
// Targets: at least 5000 passes per second (0.2 ms a pass) and 5 times the brute-force rate.
// Counters: "passes_per_s", "brute_per_s", "speedup" (sweep over brute force), "compact_per_s" (a
// brute force over a prepared table, for comparison), "candidates" and "axis_pairs" (both axes) per
// frame.

#include "source/scene/scene.h"
#include "source/volume/collisiontable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

class Node : public ISceneNode {
public:
    EClsnId GetCollisionId() const override { return m_id; }
    EClsnId m_id = CLSN_NONE;
    float x = 0, y = 0, w = 1, h = 1;
};

using Pair = std::pair<const ISceneNode*, const ISceneNode*>;

constexpr int NODES = 512;
constexpr float LEVEL = 800.0f;

// Every pair by creation order (the order of `nodes`), filtered as the sweep filters, the way the
// scene would test without sweep and prune: each pair's ids asked of the nodes and its extents read
// through the nodes' extent records.
void BruteForce(const CScene& scene, const std::vector<std::unique_ptr<Node>>& nodes, std::vector<Pair>& out) {
    out.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const ISceneNode& a = *nodes[i];
        for (size_t j = i + 1; j < nodes.size(); ++j) {
            const ISceneNode& b = *nodes[j];
            if (a.GetCollisionId() == CLSN_NONE || b.GetCollisionId() == CLSN_NONE) continue;
            if (a.GetExtent(ISceneNode::EXTENT_X_START)->value > b.GetExtent(ISceneNode::EXTENT_X_END)->value ||
                b.GetExtent(ISceneNode::EXTENT_X_START)->value > a.GetExtent(ISceneNode::EXTENT_X_END)->value ||
                a.GetExtent(ISceneNode::EXTENT_Y_START)->value > b.GetExtent(ISceneNode::EXTENT_Y_END)->value ||
                b.GetExtent(ISceneNode::EXTENT_Y_START)->value > a.GetExtent(ISceneNode::EXTENT_Y_END)->value)
                continue;
            const u8* entry = CollisionTableEntry(a.GetCollisionId(), b.GetCollisionId());
            if (!entry || *entry == 0) continue;
            if (scene.NumExclusions() && scene.FindExclusion(a, b)) continue;
            out.emplace_back(&a, &b);
        }
    }
}

// The same with every node's id and extents first copied into a compact table (a brute force that
// prepares its data; reported for comparison, "compact_per_s").
struct Box {
    const ISceneNode* node;
    EClsnId id;
    float x0, x1, y0, y1;
};
void CompactBruteForce(const CScene& scene, const std::vector<std::unique_ptr<Node>>& nodes, std::vector<Box>& boxes,
                       std::vector<Pair>& out) {
    boxes.clear();
    for (const auto& node : nodes) {
        const EClsnId id = node->GetCollisionId();
        if (id == CLSN_NONE) continue;
        boxes.push_back({node.get(), id, node->GetExtent(ISceneNode::EXTENT_X_START)->value,
                         node->GetExtent(ISceneNode::EXTENT_X_END)->value, node->GetExtent(ISceneNode::EXTENT_Y_START)->value,
                         node->GetExtent(ISceneNode::EXTENT_Y_END)->value});
    }
    out.clear();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& a = boxes[i];
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& b = boxes[j];
            if (a.x0 > b.x1 || b.x0 > a.x1 || a.y0 > b.y1 || b.y0 > a.y1) continue;
            const u8* entry = CollisionTableEntry(a.id, b.id);
            if (!entry || *entry == 0) continue;
            if (scene.NumExclusions() && scene.FindExclusion(*a.node, *b.node)) continue;
            out.emplace_back(a.node, b.node);
        }
    }
}

void BM_BroadPhasePass(benchmark::State& state) {
    const auto savedTable = g_theCollisionTable;
    g_theCollisionTable.fill(0);
    *CollisionTableEntry(CLSN_SOLDIER, CLSN_SOLDIER) = 1;
    *CollisionTableEntry(CLSN_SOLDIER, CLSN_WORLD) = 1;
    *CollisionTableEntry(CLSN_SOLDIER, CLSN_PICKUP) = 2;

    std::mt19937 random(12345);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto scene = std::make_unique<CScene>();
    std::vector<std::unique_ptr<Node>> nodes;
    const EClsnId ids[] = {CLSN_SOLDIER, CLSN_SOLDIER, CLSN_SOLDIER, CLSN_WORLD, CLSN_PICKUP, CLSN_NONE};
    for (int i = 0; i < NODES; ++i) {
        nodes.push_back(std::make_unique<Node>());
        Node& node = *nodes.back();
        node.m_id = ids[random() % 6];
        node.x = uniform(0, LEVEL);
        node.y = uniform(0, LEVEL);
        node.w = uniform(1, 6);
        node.h = uniform(1, 6);
        scene->Add(node);
    }
    for (int i = 0; i < 16; ++i)
        scene->ExcludeCollision(*nodes[random() % NODES], *nodes[random() % NODES], -1);

    std::vector<Pair> sweep, brute, compact;
    std::vector<Box> boxes;
    boxes.reserve(NODES);
    sweep.reserve(CScene::MAX_PAIRS);
    brute.reserve(CScene::MAX_PAIRS);
    compact.reserve(CScene::MAX_PAIRS);
    double sweepSeconds = 0, bruteSeconds = 0, compactSeconds = 0;
    size_t candidates = 0;
    size_t axisPairs = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // The walk: every node a small step, as between two frames.
        for (auto& node : nodes) {
            node->x += uniform(-0.5f, 0.5f);
            node->y += uniform(-0.5f, 0.5f);
            node->SetExtents(node->x, node->x + node->w, node->y, node->y + node->h);
        }
        const auto t0 = Clock::now();
        scene->SweepAllExtents();
        sweep.clear();
        scene->ForEachCandidate(
            [&sweep](const ISceneNode* lower, const ISceneNode* higher, u8) { sweep.emplace_back(lower, higher); });
        const auto t1 = Clock::now();
        BruteForce(*scene, nodes, brute);
        const auto t2 = Clock::now();
        CompactBruteForce(*scene, nodes, boxes, compact);
        const auto t3 = Clock::now();
        sweepSeconds += std::chrono::duration<double>(t1 - t0).count();
        bruteSeconds += std::chrono::duration<double>(t2 - t1).count();
        compactSeconds += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        candidates += sweep.size();
        axisPairs += static_cast<size_t>(scene->NumAxisPairs(0) + scene->NumAxisPairs(1));
        if (sweep != brute || compact != brute) {
            state.SkipWithError("the sweep's candidates differ from the brute-force pairs");
            break;
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["passes_per_s"] = sweepSeconds > 0 ? frames / sweepSeconds : 0;
    state.counters["brute_per_s"] = bruteSeconds > 0 ? frames / bruteSeconds : 0;
    state.counters["compact_per_s"] = compactSeconds > 0 ? frames / compactSeconds : 0;
    state.counters["speedup"] = sweepSeconds > 0 ? bruteSeconds / sweepSeconds : 0;
    state.counters["candidates"] = frames > 0 ? static_cast<double>(candidates) / frames : 0;
    state.counters["axis_pairs"] = frames > 0 ? static_cast<double>(axisPairs) / frames : 0;
    scene->Reset();
    g_theCollisionTable = savedTable;
}
BENCHMARK(BM_BroadPhasePass)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
