// A bot's goals over a grid network with real A* walks: what it goes for when it enters Goto, which
// pickup it takes with and without an enemy, when it retreats, which teammate it follows, and the
// per-life reset.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/staticobject.h"
#include "lib/system/mathfun.h"
#include "tests/bots/bot_nav_fixture.h"
#include "tests/support/bot_bed.h"
#include "tests/support/bot_scene.h"
#include "tests/support/flex_trigger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace bot_goals_test {

using shooter_test::BotBed;
using shooter_test::BotScene;
using shooter_test::SlotWeapon;

// Drives one bot's decision functions on a 10 by 10 grid network and checks what each call returns
// together with what it leaves in the bot, such as the goal type, the path target or the wanted
// ammunition. The fixture puts its own trigger table and bot list behind the globals the bot
// reads, so a test lays out starts, pickups, guns and mates by hand and then asks for a decision.
// Many choices draw from the shared random generator, so those tests fix the seed or count results
// over many draws. What is hung on a global has to come off again before its owner is destroyed.
constexpr u32 kWeaponCrc = 0x5107; // the crc SlotWeapon gives slot 0

// The bot under test takes slot 0 of the manager's list and stands at (5.5, 5.5), so mates need
// other slots. Mates and their AI objects are held by unique_ptr because the list and m_pAIObject
// keep plain pointers to them, which must stay good while the vectors grow.
class GoalTest : public bots_test::BotNavTest {
protected:
    void SetUp() override {
        BotNavTest::SetUp();
        ASSERT_TRUE(Build(tools::bots::grid_network(10, 10)));
        // The bed takes the script host, so it can only be made after the base SetUp and is
        // released before the base TearDown.
        bed = std::make_unique<BotBed>(m_host.get());
        scene = std::make_unique<BotScene>();
        m_savedTable = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        ClearPlayerStarts();
        bed->Place(CVector3(5.5f, 5.5f, 0));
        // The slots are global and outlive a test; an entry left by an earlier one would point at
        // a destroyed bot and be taken for a mate.
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
        g_BotMan.m_pBots[0] = &Bot();
        Bot().m_Character.m_fPatience = 0.0f; // no camping unless a test asks
        Bot().m_Character.m_fCourage = 1.0f;
        // The generator is shared by the whole process, so a fixed seed makes the draws
        // independent of which tests ran before.
        MathFunSRandom(1);
    }
    void TearDown() override {
        // Slot 0 points into the bed, so the list is emptied before bed.reset() destroys that bot.
        for (CBotObject*& b : g_BotMan.m_pBots) b = nullptr;
        ClearPlayerStarts();
        // m_table is a member of the fixture and dies with it, so the global has to go back to the
        // previous table here.
        g_pTriggerObjects = m_savedTable;
        g_pNumTriggers = m_savedCount;
        g_BotMan.m_nCampingPoints = 0;
        g_BotMan.m_nMMG = 0;
        g_BotMan.m_MMG[0] = MMG_Info{};
        m_flex.clear();
        scene.reset();
        bed.reset();
        BotNavTest::TearDown();
    }
    CBotObject& Bot() { return bed->bot; }
    void PlayerStart(const CVector3& at, int id = 0) {
        // Starts are appended without a bounds check, so a test may place at most the eight that
        // m_table holds, counted from its last reset of g_pNumTriggers.
        TriggerObject& t = m_table[g_pNumTriggers++];
        // An entry can be reused after a test sets the count back to 0, so it is cleared before
        // FlexTrigger binds its fields to it.
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        m_flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
        m_flex.back()->SetInt("ID", id);
        m_flex.back()->SetPosition(at);
    }
    // Where the bot's last path request went (horizontally).
    bool WentTo(float x, float y) {
        // Height is left out of the comparison. The target stays in the bot between calls, so a
        // match only proves a new request if the previous target was somewhere else.
        return std::fabs(Bot().m_vPathTarget.x - x) < 0.01f && std::fabs(Bot().m_vPathTarget.y - y) < 0.01f;
    }
    // A teammate bot at `at`, with an AI of the bot's team, listed by the manager.
    CBotObject* Mate(int number, const CVector3& at, eBotState state = BOT_STATE_GOTO) {
        // Calling this again with the same number replaces the listed mate; the earlier one stays
        // owned by m_mates until the fixture goes, so pointers to it remain valid.
        m_mates.push_back(std::make_unique<CBotObject>());
        m_mateAI.push_back(std::make_unique<shooter_test::FakeAIObject>());
        CBotObject* mate = m_mates.back().get();
        mate->m_pAIObject = m_mateAI.back().get();
        // The mate copies the team of the bot under test, whatever the bed gave it, so the two
        // count as teammates.
        m_mateAI.back()->SetTeam(bed->ai.GetTeam());
        mate->m_tmLocalToWorld.SetPos(at);
        mate->m_eState = state;
        mate->m_iGoalType = BOT_GOAL_EXPLORE;
        g_BotMan.m_pBots[number] = mate;
        return mate;
    }

