// The bots' state machine in scenarios over the bot bed, read from the transition log: death and
// respawn, goals reached, chasing after sounds, camping and boredom, manning a machine gun and
// recovering after getting stuck.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_script/objectcreation.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/object/staticobject.h"
#include "tests/support/bot_bed.h"
#include "tests/support/bot_scene.h"
#include "source/ai_script/dumpobject.h"
#include "tests/support/flex_trigger.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace bot_states_test {

using Lines = std::vector<std::string>;

// Drives one bot through its states and judges it mainly by the transitions it logs. A test either
// steps the bed until the clock reaches a time, or prepares goal, enemy and walk by hand and calls
// one BS_ handler directly. Camping points, guns and player starts live in globals, so the fixture
// puts its own trigger table in place and clears or restores all of it afterwards.
class BotStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed = std::make_unique<shooter_test::BotBed>();
        // Saved before the swap, so that TearDown can put the global table back.
        m_previousTable = g_pTriggerObjects;
        m_previousCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        ClearPlayerStarts();
        bed->Place(CVector3(0, 0, 0));
    }
    void TearDown() override {
        // The bot goes first, while the tables and the gun records it may refer to are still in
        // place.
        bed.reset();
        ClearPlayerStarts();
        g_BotMan.m_nCampingPoints = g_BotMan.m_nLookAts = g_BotMan.m_nMMG = 0;
        // The record still points to a gun that was a local of the test body and no longer exists.
        g_BotMan.m_MMG[0] = MMG_Info{};
        g_pTriggerObjects = m_previousTable;
        g_pNumTriggers = m_previousCount;
        m_flex.clear();
    }
    // Appends one start to the fixture's table, which has room for eight. The FlexTrigger carrying
    // its properties is kept in m_flex so that it lives until TearDown.
    void PlayerStart(const CVector3& at) {
        TriggerObject& t = m_table[g_pNumTriggers++];
        t = TriggerObject{};
        m_flex.push_back(std::make_unique<shooter_test::FlexTrigger>(t));
        m_flex.back()->SetInt("eRuntimeBinding", 1).SetInt("ChildType", static_cast<int>(PLAYER_START_CHILD_TYPE));
        m_flex.back()->SetInt("ID", 0);
        m_flex.back()->SetPosition(at);
    }
    // Thinking frames (bot 0 thinks on odd frames) until the clock reaches `seconds`.
    void RunUntil(float seconds) {
        while (g_BotMan.GetClock() < seconds) bed->Step(1.0f);
    }
    CBotObject& Bot() { return bed->bot; }
    // Takes the lines logged since the last call and leaves the log without them; tests also call
    // it just to drop the transitions of their own preparation.
    Lines Changes() { return bed->log.TakeTransitions(); }
    // Fills record 0, as seen at this moment, and makes it the current enemy. There is no
    // combatant behind it, and a second call overwrites the same record.
    SBotEnemyRecord& Enemy(const CVector3& at, bool inView) {
        SBotEnemyRecord& e = Bot().m_EnemyInfo[0];
        e.m_vLastKnownPosition = at;
        e.m_bInView = inView ? 1 : 0;
        e.m_fLastSeenTime = g_BotMan.GetClock();
        Bot().m_pCurrentEnemy = &e;
        return e;
    }

    std::unique_ptr<shooter_test::BotBed> bed;
    TriggerObject m_table[8];
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    TriggerObject* m_previousTable = nullptr;
    int m_previousCount = 0;
};

