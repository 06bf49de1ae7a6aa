// The co-op warps over the warp world (a hole with an island, a pass-through tile, a wall): where a
// catch-up puts the trailing player, the legality of a spot, the warp effect on the view, the
// heading on a mounted gun, and the game loop's two-player rules (leader, warp warning, the
// distance limit, the dead player's chase camera).
#include "tests/object/player_fixture.h"

#include "lib/system/mathfun.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmenttriggers.h"
#include "source/display/fog.h"
#include "source/game_logic/twoplayerrules.h"
#include "source/game_logic/warpsettings.h"
#include "tests/support/coop_program.h"

#include <cmath>

namespace player_warp_test {

using namespace player_test;
namespace wp = tools::cdb::warp_world;
using P = CPlayerObject;

// The catch-up's sweep turns around the partner in multiples of this angle: four steps make a
// quarter of a full turn, two steps half of that.
constexpr float kStep = 0.3926991f; // an eighth of a half turn

CMatrix WarpPose(float heading, const CVector3& at) {
    CMatrix m;
    m.BuildRotZ(heading);
    m.SetPos(at);
    return m;
}

// Where a catch-up tries a spot: `distance` behind the partner along heading `theta`.
CVector3 CatchupSpot(const CVector3& centre, float theta, float distance) {
    // Turns the vector that points backwards at heading 0. With centre (-2, 10), heading 0 and
    // distance 3 the result is (-2, 7).
    CMatrix turn;
    turn.BuildRotZ(theta);
    return centre + turn.TransformVector(CVector3(0.0f, -distance, 0.0f));
}

void ExpectNear(const CVector3& a, const CVector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Runs two co-op players in the warp world and saves the global warp settings and fog that the
// tests change. Tests place the partner, trigger a warp and then read the player's position along
// with the counters of ground lines, room spheres and sight lines, which tell how far the search
// went and which checks refused a spot.
class PlayerWarpTest : public PlayerTest {
protected:
    // Makes the base fixture use the warp world in place of its own scene.
    tools::cdb::Image WorldScene() const override { return tools::cdb::warp_world_scene(); }
    void SetUp() override {
        PlayerTest::SetUp();
        g_bCoopMultiplayer = 1;
        // Runs after the co-op flag is set, so both players are initialised with co-op on.
        player->Init();
        partner = new CPlayerObject();
        partner->Init();
        partner->m_playerIndex = 1;
        g_scene.AddPlayer(partner);
        // A starting place well away from the spots the tests expect, so a warp that does not
        // happen is noticed.
        player->SetTMLocalToWorld(WarpPose(0.0f, CVector3(-12.0f, 12.0f, kRestZ)));
        // Sight lines are counted in a global object, so the count has to start from 0 for each
        // test.
        g_aigAIFilterGlobalObject.m_collisionLines = 0;
        m_settings[0] = LEVEL_SPEC_WARP_DIST;
        m_settings[1] = DIST_TO_ALLOW_BEFORE_WARP;
        m_settings[2] = WARP_AMBER_DIST;
        // A catch-up copies the partner's fog into the player's slot, so both slots are saved here
        // and restored in TearDown.
        m_fog[0] = g_fogCoop[0];
        m_fog[1] = g_fogCoop[1];
        CoopResetTwoPlayerRules();
        ClearCompartmentTriggers();
    }
    void TearDown() override {
        LEVEL_SPEC_WARP_DIST = m_settings[0];
        DIST_TO_ALLOW_BEFORE_WARP = m_settings[1];
        WARP_AMBER_DIST = m_settings[2];
        g_fogCoop[0] = m_fog[0];
        g_fogCoop[1] = m_fog[1];
        ClearCompartmentTriggers();
        // Releases the tables that the derived fixture sets up. In the test that releases them
        // itself, this is a second call.
        BSUtilReleaseCompartmentTables();
        CoopResetTwoPlayerRules();
        // The scene holds the partner by plain pointer, so it is emptied before the partner is
        // deleted.
        g_scene.Reset();
        delete partner;
        g_bCoopMultiplayer = 0;
        PlayerTest::TearDown();
    }
    // Replaces the partner's whole first flag word, so leaving out the flags also ends a crouch or
    // a gun mount from an earlier call.
    void PlacePartner(float heading, const CVector3& at, u32 flags = 0) {
        partner->SetTMLocalToWorld(WarpPose(heading, at));
        partner->m_stateFlags = flags;
    }
    CVector3 Island() const { return CVector3(wp::kIslandX, wp::kIslandY, kRestZ); }

    CPlayerObject* partner = nullptr;
    shooter_test::ScopedCoopProgram m_program{true};
    float m_settings[3] = {};
    CFog m_fog[2];
};

// --- the catch-up --------------------------------------------------------------------------------

TEST_F(PlayerWarpTest, OnOpenGroundThePlayerLandsThreeBehindFacingThePartnersWay) {
    // A heading other than 0 shows that "behind" follows the partner's facing and not a world
    // axis.
    const float h = 0.3f;
    const CVector3 at(-2.0f, 10.0f, kRestZ);
    PlacePartner(h, at);
    // The velocity, flags, icon, fog and far distance set from here on are all left in a state the
    // catch-up has to change.
    player->m_worldVelocity = CVector3(1.0f, 2.0f, 3.0f);
    player->m_stateFlags2 |= P::PF2_TUTORIAL_HOLD | P::PF2_HOLSTERED;
    player->m_hud.mechIconOn = 1;
    g_fogCoop[1].m_colour = CColor(10, 20, 30, 255);
    g_fogCoop[1].m_start = 12.0f;
    g_fogCoop[1].m_end = 80.0f;
    partner->m_camera.m_far = 321.0f;

    player->Catchup(partner, false);

    ExpectNear(Position(), CatchupSpot(at, h, 3.0f), "three behind");
    EXPECT_NEAR(player->GetHeading(), h, 1e-5f);
    // Two seconds at 59.94 ticks a second.
    EXPECT_FLOAT_EQ(player->GetProtectionTimer(), 119.88f);
    // One of each check means that the very first spot was accepted.
    EXPECT_EQ(player->m_warpLog.groundLines, 1);
    EXPECT_EQ(player->m_warpLog.roomSpheres, 1);
    EXPECT_EQ(g_aigAIFilterGlobalObject.m_collisionLines, 1) << "one sight line";
    EXPECT_EQ(player->m_worldVelocity.x + player->m_worldVelocity.y + player->m_worldVelocity.z, 0.0f);
    EXPECT_TRUE(player->m_stateFlags & P::PF_GROUNDED);
    EXPECT_FALSE(player->m_stateFlags2 & (P::PF2_TUTORIAL_HOLD | P::PF2_HOLSTERED));
    EXPECT_EQ(player->m_hud.mechIconOn, 0);
    // Slot 1 is the partner's fog and slot 0 the player's: the arriving player takes over the view
    // settings of the place it comes to.
    EXPECT_EQ(g_fogCoop[0].m_colour.b, 30);
    EXPECT_EQ(g_fogCoop[0].m_end, 80.0f);
    EXPECT_EQ(player->m_camera.m_far, 321.0f);
    EXPECT_EQ(player->m_warpEffect, 0) << "no effect asked";
    // The matrix kept for leaving a mount moves too; otherwise a later dismount would use the
    // place from before the warp.
    ExpectNear(player->m_tmMountSaved.GetPos(), CatchupSpot(at, h, 3.0f), "the dismount matrix follows");
}

TEST_F(PlayerWarpTest, AWallBehindThePartnerTurnsTheSweepToTheFirstSpotInSightWithRoom) {
    // Behind and a quarter turn off: the wall hides them; three eighths off: in sight, but the wall
    // is too close for the body; half a turn off: taken.
    const CVector3 at(8.0f, 8.0f, kRestZ);
    PlacePartner(0.0f, at);
    player->Catchup(partner, true);
    ExpectNear(Position(), CatchupSpot(at, -4.0f * kStep, 3.0f), "h - pi/2");
    EXPECT_NEAR(player->GetHeading(), 0.0f, 1e-5f);
    // The counts show the order of the checks. Four spots get a sight line and two are hidden, so
    // just two go on to the ground line and the room sphere; the sphere refuses the first of these
    // and accepts the second.
    EXPECT_EQ(g_aigAIFilterGlobalObject.m_collisionLines, 4);
    EXPECT_EQ(player->m_warpLog.groundLines, 2);
    EXPECT_EQ(player->m_warpLog.roomSpheres, 2);
    EXPECT_EQ(player->m_warpEffect, 1);
    // The effect opens the view to 45 degrees at once; it eases back to 40 over the following
    // frames.
    EXPECT_EQ(player->m_fieldOfView, 45.0f);
    EXPECT_EQ(player->m_hud.whiteFlashRequested, 1);
}

TEST_F(PlayerWarpTest, WhenEverySpotIsRefusedThePlayerStandsOnThePartnersSpotOrItsDismountMatrix) {
    // The island is surrounded by the hole, so the spots around the partner have no ground below
    // them.
    PlacePartner(0.5f, Island());
    player->Catchup(partner, false);
    ExpectNear(Position(), Island(), "the partner's spot");
    EXPECT_NEAR(player->GetHeading(), 0.5f, 1e-5f);
    EXPECT_EQ(player->m_warpLog.groundLines, 1 + 458) << "the sweep's candidates";
    // The ground check comes before the room check, so spots over the hole never cost a sphere
    // test.
    EXPECT_EQ(player->m_warpLog.roomSpheres, 0);

    // On a mounted gun the partner's matrix from before it mounted is taken.
    const CVector3 dismount(-7.5f, -8.5f, kRestZ);
    PlacePartner(0.5f, Island(), P::PF_ON_MOUNTED_GUN);
    // The partner itself stays on the island; the player must follow the saved matrix and not the
    // partner's current place.
    partner->m_tmMountSaved = WarpPose(0.0f, dismount);
    player->Catchup(partner, false);
    ExpectNear(Position(), dismount, "the dismount matrix");
}

TEST_F(PlayerWarpTest, APartnerOnAVehicleGunNeedsNoSightAndTriesSixAndNine) {
    PlacePartner(0.0f, Island(), P::PF_MECH_MOUNTED);
    player->Catchup(partner, false);
    ExpectNear(Position(), CatchupSpot(Island(), -2.0f * kStep, 6.0f), "six away, h - pi/4");
    EXPECT_EQ(g_aigAIFilterGlobalObject.m_collisionLines, 0) << "no sight lines";
    // The same 459 refusals as for a partner on foot, then one more ground line for the spot six
    // away, which is taken. The distance of nine is not reached here.
    EXPECT_EQ(player->m_warpLog.groundLines, 1 + 458 + 1);
}

TEST_F(PlayerWarpTest, ACrouchedPartnerMakesTheArrivingPlayerCrouch) {
    PlacePartner(0.0f, CVector3(-2.0f, 10.0f, kRestZ), P::PF_CROUCHED);
    // The player arrives in the middle of a change of height. The catch-up ends that change at
    // once and shortens the capsule as well, so the body matches the crouch from the first frame.
    player->m_stateFlags |= P::PF_HEIGHT_TRANSITION;
    player->m_eyeHeightRate = 0.04f;
    player->Catchup(partner, false);
    EXPECT_TRUE(player->m_stateFlags & P::PF_CROUCHED);
    EXPECT_FALSE(player->m_stateFlags & P::PF_HEIGHT_TRANSITION);
    EXPECT_EQ(player->m_eyeHeightRate, 0.0f);
    EXPECT_EQ(player->m_localCapsule.GetLine().end.z, 0.5f);
}

TEST_F(PlayerWarpTest, NoPartnerOrALinkedStartPointMovesNobody) {
    const CVector3 before = Position();
    player->Catchup(nullptr, true);
    player->Catchup(player, true);
    PlacePartner(0.0f, CVector3(-2.0f, 10.0f, kRestZ));
    // A linked start point rules out the catch-up even with a valid partner.
    player->m_respawnStartPointID = 3;
    player->Catchup(partner, true);
    ExpectNear(Position(), before, "not moved");
    EXPECT_EQ(player->m_warpEffect, 0);
    // The log counts calls, including the three that were refused here; it is not a count of
    // moves.
    EXPECT_EQ(player->m_warpLog.catchups, 3);
}

TEST_F(PlayerWarpTest, AScriptedWarpStopsThePlayerOnTheGroundWithTheEffect) {
    player->m_worldVelocity = CVector3(1.0f, 0.0f, -2.0f);
    player->m_stateFlags &= ~P::PF_GROUNDED;
    player->ForceWarpSetUp();
    EXPECT_EQ(player->m_worldVelocity.x + player->m_worldVelocity.z, 0.0f);
    EXPECT_TRUE(player->m_stateFlags & P::PF_GROUNDED);
    EXPECT_EQ(player->m_warpEffect, 1);
    EXPECT_EQ(player->m_hud.whiteFlashRequested, 1);
}

// --- legality, the view, the heading -------------------------------------------------------------

TEST_F(PlayerWarpTest, ASpotIsLegalOverGroundOrPassThroughAndNotOverTheHole) {
    // The player's own check also asks whether its body fits, while the free function judges the
    // position alone. The spot next to the wall is the row where they differ.
    const struct {
        CVector3 at;
        bool player, position;
        const char* name;
    } cases[] = {
        {CVector3(-2.0f, 10.0f, kRestZ), true, true, "open floor"},
        {CVector3(-11.0f, -11.0f, kRestZ), false, false, "over the hole"},
        {CVector3(wp::kPassX, wp::kPassY, kRestZ), true, true, "over pass-through"},
        {CVector3(8.0f, 6.5f, kRestZ), false, true, "ground, but the wall is in the way of the body"},
        {CVector3(20.0f, 0.0f, kRestZ), false, false, "beyond the ledge"},
    };
    for (const auto& c : cases) {
        // The player's check takes no position, so the player has to be moved to the spot first.
        player->SetTMLocalToWorld(WarpPose(0.0f, c.at));
        EXPECT_EQ(player->IsWorldPositionLegal(), c.player) << c.name;
        EXPECT_EQ(IsWorldPositionLegal(c.at), c.position) << c.name;
    }
}

TEST_F(PlayerWarpTest, TheWarpEffectEasesBackToFortyAndEndsThere) {
    player->SetWarpEffect();
    player->SetWarpFOV(1.0f);
    // A running effect owns the view, so the request is dropped and does not take over later.
    EXPECT_EQ(player->GetWarpFOV(), 40.0f) << "ignored while the effect runs";
    Frames(30);
    EXPECT_EQ(player->m_fieldOfView, 40.0f);
    EXPECT_EQ(player->m_warpEffect, 0);
    // Then the warp view: wider as the partner nears the warp distance.
    player->SetWarpFOV(0.5f);
    Frames(30);
    // Half of the way from 40 to 45 degrees.
    EXPECT_FLOAT_EQ(player->m_fieldOfView, 42.5f);
}

TEST_F(PlayerWarpTest, OnAMountedGunTheHeadingFollowsTheTransform) {
    player->SetTMLocalToWorld(WarpPose(0.7f, CVector3(-2.0f, 10.0f, kRestZ)));
    // Stored heading and transform deliberately disagree, 0.1 against 0.7, so the result shows
    // which of them GetHeading used.
    player->m_heading = 0.1f;
    EXPECT_EQ(player->GetHeading(), 0.1f);
    player->m_stateFlags |= P::PF_ON_MOUNTED_GUN;
    const CVector3 f = player->m_tmLocalToWorld.GetFront();
    EXPECT_FLOAT_EQ(player->GetHeading(), MathFunAtan2F(f.x, f.y));
    EXPECT_NEAR(std::fabs(player->GetHeading()), 0.7f, 1e-5f);
}

// --- the two-player rules of the game loop ---------------------------------------------------------

class TwoPlayerRulesTest : public PlayerWarpTest {
protected:
    void SetUp() override {
        PlayerWarpTest::SetUp();
        // Bit j of entry i means that compartments i and j share a border. The chain gives 0b10,
        // 0b101, 0b1010 and 0b100 for 0 to 3; the rest stay 0 and have no neighbours.
        u32 masks[32] = {};
        for (int i = 0; i < 4; ++i)
            masks[i] = (i > 0 ? 1u << (i - 1) : 0u) | (i < 3 ? 1u << (i + 1) : 0u); // a chain 0-1-2-3
        BSUtilUseCompartmentConnections(masks);
        // Hops to the objective: 3, 2, 1 and 0 along the chain, and 32 for compartments outside
        // it.
        for (int i = 0; i < 32; ++i)
            g_pCptDistancesFromObjective[i] = i < 4 ? 3 - i : 32; // the objective in 3
        for (int i = 0; i < 4; ++i)
            g_pLoadedCptIDs[i] = i;
    }
    void Set(CPlayerObject* p, int compartment, const CVector3& at, u32 flags = 0, float respawn = 0.0f) {
        p->SetTMLocalToWorld(WarpPose(0.0f, at));
        p->m_currentCompartment = compartment;
        p->m_stateFlags = flags;
        p->m_respawnTimer = respawn;
        // Both players start as leader, so a rule that decides nothing is visible as -1 from
        // Leader. Tests that skip DetermineLeadingPlayer clear one flag by hand.
        p->m_leading = 1;
    }
    // Gives the index of the leading player, -1 if both lead and -2 if neither does.
    int Leader() const { return player->m_leading ? (partner->m_leading ? -1 : 0) : (partner->m_leading ? 1 : -2); }
};

TEST_F(TwoPlayerRulesTest, TheLeaderIsFewerBordersFromTheObjectiveUnlessDeadOrOnAPropOrVehicleGun) {
    const CVector3 a(-2.0f, 10.0f, kRestZ), b(2.0f, 10.0f, kRestZ);
    CVector3 trigger(2.0f, 11.0f, kRestZ);
    // The trigger is 1 unit from b and about 4.1 from a, so player 1 wins wherever the trigger
    // decides.
    AddCheckpointTriggerToList(&trigger, 2, 4.0f);
    const struct {
        int c0, c1;
        u32 f0, f1;
        float dead0;
        int leader;
        const char* name;
    } cases[] = {
        {2, 1, 0, 0, 0.0f, 0, "player 0 nearer"},
        {1, 2, 0, 0, 0.0f, 1, "player 1 nearer"},
        {2, 1, 0, 0, 5.0f, 1, "player 0 dead"},
        {1, 1, 0, 0, 5.0f, 1, "player 0 dead in one compartment: the trigger decides"},
        {1, 1, 0, 0, 0.0f, 1, "one compartment: the nearer to a counting trigger"},
        {2, 0, 0, P::PF_MECH_MOUNTED, 0.0f, 1, "player 1 on a vehicle gun with more hops"},
        {2, 0, P::PF_ATTACHED, P::PF_MECH_MOUNTED, 0.0f, 1, "a vehicle gun beats a prop"},
        {2, 1, P::PF_ATTACHED, P::PF_ATTACHED, 0.0f, 0, "both on props: hops decide"},
        {40, 40, 0, 0, 0.0f, 1, "ids outside the tables count 32 hops and no bit"},
    };
    for (const auto& c : cases) {
        Set(player, c.c0, a, c.f0, c.dead0);
        Set(partner, c.c1, b, c.f1);
        DetermineLeadingPlayer();
        EXPECT_EQ(Leader(), c.leader) << c.name;
    }
    // Equal hops in different compartments: player 0 (compartment 1 and a fresh id 31 of 32 hops
    // against 40's 32 hops).
    g_pCptDistancesFromObjective[31] = 32;
    // Both sides count 32 hops but the compartments differ, so the trigger is not consulted and
    // the tie goes to player 0.
    Set(player, 31, a);
    Set(partner, 40, b);
    DetermineLeadingPlayer();
    EXPECT_EQ(Leader(), 0) << "equal hops";
}

TEST_F(TwoPlayerRulesTest, WithoutConnectionDataTheFlagsStay) {
    BSUtilReleaseCompartmentTables();
    Set(player, 3, CVector3(-2.0f, 10.0f, kRestZ));
    Set(partner, 0, CVector3(2.0f, 10.0f, kRestZ));
    partner->m_leading = 0;
    DetermineLeadingPlayer();
    EXPECT_EQ(Leader(), 0);
    // Player 0 stands in the objective's compartment and would lead if the tables were used. That
    // the reversed flags survive too shows that neither result is a default.
    player->m_leading = 0;
    partner->m_leading = 1;
    DetermineLeadingPlayer();
    EXPECT_EQ(Leader(), 1);
}

TEST_F(TwoPlayerRulesTest, TheTrailingPlayersDisplayShowsTheWarpLimit) {
    // These limits are squared distances: 144 stands for 12 units and 36 for 6. The players are 8
    // apart, giving 64, so the display shows 1500 * 80 / 144, about 833.
    LEVEL_SPEC_WARP_DIST = 144.0f;
    DIST_TO_ALLOW_BEFORE_WARP = 36.0f;
    WARP_AMBER_DIST = 1500.0f;
    Set(player, 2, CVector3(-4.0f, 10.0f, kRestZ));
    Set(partner, 1, CVector3(4.0f, 10.0f, kRestZ));
    partner->m_leading = 0;
    UpdateWarpIndicator();
    EXPECT_EQ(player->m_hud.warpTargetDist, 1500.0f) << "the leader's display is reset";
    EXPECT_FLOAT_EQ(partner->m_hud.warpTargetDist, 1500.0f * (144.0f - 64.0f) / 144.0f);

    // Within the allowed distance nothing shows.
    Set(partner, 1, CVector3(1.0f, 10.0f, kRestZ));
    partner->m_leading = 0;
    UpdateWarpIndicator();
    EXPECT_EQ(partner->m_hud.warpTargetDist, 1500.0f);

    // A trigger for any compartment near player 0 lowers the limit and gives player 0 the display.
    CVector3 trigger(-4.0f, 12.0f, kRestZ);
    AddCompartmentTriggerToList(&trigger, -1, -1, 0, 1, 2, 3);
    Set(partner, 1, CVector3(4.0f, 10.0f, kRestZ));
    partner->m_leading = 0;
    UpdateWarpIndicator();
    // Player 0 stands 2 units from the trigger, and 4 is that distance squared.
    EXPECT_FLOAT_EQ(player->m_hud.warpTargetDist, 4.0f);
    EXPECT_EQ(partner->m_hud.warpTargetDist, 1500.0f);
}

TEST_F(TwoPlayerRulesTest, TheLevelsDistanceLimitWarpsTheTrailingPlayerOnlyBeyondIt) {
    // The limit is squared here as well: 12 units give exactly 144 and do not warp, 12.5 give
    // 156.25 and do. A limit of 0 switches the rule off, even at 14 units.
    DIST_TO_ALLOW_BEFORE_WARP = 36.0f;
    const struct {
        float limit, x;
        int catchups;
        const char* name;
    } cases[] = {
        {0.0f, 14.0f, 0, "no limit"},
        {144.0f, 12.0f, 0, "exactly at the limit"},
        {144.0f, 12.5f, 1, "beyond it"},
    };
    for (const auto& c : cases) {
        LEVEL_SPEC_WARP_DIST = c.limit;
        // Compartment 3 holds the objective and compartment 0 is three hops away, so player 0
        // leads and the partner is the one to be warped.
        Set(player, 3, CVector3(-2.0f, 10.0f, kRestZ));
        Set(partner, 0, CVector3(-2.0f + c.x, 10.0f, kRestZ));
        partner->m_warpLog = {};
        CoopUpdateTwoPlayerRules();
        EXPECT_EQ(partner->m_warpLog.catchups, c.catchups) << c.name;
        EXPECT_EQ(player->m_warpLog.catchups, 0) << c.name;
        CVector3 recorded;
        partner->GetPosition(recorded);
        // The position is recorded after the warp, so it matches where the partner ends up and not
        // where it was placed.
        ExpectNear(partner->m_recordedPosition, recorded, c.name);
    }
    ExpectNear(Position(), CVector3(-2.0f, 10.0f, kRestZ), "the leader stays");
    ExpectNear(partner->m_recordedPosition, CVector3(-2.0f, 7.0f, kRestZ), "the trailer three behind it");
}

TEST_F(TwoPlayerRulesTest, TheDeadPlayersCameraLooksAlongYFromBehindThePartner) {
    // Open ground behind: five behind, raised by the tilt.
    const CVector3 at(-2.0f, 10.0f, kRestZ);
    Set(partner, 0, at);
    DoDeadChaseCamera(player, partner, 1.0f);
    CVector3 eye;
    player->m_camera.GetPosition(eye);
    const CVector3 base = at + CVector3(0.0f, 0.0f, 0.4f);
    // The five units are measured along the tilted line from a point 0.4 above the partner, so the
    // camera is a little less than five behind.
    EXPECT_NEAR((eye - base).Length(), 5.0f, 1e-4f);
    EXPECT_LT(eye.y, at.y);
    EXPECT_GT(eye.z, base.z);
    // The tangent of 30 degrees, half of a 60 degree view.
    EXPECT_NEAR(player->m_camera.m_horizontalExtent, std::tan(3.14159265f / 6.0f), 1e-5f);

    // Nothing below any candidate (the partner at the floor's far edge, looking in): the last one,
    // about 1.2 behind.
    const CVector3 edge(0.0f, -wp::kFloorHalf + 0.5f, kRestZ);
    Set(partner, 0, edge);
    DoDeadChaseCamera(player, partner, 1.0f);
    player->m_camera.GetPosition(eye);
    EXPECT_NEAR((eye - (edge + CVector3(0.0f, 0.0f, 0.4f))).Length(), 1.2f, 0.06f);
}

} // namespace player_warp_test
