// A bot's perception and firing over the bot bed, with combatant doubles and walls for the vision
// lines: which enemy it picks, the body samples it looks at, the aiming error, bursts, reloads and
// weapon changes, the aim point, and teammates in the line of fire.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/game_logic/gamesettings.h"
#include "source/object/playerobject.h"
#include "source/weapons/weapon.h"
#include "tests/support/bot_bed.h"
#include "tests/support/bot_scene.h"
#include "tests/support/wall_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace bot_perception_test {

using shooter_test::BotBed;
using shooter_test::BotScene;
using shooter_test::CombatantDouble;
using shooter_test::SlotWeapon;
using shooter_test::WallLineTester;

// Keeps one bot at the origin, facing +y, with its own double listed as entry 0, so the enemies a
// test adds start at record 1. A test places combatants or fills an enemy record by hand, calls a
// single perception or firing method, and reads the result from the bot's fields. The wall tester
// decides which vision lines are blocked. Nothing runs between those calls unless the test steps
// the bed itself.
class PerceptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed.Place(CVector3(0, 0, 0)); // facing +y
        scene.List(0, &bed.ai);
        // At skill 1 the aiming error is scaled to zero, so a test that needs an error has to
        // lower the skill or set the offset itself.
        bed.bot.m_Character.m_fAimSkill = 1.0f;
    }
    // The team flag is global and outlives the fixture; left at 1 it would make later tests treat
    // combatants of the bot's team as teammates.
    void TearDown() override { g_bTeamDM = 0; }
    CBotObject& Bot() { return bed.bot; }
    SBotEnemyRecord* Current() { return Bot().m_pCurrentEnemy; }
    // The index is the one given to scene.Combatant, and the pointer leads into the bot's own
    // array, so comparing it with Current() compares identity and not contents.
    SBotEnemyRecord* Record(int i) { return &Bot().m_EnemyInfo[i]; }

    // Members are destroyed in reverse order, so the scene, which was handed a pointer to bed.ai,
    // goes before the bed.
    BotBed bed;
    BotScene scene;
    WallLineTester walls;
};

// --- choosing the enemy ---------------------------------------------------------------------------------

TEST_F(PerceptionTest, AnEnemyNeverSeenIsNeverChosenUntilItsHitMakesItACandidate) {
    scene.Combatant(1, CVector3(0, -5, 0)); // behind the bot
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(Record(1)->m_bInView, 0);
    // 1000 is the score of a record that does not qualify. Lower scores win, so it loses to an
    // enemy at any ordinary distance.
    EXPECT_EQ(Record(1)->m_fEnemyScore, 1000.0f);

    // It shot the bot: the hit records where it was and how hard it hurts.
    Record(1)->m_fLastSeenTime = 0.0f;
    // These fields are written by hand, without a real hit. The last-seen time has moved from -1,
    // which means never seen, to 0, and that alone makes the record a candidate although the enemy
    // is still behind the bot.
    Record(1)->m_fSightingDistance = 5.0f;
    Record(1)->m_fDamageRate = 2.0f;
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), Record(1));
    EXPECT_NEAR(Record(1)->m_fDamageRate, 2.0f - 2.0f / 60.0f, 1e-6f) << "the damage rate decays by dt / 60";
    // The decay comes before the scoring: 2 - 2/60 is about 1.967, so the score is 5 - 19.67 =
    // -14.67. Damage received pulls an enemy far ahead of one that is merely near.
    EXPECT_NEAR(Record(1)->m_fEnemyScore, 5.0f - Record(1)->m_fDamageRate * 10.0f, 1e-5f);
}

TEST_F(PerceptionTest, EqualScoresGoToTheLowerRecordAndTheCurrentEnemyKeepsFiveUnits) {
    // The two positions mirror each other about the bot's forward line, so the distances and
    // scores are exactly equal and only the record order can decide.
    CombatantDouble& left = scene.Combatant(1, CVector3(-3, 10, 0));
    scene.Combatant(2, CVector3(3, 10, 0));
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), Record(1));
    EXPECT_EQ(Record(1)->m_fEnemyScore, Record(2)->m_fEnemyScore);
    EXPECT_EQ(Record(1)->m_fLastSeenTime, 0.0f);

    left.Place(CVector3(-3, 14, 0)); // 3.5 farther: the hysteresis keeps it
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), Record(1));
    left.Place(CVector3(-3, 16, 0)); // 5.4 farther: the other one wins
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), Record(2)) << Record(1)->m_fEnemyScore << " " << Record(2)->m_fEnemyScore;
    // A switch keeps the replaced enemy here, so the two pointers differ after it.
    EXPECT_EQ(Bot().m_pPreviousEnemy, Record(1));

    // The current enemy is never cleared by the perception, even when nobody is seen any more.
    walls.AddWall(-20, 1, 20, 1, -5, 10);
    Bot().UpdateEnemyInfo(2.0f);
    // Being current does not mean being visible. Code that uses the current enemy has to look at
    // its in-view flag as well.
    EXPECT_EQ(Current(), Record(2));
    EXPECT_EQ(Record(2)->m_bInView, 0);
}

