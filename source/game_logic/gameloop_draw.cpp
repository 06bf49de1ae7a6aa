// Frame drawing: the 3-D pass of every player view (one full-screen view, or the split-screen view
// ports of a multiplayer match), the heads-up displays and pop-up messages, the fader with the
// front end or the pause menu on top, and the end-of-match sequence. The cameras are placed
// before the scene update (UpdateCameras).
//
// Every pass draws through a draw context of the screen: the players' views through the main draw
// context `g_pDrawContext` over the view port of each player (copied into `g_viewport`), the 2-D
// passes through the screen's orthographic context. Each view is drawn through the player's view
// camera (`Gameloop_ViewCamera`: `g_camera` in single player, else the player's own); its frustum is
// built from that camera and carried into world space once, then handed to the draw context while
// the scene draws the view: the world object culls its compartments against it.
#include "lib/prism/tevstage.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/levelstamps.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/twoplayerrules.h"
#include "source/gfx/fader.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"
#include "source/system/program.h"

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

// The player's view over the view port: the scene's camera, the frustum in world space, the draw
// context's camera and view port.
void SetPlayerView(CPlayerObject& player, const CViewport& viewport) {
    CCamera& camera = Gameloop_ViewCamera(player);
    g_viewport = viewport;
    g_scene.SetCamera(&camera);
    player.m_frustum.Set(camera, g_screen, g_viewport);
    CMatrix cameraToWorld;
    camera.GetTMLocalToWorld(cameraToWorld);
    player.m_frustum.Transform(cameraToWorld);
    g_pDrawContext->SetCamera(camera);
    g_pDrawContext->SetViewport(g_viewport);
}

void DrawSceneForPlayer(CPlayerObject* player, const CViewport& viewport, CFog& fog = g_fog) {
    if (!player || !g_pDrawContext) return;
    SetPlayerView(*player, viewport);
    // The view's planes, in world space once: what lights, volumes and compartments cull against.
    g_pDrawContext->SetFrustum(&player->m_frustum);
    g_pDrawContext->BeginDraw(true);
    g_scene.Draw(*g_pDrawContext, fog);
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
        // The co-op program fades every player's view.
        if (IsCoopProgram())
            CFader::FadeOut(CFader::BLACK, kEndGameFadeTicks, true, 0);
        else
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

// --- the co-op split screen --------------------------------------------------------------------------

constexpr int kCoopFullScreenViewport = 2;

// One co-op view: the render context's fog from the player's own record (each channel halved into
// the graphics library's colour), then the scene.
void DrawCoopView(CPlayerObject* player, const CViewport& viewport, CFog& fog) {
    if (!player || !g_pDrawContext) return;
    if (Prism::RenderContext* context = g_screen.GetRenderContext()) {
        context->SetFogColour(CScreen::ToPrismColour(fog.m_colour));
        context->SetFogStart(fog.m_start);
        context->SetFogEnd(fog.m_end);
    }
    DrawSceneForPlayer(player, viewport, fog);
    g_pDrawContext->EndDraw();
}

CPlayerObject* CoopPlayer(int i) {
    return i >= 0 && i < 2 ? g_pPlayers[i] : nullptr;
}

// The player of the one full-screen view: while paused the camera's player, else the one who paused;
// otherwise player 0, or the camera's player when that is player 1.
int CoopSingleViewPlayer() {
    const int attached = g_pCameraAttachedPlayer ? g_pCameraAttachedPlayer->GetPlayerIndex() : -1;
    if (g_PauseScreen.m_bPaused) return attached >= 0 && attached < 2 ? attached : g_PauseScreen.m_pausingPlayer & 1;
    return attached == 1 ? 1 : 0;
}

void DrawCoopScenes() {
    if (!g_bCoopFullscreen && !g_PauseScreen.m_bPaused) {
        for (int i = 0; i < 2; ++i)
            DrawCoopView(CoopPlayer(i), g_mpViewports[Gameloop_CoopViewportIndex(i)], g_fogCoop[i]);
        return;
    }
    const int k = CoopSingleViewPlayer();
    CPlayerObject* player = CoopPlayer(k);
    CViewport& viewport = g_mpViewports[kCoopFullScreenViewport];
    viewport.m_index = k;
    if (player && g_PauseScreen.m_bPaused) {
        const float fov = player->m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS;
        player->m_camera.SetPerspective(fov, fov * 0.75f);
    }
    DrawCoopView(player, viewport, g_fogCoop[k]);
}

// The heads-up displays and fades: player 0's over the whole screen in the full-screen view,
// otherwise each player's in its half, with the pop-up messages.
void DrawCoopDisplays(CDrawContext* ortho, float ticks) {
    if (g_bCoopFullscreen) {
        g_viewport = g_mpViewports[kCoopFullScreenViewport];
        if (ortho) {
            ortho->SetViewport(g_viewport);
            ortho->BeginDraw(false);
        }
        DrawPlayerDisplay(0, ticks);
        if (ortho) {
            CFader::Draw(*ortho, 0, ticks);
            ortho->EndDraw();
        }
        return;
    }
    for (int i = 0; i < 2; ++i) {
        CViewport& half = g_mpViewports[Gameloop_CoopViewportIndex(i)];
        g_viewport = half;
        const CViewport kept = g_viewport;
        if (ortho) {
            ortho->SetViewport(g_mpViewports[kFullScreenViewport]);
            ortho->BeginDraw(false);
        }
        DrawPlayerDisplay(i, ticks);
        if (ortho) {
            // The fade covers the half: drawn in the whole screen's coordinates over its rectangle.
            ortho->SetViewport(half);
            CFader::Draw(*ortho, i, ticks);
            ortho->SetViewport(g_mpViewports[kFullScreenViewport]);
        }
        g_viewport = kept;
        if (g_pPopUpMessageHandler) g_pPopUpMessageHandler->PopUpMessageHandler_Loop(ticks);
        if (ortho) ortho->EndDraw();
    }
}

// Viewport 2 and player 0's camera again for the full-screen steps that end the frame.
void RestoreCoopMainView() {
    g_viewport = g_mpViewports[kCoopFullScreenViewport];
    if (g_pPlayers[0] && g_pDrawContext) SetPlayerView(*g_pPlayers[0], g_viewport);
}

void DrawCoopFrame(float ticks) {
    if (Prism::RenderContext* context = g_screen.GetRenderContext()) context->SetFogEnable(true);
    DrawCoopScenes();
    if (Prism::RenderContext* context = g_screen.GetRenderContext()) context->SetFogEnable(false);

    CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
    DrawCoopDisplays(ortho, ticks);

    g_viewport = g_mpViewports[kCoopFullScreenViewport];
    if (ortho) {
        ortho->SetViewport(g_viewport);
        ortho->BeginDraw(false);
    }
    if (g_COOPTutorialScreen.m_visible) {
        const CPlayerObject* owner = g_COOPTutorialScreen.m_pPlayer;
        g_viewport = g_mpViewports[Gameloop_CoopViewportIndex(owner && owner == g_pPlayers[1] ? 1 : 0)];
        g_COOPTutorialScreen.Draw();
        g_viewport = g_mpViewports[kCoopFullScreenViewport];
    }
    UpdateXFilesText(ticks);
    CFader::Update(ticks); // nothing in a co-op game: the views faded above
    if (g_GameFlow.m_bInShell || g_GameFlow.m_bEndLevel)
        g_Shell.Draw();
    else
        g_PauseScreen.Draw();
    if (ortho) ortho->EndDraw();

    RestoreCoopMainView();
    if (g_pDrawContext) {
        g_pDrawContext->BeginDraw(false);
        g_pDrawContext->GetModelMatrix() = IdentityWorld();
    }
    if (g_pDrawContext) g_pDrawContext->EndDraw();
    Prism::TevStage::SetPS2StyleOverBright(false, false);
}

} // namespace