    std::unique_ptr<BotBed> bed;
    std::unique_ptr<BotScene> scene;
    TriggerObject m_table[8];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    std::vector<std::unique_ptr<CBotObject>> m_mates;
    std::vector<std::unique_ptr<shooter_test::FakeAIObject>> m_mateAI;
    TriggerObject* m_savedTable = nullptr;
    int m_savedCount = 0;
};

// --- the goal choice ----------------------------------------------------------------------------------

TEST_F(GoalTest, AggressionDecidesHowManyWeaponsTheBotWants) {
    SlotWeapon lacking(Bot(), 0, 5, 6);
    // The weapon stays in the slot but is switched off, which makes it one the bot knows and
    // lacks. It is the only candidate for a weapon goal here, since slot 1 is enabled.
    Bot().m_BotWeapons[0].m_bEnabled = 0;
    SlotWeapon held(Bot(), 1, 5, 6);
    scene->Pickup(POWERUP_WEAPON, CVector3(2.5f, 8.5f, 0), 10, kWeaponCrc);
    PlayerStart(CVector3(8.5f, 1.5f, 0));
    struct Case {
        float aggression;
        int goal; // one weapon held: 4 wanted at 0 (trunc 4.5), 2 at 0.5, 1 at 1
    } cases[] = {{0.0f, BOT_GOAL_WEAPON}, {0.5f, BOT_GOAL_WEAPON}, {1.0f, BOT_GOAL_EXPLORE}};
    // One weapon is held, so the bot looks for another while the wanted number is above 1: 4 and 2
    // send it to the pickup, while 1 is already met and leaves exploring towards the start. Pickup
    // and start lie in different corners, so the path target confirms the goal type.
    for (const Case& c : cases) {
        Bot().m_Character.m_fAggression = c.aggression;
        EXPECT_EQ(Bot().SetNewObjectivePos(), 1) << c.aggression;
        EXPECT_EQ(Bot().m_iGoalType, c.goal) << c.aggression;
        EXPECT_TRUE(c.goal == BOT_GOAL_WEAPON ? WentTo(2.5f, 8.5f) : WentTo(8.5f, 1.5f)) << c.aggression;
    }
}

