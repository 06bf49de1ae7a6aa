// The area network: import through the property-data loader, lookups against a brute-force scan,
// the geometry queries' edge cases, the segment walks, the out-of-area refresh and the network
// volumes; and every malformed section refused with the image untouched.
#include "tests/ai/network_fixture.h"

#include <random>
#include <string>

namespace area_network_test {

using ai_test::NetworkTest;
namespace tai = tools::ai;

// A network with the name that failure traces show. The bounds reach past the network so that some
// points miss it: the 20 by 15 grid of 1.3 cells covers x from -5 to 21 and y from -2 to 17.5, and
// is sampled from -7 to 23 and -4 to 19.
struct NamedNetwork {
    const char* name;
    tai::AreaNetwork network;
    tai::Rect bounds; // where the random points are drawn
};

std::vector<NamedNetwork> LookupNetworks() {
    // Three networks in one file: 0, 1 and 7. Networks 0 and 1 overlap in x and y (0 to 9 square
    // against 4 to 12 by 2 to 8), so a lookup there is right only if it keeps to the network asked
    // for.
    std::vector<tai::AreaPolygon> several = tai::grid_areas(6, 6, 1.5f, 0.0f, 0.0f, 0.0f, 0);
    for (const tai::AreaPolygon& p : tai::grid_areas(4, 3, 2.0f, 4.0f, 2.0f, 3.0f, 1)) several.push_back(p); // above network 0
    for (const tai::AreaPolygon& p : tai::two_rooms_with_door(-1.0f)) {
        tai::AreaPolygon q = p;
        q.network = 7;
        several.push_back(q);
    }
    return {
        {"grid", tai::build_area_network(tai::grid_areas(20, 15, 1.3f, -5.0f, -2.0f, 0.0f)), {-7, -4, 23, 19}},
        {"two rooms", tai::build_area_network(tai::two_rooms_with_door()), {-2, -2, 23, 12}},
        {"maze", tai::maze_network(12, 9, 5, 0.2f, 0.1f), {-1, -1, 13, 10}},
        {"room with holes", tai::build_area_network(tai::rect_with_holes({0, 0, 10, 8}, {{2, 2, 4, 5}, {6, -1, 7, 3}, {5, 6, 9, 7}}, 0)),
         {-1, -1, 11, 9}},
        {"level 1_1", tai::sample_level_network(), {-5, -3, 14, 35}},
        {"several networks", tai::build_area_network(several), {-1, -1, 22, 12}},
    };
}

TEST_F(NetworkTest, LookupsAgreeWithAScanOfEveryAreaAtRandomPoints) {
    // The fixed seed repeats the same points on every run, so a failure can be reproduced. The
    // generator is shared by all networks, so adding or reordering one changes the points of those
    // after it.
    std::mt19937 random(115);
    for (NamedNetwork& n : LookupNetworks()) {
        SCOPED_TRACE(n.name);
        ASSERT_TRUE(Load(n.network));
        std::uniform_real_distribution<float> x(n.bounds.x0, n.bounds.x1), y(n.bounds.y0, n.bounds.y1);
        int inside = 0;
        for (const tai::BuiltPartition& partition : n.network.partitions) {
            for (int i = 0; i < 3000; ++i) {
                const CVector3 p(x(random), y(random), 0.0f);
                // Negative when no area of this network holds the point. The lookup may still
                // return an area then, since a leaf is reached without a containment test; it only
                // has to belong to the right network.
                const int expected = ai_test::BruteForceArea(p, partition.network);
                CAreaPathNode* found = AIPathFinding::GetClosestPathNode(p, partition.network);
                if (expected >= 0) {
                    ++inside;
                    ASSERT_EQ(Index(found), expected) << p.x << ", " << p.y << " on network " << int(partition.network);
                    ASSERT_TRUE(found->ContainsPoint(p));
                } else if (found) {
                    ASSERT_EQ(found->GetNetwork(), partition.network);
                }
            }
        }
        // Without this a lookup could pass by having hardly any point to find.
        EXPECT_GT(inside, 1000) << "the points mostly fell on the network";
        FreePropertyMemory();
    }
}

// Follows one image through import, repeated import, run-time use and replacement. The snapshot in
// `patched` is the yardstick: after the first import nothing may change the image again, because
// the loader recognises it by its contents.
TEST_F(NetworkTest, TheImportPatchesOnceLogsItsCountsAndAFileWithoutANetworkClearsIt) {
    const tai::AreaNetwork net = tai::build_area_network(tai::two_rooms_with_door());
    tools::property::PropertyFile file;
    file.version = 13;
    file.areaNetwork = net;
    const std::vector<uint8_t> bytes = tools::property::write_property_file(file).bytes;
    ASSERT_TRUE(LoadBytes(bytes));
    EXPECT_NE(Reports().find("AI: area network: 3 areas, 12 vertices, 1 partitions\n"), std::string::npos) << Reports();
    EXPECT_EQ(g_iNumPathFindingAreas, 3);
    EXPECT_EQ(g_iNumAreaVertices, 12);
    ASSERT_EQ(g_iNumPathFindingBSP, 1);
    const std::vector<uint8_t> patched = Image();
    // The import rewrites the image in place, so it no longer equals the file.
    EXPECT_NE(patched, bytes);

    // The same image again: recognised as patched, attached as it is.
    Area(0)->MarkAsOutOfArea();
    ASSERT_TRUE(LoadPropertyBPD("level.bpd", false));
    EXPECT_EQ(Image(), patched) << "nothing is patched twice";
    EXPECT_TRUE(Area(0)->IsInArea()) << "the side table starts again as stored";
    EXPECT_EQ(Index(AIPathFinding::GetClosestPathNode(CVector3(15, 5, 0), 0)), 2);

    // Run-time state never reaches the image: the loader still knows it after a search and a refresh.
    CAIAreaPathFinding walker;
    walker.m_vDestination = CVector3(15, 5, 0);
    // The search and the refresh both write run-time state, which is what could leak into the
    // image; the check comes after the cleanup so that it covers that too.
    ASSERT_NE(walker.GetSearchNode(Area(0), Area(2), CVector3(5, 5, 0), CVector3(15, 5, 0)), nullptr);
    AIPathFinding::UpdateAStarNodesOutOfArea();
    walker.CleanupAStarPathWalk();
    EXPECT_EQ(Image(), patched);

    // A stored out-of-area flag is where the side table starts.
    tai::AreaNetwork flagged = net;
    flagged.areas[1].inArea = 0;
    FreePropertyMemory();
    EXPECT_EQ(g_pPathFindingAreas, nullptr) << "freed with the property data";
    ASSERT_TRUE(Load(flagged));
    EXPECT_FALSE(Area(1)->IsInArea());
    // The reset puts every area in, whatever the file stored; only a load brings the stored flags
    // back.
    AIPathFinding::ResetAreaPathNodes();
    EXPECT_TRUE(Area(1)->IsInArea());

    // Version 12 carries no network.
    file.version = 12;
    ASSERT_TRUE(LoadBytes(tools::property::write_property_file(file).bytes));
    EXPECT_EQ(g_iNumPathFindingAreas, 0);
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(5, 5, 0), 0), nullptr);
    EXPECT_FALSE(AIPathFinding::IsPointOnNetwork(CVector3(5, 5, 0)));
}