TEST_F(PerceptionTest, GunnersScoreAtHalfTheirDistanceAndTheDeadAndTeammatesAreSkipped) {
    g_bTeamDM = 1;
    CBotObject gunner;
    // The halved score depends on the state of the bot object attached to the combatant, so a real
    // bot in the gunner state is passed along with the double.
    gunner.m_eState = BOT_STATE_USE_MMG;
    scene.Combatant(1, CVector3(0, 10, 0));
    scene.Combatant(2, CVector3(0, 16, 0), 2, &gunner); // 16 - 8 beats 10
    CombatantDouble& dead = scene.Combatant(3, CVector3(0, 4, 0));
    dead.Kill();
    // Were it not skipped, this one would win easily: 4 units away with a damage rate near 3
    // scores about 4 - 30 = -26.
    Record(3)->m_fDamageRate = 3.0f;
    Record(3)->m_fLastSeenTime = 0.0f;
    // The nearest of all, so it would beat the gunner's 8 if the team check did not come first.
    scene.Combatant(4, CVector3(0, 3, 0), bed.ai.GetTeam()); // a teammate
    Bot().UpdateEnemyInfo(2.0f);
    EXPECT_EQ(Current(), Record(2));
    EXPECT_FLOAT_EQ(Record(2)->m_fEnemyScore, 8.0f);
    EXPECT_EQ(Record(3)->m_fDamageRate, 0.0f) << "a dead combatant's damage is forgotten";
    EXPECT_EQ(Record(4)->m_fLastSeenTime, -1.0f) << "teammates are not looked at";
}

// --- the vision cycle -------------------------------------------------------------------------------------

TEST_F(PerceptionTest, TheBodySamplesRotateAcrossEnemiesOneAtATimeUnlessTheEnemyWasInView) {
    walls.AddWall(-20, 2, 20, 2, -5, 10); // everything blocked
    // Keeps the end point of each vision line, which is how the test learns which body sample was
    // looked at. With everything blocked no call can stop early on a clear line.
    walls.keepEnds = true;
    const CVector3 a(0, 10, 0), b(0, 12, 0);
    // The last two arguments say whether the target crouches and whether it was in view before. A
    // target not in view costs one line per call, while one that was in view gets up to four, so
    // it is not lost because a single sample is hidden.
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(a, 80.0f, 0.785398f, false, false));
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(b, 80.0f, 0.785398f, true, true));
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(a, 80.0f, 0.785398f, false, false));
    ASSERT_EQ(walls.ends.size(), 6u);
    // Sample 0 depends on posture, 1.2 high standing and 0.8 crouching, while sample 1 lies at 0.1
    // for both. Samples 2 and 3 are the two sides of the body.
    struct Sample {
        float y, z;
        int side; // sign of the x offset
    } expected[] = {
        {10, 1.2f, 0},                                                    // a standing, sample 0
        {12, 0.1f, 0}, {12, 0.5f, +1}, {12, 0.5f, -1}, {12, 0.8f, 0},     // b crouching, samples 1 2 3 0
        {10, 0.1f, 0},                                                    // a again, sample 1
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(walls.ends[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(walls.ends[i].z, expected[i].z) << i;
        if (expected[i].side == 0)
            EXPECT_EQ(walls.ends[i].x, 0.0f) << i;
        else
            EXPECT_NEAR(walls.ends[i].x, 0.15f * static_cast<float>(expected[i].side), 0.01f) << i;
    }
    // The index belongs to the bot and is shared by its targets: 1 + 4 + 1 = 6 samples were used,
    // and 6 modulo 4 is 2.
    EXPECT_EQ(Bot().m_iVisionIndex, 2);

    // Out of range or outside the cone: no line at all; a clear line: seen at the first sample.
    walls.m_walls.clear();
    // The recorder is still on, so the six old ends must go before an empty list can show that no
    // line was cast.
    walls.ends.clear();
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(CVector3(0, 81, 0), 80.0f, 0.785398f, false, true));
    // The target is at atan(10 / 1), about 84 degrees from forward, well outside the 45 degree
    // half-angle, though within range.
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(CVector3(10, 1, 0), 80.0f, 0.785398f, false, true));
    EXPECT_FALSE(Bot().IsObjectInBotFieldOfView(CVector3(0, 0, -0.8f), 80.0f, 0.785398f, false, true))
        << "a target at the eye has no direction";
    EXPECT_TRUE(walls.ends.empty());
    EXPECT_TRUE(Bot().IsObjectInBotFieldOfView(a, 80.0f, 0.785398f, false, true));
    // Four samples were allowed, but the first clear line ends the search.
    EXPECT_EQ(walls.ends.size(), 1u);
}

