// Frame drawing: the 3-D pass of every player view (one full-screen view, or the split-screen view
// ports of a multiplayer match), the heads-up displays and pop-up messages, the fader with the
// front end or the pause menu on top, and the end-of-match sequence. The cameras are placed
// before the scene update (UpdateCameras).
//
// Every pass draws through a draw context of the screen: the players' views through the main draw
// context `g_pDrawContext` over the view port of each player (copied into `g_viewport`), the 2-D
// passes through the screen's orthographic context. Each view's frustum is built from the player's
// camera and carried into world space once, then handed to the draw context while the scene draws
// the view: the world object culls its compartments against it.
#include "lib/prism/tevstage.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/levelstamps.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/fader.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"

namespace {

constexpr int kFullScreenViewport = 6;
constexpr int kFirstQuadrant = 2;
constexpr float kEndGameFadeTicks = 60.0f;

// The view port of player i for the number of players.
const CViewport& PlayerViewport(int i, const CPlayerObject* player) {
    if (g_NumPlayers == 2) return g_mpViewports[i & 1];
    if (g_NumPlayers == 1) return g_mpViewports[kFullScreenViewport];
    const int quadrant = player ? (player->m_viewportIndex & 3) : (i & 3);
    return g_mpViewports[kFirstQuadrant + quadrant];
}

void DrawSceneForPlayer(CPlayerObject* player, const CViewport& viewport) {
    if (!player || !g_pDrawContext) return;
    g_viewport = viewport;
    g_scene.SetCamera(&player->m_camera);
    player->m_frustum.Set(player->m_camera, g_screen, g_viewport);
    CMatrix cameraToWorld;
    player->m_camera.GetTMLocalToWorld(cameraToWorld);
    player->m_frustum.Transform(cameraToWorld);
    g_pDrawContext->SetCamera(player->m_camera);
    g_pDrawContext->SetViewport(g_viewport);
    // The view's planes, in world space once: what lights, volumes and compartments cull against.
    g_pDrawContext->SetFrustum(&player->m_frustum);
    g_pDrawContext->BeginDraw(true);
    g_scene.Draw(*g_pDrawContext, g_fog);
    g_pDrawContext->SetFrustum(nullptr);
}

bool FrontEndOrPaused() {
    return g_GameFlow.m_bInShell || g_PauseScreen.m_bPaused;
}

void DrawPlayerDisplay(int i, float ticks) {
    CPlayerObject* player = g_pPlayers[i];
    if (!player || !g_inputMgr.IsReady(static_cast<signed char>(i))) return;
    if (!FrontEndOrPaused() || player->m_hud.m_bLetterbox) player->m_hud.Draw(ticks);
}

void EndOfMatch(float ticks) {
    if (!g_bInMultiplayerMode || !g_bMPEndLevel) return;
    if (g_MPShowScoreTimer > 0.0f) {
        g_MPShowScoreTimer -= ticks;
    } else if (g_bBeginMPEndGameFadeOut) {
        CFader::FadeOut(CFader::BLACK, kEndGameFadeTicks);
        g_bBeginMPEndGameFadeOut = 0;
    }
    if (!CFader::IsFading() && !g_bBeginMPEndGameFadeOut) {
        g_GameSettings.Data()->currentSave.SetLevelCompleted(true);
        g_GameFlow.m_bEndLevel = 1;
    }
}

// The world matrix of the main context's last pass.
const CMatrix& IdentityWorld() {
    static const CMatrix identity = [] {
        CMatrix m;
        m.GetSlot(0);
        return m;
    }();
    return identity;
}

} // namespace

