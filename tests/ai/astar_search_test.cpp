// The A* search: costs against a brute-force search under the same waypoint rule, the one-area
// path, partial paths, the open and closed rules, the pool's exhaustion, the heap's order,
// straightening and the multiplayer jump child (over the bots' jump records).
#include "tests/ai/network_fixture.h"

#include "source/BOT/botarea.h"
#include "tools/bots/jump_triggers.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

namespace astar_search_test {

using ai_test::NetworkTest;
namespace tai = tools::ai;

// The waypoint a search puts in `next` when it comes from `from` at `at` (single player): the
// vertex of their shared edge whose distance to the goal plus distance to `at` is smaller, the
// second on a tie.
CVector3 Waypoint(const CAreaPathNode* from, const CAreaPathNode* next, const CVector3& at, const CVector3& goal) {
    CVector3 p, q;
    EXPECT_TRUE(from->GetEdgeVertices(next, p, q));
    const float viaP = p.DistanceXY(goal) + p.DistanceXY(at), viaQ = q.DistanceXY(goal) + q.DistanceXY(at);
    return viaP < viaQ ? p : q;
}

// The least cost to the goal area's waypoint over every simple chain of areas, each step's
// waypoint chosen by the rule above.
float BruteForceCost(CAreaPathNode* start, CAreaPathNode* goalArea, const CVector3& startPos, const CVector3& goal) {
    float best = std::numeric_limits<float>::infinity();
    std::vector<bool> on(static_cast<size_t>(g_iNumPathFindingAreas), false);
    std::function<void(CAreaPathNode*, const CVector3&, float)> walk = [&](CAreaPathNode* area, const CVector3& at, float cost) {
        if (cost >= best) return;
        if (area == goalArea) {
            best = cost;
            return;
        }
        on[AIPathFinding::GetIndexByPathNode(area)] = true;
        for (int i = 0; i < area->NumLinks(); ++i) {
            CAreaPathNode* next = area->LinkNeighbour(i);
            if (on[AIPathFinding::GetIndexByPathNode(next)]) continue;
            const CVector3 w = Waypoint(area, next, at, goal);
            walk(next, w, cost + at.Distance(w));
        }
        on[AIPathFinding::GetIndexByPathNode(area)] = false;
    };
    walk(start, startPos, 0.0f);
    return best;
}

CAreaSearchNode* Node(CAreaPathNode* area, float cost, float total) {
    CAreaSearchNode* node = CAreaSearchNode::GetFreeNode();
    node->Setup(nullptr, area, nullptr, CVector3(), CVector3(), 0);
    node->m_fCost = cost;
    node->m_fTotal = total;
    return node;
}

// True when points all along the ground segment lie on the network.
bool LegOnNetwork(const CVector3& a, const CVector3& b) {
    for (int i = 0; i <= 40; ++i) {
        const float t = static_cast<float>(i) / 40.0f;
        if (!AIPathFinding::IsPointOnNetwork(a + (b - a) * t)) return false;
    }
    return true;
}

std::vector<CAreaSearchNode*> Path(const CAIAreaPathFinding& walker) {
    std::vector<CAreaSearchNode*> out;
    for (CAreaSearchNode* n = walker.m_path.GetFirst(); n; n = n->GetNext()) out.push_back(n);
    return out;
}

// The search stops as soon as it makes the goal area's node, not when that node would leave the
// queue, so on an open grid it may settle for a chain a little dearer than the least one: never
// cheaper, and (on these grids) never more than one cell dearer. Along a corridor, where only one
// chain exists, its cost is exactly the brute force's.
TEST_F(NetworkTest, OnGridsTheSearchCostsWhatTheBruteForceFindsUnderTheWaypointRule) {
    struct Grid {
        int nx, ny;
        float cell;
    } grids[] = {{9, 1, 1.0f}, {1, 7, 2.5f}, {4, 4, 1.0f}, {5, 3, 2.0f}, {5, 5, 0.7f}};
    std::mt19937 random(7);
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.nx) + " x " + std::to_string(g.ny));
        const bool corridor = g.nx == 1 || g.ny == 1;
        ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(g.nx, g.ny, g.cell, 0.0f, 0.0f, 0.0f))));
        std::uniform_real_distribution<float> x(0.05f, g.nx * g.cell - 0.05f), y(0.05f, g.ny * g.cell - 0.05f);
        for (int trial = 0; trial < 200; ++trial) {
            const CVector3 from(x(random), y(random), 0.0f), to(x(random), y(random), 0.0f);
            CAreaPathNode* start = AIPathFinding::GetClosestPathNode(from, 0);
            CAreaPathNode* goal = AIPathFinding::GetClosestPathNode(to, 0);
            if (start == goal) continue;
            CAIAreaPathFinding walker;
            walker.m_vDestination = to;
            ASSERT_NE(walker.GetSearchNode(start, goal, from, to), nullptr);
            const float cost = walker.m_path.GetLast()->m_fCost, least = BruteForceCost(start, goal, from, to);
            if (corridor) {
                ASSERT_NEAR(cost, least, 1e-4f) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
            }
            ASSERT_GE(cost, least - 1e-4f);
            ASSERT_LE(cost, least + g.cell) << from.x << "," << from.y << " -> " << to.x << "," << to.y;
            // The straightened path runs from the start to the goal area, every leg on the network.
            const std::vector<CAreaSearchNode*> path = Path(walker);
            EXPECT_EQ(path.front()->m_pArea, start);
            EXPECT_EQ(path.front()->m_vPosition, from);
            EXPECT_EQ(path.back()->m_pArea, goal);
            for (size_t i = 0; i + 1 < path.size(); ++i)
                EXPECT_TRUE(LegOnNetwork(path[i]->m_vPosition, path[i + 1]->m_vPosition)) << "leg " << i;
            walker.CleanupAStarPathWalk();
            ASSERT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize) << "every node back in the pool";
        }
        FreePropertyMemory();
    }
}

