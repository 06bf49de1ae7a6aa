// The collision volume node: which side a bullet strikes, the hit record its script receives, what
// it leaves alone (grenades, a volume without a script), its extents and its destruction.
#include "source/ai_script/bsevent.h"
#include "source/object/collisionvolume.h"
#include "source/volume/box.h"
#include "source/volume/collision.h"
#include "source/weapons/hitinfo.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "tests/weapons/weapons_fixture.h"
#include "tools/script/script_host.h"

#include <vector>

namespace weapons_test {
namespace {

// A projectile whose answers the test sets.
struct TestProjectile : CProjectileBullet {
    float GetDamage() const override { return 12.5f; }
    int GetScriptBulletType() const override { return 13; }
    ISceneNode* GetFiredBy() const override { return m_pFiredBy; }
    // Counts the call and does nothing else, so a count of zero proves that the volume did not ask
    // for this bullet to be let through.
    void Penetrate(const CCollision&) override { ++m_penetrations; }
    ISceneNode* m_pFiredBy = nullptr;
    int m_penetrations = 0;
};

// A node with a script object: the one who fired.
struct Firer : ISceneNode {
    BSObject* GetScriptObject() const override { return m_pScript; }
    BSObject* m_pScript = nullptr;
};

// A volume standing at (5, 6, 1) with a recording script, and a bullet whose answers are fixed.
// Strike hands a collision straight to the volume, runs the script host and gives back the hit
// records, so no bullet has to fly through a scene.
class CollisionVolumeTest : public WeaponsTest {
protected:
    void SetUp() override {
        WeaponsTest::SetUp();
        ASSERT_TRUE(host.load_simple_recorder("Target", {BS_EVENT_HIT}));
        script = host.start("Target");
        ASSERT_NE(script, nullptr);
        // Cleared last, so that nothing recorded while the script started can be taken for a hit
        // by the first strike.
        host.deliveries.clear();
        // Turned a quarter about z: rightward is +y, forward is -x.
        CMatrix m;
        m.GetSlot(0);
        m.SetRight(CVector3(0.0f, 1.0f, 0.0f));
        m.SetFront(CVector3(-1.0f, 0.0f, 0.0f));
        m.SetPos(CVector3(5.0f, 6.0f, 1.0f));
        volume.Init(&box, m, static_cast<EClsnId>(17));
        volume.SetScript(script);
    }
    // Strikes the volume with a bullet travelling along `direction`; the blocks delivered.
    std::vector<const BS_STRUCT_HitByBulletInfo_struct*> Strike(const CVector3& direction) {
        // The volume is told the direction of travel through the bullet's own matrix, so a case is
        // set up by turning its front row.
        bullet.m_tmLocalToWorld.SetFront(direction);
        CCollision collision;
        collision.SetNodes(&bullet, &volume);
        volume.HandleBulletCollision(&bullet, collision);
        // The handler must leave the event in the queue for the tick below to hand over; one that
        // called the script directly would fail here.
        EXPECT_TRUE(host.deliveries.empty()) << "the event is queued";
        host.tick(0.0f);
        std::vector<const BS_STRUCT_HitByBulletInfo_struct*> blocks;
        for (const auto& d : host.deliveries) {
            EXPECT_EQ(d.event, BS_EVENT_HIT);
            EXPECT_EQ(d.sender, 0u);
            // The event carries its record as a 32-bit word, turned back into a pointer here. The
            // vector holds pointers into event memory and not copies, so a caller should read them
            // before striking again.
            blocks.push_back(ptr32<BS_STRUCT_HitByBulletInfo_struct>::from_word(d.data).get());
        }
        host.deliveries.clear();
        return blocks;
    }

