// The combat state's decisions, grenade avoidance and throws, and strafing, over the bot bed with
// seeded draws: close enemies and damage at cover make the bot strafe, a chase decision without
// leave to give up keeps the fight, grenades bend or stop the walk, throws reach 30 units and are
// released 0.4 s later, and a stopped strafe waits within its bounds.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "lib/system/mathfun.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/bot_bed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace bot_combat_test {

// One bot at the origin with a fixed random seed. The combat clocks are shared and outlive the
// bot, so they are reset on both sides of a test.
class BotCombatTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed = std::make_unique<shooter_test::BotBed>();
        bed->Place(CVector3(0, 0, 0));
        ResetBotCombatClocks();
        MathFunSRandom(7);
    }
    void TearDown() override {
        // The throwing test points this at a weapon on its own stack, which is gone by now. It is
        // cleared while the bed still exists, since Bot() reaches through it.
        Bot().m_pGrenade = nullptr;
        bed.reset();
        ResetBotCombatClocks();
    }
    CBotObject& Bot() { return bed->bot; }
    // Fills the bot's first enemy record and makes it the current enemy. It counts as last seen at
    // this moment, so times unseen run from this call. The distance is measured on the ground from
    // the origin, which is where SetUp places the bot. The record is returned so that a test can
    // set more fields.
    SBotEnemyRecord& Enemy(const CVector3& at, bool inView) {
        SBotEnemyRecord& e = Bot().m_EnemyInfo[0];
        e.m_vLastKnownPosition = at;
        e.m_bInView = inView ? 1 : 0;
        e.m_fLastSeenTime = g_BotMan.GetClock();
        e.m_fSightingDistance = std::sqrt(at.x * at.x + at.y * at.y);
        Bot().m_pCurrentEnemy = &e;
        return e;
    }
    // In Combat (entered), without the log lines of getting there.
    void EnterCombat() {
        Bot().ChangeState(BOT_STATE_COMBAT, "test");
        bed->log.TakeTransitions();
    }
    std::unique_ptr<shooter_test::BotBed> bed;
};

TEST_F(BotCombatTest, AnEnemyWithinFourUnitsAlwaysMakesTheBotStrafe) {
    struct Case {
        int mode;
        float x;
        int expected;
    } cases[] = {
        {BOT_COMBAT_AT_COVER, 3.9f, BOT_COMBAT_STRAFE},
        {BOT_COMBAT_TO_COVER, 3.0f, BOT_COMBAT_STRAFE},
    };
    for (const Case& c : cases) {
        // Entered again for each case, because the case before has switched the combat mode.
        EnterCombat();
        Enemy(CVector3(c.x, 0, 0), true);
        Bot().m_iCombatMode = c.mode;
        Bot().BS_Combat();
        EXPECT_EQ(Bot().m_iCombatMode, c.expected) << c.x;
        EXPECT_EQ(Bot().m_eState, BOT_STATE_COMBAT);
    }
}

TEST_F(BotCombatTest, DamageAtCoverFromCloserThanTwelvePlusFourTimesTheRateMakesTheBotStrafe) {
    // Its weapon likes any range (ideal range 0), so it always wants to strafe.
    struct Case {
        float rate, x;
        bool strafes;
    } cases[] = {
        {1.0f, 15.0f, true},  // 15 < 16
        {1.0f, 17.0f, false}, // 17 > 16: it stays at cover
        {2.0f, 19.0f, true},  // 19 < 20
        {0.0f, 6.0f, false},  // no damage: nothing to leave for
    };
    for (const Case& c : cases) {
        EnterCombat();
        Enemy(CVector3(c.x, 0, 0), true);
        Bot().m_iCombatMode = BOT_COMBAT_AT_COVER;
        // The limit is 12 + 4 * rate, so rate 1 gives 16 and rate 2 gives 20. At rate 0 the
        // formula would still give 12 and the enemy stands at 6, yet the bot stays: without damage
        // the rule does not apply. All four distances lie beyond the four units that force a
        // strafe by themselves.
        Bot().m_fDamageRate = c.rate;
        Bot().BS_Combat();
        EXPECT_EQ(Bot().m_iCombatMode == BOT_COMBAT_STRAFE, c.strafes) << c.rate << " at " << c.x;
    }
}