TEST_F(NetworkTest, AStartInTheGoalAreaIsAOneNodePath) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(3, 3, 1.0f, 0.0f, 0.0f, 0.0f))));
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(1.8f, 1.8f, 0);
    CAreaSearchNode* first = walker.GetSearchNode(Area(4), Area(4), CVector3(1.2f, 1.3f, 0), walker.m_vDestination);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(walker.m_path.GetCount(), 1);
    EXPECT_EQ(first->m_vPosition, CVector3(1.2f, 1.3f, 0));
    EXPECT_EQ(first->m_fCost, 0.0f);
    EXPECT_EQ(Area(4)->GetSearchNode(), nullptr) << "no area keeps a node after the search";
    // The same goal again advances the path instead of searching: it is used up.
    EXPECT_EQ(walker.GetSearchNode(Area(4), Area(4), CVector3(), CVector3()), nullptr);
    EXPECT_TRUE(walker.m_path.IsEmpty());
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);
}

TEST_F(NetworkTest, WithoutAStartAreaTheSearchStartsUnderTheObject) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(3, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    CAIAreaPathFinding walker;
    walker.m_vPosition = CVector3(0.5f, 0.5f, 0);
    walker.m_vDestination = CVector3(2.5f, 0.5f, 0);
    ASSERT_NE(walker.GetSearchNode(nullptr, Area(2), walker.m_vPosition, walker.m_vDestination), nullptr);
    EXPECT_EQ(walker.m_pCurrentArea, Area(0));
    EXPECT_EQ(walker.m_pGoalArea, Area(2));
    walker.CleanupAStarPathWalk();
    walker.m_vPosition = CVector3(9, 9, 0);
    EXPECT_EQ(walker.GetSearchNode(nullptr, Area(1), walker.m_vPosition, walker.m_vDestination), nullptr)
        << "the object stands on no area";
    EXPECT_TRUE(walker.m_path.IsEmpty());
}

TEST_F(NetworkTest, AnOutOfAreaGoalIsNeverEnteredAndTheBestPartialPathIsKept) {
    // A corridor of eight cells; the last is out of area.
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(8, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    Area(7)->MarkAsOutOfArea();
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(7.5f, 0.5f, 0);
    EXPECT_EQ(walker.GetSearchNode(Area(0), Area(7), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr);
    ASSERT_FALSE(walker.m_path.IsEmpty());
    EXPECT_EQ(walker.m_path.GetFirst()->m_pArea, Area(0));
    EXPECT_EQ(walker.m_path.GetLast()->m_pArea, Area(6)) << "the closed area nearest the goal";
    walker.CleanupAStarPathWalk();

    // Beyond the cost limit: a corridor longer than 500 gives up and keeps the way towards the goal.
    FreePropertyMemory();
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(70, 1, 10.0f, 0.0f, 0.0f, 0.0f))));
    walker.m_vDestination = CVector3(695, 5, 0);
    EXPECT_EQ(walker.GetSearchNode(Area(0), Area(69), CVector3(5, 5, 0), walker.m_vDestination), nullptr);
    ASSERT_FALSE(walker.m_path.IsEmpty());
    const int reached = Index(walker.m_path.GetLast()->m_pArea);
    EXPECT_GT(reached, 10);
    EXPECT_LT(reached, 69);
    walker.CleanupAStarPathWalk();
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);
}

