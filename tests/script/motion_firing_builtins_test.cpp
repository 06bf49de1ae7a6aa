// The motion, waypoint, weapon, player and firing built-ins through the harness, and their routines
// directly: where a waypoint lies from the current object, which prop a sub-object index selects,
// the players' weapon answers, and how unheld weapons aim.
#include "lib/system/mathfun.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/hierobject.h"
#include "source/object/staticobject.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponparams.h"
#include "tests/script/object_fixture.h"
#include "tests/support/builtin_harness.h"
#include "tests/support/flex_trigger.h"

#include <bit>
#include <cmath>

namespace motion_firing_builtins_test {

using shooter_test::BuiltinHarness;
using shooter_test::FlexTrigger;

s32 fbits(float f) {
    return std::bit_cast<s32>(f);
}
float as_float(s32 w) {
    return std::bit_cast<float>(w);
}

class MotionBuiltins : public scripttest::ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        ASSERT_TRUE(host->load_recorder("MotionSelf", {tools::script::RecorderMachine{0, 0, {{}}}}));
        m_go.SetSceneNode(&m_prop);
        m_self = host->start("MotionSelf", &m_ownTrigger, &m_go);
        ASSERT_NE(m_self, nullptr);
        m_savedTriggers = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
    }
    void TearDown() override {
        g_pTriggerObjects = m_savedTriggers;
        g_pNumTriggers = m_savedCount;
        ObjectTest::TearDown();
    }
    s32 call(BSBuiltInFunction f, const std::vector<s32>& args, bool result, void* node = nullptr) {
        BuiltinHarness h;
        const s16 n = static_cast<s16>(args.size());
        EXPECT_TRUE(h.call(f, args, static_cast<s16>(result ? n - 1 : n), n, m_self, node));
        return result ? h.result() : 0;
    }
    // One waypoint at `p` as entry 0 of the level's trigger table.
    void OneWaypoint(const CVector3& p, float facing = 0.0f) {
        CMatrix m;
        m.BuildRotZ(facing);
        m.SetPos(p);
        m_flex = std::make_unique<FlexTrigger>(m_waypoints[0]);
        m_flex->SetMatrix(m);
        g_pTriggerObjects = m_waypoints;
        g_pNumTriggers = 1;
    }

    CStaticObject m_prop; // at the origin, facing +y, right +x
    BSGO_Dummy m_go;
    TriggerObject m_ownTrigger;
    TriggerObject m_waypoints[1];
    std::unique_ptr<FlexTrigger> m_flex;
    BSObject* m_self = nullptr;
    TriggerObject* m_savedTriggers = nullptr;
    int m_savedCount = 0;
};

TEST_F(MotionBuiltins, WaypointSidesDistanceAndBearing) {
    const struct {
        CVector3 at;
        s32 side;
    } cases[] = {
        {CVector3(0, 5, 0), 0},         // ahead
        {CVector3(0, -5, 0), 1},        // behind
        {CVector3(5, 0, 0), 2},         // right
        {CVector3(-5, 0, 0), 3},        // left
        {CVector3(3.5355339f, 3.5355339f, 0), 2}, // 45 degrees right: on the boundary
        {CVector3(0, 0, 0), 0},         // the object's own position: nothing normalised
    };
    for (const auto& c : cases) {
        OneWaypoint(c.at);
        EXPECT_EQ(call(BIFunc_GetWayPointInfo, {0, 0, 0}, true), c.side) << c.at.x << ", " << c.at.y;
    }
    OneWaypoint(CVector3(3, 4, 0));
    EXPECT_FLOAT_EQ(as_float(call(BIFunc_GetWayPointInfo, {0, 0, 1}, true)), 5.0f);
    // The engine's arctangent turns the other way: a waypoint ahead and to the right is negative.
    EXPECT_NEAR(as_float(call(BIFunc_GetWayPointInfo, {0, 0, 2}, true)), -std::atan2(3.0f, 4.0f), 1e-4f);

    // No waypoint: kind 0 past the table, and an unknown kind; an unknown code.
    EXPECT_EQ(call(BIFunc_GetWayPointInfo, {1, 0, 1}, true), 0);
    EXPECT_EQ(call(BIFunc_GetWayPointInfo, {-1, 0, 0}, true), 0);
    EXPECT_EQ(call(BIFunc_GetWayPointInfo, {0, 5, 1}, true), 0);
    EXPECT_EQ(call(BIFunc_GetWayPointInfo, {0, 0, 42}, true), 0);
    EXPECT_EQ(call(BIFunc_GetWayPointInfo, {0, 0, 7}, true), 0) << "gun in use needs a script object";
}

