// Explosions and melee strikes over recording script objects and a collision-database world:
// falloff, the events by kind and distance, cover by three rays, players, the event memory running
// out, the direct-hit node; the strike's selection (sides, cone, probe, sight, nearest) and damage.
#include "source/ai_core/aiobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/bsevent.h"
#include "source/volume/cdb_object.h"
#include "source/volume/world_volume.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/animatedplayer.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/worldobject.h"
#include "source/sound/soundevents.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/coop_program.h"
#include "tests/support/sound_event_bed.h"
#include "tests/support/hud_markers.h"
#include "source/volume/sphere.h"
#include "source/weapons/explosion.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"
#include "tests/support/scene_level.h"
#include "source/system/crc.h"
#include "source/weapons/weaponfactory.h"
#include "source/weapons/thrownbullet.h"
#include "tools/weapons/weapon_params_writer.h"
#include "tools/script/script_host.h"

#include <array>
#include <memory>
#include <vector>

namespace weapons_test {
namespace {

// A node with a script: where it stands, which way it faces, a small sphere round it; moving or not.
template <typename Base> class TargetOf : public Base {
public:
    // The position and the sphere are kept apart: the sphere is built from the starting point and
    // does not follow m_at. A test that moves a target must set both.
    TargetOf(const CVector3& at, BSObject* script) : m_at(at), m_sphere(at, 0.3f), m_script(script) {}
    void GetPosition(CVector3& out) const override { out = m_at; }
    void GetForward(CVector3& out) const override { out = m_forward; }
    BSObject* GetScriptObject() const override { return m_script; }
    EClsnId GetCollisionId() const override { return CLSN_LEVEL_VOLUME; }
    // Gives the same sphere for every volume type. The cast is needed because the const method
    // must return a pointer to a non-const volume.
    IVolume* GetWorldBoundingVolume(ISceneNode::EVolumeType) const override { return const_cast<CVolSphere*>(&m_sphere); }

    CVector3 m_at;
    CVector3 m_forward{0.0f, 1.0f, 0.0f};
    CVolSphere m_sphere;
    BSObject* m_script;
};
using BlastTarget = TargetOf<IMovingSceneNode>;
using BlastStill = TargetOf<ISceneNode>;

// Walls of the plane x = 2, by bands of y: tall (0-3) for y in [-6, -2], low (0-1) for y in [-1, 3],
// hanging (1-3) for y in [4, 8].
tools::cdb::Image BlastWalls() {
    tools::cdb::Soup soup;
    auto wall = [&soup](float y0, float y1, float z0, float z1) {
        // The index of the first vertex about to be added, so the second wall starts at 4 and the
        // third at 8. Each wall is two triangles sharing the diagonal from v to v + 2, wound so
        // that their normals point to -x, the side the blasts are on.
        const int v = static_cast<int>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {{2, y1, z0}, {2, y0, z0}, {2, y0, z1}, {2, y1, z1}});
        tools::cdb::Tri a, b;
        a.vertex[0] = v, a.vertex[1] = v + 1, a.vertex[2] = v + 2;
        b.vertex[0] = v, b.vertex[1] = v + 2, b.vertex[2] = v + 3;
        soup.tris.push_back(a);
        soup.tris.push_back(b);
    };
    wall(-6, -2, 0, 3);
    wall(-1, 3, 0, 1);
    wall(4, 8, 1, 3);
    return tools::cdb::build_from_soup(soup, 2, 1);
}

// This and NoTable stand in for two replaceable functions of CWorldObject while one is built, so a
// test world needs no compartment data.
int NoCompartments(int) {
    return -1;
}
bool NoTable() {
    return true;
}

// Holds two recording scripts, one that takes close blasts and hits and one that takes hits alone,
// and can put a small collision database behind the scene as its world. An explosion does its work
// in its constructor and queues events; Deliver then runs the scripts and shows what one of them
// heard.
class ExplosionTest : public WeaponsTest {
protected:
    shooter_test::SoundEventBed sounds; // the events over a table of every alias
    void SetUp() override {
        WeaponsTest::SetUp();
        ASSERT_TRUE(host.load_simple_recorder("Both", {BS_EVENT_HIT, BS_EVENT_CLOSE_BLAST}));
        ASSERT_TRUE(host.load_simple_recorder("HitsOnly", {BS_EVENT_HIT}));
        both = host.start("Both");
        hitsOnly = host.start("HitsOnly");
        ASSERT_NE(both, nullptr);
        ASSERT_NE(hitsOnly, nullptr);
        // Both logs are emptied once the scripts run, so a test counts just what it causes itself.
        host.deliveries.clear();
        shooter_test::SoundEventBed::Sent().clear();
    }
    void TearDown() override {
        // The scene is reset while the world it points to still exists. The switches after it are
        // globals, put back here so that a test may set them without cleaning up.
        g_scene.Reset();
        g_bInMultiplayerMode = 0;
        g_bCoopMultiplayer = 0;
        g_cheats.Reset();
        g_pDirectHitNode = nullptr;
        if (m_world) {
            // The sub-volume hangs on a volume that belongs to m_world, so it must be unhooked
            // before the world is destroyed.
            WorldVolume().RemoveSubVolume(m_cdbObject);
            m_world.reset();
        }
        WeaponsTest::TearDown();
    }
    // The walls (or another image) as the scene's world.
    void MakeWorld(const tools::cdb::Image& image = BlastWalls()) {
        // The two functions are static and shared by the whole program, so they are saved,
        // replaced just for the construction of the world and put back straight after.
        auto* savedSize = CWorldObject::GetVisualSize;
        auto* savedTable = CWorldObject::PrepareCompartmentTable;
        CWorldObject::GetVisualSize = NoCompartments;
        CWorldObject::PrepareCompartmentTable = NoTable;
        // Kept in a member because the database object is initialised on these bytes in place: the
        // buffer must outlive it and must not be resized while it is in use.
        m_cdb = tools::cdb::write(image);
        ASSERT_TRUE(m_cdbObject.Init(reinterpret_cast<CDB*>(m_cdb.data()), static_cast<u32>(m_cdb.size())));
        m_world = std::make_unique<CWorldObject>();
        CWorldObject::GetVisualSize = savedSize;
        CWorldObject::PrepareCompartmentTable = savedTable;
        WorldVolume().AddSubVolume(m_cdbObject);
        g_scene.SetWorld(m_world.get());
    }
    CWorldVolume& WorldVolume() {
        // Needs MakeWorld to have run, since it goes through m_world without a check.
        return *static_cast<CWorldVolume*>(m_world->GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0));
    }
    struct Heard {
        unsigned short event;
        BS_STRUCT_HitByBulletInfo_struct record;
    };
    // The queued events delivered to `script` at the next script update, with their records.
    std::vector<Heard> Deliver(BSObject* script) {
        // Runs one script update and copies out the records sent to this script, so they stay
        // valid after the event blocks are released. The log is then emptied for all scripts: what
        // another script heard in the same tick is lost, so a test that needs both must read
        // host.deliveries itself.
        host.tick(0.0f);
        std::vector<Heard> heard;
        for (const auto& d : host.deliveries) {
            if (d.object != script) continue;
            const auto* block = ptr32<BS_STRUCT_HitByBulletInfo_struct>::from_word(d.data).get();
            // An event without a data block is still counted, with a zeroed record in its place.
            heard.push_back({d.event, block ? *block : BS_STRUCT_HitByBulletInfo_struct{}});
        }
        host.deliveries.clear();
        return heard;
    }

