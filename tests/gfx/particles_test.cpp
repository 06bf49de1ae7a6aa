// Particles: the manager's pool rules, definitions and factory, the definitions' clamps and refusals,
// the procedural systems' clocks, bounds and lifecycle, and their quads as the graphics processor
// receives them.
#include "lib/prism/geoprimstate.h"
#include "platform/gx/gx.h"
#include "source/ai_script/triggerobject.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/fog.h"
#include "source/game_logic/gameloop.h"
#include "source/gfx/meshparticles.h"
#include "source/gfx/particledef.h"
#include "source/gfx/particlesystem.h"
#include "source/gfx/psmanager.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "tests/gfx/gfx_fixture.h"
#include "tests/support/coop_program.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/null_draw_context.h"
#include "tests/support/particle_defs.h"
#include "tools/big/big_writer.h"
#include "tools/shape/shape_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace particles_test {
namespace {

using particle_test::DefsScope;
using tools::particles::MeshDef;
using tools::particles::ProcDef;

// The co-op test also uses kA + 1 to kA + 3, so the numbers are spaced to keep those clear of kB.
constexpr unsigned kA = 0xA0, kB = 0xB0, kC = 0xC0;

// The default priority of 1 lets a system take the reserve slots too, so tests that don't name a
// priority are not refused while a slot is free.
ProcDef Def(unsigned crc, float seconds = 0.0f, int priority = 1) {
    return DefsScope::Def(crc, seconds, priority);
}

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        g_scene.Reset();
        // Systems take their start time from this clock, and it is global: a test that counts
        // ticks from 0 needs it cleared first.
        CPSManager::g_numCurrentTicks = 0.0f;
    }
    void TearDown() override {
        particle_test::ClearDefs();
        g_scene.Reset();
        CDestructorQueue::Reset();
    }
};

// --- the manager ------------------------------------------------------------------------------

TEST_F(Particles, ThePoolKeepsItsReserveForPositivePriorities) {
    DefsScope defs({Def(kA, 0.0f, 0), Def(kB, 0.0f, 1), Def(kC, 0.0f, -1)});
    EXPECT_EQ(CPSManager::Create(kC, false), nullptr) << "a negative priority never gets a slot";
    // 118 of the 128 slots are taken here, which leaves 10. The first system of priority 0 makes
    // that 9, and the second is refused while priority 1 can still fill the rest.
    for (int i = 0; i < 118; ++i)
        ASSERT_NE(CPSManager::Create(kB, false), nullptr);
    EXPECT_NE(CPSManager::Create(kA, false), nullptr) << "10 free: priority 0 still gets one";
    EXPECT_EQ(CPSManager::Create(kA, false), nullptr) << "9 free: the reserve";
    for (int i = 119; i < 128; ++i)
        ASSERT_NE(CPSManager::Create(kB, false), nullptr) << i;
    EXPECT_EQ(particle_test::LiveCount(), 128);
    EXPECT_EQ(CPSManager::Create(kB, false), nullptr) << "full";
    EXPECT_EQ(CPSManager::Create(kC, false), nullptr);

    // Reset forgets every slot without destructors: all 128 are free again, in order.
    CPSManager::Reset();
    EXPECT_EQ(particle_test::LiveCount(), 0);
    // The slot's address is noted so the next creation can be seen to begin at slot 0 again; the
    // loop below then takes the other 127.
    const void* first = CParticleSystem::GetPool().SlotAt(0);
    EXPECT_EQ(CPSManager::Create(kB, false), first);
    for (int i = 1; i < 128; ++i)
        ASSERT_NE(CPSManager::Create(kB, false), nullptr) << i;
}

TEST_F(Particles, TheCoopProgramHalvesEmissionAndLifetimes) {
    const int rates[] = {1, 2, 3, 9};
    std::vector<tools::lfc::Record> records;
    for (int i = 0; i < 4; ++i) {
        ProcDef def = Def(kA + static_cast<unsigned>(i));
        def.rate = rates[i];
        def.systemLifetime = 3.0f;
        def.particleLifetime = 1.5f;
        records.push_back(tools::particles::record(def));
    }
    DefsScope defs(records);
    // The halved rate is an integer division held to at least 1: 1 / 2 would be 0 and becomes 1, 3
    // gives 1, 9 gives 4.
    const int coopRates[] = {1, 1, 1, 4};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rates[i]);
        IParticleSystem* system = CPSManager::Create(kA + static_cast<unsigned>(i), true);
        ASSERT_NE(system, nullptr);
        CParticleSystem* procedural = system->AsProceduralParticleSystem();
        ASSERT_NE(procedural, nullptr);
        EXPECT_EQ(procedural->GetEmmisionRate(), rates[i]);
        EXPECT_EQ(procedural->GetSystemLifetime(), 3.0f);
        // The co-op program is switched on after the system was made, so the halving must happen
        // when a value is read and not at creation. The scope ends with each pass, so the next
        // system is first checked at full values.
        shooter_test::ScopedCoopProgram coop(true);
        EXPECT_EQ(procedural->GetEmmisionRate(), coopRates[i]);
        EXPECT_EQ(procedural->GetSystemLifetime(), 1.5f);
        EXPECT_EQ(procedural->GetParticleLifetime(), 0.75f);
    }
}