void Gameloop_Draw(float ticks) {
    if (g_bGameLoopDrawNeedsWait) WaitScreen();
    g_bGameLoopDrawNeedsWait = 1;
    if (Gameloop_CoopGame()) {
        DrawCoopFrame(ticks);
        return;
    }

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
            // The co-op program fades each view over its own rectangle (the whole-screen fade
            // draws nothing there): without this a match's closing fade would never advance.
            if (ortho && IsCoopProgram()) {
                ortho->SetViewport(kept);
                CFader::Draw(*ortho, i, ticks);
                ortho->SetViewport(g_mpViewports[kFullScreenViewport]);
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
        // The collected-documents text: checked every frame, so that it waits for the controller
        // and stays away once a save point is current.
        if (!FrontEndOrPaused() && g_inputMgr.IsReady(0) && g_GameSettings.GetCurrentSavePointID() == 0)
            UpdateXFilesText(ticks);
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

CCamera& Gameloop_ViewCamera(CPlayerObject& player) {
    if (!g_bInMultiplayerMode && !g_bCoopMultiplayer && &player == g_pPlayers[0]) return g_camera;
    return player.m_camera;
}

void PlacePlayerCamera(CPlayerObject& player, float ticks) {
    CMatrix world;
    player.GetTMLocalToWorld(world);
    CMatrix placement;
    placement.Multiply(player.m_tmCameraOffset, world);
    const float fov = player.m_fieldOfView * GAMELOOP_DEGREES_TO_RADIANS;
    float halfH = fov, halfV = fov * 0.75f;
    if (g_NumPlayers == 2 && !g_bCoopFullscreen) {
        if ((g_GameSettings.Data()->modeFlags & MODE_COOP_VERTICAL_SPLIT) && !g_bInMultiplayerMode) {
            halfH = fov * 0.5f;
        } else {
            const CViewport& half = g_mpViewports[0];
            const float width = static_cast<float>(g_screen.GetWidth());
            const float height = static_cast<float>(g_screen.GetHeight());
            halfH = half.m_width / width * fov;
            halfV = half.m_height / height * fov * 0.75f;
        }
    }
    // The view camera keeps its own clip distances.
    CCamera& view = Gameloop_ViewCamera(player);
    for (CCamera* camera : {&player.m_camera, &view}) {
        camera->SetTMLocalToWorld(placement);
        camera->Orthonormalize();
        camera->SetPerspective(halfH, halfV);
        camera->AttemptUpdate(ticks);
        if (&view == &player.m_camera) break;
    }
}

void UpdateCameras(float ticks) {
    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
        CPlayerObject* player = g_pPlayers[i];
        if (!player) continue;
        // A dead co-op player waiting to be revived watches the partner.
        if (g_bCoopMultiplayer && i < 2 && player->m_respawnTimer > 0.0f)
            DoDeadChaseCamera(player, g_pPlayers[i ^ 1], ticks);
        else
            PlacePlayerCamera(*player, ticks);
    }
}
