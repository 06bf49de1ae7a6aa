// The player's view effects: the camera shake's ramp, hold and fade, which shake the view follows,
// the motion shake, field-of-view transitions and the zoom axis, look-at onto a node and a point,
// and the look-at trigger's cone.
#include "lib/system/mathfun.h"
#include "source/ai_script/bsobject.h"
#include "source/object/animobject.h"
#include "source/object/staticobject.h"
#include "tests/object/player_fixture.h"
#include "tests/support/flex_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace player_view_test {

using Shake = CPlayerObject::CCameraShake;
constexpr float kPi = 3.14159265f;

// Ticks of one-tick updates until the shake's magnitude reaches 0 (at most `limit`).
int TicksToSilence(Shake& s, int limit) {
    for (int t = 1; t <= limit; ++t) {
        s.Update(1.0f);
        if (s.m_current == 0.0f && s.m_rate == 0.0f) return t;
    }
    return -1;
}

TEST(CameraShake, RampsHoldsAndFades) {
    {
        Shake s;
        s.SetShake(1.0f, 0.0f);
        s.Update(1.0f);
        EXPECT_EQ(s.m_current, 2.0f) << "a ramp of 0 counts as 1 tick: twice the magnitude at once";
        EXPECT_EQ(s.m_rate, 0.0f);
    }
    {
        // Duration 30, fade 10: held while 30 ticks pass, then gone 10 ticks later.
        Shake s;
        s.SetShake(0.5f, 0.0f, 10.0f, 30.0f);
        for (int t = 1; t <= 31; ++t) {
            s.Update(1.0f);
            ASSERT_EQ(s.m_current, 1.0f) << "tick " << t;
        }
        s.Update(1.0f); // the fade starts here
        EXPECT_EQ(s.m_current, 1.0f);
        EXPECT_LT(s.m_rate, 0.0f);
        for (int t = 1; t <= 9; ++t)
            s.Update(1.0f);
        EXPECT_NEAR(s.m_current, 0.1f, 1e-5f);
        EXPECT_GE(TicksToSilence(s, 2), 1)
            << "silent after the tenth tick of the fade (or one more for rounding)";
        EXPECT_FALSE(s.IsActive());
    }
    {
        // A started shake holds forever; stopping it fades over the given time.
        Shake s;
        s.SetShake(1.0f, 5.0f);
        for (int t = 0; t < 2000; ++t)
            s.Update(1.0f);
        EXPECT_EQ(s.m_current, 2.0f);
        s.SetShake(0.0f, 20.0f);
        EXPECT_FLOAT_EQ(s.m_fadeReference, 0.5f);
        const int ticks = TicksToSilence(s, 40);
        EXPECT_GE(ticks, 20);
        EXPECT_LE(ticks, 21);
    }
    {
        // Durations outside [0, forever] and inputs that are not numbers count as 0.
        Shake s;
        s.SetShake(1.0f, 4.0f, 1.0f, -5.0f);
        EXPECT_EQ(s.m_duration, 4.0f) << "the duration is at least the ramp";
        s.SetShake(1.0f, 0.0f, 1.0f, 200000.0f);
        EXPECT_EQ(s.m_duration, 0.0f);
        Shake n;
        n.SetShake(std::nanf(""), std::nanf(""), std::nanf(""), std::nanf(""));
        n.Update(1.0f);
        EXPECT_EQ(n.m_current, 0.0f);
        EXPECT_FALSE(n.IsActive());
    }
}

class PlayerViewTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        host.destroy(script);
        ASSERT_TRUE(host.load_simple_recorder("ViewScript", {CPlayerObject::EVENT_LOOKAT_TRIGGER}));
        script = host.start("ViewScript");
        ASSERT_NE(script, nullptr);
        player->SetScript(script);
        host.deliveries.clear();
        MathFunSRandom(78);
    }
    // The view's forward axis, as the game loop places the camera.
    CVector3 ViewForward() const {
        CMatrix view;
        view.Multiply(player->m_tmCameraOffset, player->m_tmLocalToWorld);
        return view.GetFront();
    }
    CVector3 Eye() const { return player->m_tmLocalToWorld.GetPos() + player->m_cameraOffset; }
};

