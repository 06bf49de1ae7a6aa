// Soldiers: the named values the authored states ask for, and the aim and look targets.

#include "tests/object/soldier_fixture.h"

#include "source/object/playerobject.h"

#include <cmath>
#include <memory>
#include <string>

namespace soldier_values_test {

using object_test::SoldierFixture;

constexpr float kPi = 3.14159265f;

class SoldierValuesTest : public SoldierFixture {
protected:
    void Target(const CVector3& at) { ai.m_targeting.SetLastSeenTargetPosition(at); }
    float Value(const char* name) { return soldier->GetValue(name); }
};

TEST_F(SoldierValuesTest, TargetAnglesAreClampedAndAnswerZeroWithoutATarget) {
    for (const char* name : {"TargetPanAngle", "TargetPitchAngle", "TurnAngle"})
        EXPECT_EQ(Value(name), 0.0f) << name << " without a target";

    Target(CVector3(10, 0, 0)); // 90 degrees to the right
    const float pan = Value("TargetPanAngle");
    EXPECT_NEAR(std::fabs(pan), 44.5f / 45.0f, 1e-4f);
    EXPECT_LE(std::fabs(pan), 0.98889f);
    EXPECT_NEAR(std::fabs(Value("TurnAngle")), kPi / 2, 1e-4f) << "not clamped";
    Target(CVector3(0, 10, 0));
    EXPECT_NEAR(Value("TargetPanAngle"), 0.0f, 1e-5f);
    EXPECT_NEAR(Value("TargetPitchAngle"), 0.0f, 1e-5f) << "level";
    Target(CVector3(0, 1, 30));
    EXPECT_NEAR(std::fabs(Value("TargetPitchAngle")), 44.5f / 45.0f, 1e-4f) << "steeply up, clamped";

    // A specified turn is answered once, within half a turn.
    soldier->SpecifyTurnAngle(4.0f);
    EXPECT_NEAR(Value("TurnAngle"), 0.858407f, 1e-5f);
    EXPECT_NEAR(Value("TurnAngle"), 0.0f, 1e-5f) << "then the target again";
}

TEST_F(SoldierValuesTest, MovePointTurnsIgnoreANearMoveTarget) {
    const struct {
        CVector3 target;
        float need;
    } cases[] = {
        {CVector3(0.4f, 0, 0), 0.0f},  // 0.4 away: never, whatever the angle
        {CVector3(0, -0.45f, 0), 0.0f},
        {CVector3(3, 0, 0), 1.0f},     // 90 degrees
        {CVector3(0.5f, 3, 0), 0.0f},  // under 15 degrees
        {CVector3(1, 3, 0), 1.0f},     // over 15 degrees
    };
    for (const auto& c : cases) {
        soldier->m_moveTarget = c.target;
        EXPECT_EQ(Value("NeedTurnToMovepoint"), c.need) << c.target.x << "," << c.target.y;
    }
    soldier->m_moveTarget = CVector3(3, 0, 0);
    soldier->SetYaw(0.0f);
    const float turn = Value("TurnAngleToMovePoint");
    EXPECT_NEAR(std::fabs(turn), kPi / 2, 1e-4f);
    EXPECT_EQ(Value("TurnAngleTowardMovePoint"), turn);
    soldier->SetYaw(6.0f * kPi + turn); // whole turns away: the same direction
    EXPECT_NEAR(Value("TurnAngleToMovePoint"), 0.0f, 1e-3f);
}

TEST_F(SoldierValuesTest, DodgesNeedTheDodgeWordAndAFreeSideOnTheMesh) {
    // Word 7 zero: no answer and no random number drawn.
    MathFunSRandom(99);
    const int expected = MathFunRandomUI32Raw();
    MathFunSRandom(99);
    EXPECT_EQ(Value("DoDodgeLeft"), 0.0f);
    EXPECT_EQ(Value("CheckBackAway"), 0.0f);
    EXPECT_EQ(MathFunRandomUI32Raw(), expected);
    EXPECT_TRUE(ai.m_perception.probes.empty());

    Word(7, 1);
    Word(17, 2); // 99 percent
    int dodges = 0;
    for (int i = 0; i < 20; ++i) dodges += static_cast<int>(Value("DoDodgeLeft"));
    EXPECT_GE(dodges, 17);
    ASSERT_FALSE(ai.m_perception.probes.empty());
    EXPECT_EQ(ai.m_perception.probes[0].direction, 6);
    EXPECT_EQ(ai.m_perception.probes[0].distance, 1.0f);
    EXPECT_EQ(ai.m_perception.probes[0].style, 3);
    EXPECT_EQ(ai.m_perception.probes[1].style, -1) << "then the path mesh";

    ai.m_perception.probes.clear();
    ai.m_perception.collisionAnswers[2] = 0.4f; // the right side is blocked
    ai.m_perception.onMeshAnswers[6] = false;   // the left side is off the mesh
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Value("DoDodgeRight"), 0.0f);
        EXPECT_EQ(Value("DoDodgeLeft"), 0.0f);
    }
    ai.m_perception.onMeshAnswers[6] = true;
    shooter_test::FakeBehavior noDodge; // a behaviour that does not dodge
    noDodge.capabilities[CAPABILITY_10] = 1;
    ai.m_pCurrentBehavior = &noDodge;
    ai.m_perception.probes.clear();
    EXPECT_EQ(Value("DoDodgeLeft"), 0.0f);
    EXPECT_TRUE(ai.m_perception.probes.empty());
    ai.m_pCurrentBehavior = nullptr;

    // Backing away: within range, an 80 percent draw, then the probe behind (answers non-zero).
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Value("CheckBackAway"), 0.0f) << "no target is never near";
    BSObject prey{};
    ai.m_targeting.m_target = CAITarget::NonAI(&prey);
    ai.m_targeting.m_vModifiedTargetPosition = CVector3(2, 1, 1); // 6 squared, from the AI at the origin
    EXPECT_EQ(Value("CheckBackAway"), 0.0f);
    ai.m_targeting.m_vModifiedTargetPosition = CVector3(2, 0, 0);
    int backs = 0;
    for (int i = 0; i < 100; ++i) backs += static_cast<int>(Value("CheckBackAway"));
    EXPECT_GT(backs, 60);
    EXPECT_LT(backs, 95);
    EXPECT_EQ(ai.m_perception.probes.back().direction, 4);
    EXPECT_EQ(ai.m_perception.probes.back().distance, 2.5f);
}

