// The level's end: the epilogue (outro and credits movies, the outro screen) and the level
// shutdown that frees what the level load built.
#include "source/BOT/botman.h"
#include "source/Character/animation.h"
#include "source/Character/skeleton.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/objectives.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/tutorialmenu.h"
#include "source/system/program.h"
#include "source/UserInterface/subtitles.h"
#include "source/ai_core/ai.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsutil.h"
#include "source/compartment/compartment.h"
#include "source/display/light.h"
#include "source/display/projector.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/decals.h"
#include "source/gfx/glare.h"
#include "source/gfx/psmanager.h"
#include "source/staticmesh/staticmesh.h"
#include "source/object/objectfactory.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/object/animobject.h"
#include "source/object/worldobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/movieplayer.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/soundsystem.h"
#include "source/system/prismloader.h"
#include "source/tl/pvx_memory.h"
#include "source/system/tlt.h"
#include "source/weapons/weaponfactory.h"

#include <cstdio>
#include <cstring>

namespace {

// Ends a level in two stages. Gameloop_Level_Epilogue has to come first, because it still uses the
// shell, the pause menu and the world that Gameloop_Shutdown takes down. For a level that was
// beaten and not exited, it plays the end movies from memory on loan from g_pWorld and then runs
// the outro menu. Gameloop_Shutdown works from users to owners: the scene goes before the objects
// it was given, and data shared by characters goes after the characters.
constexpr int kEpilogueShellRuns = 20;
// The same as one tick of play, since Gameloop_Update hands the shell t * 20. The epilogue's 20
// settling runs therefore add up to 400.
constexpr unsigned kShellStepMs = 20;

// The movie's file with its extension replaced by ".MAD".
void MovieFileName(const char* movie, char* out, size_t size) {
    // A name too long for the buffer is cut short but still terminated, so the searches below stay
    // inside it.
    std::snprintf(out, size, "%s", movie);
    char* dot = std::strrchr(out, '.');
    char* slash = std::strrchr(out, '\\');
    char* slash2 = std::strrchr(out, '/');
    if (slash2 > slash) slash = slash2;
    // Only a dot after the last separator starts an extension. In "fmv\end.1\outro" the last dot
    // belongs to the folder, so nothing is cut and the result is "fmv\end.1\outro.MAD".
    if (dot && dot > slash) *dot = '\0';
    size_t length = std::strlen(out);
    // The copy writes five bytes, the terminator included, so length + 4 must be below size. If it
    // isn't, the name stays without an extension.
    if (length + 4 < size) std::memcpy(out + length, ".MAD", 5);
}

// Plays one of the level's end movies ("outro" or "credits") when its file exists.
void PlayEndMovie(const char* movie, const char* text, const char* time) {
    if (!movie || !movie[0]) return;
    // A name of STRING_SIZE - 1 characters with no extension grows to STRING_SIZE + 4 bytes with
    // ".MAD" and the terminator, which the 8 spare bytes cover.
    char file[CMovieSettings::STRING_SIZE + 8];
    MovieFileName(movie, file, sizeof file);
    // Both early returns come before the player is created and the world is released, so a missing
    // movie leaves the compartments alone.
    if (!TLT_FileExists(file)) return;

    CMovieSettings& settings = g_GameSettings.m_movieSettings;
    CMoviePlayer* player = new CMoviePlayer;
    if (g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES))
        player->SetupSubtitle(true, text, settings.m_movieFont, settings.m_movieBack, time,
                              g_GameSettings.Get_Language());
    int size = -1;
    void* memory = nullptr;
    // The compartments are released before the world is asked for the loan. With no world, or when
    // the loan is null, the player gets a null buffer and size 0, never the -1 that size starts
    // with.
    if (g_pWorld) {
        g_pWorld->ReleaseAll();
        memory = g_pWorld->Borrow(size);
    }
    player->PlayMovie(memory, memory ? size : 0, file, MovieCallBack);
    // The loan goes back only once PlayMovie has returned, and it is handed back even if Borrow
    // gave null.
    if (g_pWorld) g_pWorld->Return();
    delete player;
}

// Closes the pause menu and lets the shell settle until it is down.
void SettlePauseMenu() {
    // The loop below doesn't rely on UnpauseGame clearing m_bPaused at once: it keeps stepping the
    // shell and the menu until the flag drops. It has no frame wait or time limit, so those two
    // updates must be able to finish the closing.
    if (g_PauseScreen.m_bPaused) g_PauseScreen.UnpauseGame();
    while (g_PauseScreen.m_bPaused) {
        g_Shell.Process(kShellStepMs);
        g_PauseScreen.Update(1.0f);
    }
}

} // namespace

