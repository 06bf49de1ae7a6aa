// Level 1_1's single-player view through whole game frames: a rifle round's tracer in front of the
// player is drawn by the rasteriser and a grenade there is seen (the scene asks each whether the view
// sees it); the view is drawn through the scripts' camera `g_camera`, so a script's far clip distance
// changes what the frame draws, and `DoSomethingInteresting` sends a soldier to the player's eye.

#include "tests/gameloop/level_fixture.h"

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/journal.h"
#include "platform/vi/vi.h"
#include "source/ai_script/bifuncs.h"
#include "source/Character/animation.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/object/playerobject.h"
#include "source/object/soldierobject.h"
#include "source/scene/scene.h"
#include "source/UserInterface/staticscreen.h"
#include "source/weapons/projectilebullet.h"
#include "source/weapons/thrownbullet.h"
#include "source/weapons/weaponfactory.h"
#include "tests/support/builtin_harness.h"

#include <bit>

namespace sample_view_test {

using gameloop_test::DrawnFrame;
using gameloop_test::PixelsApart;
using gameloop_test::RasterScope;

constexpr int kRifleRound = 5; // the sample disc's rifle round
constexpr int kGrenade = 1;

class SampleView : public gameloop_test::SampleCharacterLevelTest {
protected:
    // Loads the level and lets it settle, with the soldier made.
    bool Loaded() {
        if (!LoadSampleLevel1_1()) return false;
        for (int frame = 0; frame < 120 && g_iAIObjectCount < 3; ++frame)
            Frames(1);
        Frames(10);
        return g_pPlayers[0] != nullptr;
    }
    // The player's eye and view axes.
    struct View {
        CVector3 eye, forward, right;
    };
    static View PlayerView() {
        View v;
        const CCamera& camera = g_pPlayers[0]->m_camera;
        camera.GetPosition(v.eye);
        camera.GetForward(v.forward);
        camera.GetRightward(v.right);
        return v;
    }
    // The drawing commands one game frame sends the graphics processor.
    static size_t DrawCalls() {
        while (platform::gx_held_at_break())
            VIWaitForRetrace();
        GxJournal journal;
        platform::gx_set_journal(&journal);
        g_bGameLoopDrawNeedsWait = 0;
        UpdateCameras(1.0f);
        Gameloop_Draw(1.0f);
        GXDrawDone();
        platform::gx_set_journal(nullptr);
        return journal.select(GXJ_DRAW).size();
    }
    static void FarClipPlane(float distance) {
        shooter_test::BuiltinHarness h;
        EXPECT_TRUE(h.call(BIFunc_SetFarClipPlane, {std::bit_cast<s32>(distance)}, 1, 1));
    }
};

TEST_F(SampleView, ATracerInFrontOfThePlayerIsDrawnAndAGrenadeIsSeen) {
    RasterScope raster;
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(Loaded());
    // The tracer's texture, from the disc, as the game's start-up loads it.
    CProjectileBullet::InitClass(&g_screen);
    ASSERT_NE(CProjectileBullet::s_pTracerTexture, nullptr);
    const std::vector<u8> before = DrawnFrame(raster.executor);
    ASSERT_EQ(PixelsApart(before, DrawnFrame(raster.executor)), 0u) << "a frame drawn again is the same";
    const View v = PlayerView();

    // A round crossing the view ten units ahead, its tracer showing from the first step.
    auto* round = static_cast<CProjectileBullet*>(g_BulletFactory.CreateBullet(
        kRifleRound, true, v.eye + v.forward * 10.0f - v.right * 3.0f, v.right, 6.0f, CLSN_PLAYER_BULLET, 1.0f,
        nullptr));
    ASSERT_NE(round, nullptr);
    round->m_tracerDelay = 0.0f;
    round->BeginUpdate(1.0f);
    round->AttemptUpdate(1.0f);
    EXPECT_GT(PixelsApart(before, DrawnFrame(raster.executor)), 20u) << "the tracer is drawn";
    EXPECT_TRUE(round->IsVisible(*g_pDrawContext));
    g_BulletFactory.DestroyBullet(round);

    // A grenade two units ahead answers the view that it is seen (the sample grenade has no model
    // to show); one behind the eye does not.
    CBullet* grenade = g_BulletFactory.CreateBullet(kGrenade, false, v.eye + v.forward * 2.0f, v.forward, 0.0f,
                                                    CLSN_PLAYER_BULLET, 1.0f, nullptr);
    ASSERT_NE(grenade, nullptr);
    DrawnFrame(raster.executor);
    EXPECT_TRUE(grenade->IsVisible(*g_pDrawContext));
    g_BulletFactory.DestroyBullet(grenade);
    grenade = g_BulletFactory.CreateBullet(kGrenade, false, v.eye - v.forward * 2.0f, v.forward, 0.0f,
                                           CLSN_PLAYER_BULLET, 1.0f, nullptr);
    ASSERT_NE(grenade, nullptr);
    EXPECT_FALSE(grenade->IsVisible(*g_pDrawContext));
    g_BulletFactory.DestroyBullet(grenade);
    CProjectileBullet::ShutdownClass();
}

TEST_F(SampleView, AScriptsFarClipPlaneChangesWhatThePlayerSees) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(g_scene.GetCamera(), &g_camera) << "the single-player view is the scripts' camera";
    const size_t full = DrawCalls();
    ASSERT_GT(full, 0u);

    FarClipPlane(0.5f);
    EXPECT_EQ(g_camera.m_far, 0.5f);
    EXPECT_LT(DrawCalls(), full) << "what lies beyond half a unit is left out";
    EXPECT_EQ(g_pDrawContext->GetCamera(), &g_camera);
    EXPECT_EQ(g_pPlayers[0]->m_camera.m_far, 200.0f) << "the player's own camera keeps its distance";

    FarClipPlane(200.0f);
    EXPECT_EQ(DrawCalls(), full) << "and comes back";
}

TEST_F(SampleView, DoSomethingInterestingSendsTheCallerToThePlayersEye) {
    gameloop_test::ScreenScope screen;
    ASSERT_TRUE(Loaded());
    CSoldierObject* soldier = gameloop_test::SampleSoldier();
    ASSERT_NE(soldier, nullptr);
    UpdateCameras(1.0f);
    const View v = PlayerView();
    ASSERT_GT(v.eye.Length(), 0.1f) << "the eye is away from the world origin";
    shooter_test::BuiltinHarness h;
    ASSERT_TRUE(h.call(BIFunc_DoSomethingInteresting, {}, 0, 0, nullptr, static_cast<ISceneNode*>(soldier)));
    EXPECT_EQ(soldier->m_moveTarget.x, v.eye.x);
    EXPECT_EQ(soldier->m_moveTarget.y, v.eye.y);
    EXPECT_EQ(soldier->m_moveTarget.z, v.eye.z);
}

} // namespace sample_view_test