TEST_F(BotCombatTest, AChaseDecisionWithoutLeaveToGiveUpKeepsTheFightElseTheBotWalksOn) {
    // Off the network there is no cover to chase through, and the enemy is too far for a direct chase.
    EnterCombat();
    Enemy(CVector3(100, 0, 0), false);
    // 0 means the bot fights on and 1 that it has left the state. The two calls differ in the
    // argument alone, so the argument decides.
    EXPECT_EQ(Bot().ChaseDecision(false), 0);
    EXPECT_EQ(Bot().m_eState, BOT_STATE_COMBAT);
    EXPECT_TRUE(bed->log.TakeTransitions().empty());
    EXPECT_EQ(Bot().ChaseDecision(true), 1);
    EXPECT_EQ(bed->log.TakeTransitions(), std::vector<std::string>{"Bot 0: Combat -> Goto (Chase Decision :: Goto)"});
}

TEST_F(BotCombatTest, AtCoverTheEnemyUnseenForTenSecondsBringsAChaseDecision) {
    EnterCombat();
    Enemy(CVector3(100, 0, 0), false);
    Bot().m_iCombatMode = BOT_COMBAT_AT_COVER;
    // At step 0 the first BS_Combat starts both timers, peeking at 6 s and chasing at 10 s from
    // now.
    Bot().m_iCoverStep = 0;
    Bot().BS_Combat();
    EXPECT_FLOAT_EQ(Bot().m_fPeekTimer, g_BotMan.GetClock() + 6.0f);
    EXPECT_FLOAT_EQ(Bot().m_fChaseTimer, g_BotMan.GetClock() + 10.0f);
    Bot().m_fPeekTimer = g_BotMan.GetClock() + 100.0f; // this test leaves the peeks out
    // 9.9 s and then 0.2 s more make 10.1 s, so the two calls lie on either side of the limit.
    bed->Wait(9.9f);
    Bot().BS_Combat();
    EXPECT_TRUE(bed->log.TakeTransitions().empty()) << "not before 10 s";
    bed->Wait(0.2f);
    Bot().BS_Combat();
    EXPECT_EQ(bed->log.TakeTransitions(), std::vector<std::string>{"Bot 0: Combat -> Goto (Chase Decision :: Goto)"});
}

TEST_F(BotCombatTest, SixSecondsUnseenAtCoverMakeTheBotLookAroundChangeCoverOrShiftAlongItOneInThreeEach) {
    int looked = 0, changed = 0, shifted = 0;
    // Each seed gives one decision. With a chance of one in three about 30 of the 90 go each way,
    // and the bounds of 15 and 45 leave wide room around that.
    for (unsigned seed = 1; seed <= 90; ++seed) {
        MathFunSRandom(seed);
        EnterCombat();
        Enemy(CVector3(100, 0, 0), false);
        Bot().m_iCombatMode = BOT_COMBAT_AT_COVER;
        // Starts from step 3 so that a return to step 0 can be told apart from no change at all.
        Bot().m_iCoverStep = 3;
        Bot().m_CoverData.m_iSlot = 1;
        Bot().m_fPeekTimer = g_BotMan.GetClock() - 0.01f; // ran out
        // Kept far ahead so that a chase decision cannot end the state first.
        Bot().m_fChaseTimer = g_BotMan.GetClock() + 100.0f;
        Bot().BS_Combat();
        EXPECT_EQ(Bot().m_fPeekTimer, 0.0f);
        // Looking around keeps the mode and restarts the steps, changing cover clears the mode,
        // and shifting sends the bot towards cover again.
        if (Bot().m_iCombatMode == BOT_COMBAT_AT_COVER && Bot().m_iCoverStep == 0)
            ++looked;
        else if (Bot().m_iCombatMode == 0)
            ++changed;
        else if (Bot().m_iCombatMode == BOT_COMBAT_TO_COVER)
            ++shifted;
    }
    // An outcome outside these three would go uncounted and make the sum fall short.
    EXPECT_EQ(looked + changed + shifted, 90);
    for (int n : {looked, changed, shifted}) {
        EXPECT_GT(n, 15);
        EXPECT_LT(n, 45);
    }
}

TEST_F(BotCombatTest, AnUnseenEnemyOffTheNetworkIsEstimatedAtItsLastKnownPosition) {
    // The velocity is there to be ignored: an estimate that followed it would miss the exact 5
    // checked below.
    Enemy(CVector3(5, 5, 0), false).m_vVelocity = CVector3(0.1f, 0, 0);
    const CVector3 p = Bot().EstimateEnemyPosition();
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 5.0f);
}