// --- the aiming error -------------------------------------------------------------------------------------

TEST_F(PerceptionTest, TheAimingErrorFollowsTheResponseScaledBySkill) {
    SBotEnemyRecord& enemy = *Record(1);
    enemy.m_bInView = 1;
    Bot().m_pCurrentEnemy = &enemy;
    // The error is full at skill 0 and gone at skill 1. In the last row the elapsed 4.5 s exceeds
    // 4, so the acquired time moves from 10 to 12 and the elapsed time becomes 2.5 s; a target
    // held for long replays the later stretch of the response.
    struct Case {
        float skill, elapsed, offset, acquiredAfter;
    } cases[] = {
        {1.0f, 0.0f, 0.0f, 10.0f},   {1.0f, 3.0f, 0.0f, 10.0f},
        {0.0f, 0.0f, 10.0f, 10.0f},  {0.0f, 1.0f, 2.4825f, 10.0f}, // read at 0.75 x elapsed
        {0.5f, 2.0f, -2.1325f, 10.0f},
        {0.0f, 4.5f, -1.25f, 12.0f}, // past 4 s the clock steps back by 2
    };
    for (const Case& c : cases) {
        Bot().m_Character.m_fAimSkill = c.skill;
        // Set again for each case, because an update may move it, as the last case does.
        Bot().m_fTargetAcquiredTime = 10.0f;
        g_BotMan.m_fClock = 10.0f + c.elapsed;
        Bot().UpdateTargetting();
        EXPECT_NEAR(Bot().m_fAimOffset, c.offset, 1e-4f) << c.skill << " at " << c.elapsed;
        EXPECT_FLOAT_EQ(Bot().m_fTargetAcquiredTime, c.acquiredAfter);
    }
    enemy.m_bInView = 0;
    Bot().UpdateTargetting();
    // Zero doubles as the mark for no target acquired, which is why the next update in view stamps
    // the current clock.
    EXPECT_EQ(Bot().m_fTargetAcquiredTime, 0.0f);
    EXPECT_NEAR(Bot().m_fAimOffset, -1.25f, 1e-4f) << "out of view the error stays";
    enemy.m_bInView = 1;
    Bot().UpdateTargetting();
    EXPECT_FLOAT_EQ(Bot().m_fTargetAcquiredTime, g_BotMan.m_fClock) << "acquired anew";
    Bot().m_pCurrentEnemy = nullptr;
    Bot().UpdateTargetting();
    EXPECT_EQ(Bot().m_fAimOffset, 0.0f);
}

// --- bursts, reloads and weapon changes -------------------------------------------------------------------

class FiringTest : public PerceptionTest {
protected:
    // Fills the enemy record directly, so ShootEnemy can be called without a perception update
    // before it. The base SetUp must run first, since it places the bot and lists it in the scene.
    void SetUp() override {
        PerceptionTest::SetUp();
        Bot().m_emitterValid = 1; // a muzzle: the trigger is held and released in bursts
        Bot().m_bFacing = 1;
        Bot().m_currentWeapon = 0;
        SBotEnemyRecord& enemy = *Record(1);
        enemy.m_vLastKnownPosition = CVector3(0, 10, 0);
        enemy.m_fLastSeenTime = 0.0f;
        enemy.m_bInView = 1;
        Bot().m_pCurrentEnemy = &enemy;
    }
};

