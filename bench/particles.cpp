// Procedural particles as a busy scene draws them: 128 systems (the whole pool), each with about 500
// live particles (bursts of 50 every 6 ticks, one-second particles), regenerated from their seeds and
// sent as quads into the graphics processor's command buffer (the processor on its own thread, so
// only the game thread's work is counted). Reported per frame, as the game thread's processor time
// for all 128 systems, the best of five rounds of 20 frames:
//   - "plain_ms": quads facing the camera; target 3 ms (the effects' share of a 60 Hz frame);
//   - "rotating_ms": every particle spinning about the view axis; target 4.5 ms;
//   - "fogged_ms": plain quads fading in the fog; target 3 ms.
// And the other effects of a busy frame, drawn together: 100 mesh particles (the program's limit,
// chips tumbling out of ten hits), 256 bullet marks (the manager's limit) over four kinds and the
// shadow pass of 20 soldiers' blob shadows over a floor of 512 triangles:
//   - "effects_ms": their update and drawing; target 1.5 ms ("shadows_ms": the shadow pass's share).
#include "bench/console_main.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "lib/prism/shape.h"
#include "lib/prism/tar.h"
#include "source/display/camera.h"
#include "source/display/charactershadow.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/display/projector.h"
#include "source/display/viewport.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/decals.h"
#include "source/gfx/meshparticles.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "source/volume/cdb_object.h"
#include "source/volume/collision.h"
#include "tools/cdb/cdb_writer.h"
#include "tools/world/projector_writer.h"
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

// Laid out by FrameMilliseconds as 16 columns by 8 rows, so a different count changes the extent
// of the grid as well as the load.
constexpr int kSystems = 128;
// 8 << 20 is 8,388,608 bytes, well within the int that the allocation in Scene casts it to.
constexpr u32 kFifoBytes = 8u << 20;

// Processor time of the calling thread only, in milliseconds. Time the thread spends asleep and
// work done on other threads do not count, so two readings can be subtracted only when both were
// taken on the same thread.
double ThreadMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// At 60 ticks a second a particle lives 60 ticks and a burst comes every 6, so about ten bursts of
// 50 are alive at once: 500 particles. A `spin` of 0 makes both ends of the spin range zero, and
// nothing turns. `noFog` is 1 for the definitions timed without fog and 0 for the fogged one.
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

// What the timed functions need beforehand: the graphics command buffer, the level archive with
// its textures and chip mesh, and the particle definitions. A step that fails returns early and
// leaves `ready` false, which BM_ParticleFrame checks before it times anything.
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
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file()},
                                                           {"bullethole.gsh", tools::shape::soft_disc_file(16)},
                                                           {"chip.msh", tools::particles::chip_mesh_file()}},
                                                          options);
        // The archive vector dies with this constructor, so the level gets its own aligned copy.
        // Nothing here frees that copy once it has been adopted.
        void* image = Pvx_allocalign("bench level archive", int(archive.size()), 32, 0);
        if (!image) return;
        std::memcpy(image, archive.data(), archive.size());
        if (!TLT_AdoptLevelArchive(image, int(archive.size()))) return;
        std::vector<tools::lfc::Record> records;
        // The first argument is the number FrameMilliseconds creates systems by: 1 is plain, 2
        // spins and 3 takes fog.
        for (const tools::particles::ProcDef& d : {Busy(1, 0.0f, 1), Busy(2, 0.5f, 1), Busy(3, 0.0f, 0)})
            records.push_back(tools::particles::record(d));
        tools::particles::MeshDef chips = tools::particles::sample_impact_chips();
        chips.crc = 4;
        // Ten chips a system and the ten systems of EffectsMilliseconds make the 100 mesh
        // particles.
        chips.maxParticles = 10;
        chips.emitCount = 10.0f;
        chips.systemLife = 0.0f; // eternal: the chips stay for the measurement
        // A full measurement advances the chips by 5 x 20 updates of 0.001, which is 0.1 in all,
        // so a life of 100 never runs out while they are timed.
        chips.particleLife = 100.0f;
        records.push_back(tools::particles::record(chips));
        for (unsigned kind = 0; kind < 4; ++kind) {
            tools::particles::DecalKind k = tools::particles::sample_bullet_hole();
            // Kinds 100 to 103, the same numbers EffectsMilliseconds asks for with 100 + i % 4.
            k.crc = 100 + kind;
            records.push_back(tools::particles::record(k));
        }
        defs = std::make_unique<particle_test::DefsScope>(records);
        ready = defs->ok();
    }
};