    tools::script::ScriptHost host;
    BSObject* both = nullptr;
    BSObject* hitsOnly = nullptr;

private:
    // Members are destroyed in reverse order, so the world goes first, then the database object,
    // then the bytes it was set up on. Keep this order.
    std::vector<u8> m_cdb;
    CCDBObject m_cdbObject;
    std::unique_ptr<CWorldObject> m_world;
};

TEST(ExplosionFalloff, FullWithinAUnitThenLinearToTheFloor) {
    struct Case {
        float distance, radius, expected;
    };
    // The values fit 1 - (distance - 1) / radius, held between 1 and 0.5. At 3 of 8 that is 1 -
    // 2/8 = 0.75; at 8 of 8 it would be 0.125, so the floor of 0.5 applies. A zero or negative
    // radius gives the floor as soon as the first unit is passed.
    const Case cases[] = {
        {0.5f, 8.0f, 1.0f}, {1.0f, 8.0f, 1.0f},  {3.0f, 8.0f, 0.75f}, {5.0f, 8.0f, 0.5f},
        {8.0f, 8.0f, 0.5f}, {0.5f, 0.0f, 1.0f},  {2.0f, 0.0f, 0.5f},  {2.0f, -3.0f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CExplosion::Falloff(c.distance, c.radius), c.expected) << c.distance << " of " << c.radius;
}

TEST_F(ExplosionTest, CloseMovingNodesHearACloseBlastOrAHitTheOthersAHit) {
    struct Case {
        const char* what;
        bool moving;
        float distance;
        bool handlesCloseBlast;
        unsigned short event;
        s32 type;
        int location; // -1: random 0-20
    };
    // The limit for a close blast is 0.8 * 8 = 6.4, so 3 is inside it and 7 outside. A close
    // moving node whose script does not take the close blast gets a plain hit with the fixed
    // location 9; the other plain hits get a random location.
    const Case cases[] = {
        {"close and moving", true, 3.0f, true, BS_EVENT_CLOSE_BLAST, SCRIPT_BULLET_GRENADE, 0},
        {"close, its script takes only hits", true, 3.0f, false, BS_EVENT_HIT, SCRIPT_BULLET_BLAST, 9},
        {"beyond 0.8 of the radius", true, 7.0f, true, BS_EVENT_HIT, SCRIPT_BULLET_BLAST, -1},
        {"not a moving node", false, 3.0f, true, BS_EVENT_HIT, SCRIPT_BULLET_BLAST, -1},
    };
    for (const Case& c : cases) {
        BSObject* script = c.handlesCloseBlast ? both : hitsOnly;
        const CVector3 at(0.0f, -c.distance, 0.0f); // in front of a node facing +y
        std::unique_ptr<ISceneNode> node;
        if (c.moving)
            node = std::make_unique<BlastTarget>(at, script);
        else
            node = std::make_unique<BlastStill>(at, script);
        g_scene.Add(*node);
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
        const std::vector<Heard> heard = Deliver(script);
        ASSERT_EQ(heard.size(), 1u) << c.what;
        EXPECT_EQ(heard[0].event, c.event) << c.what;
        // At 3 units this is 100 * 0.75 = 75. At 7 the falloff is on its floor, so the damage is
        // 50.
        EXPECT_FLOAT_EQ(heard[0].record.damage, 100.0f * CExplosion::Falloff(c.distance, 8.0f)) << c.what;
        EXPECT_EQ(heard[0].record.bulletType, c.type) << c.what;
        EXPECT_EQ(heard[0].record.direction, HIT_DIRECTION_FRONT) << c.what;
        if (c.location >= 0)
            EXPECT_EQ(heard[0].record.hitLocation, c.location) << c.what;
        else
            EXPECT_TRUE(heard[0].record.hitLocation >= 0 && heard[0].record.hitLocation <= 20) << c.what;
        // The scene must let go of the node before the unique_ptr destroys it at the end of the
        // pass.
        g_scene.Remove(*node);
    }
    EXPECT_EQ(BSEventBlocksInUse(), 0) << "the unhandled close blast's block is freed";
}

TEST_F(ExplosionTest, ANodeIsShieldedOnlyWhenAllThreeRaysAreBlocked) {
    MakeWorld();
    struct Case {
        const char* what;
        CVector3 at;
        float centreZ;
        EScriptBulletType type;
        bool shielded;
    };
    // The plane x = 2 lies halfway between the burst and a node at x = 4, so a ray crosses it at
    // half the node's y: -8 gives -4 (tall wall), 2 gives 1 (low), 12 gives 6 (hanging). From a
    // burst at z = 0.5, a ray to the feet crosses at 0.25, which is under the hanging wall and
    // inside the low one.
    const Case cases[] = {
        {"behind a tall wall", {4, -8, 0}, 0.5f, SCRIPT_BULLET_GRENADE, true},
        {"head above a low wall", {4, 2, 0}, 0.5f, SCRIPT_BULLET_GRENADE, false},
        {"feet under a hanging wall", {4, 12, 0}, 0.5f, SCRIPT_BULLET_GRENADE, false},
        {"in the open", {-4, 0, 0}, 0.5f, SCRIPT_BULLET_GRENADE, false},
        {"a grenade bursting high over the tall wall", {4, -8, 0}, 5.0f, SCRIPT_BULLET_GRENADE, false},
        {"a rocket bursting high aims down into the wall", {4, -8, 0}, 5.0f, SCRIPT_BULLET_ROCKET, true},
        {"straight below the burst", {0, 0, 0}, 5.0f, SCRIPT_BULLET_ROCKET, false},
    };
    for (const Case& c : cases) {
        BlastTarget node(c.at, both);
        // The node is not in the scene, so the constructor does not reach it; the explosion is
        // made just to be asked about cover.
        CExplosion blast(g_scene, CVector3(0, 0, c.centreZ), 20.0f, 1.0f, 10.0f, c.type, nullptr, false, true);
        EXPECT_EQ(blast.CheckForObstructions(node), c.shielded) << c.what;
    }

    // The whole blast: the open node is hurt, the shielded one hears nothing.
    BlastTarget open(CVector3(-4, 0, 0), both), hidden(CVector3(4, -8, 0), hitsOnly);
    g_scene.Add(open);
    g_scene.Add(hidden);
    CExplosion blast(g_scene, CVector3(0, 0, 0.5f), 20.0f, 1.0f, 10.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
    // The hidden node has a script of its own, so its silence can be told apart from what the open
    // node hears.
    EXPECT_EQ(Deliver(hitsOnly).size(), 0u);
    host.deliveries.clear();
}

TEST_F(ExplosionTest, APlayerSeesWhereTheBlastCameFromAndShakes) {
    std::unique_ptr<CPlayerObject> player(new CPlayerObject);
    player->m_tmLocalToWorld.GetSlot(0); // facing +y, right +x
    player->m_bsgoPlayer.m_pScriptObject = both;
    g_scene.Add(*player);
    struct Case {
        CVector3 at; // the player, with the blast at the origin
        unsigned marker;
    };
    // The player faces +y with +x on the right. Standing at (-3, 0), the blast at the origin is to
    // the right, so marker 2; at (0, 3) it is behind, so marker 3. The markers run clockwise from
    // the front.
    const Case cases[] = {{{0, -3, 0}, 1}, {{-3, 0, 0}, 2}, {{0, 3, 0}, 3}, {{3, 0, 0}, 4}};
    for (const Case& c : cases) {
        player->SetPosition(c.at);
        // Markers from the pass before are cleared, so the one found lit comes from this blast.
        shooter_test::ClearHitMarkers(player->m_hud);
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
        EXPECT_EQ(shooter_test::LitHitMarker(player->m_hud), int(c.marker)) << c.at.x << "," << c.at.y;
        // Every position in the table is 3 units from the blast, so the falloff is 0.75 and twice
        // that, at strength 1, is 1.5.
        EXPECT_FLOAT_EQ(player->m_eventShake.m_target, 1.5f) << "the shake aims at twice its magnitude";
        EXPECT_FLOAT_EQ(player->m_eventShake.m_duration, 10.0f);
        // Empties the queue, so that these hits are not counted with those of the rules below.
        Deliver(both);
    }

    struct Rule {
        const char* what;
        bool invincible, cheat, coop;
        float protection;
        float damage;
    };
    // The rows also fix which rule wins: invincibility and co-op protection both bring the damage
    // to 0 with the cheat on, and the cheat replaces the usual 100 * 0.75 = 75 by 1000.
    const Rule rules[] = {
        {"plain", false, false, false, 0.0f, 75.0f},
        {"invincible", true, true, false, 0.0f, 0.0f},
        {"explosive-damage cheat", false, true, false, 0.0f, 1000.0f},
        {"protected in co-op", false, true, true, 5.0f, 0.0f},
        {"protection counts only in co-op or multiplayer", false, false, false, 5.0f, 75.0f},
    };
    player->SetPosition(CVector3(0, -3, 0));
    for (const Rule& r : rules) {
        // Every switch is set on every pass, so no row inherits a setting from the one before.
        player->SetInvincible(r.invincible);
        g_cheats.Set(CHEAT_EXPLOSIVE_DAMAGE, r.cheat);
        g_bCoopMultiplayer = r.coop ? 1 : 0;
        player->m_spawnProtection = r.protection;
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
        const std::vector<Heard> heard = Deliver(both);
        // A player who takes no damage is still sent the event, with 0 in the record.
        ASSERT_EQ(heard.size(), 1u) << r.what;
        EXPECT_FLOAT_EQ(heard[0].record.damage, r.damage) << r.what;
    }
    g_scene.Remove(*player);
}

TEST_F(ExplosionTest, WithTheEventMemoryGoneNodesGetNothingAndItIsSaidOnce) {
    std::vector<void*> held;
    // No reference is taken on these blocks, so the reference check at the end of the test is
    // enough to free them.
    while (void* block = BSEventGetEventMemoryBlock(32))
        held.push_back(block);
    BlastTarget a(CVector3(0, -2, 0), both), b(CVector3(0, 2, 0), both);
    g_scene.Add(a);
    g_scene.Add(b);
    CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_GRENADE, nullptr, false, true);
    // Each of the two nodes loses its event, but the message is written once for the whole blast.
    EXPECT_EQ(blast.NumEventsDropped(), 2);
    EXPECT_EQ(Said("CExplosion: no event memory left"), 1u);
    EXPECT_EQ(Deliver(both).size(), 0u);
    for (void* block : held)
        BSEventCheckMemBlockReferenceCount(block);
    EXPECT_EQ(BSEventBlocksInUse(), 0);
}

TEST_F(ExplosionTest, TheDirectHitTakesFullDamageOnceAndIsForgottenWhenDestroyed) {
    g_bInMultiplayerMode = 1;
    BlastTarget hit(CVector3(0, -5, 0), both);
    g_scene.Add(hit);
    g_pDirectHitNode = &hit;
    {
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_ROCKET, nullptr, false, true);
    }
    std::vector<Heard> heard = Deliver(both);
    ASSERT_EQ(heard.size(), 1u);
    // At 5 units the falloff would leave 50; the node that was struck directly gets the full 100.
    EXPECT_FLOAT_EQ(heard[0].record.damage, 100.0f);
    // The blast uses the mark up. The second, identical blast therefore treats the node like any
    // other and gives 100 * 0.5 = 50.
    EXPECT_EQ(g_pDirectHitNode.Get(), nullptr);
    {
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_ROCKET, nullptr, false, true);
    }
    heard = Deliver(both);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FLOAT_EQ(heard[0].record.damage, 50.0f);
    g_scene.Remove(hit);

    auto gone = std::make_unique<BlastTarget>(CVector3(0, -5, 0), both);
    g_pDirectHitNode = gone.get();
    // Destroying the node must clear the global by itself, or the next blast would hold a dangling
    // pointer.
    gone.reset();
    EXPECT_EQ(g_pDirectHitNode.Get(), nullptr);
}

