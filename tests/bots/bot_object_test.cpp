// A bot stepped frame by frame over the real soldier, an A* walker double and the bot clock: when it
// thinks, how it steers and turns, the events it raises while moving and jumping, stalls, jump links
// and getting stuck, noises, hits and pickups, the animation values and the weapon sets.

#include "source/BOT/botman.h"
#include "source/BOT/botobject.h"
#include "source/ai_core/noise.h"
#include "source/ai_script/bifuncs.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/dumpobject.h"
#include "source/object/staticobject.h"
#include "source/volume/collision.h"
#include "source/weapons/projectilebullet.h"
#include "source/game_logic/init.h"
#include "source/system/levelfile.h"
#include "source/system/tlt_private.h"
#include "source/weapons/hitinfo.h"
#include "tests/bots/bot_nav_fixture.h"
#include "tests/support/bot_bed.h"
#include "tools/bots/bot_records.h"
#include "tools/bots/nav_networks.h"
#include "tools/lfc/lfc_writer.h"
#include "tools/objects/object_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace bot_object_test {

using shooter_test::BotBed;

constexpr float kPi = 3.14159265f;

// A bot thinks when its number plus the frame number is odd: 5 + 2 = 7 thinks, 3 + 5 = 8 does not.
// Bots with neighbouring numbers therefore take turns instead of thinking on the same frame.
TEST(BotThinking, ABotThinksOnFramesWhereItsNumberAndTheFrameDifferInParity) {
    struct Case {
        int number, frame;
        bool thinks;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, false},
                 {2, 3, true},  {2, 4, false}, {3, 5, false}, {5, 2, true}};
    for (const Case& c : cases) {
        CBotObject bot;
        bot.m_iBotNumber = c.number;
        EXPECT_EQ(bot.ThinksOn(c.frame), c.thinks) << c.number << " on " << c.frame;
    }
}

// A state changed into itself for the same reason again and again (a goal reached at once, every
// frame) is logged once; another reason or another state is logged again, and so is the same change
// made after a while (a goal reached at the end of a walk).
TEST(BotThinking, ARepeatedChangeOfAStateIntoItselfIsLoggedOnce) {
    BotBed bed;
    // The frame number is a global that the repeat check depends on, so it is pinned here: the
    // changes up to the first comparison then happen on one and the same frame.
    g_logicalFrameNum = 0;
    bed.bot.ChangeState(BOT_STATE_GOTO, "ReSpawn");
    // Taking the transitions also empties the log, so the change that put the bot into Goto does
    // not show up in the list compared below.
    bed.log.TakeTransitions();
    for (int i = 0; i < 3; ++i)
        bed.bot.ChangeState(BOT_STATE_GOTO, "Reached Goal");
    bed.bot.ChangeState(BOT_STATE_GOTO, "Follow Teammate failed");
    bed.bot.ChangeState(BOT_STATE_COMBAT, "Enemy Spotted");
    bed.bot.ChangeState(BOT_STATE_GOTO, "EnemyDead");
    // The reason was logged before, but the last change was Combat to Goto, so this counts as a
    // new change and gives the fifth line.
    bed.bot.ChangeState(BOT_STATE_GOTO, "Reached Goal");
    EXPECT_EQ(bed.log.TakeTransitions(), (std::vector<std::string>{"Bot 0: Goto -> Goto (Reached Goal)",
                                                                  "Bot 0: Goto -> Goto (Follow Teammate failed)",
                                                                  "Bot 0: Goto -> Combat (Enemy Spotted)",
                                                                  "Bot 0: Combat -> Goto (EnemyDead)",
                                                                  "Bot 0: Goto -> Goto (Reached Goal)"}));
    g_logicalFrameNum = 2; // the next thinking frame: the same change again
    bed.bot.ChangeState(BOT_STATE_GOTO, "Reached Goal");
    EXPECT_TRUE(bed.log.TakeTransitions().empty());
    // The last identical change was on frame 2, so 58 frames have passed. The test fixes that a
    // gap of 2 frames is silent and one of 58 is logged, not where between them the limit lies.
    g_logicalFrameNum = 60; // a walk later
    bed.bot.ChangeState(BOT_STATE_GOTO, "Reached Goal");
    EXPECT_EQ(bed.log.TakeTransitions(), (std::vector<std::string>{"Bot 0: Goto -> Goto (Reached Goal)"}));
    g_logicalFrameNum = 0;
}

// The fade of the damage rate serves as a probe for thinking: it drops on thinking frames by the
// rate times two ticks, which makes up for the frame skipped in between. At 1/60 a tick the rate
// goes 0.9667, 0.9667, 0.9333, 0.9333.
TEST(BotThinking, UpdateThinksEverySecondFrameWithTwiceTheTicks) {
    BotBed bed;
    bed.bot.m_iBotNumber = 1; // thinks on even frames
    bed.bot.m_fDamageRate = 1.0f;
    std::vector<float> rates;
    for (int frame = 0; frame < 4; ++frame) {
        bed.Step(1.0f);
        rates.push_back(bed.bot.m_fDamageRate);
    }
    const float drop = 2.0f * CBotObject::DAMAGE_DROP_RATE;
    EXPECT_FLOAT_EQ(rates[0], 1.0f - drop) << "frame 0 thinks with dt = 2 ticks";
    EXPECT_FLOAT_EQ(rates[1], rates[0]) << "frame 1 does not think";
    EXPECT_FLOAT_EQ(rates[2], 1.0f - 2.0f * drop);
    EXPECT_FLOAT_EQ(rates[3], rates[2]);
}

// --- steering -----------------------------------------------------------------------------------------

