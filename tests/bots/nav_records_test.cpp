// The bots' records over the area network: border edges (normals, cover, corners, neighbours), open
// ratios, the jump links from the level's triggers and the automatic links.

#include "tests/bots/bot_nav_fixture.h"

#include "source/ai_core/aiareapathfinding.h"

#include <cmath>
#include <string>

namespace nav_records_test {

namespace tai = tools::ai;
namespace tb = tools::bots;
using bots_test::BotNavTest;

int CountOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST_F(BotNavTest, BorderEdgesOfTheWalledRoomGetTheirNormalAndTheirCover) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        float nx, ny;
        int cover;
    };
    const Case cases[] = {
        {"room wall at y = 0", 0.5f, 0.5f, 2.5f, 0.5f, 0, -1, 3},
        {"room wall at x = 0", 0.5f, 3.5f, 0.5f, 0.5f, -1, 0, 3},
        {"pillar, south face", 11.5f, 8.5f, 8.5f, 8.5f, 0, 1, 3},
        {"pillar, east face", 11.5f, 11.5f, 11.5f, 8.5f, -1, 0, 3},
        {"the 1.6 block: 0.8 and 1.4 blocked", 16.5f, 3.5f, 13.5f, 3.5f, 0, 1, 2},
        {"the 1.0 block: 0.8 blocked", 5.5f, 13.5f, 2.5f, 13.5f, 0, 1, 1},
        {"under the beam: 0.8 clear, 1.4 and 2.0 blocked", 16.5f, 19.5f, 13.5f, 19.5f, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAreaEdge* edge = Edge(c.x0, c.y0, c.x1, c.y1);
        ASSERT_NE(edge, nullptr);
        EXPECT_NEAR(edge->m_vNormal.x, c.nx, 1e-6f);
        EXPECT_NEAR(edge->m_vNormal.y, c.ny, 1e-6f);
        EXPECT_EQ(edge->m_vNormal.z, 0.0f);
        EXPECT_EQ(edge->m_cCover, c.cover);
        EXPECT_EQ(GetCoverEdge(VertexAt(c.x0, c.y0)) != nullptr, c.cover >= 1);
    }
    // Cover 0 under the beam: never a cover edge, so no corner either.
    CAreaEdge* beam = Edge(16.5f, 19.5f, 13.5f, 19.5f);
    EXPECT_EQ(beam->m_bCornerA + beam->m_bCornerB, 0);
    // A vertex whose edges all lead on to other areas has no border record.
    EXPECT_FALSE(GetAreaEdge(VertexAt(2.5f, 3.5f))->m_bBorder);
    EXPECT_EQ(GetAreaEdge(VertexAt(2.5f, 3.5f))->m_cCover, -1);
    EXPECT_EQ(GetAreaEdge(g_iNumAreaVertices), nullptr);
    EXPECT_EQ(GetAreaEdge(-1), nullptr);
}

TEST_F(BotNavTest, ConvexCornersArePeekedAroundAndInsideCornersAndStraightWallsAreNot) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    // Each face of the pillar turns round a corner at both ends.
    for (CAreaEdge* face : {Edge(11.5f, 8.5f, 8.5f, 8.5f), Edge(11.5f, 11.5f, 11.5f, 8.5f),
                            Edge(8.5f, 11.5f, 11.5f, 11.5f), Edge(8.5f, 8.5f, 8.5f, 11.5f)}) {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->m_bCornerA, 1);
        EXPECT_EQ(face->m_bCornerB, 1);
    }
    // The room's corner turns inwards; along the wall the next edge goes on straight.
    CAreaEdge* wall = Edge(0.5f, 0.5f, 2.5f, 0.5f);
    EXPECT_EQ(wall->m_bCornerA, 0);
    EXPECT_EQ(wall->m_bCornerB, 0);

    // The L corridor: its inside corner is one, its outside corner is not.
    CleanBotAreaData();
    FreePropertyMemory();
    ASSERT_TRUE(Build(tb::l_corridor()));
    CAreaEdge* inside = Edge(4, 1, 3, 1);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->m_bCornerA, 1);
    EXPECT_EQ(inside->m_bCornerB, 0);
    EXPECT_EQ(Edge(4, 0, 5, 0)->m_bCornerB, 0);
    EXPECT_EQ(Edge(5, 0, 5, 1)->m_bCornerA, 0);
    // The neighbours along the corridor's south wall.
    CAreaEdge* south = Edge(1, 0, 2, 0);
    EXPECT_EQ(south->m_pNeighbourA, Edge(0, 0, 1, 0));
    EXPECT_EQ(south->m_pNeighbourB, Edge(2, 0, 3, 0));
    EXPECT_EQ(inside->m_pNeighbourA, Edge(4, 2, 4, 1));
}