TEST_F(BotStateTest, ANewBotLeavesTheWorldAtThreeSecondsAndRespawnsAtSix) {
    // This line was logged while the bed was being built, before the test made a step.
    EXPECT_EQ(Changes(), (Lines{"Bot 0: Dead -> Dead (Begin)"}));
    EXPECT_EQ(bed->ai.GetAIStatusVar(AISTATUS_DEAD), 1);
    RunUntil(2.9f);
    EXPECT_EQ(bed->Position().z, 0.0f);
    RunUntil(3.1f);
    EXPECT_EQ(bed->Position().z, -1000.0f) << "the body leaves the world";
    // The respawn is due at 6 s, but no start exists yet, so the bot stays dead and keeps trying.
    RunUntil(6.2f);
    EXPECT_EQ(Bot().m_eState, BOT_STATE_DEAD) << "no respawn point yet";
    EXPECT_TRUE(bed->log.Said("Waiting for free Respawn point!\n"));

    // Starts are measured against the others in the match: one more bot, far away.
    static CBotObject other;
    other.SetTMLocalToWorld([] {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(100, 0, 0));
        return m;
    }());
    const SObjectCreationBotHooks saved = ObjectCreationGetBotHooks();
    SObjectCreationBotHooks hooks = saved;
    // A static local can be named without a capture, so the lambda stays convertible to a plain
    // function pointer.
    hooks.botAt = [](int index) { return index == 0 ? &other : nullptr; };
    ObjectCreationSetBotHooks(hooks);
    const int savedCount = g_NumBotsCreated;
    // The count has to match the hook, which knows a bot at index 0 only.
    g_NumBotsCreated = 1;
    PlayerStart(CVector3(5, 6, 0));
    // Emptied so that the 100 checked below can only come from the respawn.
    Bot().SetHealth(0.0f);
    RunUntil(6.3f);
    const Lines respawned = Changes();
    ASSERT_FALSE(respawned.empty());
    EXPECT_EQ(respawned.front(), "Bot 0: Dead -> Goto (ReSpawn)");
    // Without a network no walk starts, and a bot not walking has reached its goal: it picks anew.
    EXPECT_EQ(respawned.back(), "Bot 0: Goto -> Goto (Reached Goal)");
    EXPECT_EQ(bed->Position().x, 5.0f);
    EXPECT_EQ(bed->Position().z, 0.0f);
    EXPECT_EQ(Bot().GetHealth(), 100.0f);
    EXPECT_EQ(bed->ai.GetAIStatusVar(AISTATUS_DEAD), 0);
    EXPECT_EQ(bed->Raised(BOT_EVENT_HIT), 1) << "the respawn's zero-damage hit";
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_EXPLORE);
    ObjectCreationSetBotHooks(saved);
    g_NumBotsCreated = savedCount;

    BotDead(&Bot());
    // A null bot is ignored, so the log holds one transition for the two calls.
    BotDead(nullptr);
    EXPECT_EQ(Changes(), (Lines{"Bot 0: Goto -> Dead (Dead!)"}));
}

TEST_F(BotStateTest, ANewBotDropsNoWeaponOnlyADeadOneDoes) {
    shooter_test::SlotWeapon gun(Bot(), 0, 5, 6);
    // A weapon in hand is what makes a drop possible; without it the first half of the test would
    // prove nothing.
    Bot().m_currentWeapon = 0;
    // The container is global, so counts are compared with this one and not with zero.
    const int before = g_DumpObjectContainer.Count();
    bed->log.Text().clear();
    Bot().InitStates(); // as at creation, the weapon in hand
    EXPECT_EQ(Changes(), (Lines{"Bot 0: Dead -> Dead (Begin)"}));
    EXPECT_EQ(g_DumpObjectContainer.Count(), before);
    EXPECT_FALSE(bed->log.Said("DumpObject")) << "no pick-up is made where the bot was created";
    // Written directly, so that BotDead starts from a living state without logging another
    // transition.
    Bot().m_eState = BOT_STATE_GOTO;
    BotDead(&Bot());
    // (Without a static-object pool in this bed the drop is tried and reported.)
    EXPECT_TRUE(g_DumpObjectContainer.Count() > before || bed->log.Said("DumpObject"))
        << "a dead bot drops its weapon";
}

