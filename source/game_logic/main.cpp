// The game's entry: one run of the program plays one level (the front end or a mission level),
// then restarts the whole program through the boot stub into the next one. The host runs
// `GameMain` on the console's main thread once the devices are up.
#include "platform/dvd/dvd.h"
#include "platform/pad/milestones.h"
#include "source/GameCube/discchecks.h"
#include "source/GameCube/dvdsaferead.h"
#include "source/GameCube/gbalink.h"
#include "source/SaveGame/memorycard.h"
#include "source/SaveGame/memorycardpopup.h"
#include "source/SaveGame/savegamekeyboardpopup.h"
#include "source/SaveGame/savegamepopup.h"
#include "source/UserInterface/headsupdisplay.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/staticscreen.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aibehavior.h"
#include "source/ai_core/aifilter.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/game_logic/loadscreen.h"
#include "source/game_logic/matchstart.h"
#include "source/gfx/fader.h"
#include "source/gfx/motionblur.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/soundsystem.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"
#include "source/system/lua.h"
#include "source/system/program.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"
#include "source/volume/collisiontable.h"

#include <cstdio>
#include <cstring>

namespace {

// Boots the game, chooses and loads a level, plays it, and hands over to the next run of the
// program. The loader's m_bGameDataValid flag separates a power-on start, which shows the start
// picture between steps, from a restarted one, which goes on with the stored level. After loading,
// RunLevel keeps control through every restart in place and returns only when the level is to be
// left. The g_GameFlow flags tie the parts together: they end the play loop, help decide what
// follows, and must be cleared before another round. Main_LeaveLevel then records the next level
// before everything is shut down.
constexpr int kBannerBytes = 128;
constexpr float kFadeInTicks = 30.0f;
// In multiplayer the player's hearing volume also meets the nodes of id 3.
constexpr EClsnId kMultiplayerPairA = CLSN_PLAYER_HEARING;
constexpr EClsnId kMultiplayerPairB = static_cast<EClsnId>(3);

// Uses the name stored in the loader, so GameMain has to build and copy it before the first call.
void ShowStartLoadingScreen() {
    GcDisplayLoadingScreen(KvtLoader::Instance()->m_loadingScreenName);
}

// Unblocks every device's rumble, sets both motors to 0 and lets the input manager apply it.
void StopRumble() {
    for (int d = 0; d < g_inputMgr.GetNumDevices(); ++d) {
        const unsigned char device = static_cast<unsigned char>(d);
        g_inputMgr.SetBlockVibrations(false, device);
        g_inputMgr.SetFeedback(device, 0, 0, 0.0f, 1.0f);
        g_inputMgr.SetFeedback(device, 0, 1, 0.0f, 1.0f);
    }
    g_inputMgr.Update(1.0f);
}

// Reads the start of the disc's banner: the read holds until the disc is readable again.
void ReadBanner() {
    // Disc reads need a 32-byte aligned buffer and a length that is a multiple of 32; 128 meets
    // this. Nothing uses the bytes afterwards.
    alignas(32) static u8 banner[kBannerBytes];
    s32 entry = DVDConvertPathToEntrynum("opening.bnr");
    DVDFileInfo file;
    // A negative entry number means the path was not found. Both failures return before the close,
    // which is needed only after a successful open.
    if (entry < 0 || !DVDFastOpen(entry, &file)) {
        DebugMsg("main: no opening.bnr on the disc\n");
        return;
    }
    DVDSafeRead(&file, banner, kBannerBytes, 0);
    DVDClose(&file);
}

// One level run and what follows it, repeated for every restart in place. Returns when the program
// is to move on to the next level.
void RunLevel() {
    SCoreGameSettings* data = g_GameSettings.Data();
    // Set only by a restart in place, to skip restoring the core stats and storing the save data
    // in the next round. A match restart leaves it false, so that round does both steps again
    // where they apply.
    bool restarted = false;
    for (;;) {
        CFader::FadeIn(CFader::BLACK, kFadeInTicks);
        if (g_GameSettings.GetCurrentSavePointID()) {
            g_GameSettings.RestoreLevelAudio();
            if (!restarted) g_GameSettings.RestoreCoreLevelStats();
        }
        // Runs in every round, so both kinds of restart begin a match with fresh deathmatch stats
        // and the time limit set again.
        if (g_bInMultiplayerMode) {
            Main_StartMatchTimeLimit();
            data->ResetDMStats();
            MUSIC_Start(0, 500, 0);
            AmbientTrack_Select(static_cast<int>(GetStringCRC("DM_Amb")));
        }
        if (!restarted) g_GameSettings.StoreSaveData(false);
        if (g_pPlayers[0]) g_pPlayers[0]->m_hud.Reset();
        // Cleared after its last use in the round, so it describes one restart only.
        restarted = false;

        g_inputMgr.Reset();
        StopRumble();

        PlayDemoMovie_Reset();
        g_GameFlow.m_bInGameLoop = 1;
        ClearTimer();
        const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
        SoundSetVolumes(profile->sfxVolume, profile->musicVolume);

        DebugMsg("main: level %d_%d running\n", g_GameSettings.GetCurrentMission(),
                 g_GameSettings.GetCurrentLevel());
        // The level's first frame comes next: a pad script may wait for it (`after level 1_1`).
        char levelName[24];
        std::snprintf(levelName, sizeof levelName, "%d_%d", g_GameSettings.GetCurrentMission(),
                      g_GameSettings.GetCurrentLevel());
        platform::pad_report_milestone(platform::Milestone::Level, levelName);
        // Any one of the three flags stops play, but only between passes: a flag raised inside
        // Gameloop_Update still lets the two calls after it run.
        while (!g_GameFlow.m_bEndLevel && !g_GameFlow.m_bExitLevel && !g_GameFlow.m_bReloadLevel) {
            Gameloop_Update(&g_StaticScreen);
            GBALink::Update();
            NightRunnerLoop();
        }

        // The flag is 1 only around the play loop, so the statistics and epilogue code below run
        // with it at 0.
        g_GameFlow.m_bInGameLoop = 0;
        StopRumble();
        g_GameSettings.CalculateLevelStats();
        SlowKVT_Stop();
        MotionBlur::StopFrameBlur();

        const bool beaten = data->currentSave.LevelCompleted();
        // The reload flag is not passed on. A reload of a level that is neither beaten nor exited
        // therefore falls into the restart-in-place case.
        ELevelEnd end = Main_LevelEnd(beaten, g_GameFlow.m_bExitLevel != 0, g_bInMultiplayerMode != 0,
                                      g_PauseScreen.m_bMPRestart != 0);
        if (end == LEVEL_END_RESTART_IN_PLACE) {
            // The script ended the level without winning it: the level is lost, and starts again.
            if (g_GameFlow.m_bEndLevel)
                DebugMsg("main: level %d_%d lost\n", g_GameSettings.GetCurrentMission(),
                         g_GameSettings.GetCurrentLevel());
            DebugMsg("main: restart in place\n");
            restarted = true;
            CFader::FadeOut(CFader::BLACK, 0.0f);
            g_pScreen->SetClear(true);
            g_StaticScreen.DrawLoadingText();
            Gameloop_Restart();
            // Both flags must be 0 before the next round, or the play loop would end before its
            // first update. The exit flag needs no reset, since this branch is chosen only when it
            // was 0.
            g_GameFlow.m_bReloadLevel = 0;
            g_GameFlow.m_bEndLevel = 0;
            continue;
        }

        CSaveGamePopup::EnableBackground();
        // Finished-level data is recorded for player 0 only, and neither in multiplayer nor when a
        // reload was asked for.
        if (g_pPlayers[0] && !g_GameFlow.m_bReloadLevel && !g_bInMultiplayerMode)
            g_pPlayers[0]->SetFinishedLevelData();
        // Both remaining outcomes get the epilogue; a restart in place has already jumped past it.
        Gameloop_Level_Epilogue();

        if (end == LEVEL_END_EPILOGUE_THEN_RESTART) {
            DebugMsg("main: match restart\n");
            // The request is used up here; left set, it would turn the next end of a match into
            // another restart.
            g_PauseScreen.m_bMPRestart = 0;
            CFader::FadeOut(CFader::BLACK, 0.0f);
            g_pScreen->SetClear(true);
            g_StaticScreen.DrawLoadingText();
            Gameloop_Restart();
            g_bMPEndLevel = 0;
            g_GameFlow.m_bReloadLevel = 0;
            g_GameFlow.m_bEndLevel = 0;
            continue;
        }
        return;
    }
}

} // namespace

