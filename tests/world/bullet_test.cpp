// Bullets striking the level geometry: texture swaps, particles, decals, sounds and noise.
#include "tests/world/world_fixture.h"

#include "platform/bytes.h"
#include "source/ai_core/noise.h"
#include "source/compartment/compartment.h"
#include "source/gfx/decals.h"
#include "source/gfx/surfacetype.h"
#include "source/sound/soundhelpers.h"
#include "source/system/pvx_alloc.h"
#include "source/volume/cdb_image.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "tests/support/sound_event_bed.h"
#include "tests/support/particle_defs.h"
#include "tools/cdb/cdb_writer.h"

#include <cmath>
#include <cstring>

namespace world_test {
namespace {

// Engine memory (below 4 GiB, as contact user words require) holding these bytes.
class EngineBytes {
public:
    // The bytes are copied, so the vector may be a temporary, as it is at both uses below.
    explicit EngineBytes(const std::vector<u8>& bytes) {
        m_data = static_cast<u8*>(Pvx_allocalign("world test", static_cast<int>(bytes.size()), 16, PVX_FLAG_CLASSALIGN));
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~EngineBytes() { Pvx_free(m_data); }
    // The destructor frees m_data, so a copy would free the same block twice.
    EngineBytes(const EngineBytes&) = delete;
    EngineBytes& operator=(const EngineBytes&) = delete;
    u8* data() const { return m_data; }

private:
    u8* m_data = nullptr;
};

// The three values differ so that a mix-up of the material's fields shows. The particle and decal
// values are also the keys under which SetUp registers their definitions.
constexpr u32 kParticle = 0x1234;
constexpr u32 kDecal = 0x55;
constexpr u16 kSound = 17;

std::vector<u8> WorldTestSurfaces() {
    // The one triangle only gives the image some geometry. The hits use contacts made by hand, and
    // a surface number is an index into the materials below, so 99 lies beyond the table.
    tools::cdb::Image image = tools::cdb::single_leaf({CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0)});
    image.materials = {
        {0, kSound, kDecal, kParticle}, // 0: solid, sound, decal and particle
        {1, kSound, kDecal, kParticle}, // 1: shoot-through
        {0, 0, 0, 0},                 // 2: nothing
    };
    return tools::cdb::write(image);
}

// A triangle record whose flags word holds `swap` (negative: none) beside surface `surface`.
std::vector<u8> WorldTestTriangle(s16 swap, u16 surface) {
    // Only the last four bytes of the 16 are set, both halves big-endian: the swap at 12 and the
    // surface at 14. A swap of -1 is stored as 0xFFFF, and surface 99 as 00 63.
    std::vector<u8> bytes(16, 0);
    store_be_u16(bytes.data() + 12, static_cast<u16>(swap));
    store_be_u16(bytes.data() + 14, surface);
    return bytes;
}

class WorldBullet : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        AddCompartment(0, fixture);
        MakeWorld();
        Acquire({0});
        // The compartment has to finish streaming before it can be fetched. A failed ASSERT here
        // ends SetUp and skips the test body, but TearDown still runs, so it must cope with
        // members that are still null.
        ASSERT_TRUE(Stream());
        compartment = world->GetCompartment(0);
        ASSERT_NE(compartment, nullptr);
        ASSERT_NE(compartment->GetEmbeddedCDB(), nullptr);
        surfaces = std::make_unique<EngineBytes>(WorldTestSurfaces());
        // The table is passed as a raw pointer into `surfaces`, which is a member so that it stays
        // alive until TearDown passes nulls instead.
        CSurfaceType::InitClass(reinterpret_cast<CDB*>(surfaces->data()), reinterpret_cast<CDB*>(surfaces->data()));
        m_sounds = std::make_unique<shooter_test::SoundEventBed>();
        g_noiseLog = SNoiseLog();
        tools::particles::DecalKind kind;
        kind.crc = kDecal;
        particles = std::make_unique<particle_test::DefsScope>(std::vector<tools::lfc::Record>{
            tools::particles::record(particle_test::DefsScope::Def(kParticle)), tools::particles::record(kind)});
        // The decal kinds of these contents.
        CDecalManager::ResetSingleton();
        CDecalManager::GetSingleton();
    }
    void TearDown() override {
        // Undone in reverse order: the decal manager is reset while the definitions still exist,
        // and the surface table is detached before the fixture's members, its buffer among them,
        // are destroyed.
        m_sounds.reset();
        CDecalManager::ResetSingleton();
        particles.reset();
        CSurfaceType::InitClass(nullptr, nullptr);
        WorldTest::TearDown();
    }

