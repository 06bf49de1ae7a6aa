// Thrown bullets over a collision-database floor and wall: launch speeds, bounces that settle,
// fuses, contact explosions, being shot, caught and let through, and the single explosion message.
#include "source/ai_core/noise.h"
#include "source/ai_script/bsmessage.h"
#include "source/compartment/compartment.h"
#include "source/gfx/meshparticles.h"
#include "source/game_logic/cheats.h"
#include "source/object/animobject.h"
#include "source/object/worldobject.h"
#include "source/sound/soundevents.h"
#include "tests/support/sound_event_bed.h"
#include "source/system/crc.h"
#include "source/volume/collision.h"
#include "source/weapons/explosion.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/coop_program.h"
#include "tests/support/scene_level.h"
#include "tests/support/particle_defs.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"
#include "tools/script/script_host.h"

#include <array>
#include <cmath>

namespace weapons_test {
namespace {

// A floor z = 0 (20 x 20 around the origin) and a wall x = 3 (facing -x, 4 high).
tools::cdb::Image FloorAndWall() {
    tools::cdb::Soup soup;
    // Adds a rectangle as two triangles sharing the diagonal a-c. The corners must go round in
    // order, and their direction sets the side that the surface faces.
    auto quad = [&soup](CVector3 a, CVector3 b, CVector3 c, CVector3 d) {
        const int v = static_cast<int>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {d.x, d.y, d.z}});
        tools::cdb::Tri t1, t2;
        t1.vertex[0] = v, t1.vertex[1] = v + 1, t1.vertex[2] = v + 2;
        t2.vertex[0] = v, t2.vertex[1] = v + 2, t2.vertex[2] = v + 3;
        soup.tris.push_back(t1);
        soup.tris.push_back(t2);
    };
    // Counter-clockwise seen from above: (20, 0, 0) x (20, 20, 0) = (0, 0, 400), so the floor
    // faces up.
    quad({-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0});
    quad({3, 5, 0}, {3, -5, 0}, {3, -5, 4}, {3, 5, 4});
    return tools::cdb::build_from_soup(soup, 2, 1);
}

constexpr int GRENADE = 1;
constexpr int ROCKET = 0;

