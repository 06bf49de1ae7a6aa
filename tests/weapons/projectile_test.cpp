// Projectile bullets over a collision-database wall: the step per tick, stopping and the extra
// frame, passing through, the tracer delay and the lifetime; the bullet pools and their limits;
// the script types; the hearing-volume exclusion.
#include "source/object/playerobject.h"
#include "source/volume/collision.h"
#include "source/volume/sphere.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/scene_level.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/cdb/cdb_scenes.h"

#include <array>
#include <cmath>
#include <memory>

namespace weapons_test {
namespace {

// The id given to CreateBullet also picks the pool: this one lands in GetProjectilePool(false),
// while CLSN_PLAYER_BULLET lands in GetProjectilePool(true).
constexpr EClsnId SOLDIER_BULLET = CLSN_SCRIPT_BULLET;
// Index of the one projectile record that SetUp fills in. The other records stay zeroed unless a
// test writes them.
constexpr int RIFLE = 5;

// The walls x = 2 and x = 6 (10 wide in y, 3 high), facing -x.
tools::cdb::Image TwoWalls() {
    tools::cdb::Soup soup;
    for (float x : {2.0f, 6.0f}) {
        // Index of this wall's first vertex, read before the insert: 0 for x = 2 and 4 for x = 6.
        // Both triangles count from it.
        const int v = static_cast<int>(soup.vertices.size());
        soup.vertices.insert(soup.vertices.end(), {{x, 5, 0}, {x, -5, 0}, {x, -5, 3}, {x, 5, 3}});
        tools::cdb::Tri a, b;
        // The two triangles share the diagonal from v to v + 2. The winding sets the facing: for
        // the first, (0, -10, 0) x (0, -10, 3) = (-30, 0, 0), so the normal points to -x, towards
        // the bullets fired from the origin.
        a.vertex[0] = v, a.vertex[1] = v + 1, a.vertex[2] = v + 2;
        b.vertex[0] = v, b.vertex[1] = v + 2, b.vertex[2] = v + 3;
        soup.tris.push_back(a);
        soup.tris.push_back(b);
    }
    return tools::cdb::build_from_soup(soup, 2, 1);
}

// The walls as the level; a node hit by a bullet lets it pass when `passes`.
class Walls : public scene_level::Level {
public:
    Walls() : Level({tools::cdb::write(TwoWalls())}) {}
    // With `m_passes` false the bullet is only counted and left alone, and so it stops at the
    // wall. Penetrate has to be called from in here for it to fly on.
    void HandleBulletCollision(CBullet* bullet, const CCollision& collision) override {
        ++m_hits;
        if (m_passes) bullet->Penetrate(collision);
    }
    bool m_passes = false;
    int m_hits = 0;
};

// A sphere that only listens: the hearing volume of a player.
class Listener : public ISceneNode {
public:
    Listener(const CVector3& centre, float radius) : m_sphere(centre, radius) {}
    EClsnId GetCollisionId() const override { return CLSN_PLAYER_HEARING; }
    // The same sphere answers for every volume type asked for. The cast is needed because a const
    // method has to return a non-const pointer; the sphere stays a member of the listener.
    IVolume* GetWorldBoundingVolume(EVolumeType) const override { return const_cast<CVolSphere*>(&m_sphere); }

private:
    CVolSphere m_sphere;
};

// Fixture that arms a factory without a level. Bullets fly through an empty scene unless the test
// calls AddWalls, so the pool and record tests need no geometry.
class ProjectileTest : public WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        // The collision table is global, so a full copy is kept and put back in TearDown.
        // Otherwise the two entries switched on below would leak into later tests.
        m_savedTable = g_theCollisionTable;
        *CollisionTableEntry(CLSN_WORLD, CLSN_PLAYER_BULLET) = 1;
        *CollisionTableEntry(CLSN_WORLD, SOLDIER_BULLET) = 1;
        g_BulletFactory.Init(); // no level: zeroed tables of 36 and 12
        g_pBulletFactory = &g_BulletFactory;
        // Filled after Init, which zeroes the tables. The reference points into the factory's own
        // table, so these writes are what Fire reads.
        ProjectileBulletProperties_struct& rifle = g_BulletFactory.GetProjectileTable()[RIFLE];
        rifle.weight = 1.0f;
        rifle.lifetime = 60;
        rifle.damage = 12.0f;
        rifle.tracerWidth = 1.0f;
        rifle.tracerDelay = 5.0f;
    }
    void TearDown() override {
        // The scene lets go of its nodes first, while the bullets' pools still exist and `m_walls`
        // is still alive. Only then is the factory shut down.
        g_scene.Reset();
        g_BulletFactory.Shutdown();
        g_pBulletFactory = nullptr;
        g_theCollisionTable = m_savedTable;
        WeaponsTest::TearDown();
    }
    void AddWalls() {
        g_scene.Add(m_walls);
        m_walls.WriteExtents();
    }
    // The direction need not have unit length; `speed` is the distance per tick. Passing `true`
    // selects the projectile table, which is what makes the downcast valid. The result is null
    // when the pool is full.
    CProjectileBullet* Fire(const CVector3& from, const CVector3& direction, float speed = 0.75f,
                            EClsnId id = CLSN_PLAYER_BULLET, int type = RIFLE) {
        return static_cast<CProjectileBullet*>(
            g_BulletFactory.CreateBullet(type, true, from, direction, speed, id, 1.0f, nullptr));
    }
    // One frame: the scene's update, then the destructor queue.
    void Frame(float ticks = 1.0f) {
        // The queue runs after the update, so a bullet marked during this frame is already gone
        // when Frame returns. Tests must not touch its pointer afterwards and ask the pool
        // instead.
        g_scene.Update(ticks);
        CDestructorQueue::Execute();
    }
    int Live(bool player) { return g_BulletFactory.GetProjectilePool(player).GetPool().GetUsedCount(); }