TEST_F(GoalTest, AmmunitionIsWantedBelowADrawnShareOfTheMaximumAndNeverForAWeaponThatCarriesNone) {
    SlotWeapon gun(Bot(), 0, 5, 6, 0, 0);
    // At full aggression the one weapon held is enough, so no weapon goal can come before the
    // ammunition question.
    Bot().m_Character.m_fAggression = 1.0f;
    scene->Pickup(POWERUP_AMMO, CVector3(2.5f, 2.5f, 0), 10, kWeaponCrc);
    PlayerStart(CVector3(8.5f, 8.5f, 0));
    struct Case {
        int rounds, most, goal;
    } cases[] = {
        {10, 200, BOT_GOAL_AMMO},     // 0.05 x [1, 2) is below [0.225, 0.475)
        {120, 200, BOT_GOAL_EXPLORE}, // 0.6 never is
        {0, 0, BOT_GOAL_EXPLORE},     // no maximum: never short (no division by 0)
    };
    // The share of 10 in 200 is 0.05, and even doubled by the draw it stays at 0.1, below the
    // smallest limit of 0.225. The share of 120 in 200 is 0.6, above the largest limit of 0.475
    // before any factor. Both outcomes therefore hold for every seed, and the eight seeds check
    // just that.
    for (const Case& c : cases) {
        gun.weapon.m_carried = static_cast<s16>(c.rounds);
        gun.properties.maxRounds = static_cast<s16>(c.most);
        for (int seed = 1; seed <= 8; ++seed) {
            MathFunSRandom(static_cast<unsigned>(seed));
            // Cleared before each call so that the check after the loops sees only what the last
            // call wrote, not an id kept from the first case.
            Bot().m_iWantedAmmoId = 0;
            EXPECT_EQ(Bot().SetNewObjectivePos(), 1);
            EXPECT_EQ(Bot().m_iGoalType, c.goal) << c.rounds << "/" << c.most << " seed " << seed;
        }
    }
    EXPECT_EQ(Bot().m_iWantedAmmoId, 0) << "the last case wanted nothing";
}

TEST_F(GoalTest, HealthBelowTheMaximumGoesForAPack) {
    scene->Pickup(POWERUP_HEALTH, CVector3(7.5f, 2.5f, 0), 25);
    PlayerStart(CVector3(8.5f, 8.5f, 0));
    EXPECT_EQ(Bot().SetNewObjectivePos(), 1);
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_EXPLORE) << "at full health";
    // One point below the maximum is enough: health has no drawn limit here, unlike ammunition.
    Bot().SetHealth(99.0f);
    EXPECT_EQ(Bot().SetNewObjectivePos(), 1);
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_HEALTH);
    EXPECT_TRUE(WentTo(7.5f, 2.5f));
}

TEST_F(GoalTest, OnTheWayToCoverABotLowOnHealthBreaksOffForANearHealthPackEveryTenthDecision) {
    scene->Pickup(POWERUP_HEALTH, CVector3(7.5f, 2.5f, 0), 25);
    struct Case {
        float hitPoints;
        int countdown, mode;
    } cases[] = {
        {100.0f, 1, BOT_COMBAT_TO_COVER}, // at full health it keeps going
        {40.0f, 5, BOT_COMBAT_TO_COVER},  // not its turn to look
        {40.0f, 1, 5},                    // within 10 + 0.25 x 60 = 25, by a path shorter than that
    };
    // Each case sets mode and countdown anew because the call may change both. The pack is about
    // 3.6 units away (2 across, 3 down), far inside the 25 allowed for 60 missing points, so only
    // health and countdown decide. The first case shares the countdown of the last and differs in
    // health alone; the second differs from it in the countdown alone.
    for (const Case& c : cases) {
        Bot().SetHealth(c.hitPoints);
        Bot().m_iCombatMode = BOT_COMBAT_TO_COVER;
        Bot().m_iDecisionCountdown = c.countdown;
        Bot().CheckForNearbyPowerups();
        EXPECT_EQ(Bot().m_iCombatMode, c.mode) << c.hitPoints << " " << c.countdown;
        if (c.mode == 5) {
            EXPECT_TRUE(WentTo(7.5f, 2.5f));
        }
    }
}