TEST_F(Particles, TheFirstDefinitionOfACrcWinsAndKindsMustMatch) {
    ProcDef first = Def(kA);
    first.rate = 5;
    ProcDef second = Def(kA);
    second.rate = 9;
    MeshDef mesh;
    mesh.crc = kA;
    MeshDef meshOnly;
    meshOnly.crc = kB;
    DefsScope defs(std::vector<tools::lfc::Record>{tools::particles::record(first), tools::particles::record(second),
                                                   tools::particles::record(mesh), tools::particles::record(meshOnly)});
    // Four records with two different CRCs leave two definitions: the later procedural one and the
    // mesh one under kA are dropped.
    ASSERT_EQ(CPSManager::g_particleDefs.size(), 2u);
    IParticleSystem* system = CPSManager::Create(kA, true);
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->AsProceduralParticleSystem(), nullptr) << "procedural before mesh";
    EXPECT_EQ(system->AsProceduralParticleSystem()->GetEmmisionRate(), 5);
    EXPECT_TRUE(g_scene.IsNodeInScene(system));

    struct Case {
        const char* name;
        unsigned crc;
        eParticleSystem kind;
    } cases[] = {
        {"a mesh system of a procedural definition", kA, ePS_Mesh},
        {"a procedural system of a mesh definition", kB, ePS_Procedural},
        {"the graphics library's own kind", kA, ePS_Prism},
        {"an unknown kind", kA, static_cast<eParticleSystem>(7)},
        {"an unknown definition", kC, ePS_Any},
    };
    for (const Case& c : cases) {
        // A refusal must also not cost a slot, so the live count is compared around each call.
        const int live = particle_test::LiveCount();
        EXPECT_EQ(CPSManager::Create(c.crc, true, c.kind), nullptr) << c.name;
        EXPECT_EQ(particle_test::LiveCount(), live) << c.name;
    }
    EXPECT_EQ(g_scene.NumNodes(), 1) << "nothing else was added";

    // Any kind of a mesh definition: a mesh system.
    IParticleSystem* mesh0 = CPSManager::Create(kB, true, ePS_Any);
    ASSERT_NE(mesh0, nullptr);
    EXPECT_NE(mesh0->AsMeshParticleSystem(), nullptr);
    EXPECT_TRUE(g_scene.IsNodeInScene(mesh0));
}

// A CRC of 0 makes the manager read the trigger's ChildType, while a CRC given in the call wins
// over it: kB is made although ChildType still says kA. A ChildType without a definition gives
// null.
TEST_F(Particles, TheTriggerFormTakesTheChildTypeAndTheTriggersMatrix) {
    DefsScope defs({Def(kA), Def(kB)});
    TriggerObject trigger;
    shooter_test::FlexTrigger flex(trigger);
    flex.SetInt("ChildType", static_cast<int>(kA)).SetPosition(CVector3(3.0f, 4.0f, 5.0f));
    IParticleSystem* byChild = CPSManager::Create(&trigger, 0, false);
    ASSERT_NE(byChild, nullptr);
    EXPECT_EQ(particle_test::CrcOf(byChild), kA);
    EXPECT_EQ(particle_test::MatrixOf(byChild).GetPos(), CVector3(3.0f, 4.0f, 5.0f));
    EXPECT_FALSE(g_scene.IsNodeInScene(byChild));
    IParticleSystem* named = CPSManager::Create(&trigger, kB, true);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(particle_test::CrcOf(named), kB);
    EXPECT_TRUE(g_scene.IsNodeInScene(named));
    flex.SetInt("ChildType", static_cast<int>(kC));
    EXPECT_EQ(CPSManager::Create(&trigger, 0, true), nullptr);
}

// A node to follow: a matrix, destructible through the queue.
class Parent : public IMovingSceneNode {
public:
    void GetTMLocalToWorld(CMatrix& out) const override { out = m; }
    CMatrix m;
};

// The offset is a step of 1 along x in the parent's axes. Turned a quarter about z it becomes a
// step along y, then the parent's position is added: (10, 1 or -1, 0). In the other order, or with
// the offset left unturned, x would not stay at 10. Which way the matrix turns is left open by the
// absolute value.
TEST_F(Particles, AnAttachedSystemFollowsOffsetThenParentAndDiesThreeRunsAfterIt) {
    DefsScope defs({Def(kA)});
    Parent parent;
    parent.m.BuildRotZ(1.5707964f);
    parent.m.SetPos(CVector3(10.0f, 0.0f, 0.0f));
    g_scene.Add(parent);
    IParticleSystem* system = CPSManager::Create(kA, true);
    ASSERT_NE(system, nullptr);
    CMatrix offset;
    offset.BuildTrans(CVector3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(system->Attach(parent, &offset, 0x1234));
    EXPECT_EQ(particle_test::MatrixOf(system).GetPos(), CVector3(10.0f, 0.0f, 0.0f)) << "the parent's at once";
    system->BeginUpdate(1.0f);
    // Offset first: (1, 0, 0) turned a quarter about z, then moved to the parent.
    const CVector3 at = particle_test::MatrixOf(system).GetPos();
    EXPECT_NEAR(at.x, 10.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(at.y), 1.0f, 1e-5f);

    const int live = particle_test::LiveCount();
    // The parent is queued for ten runs and only three are executed below, so the queue gets to
    // the system first and the parent, a local object, is not destroyed by it.
    parent.MarkForDestruction(10);
    EXPECT_FALSE(g_scene.IsNodeInScene(system)) << "detached and queued";
    EXPECT_EQ(system->GetSubject(), nullptr);
    CDestructorQueue::Execute();
    CDestructorQueue::Execute();
    EXPECT_EQ(particle_test::LiveCount(), live) << "two runs: still there";
    CDestructorQueue::Execute();
    EXPECT_EQ(particle_test::LiveCount(), live - 1) << "destroyed at the third run";
    // The parent is on the stack, so neither the scene nor the queue may still hold it when the
    // test returns.
    g_scene.Remove(parent);
    CDestructorQueue::Reset();
}

// Attaching links the system into the parent's list of observers. The manager's reset runs no
// destructors, so that link has to be undone explicitly, or the parent would keep pointing into a
// slot that the next system is built over.
TEST_F(Particles, ResetLeavesNoNodeLinkedToAForgottenSlot) {
    DefsScope defs({Def(kA)});
    Parent parent;
    g_scene.Add(parent);
    IParticleSystem* system = CPSManager::Create(kA, true);
    ASSERT_NE(system, nullptr);
    system->Attach(parent, nullptr, 0);
    ASSERT_TRUE(parent.HasObservers());
    g_scene.Reset(); // as at a restart: the scene first
    CPSManager::Reset();
    EXPECT_FALSE(parent.HasObservers()) << "the slot may be built over: nothing may link into it";
    EXPECT_NE(CPSManager::Create(kA, false), nullptr);
}

// --- definitions ------------------------------------------------------------------------------

TEST_F(Particles, ProceduralDefinitionsClampWhereTheyAreStored) {
    // Rate 0 and delay -5 are both raised to 1. A minimum above its maximum is lowered to it, axis
    // by axis: x location 4 becomes 2, y velocity 5 becomes 2, while the x velocity 1 to 3 is in
    // order and stays.
    ProcDef d = Def(kA);
    d.rate = 0;
    d.delay = -5;
    d.locMin = {4.0f, 0.0f, 0.0f};
    d.locMax = {2.0f, 0.0f, 0.0f};
    d.velMin = {1.0f, 5.0f, 0.0f};
    d.velMax = {3.0f, 2.0f, 0.0f};
    DefsScope defs({d});
    CProcParticleDef* def = CPSManager::FindDef(kA)->AsProcDef();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Int(PPD_RATE), 1);
    EXPECT_EQ(def->Int(PPD_DELAY), 1);
    EXPECT_EQ(def->Float(PPD_LOC_MIN), 2.0f) << "the authored maximum wins";
    EXPECT_EQ(def->Float(PPD_LOC_MAX), 2.0f);
    EXPECT_EQ(def->Float(PPD_VEL_MIN + 1), 2.0f);
    EXPECT_EQ(def->Float(PPD_VEL_MAX), 3.0f);

    // The record is the storage: a lifetime set through one system reaches every system of it.
    CParticleSystem* one = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
    CParticleSystem* two = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
    // Set through one system and read through the other, in both directions. The negative lifetime
    // is stored as 0 in the shared record itself, as the last check reads it from the definition.
    one->SetParticleLifetime(2.5f);
    EXPECT_EQ(two->GetParticleLifetime(), 2.5f);
    two->SetParticleLifetime(-1.0f);
    EXPECT_EQ(one->GetParticleLifetime(), 0.0f);
    EXPECT_EQ(CPSManager::FindDef(kA)->Float(PPD_PARTICLE_LIFETIME), 0.0f);
}