    Walls m_walls;

private:
    std::array<u8, COLLISION_TABLE_SIZE> m_savedTable{};
};

// At 0.75 per tick the bullet stands at 0.75, then 1.5, and the third step would end at 2.25,
// beyond the wall. The fourth frame only removes it.
TEST_F(ProjectileTest, FliesOneStepPerTickAndStopsAtTheWallOneFrameLate) {
    AddWalls();
    CProjectileBullet* bullet = Fire(CVector3(0, 0, 0.5f), CVector3(2, 0, 0));
    ASSERT_NE(bullet, nullptr);
    EXPECT_TRUE(g_scene.IsNodeInScene(bullet));
    CVector3 forward;
    bullet->GetForward(forward);
    EXPECT_FLOAT_EQ(forward.x, 1.0f) << "the direction is normalised";

    Frame();
    CVector3 at;
    bullet->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 0.75f);
    // The world fiber covers just the last step, from the old position to the new one; it is the
    // segment that is tested against the scene.
    EXPECT_FLOAT_EQ(bullet->m_worldFiber.GetStart().x, 0.0f);
    EXPECT_FLOAT_EQ(bullet->m_worldFiber.GetEnd().x, 0.75f);
    Frame();
    bullet->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 1.5f);
    EXPECT_EQ(m_walls.m_hits, 0);

    Frame(); // 1.5 to 2.25 crosses x = 2
    EXPECT_EQ(m_walls.m_hits, 1);
    EXPECT_TRUE(bullet->IsStopped());
    EXPECT_TRUE(bullet->IsHitPending()) << "kept one more frame, its tracer drawn up to the hit";
    EXPECT_EQ(bullet->m_pHitNode, &m_walls);
    EXPECT_EQ(Live(true), 1);

    Frame(); // the extra frame: no further step, then marked and destroyed
    // `bullet` points to a freed slot from here on, so the checks go through the pool and the
    // wall's hit count.
    EXPECT_EQ(Live(true), 0);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(true).GetLive(), nullptr);
    EXPECT_EQ(m_walls.m_hits, 1) << "a stopped bullet hands nothing on";
}