void Gameloop_Draw(float ticks) {
    if (g_bGameLoopDrawNeedsWait) WaitScreen();
    g_bGameLoopDrawNeedsWait = 1;

    if (Prism::RenderContext* context = g_screen.GetRenderContext()) context->SetFogEnable(true);
    if (g_bInMultiplayerMode && g_PauseScreen.m_bPaused) {
        const int controller = g_PauseScreen.m_pausingPlayer & 3;
        CPlayerObject* player = g_pPlayers[controller];
        CViewport viewport = g_mpViewports[kFullScreenViewport];
        if (player) {
            viewport.m_index = player->m_viewportIndex;
            const float fov = player->m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS;
            player->m_camera.SetPerspective(fov, fov * 0.75f);
        }
        DrawSceneForPlayer(player, viewport);
        if (g_pDrawContext) g_pDrawContext->EndDraw();
    } else if (g_bInMultiplayerMode) {
        for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
            DrawSceneForPlayer(g_pPlayers[i], PlayerViewport(i, g_pPlayers[i]));
            if (g_pDrawContext && g_pPlayers[i]) g_pDrawContext->EndDraw();
        }
    } else {
        DrawSceneForPlayer(g_pPlayers[0], g_viewport);
        if (g_pDrawContext && g_pPlayers[0] && !g_bCoopMultiplayer) g_pDrawContext->EndDraw();
    }
    if (Prism::RenderContext* context = g_screen.GetRenderContext()) context->SetFogEnable(false);

    CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
    if (g_bInMultiplayerMode || g_bCoopMultiplayer) {
        for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
            g_viewport = PlayerViewport(i, g_pPlayers[i]);
            CViewport kept = g_viewport;
            if (ortho) {
                ortho->SetViewport(g_mpViewports[kFullScreenViewport]);
                ortho->BeginDraw(false);
            }
            DrawPlayerDisplay(i, ticks);
            if (g_NumPlayers == 3 && i == 2 && !FrontEndOrPaused() && g_pPlayers[0]) {
                g_viewport = g_mpViewports[kFirstQuadrant + (g_iActiveViewPort & 3)];
                g_pPlayers[0]->m_hud.DrawFragCount(true, false);
            }
            g_viewport = kept;
            if (g_pPopUpMessageHandler) g_pPopUpMessageHandler->PopUpMessageHandler_Loop(ticks);
            if (ortho) ortho->EndDraw();
        }
    } else {
        if (ortho) {
            ortho->SetViewport(g_viewport);
            ortho->BeginDraw(false);
        }
        DrawPlayerDisplay(0, ticks);
        if (!FrontEndOrPaused() && g_bStampsThisLevel) UpdateXFilesText(ticks);
        if (g_pPopUpMessageHandler) g_pPopUpMessageHandler->PopUpMessageHandler_Loop(ticks);
        if (ortho) ortho->EndDraw();
    }

    if (g_bInMultiplayerMode)
        g_viewport = g_mpViewports[kFullScreenViewport];
    else if (g_bCoopMultiplayer)
        g_viewport = g_mpViewports[kFirstQuadrant];
    if (ortho) {
        ortho->SetViewport(g_viewport);
        ortho->BeginDraw(false);
    }
    if (g_bCoopMultiplayer) UpdateXFilesText(ticks);
    CFader::Update(ticks);
    if (g_GameFlow.m_bInShell || g_GameFlow.m_bEndLevel)
        g_Shell.Draw();
    else
        g_PauseScreen.Draw();
    if (ortho) ortho->EndDraw();

    if (g_pDrawContext) {
        g_pDrawContext->BeginDraw(false);
        g_pDrawContext->GetModelMatrix() = IdentityWorld();
    }
    EndOfMatch(ticks);
    if (g_pDrawContext) g_pDrawContext->EndDraw();
    Prism::TevStage::SetPS2StyleOverBright(false, false);
}

void PlacePlayerCamera(CPlayerObject& player, float ticks) {
    CMatrix world;
    player.GetTMLocalToWorld(world);
    CMatrix camera;
    camera.Multiply(player.m_tmCameraOffset, world);
    player.m_camera.SetTMLocalToWorld(camera);
    player.m_camera.Orthonormalize();
    const float fov = player.m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS;
    if (g_NumPlayers == 2) {
        if ((g_GameSettings.Data()->modeFlags & MODE_COOP_VERTICAL_SPLIT) && !g_bInMultiplayerMode) {
            player.m_camera.SetPerspective(fov * 0.5f, fov * 0.75f);
        } else {
            const CViewport& half = g_mpViewports[0];
            const float width = static_cast<float>(g_screen.GetWidth());
            const float height = static_cast<float>(g_screen.GetHeight());
            player.m_camera.SetPerspective(half.m_width / width * fov, half.m_height / height * fov * 0.75f);
        }
    } else {
        player.m_camera.SetPerspective(fov, fov * 0.75f);
    }
    player.m_camera.AttemptUpdate(ticks);
}

void UpdateCameras(float ticks) {
    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i)
        if (CPlayerObject* player = g_pPlayers[i]) PlacePlayerCamera(*player, ticks);
}