    tools::script::ScriptHost host;
    BSObject* script = nullptr;
    CVolBox box;
    CCollisionVolume volume;
    TestProjectile bullet;
};

TEST_F(CollisionVolumeTest, TheSideStruckFollowsTheVolumesRows) {
    struct Case {
        CVector3 direction;
        s32 side;
    };
    // With right (0, 1, 0) and front (-1, 0, 0), the first direction gives right.d = 0.7072 and
    // front.d = 0.7068, so side 2. The third swaps the two sizes and gives side 1. They lie just
    // either side of 45 degrees (0.7071), which pins down where the flanks give way to front and
    // back.
    const Case cases[] = {
        {CVector3(-0.7068f, 0.7072f, 0.0f), 2}, // along rightward
        {CVector3(0.7068f, -0.7072f, 0.0f), 3}, // against it
        {CVector3(-0.7072f, 0.7068f, 0.0f), 1}, // along forward (from behind)
        {CVector3(1.0f, 0.0f, 0.0f), 0},        // against forward (from the front)
        {CVector3(0.0f, 0.0f, -1.0f), 1},       // straight down: neither side, f.d = 0 counts as behind
    };
    for (const Case& c : cases) {
        const auto blocks = Strike(c.direction);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0]->direction, c.side) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
    }
    // One bullet serves the whole table, so this count covers every case above.
    EXPECT_EQ(bullet.m_penetrations, 0) << "no bullet is let through";
}

