// The soldier, tank and player AI objects: health, the soldier's behaviour lists, its target choice
// (the kept target, players nearby, location targets), event 125, the tank's target, and the
// player's proximity broadcast.
#include "source/ai_core/aifilter.h"
#include "source/ai_core/aiplayer.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/aitank.h"
#include "source/ai_script/triggerobject.h"
#include "source/game_logic/gameloop.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/flex_trigger.h"
#include "tools/script/script_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ai_objects_test {

using shooter_test::FakeAIObject;

// Holds what the tests share. The scene, the global AI list, the location targets and the vision
// settings of the global filter outlive a single test, so they are reset around every one. The
// script host starts the scripts the objects run on, while `nodes` and `objects` own whatever
// `Make` and `Candidate` hand out as references.
class AIObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_scene.Reset();
        CAIObject::ResetGlobalList();
        CAITargeting::ResetLocationTargets();
        g_aigAIFilterGlobalObject.m_visionTest = nullptr;
        g_aigAIFilterGlobalObject.m_visionBlocked = false;
        host = std::make_unique<tools::script::ScriptHost>(16);
        // A failed load is fatal here, and googletest then skips the test body, so no test runs
        // against a host without its script.
        ASSERT_TRUE(host->load_simple_recorder("AIScript", {125, 218}));
    }
    void TearDown() override {
        g_aigAIFilterGlobalObject.m_visionTest = nullptr;
        CAITargeting::ResetLocationTargets();
        // The order matters. Objects from `Candidate` were given the address of their node, so
        // they go before the nodes, and both go before the host that started their scripts.
        objects.clear();
        nodes.clear();
        host.reset();
        CAIObject::ResetGlobalList();
    }
    // Makes an object with a script but no scene node, so its position is written straight into
    // the physics. Team and hit points are set before `Init`, with the maximum equal to the
    // current value, so it starts at full health. The reference stays good when `objects` grows,
    // because only the owning pointers move.
    template <typename T> T& Make(const CVector3& at, u8 team, float hitPoints = 100.0f) {
        auto object = std::make_unique<T>(host->start("AIScript"));
        T& ai = *object;
        objects.push_back(std::move(object));
        ai.SetTeam(team);
        ai.m_hitPoints = ai.m_maxHitPoints = hitPoints;
        ai.Init();
        ai.m_physics.UpdatePositionFrom(at);
        return ai;
    }
    // Another AI object on a node of its own, alive (health 15) unless told otherwise.
    template <typename T = FakeAIObject> T& Candidate(const CVector3& at, u8 team, int health = 15) {
        // Each node is allocated on its own because the object is given its address; nodes stored
        // by value would move when the vector grows.
        nodes.push_back(std::make_unique<shooter_test::FakeMovingNode>());
        shooter_test::FakeMovingNode& node = *nodes.back();
        node.position = at;
        node.script = host->start("AIScript");
        auto object = std::make_unique<T>(node.script, &node);
        T& ai = *object;
        objects.push_back(std::move(object));
        // Node and object point at each other, so this link can be set only after the object has
        // been built.
        node.ai = &ai;
        ai.SetTeam(team);
        ai.SetAIStatusVar(AISTATUS_HEALTH, health);
        ai.Init();
        // The position was set on the node only; `PreUpdate` brings the object up to date with it,
        // which is why `Move` calls it as well.
        ai.PreUpdate();
        return ai;
    }
    // Only for objects made by `Candidate`: the cast takes the scene node to be a
    // `FakeMovingNode`, and objects from `Make` have no node at all.
    static void Move(FakeAIObject& ai, const CVector3& at) {
        static_cast<shooter_test::FakeMovingNode*>(ai.GetSceneNode())->position = at;
        ai.PreUpdate();
    }
    // Gives the events delivered to this object's script, in order of delivery. The list is not
    // emptied between calls, so counts taken in one test add up.
    std::vector<uint16_t> Events(const CAIObject& ai) const {
        std::vector<uint16_t> out;
        for (const auto& d : host->deliveries)
            if (d.object == ai.GetScriptObject()) out.push_back(d.event);
        return out;
    }

    std::unique_ptr<tools::script::ScriptHost> host;
    std::vector<std::unique_ptr<shooter_test::FakeMovingNode>> nodes;
    std::vector<std::unique_ptr<CAIObject>> objects;
};