// A floor z = 0 (20 x 20 around the origin) and a wall x = 3 (y within 5, 4 high).
tools::cdb::Image FloorAndTallWall() {
    tools::cdb::Soup soup;
    auto quad = [&soup](CVector3 a, CVector3 b, CVector3 c, CVector3 d) {
        const int v = static_cast<int>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}, {d.x, d.y, d.z}});
        tools::cdb::Tri t1, t2;
        t1.vertex[0] = v, t1.vertex[1] = v + 1, t1.vertex[2] = v + 2;
        t2.vertex[0] = v, t2.vertex[1] = v + 2, t2.vertex[2] = v + 3;
        soup.tris.push_back(t1);
        soup.tris.push_back(t2);
    };
    // The corners are ordered so that the floor's normal points up and the wall's points to -x,
    // towards the grenade and the two open nodes.
    quad({-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0});
    quad({3, 5, 0}, {3, -5, 0}, {3, -5, 4}, {3, 5, 4});
    return tools::cdb::build_from_soup(soup, 2, 1);
}

// Runs a grenade from creation to blast with the factory, the scene and the scripts working
// together: it flies until its fuse ends, then the message, the events and their damage are
// compared with the grenade's own record.
TEST_F(ExplosionTest, TheSampleGrenadeBouncesRestsAndExplodesAtItsFuseBehindNoWall) {
    // The level: one image for the bullets' collisions and the world object's rays.
    const tools::cdb::Image image = FloorAndTallWall();
    MakeWorld(image);
    scene_level::Level level({tools::cdb::write(image)});
    g_scene.Add(level);
    level.WriteExtents();
    // The whole table is copied, as it is global and the next line changes an entry; the copy goes
    // back at the end.
    const std::array<u8, COLLISION_TABLE_SIZE> savedTable = g_theCollisionTable;
    *CollisionTableEntry(CLSN_WORLD, CLSN_PLAYER_BULLET) = 1;

    // The sample disc's weapons: the grenade and its record.
    SWeaponParamsFile file;
    // The same bytes are parsed twice, once for the bullet records and once for the weapons,
    // because the throwing speed stands in the weapon's record and not in the bullet's.
    ASSERT_TRUE(Parse(tools::weapons::Write(tools::weapons::SampleFile()), WEAPON_PARAMS_READ_BULLETS, file));
    SWeaponParamsFile weapons;
    ASSERT_TRUE(Parse(tools::weapons::Write(tools::weapons::SampleFile()), WEAPON_PARAMS_READ_WEAPONS, weapons));
    float speed = 0.0f;
    for (const WeaponProperties_struct& w : weapons.weapons)
        if (static_cast<u32>(w.crc) == GetStringCRC("Grenade")) speed = w.bulletSpeed;
    // The speed stays 0 if no weapon has the right name, so a renamed sample stops the test here.
    ASSERT_GT(speed, 0.0f);
    g_BulletFactory.Init();
    g_pBulletFactory = &g_BulletFactory;
    // Slot 1 must match the first argument of CreateBullet below, which picks the record the
    // grenade flies with.
    g_BulletFactory.GetThrownTable()[1] = file.thrown[1];
    const ThrownBulletProperties_struct& record = file.thrown[1];

    // Two open nodes and one behind the wall, all within the blast.
    tools::script::RecorderState state;
    state.messages = {{CThrownBullet::MESSAGE_EXPLODED, 0, 0, 1}};
    ASSERT_TRUE(host.load_recorder("Listener", {tools::script::RecorderMachine{0, 0, {state}}}));
    // This script belongs to no node; it is there to hear the message that the grenade has
    // exploded.
    ASSERT_NE(host.start("Listener"), nullptr);
    // A second object of the same script, so that events for the node behind the wall would show
    // up under a pointer of their own.
    BSObject* hidden = host.start("Both");
    BlastTarget close(CVector3(-2, 0, 0), both), open(CVector3(0, -2, 0), hitsOnly), behind(CVector3(4.5f, 0, 0), hidden);
    for (ISceneNode* node : {static_cast<ISceneNode*>(&close), static_cast<ISceneNode*>(&open), static_cast<ISceneNode*>(&behind)})
        g_scene.Add(*node);
    host.deliveries.clear();

    auto* grenade = static_cast<CThrownBullet*>(
        g_BulletFactory.CreateBullet(1, false, CVector3(0, 0, 1), CVector3(0.05f, 0, 1), speed * 0.05f, CLSN_PLAYER_BULLET,
                                     CThrownBullet::FULL_STRENGTH, nullptr));
    ASSERT_NE(grenade, nullptr);
    int bounces = 0, frames = 0;
    // Starts positive so that the first pass cannot count as a bounce. A bounce is a change from
    // clearly falling to rising; the margin of 0.01 leaves out tiny speeds near rest.
    float lastVz = 1.0f;
    CVector3 at;
    // Ends when the pool has no live grenade left; the limit of 400 frames keeps a grenade that
    // does not explode from hanging the test.
    while (g_BulletFactory.GetThrownPool().GetLive() && frames < 400) {
        CVector3 v;
        grenade->GetVelocity(v);
        if (lastVz < -0.01f && v.z > 0.0f) ++bounces;
        lastVz = v.z;
        // Read before the update, because the grenade is gone after the one in which it explodes.
        // What remains in `at` is its place at the start of that last frame.
        grenade->GetPosition(at);
        g_scene.Update(1.0f);
        // Carries out the queued destructions in the same frame, so the loop condition and the
        // frame count see the explosion at once.
        CDestructorQueue::Execute();
        ++frames;
    }
    EXPECT_EQ(frames, record.fuse) << "it explodes at its fuse";
    EXPECT_GE(bounces, 1);
    EXPECT_NEAR(at.z, 0.0f, 0.01f) << "resting on the floor";

    host.tick(0.0f);
    int messages = 0;
    std::vector<std::pair<BSObject*, Heard>> heard;
    for (const auto& d : host.deliveries) {
        // Messages and events share one log. A message is counted and skipped before its data
        // could be read as a hit record.
        if (d.message) {
            messages += d.event == CThrownBullet::MESSAGE_EXPLODED;
            continue;
        }
        heard.push_back({d.object, {d.event, *ptr32<BS_STRUCT_HitByBulletInfo_struct>::from_word(d.data).get()}});
    }
    host.deliveries.clear();
    EXPECT_EQ(messages, 1);
    ASSERT_EQ(heard.size(), 2u) << "nothing for the node behind the wall";
    for (const auto& [script, h] : heard) {
        const BlastTarget& node = script == both ? close : open;
        EXPECT_EQ(h.event, script == both ? BS_EVENT_CLOSE_BLAST : BS_EVENT_HIT);
        // The explosion's centre is taken from the noise it reported, so the expected damage does
        // not rest on a guess at where the grenade came to lie.
        const float distance = node.m_at.Distance(g_noiseLog.lastPosition); // the blast's centre
        EXPECT_FLOAT_EQ(h.record.damage, record.damage * CExplosion::Falloff(distance, record.blastRadius));
        EXPECT_EQ(h.record.bulletType, script == both ? SCRIPT_BULLET_GRENADE : SCRIPT_BULLET_BLAST);
    }

    // The scene is emptied before the factory is shut down, and the global pointer and the
    // collision table are put back for the tests that follow.
    g_scene.Reset();
    g_BulletFactory.Shutdown();
    g_pBulletFactory = nullptr;
    g_theCollisionTable = savedTable;
}