TEST_F(GoalTest, CampingEndsTheChoiceAndExploringNeedsAStart) {
    Bot().m_Character.m_fPatience = 2.0f; // the draw in [0, 2) is always below
    CampingPoint& camp = g_BotMan.m_CampingPoints[0];
    camp = CampingPoint{};
    camp.m_vPosition = CVector3(50, 50, 0); // off the network: no path
    // A camping point without a look-at is passed over by the search, so one is claimed here to
    // make the point eligible.
    camp.m_uLookatCount = 1;
    camp.m_cID = 1;
    g_BotMan.m_nCampingPoints = 1;
    g_BotMan.m_nLookAts = 1;
    PlayerStart(CVector3(8.5f, 8.5f, 0));
    Bot().SetNewObjectivePos();
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_CAMP) << "no explore after a camping point";
    // The start would be the explore target. As the path to the camping point cannot be found,
    // this shows that the choice does not go on to exploring when the walk fails.
    EXPECT_FALSE(WentTo(8.5f, 8.5f));
    EXPECT_EQ(Bot().m_iCampingPoint, 0);

    // Patience is still 2, so camping would be chosen again if a point were left; count and starts
    // both go to leave the bot nothing at all.
    g_BotMan.m_nCampingPoints = 0;
    ClearPlayerStarts();
    g_pNumTriggers = 0;
    // A marker value: a call that finds no goal must leave the old goal type as it was, which the
    // last check reads back.
    Bot().m_iGoalType = BOT_GOAL_HEALTH;
    EXPECT_EQ(Bot().SetNewObjectivePos(), 0) << "no player start: no goal";
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_HEALTH);
}

TEST_F(GoalTest, AFreeGunIsTheGoalOneTimeInFourAndEndsTheChoice) {
    CStaticObject gun;
    g_BotMan.m_MMG[0] = MMG_Info{};
    g_BotMan.m_MMG[0].m_pGun = &gun;
    g_BotMan.m_MMG[0].m_vStandPoint = CVector3(2.5f, 8.5f, 0);
    g_BotMan.m_nMMG = 1;
    PlayerStart(CVector3(8.5f, 1.5f, 0));
    int guns = 0;
    for (int seed = 1; seed <= 200; ++seed) {
        MathFunSRandom(static_cast<unsigned>(seed));
        // The search refuses the gun a bot already has as its index, so a gun chosen under the
        // previous seed would block this one.
        Bot().m_iMMGIndex = -1;
        ASSERT_EQ(Bot().SetNewObjectivePos(), 1);
        if (Bot().m_iGoalType == BOT_GOAL_MMG) {
            ++guns;
            EXPECT_TRUE(WentTo(2.5f, 8.5f));
            EXPECT_EQ(Bot().m_iMMGIndex, 0);
        } else {
            EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_EXPLORE);
        }
    }
    // One in four of 200 seeds is about 50. The bounds are wide enough to accept the scatter of
    // the draws, yet rule out a chance of one in two (100) or one in ten (20).
    EXPECT_GT(guns, 25);
    EXPECT_LT(guns, 80);
    // The record points at the local gun object, which ends with this test, so the table must let
    // go of it here.
    g_BotMan.m_nMMG = 0;
    g_BotMan.m_MMG[0] = MMG_Info{};
}

TEST_F(GoalTest, TeamDeathmatchExploresTowardsTheOtherSideAndFallsBackOnTheFourthDraw) {
    g_bTeamDM = 1;
    // A start's ID is compared with the team number plus one, so `own` marks the bot's side and
    // `own + 1` an opposing one.
    const int own = bed->ai.GetTeam() + 1;
    PlayerStart(CVector3(1.5f, 1.5f, 0), own);
    PlayerStart(CVector3(8.5f, 8.5f, 0), own + 1);
    int other = 0;
    for (int seed = 1; seed <= 64; ++seed) {
        MathFunSRandom(static_cast<unsigned>(seed));
        ASSERT_EQ(Bot().SetNewObjectivePos(), 1);
        other += WentTo(8.5f, 8.5f) ? 1 : 0;
    }
    // With two starts, a draw lands on the own side half the time, and four in a row do so in 1 of
    // 16 cases: about 4 of the 64 seeds. The limit of 56 leaves room for 8.
    EXPECT_GE(other, 56) << "own side only when all four draws land on it (1 in 16)";

    // Only starts of its own side: the fourth draw is taken.
    m_flex.back()->SetInt("ID", own);
    // The second start has just been turned into one of the own side, so no draw can succeed. The
    // call must still end with a goal after its fourth try and not report failure.
    EXPECT_EQ(Bot().SetNewObjectivePos(), 1);
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_EXPLORE);
}

