// The AI object core: the state transitions and their events, behaviour re-scoring and selection
// with behaviour doubles, the status variables and their matches, target teams, the global AI list
// and what an object leaving it takes with it, the per-frame reading of the game object, and the
// AI's level calls.
#include "platform/os/host.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aibehaviors.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aitank.h"
#include "source/ai_core/aitargeting.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/triggerobject.h"
#include "source/weapons/thrownbullet.h"
#include "source/game_logic/gameloop.h"
#include "tests/support/ai_doubles.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ai_object_test {

using shooter_test::FakeAIObject;
using shooter_test::FakeBehavior;

// The events the AI raises on its script, recorded by the script objects' class.
const std::vector<uint16_t> kAIEvents = {65, 268, 424, 425, 426, 427, 428, 429, 430, 431, 432};

// Every test runs with the platform's report text collected in one string, logging switched on and
// a fresh script host that records the events scripts receive. The report sink, the logging switch
// and g_LoopState belong to the whole process, so SetUp keeps the old logging flag and loop state
// and TearDown puts them back; otherwise one test's settings would reach the next.
class AIObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reports().clear();
        // The lambda captures nothing and cannot see the fixture object, which is why the text
        // lives behind the static Reports(). The sink goes in before the host is built, so a
        // failing load of the recorder class leaves its messages in the string.
        platform::set_report_sink([](const char* text) { Reports() += text; });
        m_logging = platform::logging();
        platform::set_logging(true);
        m_host = std::make_unique<tools::script::ScriptHost>(16);
        ASSERT_TRUE(m_host->load_simple_recorder("AIRecorder", kAIEvents));
        m_savedLoopState = g_LoopState;
        // Drops whatever building the host and loading the class printed. Tests that compare
        // Reports() with an exact text rely on starting from an empty string.
        Reports().clear();
    }
    void TearDown() override {
        // Comes first because a test may leave GLS_SHUTDOWN behind, and the host should be torn
        // down under the loop state it was created in. The host goes while the sink is still
        // installed, so its last messages land in Reports(), which the next SetUp clears.
        g_LoopState = m_savedLoopState;
        m_host.reset();
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
    }
    static std::string& Reports() {
        // One string for the whole process, built on first use. It outlives each test, so nothing
        // but an explicit clear() empties it.
        static std::string text;
        return text;
    }
    static bool Reported(const std::string& what) { return Reports().find(what) != std::string::npos; }

    // A started script object that records the AI's events.
    BSObject* Script() {
        // Each call starts another object of the same class, so tests tell their scripts apart by
        // pointer. The check is an EXPECT because an ASSERT returns without a value and would not
        // compile in a function that returns a pointer.
        BSObject* script = m_host->start("AIRecorder");
        EXPECT_NE(script, nullptr);
        return script;
    }
    // The events recorded so far on `script` (all when null); forgets every recorded event.
    std::vector<uint16_t> Events(BSObject* script = nullptr) {
        std::vector<uint16_t> out;
        // Keeps delivery order, so a test can compare the whole vector and catch a missing, extra
        // or misplaced event at once.
        for (const auto& d : m_host->deliveries)
            if (!script || d.object == script) out.push_back(d.event);
        return out;
    }
    // Tests call this right before the step whose events they want to see. Events() only copies,
    // so several scripts can be asked in turn about the same step.
    void Forget() { m_host->deliveries.clear(); }

    std::unique_ptr<tools::script::ScriptHost> m_host;
    // The default is what TearDown writes back if the ASSERT in SetUp returns before the real
    // value was saved.
    s32 m_savedLoopState = GLS_NONE;
    bool m_logging = false;
};

// --- high-level states -----------------------------------------------------------------------------

TEST_F(AIObjectTest, EveryStateChangeSendsItsTransitionEventAndReScoresTheNewState) {
    // [from][to] for states 0..4; 0 is none.
    const int expected[5][5] = {
        {0, 0, 0, 0, 0}, {0, 0, 424, 425, 426}, {0, 427, 0, 428, 429}, {0, 0, 431, 0, 430}, {0, 0, 0, 432, 0},
    };
    FakeAIObject ai(Script());
    // The list of state s holds lists[s - 1], one double per state, so the counters show which
    // state's list was re-scored.
    FakeBehavior lists[AI_STATE_COUNT];
    for (int s = AI_STATE_IDLE; s <= AI_STATE_ATTACK; ++s) {
        lists[s - 1].frequency = 1000; // only a forced re-scoring reaches it
        ai.AddBehaviorToList(static_cast<EAIHighLevelState>(s), &lists[s - 1]);
    }
    // Runs all 25 pairs. For example 1 to 2 must send 424 and 4 to 3 must send 432, while 4 to 1
    // and every change from or to state 0 send nothing, though they still count as state changes.
    for (int from = 0; from <= 4; ++from) {
        for (int to = 0; to <= 4; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            // Written straight to the member, because SetHighLevelState would send an event and
            // force a re-scoring just to reach the starting state. The three records are then
            // emptied so that only the step under test is counted.
            ai.m_highLevelState = static_cast<EAIHighLevelState>(from);
            ai.stateChanges.clear();
            for (FakeBehavior& b : lists)
                b.rescored = 0;
            Forget();
            ai.SetHighLevelState(static_cast<EAIHighLevelState>(to));
            EXPECT_EQ(ai.GetHighLevelState(), to);
            // The table lookup and the delivery are checked apart: the function must name the
            // event, and the script must hear exactly that one or none.
            EXPECT_EQ(AIStateTransitionEvent(static_cast<EAIHighLevelState>(from),
                                             static_cast<EAIHighLevelState>(to)),
                      expected[from][to]);
            const std::vector<uint16_t> events = Events();
            if (expected[from][to])
                EXPECT_EQ(events, std::vector<uint16_t>{static_cast<uint16_t>(expected[from][to])});
            else
                EXPECT_TRUE(events.empty());
            if (from == to) {
                EXPECT_TRUE(ai.stateChanges.empty()) << "the same state: no change at all";
                for (FakeBehavior& b : lists)
                    EXPECT_EQ(b.rescored, 0);
                continue;
            }
            // An ASSERT, since the next two lines index element 0 and would read past an empty
            // vector.
            ASSERT_EQ(ai.stateChanges.size(), 1u);
            EXPECT_EQ(ai.stateChanges[0].first, from);
            EXPECT_EQ(ai.stateChanges[0].second, to);
            // With `to` equal to 0 no list expects a re-scoring, because state 0 has no list of
            // its own.
            for (int s = 1; s <= 4; ++s)
                EXPECT_EQ(lists[s - 1].rescored, s == to ? 1 : 0) << "state " << s;
        }
    }
    EXPECT_STREQ(AIHighLevelStateLabel(AI_STATE_NONE), "other");
    EXPECT_STREQ(AIHighLevelStateLabel(AI_STATE_ALERT), "alert");
    EXPECT_STREQ(AIHighLevelStateLabel(static_cast<EAIHighLevelState>(9)), "other");
}