// --- melee ----------------------------------------------------------------------------------------

class MeleeTest : public ExplosionTest {
protected:
    // The strike of `attacker` with reach 3 and damage 10: visits the scene, then damages.
    ISceneNode* Strike(ISceneNode& attacker) {
        CVector3 at;
        attacker.GetPosition(at);
        CImpact impact(at, 3.0f, 10.0f, &attacker);
        // The visit gathers candidates from the scene; the damage is dealt by a separate call
        // after it, when the nearest is known. The result is null if nothing qualified.
        g_scene.VisitAllNodesInVolume(impact, impact.GetSphere(), ISceneNode::VOLUME_TYPE_0, true);
        impact.DamageClosestObject();
        return impact.GetChosen();
    }
    void Place(CSoldierObject& soldier, const CVector3& at, u8 side, BSObject* script, CAIObject& ai) {
        soldier.m_tmLocalToWorld.GetSlot(0);
        soldier.m_tmLocalToWorld.SetPos(at);
        soldier.m_pScriptObject = script;
        soldier.SetCollisionId(CLSN_SOLDIER);
        ai.SetTeam(side);
        // The soldier keeps a pointer to the AI object, so the caller must keep that object alive
        // as long as the soldier is in use.
        soldier.m_pAIObject = &ai;
    }
};