// The tracer delay starts at the record's 5 and drops by 1 per tick, so two frames leave 3. A
// pass-through hands the unused part of its step back to the delay in the next frame.
TEST_F(ProjectileTest, PassingThroughDelaysTheTracerByTheRestOfTheStep) {
    AddWalls();
    m_walls.m_passes = true;
    CProjectileBullet* bullet = Fire(CVector3(0, 0, 0.5f), CVector3(1, 0, 0));
    ASSERT_NE(bullet, nullptr);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(bullet->m_tracerDelay, 3.0f);
    Frame(); // through x = 2
    ASSERT_EQ(m_walls.m_hits, 1);
    EXPECT_FALSE(bullet->IsStopped());
    // Copied now because the next frame resets the field to -1, and the expected delay is worked
    // out from it.
    const float hitTime = bullet->m_passThroughTime;
    EXPECT_GT(hitTime, 0.0f);
    EXPECT_LT(hitTime, 1.0f);
    CVector3 at;
    bullet->GetPosition(at);
    // The scene's bullet pass leaves the bullet at its hit; it flies on from just beyond.
    EXPECT_NEAR(at.x, 2.0f + CProjectileBullet::PENETRATE_DISTANCE, 1e-5f) << "0.0001 on, head-on";

    Frame();
    EXPECT_FLOAT_EQ(bullet->m_passThroughTime, -1.0f);
    // The delay is 2 after the third frame, gains the rest of the step and loses the usual tick.
    // For a hit two thirds into the step (0.5 of 0.75) that is 2 + 0.333 - 1 = 1.333.
    EXPECT_NEAR(bullet->m_tracerDelay, 2.0f + (1.0f - hitTime) - 1.0f, 1e-5f);
    // From about 2.75 the steps end at 3.5, 4.25, 5.0, 5.75 and 6.5, so the fifth one crosses the
    // second wall.
    for (int i = 0; i < 5; ++i) Frame(); // on to x = 6
    EXPECT_EQ(m_walls.m_hits, 2);
}

// Penetrate puts the bullet just beyond the surface so that the next step doesn't hit it again.
// Here d is forward dot normal, with forward (1, 0, 0).
TEST_F(ProjectileTest, PenetrateMovesAlongForwardOrTheNormal) {
    struct Case {
        CVector3 normal;
        CVector3 moved;
    };
    const float e = CProjectileBullet::PENETRATE_DISTANCE;
    // In the slanted case d = -0.5, so the bullet moves e / 0.5 = 2e along forward, which is again
    // a depth of e behind the surface. The grazing cases can't divide like that: with d = 0.00005
    // the move would be 0.0001 / 0.00005 = 2 whole units.
    const Case cases[] = {
        {CVector3(-1, 0, 0), CVector3(e, 0, 0)},         // head-on: along forward by 0.0001 / |d|
        {CVector3(-0.5f, 0.8660254f, 0), CVector3(2 * e, 0, 0)}, // slanted: a longer way along forward
        {CVector3(0, 1, 0), CVector3(0, -e, 0)},         // grazing, d = 0: against the normal
        {CVector3(0.00005f, 1, 0), CVector3(0, e, 0)},   // grazing, d > 0: along the normal
    };
    for (const Case& c : cases) {
        // Fired from the origin and never updated, so the position read back is exactly the shift
        // that Penetrate made.
        CProjectileBullet* bullet = Fire(CVector3(0, 0, 0), CVector3(1, 0, 0));
        ASSERT_NE(bullet, nullptr);
        CCollision collision;
        SClsnContact contact;
        contact.m_normal = c.normal;
        collision.AddContact(contact);
        // Set by hand, as no scene pass has run. It lets the test see that Penetrate withdraws the
        // pending hit.
        bullet->m_flags |= CProjectileBullet::FLAG_HIT_PENDING;
        bullet->Penetrate(collision);
        CVector3 at;
        bullet->GetPosition(at);
        EXPECT_NEAR(at.x, c.moved.x, 1e-7f) << c.normal.x << "," << c.normal.y;
        EXPECT_NEAR(at.y, c.moved.y, 1e-7f) << c.normal.x << "," << c.normal.y;
        EXPECT_FALSE(bullet->IsHitPending());
        // No frame runs in this test, so each bullet is handed back directly.
        g_BulletFactory.DestroyBullet(bullet);
    }
}