TEST_F(MotionBuiltins, TargetAngleToCoverIsClampedToAQuarterTurn) {
    // A cover point behind the object facing away from it (-y): the object stands in front of its
    // turned-around facing.
    OneWaypoint(CVector3(0, -5, 0), 3.1415927f);
    EXPECT_NEAR(as_float(call(BIFunc_GetWayPointInfo, {0, 0, 9}, true)), 0.0f, 1e-4f);
    reports().clear();
    // Facing the object: the angle is half a turn, clamped.
    OneWaypoint(CVector3(0, -5, 0), 0.0f);
    EXPECT_FLOAT_EQ(std::abs(as_float(call(BIFunc_GetWayPointInfo, {0, 0, 9}, true))), 1.5707964f);
    EXPECT_NE(reports().find("WAYPOINTINFO_TARGET_ANGLE_TO_COVER"), std::string::npos);
}

TEST_F(MotionBuiltins, ValuesAndPlainAnswers) {
    EXPECT_EQ(call(BIFunc_FloatToInt, {fbits(-2.7f)}, true), -2);
    EXPECT_EQ(call(BIFunc_FloatToInt, {fbits(2.7f)}, true), 2);
    EXPECT_EQ(call(BIFunc_InitToInvalid, {7}, true), 0);
    EXPECT_EQ(call(BIFunc_GetWeaponInfo, {1, 0}, true), -1) << "only who 2 is answered";
    EXPECT_EQ(call(BIFunc_GetWeaponInfo, {2, 0}, true), -1) << "the current object is no soldier";

    // A pickup name whose base is empty has CRC 0: nothing is dropped.
    static char empty[] = "data\\.msh";
    ASSERT_TRUE(BSRegisterScriptRegion(empty, sizeof empty, false, "test name"));
    EXPECT_EQ(call(BIFunc_CreateDumpObject, {static_cast<s32>(scripttest::word(empty)), 1}, true), 0);
    EXPECT_EQ(call(BIFunc_CreateMPDumpObject, {static_cast<s32>(scripttest::word(empty)), 1, 5, 3}, true), 0);
    BSUnregisterScriptRegion(empty);
}

TEST_F(MotionBuiltins, SubObjectsAreSelectedInsideTheHierarchyOnly) {
    CHierObject root, part;
    root.Init(&root, 0, 0, 0, CVector3());
    part.Init(&root, 2, 0, 0, CVector3());
    ASSERT_EQ(root.GetSubObject(2), &part);
    BSGO_Dummy go;
    go.SetSceneNode(&root);
    m_self = host->start("MotionSelf", &m_ownTrigger, &go);
    ASSERT_NE(m_self, nullptr);
    root.m_flags |= CStaticObject::FLAG_MOTION_PLAYBACK;
    part.m_flags |= CStaticObject::FLAG_MOTION_PLAYBACK;

    call(BIFunc_StopMotionPlayback, {2}, false);
    EXPECT_EQ(part.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u);
    EXPECT_NE(root.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u);
    call(BIFunc_ResumeMotionPlayback, {2}, false);
    EXPECT_EQ(part.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u) << "parts are not resumed by scripts";
    call(BIFunc_StopMotionPlayback, {-1}, false);
    call(BIFunc_ResumeMotionPlayback, {-5}, false);
    EXPECT_NE(root.m_flags & CStaticObject::FLAG_MOTION_PLAYBACK, 0u);
    // Indices outside the table, and negatives other than -1 for the moves, do nothing.
    for (s32 index : {20, 1000, -2})
        call(BIFunc_TranslateRel, {index, fbits(1), 0, 0, fbits(1), 0, 0, 0}, false);
    call(BIFunc_StopMotionPlayback, {19}, false);
}

TEST_F(MotionBuiltins, DrawingOffStopsCollisionsAndOnDoesNotRestoreThem) {
    CStaticObject prop;
    prop.SetCollisionId(static_cast<EClsnId>(3));
    prop.SetDrawEnabled(true);
    call(BIFunc_SetDrawEnabled, {0}, false, &prop);
    EXPECT_FALSE(prop.IsDrawEnabled());
    EXPECT_EQ(static_cast<int>(prop.m_collisionId), -1);
    call(BIFunc_SetDrawEnabled, {1}, false, &prop);
    EXPECT_TRUE(prop.IsDrawEnabled());
    EXPECT_EQ(static_cast<int>(prop.m_collisionId), -1);
    EXPECT_EQ(call(BIFunc_IsDrawEnabled, {0}, true), 1) << "without a current object";
}

