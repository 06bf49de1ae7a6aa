// The start-up unit: its globals, the system library's start and stop (InitREAL, ShutdownREAL),
// the engine core's (InitCORE, ShutdownCORE) and the cheats' restore after a restart.
#include "source/game_logic/init.h"

#include "lib/prism/font.h"
#include "lib/system/asyncfile.h"
#include "lib/system/filesys.h"
#include "lib/system/mathfun.h"
#include "lib/system/padlib.h"
#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "lib/system/timer.h"
#include "source/Character/animation.h"
#include "source/GameCube/discchecks.h"
#include "source/GameCube/dvdsaferead.h"
#include "source/SaveGame/memorycard.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/staticscreen.h"
#include "source/compartment/compartment.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/display/drawcontextprism.h"
#include "source/display/globalcolormodifier.h"
#include "source/display/light.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/language.h"
#include "source/game_logic/loadscreen.h"
#include "source/game_logic/matchstart.h"
#include "source/gfx/animshape.h"
#include "source/gfx/psmanager.h"
#include "source/gfx/fader.h"
#include "source/gfx/font.h"
#include "source/gfx/sprite.h"
#include "source/input/inputmanager.h"
#include "source/object/animobject.h"
#include "source/ai_script/proptree.h"
#include "source/object/playerobject.h"
#include "source/object/skybox.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/movieplayer.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/staticmesh/staticmesh.h"
#include "source/system/debugmsg.h"
#include "source/system/game.h"
#include "source/system/kvtloader.h"
#include "source/system/lua.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"
#include "source/weapons/projectilebullet.h"

// --- globals of the start-up unit (the others of its table live with their classes: g_screen
// and g_pScreen with the screen) ------------------------------------------------------------------

int g_levelWeaponSetID = 1;
// Held in frame ticks, not minutes: a limit of 10 minutes is 10 * 3596.4 = 35964.
float g_mpTimeLimit = 0.0f;
int g_iMsgVerbosityLevel = 0;

namespace {

constexpr int kTimerHz = 100;
constexpr int kFileOperations = 1200;
constexpr int kAsyncFileRequests = 6;

// What the level resource loader asks of the game.
void GameStateForLoader(TLTGameState* state) {
    // The values are gathered afresh on each call, so the loader sees the settings as they stand
    // then, not as they stood when InitCORE registered this function.
    SCoreGameSettings* data = g_GameSettings.Data();
    // GetLanguageDir also covers the -1 that the language word holds before its first
    // initialisation.
    state->languageDir = GetLanguageDir(g_GameSettings.Get_Language());
    state->saveMission = data->currentSave.Mission();
    state->saveLevel = data->currentSave.Level();
    state->savePoint = g_GameSettings.GetCurrentSavePointID();
    state->oneShotBankId = g_GameSettings.GetCurrentOneShotBankID();
    state->inShell = g_GameFlow.m_bInShell != 0;
    state->multiplayer = g_bInMultiplayerMode != 0;
}

} // namespace

// The lambdas capture nothing and look the globals up when called. The links can therefore be
// installed before the players exist, and they follow a player object that is replaced later.
void InstallSettingsLinks() {
    SGameSettingsLinks links{};
    links.shellSettingUpCoop = [] { return g_Shell.m_coopMode != 0; };
    links.shellSettingUpMultiplayer = [] { return g_Shell.m_splitScreenMode != 0; };
    links.initShellMovies = [] { g_Shell.InitMovies(); };
    links.setInvertedLook = [](bool inverted) { g_inputMgr.SetInvertedLook(inverted); };
    // The range is tested before the narrowing cast, since a slot of -1 would otherwise turn into
    // 255.
    links.setMasterBlockVibrations = [](bool block, int slot) {
        if (slot >= 0 && slot < CInputManager::MAX_PLAYERS)
            g_inputMgr.SetMasterBlockVibrations(block, static_cast<unsigned char>(slot));
    };
    // A slot without a player object is ignored, so the HUD mode can be set while no level is
    // running.
    links.setHUDMode = [](int slot, bool alwaysOn) {
        if (slot >= 0 && slot < MAX_LOOP_PLAYERS && g_pPlayers[slot]) g_pPlayers[slot]->m_hud.m_bAlwaysShow = alwaysOn ? 1 : 0;
    };
    links.soundSetVolumes = SoundSetVolumes;
    links.keymap = &g_keymap;
    links.configKeymaps = g_config_keymap;
    // A save point reached while the game is paused waits for the menu to close.
    links.pauseScreenActive = [] { return g_PauseScreen.m_bPaused != 0; };
    // Player 0 stands in when no player triggered the event.
    links.triggeringPlayer = [] { return g_pTriggeringPlayer ? g_pTriggeringPlayer->GetPlayerIndex() : 0; };
    links.pushSaveScreen = [](int player) { g_PauseScreen.PushSaveScreen(player); };
    links.createProfileName = [] { CSaveGameKeyboardPopup::Instance()->CreateName(); };
    // An empty player slot is skipped, but the index itself must already lie inside g_pPlayers.
    // The same holds for restoring.
    links.storePlayerSaveData = [](int player) {
        if (g_pPlayers[player]) g_pPlayers[player]->StoreSaveData();
    };
    links.restorePlayerSaveData = [](int player) {
        if (g_pPlayers[player]) g_pPlayers[player]->RestoreSaveData();
    };
    // The player must not be null here; UpdateLevelTimer tests that before it calls the link.
    links.playerStopsLevelTimer = [](const CPlayerObject* player) {
        return (player->m_stateFlags & CPlayerObject::STATE_STOP_LEVEL_TIMER) != 0;
    };
    links.shellStatsLevel = [] { return g_Shell.m_highlightedLevel; };
    g_GameSettings.SetLinks(links);
}