TEST_F(NetworkTest, ACheaperRouteReplacesAnOpenNodeButNeverAClosedOne) {
    // Expanding the left cell of a 3 x 1 row makes a child in the middle cell.
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(3, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    const CVector3 goal(2.5f, 0.5f, 0);
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        CAIAreaPathFinding walker;
        CAreaSearchNodeQueue queue;
        CAreaSearchNode* parent = Node(Area(0), 0.0f, 1.0f);
        CAreaSearchNode* old = Node(Area(1), 50.0f, 60.0f); // a dear way into the middle cell, queued
        old->m_bClosed = closed;
        if (!closed) queue.Insert(old);
        EXPECT_EQ(walker.AddChildrenToSearchNodeQueue(parent, Area(2), queue, walker.m_path, CVector3(0.5f, 0.5f, 0), goal),
                  nullptr);
        if (closed) {
            EXPECT_EQ(Area(1)->GetSearchNode(), old);
            EXPECT_TRUE(queue.IsEmpty());
        } else {
            CAreaSearchNode* now = Area(1)->GetSearchNode();
            ASSERT_NE(now, old);
            EXPECT_EQ(now->m_pParent, parent);
            EXPECT_LT(now->m_fTotal, 60.0f);
            EXPECT_EQ(queue.GetCount(), 1);
            EXPECT_EQ(queue.At(1), now);
            EXPECT_EQ(old->m_pArea, nullptr) << "deleted into the pool";
        }
        // A child into the goal area comes back unqueued.
        CAreaSearchNode* middle = Node(Area(1), 1.0f, 2.0f);
        middle->m_pParent = parent;
        CAreaSearchNode* reached = walker.AddChildrenToSearchNodeQueue(middle, Area(2), queue, walker.m_path, CVector3(), goal);
        ASSERT_NE(reached, nullptr);
        EXPECT_EQ(reached->m_pArea, Area(2));
        EXPECT_EQ(reached->GetQueueSlot(), 0);
        queue.Clear();
        for (CAreaSearchNode* n : {parent, middle, reached, old}) CAreaSearchNode::DeleteNode(n);
        ResetSearchNodePool();
    }
}

