// Level 1_1's mounted machine gun, built from its definition and placed at its trigger as the
// object-creation code will place it: level player 0 mounts it, turns it, its view rides the gun's
// view node, and leaving puts the player back where it stood.

#include "tests/gameloop/level_fixture.h"

#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/object_records.h"
#include "tools/objects/sample_objects.h"
#include "tools/property/property_writer.h"

#include <cmath>

namespace sample_mountedgun_test {

namespace objects = tools::objects;
namespace property = tools::property;
using gameloop_test::LevelTest;

TEST_F(LevelTest, Level1_1sMountedGunCarriesThePlayersView) {
    gameloop_test::ScreenScope screen;
    CCompartment::InitClass(nullptr);
    tools::level::write_sample_disc(dir);
    StartDisc(1, 1);
    Gameloop_LoadLevel(&g_StaticScreen);
    ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);

    // The gun and its trigger.
    ASSERT_GT(g_pNumTriggers, static_cast<int>(property::kSampleGunTriggerNumber));
    TriggerObject& trigger = g_pTriggerObjects[property::kSampleGunTriggerNumber];
    ASSERT_EQ(trigger.GetChildType(), GetStringCRC(objects::kSampleGunName));
    CStaticObject* gun = CStaticObjectFactory::AllocateStaticObject(int(trigger.GetChildType()), -1, nullptr);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->m_pMesh, nullptr);
    EXPECT_EQ(gun->m_pMesh->GetBoundedNodeCount(), 3) << "view, muzzle and shell nodes";
    CMatrix placement;
    trigger.GetMatrix(placement);
    gun->SetTMLocalToWorld(placement);
    gun->Init();
    BSObject gunScript;
    gunScript.m_pTriggerObject = &trigger;
    gun->SetScript(&gunScript);

    // The player stands behind the gun, facing it, and mounts.
    CMatrix stand;
    stand.GetSlot(0);
    stand.SetPos(CVector3(property::kSampleGunPosition[0], property::kSampleGunPosition[1] - 1.0f,
                          property::kSampleStartZ));
    player->SetTMLocalToWorld(stand);
    const CVector3 stood = player->m_tmLocalToWorld.GetPos();
    player->SetUsingMountedMachineGun(true, gun);
    EXPECT_NEAR(player->m_gunYawLimit, property::kSampleGunYawLimit * 3.14159265f / 180.0f, 1e-5f);
    EXPECT_NEAR(player->m_gunPitchLimit, property::kSampleGunPitchLimit * 3.14159265f / 180.0f, 1e-5f);
    player->BeginUpdate(1.0f);
    ASSERT_TRUE(player->IsOnMountedGun());

    // Turning: the gun turns from its placement, the view sits on its view node.
    player->m_gunYaw = 0.4f;
    player->m_gunPitch = -0.2f;
    player->BeginUpdate(1.0f);
    const CVector3 front = gun->m_matrix.GetFront();
    EXPECT_NEAR(std::atan2(-front.x, front.y), player->GetGunYaw(), 1e-3f);
    EXPECT_GT(front.z, 0.0f) << "a negative pitch aims up";
    CMatrix viewNode;
    u32 id = 0;
    bool found = false;
    for (int i = 0; i < gun->m_pMesh->GetBoundedNodeCount() && !found; ++i)
        found = gun->m_pMesh->GetNode(i, &viewNode, &id) && id == objects::MOUNTED_GUN_VIEW_NODE;
    ASSERT_TRUE(found);
    CMatrix eye;
    eye.Multiply(viewNode, gun->m_matrix);
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - eye.GetPos()).Length(), 0.0f, 1e-4f);
    CMatrix camera;
    player->m_camera.GetTMLocalToWorld(camera);
    EXPECT_NEAR((camera.GetPos() - eye.GetPos()).Length(), 0.0f, 1e-4f)
        << "the camera looks from the view node";
    EXPECT_NEAR(camera.GetFront().Dot(front), 1.0f, 1e-3f);

    // Leaving: back where the player stood, 0.01 higher; the gun back at its placement.
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - stood - CVector3(0.0f, 0.0f, 0.01f)).Length(), 0.0f,
                1e-5f);
    EXPECT_NEAR((gun->m_matrix.GetPos() - placement.GetPos()).Length(), 0.0f, 1e-6f);
    gun->SetScript(nullptr);
    g_pWorld->ReleaseAll();
}

} // namespace sample_mountedgun_test