class FakePlayer : public FakeAIObject {
public:
    using FakeAIObject::FakeAIObject;
    bool IsPlayer() const override { return true; }
};

// Sight lines ending near x = 1000 or beyond are blocked.
bool BlockFarEast(const CVector3&, const CVector3& to) {
    // Only the end of the line is looked at. A target at x = 1000 is therefore hidden from a
    // soldier at the origin, while those near the origin stay visible.
    return to.x >= 999.0f;
}

// Fractions go up: 1 of 100 is 0.15 fifteenths and gives 1, 50 of 100 is 7.5 and gives 8. Results
// stay within 0 to 15, so -20 gives 0 and 150 gives 15. With a maximum of zero or less, some hit
// points count as full health and none as 0.
TEST_F(AIObjectsTest, HealthIsHitPointsOverTheMaximumInFifteenthsAndNeverDividesByZero) {
    struct Case {
        float hitPoints, most;
        int health;
    } cases[] = {
        {100, 100, 15}, {1, 100, 1}, {0, 100, 0},  {50, 100, 8},  {-20, 100, 0},
        {5, 0, 15},     {0, 0, 0},   {5, -1, 15},  {150, 100, 15},
    };
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    for (const Case& c : cases) {
        s.m_hitPoints = c.hitPoints;
        s.m_maxHitPoints = c.most;
        // Writing the two fields does not change the status by itself; it is worked out from them
        // here, so the call has to come before the check.
        s.UpdateStatus();
        EXPECT_EQ(s.GetAIStatusVar(AISTATUS_HEALTH), c.health) << c.hitPoints << " of " << c.most;
    }
    // These values do not depend on hit points, so one look after the last case is enough.
    EXPECT_EQ(s.GetAIStatusVar(AISTATUS_THREAT_BASE), 4);
    EXPECT_EQ(s.GetAIStatusVar(AISTATUS_3), 1);
    EXPECT_EQ(s.GetAIStatusVar(AISTATUS_TEAM), 1);
}

TEST_F(AIObjectsTest, TheSoldiersBehavioursAreOneObjectEachInTheListsOfTheirStates) {
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    // Collects the types in list order, so the comparisons below pin the order of the behaviours
    // as well as their presence.
    auto types = [&](EAIHighLevelState state) {
        std::vector<int> out;
        for (int i = 0; i < s.GetBehaviorCount(state); ++i)
            out.push_back(s.GetBehaviorList(state)[i]->GetType());
        return out;
    };
    EXPECT_EQ(types(AI_STATE_IDLE), (std::vector<int>{1, 2, 5, 10}));
    EXPECT_EQ(types(AI_STATE_CURIOUS), (std::vector<int>{1, 2, 5, 10, 7}));
    EXPECT_EQ(types(AI_STATE_ALERT), (std::vector<int>{3, 1, 2, 5, 4, 10, 7}));
    // Type 7 stands twice here, at indices 4 and 9, so a type alone does not identify a behaviour
    // in this list.
    EXPECT_EQ(types(AI_STATE_ATTACK), (std::vector<int>{3, 8, 5, 6, 7, 4, 10, 9, 2, 7}));

    // Buddy lead and follow start disabled; enabling follow in idle enables it everywhere.
    s.SetHighLevelState(AI_STATE_IDLE);
    EXPECT_FALSE(s.IsBehaviorEnabled(BEHAVIOR_BUDDY_FOLLOW));
    EXPECT_FALSE(s.IsBehaviorEnabled(BEHAVIOR_BUDDY_LEAD));
    EXPECT_TRUE(s.IsBehaviorEnabled(BEHAVIOR_SCRIPTED));
    // Both changes are made while idle is the current state. The loop then finds them in the other
    // three lists, which works because the lists share the behaviour objects and with them the
    // enabled flag.
    s.EnableBehavior(BEHAVIOR_BUDDY_FOLLOW);
    s.DisableBehavior(BEHAVIOR_SCRIPTED);
    for (EAIHighLevelState state : {AI_STATE_CURIOUS, AI_STATE_ALERT, AI_STATE_ATTACK}) {
        s.SetHighLevelState(state);
        EXPECT_TRUE(s.IsBehaviorEnabled(BEHAVIOR_BUDDY_FOLLOW)) << state;
        EXPECT_FALSE(s.IsBehaviorEnabled(BEHAVIOR_SCRIPTED)) << state;
    }
    // Weapons find their behaviour by the CRC of its name; rifle and polemine share a type.
    EXPECT_EQ(s.FindMatchingBehaviorByCRC(static_cast<int>(GetStringCRC("Rifle"))), &s.m_rifle);
    EXPECT_EQ(s.FindMatchingBehaviorByCRC(static_cast<int>(GetStringCRC("Polemine"))), &s.m_polemine);
    EXPECT_EQ(s.FindMatchingBehaviorByCRC(static_cast<int>(GetStringCRC("NullWeapon"))), &s.m_nullWeapon);
    // Lookup by type goes through the list of the current state, so the same question has two
    // answers: polemine in alert, and rifle in attack, where both are present.
    s.SetHighLevelState(AI_STATE_ALERT);
    EXPECT_EQ(s.FindMatchingBehavior(BEHAVIOR_RIFLE), &s.m_polemine);
    s.SetHighLevelState(AI_STATE_ATTACK);
    EXPECT_EQ(s.FindMatchingBehavior(BEHAVIOR_RIFLE), &s.m_rifle);
}

