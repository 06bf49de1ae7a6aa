// The hearing volume: following its node, whiz-bys and the bullet shield.
#include "tests/world/world_fixture.h"

#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/object/hearingvolume.h"
#include "source/scene/scene.h"
#include "source/sound/soundhelpers.h"
#include "tests/support/sound_event_bed.h"
#include "source/system/crc.h"
#include "source/volume/collision.h"
#include "source/weapons/bullet.h"
#include "tests/support/particle_defs.h"

#include <cmath>

namespace world_test {
namespace {

// A node moving along +x at 2 units a tick.
class HearingTestMover : public IMovingSceneNode {
public:
    // Hands out the matrix as the test last set it. Nothing here moves it, so a change in the
    // volume's position comes from the velocity alone.
    void GetTMLocalToWorld(CMatrix& out) const override { out = matrix; }
    CVector3 GetWorldLinearVelocity() const override { return CVector3(2.0f, 0.0f, 0.0f); }
    CMatrix matrix = CMatrix::_Mat_Data;
};

struct HearingTestCalls {
    int count = 0;
    IMovingSceneNode* node = nullptr;
    CBullet* bullet = nullptr;
};
// The callback is a plain function with no context argument, so what it saw has to be kept in a
// global.
HearingTestCalls g_hearingCalls;

void HearingTestCallback(IMovingSceneNode* node, CBullet* bullet) {
    ++g_hearingCalls.count;
    g_hearingCalls.node = node;
    g_hearingCalls.bullet = bullet;
}

class Hearing : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // The record outlives a single test, so it is emptied before each one.
        g_hearingCalls = HearingTestCalls();
        mover.matrix.SetPos(CVector3(10.0f, 0.0f, 0.0f));
        // The volume is centred 1.0 above the node with an extent of 1.5. With the node at x = 10,
        // z = 0, the tests expect z to reach 0 + 1.0 + 1.5 = 2.5.
        volume.Init(&mover, static_cast<EClsnId>(7), 1.5f, 1.0f, HearingTestCallback);
    }
    void TearDown() override {
        // The scene holds the volume, which is a member of this fixture, so it is taken out before
        // the fixture is destroyed.
        g_scene.Remove(volume);
        WorldTest::TearDown();
    }
    // A collision of the bullet with the volume, its contact facing the bullet.
    void Hit(CBullet& bullet) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(10.0f, -1.0f, 1.0f));
        bullet.SetTMLocalToWorld(m); // flying along +y
        CCollision collision;
        // The bullet is the first node and the volume the second. The normal points along -y, back
        // at a bullet that flies along +y.
        collision.SetNodes(&bullet, &volume);
        SClsnContact contact;
        contact.m_normal = CVector3(0.0f, -1.0f, 0.0f);
        contact.m_point = CVector3(10.0f, -0.5f, 1.0f);
        collision.AddContact(contact);
        // Called directly, so no scene update or collision search has to find the contact first.
        volume.HandleBulletCollision(&bullet, collision);
    }

    HearingTestMover mover;
    CHearingVolume volume;
};

TEST_F(Hearing, FollowsItsNodeAlongItsVelocity) {
    EXPECT_TRUE(g_scene.IsNodeInScene(&volume));
    volume.BeginUpdate(1.0f);
    // Half a tick at velocity 2 moves the volume from 10 to 10 + 2 x 0.5 = 11, and its lower x
    // bound to 11 - 1.5 = 9.5.
    volume.AttemptUpdate(0.5f);
    CVector3 position;
    volume.GetPosition(position);
    EXPECT_FLOAT_EQ(position.x, 11.0f);
    CVector3 min, max;
    volume.GetWorldBoundingVolume(ISceneNode::VOLUME_TYPE_0)->GetExtents(min, max);
    EXPECT_NEAR(min.x, 9.5f, 1e-5f);
    EXPECT_NEAR(max.z, 2.5f, 1e-5f) << "centred at the height above the node";
    // Makes 11 the new starting point. Without it the next attempt would start from 10 again and
    // give 12, not 11 + 2 = 13.
    volume.CommitUpdate();
    volume.AttemptUpdate(1.0f);
    volume.GetPosition(position);
    EXPECT_FLOAT_EQ(position.x, 13.0f) << "from the committed position";
}

TEST_F(Hearing, AProjectileWhizzesByOnceAGrenadeNever) {
    // The grenade goes first, while the call count is still zero, so the single call counted later
    // can only be the bullet's.
    world_test::CountingThrown grenade;
    Hit(grenade);
    EXPECT_EQ(g_hearingCalls.count, 0);
    EXPECT_EQ(grenade.m_penetrations, 0);

    world_test::CountingProjectile bullet;
    Hit(bullet);
    EXPECT_EQ(g_hearingCalls.count, 1);
    EXPECT_EQ(g_hearingCalls.node, &mover);
    EXPECT_EQ(g_hearingCalls.bullet, &bullet);
    EXPECT_EQ(bullet.m_pExcluded, &volume);
    EXPECT_EQ(bullet.m_penetrations, 1);
    EXPECT_NE(g_scene.FindExclusion(bullet, volume), nullptr) << "no further tests of the pair";
    // The scene's exclusion refers to the local bullet, so it is undone before the bullet goes out
    // of scope.
    g_scene.IncludeCollision(bullet, volume);
}

TEST_F(Hearing, TheBulletShieldStopsTheBulletWithASpark) {
    particle_test::DefsScope defs({particle_test::DefsScope::Def(GetStringCRC("Pls_impactSpark01"))});
    // Live particles are compared with this count, so any already alive don't matter.
    const int before = particle_test::LiveCount();
    // The switch the pause menu's "BulletShield" code toggles.
    ASSERT_TRUE(g_cheats.Toggle(CHEAT_BULLET_SHIELD));
    world_test::CountingProjectile bullet;
    Hit(bullet);
    // The whiz-by is still reported for a bullet that the shield stops.
    EXPECT_EQ(g_hearingCalls.count, 1);
    EXPECT_EQ(bullet.m_penetrations, 0) << "stopped";
    ASSERT_EQ(particle_test::LiveCount(), before + 1);
    EXPECT_EQ(particle_test::CrcOf(particle_test::LastCreated()), GetStringCRC("Pls_impactSpark01"));
    const CMatrix spark = particle_test::MatrixOf(particle_test::LastCreated());
    EXPECT_NEAR(spark.GetUp().y, -1.0f, 1e-6f) << "reflected back";
    EXPECT_NEAR(spark.GetPos().y, -0.5f, 1e-6f);
    // The cheats are global, so the switch would otherwise stay on for the bullet below and for
    // later tests.
    g_cheats.Set(CHEAT_BULLET_SHIELD, false);

    // Switched off again, the bullet passes.
    world_test::CountingProjectile next;
    Hit(next);
    EXPECT_EQ(next.m_penetrations, 1);
    g_scene.IncludeCollision(next, volume);
}

TEST_F(Hearing, TheWhizIsForPlayerZeroOutsideMultiplayer) {
    shooter_test::SoundEventBed sounds;
    world_test::CountingProjectile bullet;
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(1.0f, 2.0f, 3.0f));
    bullet.SetTMLocalToWorld(m);
    PlayBulletWhizBys(&mover, &bullet);
    // Only events sent with this name are counted, so other sounds don't disturb the result.
    const std::vector<shooter_test::STracedSound> whizzes = shooter_test::SoundEventBed::SentWith("WhizBy");
    ASSERT_EQ(whizzes.size(), g_scene.GetPlayer(0) ? 1u : 0u) << "heard by player 0, when there is one";
}

} // namespace
} // namespace world_test
