// The mounted-gun behaviour over gun points on one 20 x 20 area (bids, scores, the choice, claiming,
// leaving, failures, the feeder event), and the buddy behaviours (the checkpoint chain, leading,
// bumps and teleport areas).
#include "tests/ai/network_fixture.h"

#include "source/ai_core/aifilter.h"
#include "source/ai_core/buddybehaviors.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/playerstart.h"
#include "source/object/staticobject.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/flex_trigger.h"

#include <cmath>
#include <deque>
#include <memory>

namespace mmg_buddy_test {

using Delivery = tools::script::ScriptHost::Delivery;

// One test character with its three behaviours. Member order matters: destruction runs backwards,
// so the behaviours go while their owner exists, and the AI object goes while its node exists.
struct Soldier {
    shooter_test::FakeMovingNode node;
    std::unique_ptr<shooter_test::FakeAIObject> ai;
    CMountedMachineGunBehavior mmg;
    CBuddyLeadBehavior lead;
    CBuddyFollowBehavior follow;
    BSObject* script = nullptr;
};

// Puts a local trigger table in place of the global one and a set time on the global clock, and
// hands both back in TearDown. Triggers are placed first and then registered or cached, since the
// behaviours work from lists built out of the table.
class BehaviorTest : public ai_test::NetworkTest {
protected:
    void SetUp() override {
        // The base goes first: the script host and the network loading used below come from it.
        NetworkTest::SetUp();
        CAIObject::ResetGlobalList();
        // The property load installs its own trigger table: the test's goes in afterwards.
        ASSERT_TRUE(Load(tools::ai::build_area_network(tools::ai::grid_areas(1, 1, 20.0f, -10.0f, -10.0f, 0.0f))));
        m_savedTriggers = g_pTriggerObjects;
        m_savedCount = g_pNumTriggers;
        g_pTriggerObjects = m_table;
        g_pNumTriggers = 0;
        m_savedClock = g_aigAIFilterGlobalObject.m_seconds;
        // At 100, a stored time of 0 lies well in the past.
        g_aigAIFilterGlobalObject.m_seconds = 100.0f;
        // The checks below expect 268 at a soldier hit from behind or bumping the player, 269 at a
        // claimed point, 336 at its claimer and 348 at a feeder's point.
        ASSERT_TRUE(m_host->load_simple_recorder("Recorder", {268, 269, 270, 271, 336, 348}));
    }
    void TearDown() override {
        // Soldiers go first, while the points and guns they may hold are still registered. The
        // saved trigger pointer is put back before the base takes down what Load installed.
        m_soldiers.clear();
        CMountedMachineGunBehavior::DeregisterMMGTriggers();
        // The registry was given plain addresses of the objects in m_guns, so it must be emptied
        // before the fixture frees them.
        CMountedMachineGunBehavior::DeregisterAllGuns();
        CBuddyLeadBehavior::ClearBuddyLeadTriggers();
        CBuddyFollowBehavior::RegisterBuddyFollowObject(nullptr, 0, 0, 0, 0);
        m_flex.clear();
        g_pTriggerObjects = m_savedTriggers;
        g_pNumTriggers = m_savedCount;
        g_aigAIFilterGlobalObject.m_seconds = m_savedClock;
        CAIObject::ResetGlobalList();
        NetworkTest::TearDown();
    }