TEST_F(BotNavTest, AWallBendingLessThanTwentyDegreesHasNoCorner) {
    // Two areas along a wall at y = 0 whose second part bends by `degrees` (negative: to the right,
    // the sense that makes an end B a corner); a long wall 3 below covers them.
    struct Case {
        float degrees;
        int corner;
    };
    for (const Case c : {Case{-15.0f, 0}, Case{-30.0f, 1}, Case{30.0f, 0}}) {
        SCOPED_TRACE(c.degrees);
        const float b = 4.0f * std::tan(c.degrees * 3.14159265f / 180.0f);
        tai::AreaPolygon first, second;
        first.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
        second.vertices = {{4, 0, 0}, {8, b, 0}, {8, 2 + b, 0}, {4, 2, 0}};
        tb::NavNetwork nav{tai::build_area_network({first, second}), {{-10, -3, 20, -3, 0, 3}}};
        ASSERT_TRUE(Build(nav));
        CAreaEdge* edge = Edge(0, 0, 4, 0);
        ASSERT_NE(edge, nullptr);
        EXPECT_GE(edge->m_cCover, 1);
        EXPECT_EQ(edge->m_pNeighbourB, GetAreaEdge(VertexAt(4, 0)));
        EXPECT_EQ(edge->m_bCornerB, c.corner);
        CleanBotAreaData();
        FreePropertyMemory();
    }
}

TEST_F(BotNavTest, AVertexStartingBorderEdgesOfTwoAreasKeepsTheLastOne) {
    // Two squares touching at (1, 1) only: every edge is a border.
    tai::AreaPolygon a, b;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    b.vertices = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
    tb::NavNetwork nav{tai::build_area_network({a, b}), {}};
    ASSERT_TRUE(Build(nav));
    const int corner = VertexAt(1, 1);
    EXPECT_EQ(GetAreaEdge(corner)->m_uVertexB, VertexAt(2, 1)) << "the second area's edge replaced the first's";
    // The adjacent edge is the first touching the vertex in area and polygon order.
    CVector3 p, q;
    EXPECT_EQ(FindAdjacentEdge(corner, VertexAt(2, 1), p, q), VertexAt(1, 0));
    EXPECT_EQ(p, CVector3(1, 1, 0));
    EXPECT_EQ(q, CVector3(1, 0, 0));
    EXPECT_EQ(FindAdjacentEdge(VertexAt(0, 0), VertexAt(1, 0), p, q), VertexAt(0, 1));
    EXPECT_EQ(FindAdjacentEdge(corner, VertexAt(1, 0), p, q), corner) << "(1, 0)-(1, 1) itself is skipped";
}