// --- re-scoring ------------------------------------------------------------------------------------

TEST_F(AIObjectTest, ABehaviorIsReScoredOnceMoreThanItsFrequencyHasPassedAndAStateChangeForcesIt) {
    FakeAIObject ai(Script());
    // One double sits in two lists and has a single tick count, so ticks gathered in the idle
    // state are still there when the curious state takes over, unless the change resets them.
    FakeBehavior b(BEHAVIOR_SCRIPTED, 10);
    ai.AddBehaviorToList(AI_STATE_IDLE, &b);
    ai.AddBehaviorToList(AI_STATE_CURIOUS, &b);
    ai.SetHighLevelState(AI_STATE_IDLE);
    ASSERT_EQ(b.rescored, 1) << "forced by the change";
    std::vector<int> frames;
    // Each update adds one tick. At frame 10 the count is 10, which is not more than the
    // frequency; at frame 11 it is, the behaviour is re-scored and the count starts from 0 again,
    // giving 22 and 33.
    for (int frame = 1; frame <= 33; ++frame) {
        const int before = b.rescored;
        ai.Update(1.0f);
        if (b.rescored != before) frames.push_back(frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{11, 22, 33})) << "frequency 10: every 11th tick";

    // Five ticks into the count, a state change re-scores at once and starts the count again.
    for (int i = 0; i < 5; ++i)
        ai.Update(1.0f);
    ai.SetHighLevelState(AI_STATE_CURIOUS);
    // One forced at the start, three from frames 11, 22 and 33, and one forced by this change make
    // five.
    EXPECT_EQ(b.rescored, 5);
    EXPECT_EQ(b.m_elapsedTicks, 0);
    for (int i = 0; i < 10; ++i)
        ai.Update(1.0f);
    // Ten ticks since the reset equal the frequency and do not exceed it, so the count still
    // stands at five; the next update brings the sixth.
    EXPECT_EQ(b.rescored, 5);
    ai.Update(1.5f); // ticks are truncated
    EXPECT_EQ(b.rescored, 6);

    // State 0 re-scores nothing.
    ai.m_highLevelState = AI_STATE_NONE;
    for (int i = 0; i < 30; ++i)
        ai.Update(1.0f);
    EXPECT_EQ(b.rescored, 6);
}

TEST_F(AIObjectTest, TheFirstChangeInAPassStopsItAndTheScriptHears268Once) {
    BSObject* script = Script();
    FakeAIObject ai(script);
    // Frequency 0 makes a behaviour due at every update that reaches it, since one tick is already
    // more than 0. Whether a double was re-scored then depends only on where the pass stopped.
    FakeBehavior first(BEHAVIOR_SCRIPTED, 0), second(BEHAVIOR_COVER_POINT, 0), third(BEHAVIOR_PISTOL, 0);
    first.changes = second.changes = true;
    for (FakeBehavior* b : {&first, &second, &third})
        ai.AddBehaviorToList(AI_STATE_ALERT, b);
    // Set directly so that no forced re-scoring happens first and all counters start from 0.
    ai.m_highLevelState = AI_STATE_ALERT;

    ai.Update(1.0f);
    EXPECT_EQ(first.rescored, 1);
    EXPECT_EQ(second.rescored, 0) << "not re-scored after a change";
    EXPECT_EQ(second.m_elapsedTicks, 0) << "and its ticks do not count";
    EXPECT_EQ(third.rescored, 0);
    EXPECT_EQ(Events(script), std::vector<uint16_t>{268});

    // A later pass reaches them once nothing before them changes.
    Forget();
    first.changes = false;
    ai.Update(1.0f);
    EXPECT_EQ(first.rescored, 2);
    // The second double now gets its first tick, is re-scored and reports a change, so this pass
    // ends one place later and the third is still waiting. The script again hears a single 268.
    EXPECT_EQ(second.rescored, 1);
    EXPECT_EQ(third.rescored, 0);
    EXPECT_EQ(Events(script), std::vector<uint16_t>{268});
    Forget();
    second.changes = false;
    ai.Update(1.0f);
    EXPECT_EQ(third.rescored, 1);
    EXPECT_TRUE(Events(script).empty()) << "no change, no 268";
}

TEST_F(AIObjectTest, ADisabledBehaviorIsNeitherReScoredNorChosenButKeepsItsPlaceInEveryList) {
    FakeAIObject ai(Script());
    // The cover point double wins on score, 5 against 1, whenever it takes part. A result of
    // `other` can therefore only come from the disabling.
    FakeBehavior best(BEHAVIOR_COVER_POINT, 0, 5.0f), other(BEHAVIOR_PISTOL, 0, 1.0f);
    for (EAIHighLevelState s : {AI_STATE_ALERT, AI_STATE_ATTACK}) {
        ai.AddBehaviorToList(s, &best);
        ai.AddBehaviorToList(s, &other);
    }
    ai.m_highLevelState = AI_STATE_ALERT;
    ai.DisableBehavior(BEHAVIOR_COVER_POINT);
    EXPECT_FALSE(ai.IsBehaviorEnabled(BEHAVIOR_COVER_POINT));
    // Three ticks are more than the frequency of 0, so both doubles would be due; only the enabled
    // one may be re-scored.
    ai.Update(3.0f);
    EXPECT_EQ(best.rescored, 0);
    EXPECT_EQ(other.rescored, 1);
    EXPECT_EQ(ai.FindBestBehavior(), &other);
    ai.m_highLevelState = AI_STATE_ATTACK;
    EXPECT_EQ(ai.FindBestBehavior(), &other) << "disabled in every state";

    ai.EnableBehavior(BEHAVIOR_COVER_POINT);
    EXPECT_EQ(ai.FindBestBehavior(), &best);
    // Position 0 and the count of 2 show that disabling skips an entry without taking it out, so
    // enabling needs no second AddBehaviorToList and the order that settles equal scores is kept.
    EXPECT_EQ(ai.GetBehaviorList(AI_STATE_ALERT)[0], &best);
    EXPECT_EQ(ai.GetBehaviorCount(AI_STATE_ALERT), 2);
    // The type matched a behaviour in both calls, so neither printed its "no behavior matches"
    // line.
    EXPECT_FALSE(Reported("AIObject::")) << Reports();
}