    // The bullet flies along +y and strikes a wall facing -y at (0, 5, 1).
    void Hit(CBullet& bullet, s16 swap, u16 surface, CVector3 normal = CVector3(0, -1, 0)) {
        // Kept in a member because the contact carries only the record's address, which must stay
        // valid while the collision is handled. Each new hit frees the record of the one before.
        triangle = std::make_unique<EngineBytes>(WorldTestTriangle(swap, surface));
        CMatrix m;
        m.GetSlot(0);
        bullet.SetTMLocalToWorld(m);
        CCollision collision;
        SClsnContact contact;
        contact.m_normal = normal;
        contact.m_point = CVector3(0, 5, 1);
        // The two user words tell the handler what was struck: the first is the address of the
        // triangle record, the second that of the compartment's embedded CDB object.
        contact.m_userData = SClsnContact::UserWord(triangle->data());
        contact.m_userData2 = SClsnContact::UserWord(&compartment->GetEmbeddedCDBObject());
        collision.AddContact(contact);
        world->HandleBulletCollision(&bullet, collision);
    }

    // Not owned: it belongs to the world, so it must not be used once the base TearDown has run.
    CCompartment* compartment = nullptr;
    std::unique_ptr<EngineBytes> surfaces, triangle;
    std::unique_ptr<shooter_test::SoundEventBed> m_sounds;
    std::unique_ptr<particle_test::DefsScope> particles;
};

