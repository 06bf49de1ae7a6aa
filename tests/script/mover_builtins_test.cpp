// The mover and mech built-ins through the harness, on a prop as the current object: spline-path
// following with its unit conversions and kept speed, the relative move towards a target measured
// from player 0, the path and script flags, scaling and the forced trigger update.
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/proptree.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/animobject.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/scene/scene.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"
#include "tests/support/spline_polyline.h"

#include <bit>

namespace mover_builtins_test {

using shooter_test::BuiltinHarness;

// Argument words are s32, so a float argument travels as its bit pattern: a plain cast would turn
// 0.5f into 0 instead of 0x3F000000.
s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}

// The prop m_mover is the scene node of m_go, and m_go is the game object of m_self. Tests can
// therefore reach the same prop in two ways: as the node handed to call(), or through the script
// object when the node is null.
class MoverBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        // One machine with a single empty state, so the script adds no behaviour of its own. The
        // move test starts a second object of this class as its target.
        ASSERT_TRUE(host->load_recorder("MoverSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_go.SetSceneNode(&m_mover);
        m_self = host->start("MoverSelf", nullptr, &m_go);
        ASSERT_NE(m_self, nullptr);
        m_mover.Init();
    }
    // Players are registered by address but live on a test's stack, so they are already gone here;
    // the reset keeps the global scene from carrying them into the next test.
    void TearDown() override {
        g_scene.Reset();
        ObjectTest::TearDown();
    }
    // For built-ins without a result: both counts are the full argument count, and the depth must
    // be back at zero, so a built-in that leaves words behind fails here.
    void call(BSBuiltInFunction f, const std::vector<s32>& args, void* node) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, n, n, m_self, node));
        EXPECT_EQ(h.depth(), 0);
    }

    CStaticObject m_mover;
    BSGO_Dummy m_go;
    BSObject* m_self = nullptr;
};

TEST_F(MoverBuiltins, FollowingAPathConvertsItsUnitsAndKeepsSpeedAbove1000) {
    test_support::SplinePolyline path(5, {CVector3(0, 0, 0), CVector3(0, 10, 0), CVector3(10, 10, 0)});
    // A speed above 1000 carries a request to keep the current speed, and the excess is the real
    // target: 1030 means 30, or about 0.5005 per tick. Exactly 1000 is still an ordinary speed,
    // about 16.68 per tick, and resets the current one.
    const struct {
        s32 speed;
        float perTick;
        bool kept;
    } cases[] = {{1030, 30.0f * 0.01668335f, true}, {1000, 1000.0f * 0.01668335f, false}, {0, 0.0f, false}};
    for (const auto& c : cases) {
        // Each case must start as a new path. The 0.25 differs from zero and from all three target
        // speeds, so a kept speed can be told from a reset or overwritten one.
        m_mover.m_pathTraversal.Clear();
        m_mover.m_pathMode = CStaticObject::PATH_NONE;
        m_mover.m_pathSpeed = 0.25f;
        // path 5, forward, not following, speed, accel 9, turns 90 and 45 degrees a second, no
        // object, distance 12.
        call(BIFunc_MechFollowPath, {5, 0, 0, c.speed, 9, fbits(90.0f), fbits(45.0f), 0, 12}, &m_mover);
        EXPECT_FLOAT_EQ(m_mover.m_pathTargetSpeed, c.perTick) << c.speed;
        EXPECT_FLOAT_EQ(m_mover.m_pathAcceleration, 0.1f) << "(9 + 1)^2 x 0.001";
        // The factor is degrees to radians times the 0.01668335 tick: 90 degrees a second gives
        // about 0.0262 radians a tick.
        EXPECT_FLOAT_EQ(m_mover.m_maxTurnRate, 90.0f * 0.00029117942f);
        EXPECT_FLOAT_EQ(m_mover.m_turnAcceleration, 45.0f * 0.00029117942f);
        EXPECT_EQ(m_mover.m_pathSpeed, c.kept ? 0.25f : 0.0f) << c.speed;
        EXPECT_EQ(m_mover.m_pathMode, CStaticObject::PATH_FOLLOW);
    }
    // Following the player: the follow distance is the last argument, as a float.
    CPlayerObject player;
    g_scene.AddPlayer(&player);
    m_mover.m_pathTraversal.Clear();
    call(BIFunc_MechFollowPath, {5, 0, 1, 60, 0, 0, 0, 0, 12}, &m_mover);
    EXPECT_EQ(m_mover.m_pathMode, CStaticObject::PATH_FOLLOW_PACING);
    EXPECT_FLOAT_EQ(m_mover.m_followDistanceSquared, 144.0f);
}

