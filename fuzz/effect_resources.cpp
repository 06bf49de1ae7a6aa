// Fuzz target: the particle definitions of a level contents table. The input is the table; it is
// loaded as the level loader loads it, the particle manager builds its definitions from it (with the
// soft disc texture in the level archive), a system of every definition is made, updated and drawn a
// few frames into the graphics processor's null back end, and everything is torn down again.
// Nothing may read or write outside the table, and no definition may make a system fail.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "source/display/camera.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/screen.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/system/tlt_private.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/particles/particle_writer.h"
#include "tools/shape/shape_writer.h"

#include <cstring>
#include <string>

namespace fuzz_effect_resources {

// The level archive with the texture the definitions name, adopted once.
void adopt_archive() {
    static const bool adopted = [] {
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file(8)}}, options);
        void* image = Pvx_allocalign("fuzz level archive", int(archive.size()), 32, 0);
        if (!image) return false;
        std::memcpy(image, archive.data(), archive.size());
        return TLT_AdoptLevelArchive(image, int(archive.size()));
    }();
    (void)adopted;
}

} // namespace fuzz_effect_resources

SHOOTER_FUZZ_TARGET(effect_resources, data, size) {
    if (size > 1u << 16) return;
    fuzz::start_prism();
    fuzz_effect_resources::adopt_archive();
    CPSManager::Init(nullptr, nullptr);
    // An exact-size block of engine memory, so that an access past the end is caught.
    void* image = Pvx_alloc("fuzz effects lfc", size ? static_cast<int>(size) : 1, 0x400);
    if (!image) return;
    if (size) std::memcpy(image, data, size);
    LevelFileTable table;
    if (!LevelFile_Load(image, static_cast<u32>(size), "fuzz", &table)) {
        Pvx_free(image);
        return;
    }
    const LevelFileTable saved = g_toilet.contents;
    g_toilet.contents = table;
    CPSManager::g_numCurrentTicks = 0.0f;
    CPSManager::InitDefs();
    {
        CCamera camera;
        CViewport viewport;
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        shooter_test::NullDrawContext context(camera, viewport, g_screen);
        std::vector<IParticleSystem*> systems;
        for (const auto& [crc, def] : CPSManager::g_particleDefs)
            if (IParticleSystem* system = CPSManager::Create(crc, false)) systems.push_back(system);
        for (int frame = 0; frame < 3; ++frame) {
            for (IParticleSystem* system : systems) {
                system->BeginUpdate(7.5f);
                if (CParticleSystem* p = system->AsProceduralParticleSystem(); p && p->IsAlive()) p->Render(context);
            }
            CPSManager::Update(7.5f);
        }
    }
    particle_test::ClearDefs();
    CPSManager::Reset();
    g_toilet.contents = saved;
    Pvx_free(image);
}

SHOOTER_FUZZ_SEEDS(effect_resources, seeds) {
    std::vector<tools::lfc::Record> records;
    for (const tools::particles::ProcDef& d : tools::particles::sample_level_defs())
        records.push_back(tools::particles::record(d));
    tools::particles::MeshDef mesh;
    records.push_back(tools::particles::record(mesh));
    seeds.add("sample", tools::lfc::write(records));
    const std::vector<tools::particles::Hostile> hostile = tools::particles::hostile_records(0x51);
    for (const tools::particles::Hostile& h : hostile)
        seeds.add("hostile_" + std::to_string(&h - &hostile[0]), tools::lfc::write({h.record}));
    tools::particles::ProcDef spinning;
    spinning.spinMin = 1.0f;
    spinning.spinMax = -2.0f;
    spinning.fadeIn = 0.2f;
    spinning.fadeOut = 0.6f;
    spinning.growth = 2.0f;
    spinning.rate = 5;
    spinning.systemLifetime = 0.0f;
    seeds.add("spinning", tools::lfc::write({tools::particles::record(spinning)}));
}