TEST_F(WorldBullet, WhatAHitDoes) {
    struct Case {
        const char* name;
        bool projectile;
        s16 swap;
        u16 surface;
        // Expected changes for one hit. For a plain bullet `sounds` stands for the noise the AI
        // hears, as no impact sound is expected from it.
        int particles, decals, sounds, penetrations;
    };
    const Case cases[] = {
        {"a projectile on a solid surface", true, -1, 0, 1, 1, 1, 0},
        {"a swap that works, then the hit as usual", true, 0, 0, 1, 1, 1, 0},
        {"a swap that fails lets the bullet through, nothing else", true, 1, 0, 0, 0, 0, 1},
        {"shoot-through", true, -1, 1, 1, 1, 1, 1},
        {"a plain bullet leaves no particle or decal on a solid surface", false, -1, 0, 0, 0, 1, 0},
        {"a plain bullet through a shoot-through surface", false, -1, 1, 1, 0, 1, 1},
        {"a surface with nothing", true, -1, 2, 0, 0, 0, 0},
        {"a surface beyond the table", true, -1, 99, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bullets are made anew for each case, so penetrations do not add up from one case to
        // the next.
        world_test::CountingProjectile projectile;
        world_test::CountingBullet plain;
        projectile.m_speed = 2.0f; // a plain bullet has no velocity
        // The cast gives both branches a common type; the two counting classes could not be mixed
        // in one conditional otherwise.
        CBullet& bullet = c.projectile ? static_cast<CBullet&>(projectile) : plain;
        shooter_test::SoundEventBed::Sent().clear();
        g_noiseLog = SNoiseLog();
        // Particles and decals from earlier cases may still be there, so their counts are compared
        // as differences, while the sound list and noise log are simply cleared.
        const int particlesBefore = particle_test::LiveCount();
        const int decalsBefore = CDecalManager::GetSingleton()->GetDecalCount();
        Hit(bullet, c.swap, c.surface);
        EXPECT_EQ(particle_test::LiveCount() - particlesBefore, c.particles);
        EXPECT_EQ(CDecalManager::GetSingleton()->GetDecalCount() - decalsBefore, c.decals);
        // The impact is heard from a moving bullet only (the plain one stands still); the AI hears both.
        const std::vector<shooter_test::STracedSound> impacts = shooter_test::SoundEventBed::SentWith("ProjType_");
        EXPECT_EQ(int(impacts.size()), c.projectile ? c.sounds : 0);
        EXPECT_EQ(g_noiseLog.count, c.sounds);
        EXPECT_EQ(c.projectile ? projectile.m_penetrations : plain.m_penetrations, c.penetrations);
        // With no sound expected `impacts` is empty and back() would be invalid; the same holds
        // for a plain bullet, hence the inner check.
        if (c.sounds) {
            if (c.projectile) {
                EXPECT_EQ(impacts.back().surface, kSound);
            }
            EXPECT_EQ(g_noiseLog.lastKind, 4);
            EXPECT_FLOAT_EQ(g_noiseLog.lastLevel, 0.6f);
            EXPECT_FALSE(g_noiseLog.lastForced);
            EXPECT_EQ(g_noiseLog.lastPriority, 2);
        }
    }
}

TEST_F(WorldBullet, AContactWithoutANormalLeavesNoMark) {
    world_test::CountingProjectile bullet;
    // A normal of length 0.0005 counts as none. The unit normal that follows brings the total to
    // exactly one, so the first hit left nothing. Plain totals work here because SetUp resets the
    // decal manager.
    Hit(bullet, -1, 0, CVector3(0, 0, 0.0005f));
    EXPECT_EQ(CDecalManager::GetSingleton()->GetDecalCount(), 0);
    Hit(bullet, -1, 0, CVector3(0, 0, 1));
    EXPECT_EQ(CDecalManager::GetSingleton()->GetDecalCount(), 1);
}

TEST_F(WorldBullet, TheImpactFrameReflectsTheBulletAboutTheNormal) {
    world_test::CountingProjectile bullet;
    Hit(bullet, -1, 0, CVector3(0, -1, 0));
    ASSERT_NE(particle_test::LastCreated(), nullptr);
    const CMatrix m = particle_test::MatrixOf(particle_test::LastCreated());
    EXPECT_EQ(particle_test::CrcOf(particle_test::LastCreated()), kParticle);
    // With d = (0, 1, 0) and n = (0, -1, 0), d - 2(n . d)n = (0, 1, 0) + 2(0, -1, 0) = (0, -1, 0),
    // which is the frame's up axis.
    EXPECT_NEAR(m.GetUp().y, -1.0f, 1e-6f) << "straight back out of the wall";
    EXPECT_NEAR(m.GetPos().y, 5.0f, 1e-6f);
    EXPECT_NEAR(m.GetRight().Dot(m.GetUp()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetFront().Dot(m.GetUp()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetRight().Length(), 1.0f, 1e-5f);
    // n . d = -1: the bullet met the wall's front, and the mark lies just in front of it.
    const std::list<Decal>& marks = CDecalManager::GetSingleton()->GetSets().at(0).m_decals;
    ASSERT_FALSE(marks.empty());
    EXPECT_NEAR(marks.back().m_corners[0].y, 5.0f - CDecalManager::LIFT, 1e-5f);

    // Reflected onto the x axis: the frame is built with z instead.
    Hit(bullet, -1, 0, CVector3(-std::sqrt(0.5f), -std::sqrt(0.5f), 0));
    // Here n . d is about -0.707, so the reflection is (0, 1, 0) + 1.414n = (-1, 0, 0). Building
    // the sides from the x axis would then give vectors of no length, which the two length checks
    // below would catch.
    const CMatrix x = particle_test::MatrixOf(particle_test::LastCreated());
    EXPECT_NEAR(std::fabs(x.GetUp().x), 1.0f, 1e-5f);
    EXPECT_NEAR(x.GetRight().Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(x.GetFront().Length(), 1.0f, 1e-5f);
}

} // namespace
} // namespace world_test