// A volley draws its fake-bullet number on every call, also while fake bullets are off, so that the
// random sequence after it does not depend on the switch.
TEST_F(MotionBuiltins, AVolleyDrawsItsFakeBulletNumberAlsoWhileFakesAreOff) {
    const s32 self = static_cast<s32>(scripttest::word(m_self));
    for (int enabled : {0, 1}) {
        g_bFakeBulletsEnabled = enabled;
        MathFunSRandom(7);
        call(BIFunc_FireAllGuns, {0, 0, self, 0, 99}, false);
        const long long next = MathFunGetRandomPercent();
        MathFunSRandom(7);
        MathFunGetRandomPercent(); // the volley's number
        EXPECT_EQ(next, MathFunGetRandomPercent()) << "fake bullets " << enabled;
    }
    g_bFakeBulletsEnabled = 0;
}

TEST(WeaponAnswers, InfoHelperShellsAndDumpNames) {
    WeaponProperties_struct record{};
    record.clipSize = 8;
    record.maxRounds = 120;
    CWeapon weapon;
    weapon.m_pProperties = &record;
    weapon.m_loaded = 5;
    weapon.m_carried = 40;
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 0), 40) << "the reserve rounds";
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 1), 8) << "the clip capacity";
    EXPECT_EQ(GetWeaponInfoHelper(&weapon, 2), -1);
    EXPECT_EQ(GetWeaponInfoHelper(nullptr, 0), -1);

    const std::pair<int, u32> shells[] = {{0, 0x1F3EA5CDu}, {1, 0x1F3EA5CDu}, {2, 0x357A1C01u},
                                          {3, 0x57756861u}, {4, 0xA8626E1Cu}, {-9, 0x357A1C01u}};
    for (const auto& [kind, crc] : shells)
        EXPECT_EQ(EjectedShellCRC(kind), crc) << kind;

    // Binocular overlays: the extension is replaced, a bare name gains one.
    EXPECT_EQ(BinocularShapeName("binoc.tga"), "binoc.gsh");
    EXPECT_EQ(BinocularShapeName("binoc"), "binoc.gsh");
    EXPECT_EQ(BinocularShapeName("a.b.c"), "a.gsh");
    EXPECT_EQ(BinocularShapeName(nullptr), ".gsh");
}

TEST(UnheldFiring, LobsLeadAndRefusals) {
    CVector3 d;
    float strength = 0.0f;
    const CVector3 zero(0, 0, 0);
    // 45 degrees at the same height: the shot rises at 45 degrees and the strength follows the lob.
    ASSERT_TRUE(FireProjectileAim(zero, CVector3(10, 0, 0), zero, 5.0f, 45.0f, &d, &strength));
    EXPECT_NEAR(d.z, d.x, 1e-4f);
    const float c = std::cos(45.0f * 0.017453294f);
    EXPECT_NEAR(strength, (std::sqrt(10.0f * 0.0013638377f) / c - 0.1f) * 568.8889f, 1e-2f);
    // A negative angle fires straight at the led position.
    ASSERT_TRUE(FireProjectileAim(zero, CVector3(10, 0, 0), CVector3(0, 1, 0), 5.0f, -1.0f, &d, &strength));
    EXPECT_FLOAT_EQ(d.y, 2.0f) << "two ticks of flight";
    EXPECT_EQ(strength, 512.0f);
    // 90 degrees or more, and a target above the lob's reach, fire nothing.
    EXPECT_FALSE(FireProjectileAim(zero, CVector3(10, 0, 0), zero, 5.0f, 90.0f, &d, &strength));
    EXPECT_FALSE(FireProjectileAim(zero, CVector3(10, 0, 0), zero, 5.0f, 120.0f, &d, &strength));
    EXPECT_FALSE(FireProjectileAim(zero, CVector3(1, 0, 10), zero, 5.0f, 45.0f, &d, &strength));

    // No spread leaves a direction as it was, normalised.
    CVector3 dir(0, 3, 4);
    AdjustAim(dir, 0.0f);
    EXPECT_NEAR(dir.y, 0.6f, 1e-6f);
    EXPECT_NEAR(dir.z, 0.8f, 1e-6f);
    CVector3 up(0, 0, 1);
    AdjustAim(up, 0.3f);
    EXPECT_NEAR(up.Length(), 1.0f, 1e-5f) << "straight up has no side axis";

    // A turret fires only at targets strictly within a quarter turn of its muzzle.
    const CVector3 ahead(0, 1, 0);
    EXPECT_TRUE(TurretArcAllows(ahead, CVector3(1, 5, 3)));
    EXPECT_FALSE(TurretArcAllows(ahead, CVector3(5, 0, 0)));
    EXPECT_FALSE(TurretArcAllows(ahead, CVector3(0, -5, 0)));
}

} // namespace motion_firing_builtins_test
