// Nav points, gags and the scripted behaviour: registries that replace silently and empty at an AI
// restart, gag actions started on an actor (317 then 336, or 316), and a script taking a soldier
// over through the allowed states, the queue and the capabilities.
#include "source/ai_core/ai.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/navpoints.h"
#include "source/ai_core/scriptedbehavior.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scripted_behavior_test {

using Delivery = tools::script::ScriptHost::Delivery;

// Drives the nav point registry, the gag registry and a soldier's scripted behaviour with four
// recorder scripts, judging results mostly by the events those scripts receive. scripts[0] plays
// the actor or the soldier; the others play nav points, gag actions or controlling scripts.
// Deliveries() reads and clears the record, so an expectation sees just what arrived since the
// previous call. The registries and the log are global, so SetUp empties them before each test.
class ScriptedBehaviorTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAIObject::ResetGlobalList();
        UnregisterAllNavPoints();
        CScriptedGag::UnregisterAllGagActions();
        Log().clear();
        m_sink = AI::SetLogSink([](CAIObject*, const char* line) { Log() += line; });
        host = std::make_unique<tools::script::ScriptHost>(16);
        // These are the event numbers the tests expect in Deliveries(); a test that expects
        // another one has to add it here.
        ASSERT_TRUE(host->load_simple_recorder("Recorder", {269, 270, 271, 316, 317, 336}));
        for (BSObject*& s : scripts) {
            s = host->start("Recorder");
            ASSERT_NE(s, nullptr);
        }
    }
    void TearDown() override {
        AI::SetLogSink(m_sink);
        // The soldier was built on scripts[0], which the host started, so it goes before the host
        // does.
        soldier.reset();
        UnregisterAllNavPoints();
        CScriptedGag::UnregisterAllGagActions();
        host.reset();
        CAIObject::ResetGlobalList();
    }
    // The sink lambda captures nothing, so the text must be reachable without an instance. It
    // outlives the fixture, hence the clear in SetUp.
    static std::string& Log() {
        static std::string text;
        return text;
    }
    // (object index, event, data, sender) of every delivery, objects by their index in `scripts`.
    struct Seen {
        int object;
        uint16_t event;
        uint32_t data, sender;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> Deliveries() {
        std::vector<Seen> out;
        for (const Delivery& d : host->deliveries) {
            // A receiver outside `scripts` stays in the result as -1, so an unexpected delivery
            // still fails the comparison.
            int index = -1;
            for (int i = 0; i < 4; ++i)
                if (scripts[i] == d.object) index = i;
            out.push_back({index, d.event, d.data, d.sender});
        }
        host->deliveries.clear();
        return out;
    }
    // The 32-bit form in which a script object appears as an event's data or sender.
    uint32_t Word(int i) { return ptr32<BSObject>(scripts[i]).word(); }
    // A second call replaces the soldier and leaves references from the first dangling.
    CAISoldierObject& Soldier() {
        soldier = std::make_unique<CAISoldierObject>(scripts[0]);
        soldier->Init();
        return *soldier;
    }

    AI::LogSink m_sink = nullptr;
    std::unique_ptr<tools::script::ScriptHost> host;
    BSObject* scripts[4] = {};
    std::unique_ptr<CAISoldierObject> soldier;
};

TEST_F(ScriptedBehaviorTest, NavPointsAndGagsReplaceSilentlyAndEmptyAtRestart) {
    RegisterNavPoint(7, scripts[1]);
    RegisterNavPoint(7, scripts[2]);
    RegisterNavPoint(-3, scripts[3]);
    EXPECT_EQ(GetNavPoint(7), scripts[2]);
    EXPECT_EQ(GetNavPoint(-3), scripts[3]);
    EXPECT_EQ(GetNavPoint(8), nullptr);

    CScriptedGag::RegisterGagAction(scripts[1], "Wave", 0);
    CScriptedGag::RegisterGagAction(scripts[2], "Wave", 0);
    CScriptedGag::StartGag(scripts[0], "Wave", 0);
    // The action's script hears 317 with the actor as data and sender, then the actor hears 336
    // with the action's script in both places.
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{2, 317, Word(0), Word(0)}, {0, 336, Word(2), Word(2)}}))
        << "the later action replaced the earlier";
    EXPECT_EQ(Log(), "Gag Wave Action 0\n");

    AI::Restart();
    EXPECT_EQ(GetNavPoint(7), nullptr);
    EXPECT_EQ(GetNavPointCount(), 0);
    EXPECT_EQ(CScriptedGag::GetGagCount(), 0);
    CScriptedGag::StartGag(scripts[0], "Wave", 0);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{0, 316, 0, 0}})) << "gone with the restart";
    // Refilled so that the zero counts below come from Shutdown and not from the earlier restart.
    RegisterNavPoint(1, scripts[1]);
    CScriptedGag::RegisterGagAction(scripts[1], "Wave", 0);
    AI::Shutdown();
    EXPECT_EQ(GetNavPointCount(), 0);
    EXPECT_EQ(CScriptedGag::GetGagCount(), 0);
}