// Fixture for thrown bullets. It observes an explosion through three separate channels: the script
// message, the sound aliases and the noise log. A test can therefore tell a full explosion from a
// bullet that just disappears.
class ThrownTest : public WeaponsTest {
protected:
    shooter_test::SoundEventBed sounds; // the events over a table of every alias
    void SetUp() override {
        WeaponsTest::SetUp();
        m_savedTable = g_theCollisionTable;
        *CollisionTableEntry(CLSN_WORLD, CLSN_PLAYER_BULLET) = 1;
        g_BulletFactory.Init();
        g_pBulletFactory = &g_BulletFactory;
        // Written after Init has zeroed the table. With friction 1 and restitution 0.3 a grenade
        // soon comes to rest, and the fuse of 180 ticks leaves time to watch it.
        ThrownBulletProperties_struct& grenade = g_BulletFactory.GetThrownTable()[GRENADE];
        grenade.weight = 1.0f;
        grenade.restitution = 0.3f;
        grenade.friction = 1.0f;
        grenade.damage = 100.0f;
        grenade.blastRadius = 6.0f;
        grenade.fuse = 180;
        grenade.hasFuse = 1;
        ThrownBulletProperties_struct& rocket = g_BulletFactory.GetThrownTable()[ROCKET];
        rocket.weight = 1.0f;
        rocket.damage = 200.0f;
        rocket.blastRadius = 4.0f;
        rocket.fuse = 600;
        // A record with hasFuse 0 makes an inert bullet, which doesn't explode even on contact, so
        // the rocket needs this as well. Its fuse of 600 is far longer than the flights in these
        // tests.
        rocket.hasFuse = 1;
        // The sound and noise logs are global and would otherwise still hold the events of an
        // earlier test.
        shooter_test::SoundEventBed::Sent().clear();
        g_noiseLog = SNoiseLog();

        // Script machine with one state that listens only for the explosion message. It has to be
        // started before anything can be delivered to it, and whatever the start itself records is
        // then dropped.
        tools::script::RecorderState state;
        state.messages = {{CThrownBullet::MESSAGE_EXPLODED, 0, 0, 1}};
        ASSERT_TRUE(host.load_recorder("Listener", {tools::script::RecorderMachine{0, 0, {state}}}));
        ASSERT_NE(host.start("Listener"), nullptr);
        host.deliveries.clear();
    }
    void TearDown() override {
        g_scene.Reset();
        // Bullets already marked are destroyed while the factory still exists; Shutdown comes
        // after.
        CDestructorQueue::Execute();
        g_BulletFactory.Shutdown();
        g_pBulletFactory = nullptr;
        g_theCollisionTable = m_savedTable;
        // Cheats are global, and the rubber grenade switch is a flag of its own, so both are
        // reset.
        g_cheats.Reset();
        g_bIsRubberGrenadeCheatEnabled = false;
        WeaponsTest::TearDown();
    }
    void AddLevel() {
        g_scene.Add(level);
        level.WriteExtents();
    }
    // Passing `false` selects the thrown table. The collision id is the player's even when `owner`
    // is a soldier: the owner decides whose launch rule applies. A `strength` of 512 is a full
    // throw.
    CThrownBullet* Throw(int type, const CVector3& from, const CVector3& direction, float speed, float strength = 512.0f,
                         ISceneNode* owner = nullptr) {
        return static_cast<CThrownBullet*>(g_BulletFactory.CreateBullet(type, false, from, direction, speed,
                                                                          CLSN_PLAYER_BULLET, strength, owner));
    }
    void Frame(float ticks = 1.0f) {
        g_scene.Update(ticks);
        CDestructorQueue::Execute();
    }
    int Live() { return g_BulletFactory.GetThrownPool().GetPool().GetUsedCount(); }
    // Explosion messages delivered so far.
    int Exploded() {
        // A tick of zero time lets the host hand out the waiting messages. The list is emptied
        // after counting, so each call reports only what has come since the last one, and a second
        // call giving 0 proves that nothing was repeated.
        host.tick(0.0f);
        int n = 0;
        for (const auto& d : host.deliveries)
            n += d.message && d.event == CThrownBullet::MESSAGE_EXPLODED;
        host.deliveries.clear();
        return n;
    }
    // Matches by the CRC of the alias name. Unlike Exploded, it clears nothing, so a test that
    // loops has to clear the sound log itself.
    int AliasesSent(const char* name) {
        int n = 0;
        for (const shooter_test::STracedSound& call : shooter_test::SoundEventBed::AliasEvents())
            n += call.crc == GetStringCRC(name);
        return n;
    }

    scene_level::Level level{{tools::cdb::write(FloorAndWall())}};
    tools::script::ScriptHost host; // a listener hears the explosion message

private:
    std::array<u8, COLLISION_TABLE_SIZE> m_savedTable{};
};

// The player's share is 0.1 + 0.9 * strength / 512, so 256 gives 0.55 and an empty throw still
// leaves the hand. A soldier's grenade uses plain strength / 512, giving 0.5, while his rocket and
// type 8 round have fixed shares.
TEST_F(ThrownTest, LaunchSpeedFollowsTheThrowersStrength) {
    CSoldierObject soldier;
    struct Case {
        const char* what;
        int type;
        float strength;
        ISceneNode* owner;
        float speed; // the launch speed's share of weapon speed x weight
    };
    const Case cases[] = {
        {"the player, full strength", GRENADE, 512.0f, nullptr, 1.0f},
        {"the player, no strength: a tenth", GRENADE, 0.0f, nullptr, 0.1f},
        {"the player, half strength", GRENADE, 256.0f, nullptr, 0.55f},
        {"a soldier's grenade at half strength", GRENADE, 256.0f, &soldier, 0.5f},
        {"a soldier's rocket: a quarter", ROCKET, 512.0f, &soldier, 0.25f},
        {"a soldier's type 8 round: half", 8, 0.0f, &soldier, 0.5f},
    };
    // SetUp leaves this record zeroed, and the weight is a factor of the launch speed, so without
    // this line the speed would be 0.
    g_BulletFactory.GetThrownTable()[8].weight = 1.0f;
    for (const Case& c : cases) {
        // The direction has length 3 to show that only its heading counts. No frame runs before
        // the velocity is read, so gravity has not changed it yet.
        CThrownBullet* bullet = Throw(c.type, CVector3(0, 0, 1), CVector3(0, 3, 0), 0.8f, c.strength, c.owner);
        ASSERT_NE(bullet, nullptr) << c.what;
        CVector3 v;
        bullet->GetVelocity(v);
        EXPECT_NEAR(v.Length(), 0.8f * c.speed, 1e-6f) << c.what;
        EXPECT_NEAR(v.y, v.Length(), 1e-6f) << c.what << ": along the direction";
        // Each bullet is removed before the next case, with the queue run by hand because Frame is
        // not used here.
        bullet->MarkForDestruction(0);
        CDestructorQueue::Execute();
    }
}

