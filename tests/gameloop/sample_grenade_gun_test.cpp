// Level 1_1's soldier with the player as its target in the attack state: the mounted-gun point behind
// gun 1 (facing away from the player) is passed over for gun 2's, and taken without a target, and a grenade lying still two units from the
// soldier makes it the grenade's handler (event 174) and starts a "GrenadeResponse" script.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_core/aiobject.h"
#include "source/ai_core/aisoldier.h"
#include "source/ai_core/grenaderesponse.h"
#include "source/ai_core/mmgbehavior.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/Character/animation.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/thrownbullet.h"
#include "tools/property/property_writer.h"
#include "tools/script/level_script.h"

#include <string>

namespace sample_grenade_gun_test {

using gameloop_test::LevelTest;

class SampleGrenadeAndGun : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        Norv::Character::Animation::Init();
    }
    void TearDown() override {
        Norv::Character::Animation::Shutdown();
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    void Frame() {
        g_frameDel = 1.0f;
        Gameloop_Update(&g_StaticScreen);
    }
    // Loads the level, lets the soldier appear and makes the player its target in the attack state.
    CAISoldierObject* SoldierAttackingThePlayer() {
        if (!LoadSampleLevel1_1()) return nullptr;
        for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
            Frame();
        for (int frame = 0; frame < 10; ++frame)
            Frame();
        CSoldierObject* soldier = gameloop_test::SampleSoldier();
        CPlayerObject* player = g_scene.GetPlayer(0);
        CAIObject* ai = soldier ? soldier->GetAIObject() : nullptr;
        if (!ai || !player || ai->ChooseTarget(70.0f) != player->GetScriptObject()) return nullptr;
        ai->SetHighLevelState(AI_STATE_ATTACK);
        return ai->AsAISoldierObject();
    }
};

TEST_F(SampleGrenadeAndGun, TheGunPointFacingAwayIsPassedOver) {
    gameloop_test::ScreenScope screen;
    CAISoldierObject* ai = SoldierAttackingThePlayer();
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(CMountedMachineGunBehavior::GetMMGPointCount(), 2) << "the gun points of both guns";
    TriggerObject* point = CMountedMachineGunBehavior::GetMMGPoint(0);
    EXPECT_EQ(point->GetInt("MMGLink"), tools::property::kSampleGunLink);
    EXPECT_EQ(point->GetInt("Team"), 0);
    ASSERT_NE(point->m_pScriptObject, nullptr);
    EXPECT_EQ(std::string(point->m_pScriptObject->m_pClass->m_szName), tools::script::kSampleGunPointClass);

    // The player beside the gun would crowd it out: it stands farther back, still behind the gun.
    CAIObject* playerAI = g_scene.GetPlayer(0)->GetAIObject();
    CVector3 at;
    point->GetPosition(at);
    playerAI->m_physics.UpdatePositionFrom(at + CVector3(0.0f, -8.0f, 0.0f));
    // Gun 1 cannot cover the player; gun 2, deeper in the room and facing the start, can.
    EXPECT_EQ(ai->m_mountedMachineGun.ChooseMMGPoint(), CMountedMachineGunBehavior::GetMMGPoint(1))
        << "the gun facing the player, not the one facing away";
    EXPECT_EQ(CMountedMachineGunBehavior::GetMMGPoint(1)->GetInt("MMGLink"), tools::property::kSampleGun2Link);
    // Without a target the same point would do.
    ai->GetTargeting()->SetTarget(nullptr);
    EXPECT_EQ(ai->m_mountedMachineGun.ChooseMMGPoint(), point);
}

TEST_F(SampleGrenadeAndGun, AGrenadeLyingStillBesideTheSoldierStartsItsResponse) {
    gameloop_test::ScreenScope screen;
    CAISoldierObject* ai = SoldierAttackingThePlayer();
    ASSERT_NE(ai, nullptr);
    CSoldierObject* soldier = ai->GetSoldierObject();
    ASSERT_NE(soldier, nullptr);
    CThrownBullet grenade;
    grenade.m_type = THROWN_GRENADE;
    grenade.m_tmLocalToWorld.SetPos(soldier->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 2.0f, 0.0f));
    g_scene.Add(grenade);
    CGrenadeResponseBehavior::GrenadeAlive(&grenade);
    CGrenadeResponseBehavior::UpdateGrenade(&grenade);
    ASSERT_TRUE(CGrenadeResponseBehavior::IsBeingHandled(&grenade));
    const SActiveGrenade* entry = CGrenadeResponseBehavior::GetActive(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->handler, soldier);
    EXPECT_EQ(entry->responseEvent, 174);

    CGrenadeResponseBehavior& response = ai->m_grenadeResponse;
    ASSERT_TRUE(response.UpdateHeuristicScore());
    EXPECT_EQ(response.GetCurrentHeuristicScore(), 95.0f);
    ASSERT_TRUE(response.StartBehavior());
    ASSERT_NE(response.GetScriptObject(), nullptr);
    EXPECT_EQ(std::string(response.GetScriptObject()->m_pClass->m_szName), tools::script::kGrenadeResponseClass);
    response.ReleaseResources();
    CGrenadeResponseBehavior::GrenadeDestroyed(&grenade);
    g_scene.Remove(grenade);
}

// The response's script ends it a second after it starts (`GrenadeResponseFinished` with the
// grenade from the response's record): the soldier lets go of the grenade and its response scores 0.
TEST_F(SampleGrenadeAndGun, TheResponseScriptEndsTheResponseASecondAfterItStarts) {
    gameloop_test::ScreenScope screen;
    CAISoldierObject* ai = SoldierAttackingThePlayer();
    ASSERT_NE(ai, nullptr);
    CSoldierObject* soldier = ai->GetSoldierObject();
    ASSERT_NE(soldier, nullptr);
    CThrownBullet grenade;
    grenade.m_type = THROWN_GRENADE;
    grenade.m_fuse = 10.0f * tools::script::kGrenadeResponseTicks; // it lies there throughout
    grenade.m_tmLocalToWorld.SetPos(soldier->m_tmLocalToWorld.GetPos() + CVector3(0.0f, 2.0f, 0.0f));
    g_scene.Add(grenade);
    CGrenadeResponseBehavior::GrenadeAlive(&grenade);
    CGrenadeResponseBehavior::UpdateGrenade(&grenade);
    ASSERT_TRUE(CGrenadeResponseBehavior::IsBeingHandled(&grenade));
    CGrenadeResponseBehavior& response = ai->m_grenadeResponse;
    ASSERT_TRUE(response.UpdateHeuristicScore());
    ASSERT_TRUE(response.StartBehavior());

    for (int frame = 0; frame + 2 < tools::script::kGrenadeResponseTicks; ++frame)
        Frame();
    EXPECT_TRUE(CGrenadeResponseBehavior::IsBeingHandled(&grenade)) << "still handled just before the second";
    EXPECT_EQ(response.GetCurrentHeuristicScore(), 95.0f);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_FALSE(CGrenadeResponseBehavior::IsBeingHandled(&grenade)) << "the script finished the response";
    const SActiveGrenade* entry = CGrenadeResponseBehavior::GetActive(0);
    ASSERT_NE(entry, nullptr) << "the grenade is still live";
    EXPECT_EQ(entry->handler, nullptr);
    EXPECT_EQ(response.GetCurrentHeuristicScore(), 0.0f);
    response.ReleaseResources();
    CGrenadeResponseBehavior::GrenadeDestroyed(&grenade);
    g_scene.Remove(grenade);
}

} // namespace sample_grenade_gun_test