TEST_F(AIObjectsTest, TheKeptTargetWinsUnlessAnotherIsMoreThanTwoCloserAndAPlayerNearbyCountsHalf) {
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    FakeAIObject& kept = Candidate(CVector3(20, 0, 0), 2);
    FakeAIObject& rival = Candidate(CVector3(0, 18.5f, 0), 2);
    // At distance 1 it would beat both enemies if the team were ignored.
    Candidate(CVector3(1, 0, 0), 1); // a friend
    s.GetTargeting()->SetTarget(&kept);
    EXPECT_EQ(s.ChooseTarget(100.0f), kept.GetScriptObject());
    EXPECT_EQ(s.GetTargeting()->GetTarget().m_pAIObject, &kept) << "18.5 is not 2 closer than 20";
    // The kept target at 20 sets the limit at 18. The rival failed with 18.5 and now passes with
    // 17.9. The switch also makes the rival the kept target, so the next step has to put `kept`
    // back.
    Move(rival, CVector3(0, 17.9f, 0));
    EXPECT_EQ(s.ChooseTarget(100.0f), rival.GetScriptObject());
    EXPECT_EQ(s.GetTargeting()->GetTarget().m_pAIObject, &rival);

    // A dead or unseen candidate does not count; the kept target is not tested for sight again.
    s.GetTargeting()->SetTarget(&kept);
    // Still 17.9 away, the rival would win again if it were alive.
    rival.SetAIStatusVar(AISTATUS_DEAD, AISTATUS_DEAD_VALUE);
    s.ChooseTarget(100.0f);
    EXPECT_EQ(s.GetTargeting()->GetTarget().m_pAIObject, &kept);
    rival.SetAIStatusVar(AISTATUS_DEAD, 0);
    Move(kept, CVector3(1000, 0, 0));
    Move(rival, CVector3(1000, 5, 0));
    g_aigAIFilterGlobalObject.m_visionTest = BlockFarEast;
    // The range grows with the move, since both candidates are now about 1000 away and would lie
    // outside the 100 used before.
    s.ChooseTarget(2000.0f);
    EXPECT_EQ(s.GetTargeting()->GetTarget().m_pAIObject, &kept);
    // A kept target that died is no candidate: nothing else is in sight.
    kept.SetAIStatusVar(AISTATUS_HEALTH, 0);
    EXPECT_EQ(s.ChooseTarget(2000.0f), nullptr);
    EXPECT_FALSE(s.GetTargeting()->HasValidTarget());
    g_aigAIFilterGlobalObject.m_visionTest = nullptr;
}