TEST(BotSteering, SpeedsFollowThePlayersRunSpeed) {
    // The two speeds are pinned as plain numbers because the cases below compare with the
    // constants themselves and would still pass if the constants changed.
    EXPECT_NEAR(CBotObject::BOT_RUNSPEED, 0.0801f, 1e-4f);
    EXPECT_NEAR(CBotObject::BOT_WALKSPEED, 0.0400f, 1e-4f);
}

// CalcMove sorts the direction to the move target by its angle from the bot's facing: 1 ahead, 2
// right, 3 left, 4 behind, and 0 when stopped. The look target stays straight ahead, so the facing
// plays no part in the differences between the cases.
TEST(BotSteering, MoveTypeAndSpeedFollowTheTargetAndTheMoveState) {
    struct Case {
        const char* what;
        eBotMoveState state;
        CVector3 target; // the bot stands at the origin facing +y
        int moveType;
        float speed;
    } cases[] = {
            {"stopped: nothing moves whatever the targets", BOT_MOVE_STOP, {5, 5, 0}, 0, 0.0f},
            {"ahead", BOT_MOVE_RUN, {0, 10, 0}, 1, CBotObject::BOT_RUNSPEED},
            {"behind", BOT_MOVE_WALK, {0, -10, 0}, 4, CBotObject::BOT_WALKSPEED},
            {"to the left (-x)", BOT_MOVE_RUN, {-10, 0, 0}, 3, CBotObject::BOT_RUNSPEED},
            {"to the right (+x)", BOT_MOVE_RUN, {10, 0, 0}, 2, CBotObject::BOT_RUNSPEED},
            {"45 degrees off still counts ahead", BOT_MOVE_RUN, {10, 10.001f, 0}, 1, CBotObject::BOT_RUNSPEED},
    };
    for (const auto& c : cases) {
        // A new bed for each case keeps the velocity and move type of one case from leaking into
        // the next.
        BotBed bed;
        bed.Place(CVector3(0, 0, 0));
        // A leftover velocity and move type are planted first, so the stopped case passes only if
        // CalcMove clears them, and the others only if it replaces them.
        bed.bot.m_velocity = CVector3(1, 1, 0);
        bed.bot.m_iMoveType = 2;
        bed.bot.SetMoveState(c.state);
        bed.bot.SetMoveTarget(c.target);
        bed.bot.SetLookTarget(CVector3(0, 10, 0));
        bed.bot.CalcMove(1.0f);
        EXPECT_EQ(bed.bot.m_iMoveType, c.moveType) << c.what;
        // Speed is measured in the ground plane; z is left out because jumping works on it
        // separately.
        const CVector3 v = bed.bot.m_velocity;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), c.speed, 1e-5f) << c.what;
    }
}

// The turn rate is in radians per tick, not per frame: with two ticks the capped value is still
// 0.0523599, which is 3 degrees, rather than twice that.
TEST(BotSteering, TurningIsCappedAtThreeDegreesPerTickAndAFrameWithoutTicksDoesNotTurn) {
    BotBed bed;
    bed.Place(CVector3(0, 0, 0));
    bed.bot.SetLookTarget(CVector3(0, -10, 0)); // exactly behind
    bed.bot.CalcMove(2.0f);
    // With the target exactly behind, a left turn and a right turn are equally short, so only the
    // size of the rate is checked and not its sign.
    EXPECT_NEAR(std::fabs(bed.bot.m_turnRate), 0.0523599f, 1e-6f);
    EXPECT_EQ(bed.bot.m_bFacing, 0);
    // With zero ticks there is nothing to spread the turn over. A division by the tick count would
    // give infinity or NaN here, so the rate has to come out as a plain 0.
    bed.bot.CalcMove(0.0f);
    EXPECT_EQ(bed.bot.m_turnRate, 0.0f);
    EXPECT_TRUE(std::isfinite(bed.bot.m_turnRate));

    bed.bot.SetLookTarget(CVector3(0.5f, 10, 0)); // within 10 degrees: facing, a small turn
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.bot.m_bFacing, 1);
    // atan2(-0.5, 10) is about -0.04996, just under the cap of 0.05236, so the whole turn fits
    // into one tick. A target to the right gives a negative rate. The angle is still measured from
    // +y, so the earlier CalcMove calls set a rate without rotating the bot.
    EXPECT_NEAR(bed.bot.m_turnRate, std::atan2(-0.5f, 10.0f), 1e-5f);
}

TEST(BotSteering, StartingStoppingAndChangingDirectionRaise132AndRunningMakesNoise) {
    BotBed bed;
    bed.Place(CVector3(0, 0, 0));
    bed.bot.SetLookTarget(CVector3(0, 10, 0));
    bed.bot.SetMoveTarget(CVector3(0, 10, 0));
    // The noise log is global and may already hold entries from elsewhere, so the checks below
    // count from this value.
    const int noises = g_noiseLog.count;
    bed.bot.SetMoveState(BOT_MOVE_RUN);
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_MOVE_CHANGED), 1) << "starts moving";
    EXPECT_EQ(g_noiseLog.count, noises + 1);
    EXPECT_EQ(g_noiseLog.lastKind, 48);
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_MOVE_CHANGED), 1) << "keeps moving the same way";
    // The look target stays in front while the move target goes behind, so the move type flips
    // from 1 to 4 without a stop in between, and that alone has to raise the event.
    bed.bot.SetMoveTarget(CVector3(0, -10, 0));
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_MOVE_CHANGED), 2) << "now backwards";
    bed.bot.SetMoveState(BOT_MOVE_STOP);
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_MOVE_CHANGED), 3) << "stops";
    // Three frames were run, two forwards and one backwards, with one noise each; the stopping
    // frame adds none.
    EXPECT_EQ(g_noiseLog.count, noises + 3) << "no noise standing";
}

