// The co-op player: the fields a level start and a reset give, the warp view, the end-of-world
// list, the third-person body of its own skin, the movement lock and the covering-fire record.
#include "tests/object/player_fixture.h"

#include "source/object/hierobject.h"
#include "tests/support/coop_program.h"

#include <string>

namespace {

using namespace player_test;

using P = CPlayerObject;

// The co-op view and the shot record need the co-op switch, and the view needs the co-op program
// as well. The program is a member, so it is in place before SetUp runs and lasts until after
// TearDown.
class PlayerCoopTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        g_bCoopMultiplayer = 1;
        g_inputMgr.SetKeymap(0, &g_keymap); // each co-op device reads its own map
    }
    void TearDown() override {
        g_bCoopMultiplayer = 0;
        PlayerTest::TearDown();
    }
    shooter_test::ScopedCoopProgram m_program{true};
};

TEST_F(PlayerCoopTest, InitGivesTheCoopValuesAndResetClearsTheTimers) {
    // These fields first get values that differ from the ones checked after Init, so a field that
    // Init left alone would show.
    player->m_firedFlag = 1;
    player->m_timeSinceFired = 9.0f;
    player->m_warpFOV = 44.0f;
    player->m_firingCounter = 7;
    player->m_currentCompartment = 5;
    player->m_leading = 0;
    player->m_respawnTimer = 3.0f;
    player->m_respawnStartPointID = 4;
    player->m_forcedCrouch = player->m_insideCrouchAction = player->m_shoulderClimbPlatformActive = 1;
    player->m_vehicleGunRecoil.offset = 0.5f;
    player->m_stateFlags |= P::PF_MECH_MOUNTED;
    player->m_stateFlags2 |= P::PF2_HOLSTERED;
    const int ids[] = {1, 2};
    player->SetEOWCheckData(2, ids);
    player->Init();

    EXPECT_EQ(player->m_firedFlag, 0);
    EXPECT_EQ(player->m_timeSinceFired, 0.0f);
    EXPECT_EQ(player->GetWarpFOV(), 40.0f);
    EXPECT_EQ(player->m_firingCounter, 0);
    EXPECT_EQ(player->m_fieldOfView, 40.0f) << "a co-op player sees wider";
    EXPECT_EQ(player->m_currentCompartment, 0);
    EXPECT_EQ(player->m_leading, 1);
    EXPECT_EQ(player->m_respawnTimer, 0.0f);
    EXPECT_EQ(player->m_respawnStartPointID, -1);
    // Each of the three was set to 1, so one left over would make the sum at least 1.
    EXPECT_EQ(player->m_forcedCrouch + player->m_insideCrouchAction + player->m_shoulderClimbPlatformActive, 0);
    EXPECT_EQ(player->m_vehicleGunRecoil.offset, 0.0f);
    EXPECT_EQ(player->m_vehicleGunRecoil.step, 1.0f);
    EXPECT_EQ(player->m_vehicleGunRecoil.limit, 1.0f);
    EXPECT_EQ(player->m_vehicleGunRecoil.amplitude, 0.006f);
    EXPECT_FALSE(player->m_stateFlags & P::PF_MECH_MOUNTED);
    EXPECT_FALSE(player->m_stateFlags2 & P::PF2_HOLSTERED);
    // Before Init these add up to 6: armed 1, count 2, ids 1 and 2.
    EXPECT_EQ(player->m_eowArmed + player->m_eowCount + player->m_eowIds[0] + player->m_eowIds[1], 0);

    // Reset is checked apart from Init, with fresh values, because Init has just brought the
    // compartment and the respawn timer to 0.
    player->m_currentCompartment = 6;
    player->m_respawnTimer = 100.0f;
    player->m_spawnProtection = 50.0f;
    player->Reset();
    EXPECT_EQ(player->m_currentCompartment, 0);
    EXPECT_EQ(player->m_respawnTimer, 0.0f);
    EXPECT_EQ(player->m_spawnProtection, 0.0f);
}

TEST_F(PlayerCoopTest, OutsideACoopGameTheViewKeepsItsOwnFieldOfView) {
    g_bCoopMultiplayer = 0;
    player->Init();
    EXPECT_EQ(player->m_fieldOfView, DEFAULT_FOV);
    {
        // Replaces the fixture's co-op program for this block, to show that the switch and the
        // program are both needed for the wider view.
        shooter_test::ScopedCoopProgram versus(false);
        g_bCoopMultiplayer = 1; // the switch alone does not make `shooter` a co-op game
        player->Init();
        EXPECT_EQ(player->m_fieldOfView, DEFAULT_FOV);
    }
}