TEST_F(MeleeTest, FromBehindTheBlowIsDoubledAndReportsLocationZero) {
    BlastTarget attacker(CVector3(0, 0, 0), nullptr);
    BlastStill victim(CVector3(0, 1, 0.75f), both);
    g_scene.Add(attacker);
    g_scene.Add(victim);
    struct Case {
        CVector3 victimForward;
        float damage;
        s32 direction, location;
    };
    // The attacker stands at y = 0 and the victim at y = 1. A victim facing +y has its back to the
    // blow and takes 10 * 2 = 20; one facing -y takes the plain 10.
    const Case cases[] = {{{0, 1, 0}, 20.0f, HIT_DIRECTION_BEHIND, 0}, {{0, -1, 0}, 10.0f, HIT_DIRECTION_FRONT, 1}};
    for (const Case& c : cases) {
        victim.m_forward = c.victimForward;
        EXPECT_EQ(Strike(attacker), &victim);
        const std::vector<Heard> heard = Deliver(both);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].event, BS_EVENT_HIT);
        EXPECT_FLOAT_EQ(heard[0].record.damage, c.damage);
        EXPECT_EQ(heard[0].record.bulletType, SCRIPT_BULLET_MELEE);
        EXPECT_EQ(heard[0].record.direction, c.direction);
        EXPECT_EQ(heard[0].record.hitLocation, c.location);
    }
    // The sphere's near side is at 2 - 0.3 = 1.7, past the probe but well inside the reach of 3,
    // so it is the probe that rules the node out.
    victim.m_at = CVector3(0, 2.0f, 0.75f); // beyond the probe's 1.5
    victim.m_sphere.SetCenter(victim.m_at);
    EXPECT_EQ(Strike(attacker), nullptr);
}