// --- the steps of main that tests drive ---------------------------------------------------------

void Main_ChooseStartLevel(bool gameDataValid) {
    g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEVEL;
    // With valid data the current mission and level are left as they are. Otherwise the shell is
    // selected and the legal movie replaces the level intro chosen above.
    if (!gameDataValid) {
        g_pScreen->SetClear(false);
        g_GameSettings.SetCurrentMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
        g_StaticScreen.m_playIntroMovie = PLAY_INTRO_LEGAL;
    }
}

void Main_StartMatchTimeLimit() {
    if (!g_bInMultiplayerMode) return;
    const u8 minutes = g_GameSettings.Data()->timeLimit;
    // A limit of 0 minutes leaves g_mpTimeLimit untouched. A limit of 10 gives ten times
    // MP_TICKS_PER_MINUTE.
    if (minutes != 0) g_mpTimeLimit = static_cast<float>(minutes) * MP_TICKS_PER_MINUTE;
}

ELevelEnd Main_LevelEnd(bool beaten, bool exitLevel, bool multiplayer, bool matchRestartRequest) {
    // This test comes first, so a match restart request counts only once the level is beaten or
    // exited. For example, exited, multiplayer and requested gives the epilogue and then a
    // restart, while the same request with neither gives a plain restart in place.
    if (!beaten && !exitLevel) return LEVEL_END_RESTART_IN_PLACE;
    if (multiplayer && matchRestartRequest) return LEVEL_END_EPILOGUE_THEN_RESTART;
    return LEVEL_END_NEXT_LEVEL;
}