TEST_F(PlayerCoopTest, TheWarpViewWidensWithItsShareUnlessAnEffectRuns) {
    const struct {
        float t;
        float fov;
    } cases[] = {{0.0f, 40.0f}, {0.5f, 42.5f}, {1.0f, 45.0f}};
    // The view grows in a straight line from 40 by 5 degrees over the whole share: at 0.5 it is 40
    // + 0.5 * 5 = 42.5. The last case leaves it at 45, which the check after the loop relies on.
    for (const auto& c : cases) {
        player->SetWarpFOV(c.t);
        EXPECT_FLOAT_EQ(player->GetWarpFOV(), c.fov) << c.t;
    }
    player->m_warpEffect = 1;
    // A share of 0 would give 40, so the 45 found afterwards can only be the value left by the
    // loop.
    player->SetWarpFOV(0.0f);
    EXPECT_FLOAT_EQ(player->GetWarpFOV(), 45.0f) << "a running warp effect keeps the view";
}

TEST_F(PlayerCoopTest, TheEndOfWorldListKeepsAtMostThreeIds) {
    const int ids[] = {11, 12, 13, 14, 15};
    const struct {
        int count;
        int stored;
        int first;
        int third;
        bool logged;
    } cases[] = {
            {2, 2, 11, 0, false},
            {5, 3, 11, 13, true},
            {0, 0, 0, 0, false},
            {-4, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        // Without this the ids of the case before would remain: after the case with five ids the
        // third slot holds 13, while the next case expects 0.
        player->ResetEOWCheckData();
        // The log is emptied for each case, or the message from the five-id case would also be
        // found in the cases after it.
        object_test::Captured().clear();
        player->SetEOWCheckData(c.count, ids);
        // The list is armed even when nothing is stored, as with the counts 0 and -4. A negative
        // count is stored as 0.
        EXPECT_EQ(player->m_eowArmed, 1) << c.count;
        EXPECT_EQ(player->m_eowCount, c.stored) << c.count;
        EXPECT_EQ(player->m_eowIds[0], c.first) << c.count;
        EXPECT_EQ(player->m_eowIds[2], c.third) << c.count;
        // Of five ids the first three are kept and 14 and 15 are dropped. The text looked for is
        // the one about the last.
        EXPECT_EQ(object_test::Captured().find("id 15 (5 of 5) dropped") != std::string::npos, c.logged) << c.count;
    }
    player->ResetEOWCheckData();
    EXPECT_EQ(player->m_eowArmed + player->m_eowCount + player->m_eowIds[0] + player->m_eowIds[1] +
                      player->m_eowIds[2],
              0);
}

TEST_F(PlayerCoopTest, AShotIsRecordedAsCoveringFireThatAgesWithTheFrames) {
    CMatrix facing;
    // A turned player makes the recorded direction differ from plain +y, so it has to come from
    // the player's own matrix.
    facing.BuildRotZ(0.5f);
    facing.SetPos(Position());
    player->SetTMLocalToWorld(facing);
    // Starts away from 0, so the check below proves that the shot itself restarts the clock.
    player->m_timeSinceFired = 50.0f;
    player->FireMyWeapon(1.0f);
    EXPECT_EQ(player->m_firedFlag, 1);
    EXPECT_EQ(player->m_timeSinceFired, 0.0f);
    EXPECT_EQ(player->m_firingDirection, facing.GetFront());
    // The clock gains 1 a frame, so three frames after the shot it reads 3.
    Frames(3);
    EXPECT_FLOAT_EQ(player->m_timeSinceFired, 3.0f);
    // The flag gates the clock: once it is cleared the time stands still at 3 instead of going on
    // to 5.
    player->m_firedFlag = 0; // the AI lost interest
    Frames(2);
    EXPECT_FLOAT_EQ(player->m_timeSinceFired, 3.0f);

    g_bCoopMultiplayer = 0;
    // The flag is still 0 from above and the time gets a value of its own, so a shot recorded here
    // would change both.
    player->m_timeSinceFired = 7.0f;
    player->FireMyWeapon(1.0f);
    EXPECT_EQ(player->m_firedFlag, 0) << "only a co-op game records shots";
    EXPECT_EQ(player->m_timeSinceFired, 7.0f);
}

TEST_F(PlayerCoopTest, AHeldPlayerTurnsButDoesNotMove) {
    // Each entry switches one lock on and off. The lambdas capture nothing, which lets them be
    // stored as plain function pointers.
    const struct {
        const char* what;
        void (*hold)(CPlayerObject&, bool);
    } locks[] = {
            {"tutorial box", [](CPlayerObject& p, bool on) { on ? p.m_stateFlags2 |= P::PF2_TUTORIAL_HOLD : p.m_stateFlags2 &= ~P::PF2_TUTORIAL_HOLD; }},
            {"timed task", [](CPlayerObject& p, bool on) { on ? p.m_stateFlags2 |= P::PF2_TIMED_TASK : p.m_stateFlags2 &= ~P::PF2_TIMED_TASK; }},
            {"lock in place", [](CPlayerObject& p, bool on) { p.m_forcedCrouch = on; }},
            {"own platform", [](CPlayerObject& p, bool on) { p.m_shoulderClimbPlatformActive = on; }},
    };
    for (const auto& lock : locks) {
        SCOPED_TRACE(lock.what);
        // Every lock starts from the same place, since the walk at the end of the previous round
        // has moved the player.
        Place(CVector3(0.0f, 0.0f, kRestZ));
        Frames(2);
        const CVector3 start = Position();
        lock.hold(*player, true);
        PADStatus s{};
        s.stickY = 127;     // walk forward
        s.substickX = 127;  // and turn
        pads->Set(0, s);
        const float heading = player->GetHeading();
        for (int i = 0; i < 10; ++i) {
            // Set again before each frame, so the lock has to hold against a fresh push every time
            // and not just against the first.
            player->m_worldVelocity.Set(0.5f, 0.5f, 0.0f); // whatever pushes it
            Frames(1);
        }
        EXPECT_NEAR((Position() - start).Length(), 0.0f, 1e-4f);
        EXPECT_LT(player->GetHeading(), heading - 0.05f) << "it still turns";
        lock.hold(*player, false);
        // The stick is still pushed forward from before, so lifting the lock is enough to set the
        // player walking.
        Frames(10);
        EXPECT_GT((Position() - start).Length(), 0.1f) << "released, it walks again";
        Hold(0);
        Frames(2);
    }
}

// Headings past pi are brought back by a full turn, except for a rider who is not on the gun while
// the partner is: there the allowed range can reach below -pi, and wrapping would throw the
// heading out of it.
TEST_F(PlayerCoopTest, TheHeadingWrapsOnlyInACoopGameAndNotBesideAVehicleGunner) {
    CPlayerObject partner;
    partner.Init();
    partner.m_playerIndex = 1;
    g_scene.AddPlayer(&partner);
    const struct {
        const char* what;
        int coop;
        u32 partnerFlags, ownFlags;
        bool wraps;
    } cases[] = {
            {"a co-op game", 1, 0, 0, true},
            {"the co-op program outside a co-op game", 0, 0, 0, false},
            {"riding beside the vehicle's gunner", 1, P::PF_MECH_MOUNTED, P::PF_ATTACHED, false},
            {"on the vehicle gun itself", 1, P::PF_MECH_MOUNTED, P::PF_ATTACHED | P::PF_MECH_MOUNTED, true},
            {"riding while the partner is on foot", 1, 0, P::PF_ATTACHED, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_bCoopMultiplayer = c.coop;
        partner.m_stateFlags = c.partnerFlags;
        player->m_stateFlags = c.ownFlags;
        player->m_heading = 3.1f;
        player->m_yawRate = 0.1f;
        player->AttemptUpdateFacing(1.0f);
        // 3.1 + 0.1 * 1 = 3.2 lies past pi, so wrapped it becomes 3.2 - 6.283 = -3.083.
        EXPECT_NEAR(player->m_heading, c.wraps ? 3.2f - 2.0f * 3.14159265f : 3.2f, 1e-4f);
    }
    player->m_stateFlags = 0;
    // The partner is a local, so it has to leave the scene before the test returns.
    g_scene.Remove(partner);
}

// A rider on a prop (held at its seat) and its partner, who may man the vehicle's gun.
class PlayerCoopRiderTest : public PlayerCoopTest {
protected:
    void SetUp() override {
        PlayerCoopTest::SetUp();
        partner.Init();
        partner.m_playerIndex = 1;
        g_scene.AddPlayer(&partner);
        vehicle.Init(&vehicle, 0, 0, 0, CVector3(0.0f, 5.0f, kRestZ));
        Frames(2);
        // The seat is put where the player already stands, after two frames to settle, so being
        // held to it does not move the player.
        player->m_seatPosition = Position();
        player->m_stateFlags |= P::PF_ATTACHED;
        host.deliveries.clear();
    }
    void TearDown() override {
        player->m_stateFlags &= ~P::PF_ATTACHED;
        // The partner may still point at the vehicle, and both are members that end with the
        // fixture. The link and the scene entry go before the base teardown.
        partner.m_mountedOwner = nullptr;
        g_scene.Remove(partner);
        PlayerCoopTest::TearDown();
    }
    // The C-stick from the next frame on (right turns clockwise).
    void Turn(s8 x) {
        PADStatus s{};
        // A positive x lowers the heading and a negative one raises it.
        s.substickX = x;
        pads->Set(0, s);
    }
    CPlayerObject partner;
    CHierObject vehicle;
};

// With h = pi / 2 the heading is held between h - pi and h, so 2.5 comes back to 1.571 and -2.0 to
// -1.571. Near a half turn the range lies below -pi instead: a heading of 0 is pulled to its upper
// end, -3.1.
TEST_F(PlayerCoopRiderTest, BesideTheVehiclesGunnerTheViewKeepsToTheVehiclesSide) {
    // h is the engine's arctangent of the vehicle's first axis, MathFunAtan2F(a.x, a.y): the
    // vehicle's turn - pi / 2.
    partner.m_stateFlags |= P::PF_MECH_MOUNTED;
    partner.m_mountedOwner = &vehicle;
    const struct {
        const char* what;
        float vehicleTurn, heading, want;
    } cases[] = {
            {"h = pi / 2, within", 3.14159265f, 0.5f, 0.5f},
            {"h = pi / 2, past h", 3.14159265f, 2.5f, 3.14159265f / 2.0f},
            {"h = pi / 2, past h - pi", 3.14159265f, -2.0f, -3.14159265f / 2.0f},
            {"h = 3.05: the range is [-6.1, -3.1]", 3.05f + 3.14159265f / 2.0f, 0.0f, -3.1f},
            {"h = 3.05, below -6.1", 3.05f + 3.14159265f / 2.0f, -7.0f, -6.1f},
            {"h = 3.05, within and not wrapped", 3.05f + 3.14159265f / 2.0f, -5.0f, -5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMatrix m;
        m.BuildRotZ(c.vehicleTurn);
        // Only the turn changes from case to case; the position is carried over from the old
        // matrix.
        m.SetPos(vehicle.m_matrix.GetPos());
        vehicle.m_matrix = m;
        player->m_heading = c.heading;
        // Set anew for each case, because the frames of the case before have already cut it to
        // 0.75.
        player->m_pitch = 1.2f;
        Frames(2);
        EXPECT_NEAR(player->GetHeading(), c.want, 2e-3f);
        EXPECT_NEAR(player->GetPitch(), 0.75f, 1e-5f) << "the pitch is capped";
    }
    // Without the gunner the rider looks where it likes.
    partner.m_stateFlags &= ~P::PF_MECH_MOUNTED;
    player->m_heading = 2.5f;
    player->m_pitch = 1.2f;
    Frames(1);
    EXPECT_NEAR(player->GetHeading(), 2.5f, 1e-5f);
    EXPECT_NEAR(player->GetPitch(), 1.2f, 1e-5f);
}

TEST_F(PlayerCoopRiderTest, RidingTogetherTheViewCannotSweepAcrossThePartner) {
    player->m_stateFlags2 |= P::PF2_RIDING_TOGETHER;
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(Position() + CVector3(0.0f, 3.0f, 0.0f)); // straight ahead
    partner.m_tmLocalToWorld = at;
    const float heading = player->GetHeading();
    Turn(100);
    Frames(6);
    EXPECT_NEAR(player->GetHeading(), heading, 1e-5f) << "the turn towards the partner is held back";
    // The partner has not moved and is still in view, so this shows that just one direction is
    // blocked and not turning as such.
    Turn(-100);
    Frames(6);
    EXPECT_GT(player->GetHeading(), heading + 0.05f) << "turning back is free";

    // Out of view (behind), either way is free, and the held-back way is forgotten.
    at.SetPos(Position() - CVector3(0.0f, 3.0f, 0.0f));
    partner.m_tmLocalToWorld = at;
    const float back = player->GetHeading();
    Turn(100);
    Frames(6);
    EXPECT_LT(player->GetHeading(), back - 0.05f);
    EXPECT_EQ(player->m_facingTurnSign, 0.0f);
    Turn(0);
}

TEST_F(PlayerCoopRiderTest, AStillRiderReportsStandingEveryFrame) {
    player->m_movementState = 1; // it was walking when it climbed on
    Frames(5);
    // The vector takes parentheses on purpose: five entries of 0. With braces it would hold the
    // two values 5 and 0.
    EXPECT_EQ(Events(kEventMovementState), (std::vector<u32>(5, 0u))) << "132 with 0, every frame";
    EXPECT_EQ(player->m_movementState, 0);
    // Outside a co-op game a rider reports only a change.
    g_bCoopMultiplayer = 0;
    host.deliveries.clear();
    // The movement state is already 0 from the first half, so there is no change to report and the
    // list stays empty.
    Frames(5);
    EXPECT_TRUE(Events(kEventMovementState).empty());
}

} // namespace