TEST_F(MoverBuiltins, MoveFromObjToObjMeasuresFromPlayerZeroAlongXAndY) {
    CPlayerObject player;
    player.SetPosition(CVector3(2.0f, 3.0f, 0.0f));
    g_scene.AddPlayer(&player);
    TriggerObject targetTrigger;
    shooter_test::FlexTrigger flex(targetTrigger);
    CMatrix m;
    m.GetSlot(0);
    // Target minus player is (-6, 0): x moves at -0.1, while the zero y difference falls on the
    // positive side.
    m.SetPos(CVector3(-4.0f, 3.0f, 9.0f)); // dy = 0, dz ignored
    flex.SetMatrix(m);
    BSObject* target = host->start("MoverSelf", &targetTrigger, nullptr);
    ASSERT_NE(target, nullptr);
    call(BIFunc_MoveFromObjToObj,
         {static_cast<s32>(scripttest::word(m_self)), static_cast<s32>(scripttest::word(target)), 77}, nullptr);
    EXPECT_TRUE(m_mover.m_flags & CStaticObject::FLAG_SCRIPT_TRANSLATE);
    EXPECT_FLOAT_EQ(m_mover.m_scriptVelocity.x, -0.1f);
    EXPECT_FLOAT_EQ(m_mover.m_scriptVelocity.y, 0.1f) << "a covered axis still moves +0.1";
    EXPECT_FLOAT_EQ(m_mover.m_scriptVelocity.z, 0.0f);
    // The expected time takes the height difference as zero, although the target is 9 higher.
    EXPECT_FLOAT_EQ(m_mover.m_translateTime,
                    CStaticObject::CalculateMovementTime(CVector3(-0.1f, 0.1f, 0.0f), CVector3(-6.0f, 0.0f, 0.0f)));
    EXPECT_EQ(m_mover.m_translateEvent, 77);

    // No target trigger: nothing.
    m_mover.m_flags &= ~CStaticObject::FLAG_SCRIPT_TRANSLATE;
    call(BIFunc_MoveFromObjToObj, {static_cast<s32>(scripttest::word(m_self)), 0, 77}, nullptr);
    EXPECT_FALSE(m_mover.m_flags & CStaticObject::FLAG_SCRIPT_TRANSLATE);
}

TEST_F(MoverBuiltins, FlagsScaleAndTheForcedTriggerUpdate) {
    // The rows build on each other: bits 0 and 31 accumulate, then the out-of-range numbers must
    // leave the word alone.
    const struct {
        s32 bit;
        u32 after;
    } bits[] = {{0, 1u}, {31, 0x80000001u}, {32, 0x80000001u}, {-1, 0x80000001u}, {INT32_MIN, 0x80000001u}};
    m_mover.m_flags2 = 0;
    for (const auto& b : bits) {
        call(BIFunc_MechSetFlag, {b.bit, 1}, &m_mover);
        EXPECT_EQ(m_mover.m_flags2, b.after) << b.bit;
    }
    call(BIFunc_MechSetFlag, {31, 0}, &m_mover);
    EXPECT_EQ(m_mover.m_flags2, 1u);

    call(BIFunc_MechSetPathFlag, {1, 7}, &m_mover);
    EXPECT_TRUE(m_mover.m_flags & CStaticObject::FLAG_NO_STEERING);
    call(BIFunc_MechSetPathFlag, {1, 0}, &m_mover);
    EXPECT_FALSE(m_mover.m_flags & CStaticObject::FLAG_NO_STEERING);
    call(BIFunc_MechSetPathFlag, {2, 30}, &m_mover);
    EXPECT_FLOAT_EQ(m_mover.m_turnSlowDown, 0.3f);

    call(BIFunc_ScaleRel, {fbits(0.5f), fbits(2.0f), 0x10063}, &m_mover);
    EXPECT_TRUE(m_mover.m_flags & CStaticObject::FLAG_SCRIPT_SCALE);
    EXPECT_EQ(m_mover.m_scaleRate, 0.5f);
    EXPECT_EQ(m_mover.m_scaleEvent, 0x63) << "the event's low 16 bits";

    // Off a static object nothing changes.
    CSoldierObject soldier;
    // Bit 3 reaching the mover would turn its flag word from 1 into 9.
    call(BIFunc_MechSetFlag, {3, 1}, &soldier);
    call(BIFunc_MechFollowPath, {5, 0, 0, 30, 0, 0, 0, 0, 0}, &soldier);
    call(BIFunc_ScaleRel, {fbits(0.5f), fbits(2.0f), 1}, nullptr);
    EXPECT_EQ(m_mover.m_flags2, 1u);

    // The log's counter is global, so the difference is compared, not the total.
    const int before = g_PropTreeLog.forcedUpdates;
    call(BIFunc_MovingMechForceUpdateTrigger, {}, &m_mover);
    EXPECT_EQ(g_PropTreeLog.forcedUpdates, before + 1);
    EXPECT_EQ(g_PropTreeLog.lastForced, &m_go);
}

} // namespace mover_builtins_test
