// Level 1_1's AI objects on the sample disc, through whole game frames: the player's AI object (the
// AI's shadow of the player) and the soldier's and the tank's join the global AI list as the player
// starts and the scripts make them (newest first, each announced in the log), and every frame the soldier's AI physics takes the place and facing the soldier had when the
// frame began.

#include "tests/gameloop/level_fixture.h"
#include "tools/property/property_writer.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aitank.h"
#include "source/ai_script/bsgameobject.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/object/tankobject.h"
#include "source/UserInterface/staticscreen.h"
#include "tools/level/sample_disc.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace sample_ai_list_test {

using gameloop_test::LevelTest;
using gameloop_test::Reports;

class SampleAIList : public LevelTest {
protected:
    void TearDown() override {
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    void Frame() {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
};

TEST_F(SampleAIList, ThePlayerTheSoldierAndTheTankJoinTheAIListAndTheSoldiersPhysicsFollowsIt) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
        Frame();

    ASSERT_NE(g_pGermanList, nullptr);
    ASSERT_NE(g_pTankList, nullptr);
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    CTankObject* tank = g_pTankList->GetSceneNode()->AsStaticObject()->AsHierTankObject();
    ASSERT_NE(soldier, nullptr);
    ASSERT_NE(tank, nullptr);
    CAIObject* soldierAI = soldier->GetAIObject();
    CAIObject* tankAI = tank->GetAIObject();
    ASSERT_NE(soldierAI, nullptr);
    ASSERT_NE(tankAI, nullptr);
    EXPECT_NE(soldierAI->AsAISoldierObject(), nullptr);
    EXPECT_EQ(CAITankObject::FindTank(), tankAI->AsAITankObject());
    EXPECT_EQ(soldierAI->GetSceneNode(), soldier);
    EXPECT_EQ(tankAI->GetSceneNode(), tank);

    // Four AI objects (the two soldiers, the tank, the player), the one that joined last at the head;
    // the log names each.
    ASSERT_EQ(g_iAIObjectCount, 4);
    CSoldierObject* second = gameloop_test::SampleSoldier(tools::property::kSampleSpawner2TriggerNumber);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetAIObject(), nullptr);
    ASSERT_NE(g_scene.GetPlayer(0), nullptr);
    CAIObject* playerAI = g_scene.GetPlayer(0)->GetAIObject();
    ASSERT_NE(playerAI, nullptr);
    EXPECT_NE(playerAI->AsAIPlayerObject(), nullptr);
    const std::string& log = Reports();
    const size_t firstSoldier = log.find("AI: soldier AI object");
    std::vector<std::pair<size_t, CAIObject*>> joined = {{firstSoldier, soldierAI},
                                                         {log.find("AI: soldier AI object", firstSoldier + 1),
                                                          second->GetAIObject()},
                                                         {log.find("AI: tank AI object"), tankAI},
                                                         {log.find("AI: player AI object"), playerAI}};
    for (const auto& [at, ai] : joined)
        ASSERT_NE(at, std::string::npos) << log;
    for (const char* count : {"joins the AI list (1)\n", "joins the AI list (2)\n", "joins the AI list (3)\n",
                              "joins the AI list (4)\n"})
        EXPECT_NE(log.find(count), std::string::npos) << count;
    std::sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const CAIObject* listed = CAIObject::GetGlobalListStart();
    for (const auto& [at, ai] : joined) {
        EXPECT_EQ(listed, ai);
        listed = listed ? listed->m_pNext : nullptr;
    }
    EXPECT_EQ(listed, nullptr);

    // The soldier is moved and turned between frames; each frame its AI reads where it stood.
    for (int frame = 0; frame < 10; ++frame) {
        soldier->SetPosition(soldier->m_tmLocalToWorld.GetPos() + CVector3(0.1f, -0.05f, 0.0f));
        soldier->Yaw(0.2f);
        const CVector3 at = soldier->m_tmLocalToWorld.GetPos();
        const CVector3 right = soldier->m_tmLocalToWorld.GetRight();
        const float heading = std::atan2(right.y, right.x);
        Frame();
        CVector3 aiAt;
        soldierAI->GetLocation(&aiAt);
        EXPECT_EQ(aiAt, at) << "frame " << frame;
        EXPECT_NEAR(std::remainder(soldierAI->m_physics.GetDirection().yaw - heading, 6.2831853f), 0.0f,
                    1e-4f)
            << "frame " << frame;
    }
    CVector3 tankAt, tankAIAt;
    tank->GetPosition(tankAt);
    tankAI->GetLocation(&tankAIAt);
    EXPECT_EQ(tankAIAt, tankAt);
}

} // namespace sample_ai_list_test