TEST_F(BotCombatTest, TheSharedPeekClockGoesBackToZeroWithTheBotClock) {
    Enemy(CVector3(10, 0, 0), false);
    Bot().m_CoverData.m_iSlot = 1;
    g_BotMan.m_fClock = 100.0f;
    Bot().MoveToPeekPosition(); // starts the shared peek clock at 101
    // Turning the bot clock back to 0 leaves the peek clock at 101, far in the future, so the next
    // call is held.
    g_BotMan.m_fClock = 0.0f;
    EXPECT_EQ(Bot().MoveToPeekPosition(), 1) << "a peek clock far ahead holds every peek";
    // BotRestart must clear the shared peek clock too. The 0 expected below, against the 1 above,
    // shows that nothing holds the peek any longer.
    BotRestart();
    Bot().m_CoverData.m_iSlot = 0; // an end point without an enemy in view: no peek
    EXPECT_EQ(Bot().MoveToPeekPosition(), 0);
}

// --- grenades -----------------------------------------------------------------------------------------

TEST_F(BotCombatTest, AGrenadeBendsStopsOrLeavesTheWalk) {
    struct Case {
        const char* what;
        CVector3 grenade;
        int landed;
        bool avoided;
        eBotMoveState move;
    } cases[] = {
        {"lying 2 ahead: no avoidance, but the bot runs", {0, 2, 0}, 1, false, BOT_MOVE_RUN},
        {"behind the walk: ignored", {0, -3, 0}, 0, false, BOT_MOVE_RUN},
        {"flying 6.5 ahead: the bot stops", {0, 6.5f, 0}, 0, true, BOT_MOVE_STOP},
        {"flying 4 ahead to the side: the bot turns away", {1, 4, 0}, 0, true, BOT_MOVE_RUN},
        {"exactly at the bot", {0, 0, 0}, 0, true, BOT_MOVE_RUN},
    };
    for (const Case& c : cases) {
        Bot().m_iSideStep = 0;
        // No case expects a walk at the end, so starting from one shows that AvoidGrenade itself
        // chose the run or the stop.
        Bot().SetMoveState(BOT_MOVE_WALK);
        Bot().m_vGrenadePos = c.grenade;
        // GrenadeCheck normally fills in these fields. They are set by hand here, and the distance
        // is squared: 6.5 ahead gives 42.25.
        Bot().m_fGrenadeDistSq = c.grenade.x * c.grenade.x + c.grenade.y * c.grenade.y;
        Bot().m_bGrenadeLanded = c.landed;
        CVector3 dir(0, 1, 0);
        EXPECT_EQ(Bot().AvoidGrenade(dir), c.avoided) << c.what;
        EXPECT_EQ(Bot().m_eMoveState, c.move) << c.what;
        // For the grenade exactly at the bot the direction away from it has length zero, and
        // dividing by that would give NaN.
        EXPECT_TRUE(std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z)) << c.what;
        // This holds for the grenade at x = 1 alone, where turning away means heading to negative
        // x.
        if (c.avoided && c.move == BOT_MOVE_RUN && c.grenade.x != 0.0f) {
            EXPECT_LT(dir.x, 0.0f) << c.what;
        }
    }
    // A negative squared distance marks that no grenade is known.
    Bot().m_fGrenadeDistSq = -1.0f;
    CVector3 dir(0, 1, 0);
    EXPECT_FALSE(Bot().AvoidGrenade(dir)) << "no grenade known";
}

// Grenades of the bullet factory, lying or flying, around a bot at the origin facing +y.
class GrenadeCheckTest : public BotCombatTest {
protected:
    void SetUp() override {
        BotCombatTest::SetUp();
        CDestructorQueue::Init();
        CDestructorQueue::Reset();
        g_scene.Reset();
        g_BulletFactory.Init();
        // Gives both types a usable record. The fuse of 180 ticks is the one from which Grenade()
        // subtracts the burnt time.
        for (int type : {THROWN_GRENADE, THROWN_KNIFE}) {
            ThrownBulletProperties_struct& record = g_BulletFactory.GetThrownTable()[type];
            record.weight = 1.0f;
            record.fuse = 180;
            record.hasFuse = 1;
        }
    }
    void TearDown() override {
        // The scene lets go first and the queued destructors run while the bullet factory still
        // exists. The base comes last, as it takes the bed down.
        g_scene.Reset();
        CDestructorQueue::Execute();
        g_BulletFactory.Shutdown();
        CDestructorQueue::Reset();
        BotCombatTest::TearDown();
    }
    // A grenade at `at`, moving with `velocity` (units per tick), its fuse burnt for `elapsed` ticks.
    CThrownBullet* Grenade(const CVector3& at, const CVector3& velocity, float elapsed = 100.0f, int type = THROWN_GRENADE) {
        auto* g = static_cast<CThrownBullet*>(
            g_BulletFactory.CreateBullet(type, false, at, CVector3(0, 1, 0), 0.0f, CLSN_PLAYER_BULLET, 512.0f, nullptr));
        // The factory can fail to give a bullet, so callers assert that the result is not null.
        if (!g) return nullptr;
        // Replaces what the factory set. An elapsed time of 20 ticks leaves 160 on the fuse.
        g->m_velocity = velocity;
        g->m_fuse = 180.0f - elapsed;
        return g;
    }
};

