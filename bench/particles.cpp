// Procedural particles as a busy scene draws them: 128 systems (the whole pool), each with about 500
// live particles (bursts of 50 every 6 ticks, one-second particles), regenerated from their seeds and
// sent as quads into the graphics processor's command buffer (the processor on its own thread, so
// only the game thread's work is counted). Reported per frame, as the game thread's processor time
// for all 128 systems, the best of five rounds of 20 frames:
//   - "plain_ms": quads facing the camera; target 3 ms (the effects' share of a 60 Hz frame);
//   - "rotating_ms": every particle spinning about the view axis; target 4.5 ms;
//   - "fogged_ms": plain quads fading in the fog; target 3 ms.
#include "bench/console_main.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/shape/shape_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kSystems = 128;
constexpr u32 kFifoBytes = 8u << 20;

double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

tools::particles::ProcDef Busy(unsigned crc, float spin, int noFog) {
    tools::particles::ProcDef d = particle_test::DefsScope::Def(crc, 0.0f, 1);
    d.rate = 50;
    d.delay = 6;
    d.particleLifetime = 1.0f;
    d.locMin = {-0.5f, -0.5f, -0.5f};
    d.locMax = {0.5f, 0.5f, 0.5f};
    d.velMin = {-1.0f, -1.0f, 0.5f};
    d.velMax = {1.0f, 1.0f, 2.0f};
    d.acceleration = {0.0f, 0.0f, -0.5f};
    d.birthA = {200, 200, 200};
    d.birthB = {150, 150, 150};
    d.deathA = {60, 60, 60};
    d.deathB = {90, 90, 90};
    d.birthAlphaA = 100;
    d.birthAlphaB = 80;
    d.growth = 2.0f;
    d.spinMin = spin;
    d.spinMax = -spin;
    d.fadeIn = 0.1f;
    d.fadeOut = 0.6f;
    d.noFog = noFog;
    return d;
}

struct Scene {
    u8* fifo = nullptr;
    std::unique_ptr<particle_test::DefsScope> defs;
    bool ready = false;

    Scene() {
        fifo = static_cast<u8*>(Pvx_allocalign("bench fifo", int(kFifoBytes), 32, 0));
        if (!fifo) return;
        GXInit(fifo, kFifoBytes);
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file()}}, options);
        void* image = Pvx_allocalign("bench level archive", int(archive.size()), 32, 0);
        if (!image) return;
        std::memcpy(image, archive.data(), archive.size());
        if (!TLT_AdoptLevelArchive(image, int(archive.size()))) return;
        defs = std::make_unique<particle_test::DefsScope>(
            std::vector<tools::particles::ProcDef>{Busy(1, 0.0f, 1), Busy(2, 0.5f, 1), Busy(3, 0.0f, 0)});
        ready = defs->ok();
    }
};

// Frames of 128 systems of definition `crc`: the best frame time of five rounds, and the particles
// a frame drew.
double FrameMilliseconds(unsigned crc, bool fogged, double& particles) {
    particle_test::DefsScope::DestroyAll();
    CPSManager::g_numCurrentTicks = 0.0f;
    std::vector<CParticleSystem*> systems;
    for (int i = 0; i < kSystems; ++i) {
        IParticleSystem* made = CPSManager::Create(crc, false);
        if (!made) break;
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(float(i % 16) * 2.0f - 15.0f, 8.0f + float(i / 16) * 2.0f, 0.0f));
        made->SetTMLocalToWorld(m);
        systems.push_back(made->AsProceduralParticleSystem());
    }
    // Two seconds of updates: the window is full.
    for (int tick = 0; tick < 120; ++tick) {
        for (CParticleSystem* system : systems) system->BeginUpdate(1.0f);
        CPSManager::Update(1.0f);
    }
    CCamera camera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    CFog fog;
    fog.m_mode = CFog::MODE_LINEAR;
    fog.m_start = 0.0f;
    fog.m_end = 30.0f;
    if (fogged) context.SetFog(&fog);

    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const int rounds = smoke ? 1 : 5, frames = smoke ? 1 : 20;
    double best = 1e30;
    platform::gx_set_threaded(true);
    for (int round = 0; round < rounds; ++round) {
        double spent = 0.0;
        for (int f = 0; f < frames; ++f) {
            const double t0 = ThreadMilliseconds();
            for (CParticleSystem* system : systems) system->Render(context);
            spent += ThreadMilliseconds() - t0;
            GXDrawDone();
            for (CParticleSystem* system : systems) system->BeginUpdate(1.0f);
            CPSManager::Update(1.0f);
        }
        best = std::min(best, spent / frames);
    }
    GXDrawDone();
    platform::gx_set_threaded(false);
    particles = 0.0;
    for (CParticleSystem* system : systems) {
        const float live = std::max(0.0f, system->GetClock() - std::trunc(system->GetWindowStart()));
        particles += (std::floor(live / float(system->GetEmmisionDelay())) + 1.0) * system->GetEmmisionRate();
    }
    particle_test::DefsScope::DestroyAll();
    return best;
}

void BM_ParticleFrame(benchmark::State& state) {
    static Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the particle definitions or their texture could not be made");
        return;
    }
    double plain = 0.0, rotating = 0.0, fogged = 0.0, particles = 0.0;
    for (auto _ : state) {
        plain = FrameMilliseconds(1, false, particles);
        rotating = FrameMilliseconds(2, false, particles);
        fogged = FrameMilliseconds(3, true, particles);
    }
    state.counters["plain_ms"] = plain;
    state.counters["rotating_ms"] = rotating;
    state.counters["fogged_ms"] = fogged;
    state.counters["particles_per_frame"] = particles;
    state.SetLabel("128 systems of about 500 particles; targets 3 ms plain and fogged, 4.5 ms rotating");
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
