// The AI's frame: a written level (a 2,500-area network, 50 x 50 unit cells, and 200 static boxes
// that block sight lines), 25 soldier AI objects of two teams with their scripts and the player's
// AI object, 10 noises a frame made by random soldiers (or by nobody) at random points, and every
// 10 frames `ChooseTarget` for each soldier; 8 mounted-gun points, each claimed by one soldier and so
// re-scored every tick, and 20 live grenades reported every frame. 100 cover points are registered
// and every behaviour is enabled; each soldier aims at the player with cover words (mode by soldier,
// distance 30) and chooses a cover point once a second, as its cover-point behaviour re-scores, and
// the player's AI object drives the cover points' out-of-area round robin. One iteration is 600
// frames: the AI clock, every AI object's `PreUpdate` and `Update`, the noises, the grenades, the
// cover choices and the script update that delivers the heard events.
//
// Counters: `ai_frames_per_s`, frames per second of this thread's processor time; `ms_per_frame`
// (the average) and `slowest_1pct_ms` (the mean of the slowest 1 % of frames). Targets (release
// build): at least 1,000 frames a second (6 % of a 60 Hz frame); script plus AI update under 3 ms a
// frame on average.

#include "bench/console_main.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/propertydata.h"
#include "source/object/staticobject.h"
#include "source/weapons/thrownbullet.h"
#include "tools/ai/area_network.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"
#include "tools/script/script_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <cstdlib>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

u32 s_random = 7u;
float Uniform(float lo, float hi) {
    s_random = s_random * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(s_random >> 8) * (1.0f / 16777216.0f);
}

struct Box {
    CVector3 lo, hi;
};
std::vector<Box> s_boxes;

// The slab test of a segment against every box.
bool BoxesBlock(const CVector3& from, const CVector3& to) {
    const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
    const float o[3] = {from.x, from.y, from.z};
    for (const Box& b : s_boxes) {
        const float lo[3] = {b.lo.x, b.lo.y, b.lo.z}, hi[3] = {b.hi.x, b.hi.y, b.hi.z};
        float t0 = 0.0f, t1 = 1.0f;
        bool miss = false;
        for (int k = 0; k < 3 && !miss; ++k) {
            if (d[k] == 0.0f) {
                miss = o[k] < lo[k] || o[k] > hi[k];
                continue;
            }
            float a = (lo[k] - o[k]) / d[k], c = (hi[k] - o[k]) / d[k];
            if (a > c) std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
            miss = t0 > t1;
        }
        if (!miss) return true;
    }
    return false;
}