// Frames of 128 systems of definition `crc`: the best frame time of five rounds, and the particles
// a frame drew.
double FrameMilliseconds(unsigned crc, bool fogged, double& particles) {
    // Clears out systems of an earlier run first, so that this one can have the whole pool, and
    // sets the tick count back so that every run starts from the same time.
    particle_test::DefsScope::DestroyAll();
    CPSManager::g_numCurrentTicks = 0.0f;
    std::vector<CParticleSystem*> systems;
    for (int i = 0; i < kSystems; ++i) {
        IParticleSystem* made = CPSManager::Create(crc, false);
        // A refused system ends the loop, and the frames are then drawn with those made so far.
        if (!made) break;
        CMatrix m;
        m.GetSlot(0);
        // x runs from -15 to 15 and y from 8 to 22 in steps of 2: system 127 is column 15 of row 7
        // and stands at (15, 22, 0).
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

    // Only the presence of the variable counts, not its value. It cuts the run to one round of one
    // frame, enough to show that the code works but not to measure it.
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const int rounds = smoke ? 1 : 5, frames = smoke ? 1 : 20;
    double best = 1e30;
    platform::gx_set_threaded(true);
    for (int round = 0; round < rounds; ++round) {
        double spent = 0.0;
        for (int f = 0; f < frames; ++f) {
            const double t0 = ThreadMilliseconds();
            // Only the drawing lies between the two clock readings. The wait for the graphics
            // processor and the update for the next frame come after them, so each frame starts
            // with the previous one's commands finished.
            for (CParticleSystem* system : systems) system->Render(context);
            spent += ThreadMilliseconds() - t0;
            GXDrawDone();
            for (CParticleSystem* system : systems) system->BeginUpdate(1.0f);
            CPSManager::Update(1.0f);
        }
        // The lowest round average is kept, since other work on the machine can only make a round
        // slower. The 1e30 start lets the first round replace it.
        best = std::min(best, spent / frames);
    }
    // The graphics thread finishes its work before threading is switched off.
    GXDrawDone();
    platform::gx_set_threaded(false);
    particles = 0.0;
    for (CParticleSystem* system : systems) {
        // The number drawn is worked out from the clocks, not counted. With 60 ticks live, a delay
        // of 6 and a rate of 50 it is (floor(60 / 6) + 1) x 50 = 550 for a system; with 59 ticks
        // it is 500. It must be read before DestroyAll below takes the systems away.
        const float live = std::max(0.0f, system->GetClock() - std::trunc(system->GetWindowStart()));
        particles += (std::floor(live / float(system->GetEmmisionDelay())) + 1.0) * system->GetEmmisionRate();
    }
    particle_test::DefsScope::DestroyAll();
    return best;
}

// Bytes copied to memory aligned for the graphics processor (freed with the object).
struct Aligned {
    explicit Aligned(const std::vector<u8>& bytes) {
        // `data` stays null when the allocation fails, and users of the object must test it.
        data = static_cast<u8*>(Pvx_allocalign("bench bytes", int(bytes.size()), 32, 0));
        if (data) std::memcpy(data, bytes.data(), bytes.size());
    }
    // The destructor frees `data`, so a copied object would free the same memory twice.
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    ~Aligned() {
        if (data) Pvx_free(data);
    }
    u8* data = nullptr;
};

constexpr int kShadows = 20;

// 20 blob shadows, each with its projector looking down onto a 16 x 16 floor (512 triangles facing
// up) at its own place, as the soldiers' draws list them.
struct Shadows {
    // Members are initialised in the order they are declared: the byte vectors must stay above the
    // aligned copies made from them, and `floor` above `cdb`, which works on its memory and so is
    // destroyed before it.
    std::vector<u8> blobBytes = tools::world::BlobShapeFile(32);
    std::vector<u8> floorBytes = FloorImage();
    Aligned blob{blobBytes};
    Aligned floor{floorBytes};
    CCDBObject cdb;
    CProjectorSystemDef def;
    // Raw storage, because each projector is built in place from `def`, and only after the
    // constructor's checks have passed. The destructor has to end them by hand; a null in
    // `projectors` marks a slot that was never filled.
    alignas(CProjector) unsigned char slots[kShadows][sizeof(CProjector)];
    CProjector* projectors[kShadows] = {};
    CCharacterShadow shadows[kShadows];
    bool ready = false;

    static std::vector<u8> FloorImage() {
        std::vector<CVector3> corners;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float x0 = float(x), y0 = float(y);
                // Each cell gives two triangles, 16 x 16 x 2 = 512. Their corners run
                // anticlockwise seen from above, which turns the faces up towards the projectors;
                // another order would turn them over.
                for (const CVector3& c : {CVector3(x0, y0, 0), CVector3(x0 + 1, y0, 0), CVector3(x0, y0 + 1, 0),
                                          CVector3(x0 + 1, y0, 0), CVector3(x0 + 1, y0 + 1, 0),
                                          CVector3(x0, y0 + 1, 0)})
                    corners.push_back(c);
            }
        return tools::cdb::write(tools::cdb::single_leaf(corners));
    }

    Shadows() {
        if (!blob.data || !floor.data || !cdb.Init(reinterpret_cast<CDB*>(floor.data), floorBytes.size())) return;
        if (SHAPE_checkfile(blob.data, blobBytes.size(), "blob") != 1) return;
        def.m_pTexture = new Prism::TAR(SHAPE_entry(blob.data, 0));
        for (int i = 0; i < kShadows; ++i) {
            // Five columns 3 apart and four rows 3.5 apart: x goes from 1.5 to 13.5 and y from 1.5
            // to 12, so every shadow lies wholly on the floor.
            const CVector3 at(1.5f + float(i % 5) * 3.0f, 1.5f + float(i / 5) * 3.5f, 0.0f);
            CProjector* projector = new (slots[i]) CProjector(def);
            CMatrix m;
            m.GetSlot(0);
            m.SetRight(CVector3(1, 0, 0));
            m.SetFront(CVector3(0, 0, -1));
            m.SetUp(CVector3(0, 1, 0));
            // The projector hangs 3 above the floor and looks straight down. The floor is
            // therefore at depth 3, between the near plane at 0.1 and the far plane at 6, and the
            // box below, 1.5 to either side of the floor, spans depths 1.5 to 4.5.
            m.SetPos(at + CVector3(0, 0, 3.0f));
            projector->m_width = projector->m_height = 0.5f;
            projector->m_near = 0.1f;
            projector->m_far = 6.0f;
            projector->SetTMLocalToWorld(m);
            // Comes after the size, the planes and the matrix have been set.
            projector->UpdateProjection();
            projectors[i] = projector;
            CCharacterShadow& shadow = shadows[i];
            shadow.m_pProjector = projector;
            shadow.m_alpha = 0.5f;
            shadow.m_boxCentre = at;
            shadow.m_boxAxes[0] = CVector3(1, 0, 0);
            shadow.m_boxAxes[1] = CVector3(0, 1, 0);
            shadow.m_boxAxes[2] = CVector3(0, 0, 1);
            shadow.m_boxHalf = CVector3(0.5f, 0.5f, 1.5f);
        }
        ready = true;
    }
    Shadows(const Shadows&) = delete;
    Shadows& operator=(const Shadows&) = delete;
    ~Shadows() {
        for (int i = 0; i < kShadows; ++i) {
            // The shadows are destroyed only after this body has run, so their pointers are
            // cleared before the projectors go.
            shadows[i].m_pProjector = nullptr;
            if (projectors[i]) projectors[i]->~CProjector();
        }
    }

    // Draws every shadow onto the whole floor between one BeginPass and one EndPass. Without a
    // complete set-up it draws nothing, and the caller learns of that from `ready`.
    void Pass(CDrawContext& context) const {
        if (!ready) return;
        CCharacterShadow::BeginPass(context);
        for (const CCharacterShadow& shadow : shadows) shadow.DrawOnto(*cdb.GetCDB());
        CCharacterShadow::EndPass();
    }
};

