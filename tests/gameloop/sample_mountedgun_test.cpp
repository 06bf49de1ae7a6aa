// Level 1_1's mounted machine gun, built from its definition and placed at its trigger as the
// object-creation code will place it: level player 0 mounts it, turns it with the C-stick, fires the
// disc's mounted machine gun through its muzzle, a frame drawn through the rasteriser looks from the
// gun's view node, and leaving puts the player back where it stood.

#include "tests/gameloop/level_fixture.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/raster/executor.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/triggerobject.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/game_logic/gameloop.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/staticobject.h"
#include "source/object/worldobject.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "source/gfx/fader.h"
#include "source/input/inputmanager.h"
#include "source/scene/scene.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/raster/raster_fixture.h"
#include "tests/support/pad_source.h"
#include "tools/level/sample_disc.h"
#include "tools/objects/object_records.h"
#include "tools/objects/sample_objects.h"
#include "tools/property/property_writer.h"
#include "tools/weapons/sample_weapons.h"

#include <cmath>

namespace sample_mountedgun_test {

namespace objects = tools::objects;
namespace property = tools::property;
using gameloop_test::LevelTest;

using gameloop_test::DrawnFrame;
using gameloop_test::PixelsApart;
using gameloop_test::RasterScope;

TEST_F(LevelTest, Level1_1sMountedGunCarriesThePlayersView) {
    RasterScope raster;
    gx::raster::RasterExecutor& executor = raster.executor;
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(LoadSampleLevel1_1());
    CPlayerObject* player = g_pPlayers[0];
    ASSERT_NE(player, nullptr);
    // The disc's mounted-gun weapons, one per kind, made with the player.
    ASSERT_NE(player->m_pMountedWeapons[0], nullptr);
    ASSERT_NE(player->m_pMountedWeapons[1], nullptr);
    ASSERT_NE(player->m_pMountedWeapons[2], nullptr);
    EXPECT_EQ(static_cast<u32>(player->m_pMountedWeapons[0]->m_pProperties->crc),
              tools::weapons::kMountedMachineGunCrc);

    // Player 0's pad on port 0.
    console_test::PadSource pads;
    pads.Plug(0);
    InputLoadDefaultKeymaps();
    g_inputMgr.SetKeymap(0, &g_keymap);
    g_inputMgr.SetController(0, 0);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            console_test::NextRetrace();
            g_inputMgr.Update(1.0f);
            g_scene.Update(1.0f);
        }
    };
    auto hold = [&](s8 cx, s8 cy, bool fire) {
        PADStatus s{};
        s.substickX = cx;
        s.substickY = cy;
        s.triggerRight = fire ? 200 : 0;
        pads.Set(0, s);
    };
    frames(console_test::PadSource::kPlugFrames);

    // The gun and its trigger.
    ASSERT_GT(g_pNumTriggers, static_cast<int>(property::kSampleGunTriggerNumber));
    TriggerObject& trigger = g_pTriggerObjects[property::kSampleGunTriggerNumber];
    ASSERT_EQ(trigger.GetChildType(), GetStringCRC(objects::kSampleGunName));
    CStaticObject* gun = CStaticObjectFactory::AllocateStaticObject(int(trigger.GetChildType()), -1, nullptr);
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->m_pMesh, nullptr);
    EXPECT_EQ(gun->m_pMesh->GetNodeCount(), 3) << "view, muzzle and shell nodes";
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
    const std::vector<u8> standing = DrawnFrame(executor);
    player->SetUsingMountedMachineGun(true, gun);
    EXPECT_NEAR(player->m_gunYawLimit, property::kSampleGunYawLimit * 3.14159265f / 180.0f, 1e-5f);
    EXPECT_NEAR(player->m_gunPitchLimit, property::kSampleGunPitchLimit * 3.14159265f / 180.0f, 1e-5f);
    frames(2);
    ASSERT_TRUE(player->IsOnMountedGun());
    EXPECT_EQ(player->GetCurrentWeapon(), player->m_pMountedWeapons[0]) << "an MG42 fires the machine gun";

    // Turning with the C-stick: held left and up, the gun turns from its placement and looks up.
    hold(-100, 100, false);
    frames(10);
    hold(0, 0, false);
    frames(2);
    EXPECT_GT(player->GetGunYaw(), 0.1f) << "held left: the gun turns anticlockwise";
    EXPECT_LT(player->GetGunPitch(), -0.1f) << "pushed up: the gun looks up";
    const CVector3 front = gun->m_matrix.GetFront();
    EXPECT_NEAR(std::atan2(-front.x, front.y), player->GetGunYaw(), 1e-3f);
    EXPECT_GT(front.z, 0.0f) << "a negative pitch aims up";
    CMatrix viewNode;
    u32 id = 0;
    bool found = false;
    for (int i = 0; i < gun->m_pMesh->GetNodeCount() && !found; ++i)
        found = gun->m_pMesh->GetNode(i, &viewNode, &id) && id == objects::MOUNTED_GUN_VIEW_NODE;
    ASSERT_TRUE(found);
    CMatrix eye;
    eye.Multiply(viewNode, gun->m_matrix);
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - eye.GetPos()).Length(), 0.0f, 1e-4f);

    // Firing: with R held the weapon shoots from the gun's muzzle along the gun.
    CWeapon* weapon = player->m_pMountedWeapons[0];
    const int bulletsBefore = g_BulletFactory.GetProjectilePool(true).GetPool().GetUsedCount() +
                              g_BulletFactory.GetProjectilePool(false).GetPool().GetUsedCount();
    hold(0, 0, true);
    frames(2);
    for (int shot = 0; shot < 3; ++shot) {
        player->FireMyWeapon(1.0f); // the script's answer to the fire event
        frames(tools::weapons::kMountedGunFireInterval);
    }
    hold(0, 0, false);
    frames(1);
    CMatrix muzzle;
    muzzle.Multiply(player->m_tmGunMuzzle[0], gun->m_matrix);
    EXPECT_NEAR((weapon->m_fireOrigin - muzzle.GetPos()).Length(), 0.0f, 1e-3f) << "fired from the muzzle";
    EXPECT_NEAR(weapon->m_fireDir.Dot(gun->m_matrix.GetFront()), 1.0f, 1e-3f);
    EXPECT_GT(g_BulletFactory.GetProjectilePool(true).GetPool().GetUsedCount() +
                  g_BulletFactory.GetProjectilePool(false).GetPool().GetUsedCount(),
              bulletsBefore)
        << "rounds in flight";

    // A frame through the rasteriser: the player's camera looks from the gun's view node along the
    // gun, and the picture is the room seen from there, not from where the player stood.
    const std::vector<u8> mounted = DrawnFrame(executor);
    CMatrix camera;
    player->m_camera.GetTMLocalToWorld(camera);
    EXPECT_NEAR((camera.GetPos() - eye.GetPos()).Length(), 0.0f, 1e-3f) << "the camera looks from the view node";
    EXPECT_NEAR(camera.GetFront().Dot(gun->m_matrix.GetFront()), 1.0f, 1e-3f);
    EXPECT_GT(PixelsApart(mounted, std::vector<u8>(mounted.size(), 0)), 640u * 448u / 2) << "the room is drawn";
    EXPECT_GT(PixelsApart(mounted, standing), 640u * 448u / 20) << "from another place";

    // Leaving: back where the player stood, 0.01 higher; the gun back at its placement.
    player->SetUsingMountedMachineGun(false, nullptr);
    EXPECT_NEAR((player->m_tmLocalToWorld.GetPos() - stood - CVector3(0.0f, 0.0f, 0.01f)).Length(), 0.0f,
                1e-5f);
    EXPECT_NEAR((gun->m_matrix.GetPos() - placement.GetPos()).Length(), 0.0f, 1e-6f);
    gun->SetScript(nullptr);
    g_pWorld->ReleaseAll();
}

} // namespace sample_mountedgun_test