namespace {

// The steps of the restart that belong to this unit.
void NextLoadingScreenName(char* out, int size) {
    // The name is built in a buffer of the size the builder expects and then copied. A smaller
    // `out` gets a shortened but still terminated name, provided `size` is positive.
    char name[LOAD_IMAGE_NAME_SIZE];
    SCoreGameSettings* data = g_GameSettings.Data();
    BuildLoadingScreenFileName(name, data->currentSave.LevelCompleted() ? 1 : 0, g_GameFlow.m_bExitLevel != 0,
                               0, g_GameFlow.m_bInShell, g_GameSettings.GetCurrentMission(),
                               g_GameSettings.GetCurrentLevel(), g_GameSettings.Get_Language());
    snprintf(out, static_cast<size_t>(size), "%s", name);
}

void InstallRestartSteps() {
    // The steps are plain callbacks, so the restart code can shut this unit down without calling
    // it by name.
    KvtRestartSteps steps{};
    steps.buildLoadingScreenName = NextLoadingScreenName;
    steps.vmQuit = nullptr; // no virtual-memory window on the host
    steps.releaseMemoryCard = [] { g_hMemoryCard = nullptr; };
    steps.shutdownCore = ShutdownCORE;
    steps.readDisc = DVDSafeRead;
    KvtLoaderGc::SetRestartSteps(steps);
}

} // namespace

// The order matters: the synchronous task list must exist before the disc check is added to it,
// and the file system must run before the asynchronous file layer that works on it.
void InitREAL() {
    CPU_detect();
    TIMER_init(kTimerHz);
    THREAD_init();
    SYNCTASK_init();
    SYNCTASK_add(CheckDiscDriveSyncTask, -1, 0);
    PAD_init();
    // Set before FILESYS_init so that the allocator is already in place when the file system
    // starts.
    FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
    FILESYS_init(0, kFileOperations, 0);
    ASYNCFILE_init(kAsyncFileRequests, 0);
    CMoviePlayer::InitClass();
}

// The asynchronous file layer stops before the file system, the reverse of their start, so no
// request outlives the layer beneath it.
void ShutdownREAL() {
    ASYNCFILE_restore();
    FILESYS_restore();
    THREAD_restore();
    TIMER_restore();
    PAD_restore();
    FONT_restore();
    REAL_restore();
}