// Frames of 100 mesh particles, 256 marks and 20 shadows: the best frame time of five rounds.
// `shadowMilliseconds`: the shadow pass's share of the best round.
double EffectsMilliseconds(double& meshParticles, bool& shadowsReady, double& shadowMilliseconds) {
    std::vector<MeshParticleSystem*> systems;
    for (int i = 0; i < 10; ++i) {
        IParticleSystem* made = CPSManager::Create(4, false, ePS_Mesh);
        if (!made) break;
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(float(i) - 5.0f, 6.0f, 0.0f));
        made->SetTMLocalToWorld(m);
        systems.push_back(made->AsMeshParticleSystem());
        systems.back()->AddParticles(0.0f);
    }
    // Starts with no marks left over from an earlier iteration.
    CDecalManager::ResetSingleton();
    CDecalManager* decals = CDecalManager::GetSingleton();
    SClsnContact contact;
    contact.m_normal = CVector3(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < CDecalManager::MAX_DECALS; ++i) {
        // The marks cover an upright wall at y = 9, 16 to a row: x from -4 to 3.5, and z rising by
        // 0.3 a row. `contact` is reused, with only its point changing.
        contact.m_point = CVector3(float(i % 16) * 0.5f - 4.0f, 9.0f, float(i / 16) * 0.3f);
        if (Decal* decal = decals->AcquireDecal(100u + unsigned(i % 4))) decals->InitDecalFromCollision(*decal, &contact, false);
    }
    CCamera camera;
    CViewport viewport;
    viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.SetCameraPointer(&camera);
    const auto shadows = std::make_unique<Shadows>();
    shadowsReady = shadows->ready;
    const bool smoke = std::getenv("SHOOTER_BENCH_SMOKE") != nullptr;
    const int rounds = smoke ? 1 : 5, frames = smoke ? 1 : 20;
    double best = 1e30;
    platform::gx_set_threaded(true);
    for (int round = 0; round < rounds; ++round) {
        double spent = 0.0, shadowSpent = 0.0;
        for (int f = 0; f < frames; ++f) {
            const double t0 = ThreadMilliseconds();
            context.InitCommands();
            for (MeshParticleSystem* system : systems) {
                // A tiny step, so that the update's cost is counted while the chips hardly move or
                // age.
                system->UpdateParticles(0.001f);
                system->Draw(context);
            }
            decals->Draw(context);
            context.ExecCommands();
            // This clock runs inside the one started at `t0`, so the shadow time is part of
            // `spent` and must not be added to it. It starts after ExecCommands, which keeps the
            // other effects' commands out of the shadows' share.
            const double s0 = ThreadMilliseconds();
            shadows->Pass(context);
            shadowSpent += ThreadMilliseconds() - s0;
            spent += ThreadMilliseconds() - t0;
            GXDrawDone();
        }
        // Must stand before the line that lowers `best`; after it the comparison could never be
        // true, and the shadow share would not be set.
        if (spent / frames < best) shadowMilliseconds = shadowSpent / frames;
        best = std::min(best, spent / frames);
    }
    GXDrawDone();
    platform::gx_set_threaded(false);
    // Read while the systems still exist, as they are destroyed just below.
    meshParticles = double(g_numActiveMeshParticles);
    CDecalManager::ResetSingleton();
    for (MeshParticleSystem* system : systems) {
        system->SetDestroyable(true);
        system->Destroy();
    }
    return best;
}