// --- selection -------------------------------------------------------------------------------------

TEST_F(AIObjectTest, TheBestScoreAboveZeroWinsTheEarlierOfEqualsAndOnlyAbove001IsChosen) {
    // Two rules meet here. A later behaviour wins only with a strictly higher score, so 0.5
    // against 0.5 keeps the first; and the winner must lie above 0.01, so 0.01 itself chooses
    // nothing while 0.0101 is chosen.
    const struct {
        float a, b;
        int chosen; // 0 none, 1 a, 2 b
    } cases[] = {
        {0.5f, 0.5f, 1},    {0.5f, 0.6f, 2},  {0.01f, 0.0f, 0}, {0.0f, 0.01f, 0},
        {0.0101f, 0.0f, 1}, {-1.0f, 0.0f, 0}, {0.0f, 0.0f, 0},  {-2.0f, 0.3f, 2},
    };
    for (const auto& c : cases) {
        FakeAIObject ai(nullptr);
        FakeBehavior a(BEHAVIOR_SCRIPTED, 10, c.a), b(BEHAVIOR_PISTOL, 10, c.b);
        ai.AddBehaviorToList(AI_STATE_ATTACK, &a);
        ai.AddBehaviorToList(AI_STATE_ATTACK, &b);
        // Both lists entries are in place at this point, so the null result comes from the state
        // alone.
        EXPECT_EQ(ai.FindBestBehavior(), nullptr) << "state 0 finds nothing";
        ai.m_highLevelState = AI_STATE_ATTACK;
        CBehavior* expected = c.chosen == 1 ? &a : c.chosen == 2 ? &b : nullptr;
        EXPECT_EQ(ai.FindBestBehavior(), expected) << c.a << ", " << c.b;
    }
}

// Follows one behaviour through the three slots: ChooseBehavior fills next, StartBehavior moves
// next to current, and ClearBehavior moves current to previous. StopBehavior only tells the
// behaviour to stop and leaves the slots as they are, so stopping needs a ClearBehavior after it.
TEST_F(AIObjectTest, BehaviorsMoveFromNextToCurrentToPrevious) {
    FakeAIObject ai(nullptr);
    FakeBehavior a(BEHAVIOR_SCRIPTED, 10, 1.0f), b(BEHAVIOR_PISTOL, 10, 0.5f);
    a.script = Script();
    a.capabilities[3] = 7;
    ai.AddBehaviorToList(AI_STATE_IDLE, &a);
    ai.AddBehaviorToList(AI_STATE_IDLE, &b);
    ai.m_highLevelState = AI_STATE_IDLE;

    // Nothing to start or clear yet.
    EXPECT_FALSE(ai.StartBehavior());
    EXPECT_FALSE(ai.ClearBehavior());
    // With no current behaviour this must do nothing; the getters below must likewise answer 0,
    // BEHAVIOR_NONE and null when their slot is empty.
    ai.StopBehavior(true);
    EXPECT_EQ(ai.GetBehaviorCapability(static_cast<ECapability>(3)), 0);
    EXPECT_EQ(ai.GetNextBehaviorType(), BEHAVIOR_NONE);
    EXPECT_EQ(ai.GetNextBehaviorScript(), nullptr);

    ASSERT_TRUE(ai.ChooseBehavior());
    EXPECT_EQ(ai.GetNextBehaviorType(), BEHAVIOR_SCRIPTED);
    EXPECT_EQ(ai.GetNextBehaviorScript(), a.script);
    // The double now refuses to start. A refusal must not leave it in the current slot, and the
    // next slot is emptied too, so the caller has to choose again before another try.
    a.canStart = false;
    EXPECT_FALSE(ai.StartBehavior());
    EXPECT_EQ(ai.GetCurrentBehavior(), nullptr);
    EXPECT_EQ(ai.GetNextBehavior(), nullptr) << "next is cleared either way";
    a.canStart = true;
    ai.ChooseBehavior();
    EXPECT_TRUE(ai.StartBehavior());
    EXPECT_EQ(ai.GetCurrentBehavior(), &a);
    // Counts both calls, the refused one and the accepted one.
    EXPECT_EQ(a.started, 2);
    EXPECT_EQ(ai.GetBehaviorCapability(static_cast<ECapability>(3)), 7);
    ai.StopBehavior(true);
    EXPECT_EQ(a.stopped, 1);
    EXPECT_TRUE(a.lastStopInterrupted);
    EXPECT_TRUE(ai.ClearBehavior());
    // Release comes with the clearing, once per behaviour: the second ClearBehavior below finds no
    // current one, answers false and leaves the count at 1.
    EXPECT_EQ(a.released, 1);
    EXPECT_EQ(ai.GetPreviousBehavior(), &a);
    EXPECT_EQ(ai.GetPreviousBehaviorType(), BEHAVIOR_SCRIPTED);
    EXPECT_EQ(ai.GetCurrentBehavior(), nullptr);
    EXPECT_FALSE(ai.ClearBehavior());
    EXPECT_EQ(a.released, 1);

    // Nothing worth choosing forgets the previous one too.
    a.score = b.score = 0.0f;
    // Both scores are 0 and so not above 0.01. The false answer goes with an emptied previous
    // slot, which still held the first behaviour up to here.
    EXPECT_FALSE(ai.ChooseBehavior());
    EXPECT_EQ(ai.GetPreviousBehavior(), nullptr);
}