TEST_F(CollisionVolumeTest, TheHitRecordNamesTheFirerAndClearsTheRest) {
    Firer firer;
    firer.m_pScript = host.start("Target");
    ASSERT_NE(firer.m_pScript, nullptr);
    host.deliveries.clear();
    bullet.m_pFiredBy = &firer;
    const auto blocks = Strike(CVector3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(blocks.size(), 1u);
    // The record names the firer's script object and not the node that fired. With no firer, as in
    // the second strike below, the same word must be zero.
    EXPECT_EQ(blocks[0]->firer, ptr32<BSObject>(firer.m_pScript).word());
    EXPECT_EQ(blocks[0]->damage, 12.5f);
    EXPECT_EQ(blocks[0]->bulletType, 13);
    EXPECT_EQ(blocks[0]->hitLocation, 0);
    EXPECT_EQ(blocks[0]->hitNumber, 0);
    EXPECT_EQ(blocks[0]->unwritten[0], 0u);
    EXPECT_EQ(blocks[0]->unwritten[1], 0u);

    bullet.m_pFiredBy = nullptr;
    const auto anonymous = Strike(CVector3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(anonymous.size(), 1u);
    EXPECT_EQ(anonymous[0]->firer, 0u);
}

// A scripted wall stops the bullet where it strikes: the bullet is not let through.
TEST_F(CollisionVolumeTest, ABulletIsStoppedWhereItStrikes) {
    g_scene.Add(volume);
    struct StoppedProjectile : CProjectileBullet {
        ISceneNode* GetFiredBy() const override { return nullptr; }
    } real;
    g_scene.Add(real);
    CCollision collision;
    collision.SetNodes(&real, &volume);
    // Here the collision enters through the bullet and not through the volume's handler.
    // StoppedProjectile keeps the real Penetrate, so the check for an exclusion pair looks at what
    // the bullet class itself does.
    real.OnCollision(collision);
    EXPECT_TRUE(real.IsStopped()) << "stopped at the volume";
    EXPECT_EQ(g_scene.FindExclusion(volume, real), nullptr) << "no pass-through pair";
    host.tick(0.0f);
    EXPECT_EQ(host.deliveries.size(), 1u) << "its script still hears the hit";
    // The bullet is a local, so it has to leave the global scene before the test returns.
    g_scene.Remove(real);
    g_scene.Remove(volume);
}

TEST_F(CollisionVolumeTest, GrenadesAndVolumesWithoutScriptsTakeNothing) {
    const int blocksBefore = BSEventBlocksInUse();
    struct CountingGrenade : CThrownBullet {
        void Penetrate(const CCollision& c) override {
            ++m_penetrations;
            CThrownBullet::Penetrate(c);
        }
        int m_penetrations = 0;
    } grenade;
    CCollision collision;
    collision.SetNodes(&grenade, &volume);
    // The volume still has its script at this point, so it is the kind of bullet that keeps the
    // event from being raised.
    volume.HandleBulletCollision(&grenade, collision);
    host.tick(0.0f);
    EXPECT_TRUE(host.deliveries.empty()) << "a grenade raises nothing";
    EXPECT_EQ(grenade.m_penetrations, 0);

    volume.SetScript(nullptr);
    EXPECT_TRUE(Strike(CVector3(1.0f, 0.0f, 0.0f)).empty());
    // The baseline was taken before the grenade's collision, so this covers both the grenade and
    // the strike on the volume without a script.
    EXPECT_EQ(BSEventBlocksInUse(), blocksBefore) << "no event block is taken without a script object";
    EXPECT_EQ(bullet.m_penetrations, 0) << "the bullet is stopped all the same";
}

TEST_F(CollisionVolumeTest, AnExhaustedEventMemorySkipsTheHitWithAMessage) {
    std::vector<void*> held;
    // Takes blocks until the pool returns null, with a reference on each, so the strike finds
    // nothing left. The references are dropped at the end to give the memory back for later tests.
    while (void* block = BSEventGetEventMemoryBlock(32)) {
        BSEventIncrimentReferenceCount(block);
        held.push_back(block);
    }
    EXPECT_TRUE(Strike(CVector3(1.0f, 0.0f, 0.0f)).empty());
    EXPECT_EQ(Said("CCollisionVolume::HandleBulletCollision: no event memory"), 1u);
    for (void* block : held) BSEventDecrimentReferenceCount(block);
}

TEST_F(CollisionVolumeTest, ExtentsComeFromTheVolumeOrThePosition) {
    auto extents = [](const ISceneNode& node) {
        std::vector<float> values;
        for (int e = 0; e < ISceneNode::NUM_EXTENTS; ++e) {
            const ISceneNode::SExtent* extent = node.GetExtent(static_cast<ISceneNode::EExtent>(e));
            if (extent) values.push_back(extent->value);
        }
        return values;
    };
    CScene scene;
    box.SetCenter(CVector3(5.0f, 6.0f, 1.0f));
    const float halves[3] = {1.0f, 2.0f, 3.0f};
    const CVector3 axes[3] = {CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f)};
    for (int axis = 0; axis < 3; ++axis) {
        box.SetAxis(axis, axes[axis]);
        box.SetHalfSize(axis, halves[axis]);
    }
    scene.Add(volume);
    volume.BeginUpdate(1.0f);
    // The values are least x, greatest x, least y, greatest y: 5 - 1, 5 + 1, 6 - 2, 6 + 2. The
    // box's axes are already in world space; had the volume's quarter turn been applied again, the
    // result would have been 3, 7, 5, 7.
    EXPECT_EQ(extents(volume), (std::vector<float>{4.0f, 6.0f, 4.0f, 8.0f}));

    CCollisionVolume bare;
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(CVector3(-3.0f, 2.0f, 0.0f));
    bare.Init(nullptr, m, static_cast<EClsnId>(17));
    scene.Add(bare);
    bare.BeginUpdate(1.0f);
    const std::vector<float> at = extents(bare);
    // A node without a volume may give no extents. If it does give them, both ends must fall on
    // its position, x = -3 and y = 2.
    if (!at.empty()) {
        EXPECT_EQ(at, (std::vector<float>{-3.0f, -3.0f, 2.0f, 2.0f}));
    }

    volume.MarkForDestruction(1);
    // Marking the volume takes it out of the scene, which is why only the bare one is removed by
    // hand below.
    EXPECT_FALSE(scene.IsNodeInScene(&volume));
    scene.Remove(bare);
}

} // namespace
} // namespace weapons_test