// Jump only sets a request; the next CalcMove uses it up and leaves the ground if the bot stands
// on the floor. A request made in the air is dropped, otherwise the bot would hop by itself on
// landing.
TEST(BotSteering, AJumpLeavesTheGroundOnlyFromTheGroundAndRaises360) {
    BotBed bed;
    bed.Place(CVector3(0, 0, 0));
    bed.bot.SetMoveState(BOT_MOVE_RUN);
    bed.bot.SetMoveTarget(CVector3(0, 10, 0));
    bed.bot.m_onFloor = 0;
    bed.bot.Jump();
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_JUMPED), 0);
    EXPECT_EQ(bed.bot.m_bJumpRequest, 0) << "the request is used up in the air too";
    bed.bot.m_onFloor = 1;
    // The vertical speed is zeroed so that the check below sees the jump speed alone.
    bed.bot.m_velocity.z = 0.0f;
    bed.bot.Jump();
    bed.bot.CalcMove(1.0f);
    EXPECT_EQ(bed.Raised(BOT_EVENT_JUMPED), 1);
    EXPECT_FLOAT_EQ(bed.bot.m_velocity.z, CBotObject::BOT_JUMPSPEED);
    // CalcMove clears the floor flag itself as the bot takes off, so a second request before
    // landing would be dropped like the first one above.
    EXPECT_EQ(bed.bot.m_onFloor, 0);
}

// --- the path walk ------------------------------------------------------------------------------------

class BotPathTest : public ::testing::Test {
protected:
    // The bot is set running in the Goto state towards a goal 20 units ahead. The state is written
    // directly, which logs no transition and runs no state entry.
    void SetUp() override {
        bed.Place(CVector3(0, 0, 0));
        bed.bot.m_eState = BOT_STATE_GOTO;
        bed.bot.SetMoveState(BOT_MOVE_RUN);
        bed.walker.Walk(CVector3(0, 20, 0));
    }
    // Thinking frames standing still: every one after the first is a stall.
    void Stall(int frames) {
        // PathUpdate is called on its own, without the step that would move the bot, so the
        // distance to the goal stays the same from one call to the next.
        for (int i = 0; i < frames; ++i) bed.bot.PathUpdate();
    }
    BotBed bed;
};

// The stall count runs on through the whole test: the 10th stall jumps, the 31st takes a new goal
// and the 61st goes to Recover. The first call has no earlier distance to compare with, so n
// stalls need n + 1 calls.
TEST_F(BotPathTest, StallsLeadToJumpsThenNewGoalsThenRecovery) {
    Stall(1); // the first sample only measures
    EXPECT_EQ(bed.bot.m_uStuckCount, 0u);
    Stall(9);
    EXPECT_EQ(bed.bot.m_uStuckCount, 9u);
    EXPECT_EQ(bed.bot.m_bJumpRequest, 0) << "no jump before the 10th stall";
    Stall(1);
    EXPECT_EQ(bed.bot.m_bJumpRequest, 1) << "the 10th stall jumps";
    bed.log.TakeTransitions();
    Stall(20);
    EXPECT_FALSE(bed.log.Said("is stuck!")) << "30 stalls are not yet stuck";
    // The state is moved away from Goto by hand, otherwise the return to Goto on the next stall
    // could not be seen.
    bed.bot.m_eState = BOT_STATE_CHASE;
    Stall(1);
    EXPECT_TRUE(bed.log.Said("Bot 0 is stuck!\n"));
    EXPECT_TRUE(bed.log.Said("Last A* from ("));
    EXPECT_EQ(bed.bot.m_eState, BOT_STATE_GOTO) << "the 31st stall takes a new goal";
    EXPECT_TRUE(bed.log.TakeTransitions().empty()) << "set without leaving or entering a state";
    // The new walk does not reset the stall count: 31 + 29 = 60 is still below the limit, and one
    // more frame is the 61st stall.
    bed.walker.Walk(CVector3(0, 20, 0)); // the new goal's walk, still blocked
    Stall(29);
    EXPECT_EQ(bed.bot.m_eState, BOT_STATE_GOTO);
    Stall(1);
    EXPECT_EQ(bed.bot.m_eState, BOT_STATE_RECOVER) << "the 61st stall";
    EXPECT_EQ(bed.log.TakeTransitions().back(), "Bot 0: Goto -> Recover (Attempting Recovery)");
}

TEST_F(BotPathTest, EightFramesWithoutAStallClearTheCountAndAFleeingObjectIsNoStall) {
    // Six calls give five stalls, as the first one only takes the starting distance.
    Stall(6);
    EXPECT_EQ(bed.bot.m_uStuckCount, 5u);
    for (int i = 0; i < 8; ++i) {
        CVector3 p = bed.Position();
        // One unit a frame is far more than the 0.08 the bot runs in a tick, so none of these
        // eight frames can count as a stall.
        p.y += 1.0f; // good progress
        bed.Place(p);
        bed.bot.PathUpdate();
    }
    EXPECT_EQ(bed.bot.m_uStuckCount, 0u);
    float y = 20.0f;
    for (int i = 0; i < 5; ++i) {
        // The distance grows by about 0.12 a frame while the bot stands still. That growth comes
        // from the objective and not from a blocked bot, so it must not be counted.
        y += CBotObject::BOT_RUNSPEED * 1.5f; // moves away faster than the bot runs
        bed.walker.MoveObjective(CVector3(0, y, 0));
        bed.bot.PathUpdate();
    }
    EXPECT_EQ(bed.bot.m_uStuckCount, 0u);
}