TEST_F(AIObjectTest, ChoosingANewBehaviorIsNoNewsWhenTheBestIsAlreadyCurrent) {
    FakeAIObject ai(nullptr);
    FakeBehavior a(BEHAVIOR_SCRIPTED, 10, 1.0f), b(BEHAVIOR_PISTOL, 10, 0.5f);
    ai.AddBehaviorToList(AI_STATE_ALERT, &a);
    ai.AddBehaviorToList(AI_STATE_ALERT, &b);
    ai.m_highLevelState = AI_STATE_ALERT;
    ai.ChooseBehavior();
    ai.StartBehavior();
    // Stale values are planted in both slots to show that ChooseNewBehavior empties them even when
    // it answers false. The current behaviour must stay untouched.
    ai.m_pPreviousBehavior = &b;
    ai.m_pNextBehavior = &b;
    EXPECT_FALSE(ai.ChooseNewBehavior());
    EXPECT_EQ(ai.GetNextBehavior(), nullptr);
    EXPECT_EQ(ai.GetPreviousBehavior(), nullptr);
    EXPECT_EQ(ai.GetCurrentBehavior(), &a);

    b.score = 2.0f;
    EXPECT_TRUE(ai.ChooseNewBehavior());
    EXPECT_EQ(ai.GetNextBehavior(), &b);
    // With nothing worth choosing while one runs, "none" is news.
    a.score = b.score = 0.0f;
    // True means that the best choice differs from the current behaviour, not that there is a next
    // one. A caller must still check GetNextBehavior() for null before using it.
    EXPECT_TRUE(ai.ChooseNewBehavior());
    EXPECT_EQ(ai.GetNextBehavior(), nullptr);
}

// --- finding behaviours ----------------------------------------------------------------------------

TEST_F(AIObjectTest, ATypeIsFoundInTheCurrentStateFirstThenInStatesOneToFour) {
    FakeAIObject ai(nullptr);
    // Rifle and polemine share type 7: one in the curious list, the other in attack.
    FakeBehavior polemine(BEHAVIOR_RIFLE), rifle(BEHAVIOR_RIFLE), sword(BEHAVIOR_SWORD);
    polemine.crc = 0x1111;
    rifle.crc = 0x2222;
    sword.crc = 0x2222;
    ai.AddBehaviorToList(AI_STATE_ATTACK, &sword);
    ai.AddBehaviorToList(AI_STATE_ATTACK, &rifle);
    ai.AddBehaviorToList(AI_STATE_CURIOUS, &polemine);
    ai.AddBehaviorToList(AI_STATE_ATTACK, &polemine);

    // States 0, 1 and 3 have no type 7 in their own list, so the search goes through states 1 to 4
    // and meets the curious list before the attack list. In the attack state the own list comes
    // first, and there the rifle stands ahead of the polemine.
    const struct {
        EAIHighLevelState state;
        CBehavior* any;     // FindMatchingBehavior(7)
        CBehavior* current; // FindMatchingBehviorFromCurrentState(7)
    } cases[] = {
        {AI_STATE_NONE, &polemine, nullptr},      {AI_STATE_IDLE, &polemine, nullptr},
        {AI_STATE_CURIOUS, &polemine, &polemine}, {AI_STATE_ALERT, &polemine, nullptr},
        {AI_STATE_ATTACK, &rifle, &rifle},
    };
    for (const auto& c : cases) {
        ai.m_highLevelState = c.state;
        EXPECT_EQ(ai.FindMatchingBehavior(BEHAVIOR_RIFLE), c.any) << c.state;
        EXPECT_EQ(ai.FindMatchingBehviorFromCurrentState(BEHAVIOR_RIFLE), c.current) << c.state;
        // By CRC the lists of states 1-4 are searched in order, whatever the state.
        EXPECT_EQ(ai.FindMatchingBehaviorByCRC(0x2222), &sword) << c.state;
        // The search by CRC ignores the type: 0x2222 finds the sword, which was added to the
        // attack list before the rifle with the same CRC.
        EXPECT_EQ(ai.FindMatchingBehaviorByCRC(0x1111), &polemine) << c.state;
    }
    EXPECT_EQ(ai.FindMatchingBehavior(BEHAVIOR_GRENADE_RESPONSE), nullptr);
    EXPECT_EQ(ai.FindMatchingBehaviorByCRC(0x3333), nullptr);
    // Entry 0 of the attack list is the sword and the rifle is entry 1, so a count of 1 must end
    // the search before it.
    EXPECT_EQ(FindMatchingBehaviorFromList(ai.GetBehaviorList(AI_STATE_ATTACK), 1, BEHAVIOR_RIFLE), nullptr)
        << "only the first `count` entries";
}

TEST_F(AIObjectTest, ATypeThatMatchesNothingPrintsItsMessageAndAFullListRefusesMore) {
    FakeAIObject ai(nullptr);
    ai.EnableBehavior(BEHAVIOR_NULL_WEAPON);
    // The text is compared whole, tabs included, so Reports() has to be cleared between the calls.
    EXPECT_EQ(Reports(), "AIObject::EnableBehavior - no\tbehavior matches id\t9\n");
    Reports().clear();
    ai.DisableBehavior(BEHAVIOR_NULL_WEAPON);
    EXPECT_EQ(Reports(), "AIObject::DisableBehavior - no behavior matches id 9\n");
    Reports().clear();
    EXPECT_FALSE(ai.IsBehaviorEnabled(BEHAVIOR_NULL_WEAPON));
    EXPECT_EQ(Reports(), "AIObject::DisableBehavior - no behavior matches id 9\n");

    // The AI keeps plain pointers, so each double is allocated on its own; doubles stored by value
    // would move when the vector grows.
    std::vector<std::unique_ptr<FakeBehavior>> many;
    for (int i = 0; i < CAIObject::kMaxBehaviors; ++i) {
        many.push_back(std::make_unique<FakeBehavior>());
        ASSERT_TRUE(ai.AddBehaviorToList(AI_STATE_IDLE, many.back().get()));
        EXPECT_EQ(many.back()->GetOwner(), &ai);
    }
    Reports().clear();
    FakeBehavior extra;
    EXPECT_FALSE(ai.AddBehaviorToList(AI_STATE_IDLE, &extra));
    EXPECT_TRUE(Reported("AIObject::AddBehaviorToList")) << Reports();
    EXPECT_EQ(ai.GetBehaviorCount(AI_STATE_IDLE), CAIObject::kMaxBehaviors);
    EXPECT_FALSE(ai.AddBehaviorToList(AI_STATE_NONE, &extra));
    EXPECT_FALSE(ai.AddBehaviorToList(static_cast<EAIHighLevelState>(5), &extra));
    EXPECT_FALSE(ai.AddBehaviorToList(AI_STATE_ALERT, nullptr));
    // Four refusals, for a full list, state 0, state 5 and a null behaviour, and none of the first
    // three may have made the AI the owner of `extra`.
    EXPECT_EQ(extra.GetOwner(), nullptr);
}

