// The restart of a level in place: the level's classes, factories, players and compartments are
// reset instead of re-created, and the level-start save data is restored.
#include "source/game_logic/gameloop.h"

#include "lib/system/synctask.h"
#include "source/ai_core/ai.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/compartmenttriggers.h"
#include "source/ai_script/playerstart.h"
#include "source/compartment/compartment.h"
#include "source/display/camera.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/gfx/psmanager.h"
#include "source/input/inputmanager.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/worldobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/system/program.h"
#include "source/tl/pvx_memory.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/UserInterface/subtitles.h"
#include "source/weapons/weaponfactory.h"
#if !SHOOTER_COOP
#include "source/BOT/botman.h"
#endif

namespace {

int NumLocalPlayers() {
    return g_NumPlayers < 1 ? 1 : g_NumPlayers > MAX_LOOP_PLAYERS ? MAX_LOOP_PLAYERS : g_NumPlayers;
}

void RestartPlayers() {
    const int savePoint = g_GameSettings.GetCurrentSavePointID();
    if (g_bInMultiplayerMode) {
        const int players = NumLocalPlayers();
        for (int i = 0; i < players; ++i) {
            CPlayerObject* player = g_pPlayers[i];
            if (!player) continue;
            SMPPlayerData& record = g_GameSettings.Data()->humanPlayers[i];
            player->ReInit();
            player->m_playerIndex = i;
            g_scene.Remove(*player);
            player->m_viewportIndex = record.port >= 0 && record.port < 4 ? record.port : 0;
            player->m_bsgoPlayer.SetPlayer(nullptr);
            g_inputMgr.SetBlockVibrations(false, static_cast<unsigned char>(i));
            RestartPlayer(player, true, record.team);
            player->InitMultiplayer(&record, false);
            g_scene.AddPlayer(player);
        }
        if (players <= 2)
            for (int i = 0; i < players; ++i)
                if (g_pPlayers[i]) g_pPlayers[i]->m_viewportIndex = i;
        g_bBeginMPEndGameFadeOut = 1;
        g_MPShowScoreTimer = 1.0f;
    } else if (Gameloop_CoopGame()) {
        // Both co-op players back on their own starts, on their own controllers.
        for (int i = 0; i < 2; ++i) {
            CPlayerObject* player = g_pPlayers[i];
            if (!player) continue;
            player->ReInit();
            player->m_playerIndex = i;
            g_scene.Remove(*player);
            player->m_viewportIndex = i;
            player->m_bsgoPlayer.SetPlayer(nullptr);
            FindPlayerStartTriggerAndCreatePlayer(i, static_cast<unsigned>(savePoint));
            player->InitMultiplayer(Gameloop_CoopPlayerRecord(i), false);
            g_scene.AddPlayer(player);
        }
    } else if (CPlayerObject* player = g_pPlayers[0]) {
        player->ReInit();
        g_scene.Remove(*player);
        player->m_bsgoPlayer.SetPlayer(nullptr);
        g_scene.AddPlayer(player);
        FindPlayerStartTriggerAndCreatePlayer(0, static_cast<unsigned>(savePoint));
    }
}

} // namespace

void Gameloop_Restart() {
    PvxAllocIdScope allocId("Gameloop_Restart");
    g_LoopState = GLS_RESTARTING;

    // 1. Lights, scene, cameras, glare and the sky box.
    CLight::ResetClass();
    g_scene.Reset();
    g_scene.Remove(g_camera);
    if (g_pPlayers[0]) g_scene.Remove(g_pPlayers[0]->m_camera);
    if (Gameloop_CoopGame() && g_pPlayers[1]) g_scene.Remove(g_pPlayers[1]->m_camera);
    g_scene.SetCamera(&g_camera);
    CGlare::ResetClass();
    // The projectors scripts and triggers made: the restarted triggers and scripts make them again,
    // and kept, they would fill the pool over a few restarts.
    CProjector::ResetClass();
    if (CSkyBox* skyBox = CSkyBox::GetInstance()) {
        g_scene.Remove(*skyBox);
        g_scene.SetSkyBox(skyBox);
    }

    // 2. The level-start save data and the compartments.
    g_GameSettings.RestoreSaveData();
    CCompartment::GlobalReset();
    if (g_pWorld) g_pWorld->ReleaseAll();
    Gameloop_AcquireCompartments(true);

    // 3. Factories and queues.
    g_AnimObjFactory.Reset();
    CStaticObjectFactory::Reset();
    CPSManager::Reset();
    g_BulletFactory.Reset();
    g_WeaponFactory.Reset();
    CDecalManager::GetSingleton()->Reset();
    CDestructorQueue::Reset();
#if !SHOOTER_COOP
    if (g_bInMultiplayerMode) BotRestart();
#endif

    // 4. Objectives, AI and scripts.
    g_Objectives.Reset();
    g_LoopState = GLS_RUNNING;
    AI::Restart();
#if SHOOTER_COOP
    ClearCompartmentTriggers(); // the restarted triggers register themselves again
#endif
    BSUtilInitScriptingSystem(true);

    // 5. Players.
    RestartPlayers();

    // 6. Level settings, world, sound and subtitles.
    LoadLevelSettings();
    if (g_pWorld) {
        g_scene.Remove(*g_pWorld);
        g_scene.SetWorld(g_pWorld);
    }
    SoundQuickRestart();
    RestartSubtitles();

    // 7. The level's one-shot sound bank.
    const int mission = g_GameSettings.GetCurrentMission();
    const int level = g_GameSettings.GetCurrentLevel();
    if (mission == 1 || mission == 5) {
        while (g_OneShotLoadState == 1) {
            SYNCTASK_run(0);
            SoundSync();
            WaitScreen();
        }
        const int bank =
            g_GameSettings.GetCurrentSavePointID() != 0 ? g_GameSettings.GetCurrentOneShotBankID() : 1;
        if (bank >= 0) LoadOneShotSound(bank, mission, level);
    } else {
        g_OneShotLoadState = 2;
    }

    // 8. Wait for the compartments and the bank.
    while ((g_pWorld && g_pWorld->GetQueuedRequests()) || g_OneShotLoadState == 1) {
        SYNCTASK_run(0);
        SoundSync();
        if (g_pWorld) g_pWorld->BeginUpdate(1.0f);
        WaitScreen();
    }

    // 9. Volume, the saved level state, the pause menu and the frame count.
    SoundSetMasterVolume(127);
    g_GameSettings.RestoreSerializedData();
    if (!g_GameSettings.CurrentLevelIsShell()) {
        g_PauseScreen.Reset(nullptr, false);
        if (IsCoopProgram()) g_COOPTutorialScreen.Reset(nullptr);
    }
    g_bCoopFullscreen = 0;
    g_logicalFrameNum = 0;
}