    // A flexible trigger of the test table at p facing `facing` (the front row of its placement).
    shooter_test::FlexTrigger& Trigger(const CVector3& p, const CVector3& facing = CVector3(0, 1, 0)) {
        TriggerObject& t = m_table[g_pNumTriggers++];
        // Slots can be used twice: a test that sets the count back to 0 gets old entries here,
        // whose flags and script must not carry over.
        t = TriggerObject();
        // Held by unique_ptr, so the returned reference stays valid when m_flex grows.
        auto& flex = *m_flex.emplace_back(std::make_unique<shooter_test::FlexTrigger>(t));
        CMatrix m = CMatrix::_Mat_Data;
        m.SetFront(facing);
        // The facing turned a quarter clockwise as seen from above: (0, 1, 0) gives a right of (1,
        // 0, 0). This holds for level facings.
        m.SetRight(CVector3(facing.y, -facing.x, 0));
        m.SetPos(p);
        flex.SetMatrix(m);
        return flex;
    }
    // Only fills a table slot; RegisterPoints must follow before the behaviour can find the point.
    // Team 0 is not hostile to the soldiers' default team 2, unlike the team 1 set in a later
    // test.
    TriggerObject* GunPoint(const CVector3& p, int link, const CVector3& facing = CVector3(0, 1, 0)) {
        Trigger(p, facing).SetInt("MMGLink", link).SetInt("Team", 0);
        // Trigger has already raised the count, so the new entry is the one just below it.
        TriggerObject* t = &m_table[g_pNumTriggers - 1];
        t->m_uFlags |= TRIGGER_MG_WAYPOINT;
        t->m_pScriptObject = m_host->start("Recorder", t);
        return t;
    }
    // Drops the old list before building a new one, so repeated calls do not depend on what was
    // registered earlier.
    void RegisterPoints() {
        CMountedMachineGunBehavior::DeregisterMMGTriggers();
        CMountedMachineGunBehavior::RegisterMMGTriggers();
    }
    // A gun under `link` whose script's trigger has the arc.
    void Gun(int link, float degrees) {
        // Taken before Trigger raises the count, so this is the slot that the next line fills.
        TriggerObject* t = &m_table[g_pNumTriggers];
        Trigger(CVector3(0, 0, 0)).SetFloat("MaxHorizontalAngle", degrees);
        auto& gun = *m_guns.emplace_back(std::make_unique<CStaticObject>());
        gun.SetScript(m_host->start("Recorder", t));
        // The link is what joins the gun to a point: it must equal the point's MMGLink.
        CMountedMachineGunBehavior::RegisterGun(link, &gun);
    }
    // The node is placed before Init and PreUpdate, so both already see the soldier's position.
    // Each Soldier has its own allocation, so earlier references survive further calls.
    Soldier& Make(const CVector3& p, u8 team = 2) {
        Soldier& s = *m_soldiers.emplace_back(std::make_unique<Soldier>());
        s.script = m_host->start("Recorder");
        s.node.position = p;
        s.ai = std::make_unique<shooter_test::FakeAIObject>(s.script, &s.node);
        s.ai->SetTeam(team);
        s.ai->Init();
        s.ai->PreUpdate();
        // The casts give the braced list one element type; pointers to three different classes
        // could not be deduced.
        for (CBehavior* b : {static_cast<CBehavior*>(&s.mmg), static_cast<CBehavior*>(&s.lead),
                             static_cast<CBehavior*>(&s.follow)})
            b->SetOwner(s.ai.get());
        return s;
    }
    std::vector<int> EventsOf(BSObject* object) {
        std::vector<int> out;
        for (const Delivery& d : m_host->deliveries)
            if (d.object == object) out.push_back(d.event);
        return out;
    }