TEST_F(MeleeTest, SidesConeSightAndTheNearest) {
    MakeWorld();
    // Declared before the soldiers that point to them, so they are destroyed after them.
    shooter_test::FakeAIObject attackerAI, nearAI, farAI;
    CSoldierObject attacker, nearer, farther;
    Place(attacker, CVector3(0, 0, 0), 1, hitsOnly, attackerAI);
    Place(nearer, CVector3(0, 1.0f, 0), 2, both, nearAI);
    Place(farther, CVector3(0, 2.0f, 0), 2, both, farAI);
    g_scene.Add(attacker);
    g_scene.Add(nearer);
    g_scene.Add(farther);
    EXPECT_EQ(Strike(attacker), &nearer) << "the nearest wins";
    EXPECT_EQ(shooter_test::SoundEventBed::SentWith("ProjType_").size(), 1u) << "a soldier hears the blow";

    nearAI.SetTeam(1);
    // The farther soldier is 2 units away, where the plain node of the test above was out of
    // range: a soldier is not held to the probe's 1.5.
    EXPECT_EQ(Strike(attacker), &farther) << "one side does not hurt its own";
    farAI.SetTeam(0);
    EXPECT_EQ(Strike(attacker), nullptr) << "nor a soldier of side 0";

    // Back on an enemy side, so that the angle alone can rule this soldier out; the nearer one
    // stays on the attacker's side and cannot be chosen.
    farAI.SetTeam(2);
    farther.m_tmLocalToWorld.SetPos(CVector3(1.2f, 1.0f, 0)); // about 50 degrees off the aim
    EXPECT_EQ(Strike(attacker), nullptr) << "outside the cone";

    // Sight: facing +x across the plane of the walls, the tall wall stands between; where there is
    // no wall the same blow lands.
    for (float y : {-4.0f, 10.0f}) {
        CMatrix east;
        east.GetSlot(0);
        east.SetRight(CVector3(0, -1, 0));
        east.SetFront(CVector3(1, 0, 0));
        east.SetPos(CVector3(1.0f, y, 0));
        attacker.m_tmLocalToWorld = east;
        farther.m_tmLocalToWorld.SetPos(CVector3(3.0f, y, 0));
        EXPECT_EQ(Strike(attacker), y < 0.0f ? nullptr : &farther) << "at y " << y;
    }
    // The strikes above queued events that nobody read; they are delivered and dropped here.
    Deliver(both);
    g_scene.Remove(attacker);
    g_scene.Remove(nearer);
    g_scene.Remove(farther);
}

