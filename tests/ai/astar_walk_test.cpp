// The A* walk in closed loop: an AI object whose kinematic walker steps toward the walk's objective
// on networks from the builder, to fixed points, off-network points and moving targets, with the
// lack-of-progress teleport, a destroyed target and crossings between linked networks.
#include "source/ai_core/aiobject.h"
#include "tests/ai/network_fixture.h"
#include "tests/support/ai_doubles.h"
#include "tests/support/coop_program.h"
#include "tests/support/kinematic_walker.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace astar_walk_test {

namespace tai = tools::ai;
using shooter_test::FakeAIObject;
using shooter_test::KinematicWalker;

// A test loads a network, puts m_ai on it through a KinematicWalker, starts a walk and ticks the
// walker until a condition holds. The outcome is read mostly from the events that the recorder
// script receives, so an event number has to be in the list given to load_simple_recorder before
// Count can be relied on for it.
class WalkTest : public ai_test::NetworkTest {
protected:
    // The clock is a global that outlives a test, so it is put back to zero before the script and
    // the AI object are created.
    void SetUp() override {
        NetworkTest::SetUp();
        ASSERT_TRUE(m_host->load_simple_recorder("Walker", {66, 154, 194}));
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        m_script = m_host->start("Walker");
        ASSERT_NE(m_script, nullptr);
        m_ai = std::make_unique<FakeAIObject>(m_script);
    }
    // The walk is stopped while m_ai still exists, and m_ai goes before the base tear-down because
    // it was built on a script from m_host.
    void TearDown() override {
        m_ai->GetAreaPathFinding()->StopAStarPathWalk();
        m_ai.reset();
        g_aigAIFilterGlobalObject.m_seconds = 0.0f;
        NetworkTest::TearDown();
    }
    // Counts since the last clear of the deliveries. The object is compared as well, so an event
    // sent to some other script does not count.
    int Count(uint16_t event) const {
        return static_cast<int>(std::count_if(m_host->deliveries.begin(), m_host->deliveries.end(),
                                              [&](const auto& d) { return d.object == m_script && d.event == event; }));
    }
    // A fixed move point at p with the stop distance.
    void MovePoint(const CVector3& p, float stop = 0.0f) {
        // Sets the kind of objective and its stop distance first, then the position. A following
        // StartAStarPathWalk(0) walks to this point.
        m_ai->GetLocomotion()->SetupArbitraryPointUpdate(MOVE_POINT_OBJECT, 0, stop);
        m_ai->GetLocomotion()->SetMovePoint(p);
    }
    CAIAreaPathFinding& Walk() { return *m_ai->GetAreaPathFinding(); }
    bool Arrived() const { return Count(154) > 0; }
    // A walker held in place on a corridor: teleported after four checks unless `multiplayer`.
    void TeleportedOnlyInSinglePlayer(bool multiplayer);

    BSObject* m_script = nullptr;
    std::unique_ptr<FakeAIObject> m_ai;
};

TEST_F(WalkTest, WalksReachTheirGoals) {
    const struct {
        const char* name;
        std::vector<tai::AreaPolygon> areas;
        CVector3 start, goal;
    } cases[] = {
        {"open grid", tai::grid_areas(6, 6, 2.0f, 0, 0, 0), CVector3(1, 1, 0), CVector3(11, 11, 0)},
        {"two rooms", tai::two_rooms_with_door(), CVector3(2, 9, 0), CVector3(19, 9, 0)},
        {"corridor", tai::grid_areas(10, 1, 3.0f, 0, 0, 0), CVector3(1, 1, 0), CVector3(29, 2, 0)},
    };
    for (const auto& c : cases) {
        // Arrived() looks at every recorded delivery, so the 154 of the previous network would end
        // the next run before it had walked.
        m_host->deliveries.clear();
        ASSERT_TRUE(Load(tai::build_area_network(c.areas))) << c.name;
        KinematicWalker walker(*m_ai, c.start, 0.15f);
        MovePoint(c.goal);
        ASSERT_TRUE(Walk().StartAStarPathWalk(0)) << c.name;
        EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_ASTAR);
        // The limit turns a walk that never arrives into a failed expectation instead of an
        // endless loop.
        EXPECT_TRUE(walker.RunUntil([&] { return Arrived(); }, 2000)) << c.name;
        EXPECT_LT(walker.Position().DistanceXY(c.goal), 0.5f) << c.name;
        EXPECT_EQ(Count(194), 0) << c.name;
        // The walk keeps pointers to area nodes such as m_pGoalArea, so it is stopped before the
        // network's memory is freed for the next case.
        Walk().StopAStarPathWalk();
        FreePropertyMemory();
    }
}