TEST_F(SoldierValuesTest, EveryOtherNameIsReadFromItsSourceAndTheRestGoToTheAI) {
    ai.m_perception.collisionAnswers[6] = -1.0f;
    ai.m_perception.collisionAnswers[2] = 0.3f;
    EXPECT_EQ(Value("CollisionTestLeft"), 1.0f);
    EXPECT_EQ(Value("CollisionTestRight"), 0.0f);
    EXPECT_EQ(ai.m_perception.probes.back().style, 0);

    RealWord(46, 1.25f);
    Word(45, static_cast<u32>(-2));
    Word(25, 2);
    soldier->m_isJapanese = 0;
    soldier->m_locomotionType = 3;
    EXPECT_EQ(Value("TurnAngleStored"), 1.25f);
    EXPECT_EQ(Value("NeedToReload"), -2.0f);
    EXPECT_EQ(Value("BoltAction"), 1.0f);
    Word(25, 1);
    EXPECT_EQ(Value("BoltAction"), 0.0f);
    EXPECT_EQ(Value("Japanese"), 0.0f);
    EXPECT_EQ(Value("MoveType"), 3.0f);
    soldier->SetLipsynchBlendWeight(0.25f);
    EXPECT_EQ(Value("LipsynchBlendWeight"), 0.25f);

    // Exact names only: any other spelling is the AI's.
    ai.values = {{"Speed", 0.5f}, {"japanese", 7.0f}};
    EXPECT_EQ(Value("Speed"), 0.5f);
    EXPECT_EQ(Value("japanese"), 7.0f);
    EXPECT_EQ(ai.namesAsked, (std::vector<std::string>{"Speed", "japanese"}));
    soldier->m_pAIObject = nullptr;
    EXPECT_EQ(Value("Speed"), 0.0f) << "no AI object";
    EXPECT_EQ(Value("CollisionTestLeft"), 0.0f);
}