// The set-up finds neighbours through an index by vertex: the same first edges as the scan.
TEST_F(BotNavTest, TheSetUpsNeighboursAreTheScansFirstEdges) {
    for (const tb::NavNetwork& nav : {tb::walled_room_with_pillar(), tb::NavNetwork{tai::maze_network(12, 12, 7, 0.2f, 0.0f), {}}}) {
        ASSERT_TRUE(Build(nav));
        int borders = 0;
        for (int v = 0; v < g_iNumAreaVertices; ++v) {
            const CAreaEdge* edge = GetAreaEdge(v);
            if (!edge->m_bBorder) continue;
            ++borders;
            CVector3 p, q;
            EXPECT_EQ(edge->m_pNeighbourA, GetAreaEdge(FindAdjacentEdge(edge->m_uVertexA, edge->m_uVertexB, p, q))) << v;
            EXPECT_EQ(edge->m_pNeighbourB, GetAreaEdge(FindAdjacentEdge(edge->m_uVertexB, edge->m_uVertexA, p, q))) << v;
        }
        EXPECT_GT(borders, 20);
        CleanBotAreaData();
        FreePropertyMemory();
    }
}

TEST_F(BotNavTest, OpenRatiosAreTheShareOfTheOutlineThatLeadsOn) {
    ASSERT_TRUE(Build(tb::grid_network(3, 3)));
    EXPECT_FLOAT_EQ(GetBotArea(short(0))->m_fOpenRatio, 0.5f);  // a corner: two of four sides
    EXPECT_FLOAT_EQ(GetBotArea(short(1))->m_fOpenRatio, 0.75f); // a side
    EXPECT_FLOAT_EQ(GetBotArea(short(4))->m_fOpenRatio, 1.0f);  // the middle
    EXPECT_EQ(GetBotArea(short(9)), nullptr);
    EXPECT_EQ(GetBotArea(Area(4)), GetBotArea(short(4)));
    CleanBotAreaData();
    FreePropertyMemory();

    // Beside two linked cells, an area whose vertices all coincide: no length, ratio 0, and its
    // edges get no records (they would have no normal).
    std::vector<tai::AreaPolygon> cells = tai::grid_areas(2, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    cells.push_back(tai::grid_areas(1, 1, 1.0f, 5.0f, 0.0f, 0.0f)[0]);
    tb::NavNetwork nav{tai::build_area_network(cells), {}};
    for (uint16_t v : nav.network.areas[2].indices) nav.network.vertices[v] = {5, 0, 0};
    ASSERT_TRUE(Build(nav));
    EXPECT_FLOAT_EQ(GetBotArea(short(0))->m_fOpenRatio, 0.25f);
    EXPECT_FLOAT_EQ(GetBotArea(short(2))->m_fOpenRatio, 0.0f);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(GetAreaEdge(Area(2)->vertexIndices.get()[k])->m_bBorder);
}

// --- jump links ----------------------------------------------------------------------------------

// Two corridors of two cells with a gap between them: 0-1 and 3-4 (cell 2 cut off).
tb::NavNetwork SplitCorridor() {
    tb::NavNetwork nav = tb::chain_network(5);
    tai::remove_link(nav.network, 1, 2);
    tai::remove_link(nav.network, 2, 3);
    return nav;
}

TEST_F(BotNavTest, AJumpToPairsWithTheFirstJumpFromOfItsIdWithinTenUnits) {
    Reports().clear();
    ASSERT_TRUE(Build(SplitCorridor(), {tb::jump_from(1, -8.5f, 0.5f, 0) /* 12 from the landing */,
                                        tb::jump_from(2, 1.5f, 0.5f, 0) /* another ID */,
                                        tb::jump_from(1, 0.2f, 0.5f, 0) /* the first within 10 */,
                                        tb::jump_from(1, 1.8f, 0.5f, 0) /* nearer, but later */,
                                        tb::jump_to(1, 3.5f, 0.5f, 0)}));
    EXPECT_EQ(s_nJumpPoints, 4);
    EXPECT_EQ(GetBotArea(short(0))->m_cJumpIndex, 2) << "the first JumpFrom of ID 1 within 10";
    EXPECT_EQ(GetBotArea(short(1))->GetJumpData(), nullptr);
    const JumpData* jump = GetBotArea(short(0))->GetJumpData();
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->m_vJumpFrom, CVector3(0.2f, 0.5f, 0));
    EXPECT_EQ(jump->m_vJumpTo, CVector3(3.5f, 0.5f, 0));
    EXPECT_EQ(jump->m_iFromArea, 0);
    EXPECT_EQ(jump->m_iToArea, 3);
    EXPECT_EQ(Reports().find("Failed to find matching JumpFrom"), std::string::npos) << Reports();
}