TEST_F(Particles, MeshDefinitionsClampTheirTable) {
    struct Case {
        const char* name;
        void (*author)(MeshDef&);
        int property;
        float expected;
    } cases[] = {
        {"particle life 0", [](MeshDef& d) { d.particleLife = 0.0f, d.particleLifeVariance = 3.0f; }, MPD_PARTICLE_LIFE, 0.001f},
        {"its variance at most the life", [](MeshDef& d) { d.particleLife = 0.0f, d.particleLifeVariance = 3.0f; },
         MPD_PARTICLE_LIFE_VARIANCE, 0.001f},
        {"system variance at most the life", [](MeshDef& d) { d.systemLife = 2.0f, d.systemLifeVariance = 5.0f; },
         MPD_SYSTEM_LIFE_VARIANCE, 2.0f},
        {"damping above 1", [](MeshDef& d) { d.damping = 1.5f; }, MPD_DAMPING, 1.0f},
        {"damping below 0", [](MeshDef& d) { d.damping = -0.2f; }, MPD_DAMPING, 0.0f},
        {"red above 255", [](MeshDef& d) { d.startColour[0] = 300.0f; }, MPD_START_COLOUR, 255.0f},
        {"green below 0", [](MeshDef& d) { d.startColour[1] = -4.0f; }, MPD_START_COLOUR + 1, 0.0f},
        {"blue in range", [](MeshDef& d) { d.startColour[2] = 128.0f; }, MPD_START_COLOUR + 2, 128.0f},
        {"end alpha above 255", [](MeshDef& d) { d.endColour[3] = 900.0f; }, MPD_END_COLOUR + 3, 255.0f},
        {"scale variance at most the scale", [](MeshDef& d) { d.scaleStart = 1.0f, d.scaleStartVariance = 4.0f; },
         MPD_SCALE_START_VARIANCE, 1.0f},
        {"emission interval", [](MeshDef& d) { d.emitInterval = 0.0f; }, MPD_EMIT_INTERVAL, 0.001f},
        {"start box", [](MeshDef& d) { d.startBox = {-1.0f, 2.0f, 0.0f}; }, MPD_START_BOX, 0.0f},
    };
    for (const Case& c : cases) {
        MeshDef d;
        d.crc = kA;
        // Each case starts from a default definition and changes only the fields it names, so a
        // wrong value points at one clamp.
        c.author(d);
        DefsScope defs(std::vector<tools::lfc::Record>{tools::particles::record(d)});
        const CParticleDef* def = CPSManager::FindDef(kA);
        ASSERT_NE(def, nullptr) << c.name;
        ASSERT_NE(def->AsMeshDef(), nullptr) << c.name;
        EXPECT_EQ(def->AsMeshDef()->GetMesh(), nullptr) << "no mesh in the archive: inert";
        EXPECT_FLOAT_EQ(def->Float(c.property), c.expected) << c.name;
    }
}

TEST_F(Particles, MalformedRecordsAreRefusedOrInert) {
    for (const tools::particles::Hostile& h : tools::particles::hostile_records(kA)) {
        SCOPED_TRACE(h.name);
        DefsScope defs(std::vector<tools::lfc::Record>{h.record});
        const CParticleDef* def = CPSManager::FindDef(kA);
        // Two kinds of record give no definition at all: one with fewer than 50 fields, and the
        // lifetime without a value. The others must load without a texture.
        const bool refused = h.record.fields.size() < 50 || h.name == "lifetime without a value";
        if (refused) {
            EXPECT_EQ(def, nullptr);
            EXPECT_EQ(CPSManager::Create(kA, false), nullptr);
            continue;
        }
        ASSERT_NE(def, nullptr);
        ASSERT_NE(def->AsProcDef(), nullptr);
        EXPECT_EQ(def->AsProcDef()->GetTexture(), nullptr) << "no texture: inert";
        IParticleSystem* system = CPSManager::Create(kA, false);
        ASSERT_NE(system, nullptr) << "an inert definition still makes systems";
        // A few updates show that a system of an inert definition can run its clock without a
        // texture.
        for (int i = 0; i < 5; ++i) system->BeginUpdate(1.0f);
    }
}