// Each broken file goes to the validator first, which must name the expected fault, and then
// through the loader. Validation has to finish before any patching begins, or a refused image
// would differ from its bytes.
TEST_F(NetworkTest, EveryMalformedSectionIsRefusedWithTheImageUntouched) {
    const std::vector<tai::BrokenAreaNetwork> broken = tai::broken_area_network_files();
    // Guards against an empty or shortened list, with which the loop would pass without testing
    // much.
    ASSERT_GE(broken.size(), 20u);
    for (const tai::BrokenAreaNetwork& b : broken) {
        SCOPED_TRACE(b.what);
        SBPDFault fault;
        EXPECT_FALSE(BPDValidate(b.bytes.data(), static_cast<u32>(b.bytes.size()), &fault));
        EXPECT_NE(fault.what.find(b.message), std::string::npos) << fault.what;
        EXPECT_FALSE(LoadBytes(b.bytes));
        EXPECT_EQ(Image(), b.bytes);
        EXPECT_EQ(g_pPathFindingAreas, nullptr);
        // Cleared by hand so that one refused load does not carry over into the next case.
        g_toilet.failed = false;
    }
}

// A hand-made section for the partition's edge cases: area 0 a unit square, area 1 a sliver whose
// three vertices lie on one line; the partition's root splits at x = 0.5 with the given children.
tai::AreaNetwork HandMade(int32_t front, int32_t back) {
    tai::AreaNetwork net = tai::build_area_network(
        {tai::AreaPolygon{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, tai::AreaPolygon{{{5, 5, 0}, {6, 5, 0}, {7, 5, 0}}}});
    // Throws away the partition that was built and puts a single hand-written one in its place, so
    // the children can hold values the builder would not give.
    net.partitions.assign(1, {});
    // The plane is x - 0.5, positive in front. A negative child n names area -n - 1, so -1 is area
    // 0 and -9 would be area 8, past the two that exist.
    net.partitions[0].branches = {{1, 0, 0, -0.5f, front, back}};
    return net;
}

TEST_F(NetworkTest, PartitionLeavesListsAndContainmentFollowTheirEdgeCases) {
    ASSERT_TRUE(Load(HandMade(0, -1)));
    // 0.8 - 0.5 is positive, so the front child decides; 0.2 goes to the back child. A point on
    // the plane gives 0, which is not positive, and goes back as well.
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(0.8f, 0.5f, 0), 0), nullptr) << "child 0 is no area";
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(0.2f, 0.5f, 0), 0), Area(0)) << "child -1 is area 0";
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(0.5f, 0.5f, 0), 0), Area(0)) << "on the plane: back";
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(0.2f, 0.5f, 0), 3), nullptr) << "no such partition";
    EXPECT_EQ(AreaPathBSP::GetCurrentNode(CVector3(0.2f, 0.5f, 0), 3), -1);
    EXPECT_EQ(AIPathFinding::GetPathNodeByIndex(2), nullptr) << "outside the areas";
    // An address outside the area array has no index; another global serves as such an address.
    EXPECT_EQ(Index(reinterpret_cast<CAreaPathNode*>(&g_astar_volumes)), -1);
    FreePropertyMemory();

    // A leaf past the areas is no area.
    ASSERT_TRUE(Load(HandMade(-9, -1)));
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(CVector3(0.8f, 0.5f, 0), 0), nullptr);

    const CAreaPathNode& square = *Area(0);
    const CAreaPathNode& sliver = *Area(1);
    // On an edge line (|c| < 0.1) is inside; a point just beyond it is not.
    EXPECT_TRUE(square.ContainsPoint(CVector3(1.0f, 0.5f, 0)));
    // The square's edges are 1 long, so c equals the distance from the line: 0.05 is within the
    // 0.1 allowed, 0.2 below is not.
    EXPECT_TRUE(square.ContainsPoint(CVector3(1.05f, 0.5f, 0)));
    EXPECT_FALSE(square.ContainsPoint(CVector3(1.2f, 0.5f, 0)));
    // Every edge of the sliver lies on the line of a point on it, near or far: it holds that point.
    // Off the line its edges disagree.
    EXPECT_TRUE(sliver.ContainsPoint(CVector3(6, 5.01f, 0)));
    EXPECT_TRUE(sliver.ContainsPoint(CVector3(100, 5, 0)));
    // Two of the sliver's edges run towards +x and the third runs back, so a point 3 off the line
    // is on the left of some and on the right of others.
    EXPECT_FALSE(sliver.ContainsPoint(CVector3(6, 8, 0)));
    EXPECT_EQ(square.GetCentroid(), CVector3(0.5f, 0.5f, 0));
    // Filled with a value that is no corner of the square, so the check below can tell that
    // nothing was written when no vertex qualifies.
    CVector3 out(9, 9, 9);
    EXPECT_FLOAT_EQ(square.GetFurthestVertex(CVector3(5, 5, 0), CVector3(0.5f, 0.5f, 0), &out, false), -1.0f)
        << "every vertex is nearer b than a";
    EXPECT_EQ(out, CVector3(9, 9, 9));
    // The result is a squared distance with height included: each corner is 0.5 away in x and in y
    // and 3 in z, which gives 0.25 + 0.25 + 9 = 9.5.
    EXPECT_FLOAT_EQ(square.GetFurthestVertex(CVector3(5, 5, 0), CVector3(0.5f, 0.5f, 3), &out, true), 9.5f);
    EXPECT_EQ(out, CVector3(0, 0, 0)) << "the first of four equally far";
    // With `all` false (1, 1) is nearer a than b and drops out; (0, 0) and (0, 1) tie as farthest.
    EXPECT_FLOAT_EQ(square.GetFurthestVertex(CVector3(0, 0, 0), CVector3(2, 0.5f, 0), &out, false), 4.25f);
    EXPECT_EQ(out, CVector3(0, 0, 0));
}