// The jump state runs from 1, on the way to the take-off point, to the JumpTimer value while in
// the air, and back to 0 on landing. PathUpdate makes both steps.
TEST_F(BotPathTest, AJumpLinkLandsOrGivesUpAfterSixtyThinkingFrames) {
    bed.walker.Jump(1, CVector3(0, 3, 0)); // no link record: the take-off point is where the bot is
    bed.bot.PathUpdate();
    EXPECT_EQ(bed.walker.JumpState(), CBotObject::JumpTimer);
    EXPECT_EQ(bed.bot.m_bJumpRequest, 1);
    EXPECT_FLOAT_EQ(bed.ai.GetLocomotion()->GetCurrentObjectivePosition().y, 3.0f) << "heads for the landing";
    // Landing needs no exact hit: 2.8 is 0.2 short of the landing point at 3 and is accepted.
    bed.Place(CVector3(0, 2.8f, 0));
    bed.bot.PathUpdate();
    EXPECT_EQ(bed.walker.JumpState(), 0) << "landed";

    bed.log.TakeTransitions();
    // The walker is put straight into the airborne state with a landing point over 27 units away,
    // which the standing bot cannot reach, so the timer alone can end the jump.
    bed.walker.Jump(CBotObject::JumpTimer, CVector3(0, 30, 0));
    for (int i = 0; i < 59; ++i) bed.bot.PathUpdate();
    // After 59 frames the state is -1, one short of 0, and nothing has been given up yet; the 60th
    // frame fails the jump.
    EXPECT_EQ(bed.walker.JumpState(), -1);
    EXPECT_TRUE(bed.log.TakeTransitions().empty());
    bed.bot.PathUpdate();
    const std::vector<std::string> changes = bed.log.TakeTransitions();
    // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
    // logged.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), "Bot 0: Goto -> Goto (Jump failed!)");
}

// --- events -------------------------------------------------------------------------------------------

class BotNoiseTest : public ::testing::Test {
protected:
    // A noise of `kind` at `at` made by the script object `source` (null: none).
    SBotNoiseRecord Noise(const CVector3& at, int kind, BSObject* source) {
        SBotNoiseRecord n{};
        n.position[0] = at.x;
        n.position[1] = at.y;
        n.position[2] = at.z;
        n.kind = kind;
        // The record holds its source as a 32-bit word and not as a pointer, with 0 for a noise
        // that nobody made.
        n.source = source ? ptr32<BSObject>(source).word() : 0u;
        return n;
    }
    BotBed bed;
};

// The same second bot is first a teammate and later an enemy, so the team is what decides between
// ignoring and hearing it. Its parts are put together by hand because the bed supplies just one
// bot.
TEST_F(BotNoiseTest, NoisesFromSelfAndTeammatesAreIgnoredAndAHitFrameKeepsTheOldSound) {
    bed.Place(CVector3(0, 0, 0));
    // Another bot, a teammate in team deathmatch, with a script object of its own.
    CBotObject mate;
    shooter_test::FakeAIObject mateAI(nullptr, &mate);
    mateAI.SetTeam(1);
    mate.m_pAIObject = &mateAI;
    mate.SetTMLocalToWorld([] {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(4, 4, 0));
        return m;
    }());
    mateAI.PreUpdate();
    BSGO_Soldier mateHandle;
    BSObject* mateScript = bed.host.start("Bot", nullptr, &mateHandle);
    ASSERT_NE(mateScript, nullptr);
    mateHandle.SetSoldier(&mate);
    // A noise names a script object, and the listener gets from there through the game object
    // handle to the soldier. Without this link the mate could not be recognised as the maker of
    // the noise.
    mateScript->m_pGameObject = &mateHandle;

    g_bTeamDM = 1;
    SBotNoiseRecord fromMate = Noise(CVector3(4, 4, 0), 2, mateScript);
    bed.bot.HandleEvent(BOT_EVENT_NOISE_A, &fromMate);
    EXPECT_EQ(bed.bot.m_bHeardSoundEvent, 0) << "a teammate";
    SBotNoiseRecord fromSelf = Noise(CVector3(0, 0, 0), 2, bed.script);
    bed.bot.HandleEvent(BOT_EVENT_NOISE_B, &fromSelf);
    EXPECT_EQ(bed.bot.m_bHeardSoundEvent, 0) << "itself";
    // Changing the team turns the mate into an enemy while everything else about it stays the
    // same.
    mateAI.SetTeam(2);
    bed.Wait(1.5f);
    // The noise lies at (9, 9) but its source stands at (4, 4), so the two places can be told
    // apart: the sound position takes the source's 4, raised by 1 in z, and the offset takes the
    // noise's 9, the bot being at the origin.
    SBotNoiseRecord kind7 = Noise(CVector3(9, 9, 0), 7, mateScript);
    bed.bot.HandleEvent(BOT_EVENT_NOISE_A, &kind7);
    EXPECT_EQ(bed.bot.m_bHeardSoundEvent, 1) << "an enemy";
    EXPECT_FLOAT_EQ(bed.bot.m_vSoundPosition.x, 4.0f) << "kind 7 points at the source itself";
    EXPECT_FLOAT_EQ(bed.bot.m_vSoundPosition.z, 1.0f);
    EXPECT_FLOAT_EQ(bed.bot.m_vSoundOffset.x, 9.0f);
    EXPECT_FLOAT_EQ(bed.bot.m_fSoundTime, 1.5f);

    // The heard flag is cleared so that the next check shows the new noise setting it again, even
    // though the position stays.
    bed.bot.ClearEvents();
    bed.bot.m_bHitEvent = 1;
    SBotNoiseRecord later = Noise(CVector3(-7, 0, 0), 2, nullptr);
    bed.bot.HandleEvent(BOT_EVENT_NOISE_A, &later);
    EXPECT_EQ(bed.bot.m_bHeardSoundEvent, 1);
    EXPECT_FLOAT_EQ(bed.bot.m_vSoundPosition.x, 4.0f) << "a hit frame keeps the sound where it was";
    bed.bot.m_bHitEvent = 0;
    bed.bot.HandleEvent(BOT_EVENT_NOISE_A, &later);
    EXPECT_FLOAT_EQ(bed.bot.m_vSoundPosition.x, -7.0f) << "no source: the noise's own place";
    // The handle is a local of this test and is gone before the bed's script host, so the script
    // must not keep pointing at it.
    mateScript->m_pGameObject = nullptr;
}