// --- pickups ------------------------------------------------------------------------------------------

TEST_F(GoalTest, WithAnEnemyAPickupOffToTheSideBeatsOneBehindAndTheNearestGetsAPoint) {
    // The bot at (5.5, 5.5), the enemy north of it.
    struct Pick {
        float x, y;
        int amount;
    };
    // The cases pin the scoring down by ties. A side pickup ties with one behind that has the
    // point for being nearest, so side is worth one more than behind; behind in turn is worth one
    // more than towards the enemy. In the last case the farther pack is 3 units away, and 10 units
    // of health take off 3.3, leaving -0.3 against 1 for the near one.
    struct Case {
        const char* what;
        bool enemy;
        std::vector<Pick> picks;
        int winner;
    } cases[] = {
        {"side (farther) against behind (nearest, +1): equal, the first wins", true, {{8.5f, 3.5f, 0}, {5.5f, 3.5f, 0}}, 0},
        {"towards the enemy (nearest, +1) against behind: equal, the first wins", true, {{5.5f, 6.5f, 0}, {5.5f, 2.5f, 0}}, 0},
        {"towards the enemy (nearest) loses to the side", true, {{5.5f, 6.5f, 0}, {8.5f, 3.5f, 0}}, 1},
        {"behind (nearest) beats towards the enemy", true, {{5.5f, 8.5f, 0}, {5.5f, 4.5f, 0}}, 1},
        {"without an enemy the nearest wins", false, {{8.5f, 2.5f, 0}, {5.5f, 3.5f, 0}}, 1},
        {"health counts 0.33 a unit off the distance", false, {{5.5f, 4.5f, 0}, {5.5f, 8.5f, 10}}, 1},
    };
    for (const Case& c : cases) {
        // Ties go to the pickup found first, so the container must hold just this case's picks, in
        // the order listed.
        g_DumpObjectContainer.Reset();
        for (const Pick& p : c.picks) scene->Pickup(POWERUP_HEALTH, CVector3(p.x, p.y, 0), p.amount);
        SBotEnemyRecord& enemy = Bot().m_EnemyInfo[1];
        // Ten units due north of the bot. The position comes from the enemy's record, so no enemy
        // object is needed.
        enemy.m_vLastKnownPosition = CVector3(5.5f, 15.5f, 0);
        Bot().m_pCurrentEnemy = c.enemy ? &enemy : nullptr;
        CVector3 at;
        ASSERT_EQ(Bot().FindHealth(&at), 1) << c.what;
        EXPECT_EQ(at.x, c.picks[c.winner].x) << c.what;
        EXPECT_EQ(at.y, c.picks[c.winner].y) << c.what;
    }
    g_DumpObjectContainer.Reset();
    CVector3 at;
    EXPECT_EQ(Bot().FindHealth(&at), 0) << "nothing to find";
}

TEST_F(GoalTest, AmmunitionAndWeaponsAreFoundByTheirWeapon) {
    SlotWeapon gun(Bot(), 0, 5, 6);
    scene->Pickup(POWERUP_AMMO, CVector3(1.5f, 1.5f, 0), 10, 0x9999);
    scene->Pickup(POWERUP_WEAPON, CVector3(2.5f, 2.5f, 0), 10, kWeaponCrc);
    // This pack is the nearest of the three and carries the matching crc, so it would win if the
    // kind of pickup were not compared as well.
    scene->Pickup(POWERUP_HEALTH, CVector3(5.5f, 6.5f, 0), 10, kWeaponCrc);
    CVector3 at;
    // FindAmmo takes no weapon argument; it looks for the crc stored here, which the goal choice
    // or RetreatForAmmo writes beforehand.
    Bot().m_iWantedAmmoId = static_cast<int>(kWeaponCrc);
    ASSERT_EQ(Bot().FindAmmo(&at), 1);
    EXPECT_EQ(at.x, 2.5f) << "a dropped weapon carries its ammunition";
    ASSERT_EQ(Bot().FindWeapon(&at, &gun.weapon), 1);
    EXPECT_EQ(at.x, 2.5f);
    EXPECT_EQ(Bot().FindWeapon(&at, nullptr), 0) << "a slot without a weapon is skipped";
}