TEST_F(FiringTest, BurstFactorOnePausesExactlyTheFireIntervalAndZeroEndsEachBurstOnTheNextStep) {
    // The arguments after the bot are slot, kind and fire interval in sixtieths of a second, so 12
    // means 0.2 s.
    SlotWeapon gun(Bot(), 0, 5, 12);
    Bot().m_Character.m_fBurstFactor = 1.0f;
    g_BotMan.m_fClock = 5.0f;
    gun.weapon.m_shootType = WEAPON_SHOOT_IDLE;
    Bot().ShootEnemy();
    // The timer holds a deadline on the bot clock, not a duration: 5.0 + 0.2 = 5.2. The next call
    // at 5.25 is past it, clears it to 0 and presses the trigger.
    EXPECT_NEAR(Bot().m_fBurstTimer - 5.0f, 12.0f / 60.0f, 1e-6f) << "the pause is the fire interval alone";
    EXPECT_EQ(gun.weapon.m_shootType, WEAPON_SHOOT_IDLE) << "the trigger waits for the pause";
    g_BotMan.m_fClock = 5.25f;
    Bot().ShootEnemy();
    EXPECT_EQ(Bot().m_fBurstTimer, 0.0f);
    EXPECT_EQ(gun.weapon.m_shootType, WEAPON_SHOOT_HOLD) << "the pause is over: the trigger is pressed";
    EXPECT_EQ(gun.weapon.m_strength, 255.0f);

    Bot().m_Character.m_fBurstFactor = 0.0f;
    g_BotMan.m_fClock = 6.0f;
    Bot().ShootEnemy();
    EXPECT_EQ(gun.weapon.m_shootType, WEAPON_SHOOT_IDLE) << "a burst of no length ends on the next step";
    Bot().ShootEnemy();
    EXPECT_EQ(gun.weapon.m_shootType, WEAPON_SHOOT_IDLE);
    // The pause has a random part, so only its bounds can be checked: between half of 3 s and 3 s,
    // plus the 0.2 s fire interval, gives 1.7 to 3.2 s.
    EXPECT_GE(Bot().m_fBurstTimer - 6.0f, 1.5f + 0.2f) << "then a pause of at least half of 3 s";
    EXPECT_LT(Bot().m_fBurstTimer - 6.0f, 3.0f + 0.2f);

    // Not facing the enemy, or a teammate in the way: nothing happens.
    Bot().m_fBurstTimer = 0.0f;
    // With the timer at 0 and the trigger idle, a call that got past the facing check would set a
    // new deadline; the timer staying 0 shows the early return.
    Bot().m_bFacing = 0;
    Bot().ShootEnemy();
    EXPECT_EQ(Bot().m_fBurstTimer, 0.0f);
}

TEST_F(FiringTest, NoFireForTenSecondsOfReloadOrTwoSecondsAfterAChange) {
    // The last two arguments are 0 rounds in the clip and 40 in reserve, so the attempt to shoot
    // turns into a reload.
    SlotWeapon first(Bot(), 0, 5, 6, 0, 40); // an empty clip
    SlotWeapon second(Bot(), 1, 2, 6);
    EXPECT_TRUE(Bot().CanFireWeapon());
    Bot().ShootEnemy();
    EXPECT_TRUE(first.weapon.IsReloading());
    EXPECT_EQ(bed.Raised(361), 1);
    EXPECT_FALSE(Bot().CanFireWeapon());
    bed.Wait(9.9f);
    // Two steps cover an odd and an even frame, and bot 0 thinks on odd ones only.
    bed.Step();
    bed.Step();
    EXPECT_FALSE(Bot().CanFireWeapon()) << "9.9 s into the reload";
    bed.Wait(0.2f);
    bed.Step();
    bed.Step();
    EXPECT_TRUE(Bot().CanFireWeapon());
    EXPECT_FALSE(first.weapon.IsReloading());

    Bot().ChangeWeapon(1);
    EXPECT_EQ(Bot().m_currentWeapon, 1);
    EXPECT_TRUE(bed.log.Said("Changed Weapon: -> "));
    EXPECT_FALSE(Bot().CanFireWeapon());
    // The change starts a wait of its own: still locked after 1.9 s, free after a further 0.2 s.
    bed.Wait(1.9f);
    bed.Step();
    bed.Step();
    EXPECT_FALSE(Bot().CanFireWeapon());
    bed.Wait(0.2f);
    bed.Step();
    bed.Step();
    EXPECT_TRUE(Bot().CanFireWeapon());
    Bot().ChangeWeapon(3); // no weapon there: nothing
    EXPECT_EQ(Bot().m_currentWeapon, 1);
    Bot().m_eState = BOT_STATE_USE_MMG;
    EXPECT_FALSE(Bot().CanFireWeapon()) << "not while manning a gun";
    Bot().m_eState = BOT_STATE_GOTO;
}

