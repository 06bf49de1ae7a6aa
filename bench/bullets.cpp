// Projectiles in flight: `CScene::Update(1.0)` over a generated level of about 20000 triangles with
// 30 walking capsule characters and 128 live projectile bullets from the bullet factory's pools (64
// of them a player's), refilled after every frame as bullets stop or run out of lifetime. Target:
// at least 1000 updates per second. The bullets' own share is reported apart: the same scene is first
// timed without bullets, and "bullets_us" is the difference per frame.
// Counters: "updates_per_s", "bullets_us", "hits" (bullet hits per frame).

#include "source/game_logic/gameloop.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/volume/collisiontable.h"
#include "source/weapons/weaponfactory.h"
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
// Bullets from the pool that is not the player's carry this id. Refill passes it to CreateBullet
// and BM_Bullets enables its table entries, so both must use the same one.
constexpr EClsnId ID_SOLDIER_BULLET = CLSN_SCRIPT_BULLET;
constexpr int TYPE = 5;

// Stands in as the level so that a bullet hit costs one increment and nothing else; the running
// total becomes the "hits" counter.
class HitLevel : public Level {
public:
    explicit HitLevel(const std::vector<std::vector<u8>>& images) : Level(images) {}
    void HandleBulletCollision(CBullet*, const CCollision&) override { ++hits; }
    long hits = 0;
};

// Owns the objects given to g_scene. The level and the random engine are built before the
// constructor body runs, because placing the walkers draws on both.
struct Range {
    explicit Range(u32 seed, int characters) : level({tools::cdb::BuildGeneratedLevel(seed, 20000)}), random(seed) {
        g_scene.Add(level);
        level.WriteExtents();
        for (int i = 0; i < characters; ++i) {
            walkers.push_back(std::make_unique<Walker>(ID_CHARACTER));
            Walker& walker = *walkers.back();
            g_scene.Add(walker);
            walker.Place(CVector3(Uniform(level.m_min.x + 5, level.m_max.x - 5),
                                  Uniform(level.m_min.y + 5, level.m_max.y - 5), level.m_max.z + 0.5f));
            walker.m_velocity = CVector3(Uniform(-0.1f, 0.1f), Uniform(-0.1f, 0.1f), 0);
        }
    }
    // A destructor body runs before the members are destroyed, so the scene is reset while the
    // level and walkers still exist.
    ~Range() { g_scene.Reset(); }

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    // Fires until each projectile pool holds 64 live bullets.
    void Refill() {
        for (bool player : {true, false}) {
            CGameObjectFactory& pool = g_BulletFactory.GetProjectilePool(player).GetPool();
            // The limit is the pool's own slot count, so a frame that lost three bullets fires
            // three new ones, and a full pool fires none.
            while (pool.GetUsedCount() < pool.GetSlotCount()) {
                const CVector3 from(Uniform(level.m_min.x, level.m_max.x), Uniform(level.m_min.y, level.m_max.y),
                                    Uniform(0.5f, 3.0f));
                CVector3 d(Uniform(-1, 1), Uniform(-1, 1), Uniform(-0.2f, 0.1f));
                // When no bullet is created the used count cannot rise, so without the break this
                // loop would not end. It leaves only this pool; the other one is still tried.
                if (!g_BulletFactory.CreateBullet(TYPE, true, from, d, 2.0f, player ? CLSN_PLAYER_BULLET : ID_SOLDIER_BULLET,
                                                  1.0f, nullptr))
                    break;
            }
        }
    }
    // The destructor queue runs before Refill reads the used counts, so slots given back there can
    // be filled in the same frame. Refill is inside the timed frame, so its cost is part of
    // "bullets_us".
    void Frame(bool bullets) {
        g_scene.Update(1.0f);
        CDestructorQueue::Execute();
        if (bullets) Refill();
    }

    HitLevel level;
    std::mt19937 random;
    std::vector<std::unique_ptr<Walker>> walkers;
};

void BM_Bullets(benchmark::State& state) {
    // A copy of the global table, put back at the end so that this run's settings do not outlast
    // it.
    const auto savedTable = g_theCollisionTable;
    g_theCollisionTable.fill(0);
    // With the rest of the table zeroed, only characters and the two bullet kinds get entries,
    // each against the world and characters. Bullet against bullet stays 0.
    for (EClsnId id : {CLSN_WORLD, ID_CHARACTER}) {
        *CollisionTableEntry(ID_CHARACTER, id) = 1;
        *CollisionTableEntry(CLSN_PLAYER_BULLET, id) = 1;
        *CollisionTableEntry(ID_SOLDIER_BULLET, id) = 1;
    }
    CDestructorQueue::Init();
    CDestructorQueue::Reset();
    g_scene.Reset();
    g_BulletFactory.Init();
    g_pBulletFactory = &g_BulletFactory;
    // Refill fires with this same index, so the record must be filled in before its first call.
    ProjectileBulletProperties_struct& record = g_BulletFactory.GetProjectileTable()[TYPE];
    record.weight = 1.0f;
    record.lifetime = 40;
    record.tracerWidth = 1.0f;

    auto range = std::make_unique<Range>(31, 30);
    // This does not leave the function: the benchmark loop then makes no pass, frames stays 0, and
    // the teardown below still runs.
    if (!range->level.m_ok) state.SkipWithError("the generated database was refused");

    using Clock = std::chrono::steady_clock;
    constexpr int kBaseline = 200;
    const auto t0 = Clock::now();
    for (int i = 0; i < kBaseline; ++i) range->Frame(false);
    const double withoutBullets = std::chrono::duration<double>(Clock::now() - t0).count() / kBaseline;

    // The first fill of both pools happens before the clock starts, so the timed frames pay only
    // for replacing bullets.
    range->Refill();
    range->level.hits = 0;
    long frames = 0;
    const auto t1 = Clock::now();
    for (auto _ : state) {
        range->Frame(true);
        ++frames;
    }
    const double withBullets = frames ? std::chrono::duration<double>(Clock::now() - t1).count() / frames : 0.0;
    state.counters["updates_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // Seconds per frame become microseconds: 0.0009 s with bullets and 0.0007 s without give 200.
    state.counters["bullets_us"] = (withBullets - withoutBullets) * 1e6;
    state.counters["hits"] = frames ? static_cast<double>(range->level.hits) / static_cast<double>(frames) : 0;

    // The range goes first, since its destructor resets the scene, and the factory is shut down
    // only after that.
    range.reset();
    g_BulletFactory.Shutdown();
    g_pBulletFactory = nullptr;
    CDestructorQueue::Reset();
    g_theCollisionTable = savedTable;
}
BENCHMARK(BM_Bullets)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