TEST_F(ScriptedBehaviorTest, AMissingGagOrActionTellsTheActor) {
    CScriptedGag::RegisterGagAction(scripts[1], "Salute", 0);
    // The same gag name with another number is a separate action: starting action 1 below reaches
    // scripts[2].
    CScriptedGag::RegisterGagAction(scripts[2], "Salute", 1);
    CScriptedGag::StartGag(scripts[0], "Salute", 2);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{0, 316, 0, 0}})) << "no action 2";
    CScriptedGag::StartGag(scripts[0], "Unknown", 0);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{0, 316, 0, 0}})) << "no such gag";
    // An actor without a game object is no soldier: the action still starts.
    CScriptedGag::StartGag(scripts[0], "Salute", 1);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{2, 317, Word(0), Word(0)}, {0, 336, Word(2), Word(2)}}));
    CScriptedGag::StartGag(nullptr, "Salute", 3);
    EXPECT_TRUE(Deliveries().empty()) << "no actor, nobody to tell";
}

TEST_F(ScriptedBehaviorTest, AllowedStatesGateTheScore) {
    CAISoldierObject& s = Soldier();
    CScriptedBehavior& b = s.m_scripted;
    EXPECT_EQ(b.GetType(), BEHAVIOR_SCRIPTED);
    EXPECT_EQ(b.GetHeuristicUpdateFrequency(), 10);
    s.SetHighLevelState(AI_STATE_CURIOUS);
    EXPECT_EQ(b.GetCurrentHeuristicScore(), 0.0f) << "inactive";
    b.StartScript(scripts[1]);
    EXPECT_EQ(b.GetCurrentHeuristicScore(), 100.0f) << "every state while the mask is full";
    // The first allowed state narrows the full mask and the second adds to it: after 2 and 3,
    // states 1 and 4 score 0.
    EXPECT_TRUE(b.SetAllowedHighLevelState(2));
    EXPECT_TRUE(b.SetAllowedHighLevelState(3));
    EXPECT_FALSE(b.SetAllowedHighLevelState(32));
    EXPECT_FALSE(b.SetAllowedHighLevelState(-1));
    // Indexed by state; the loop starts at 1, so entry 0 is just padding.
    const float want[] = {0.0f, 0.0f, 100.0f, 100.0f, 0.0f}; // states 0-4
    for (int state = 1; state <= 4; ++state) {
        s.SetHighLevelState(static_cast<EAIHighLevelState>(state));
        EXPECT_EQ(b.GetCurrentHeuristicScore(), want[state]) << "state " << state;
    }
    b.StopScript();
    EXPECT_EQ(b.m_allowedStates, CScriptedBehavior::kAllStates);
    EXPECT_EQ(b.GetCurrentHeuristicScore(), 0.0f) << "every state allowed, but inactive";
    // The first call uses up the pending change, so an immediate second one answers false.
    EXPECT_TRUE(b.UpdateHeuristicScore()) << "a script changed it";
    EXPECT_FALSE(b.UpdateHeuristicScore());

    // Capabilities are the scripts', 0-10 only; a new script clears them.
    EXPECT_TRUE(b.SetCapability(static_cast<ECapability>(10), true));
    EXPECT_FALSE(b.SetCapability(static_cast<ECapability>(11), true));
    EXPECT_FALSE(b.SetCapability(static_cast<ECapability>(-1), true));
    EXPECT_EQ(b.GetCapabilities(static_cast<ECapability>(10)), 1);
    EXPECT_EQ(b.GetCapabilities(static_cast<ECapability>(11)), 0);
    // Set to a nonzero value by hand so that the reset by StartScript shows.
    b.m_scriptedType = 3;
    b.StartScript(scripts[2]);
    EXPECT_EQ(b.GetCapabilities(static_cast<ECapability>(10)), 0);
    EXPECT_EQ(b.m_scriptedType, 0);
}

TEST_F(ScriptedBehaviorTest, AScriptStartedWhileAnotherRunsWaitsForTheNextStop) {
    CAISoldierObject& s = Soldier();
    CScriptedBehavior& b = s.m_scripted;
    s.SetHighLevelState(AI_STATE_ALERT);
    b.StartScript(scripts[1]);
    // The first script is still active, so this one is queued and the current script stays.
    b.StartScript(scripts[2]);
    EXPECT_EQ(b.GetScriptObject(), scripts[1]);
    // Drops whatever starting the scripts delivered, leaving the next check with StartBehavior's
    // events alone.
    Deliveries();
    EXPECT_TRUE(b.StartBehavior());
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{1, 269, static_cast<uint32_t>(AI_STATE_ALERT), Word(0)},
                                               {0, 336, 0, Word(1)}}))
        << "the earlier script is told";
    // With true the current script hears 271, and only then does the queued one take its place.
    b.StopBehavior(true);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{1, 271, 0, Word(0)}}));
    EXPECT_EQ(b.GetScriptObject(), scripts[2]) << "the queued script is current now";
    // With false the event is 270. The queue is empty by now, so scripts[2] stays current.
    b.StopBehavior(false);
    EXPECT_EQ(Deliveries(), (std::vector<Seen>{{2, 270, 0, Word(0)}}));
    EXPECT_EQ(b.GetScriptObject(), scripts[2]);

    // Chosen through the ordinary selection: score 100 beats the stubs.
    EXPECT_TRUE(s.ChooseBehavior());
    EXPECT_EQ(s.GetNextBehavior(), &b);
}

} // namespace scripted_behavior_test