// --- status ----------------------------------------------------------------------------------------

TEST_F(AIObjectTest, MatchesCompareTheVariableWithTheValue) {
    CAIStatus status;
    status.SetVarValue(AISTATUS_TEAM, 2);
    // The variable stands on the left of the comparison: with the variable at 2, a value of 3
    // matches by AISTATUS_LESS because 2 < 3. Comparison codes outside the four, such as 4 and -1,
    // match nothing, even when the values are equal.
    const struct {
        int value;
        int comparison;
        bool match;
    } cases[] = {
        {2, AISTATUS_EQUAL, true},
        {3, AISTATUS_EQUAL, false},
        {3, AISTATUS_NOT_EQUAL, true},
        {2, AISTATUS_NOT_EQUAL, false},
        {3, AISTATUS_LESS, true},
        {2, AISTATUS_LESS, false},
        {1, AISTATUS_GREATER, true},
        {2, AISTATUS_GREATER, false},
        {2, 4, false},
        {2, -1, false},
    };
    for (const auto& c : cases) {
        const aistatus_match m{AISTATUS_TEAM, c.value, static_cast<aistatus_comparison>(c.comparison)};
        EXPECT_EQ(status.MatchStatus(&m), c.match) << c.value << " by " << c.comparison;
    }
    // The health was not set and reads 0, so "less than 1" holds here, while "greater than 0" in
    // the next list fails.
    const aistatus_match both[] = {{AISTATUS_TEAM, 2, AISTATUS_EQUAL}, {AISTATUS_HEALTH, 1, AISTATUS_LESS}};
    EXPECT_TRUE(status.MatchStatusList(both, 2));
    const aistatus_match failing[] = {{AISTATUS_TEAM, 2, AISTATUS_EQUAL},
                                      {AISTATUS_HEALTH, 0, AISTATUS_GREATER}};
    EXPECT_FALSE(status.MatchStatusList(failing, 2));
    // The same list matches when the count leaves out its failing second entry, so the count alone
    // decides how far the list is read.
    EXPECT_TRUE(status.MatchStatusList(failing, 1));
    EXPECT_TRUE(status.MatchStatusList(nullptr, 0)) << "an empty list matches";
    EXPECT_FALSE(status.MatchStatusList(nullptr, 1));
    EXPECT_FALSE(status.MatchStatus(nullptr));
}

// Of the twelve variables, 5, 7, 8, 9 and 10 are computed from the static attacker and target and
// the rest are read from storage. Computed ones read 0 unless both pointers are set, and an index
// outside 0 to 11 reads 0 and stores nothing.
TEST_F(AIObjectTest, ComputedVariablesReadZeroWithoutAttackerAndTargetAndIndicesOutsideReadZero) {
    FakeAIObject ai(nullptr);
    CAIStatus& status = *ai.GetStatus();
    for (int v = 0; v < AISTATUS_COUNT; ++v)
        status.m_vars[v] = 9;
    CAITarget target(&ai);
    for (int v : {5, 7, 8, 9, 10}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(status.GetVarValue(static_cast<aistatus_var>(v)), 0) << "not stored";
        // Attacker and target are shared by all status objects, so each is set alone and put back
        // to null before the other is tried, and nothing is left for later tests.
        CAIStatus::s_paioAttacker = &ai;
        EXPECT_EQ(status.GetVarValue(static_cast<aistatus_var>(v)), 0) << "no target";
        CAIStatus::s_paioAttacker = nullptr;
        CAIStatus::s_pTarget = &target;
        EXPECT_EQ(status.GetVarValue(static_cast<aistatus_var>(v)), 0) << "no attacker";
        CAIStatus::s_pTarget = nullptr;
    }
    for (int v : {0, 1, 2, 3, 4, 6, 11})
        EXPECT_EQ(status.GetVarValue(static_cast<aistatus_var>(v)), 9) << v;
    for (int v : {-1, 12, 1000}) {
        EXPECT_EQ(status.GetVarValue(static_cast<aistatus_var>(v)), 0) << v;
        status.SetVarValue(static_cast<aistatus_var>(v), 4);
        // 15 is the value that raises a death when it reaches AISTATUS_DEAD. Using it with bad
        // indices lets the check of `deaths` at the end show that none of them was taken for that
        // variable.
        ai.SetAIStatusVar(static_cast<aistatus_var>(v), 15);
    }
    for (int v = 0; v < AISTATUS_COUNT; ++v)
        EXPECT_EQ(status.m_vars[v], 9) << "nothing stored by " << v;
    EXPECT_EQ(ai.deaths, 0);
}