TEST_F(BotStateTest, ReachingAGoalEntersCampUseMMGOrANewGoto) {
    // A camping point with two look-ats, and a gun whose stand point is where the bot is.
    g_BotMan.m_nLookAts = 2;
    // The look-ats lie at x = 10 and x = -10, so the check on the absolute value holds whichever
    // one the bot picks.
    g_BotMan.m_LookAts[0].m_vPosition = CVector3(10, 0, 1);
    g_BotMan.m_LookAts[1].m_vPosition = CVector3(-10, 0, 1);
    g_BotMan.m_LookAts[0].m_fWeight = g_BotMan.m_LookAts[1].m_fWeight = 1.0f;
    CampingPoint& camp = g_BotMan.m_CampingPoints[0];
    camp = CampingPoint{};
    camp.m_uLookatCount = 2;
    camp.m_uLookat[0] = 0;
    camp.m_uLookat[1] = 1;
    camp.m_uStandHeight = 0;
    g_BotMan.m_nCampingPoints = 1;
    CStaticObject gun;
    g_BotMan.m_MMG[0].m_pGun = &gun;
    g_BotMan.m_MMG[0].m_fMaxHAngle = 0.785f;
    g_BotMan.m_nMMG = 1;
    Changes();
    // Something held in the bot's right hand.
    CSoldierObject::SAttachPoint& hand = Bot().m_attachPoints[0];
    // Sets up a drawn mesh in the right hand, so the test can see it vanish at the gun and return
    // afterwards.
    hand = CSoldierObject::SAttachPoint();
    std::strcpy(hand.name, CSoldierObject::kRightHandPoint);
    hand.inUse = 1;
    hand.isMesh = 1;

    struct Case {
        int goal;
        std::string change;
        eBotState state;
    } cases[] = {{BOT_GOAL_CAMP, "Bot 0: Goto -> Camp/Ambush (Reached camping spot)", BOT_STATE_CAMP},
                 {BOT_GOAL_MMG, "Bot 0: Goto -> UseMMG (Using MMG)", BOT_STATE_USE_MMG},
                 {BOT_GOAL_EXPLORE, "Bot 0: Goto -> Goto (Reached Goal)", BOT_STATE_GOTO}};
    for (const Case& c : cases) {
        // The handlers change state and indices, so every pass starts again from Goto with both
        // indices at 0. Only the goal type then decides which state follows.
        Bot().m_eState = BOT_STATE_GOTO;
        Bot().m_iGoalType = c.goal;
        Bot().m_iCampingPoint = 0;
        Bot().m_iMMGIndex = 0;
        // The goal is 0.3 units ahead, close enough to count as reached when BS_Goto runs.
        bed->walker.Walk(CVector3(0, 0.3f, 0), true);
        Bot().BS_Goto();
        const Lines changes = Changes();
        ASSERT_FALSE(changes.empty());
        // Only the first line is compared, since the new state may log further transitions of its
        // own.
        EXPECT_EQ(changes.front(), c.change);
        EXPECT_EQ(Bot().m_eState, c.state) << c.change;
        if (c.state == BOT_STATE_CAMP) {
            EXPECT_EQ(Bot().m_iMMGIndex, -1);
            EXPECT_EQ(Bot().m_bCrouch, 1) << "stand height 0 crouches";
            EXPECT_EQ(std::fabs(Bot().m_vLookTarget.x), 10.0f) << "one of its look-ats";
            // Leaving through ChangeState matters: it undoes what the entry did, which writing the
            // state field would not.
            Bot().ChangeState(BOT_STATE_GOTO, "test");
            EXPECT_EQ(Bot().m_bCrouch, 0) << "leaving the camp stands up";
        }
        if (c.state == BOT_STATE_USE_MMG) {
            EXPECT_EQ(bed->Raised(BOT_EVENT_MMG_ON), 1);
            EXPECT_EQ(Bot().m_bRightHandInactive, 1) << "the hand weapon is put away";
            EXPECT_FALSE(Bot().IsAttachPointActive(CSoldierObject::kRightHandPoint)) << "and not drawn";
            Bot().ChangeState(BOT_STATE_GOTO, "test");
            EXPECT_EQ(bed->Raised(BOT_EVENT_MMG_OFF), 1);
            EXPECT_EQ(Bot().m_bRightHandInactive, 0);
            EXPECT_TRUE(Bot().IsAttachPointActive(CSoldierObject::kRightHandPoint)) << "drawn again";
        }
        Changes();
    }

    // A gun index without a gun walks on, and leaving raises nothing.
    g_BotMan.m_nMMG = 0;
    // With a count of 0, index 0 is out of range, and the change falls back to Goto. The gun-off
    // count is still 1, the one raised in the loop.
    Bot().m_iMMGIndex = 0;
    Bot().ChangeState(BOT_STATE_USE_MMG, "test");
    EXPECT_EQ(Bot().m_eState, BOT_STATE_GOTO);
    EXPECT_EQ(bed->Raised(BOT_EVENT_MMG_OFF), 1);
}