TEST_F(BotNavTest, UnmatchedJumpsAndJumpsOutsideTheNetworkAreLoggedAndMakeNoLink) {
    Reports().clear();
    ASSERT_TRUE(Build(SplitCorridor(), {tb::jump_from(5, 0.5f, 0.5f, 0), tb::jump_to(5, 10.6f, 0.5f, 0) /* 10.1 away */,
                                        tb::jump_to(6, 3.5f, 0.5f, 0) /* no JumpFrom of ID 6 */,
                                        tb::jump_from(7, 1.5f, 0.5f, 0), tb::jump_to(7, 3.5f, 5.0f, 0) /* in no area */}));
    EXPECT_NE(Reports().find("Failed to find matching JumpFrom for JumpTo ID = 5 at (10.60, 0.50, 0.00)\n"), std::string::npos)
        << Reports();
    EXPECT_NE(Reports().find("Failed to find matching JumpFrom for JumpTo ID = 6 at (3.50, 0.50, 0.00)\n"), std::string::npos);
    EXPECT_NE(Reports().find("has a point in no area: no link"), std::string::npos);
    for (short a = 0; a < 5; ++a) EXPECT_EQ(GetBotArea(a)->GetJumpData(), nullptr) << a;
    EXPECT_EQ(s_JumpData[1].m_iToArea, -1);
}

TEST_F(BotNavTest, PastThirtyTwoJumpFromTriggersTheRestAreIgnoredWithOneLine) {
    std::vector<tb::JumpTrigger> jumps;
    for (int i = 0; i < 34; ++i) jumps.push_back(tb::jump_from(i, 0.5f, 0.5f, 0));
    jumps.push_back(tb::jump_to(0, 3.4f, 0.5f, 0));  // the 1st
    jumps.push_back(tb::jump_to(31, 3.5f, 0.5f, 0)); // the 32nd, from the same area: it replaces
    jumps.push_back(tb::jump_to(32, 3.6f, 0.5f, 0)); // the 33rd: ignored
    Reports().clear();
    ASSERT_TRUE(Build(SplitCorridor(), jumps));
    EXPECT_EQ(s_nJumpPoints, kMaxJumpPoints);
    EXPECT_EQ(CountOf(Reports(), "JumpFrom triggers past the first 32 are ignored"), 1) << Reports();
    EXPECT_NE(Reports().find("JumpTo ID = 32 at"), std::string::npos);
    EXPECT_EQ(GetBotArea(short(0))->m_cJumpIndex, 31) << "one link per area: the later replaces";
}

// The A* search of a multiplayer walk crosses the gap along the jump, one way only.
TEST_F(BotNavTest, TheMultiplayerSearchTakesAJumpLinkOneWay) {
    ASSERT_TRUE(Build(SplitCorridor(), {tb::jump_from(1, 0.5f, 0.5f, 0), tb::jump_to(1, 3.5f, 0.5f, 0)}));
    g_bInMultiplayerMode = 1;
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(4.5f, 0.5f, 0);
    ASSERT_NE(walker.GetSearchNode(Area(0), Area(4), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr);
    std::vector<CAreaSearchNode*> path;
    for (CAreaSearchNode* n = walker.m_path.GetFirst(); n; n = n->GetNext()) path.push_back(n);
    ASSERT_GE(path.size(), 2u);
    EXPECT_TRUE(path[0]->m_bJumped);
    EXPECT_EQ(path.back()->m_pArea, Area(4));
    walker.CleanupAStarPathWalk();

    CAIAreaPathFinding back;
    back.m_vDestination = CVector3(0.5f, 0.5f, 0);
    EXPECT_EQ(back.GetSearchNode(Area(4), Area(0), CVector3(4.5f, 0.5f, 0), back.m_vDestination), nullptr)
        << "no jump leads back";
    back.CleanupAStarPathWalk();
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);
}

