// Links between area networks: registration from both sides, the nearest direct link, the farthest
// link through a third network, unknown networks and links known from one side only.
#include "tests/ai/network_fixture.h"

namespace path_networks_test {

using ai_test::NetworkTest;

TEST_F(NetworkTest, ALinkRegisteredFromBothSidesCompletesBothRecords) {
    TriggerObject* t1 = Sphere(CVector3(0, 0, 0), 1.0f);
    TriggerObject* t2 = Sphere(CVector3(0, 5, 0), 1.0f);
    CAIAreaPathFinding::RegisterAStarLinkPoint(t1, 1, 2, 1); // A = 1, B = 2
    CAIAreaPathFinding::RegisterAStarLinkPoint(t2, 2, 1, 1);
    ASSERT_EQ(g_networks.size(), 2u);
    const PathFindingNetwork& a = g_networks.at(1);
    const PathFindingNetwork& b = g_networks.at(2);
    EXPECT_EQ(a.m_id, 1);
    ASSERT_EQ(a.m_links.size(), 1u);
    EXPECT_EQ(a.m_links[0].otherNetwork, 2);
    EXPECT_EQ(a.m_links[0].otherSide, t2);
    EXPECT_EQ(a.m_links[0].thisNetwork, 1);
    EXPECT_EQ(a.m_links[0].thisSide, t1);
    EXPECT_EQ(a.m_links[0].id, 1);
    ASSERT_EQ(b.m_links.size(), 1u);
    EXPECT_EQ(b.m_links[0].otherNetwork, 1);
    EXPECT_EQ(b.m_links[0].otherSide, t1);
    EXPECT_EQ(b.m_links[0].thisSide, t2);

    // Another id is another link; a copy keeps every record.
    CAIAreaPathFinding::RegisterAStarLinkPoint(t2, 1, 2, 7);
    EXPECT_EQ(g_networks.at(1).m_links.size(), 2u);
    const PathFindingNetwork copy(g_networks.at(1));
    EXPECT_EQ(copy.m_id, 1);
    ASSERT_EQ(copy.m_links.size(), 2u);
    EXPECT_EQ(copy.m_links[1].id, 7);
}

TEST_F(NetworkTest, TheNearestDirectLinkIsTakenElseTheFarthestOneThroughAnotherNetwork) {
    // Network 0 reaches 1 directly by two link points, and 3 only through 1 or 2.
    TriggerObject* near = Sphere(CVector3(2, 0, 0), 1.0f);
    TriggerObject* far = Sphere(CVector3(20, 0, 0), 1.0f);
    TriggerObject* toTwo = Sphere(CVector3(9, 0, 0), 1.0f);
    TriggerObject* arriveOne = Sphere(CVector3(2, 0, 5), 1.0f);
    TriggerObject* arriveTwo = Sphere(CVector3(9, 0, 5), 1.0f);
    CAIAreaPathFinding::RegisterAStarLinkPoint(near, 0, 1, 1);
    CAIAreaPathFinding::RegisterAStarLinkPoint(arriveOne, 1, 0, 1);
    CAIAreaPathFinding::RegisterAStarLinkPoint(far, 0, 1, 2);
    CAIAreaPathFinding::RegisterAStarLinkPoint(toTwo, 0, 2, 3);
    CAIAreaPathFinding::RegisterAStarLinkPoint(arriveTwo, 2, 0, 3);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(0, 30, 0), 1.0f), 1, 3, 4);
    CAIAreaPathFinding::RegisterAStarLinkPoint(Sphere(CVector3(0, 40, 0), 1.0f), 2, 3, 5);

    TriggerObject* thisSide = nullptr;
    TriggerObject* otherSide = nullptr;
    const CVector3 p(0, 0, 0);
    ASSERT_TRUE(GetNextNetworkLink(p, 0, 1, &thisSide, &otherSide));
    EXPECT_EQ(thisSide, near) << "direct: the nearest";
    EXPECT_EQ(otherSide, arriveOne);
    ASSERT_TRUE(GetNextNetworkLink(CVector3(18, 0, 0), 0, 1, &thisSide, &otherSide));
    EXPECT_EQ(thisSide, far);
    EXPECT_EQ(otherSide, nullptr) << "registered from network 0's side only";

    ASSERT_TRUE(GetNextNetworkLink(p, 0, 3, &thisSide, &otherSide));
    EXPECT_EQ(thisSide, far) << "through network 1 or 2: the farthest of the links that lead there";
    EXPECT_TRUE(NetworksAreLinked(0, 3));
    EXPECT_TRUE(NetworksAreLinked(2, 3));
    EXPECT_TRUE(NetworksAreLinked(3, 0)) << "network 3 knows its arrival points from 1 and 2";
    EXPECT_FALSE(NetworksAreLinked(0, 9));
}

TEST_F(NetworkTest, AnUnknownNetworkAndALinkKnownFromOneSide) {
    EXPECT_FALSE(NetworksAreLinked(4, 5)) << "no link names network 4";
    TriggerObject* thisSide = nullptr;
    EXPECT_FALSE(GetNextNetworkLink(CVector3(), 4, 5, &thisSide, nullptr));

    // Network 5's link to 6 is known only from 6's side (registered as 6's arrival point from 5):
    // 5 and 6 are linked, but 5 has no trigger of its own to walk to.
    TriggerObject* arrival = Sphere(CVector3(1, 1, 0), 1.0f);
    g_networks.emplace(5, PathFindingNetwork(5));
    g_networks.at(5).RegisterLinkTo(arrival, 6, 5, 1);
    EXPECT_TRUE(NetworksAreLinked(5, 6));
    thisSide = arrival;
    TriggerObject* otherSide = nullptr;
    EXPECT_FALSE(GetNextNetworkLink(CVector3(), 5, 6, &thisSide, &otherSide)) << "nothing to head for";
    EXPECT_EQ(thisSide, arrival) << "outputs untouched";

    // Once 5 has a trigger of its own towards 6 it is chosen.
    TriggerObject* own = Sphere(CVector3(3, 3, 0), 1.0f);
    CAIAreaPathFinding::RegisterAStarLinkPoint(own, 5, 6, 2);
    ASSERT_TRUE(GetNextNetworkLink(CVector3(), 5, 6, &thisSide, &otherSide));
    EXPECT_EQ(thisSide, own);
}

} // namespace path_networks_test