TEST_F(BotStateTest, ASoundRestartsAChaseButOnlyTurnsAWalkingBotsLook) {
    Bot().ChangeState(BOT_STATE_GOTO, "test");
    // The goal is 50 units away, so the walk cannot end and hide the effect of the sound.
    bed->walker.Walk(CVector3(0, 50, 0));
    Changes();
    bed->Wait(1.0f);
    Bot().m_vSoundPosition = CVector3(-5, 0, 1);
    Bot().m_fSoundTime = g_BotMan.GetClock();
    Bot().m_bHeardSoundEvent = 1;
    Bot().BS_Goto();
    EXPECT_TRUE(Changes().empty()) << "Goto only looks";
    EXPECT_EQ(Bot().m_vLookTarget.x, -5.0f);
    // 2.5 s is beyond the 2 s for which a sound holds the bot's look.
    bed->Wait(2.5f);
    Bot().BS_Goto();
    EXPECT_EQ(Bot().m_bLookAlongPath, 1) << "after 2 s it looks along its path again";

    Enemy(CVector3(20, 0, 0), false);
    Bot().ChangeState(BOT_STATE_CHASE, "test");
    EXPECT_EQ(Bot().m_iGoalType, BOT_GOAL_CHASE);
    // Walking is set up again after the chase began, so that BS_Chase reacts to the sound and not
    // to a walk that has ended.
    bed->walker.Walk(CVector3(0, 50, 0));
    Changes();
    // The position is still the one set above, x = -5, and it replaces the enemy's last known x of
    // 20.
    Bot().m_bHeardSoundEvent = 1;
    Bot().BS_Chase();
    EXPECT_EQ(Changes(), (Lines{"Bot 0: Chase -> Chase (Chase- Heard Sound)"}));
    EXPECT_EQ(Bot().m_pCurrentEnemy->m_vLastKnownPosition.x, -5.0f) << "the enemy is sought at the sound";

    Bot().m_pCurrentEnemy = nullptr;
    Bot().ChangeState(BOT_STATE_CHASE, "test");
    // A chase needs an enemy, so entering it without one leads straight on to Goto; only the last
    // line matters here.
    EXPECT_EQ(Changes().back(), "Bot 0: Chase -> Goto (EnemyDead)");
}

TEST_F(BotStateTest, ACampingBotIsBoredAfterItsBoredomTimeSinceArrivalOrItsLastSighting) {
    g_BotMan.m_nCampingPoints = 1;
    g_BotMan.m_CampingPoints[0] = CampingPoint{};
    // The 10 s count from the later of arrival and last sighting: arrival at 0 gives 10, a
    // sighting at 5 s gives 15. Each limit is tested 0.1 s before and after.
    struct Case {
        const char* what;
        float seenAt; // -1: never seen while camping
        float staysAt, boredAt;
    } cases[] = {{"never seen", -1.0f, 9.9f, 10.1f}, {"seen at 5 s", 5.0f, 14.9f, 15.1f}};
    for (const Case& c : cases) {
        g_BotMan.m_fClock = 0.0f;
        Bot().m_pCurrentEnemy = nullptr;
        // The clock is wound back for each case, so the last sound is put far in the past, where
        // it cannot seem recent.
        Bot().m_fSoundTime = -99.0f;
        Bot().m_iCampingPoint = 0;
        Bot().ChangeState(BOT_STATE_CAMP, "test");
        // Set after the change of state, so that nothing done on entry can replace it.
        Bot().m_fBoredomTime = 10.0f;
        Changes();
        if (c.seenAt >= 0.0f) {
            g_BotMan.m_fClock = c.seenAt;
            Enemy(CVector3(30, 0, 0), false);
        }
        g_BotMan.m_fClock = c.staysAt;
        Bot().BS_Camp();
        EXPECT_EQ(Bot().m_eState, BOT_STATE_CAMP) << c.what;
        g_BotMan.m_fClock = c.boredAt;
        Bot().BS_Camp();
        EXPECT_EQ(Changes(), (Lines{"Bot 0: Camp/Ambush -> Goto (Bored of waiting)"})) << c.what;
    }
}

