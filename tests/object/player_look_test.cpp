// The player's look and aim: the look rules on their own (turn limits and spin push by the turn
// rate, the aim trigger's hysteresis, the scope's look scale, the pitch axis of each controller
// configuration), then the player over the walk world driven by the pad's C-stick and aim trigger:
// turning, the pitch limits under recoil, the profile's turn rate, aim mode's slowed look, and a lean
// that snaps back to its anchor.
#include "source/object/animobject.h"
#include "source/object/playerlook.h"
#include "tests/object/player_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace player_look;

TEST(PlayerLookRules, TurnLimitsAndSpinPushFollowTheTurnRateMultiplier) {
    struct Case {
        float multiplier;
        int turn;
        bool spins;
        float yawLimit; // the clamp the yaw rate must stay within
    };
    const Case cases[] = {
        {0.5f, 63, false, 0.025f}, // below half deflection: no spin push
        {0.5f, 64, true, 0.025f},  // the slowest setting spins from half deflection
        {0.5f, 127, true, 0.025f},
        {1.0f, 126, false, 0.05f},
        {1.0f, 127, true, 0.05f},
        {2.5f, 127, false, 0.125f}, // the threshold 317.5 is never reached
    };
    for (const Case& c : cases) {
        for (int sign : {1, -1}) {
            float push = 0.0f;
            SLookRates r;
            for (int frame = 0; frame < 200; ++frame)
                r = NormalLookRates(sign * c.turn, 0, 1.0f, c.multiplier, 1.0f, push);
            EXPECT_EQ(push > 0.0f, c.spins) << c.multiplier << " " << c.turn;
            EXPECT_LE(std::fabs(r.yaw), c.yawLimit + 1e-6f) << c.multiplier << " " << c.turn;
            EXPECT_LT(r.yaw * static_cast<float>(sign), 0.0f) << "a positive turn value turns right (negative yaw)";
        }
    }
    // Letting go resets the push at once.
    float push = 0.0f;
    NormalLookRates(127, 0, 1.0f, 1.0f, 1.0f, push);
    ASSERT_GT(push, 0.0f);
    NormalLookRates(0, 0, 1.0f, 1.0f, 1.0f, push);
    EXPECT_EQ(push, 0.0f);
    // The pitch rate: inverted look flips it; 0.016 per tick at full deflection.
    EXPECT_NEAR(NormalLookRates(0, 127, 1.0f, 1.0f, 1.0f, push).pitch, 0.016f, 1e-6f);
    EXPECT_NEAR(NormalLookRates(0, 127, -1.0f, 1.0f, 1.0f, push).pitch, -0.016f, 1e-6f);
}