void InitCORE_ApplyGameMode(SCoreGameSettings* data, int mission, int level) {
    // The bit is cleared in the persistent data itself, and before the globals are read from it.
    // Mission 2 with the co-op bit set therefore starts with g_bCoopMultiplayer at 0.
    if (mission == 2 || mission == 4) data->modeFlags &= ~MODE_COOP;
    // Both numbers must match for the front end, because mission 1 also holds campaign levels.
    if (!(mission == SHELL_MISSION && level == SHELL_LEVEL)) {
        g_bInMultiplayerMode = (data->modeFlags & MODE_MULTIPLAYER) ? 1 : 0;
        g_bCoopMultiplayer = (data->modeFlags & MODE_COOP) ? 1 : 0;
        g_bTeamDM = (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1 : 0;
        if (g_bInMultiplayerMode) {
            // The count indexes the four player slots: a damaged block must not take it outside.
            g_NumPlayers = (data->numPlayers >= 1 && data->numPlayers <= MAX_PLAYERS) ? data->numPlayers : 1;
        } else {
            // Outside multiplayer the stored count is ignored: co-op has 2 players and the
            // campaign 1.
            g_NumPlayers = g_bCoopMultiplayer ? 2 : 1;
        }
        // The flag is only ever cleared here; a campaign level leaves it as it was.
        if (g_bInMultiplayerMode || g_bCoopMultiplayer) data->lastGameSinglePlayer = 0;
    }
    // This runs for the front end too, unlike the mode globals above.
    g_levelWeaponSetID = data->weaponSet;
}

void InitCORE() {
    PvxAllocIdScope allocId("InitCORE");
    SoundDisable(false);
    // The loader comes first because its m_bGameDataValid decides below whether the command line
    // may change the settings.
    KvtLoader::Instance()->Initialize();
    InitREAL();

    // The screen must be ready before the class initialisers below, many of which receive its
    // address.
    CScreen::Init();
    g_screen.SetCurrent();
    g_screen.SetClearColor(CColor(0, 0, 0, 255));
    g_screen.SetClear(false);

    // Seeding from the console's tick counter gives different random sequences from run to run.
    MathFunSRandom(OSGetTick());
    Game::GetSingleton()->Init();

    // The links, the restart steps and the loader's state source are in place before the settings
    // are initialised, so code run from Init can already reach its neighbours.
    InstallSettingsLinks();
    InstallRestartSteps();
    TLT_SetGameStateSource(GameStateForLoader);
    SoundInstallLoaderLinks();
    g_GameSettings.Init();
    // After a restart the stored match and level are the ones to play, so the command line is
    // applied only when no valid game data was handed over.
    if (KvtLoader::Instance()->m_bGameDataValid == 0) {
        ApplyCommandLineMatch(g_GameSettings.Data());
        ApplyCommandLineLevel(g_GameSettings.Data());
    }
    // This must follow the command line step, which can change the data that the mode, mission and
    // level are read from.
    InitCORE_ApplyGameMode(g_GameSettings.Data(), g_GameSettings.GetCurrentMission(),
                           g_GameSettings.GetCurrentLevel());

    g_inputMgr.Init();
    g_inputMgr.SetKeymap(0, &g_keymap);

    Norv::Character::Animation::Init();
    GlobalColorModifier::Init();
    CDrawContextPrism::InitClass();
    CCamera::InitClass();
    CCompartment::InitClass(&g_screen);
    CStaticMesh::InitClass(&g_screen);
    BindAnimTextureHooks();
    CSprite::InitClass(&g_screen);
    CAnimObject::InitClass(&g_screen);
    CPlayerObject::InitClass(&g_screen, &g_camera);
    CSkyBox::InitClass();
    CProjectileBullet::InitClass(&g_screen);
    CPSManager::Init(&g_screen, &g_scene);
    CLight::InitClass(&g_scene);
    CFont::InitClass(&g_screen);
    CSoldierObject::InitClass();
    CFader::Init();
    CDestructorQueue::Init();
    NightRunnerInit();

    g_StaticScreen.Init(g_pScreen);

    TLT_Async_StartSystem();
    // The wait keeps the synchronous tasks running, the disc check among them, and yields to other
    // threads so that the load can advance. It ends when the load call returns zero.
    while (TLT_Async_LoadSystem()) {
        SYNCTASK_run(0);
        THREAD_yieldticks(0);
    }

    // The sound mode is a stored setting, so sound can start only after g_GameSettings.Init.
    SoundInit(static_cast<ESoundMode>(g_GameSettings.GetSoundModeValue(0)));
}

// The classes are shut down in the reverse of their InitCORE order, from fonts back to the draw
// context. Input, sound and the game object follow while the system library still runs, and the
// screen goes last.
void ShutdownCORE() {
    CFont::ShutdownClass();
    CLight::ShutdownClass();
    CProjectileBullet::ShutdownClass();
    CSkyBox::ShutdownClass();
    CSprite::ShutdownClass();
    CCamera::ShutdownClass();
    CDrawContextPrism::ShutdownClass();
    g_inputMgr.Shutdown();
    SoundClose();
    Game::GetSingleton()->DeInit();
    ShutdownREAL();
    g_screen.Shutdown();
}

void RestoreCheats() {
    if (!KvtLoader::Instance()->m_bGameDataValid) return;
    // InitCheatsFromOptions reads player 0's campaign masks, so other missions do not apply them.
    if (g_GameSettings.GetCurrentMission() == 1) g_GameSettings.InitCheatsFromOptions();
}