// --- retreats -----------------------------------------------------------------------------------------

TEST_F(GoalTest, RetreatingForHealthDependsOnCourageAndAThirtyTwoIn4096Chance) {
    struct Case {
        float courage, health;
        int low, high; // retreats in 40960 asks
    } cases[] = {{1.0f, 1.0f, 0, 0}, {0.0f, 64.0f, 200, 450}, {0.0f, 66.0f, 0, 0}, {0.5f, 30.0f, 200, 450}};
    // 32 in 4096 over 40960 asks gives about 320 retreats, and the range 200 to 450 allows for
    // scatter. The pair 64 and 66 at courage 0 encloses the health limit; with full courage even 1
    // point of health does not make the bot retreat.
    for (const Case& c : cases) {
        Bot().m_Character.m_fCourage = c.courage;
        Bot().SetHealth(c.health);
        int n = 0;
        for (int i = 0; i < 40960; ++i) n += Bot().RetreatForHealth();
        EXPECT_GE(n, c.low) << c.courage << " at " << c.health;
        EXPECT_LE(n, c.high) << c.courage << " at " << c.health;
    }
}

TEST_F(GoalTest, RetreatingForWeaponsAndAmmunition) {
    SlotWeapon a(Bot(), 0, 5, 6), b(Bot(), 1, 5, 6);
    struct Case {
        float aggression;
        int enabled, retreats; // below trunc(3.5 - 2a)
    } cases[] = {{0.0f, 2, 1}, {0.0f, 3, 0}, {0.5f, 2, 0}, {0.5f, 1, 1}, {1.0f, 1, 0}};
    // The limits come to 3, 2 and 1 for aggression 0, 0.5 and 1, and the count must be strictly
    // below them: 2 of 3 retreats, 3 of 3 does not. Only the enabled flags are counted, since slot
    // 2 is switched on without a weapon in it.
    for (const Case& c : cases) {
        Bot().m_Character.m_fAggression = c.aggression;
        for (int i = 0; i < BOT_WEAPON_SLOTS; ++i) Bot().m_BotWeapons[i].m_bEnabled = i < c.enabled ? 1 : 0;
        EXPECT_EQ(Bot().RetreatForWeapons(), c.retreats) << c.aggression << " with " << c.enabled;
    }
    Bot().m_currentWeapon = 0;
    // A retreat for ammunition needs two things at once: each slot rated low and the current
    // weapon short of rounds. The lines below break one condition at a time and restore it before
    // breaking the other.
    for (CBotWeapon& w : Bot().m_BotWeapons) w.m_fRating = 0.2f;
    Bot().m_BotWeapons[0].m_fAmmoFactor = 0.5f;
    Bot().m_Character.m_fAggression = 1.0f; // ratings at most 0.25
    Bot().m_iWantedAmmoId = 0;
    EXPECT_EQ(Bot().RetreatForAmmo(), 1);
    EXPECT_EQ(Bot().m_iWantedAmmoId, static_cast<int>(kWeaponCrc));
    // Slot 3 has no weapon, so it is the stored rating that counts: 0.3 is above the limit of
    // 0.25.
    Bot().m_BotWeapons[3].m_fRating = 0.3f;
    EXPECT_EQ(Bot().RetreatForAmmo(), 0) << "one weapon still rates well";
    Bot().m_BotWeapons[3].m_fRating = 0.2f;
    Bot().m_BotWeapons[0].m_fAmmoFactor = 1.0f;
    EXPECT_EQ(Bot().RetreatForAmmo(), 0) << "the current weapon has ammunition enough";
}