TEST_F(PlayerViewTest, TheStrongerShakeMovesTheViewAndTheOffsetsSettleOnlyWhenAllIsStill) {
    float pitch = 0.0f, yaw = 0.0f;
    player->ShakeCamera(pitch, yaw, 1.0f);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(yaw, 0.0f);

    // A strong event shake beside a faint background shake: steps larger than the faint one's
    // quarter magnitude (0.05) show that the strong one is evaluated.
    player->StartCameraShake(1.0f, 0.0f);
    player->StartBackgroundCameraShake(0.1f, 0.0f);
    float largest = 0.0f;
    for (int t = 0; t < 20; ++t) {
        const float before = yaw;
        player->ShakeCamera(pitch, yaw, 1.0f);
        largest = std::max(largest, std::fabs(yaw - before));
        EXPECT_LE(std::fabs(yaw - before), 0.5f + 1e-6f);
    }
    EXPECT_GT(largest, 0.05f);

    // The stronger background shake takes over once the event shake stops.
    player->StopCameraShake(0.0f);
    player->StartBackgroundCameraShake(2.0f, 0.0f);
    pitch = yaw = 0.0f;
    largest = 0.0f;
    for (int t = 0; t < 20; ++t) {
        const float before = pitch;
        player->ShakeCamera(pitch, yaw, 1.0f);
        largest = std::max(largest, std::fabs(pitch - before));
    }
    EXPECT_GT(largest, 0.5f);

    player->StopBackgroundCameraShake(2.0f);
    for (int t = 0; t < 5; ++t)
        player->ShakeCamera(pitch, yaw, 1.0f);
    EXPECT_FALSE(player->m_eventShake.IsActive() || player->m_backgroundShake.IsActive());
    EXPECT_EQ(pitch, 0.0f) << "nothing shakes any more: the offsets return to 0";
    EXPECT_EQ(yaw, 0.0f);
}

TEST_F(PlayerViewTest, TheMotionShakeFollowsTheSpeedShare) {
    struct Case {
        float ramp;
        float speedShare; // of the run speed
        float after1, after20;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.4f, 0.4f},   // a ramp of 0 goes straight to the target
        {10.0f, 1.0f, 0.04f, 0.4f}, // amplitude / ramp per tick, up to the amplitude
        {10.0f, 0.5f, 0.04f, 0.1f}, // the share is squared: a quarter of the amplitude
        {10.0f, 3.0f, 0.04f, 0.4f}, // no more than the amplitude
    };
    for (const Case& c : cases) {
        player->DoMotionShake(0.4f, c.ramp);
        player->m_worldVelocity = CVector3(0.0f, PHYS_RUNSPEED * c.speedShare, 0.0f);
        float pitch = 0.0f, yaw = 0.0f;
        player->ShakeCamera(pitch, yaw, 1.0f);
        EXPECT_NEAR(player->m_motionShakeValue, c.after1, 1e-6f) << c.ramp << " " << c.speedShare;
        for (int t = 1; t < 20; ++t)
            player->ShakeCamera(pitch, yaw, 1.0f);
        EXPECT_NEAR(player->m_motionShakeValue, c.after20, 1e-6f) << c.ramp << " " << c.speedShare;
    }
    player->DoMotionShake(0.0f, 10.0f);
    EXPECT_FALSE(player->m_stateFlags2 & CPlayerObject::PF2_MOTION_SHAKE);
}

