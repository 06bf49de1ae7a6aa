// The co-op players' bodies on the sample level 5_1: each player's own skin made once at the level
// start, carrying every first-person weapon, replaced by a skin change and absent (but harmless)
// when the level lacks its definition.

#include "tests/gameloop/level_fixture.h"

#include "platform/os/host.h"
#include "source/compartment/compartment.h"
#include "source/game_logic/gameloop.h"
#include "source/object/animatedplayer.h"
#include "source/object/playerobject.h"
#include "source/object/playerweapon.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/system/crc.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/weapon.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/coop_program.h"
#include "tools/level/sample_disc.h"

#include <string>

namespace coop_body_test {

// Each test starts with level 5_1 fully loaded for two players. The level start makes the bodies,
// so the tests look at the result in the players, the scene and the report, and then change skins,
// weapons or the screen split.
class CoopBody : public gameloop_test::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        platform::set_logging(true);
        // Both values must be set before the level loads, since the bodies are made during that
        // load.
        g_bCoopMultiplayer = 1;
        g_NumPlayers = 2;
        CCompartment::InitClass(nullptr);
        tools::level::write_sample_disc(dir);
        StartDisc(5, 1);
        // Cleared right before the load, so the report holds the lines of the load and nothing
        // from the set-up.
        gameloop_test::Reports().clear();
        Gameloop_LoadLevel(&g_StaticScreen);
        ASSERT_EQ(g_GameLoop.m_loadState, LLS_DONE);
    }
    void TearDown() override {
        CSoldierObject::ResetClassPartitions();
        LevelTest::TearDown();
    }
    // Walks the whole scene and counts the nodes that are player bodies. This finds a replaced
    // body that was left behind, which the player's own pointer would not show.
    static int BodiesInScene() {
        int n = 0;
        for (ISceneNode* node = g_scene.GetNodesBegin(); node; node = node->GetNextNode())
            if (node->AsAnimatedPlayerObject()) ++n;
        return n;
    }
    static bool Logged(const std::string& line) { return gameloop_test::Reports().find(line) != std::string::npos; }

    // As members, these two are in place before SetUp loads the level and go away after TearDown.
    shooter_test::ScopedCoopProgram m_program{true};
    gameloop_test::ScreenScope m_screen;
};

TEST_F(CoopBody, EachPlayerGetsItsOwnSkinOnceWithAllItsWeapons) {
    EXPECT_TRUE(Logged("player 0 body playera")) << gameloop_test::Reports();
    EXPECT_TRUE(Logged("player 1 body playerb"));
    EXPECT_EQ(BodiesInScene(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CPlayerObject* player = g_pPlayers[i];
        CAnimatedPlayer* body = player->GetBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetPlayer(), player);
        EXPECT_EQ(body->GetScriptObject(), player->GetScriptObject());
        EXPECT_EQ(player->m_bsgoPlayer.m_pBody.Get(), body) << "scripts reach the body through the player";
        ASSERT_FALSE(player->GetWeaponIds().empty());
        // The body's weapon slots follow the order of the player's weapon ids, so one running
        // index pairs them.
        int slot = 0;
        for (const auto& [crc, weapon] : player->GetWeaponIds()) {
            (void)weapon;
            const CWeapon* mirrored = body->GetWeapon(slot++);
            ASSERT_NE(mirrored, nullptr) << std::hex << crc;
            EXPECT_EQ(static_cast<u32>(mirrored->m_crc), crc);
            // 999 rounds, as far as the weapon holds them.
            CWeapon* full = g_WeaponFactory.CreateWeaponByCRC(static_cast<int>(crc), nullptr, 999);
            ASSERT_NE(full, nullptr);
            EXPECT_EQ(mirrored->GetLoaded() + mirrored->GetCarried(), full->GetLoaded() + full->GetCarried());
            g_WeaponFactory.DestroyWeapon(full);
        }
        // A second set-up (a revival) only mirrors the weapons again.
        player->InitMultiplayer(nullptr, true);
        EXPECT_EQ(player->GetBody(), body);
    }
    EXPECT_EQ(BodiesInScene(), 2);
    EXPECT_NE(g_pPlayers[0]->GetBody(), g_pPlayers[1]->GetBody());
}