    // g_pNumTriggers doubles as the fill count of this table. Gun points, guns and checkpoints
    // take one slot each, so a test can place 32 in all.
    TriggerObject m_table[32];
    TriggerObject* m_savedTriggers = nullptr;
    int m_savedCount = 0;
    float m_savedClock = 0.0f;
    std::vector<std::unique_ptr<shooter_test::FlexTrigger>> m_flex;
    std::vector<std::unique_ptr<CStaticObject>> m_guns;
    std::deque<std::unique_ptr<Soldier>> m_soldiers;
};

// --- mounted gun --------------------------------------------------------------------------------------

TEST_F(BehaviorTest, TheHeuristicFallsWithDistanceAndNeedsTheAreaBeyondFour) {
    TriggerObject* on = GunPoint(CVector3(0, 0, 0), 1);
    TriggerObject* off = GunPoint(CVector3(30, 0, 0), 2); // no area holds it
    RegisterPoints();
    // Beyond 4 units the scores fit 75 - 1.76 x distance: 10 gives 57.4 and 25 gives 31. Up to 4
    // the score is a flat 75, even for a point that no area holds, and past 25 it is 0.
    const struct {
        TriggerObject* point;
        float distance;
        float score;
    } cases[] = {{on, 4.0f, 75.0f},  {on, 3.0f, 75.0f},  {on, 25.0f, 31.0f},
                 {on, 25.01f, 0.0f}, {on, 10.0f, 57.4f}, {off, 10.0f, 0.0f}, {off, 4.0f, 75.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        CVector3 at;
        c.point->GetPosition(at);
        // Straight along -y, so the distance is exact. At 25 the soldier stands outside the -10 to
        // 10 area and still scores 31: it is the gun point that has to lie in an area.
        Soldier& s = Make(at + CVector3(0, -c.distance, 0));
        EXPECT_NEAR(CMountedMachineGunBehavior::CalculateHeuristicForMMG(c.point, s.ai.get()), c.score, 1e-3f);
    }
    Soldier& atLimit = Make(CVector3(0, -25.0f, 0));
    // Scoring accepts 25 itself, as the table shows, but choosing does not. The other point is
    // about 39 away and out of reach as well.
    EXPECT_EQ(atLimit.mmg.ChooseMMGPoint(), nullptr) << "exactly 25 is not strictly nearer";
}

TEST_F(BehaviorTest, TheHigherBidHoldsThePointUntilItIsWithdrawn) {
    TriggerObject* point = GunPoint(CVector3(0, 0, 0), 1);
    RegisterPoints();
    Soldier& near = Make(CVector3(0, -3, 0));
    Soldier& far = Make(CVector3(0, -10, 0));
    // From 3 units this bids 75. The soldier at 10 could offer only 57.4, so its own update must
    // fail while that bid stands.
    EXPECT_TRUE(near.mmg.UpdateHeuristicScore());
    EXPECT_EQ(near.mmg.GetCurrentHeuristicScore(), 75.0f);
    EXPECT_EQ(CMountedMachineGunBehavior::GetBestBidder(point), near.ai.get());
    EXPECT_FALSE(far.mmg.UpdateHeuristicScore());
    EXPECT_EQ(far.mmg.GetCurrentHeuristicScore(), 0.0f) << "it cannot claim the point";
    // A lower bid from the loser is ignored; the holder may lower its own.
    CMountedMachineGunBehavior::BidOnMMG(point, far.ai.get(), 50.0f);
    EXPECT_EQ(CMountedMachineGunBehavior::GetBestBidder(point), near.ai.get());
    // A bid of 0 from the holder gives the point up, and the loser's next update can then take it
    // with its lower score.
    CMountedMachineGunBehavior::BidOnMMG(point, near.ai.get(), 0.0f);
    EXPECT_TRUE(CMountedMachineGunBehavior::CanClaimMMG(point, far.ai.get()));
    EXPECT_TRUE(far.mmg.UpdateHeuristicScore());
    EXPECT_NEAR(far.mmg.GetCurrentHeuristicScore(), 57.4f, 1e-3f);
    EXPECT_EQ(CMountedMachineGunBehavior::GetBestBidder(point), far.ai.get());
}

TEST_F(BehaviorTest, ClaimingNeedsAGunAndTakesItsArcUpTo45Degrees) {
    TriggerObject* point = GunPoint(CVector3(0, 0, 0), 1);
    RegisterPoints();
    Soldier& s = Make(CVector3(0, -3, 0));
    s.ai->SetHighLevelState(AI_STATE_ALERT);
    ASSERT_TRUE(s.mmg.UpdateHeuristicScore());
    // The score alone does not secure the gun: with nothing registered under link 1 the start
    // fails, clears the score and leaves the point unused.
    EXPECT_FALSE(s.mmg.StartBehavior()) << "no gun under the link";
    EXPECT_EQ(s.mmg.GetCurrentHeuristicScore(), 0.0f);
    EXPECT_FALSE(IsMGUsed(point));

    Gun(1, 60.0f);
    // The failed start set the score to 0, so it has to be worked out again before the next try.
    s.mmg.UpdateHeuristicScore();
    m_host->deliveries.clear();
    ASSERT_TRUE(s.mmg.StartBehavior());
    EXPECT_TRUE(IsMGUsed(point));
    EXPECT_TRUE(s.mmg.DoIOwnMMG(point));
    // The gun's 60 degrees are cut to 45 and kept in radians, about 0.785.
    EXPECT_NEAR(s.mmg.m_arc, 45.0f * 0.0174532942f, 1e-6f);
    EXPECT_EQ(s.mmg.GetHeuristicUpdateFrequency(), 1);
    ASSERT_EQ(EventsOf(point->m_pScriptObject), std::vector<int>{269});
    // front() is the point's event only because 269 goes out before the claimer's 336.
    EXPECT_EQ(m_host->deliveries.front().data, 3u) << "the alert style";
    EXPECT_EQ(EventsOf(s.script), std::vector<int>{336});

    // A restart into the same type keeps the claim; another type drops it.
    s.ai->m_pNextBehavior = &s.mmg;
    s.mmg.ReleaseResources();
    EXPECT_TRUE(s.mmg.DoIOwnMMG(point));
    s.ai->m_pNextBehavior = nullptr;
    s.mmg.ReleaseResources();
    EXPECT_FALSE(s.mmg.DoIOwnMMG(point));
    EXPECT_FALSE(IsMGUsed(point));
}

TEST_F(BehaviorTest, TheHolderLeavesWhenItsTargetIsOutsideTheArc) {
    TriggerObject* point = GunPoint(CVector3(0, 0, 0), 1); // facing +y
    RegisterPoints();
    Gun(1, 30.0f);
    Soldier& s = Make(CVector3(0, -1, 0));
    shooter_test::FakeMovingNode targetNode;
    shooter_test::FakeAIObject target(nullptr, &targetNode);
    target.SetTeam(1);
    targetNode.position = CVector3(0, 10, 0);
    // Run after each move of the node and before SetTarget, so that the sighting is taken from the
    // new position.
    target.PreUpdate();
    s.ai->GetTargeting()->SetTarget(&target);
    ASSERT_TRUE(s.mmg.UpdateHeuristicScore());
    ASSERT_TRUE(s.mmg.StartBehavior());
    EXPECT_FALSE(s.mmg.ShouldILeaveMMG(s.ai.get()));
    EXPECT_EQ(s.mmg.ChooseMMGPoint(), point);
    targetNode.position = CVector3(10, 10, 0); // 45 degrees off a 30-degree arc
    target.PreUpdate();
    s.ai->GetTargeting()->SetTarget(nullptr);
    // Setting the same target again records no new sighting, so the target is cleared first;
    // otherwise the last-seen position would remain straight ahead.
    s.ai->GetTargeting()->SetTarget(&target);
    EXPECT_TRUE(s.mmg.ShouldILeaveMMG(s.ai.get()));
    // The wish to leave shows up as a score of 0 at the next update.
    s.mmg.UpdateHeuristicScore();
    EXPECT_EQ(s.mmg.GetCurrentHeuristicScore(), 0.0f);
    // The target is a local and is destroyed before the soldier, which TearDown frees, so it must
    // be released here.
    s.ai->GetTargeting()->SetTarget(nullptr);
}

TEST_F(BehaviorTest, FailuresHoldTheScoreAtZeroForFiveSecondsAndForcingBidsAHundred) {
    TriggerObject* point = GunPoint(CVector3(0, 0, 0), 1);
    RegisterPoints();
    Soldier& s = Make(CVector3(0, -3, 0));
    ASSERT_TRUE(s.mmg.UpdateHeuristicScore());
    m_host->deliveries.clear();
    s.mmg.HitFromBehind();
    EXPECT_EQ(EventsOf(s.script), std::vector<int>{268});
    // The failure came at 100, so the retry time is 105 and the clock now stands exactly on it.
    // Only 105.1 is past it.
    g_aigAIFilterGlobalObject.m_seconds += 5.0f;
    s.mmg.UpdateHeuristicScore();
    EXPECT_EQ(s.mmg.GetCurrentHeuristicScore(), 0.0f) << "not yet strictly past the retry time";
    g_aigAIFilterGlobalObject.m_seconds += 0.1f;
    EXPECT_TRUE(s.mmg.UpdateHeuristicScore());
    EXPECT_EQ(s.mmg.GetCurrentHeuristicScore(), 75.0f);
    EXPECT_EQ(s.mmg.ChooseMMGPoint(), point) << "the same point again";

    // A forced choice skips the team test but keeps the distance limit.
    m_flex.front()->SetInt("Team", 1); // the point's gun is hostile now
    // The points were not registered again after the change, so the team is read when choosing and
    // not remembered from registration.
    EXPECT_EQ(s.mmg.ChooseMMGPoint(), nullptr) << "a hostile gun";
    s.mmg.ForceToMMG();
    EXPECT_EQ(s.mmg.ChooseMMGPoint(), point);
    s.mmg.UpdateHeuristicScore();
    // 100 lies above 75, the most that distance can earn, so a forced soldier outbids one that
    // comes by itself.
    EXPECT_EQ(s.mmg.GetCurrentHeuristicScore(), 100.0f);
    EXPECT_EQ(CMountedMachineGunBehavior::GetBestBid(point), 100.0f);
}

TEST_F(BehaviorTest, TheFeederEventGoesToTheNearestPointWithin25) {
    TriggerObject* a = GunPoint(CVector3(0, 0, 0), 1);
    TriggerObject* b = GunPoint(CVector3(8, 0, 0), 2);
    RegisterPoints();
    Soldier& s = Make(CVector3(5, 0, 0));
    m_host->deliveries.clear();
    s.mmg.ForceToMMGFeeder();
    // The soldier at x = 5 is 3 from this point and 5 from the other; both are in range, and only
    // the nearer one is told.
    EXPECT_EQ(EventsOf(b->m_pScriptObject), std::vector<int>{348});
    EXPECT_TRUE(EventsOf(a->m_pScriptObject).empty());
    // The event carries the soldier's script as a 32-bit pointer word, so the receiver can tell
    // who is coming.
    EXPECT_EQ(m_host->deliveries.front().data, ptr32<BSObject>(s.script).word());
    // The nearer point is 32 away, beyond the limit of 25.
    Soldier& far = Make(CVector3(40, 0, 0));
    m_host->deliveries.clear();
    far.mmg.ForceToMMGFeeder();
    EXPECT_TRUE(m_host->deliveries.empty());
}

// --- buddy ----------------------------------------------------------------------------------------------

class BuddyTest : public BehaviorTest {
protected:
    // Checkpoint `id` leading to `next` (0 ends the chain).
    TriggerObject* Checkpoint(int id, int next, bool first = false) {
        // Checkpoints stand on the x axis at x = id. CacheBuddyLeadTriggers must run after the
        // last one is placed, for lookups use the cached list.
        Trigger(CVector3(static_cast<float>(id), 0, 0)).SetInt("NodeID", id).SetInt("NextNodeID", next).SetTyped(
            "IsFirst", FLEX_BOOL, first ? 1u : 0u);
        TriggerObject* t = &m_table[g_pNumTriggers - 1];
        t->m_uFlags |= TRIGGER_BUDDY_CHECKPOINT;
        t->m_pScriptObject = m_host->start("Recorder", t);
        return t;
    }
    // Ids 10..15 in a chain from 10.
    void Chain() {
        // Each id leads to the next, 10 to 11 and so on; 15 gets 0 and ends the chain, and only 10
        // is marked as first.
        for (int i = 0; i < 6; ++i) Checkpoint(10 + i, i < 5 ? 11 + i : 0, i == 0);
        CBuddyLeadBehavior::CacheBuddyLeadTriggers();
    }
    // The id must be in the cached list: FindCheckpoint returns null for others, and the result is
    // used unchecked.
    static int Order(int id) { return CBuddyLeadBehavior::FindCheckpoint(id)->order; }
};

TEST_F(BuddyTest, ThePlayerAheadMarksEarlierCheckpointsAndTheBuddyMovesStraightOn) {
    Chain();
    Soldier& s = Make(CVector3(0, 0, 0));
    EXPECT_FALSE(s.lead.IsEnabled());
    EXPECT_TRUE(s.lead.UpdateHeuristicScore());
    EXPECT_EQ(s.lead.GetCurrentHeuristicScore(), 100.0f);
    ASSERT_TRUE(s.lead.StartBehavior());
    EXPECT_EQ(s.lead.m_pCurrent, CBuddyLeadBehavior::FindCheckpoint(10));
    // The buddy reaches 10 before the player: it waits there.
    s.lead.HandleCheckpointReachedByBuddy(10);
    EXPECT_TRUE(s.lead.m_waiting);
    s.lead.UpdateHeuristicScore();
    // While it waits, the buddy bids 0 and so leaves room for other behaviours.
    EXPECT_EQ(s.lead.GetCurrentHeuristicScore(), 0.0f);
    CBuddyLeadBehavior::HandleCheckpointReachedByPlayer(13);
    // Reaching 13 marks the whole chain up to it, 10 to 13, though the player was never reported
    // at the first three; 14 and 15 stay unmarked.
    for (int id = 10; id <= 15; ++id) EXPECT_EQ(CBuddyLeadBehavior::FindCheckpoint(id)->reachedByPlayer, id <= 13) << id;
    s.lead.UpdateHeuristicScore();
    // The wait at 10 ends because the player has now passed it. The buddy goes one step on, to 11,
    // and does not jump to where the player is.
    EXPECT_EQ(s.lead.m_pCurrent, CBuddyLeadBehavior::FindCheckpoint(11));
    EXPECT_EQ(s.lead.GetCurrentHeuristicScore(), 100.0f);
    s.lead.HandleCheckpointReachedByBuddy(13);
    EXPECT_EQ(s.lead.m_pCurrent, CBuddyLeadBehavior::FindCheckpoint(11)) << "not its current one: nothing happens";
    s.lead.HandleCheckpointReachedByBuddy(11);
    EXPECT_EQ(s.lead.m_pCurrent, CBuddyLeadBehavior::FindCheckpoint(12)) << "the player was there: straight on";
    EXPECT_FALSE(s.lead.m_waiting);
}

TEST_F(BuddyTest, BrokenChainsEndAndEachLevelStartsAfresh) {
    Checkpoint(1, 2, true);
    Checkpoint(2, 3);
    Checkpoint(3, 1); // back to the first: a loop
    // Leads to an id that does not exist; its next checkpoint must come out as null.
    Checkpoint(7, 99);
    CBuddyLeadBehavior::CacheBuddyLeadTriggers();
    // Numbering starts at the first checkpoint and follows the links. It has to stop on meeting 1
    // again, or the loop would never end and 1 would lose its order 0.
    EXPECT_EQ(Order(1), 0);
    EXPECT_EQ(Order(2), 1);
    EXPECT_EQ(Order(3), 2);
    EXPECT_EQ(CBuddyLeadBehavior::GetBuddyLeadCheckpointFromID(99), nullptr);
    EXPECT_EQ(CBuddyLeadBehavior::GetBuddyLeadCheckpointFromID(42), nullptr);
    EXPECT_EQ(GetNextCheckpoint(CBuddyLeadBehavior::FindCheckpoint(7)), nullptr);
    EXPECT_EQ(CBuddyLeadBehavior::GetCheckpointCount(), 4) << "lookups add nothing";

    // The next level's load: only its own checkpoints.
    g_pNumTriggers = 0;
    Checkpoint(5, 0, true);
    CBuddyLeadBehavior::CacheBuddyLeadTriggers();
    // Caching replaces the old list: 1, 2, 3 and 7 are gone, and only 5 remains.
    EXPECT_EQ(CBuddyLeadBehavior::GetCheckpointCount(), 1);
    EXPECT_EQ(CBuddyLeadBehavior::FindCheckpoint(1), nullptr);
}

TEST_F(BuddyTest, FollowBumpsTeleportAreasAndDefaults) {
    Soldier& s = Make(CVector3(0, 0, 0));
    BSObject* followObject = m_host->start("Recorder");
    // Four different distances, so each getter below shows which one it returns: the first two
    // normally, the last two in the attack state.
    CBuddyFollowBehavior::RegisterBuddyFollowObject(followObject, 2.0f, 4.0f, 6.0f, 8.0f);
    s.follow.Enable();
    EXPECT_EQ(s.follow.GetStopDistance(), 2.0f);
    EXPECT_EQ(s.follow.GetStartDistance(), 4.0f);
    s.ai->SetHighLevelState(AI_STATE_ATTACK);
    EXPECT_EQ(s.follow.GetStopDistance(), 8.0f);
    EXPECT_EQ(s.follow.GetStartDistance(), 6.0f);

    m_host->deliveries.clear();
    s.follow.BumpPlayer();
    s.follow.BumpPlayer();
    EXPECT_EQ(EventsOf(s.script), std::vector<int>{268}) << "only the first bump";
    EXPECT_TRUE(s.follow.UpdateHeuristicScore());
    EXPECT_EQ(s.follow.GetCurrentHeuristicScore(), 90.0f);
    // 6.5 seconds after the bumps, past the 6 during which a bump keeps the score at 90.
    g_aigAIFilterGlobalObject.m_seconds += 6.5f;
    s.follow.UpdateHeuristicScore();
    EXPECT_EQ(s.follow.GetCurrentHeuristicScore(), 0.0f) << "6 s after the last bump";
    s.follow.CantReachTarget();
    // A fresh bump would give 90 again, so the 0 below shows that the unreachable state is tested
    // ahead of it.
    s.follow.BumpPlayer();
    s.follow.UpdateHeuristicScore();
    EXPECT_EQ(s.follow.GetCurrentHeuristicScore(), 0.0f) << "cannot reach wins";

    s.follow.EnterBuddyTeleportArea(1);
    // Areas may overlap: 2 is entered before 1 is left, so the late exit from 1 must not clear 2.
    s.follow.EnterBuddyTeleportArea(2);
    s.follow.ExitBuddyTeleportArea(1);
    EXPECT_TRUE(s.follow.IsBuddyInArea(2));
    s.follow.ExitBuddyTeleportArea(7);
    // The exit from 7 was ignored, as the buddy was not in it. An id of -1 gives true here inside
    // area 2 and again after leaving it, so it sets no condition.
    EXPECT_TRUE(s.follow.IsBuddyInArea(-1));
    s.follow.ExitBuddyTeleportArea(2);
    EXPECT_TRUE(s.follow.IsBuddyInArea(-1));
}

} // namespace mmg_buddy_test