// --- systems ----------------------------------------------------------------------------------

TEST_F(Particles, IncrementSeedSkipsElevenStepsAParticle) {
    unsigned s = 0x1234567u;
    for (int i = 0; i < 11; ++i)
        s = s * 1103515245u + 12345u;
    EXPECT_EQ(CParticleSystem::IncrementSeed(0x1234567u, 1), s);
    EXPECT_EQ(CParticleSystem::g_CurrentSeed, s);
    // With nothing to skip the seed comes back as it was, but it is still stored as the current
    // seed.
    for (int count : {0, -3}) {
        EXPECT_EQ(CParticleSystem::IncrementSeed(77u, count), 77u) << count;
        EXPECT_EQ(CParticleSystem::g_CurrentSeed, 77u);
    }
    // Many steps at once are the same as the steps one after another, however many.
    unsigned stepped = 0x89abcdefu;
    for (int i = 0; i < 1000; ++i)
        stepped = CParticleSystem::IncrementSeed(stepped, 1);
    EXPECT_EQ(CParticleSystem::IncrementSeed(0x89abcdefu, 1000), stepped);
    // Two skips of `half` must equal one of twice that, which checks counts too large to step
    // through one by one. The larger half reaches 0x7ffffffe when doubled and 0x7fffffff with one
    // more, the largest int, so the test's own sums do not overflow.
    for (int half : {999, 0x3fffffff}) {
        const unsigned twice = CParticleSystem::IncrementSeed(CParticleSystem::IncrementSeed(5u, half), half);
        EXPECT_EQ(CParticleSystem::IncrementSeed(5u, half * 2), twice) << half;
        EXPECT_EQ(CParticleSystem::IncrementSeed(5u, half * 2 + 1), CParticleSystem::IncrementSeed(twice, 1)) << half;
    }
}

// Runs the game loop's order for one frame: the system's update, then the particle clock.
void Frame(IParticleSystem& system, float ticks) {
    // The system is updated before the manager's clock moves, so its update still finds the clock
    // of the frame before. The ticks at which the tests below expect an end depend on this order.
    system.BeginUpdate(ticks);
    CPSManager::Update(ticks);
}

// Particles live 1 s, 59.94 ticks. Once the oldest burst is past that, the window moves by the
// whole delays in the update plus one: 1 tick with a delay of 4 is 0 + 1 bursts, so 4 ticks and 3
// particles; 2.5 ticks with a delay of 1 is 2 + 1 bursts, so 3 ticks and 6 particles.
TEST_F(Particles, OldBurstsRetireOneStepAnUpdate) {
    struct Case {
        int delay, rate;
        float ticks;
        int windowStep, particles;
    } cases[] = {
        {4, 3, 1.0f, 4, 3},  // one burst of 3
        {1, 2, 2.5f, 3, 6},  // three bursts of 2
    };
    for (const Case& c : cases) {
        ProcDef d = Def(kA);
        d.delay = c.delay;
        d.rate = c.rate;
        d.particleLifetime = 1.0f;
        DefsScope defs({d});
        CParticleSystem* system = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
        const unsigned seed = system->GetSeed();
        int frames = 0;
        // Stops just before the update that would carry the oldest burst past 59.94 ticks: at 59
        // for steps of 1, at 57.5 for steps of 2.5, counted from the start. Both reach 60 with the
        // next frame.
        while (system->GetClock() + c.ticks - system->GetWindowStart() <= 59.94f) {
            Frame(*system, c.ticks);
            ++frames;
        }
        // The window is compared with the system's own start and not with 0, because SetUp clears
        // the clock once for the test and not once a case.
        const float start = system->GetStartTime();
        EXPECT_EQ(system->GetWindowStart(), start) << "no burst outlived its particles in " << frames << " updates";
        Frame(*system, c.ticks);
        EXPECT_EQ(system->GetWindowStart() - start, static_cast<float>(c.windowStep)) << c.delay;
        // The seed must move past exactly the particles of the retired bursts. Otherwise the
        // bursts still alive would be drawn from other numbers and their particles would jump.
        EXPECT_EQ(system->GetSeed(), CParticleSystem::IncrementSeed(seed, c.particles)) << c.delay;
    }
}

// An effect file may ask for any rate: the particles of a retired burst are skipped at once, and a
// count past what an int holds wraps as on the console (none skipped when it wraps negative).
TEST_F(Particles, HugeRatesFromAFileSkipTheirParticlesAtOnce) {
    struct Case {
        int rate;
        int particles; // two bursts of the rate, wrapped
    } cases[] = {{536870915, 1073741830}, {0x7fffffff, 0}};
    for (const Case& c : cases) {
        ProcDef d = Def(kA);
        d.delay = 1;
        d.rate = c.rate;
        d.particleLifetime = 1.0f;
        DefsScope defs({d});
        CParticleSystem* system = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
        const unsigned seed = system->GetSeed();
        while (system->GetClock() + 1.0f - system->GetWindowStart() <= 59.94f)
            Frame(*system, 1.0f);
        Frame(*system, 1.0f);
        EXPECT_EQ(system->GetSeed(), CParticleSystem::IncrementSeed(seed, c.particles)) << c.rate;
    }
}