void BM_AIFrame(benchmark::State& state) {
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    tools::property::PropertyFile file;
    file.version = 13;
    file.areaNetwork = tools::ai::build_area_network(tools::ai::grid_areas(50, 50, 1.0f, 0.0f, 0.0f, 0.0f));
    constexpr int kGuns = 8;
    file.classes.push_back(tools::property::gun_way_point_class({{"ID", 1, 0}}));
    for (int i = 0; i < kGuns; ++i) {
        tools::property::GunWayPoint point;
        point.name = "Gunner" + std::to_string(i);
        point.id = 100 + i;
        point.link = i + 1;
        point.position[0] = 3.0f + 6.0f * float(i), point.position[1] = 10.0f;
        file.properties.push_back(tools::property::gun_way_point(point));
    }
    std::vector<tools::property::CoverPoint> covers;
    for (int i = 0; i < 100; ++i) {
        tools::property::CoverPoint p;
        p.id = 1000 + i;
        p.style = i % 6;
        p.autoAdjust = i % 4 == 0;
        p.position[0] = Uniform(0.0f, 50.0f), p.position[1] = Uniform(0.0f, 50.0f);
        const float dx = 25.0f - p.position[0], dy = 25.0f - p.position[1];
        const float length = std::max(0.01f, std::sqrt(dx * dx + dy * dy));
        p.facing[0] = dx / length, p.facing[1] = dy / length;
        covers.push_back(p);
    }
    tools::property::add_cover_points(file, covers);
    auto host = std::make_unique<tools::script::ScriptHost>(16);
    host->archive.put("level.bpd", tools::property::write_property_file(file).bytes);
    if (!LoadPropertyBPD("level.bpd", false)) {
        state.SkipWithError("the network was refused");
        return;
    }
    if (!host->load_simple_recorder("Soldier", {48, 49, 125, 218, 456, 457, 458})) {
        state.SkipWithError("no soldier class");
        FreePropertyMemory();
        return;
    }
    s_boxes.clear();
    for (int i = 0; i < 200; ++i) {
        const CVector3 at(Uniform(0.0f, 50.0f), Uniform(0.0f, 50.0f), 0.0f);
        s_boxes.push_back({at, CVector3(at.x + 0.6f, at.y + 0.6f, 2.0f)});
    }
    g_aigAIFilterGlobalObject.m_visionTest = BoxesBlock;
    g_aigAIFilterGlobalObject.m_collisionTest = BoxesBlock;

    CCoverpointBehavior::ResetCoverpoints();
    for (int i = 0; i < g_pNumTriggers; ++i)
        if (g_pTriggerObjects[i].IsFlexible()) CCoverpointBehavior::RegisterCoverpoint(&g_pTriggerObjects[i]);

    CAIObject::ResetGlobalList();
    std::vector<std::unique_ptr<CAISoldierObject>> soldiers;
    std::deque<BSGO_Soldier> words(25);
    for (int i = 0; i < 25; ++i) {
        words[static_cast<size_t>(i)].SetScriptWord(BSGO_SOLDIER_WORD_COVER_MODE, static_cast<u32>(i % 3));
        words[static_cast<size_t>(i)].SetScriptWord(BSGO_SOLDIER_WORD_COVER_DISTANCE, std::bit_cast<u32>(30.0f));
        auto s = std::make_unique<CAISoldierObject>(host->start("Soldier", nullptr, &words[static_cast<size_t>(i)]));
        s->SetTeam(static_cast<u8>(1 + i % 2));
        s->m_hitPoints = s->m_maxHitPoints = 100.0f;
        s->Init();
        s->m_physics.UpdatePositionFrom(CVector3(Uniform(0.0f, 50.0f), Uniform(0.0f, 50.0f), 0.0f));
        s->SetHighLevelState(i % 3 == 0 ? AI_STATE_ALERT : AI_STATE_CURIOUS);
        soldiers.push_back(std::move(s));
    }
    // The first soldiers each claim a gun point two units away.
    std::vector<std::unique_ptr<CStaticObject>> guns;
    for (int i = 0; i < kGuns; ++i) {
        guns.push_back(std::make_unique<CStaticObject>());
        CMountedMachineGunBehavior::RegisterGun(i + 1, guns.back().get());
        CAISoldierObject& s = *soldiers[i];
        s.m_physics.UpdatePositionFrom(CVector3(3.0f + 6.0f * float(i), 8.0f, 0.0f));
        s.SetHighLevelState(AI_STATE_ALERT);
        s.m_mountedMachineGun.ForceToMMG(); // whoever stands near
        s.m_mountedMachineGun.UpdateHeuristicScore();
        if (!s.m_mountedMachineGun.StartBehavior()) {
            state.SkipWithError("a gun point was not claimed");
            return;
        }
    }
    CGrenadeResponseBehavior::Initialize();
    std::vector<std::unique_ptr<CThrownBullet>> grenades;
    for (int i = 0; i < 20; ++i) {
        grenades.push_back(std::make_unique<CThrownBullet>());
        grenades.back()->m_type = THROWN_GRENADE;
        grenades.back()->m_tmLocalToWorld.SetPos(CVector3(Uniform(0.0f, 50.0f), Uniform(0.0f, 50.0f), 0.0f));
        CGrenadeResponseBehavior::GrenadeAlive(grenades.back().get());
    }
    CAIPlayerObject player(host->start("Soldier"));
    player.SetTeam(1);
    player.m_hitPoints = player.m_maxHitPoints = 100.0f;
    player.Init();
    player.m_physics.UpdatePositionFrom(CVector3(25.0f, 25.0f, 0.0f));
    for (auto& s : soldiers) {
        for (int type = BEHAVIOR_BUDDY_LEAD; type <= BEHAVIOR_GRENADE_RESPONSE; ++type)
            s->EnableBehavior(static_cast<EBehaviorType>(type));
        s->GetTargeting()->SetTarget(&player);
    }

    const int frames = smoke ? 30 : 600;
    double total = 0.0;
    int64_t done = 0;
    std::vector<double> frameSeconds;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int f = 0; f < frames; ++f) {
            const double frameStart = ThreadSeconds();
            g_aigAIFilterGlobalObject.UpdateFromGlobals(1.0f);
            for (CAIObject* o = CAIObject::GetGlobalListStart(); o; o = o->m_pNext) {
                o->PreUpdate();
                o->Update(1.0f);
            }
            for (int n = 0; n < 10; ++n) {
                CAIObject* maker = n % 4 == 0 ? nullptr : soldiers[s_random % soldiers.size()].get();
                const int kinds[] = {1, 2, 4, 48};
                MakeNoise(nullptr, maker, CVector3(Uniform(0.0f, 50.0f), Uniform(0.0f, 50.0f), 0.0f),
                          kinds[n % 4], Uniform(0.2f, 2.0f), false, 0);
            }
            for (auto& g : grenades)
                CGrenadeResponseBehavior::UpdateGrenade(g.get());
            if (f % 10 == 0)
                for (auto& s : soldiers)
                    benchmark::DoNotOptimize(s->ChooseTarget(70.0f));
            for (size_t i = 0; i < soldiers.size(); ++i)
                if ((static_cast<size_t>(f) + i) % 60 == 0) benchmark::DoNotOptimize(soldiers[i]->m_coverPoint.ChooseCoverpoint());
            host->tick(1.0f);
            frameSeconds.push_back(ThreadSeconds() - frameStart);
        }
        total += ThreadSeconds() - start;
        done += frames;
    }
    state.counters["ai_frames_per_s"] = total > 0.0 ? double(done) / total : 0.0;
    state.counters["ms_per_frame"] = done > 0 ? total * 1000.0 / double(done) : 0.0;
    std::sort(frameSeconds.begin(), frameSeconds.end(), std::greater<>());
    const size_t slowest = std::max<size_t>(1, frameSeconds.size() / 100);
    double slow = 0.0;
    for (size_t i = 0; i < slowest && i < frameSeconds.size(); ++i)
        slow += frameSeconds[i];
    state.counters["slowest_1pct_ms"] = frameSeconds.empty() ? 0.0 : slow * 1000.0 / double(slowest);

    for (auto& g : grenades)
        CGrenadeResponseBehavior::GrenadeDestroyed(g.get());
    CGrenadeResponseBehavior::Shutdown();
    soldiers.clear();
    CMountedMachineGunBehavior::DeregisterAllGuns();
    CMountedMachineGunBehavior::DeregisterMMGTriggers();
    CCoverpointBehavior::ResetCoverpoints();
    g_aigAIFilterGlobalObject.m_visionTest = nullptr;
    g_aigAIFilterGlobalObject.m_collisionTest = nullptr;
    CAIObject::ResetGlobalList();
    FreePropertyMemory();
}
BENCHMARK(BM_AIFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// On the console's main thread: the property data and the AI objects live in the arena.
int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