TEST_F(BotStateTest, AGunAimedBeyondItsConeSendsTheBotToCombatOnlyWhileItTracksAnEnemy) {
    CStaticObject gun;
    MMG_Info& record = g_BotMan.m_MMG[0];
    record = MMG_Info{};
    record.m_pGun = &gun;
    record.m_fMaxHAngle = 0.785f; // 45 degrees about +y
    record.m_fMaxVAngle = 0.5f;
    record.m_vStandPoint = CVector3(0, 0, 0);
    g_BotMan.m_nMMG = 1;
    Bot().m_iMMGIndex = 0;
    Bot().m_fBoredomTime = 100.0f;

    // Idle: the enemy was seen a moment ago far to the side; the gun turns to the cone's edge.
    Enemy(CVector3(20, 1, 0), false);
    Bot().ChangeState(BOT_STATE_USE_MMG, "test");
    Changes();
    // Half a second keeps the sighting recent, so the gun still turns towards the place although
    // the enemy is out of view.
    bed->Wait(0.5f);
    Bot().BS_UseMMG();
    EXPECT_TRUE(Changes().empty()) << "an idle scan stays";
    EXPECT_EQ(Bot().m_bMMGOutOfCone, 1);
    // The angle is measured from +y and grows to the left, so an enemy on the right gives a
    // negative one. The true angle, about -1.52, is held to -0.785.
    EXPECT_NEAR(std::atan2(-Bot().m_vLookTarget.x, Bot().m_vLookTarget.y), -0.785f, 1e-3f) << "clamped to the edge";
    EXPECT_EQ(Bot().m_bMMGFire, 0);

    // In view inside the cone: aimed, and the gun fires.
    Enemy(CVector3(2, 20, 0), true);
    Bot().BS_UseMMG();
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(Bot().m_bMMGFire, 1);
    EXPECT_NEAR(std::atan2(-Bot().m_vLookTarget.x, Bot().m_vLookTarget.y), std::atan2(-2.0f, 20.0f), 1e-3f);

    // In view outside it.
    Enemy(CVector3(20, 1, 0), true);
    Bot().BS_UseMMG();
    EXPECT_EQ(Changes(), (Lines{"Bot 0: UseMMG -> Combat (Enemy outside firecone)"}));
}

TEST_F(BotStateTest, ARecoveringBotTurnsATenthOfARadianPerFrameAndHitsItselfAfter150) {
    // Gives the bot a walk to lose, so that the check after the change of state means something.
    bed->walker.Walk(CVector3(0, 20, 0));
    Bot().ChangeState(BOT_STATE_RECOVER, "test");
    EXPECT_EQ(Bot().FollowingAStar(), false) << "the walk stops";
    EXPECT_EQ(Bot().m_eMoveState, BOT_MOVE_RUN);
    Bot().BS_Recover();
    // Facing +y and not moving: the forward turns by 0.1 rad; the bot backs away from it.
    const float a = std::atan2(-Bot().m_vLookTarget.x, Bot().m_vLookTarget.y);
    // Positive angles turn to the left. The bed is not stepped, so the bot's real forward stays on
    // +y and one call gives exactly one turn of 0.1.
    EXPECT_NEAR(a, 0.1f, 1e-4f);
    EXPECT_NEAR(Bot().m_vMoveTarget.x, -Bot().m_vLookTarget.x, 1e-5f);
    EXPECT_NEAR(Bot().m_vMoveTarget.y, -Bot().m_vLookTarget.y, 1e-5f);
    // Starts at 2 because the call above was the first frame; after the loop 150 have run and no
    // hit has been raised.
    for (int frame = 2; frame <= 150; ++frame) Bot().BS_Recover();
    EXPECT_EQ(bed->Raised(BOT_EVENT_HIT), 0);
    Bot().BS_Recover();
    EXPECT_EQ(bed->Raised(BOT_EVENT_HIT), 1) << "the 151st frame hits itself for a bot's full hit points";
    EXPECT_EQ(Bot().m_fPendingHitDamage, 100.0f) << "handed back to the bot through its script";
}

} // namespace bot_states_test