TEST_F(NetworkTest, AnAreaWithoutListsHasNullPointersAndContainsEveryPoint) {
    tai::AreaNetwork net = tai::build_area_network(tai::grid_areas(2, 1, 1.0f, 0.0f, 0.0f, 0.0f));
    // Appended after the partition was built, so no leaf leads to it and it is reached by index
    // alone.
    net.areas.push_back({});
    ASSERT_TRUE(Load(net));
    CAreaPathNode* empty = Area(2);
    EXPECT_EQ(empty->vertexIndices.get(), nullptr);
    EXPECT_EQ(empty->linkEdges.get(), nullptr);
    // Containment fails when edges disagree, and with no edges there is nothing to disagree.
    EXPECT_TRUE(empty->ContainsPoint(CVector3(100, -7, 3)));
    CVector3 out(1, 2, 3);
    // The result is false, yet `out` is still overwritten with the query point; callers cannot
    // count on its old value after a failure.
    EXPECT_FALSE(empty->GetClosestPointOnBorder(CVector3(4, 4, 4), out));
    EXPECT_EQ(out, CVector3(4, 4, 4));
    EXPECT_EQ(empty->GetCentroid(), CVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(empty->GetFurthestVertex(CVector3(), CVector3(), nullptr, true), -1.0f);
}

// Two unit cells side by side: area 0 [0, 1], area 1 [1, 2]; their shared edge x = 1.
TEST_F(NetworkTest, EdgeQueriesOfTwoNeighbours) {
    tai::AreaNetwork net = tai::build_area_network(tai::grid_areas(2, 1, 1.0f, 0.0f, 0.0f, 2.0f));
    ASSERT_TRUE(Load(net));
    CAreaPathNode* a = Area(0);
    CAreaPathNode* b = Area(1);
    ASSERT_EQ(a->NumLinks(), 1);
    EXPECT_TRUE(a->IsEdgeConnected(a->Link(0).first));
    // Edge 0 is the bottom side from (0, 0) to (1, 0), which has no neighbour.
    EXPECT_FALSE(a->IsEdgeConnected(0));
    CVector3 p, q;
    ASSERT_TRUE(a->GetEdgeVertices(b, p, q));
    EXPECT_EQ(p, CVector3(1, 0, 2));
    EXPECT_EQ(q, CVector3(1, 1, 2));
    EXPECT_FALSE(a->GetEdgeVertices(a, p, q));

    const CLine2 across(CVector2(0.5f, 0.5f), CVector2(1.5f, 0.5f));
    EXPECT_EQ(a->LineIntersectsLinkEdges(across, nullptr, nullptr), b);
    // The last argument names an area to leave out, which lets a walk avoid stepping back to where
    // it came from. `GetNextNode` does the same with indices, where -1 excludes nothing.
    EXPECT_EQ(a->LineIntersectsLinkEdges(across, nullptr, b), nullptr) << "excluded";
    EXPECT_FALSE(a->LineIntersectsBorderEdges(across, nullptr));
    EXPECT_EQ(a->GetNextNode(across, -1), 1);
    EXPECT_EQ(a->GetNextNode(across, 1), -1);
    CVector2 crossing;
    const CLine2 out(CVector2(0.5f, 0.5f), CVector2(0.5f, -0.5f));
    ASSERT_TRUE(a->LineIntersectsBorderEdges(out, &crossing));
    EXPECT_FLOAT_EQ(crossing.y, 0.0f);
    // The border test also leaves the edge it hit in this global, so it must be read before
    // another border test replaces it.
    EXPECT_EQ(g_BorderLine.Start(), CVector2(0, 0));
    EXPECT_EQ(g_BorderLine.End(), CVector2(1, 0));
    // Ending on a corner of the shared edge counts; ending in the middle of that edge, as on the
    // next line, does not.
    EXPECT_TRUE(a->LineEndsAtLinkEdge(CLine2(CVector2(0.5f, 0.5f), CVector2(1, 1)), b));
    EXPECT_FALSE(a->LineEndsAtLinkEdge(CLine2(CVector2(0.5f, 0.5f), CVector2(1, 0.5f)), b));

    // Nearest points: on the border for a point outside (at the point's height), the point itself
    // inside; just inside the nearest edge for GetClosestPointSquared.
    CVector3 near;
    EXPECT_TRUE(a->GetClosestPointOnBorder(CVector3(-1, 0.5f, 7), near));
    EXPECT_EQ(near, CVector3(0, 0.5f, 7));
    // The distance is taken on the ground to the border itself, so it is 1 although the returned
    // point lies 0.01 further in. That point takes the area's height of 2, unlike the query above,
    // which kept the height of 7.
    EXPECT_FLOAT_EQ(a->GetClosestPointSquared(CVector3(-1, 0.5f, 7), &near), 1.0f);
    EXPECT_NEAR(near.x, 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(near.z, 2.0f);
    // From a the neighbour lies nearer to x = 3. From b the only link leads away from it, so there
    // is no closer one.
    EXPECT_EQ(a->GetCloserLink(CVector3(3, 0.5f, 0)), b);
    EXPECT_EQ(b->GetCloserLink(CVector3(3, 0.5f, 0)), nullptr);
    CVector3 biased(0, 0, 2);
    a->BiasTowardCentroid(&biased, 0.1f);
    // The centroid is (0.5, 0.5, 2), so a step of 0.1 runs along the diagonal and splits into
    // 0.0707 each for x and y. The 5 below is more than the distance left and stops at the
    // centroid.
    EXPECT_NEAR(biased.x, 0.1f / std::sqrt(2.0f), 1e-5f);
    a->BiasTowardCentroid(&biased, 5.0f);
    EXPECT_EQ(biased, a->GetCentroid()) << "nearer than d: onto the centroid";

    CVector3 heuristic;
    // The nearest corner is (2, 1, 2), 3 away on the ground. The height difference of 2 is left
    // out, and the result is a plain distance, not a squared one.
    EXPECT_FLOAT_EQ(b->GetClosestPosition(CVector3(5, 1, 0), heuristic), std::sqrt(9.0f));
    EXPECT_EQ(heuristic, CVector3(2, 1, 2));
}

TEST_F(NetworkTest, AnUnsortedLinkListMakesLinkEdgesBorderEdgesInTheBorderTestOnly) {
    // A 3 x 3 grid's middle cell has four links; listed backwards, the border walk stops matching
    // them after the first.
    tai::AreaNetwork net = tai::build_area_network(tai::grid_areas(3, 3, 1.0f, 0.0f, 0.0f, 0.0f));
    std::vector<tai::BuiltLink>& links = net.areas[4].links;
    ASSERT_EQ(links.size(), 4u);
    // The border walk expects links in edge order and steps through them alongside the edges;
    // reversing them breaks that rule while leaving every link valid in itself.
    std::reverse(links.begin(), links.end());
    ASSERT_TRUE(Load(net));
    CAreaPathNode* middle = Area(4);
    const CLine2 right(CVector2(1.5f, 1.5f), CVector2(2.5f, 1.5f));
    EXPECT_TRUE(middle->LineIntersectsBorderEdges(right, nullptr)) << "a link edge taken for a border";
    EXPECT_EQ(Index(middle->LineIntersectsLinkEdges(right, nullptr, nullptr)), 5) << "the link test is unaffected";
    // The walk still gets through, so the wrong border answer does not stop a line that crosses a
    // link.
    EXPECT_TRUE(DirectPath(middle, right));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(middle->IsEdgeConnected(k));
}

TEST_F(NetworkTest, DirectPathAndClippingFollowTheLinks) {
    ASSERT_TRUE(Load(tai::build_area_network(tai::two_rooms_with_door())));
    CAreaPathNode* roomA = Area(0);
    EXPECT_TRUE(DirectPath(roomA, CLine2(CVector2(5, 5), CVector2(15, 5)))) << "through the door";
    // At y = 9 the line meets the wall beside the door, whereas at y = 5 it passes through the
    // door area.
    EXPECT_FALSE(DirectPath(roomA, CLine2(CVector2(5, 9), CVector2(15, 9)))) << "into the wall";
    EXPECT_FALSE(DirectPath(nullptr, CLine2(CVector2(5, 5), CVector2(15, 5))));
    EXPECT_TRUE(DirectPath(roomA, CLine2(CVector2(5, 5), CVector2(6, 6))));

    // Each case gives the line, whether it gets cut, where it then ends and the last area it
    // reached. Room A ends at x = 10 and room B at x = 21, which are the cut points expected
    // below.
    struct Clip {
        const char* what;
        CVector3 from, to;
        bool clipped;
        CVector3 toAfter;
        int endArea;
    } clips[] = {
        {"inside the start area", {2, 2, 0}, {8, 8, 1}, false, {8, 8, 1}, 0},
        {"through the door", {5, 5, 0}, {15, 5, 1}, false, {15, 5, 1}, 2},
        {"into the wall", {5, 8, 0}, {15, 8, 1}, true, {10, 8, 1}, 0},
        {"out through room B's far wall", {5, 5, 0}, {25, 5, 1}, true, {21, 5, 1}, 2},
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.what);
        // Clipping moves the end point in place, so each case works on copies. Only x and y are
        // cut back; the height of the end stays at 1 throughout.
        CVector3 from = c.from, to = c.to;
        CAreaPathNode* end = nullptr;
        EXPECT_EQ(ClipLineToBorderEdge(roomA, from, to, &end), c.clipped);
        EXPECT_NEAR(to.x, c.toAfter.x, 1e-4f);
        EXPECT_NEAR(to.y, c.toAfter.y, 1e-4f);
        EXPECT_EQ(to.z, c.toAfter.z);
        EXPECT_EQ(Index(end), c.endArea);
    }
    // The ends differ in height alone, and with no direction on the ground there is no edge to
    // look for.
    CVector3 from(5, 5, 0), to(5, 5, 9);
    CAreaPathNode* end = roomA;
    EXPECT_FALSE(ClipLineToBorderEdge(roomA, from, to, &end)) << "no ground length";
    EXPECT_FALSE(ClipLineToBorderEdge(nullptr, from, to, &end));
}

TEST_F(NetworkTest, DirectPathGivesUpOnANetworkThatLeadsInCircles) {
    // Three cells in a row whose middle cell's link to the right leads back to the left cell: the
    // walk would go left and right for ever.
    tai::AreaNetwork net = tai::build_area_network(tai::grid_areas(3, 1, 1.0f, 0.0f, 0.0f, 0.0f));
    // The right edge of the middle cell now leads to cell 0, so no link reaches cell 2, where the
    // line ends at x = 2.9. The walk has to give up by itself, or this test would never return.
    for (tai::BuiltLink& l : net.areas[1].links)
        if (l.neighbour == 2) l.neighbour = 0;
    for (tai::BuiltLink& l : net.areas[0].links) l.neighbour = 1;
    ASSERT_TRUE(Load(net));
    EXPECT_FALSE(DirectPath(Area(0), CLine2(CVector2(0.5f, 0.5f), CVector2(2.9f, 0.5f))));
}

// Fake compartment boxes for the out-of-area refresh.
std::vector<std::pair<CVector3, CVector3>> g_boxes;
// Boxes are asked for by number from 0 upwards, and false marks the end of the list. The list is
// read afresh on each call, so changing `g_boxes` takes effect at the next refresh.
bool FakeBoxes(int n, CVector3& min, CVector3& max) {
    if (n >= static_cast<int>(g_boxes.size())) return false;
    min = g_boxes[n].first;
    max = g_boxes[n].second;
    return true;
}

TEST_F(NetworkTest, TheOutOfAreaRefreshTakesFiftyAreasACallRoundRobin) {
    // 120 unit cells in a row along x; the loaded boxes cover x from 0 to 60 and from 110 to 112,
    // bounds included.
    ASSERT_TRUE(Load(tai::build_area_network(tai::grid_areas(120, 1, 1.0f, 0.0f, 0.0f, 0.0f))));
    g_boxes = {{CVector3(0, 0, -10), CVector3(60, 1, 10)}, {CVector3(110, 0, 5), CVector3(112, 1, 6)}};
    AIPathFinding::SetCompartmentBoxSource(FakeBoxes);
    for (int i = 0; i < 120; ++i) Area(i)->MarkAsOutOfArea();
    // One character per area, so a single comparison covers the areas that were refreshed and
    // those that had to be left alone.
    auto in_area = [&] {
        std::string s;
        for (int i = 0; i < 120; ++i) s += Area(i)->IsInArea() ? '1' : '0';
        return s;
    };
    AIPathFinding::UpdateAStarNodesOutOfArea();
    EXPECT_EQ(AIPathFinding::g_iLastPathNodeUpdatedOutOfArea, 50);
    EXPECT_EQ(in_area(), "0" + std::string(50, '1') + std::string(69, '0')) << "areas 1-50: the cursor moves first";
    AIPathFinding::UpdateAStarNodesOutOfArea();
    // Area 59 ends at x = 60 exactly and counts, since the bounds are included; area 60 runs on to
    // 61 and does not.
    EXPECT_EQ(in_area(), "0" + std::string(59, '1') + std::string(60, '0')) << "51-100: area 60 reaches past the box";
    // Starting from all in, the next call has to take areas out, which shows that the refresh
    // works in both directions.
    for (int i = 0; i < 120; ++i) Area(i)->MarkAsInArea();
    AIPathFinding::UpdateAStarNodesOutOfArea();
    EXPECT_EQ(AIPathFinding::g_iLastPathNodeUpdatedOutOfArea, 30) << "101-119, then 0-30";
    // The call covers 101 to 119 and 0 to 30, which is 19 + 31 = 50 areas. Areas 31 to 100 keep
    // the mark set above, although some lie outside the boxes.
    EXPECT_EQ(in_area(), std::string(101, '1') + std::string(9, '0') + "11" + std::string(8, '0'))
        << "areas 110 and 111 lie in the second box, heights aside";
    g_boxes.clear();
    AIPathFinding::UpdateAStarNodesOutOfArea();
    // The cursor stood at 30, so 31 is the first area this call looks at.
    EXPECT_FALSE(Area(31)->IsInArea()) << "no compartment loaded: nothing is in area";
    AIPathFinding::ResetAreaPathNodes();
    EXPECT_EQ(AIPathFinding::g_iLastPathNodeUpdatedOutOfArea, 0);
    EXPECT_TRUE(Area(31)->IsInArea());
    FreePropertyMemory();
    // With no areas the call must return early, leaving the cursor at 0.
    AIPathFinding::UpdateAStarNodesOutOfArea(); // nothing to refresh
    EXPECT_EQ(AIPathFinding::g_iLastPathNodeUpdatedOutOfArea, 0);
}

TEST_F(NetworkTest, VolumesSayWhichNetworkAPointIsOnAndTheEarliestWins) {
    std::vector<tai::AreaPolygon> polygons = tai::grid_areas(4, 4, 1.0f, 0.0f, 0.0f, 0.0f, 0);
    for (const tai::AreaPolygon& p : tai::grid_areas(2, 2, 1.0f, 1.0f, 1.0f, 3.0f, 2)) polygons.push_back(p); // a floor above
    ASSERT_TRUE(Load(tai::build_area_network(polygons)));
    // The two points differ in height only, so just the volumes can tell which floor is meant.
    const CVector3 below(1.5f, 1.5f, 0.0f), above(1.5f, 1.5f, 3.0f);
    EXPECT_EQ(CAIAreaPathFinding::WhichNetwork(above), 0) << "no volume: network 0";
    // Network -1 asks the volumes to choose. None is registered yet, so the point at height 3
    // still gets an area of the floor below.
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(above, -1)->GetNetwork(), 0);

    // The small sphere holds `above`, about 0.7 from its centre, but not `below`, about 3.1 away.
    // The large one holds both, so for `above` the order of registration decides.
    TriggerObject* upstairs = Sphere(CVector3(2, 2, 3), 1.5f);
    TriggerObject* wide = Sphere(CVector3(2, 2, 3), 10.0f);
    CAIAreaPathFinding::RegisterAStarVolume(upstairs, 2);
    CAIAreaPathFinding::RegisterAStarVolume(wide, 5);
    // An exact repeat is dropped, the same volume with network 3 is a new record, and a null
    // volume is ignored. That leaves upstairs with 2, wide with 5 and upstairs with 3.
    CAIAreaPathFinding::RegisterAStarVolume(upstairs, 2);
    CAIAreaPathFinding::RegisterAStarVolume(upstairs, 3);
    CAIAreaPathFinding::RegisterAStarVolume(nullptr, 4);
    ASSERT_EQ(g_astar_volumes.size(), 3u) << "equal records once; a volume may carry two networks";
    EXPECT_EQ(CAIAreaPathFinding::WhichNetwork(above), 2) << "the earliest volume that holds it";
    EXPECT_EQ(CAIAreaPathFinding::WhichNetwork(below), 5);
    EXPECT_EQ(CAIAreaPathFinding::WhichNetwork(CVector3(50, 50, 0)), 0);
    EXPECT_EQ(AIPathFinding::GetClosestPathNode(above, -1)->GetNetwork(), 2);
    EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(above));
    EXPECT_FALSE(AIPathFinding::IsPointOnNetwork(below)) << "network 5 has no partition";
    EXPECT_FALSE(AIPathFinding::IsPointOnNetwork(CVector3(3.5f, 3.5f, 3.0f))) << "network 2's cell, not its area";

    // Puts something into the link map first, so that finding it empty after the reset proves
    // something.
    CAIAreaPathFinding::RegisterAStarLinkPoint(upstairs, 0, 2, 1);
    CAIAreaPathFinding::ResetAStarVolumes();
    EXPECT_TRUE(g_astar_volumes.empty());
    EXPECT_TRUE(g_networks.empty()) << "the link map goes with the volumes";
    EXPECT_EQ(CAIAreaPathFinding::WhichNetwork(above), 0);
}

} // namespace area_network_test