// The clock starts at 100 to show that times count from the system's creation. The last update
// finds the manager's clock at 280, the first whole tick past 279.94, and Frame() then adds its
// own tick: 281.
TEST_F(Particles, ASystemDeactivatesAfterItsLifetimeAndEndsOneParticleLifetimeLater) {
    for (bool destroyable : {true, false}) {
        ProcDef d = Def(kA, 2.0f);
        d.particleLifetime = 1.0f;
        DefsScope defs({d});
        CPSManager::g_numCurrentTicks = 100.0f;
        CParticleSystem* system = CPSManager::Create(kA, true)->AsProceduralParticleSystem();
        system->SetDestroyable(destroyable);
        EXPECT_FALSE(system->IsEternal());
        while (system->IsActive()) Frame(*system, 1.0f);
        // Deactivated at the first update whose clock reached 100 + 2 x 59.94 = 219.88.
        EXPECT_EQ(system->GetDeactivateTime(), 220.0f);
        while (system->IsAlive() && g_scene.IsNodeInScene(system)) Frame(*system, 1.0f);
        // Ended at the first update whose clock passed 220 + 59.94.
        EXPECT_EQ(CPSManager::GetCurrentTicks(), 281.0f);
        // A destroyable system takes itself out of the scene and queues itself, and one run of the
        // queue frees its slot. The other kind only stops being alive and stays in the scene, so
        // it must refuse to queue a draw, and the test has to remove it as its owner would.
        if (destroyable) {
            EXPECT_FALSE(g_scene.IsNodeInScene(system)) << "out of the scene in the same update";
            EXPECT_TRUE(CDestructorQueue::IsQueued(*system));
            CDestructorQueue::Execute();
            EXPECT_EQ(particle_test::LiveCount(), 0);
        } else {
            EXPECT_TRUE(g_scene.IsNodeInScene(system)) << "its owner disposes of it";
            EXPECT_FALSE(system->IsAlive());
            CCamera camera;
            CViewport viewport;
            shooter_test::NullDrawContext context(camera, viewport, g_screen);
            context.InitCommands();
            system->Draw(context);
            EXPECT_EQ(context.GetCommandCount(RENDER_BIN_TRANSLUCENT), 0u) << "no longer drawn";
            g_scene.Remove(*system);
        }
    }
}

// The height is t - t^2: close to 0 at both ends of the life and 0.25 half-way. A box built from
// the two ends alone would be nearly flat and would miss the top of the arc, which can get
// particles culled while they are in view.
TEST_F(Particles, TheParticleBoxHoldsTheTurningPointOfAnArc) {
    ProcDef d = Def(kA);
    d.velMin = d.velMax = {0.0f, 0.0f, 1.0f};
    d.acceleration = {0.0f, 0.0f, -1.0f};
    d.particleLifetime = 1.0f;
    d.widthMin = d.widthMax = d.heightMin = d.heightMax = 0.0f;
    // The size margin: half the larger size, times the growth above 1.
    ProcDef sized = Def(kB);
    sized.widthMax = 0.4f;
    sized.heightMax = 0.2f;
    sized.growth = 3.0f;
    DefsScope defs({d, sized});
    CParticleSystem* system = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
    system->UpdateBoundingBox();
    EXPECT_FLOAT_EQ(system->GetParticleBoundsMin().z, 0.0f);
    EXPECT_FLOAT_EQ(system->GetParticleBoundsMax().z, 0.25f) << "v t + a t^2 at t = 0.5";
    CParticleSystem* grown = CPSManager::Create(kB, false)->AsProceduralParticleSystem();
    grown->UpdateBoundingBox();
    EXPECT_FLOAT_EQ(grown->GetParticleBoundsMax().x, 0.6f);
    EXPECT_FLOAT_EQ(grown->GetParticleBoundsMin().y, -0.6f);
}

TEST_F(Particles, AnEmitterMovesFromAVelocityOfAThousandthOn) {
    DefsScope defs({Def(kA)});
    CParticleSystem* system = CPSManager::Create(kA, false)->AsProceduralParticleSystem();
    // Just below the threshold and then exactly on it: 0.001 already counts as moving.
    system->SetSystemInitialVelocity(CVector3(0.0009f, 0.0f, 0.0f));
    EXPECT_FALSE(system->IsMoving());
    system->SetSystemInitialVelocity(CVector3(0.0f, 0.001f, 0.0f));
    EXPECT_TRUE(system->IsMoving());
    // Given in world terms, re-expressed in the system's axes when it is placed.
    CMatrix turned;
    turned.BuildRotZ(1.5707964f);
    system->SetTMLocalToWorld(turned);
    // A quarter turn takes the world's y direction to the system's x axis, with the length kept.
    // The sign depends on the way the matrix turns and is not checked.
    EXPECT_NEAR(std::fabs(system->GetSystemInitialVelocity().x), 0.001f, 1e-7f);
    EXPECT_NEAR(system->GetSystemInitialVelocity().y, 0.0f, 1e-7f);
}

// --- drawing ----------------------------------------------------------------------------------