TEST(PlayerLookRules, AimTriggerTurnsOnAbove32AndStaysOnAbove16) {
    struct Case {
        bool wasOn;
        int trigger;
        bool on;
    };
    const Case cases[] = {{false, 32, false}, {false, 33, true}, {false, 20, false}, {true, 40, true},
                          {true, 20, true},   {true, 17, true},  {true, 16, false},  {true, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(AimTriggerHolds(c.wasOn, c.trigger), c.on) << c.wasOn << " " << c.trigger;
}

TEST(PlayerLookRules, ScopeLookScaleRunsFromTheWidestViewToTheZoomFloor) {
    EXPECT_NEAR(ScopedTurnScale(35.0f, SCOPE_ZOOM_FLOOR, SCOPE_SLOWEST), 0.3f, 1e-6f);
    EXPECT_NEAR(ScopedTurnScale(5.0f, SCOPE_ZOOM_FLOOR, SCOPE_SLOWEST), 0.04f, 1e-6f);
    EXPECT_NEAR(ScopedTurnScale(5.0f, SCOPE_ZOOM_FLOOR, SCOPE_SLOWEST_MULTIPLAYER), 0.06f, 1e-6f);
    EXPECT_NEAR(ScopedTurnScale(20.0f, SCOPE_ZOOM_FLOOR, SCOPE_SLOWEST), 0.17f, 1e-6f);
    // A scope that does not magnify puts the floor at the widest view: the slowest scale, no division.
    for (float floor : {35.0f, 40.0f}) {
        const float k = ScopedTurnScale(35.0f, floor, 0.3f);
        EXPECT_TRUE(std::isfinite(k));
        EXPECT_EQ(k, 0.3f);
    }
}

TEST(PlayerLookRules, ControllerConfigurationsChooseThePitchAxis) {
    auto custom = [](short first, short fourth) {
        static short codes[14];
        codes[0] = first;
        codes[3] = fourth;
        return codes;
    };
    struct Case {
        int configuration;
        short first, fourth;
        int axis;
    };
    const Case cases[] = {
        {0, 0, 0, 0},    {1, 0, 0, 130},  {2, 0, 0, 0},    {3, 18, 17, 0},  {4, 16, 15, 0},
        {3, 18, 15, 130}, {3, 18, 0, 130}, {4, 16, 17, 132}, {3, 16, 2, 132}, {3, 5, 17, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlternativePitchAxis(c.configuration, custom(c.first, c.fourth)), c.axis)
            << c.configuration << " " << c.first << " " << c.fourth;
    EXPECT_EQ(AlternativePitchAxis(3, nullptr), 0);
}

// --- the player ------------------------------------------------------------------------------------

class PlayerLookTest : public player_test::PlayerTest {
protected:
    void TearDown() override {
        if (player) player->m_pCurrentWeapon = nullptr;
        m_weapon.reset();
        PlayerTest::TearDown();
    }
    // The pad from the next frame on: the C-stick, the main stick and the analog aim trigger (L).
    void Look(s8 cx, s8 cy, s8 stickX = 0, u8 aim = 0, s8 stickY = 0) {
        PADStatus s{};
        s.stickY = stickY;
        s.substickX = cx;
        s.substickY = cy;
        s.stickX = stickX;
        s.triggerLeft = aim;
        pads->Set(0, s);
    }
    // A current weapon of the given aim type (its model only: the look reads its record values).
    CPlayerWeaponObject* Arm(int aimType, float turnScale = 1.0f) {
        m_weapon = std::make_unique<CPlayerWeaponObject>();
        m_weapon->m_aimType = aimType;
        m_weapon->m_aimTurnScale = turnScale;
        m_weapon->m_recoilRecovery = 1.0f;
        player->m_pCurrentWeapon = m_weapon.get();
        return m_weapon.get();
    }
    SPlayerProfile& Profile() { return *g_GameSettings.GetProfile(0); }

    std::unique_ptr<CPlayerWeaponObject> m_weapon;
};

TEST_F(PlayerLookTest, TheCStickTurnsAndPitchesUpToTheLimit) {
    Frames(2);
    const float heading = player->GetHeading();
    Look(127, 0);
    Frames(10);
    EXPECT_LT(player->GetHeading(), heading - 0.3f) << "held right: the heading turns clockwise";
    Look(0, 0);
    Frames(3);
    const float stopped = player->GetHeading();
    Frames(5);
    EXPECT_EQ(player->GetHeading(), stopped);
    EXPECT_GE(player->GetHeading(), -3.1415927f);

    Look(0, 127);
    Frames(120);
    const float up = player->GetPitch();
    EXPECT_LT(up, 0.0f) << "the C-stick pushed up looks up (pitch below 0)";
    EXPECT_NEAR(std::fabs(up), PITCH_LIMIT, 1e-6f) << "held: the pitch reaches its limit";
    Frames(20);
    EXPECT_EQ(player->GetPitch(), up) << "and stays there";
    Look(0, -127);
    Frames(400);
    EXPECT_NEAR(player->GetPitch(), -up, 1e-6f);
}

TEST_F(PlayerLookTest, TheProfileTurnRateSetsTheYawCap) {
    struct Case {
        float setting;
        float cap;
    };
    for (const Case& c : {Case{0.0f, 0.025f}, Case{0.5f, 0.05f}, Case{1.0f, 0.125f}, Case{-3.0f, 0.025f},
                          Case{std::nanf(""), 0.025f}}) {
        Profile().controllerOptions.turnSpeed = c.setting;
        Look(127, 0);
        Frames(120);
        EXPECT_LE(std::fabs(player->m_yawRate), c.cap + 1e-6f) << c.setting;
        EXPECT_GT(std::fabs(player->m_yawRate), 0.0f) << c.setting;
        Look(0, 0);
        Frames(2);
    }
}

TEST_F(PlayerLookTest, InvertedLookComesFromTheInputManagerInTheCampaignAndTheProfileOtherwise) {
    struct Case {
        bool multiplayer, managerInverted, profileInverted;
        bool inverted;
    };
    const Case cases[] = {{false, true, false, true}, {false, false, true, false}, {true, false, true, true},
                          {true, true, false, false}};
    for (const Case& c : cases) {
        g_bInMultiplayerMode = c.multiplayer ? 1 : 0;
        g_inputMgr.SetInvertedLook(c.managerInverted);
        Profile().controllerOptions.invertY = c.profileInverted ? 1 : 0;
        Frames(1);
        EXPECT_EQ(player->m_lookInversion, c.inverted ? -1.0f : 1.0f) << c.multiplayer << c.managerInverted << c.profileInverted;
    }
}

TEST_F(PlayerLookTest, InvertedLookFlipsThePitchRate) {
    Look(0, 127);
    Frames(3);
    const float plain = player->m_pitchRate;
    EXPECT_LT(plain, 0.0f) << "pushed up, a look that is not inverted pitches up (a negative rate)";
    g_inputMgr.SetInvertedLook(true);
    Frames(1);
    EXPECT_EQ(player->m_pitchRate, -plain);
}

TEST_F(PlayerLookTest, PitchStaysWithinTheLimitsUnderAnyRecoilUnlessUnhinged) {
    Arm(0)->m_recoilRecovery = 0.0f;
    for (float kick : {0.01f, 0.5f, 5.0f, 100.0f}) {
        for (int shot = 0; shot < 30; ++shot) {
            player->AddRecoil(kick, kick);
            Frames(1);
            ASSERT_LE(std::fabs(player->GetPitch()), PITCH_LIMIT) << kick;
        }
    }
    player->m_unhingedPitch = 1;
    player->AddRecoil(10.0f, 0.0f);
    Frames(5);
    EXPECT_GT(std::fabs(player->GetPitch()), PITCH_LIMIT) << "an unhinged camera pitches past the limits";
}

TEST_F(PlayerLookTest, RecoilKicksThenRecoversToTheStartingPitch) {
    Arm(0)->m_recoilRecovery = 10.0f;
    Frames(2);
    const float start = player->GetPitch();
    player->AddRecoil(0.1f, 0.0f);
    Frames(1);
    EXPECT_LT(player->GetPitch(), start - 0.05f) << "the kick applies at once";
    Frames(200);
    EXPECT_NEAR(player->GetPitch(), start, 1e-5f) << "and the weapon's recovery brings it back";
    EXPECT_EQ(player->m_accumulatedKick, 0.0f);
    // Without a weapon there is nothing to recover with: the kick is forgotten where it left the view.
    player->m_pCurrentWeapon = nullptr;
    player->AddRecoil(0.1f, 0.0f);
    Frames(3);
    const float kicked = player->GetPitch();
    Frames(30);
    EXPECT_EQ(player->GetPitch(), kicked);
}

TEST_F(PlayerLookTest, AimModeSlowsTheLookAndStopsWalking) {
    Arm(2, 0.25f);
    Frames(2);
    // The trigger's value as the input manager hands it on (the pad passes through its response
    // curve), for the pad held now.
    auto aim = [] { return g_inputMgr.GetValue(0, EVENT_AIM); };
    auto fullYaw = [] { return -static_cast<float>(g_inputMgr.GetValue(0, EVENT_TURN)) / 127.0f * PHYS_TURNSPEED; };
    Look(127, 0, 0, 60, 127);
    Frames(3);
    ASSERT_GT(aim(), 32);
    ASSERT_TRUE(player->IsInAimMode());
    EXPECT_NEAR(player->m_yawRate, fullYaw() * 0.25f, 1e-6f) << "aim type 2: the weapon's turn scale";
    EXPECT_EQ(player->m_localVelocity.x, 0.0f) << "no walking while aiming";
    EXPECT_EQ(player->m_localVelocity.y, 0.0f) << "no walking while aiming";
    Look(127, 0, 0, 26);
    Frames(3);
    ASSERT_GT(aim(), 16);
    ASSERT_LE(aim(), 32);
    EXPECT_TRUE(player->IsInAimMode()) << "a lighter pull keeps aiming";
    player->m_stateFlags2 |= CPlayerObject::PF2_SUPER_AIM_MODE;
    Frames(1);
    EXPECT_NEAR(player->m_yawRate, fullYaw() * 0.5f, 1e-6f) << "super aim doubles it";
    player->m_stateFlags2 &= ~CPlayerObject::PF2_SUPER_AIM_MODE;
    Look(0, 0, 0, 0);
    Frames(3);
    EXPECT_FALSE(player->IsInAimMode());
    Look(0, 0, 0, 26);
    Frames(3);
    EXPECT_FALSE(player->IsInAimMode()) << "the lighter pull does not start aiming";

    // A weapon that cannot aim never enters aim mode; nor does an empty hand.
    for (int aimType : {0, -1}) {
        if (aimType == 0)
            Arm(0);
        else
            player->m_pCurrentWeapon = nullptr;
        Look(0, 0, 0, 127);
        Frames(3);
        EXPECT_FALSE(player->IsInAimMode()) << aimType;
        Look(0, 0);
        Frames(1);
    }
}

TEST_F(PlayerLookTest, ALeanSnapsBackToItsAnchorWhenTheStickIsReleased) {
    Arm(3);
    Frames(3);
    const CVector3 anchor = Position();
    Look(0, 0, 127, 127);
    Frames(40);
    ASSERT_TRUE(player->m_stateFlags & CPlayerObject::PF_LEANING);
    const CVector3 leaned = Position();
    EXPECT_GT(leaned.x - anchor.x, 0.5f) << "leans right, toward one unit";
    EXPECT_NEAR(leaned.y, anchor.y, 1e-3f);

    // Knocked off the lean path, then the stick released: straight back to the anchor.
    player->SetPosition(CVector3(leaned.x, leaned.y + 0.2f, leaned.z));
    Look(0, 0, 0, 127);
    Frames(3);
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_LEANING);
    EXPECT_NEAR(Position().x, anchor.x, 1e-4f);
    EXPECT_NEAR(Position().y, anchor.y, 1e-4f);

    // Leaving aim mode while leaning also ends the lean at the anchor.
    Look(0, 0, -127, 127);
    Frames(30);
    ASSERT_TRUE(player->m_stateFlags & CPlayerObject::PF_LEANING);
    // The stick stays over: the frame aim mode ends, the view is back at the anchor and then
    // strafes for that one frame.
    Look(0, 0, -127, 0);
    for (int i = 0; i < 5 && player->IsInAimMode(); ++i)
        Frames(1);
    ASSERT_FALSE(player->IsInAimMode());
    EXPECT_FALSE(player->m_stateFlags & CPlayerObject::PF_LEANING);
    EXPECT_NEAR(Position().x, anchor.x, PHYS_STRAFESPEED + 1e-3f);
}

} // namespace
