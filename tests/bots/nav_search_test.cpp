// The searches over the bots' records: the flood, the cover search, threat points and corner
// glances, in the walled room with its pillar and blocks (tools/bots/nav_networks.h).

#include "tests/bots/bot_nav_fixture.h"

#include "source/BOT/botenemy.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace nav_search_test {

namespace tb = tools::bots;
using bots_test::BotNavTest;

std::vector<short> Flood(short start) {
    std::vector<short> order;
    g_FSearch.BeginSearch(start, 100.0f);
    short area;
    while (g_FSearch.GetNextArea(area)) order.push_back(area);
    return order;
}

// Link hops from `start` to every area (-1: out of reach), by a plain breadth-first walk.
std::vector<int> Hops(int start) {
    std::vector<int> hops(static_cast<size_t>(g_iNumPathFindingAreas), -1);
    std::vector<int> queue = {start};
    hops[static_cast<size_t>(start)] = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
        const CAreaPathNode& area = g_pPathFindingAreas[queue[i]];
        for (int l = 0; l < area.NumLinks(); ++l) {
            const int n = static_cast<int>(area.Link(l).Neighbour());
            if (hops[static_cast<size_t>(n)] < 0) {
                hops[static_cast<size_t>(n)] = hops[static_cast<size_t>(queue[i])] + 1;
                queue.push_back(n);
            }
        }
    }
    return hops;
}

TEST_F(BotNavTest, TheFloodGoesOutBreadthFirstInLinkOrder) {
    ASSERT_TRUE(Build(tb::grid_network(3, 3)));
    // From the middle: itself, its four neighbours as its links list them, then the corners.
    std::vector<short> expected = {4};
    for (int l = 0; l < Area(4)->NumLinks(); ++l) expected.push_back(static_cast<short>(Area(4)->Link(l).Neighbour()));
    std::vector<short> order = Flood(4);
    ASSERT_EQ(order.size(), 9u);
    EXPECT_EQ(std::vector<short>(order.begin(), order.begin() + 5), expected);
    EXPECT_EQ(std::set<short>(order.begin() + 5, order.end()), (std::set<short>{0, 2, 6, 8}));
    EXPECT_TRUE(Flood(9).empty()) << "a start outside the network floods nothing";
    EXPECT_TRUE(Flood(-1).empty());
}

TEST_F(BotNavTest, TheFloodHandsOutAtMostThirtyTwoAreasAlsoPastIndex512) {
    Reports().clear();
    ASSERT_TRUE(Build(tb::grid_network(30, 20)));
    EXPECT_NE(Reports().find("InitBotAreaData: 600 areas, more than 512"), std::string::npos) << Reports();
    for (short start : {short(15), short(315), short(590)}) {
        SCOPED_TRACE(start);
        const std::vector<short> order = Flood(start);
        ASSERT_EQ(order.size(), 32u);
        EXPECT_EQ(order[0], start);
        EXPECT_EQ(std::set<short>(order.begin(), order.end()).size(), 32u) << "no area twice";
        // Breadth first: the hops from the start never go down along the order, and every area
        // nearer than the last one handed out was handed out.
        const std::vector<int> hops = Hops(start);
        for (size_t i = 1; i < order.size(); ++i) EXPECT_LE(hops[order[i - 1]], hops[order[i]]) << i;
        const std::set<short> handed(order.begin(), order.end());
        for (int a = 0; a < g_iNumPathFindingAreas; ++a) {
            if (hops[a] >= 0 && hops[a] < hops[order.back()]) {
                EXPECT_TRUE(handed.count(static_cast<short>(a))) << a;
            }
        }
    }
    // A 40-area chain from its end: the first 32, in order.
    CleanBotAreaData();
    FreePropertyMemory();
    ASSERT_TRUE(Build(tb::chain_network(40)));
    std::vector<short> chain = Flood(0);
    ASSERT_EQ(chain.size(), 32u);
    for (short i = 0; i < 32; ++i) EXPECT_EQ(chain[static_cast<size_t>(i)], i);
}

// --- cover ---------------------------------------------------------------------------------------

// A bot south of the pillar with a submachine gun's ranges (4 to 30), a threat to the north-west.
class CoverTest : public BotNavTest {
protected:
    void SetUp() override {
        BotNavTest::SetUp();
        ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
        bot = Bot(CVector3(10, 4, 0));
        bot->m_BotWeapons[0].m_IdealRangeGraph.Set(SMG_IdealRange, 2);
        bot->m_currentWeapon = 0;
    }
    bool Find(sCoverData& out) { return FindCover2(AreaAt(10, 4), threat, bot, out); }

    CBotObject* bot = nullptr;
    CVector3 threat{4, 18, 0};
};