// A hit replaces the pending damage and does not add to it, and a negative amount or a missing
// record sets it to 0. The value belongs to the bot, so a close hit on one leaves the other's 30
// as it was.
TEST(BotEvents, HitDamageIsKeptPerBotAndNegativeDamageCountsNothing) {
    BotBed a;
    CBotObject other;
    BS_STRUCT_HitByBulletInfo_struct hit{};
    hit.damage = 30.0f;
    a.bot.HandleEvent(BOT_EVENT_HIT, &hit);
    hit.damage = 5.0f;
    other.HandleEvent(BOT_EVENT_CLOSE_HIT, &hit);
    EXPECT_FLOAT_EQ(a.bot.m_fPendingHitDamage, 30.0f);
    EXPECT_FLOAT_EQ(other.m_fPendingHitDamage, 5.0f);
    hit.damage = -4.0f;
    a.bot.HandleEvent(BOT_EVENT_HIT, &hit);
    EXPECT_EQ(a.bot.m_fPendingHitDamage, 0.0f);
    a.bot.HandleEvent(BOT_EVENT_HIT, nullptr);
    EXPECT_EQ(a.bot.m_fPendingHitDamage, 0.0f);
    EXPECT_TRUE(a.log.Said("BSEVENT_HIT_BY_BULLET - damage = 30.000000\n"));

    // The hook hands events only to bots: a script of a plain soldier, or of no game object, gets none.
    CSoldierObject soldier;
    BSGO_Soldier handle;
    handle.SetSoldier(&soldier);
    BSObject script;
    script.m_pGameObject = &handle;
    hit.damage = 12.0f;
    // This call and the next two have no bot to deliver to and must return quietly. The fourth
    // goes through the bed's script and stores the 12.
    BotEvent(&script, BOT_EVENT_HIT, &hit);
    script.m_pGameObject = nullptr;
    BotEvent(&script, BOT_EVENT_HIT, &hit);
    BotEvent(nullptr, BOT_EVENT_HIT, &hit);
    BotEvent(a.script, BOT_EVENT_HIT, &hit);
    EXPECT_EQ(a.bot.m_fPendingHitDamage, 12.0f) << "the bot's own script";
}

// --- animation values ---------------------------------------------------------------------------------

TEST(BotValues, TheChoreographerValues) {
    BotBed bed;
    bed.bot.m_iMoveType = 3;
    struct Case {
        const char* name;
        int crouch;
        float value;
    } cases[] = {{"MoveType", 0, 3.0f},   {"movetype", 0, 0.0f},   {"PostureType", 1, 0.0f},
                 {"POSTURETYPE", 0, 1.0f}, {"WeaponType", 0, 1.0f}, {"Pitch", 0, 0.0f},
                 {"Yaw", 0, 0.0f},        {"Anything", 0, 0.0f}};
    for (const Case& c : cases) {
        bed.bot.m_bCrouch = c.crouch;
        EXPECT_EQ(bed.bot.GetValue(c.name), c.value) << c.name;
    }
    EXPECT_EQ(bed.bot.GetValue(nullptr), 0.0f);
    bed.bot.m_bCrouch = 1;
    // Asking for the posture has a side effect: it also sets the bot's capsule to the crouching or
    // standing height. A change of m_bCrouch therefore reaches the capsule when this value is
    // read.
    bed.bot.GetValue("PostureType");
    EXPECT_FLOAT_EQ(bed.bot.m_localCapsule.GetLine().start.z, CBotObject::CROUCH_HEIGHT);
    bed.bot.m_bCrouch = 0;
    bed.bot.GetValue("PostureType");
    EXPECT_FLOAT_EQ(bed.bot.m_localCapsule.GetLine().start.z, CBotObject::STAND_HEIGHT);
}

} // namespace bot_object_test

namespace bot_object_test {

// --- hits ---------------------------------------------------------------------------------------------

// A projectile of `damage` fired by `firer`.
class TestBullet : public CBullet {
public:
    // The bullet faces -y, from the shooter at y = 12 towards the bot at the origin. The firer is
    // borrowed and has to outlive the bullet.
    TestBullet(float damage, ISceneNode* firer) : m_damage(damage), m_pFirer(firer) {
        m_tmLocalToWorld.SetFront(CVector3(0, -1, 0));
    }
    float GetDamage() const override { return m_damage; }
    int GetScriptBulletType() const override { return 7; }
    ISceneNode* GetFiredBy() const override { return m_pFirer; }
    CProjectileBullet* AsProjectile() override { return &m_kind; }

private:
    float m_damage;
    ISceneNode* m_pFirer;
    CProjectileBullet m_kind;
};

class BotHitTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed.Place(CVector3(0, 0, 0));
        shooterAI.SetTeam(2);
        shooter.m_pAIObject = &shooterAI;
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(0, 12, 0));
        shooter.SetTMLocalToWorld(m);
        // The shooter takes slot 1 of the global bot list for the length of the test.
        g_BotMan.m_pBots[1] = &shooter;
    }
    // The list must not keep a pointer to a shooter that dies with the fixture. The AI pointer is
    // cleared too, because shooterAI is declared after shooter and is destroyed first.
    void TearDown() override {
        g_BotMan.m_pBots[1] = nullptr;
        shooter.m_pAIObject = nullptr;
    }
    void Hit(float damage) {
        // The bullet lives only for this call, so what the bot remembers of a hit has to be copied
        // out or belong to the shooter.
        TestBullet bullet(damage, &shooter);
        CCollision collision;
        bed.bot.HandleBulletCollision(&bullet, collision);
    }

    BotBed bed;
    CBotObject shooter;
    shooter_test::FakeAIObject shooterAI{nullptr, &shooter};
};