TEST_F(AIObjectTest, DeathComesOncePerDeathAndAScriptsMarkRaisesNone) {
    FakeAIObject ai(nullptr);
    ai.SetAIStatusVar(AISTATUS_HEALTH, 15);
    ai.SetAIStatusVar(AISTATUS_DEAD, 15);
    ai.SetAIStatusVar(AISTATUS_DEAD, 15);
    EXPECT_EQ(ai.deaths, 1);
    EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_HEALTH), 0);
    EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_DEAD), 15);
    ai.SetAIStatusVar(AISTATUS_HEALTH, 15);
    ai.SetAIStatusVar(AISTATUS_DEAD, 15);
    EXPECT_EQ(ai.GetAIStatusVar(AISTATUS_HEALTH), 0) << "every 15 zeroes the health";
    EXPECT_EQ(ai.deaths, 1);
    // Only the step from another value to 15 counts as a death, so the variable has to leave 15
    // before a second one can be raised.
    ai.SetAIStatusVar(AISTATUS_DEAD, 0);
    ai.SetAIStatusVar(AISTATUS_DEAD, 15);
    EXPECT_EQ(ai.deaths, 2) << "a second death";

    // The form scripts reach marks the AI dead without a death.
    FakeAIObject marked(nullptr);
    marked.GetStatus()->SetVarValue(AISTATUS_HEALTH, 12);
    // SetVarValue on the status object zeroes the health just as SetAIStatusVar does, but the
    // death callback belongs to the AI object's form and is not reached from here.
    marked.GetStatus()->SetVarValue(AISTATUS_DEAD, 15);
    EXPECT_EQ(marked.deaths, 0);
    EXPECT_EQ(marked.GetAIStatusVar(AISTATUS_HEALTH), 0);
    marked.GetStatus()->SetVarValue(AISTATUS_DEAD, 14);
    EXPECT_EQ(marked.GetAIStatusVar(AISTATUS_DEAD), 14);
}

TEST_F(AIObjectTest, TargetTeamsFollowTheOwnTeam) {
    // [own][target]
    const bool valid[4][4] = {
        {false, true, true, false},
        {false, false, true, false},
        {false, true, false, false},
        {false, false, false, false},
    };
    // Team 0 may aim at teams 1 and 2, these two only at each other, and team 3 at nobody. The
    // relation has a direction: 0 may target 1, but 1 may not target 0.
    FakeAIObject ai(nullptr);
    for (int own = 0; own < 4; ++own) {
        ai.SetTeam(static_cast<u8>(own));
        for (int team = 0; team < 4; ++team)
            EXPECT_EQ(ai.IsValidTargetTeam(static_cast<unsigned char>(team)), valid[own][team])
                << own << " at " << team;
        EXPECT_FALSE(ai.IsValidTargetTeam(255));
    }
}

TEST_F(AIObjectTest, IncomingFlagsMatchOnlyWhenEveryBitIsSet) {
    FakeAIObject ai(nullptr);
    ai.m_incomingFlags = AI_INCOMING_AIM | AI_INCOMING_BLIND;
    EXPECT_TRUE(ai.CheckIncomingFlagAll(AI_INCOMING_AIM));
    EXPECT_TRUE(ai.CheckIncomingFlagAll(AI_INCOMING_AIM | AI_INCOMING_BLIND));
    EXPECT_FALSE(ai.CheckIncomingFlagAll(AI_INCOMING_AIM | AI_INCOMING_SCRIPT));
    // An empty mask asks for no bits, so it matches whatever the flags hold.
    EXPECT_TRUE(ai.CheckIncomingFlagAll(0));
}

// --- the global list -------------------------------------------------------------------------------

TEST_F(AIObjectTest, TheListRunsNewestFirstAndALeavingObjectIsForgottenWithEvent65) {
    BSObject* scripts[3] = {Script(), Script(), Script()};
    // Held by unique_ptr so that the test decides when each object leaves the list, through its
    // destructor.
    auto a = std::make_unique<FakeAIObject>(scripts[0]);
    auto b = std::make_unique<FakeAIObject>(scripts[1]);
    auto c = std::make_unique<FakeAIObject>(scripts[2]);
    ASSERT_EQ(CAIObject::GetGlobalListStart(), nullptr);
    EXPECT_FALSE(a->IsOnGlobalList()) << "not before Init";
    for (FakeAIObject* o : {a.get(), b.get(), c.get()})
        o->Init();
    // Linking an object twice would make the list point back into itself, so Init must notice that
    // it is already on it; the count stays 3.
    b->Init(); // a second Init changes nothing
    ASSERT_EQ(g_iAIObjectCount, 3);
    EXPECT_EQ(CAIObject::GetGlobalListStart(), c.get());
    EXPECT_EQ(c->m_pNext, b.get());
    EXPECT_EQ(b->m_pNext, a.get());
    EXPECT_EQ(a->m_pNext, nullptr);
    EXPECT_TRUE(Reported("AI: AI object (AIRecorder) joins the AI list (3)\n")) << Reports();

    // a targets the middle one; c keeps it as target, object-mode target and vision cursor.
    a->GetTargeting()->SetTarget(b.get());
    c->GetTargeting()->SetTarget(b.get());
    c->m_objectModeTarget = CAITarget(b.get());
    c->m_visionCursor = CAITarget(b.get());
    a->m_visionCursor = CAITarget(c.get());
    Forget();
    // The middle object goes, so its newer neighbour must be joined to its older one. Everything
    // that pointed to it has to be emptied before its memory is gone.
    b.reset();
    EXPECT_EQ(g_iAIObjectCount, 2);
    EXPECT_EQ(CAIObject::GetGlobalListStart(), c.get());
    EXPECT_EQ(c->m_pNext, a.get());
    EXPECT_TRUE(Reported("AI: AI object (AIRecorder) leaves the AI list (2)\n")) << Reports();
    EXPECT_EQ(Events(scripts[0]), std::vector<uint16_t>{65});
    // Three references were held, yet only two events arrive: losing the vision cursor is silent.
    EXPECT_EQ(Events(scripts[2]), (std::vector<uint16_t>{65, 65})) << "its target and its object-mode target";
    EXPECT_FALSE(a->GetTargeting()->HasValidTarget());
    EXPECT_FALSE(c->GetTargeting()->HasValidTarget());
    EXPECT_TRUE(c->m_objectModeTarget.IsEmpty());
    EXPECT_TRUE(c->m_visionCursor.IsEmpty());
    EXPECT_EQ(a->m_visionCursor.m_pAIObject, c.get()) << "others stay";

    // While the game loop shuts down the targets go without a word.
    a->GetTargeting()->SetTarget(c.get());
    // In this state the references must still be emptied, but no script is called any more.
    // TearDown restores the saved value.
    g_LoopState = GLS_SHUTDOWN;
    Forget();
    c.reset();
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(a->GetTargeting()->HasValidTarget());
    EXPECT_TRUE(a->m_visionCursor.IsEmpty());
    a.reset();
    EXPECT_EQ(g_iAIObjectCount, 0);
    EXPECT_EQ(CAIObject::GetGlobalListStart(), nullptr);
}

