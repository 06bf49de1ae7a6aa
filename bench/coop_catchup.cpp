// The co-op warps at their worst, over a walled world with an island in the middle of nothing:
// - the catch-up that finds no spot: the partner mans a vehicle gun on the island, so the spot
//   behind it and three sweeps of 458 spots (3, 6 and 9 away) are all refused before the player is
//   put on the partner's own spot (1 + 458 x 3 spots, each a ground line);
// - the dead player's chase camera whose 39 spots behind the partner all lack ground.
// Target: the worst catch-up within a quarter of a 60 Hz frame (4.17 ms): the time per iteration.
// Counter: "spots_per_ms" (spots tried per millisecond).

#include "bench/console_main.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/twoplayerrules.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/volume/cdb_object.h"
#include "source/volume/world_volume.h"
#include "tools/cdb/cdb_scenes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCatchupSpots = 1 + 458 * 3;
constexpr int kChaseSpots = 39;

int NoCompartments(int) {
    return -1;
}
bool NoTable() {
    return true;
}

struct Player {
    CPlayerObject object;
};

// The island world in the game's scene with two players: the partner on the island.
class IslandScene {
public:
    explicit IslandScene(benchmark::State& state) {
        m_image = tools::cdb::write(tools::cdb::warp_island_scene());
        if (!m_cdb.Init(reinterpret_cast<CDB*>(m_image.data()), static_cast<u32>(m_image.size())))
            state.SkipWithError("the island database was refused");
        auto* savedSize = CWorldObject::GetVisualSize;
        auto* savedTable = CWorldObject::PrepareCompartmentTable;
        CWorldObject::GetVisualSize = NoCompartments;
        CWorldObject::PrepareCompartmentTable = NoTable;
        m_world = std::make_unique<CWorldObject>();
        CWorldObject::GetVisualSize = savedSize;
        CWorldObject::PrepareCompartmentTable = savedTable;
        m_world->AddResidentDatabase(m_cdb);
        g_scene.Reset();
        g_scene.SetWorld(m_world.get());
        for (int i = 0; i < 2; ++i) {
            m_players[i] = std::make_unique<Player>();
            m_players[i]->object.m_playerIndex = i;
            g_scene.AddPlayer(&m_players[i]->object);
        }
        CMatrix at;
        at.GetSlot(0);
        at.SetPos(CVector3(0.0f, 0.0f, CPlayerObject::CAPSULE_RADIUS));
        partner().SetTMLocalToWorld(at);
        partner().m_stateFlags = CPlayerObject::PF_MECH_MOUNTED;
    }
    ~IslandScene() {
        g_scene.Reset();
        m_world->RemoveResidentDatabase(m_cdb);
    }
    CPlayerObject& player() { return m_players[0]->object; }
    CPlayerObject& partner() { return m_players[1]->object; }

private:
    std::vector<u8> m_image;
    CCDBObject m_cdb;
    std::unique_ptr<CWorldObject> m_world;
    std::unique_ptr<Player> m_players[2];
};

void BM_CatchupAllRefused(benchmark::State& state) {
    g_bCoopMultiplayer = 1;
    IslandScene scene(state);
    long catchups = 0;
    for (auto _ : state) {
        scene.player().Catchup(&scene.partner(), false);
        ++catchups;
    }
    const int spots = scene.player().m_warpLog.groundLines / (catchups > 0 ? int(catchups) : 1);
    if (spots != kCatchupSpots) state.SkipWithError("the catch-up did not try every spot");
    state.counters["spots_per_ms"] =
        benchmark::Counter(double(catchups) * kCatchupSpots / 1000.0, benchmark::Counter::kIsRate);
    g_bCoopMultiplayer = 0;
}
BENCHMARK(BM_CatchupAllRefused)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ChaseCameraAllRefused(benchmark::State& state) {
    g_bCoopMultiplayer = 1;
    static SCoreGameSettings settings;
    settings.TotalReset();
    SCoreGameSettings* previous = g_GameSettings.Data();
    g_GameSettings.SetData(&settings);
    IslandScene scene(state);
    long cameras = 0;
    for (auto _ : state) {
        DoDeadChaseCamera(&scene.player(), &scene.partner(), 1.0f);
        ++cameras;
    }
    state.counters["spots_per_ms"] =
        benchmark::Counter(double(cameras) * kChaseSpots / 1000.0, benchmark::Counter::kIsRate);
    g_GameSettings.SetData(previous);
    g_bCoopMultiplayer = 0;
}
BENCHMARK(BM_ChaseCameraAllRefused)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

// Console time and memory: the benchmarks run on the console's main thread.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