TEST_F(FiringTest, TheBestRatedSlotIsTakenWhenItBeatsTheCurrentOneByMoreThanATenth) {
    SlotWeapon pistol(Bot(), 0, 1, 6);
    SlotWeapon rocket(Bot(), 1, 7, 6); // never rated
    SlotWeapon rifle(Bot(), 2, 2, 6);
    // Each rating record is tied to the weapon in its slot and to the bot's character, so the
    // weapons have to be in their slots before this loop.
    for (int i = 0; i < 3; ++i) Bot().m_BotWeapons[i].Init(Bot().GetWeapon(i), &Bot().m_Character);
    for (int i = 0; i < 3; ++i) Bot().m_BotWeapons[i].m_bEnabled = 1;
    Record(1)->m_fSightingDistance = 40.0f; // a rifle's range
    Bot().RateWeapons();
    ASSERT_EQ(Bot().m_iBestWeapon, 2);
    // RateWeapons only records the best slot; the switch itself, with its margin over the weapon
    // in hand, happens here.
    Bot().ChooseWeapon();
    EXPECT_EQ(Bot().m_currentWeapon, 2);
    Bot().m_pCurrentEnemy = nullptr;
    Bot().m_BotWeapons[2].m_bEnabled = 0;
    Bot().m_BotWeapons[0].m_bEnabled = 0;
    Bot().RateWeapons();
    // Only the unrated rocket is still enabled, so there is no best slot, and -1 must not be used
    // as a slot index.
    EXPECT_EQ(Bot().m_iBestWeapon, -1) << "kind 7 is never rated";
}

// --- the aim point ----------------------------------------------------------------------------------------