TEST_F(NetworkTest, EqualSumsPutTheWaypointOnTheEdgesSecondVertex) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(2, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    // From the middle of the left cell to a goal straight ahead on the right: both vertices of the
    // edge x = 1 are as far.
    CAreaSearchNode* parent = Node(Area(0), 0.0f, 0.0f);
    parent->m_vPosition = CVector3(0.5f, 0.5f, 0);
    CAreaSearchNode* child = CAreaSearchNode::GetFreeNode();
    CVector3 p, q;
    ASSERT_TRUE(Area(0)->GetEdgeVertices(Area(1), p, q));
    child->Setup(parent, Area(1), Area(1), CVector3(), CVector3(1.5f, 0.5f, 0), 0);
    EXPECT_EQ(child->m_vPosition, q);
    EXPECT_FLOAT_EQ(child->m_fCost, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(child->m_fHeuristic, std::sqrt(0.5f)) << "to the goal's nearest vertex of the area";
    EXPECT_FLOAT_EQ(child->m_fTotal, child->m_fCost + child->m_fHeuristic);
    // Kind 2 links are crossed at the middle, in multiplayer only.
    g_bInMultiplayerMode = 1;
    child->Setup(parent, Area(1), Area(1), CVector3(), CVector3(1.5f, 0.9f, 0), 2);
    EXPECT_EQ(child->m_vPosition, CVector3(1, 0.5f, 0));
    child->Setup(parent, Area(1), Area(1), CVector3(), CVector3(1.5f, 0.9f, 0), 0);
    EXPECT_EQ(child->m_vPosition, CVector3(1, 1, 0));
}

TEST_F(NetworkTest, AnEmptyPoolLeavesNoPath) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(3, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    std::vector<CAreaSearchNode*> taken;
    while (CAreaSearchNode* n = CAreaSearchNode::GetFreeNode()) taken.push_back(n);
    EXPECT_EQ(taken.size(), size_t(CAreaSearchNode::kPoolSize));
    EXPECT_EQ(taken.front(), taken.back() + (CAreaSearchNode::kPoolSize - 1)) << "the highest index first";
    EXPECT_NE(Reports().find("A* Pathfinding: Out of search nodes."), std::string::npos);
    CAIAreaPathFinding walker;
    EXPECT_EQ(walker.GetSearchNode(Area(0), Area(2), CVector3(0.5f, 0.5f, 0), CVector3(2.5f, 0.5f, 0)), nullptr);
    EXPECT_TRUE(walker.m_path.IsEmpty());
    EXPECT_EQ(walker.GetSearchNode(Area(1), Area(1), CVector3(1.5f, 0.5f, 0), CVector3(1.5f, 0.5f, 0)), nullptr);
    EXPECT_TRUE(walker.m_path.IsEmpty());

    // With three nodes the start and one child are made, then the pool runs dry: the search goes on
    // with what it has and keeps the best it reached.
    for (int i = 0; i < 3; ++i) CAreaSearchNode::DeleteNode(taken[i]);
    walker.m_vDestination = CVector3(2.5f, 0.5f, 0);
    EXPECT_NE(walker.GetSearchNode(Area(0), Area(2), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr);
    walker.CleanupAStarPathWalk();
    ResetSearchNodePool();
}

TEST_F(NetworkTest, TheQueuePopsInOrderOfFAfterRemovalsFromTheMiddle) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(1, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    std::mt19937 random(3);
    std::uniform_int_distribution<int> f(0, 40); // many ties
    for (int round = 0; round < 20; ++round) {
        CAreaSearchNodeQueue queue;
        std::vector<CAreaSearchNode*> nodes;
        for (int i = 0; i < 300; ++i) {
            CAreaSearchNode* n = CAreaSearchNode::GetFreeNode();
            n->m_fTotal = static_cast<float>(f(random));
            ASSERT_TRUE(queue.Insert(n));
            nodes.push_back(n);
        }
        for (int i = 0; i < 100; ++i) {
            const int slot = 1 + static_cast<int>(random() % static_cast<unsigned>(queue.GetCount()));
            CAreaSearchNode* gone = queue.At(slot);
            queue.RemoveElement(slot);
            EXPECT_EQ(gone->GetQueueSlot(), 0);
            CAreaSearchNode::DeleteNode(gone);
        }
        for (int slot = 1; slot <= queue.GetCount(); ++slot) ASSERT_EQ(queue.At(slot)->GetQueueSlot(), slot);
        float last = -1.0f;
        int popped = 0;
        while (CAreaSearchNode* n = queue.PopFirst()) {
            ASSERT_GE(n->m_fTotal, last) << "pop " << popped;
            last = n->m_fTotal;
            ++popped;
            CAreaSearchNode::DeleteNode(n);
        }
        EXPECT_EQ(popped, 200);
    }
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);

    // A tie stays below its parent.
    CAreaSearchNodeQueue queue;
    CAreaSearchNode* a = CAreaSearchNode::GetFreeNode();
    CAreaSearchNode* b = CAreaSearchNode::GetFreeNode();
    a->m_fTotal = b->m_fTotal = 5.0f;
    queue.Insert(a);
    queue.Insert(b);
    EXPECT_EQ(queue.At(1), a);
    EXPECT_EQ(queue.At(2), b);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize) << "cleared into the pool";
}

TEST_F(NetworkTest, StraighteningCrossesAnOpenRoomInOneLegAndKeepsTheCornerAroundAWall) {
    // An open room of 8 x 8 cells: from one corner to the other.
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(8, 8, 1.0f, 0.0f, 0.0f, 0.0f))));
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(7.5f, 6.5f, 0);
    ASSERT_NE(walker.GetSearchNode(Area(0), Area(6 * 8 + 7), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr);
    std::vector<CAreaSearchNode*> path = Path(walker);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0]->m_vPosition, CVector3(0.5f, 0.5f, 0));
    EXPECT_EQ(path[1]->m_pArea, Area(6 * 8 + 7));
    // The goal's waypoint moved onto the straight line, where it enters the goal area.
    const CVector3 w = path[1]->m_vPosition;
    EXPECT_NEAR((w.x - 0.5f) * 6.0f, (w.y - 0.5f) * 7.0f, 1e-3f);
    walker.CleanupAStarPathWalk();
    FreePropertyMemory();

    // Two rooms joined by a door: from high in room A to high in room B the way turns at the door's
    // upper corners.
    ASSERT_TRUE(Load(tai::build_area_network(tai::two_rooms_with_door())));
    walker.m_vDestination = CVector3(19, 9, 0);
    ASSERT_NE(walker.GetSearchNode(Area(0), Area(2), CVector3(2, 9, 0), walker.m_vDestination), nullptr);
    path = Path(walker);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[1]->m_pArea, Area(1));
    EXPECT_EQ(path[1]->m_vPosition, CVector3(10, 6, 0)) << "the corner of the wall";
    EXPECT_EQ(path[2]->m_pArea, Area(2));
    for (size_t i = 0; i + 1 < path.size(); ++i) EXPECT_TRUE(LegOnNetwork(path[i]->m_vPosition, path[i + 1]->m_vPosition));
    EXPECT_TRUE(LegOnNetwork(path.back()->m_vPosition, walker.m_vDestination)) << "the last leg";
    walker.CleanupAStarPathWalk();
}