TEST_F(GoalTest, ARetreatGoesForThePickupItNeedsAndFailsWithoutOne) {
    SlotWeapon held(Bot(), 0, 5, 6);
    SlotWeapon lacking(Bot(), 1, 5, 6);
    Bot().m_BotWeapons[1].m_bEnabled = 0;
    // High ratings keep the ammunition retreat out of the way, so a weapon is the one thing the
    // bot can want.
    for (CBotWeapon& w : Bot().m_BotWeapons) w.m_fRating = 1.0f;
    Bot().m_Character.m_fAggression = 0.0f; // 1 weapon is below 3
    EXPECT_EQ(Bot().WantToRetreat(), 0) << "no weapon lying around";
    EXPECT_EQ(Bot().m_bNeedsWeapon, 1);
    scene->Pickup(POWERUP_WEAPON, CVector3(2.5f, 2.5f, 0), 10, kWeaponCrc + 1);
    int found = 0;
    // Only slot 1 has a weapon that matches the pickup, so about one draw in three succeeds,
    // roughly 5 of 16. Both none and all 16 would mean that the slot is not drawn.
    for (int i = 0; i < 16; ++i) found += Bot().WantToRetreat(); // slots 1, 2 and 3 are drawn from
    EXPECT_GT(found, 0);
    EXPECT_LT(found, 16);
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_WEAPON);

    // Needing a weapon with every slot enabled finds nothing.
    for (CBotWeapon& w : Bot().m_BotWeapons) w.m_bEnabled = 1;
    // Set by hand because the retreat rule would not raise it with every slot enabled; the search
    // for a lacking slot then has no candidate and must give up.
    Bot().m_bNeedsWeapon = 1;
    EXPECT_EQ(Bot().WantToRetreat(), 0);
}

// --- teammates ----------------------------------------------------------------------------------------

TEST_F(GoalTest, FollowingATeammateNeedsRangeDistanceAndSomeoneNotFollowingYet) {
    struct Case {
        const char* what;
        float teamwork;
        CVector3 mate;
        int goalOfMate;
        bool follows;
    } cases[] = {
        {"teamwork 1: any range", 1.0f, {9.5f, 9.5f, 0}, BOT_GOAL_EXPLORE, true},
        {"teamwork 0.9: 45 units", 0.9f, {9.5f, 9.5f, 0}, BOT_GOAL_EXPLORE, true},
        {"beyond 50 x teamwork", 0.1f, {9.5f, 9.5f, 0}, BOT_GOAL_EXPLORE, false},
        {"within 3 units", 1.0f, {6.5f, 6.5f, 0}, BOT_GOAL_EXPLORE, false},
        {"everyone already following", 1.0f, {9.5f, 9.5f, 0}, BOT_GOAL_FOLLOW, false},
    };
    // The far mate is about 5.7 units away: inside 45 at teamwork 0.9, outside 5 at teamwork 0.1.
    // The near one is 1.4 units away, under the minimum of 3.
    for (const Case& c : cases) {
        CBotObject* mate = Mate(1, c.mate);
        mate->m_iGoalType = c.goalOfMate;
        Bot().m_Character.m_fTeamwork = c.teamwork;
        // A successful follow leaves the bot with the follow goal, so the goal is put back for the
        // next case.
        Bot().m_iGoalType = BOT_GOAL_EXPLORE;
        int follows = 0;
        // The function draws at random, so a refusal must hold for all eight seeds while one
        // success is enough for the cases that follow.
        for (int seed = 1; seed <= 8; ++seed) {
            MathFunSRandom(static_cast<unsigned>(seed));
            follows += Bot().FollowTeammate();
        }
        EXPECT_EQ(follows > 0, c.follows) << c.what;
        if (c.follows) {
            EXPECT_EQ(Bot().m_pTeammate, mate) << c.what;
            EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_FOLLOW) << c.what;
            EXPECT_EQ(Bot().m_iDecisionCountdown, 90) << c.what;
        }
    }
}