TEST_F(WalkTest, AnOffNetworkStartWalksBackToTheLastPlaceOnTheNetworkFirst) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(4, 4, 2.0f, 0, 0, 0))));
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);
    // Four cells of 2 cover x from 0 to 8, so x = -3 is outside. The walker was created at (1, 1),
    // which stays the last place known on the network.
    walker.Place(CVector3(-3, 1, 0));
    // No tick has run since Place, so the path finding is updated by hand to notice that the
    // network was left.
    Walk().Update();
    ASSERT_FALSE(Walk().m_bOnNetwork);
    MovePoint(CVector3(7, 7, 0));
    ASSERT_TRUE(Walk().StartAStarPathWalk(0));
    EXPECT_EQ(Walk().m_walkState, CAIAreaPathFinding::WALK_BACK_TO_NETWORK);
    EXPECT_EQ(m_ai->GetLocomotion()->GetCurrentObjectivePosition(), CVector3(1, 1, 0));
    EXPECT_TRUE(walker.RunUntil([&] { return Arrived(); }, 2000));
    EXPECT_LT(walker.Position().DistanceXY(CVector3(7, 7, 0)), 0.5f);
}

TEST_F(WalkTest, DestinationsNearbyOrOffTheNetwork) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(3, 1, 2.0f, 0, 0, 0))));
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);

    // Within 0.5 on the ground: -3, no walk.
    CVector3 D;
    CAreaPathNode* goal = nullptr;
    // The offset of 0.3 on both axes is about 0.42 on the ground, inside the 0.5 limit.
    EXPECT_EQ(Walk().FindDestinationOnNetwork(CVector3(1.3f, 1.3f, 0), &D, Area(0), goal), ASTAR_DEST_ALREADY_THERE);
    MovePoint(CVector3(1.3f, 1.3f, 0));
    EXPECT_FALSE(Walk().StartAStarPathWalk(0));
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_NONE);

    // Off the network: only with destination info, to the nearest border point.
    EXPECT_EQ(Walk().FindDestinationOnNetwork(CVector3(9, 1, 0), &D, Area(0), goal), ASTAR_DEST_CLAMPED);
    // Three cells of 2 end at x = 6, so (9, 1) clamps to (6, 1).
    MovePoint(CVector3(9, 1, 0));
    // The same point is refused with 0 and accepted with 1; the refusal must leave the object able
    // to start the second walk.
    EXPECT_FALSE(Walk().StartAStarPathWalk(0));
    ASSERT_TRUE(Walk().StartAStarPathWalk(1));
    EXPECT_NEAR(Walk().m_vDestination.x, 6.0f, 1e-4f);
    EXPECT_NEAR(Walk().m_vDestination.y, 1.0f, 1e-4f);
    EXPECT_TRUE(walker.RunUntil([&] { return Arrived(); }, 1000));
    EXPECT_LT(walker.Position().DistanceXY(CVector3(6, 1, 0)), 0.5f);
}