// The handler of event 65 on `g_destroyer`'s script destroys `g_victim`, as a script that ends
// another object when it loses its target would.
BSObject* g_destroyer = nullptr;
// Points to the test's own unique_ptr rather than to the object, so reset() destroys the object
// and leaves the owner null, without a second deletion at the end of the test.
std::unique_ptr<FakeAIObject>* g_victim = nullptr;
int g_heard65 = 0;
void DestroyOnTargetGone(s32** top, void*) {
    const BuiltInFunctionStruct& row = g_pBuiltInFunctions[g_iCurrentBIFIndex];
    // The arguments are the topmost m_iArgs values, with `*top` just past the last one. With
    // m_iArgs at 2, arg[1] would be the value directly below the top.
    const s32* arg = *top - row.m_iArgs;
    if (arg[1] == AI_EVENT_TARGET_GONE) {
        ++g_heard65;
        // g_pBSObject is compared with the chosen script so that only that listener's handler
        // destroys the victim; other listeners are merely counted.
        if (g_pBSObject == g_destroyer && g_victim) g_victim->reset();
    }
    *top -= row.m_iPop;
}

TEST_F(AIObjectTest, AHandlerOf65ThatDestroysAnotherListenerLeavesTheListWhole) {
    BSObject* scripts[2] = {Script(), Script()};
    auto gone = std::make_unique<FakeAIObject>(nullptr);
    auto second = std::make_unique<FakeAIObject>(scripts[1]);
    auto first = std::make_unique<FakeAIObject>(scripts[0]);
    // The newest object heads the list, so this order puts `first` ahead of `second` and makes it
    // hear the event while `second` is still waiting.
    for (FakeAIObject* o : {gone.get(), second.get(), first.get()})
        o->Init();
    first->GetTargeting()->SetTarget(gone.get());
    second->GetTargeting()->SetTarget(gone.get());
    // Takes the place of the recording built-in with the same pop and argument counts. The script
    // class stays the same, and g_heard65 does the counting here instead of Events().
    m_host->builtin(tools::script::kRecordBuiltIn, tools::script::kRecordPop, tools::script::kRecordArgs,
                    DestroyOnTargetGone);
    g_destroyer = scripts[0];
    g_victim = &second;
    g_heard65 = 0;
    gone.reset(); // first hears 65 and destroys second, which was still to be told
    // Cleared at once, because g_victim points to a local variable and the handler stays installed
    // while the remaining objects are destroyed.
    g_destroyer = nullptr;
    g_victim = nullptr;
    EXPECT_EQ(second, nullptr);
    // Only `first` heard the event: `second` was destroyed before its turn, so the walk must not
    // go on through a pointer to it saved earlier.
    EXPECT_EQ(g_heard65, 1);
    EXPECT_EQ(g_iAIObjectCount, 1);
    EXPECT_EQ(CAIObject::GetGlobalListStart(), first.get());
    EXPECT_EQ(first->m_pNext, nullptr);
    EXPECT_FALSE(first->GetTargeting()->HasValidTarget());
}

TEST_F(AIObjectTest, FindTankAnswersTheNewestTankOnTheList) {
    FakeAIObject soldier(nullptr);
    CAITankObject older(nullptr), newer(nullptr);
    EXPECT_EQ(CAITankObject::FindTank(), nullptr);
    older.Init();
    soldier.Init();
    EXPECT_EQ(CAITankObject::FindTank(), &older);
    // The list now runs newer, soldier, older. Once the newer tank is removed the search has to
    // step over the soldier to reach the older one, so an object of another kind must not end it.
    newer.Init();
    EXPECT_EQ(CAITankObject::FindTank(), &newer);
    newer.RemoveFromGlobalList();
    EXPECT_EQ(CAITankObject::FindTank(), &older);
    EXPECT_TRUE(Reported("AI: tank AI object joins the AI list (1)\n")) << Reports();
}

// --- the frame -------------------------------------------------------------------------------------