TEST_F(GoalTest, AssistingNeedsATeammateFightingAnEnemySeenLately) {
    // Each step below leaves one condition unmet. The mate is about 4.2 units away, within the 50
    // that full teamwork allows but beyond the 2.5 that 0.05 leaves in the last step.
    Bot().m_Character.m_fTeamwork = 1.0f;
    CBotObject* mate = Mate(1, CVector3(8.5f, 8.5f, 0), BOT_STATE_COMBAT);
    EXPECT_EQ(Bot().AssistTeammate(), 0) << "the teammate has no enemy";
    SBotEnemyRecord& enemy = mate->m_EnemyInfo[2];
    enemy.m_vLastKnownPosition = CVector3(9.5f, 1.5f, 0);
    enemy.m_fLastSeenTime = -20.0f;
    mate->m_pCurrentEnemy = &enemy;
    EXPECT_EQ(Bot().AssistTeammate(), 0) << "seen 20 s ago";
    enemy.m_fLastSeenTime = 0.0f;
    mate->m_eState = BOT_STATE_GOTO;
    EXPECT_EQ(Bot().AssistTeammate(), 0) << "not while walking";
    mate->m_eState = BOT_STATE_COMBAT;
    Bot().m_Character.m_fTeamwork = 0.05f;
    EXPECT_EQ(Bot().AssistTeammate(), 0) << "beyond 50 x teamwork";
    EXPECT_EQ(Bot().m_pTeammate, nullptr);
}

// --- the per-life reset -------------------------------------------------------------------------------

TEST_F(GoalTest, TheResetClearsTheLastLife) {
    // Every field is given a value that the reset does not produce, so a field that ClearBotData
    // skipped would show up in the checks.
    Bot().m_uStuckCount = 12;
    Bot().m_fTargetAcquiredTime = 4.0f;
    Bot().m_EnemyInfo[3].m_fLastSeenTime = 2.0f;
    Bot().m_EnemyInfo[3].m_fEnemyScore = 7.0f;
    Bot().m_pCurrentEnemy = &Bot().m_EnemyInfo[3];
    Bot().m_iCampingPoint = 2;
    Bot().m_vPathTarget = CVector3(1, 2, 3);
    Bot().SetHealth(10.0f);
    Bot().m_Character.m_fPatience = 1.0f;
    ASSERT_NE(Bot().m_pAIObject, nullptr);
    Bot().m_pAIObject->m_maxHitPoints = 0.0f;
    Bot().ClearBotData();
    EXPECT_EQ(Bot().m_pAIObject->m_maxHitPoints, 100.0f) << "the AI object's maximum too";
    EXPECT_EQ(Bot().m_uStuckCount, 0u);
    EXPECT_EQ(Bot().m_fTargetAcquiredTime, 0.0f);
    // A time of 0 would read as seen at the start of the clock, so an enemy not yet seen is marked
    // with -1.
    EXPECT_EQ(Bot().m_EnemyInfo[3].m_fLastSeenTime, -1.0f);
    EXPECT_EQ(Bot().m_pCurrentEnemy, nullptr);
    EXPECT_EQ(Bot().m_iCampingPoint, -1);
    EXPECT_EQ(Bot().m_vPathTarget.x, 0.0f);
    EXPECT_EQ(Bot().GetHealth(), 100.0f);
    EXPECT_EQ(Bot().m_iBelowMeshCountdown, 30);
    // The time is drawn anew for each life, so only its range can be checked, here for a patience
    // of 1.
    EXPECT_GE(Bot().m_fBoredomTime, 20.0f);
    EXPECT_LT(Bot().m_fBoredomTime, 35.0f);
}

} // namespace bot_goals_test