void Main_LeaveLevel() {
    // Copied now because the current mission and level are overwritten below; the old pair is
    // still needed for the previous level, the co-op rule and the message.
    const int mission = g_GameSettings.GetCurrentMission();
    const int level = g_GameSettings.GetCurrentLevel();
    g_GameSettings.SetPrevMissionAndLevel(static_cast<unsigned>(mission), static_cast<unsigned>(level));
    if (IsCoopProgram() &&
        Main_CoopFirstLevelGoesToLevel11(g_GameSettings.Data()->currentSave.LevelCompleted(),
                                         g_GameFlow.m_bExitLevel != 0, mission, level,
                                         static_cast<int>(g_GameSettings.GetNextMission()),
                                         static_cast<int>(g_GameSettings.GetNextLevel())))
        g_GameSettings.SetNextMissionAndLevel(5, 11, 0);
    // The next level becomes the current one before SaveData is called, so the save happens after
    // the move.
    g_GameSettings.SetCurrentMissionAndLevel(g_GameSettings.GetNextMission(), g_GameSettings.GetNextLevel());
    g_GameSettings.SaveData();
    // Read again on purpose: the disc check concerns the level being entered, while `mission` and
    // `level` still hold the one being left.
    const int next = g_GameSettings.GetCurrentMission();
    const int nextLevel = g_GameSettings.GetCurrentLevel();
    if (!LevelExistsOnCurrentDisc(next, nextLevel)) SwapDiscs(1);
    DebugMsg("main: leaving level %d_%d for %d_%d\n", mission, level, g_GameSettings.GetCurrentMission(),
             g_GameSettings.GetCurrentLevel());
}

bool Main_CoopFirstLevelGoesToLevel11(bool won, bool quitRequested, int mission, int level, int nextMission,
                                      int nextLevel) {
    // After 5_1 is won without quitting, any next level is replaced by 5_11, except the shell
    // level or one in mission 1. A lost or quit level keeps the next level already set.
    return won && !quitRequested && mission == 5 && level == 1 && nextLevel != SHELL_LEVEL && nextMission != 1;
}

// --- main -----------------------------------------------------------------------------------------