TEST_F(SoldierValuesTest, TheAimPointSitsLeftAndLowNearbyAndTheSwitchesReachTheAI) {
    shooter_test::FakeAIObject aimedAt;
    const struct {
        CVector3 aim;
        CVector3 expected;
    } cases[] = {
        {CVector3(0, 1, 0), CVector3(-0.15f, 1, -0.15f)},      // within 2 units: the whole offset
        {CVector3(0, 8, 0), CVector3(-0.0375f, 8, -0.0375f)},  // a quarter at 8 units
    };
    for (const auto& c : cases) {
        ai.m_targeting.SetTarget(&aimedAt); // an AI target: the aim point is the targeting's
        ai.m_targeting.m_vModifiedTargetPosition = c.aim;
        CVector3 out;
        ASSERT_TRUE(soldier->GetAimTarget(out));
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
        COORD3 look;
        soldier->GetLookAtClientTarget(look);
        EXPECT_NEAR(look.x, c.expected.x, 1e-5f) << "the head looks where the body aims";
    }
    g_bInMultiplayerMode = 1;
    ai.m_targeting.m_vModifiedTargetPosition = CVector3(3, 4, 5);
    CVector3 out;
    ASSERT_TRUE(soldier->GetAimTarget(out));
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.z, 5.0f);

    // The three modifiers stand on the sample skeleton's chains, off until scripts switch them on.
    EXPECT_TRUE(soldier->m_aimModifier.IsReady());
    EXPECT_TRUE(soldier->m_propAimModifier.IsReady());
    EXPECT_TRUE(soldier->m_lookAtModifier.IsReady());
    EXPECT_FALSE(soldier->m_aimModifier.IsEnabled());
    soldier->EnableAimModifier(true);
    EXPECT_TRUE(soldier->m_aimModifier.IsEnabled());
    EXPECT_TRUE(ai.m_targeting.IsAiming()) << "the switch tells the targeting";
    soldier->EnableAimModifier(false);
    EXPECT_FALSE(ai.m_targeting.IsAiming());
    soldier->ResumePropAimModifier();
    EXPECT_TRUE(ai.m_targeting.IsAiming());
    ai.m_targeting.SetTarget(nullptr);
    soldier->m_pAIObject = nullptr;
    EXPECT_FALSE(soldier->GetAimTarget(out));
}

TEST_F(SoldierValuesTest, TheHeadTrackingThePlayerHoldsBeyondFortyDegrees) {
    auto player = std::make_unique<CPlayerObject>();
    g_pPlayers[0] = player.get();
    soldier->SetHeadTrackPlayer(true);
    EXPECT_TRUE(soldier->m_lookAtModifier.IsEnabled());
    const struct {
        CVector3 eye;
        bool held;
    } cases[] = {{CVector3(0, 5, 1.6f), false}, {CVector3(3, 5, 1.6f), false}, {CVector3(5, -1, 1.6f), true},
                 {CVector3(-5, 2, 1.6f), true}};
    for (const auto& c : cases) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(c.eye);
        player->m_camera.SetTMLocalToWorld(m);
        soldier->UpdateHeadTracking();
        EXPECT_EQ(soldier->m_lookAtModifier.IsHeld(), c.held) << c.eye.x << "," << c.eye.y;
        COORD3 look;
        soldier->GetLookAtClientTarget(look);
        EXPECT_EQ(look.x, c.eye.x) << "the head looks at the player's camera";
    }
    soldier->SetHeadTrackPlayer(false);
    EXPECT_FALSE(soldier->m_lookAtModifier.IsEnabled());
    g_pPlayers[0] = nullptr;
}

