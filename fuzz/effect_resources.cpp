// Fuzz target: the effect resources of a level contents table. The input is the table; it is loaded
// as the level loader loads it, the particle manager builds its definitions from it (with the soft
// disc texture and the chip mesh in the level archive) and the mesh pool from its settings, a system
// of every definition is made, updated and drawn a few frames into the graphics processor's null
// back end; the decal manager loads its kinds, places a mark of each and draws them; the glare
// kinds are loaded, a glare of each made, the pool reset and filled past its end; the character
// shadows read their settings; and everything is torn down again. Nothing may read or write outside
// the table, and no record may make any of them fail.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "source/display/camera.h"
#include "source/game_logic/gameloop.h"
#include "source/display/charactershadow.h"
#include "source/display/drawcontext.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/gfx/meshparticles.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/screen.h"
#include "source/system/levelfile.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/system/tlt_private.h"
#include "source/volume/collision.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/level/level_writer.h"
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
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file(8)},
                                                           {"bullethole.gsh", tools::shape::soft_disc_file(8)},
                                                           {"chip.msh", tools::particles::chip_mesh_file()}},
                                                          options);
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
            context.InitCommands();
            for (IParticleSystem* system : systems) {
                system->BeginUpdate(7.5f);
                if (CParticleSystem* p = system->AsProceduralParticleSystem(); p && p->IsAlive()) p->Render(context);
                if (MeshParticleSystem* m = system->AsMeshParticleSystem(); m && m->IsAlive()) m->Draw(context);
            }
            context.ExecCommands();
            CPSManager::Update(7.5f);
        }

        // Decal kinds: a mark of each, drawn.
        CDecalManager::ResetSingleton();
        CDecalManager* decals = CDecalManager::GetSingleton();
        SClsnContact contact;
        contact.m_normal = CVector3(0.0f, 0.6f, 0.8f);
        for (const DecalSet& set : decals->GetSets())
            if (Decal* decal = decals->AcquireDecal(TLT_GetFieldValue(set.m_pResource, 0)))
                decals->InitDecalFromCollision(*decal, &contact, false);
        context.InitCommands();
        decals->Draw(context);
        context.ExecCommands();
        CDecalManager::ResetSingleton();

        // Glare kinds: a glare of each, drawn; then the pool reset and filled past its end.
        CGlare::InitClass();
        CGlareManager& glares = CGlareManager::g_manager;
        for (int round = 0; round < 2; ++round) {
            context.InitCommands();
            for (int k = 0; k < glares.KindCount(); ++k)
                if (CGlare* glare = CGlare::Create(static_cast<int>(glares.Kinds()[k].Crc()), false)) {
                    glare->SetPosition(CVector3(0.0f, 5.0f, 0.0f));
                    if (glare->IsVisible(context)) glare->Draw(context);
                }
            context.ExecCommands();
            CGlare::ResetClass();
        }
        if (glares.KindCount() > 0)
            for (int i = 0; i <= CGlare::POOL_SIZE; ++i)
                CGlare::Create(static_cast<int>(glares.Kinds()[0].Crc()), false);
        CGlare::ShutdownClass();

        // The character shadows' settings.
        CCharacterShadow::ResetData();
        CCharacterShadow::InitData();
        CCharacterShadow::ResetData();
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
    records.push_back(tools::particles::record(tools::particles::sample_impact_chips()));
    records.push_back(tools::particles::record(tools::particles::sample_bullet_hole()));
    tools::particles::DecalKind missing;
    missing.name = "scorch";
    missing.texture = "absent.gsh";
    records.push_back(tools::particles::record(missing));
    tools::lfc::Record shortKind = tools::particles::record(missing);
    shortKind.fields.resize(5);
    records.push_back(shortKind);
    tools::level::LevelSettings settings;
    settings.meshParticleSlots = 12;
    settings.overrides[60] = tools::lfc::Field::Int(1);
    settings.overrides[61] = tools::lfc::Field::FileName("softdisc.gsh");
    for (int field = 62; field <= 68; ++field)
        settings.overrides[field] = tools::lfc::Field::Float(0.5f * float(field - 61));
    records.push_back(tools::level::settings_record(settings));
    tools::particles::GlareKind early = tools::particles::sample_window_glare();
    early.first = false;
    early.name = "before_the_first";
    records.push_back(tools::particles::record(early));
    records.push_back(tools::particles::record(tools::particles::sample_window_glare()));
    tools::particles::GlareKind odd;
    odd.first = false;
    odd.nearDist = -5.0f;
    odd.farDist = -9.0f;
    odd.innerDegrees = 95.0f;
    odd.outerDegrees = -20.0f;
    odd.texture = "absent.gsh";
    records.push_back(tools::particles::record(odd));
    tools::lfc::Record shortGlare = tools::particles::record(odd);
    shortGlare.fields.resize(4);
    records.push_back(shortGlare);
    std::vector<tools::lfc::Field> names(31, tools::lfc::Field::Int(0));
    names[30] = tools::lfc::Field::FileName("softdisc.gsh");
    records.push_back({TLT_RES_LEVEL_NAMES, names});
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
