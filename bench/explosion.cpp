// One explosion over 40 nodes against a world volume: a `CExplosion` of radius 12 in a scene whose
// world object holds a generated collision database, with 40 moving nodes with script objects around
// the blast (each tested by up to three rays for cover, each raised its events). The scripts take no
// events, so every event block goes back at once, as a level's busy pool would over time.
// Target: at least 3300 explosions per second.
// Counters: "explosions_per_s", "shielded" (nodes the last blast did not reach).

#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/volume/cdb_object.h"
#include "source/volume/sphere.h"
#include "source/volume/world_volume.h"
#include "source/weapons/explosion.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kNodes = 40;
constexpr float kRadius = 12.0f;

class BlastNode : public IMovingSceneNode {
public:
    BlastNode(const CVector3& at, BSObject* script) : m_at(at), m_sphere(at, 0.4f), m_script(script) {}
    void GetPosition(CVector3& out) const override { out = m_at; }
    BSObject* GetScriptObject() const override { return m_script; }
    EClsnId GetCollisionId() const override { return CLSN_SOLDIER; }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolSphere*>(&m_sphere); }

    CVector3 m_at;
    CVolSphere m_sphere;
    BSObject* m_script;
};

int NoCompartments(int) {
    return -1;
}
bool NoTable() {
    return true;
}

void BM_Explosion(benchmark::State& state) {
    tools::script::ScriptHost host;
    if (!host.load_simple_recorder("Deaf", {})) state.SkipWithError("the script class was refused");
    BSObject* script = host.start("Deaf");

    std::vector<u8> image = tools::cdb::BuildGeneratedLevel(1, 20000);
    CCDBObject cdb;
    if (!cdb.Init(reinterpret_cast<CDB*>(image.data()), static_cast<u32>(image.size())))
        state.SkipWithError("the generated database was refused");
    auto* savedSize = CWorldObject::GetVisualSize;
    auto* savedTable = CWorldObject::PrepareCompartmentTable;
    CWorldObject::GetVisualSize = NoCompartments;
    CWorldObject::PrepareCompartmentTable = NoTable;
    auto world = std::make_unique<CWorldObject>();
    CWorldObject::GetVisualSize = savedSize;
    CWorldObject::PrepareCompartmentTable = savedTable;
    auto& volume = *static_cast<CWorldVolume*>(world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0));
    volume.AddSubVolume(cdb);
    CVector3 min, max;
    volume.GetExtents(min, max);

    CScene scene;
    scene.SetWorld(world.get());
    const CVector3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, max.z * 0.5f + min.z * 0.5f + 1.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-kRadius * 0.7f, kRadius * 0.7f);
    std::vector<std::unique_ptr<BlastNode>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        nodes.push_back(std::make_unique<BlastNode>(centre + CVector3(spread(random), spread(random), 0.0f), script));
        scene.Add(*nodes.back());
    }

    long blasts = 0;
    for (auto _ : state) {
        CExplosion blast(scene, centre, kRadius, 1.0f, 50.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
        benchmark::DoNotOptimize(blast.NumEventsDropped());
        ++blasts;
    }
    int shielded = 0;
    {
        CExplosion blast(scene, centre, kRadius, 1.0f, 50.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
        for (const auto& node : nodes)
            shielded += blast.CheckForObstructions(*node) ? 1 : 0;
    }
    state.counters["explosions_per_s"] = benchmark::Counter(static_cast<double>(blasts), benchmark::Counter::kIsRate);
    state.counters["shielded"] = shielded;
    scene.Reset();
    volume.RemoveSubVolume(cdb);
}
BENCHMARK(BM_Explosion)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