TEST_F(AIObjectsTest, APlayerEightAwayScoresFourAndBeatsASoldierFiveAway) {
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    FakeAIObject& soldier = Candidate(CVector3(5, 0, 0), 2);
    FakePlayer& player = Candidate<FakePlayer>(CVector3(0, 8, 0), 2);
    // The player's 8 is halved to 4 and the soldier's 5 stays whole, so the farther one wins. The
    // distance function alone also halves 8 but leaves 10 as it is, so the halving stops somewhere
    // between the two.
    EXPECT_FLOAT_EQ(ScoreTarget(&player, &s), 4.0f);
    EXPECT_FLOAT_EQ(ScoreTarget(&soldier, &s), 5.0f);
    EXPECT_FLOAT_EQ(ScoreTargetByDistance(CVector3(0, 0, 0), CVector3(0, 8, 0)), 4.0f);
    EXPECT_FLOAT_EQ(ScoreTargetByDistance(CVector3(0, 0, 0), CVector3(0, 10, 0)), 10.0f);
    EXPECT_EQ(s.ChooseTarget(100.0f), player.GetScriptObject());
    // The kept target keeps whatever its team now; newly, team 1 fights only team 2.
    player.SetTeam(1);
    soldier.SetTeam(0);
    EXPECT_EQ(s.ChooseTarget(100.0f), player.GetScriptObject());
    // With the kept target gone both candidates must qualify afresh, and neither does: the player
    // is now on the soldier's own team, and team 0 is no enemy of team 1.
    s.GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(s.ChooseTarget(100.0f), nullptr);
    EXPECT_FALSE(s.GetTargeting()->HasValidTarget());
    // A candidate without a node is chosen and dropped again.
    CAISoldierObject& bare = Make<CAISoldierObject>(CVector3(3, 0, 0), 2);
    bare.SetAIStatusVar(AISTATUS_HEALTH, 15);
    EXPECT_EQ(s.ChooseTarget(100.0f), nullptr);
    EXPECT_FALSE(s.GetTargeting()->HasValidTarget());
}

TEST_F(AIObjectsTest, ALocationTargetNeedsItsTeamSightAndAClearFlagOrNoAICandidateAndTheLastQualifyingWins) {
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    struct Place {
        TriggerObject trigger{};
        BSObject script{};
    };
    // The script points at the trigger inside the same `Place`, so a `Place` must stay where it is
    // after this call. The caller owns the returned fields; the `unique_ptr`s below are declared
    // after the places and so are destroyed before them.
    auto place = [](Place& p, const CVector3& at) {
        auto* fields = new shooter_test::FlexTrigger(p.trigger);
        fields->SetPosition(at);
        p.script.m_pTriggerObject = &p.trigger;
        return fields;
    };
    Place a, b, c, hidden;
    std::unique_ptr<shooter_test::FlexTrigger> fa(place(a, CVector3(30, 0, 0))), fb(place(b, CVector3(0, 40, 0))),
        fc(place(c, CVector3(0, -10, 0))), fh(place(hidden, CVector3(1000, 0, 0)));
    CAITargeting::RegisterLocationTarget(1, false, 2, &a.script);
    CAITargeting::RegisterLocationTarget(2, false, 2, &b.script); // farther, later: wins over 1
    CAITargeting::RegisterLocationTarget(3, false, 1, &c.script); // own team
    CAITargeting::RegisterLocationTarget(4, false, 2, &hidden.script);
    g_aigAIFilterGlobalObject.m_visionTest = BlockFarEast;
    EXPECT_EQ(s.ChooseTarget(2000.0f), &b.script);
    EXPECT_TRUE(s.GetTargeting()->IsNonAITarget());

    // With an AI candidate only an entry whose flag is clear may win; the held non-AI target sets
    // the threshold (its score - 2).
    FakeAIObject& enemy = Candidate(CVector3(60, 0, 0), 2);
    // Registering number 2 again replaces its flag and adds no second entry: an old entry with a
    // clear flag would still win here as the last one.
    CAITargeting::RegisterLocationTarget(2, true, 2, &b.script);
    s.GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(s.ChooseTarget(2000.0f), &a.script);
    CAITargeting::RegisterLocationTarget(1, true, 2, &a.script);
    s.GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(s.ChooseTarget(2000.0f), enemy.GetScriptObject());
    EXPECT_EQ(s.GetTargeting()->GetTarget().m_pAIObject, &enemy);
    // A held non-AI target 30 away: entries must score below 28.
    CAITargeting::RegisterLocationTarget(1, false, 2, &a.script);
    CAITargeting::RegisterLocationTarget(2, false, 2, &b.script);
    // The held target's score of 30 gives the limit of 28. Neither b at 40 nor the enemy at 60
    // gets below it, so the held target stays.
    s.GetTargeting()->SetNonAITarget(&a.script);
    EXPECT_EQ(s.ChooseTarget(2000.0f), &a.script) << "b at 40 does not beat 28";
}