TEST_F(PlayerViewTest, TheFieldOfViewMovesAtItsRateAndTheZoomAxisZooms) {
    // Toward 20 at 140 degrees per second: 2.336 a tick, landing on the target.
    player->TransitionFOV(20.0f, 140.0f);
    EXPECT_LT(player->m_fovRate, 0.0f) << "the sign moves toward the target";
    player->AdvanceFieldOfView(1.0f);
    EXPECT_NEAR(player->m_fieldOfView, 35.0f - 140.0f / 59.94f, 1e-4f);
    for (int t = 0; t < 10; ++t)
        player->AdvanceFieldOfView(1.0f);
    EXPECT_EQ(player->m_fieldOfView, 20.0f);
    EXPECT_EQ(player->m_fovRate, 0.0f);

    // A transition to where the view already is leaves a running rate alone.
    player->TransitionFOV(35.0f, 140.0f);
    const float rate = player->m_fovRate;
    player->TransitionFOV(20.0f, 5.0f);
    EXPECT_EQ(player->m_fovRate, rate);

    // The script's zoom: clamped to [5, 35], at once; 0 keeps the zoom.
    player->m_fieldOfView = 35.0f;
    player->SetZoom(2.0f);
    player->AdvanceFieldOfView(1.0f);
    EXPECT_EQ(player->m_fieldOfView, 5.0f);
    player->SetZoom(0.0f);
    EXPECT_EQ(player->m_zoom, 5.0f);

    // Binoculars: the zoom axis at full deflection (the cross pressed down widens) moves the zoom
    // by 0.5994 degrees a tick: about 35.9 degrees in 59.94 ticks before the clamp to [5, 35].
    player->m_stateFlags |= CPlayerObject::PF_BINOCULARS;
    PADStatus s{};
    s.button = PAD_BUTTON_DOWN;
    pads->Set(0, s);
    Frames(2);
    ASSERT_EQ(g_inputMgr.GetValue(0, 133), 127);
    player->m_zoom = 5.0f;
    player->UpdateFieldOfViewTarget(10.0f);
    EXPECT_NEAR(player->m_zoom, 5.0f + 5.994f, 1e-4f);
    player->m_zoom = 5.0f;
    player->UpdateFieldOfViewTarget(59.94f);
    EXPECT_EQ(player->m_zoom, 35.0f) << "5 + 35.9, clamped";
    EXPECT_EQ(player->m_fovTarget, 35.0f);

    // Out of binoculars and aim mode the view returns to 35.
    player->m_stateFlags &= ~CPlayerObject::PF_BINOCULARS;
    pads->Set(0, PADStatus{});
    Frames(40);
    EXPECT_EQ(player->m_fieldOfView, 35.0f);
}

TEST_F(PlayerViewTest, LookAtANodeOnTheLeftTurnsTheHeadingThreeDegreesATick) {
    Frames(2);
    CStaticObject node;
    node.m_matrix.GetSlot(0);
    node.m_matrix.SetPos(Eye() + CVector3(-6.0f, 0.0f, 0.0f));
    const float start = player->GetHeading();
    player->GetLookAt().Enable(&node, 30.0f);
    for (int t = 1; t <= 30; ++t) {
        const float before = player->GetHeading();
        Frames(1);
        ASSERT_NEAR(player->GetHeading() - before, 3.0f * kPi / 180.0f, 2e-3f) << "tick " << t;
    }
    EXPECT_NEAR(player->GetHeading(), start + kPi / 2.0f, 1e-3f);
    EXPECT_TRUE(player->IsLookingAt()) << "still active once the time has run out";

    // While it runs the look stick does nothing; disabled, the stick turns the view again.
    PADStatus s{};
    s.substickX = 127;
    pads->Set(0, s);
    const float held = player->GetHeading();
    Frames(5);
    EXPECT_EQ(player->GetHeading(), held);
    player->GetLookAt().Disable();
    Frames(5);
    EXPECT_LT(player->GetHeading(), held - 0.05f);
}