// The level archive with the soft disc, and a camera at the origin looking along +y, up +z.
class ParticleDrawing : public gfx_test::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        CDestructorQueue::Init();
        g_scene.Reset();
        CPSManager::g_numCurrentTicks = 0.0f;
        tools::big::Options options;
        options.align = 32;
        const std::vector<u8> archive = tools::big::write({{"softdisc.gsh", tools::shape::soft_disc_file(8)}}, options);
        // The vector ends with SetUp(), so the archive is copied into a block of its own, aligned
        // to 32 bytes like the entries inside it. The fixture does not free the block itself;
        // TLT_Reset() in TearDown() lets go of the archive.
        void* image = Pvx_allocalign("particle test archive", int(archive.size()), 32, 0);
        ASSERT_NE(image, nullptr);
        std::memcpy(image, archive.data(), archive.size());
        ASSERT_TRUE(TLT_AdoptLevelArchive(image, int(archive.size())));
        viewport.SetRect(0.0f, 0.0f, 640.0f, 448.0f);
        context = std::make_unique<shooter_test::NullDrawContext>(camera, viewport, g_screen);
    }
    void TearDown() override {
        context.reset();
        // The definitions go before the archive that their textures were found in.
        defs.reset();
        g_scene.Reset();
        CDestructorQueue::Reset();
        TLT_Reset();
        GfxTest::TearDown();
    }
    // A system of `d` made at clock 0 with seed `seed`, after `ticks` of one update.
    CParticleSystem* Made(const ProcDef& d, unsigned seed, float ticks) {
        // This replaces the definitions, so a system from an earlier call must not be used once
        // Made() is called again.
        defs.reset();
        defs = std::make_unique<DefsScope>(std::vector<ProcDef>{d});
        CPSManager::g_numCurrentTicks = 0.0f;
        CParticleSystem* system = CPSManager::Create(tools::particles::crc_of(d), false)->AsProceduralParticleSystem();
        // The seed is set before the first update, so that the particles can be worked out from a
        // known number.
        system->SetSeed(seed);
        Frame(*system, ticks);
        return system;
    }
    std::vector<gfx_test::SentDraw> Rendered(CParticleSystem& system) {
        // Reads off what was sent before, so that the second call returns just this render's
        // draws.
        Draws();
        system.Render(*context);
        return Draws();
    }

    CCamera camera;
    CViewport viewport;
    std::unique_ptr<shooter_test::NullDrawContext> context;
    std::unique_ptr<DefsScope> defs;
};

// The particles of a window, computed from the definition as the drawing must: 11 draws each, the
// oldest burst first, camera right (1, 0, 0) and up (0, 0, 1), no spin, fog or fade.
struct Expected {
    CVector3 centre;
    float halfW, halfH;
    int rgba[4];
};
std::vector<Expected> Reference(const ProcDef& d, unsigned seed, float age, int bursts) {
    // The same generator step as the game's, its low 31 bits scaled to 0 to 1. The very largest
    // values round up to 1.0 in the conversion to float, so the upper end can be reached.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>(seed & 0x7FFFFFFFu) / 2147483648.0f;
    };
    std::vector<Expected> out;
    for (int b = 0; b < bursts; ++b) {
        // Burst 0 is the oldest and each later one is a delay younger: at age 1 with a delay of 1,
        // two bursts are 1 and 0 ticks old.
        const float ticks = age - static_cast<float>(b * d.delay);
        // Two time scales: `t` is the share of the life used, at 59.94 ticks a second, for colour
        // and growth; `s` is seconds at 60 ticks, for motion. One tick of a 0.5 s life gives t = 1
        // / 29.97 and s = 1 / 60.
        const float t = ticks / (d.particleLifetime * 59.94f), s = ticks / 60.0f;
        for (int i = 0; i < d.rate; ++i) {
            // Eleven numbers are drawn although only ten are used here. The eleventh belongs to
            // the spin, and leaving it out would shift the numbers of the particles that follow.
            float r[11];
            for (float& v : r) v = next();
            Expected e;
            // The first number picks both the birth colour and the birth alpha, so the two vary
            // together; the second picks the death colour.
            const float birthR = d.birthA.r + (d.birthB.r - d.birthA.r) * r[0];
            const float deathR = d.deathA.r + (d.deathB.r - d.deathA.r) * r[1];
            // The factor is 255 / 128 and brings the definition's alpha to the full byte: 128
            // becomes 255, 100 becomes 199.2.
            const float birthA = (d.birthAlphaA + (d.birthAlphaB - d.birthAlphaA) * r[0]) * 1.9921875f;
            const float deathA = d.deathAlpha * 1.9921875f;
            e.rgba[0] = static_cast<int>(birthR + (deathR - birthR) * t);
            // Green and blue are taken from one colour without interpolation, so this reference
            // fits only definitions with the same green and blue in their four colours, as
            // Golden() has.
            e.rgba[1] = d.birthA.g;
            e.rgba[2] = d.birthA.b;
            e.rgba[3] = std::min(255, static_cast<int>(birthA + (deathA - birthA) * t));
            const CVector3 p(d.locMin.x + (d.locMax.x - d.locMin.x) * r[2], d.locMin.y + (d.locMax.y - d.locMin.y) * r[3],
                             d.locMin.z + (d.locMax.z - d.locMin.z) * r[4]);
            const CVector3 v(d.velMin.x + (d.velMax.x - d.velMin.x) * r[5], d.velMin.y + (d.velMax.y - d.velMin.y) * r[6],
                             d.velMin.z + (d.velMax.z - d.velMin.z) * r[7]);
            const CVector3 a(d.acceleration.x, d.acceleration.y, d.acceleration.z);
            // The acceleration term has no factor of one half.
            e.centre = p + v * s + a * (s * s);
            // The half-size factor: with a growth of 2 it runs from 0.5 at birth to 1.0 at the end
            // of the life.
            const float half = ((d.growth - 1.0f) * t + 1.0f) * 0.5f;
            e.halfW = half * 2.5f * (d.widthMin + (d.widthMax - d.widthMin) * r[8]);
            e.halfH = half * 1.75f * (d.heightMin + (d.heightMax - d.heightMin) * r[9]);
            out.push_back(e);
        }
    }
    return out;
}

// Ranges that differ between their ends, so that most of a particle's random numbers change the
// picture and a wrong order of draws shows. Green and blue are the same in the four colours, as
// Reference() needs.
ProcDef Golden() {
    ProcDef d = Def(kA);
    d.rate = 2;
    d.delay = 1;
    d.locMin = {-1.0f, 0.0f, 0.0f};
    d.locMax = {1.0f, 2.0f, 0.5f};
    d.velMin = {0.0f, 0.0f, 1.0f};
    d.velMax = {3.0f, 0.0f, 2.0f};
    d.acceleration = {0.0f, 0.0f, -6.0f};
    d.birthA = {200, 10, 20};
    d.birthB = {100, 10, 20};
    d.deathA = {0, 10, 20};
    d.deathB = {50, 10, 20};
    d.birthAlphaA = 100;
    d.birthAlphaB = 60;
    d.deathAlpha = 0;
    d.widthMin = 0.1f;
    d.widthMax = 0.3f;
    d.heightMin = 0.2f;
    d.heightMax = 0.4f;
    d.growth = 2.0f;
    d.particleLifetime = 0.5f;
    return d;
}