TEST_F(AIObjectsTest, Event125GoesOnlyWhenStatusBitZeroRises) {
    CAISoldierObject& s = Make<CAISoldierObject>(CVector3(0, 0, 0), 1);
    const int pattern[] = {0, 1, 1, 0, 1};
    // Running totals. The bit rises in frames 1 and 4; staying set in frame 2 or falling in frame
    // 3 adds nothing.
    const int expected[] = {0, 1, 1, 1, 2};
    for (int i = 0; i < 5; ++i) {
        s.PreUpdate();
        if (pattern[i]) s.m_statusFlags |= 1u;
        else s.m_statusFlags &= ~1u;
        s.Update(1.0f);
        // Events are counted from what the host has delivered, so it has to run before each check.
        host->tick(1.0f);
        EXPECT_EQ(static_cast<int>(Events(s).size()), expected[i]) << "frame " << i;
    }
}

TEST_F(AIObjectsTest, TheTankTakesTheFirstAIOfAnotherTeamWhateverItsHealthOrSight) {
    CAITankObject& tank = Make<CAITankObject>(CVector3(0, 0, 0), 2);
    EXPECT_EQ(CAITankObject::FindTank(), &tank);
    FakeAIObject& mate = Candidate(CVector3(1, 0, 0), 2);
    // Starting with a team mate as target shows that the choice clears a target it cannot confirm.
    tank.GetTargeting()->SetTarget(&mate);
    EXPECT_EQ(tank.ChooseTarget(10.0f), nullptr);
    EXPECT_FALSE(tank.GetTargeting()->HasValidTarget()) << "no AI of another team";

    // Dead, out of sight and 5000 away against a range of 10: each of these would rule it out for
    // a soldier, and the tank takes it all the same.
    FakeAIObject& far = Candidate(CVector3(5000, 0, 0), 1, 0);
    g_aigAIFilterGlobalObject.m_visionBlocked = true;
    EXPECT_EQ(tank.ChooseTarget(10.0f), far.GetScriptObject());
    g_aigAIFilterGlobalObject.m_visionBlocked = false;
    EXPECT_EQ(tank.GetTargeting()->GetTarget().m_pAIObject, &far);

    aistatus_match list[6] = {};
    for (int i = 0; i < 6; ++i)
        list[i].value = i + 1;
    tank.SetupTargetMatchList(list, 6);
    EXPECT_EQ(tank.m_targetMatches[3].value, 4) << "four records at most";
}

TEST_F(AIObjectsTest, ThePlayerTellsTheAIThatHasItInViewAtMostEveryFifthOfASecond) {
    CAIPlayerObject& player = Make<CAIPlayerObject>(CVector3(0, 0, 0), 1);
    FakeAIObject near(host->start("AIScript")), away(host->start("AIScript"));
    near.Init();
    away.Init();
    near.m_perception.inFieldOfView = true;
    // The clock belongs to the global filter and may already have run in other tests, so the first
    // broadcast is set relative to its present value.
    const float start = g_aigAIFilterGlobalObject.m_seconds;
    player.m_nextBroadcastTime = start;
    int frames = 0;
    for (; frames < 30; ++frames) {
        g_aigAIFilterGlobalObject.UpdateFromGlobals(1.0f);
        player.Update(1.0f);
    }
    host->tick(1.0f);
    // 30 frames are 0.5 s: broadcasts after 1/60 s, then every 0.2 s (12 or 13 frames).
    EXPECT_EQ(Events(near).size(), 3u);
    EXPECT_TRUE(Events(away).empty());
    EXPECT_FLOAT_EQ(near.m_perception.calls.lastRange, 5.0f);
    EXPECT_FLOAT_EQ(near.m_perception.calls.lastHalfAngle, 180.0f) << "the angle as radians";
    // One question per broadcast; between broadcasts the perception is not asked. With gaps of 12
    // or 13 frames the third falls in frame 25 to 27 and a fourth not before frame 37, so 30
    // frames give exactly three.
    EXPECT_EQ(near.m_perception.calls.inFieldOfView, 3);
}

} // namespace ai_objects_test