void Gameloop_Level_Epilogue() {
    SoundQuickRestart();
    // Off for the whole epilogue. Every path reaches the last line, which turns it on again.
    g_PauseScreen.m_bEnabled = 0;
    for (int i = 0; i < kEpilogueShellRuns; ++i)
        g_Shell.Process(kShellStepMs);
    for (int i = 0; i < 3; ++i)
        WaitScreen();
    TLT_LoadFileNormal_UnLock();

    SCoreGameSettings* data = g_GameSettings.Data();
    // Read before DoBeatTheLevelDuties runs, so the branch below doesn't depend on what that call
    // does to the save.
    const bool beaten = data->currentSave.LevelCompleted();
    if (beaten && !g_GameFlow.m_bExitLevel) {
        if (!g_bInMultiplayerMode) {
            g_GameSettings.DoBeatTheLevelDuties(g_GameSettings.GetCurrentLevel());
            CMovieSettings& movies = g_GameSettings.m_movieSettings;
            PlayEndMovie(movies.m_outroMovie, movies.m_outroText, movies.m_outroTime);
            PlayEndMovie(movies.m_creditsMovie, movies.m_creditsText, movies.m_creditsTime);
            SettlePauseMenu();
            g_PauseScreen.m_bInGameloop = 1;
            // A save made on the end-of-level menus goes on to the next level (co-op: back to its
            // menu, the player marked as saved).
            g_GameFlow.m_bLevelEndSave = 1;
            g_PauseScreen.DoGameloop("Outro.fng");
            g_GameFlow.m_bLevelEndSave = 0;
            g_Objectives.Reset();
        } else {
            // A multiplayer restart skips the outro menu, but the objectives are still reset.
            if (!g_PauseScreen.m_bMPRestart) {
                SettlePauseMenu();
                g_PauseScreen.m_bInGameloop = 1;
                g_PauseScreen.DoGameloop("MPOutro.fng");
            }
            g_Objectives.Reset();
        }
    }
    g_PauseScreen.m_bEnabled = 1;
}

void Gameloop_Shutdown() {
    PvxAllocIdScope allocId("Gameloop_Shutdown");
    Gameloop_Progress(0.0001f, "Shutdown");

    g_LoopState = GLS_SHUTDOWN;
    WaitScreen();
    // WaitScreen sets the state to GLS_WAITING, so the shutdown state has to be set a second time.
    g_LoopState = GLS_SHUTDOWN;

    CHeadsUpDisplay::Shutdown();
    // The scene has been given the world, the sky box and the players, so it is shut down before
    // they are destroyed.
    g_scene.Shutdown();
    CSkyBox::DestroyInstance();
    // The particle kinds hold meshes read from the level's files: they go before what holds those.
    CPSManager::Reset();
    CPSManager::DeInitDefs();

    delete g_pWorld;
    // Cleared because other code tests g_pWorld before using it, as PlayEndMovie does.
    g_pWorld = nullptr;
    CCompartment::UnLoadShared();

    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
        if (!g_pPlayers[i]) continue;
        // The script object is a member of the player, so it is destroyed while the player still
        // exists. The slot is then nulled, since the frame code takes a non-null slot for a live
        // player.
        g_pPlayers[i]->m_bsgoPlayer.Destroy();
        delete g_pPlayers[i];
        g_pPlayers[i] = nullptr;
    }

#if !SHOOTER_COOP
    if (g_bInMultiplayerMode) BotRestart();
#endif

    g_BulletFactory.Shutdown();
    g_WeaponFactory.Shutdown();
    g_pWeaponFactory = nullptr;
    g_pBulletFactory = nullptr;
    CStaticObjectFactory::Shutdown();
    g_AnimObjFactory.Shutdown();
    CDecalManager::ResetSingleton();
    CGlare::ShutdownClass();
    CProjector::ShutdownClass();
    CLight::ResetClass();
    CStaticMesh::UnRegisterAllTextures();
    Norv::Character::Animation::Shutdown();
    // The soldiers' class-wide partitions hold the level's first skeleton: they go with it.
    CSoldierObject::ResetClassPartitions();
    CPlayerWeaponObject::ResetClassPartition();
    Norv::Character::SkeletonData::Shutdown();
    Norv::PrismLoader::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSFileSetRefusalHandler(nullptr);
    AI::Shutdown();
    g_Shell.Shutdown();
    g_PauseScreen.Shutdown();
    if (IsCoopProgram()) g_COOPTutorialScreen.Shutdown();
    g_SoundMan.RemoveSoundBanks();
    g_SoundMan.m_schedule.Shutdown();
    UnloadLevelSoundModules();

    // Only save point 0 clears the four compartment slots. With any other save point their IDs
    // outlive the shutdown.
    if (!g_GameSettings.GetCurrentSavePointID())
        for (int slot = 0; slot < 4; ++slot)
            g_GameSettings.SetCurrentCompartmentID(slot, 0);

    ShutdownSubtitles();
    TLT_Shutdown();
    // During play Gameloop_Update empties this queue with Execute. Here it is reset, after the
    // scene, world, players and factories have gone.
    CDestructorQueue::Reset();

    g_screen.DeleteDrawContext(g_pDrawContext);
    g_pDrawContext = nullptr;
    WaitScreen();
}
