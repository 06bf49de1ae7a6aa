// The explosion, projectile and force built-ins through the harness: where blasts go (the current
// object, an attach node of a prop) and when none goes, points on spline paths, a projectile fired at
// a path with an unknown weapon, fuses, shoves with their lift, the player's ejection and the
// soldier's grenade.
#include "source/ai_core/noise.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/staticmesh/staticmesh.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/spline_polyline.h"
#include "tools/objects/object_records.h"

#include <bit>
#include <cmath>
#include <limits>

namespace blast_builtins_test {

using shooter_test::BuiltinHarness;

s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

constexpr u32 kMuzzleNode = 0x4D5A;

class BlastBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_recorder("BlastSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        // A prop at (10, 0, 0) turned a quarter about z, whose mesh has one attach node 1 ahead.
        tools::objects::MeshNodeDef node;
        node.id = kMuzzleNode;
        node.matrix[13] = 1.0f;
        m_meshBytes = tools::objects::write_static_mesh({node});
        m_mesh.Init(m_meshBytes.data(), true);
        m_prop.m_matrix.BuildRotZ(1.5707964f);
        m_prop.m_matrix.SetPos(CVector3(10.0f, 0.0f, 0.0f));
        m_prop.Init();
        m_prop.m_pMesh = &m_mesh;
        m_propGo.SetSceneNode(&m_prop);
        m_propScript = host->start("BlastSelf", nullptr, &m_propGo);
        ASSERT_NE(m_propScript, nullptr);
        m_self = host->start("BlastSelf", &m_trigger, nullptr);
        ASSERT_NE(m_self, nullptr);
        g_noiseLog = SNoiseLog();
    }
    void TearDown() override {
        g_scene.Reset();
        CDestructorQueue::Execute();
        g_bInMultiplayerMode = 0;
        ObjectTest::TearDown();
    }
    void call(BSBuiltInFunction f, const std::vector<s32>& args, void* node = nullptr, BSObject* self = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, n, n, self ? self : m_self, node));
        EXPECT_EQ(h.depth(), 0);
    }
    static s32 word(const void* p) { return static_cast<s32>(scripttest::word(p)); }
    // The attach node's world position: 1 ahead of the prop, turned a quarter.
    CVector3 Muzzle() const { return m_prop.m_matrix.TransformPoint(CVector3(0.0f, 1.0f, 0.0f)); }

    std::vector<u8> m_meshBytes;
    CStaticMesh m_mesh;
    CStaticObject m_prop;
    BSGO_Dummy m_propGo;
    BSObject* m_propScript = nullptr;
    TriggerObject m_trigger;
    BSObject* m_self = nullptr;
};

TEST_F(BlastBuiltins, ExplosionsGoToTheSourceOrAnAttachNodeOnlyWhenTheyCan) {
    // At the current object's node plus the offset.
    call(BIFunc_CreateExplosion, {fbits(4.0f), fbits(512.0f), fbits(1.0f), fbits(2.0f), fbits(3.0f), fbits(50.0f), 1},
         &m_prop);
    ASSERT_EQ(g_noiseLog.count, 1);
    EXPECT_FLOAT_EQ(g_noiseLog.lastPosition.x, 11.0f);
    EXPECT_FLOAT_EQ(g_noiseLog.lastPosition.z, 3.0f);
    // Without a node: at the trigger (here at the origin).
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(-5.0f, 0.0f, 0.0f));
    shooter_test::FlexTrigger flex(m_trigger);
    flex.SetMatrix(at);
    call(BIFunc_CreateExplosion, {fbits(4.0f), fbits(512.0f), 0, 0, 0, fbits(50.0f), 0});
    ASSERT_EQ(g_noiseLog.count, 2);
    EXPECT_FLOAT_EQ(g_noiseLog.lastPosition.x, -5.0f);

    // At the attach node: mode below 0, an object with a node, a node id the mesh has.
    const CVector3 muzzle = Muzzle();
    call(BIFunc_CreateExplosionAtAttachPoint, {-1, fbits(4.0f), fbits(512.0f), fbits(50.0f), s32(kMuzzleNode), word(m_propScript)});
    ASSERT_EQ(g_noiseLog.count, 3);
    EXPECT_NEAR(g_noiseLog.lastPosition.x, muzzle.x, 1e-5f);
    EXPECT_NEAR(g_noiseLog.lastPosition.y, muzzle.y, 1e-5f);
    const struct {
        s32 mode, node, object;
        const char* why;
    } refused[] = {
        {0, s32(kMuzzleNode), word(m_propScript), "mode 0"},
        {-1, 0, word(m_propScript), "node id 0"},
        {-1, 0x777, word(m_propScript), "a node id the mesh lacks"},
        {-1, s32(kMuzzleNode), 0, "no object"},
        {-1, s32(kMuzzleNode), word(m_self), "an object without a node"},
    };
    for (const auto& r : refused) {
        call(BIFunc_CreateExplosionAtAttachPoint, {r.mode, fbits(4.0f), fbits(512.0f), fbits(50.0f), r.node, r.object});
        EXPECT_EQ(g_noiseLog.count, 3) << r.why;
    }
}