TEST_F(CoverTest, TheBestEndIsThePillarCornerThatStillSeesTheThreat) {
    EXPECT_FLOAT_EQ(bot->GetMinWeaponRange(), 4.0f);
    EXPECT_FLOAT_EQ(bot->GetMaxWeaponRange(), 30.0f);
    sCoverData cover;
    Reports().clear();
    ASSERT_TRUE(Find(cover));
    // The pillar's south face, end B (8.5, 8.5): its other end and the 1.6 block's corners score better
    // but cannot see the threat past the pillar.
    EXPECT_EQ(cover.m_pEdge, Edge(11.5f, 8.5f, 8.5f, 8.5f));
    EXPECT_EQ(cover.m_iArea, AreaAt(10, 7));
    EXPECT_EQ(cover.m_iSlot, 3);
    EXPECT_EQ(cover.m_iVertex, VertexAt(8.5f, 8.5f));
    const CVector3 points[5] = {{12.25f, 8.5f, 0}, {11.5f, 8.5f, 0}, {10, 8.5f, 0}, {8.5f, 8.5f, 0}, {7.75f, 8.5f, 0}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cover.m_vPoints[i], points[i]) << i;
    EXPECT_FLOAT_EQ(cover.m_fLengthSq, 9.0f);
    // Score: 4.74 from the bot, 10.51 from the threat (within range), facing 0.845.
    EXPECT_NEAR(s_BestScore, 4.7434f - 0.5f * (10.5119f - 4.7434f) - 0.84549f * 25.0f, 1e-3f);
    EXPECT_NE(Reports().find("CalcCoverScore ( 8.50, 8.50 ) = -19.28\t = Best\n"), std::string::npos) << Reports();
}

TEST_F(CoverTest, VisibilityIsTestedOnlyForEndsThatBeatTheBest) {
    sCoverData cover;
    const int before = m_walls.calls;
    ASSERT_TRUE(Find(cover));
    EXPECT_EQ(m_walls.calls - before, s_nVisChecks) << "the search's only lines are its visibility tests";
    // Every end scored is logged; fewer were tested for visibility.
    int scored = 0;
    for (size_t at = Reports().find("CalcCoverScore ("); at != std::string::npos; at = Reports().find("CalcCoverScore (", at + 1))
        ++scored;
    EXPECT_GT(s_nVisChecks, 0);
    EXPECT_LT(s_nVisChecks, scored);
}