// The test runs 120 + 20 = 140 frames, which stays below the fuse of 180, so the grenade is still
// there to be measured at the end.
TEST_F(ThrownTest, AGrenadeOnTheFloorSettlesAndStopsSliding) {
    AddLevel();
    CThrownBullet* grenade = Throw(GRENADE, CVector3(0, 0, 1.0f), CVector3(0.2f, 0, -1), 0.2f);
    ASSERT_NE(grenade, nullptr);
    float lowest = 1.0f;
    for (int i = 0; i < 120; ++i) {
        Frame();
        CVector3 at;
        grenade->GetPosition(at);
        // Checked on every frame, since a grenade could dip below the floor during a bounce and be
        // back above it by the end.
        lowest = std::min(lowest, at.z);
    }
    EXPECT_GE(lowest, 0.0f) << "never through the floor";
    CVector3 rest, v;
    grenade->GetPosition(rest);
    grenade->GetVelocity(v);
    EXPECT_LT(std::fabs(v.z), 0.01f);
    EXPECT_LT(std::hypot(v.x, v.y), 1e-6f) << "friction 1.0 on flat ground stops it";
    for (int i = 0; i < 20; ++i)
        Frame();
    CVector3 later;
    grenade->GetPosition(later);
    EXPECT_NEAR(later.x, rest.x, 1e-5f) << "no sliding once settled";
    EXPECT_NEAR(later.y, rest.y, 1e-5f);
    // Height gets a wider tolerance than x and y because the vertical speed is only required to be
    // below 0.01, not zero.
    EXPECT_NEAR(later.z, rest.z, 0.01f);
    EXPECT_EQ(Exploded(), 0) << "its fuse is still burning";
}

