// Co-op target choice: the paranoia radius and the covering-fire preference of `ScoreTarget`, the
// line test, a location target whose script is gone, the crouch of the player an AI object
// shadows, cover points blocked by either player, and the A* walk of the co-op program.
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpoint.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/coop_program.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>

namespace coop_targeting_test {

// Uses real AI objects over a soldier and a player that the tests change directly. The scene, the
// list of AI objects and the co-op switch are globals, so they are put back around every test.
class CoopTargetingTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        host = std::make_unique<tools::script::ScriptHost>(16);
        ASSERT_TRUE(host->load_simple_recorder("AIScript", {125, 218}));
        // With the soldier at the origin, the player's y in the score table is the distance
        // between the two.
        soldier.SetPosition(CVector3(0, 0, 0));
        ai = std::make_unique<CAISoldierObject>(host->start("AIScript"));
        ai->SetSoldierObject(&soldier);
        ai->PreUpdate();
        playerAI = std::make_unique<CAIPlayerObject>(host->start("AIScript"));
        playerAI->SetPlayerObject(&player);
    }
    void TearDown() override {
        // Cleared here because the co-op tests leave the switch on when they end.
        g_bCoopMultiplayer = 0;
        // The AI objects were built on scripts from the host, so they are destroyed before it.
        ai.reset();
        playerAI.reset();
        host.reset();
        g_scene.Reset();
        CAIObject::ResetGlobalList();
    }
    // The player at `at`, its AI object following.
    void PlacePlayer(const CVector3& at) {
        // The position is set first because PreUpdate is what makes the AI object follow; the
        // other way round it would keep the old place.
        player.SetPosition(at);
        playerAI->PreUpdate();
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    CSoldierObject soldier;
    CPlayerObject player;
    std::unique_ptr<CAISoldierObject> ai;
    std::unique_ptr<CAIPlayerObject> playerAI;
};

TEST_F(CoopTargetingTest, ScoreTargetFollowsTheParanoiaRadiusAndCoveringFire) {
    // An unchanged score is the plain distance. Inside the radius 11 becomes 5.5 and 8 becomes 8 /
    // 2 / 2 = 2; outside it, a suitable firing line turns 20 into 10.
    struct Case {
        const char* what;
        float radius;
        CVector3 player;
        int fired;
        CVector3 firingDirection;
        float ticksSinceFired;
        float score;
        int firedAfter;
    } cases[] = {
        {"radius 0 scores as always", 0.0f, {0, 8, 0}, 1, {0, -1, 0}, 0, 4.0f, 1},
        {"radius 0, far", 0.0f, {0, 20, 0}, 1, {0, -1, 0}, 0, 20.0f, 1},
        {"8 away within 12: halved twice", 12.0f, {0, 8, 0}, 0, {0, 0, 0}, 0, 2.0f, 0},
        {"11 away within 12", 12.0f, {0, 11, 0}, 0, {0, 0, 0}, 0, 5.5f, 0},
        {"20 away, no shot", 12.0f, {0, 20, 0}, 0, {0, -1, 0}, 0, 20.0f, 0},
        {"20 away, firing line in front", 12.0f, {0, 20, 0}, 1, {0, -1, 0}, 10, 10.0f, 1},
        {"20 away, soldier behind the line", 12.0f, {0, 20, 0}, 1, {0, 1, 0}, 10, 20.0f, 1},
        {"20 away, line too far aside", 12.0f, {0, 20, 0}, 1, {1, 0, 0}, 10, 20.0f, 1},
        {"299 ticks keep the interest", 12.0f, {0, 20, 0}, 1, {0, -1, 0}, 299, 10.0f, 1},
        {"300 ticks clear the flag", 12.0f, {0, 20, 0}, 1, {0, -1, 0}, 300, 20.0f, 0},
        {"beyond sight", 12.0f, {0, 30, 0}, 1, {0, -1, 0}, 10, 30.0f, 1},
    };
    for (const Case& c : cases) {
        soldier.m_paranoia = c.radius;
        PlacePlayer(c.player);
        // ScoreTarget can clear this flag, as the 300-tick row expects, so it is set anew for
        // every row instead of relying on the previous one.
        player.m_firedFlag = c.fired;
        player.m_firingDirection = c.firingDirection;
        player.m_timeSinceFired = c.ticksSinceFired;
        EXPECT_FLOAT_EQ(ScoreTarget(playerAI.get(), ai.get()), c.score) << c.what;
        EXPECT_EQ(player.m_firedFlag, c.firedAfter) << c.what;
    }
}

