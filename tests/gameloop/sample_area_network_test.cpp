// Level 1_1's area network on the sample disc: loaded with the level's property data, the player's
// start and the soldier's place lie on network 0 and a search between them keeps to it; network 1,
// over compartment 2's floor, is out of area until that compartment streams in.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/aiareapathfinding.h"
#include "source/ai_core/aipathfinding.h"
#include "source/Character/animation.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/scene/scene.h"
#include "source/game_logic/gameloop.h"
#include "source/object/soldierobject.h"
#include "source/object/worldobject.h"
#include "source/UserInterface/staticscreen.h"
#include "tests/support/console_test.h"
#include "tools/level/sample_disc.h"
#include "tools/property/property_writer.h"

namespace sample_area_network_test {

using gameloop_test::LevelTest;
namespace property = tools::property;

class SampleAreaNetwork : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
        CLight::InitClass(&g_scene); // the lights' block the level's draw methods link to
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        CLight::ShutdownClass();
        LevelTest::TearDown();
    }
};

// Every area of `network` in area (or every one out of area).
bool NetworkInArea(int network, bool in) {
    int seen = 0;
    for (int i = 0; i < g_iNumPathFindingAreas; ++i) {
        if (g_pPathFindingAreas[i].GetNetwork() != network) continue;
        ++seen;
        if (g_pPathFindingAreas[i].IsInArea() != in) return false;
    }
    return seen > 0;
}

TEST_F(SampleAreaNetwork, TheSoldierAndThePlayersStartShareNetworkZeroAndCompartment2BringsNetworkOneInArea) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    ASSERT_EQ(g_iNumPathFindingBSP, 2);

    const CVector3 start(0.0f, 0.0f, property::kSampleStartZ);
    const CVector3 soldier(property::kSampleSoldierAt[0], property::kSampleSoldierAt[1], property::kSampleSoldierAt[2]);
    CAreaPathNode* startArea = AIPathFinding::GetClosestPathNode(start, -1);
    CAreaPathNode* soldierArea = AIPathFinding::GetClosestPathNode(soldier, -1);
    ASSERT_NE(startArea, nullptr);
    ASSERT_NE(soldierArea, nullptr);
    EXPECT_EQ(startArea->GetNetwork(), 0);
    EXPECT_EQ(soldierArea->GetNetwork(), 0);
    EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(start));
    EXPECT_TRUE(AIPathFinding::IsPointOnNetwork(soldier));
    const CVector3 tank(property::kSampleTankAt[0], property::kSampleTankAt[1], property::kSampleTankAt[2]);
    EXPECT_FALSE(AIPathFinding::IsPointOnNetwork(tank)) << "the tank's footprint is left out";

    // From the player's start to the soldier: every leg, and the last one to the soldier, on network 0.
    CAIAreaPathFinding walker;
    walker.m_vPosition = start;
    walker.m_vDestination = soldier;
    ASSERT_NE(walker.GetSearchNode(nullptr, soldierArea, start, soldier), nullptr);
    EXPECT_EQ(walker.m_pCurrentArea, startArea);
    std::vector<CVector3> corners;
    for (CAreaSearchNode* n = walker.m_path.GetFirst(); n; n = n->GetNext()) corners.push_back(n->m_vPosition);
    corners.push_back(soldier);
    for (size_t leg = 0; leg + 1 < corners.size(); ++leg) {
        for (int i = 0; i <= 20; ++i) {
            const CVector3 p = corners[leg] + (corners[leg + 1] - corners[leg]) * (static_cast<float>(i) / 20.0f);
            ASSERT_TRUE(AIPathFinding::IsPointOnNetwork(p)) << "leg " << leg << " at " << p.x << ", " << p.y;
            ASSERT_EQ(AIPathFinding::GetClosestPathNode(p, -1)->GetNetwork(), 0);
        }
    }
    walker.CleanupAStarPathWalk();

    // Compartments 0 and 1 are loaded: network 0 lies in the first room, network 1 beyond it.
    ASSERT_EQ(g_pWorld->GetCompartment(2), nullptr);
    AIPathFinding::UpdateAStarNodesOutOfArea(); // fewer than 50 areas: one call refreshes them all
    EXPECT_TRUE(NetworkInArea(0, true));
    EXPECT_TRUE(NetworkInArea(1, false));

    const CWorldObject::SAcquireSet wanted = {{0, 1, 2, -1}};
    g_pWorld->Acquire(wanted, false, false);
    for (int frame = 0; frame < 600 && g_pWorld->GetQueuedRequests(); ++frame) {
        g_pWorld->BeginUpdate(1.0f);
        console_test::sleep_ticks(OSMillisecondsToTicks(16));
    }
    ASSERT_NE(g_pWorld->GetCompartment(2), nullptr);
    AIPathFinding::UpdateAStarNodesOutOfArea();
    EXPECT_TRUE(NetworkInArea(0, true));
    EXPECT_TRUE(NetworkInArea(1, true));
}

} // namespace sample_area_network_test