// The same throw with and without a fuse in the record. Both grenades vanish when their time is
// up, but only the first one sends the message, the sound and the noise.
TEST_F(ThrownTest, TheFuseExplodesOnceAndAnInertGrenadeJustGoes) {
    for (bool hasFuse : {true, false}) {
        // Both fields are written before the throw, so the new grenade starts from them.
        g_BulletFactory.GetThrownTable()[GRENADE].hasFuse = hasFuse ? 1 : 0;
        g_BulletFactory.GetThrownTable()[GRENADE].fuse = 5;
        shooter_test::SoundEventBed::Sent().clear();
        g_noiseLog = SNoiseLog();
        AddLevel();
        CThrownBullet* grenade = Throw(GRENADE, CVector3(0, 0, 0.5f), CVector3(0, 1, 0), 0.0f);
        ASSERT_NE(grenade, nullptr);
        // Shortens the time from 5 to 3, which works only for a record with a fuse. The inert
        // grenade keeps its 5 ticks.
        grenade->SetDetonationTime(3.0f);
        EXPECT_FLOAT_EQ(grenade->GetFuse(), hasFuse ? 3.0f : 5.0f) << "a record without a fuse ignores it";
        const int fuse = hasFuse ? 3 : 5;
        // Runs to one tick before the end, so the pair of Live checks pins the exact frame in
        // which the grenade goes.
        for (int i = 0; i < fuse - 1; ++i)
            Frame();
        EXPECT_EQ(Live(), 1);
        Frame();
        EXPECT_EQ(Live(), 0) << "gone at the end of its fuse";
        EXPECT_EQ(Exploded(), hasFuse ? 1 : 0);
        EXPECT_EQ(AliasesSent("Explo_Grenade"), hasFuse ? 1 : 0);
        EXPECT_EQ(g_noiseLog.count, hasFuse ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_EQ(Exploded(), 0) << "the message comes once";
        // Takes the level out again so that the second round can add it afresh.
        g_scene.Reset();
    }
}

// At 1 unit per tick the rocket reaches 1.5 and 2.5, and the third step would end at 3.5, beyond
// the wall at 3. With a fuse of 600, only the contact can have set it off.
TEST_F(ThrownTest, ARocketExplodesAtTheWallItHitsWithFuseLeft) {
    AddLevel();
    CThrownBullet* rocket = Throw(ROCKET, CVector3(0.5f, 0, 1), CVector3(1, 0, 0), 1.0f);
    ASSERT_NE(rocket, nullptr);
    Frame(); // to x = 1.5
    Frame(); // to x = 2.5
    EXPECT_EQ(Exploded(), 0);
    Frame(); // crosses x = 3
    EXPECT_EQ(Exploded(), 1);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(AliasesSent("Explo_Bazooka"), 1);
    EXPECT_LE(g_noiseLog.lastPosition.x, 3.0f) << "the blast starts on the near side of the wall";
    // The rocket started at height 1, so this also shows that it flew level, without dropping.
    EXPECT_NEAR(g_noiseLog.lastPosition.z, 1.0f, 1e-5f);
}

// Particle systems live in slots that are used again, so an address alone can't say whether a
// trail is still the rocket's own. The rocket must leave alone a system that has since moved into
// that slot.
TEST_F(ThrownTest, ARocketStopsItsTrailByHandleAndNeverASystemThatTookTheSlotSince) {
    const unsigned trailCrc = GetStringCRC("bazooka_trail");
    particle_test::DefsScope defs({particle_test::DefsScope::Def(trailCrc, 0.0f)});
    AddLevel();
    for (bool endedFirst : {false, true}) {
        SCOPED_TRACE(endedFirst ? "the trail ended and another system took its slot" : "the trail lives");
        CThrownBullet* rocket = Throw(ROCKET, CVector3(0.5f, 0, 1), CVector3(1, 0, 0), 1.0f);
        ASSERT_NE(rocket, nullptr);
        CParticleSystem* trail = particle_test::LastCreated();
        ASSERT_NE(trail, nullptr);
        EXPECT_EQ(particle_test::CrcOf(trail), trailCrc);
        EXPECT_TRUE(trail->IsMoving()) << "the trail inherits the rocket's velocity";
        if (endedFirst) {
            trail->Terminate();
            CDestructorQueue::Execute();
            // From here `trail` points to the newcomer: same address, same CRC, but not the system
            // that the rocket started.
            ASSERT_EQ(CPSManager::Create(trailCrc, false), trail) << "the freed slot is taken again";
        }
        // The wall is struck in the third frame. The limit of 4 keeps a rocket that misses from
        // looping for ever.
        for (int frame = 0; frame < 4 && Live() > 0; ++frame) Frame();
        ASSERT_EQ(Live(), 0) << "the rocket struck the wall";
        // In the first round the rocket's trail must be stopped; in the second the newcomer must
        // still be running.
        EXPECT_EQ(trail->IsActive(), endedFirst) << "only the rocket's own trail is stopped";
        // Empties the particle pools so that the next round starts without leftovers.
        particle_test::DefsScope::DestroyAll();
    }
}

// A level whose "bazooka_trail" makes a mesh system: the rocket gets no trail, and the system it
// made is ended at once instead of living on in the scene by itself.
TEST_F(ThrownTest, ATrailOfAnotherKindThanProceduralIsEndedAtOnce) {
    tools::particles::MeshDef mesh;
    mesh.crc = GetStringCRC("bazooka_trail");
    mesh.systemLife = 0.0f; // eternal: it would never end by itself
    particle_test::DefsScope defs(std::vector<tools::lfc::Record>{tools::particles::record(mesh)});
    ASSERT_TRUE(defs.ok());
    AddLevel();
    CThrownBullet* rocket = Throw(ROCKET, CVector3(0.5f, 0, 1), CVector3(1, 0, 0), 1.0f);
    ASSERT_NE(rocket, nullptr);
    // A handle of 0 means that the rocket has no trail.
    EXPECT_EQ(rocket->m_trail, 0u);
    // The rocket keeps no reference to the system, so the test finds it as the head of the pool's
    // used list. This is done before any frame has run the destructor queue.
    void* slot = MeshParticleSystem::GetPool().UsedHead();
    ASSERT_NE(slot, nullptr) << "the system was made";
    const auto* made = static_cast<MeshParticleSystem*>(slot);
    EXPECT_FALSE(made->IsAlive());
    EXPECT_EQ(made->GetScene(), nullptr);
    for (int frame = 0; frame < 4 && Live() > 0; ++frame) Frame();
    CDestructorQueue::Execute();
}

// Without a fuse in its record nothing explodes on contact. At the commit after it strikes the
// floor, a grenade forgets the contact (bits 31 and 30); a rocket keeps it.
TEST_F(ThrownTest, OnlyTheGrenadeForgetsItsContactAtTheCommit) {
    AddLevel();
    const u32 contact = CThrownBullet::FLAG_RESTING | CThrownBullet::FLAG_COLLIDED;
    for (int type : {ROCKET, GRENADE}) {
        SCOPED_TRACE(type == ROCKET ? "rocket" : "grenade");
        // Makes the bullet inert, so it survives the contact and its flags can be read afterwards.
        g_BulletFactory.GetThrownTable()[type].hasFuse = 0;
        CThrownBullet* bullet = Throw(type, CVector3(0, 0, 1), CVector3(1, 0, -1), 0.5f);
        ASSERT_NE(bullet, nullptr);
        ASSERT_TRUE(bullet->GetFlags() & CThrownBullet::FLAG_INERT);
        // The downward speed is 0.5 / sqrt(2), about 0.354 per tick. From height 1 the floor is
        // reached in the third frame, and the fourth provides the commit that follows the contact.
        for (int i = 0; i < 4; ++i) // a free flight would end 0.4 below the floor
            Frame();
        CVector3 at;
        bullet->GetPosition(at);
        ASSERT_GE(at.z, -0.01f) << "it struck the floor";
        EXPECT_EQ(bullet->GetFlags() & contact, type == ROCKET ? contact : 0u);
        EXPECT_EQ(Live(), 1) << "no contact explosion";
        EXPECT_EQ(Exploded(), 0);
        // Removed here so that the next round again counts exactly one live bullet.
        bullet->MarkForDestruction(0);
        CDestructorQueue::Execute();
    }
}

// An explosion is first requested and then carried out at the next commit. Between the two,
// Penetrate can cancel the request, but catching the grenade comes too late.
TEST_F(ThrownTest, ShotCaughtOrLetThroughGrenades) {
    enum What { SHOT, CAUGHT, LET_THROUGH, CAUGHT_AFTER_SHOT };
    struct Case {
        const char* what;
        What what_happens;
        int exploded;
    };
    const Case cases[] = {
        {"a shot grenade explodes at its next commit", SHOT, 1},
        {"a caught grenade neither explodes nor stays", CAUGHT, 0},
        {"a surface that lets it through cancels the request", LET_THROUGH, 0},
        {"a grenade already exploding cannot be caught", CAUGHT_AFTER_SHOT, 1},
    };
    for (const Case& c : cases) {
        g_noiseLog = SNoiseLog();
        CThrownBullet* grenade = Throw(GRENADE, CVector3(0, 0, 0.5f), CVector3(0, 1, 0), 0.0f);
        ASSERT_NE(grenade, nullptr);
        // A plain local bullet, not taken from the factory; it only serves as the other party of
        // the collision.
        CProjectileBullet shot;
        CCollision hit;
        hit.SetNodes(&shot, grenade);
        switch (c.what_happens) {
        case SHOT:
            grenade->HandleBulletCollision(&shot, hit);
            break;
        case CAUGHT:
            grenade->SomebodyCaughtYou();
            break;
        case LET_THROUGH:
            // Both calls fall before the frame, so Penetrate withdraws a request that has not been
            // acted on yet.
            grenade->Explode();
            grenade->Penetrate(hit);
            break;
        case CAUGHT_AFTER_SHOT:
            grenade->HandleBulletCollision(&shot, hit);
            grenade->SomebodyCaughtYou();
            break;
        }
        // One commit is enough to carry out whatever request is still standing.
        Frame();
        EXPECT_EQ(Exploded(), c.exploded) << c.what;
        EXPECT_EQ(g_noiseLog.count, c.exploded) << c.what << ": no blast without an explosion";
        if (c.what_happens == CAUGHT) {
            EXPECT_EQ(Live(), 0) << c.what;
        }
        g_scene.Reset();
        CDestructorQueue::Execute();
        // The grenade that was let through is still alive here. The head is read again after each
        // removal, because the destroyed bullet can no longer lead to the next one.
        for (CBullet* b = g_BulletFactory.GetThrownPool().GetLive(); b; b = g_BulletFactory.GetThrownPool().GetLive())
            g_BulletFactory.DestroyBullet(b);
    }
}

// The blast only flags the grenade 1 unit away; the grenade goes off in the following frame. The
// other one, 8 units from the blast, must not be flagged.
TEST_F(ThrownTest, AGrenadeInsideABlastExplodesAtItsNextCommit) {
    AddLevel();
    CThrownBullet* grenade = Throw(GRENADE, CVector3(1, 0, 0.5f), CVector3(0, 1, 0), 0.0f);
    ASSERT_NE(grenade, nullptr);
    CThrownBullet* far = Throw(GRENADE, CVector3(-8, 0, 0.5f), CVector3(0, 1, 0), 0.0f);
    CExplosion blast(g_scene, CVector3(0, 0, 0.5f), 3.0f, 1.0f, 50.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
    EXPECT_TRUE(grenade->GetFlags() & CThrownBullet::FLAG_EXPLODE);
    EXPECT_FALSE(far->GetFlags() & CThrownBullet::FLAG_EXPLODE) << "outside the blast";
    Frame();
    EXPECT_EQ(Exploded(), 1);
    // The first grenade's own blast reaches 6 units and the other grenade is 9 away, so it isn't
    // set off in turn.
    EXPECT_EQ(Live(), 1);
}

// With the cheat on, a throw writes friction 0 and restitution 1 into the table record itself, in
// place of 1.0 and 0.3. Switching the cheat off does not write the old values back.
TEST_F(ThrownTest, BounceCheatsWriteTheSharedRecord) {
    g_cheats.Set(CHEAT_BOUNCING_GRENADES, true);
    CThrownBullet* grenade = Throw(GRENADE, CVector3(0, 0, 0.5f), CVector3(0, 1, 0), 0.1f);
    ASSERT_NE(grenade, nullptr);
    // A reference into the table, not a copy, so the later checks see the record as it is at that
    // moment.
    const ThrownBulletProperties_struct& record = g_BulletFactory.GetThrownTable()[GRENADE];
    EXPECT_EQ(record.friction, 0.0f);
    EXPECT_EQ(record.restitution, 1.0f);
    g_cheats.Set(CHEAT_BOUNCING_GRENADES, false);
    EXPECT_EQ(record.restitution, 1.0f) << "for the rest of the level";
}

// Type 3 has a record but no behaviour of its own here. It warns, flies until its 2-tick fuse ends
// and is removed without an explosion, as its zeroed record leaves hasFuse at 0.
TEST_F(ThrownTest, UnknownTypesWarnAndIndexNoTable) {
    g_BulletFactory.GetThrownTable()[3].fuse = 2;
    CThrownBullet* odd = Throw(3, CVector3(0, 0, 0.5f), CVector3(0, 1, 0), 0.1f);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetScriptBulletType(), 3);
    Frame();
    Frame();
    // At least one is asked for, since the warning may come more than once during the bullet's
    // life.
    EXPECT_GE(Said("WARNING: Unknown thrown bullet type in Init.  Type 3"), 1u);
    EXPECT_GE(Said("WARNING: Unknown thrown bullet type in CommitUpdate.  Type 3"), 1u);
    EXPECT_EQ(Live(), 0) << "it gives its slot back when its fuse ends";
    EXPECT_EQ(Exploded(), 0);
}

// While the co-op program is in place this type is a known one: it reports script type 3, as the
// unknown type does, but gives no warning and explodes on contact.
TEST_F(ThrownTest, TheCoopImpactGrenadeBurstsOnItsFirstTouchWithoutWarnings) {
    shooter_test::ScopedCoopProgram program(true);
    ThrownBulletProperties_struct& impact = g_BulletFactory.GetThrownTable()[THROWN_IMPACT_GRENADE];
    // Takes over the grenade's whole record, including hasFuse. The fuse is then raised to 600 so
    // that only the touch can explain the explosion.
    impact = g_BulletFactory.GetThrownTable()[GRENADE];
    impact.fuse = 600;
    AddLevel();
    CThrownBullet* grenade = Throw(THROWN_IMPACT_GRENADE, CVector3(0.5f, 0, 1), CVector3(1, 0, 0), 1.0f);
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->GetScriptBulletType(), 3);
    Frame();
    EXPECT_EQ(Exploded(), 0);
    // The first frame ended at x = 1.5, the next ends at 2.5, and the one after that crosses the
    // wall at x = 3.
    for (int i = 0; i < 4 && Live() > 0; ++i)
        Frame();
    EXPECT_EQ(Live(), 0) << "gone at the wall, long before its fuse";
    EXPECT_EQ(Exploded(), 1);
    EXPECT_EQ(AliasesSent("Explo_Grenade"), 1) << "it goes off as a grenade";
    EXPECT_LE(g_noiseLog.lastPosition.x, 3.5f);
    EXPECT_EQ(Said("Unknown thrown bullet type"), 0u);
}

} // namespace
} // namespace weapons_test