TEST_F(CoverTest, ThePresentCoverAndATeammatesCoverAreSkipped) {
    sCoverData first;
    ASSERT_TRUE(Find(first));

    // Asked again from the cover it holds, the bot gets another one.
    bot->m_CoverData = first;
    sCoverData second;
    ASSERT_TRUE(Find(second));
    EXPECT_NE(second.m_iVertex, first.m_iVertex);

    // A teammate moving to (mode 1) or at (mode 2) that cover keeps the bot off it in team deathmatch.
    bot->m_CoverData = sCoverData();
    CBotObject* mate = Bot(CVector3(2, 2, 0), bot->m_mpTeam);
    mate->m_CoverData = first;
    struct Case {
        int teamDM, mateTeam, mode;
        bool skipped;
    };
    for (const Case c : {Case{1, bot->m_mpTeam, 1, true}, Case{1, bot->m_mpTeam, 2, true}, Case{1, bot->m_mpTeam, 3, false},
                         Case{1, bot->m_mpTeam + 1, 2, false}, Case{0, bot->m_mpTeam, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.teamDM << " " << c.mateTeam << " " << c.mode);
        g_bTeamDM = c.teamDM;
        mate->m_mpTeam = c.mateTeam;
        mate->m_iCombatMode = c.mode;
        EXPECT_EQ(TeammateUsingCoverPoint(first.m_iVertex, bot), c.skipped);
        sCoverData found;
        ASSERT_TRUE(Find(found));
        EXPECT_EQ(found.m_iVertex != first.m_iVertex, c.skipped);
    }
    EXPECT_FALSE(TeammateUsingCoverPoint(first.m_iVertex, mate)) << "a bot's own cover is not a teammate's";
}

TEST_F(BotNavTest, WithoutCoverTheSearchLeavesItsAnswerUntouched) {
    // No walls around the grid: no edge gives cover.
    ASSERT_TRUE(Build(tb::grid_network(3, 3)));
    CBotObject* bot = Bot(CVector3(0.5f, 0.5f, 0));
    sCoverData out;
    out.m_iArea = 77;
    EXPECT_FALSE(FindCover2(0, CVector3(2.5f, 2.5f, 0), bot, out));
    EXPECT_FALSE(FindCover2(-1, CVector3(2.5f, 2.5f, 0), bot, out));
    EXPECT_FALSE(FindCover2(0, CVector3(2.5f, 2.5f, 0), nullptr, out));
    EXPECT_EQ(out.m_iArea, 77);
}

// --- threat points -------------------------------------------------------------------------------

TEST_F(BotNavTest, ThreatPointsAreVisibleCornersBeyondThreeUnitsAtMostFive) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    SBotEnemyRecord enemy;
    enemy.m_vLastKnownPosition = CVector3(18, 18, 0);

    // Without an enemy: none.
    CBotObject* bot = Bot(CVector3(15, 15, 0));
    bot->m_nThreatPoints = 3;
    EXPECT_FALSE(FindThreatPoints2(AreaAt(15, 15), 40.0f, bot));
    EXPECT_EQ(bot->m_nThreatPoints, 0);

    // North-east of the pillar and the blocks the bot is beyond their south and west faces: more
    // corners than it keeps.
    bot->m_pCurrentEnemy = &enemy;
    EXPECT_TRUE(FindThreatPoints2(AreaAt(15, 15), 40.0f, bot));
    EXPECT_EQ(bot->m_nThreatPoints, botnav::MAX_THREAT_POINTS);
    CVector3 at;
    bot->GetPosition(at);
    for (int i = 0; i < bot->m_nThreatPoints; ++i) {
        const CVector3& p = bot->m_vThreatPoints[i];
        EXPECT_GT(p.DistanceXY(at), botnav::MIN_TP_DIST) << i;
        EXPECT_TRUE(IsPointVisible(at, p)) << i;
        EXPECT_NE(GetCoverEdge(VertexAt(p.x, p.y)), nullptr) << "a cover edge's end";
    }

    // Beside the low block's corner (5.5, 13.5), 0.7 away: that corner is left out.
    CBotObject* near = Bot(CVector3(6, 14, 0));
    near->m_pCurrentEnemy = &enemy;
    FindThreatPoints2(AreaAt(6, 14), 40.0f, near);
    for (int i = 0; i < near->m_nThreatPoints; ++i) EXPECT_FALSE(near->m_vThreatPoints[i] == CVector3(5.5f, 13.5f, 0)) << i;

    // In the L corridor beside its inside corner, the one corner there is within 3: point 0 stays
    // the enemy's last known position.
    CleanBotAreaData();
    FreePropertyMemory();
    ASSERT_TRUE(Build(tb::l_corridor()));
    CBotObject* cornered = Bot(CVector3(2.5f, 0.5f, 0));
    cornered->m_pCurrentEnemy = &enemy;
    EXPECT_FALSE(FindThreatPoints2(AreaAt(2.5f, 0.5f), 40.0f, cornered));
    EXPECT_EQ(cornered->m_nThreatPoints, 0);
    EXPECT_EQ(cornered->m_vThreatPoints[0], enemy.m_vLastKnownPosition);
    // From the corridor's far end it is one.
    cornered->m_tmLocalToWorld.SetPos(CVector3(0.5f, 0.5f, 0));
    EXPECT_TRUE(FindThreatPoints2(AreaAt(0.5f, 0.5f), 40.0f, cornered));
    ASSERT_EQ(cornered->m_nThreatPoints, 1);
    EXPECT_EQ(cornered->m_vThreatPoints[0], CVector3(4, 1, 0));
}

// --- corner glances ------------------------------------------------------------------------------

TEST_F(BotNavTest, WalkingPastAPillarCornerGlancesAroundIt) {
    ASSERT_TRUE(Build(tb::walled_room_with_pillar()));
    const short area = static_cast<short>(AreaAt(10, 7.5f)); // south of the pillar: its south face
    struct Case {
        const char* what;
        CVector3 dir, pos;
        bool found;
        CVector3 look;
    };
    const float d = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"east past end A (11.5, 8.5): look north along the east face", {1, 0, 0}, {11, 7.5f, 0}, true, {0, 1, 0}},
        {"west past end B (8.5, 8.5): look north along the west face", {-1, 0, 0}, {9, 7.5f, 0}, true, {0, 1, 0}},
        {"west: end A crossed the wrong way, end B not reached", {-1, 0, 0}, {12.6f, 7.5f, 0}, false, {}},
        {"east, still far from end A", {1, 0, 0}, {6, 7.5f, 0}, false, {}},
        {"north-east past end A: found, not sideways", {d, d, 0}, {11, 7.5f, 0}, true, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVector3 look(9, 9, 9);
        EXPECT_EQ(StealthLook2(area, c.dir, c.pos, look), c.found);
        if (c.found) {
            EXPECT_EQ(look, c.look);
        }
    }
    EXPECT_FLOAT_EQ(InsideShadow2(CVector3(2, 0, 0), CVector3(0, 0, 0), CVector3(0, 1, 0)), 2.0f);
    CVector3 look;
    EXPECT_FALSE(StealthLook2(-1, CVector3(1, 0, 0), CVector3(), look));
}

} // namespace nav_search_test
