// Mesh particle systems: the pool from the level settings, the program-wide particle limit,
// emission, simulation, bounds and the system's lifecycle.
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/meshparticles.h"
#include "source/gfx/particledef.h"
#include "source/gfx/psmanager.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/level/level_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace meshparticles_test {
namespace {

using particle_test::DefsScope;
using tools::particles::MeshDef;

// Def() and Create() share this number, so a system can be made from whatever definition Load()
// stored last.
constexpr unsigned kMesh = 0x3E5;

// A long-lived emitter that only counts: no motion, no spread.
MeshDef Def() {
    // With an interval of 0.5 s, one particle an emission and a life of 10 s, the particle counts
    // in the tests follow from the emissions alone.
    MeshDef d;
    d.crc = kMesh;
    d.maxParticles = 100;
    d.systemLife = 0.0f; // eternal
    d.particleLife = 10.0f;
    d.emitInterval = 0.5f;
    d.emitCount = 1.0f;
    d.startSpeed = 0.0f;
    return d;
}

class MeshParticles : public ::testing::Test {
protected:
    void SetUp() override {
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        g_scene.Reset();
    }
    void TearDown() override {
        defs.reset();
        g_scene.Reset();
        CDestructorQueue::Reset();
    }
    // The contents: the mesh definition and, when `slots` is not 0, level settings with property 110.
    void Load(const MeshDef& d, int slots = 0) {
        // The old definitions go before the new ones are built. With the assignment below alone,
        // the new scope would be constructed first and the old one's destructor would run after
        // it, over the fresh contents.
        defs.reset();
        std::vector<tools::lfc::Record> records{tools::particles::record(d)};
        if (slots != 0) {
            tools::level::LevelSettings settings;
            settings.meshParticleSlots = slots;
            records.push_back(tools::level::settings_record(settings));
        }
        defs = std::make_unique<DefsScope>(records);
        ASSERT_TRUE(defs->ok());
    }
    // A failed assertion in Load() returns from Load() only, and Create() still runs. That is why
    // the tests check the returned pointer before they use it.
    MeshParticleSystem* Make(const MeshDef& d) {
        Load(d);
        return Create();
    }
    // The system is not put in the scene (the `false`), so the tests drive it by hand. The result
    // is null when the pool refuses a slot.
    MeshParticleSystem* Create() {
        IParticleSystem* system = CPSManager::Create(kMesh, false, ePS_Mesh);
        return system ? system->AsMeshParticleSystem() : nullptr;
    }

