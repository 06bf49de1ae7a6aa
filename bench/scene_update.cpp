// A frame of a busy level: `CScene::Update` over a world volume of four generated databases of about
// 20000 triangles each, 50 walking capsule characters, 100 bullets and 200 static boxes. Targets: at
// least 500 `Update(1.0)` and 125 `Update(6.0)` per second. The first frame after the scene is built
// (cold caches, first sort of the axis lists) is timed apart ("first_frame_us").
// Counters: "updates_per_s", "first_frame_us", "hits" (bullet hits per frame).

#include "source/scene/scene.h"
#include "source/volume/collisiontable.h"
#include "tests/support/scene_level.h"
#include "tools/cdb/cdb_scenes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace scene_level;

constexpr EClsnId ID_CHARACTER = CLSN_SOLDIER;
constexpr EClsnId ID_BULLET = CLSN_MODE_BULLET;
constexpr EClsnId ID_BOX = CLSN_PICKUP;

// The databases are built on the first call and kept in a function static, because the benchmark
// library may enter the benchmark function several times and each entry makes a new Busy.
const std::vector<std::vector<u8>>& Databases() {
    static const std::vector<std::vector<u8>> images = [] {
        std::vector<std::vector<u8>> out;
        for (u32 seed = 1; seed <= 4; ++seed)
            out.push_back(tools::cdb::BuildGeneratedLevel(seed, 20000));
        return out;
    }();
    return images;
}

// Owns the scene together with everything added to it. All random values come from one generator
// seeded by the caller and are drawn in a fixed order, so adding or moving a draw changes every
// placement after it.
struct Busy {
    explicit Busy(u32 seed) : level(Databases()), random(seed) {
        scene.Add(level);
        level.WriteExtents();
        // Boxes and walkers start at least 5 units inside the level's x and y bounds.
        const float x0 = level.m_min.x + 5, x1 = level.m_max.x - 5, y0 = level.m_min.y + 5, y1 = level.m_max.y - 5;
        for (int i = 0; i < 200; ++i) {
            crates.push_back(std::make_unique<Crate>(ID_BOX, CVector3(Uniform(x0, x1), Uniform(y0, y1), 0.5f), 0.5f));
            scene.Add(*crates.back());
            crates.back()->WriteExtents();
        }
        for (int i = 0; i < 50; ++i) {
            walkers.push_back(std::make_unique<Walker>(ID_CHARACTER));
            Walker& walker = *walkers.back();
            scene.Add(walker);
            // Starts 0.5 above the highest point of the level, whatever the terrain below the
            // chosen x and y.
            walker.Place(CVector3(Uniform(x0, x1), Uniform(y0, y1), level.m_max.z + 0.5f));
            walker.m_velocity = CVector3(Uniform(-0.1f, 0.1f), Uniform(-0.1f, 0.1f), 0);
        }
        for (int i = 0; i < 100; ++i) {
            shots.push_back(std::make_unique<Shot>(ID_BULLET));
            scene.Add(*shots.back());
            Respawn(*shots.back());
        }
    }
    // The destructor body runs before any member is destroyed, so Reset still finds every added
    // object alive.
    ~Busy() { scene.Reset(); }

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    void Respawn(Shot& shot) {
        shot.m_position = CVector3(Uniform(level.m_min.x, level.m_max.x), Uniform(level.m_min.y, level.m_max.y), Uniform(0.5f, 3));
        CVector3 d(Uniform(-1, 1), Uniform(-1, 1), Uniform(-0.2f, 0.1f));
        d.Normalize();
        shot.m_direction = d;
        shot.m_hits = 0;
    }
    // What the bullets' owners do between frames: a bullet that hit or left the level starts again.
    void AfterFrame() {
        // Only x and y are tested against the level's bounds.
        for (auto& shot : shots) {
            const CVector3& p = shot->m_end;
            if (shot->m_hits || p.x < level.m_min.x || p.x > level.m_max.x || p.y < level.m_min.y || p.y > level.m_max.y) {
                // The count is taken before Respawn, which sets it to zero. A bullet that left
                // without a hit adds nothing.
                hits += shot->m_hits;
                Respawn(*shot);
            } else {
                // A bullet still in flight begins its next frame where this one ended.
                shot->m_position = p;
            }
        }
    }

    CScene scene;
    Level level;
    std::mt19937 random;
    std::vector<std::unique_ptr<Crate>> crates;
    std::vector<std::unique_ptr<Walker>> walkers;
    std::vector<std::unique_ptr<Shot>> shots;
    long hits = 0;
};

void BM_SceneUpdate(benchmark::State& state) {
    // The table is global, so it is saved here and put back at the end.
    const auto savedTable = g_theCollisionTable;
    g_theCollisionTable.fill(0);
    // With the table cleared, these six entries are the only ones set: characters and bullets each
    // against world, characters and boxes. Bullet against bullet stays 0.
    for (EClsnId id : {CLSN_WORLD, ID_CHARACTER, ID_BOX}) {
        *CollisionTableEntry(ID_CHARACTER, id) = 1;
        *CollisionTableEntry(ID_BULLET, id) = 1;
    }
    // Benchmark arguments are integers, so the step is passed in tenths: 10 gives 1.0 and 60 gives
    // 6.0.
    const float dt = static_cast<float>(state.range(0)) / 10.0f;
    auto busy = std::make_unique<Busy>(77);
    if (!busy->level.m_ok) state.SkipWithError("a generated database was refused");

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    busy->scene.Update(dt);
    busy->AfterFrame();
    const double first = std::chrono::duration<double>(Clock::now() - t0).count();

    long frames = 0;
    for (auto _ : state) {
        busy->scene.Update(dt);
        busy->AfterFrame();
        ++frames;
    }
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["first_frame_us"] = first * 1e6;
    // After SkipWithError the loop body never runs and frames stays 0, hence the test before
    // dividing.
    state.counters["hits"] = frames ? static_cast<double>(busy->hits) / static_cast<double>(frames) : 0;
    // Destroys the scene while the benchmark's table is still in place.
    busy.reset();
    g_theCollisionTable = savedTable;
}
BENCHMARK(BM_SceneUpdate)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