// --- automatic links -----------------------------------------------------------------------------

// A row of n unit cells on network 0 at height `first`, then the same row on network 1 at `second`.
tb::NavNetwork TwoFloors(int n, float first, float second) {
    std::vector<tai::AreaPolygon> cells = tai::grid_areas(n, 1, 1.0f, 0.0f, 0.0f, first, 0);
    for (tai::AreaPolygon& p : tai::grid_areas(n, 1, 1.0f, 0.0f, 0.0f, second, 1)) cells.push_back(p);
    return {tai::build_area_network(cells), {}};
}

// Links of `kind` after the area's first (its own link to its neighbour in the row).
void ExpectAddedLinks(int area, int added, unsigned kind) {
    SCOPED_TRACE(area);
    const CAreaPathNode* node = AIPathFinding::GetPathNodeByIndex(static_cast<unsigned short>(area));
    ASSERT_EQ(node->NumLinks(), 1 + added);
    EXPECT_EQ(node->numBorderEdges, 3 - added);
    for (int i = 1; i <= added; ++i) {
        EXPECT_EQ(node->Link(i).Kind(), kind);
        EXPECT_EQ(node->Link(i).Neighbour(), static_cast<unsigned>(area < 2 ? area + 2 : area - 2)) << "the cell above or below";
    }
}

TEST_F(BotNavTest, AutomaticLinksDropDownAndStepUpOnlyWhenSwitchedOn) {
    ASSERT_TRUE(Build(TwoFloors(2, 0.0f, 0.5f)));
    EXPECT_EQ(Area(0)->NumLinks(), 1) << "off: nothing added";

    // The lower cells come first: they step up 0.5 (kind 2, crossed at the middle) over their three
    // border edges; the upper cells then find those edges linked, and stay as they are.
    bFindJumpLinks = true;
    FindJumpConnections2();
    for (int a : {0, 1}) ExpectAddedLinks(a, 3, 2);
    for (int a : {2, 3}) ExpectAddedLinks(a, 0, 0);
    EXPECT_EQ(nLink, 8) << "each linked area's own link copied, then three added";
    // The set-up again starts from the network as loaded.
    FindJumpConnections2();
    EXPECT_EQ(nLink, 8);
    ExpectAddedLinks(0, 3, 2);
    // Cleaning up puts the loaded network back.
    CleanBotAreaData();
    for (int a = 0; a < 4; ++a) ExpectAddedLinks(a, 0, 0);
    EXPECT_EQ(nLink, 0);
    FreePropertyMemory();

    // A step of 1.0 is too high to climb: only the upper cells link, dropping down (kind 3).
    ASSERT_TRUE(Build(TwoFloors(2, 0.0f, 1.0f)));
    for (int a : {0, 1}) ExpectAddedLinks(a, 0, 0);
    for (int a : {2, 3}) ExpectAddedLinks(a, 3, 3);
}

TEST_F(BotNavTest, AutomaticLinksPastThePoolAreRefusedAndLogged) {
    // 80 lower cells would each take 4 entries of the pool's 256: the first 64 are linked.
    bFindJumpLinks = true;
    Reports().clear();
    ASSERT_TRUE(Build(TwoFloors(80, 0.0f, 0.5f)));
    EXPECT_EQ(nLink, kMaxLinkData);
    EXPECT_GT(CountOf(Reports(), "refused"), 0);
    for (int a = 0; a < 160; ++a) {
        const int own = a % 80 == 0 || a % 80 == 79 ? 1 : 2;
        EXPECT_EQ(Area(a)->NumLinks(), a < 64 ? 4 : own) << a;
    }
    CleanBotAreaData();
    for (int a = 0; a < 160; ++a) EXPECT_EQ(Area(a)->NumLinks(), a % 80 == 0 || a % 80 == 79 ? 1 : 2) << a;
}

} // namespace nav_records_test