TEST_F(ExplosionTest, TheCoopProgramScalesTheDirectHitByDistance) {
    // The setup is that of the direct-hit test, which expects 100. With the co-op program on, the
    // falloff applies to the struck node too: 1 - 4/8 = 0.5.
    shooter_test::ScopedCoopProgram program(true);
    g_bInMultiplayerMode = 1;
    BlastTarget hit(CVector3(0, -5, 0), both);
    g_scene.Add(hit);
    g_pDirectHitNode = &hit;
    {
        CExplosion blast(g_scene, CVector3(0, 0, 0), 8.0f, 1.0f, 100.0f, SCRIPT_BULLET_ROCKET, nullptr, false, true);
    }
    const std::vector<Heard> heard = Deliver(both);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_FLOAT_EQ(heard[0].record.damage, 50.0f) << "as any node five units away";
    g_scene.Remove(hit);
}

// Two co-op players one behind the other, both facing +y: the rear one strikes the front one.
TEST_F(MeleeTest, CoopPlayersSpareEachOtherUnlessFriendlyFireIsOn) {
    shooter_test::ScopedCoopProgram program(true);
    g_bCoopMultiplayer = 1;
    auto settings = std::make_unique<SCoreGameSettings>();
    settings->TotalReset();
    // The settings belong to this test, so the earlier pointer is kept and put back before they
    // are freed.
    SCoreGameSettings* const previous = g_GameSettings.Data();
    g_GameSettings.SetData(settings.get());
    auto striker = std::make_unique<CPlayerObject>();
    auto struck = std::make_unique<CPlayerObject>();
    striker->m_playerIndex = 0;
    struck->m_playerIndex = 1;
    CMatrix m;
    m.GetSlot(0);
    striker->SetTMLocalToWorld(m);
    // The camera stands 0.75 above the striker's feet and keeps the same facing, since the matrix
    // is reused with just its position changed.
    m.SetPos(CVector3(0, 0, 0.75f));
    striker->m_camera.SetTMLocalToWorld(m);
    m.SetPos(CVector3(0, 1, 0));
    struck->SetTMLocalToWorld(m);
    struck->m_bsgoPlayer.m_pScriptObject = both;
    g_scene.AddPlayer(striker.get());
    g_scene.AddPlayer(struck.get());
    // Stands where the striker does but is no player, so the last case shows that the
    // friendly-fire rule depends on who strikes.
    BlastTarget soldierLike(CVector3(0, 0, 0), hitsOnly);

    const struct {
        const char* what;
        ISceneNode* attacker;
        bool friendlyFire;
        float damage;
    } cases[] = {
            {"a player, friendly fire off", striker.get(), false, 0.0f},
            {"a player, friendly fire on", striker.get(), true, 20.0f},
            {"anyone else, friendly fire off", &soldierLike, false, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings->modeFlags = c.friendlyFire ? MODE_FRIENDLY_FIRE : 0u;
        shooter_test::ClearHitMarkers(struck->m_hud);
        shooter_test::SoundEventBed::Sent().clear();
        EXPECT_EQ(Strike(*c.attacker), struck.get());
        const std::vector<Heard> heard = Deliver(both);
        // Even a spared player is chosen and sent an event: friendly fire off brings the damage to
        // 0 and leaves the marker and the sound. The other cases give 10 * 2 = 20, as the blow
        // comes from behind.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_FLOAT_EQ(heard[0].record.damage, c.damage);
        EXPECT_EQ(shooter_test::LitHitMarker(struck->m_hud), 3) << "the marker follows from behind";
        EXPECT_EQ(shooter_test::SoundEventBed::SentWith("ProjType_").size(), 1u) << "and the sound";
    }
    g_scene.Reset();
    g_GameSettings.SetData(previous);
}

// A player's body with a small sphere as its volume, standing where it is placed.
struct BodyOf : CAnimatedPlayer {
    // The sphere is fixed where the body is made and does not follow the matrix, so a body has to
    // be placed through the constructor.
    BodyOf(const CVector3& at, BSObject* script) : m_sphere(at, 0.3f) {
        m_tmLocalToWorld.GetSlot(0);
        m_tmLocalToWorld.SetPos(at);
        m_pScriptObject = script;
        SetCollisionId(static_cast<EClsnId>(kCollisionId));
    }
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolSphere*>(&m_sphere); }
    CVolSphere m_sphere;
};