int GameMain(int, char**) {
    KvtLoader* loader = KvtLoader::Instance();
    KvtLoaderGc::ClearReturningFlag();
    // Kept in a local that steers every later branch between the two kinds of start.
    const bool restartedStart = loader->m_bGameDataValid != 0;
    if (restartedStart) {
        DebugMsg("main: restarted start\n");
        platform::pad_report_milestone(platform::Milestone::Restart);
    } else
        DebugMsg("main: power-on start\n");

    InitRomFont();
    InitCORE();
    RestoreCheats();

    char name[LOAD_IMAGE_NAME_SIZE];
    GetLoadImageFileName(name, LOADSCREEN_START, -1, -1, -1);
    std::strncpy(loader->m_loadingScreenName, name, sizeof loader->m_loadingScreenName - 1);
    // strncpy writes no terminator when the source fills the space, so the last byte is set by
    // hand.
    loader->m_loadingScreenName[sizeof loader->m_loadingScreenName - 1] = '\0';
    if (!restartedStart) ShowStartLoadingScreen();

    // Only allocated here; its OnStartup has to wait until the popup class has been initialised
    // further down.
    g_hMemoryCard = CMemoryCard::Alloc();

    LUAInit();
    InitAILuaInterface();
    // The check affects only the debug message; the start goes on either way.
    DebugMsg("main: Lua state %s\n", LUAIsFunction("SetStateChoice") && LUAIsFunction("AIBeginAim")
                                          ? "open with the game's and the AI's functions"
                                          : "not open");
    // The popup background stays off while loading and is turned on again just before RunLevel.
    CSaveGamePopup::DisableBackground();

    if (restartedStart) {
        const int mission = g_GameSettings.GetCurrentMission();
        const int level = g_GameSettings.GetCurrentLevel();
        g_StaticScreen.StartLoading(mission, level, g_GameSettings.Get_Language(), false);
        // Levels of missions 1 and 5 other than the shell level get the full screens; everything
        // else gets the plain screens with a progress display.
        if ((mission == 1 || mission == 5) && level != SHELL_LEVEL) {
            g_StaticScreen.DrawScreensFull();
        } else {
            g_StaticScreen.DrawScreens();
            g_StaticScreen.DrawLoadingProgress(0.0f, "Before MemCard::OnStartup()");
            g_StaticScreen.DrawLoadingProgress(0.0f, "Before MemCard::OnStartup()");
        }
    }

    CMemoryCardPopup::InitClass();
    g_hMemoryCard->OnStartup();
    if (!restartedStart) ShowStartLoadingScreen();

    // A command-line match or level plays its level at once, as a restarted start plays the stored
    // one.
    Main_ChooseStartLevel(restartedStart || CommandLineStartRequested());

    // Has to follow the choice of start level, which may just have switched the current level to
    // the shell.
    g_GameFlow.m_bInShell = g_GameSettings.CurrentLevelIsShell() ? 1 : 0;
    g_GameSettings.PerformLevelReset();
    // A leftover end or exit flag would stop RunLevel's play loop before its first update.
    g_GameFlow.m_bEndLevel = 0;
    g_GameFlow.m_bExitLevel = 0;

    // Read after the start level is chosen; values taken earlier could name a level that was since
    // replaced by the shell.
    const int mission = g_GameSettings.GetCurrentMission();
    const int level = g_GameSettings.GetCurrentLevel();
    if (restartedStart) DebugMsg("main: restarted, level %d_%d\n", mission, level);
    // The disc must hold the level before TLT_Init and the level load below are called for it.
    if (!LevelExistsOnCurrentDisc(mission, level)) SwapDiscs(0);

    TLT_Init(mission, level);
    if (!restartedStart) ShowStartLoadingScreen();

    Gameloop_LoadLevel(&g_StaticScreen);
    g_StaticScreen.StopLoading();
    DebugMsg("main: level %d_%d loaded\n", mission, level);

    if (g_bInMultiplayerMode) {
        // The entry may be null, in which case the table is left unchanged.
        if (u8* entry = CollisionTableEntry(kMultiplayerPairA, kMultiplayerPairB)) *entry = 1;
    }
    // Done once, after the level is loaded. RunLevel restores the save point's audio and core
    // stats separately.
    if (g_GameSettings.GetCurrentSavePointID()) g_GameSettings.RestoreSerializedData();

    GBALink::Init();
    CSaveGamePopup::EnableBackground();

    RunLevel();

    // Must come before the exit flag is cleared below, because the co-op rule reads it to tell a
    // win from a quit.
    Main_LeaveLevel();
    // Follows Main_LeaveLevel because that may have asked for a disc swap; the shutdown starts
    // only after this read.
    ReadBanner();

    Gameloop_Shutdown();
    g_GameFlow.m_bExitLevel = 0;
    CSaveGameKeyboardPopup::Shutdown();
    CMemoryCardPopup::ShutdownClass();
    LUAShutdown();

    DebugMsg("main: restart through the boot stub\n");
    RestartGame();
}