TEST_F(GrenadeCheckTest, SixUnitsAreWithinTheBlastAndSevenGoUnnoticed) {
    ASSERT_NE(Grenade(CVector3(0, 7, 0), CVector3(0, 0, 0)), nullptr);
    Bot().GrenadeCheck();
    EXPECT_EQ(Bot().m_fGrenadeDistSq, -1.0f) << "7 units: not detected";
    // The grenade at 7 units is still there, so the check has to pick out the one within reach.
    ASSERT_NE(Grenade(CVector3(6, 0, 0), CVector3(0, 0, 0)), nullptr);
    Bot().GrenadeCheck();
    EXPECT_FLOAT_EQ(Bot().m_fGrenadeDistSq, 36.0f);
    EXPECT_EQ(Bot().m_bGrenadeLanded, 1);
    EXPECT_TRUE(Bot().WithinGrenadeBlastRadius());
    // At 2 units the knife is the nearest object, so taking it for a grenade would change the 36
    // to 4.
    ASSERT_NE(Grenade(CVector3(0, 2, 0), CVector3(0, 0, 0), 100.0f, THROWN_KNIFE), nullptr);
    Bot().GrenadeCheck();
    EXPECT_FLOAT_EQ(Bot().m_fGrenadeDistSq, 36.0f) << "a knife is no grenade";
}