// The square root of the damage becomes pending and is felt after a delay. For a damage of 16 the
// delays 64, 16 and 0 at strafe factors 0, 0.5 and 1 fit 64 * (1 - factor) squared.
TEST_F(BotHitTest, HitsAreFeltLaterForLowStrafeFactorsAndMarkTheShooter) {
    struct Case {
        float strafe;
        float feltAt;
    } cases[] = {{0.0f, 1.0f + 64.0f}, {1.0f, 1.0f}, {0.5f, 1.0f + 16.0f}};
    for (const Case& c : cases) {
        bed.bot.m_Character.m_fStrafeFactor = c.strafe;
        bed.bot.m_fPendingDamage = 0.0f;
        // A time of -1 means that nothing is pending. Without this reset the next case would keep
        // the time of the one before it.
        bed.bot.m_fPendingDamageTime = -1.0f;
        g_BotMan.m_fClock = 1.0f;
        Hit(16.0f);
        EXPECT_FLOAT_EQ(bed.bot.m_fPendingDamage, 4.0f) << "the root of the damage";
        EXPECT_FLOAT_EQ(bed.bot.m_fPendingDamageTime, c.feltAt) << c.strafe;
    }
    g_BotMan.m_fClock = 2.0f;
    // The root of 400 is 20, which is over the cap of 10. The last case left a pending time of 1 +
    // 16 = 17, and this second hit does not push it back.
    Hit(400.0f);
    EXPECT_FLOAT_EQ(bed.bot.m_fPendingDamage, 10.0f) << "capped";
    EXPECT_FLOAT_EQ(bed.bot.m_fPendingDamageTime, 17.0f) << "a pending time is kept";

    SBotEnemyRecord* record = bed.bot.EnemyRecordFor(&shooterAI);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_pAI, &shooterAI);
    EXPECT_FLOAT_EQ(record->m_vLastKnownPosition.y, 12.0f);
    // The shooter stands at y = 12 and the bot at the origin, so the distance at the sighting is
    // 12 as well.
    EXPECT_FLOAT_EQ(record->m_fSightingDistance, 12.0f);
    EXPECT_FLOAT_EQ(record->m_fDamageRate, CBotObject::ENEMY_DAMAGE_RATE_MAX) << "capped";
    EXPECT_EQ(bed.bot.m_bHitEvent, 1);
    EXPECT_FLOAT_EQ(bed.bot.m_vLookTarget.y, 12.0f) << "no current enemy: it turns to the shooter";
    // Three hits in the loop and one after it make four; the count goes up by one a hit, whatever
    // the damage.
    EXPECT_FLOAT_EQ(shooter.HitsScored(), 4.0f);

    // The pending damage is felt once its time has passed, on a thinking frame.
    g_BotMan.m_fClock = 17.5f;
    // Bot 0 thinks on odd frames, so frame 1 is one where the pending damage can be taken in.
    g_logicalFrameNum = 1;
    bed.bot.m_fDamageRate = 0.0f;
    bed.Step(1.0f);
    // The pending 10 is added to a rate of 0, and the two ticks of this thinking frame then fade
    // it by 1/60 each, leaving about 9.9667.
    EXPECT_NEAR(bed.bot.m_fDamageRate, 10.0f - 2.0f / 60.0f, 1e-5f);
    EXPECT_EQ(bed.bot.m_fPendingDamageTime, -1.0f);
}

// With team deathmatch on and both on team 1, the hit neither hurts nor raises the hit flag, yet
// the record of the shooter is still filled in.
TEST_F(BotHitTest, ATeammatesHitIsNoHitEventButIsRemembered) {
    g_bTeamDM = 1;
    shooterAI.SetTeam(1);
    Hit(9.0f);
    EXPECT_EQ(bed.bot.m_bHitEvent, 0);
    EXPECT_FLOAT_EQ(bed.bot.m_fPendingDamage, 0.0f) << "no friendly fire: no damage";
    ASSERT_NE(bed.bot.EnemyRecordFor(&shooterAI), nullptr);
    EXPECT_EQ(bed.bot.EnemyRecordFor(&shooterAI)->m_pAI, &shooterAI);
}

// --- pickups ------------------------------------------------------------------------------------------

class BotPickupTest : public ::testing::Test {
protected:
    void SetUp() override { g_DumpObjectContainer.Reset(); }
    // The container is global and holds pointers to objects that this fixture owns, so it is
    // emptied before they are destroyed.
    void TearDown() override { g_DumpObjectContainer.Reset(); }
    // A pickup of `kind` tracked by the dump-object container.
    CStaticObject* Pickup(int kind, int amount, u32 item = 0) {
        // The fixture owns the pickups through unique pointers, so the addresses handed out stay
        // valid when the vector grows.
        m_objects.push_back(std::make_unique<CStaticObject>());
        PickupInfo info{};
        info.kind = kind;
        info.amount = amount;
        // The field is signed while the checksum is unsigned; the cast keeps the bits.
        info.itemCrc = static_cast<s32>(item);
        g_DumpObjectContainer.AddDumpObject(m_objects.back().get(), info, false);
        return m_objects.back().get();
    }
    // Taking a pickup removes its entry from the container but leaves the object alive here, so a
    // test can still ask about it afterwards.
    bool Tracked(CStaticObject* object) { return g_DumpObjectContainer.GetDumpObject(object) != nullptr; }