// With a lifetime of 3 the bullet survives two frames. The third marks it, and the queue at the
// end of that same frame frees it. There are no walls, so nothing else can end the flight.
TEST_F(ProjectileTest, LifetimeEndsTheFlight) {
    g_BulletFactory.GetProjectileTable()[RIFLE].lifetime = 3;
    CProjectileBullet* bullet = Fire(CVector3(0, 0, 0.5f), CVector3(0, -1, 0));
    ASSERT_NE(bullet, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(Live(true), 1);
    Frame();
    EXPECT_EQ(Live(true), 0) << "marked when the lifetime runs out, destroyed by the queue";
}

// The player's pool holds 64 bullets. Filling it must not keep other shooters from firing, and a
// full pool answers with null and a single warning.
TEST_F(ProjectileTest, PlayerBulletsHaveTheirOwnPool) {
    std::vector<CBullet*> fired;
    for (int i = 0; i < 64; ++i) fired.push_back(Fire(CVector3(0, 0, 0), CVector3(0, 1, 0)));
    for (CBullet* b : fired) ASSERT_NE(b, nullptr);
    // Clears the log so that the count below covers only the 65th shot.
    Captured().clear();
    EXPECT_EQ(Fire(CVector3(0, 0, 0), CVector3(0, 1, 0)), nullptr);
    EXPECT_EQ(Said("Warning: CGameObjectFactory::AllocateGameObject: max number of objects (64) are already allocated.\n"),
              1u);
    CProjectileBullet* soldiers = Fire(CVector3(0, 0, 0), CVector3(0, 1, 0), 1.0f, SOLDIER_BULLET);
    ASSERT_NE(soldiers, nullptr);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(false).GetLive(), soldiers);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool(true).GetLive(), fired.back()) << "newest first";

    // Back to the pool its slot came from.
    g_BulletFactory.DestroyBullet(fired[10]);
    EXPECT_EQ(Live(true), 63);
    EXPECT_NE(Fire(CVector3(0, 0, 0), CVector3(0, 1, 0)), nullptr);
    g_BulletFactory.DestroyBullet(soldiers);
    EXPECT_EQ(Live(false), 0);
}