TEST_F(PlayerViewTest, LookAtAPointArrivesOnItAboveAndBelow) {
    for (float dz : {4.0f, -3.0f}) {
        player->m_pitch = 0.0f;
        Frames(1);
        const CVector3 point = Eye() + CVector3(5.0f, 5.0f, dz);
        player->GetLookAt().Enable(point, 20.0f);
        Frames(20);
        CVector3 want = point - Eye();
        want.Normalize();
        const CVector3 forward = ViewForward();
        EXPECT_NEAR(forward.Dot(want), 1.0f, 1e-3f) << dz;
        EXPECT_EQ(player->GetPitch() < 0.0f, dz > 0.0f) << "looking up is a negative pitch";
        player->GetLookAt().Disable();
    }
    // Enabling with no node switches it off; a node destroyed on the way leaves its last place.
    player->GetLookAt().Enable(static_cast<ISceneNode*>(nullptr), 10.0f);
    EXPECT_FALSE(player->IsLookingAt());
    auto node = std::make_unique<CStaticObject>();
    node->m_matrix.GetSlot(0);
    node->m_matrix.SetPos(Eye() + CVector3(0.0f, -5.0f, 0.0f));
    player->GetLookAt().Enable(node.get(), 10.0f);
    Frames(2);
    node.reset();
    EXPECT_EQ(player->GetLookAt().GetNode(), nullptr);
    Frames(10);
    EXPECT_NEAR(ViewForward().y, -1.0f, 1e-3f) << "turned around to where the node was";
}

TEST_F(PlayerViewTest, TheLookatTriggerAnswersInsideItsConeEveryFrame) {
    TriggerObject placed;
    shooter_test::FlexTrigger flex(placed);
    ASSERT_TRUE(host.load_simple_recorder("SpotScript", {CPlayerObject::EVENT_LOOKAT_TRIGGER}));
    BSObject* spot = host.start("SpotScript", &placed);
    ASSERT_NE(spot, nullptr);
    const CVector3 p = player->m_tmLocalToWorld.GetPos();
    struct Case {
        const char* what;
        CVector3 at, forward;
        float distance, degrees;
        bool answers;
    };
    const Case cases[] = {
        {"straight ahead", {p.x, p.y + 10.0f, p.z}, {1, 0, 0}, 0.0f, 10.0f, true},
        {"ahead through the distance", {p.x - 4.0f, p.y + 10.0f, p.z}, {1, 0, 0}, 4.0f, 10.0f, true},
        {"off to the right", {p.x + 10.0f, p.y, p.z}, {1, 0, 0}, 0.0f, 10.0f, false},
        {"off to the side of a wide cone", {p.x + 3.0f, p.y + 10.0f, p.z}, {0, 1, 0}, 0.0f, 20.0f, true},
        {"off to the side of a narrow cone", {p.x + 3.0f, p.y + 10.0f, p.z}, {0, 1, 0}, 0.0f, 10.0f, false},
    };
    for (const Case& c : cases) {
        CMatrix m;
        m.GetSlot(0);
        m.SetFront(c.forward);
        m.SetRight(c.forward.Cross(CVector3(0, 0, 1)));
        m.SetPos(c.at);
        flex.SetMatrix(m);
        player->HandleLookatTrigger(spot, c.degrees, c.distance);
        host.deliveries.clear();
        Frames(3);
        int answers = 0;
        for (const auto& d : host.deliveries)
            if (d.object == spot && d.event == CPlayerObject::EVENT_LOOKAT_TRIGGER) {
                ++answers;
                EXPECT_EQ(d.sender, static_cast<u32>(reinterpret_cast<uintptr_t>(script))) << c.what;
            }
        EXPECT_EQ(answers, c.answers ? 3 : 0) << c.what;
    }
    player->HandleLookatTrigger(nullptr, 10.0f, 0.0f);
    host.deliveries.clear();
    Frames(2);
    EXPECT_TRUE(host.deliveries.empty());

    // A trigger whose script object is destroyed is forgotten.
    player->HandleLookatTrigger(spot, 180.0f, 0.0f);
    host.destroy(spot);
    Frames(2);
    EXPECT_EQ(player->m_pLookatTrigger, nullptr);
}

} // namespace player_view_test