TEST_F(BlastBuiltins, PointsOnPathsAreClampedAndUnknownPathsGiveNone) {
    // Three points: two curved segments through them and a final one running on along the last
    // tangent, (-0.75, 3.75, 0) for these points (the natural spline's end tangents; the first
    // segment's middle is bowed by the tangents (3.75, -0.75) and (1.5, 1.5)).
    test_support::SplinePolyline path(9, {CVector3(0, 0, 0), CVector3(3, 0, 0), CVector3(3, 3, 0)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float t;
        CVector3 at;
    } cases[] = {{0.0f, {0, 0, 0}},     {1.0f / 3.0f, {3, 0, 0}},  {2.0f / 3.0f, {3, 3, 0}},
                 {1.0f, {2.25f, 6.75f, 0}}, {1.7f, {2.25f, 6.75f, 0}}, {-0.2f, {0, 0, 0}},
                 {1.0f / 6.0f, {1.78125f, -0.28125f, 0}},       {nan, {0, 0, 0}}};
    for (const auto& c : cases) {
        CVector3 out(99, 99, 99);
        ASSERT_TRUE(EvaluatePointOnPath(9, c.t, &out)) << c.t;
        EXPECT_NEAR(out.x, c.at.x, 1e-4f) << c.t;
        EXPECT_NEAR(out.y, c.at.y, 1e-4f) << c.t;
        EXPECT_NEAR(out.z, c.at.z, 1e-4f) << c.t;
    }
    CVector3 out(99, 99, 99);
    EXPECT_FALSE(EvaluatePointOnPath(8, 0.5f, &out));
    EXPECT_EQ(out.x, 99.0f) << "an unknown path leaves the point alone";
    test_support::SplinePolyline empty(7, {});
    EXPECT_FALSE(EvaluatePointOnPath(7, 0.5f, &out)) << "a path without segments";
}

TEST_F(BlastBuiltins, AProjectileAtAPathWithAnUnknownWeaponIsBulletZeroAtFive) {
    g_BulletFactory.Init();
    g_pBulletFactory = &g_BulletFactory;
    g_BulletFactory.GetProjectileTable()[0].weight = 1.0f;
    g_BulletFactory.GetProjectileTable()[0].lifetime = 60;
    test_support::SplinePolyline path(4, {CVector3(10, 5, 1), CVector3(10, 9, 1)});
    static char weapon[] = "data\\NoSuchGun.wpn";
    ASSERT_TRUE(BSRegisterScriptRegion(weapon, sizeof weapon, false, "test weapon"));
    auto live = [] { return g_BulletFactory.GetProjectilePool(false).GetLive(); };

    // From the prop's attach node at t = 0 of path 4, no spread; the current node owns it.
    call(BIFunc_FireProjectileAtPath, {word(weapon), 0, word(m_propScript), 4, 0, s32(kMuzzleNode)}, &m_prop);
    auto* bullet = static_cast<CProjectileBullet*>(live());
    ASSERT_NE(bullet, nullptr);
    EXPECT_EQ(static_cast<int>(bullet->m_type), 0);
    EXPECT_FLOAT_EQ(bullet->m_speed, 5.0f);
    EXPECT_EQ(bullet->GetFiredBy(), &m_prop);
    CVector3 from, velocity;
    bullet->GetPosition(from);
    bullet->GetVelocity(velocity);
    const CVector3 muzzle = Muzzle();
    EXPECT_NEAR(from.x, muzzle.x, 1e-4f);
    EXPECT_NEAR(from.y, muzzle.y, 1e-4f);
    CVector3 towards = CVector3(10, 5, 1) - muzzle;
    towards.Normalize();
    EXPECT_NEAR(velocity.x, towards.x * 5.0f, 1e-3f);
    EXPECT_NEAR(velocity.y, towards.y * 5.0f, 1e-3f);
    EXPECT_NEAR(velocity.z, towards.z * 5.0f, 1e-3f);

    // Nothing without a start or a target: an unknown path, a node id the mesh lacks, no source.
    const struct {
        s32 source, path, node;
        const char* why;
    } refused[] = {{word(m_propScript), 5, 0, "unknown path"},
                   {word(m_propScript), 4, 0x777, "no such attach node"},
                   {0, 4, 0, "no source"}};
    for (const auto& r : refused) {
        call(BIFunc_FireProjectileAtPath, {word(weapon), 0, r.source, r.path, 0, r.node}, &m_prop);
        EXPECT_EQ(live(), bullet) << r.why;
    }
    BSUnregisterScriptRegion(weapon);
    g_scene.Reset();
    CDestructorQueue::Execute();
    g_BulletFactory.Shutdown();
    g_pBulletFactory = nullptr;
}

TEST_F(BlastBuiltins, FusesCountInTicksAndTheTurretsAtHalfRate) {
    g_BulletFactory.Init();
    g_pBulletFactory = &g_BulletFactory;
    ThrownBulletProperties_struct& grenade = g_BulletFactory.GetThrownTable()[1];
    grenade.weight = 1.0f;
    grenade.fuse = 180;
    grenade.hasFuse = 1;
    auto* thrown = static_cast<CThrownBullet*>(g_BulletFactory.CreateBullet(
        1, false, CVector3(0, 0, 0), CVector3(0, 1, 0), 1.0f, static_cast<EClsnId>(18), 512.0f, nullptr));
    ASSERT_NE(thrown, nullptr);
    g_scene.Add(*thrown);
    call(BIFunc_SetDetonationTime, {word(thrown), fbits(0.5f)});
    EXPECT_FLOAT_EQ(thrown->GetFuse(), 30.0f);
    call(BIFunc_SetDetonationTime, {word(&m_prop), fbits(2.0f)}); // no node of the scene, no bullet

    CPlayerObject player;
    CWeapon turret;
    player.m_pMountedWeapons[2] = &turret;
    g_scene.AddPlayer(&player);
    call(BIFunc_SetDetonationTimeForPlayerTurret, {fbits(0.5f)});
    EXPECT_FLOAT_EQ(turret.m_fuseTime, 15.0f);
    player.m_pMountedWeapons[2] = nullptr;
    g_scene.Reset();
    CDestructorQueue::Execute();
    g_BulletFactory.Shutdown();
    g_pBulletFactory = nullptr;
}

TEST_F(BlastBuiltins, ShovesLiftAndEjectionsTurnWithTheObject) {
    CPlayerObject player;
    g_scene.AddPlayer(&player);
    // The prop faces -x (turned a quarter): mode 0 lifts by 0.5 to 0.65, mode 4 by 0.5 to 0.698.
    const struct {
        s32 mode;
        float low, high;
    } modes[] = {{0, 0.5f, 0.65f}, {4, 0.5f, 0.698f}};
    for (const auto& m : modes)
        for (int i = 0; i < 20; ++i) {
            player.m_force = CVector3();
            call(BIFunc_ApplyForceToObject, {word(m_propScript), m.mode, word(&player), fbits(512.0f)});
            const CVector3 f = player.m_force;
            ASSERT_GT(f.Length(), 0.9f) << "mode " << m.mode;
            const float lift = f.z / -f.x; // the normalised forward is (-1, 0, 0) before the lift
            EXPECT_GE(lift, m.low - 1e-5f) << "mode " << m.mode;
            EXPECT_LE(lift, m.high + 1e-5f) << "mode " << m.mode;
        }
    player.m_force = CVector3();
    call(BIFunc_ApplyForceToObject, {word(m_propScript), 2, word(&player), fbits(512.0f)});
    call(BIFunc_ApplyForceToObject, {word(m_self), 0, word(&player), fbits(512.0f)}); // from has no node
    call(BIFunc_ApplyForceToObject, {word(m_propScript), 0, 0, fbits(512.0f)});       // no target
    EXPECT_EQ(player.m_force.Length(), 0.0f);

    // Straight ahead in the prop's frame is -x in the world; a zero direction pushes nowhere.
    call(BIFunc_EjectPlayerFromObject, {word(m_propScript), 0, fbits(3.0f), 0, fbits(1024.0f)});
    EXPECT_NEAR(player.m_force.x, -2.0f, 1e-4f);
    EXPECT_NEAR(player.m_force.y, 0.0f, 1e-4f);
    player.m_force = CVector3();
    call(BIFunc_EjectPlayerFromObject, {word(m_self), 0, fbits(3.0f), 0, fbits(1024.0f)});
    EXPECT_EQ(player.m_force.Length(), 0.0f) << "an object without a node";
}

TEST_F(BlastBuiltins, ImpactsReachTwiceAsFarInMultiplayer) {
    // A soldier 3 units ahead of the striking prop (which faces -x), its back to it.
    CSoldierObject victim;
    victim.SetPosition(CVector3(7.0f, 0.0f, 0.0f));
    BSGO_Dummy victimGo;
    victimGo.SetSceneNode(&victim);
    ASSERT_TRUE(host->load_simple_recorder("BlastVictim", {40}));
    BSObject* victimScript = host->start("BlastVictim", nullptr, &victimGo);
    ASSERT_NE(victimScript, nullptr);
    victim.SetScript(victimScript);
    victim.SetCollisionId(CLSN_SOLDIER);
    g_scene.Add(victim);
    g_scene.Add(m_prop);
    victim.BeginUpdate(1.0f);
    victim.AttemptUpdate(1.0f);
    auto strike = [&] {
        host->deliveries.clear();
        call(BIFunc_CreateImpact, {fbits(2.0f), 0, 0, 0, 0, fbits(40.0f), 0}, &m_prop);
        host->tick(0.0f);
        return host->events() == std::vector<uint16_t>{40};
    };
    g_bInMultiplayerMode = 0;
    EXPECT_FALSE(strike()) << "reach 2 in a campaign";
    g_bInMultiplayerMode = 1;
    EXPECT_TRUE(strike()) << "reach 4 in multiplayer";
    // Without a current node there is no striker.
    host->deliveries.clear();
    call(BIFunc_CreateImpact, {fbits(20.0f), 0, 0, 0, 0, fbits(40.0f), 0}, nullptr);
    host->tick(0.0f);
    EXPECT_TRUE(host->deliveries.empty());
}

TEST_F(BlastBuiltins, SoldiersTakeAGrenadeInSlotThree) {
    CSoldierObject soldier;
    BSGO_Dummy soldierGo;
    soldierGo.SetSceneNode(&soldier);
    BSObject* soldierScript = host->start("BlastSelf", nullptr, &soldierGo);
    ASSERT_NE(soldierScript, nullptr);
    soldier.m_currentWeapon = 0;
    call(BIFunc_GiveEnemyGrenadeWeapon, {}, &soldier);
    EXPECT_EQ(soldier.m_currentWeapon, 3);
    soldier.m_currentWeapon = 1;
    call(BIFunc_Soldier_GiveEnemyGrenadeWeapon, {0, word(soldierScript)});
    EXPECT_EQ(soldier.m_currentWeapon, 3);
    // Not a soldier, or none: nothing.
    soldier.m_currentWeapon = 1;
    call(BIFunc_GiveEnemyGrenadeWeapon, {}, &m_prop);
    call(BIFunc_Soldier_GiveEnemyGrenadeWeapon, {0, word(m_propScript)});
    call(BIFunc_Soldier_GiveEnemyGrenadeWeapon, {0, 0});
    EXPECT_EQ(soldier.m_currentWeapon, 1);
}

} // namespace blast_builtins_test