TEST_F(AIObjectTest, EachFrameTheGameObjectsPlaceAndAxesReachThePhysics) {
    shooter_test::FakeMovingNode node;
    node.position = CVector3(3.0f, 4.0f, 1.0f);
    node.Face(-1.0f, 0.2f);
    FakeAIObject ai(nullptr, &node);
    // All four bits are set so that the test shows both halves of the step: the old value 0xF is
    // saved whole, and the new one keeps bit 0 only.
    ai.m_statusFlags = 0xF;
    ai.PreUpdate();
    EXPECT_EQ(ai.m_pSceneNode, &node);
    EXPECT_EQ(ai.m_statusFlags, 1u) << "only bit 0 stays";
    EXPECT_EQ(ai.m_previousStatusFlags, 0xFu);
    CVector3 at;
    ai.GetLocation(&at);
    EXPECT_EQ(at, node.position);
    EXPECT_NEAR(ai.m_physics.GetDirection().yaw, -1.0f, 1e-5f);
    EXPECT_NEAR(ai.m_physics.GetDirection().pitch, 0.2f, 1e-5f);
    EXPECT_EQ(ai.m_physics.GetAxes().rightward, node.right);

    // The velocity others lead their shots by is the step of the last update.
    node.position = CVector3(3.5f, 4.0f, 1.0f);
    // The velocity is the plain difference of two positions, 3.5 - 3.0 = 0.5 along x, per update
    // and not divided by a time. It therefore needs a second PreUpdate with the node moved.
    ai.PreUpdate();
    EXPECT_EQ(ai.GetVelocity(), CVector3(0.5f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(ai.GetDistanceXYZReal(&ai), 0.0f);

    // Without a node the physics stays where it was.
    ai.UpdateFromGameObject(nullptr);
    // The stored node pointer is emptied as well, so a node that has gone is not used again, while
    // position queries still answer with the last known place.
    EXPECT_EQ(ai.m_pSceneNode, nullptr);
    ai.GetLocation(&at);
    EXPECT_EQ(at, CVector3(3.5f, 4.0f, 1.0f));

    // The update stamps the AI clock.
    g_aigAIFilterGlobalObject.m_seconds = 12.5f;
    ai.Update(1.0f);
    EXPECT_EQ(ai.m_lastUpdateTime, 12.5f);
}

TEST_F(AIObjectTest, DistancesAreBetweenPhysicsPositions) {
    FakeAIObject a(nullptr), b(nullptr);
    a.m_physics.UpdatePositionFrom(CVector3(0, 0, 0));
    // Chosen for whole results: 9 + 16 + 144 = 169 gives 13 in space, and 9 + 16 = 25 gives 5 on
    // the ground plane.
    b.m_physics.UpdatePositionFrom(CVector3(3, 4, 12));
    EXPECT_FLOAT_EQ(a.GetDistanceXYZReal(&b), 13.0f);
    EXPECT_FLOAT_EQ(a.GetDistanceXYReal(&b), 5.0f);
    // A missing object answers with the largest float rather than 0, so a search for the nearest
    // one cannot pick it by mistake.
    EXPECT_EQ(a.GetDistanceXYZReal(nullptr), FLT_MAX);
    EXPECT_FLOAT_EQ(a.GetDistanceSquaredXYReal(CAITarget(&b)), 25.0f) << "an AI target where its physics stands";
    EXPECT_EQ(a.GetDistanceSquaredXYReal(CAITarget()), FLT_MAX) << "no target is never near";
    float x, y, z;
    b.GetLocation(&x, &y, &z);
    EXPECT_EQ(CVector3(x, y, z), CVector3(3, 4, 12));
    EXPECT_FLOAT_EQ(a.GetHearingDistance(), 20.0f);
}

TEST_F(AIObjectTest, TheDefaultsOfANewAIObject) {
    FakeAIObject ai(nullptr);
    EXPECT_EQ(ai.GetHighLevelState(), AI_STATE_NONE);
    EXPECT_EQ(ai.m_listVisionDistance, 70.0f);
    EXPECT_EQ(ai.m_objectVisionDistance, 70.0f);
    EXPECT_EQ(ai.m_corpseVisionDistance, 70.0f);
    EXPECT_EQ(ai.m_objectViewAngle, 45.0f);
    EXPECT_EQ(ai.m_listViewAngle, 45.0f);
    EXPECT_EQ(ai.m_corpseViewAngle, 45.0f);
    EXPECT_EQ(ai.m_shadowFactor, 1.0f);
    EXPECT_EQ(ai.m_inShadow, 0);
    EXPECT_EQ(ai.m_incomingFlags, 0u);
    EXPECT_EQ(ai.m_previousBehaviorScript, 0);
    // The table points into the object itself, slot i at record i. A bytewise copy of an AI object
    // would leave these pointers aimed at the source.
    for (int i = 0; i < CAIObject::kMatchRecords; ++i)
        EXPECT_EQ(ai.m_scriptMatchTable[i], &ai.m_scriptMatches[i]);
    EXPECT_FLOAT_EQ(ai.GetParameters()->reactionDelay, 0.4f);
    EXPECT_FLOAT_EQ(ai.GetParameters()->accuracyAngle, 0.0872665f);
    // The parts of one AI object are wired to each other by pointer: targeting reads its physics,
    // path finding its locomotion, and the spline path module its path finding. All of this must
    // be in place right after construction.
    EXPECT_EQ(ai.GetTargeting()->m_pPhysics, ai.GetPhysics());
    EXPECT_EQ(ai.GetAreaPathFinding()->m_pLocomotion, ai.GetLocomotion());
    EXPECT_EQ(ai.GetSplinePathModule()->m_pPathFinding, ai.GetAreaPathFinding());
}

// --- the level calls -------------------------------------------------------------------------------

TEST_F(AIObjectTest, RestartAndShutdownEmptyTheLevelTables) {
    // Only the address is kept: the tables never look into a grenade they are told of.
    alignas(CThrownBullet) unsigned char grenadeBytes[sizeof(CThrownBullet)];
    auto* grenade = reinterpret_cast<CThrownBullet*>(grenadeBytes);
    TriggerObject point;
    // Puts one entry into each of the five tables, so that a table left out by a level call shows
    // up. The ASSERT inside returns from the lambda only; the test itself goes on.
    auto fill = [&](int link) {
        CAITargeting::RegisterLocationTarget(link, true, 1, nullptr);
        CGrenadeResponseBehavior::GrenadeAlive(grenade);
        CMountedMachineGunBehavior::RegisterGun(link, reinterpret_cast<CStaticObject*>(grenadeBytes));
        CMountedMachineGunBehavior::RegisterFeeder(link, reinterpret_cast<BSObject*>(grenadeBytes));
        ASSERT_TRUE(CCoverpointBehavior::RegisterCoverpoint(&point));
    };
    auto emptied = [&](int link) {
        EXPECT_EQ(CAITargeting::GetLocationTarget(link).script, nullptr);
        EXPECT_FALSE(CAITargeting::GetLocationTarget(link).flag) << "the location targets are emptied";
        EXPECT_EQ(CGrenadeResponseBehavior::GetActiveCount(), 0);
        EXPECT_EQ(CMountedMachineGunBehavior::GetGunByLinkCode(link), nullptr);
        EXPECT_EQ(CMountedMachineGunBehavior::GetFeederByLinkCode(link), nullptr);
        EXPECT_TRUE(CCoverpointBehavior::GetCoverpoints().empty()) << "the cover points are emptied";
    };
    fill(3);
    AI::Restart();
    emptied(3);
    // A link code different from the first round's, so the entries checked after Shutdown are
    // those of this round and not leftovers that Restart had to clear.
    fill(4);
    AI::Shutdown();
    emptied(4);
    // The table accepts entries again after a shutdown, so Initialize must empty it by itself and
    // may not count on an earlier Shutdown.
    CGrenadeResponseBehavior::GrenadeAlive(grenade);
    AI::Initialize();
    EXPECT_EQ(CGrenadeResponseBehavior::GetActiveCount(), 0);
    AI::Shutdown();
}

} // namespace ai_object_test