TEST_F(ParticleDrawing, TwoBurstsOfTwoAsQuadsFromTheSeed) {
    const ProcDef d = Golden();
    CParticleSystem* system = Made(d, 12345u, 1.0f);
    const std::vector<gfx_test::SentDraw> draws = Rendered(*system);
    ASSERT_EQ(draws.size(), 2u) << "one quad list a burst";
    const std::vector<Expected> expected = Reference(d, 12345u, 1.0f, 2);
    // For each corner the signs along the camera's right and up axes, then the texture
    // coordinates: top left, top right, bottom right, bottom left.
    const float corner[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
    for (size_t burst = 0; burst < 2; ++burst) {
        EXPECT_EQ(draws[burst].primitive, static_cast<u32>(GX_QUADS));
        ASSERT_EQ(draws[burst].vertices.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            // Four vertices a particle and two particles a burst: vertex 5 of burst 1 belongs to
            // particle 2 + 1 = 3.
            const Expected& e = expected[burst * 2 + i / 4];
            const DecodedVertex& v = draws[burst].vertices[i];
            const float* c = corner[i % 4];
            SCOPED_TRACE(testing::Message() << "burst " << burst << " vertex " << i);
            EXPECT_NEAR(v.pos[0], e.centre.x + c[0] * e.halfW, 1e-4f);
            // The camera looks along y, so the four corners of a quad share the particle's own
            // depth.
            EXPECT_NEAR(v.pos[1], e.centre.y, 1e-4f);
            EXPECT_NEAR(v.pos[2], e.centre.z + c[1] * e.halfH, 1e-4f);
            EXPECT_EQ(v.tex[0][0], c[2]);
            EXPECT_EQ(v.tex[0][1], c[3]);
            EXPECT_EQ(v.clr[0].r, e.rgba[0]);
            EXPECT_EQ(v.clr[0].g, e.rgba[1]);
            EXPECT_EQ(v.clr[0].b, e.rgba[2]);
            EXPECT_EQ(v.clr[0].a, e.rgba[3]);
        }
    }
    EXPECT_EQ(CParticleSystem::g_CurrentSeed, CParticleSystem::IncrementSeed(12345u, 4)) << "44 draws";
    EXPECT_EQ(Prism::GeoPrimStateExtension::gCurrentState.mAlphaBlendMode.get(), Prism::ABM_BLEND) << "render type 2";
}

TEST_F(ParticleDrawing, AlphaGrowthFadeAndBlendByTheDefinition) {
    // Alpha on the 0-128 scale: 128 is opaque; above it the channel holds at 255.
    for (int alpha : {128, 129, 200}) {
        ProcDef d = Def(kA);
        d.birthAlphaA = d.birthAlphaB = d.deathAlpha = alpha;
        const std::vector<gfx_test::SentDraw> draws = Rendered(*Made(d, 1u, 0.0f));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].vertices[0].clr[0].a, 255) << alpha;
    }
    // Growth: the half-size factor runs from 0.5 at birth to `growth` / 2 at the end of the life.
    struct Grow {
        float growth, ticks, half;
    } grows[] = {{1.0f, 0.0f, 0.5f}, {1.0f, 59.0f, 0.5f}, {3.0f, 0.0f, 0.5f}, {3.0f, 29.97f, 1.0f}};
    for (const Grow& g : grows) {
        ProcDef d = Def(kA);
        d.growth = g.growth;
        d.delay = 1000;
        d.widthMin = d.widthMax = 0.4f; // drawn 1.0 wide
        d.particleLifetime = 1.0f;
        const std::vector<gfx_test::SentDraw> draws = Rendered(*Made(d, 1u, g.ticks));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(draws[0].vertices[1].pos[0] - draws[0].vertices[0].pos[0], 2.0f * g.half, 1e-4f)
            << g.growth << " at " << g.ticks;
    }
    // Fade in to 0.1 and out from 0.8: 0 at birth, 1 between, 0.5 at 0.9, 0 at the end.
    struct Fade {
        float t;
        int alpha;
        float fadeOut = 0.8f;
    } fades[] = {{0.0f, 0}, {0.5f, 255}, {0.9f, 127}, {1.0f, 0},
                 {0.9f, 255, 1.0f}, {1.0f, 255, 1.0f}}; // fading out from 1: no ramp at all
    for (const Fade& f : fades) {
        ProcDef d = Def(kA);
        d.birthAlphaA = d.birthAlphaB = d.deathAlpha = 128;
        d.fadeIn = 0.1f;
        d.fadeOut = f.fadeOut;
        d.delay = 1000;
        d.particleLifetime = 1.0f;
        const std::vector<gfx_test::SentDraw> draws = Rendered(*Made(d, 1u, f.t * 59.94f));
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(draws[0].vertices[0].clr[0].a, f.alpha, 1) << f.t;
    }
    // Render types 0, 1, 2 choose additive, subtractive and alpha blending; anything else blends.
    struct Blend {
        int type;
        int mode;
    } blends[] = {{0, Prism::ABM_ADD}, {1, Prism::ABM_SUBTRACT}, {2, Prism::ABM_BLEND}, {7, Prism::ABM_BLEND}};
    for (const Blend& b : blends) {
        ProcDef d = Def(kA);
        d.renderType = b.type;
        Rendered(*Made(d, 1u, 0.0f));
        EXPECT_EQ(Prism::GeoPrimStateExtension::gCurrentState.mAlphaBlendMode.get(), b.mode) << b.type;
    }
}