// Covers what a bullet takes from its arguments, from its shared record and from its type number.
TEST_F(ProjectileTest, ReadsItsRecord) {
    CProjectileBullet* bullet = Fire(CVector3(1, 2, 3), CVector3(0, 0, 1), 2.0f);
    ASSERT_NE(bullet, nullptr);
    EXPECT_FLOAT_EQ(bullet->GetDamage(), 12.0f);
    CVector3 v;
    bullet->GetVelocity(v);
    EXPECT_FLOAT_EQ(v.z, 2.0f);
    EXPECT_EQ(bullet->GetCollisionId(), CLSN_PLAYER_BULLET);
    EXPECT_EQ(bullet->AsProjectile(), bullet);
    EXPECT_EQ(bullet->AsThrown(), nullptr);
    EXPECT_GE(bullet->m_tracerPhase, 0.0f);
    EXPECT_LT(bullet->m_tracerPhase, 0.5f);
    CMatrix m;
    bullet->GetTMLocalToWorld(m);
    // Forward is (0, 0, 1) here, parallel to the z axis, so a cross product with z would vanish.
    // Right and up must still come out perpendicular to it, and right with length 1.
    EXPECT_NEAR(m.GetRight().Dot(m.GetFront()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetUp().Dot(m.GetFront()), 0.0f, 1e-6f);
    EXPECT_NEAR(m.GetRight().Length(), 1.0f, 1e-6f);

    CProjectileBullet* other = Fire(CVector3(0, 0, 0), CVector3(1, 0, 0));
    // SetDamage on one bullet changes the table record, so every bullet of that type sees the new
    // value.
    bullet->SetDamage(30.0f);
    EXPECT_FLOAT_EQ(other->GetDamage(), 30.0f) << "the damage lives in the shared record";

    CProjectileBullet* forward = Fire(CVector3(0, 0, 0), CVector3(1, 0, 0), 1.0f, CLSN_PLAYER_BULLET,
                                      PROJECTILE_TYPE_DRAW_FORWARD);
    EXPECT_TRUE(forward->m_flags & CProjectileBullet::FLAG_DRAW_FORWARD);
    EXPECT_FALSE(other->m_flags & CProjectileBullet::FLAG_DRAW_FORWARD);
}

// The index in `expected` is the projectile type, and -1 marks a type without a mapping. Such a
// type answers 4 and warns once. Types 8 and 9 also answer 4, but as a real mapping, so only the
// log tells the two apart.
TEST_F(ProjectileTest, ScriptBulletTypes) {
    const int expected[36] = {-1, -1, -1, -1, -1, 0,  29, 0,  4,  4,  12, 13, 13, 11, 28, 5,  5,  -1,
                              6,  17, 6,  1,  1,  20, 20, 31, 30, 17, 2,  2,  -1, -1, -1, 2,  27, -1};
    for (int type = 0; type < 36; ++type) {
        Captured().clear();
        const int answer = ProjectileScriptBulletType(type);
        if (expected[type] < 0) {
            EXPECT_EQ(answer, 4) << type;
            EXPECT_EQ(Said("WARNING: Unknown proj bullet type in GetScriptBulletType.  Type " + std::to_string(type)), 1u);
        } else {
            EXPECT_EQ(answer, expected[type]) << type;
            EXPECT_EQ(Captured(), "") << type;
        }
    }
}

// A CRC is looked up in the projectile table first and then in the thrown table. 1234 sits in
// projectile records 4 and 9 and in thrown record 3, and the answer is 4. No match gives -1.
TEST_F(ProjectileTest, BulletCrcsAcrossBothTables) {
    g_BulletFactory.GetProjectileTable()[4].crc = 1234;
    g_BulletFactory.GetProjectileTable()[9].crc = 1234;
    g_BulletFactory.GetThrownTable()[2].crc = 5678;
    g_BulletFactory.GetThrownTable()[3].crc = 1234;
    EXPECT_EQ(g_BulletFactory.GetBulletByCRC(1234), 4) << "the projectile table first, its first record";
    EXPECT_EQ(g_BulletFactory.GetBulletByCRC(5678), 2) << "a thrown index, not told apart";
    EXPECT_EQ(g_BulletFactory.GetBulletByCRC(99), -1);
}

// The exclusion is settled when the bullet is created. A start 1 unit from the centre of the
// 3-unit sphere is excluded; a start 10 units away is not, even though that bullet flies towards
// the listener.
TEST_F(ProjectileTest, BulletsStartingInsideAHearingVolumeAreNotHeardThere) {
    std::unique_ptr<CPlayerObject> player(new CPlayerObject);
    Listener hearing(CVector3(0, 0, 1), 3.0f);
    player->m_pHearingVolume = &hearing;
    g_scene.AddPlayer(player.get());
    g_scene.Add(hearing);

    CProjectileBullet* inside = Fire(CVector3(1, 0, 1), CVector3(1, 0, 0));
    CProjectileBullet* outside = Fire(CVector3(10, 0, 1), CVector3(-1, 0, 0));
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    EXPECT_NE(g_scene.FindExclusion(*inside, hearing), nullptr);
    EXPECT_EQ(g_scene.FindExclusion(*outside, hearing), nullptr);

    player->m_pHearingVolume = nullptr; // no volume: nothing is excluded
    CProjectileBullet* unheard = Fire(CVector3(1, 0, 1), CVector3(1, 0, 0));
    EXPECT_EQ(g_scene.FindExclusion(*unheard, hearing), nullptr);
    // The player and the listener are locals that die before TearDown runs, so the scene has to
    // drop them here.
    g_scene.Reset();
}

} // namespace
} // namespace weapons_test