    std::unique_ptr<DefsScope> defs;
};

TEST_F(MeshParticles, ThePoolHasTheSettingsSlotsAtLeastTenAndKeepsTwoInReserve) {
    struct Case {
        int property; // 0: no settings record
        int slots;
    };
    // Property 4 is below the minimum and gives 10 slots, the same as no settings record; 25 is
    // taken as it stands.
    for (const Case& c : {Case{0, 10}, Case{4, 10}, Case{25, 25}}) {
        SCOPED_TRACE(c.property);
        Load(Def(), c.property);
        EXPECT_EQ(MeshParticleSystem::GetPool().Capacity(), c.slots);
        EXPECT_EQ(MeshParticleSystem::GetPool().Reserve(), 2);
        EXPECT_EQ(g_numActiveMeshParticles, 0);
    }

    // Priority 0 takes a slot only while more than the reserve are free.
    MeshDef low = Def();
    low.priority = 0;
    Load(low);
    // Eight systems go in while 10 down to 3 slots are free. The ninth would find 2 free, which is
    // the reserve, and is refused.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(Create(), nullptr) << "free slots: " << 10 - i;
    EXPECT_EQ(Create(), nullptr) << "2 free: refused";

    // The particle manager's reset leaves the mesh systems alone.
    CPSManager::Reset();
    EXPECT_EQ(MeshParticleSystem::GetPool().Count(), 8);
}

// The limit counts the particles of both lists together: 60 in one and 40 in the other fill it,
// and a release from `b` makes room for one in `a`.
TEST_F(MeshParticles, AHundredParticlesAtMostInTheWholeProgram) {
    Load(Def());
    MeshParticleSystem::ParticleList a, b;
    for (int i = 0; i < 60; ++i)
        ASSERT_NE(MeshParticleSystem::AllocParticle(a), nullptr);
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(MeshParticleSystem::AllocParticle(b), nullptr);
    EXPECT_EQ(g_numActiveMeshParticles, 100);
    EXPECT_EQ(MeshParticleSystem::AllocParticle(a), nullptr) << "the 101st";
    EXPECT_EQ(a.size(), 60u);
    MeshParticleSystem::ReleaseParticle(b, b.begin());
    EXPECT_NE(MeshParticleSystem::AllocParticle(a), nullptr);
    // The count is global and outlives these local lists, so what they hold is given back before
    // the test ends; otherwise later tests would start with part of the hundred used.
    while (!a.empty())
        MeshParticleSystem::ReleaseParticle(a, a.begin());
    while (!b.empty())
        MeshParticleSystem::ReleaseParticle(b, b.begin());
    EXPECT_EQ(g_numActiveMeshParticles, 0);
}

TEST_F(MeshParticles, EmissionCarriesTheFractionAndTestsTheMaximumAfterAdding) {
    struct Case {
        const char* name;
        float count;
        unsigned maximum;
        std::vector<size_t> totals; // after each emission
    };
    // At 1.5 a time the first emission makes 1 and carries 0.5, the second makes 2 from 2.0, then
    // 1 and 2 again: 1, 3, 4, 6. With a maximum of 3 the first emission stops at 3, and each later
    // one still adds a particle before it tests the maximum: 4, then 5.
    const Case cases[] = {
        {"1.5 a time", 1.5f, 100, {1, 3, 4, 6}},
        {"a maximum of 3, 5 a time", 5.0f, 3, {3, 4, 5}},
        {"a maximum of 0 behaves as 1", 5.0f, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshDef d = Def();
        d.emitCount = c.count;
        d.maxParticles = c.maximum;
        MeshParticleSystem* system = Make(d);
        ASSERT_NE(system, nullptr);
        // The timer starts at 0: the first call emits at once, then one emission every 0.5 s.
        float step = 0.0f;
        for (size_t total : c.totals) {
            system->AddParticles(step);
            EXPECT_EQ(system->GetParticles().size(), total);
            step = 0.5f;
        }
    }
}

TEST_F(MeshParticles, ParticlesMoveDampAndDieAndTheSphereHoldsThem) {
    MeshDef d = Def();
    d.particleLife = 2.0f;
    d.startSpeed = 4.0f;
    d.startDir = {0.0f, 1.0f, 0.0f};
    d.accel = {0.0f, 0.0f, -2.0f};
    d.damping = 1.0f; // the velocity is replaced each update
    d.emitCount = 1.0f;
    MeshParticleSystem* system = Make(d);
    ASSERT_NE(system, nullptr);
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(5.0f, 6.0f, 7.0f));
    system->SetTMLocalToWorld(m);

    // Empty: the sphere sits at the emitter with radius 1.
    system->UpdateParticles(0.25f);
    EXPECT_FLOAT_EQ(system->GetBoundsCentre().x, 5.0f);
    EXPECT_FLOAT_EQ(system->GetBoundsCentre().z, 7.0f);
    EXPECT_FLOAT_EQ(system->GetBoundsRadius(), 1.0f);

    system->AddParticles(0.0f);
    ASSERT_EQ(system->GetParticles().size(), 1u);
    // The reference is into the system's list, so it is good only until the update that removes
    // the particle; nothing below reads it after that.
    const MeshParticle& p = system->GetParticles().front();
    EXPECT_FLOAT_EQ(p.m_lifeRate, -0.5f) << "a 2 s particle";
    EXPECT_FLOAT_EQ(p.m_velocity.y, 4.0f);

    // From y = 6 at speed 4 for 1 s gives 10. Damping 1 then clears the old velocity, and the
    // acceleration of -2 for 1 s is what remains. Life falls from 1 by 0.5.
    system->UpdateParticles(1.0f);
    EXPECT_FLOAT_EQ(p.m_position.y, 10.0f) << "moved with the velocity before the update";
    EXPECT_FLOAT_EQ(p.m_velocity.y, 0.0f) << "damping 1 drops it";
    EXPECT_FLOAT_EQ(p.m_velocity.z, -2.0f);
    EXPECT_FLOAT_EQ(p.m_life, 0.5f);
    // The box from the emitter (6) to the particle (10): centre 8, radius 2 (the mesh is inert).
    EXPECT_FLOAT_EQ(system->GetBoundsCentre().y, 8.0f);
    EXPECT_FLOAT_EQ(system->GetBoundsRadius(), 2.0f);

    system->UpdateParticles(1.0f);
    EXPECT_TRUE(system->GetParticles().empty()) << "life 0: gone";
    EXPECT_EQ(g_numActiveMeshParticles, 0);
}

TEST_F(MeshParticles, AParticleLifeOfZeroIsHeldToAThousandth) {
    MeshParticleSystem* system = Make(Def());
    ASSERT_NE(system, nullptr);
    // Written after the definition's own clamps, as a script could.
    system->GetDef()->SetFloat(MPD_PARTICLE_LIFE, 0.0f);
    system->GetDef()->SetFloat(MPD_PARTICLE_LIFE_VARIANCE, 0.0f);
    system->AddParticles(0.0f);
    ASSERT_EQ(system->GetParticles().size(), 1u);
    EXPECT_TRUE(std::isfinite(system->GetParticles().front().m_lifeRate));
    // The rate is -1 / life: without a lower limit a life of 0 would divide by zero, and 0.001
    // gives -1000.
    EXPECT_FLOAT_EQ(system->GetParticles().front().m_lifeRate, -1000.0f);
}

TEST_F(MeshParticles, ASystemRunsItsLifeThenDiesWithItsLongestParticle) {
    MeshDef d = Def();
    d.systemLife = 1.0f;
    d.particleLife = 0.5f;
    d.particleLifeVariance = 0.25f;
    MeshParticleSystem* system = Make(d);
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(system->IsEternal());
    // BeginUpdate takes ticks, 60 to the second: 30 are 0.5 s, so the second call uses up the
    // system's life of 1 s.
    system->BeginUpdate(30.0f);
    EXPECT_TRUE(system->IsActive());
    system->BeginUpdate(30.0f);
    EXPECT_TRUE(system->IsDying()) << "1 s of life used";
    EXPECT_FALSE(system->IsActive());
    // The wait lasts as long as the longest possible particle, 0.5 + 0.25 s. The next 30 ticks
    // leave 0.25 s and the 15 after them leave nothing.
    EXPECT_FLOAT_EQ(system->GetLifeLeft(), 0.75f);
    system->Start();
    EXPECT_FALSE(system->IsActive()) << "a dying system does not start again";
    system->BeginUpdate(30.0f);
    EXPECT_TRUE(system->IsAlive());
    system->BeginUpdate(15.0f);
    EXPECT_FALSE(system->IsAlive());
    EXPECT_TRUE(system->GetParticles().empty());
    EXPECT_TRUE(CDestructorQueue::IsQueued(*system));

    // An eternal system never deactivates by itself, but stops being eternal when told to.
    MeshParticleSystem* eternal = Make(Def());
    ASSERT_NE(eternal, nullptr);
    EXPECT_TRUE(eternal->IsEternal());
    // 6000 ticks are 100 s, ten times the particle life.
    eternal->BeginUpdate(6000.0f);
    EXPECT_TRUE(eternal->IsActive());
    eternal->DeActivate();
    EXPECT_FALSE(eternal->IsEternal());
    EXPECT_TRUE(eternal->IsDying());
    EXPECT_FLOAT_EQ(eternal->GetLifeLeft(), 10.0f);
}

TEST_F(MeshParticles, DrawQueuesIntoTheParticleBinByDistance) {
    MeshParticleSystem* system = Make(Def());
    ASSERT_NE(system, nullptr);
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(3.0f, 4.0f, 0.5f));
    system->SetTMLocalToWorld(m);
    CCamera camera;
    CViewport viewport;
    shooter_test::NullDrawContext context(camera, viewport, g_screen);
    context.SetCameraPointer(&camera);
    context.InitCommands();
    system->Draw(context);
    ASSERT_EQ(context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 1u);
    // The sort key is the squared distance to the camera as an integer: 9 + 16 + 0.25.
    EXPECT_EQ(context.GetCommand(RENDER_BIN_TRANSLUCENT, 0).command.key1, 25u) << "25.25 truncated";
    EXPECT_TRUE(system->IsVisible(context));
}

} // namespace
} // namespace meshparticles_test