TEST_F(FiringTest, TheAimPointLeadsTheEnemyAndTakesItsHeightByKind) {
    CPlayerObject player;
    struct Case {
        const char* what;
        int kind;
        bool crouching, human, onGun, blocked;
        float z;
    } cases[] = {
        {"a standing soldier", 5, false, false, false, false, 1.0f},
        {"a crouching soldier", 5, true, false, false, false, 0.5f},
        {"a human player", 5, false, true, false, false, 0.6f},
        {"a human player whose lower point is hidden", 5, false, true, false, true, 1.0f},
        {"a human player on a mounted gun", 5, false, true, true, false, 1.0f - 1.45f},
        {"a rocket at the feet", 6, false, false, false, false, 0.0f},
        {"a rocket at a hidden foot aims at the body", 6, false, false, false, true, 1.0f},
    };
    for (const Case& c : cases) {
        SlotWeapon gun(Bot(), 0, c.kind, 6);
        CombatantDouble& enemy = scene.Combatant(1, CVector3(0, 10, 0), 2, c.human ? &player : nullptr);
        enemy.crouching = c.crouching;
        enemy.human = c.human;
        player.m_stateFlags = c.onGun ? static_cast<u32>(CPlayerObject::PF_ON_MOUNTED_GUN) : 0u;
        SBotEnemyRecord& record = *Record(1);
        // No perception update runs here, so the record is linked to its combatant by hand;
        // posture and the human flag come from there.
        record.m_pAI = &enemy;
        record.m_vVelocity = CVector3(0.1f, 0, 0);
        record.m_fLastMovedTime = g_BotMan.m_fClock;
        walls.m_walls.clear();
        // The wall stands halfway to the enemy and hides the preferred low point, which makes the
        // aim fall back to 1.0, the body height.
        if (c.blocked) walls.AddWall(-20, 5, 20, 5, -5, 10);
        Bot().m_fAimOffset = 0.0f;
        Bot().m_fBurstTimer = 1.0f; // the trigger is left alone
        Bot().BotFireCurrentWeapon();
        // Shots start at the muzzle, so the expected direction runs from there to the aim point
        // and not from the bot's origin.
        CMatrix emitter;
        Bot().GetBulletEmitterMatrix(emitter);
        // No parameter record: a bullet speed of 5, so the lead is the velocity x (10 / 5 + 1).
        CVector3 expected = CVector3(0.3f, 10.0f, c.z) - emitter.GetPos();
        expected.Normalize();
        const CVector3 dir = gun.weapon.m_fireDir;
        EXPECT_NEAR(dir.x, expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(dir.y, expected.y, 1e-4f) << c.what;
        EXPECT_NEAR(dir.z, expected.z, 1e-4f) << c.what;
    }
}

TEST_F(FiringTest, TheErrorGoesSidewaysAndShrinksAgainstAStillTargetNearBy) {
    SlotWeapon gun(Bot(), 0, 5, 6);
    SBotEnemyRecord& record = *Record(1);
    record.m_pAI = &scene.Combatant(1, CVector3(0, 10, 0));
    record.m_fLastMovedTime = 0.0f;
    Bot().m_Character.m_fAimSkill = 0.0f;
    g_BotMan.m_fClock = 4.5f; // still for more than (skill + 1) x 4 s
    Bot().m_fAimOffset = 10.0f;
    Bot().m_fBurstTimer = 1.0f;
    Bot().BotFireCurrentWeapon();
    // The clock at 4.5 s is past the limit of (0 + 1) x 4 = 4 s, so the error is cut to a quarter,
    // 10 x 0.25 = 2.5, and written back to the bot.
    EXPECT_FLOAT_EQ(Bot().m_fAimOffset, 2.5f);
    CMatrix emitter;
    Bot().GetBulletEmitterMatrix(emitter);
    // A positive offset moves the aim point to the left of a bot facing +y, towards -x. The target
    // has no velocity, so no lead is added.
    CVector3 expected = CVector3(-2.5f, 10.0f, 1.0f) - emitter.GetPos();
    expected.Normalize();
    EXPECT_NEAR(gun.weapon.m_fireDir.x, expected.x, 1e-4f);
    EXPECT_NEAR(gun.weapon.m_fireDir.y, expected.y, 1e-4f);
}

TEST_F(FiringTest, WithoutAMuzzleEachStepFiresOneShotWithinFortyDegreesOfForward) {
    Bot().m_emitterValid = 0;
    SlotWeapon gun(Bot(), 0, 5, 6);
    CVector3 from(0, 0, 1), dir(10, 1, 0); // far off to the side
    ASSERT_TRUE(Bot().BotFireWeapon(0, from, dir));
    EXPECT_EQ(gun.weapon.m_shootType, WEAPON_SHOOT_SELF_REFILL);
    CVector3 forward;
    Bot().GetForward(forward);
    // Both vectors have unit length, so the product is the cosine of the angle between them. The
    // wanted direction was about 84 degrees off and is held to 40, whose cosine is 0.766.
    EXPECT_NEAR(gun.weapon.m_fireDir.Dot(forward), 0.766f, 1e-3f);
    EXPECT_FALSE(Bot().BotFireWeapon(3, from, dir)) << "an empty slot";
}

// --- teammates in the line of fire ------------------------------------------------------------------------

TEST_F(PerceptionTest, OnlyATeammateBetweenTheBotAndTheEnemyNearTheLineBlocksTheShot) {
    g_bTeamDM = 1;
    SBotEnemyRecord& enemy = *Record(1);
    enemy.m_vLastKnownPosition = CVector3(0, 10, 0);
    Bot().m_pCurrentEnemy = &enemy;
    // A teammate blocks only when it is near the line and between the two ends: half a unit aside
    // at depth 5 does, a whole unit does not. The last row has a line of no length, which must
    // give a plain no.
    struct Case {
        const char* what;
        CVector3 mate, enemy;
        bool blocks;
    } cases[] = {
        {"beside the line, between", {0.5f, 5, 0}, {0, 10, 0}, true},
        {"beside the line, behind the enemy", {0.5f, 12, 0}, {0, 10, 0}, false},
        {"a unit off the line", {1.0f, 5, 0}, {0, 10, 0}, false},
        {"behind the bot", {0, -3, 0}, {0, 10, 0}, false},
        {"the enemy where the bot stands", {0, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        scene.Combatant(2, c.mate, bed.ai.GetTeam());
        enemy.m_vLastKnownPosition = c.enemy;
        EXPECT_EQ(Bot().TeammateInLOF(false), c.blocks) << c.what;
        // The answer is also kept in the bot, and a free line has to clear the 1 left by the
        // blocked case before it.
        EXPECT_EQ(Bot().m_bTeammateInLOF, c.blocks ? 1 : 0) << c.what;
    }
    // The same positions as the first, blocking case, so only the mode flag can account for the
    // different answer.
    scene.Combatant(2, CVector3(0.5f, 5, 0), bed.ai.GetTeam());
    enemy.m_vLastKnownPosition = CVector3(0, 10, 0);
    g_bTeamDM = 0;
    EXPECT_FALSE(Bot().TeammateInLOF(false)) << "only in team deathmatch";
}

} // namespace bot_perception_test