TEST_F(ParticleDrawing, NothingNewerThanTheDeactivation) {
    ProcDef d = Def(kA);
    d.delay = 2;
    d.particleLifetime = 1.0f;
    CParticleSystem* system = Made(d, 1u, 4.0f);
    EXPECT_EQ(Rendered(*system).size(), 3u) << "bursts at 0, 2 and 4";
    system->DeActivate(); // at clock 4
    // The clock goes to 7. A burst would have been due at 6, but it is newer than the deactivation
    // at 4. None is old enough to retire, so the first three are still drawn.
    Frame(*system, 3.0f);
    EXPECT_EQ(Rendered(*system).size(), 3u) << "nothing after 4";
    system->Start();
    // The bursts are derived from the clock and the window, not stored, so the one at 6 appears as
    // soon as the system is active again.
    EXPECT_EQ(Rendered(*system).size(), 4u) << "active again: the gap's bursts reappear";
}

TEST_F(ParticleDrawing, SpinOnlyWhenTheFirstRateIsNotZero) {
    // A first rate of 0 turns spin off even though the second is 2; a negative first rate still
    // spins.
    for (float first : {0.0f, 0.25f, -3.0f}) {
        ProcDef d = Def(kA);
        d.spinMin = first;
        d.spinMax = 2.0f;
        d.delay = 1000;
        d.rate = 16;
        d.particleLifetime = 1.0f;
        d.widthMin = d.widthMax = d.heightMin = d.heightMax = 0.4f;
        const unsigned seed = 99u;
        const std::vector<gfx_test::SentDraw> draws = Rendered(*Made(d, seed, 20.0f));
        ASSERT_EQ(draws.size(), 1u);
        // Each particle's quad turned about the view axis (y) by t x its spin, as BuildRot turns.
        unsigned s = seed;
        const float t = 20.0f / 59.94f;
        for (int i = 0; i < d.rate; ++i) {
            // Ends up as the last of the particle's eleven numbers, the one that picks its spin.
            // The numbers are stepped through even without spin, so the sequence stays the same
            // either way.
            float r11 = 0.0f;
            for (int k = 0; k < 11; ++k) {
                s = s * 1103515245u + 12345u;
                r11 = static_cast<float>(s & 0x7FFFFFFFu) / 2147483648.0f;
            }
            // Rates are turns over the particle's life: times 2 pi for radians, then times the
            // share of the life used, 20 / 59.94 here.
            const float spin1 = d.spinMin * 3.14159265f * 2.0f, spin2 = d.spinMax * 3.14159265f * 2.0f;
            CVector3 right(1.0f, 0.0f, 0.0f);
            if (first != 0.0f) {
                CMatrix m;
                m.BuildRot(CVector3(0.0f, 1.0f, 0.0f), t * (spin1 + (spin2 - spin1) * r11));
                right = m.TransformVector(right);
            }
            const DecodedVertex* v = &draws[0].vertices[size_t(4 * i)];
            const float half = 0.5f * 2.5f * 0.4f; // growth 1
            EXPECT_NEAR(v[1].pos[0] - v[0].pos[0], 2.0f * half * right.x, 1e-5f) << first << " particle " << i;
            EXPECT_NEAR(v[1].pos[2] - v[0].pos[2], 2.0f * half * right.z, 1e-5f) << first << " particle " << i;
        }
    }
}

TEST_F(ParticleDrawing, InertAndDegenerateDefinitionsDrawNothing) {
    ProcDef noTexture = Def(kA);
    noTexture.texture = "absent.gsh";
    EXPECT_TRUE(Rendered(*Made(noTexture, 1u, 1.0f)).empty());
    // With a lifetime of 0 the share of the life used would be a division by zero, so nothing may
    // be drawn; the updates after it check that the window still advances without trouble.
    ProcDef instant = Def(kA);
    instant.particleLifetime = 0.0f;
    instant.fadeIn = 0.5f;
    instant.fadeOut = 1.0f;
    CParticleSystem* system = Made(instant, 1u, 1.0f);
    EXPECT_TRUE(Rendered(*system).empty());
    for (int i = 0; i < 3; ++i) Frame(*system, 1.0f);
}

// A vertex count is 16 bits wide in GXBegin, so a list holds at most 16383 quads: 65532 vertices,
// where one more quad would make 65536. Of 20000 particles, 3617 are left for the second list.
TEST_F(ParticleDrawing, AHugeBurstIsSentInSeveralLists) {
    ProcDef d = Def(kA);
    d.rate = 20000;
    d.delay = 1000;
    const std::vector<gfx_test::SentDraw> draws = Rendered(*Made(d, 1u, 0.0f));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices.size(), 4u * 16383u);
    EXPECT_EQ(draws[1].vertices.size(), 4u * (20000u - 16383u));
}

TEST_F(ParticleDrawing, FogFadesTheLastFifthOfItsRange) {
    CFog fog;
    fog.m_mode = CFog::MODE_LINEAR;
    fog.m_start = 0.0f;
    fog.m_end = 10.0f;
    context->SetFog(&fog);
    for (int noFog : {0, 1}) {
        ProcDef d = Def(kA);
        d.birthAlphaA = d.birthAlphaB = d.deathAlpha = 128;
        d.noFog = noFog;
        d.delay = 1000;
        CParticleSystem* system = Made(d, 1u, 0.0f);
        CMatrix m;
        m.GetSlot(0);
        // At 9 of 10 the fog is 0.9; the fade runs from 0.8 to 1, so (1 - 0.9) / 0.2 leaves half
        // the alpha, 127. With `noFog` set the distance changes nothing.
        m.SetPos(CVector3(0.0f, 9.0f, 0.0f)); // fog 0.9: k = 0.5
        system->SetTMLocalToWorld(m);
        system->UpdateBoundingBox();
        const std::vector<gfx_test::SentDraw> draws = Rendered(*system);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NEAR(draws[0].vertices[0].clr[0].a, noFog ? 255 : 127, 1) << noFog;
    }
    // The fog is local to this test and the context is a member that outlives it, so the pointer
    // is taken back before the fog goes.
    context->SetFog(nullptr);
}

} // namespace
} // namespace particles_test