TEST_F(GrenadeCheckTest, AFlyingGrenadeCountsOnceNoticedAheadAndAimedAtTheBot) {
    struct Case {
        const char* what;
        CVector3 at, velocity;
        float elapsed, strafe;
        bool noticed;
    } cases[] = {
        {"ahead, flying at the bot, noticed", {0, 4, 1}, {0, -0.2f, 0}, 20.0f, 1.0f, true},
        {"too soon for a slow bot (55 ticks)", {0, 4, 1}, {0, -0.2f, 0}, 50.0f, 0.0f, false},
        {"behind the bot", {0, -4, 1}, {0, 0.2f, 0}, 100.0f, 1.0f, false},
        {"flying past to the side", {3, 4, 0}, {0, -0.2f, 0}, 100.0f, 1.0f, false},
        {"exactly at the bot", {0, 0, 0}, {0, -0.2f, 0}, 100.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        // The scene and the factory are rebuilt for each case, so that the grenade of the case
        // before cannot be the one noticed. The table record is filled in again after Init.
        g_scene.Reset();
        CDestructorQueue::Execute();
        g_BulletFactory.Shutdown();
        g_BulletFactory.Init();
        ThrownBulletProperties_struct& record = g_BulletFactory.GetThrownTable()[THROWN_GRENADE];
        record.fuse = 180;
        record.hasFuse = 1;
        ASSERT_NE(Grenade(c.at, c.velocity, c.elapsed), nullptr) << c.what;
        // The strafe factor sets how soon the bot notices: with 1 a grenade 20 ticks old is
        // enough, with 0 one of 50 ticks is still too young.
        Bot().m_Character.m_fStrafeFactor = c.strafe;
        Bot().GrenadeCheck();
        EXPECT_EQ(Bot().m_fGrenadeDistSq >= 0.0f, c.noticed) << c.what;
        if (c.noticed) {
            EXPECT_EQ(Bot().m_bGrenadeLanded, 0) << c.what;
        }
    }
}

TEST_F(BotCombatTest, TheBlastRadiusIncludesSixUnits) {
    for (float d2 : {0.0f, 36.0f}) {
        Bot().m_fGrenadeDistSq = d2;
        EXPECT_TRUE(Bot().WithinGrenadeBlastRadius()) << d2;
    }
    // -1 means no grenade, and it must not pass as a distance below 36.
    for (float d2 : {-1.0f, 36.01f}) {
        Bot().m_fGrenadeDistSq = d2;
        EXPECT_FALSE(Bot().WithinGrenadeBlastRadius()) << d2;
    }
}

TEST_F(BotCombatTest, AThrowReachesThirtyUnitsAndIsReleasedFourTenthsOfASecondLater) {
    WeaponProperties_struct properties{};
    properties.fireInterval = 30;
    properties.maxRounds = 10;
    CWeapon grenade;
    grenade.m_pProperties = &properties;
    grenade.m_loaded = 1;
    grenade.m_carried = 2;
    Bot().m_pGrenade = &grenade;
    struct Case {
        float x;
        bool thrown;
    } cases[] = {{30.01f, false}, {30.0f, true}};
    // The refused throw comes first, because a throw under way would block the next one.
    for (const Case& c : cases) {
        const int before = bed->Raised(CBotObject::BOT_EVENT_GRENADE_THROWN);
        Bot().ThrowGrenade(CVector3(c.x, 0, 0));
        // A tick without time passing lets the event reach its counter before it is read.
        bed->host.tick(0.0f);
        EXPECT_EQ(bed->Raised(CBotObject::BOT_EVENT_GRENADE_THROWN) - before, c.thrown ? 1 : 0) << c.x;
        EXPECT_EQ(Bot().m_fGrenadeThrowTime >= 0.0f, c.thrown) << c.x;
    }
    EXPECT_FALSE(Bot().CanThrowGrenade()) << "a throw is under way";
    EXPECT_FLOAT_EQ(grenade.m_fireDir.x, 30.0f);
    const float release = Bot().m_fGrenadeThrowTime;
    EXPECT_FLOAT_EQ(release, g_BotMan.GetClock() + 0.4f);
    // The clock moves by hand, a sixtieth of a second per round, so the wait takes about 24
    // rounds. The release needs the clock to be past the stored time, and until then the hand
    // stays empty.
    while (g_BotMan.GetClock() <= release) {
        Bot().UpdateGrenadeThrow(1.0f);
        EXPECT_EQ(Bot().m_bGrenadeInHand, 0);
        g_BotMan.m_fClock += 1.0f / 60.0f;
    }
    Bot().UpdateGrenadeThrow(1.0f);
    EXPECT_EQ(Bot().m_fGrenadeThrowTime, -1.0f);
    EXPECT_FLOAT_EQ(grenade.m_fireOrigin.z, 1.0f) << "released 1 above the bot";
    int frames = 0;
    // The cap ends the loop if the hand is never freed, and the check below then fails.
    while (Bot().m_bGrenadeInHand && frames < 120) {
        Bot().UpdateGrenadeThrow(1.0f);
        ++frames;
    }
    EXPECT_EQ(Bot().m_bGrenadeInHand, 0) << "the hand is free once the weapon is ready again";
    // The weapon began with 1 loaded and 2 carried.
    EXPECT_LT(grenade.m_loaded + grenade.m_carried, 3) << "a grenade left";
}

// --- strafing -----------------------------------------------------------------------------------------

TEST_F(BotCombatTest, AStoppedStrafeWaitsWithinItsBoundsEvenWhenTheyAreReversed) {
    struct Case {
        float c, low, high;
    } cases[] = {{0.0f, 1.0f, 10.0f}, {1.0f, 0.0f, 26.0f}};
    for (const Case& c : cases) {
        // Both start outside any real wait, so the first one replaces them. If no seed made the
        // bot stop, the spread would be hugely negative and the last check would fail.
        float least = 1e9f, most = -1e9f;
        for (unsigned seed = 1; seed <= 200; ++seed) {
            MathFunSRandom(seed);
            EnterCombat();
            Enemy(CVector3(10, 0, 0), true);
            Bot().m_Character.m_fStrafeFactor = c.c;
            Bot().m_Character.m_fPatience = 0.0f;
            Bot().m_Character.m_fJumpTendency = 0.0f;
            Bot().m_iCombatMode = BOT_COMBAT_STRAFE;
            // The timer has run out, so the call has to decide anew. Patience, jumping and damage
            // are set to zero to keep them out of the decision.
            Bot().m_fStrafeTimer = -1.0f;
            Bot().m_fDamageRate = 0.0f;
            bed->walker.Stop();
            // Starts out running, so a stop seen afterwards was chosen by StrafeEnemy.
            Bot().SetMoveState(BOT_MOVE_RUN);
            Bot().StrafeEnemy();
            if (Bot().m_eMoveState != BOT_MOVE_STOP) continue; // it did not want to strafe on
            const float wait = Bot().m_fStrafeTimer - g_BotMan.GetClock();
            least = std::min(least, wait);
            most = std::max(most, wait);
        }
        EXPECT_GE(least, c.low) << c.c;
        EXPECT_LT(most, c.high) << c.c;
        // The waits must cover more than half the range, 4.5 s of 9 and 13 s of 26, so a constant
        // wait inside the bounds would not pass.
        EXPECT_GT(most - least, 0.5f * (c.high - c.low)) << "spread over the range, c = " << c.c;
    }
}

} // namespace bot_combat_test
