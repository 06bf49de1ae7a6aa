// The bot watch over one bot of the bot bed: a bot standing still in a moving state, a bot dead too
// long and a number that is not finite are each reported once; a bot that moves, fights or comes
// back in time is not.

#include "source/BOT/botman.h"
#include "source/BOT/botwatch.h"
#include "tests/support/bot_bed.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace bot_watch_test {

// Runs a CBotWatch frame by frame over a single bot placed in slot 0 of a bare CBotMan, then
// judges it by the text it leaves in the bot log. A test sets the bot's state or spoils one of its
// numbers, calls Frames to let ticks pass, and counts the "Bot watch:" lines with Reports. That
// log text accumulates within a test, so a test that loops over cases clears it before each one.
// The manager holds a plain pointer into the bed, which is declared first and so outlives it.
class BotWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        bed = std::make_unique<shooter_test::BotBed>();
        manager = std::make_unique<CBotMan>();
        manager->m_pBots[0] = &bed->bot;
        bed->Place(CVector3(0, 0, 0));
    }
    // Frames of one tick each; `step` moves the bot along x every frame.
    void Frames(int n, float step = 0.0f) {
        // The position is read back every frame, so steps add up: 599 frames of 0.001 end 0.599
        // from the start. The move comes before the watch's frame, which therefore sees the new
        // place.
        for (int i = 0; i < n; ++i) {
            if (step != 0.0f) {
                CVector3 at;
                bed->bot.GetPosition(at);
                bed->Place(at + CVector3(step, 0, 0));
            }
            watch.Frame(*manager, 1.0f);
        }
    }
    size_t Reports() const {
        const std::string& text = shooter_test::BotLog::Text();
        size_t count = 0;
        for (size_t at = text.find("Bot watch:"); at != std::string::npos; at = text.find("Bot watch:", at + 1)) ++count;
        return count;
    }

    std::unique_ptr<shooter_test::BotBed> bed;
    std::unique_ptr<CBotMan> manager;
    CBotWatch watch;
};

TEST_F(BotWatchTest, ABotStandingStillInAMovingStateIsReportedAfterTenSecondsAndWatchedAfresh) {
    for (eBotState state : {BOT_STATE_GOTO, BOT_STATE_CHASE, BOT_STATE_RETREAT, BOT_STATE_RECOVER}) {
        SCOPED_TRACE(BotStateName(state));
        shooter_test::BotLog::Text().clear();
        // Without the reset, ticks counted for the previous state could carry over and bring the
        // report before frame 600.
        watch.Reset();
        bed->bot.m_eState = state;
        Frames(599, 0.001f); // creeping within the radius counts as standing
        EXPECT_EQ(Reports(), 0u);
        Frames(1);
        EXPECT_EQ(Reports(), 1u);
        EXPECT_TRUE(bed->log.Said(std::string("Bot watch: bot 0 in ") + BotStateName(state) + " stayed within 1.0 of ("));
        Frames(599);
        EXPECT_EQ(Reports(), 1u) << "watched afresh from where it stands";
        Frames(1);
        EXPECT_EQ(Reports(), 2u);
    }
}

TEST_F(BotWatchTest, ABotThatMovesOrFightsInPlaceIsNotReported) {
    bed->bot.m_eState = BOT_STATE_GOTO;
    Frames(1200, 0.02f); // 1.2 units every 60 ticks
    // Combat and camp each stand still for 1200 frames, twice the time that gets a moving state
    // reported.
    bed->bot.m_eState = BOT_STATE_COMBAT;
    Frames(1200);
    bed->bot.m_eState = BOT_STATE_CAMP;
    Frames(1200);
    EXPECT_EQ(Reports(), 0u) << shooter_test::BotLog::Text();
}

TEST_F(BotWatchTest, ABotDeadForMoreThanTenSecondsIsReportedOnceUntilItComesBack) {
    bed->bot.m_eState = BOT_STATE_DEAD;
    // Exactly 600 dead frames are still within the limit; the 601st in a row, reached below, is
    // the first over it.
    Frames(600);
    EXPECT_EQ(Reports(), 0u) << "back in time";
    bed->bot.m_eState = BOT_STATE_GOTO;
    // One frame alive ends the first death, so the next one is timed from zero.
    Frames(1, 2.0f);
    bed->bot.m_eState = BOT_STATE_DEAD;
    Frames(601);
    EXPECT_EQ(Reports(), 1u);
    EXPECT_TRUE(bed->log.Said("Bot watch: bot 0 dead for more than 600 ticks"));
    Frames(600);
    EXPECT_EQ(Reports(), 1u);
}

TEST_F(BotWatchTest, ANumberThatIsNotFiniteIsReportedOnceWhileItLasts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        void (*spoil)(CBotObject&, float);
    } kCases[] = {
        {"path target", [](CBotObject& b, float v) { b.m_vPathTarget.y = v; }},
        {"move target", [](CBotObject& b, float v) { b.m_vMoveTarget.z = v; }},
        {"look target", [](CBotObject& b, float v) { b.m_vLookTarget.x = v; }},
        {"aim offset", [](CBotObject& b, float v) { b.m_fAimOffset = v; }},
    };
    bed->bot.m_eState = BOT_STATE_COMBAT;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        shooter_test::BotLog::Text().clear();
        c.spoil(bed->bot, nan);
        Frames(3);
        EXPECT_EQ(Reports(), 1u);
        EXPECT_TRUE(bed->log.Said(std::string("Bot watch: bot 0 has a ") + c.what + " that is not finite"));
        // A finite value again, with a frame for the watch to see it, leaves the next case only
        // its own bad number.
        c.spoil(bed->bot, 0.0f);
        Frames(1);
        EXPECT_EQ(Reports(), 1u);
    }
    CMatrix m;
    // Infinity must be caught as well as NaN, here through the bot's transform.
    m.SetPos(CVector3(std::numeric_limits<float>::infinity(), 0, 0));
    bed->bot.SetTMLocalToWorld(m);
    shooter_test::BotLog::Text().clear();
    Frames(2);
    EXPECT_TRUE(bed->log.Said("Bot watch: bot 0 has a position that is not finite"));
}

} // namespace bot_watch_test