// A player's body that comes before every soldier builds both halves its own way: the upper half
// the plain complement of the lower (no "JO_pelvis" added) at priority 0, neither fading in, no
// lip-sync partition; the soldiers after it keep them.
TEST_F(SoldierValuesTest, ABodyBeforeAnySoldierBuildsItsOwnHalves) {
    CSoldierObject::ResetClassPartitions();
    CAnimatedPlayer* body = Make<CAnimatedPlayer>();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->PartitionsFit());
    EXPECT_EQ(*CSoldierObject::s_partitionUpper.GetMask(), ~*CSoldierObject::s_partitionLower.GetMask())
        << "the plain complement";
    EXPECT_FALSE(CSoldierObject::s_partitionLower.GetFadeIn()) << "the body's halves do not fade in";
    EXPECT_FALSE(CSoldierObject::s_partitionUpper.GetFadeIn());
    EXPECT_EQ(CSoldierObject::s_partitionUpper.GetPriority(), 0);
    EXPECT_FALSE(CSoldierObject::s_partitionLipsynch.Initialized()) << "no lip-sync partition";
    ASSERT_NE(Make<CSoldierObject>(), nullptr);
    EXPECT_EQ(CSoldierObject::s_partitionUpper.GetPriority(), 0) << "a later soldier keeps them";

    // A soldier first: its own halves, which a later body keeps.
    CSoldierObject::ResetClassPartitions();
    ASSERT_NE(Make<CSoldierObject>(), nullptr);
    ASSERT_NE(Make<CAnimatedPlayer>(), nullptr);
    EXPECT_TRUE(CSoldierObject::s_partitionLower.GetFadeIn());
    EXPECT_EQ(CSoldierObject::s_partitionUpper.GetPriority(), 1);
    EXPECT_TRUE(CSoldierObject::s_partitionLipsynch.Initialized());

    // The body's aim switch is its aim modifier alone.
    body->EnableAimModifier(true);
    EXPECT_TRUE(body->m_aimModifier.IsEnabled());
    body->EnableAimModifier(false);
    EXPECT_FALSE(body->m_aimModifier.IsEnabled());
}

// The body's hit volume follows its root up and forward (not sideways), and the scene sorts it by
// that volume.
TEST_F(SoldierValuesTest, TheBodysVolumeFollowsItsRoot) {
    CAnimatedPlayer* body = Make<CAnimatedPlayer>();
    ASSERT_NE(body, nullptr);
    body->m_prevRootPosition = CVector3(0.0f, 0.0f, 0.9f);
    body->m_rootPosition = CVector3(0.4f, 0.2f, 0.5f);
    body->m_invTimeLeft = 0.5f; // two sub-steps: the first takes half the way
    body->AttemptUpdate(1.0f);
    const CVector3 centre = body->m_localAnimVolume.GetCenter();
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.1f);
    EXPECT_FLOAT_EQ(centre.z, 0.7f);
    CVector3 low, high;
    body->m_worldAnimVolume.GetExtents(low, high);
    EXPECT_FLOAT_EQ(body->m_worldAnimVolume.GetCenter().y, body->m_tmLocalToWorld.GetPos().y + 0.1f);
}

// In a match, the body of a player on a mounted gun aims along the heading taken at the mount turned
// by the gun's yaw, pitched as the player's view; off the gun along the camera.
TEST_F(SoldierValuesTest, ABodyOnAMountedGunAimsAlongTheGunsYaw) {
    CAnimatedPlayer* body = Make<CAnimatedPlayer>();
    ASSERT_NE(body, nullptr);
    CPlayerObject player;
    body->SetPlayer(&player);
    g_bInMultiplayerMode = 1;
    player.m_heading = 0.3f;
    player.m_gunYaw = 0.5f;
    player.m_stateFlags |= CPlayerObject::PF_ON_MOUNTED_GUN;
    CVector3 eye, aim;
    player.m_camera.GetPosition(eye);
    ASSERT_TRUE(body->GetAimTarget(aim));
    CVector3 forward = (aim - eye) * 0.1f;
    EXPECT_NEAR(forward.x, -std::sin(0.8f), 1e-4f);
    EXPECT_NEAR(forward.y, std::cos(0.8f), 1e-4f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
    player.m_pitch = 0.4f; // looking down
    ASSERT_TRUE(body->GetAimTarget(aim));
    forward = (aim - eye) * 0.1f;
    EXPECT_NEAR(forward.z, -std::sin(0.4f), 1e-4f);

    player.m_stateFlags &= ~CPlayerObject::PF_ON_MOUNTED_GUN;
    CVector3 camera;
    player.m_camera.GetForward(camera);
    ASSERT_TRUE(body->GetAimTarget(aim));
    EXPECT_NEAR(((aim - eye) * 0.1f - camera).Length(), 0.0f, 1e-5f) << "off the gun: the camera";
    body->SetPlayer(nullptr);
}

} // namespace soldier_values_test
