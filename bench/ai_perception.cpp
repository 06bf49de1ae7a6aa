// The AI's sight against the environment: a written world volume (tools/cdb's walk world: a floor,
// a wall at x = 6, a step and a low ceiling) with 50, 200 and 800 static boxes scattered over the
// floor, some of each collision id that blocks sight and some that does not.
//
// BM_VisionLines times `CheckVisionLineToEnvironment` between random pairs of points at eye height
// over the floor (the world first, then every static object). Counter: "calls_per_s".
// The rate is over processor time.
//
// BM_SoldierListPolls: 25 soldier AI objects (two teams, scattered over the floor, each facing a
// random way) with 200 boxes; every frame each soldier polls its field-of-view list search for the
// other team (one candidate a poll, round-robin). Counter: "frame_share_60hz", the time of one
// frame's 25 polls over a 60 Hz frame.
//
// Targets (release build): at least 100,000 vision lines a second with 200 boxes, 800 boxes costing
// no more than 4.5 times 200 (compare the two runs' "calls_per_s"); the 25 polls of a frame within
// 2 % of a 60 Hz frame ("frame_share_60hz" at most 0.02).

#include "source/ai_core/aifilter.h"
#include "source/ai_core/aisoldier.h"
#include "source/scene/scene.h"
#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace ww = tools::cdb::walk_world;

// The world and its boxes in `g_scene` while it lives.
class SightLevel {
public:
    explicit SightLevel(int boxes) {
        g_scene.Reset();
        m_world = std::make_unique<scene_level::SceneWorld>(tools::cdb::write(tools::cdb::walk_world_scene()));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(-7.5f, 5.5f), y(-7.5f, 7.5f);
        // Ids that block sight, that block only movement, and that never block.
        const EClsnId ids[] = {static_cast<EClsnId>(3), static_cast<EClsnId>(15), static_cast<EClsnId>(14),
                               static_cast<EClsnId>(5)};
        for (int i = 0; i < boxes; ++i)
            m_boxes.push_back(std::make_unique<scene_level::StaticBox>(
                ids[i % 4], CVector3(x(random), y(random), 0.75f), CVector3(0.1f, 0.1f, 0.75f)));
    }
    ~SightLevel() {
        m_boxes.clear();
        m_world.reset();
        g_scene.Reset();
    }
    bool ok() const { return m_world && m_world->m_ok; }

private:
    std::unique_ptr<scene_level::SceneWorld> m_world;
    std::vector<std::unique_ptr<scene_level::StaticBox>> m_boxes;
};

void BM_VisionLines(benchmark::State& state) {
    SightLevel level(static_cast<int>(state.range(0)));
    if (!level.ok()) {
        state.SkipWithError("the world was refused");
        return;
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-7.5f, 7.5f), y(-7.5f, 7.5f);
    std::vector<std::pair<CVector3, CVector3>> lines(4096);
    for (auto& line : lines)
        line = {CVector3(x(random), y(random), 1.0f), CVector3(x(random), y(random), 1.0f)};
    size_t next = 0, calls = 0, blocked = 0;
    for (auto _ : state) {
        const auto& line = lines[next++ % lines.size()];
        const bool hit = g_aigAIFilterGlobalObject.CheckVisionLineToEnvironment(line.first, line.second, nullptr, nullptr);
        blocked += hit;
        benchmark::DoNotOptimize(hit);
        ++calls;
    }
    state.counters["calls_per_s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    state.counters["blocked_share"] = calls ? double(blocked) / double(calls) : 0.0;
}
BENCHMARK(BM_VisionLines)->Arg(50)->Arg(200)->Arg(800);

void BM_SoldierListPolls(benchmark::State& state) {
    SightLevel level(200);
    if (!level.ok()) {
        state.SkipWithError("the world was refused");
        return;
    }
    CAIObject::ResetGlobalList();
    std::mt19937 random(13);
    std::uniform_real_distribution<float> x(-7.5f, 5.5f), y(-7.5f, 7.5f), turn(0.0f, 6.2831855f);
    std::vector<std::unique_ptr<CAISoldierObject>> soldiers;
    for (int i = 0; i < 25; ++i) {
        auto s = std::make_unique<CAISoldierObject>(nullptr);
        const u8 team = static_cast<u8>(1 + i % 2);
        s->SetTeam(team);
        s->m_hitPoints = s->m_maxHitPoints = 100.0f;
        s->Init();
        const float a = turn(random);
        const CVector3 front(std::cos(a), std::sin(a), 0.0f), up(0, 0, 1);
        s->m_physics.UpdatePositionFrom(CVector3(x(random), y(random), 0.0f));
        s->m_physics.UpdateOrientationFrom(front.Cross(up), front, up);
        const aistatus_match enemies[1] = {{AISTATUS_TEAM, static_cast<s32>(3 - team), AISTATUS_EQUAL}};
        s->SetupFieldOfViewModeList(enemies, 1, 20.0f, 90.0f);
        soldiers.push_back(std::move(s));
    }
    size_t frames = 0, found = 0;
    for (auto _ : state) {
        for (auto& s : soldiers) {
            CAITarget out;
            found += s->CheckFieldOfViewModeList(out);
        }
        ++frames;
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["frame_share_60hz"] =
        benchmark::Counter(double(frames) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["found_share"] = frames ? double(found) / double(frames * soldiers.size()) : 0.0;
    soldiers.clear();
    CAIObject::ResetGlobalList();
}
BENCHMARK(BM_SoldierListPolls);

} // namespace

BENCHMARK_MAIN();