    BotBed bed;
    std::vector<std::unique_ptr<CStaticObject>> m_objects;
};

TEST_F(BotPickupTest, HealthIsTakenOnlyBelowTheMaximumAndAmmunitionAlways) {
    CStaticObject* health = Pickup(POWERUP_HEALTH, 30);
    bed.bot.HitPickup(health);
    EXPECT_TRUE(Tracked(health)) << "full health: it stays in the world";
    EXPECT_EQ(bed.bot.GetHealth(), 100.0f);

    bed.bot.SetHealth(60.0f);
    bed.bot.m_fNeedsHealth = 1.0f;
    bed.bot.HitPickup(health);
    EXPECT_FALSE(Tracked(health));
    EXPECT_EQ(bed.bot.GetHealth(), 90.0f);
    EXPECT_EQ(bed.bot.m_fNeedsHealth, 0.0f);
    EXPECT_TRUE(bed.log.Said("Bot 0 took pickup kind 1\n"));
    CStaticObject* more = Pickup(POWERUP_HEALTH, 30);
    bed.bot.HitPickup(more);
    // The bot had 90, and 90 + 30 would be 120, so the maximum of 100 cuts it off.
    EXPECT_EQ(bed.bot.GetHealth(), 100.0f) << "capped at the maximum";

    CStaticObject* ammo = Pickup(POWERUP_AMMO, 20, 0x1234u);
    bed.bot.m_bNeedsAmmo = 1;
    bed.bot.HitPickup(ammo);
    EXPECT_FALSE(Tracked(ammo)) << "no slot holds that weapon: consumed all the same";

    // This object goes into the owning vector without being added to the container, so the bot
    // finds no pickup record for it.
    CStaticObject* untracked = m_objects.emplace_back(std::make_unique<CStaticObject>()).get();
    bed.bot.HitPickup(untracked); // not a pickup: nothing
    bed.bot.HitPickup(nullptr);
}

// --- weapon sets --------------------------------------------------------------------------------------

// A weapon set as a level holds it, loaded into a table of its own.
class SetImage {
public:
    explicit SetImage(const tools::lfc::Record& record) {
        const std::vector<uint8_t> bytes = tools::lfc::write({record});
        // The loader gets a buffer of 32-bit words, so the bytes are aligned for such reads. The
        // size is rounded up: 10 bytes take 3 words. The buffer is a member so that it lasts as
        // long as the record pointer is in use.
        m_words.resize((bytes.size() + 3) / 4);
        std::memcpy(m_words.data(), bytes.data(), bytes.size());
        LevelFileTable table;
        // ASSERT_TRUE cannot be used in a constructor, as it returns from the function, so a
        // failed load is reported here without stopping.
        EXPECT_TRUE(LevelFile_Load(m_words.data(), static_cast<u32>(bytes.size()), "weapon set", &table));
        record_ = table.begin;
    }
    const LevelFileContentsStruct_* record_ = nullptr;

private:
    std::vector<u32> m_words;
};

TEST(BotWeaponSet, SlotsTakeTheirStartFlagsAtMostFourAndTheGrenadeIsLogged) {
    BotBed bed;
    tools::objects::WeaponSetDef def;
    // Six weapons meet four slots, and the flags cover just the first three; the fourth slot has
    // no flag and stays off, which gives 1, 0, 1, 0.
    def.weapons = {11, 12, 13, 14, 15, 16};
    def.startFlags = {1, 0, 1};
    def.startRounds = {10, 20};
    SetImage set(tools::objects::weapon_set_record(def));
    bed.bot.AddWeaponSet(set.record_);
    const int expected[BOT_WEAPON_SLOTS] = {1, 0, 1, 0};
    for (int i = 0; i < BOT_WEAPON_SLOTS; ++i) EXPECT_EQ(bed.bot.m_BotWeapons[i].m_bEnabled, expected[i]) << i;
    EXPECT_TRUE(bed.log.Said("bots use the first 4")) << "six weapons listed";
    EXPECT_TRUE(bed.log.Said("Not initializing bot grenade. \n"));

    // With this switch on the start flags of the set are ignored and the last slot alone is
    // enabled. The switch is global, so it is put back right after the call.
    g_bBotsStartWithOneWeapon = true;
    bed.bot.ResetWeaponSet(set.record_);
    g_bBotsStartWithOneWeapon = false;
    const int one[BOT_WEAPON_SLOTS] = {0, 0, 0, 1};
    for (int i = 0; i < BOT_WEAPON_SLOTS; ++i) EXPECT_EQ(bed.bot.m_BotWeapons[i].m_bEnabled, one[i]) << i;

    // The first set had no grenade checksum and logged that none was set up; with one given, the
    // log shows it padded to eight hex digits.
    def.grenadeCrc = 0xABCDu;
    def.grenadeRounds = 3;
    SetImage withGrenade(tools::objects::weapon_set_record(def));
    bed.bot.AddWeaponSet(withGrenade.record_);
    EXPECT_TRUE(bed.log.Said("Initializing player grenade CRC 0x0000abcd, start ammo 3 \n"));

    for (const auto& hostile : tools::objects::hostile_weapon_set_records(def)) {
        SetImage bad(hostile.record);
        // Nothing is compared for these records: the point is that both calls come back from each
        // of them, as they must for a null set below.
        bed.bot.AddWeaponSet(bad.record_);
        bed.bot.ResetWeaponSet(bad.record_);
    }
    bed.bot.AddWeaponSet(nullptr);
    bed.bot.ResetWeaponSet(nullptr);
}

} // namespace bot_object_test