// A blow on a player's body in co-op: the player takes it; a player's own blow passes through the
// partner's body.
TEST_F(MeleeTest, InCoopABlowOnABodyGoesToItsPlayer) {
    shooter_test::ScopedCoopProgram program(true);
    g_bCoopMultiplayer = 1;
    auto owner = std::make_unique<CPlayerObject>();
    owner->m_playerIndex = 1;
    CMatrix far;
    far.GetSlot(0);
    far.SetPos(CVector3(0, 50, 0)); // out of reach: only its body stands near
    owner->SetTMLocalToWorld(far);
    owner->m_bsgoPlayer.m_pScriptObject = both;
    g_scene.AddPlayer(owner.get());
    BodyOf body(CVector3(0, 1, 0), hitsOnly);
    body.SetPlayer(owner.get());
    g_scene.Add(body);

    BlastTarget soldierLike(CVector3(0, 0, 0), nullptr);
    // The strike reports the body as the node it chose, although the damage goes on to the body's
    // player.
    EXPECT_EQ(Strike(soldierLike), &body);
    host.tick(0.0f);
    int toBody = 0, toPlayer = 0;
    // Counted by hand because Deliver keeps one script's events and discards the rest, and both
    // counts are needed from the same tick.
    for (const auto& d : host.deliveries) {
        toBody += d.object == hitsOnly;
        toPlayer += d.object == both;
    }
    host.deliveries.clear();
    EXPECT_EQ(toBody, 0) << "not the body's script";
    EXPECT_EQ(toPlayer, 1) << "the player's";

    auto striker = std::make_unique<CPlayerObject>();
    CMatrix m;
    m.GetSlot(0);
    striker->SetTMLocalToWorld(m);
    m.SetPos(CVector3(0, 0, 0.75f));
    striker->m_camera.SetTMLocalToWorld(m);
    // The striker is not in the scene, and the owner is 50 units away, so the body is the one
    // thing in reach; null means it was passed over.
    EXPECT_EQ(Strike(*striker), nullptr) << "a player's blow passes through the body";
    // The body lets go of its player and the scene is emptied while the objects still exist.
    body.SetPlayer(nullptr);
    g_scene.Reset();
}

} // namespace
} // namespace weapons_test