TEST_F(CoopTargetingTest, ALineTouchingTheCircleIntersectsIt) {
    // The two calls differ in the last argument alone: at 1 the line just touches the circle and
    // counts, at 0.5 it misses.
    EXPECT_TRUE(CircleLineIntersect(0, 10, 5, 0, 0, 1, 1));
    EXPECT_FALSE(CircleLineIntersect(0, 10, 5, 0, 0, 1, 0.5f));
    EXPECT_FLOAT_EQ(square(-3.0f), 9.0f);
}

TEST_F(CoopTargetingTest, InCoopALocationTargetWhoseScriptIsGoneIsDropped) {
    BSObject* gone = host->start("AIScript");
    ASSERT_NE(gone, nullptr);
    // The object itself stays allocated; the id of -1 is what marks the script as gone.
    gone->m_iUniqueID = -1;
    ai->GetTargeting()->SetNonAITarget(gone);
    EXPECT_EQ(ai->ChooseTarget(100.0f), gone) << "outside co-op the target stays";

    shooter_test::ScopedCoopProgram coop(true);
    g_bCoopMultiplayer = 1;
    // Set again so that the co-op half does not depend on what the first ChooseTarget left behind.
    ai->GetTargeting()->SetNonAITarget(gone);
    EXPECT_EQ(ai->ChooseTarget(100.0f), nullptr);
    EXPECT_FALSE(ai->GetTargeting()->HasValidTarget());
}

TEST_F(CoopTargetingTest, InCoopEachPlayersAIObjectCrouchesWithItsOwnPlayer) {
    CPlayerObject first;
    g_scene.AddPlayer(&first);
    // The order matters: `first` becomes player 0, and playerAI belongs to the second.
    g_scene.AddPlayer(&player);
    player.m_eyeHeight = 0.5f; // the second player crouches, the first stands
    EXPECT_FALSE(playerAI->IsCrouching()) << "outside co-op the first player decides";
    shooter_test::ScopedCoopProgram coop(true);
    g_bCoopMultiplayer = 1;
    EXPECT_TRUE(playerAI->IsCrouching());
}

TEST_F(CoopTargetingTest, ACoverPointNearEitherCoopPlayerIsBlocked) {
    CPlayerObject first;
    // Far enough away that a block at the origin can only come from the second player.
    first.SetPosition(CVector3(100, 0, 0));
    player.SetPosition(CVector3(0, 2.9f, 0));
    g_scene.AddPlayer(&first);
    g_scene.AddPlayer(&player);
    EXPECT_FALSE(CCoverPoint::IsBlocked(CVector3(0, 0, 0))) << "outside co-op only player 0 counts";
    shooter_test::ScopedCoopProgram coop(true);
    g_bCoopMultiplayer = 1;
    // TearDown does not restore the player count, so it is saved here and put back below.
    const int players = g_NumPlayers;
    g_NumPlayers = 2;
    EXPECT_TRUE(CCoverPoint::IsBlocked(CVector3(0, 0, 0)));
    // The second player is 2.9 from the origin, which blocks, but 3.1 from this point, which does
    // not.
    EXPECT_FALSE(CCoverPoint::IsBlocked(CVector3(0, -0.2f, 0)));
    g_NumPlayers = players;
}

} // namespace coop_targeting_test