void BM_ParticleFrame(benchmark::State& state) {
    // Built on the first call and kept, so running the benchmark again does not set up the
    // graphics or adopt the archive a second time.
    static Scene scene;
    if (!scene.ready) {
        state.SkipWithError("the particle definitions or their texture could not be made");
        return;
    }
    double plain = 0.0, rotating = 0.0, fogged = 0.0, particles = 0.0, effects = 0.0, meshParticles = 0.0;
    double shadows = 0.0;
    bool shadowsReady = false;
    for (auto _ : state) {
        // Each of the three calls overwrites `particles`, so the counter reports the fogged run,
        // the last of them.
        plain = FrameMilliseconds(1, false, particles);
        rotating = FrameMilliseconds(2, false, particles);
        fogged = FrameMilliseconds(3, true, particles);
        effects = EffectsMilliseconds(meshParticles, shadowsReady, shadows);
    }
    if (!shadowsReady) {
        state.SkipWithError("the shadows' floor or blob texture could not be made");
        return;
    }
    state.counters["effects_ms"] = effects;
    state.counters["mesh_particles"] = meshParticles;
    state.counters["shadows_ms"] = shadows;
    state.counters["plain_ms"] = plain;
    state.counters["rotating_ms"] = rotating;
    state.counters["fogged_ms"] = fogged;
    state.counters["particles_per_frame"] = particles;
    state.SetLabel("128 systems of about 500 particles; targets 3 ms plain and fogged, 4.5 ms rotating; 100 mesh "
                   "particles, 256 marks and 20 shadows: 1.5 ms");
}
// One iteration is enough, because the functions it calls repeat their own rounds and keep the
// best. The time the library prints includes set-up and waiting; the results are in the counters.
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return console_benchmark_main(argc, argv);
}