TEST_F(CoopBody, ASkinChangeReplacesTheBodyOnlyForAPlayerIndex) {
    CPlayerObject* player = g_pPlayers[0];
    CAnimatedPlayer* before = player->GetBody();
    ASSERT_NE(before, nullptr);
    const int skinB = static_cast<int>(GetStringCRC("playerb"));

    // The players here are 0 and 1, so 2 names neither and the change is turned down.
    player->CoopChangeMesh(2, skinB);
    EXPECT_EQ(player->GetBody(), before) << "index 2 keeps the body";
    EXPECT_TRUE(g_scene.IsNodeInScene(before)) << "and puts it back";

    gameloop_test::Reports().clear();
    player->CoopChangeMesh(0, skinB);
    CAnimatedPlayer* after = player->GetBody();
    ASSERT_NE(after, nullptr);
    // A skin change passes only the checksum of the name, so the report shows a number where the
    // level start shows the name.
    EXPECT_TRUE(Logged("player 0 body 0x")) << gameloop_test::Reports();
    EXPECT_TRUE(g_scene.IsNodeInScene(after));
    EXPECT_EQ(after->GetPlayer(), player);
    EXPECT_NE(after->GetWeapon(0), nullptr) << "the new body carries the weapons";
    // Still two: the old body has left the scene. From here on the old pointer is not used again.
    EXPECT_EQ(BodiesInScene(), 2);

    // A skin the level does not define: no body, one line, and the body's users skip it.
    gameloop_test::Reports().clear();
    player->CoopChangeMesh(0, 0x0BADF00D);
    EXPECT_EQ(player->GetBody(), nullptr);
    EXPECT_TRUE(Logged("player 0: no body 0x0badf00d in the level")) << gameloop_test::Reports();
    EXPECT_EQ(player->m_bsgoPlayer.m_pBody.Get(), nullptr);
    EXPECT_EQ(BodiesInScene(), 1);
    // Both calls normally reach for the body, and the player has none now, so they have to pass
    // without touching it.
    player->UpdateBody();
    player->SetWeaponEnable(player->GetWeaponIds().begin()->first, false);
    // The next set-up finds no body and makes the player's own skin again.
    player->InitMultiplayer(nullptr, true);
    ASSERT_NE(player->GetBody(), nullptr);
    EXPECT_EQ(BodiesInScene(), 2);
}

TEST_F(CoopBody, TheBodyHoldsTheWeaponInHandOrNothing) {
    CPlayerObject* player = g_pPlayers[0];
    CAnimatedPlayer* body = player->GetBody();
    ASSERT_NE(body, nullptr);
    const u32 first = player->GetWeaponIds().begin()->first;
    player->SetWeaponEnable(first, true);
    ASSERT_TRUE(player->CycleWeapon(1, first));
    player->SetWeaponEnable(first, true);
    ASSERT_NE(body->GetCurrentWeapon(), nullptr);
    EXPECT_EQ(static_cast<u32>(body->GetCurrentWeapon()->m_crc), first);
    // Which hand holds a weapon is left open, so an object in either one counts.
    EXPECT_TRUE(body->GetAttachedObjectAt("rt_hand") || body->GetAttachedObjectAt("lt_hand"));

    // Disabled while no other weapon can be chosen: empty hands.
    for (const auto& entry : player->GetWeaponIds())
        if (entry.first != first) player->SetWeaponEnable(entry.first, false);
    ASSERT_FALSE(player->CanPlayerSwitchWeapon());
    player->SetWeaponEnable(first, false);
    EXPECT_EQ(body->GetCurrentWeapon(), nullptr);
    EXPECT_EQ(body->GetAttachedObjectAt("rt_hand"), nullptr);
    EXPECT_EQ(body->GetAttachedObjectAt("lt_hand"), nullptr);

    // Enabled again, and after holstering and unholstering, the partner sees the weapon in hand.
    auto held = [&] {
        return body->GetCurrentWeapon() &&
               (body->GetAttachedObjectAt("rt_hand") || body->GetAttachedObjectAt("lt_hand"));
    };
    player->SetWeaponEnable(first, true);
    EXPECT_TRUE(held()) << "enabled";
    player->HolsterWeapon(true);
    EXPECT_FALSE(body->GetAttachedObjectAt("rt_hand") || body->GetAttachedObjectAt("lt_hand")) << "holstered";
    player->HolsterWeapon(false);
    EXPECT_TRUE(held()) << "unholstered";
}

TEST_F(CoopBody, EachViewIsProjectedForItsPartOfTheScreen) {
    CPlayerObject& player = *g_pPlayers[0];
    // The field of view value is half of the horizontal angle, so 40 degrees give a view 80
    // degrees wide.
    const float f = player.m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS;
    ASSERT_FLOAT_EQ(player.m_fieldOfView, 40.0f);
    // Vertical is three quarters of horizontal for a whole screen: 80 by 60 degrees. Views above
    // each other keep the width and halve the height, 80 by 30. Views side by side halve the
    // width, 40 by 60. With one player over the whole screen the split setting makes no
    // difference, as the last two rows show.
    const struct {
        const char* what;
        int fullscreen;
        bool sideBySide;
        float halfH, halfV;
    } cases[] = {
            {"one above the other", 0, false, f, 0.375f * f},
            {"side by side", 0, true, 0.5f * f, 0.75f * f},
            {"one player over the whole screen", 1, false, f, 0.75f * f},
            {"full screen, side by side chosen", 1, true, f, 0.75f * f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_bCoopFullscreen = c.fullscreen;
        u32& mode = g_GameSettings.Data()->modeFlags;
        // Only the split bit changes; the other mode flags keep their values.
        mode = c.sideBySide ? (mode | MODE_COOP_VERTICAL_SPLIT) : (mode & ~MODE_COOP_VERTICAL_SPLIT);
        PlacePlayerCamera(player, 0.0f);
        EXPECT_NEAR(player.m_camera.GetHFOV(), 2.0f * c.halfH, 1e-5f);
        EXPECT_NEAR(player.m_camera.GetVFOV(), 2.0f * c.halfV, 1e-5f);
    }
    // This global is not set in the fixture's SetUp, so the test puts it back itself.
    g_bCoopFullscreen = 0;
}

} // namespace coop_body_test