TEST_F(NetworkTest, ADirectPathTestGivesUpOnLinksThatLeadInCircles) {
    // Four cells in a row whose third cell's link to the right leads back to the first: a segment
    // along the row goes round 0, 1, 2 for ever.
    tai::AreaNetwork net = tai::build_area_network(tai::grid_areas(4, 1, 1.0f, 0.0f, 0.0f, 0.0f));
    for (tai::BuiltLink& l : net.areas[2].links)
        if (l.neighbour == 3) l.neighbour = 0;
    ASSERT_TRUE(Load(net));
    CAreaSearchNode* from = Node(Area(0), 0.0f, 0.0f);
    CAreaSearchNode* to = Node(Area(3), 0.0f, 0.0f);
    from->m_vPosition = CVector3(0.5f, 0.5f, 0);
    to->m_vPosition = CVector3(3.5f, 0.5f, 0);
    EXPECT_FALSE(from->DirectPathToSearchNodeOk(to));
    EXPECT_NE(Reports().find("ASTAR DIRECT PATH OK FAILED!!!!!  CHECK FOR BAD ASTAR NEAR 0.500000, 0.500000 or "
                             "3.500000, 0.500000"),
              std::string::npos)
        << Reports();
    to->m_vPosition = from->m_vPosition;
    EXPECT_TRUE(from->DirectPathToSearchNodeOk(to)) << "a segment of no length";
    CAreaSearchNode::DeleteNode(from);
    CAreaSearchNode::DeleteNode(to);
}

TEST_F(NetworkTest, InMultiplayerAJumpLinkIsOneMoreChild) {
    // Two corridors of two cells with a gap between them: 0-1 and 3-4 (cell 2 left out).
    std::vector<tai::AreaPolygon> cells = tai::grid_areas(5, 1, 1.0f, 0.0f, 0.0f, 0.0f);
    tai::AreaNetwork net = tai::build_area_network(cells);
    tai::remove_link(net, 1, 2);
    tai::remove_link(net, 2, 3);
    // The level's jump from area 0 lands in area 3: the bots' records read it from the triggers.
    tools::property::PropertyFile file;
    file.version = 13;
    file.areaNetwork = net;
    tools::bots::add_jump_triggers(file, {tools::bots::jump_from(1, 0.5f, 0.5f, 0), tools::bots::jump_to(1, 3.5f, 0.5f, 0)});
    ASSERT_TRUE(LoadBytes(tools::property::write_property_file(file).bytes));
    struct BotRecords {
        BotRecords() {
            InitBotAreaData();
            FindJumpConnections2();
        }
        ~BotRecords() { CleanBotAreaData(); }
    } records;
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(4.5f, 0.5f, 0);
    EXPECT_EQ(walker.GetSearchNode(Area(0), Area(4), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr)
        << "no jumps outside multiplayer";
    walker.CleanupAStarPathWalk();

    g_bInMultiplayerMode = 1;
    walker.m_pGoalArea = nullptr;
    ASSERT_NE(walker.GetSearchNode(Area(0), Area(4), CVector3(0.5f, 0.5f, 0), walker.m_vDestination), nullptr);
    std::vector<CAreaSearchNode*> path = Path(walker);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path[0]->m_pArea, Area(0));
    EXPECT_TRUE(path[0]->m_bJumped) << "the walk reads the mark to take the jump";
    EXPECT_EQ(path.back()->m_pArea, Area(4));
    walker.CleanupAStarPathWalk();
    EXPECT_EQ(CAreaSearchNode::GetFreeCount(), CAreaSearchNode::kPoolSize);
}

} // namespace astar_search_test
