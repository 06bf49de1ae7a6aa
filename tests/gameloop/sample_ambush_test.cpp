// Level 1_1's ambush, played as docs/examples/soldiers.input plays it: the player steps into the
// ambush trigger behind and left of the start and back, and 15 seconds after the soldiers wake
// soldier 1 has taken cover at A and come to its place behind it, soldier 2 stands at gun 2's point
// with the point claimed and used, and the player has been hit.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/ai.h"
#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/coverpoint.h"
#include "source/ai_core/coverpointbehavior.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/playerstart.h"
#include "source/ai_script/triggerobject.h"
#include "source/Character/animation.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/staticscreen.h"
#include "tools/property/ai_points.h"
#include "tools/property/property_writer.h"

#include <algorithm>
#include <string>

namespace sample_ambush_test {

namespace property = tools::property;
using gameloop_test::LevelTest;

class SampleAmbush : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
        CLight::InitClass(&g_scene);
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        CLight::ShutdownClass();
        LevelTest::TearDown();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            g_frameDel = 1.0f;
            Gameloop_Update(&g_StaticScreen);
        }
    }
    // The soldier spawned nearest to `at` (on the ground plane).
    static CSoldierObject* SoldierNear(const float at[3]) {
        for (BSGO_Basic* o = g_pGermanList; o; o = o->m_pNext) {
            ISceneNode* node = o->GetSceneNode();
            CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
            if (soldier && soldier->m_tmLocalToWorld.GetPos().DistanceXY(CVector3(at[0], at[1], 0.0f)) < 0.5f)
                return soldier;
        }
        return nullptr;
    }
    static TriggerObject* Trigger(unsigned number) {
        return static_cast<int>(number) < g_pNumTriggers ? &g_pTriggerObjects[number] : nullptr;
    }
    // Moves player 0 to (x, y) on the floor, facing +y.
    static void PlacePlayer(CPlayerObject* player, float x, float y) {
        CMatrix m;
        m.GetSlot(0);
        m.SetPos(CVector3(x, y, property::kSampleStartZ));
        player->SetTMLocalToWorld(m);
    }
};

TEST_F(SampleAmbush, TheSoldiersTakeCoverAndManTheGunAndHitThePlayer) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    Frames(30);
    CSoldierObject* first = SoldierNear(property::kSampleSoldierAt);
    CSoldierObject* second = SoldierNear(property::kSampleSoldier2At);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    CPlayerObject* player = g_scene.GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const float health = player->m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH);

    // Before the ambush the soldiers stand where they were made.
    Frames(400);
    EXPECT_LT(first->m_tmLocalToWorld.GetPos().DistanceXY(CVector3(property::kSampleSoldierAt[0],
                                                                   property::kSampleSoldierAt[1], 0.0f)),
              0.1f);
    // A few steps into the trigger and back, as the example walks.
    PlacePlayer(player, property::kSampleAmbushTriggerAt[0], property::kSampleAmbushTriggerAt[1]);
    Frames(20);
    PlacePlayer(player, 0.0f, 0.0f);
    // Over the next 15 seconds soldier 1 takes cover at A and comes to its place behind it.
    CAISoldierObject* ai1 = first->GetAIObject() ? first->GetAIObject()->AsAISoldierObject() : nullptr;
    CAISoldierObject* ai2 = second->GetAIObject() ? second->GetAIObject()->AsAISoldierObject() : nullptr;
    ASSERT_NE(ai1, nullptr);
    ASSERT_NE(ai2, nullptr);
    TriggerObject* a = nullptr;
    for (int i = 0; i < g_pNumTriggers && !a; ++i)
        if (g_pTriggerObjects[i].IsFlexible() && g_pTriggerObjects[i].GetClassName() &&
            std::string(g_pTriggerObjects[i].GetClassName()) == property::kCoverPointClass &&
            g_pTriggerObjects[i].GetID() == property::kSampleCoverPointIds[0])
            a = &g_pTriggerObjects[i];
    ASSERT_NE(a, nullptr);
    CVector3 stand;
    CCoverPoint(a).GetModifiedPosition(stand);
    // Soldier 2 walks to gun 2's point, holds it (marked used) and mans the gun.
    TriggerObject* point = Trigger(property::kSampleGun2WayPointTriggerNumber);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->GetInt("MMGLink"), property::kSampleGun2Link);
    const CVector3 gunPoint(property::kSampleGun2PointAt[0], property::kSampleGun2PointAt[1], 0.0f);
    bool tookA = false, manned = false;
    float closest = 1e9f;
    for (int frame = 0; frame < 15 * 60; ++frame) {
        Frames(1);
        tookA = tookA || (ai1->GetCurrentBehavior() == &ai1->m_coverPoint &&
                          ai1->m_coverPoint.GetCoverPoint().GetTrigger() == a);
        closest = std::min(closest, first->m_tmLocalToWorld.GetPos().DistanceXY(stand));
        manned = manned || (ai2->GetCurrentBehavior() == &ai2->m_mountedMachineGun &&
                            ai2->m_mountedMachineGun.DoIOwnMMG(point) && ai2->m_mountedMachineGun.m_arrived == 1 &&
                            IsMGUsed(point) && second->m_tmLocalToWorld.GetPos().DistanceXY(gunPoint) < 0.35f);
    }
    EXPECT_TRUE(tookA) << "soldier 1 took cover at A";
    EXPECT_LT(closest, 0.5f);
    EXPECT_TRUE(manned) << "soldier 2 at gun 2's point, holding it";

    // The player was hit.
    EXPECT_LT(player->m_bsgoPlayer.GetScriptFloat(BSGO_WORD_HEALTH), health);
}

} // namespace sample_ambush_test