TEST_F(WalkTest, AMovingTargetReGoalsAtMostEveryThreeTenthsOfASecond) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(10, 1, 2.0f, 0, 0, 0))));
    FakeAIObject target;
    target.m_physics.m_position = CVector3(15, 1, 0);
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.02f);
    ASSERT_TRUE(Walk().StartAStarPathWalk(&target, 0));
    std::vector<float> changes;
    CAreaPathNode* goal = Walk().m_pGoalArea;
    for (int tick = 0; tick < 90; ++tick) {
        // The cells are 2 wide: x = 15 lies in the one from 14 to 16 and x = 17 in the one from 16
        // to 18.
        target.m_physics.m_position.x = tick % 2 ? 15.0f : 17.0f; // two areas, every tick
        walker.Tick();
        // A new goal shows up here as a changed area pointer, so the recorded times are those at
        // which the walk took over the target's new area.
        if (Walk().m_pGoalArea != goal) {
            goal = Walk().m_pGoalArea;
            changes.push_back(g_aigAIFilterGlobalObject.m_seconds);
        }
    }
    // With fewer than two changes the loop below would compare nothing and pass, so a minimum is
    // required first.
    ASSERT_GE(changes.size(), 4u);
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_GE(changes[i] - changes[i - 1], 0.3f - 1e-3f);
    EXPECT_EQ(Count(194), 0);
}

TEST_F(WalkTest, AWalkerThatMakesNoProgressIsTeleportedOnlyInSinglePlayer) {
    for (int multiplayer : {0, 1}) {
        g_bInMultiplayerMode = multiplayer;
        TeleportedOnlyInSinglePlayer(multiplayer != 0);
    }
    // A failed ASSERT in the helper returns from the helper alone, so this reset is still reached
    // and the switch does not leak into later tests.
    g_bInMultiplayerMode = 0;
}

// The co-op program has no bots: with the multiplayer switch on it still walks as in single play.
TEST_F(WalkTest, TheCoopProgramWalksAsInSinglePlayerWhateverTheMultiplayerSwitch) {
    shooter_test::ScopedCoopProgram coop(true);
    g_bInMultiplayerMode = 1;
    // The argument is the expected behaviour, not the state of the switch: false asks for the
    // teleport although the switch is on.
    TeleportedOnlyInSinglePlayer(false);
    g_bInMultiplayerMode = 0;
}

// Leaves g_bInMultiplayerMode to the caller. It loads its own network and frees it at the end, so
// it can run several times within one test.
void WalkTest::TeleportedOnlyInSinglePlayer(bool multiplayer) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(10, 1, 2.0f, 0, 0, 0))));
    // The time bounds below are absolute, so the seconds used up by an earlier call must not
    // count.
    g_aigAIFilterGlobalObject.m_seconds = 0.0f;
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);
    // Keeps the walker from stepping while the walk goes on asking it to, which is what the
    // progress checks have to detect.
    walker.held = true;
    MovePoint(CVector3(19, 1, 0));
    ASSERT_TRUE(Walk().StartAStarPathWalk(0)) << multiplayer;
    const bool teleported = walker.RunUntil([&] { return walker.teleports > 0; }, 300);
    if (multiplayer) {
        EXPECT_FALSE(teleported);
    } else {
        ASSERT_TRUE(teleported);
        // Four checks a second apart without progress (each on the first tick it is due), the
        // teleport carried out on the next tick: to the waypoint at the far end of the corridor.
        EXPECT_GE(g_aigAIFilterGlobalObject.m_seconds, 4.0f);
        EXPECT_LE(g_aigAIFilterGlobalObject.m_seconds, 4.25f);
        // The held walker began at x = 1, so the teleport alone can have brought it here.
        EXPECT_GT(walker.Position().x, 15.0f);
    }
    Walk().StopAStarPathWalk();
    FreePropertyMemory();
}

TEST_F(WalkTest, AStopCancelsAPendingTeleport) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(4, 1, 2.0f, 0, 0, 0))));
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);
    MovePoint(CVector3(7, 1, 0));
    ASSERT_TRUE(Walk().StartAStarPathWalk(0));
    // This only requests the teleport; the walker would carry it out on a later tick, which leaves
    // room for the stop in between.
    Walk().TeleportToNextPositionOnPath();
    ASSERT_TRUE(m_ai->GetLocomotion()->IsTeleportPending());
    Walk().StopAStarPathWalk();
    EXPECT_FALSE(m_ai->GetLocomotion()->IsTeleportPending());
    // The tick on which a request left behind would be carried out.
    walker.Tick();
    EXPECT_EQ(walker.teleports, 0);
}