namespace bot_object_test {

// --- below the walkable mesh ----------------------------------------------------------------------------

class BotBelowMeshTest : public bots_test::BotNavTest {};

// The mesh lies at z = 0 and the limit is 1.5 below it, so -1.6 counts as below and -1.4 does not.
// The check looks at one moment; PathUpdate counts how often it holds and acts on the count.
TEST_F(BotBelowMeshTest, ABotLongBelowItsAreaHitsItselfFor100) {
    ASSERT_TRUE(Build(tools::bots::grid_network(3, 3)));
    // The bed works on the fixture's script host rather than one of its own, so the bot and the
    // network just built share it.
    BotBed bed(m_host.get());
    bed.Place(CVector3(0.5f, 0.5f, -1.6f));
    bed.bot.m_eState = BOT_STATE_GOTO;
    bed.walker.Walk(CVector3(2.5f, 2.5f, 0.0f));
    bed.walker.Area(Area(0));
    EXPECT_TRUE(bed.bot.BelowAStarCheck());
    bed.Place(CVector3(0.5f, 0.5f, -1.4f));
    EXPECT_FALSE(bed.bot.BelowAStarCheck()) << "within 1.5 of the area";
    bed.Place(CVector3(0.5f, 0.5f, -3.0f));

    // Checked every 15 thinking frames, from the first; the 31st check below the mesh kills.
    for (int i = 0; i < 1 + 29 * 15; ++i) bed.bot.PathUpdate();
    EXPECT_EQ(bed.bot.m_iBelowMeshCount, 30);
    EXPECT_EQ(bed.Raised(BOT_EVENT_HIT), 0);
    for (int i = 0; i < 15; ++i) bed.bot.PathUpdate();
    EXPECT_EQ(bed.Raised(BOT_EVENT_HIT), 1);
    EXPECT_EQ(bed.bot.m_fPendingHitDamage, 100.0f);
    EXPECT_EQ(bed.bot.m_iBelowMeshCount, 0);
    EXPECT_TRUE(bed.log.Said("     RESPAWNING STUCK BOT!         \n"));

    // Dead bots are not checked; without a walk nothing is below.
    bed.bot.m_eState = BOT_STATE_DEAD;
    // These 600 calls would make 40 checks, more than the 31 needed, so a count still at 0 shows
    // that the dead state skips them.
    for (int i = 0; i < 40 * 15; ++i) bed.bot.PathUpdate();
    EXPECT_EQ(bed.bot.m_iBelowMeshCount, 0);
    bed.walker.Stop();
    EXPECT_FALSE(bed.bot.BelowAStarCheck());
}

} // namespace bot_object_test

// --- the bots' script class -----------------------------------------------------------------------------

namespace bot_script {

TEST(BotScriptClass, HitsCountTheHitPointsDownAndTheHitThatLeavesNoneEndsTheBot) {
    tools::script::ScriptHost host(64);
    // The built-ins are registered before the class is loaded, because the class is built against
    // the host's table of them.
    host.builtin("GetMyInstanceData", -1, 0, BIFunc_GetMyInstanceData);
    host.builtin("BotDeath", 0, 0, BIFunc_BotDeath);
    ASSERT_NE(host.load(tools::bots::bot_script_class(host.bifs)), nullptr);
    const int savedMultiplayer = g_bInMultiplayerMode;
    g_bInMultiplayerMode = 1;
    {
        CBotObject bot;
        shooter_test::FakeAIObject ai(nullptr, &bot);
        BSGO_Soldier handle; // in a game its pool is script memory
        // The handle is a local here, so its four words of data are announced as a script region;
        // the script keeps its instance data there.
        ASSERT_TRUE(BSRegisterScriptRegion(handle.GetScriptData(), 4 * sizeof(u32), true, "bot script data"));
        BSObject* script = host.start(tools::bots::kBotScriptClass, nullptr, &handle);
        ASSERT_NE(script, nullptr);
        handle.m_pScriptObject = script;
        handle.SetSoldier(&bot);
        // Script, handle and bot have to point at each other before the first hit: the bot raises
        // it on its script, and the script finds its way back to the bot through the handle.
        script->m_pGameObject = &handle;
        bot.SetScript(script);
        bot.m_pAIObject = &ai;
        bot.SetHealth(100.0f);
        bot.InitStates();
        bot.m_eState = BOT_STATE_GOTO;

        bot.RaiseHitEvent(30.0f);
        EXPECT_FLOAT_EQ(bot.GetHealth(), 70.0f);
        EXPECT_FLOAT_EQ(bot.m_fPendingHitDamage, 30.0f) << "the bot heard the hit too";
        bot.RaiseHitEvent(0.0f); // a respawn's hit
        EXPECT_FLOAT_EQ(bot.GetHealth(), 70.0f);
        EXPECT_EQ(bot.m_eState, BOT_STATE_GOTO);
        // This takes exactly the 70 points that are left, so it tests the edge: reaching 0 is
        // already death, not just going below it.
        bot.RaiseHitEvent(70.0f);
        EXPECT_LE(bot.GetHealth(), 0.0f);
        EXPECT_EQ(bot.m_eState, BOT_STATE_DEAD) << "BotDeath";
        // A respawn raises its hit before the hit points are restored: the dead bot is not ended again.
        bot.m_eState = BOT_STATE_GOTO;
        // The health is still at or below 0 here, so a script that looked at the health alone
        // would call BotDeath again for a hit of 0.
        bot.RaiseHitEvent(0.0f);
        EXPECT_EQ(bot.m_eState, BOT_STATE_GOTO);
        bot.m_pAIObject = nullptr;
        // The script is destroyed while its data region is still registered, and the region is
        // withdrawn before the handle that holds it goes out of scope.
        host.destroy(script);
        BSUnregisterScriptRegion(handle.GetScriptData());
    }
    g_bInMultiplayerMode = savedMultiplayer;
}

} // namespace bot_script