TEST_F(WalkTest, ADestroyedTargetEndsTheWalkWithEvent66) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(10, 1, 2.0f, 0, 0, 0))));
    auto target = std::make_unique<FakeAIObject>();
    target->m_physics.m_position = CVector3(17, 1, 0);
    m_ai->Init();
    target->Init();
    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);
    ASSERT_TRUE(Walk().StartAStarPathWalk(target.get(), 0));
    // Puts the walk under way before the target disappears.
    for (int i = 0; i < 10; ++i)
        walker.Tick();
    // Destroying the target ends the walk by itself: the event is expected before another tick has
    // run.
    target.reset();
    EXPECT_EQ(Count(66), 1);
    EXPECT_EQ(m_ai->GetLocomotion()->GetWalkType(), AI_WALK_NONE);
    EXPECT_EQ(Walk().m_pTargetAIObject, nullptr);
    // A further tick must neither repeat the event nor reach for the destroyed target.
    walker.Tick();
    EXPECT_EQ(Count(66), 1);
}

TEST_F(WalkTest, NetworksLinkedThroughAThirdAreCrossedByTheFarthestLink) {
    // Networks 0, 1 and 2 side by side with gaps; 0 reaches 2 only through 1.
    std::vector<tai::AreaPolygon> areas = tai::grid_areas(5, 5, 2.0f, 0, 0, 0, 0);
    // The last argument is the network number. The networks cover x from 0 to 10, 20 to 30 and 40
    // to 50, so no areas touch across the gaps.
    for (const auto& a : tai::grid_areas(5, 5, 2.0f, 20, 0, 0, 1)) areas.push_back(a);
    for (const auto& a : tai::grid_areas(5, 5, 2.0f, 40, 0, 0, 2)) areas.push_back(a);
    ASSERT_TRUE(Load(tai::build_area_network(areas)));
    // Half the diagonal of a 10 by 10 network is about 7.07, so a radius of 7.5 around its centre
    // takes in the whole of it.
    CAIAreaPathFinding::RegisterAStarVolume(Sphere(CVector3(25, 5, 0), 7.5f), 1);
    CAIAreaPathFinding::RegisterAStarVolume(Sphere(CVector3(45, 5, 0), 7.5f), 2);
    const CVector3 nearLink(9, 2, 0), farLink(9, 8, 0);
    // Link points come in pairs: the network the point lies in, the one it leads to, and a number
    // shared by both ends. Link 1 joins (9, 2) to (21, 2), link 2 joins (9, 8) to (21, 8), and
    // link 3 joins networks 1 and 2.
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(nearLink, 0.5f), 0, 1, 1);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(21, 2, 0), 0.5f), 1, 0, 1);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(farLink, 0.5f), 0, 1, 2);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(21, 8, 0), 0.5f), 1, 0, 2);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(29, 5, 0), 0.5f), 1, 2, 3);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(41, 5, 0), 0.5f), 2, 1, 3);

    KinematicWalker walker(*m_ai, CVector3(1, 1, 0), 0.15f);
    MovePoint(CVector3(47, 5, 0));
    ASSERT_TRUE(Walk().StartAStarPathWalk(0));
    EXPECT_TRUE(Walk().m_bCrossingNetworks);
    // From the start at (1, 1) the near link is about 8.1 away and the far one about 10.6. Both
    // are equally far from the goal, so that distance cannot decide between them.
    EXPECT_NEAR(Walk().m_vDestination.DistanceXY(farLink), 0.0f, 1e-4f) << "the farthest of the links into 1";
    float nearest[2] = {1e9f, 1e9f};
    EXPECT_TRUE(walker.RunUntil(
        [&] {
            // Keeps the closest approach to either link over the whole walk, since the end
            // position no longer shows which one was used.
            nearest[0] = std::min(nearest[0], walker.Position().DistanceXY(nearLink));
            nearest[1] = std::min(nearest[1], walker.Position().DistanceXY(farLink));
            return Arrived();
        },
        3000));
    EXPECT_LT(walker.Position().DistanceXY(CVector3(47, 5, 0)), 0.5f);
    EXPECT_LT(nearest[1], 0.5f);
    EXPECT_GT(nearest[0], 1.0f);
    EXPECT_EQ(Count(194), 0);
}

} // namespace astar_walk_test
