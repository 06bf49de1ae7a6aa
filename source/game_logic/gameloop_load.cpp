// The level load: the load state machine, the background job that runs the fix-up phases, the
// wait loops and the intro movie.
#include "source/game_logic/gameloop.h"

#include "lib/system/real.h"
#include "lib/system/synctask.h"
#include "lib/system/thread.h"
#include "platform/os/os.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/subtitles.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/bsmessage.h"
#include "source/display/camera.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/object/worldobject.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/movieplayer.h"
#include "source/system/debugmsg.h"
#include "source/system/game.h"
#include "source/system/tlt.h"
#include "source/tl/pvx_memory.h"

#include <cstdio>
#include <cstring>

SGameLoop g_GameLoop = {0, 0.0f, nullptr, LLS_RESET};

// --- globals of the loop unit ----------------------------------------------------------------------

CWorldObject* g_pWorld = nullptr;
CDrawContext* g_pDrawContext = nullptr;
CPlayerObject* g_pPlayers[MAX_LOOP_PLAYERS] = {};
CWeaponFactory* g_pWeaponFactory = nullptr;
CBulletFactory* g_pBulletFactory = nullptr;
CScene g_scene;
CViewport g_viewport(0.0f, 0.0f, 640.0f, 448.0f, 0);
CViewport g_mpViewports[NUM_MP_VIEWPORTS];
s8 g_iActiveViewPort = static_cast<s8>(0xF0);
int g_bCoopFullscreen = 0;
CPlayerObject* g_pCameraAttachedPlayer = nullptr;
int g_bBeginMPEndGameFadeOut = 1;
float g_MPShowScoreTimer = 1.0f;

namespace {

// Set when the fix-up job could not be queued: the state machine then runs every phase itself,
// so that the load still ends.
bool s_bFixupsOnMainThread = false;

// Input events that skip a skippable movie.
constexpr unsigned short kSkipEventA = 112;
constexpr unsigned short kSkipEventB = 119;

} // namespace

// The global camera: near 0.001, far 1000.0 (the camera's defaults).
CCamera g_camera;

// --- progress --------------------------------------------------------------------------------------

void Gameloop_Progress(float fraction, const char* name) {
    if (fraction != 0.0f) g_GameLoop.m_progress = fraction;
    if (name) g_GameLoop.m_progressName = name;
}

// --- refused level files --------------------------------------------------------------------------

void Gameloop_LevelFileRefused(const char* file, const char* why) {
    const int state = g_GameLoop.m_loadState;
    if (state > LLS_START && state < LLS_DONE) {
        // The load's state machine stops with the first failure it finds.
        TLT_FailLoad("ERROR: level file %s refused: %s\n", file ? file : "", why ? why : "");
        return;
    }
    // After the load (a room streamed while the level runs, a restart at a save point) nothing would
    // ever replace the file: the level would go on without the room's walls and floor. Stop the
    // program with the file's name, as a refused file at the level's door does.
    REAL_abortmessage("level file %s refused: %s\n", file ? file : "", why ? why : "");
}

// --- the state machine -----------------------------------------------------------------------------

void LoadLevelPlayMovie_ForegroundThread() {
    switch (g_GameLoop.m_loadState) {
    case LLS_START:
        TLT_Async_Start();
        g_GameLoop.m_loadState = LLS_RESOURCES;
        break;

    case LLS_RESOURCES:
        Gameloop_Progress(TLT_Async_PercentComplete() * 0.6f, TLT_Async_CurrentFilename());
        if (TLT_Async_Load() == 0) {
            // A required level file that is missing or refused leaves nothing to fix up: stop with
            // the reason instead of building the level from nothing.
            if (TLT_Async_Failed()) REAL_abortmessage("Level load failed: %s\n", TLT_Async_FailureReason());
            g_GameLoop.m_loadState = LLS_FIXUPS;
        }
        break;

    case LLS_FIXUPS: {
        // A fix-up that cannot give the level what it needs (the scripting system's memory) ends
        // the load as a missing file does.
        if (TLT_Async_Failed()) REAL_abortmessage("Level load failed: %s\n", TLT_Async_FailureReason());
        const int index = g_GameLoop.m_fixupIndex;
        if (index < NUM_FIXUP_CALLBACKS) {
            const SFixupCallback& entry = g_FixupCallbacks[index];
            if (!entry.m_bRunOnBackground || s_bFixupsOnMainThread) {
                entry.m_pfnPhase();
                g_GameLoop.m_fixupIndex = index + 1;
            }
        }
        Gameloop_Progress(static_cast<float>(g_GameLoop.m_fixupIndex) /
                                  static_cast<float>(NUM_FIXUP_CALLBACKS) * 0.2f +
                              0.6f,
                          nullptr);
        if (g_GameLoop.m_fixupIndex >= NUM_FIXUP_CALLBACKS) {
            // The last phases may have refused a file since the check above (run here, or on the
            // background job meanwhile).
            if (TLT_Async_Failed()) REAL_abortmessage("Level load failed: %s\n", TLT_Async_FailureReason());
            g_GameLoop.m_loadState = LLS_COMPARTMENTS;
        }
        break;
    }

    case LLS_COMPARTMENTS:
        // A refused compartment file (or shared compartment, or compartment table) ends the load.
        if (TLT_Async_Failed()) REAL_abortmessage("Level load failed: %s\n", TLT_Async_FailureReason());
        if (g_pWorld && g_pWorld->GetQueuedRequests()) {
            g_pWorld->BeginUpdate(1.0f);
            if (TLT_Async_Failed()) REAL_abortmessage("Level load failed: %s\n", TLT_Async_FailureReason());
            const int requested = g_pWorld->GetLoadCount();
            const float p = requested ? g_pWorld->GetProgress() / static_cast<float>(3 * requested) : 0.0f;
            Gameloop_Progress(0.8f + 0.2f * p, "Compartments");
        }
        if (!g_pWorld || g_pWorld->GetQueuedRequests() == 0) g_GameLoop.m_loadState = LLS_DONE;
        break;

    case LLS_DONE:
        break;

    default:
        g_GameLoop.m_loadState = LLS_START;
        break;
    }
}

void LoadLevelPlayMovie_BackgroundThread(ThreadJob& job) {
    // The job also ends when it is aborted (the worker is being stopped), so that stopping the
    // worker never waits for a load that will not finish.
    while (g_GameLoop.m_loadState != LLS_DONE && !job.m_bAbort) {
        if (g_GameLoop.m_loadState == LLS_FIXUPS) {
            const int index = g_GameLoop.m_fixupIndex;
            if (index < NUM_FIXUP_CALLBACKS && g_FixupCallbacks[index].m_bRunOnBackground) {
                g_FixupCallbacks[index].m_pfnPhase();
                g_GameLoop.m_fixupIndex = index + 1;
            }
        }
        THREAD_yieldticks(20);
    }
}

// --- script classes refused while the level loads or runs ---------------------------------------

void Gameloop_ScriptClassRefused(const BSFileRefusal& refusal) {
    if (refusal.kind != BS_REFUSED_DAMAGED) return;
    switch (g_GameLoop.m_loadState) {
    case LLS_START:
    case LLS_RESOURCES:
    case LLS_FIXUPS:
        // The state machine stops the load at its next step; the first reason stands.
        if (!TLT_Async_Failed()) TLT_FailLoad("ERROR: level file %s refused\n", refusal.file);
        break;
    default:
        // The fix-ups are done: nothing checks the load's failure any more, and the level must not run
        // on without the class.
        REAL_abortmessage("level file %s refused while the level runs\n", refusal.file);
        break;
    }
}

// --- movie callbacks -------------------------------------------------------------------------------

bool MovieCallBack(CMoviePlayer* player) {
    if (!player || !player->m_bSkippable) return true;
    g_inputMgr.Update(1.0f);
    for (int device = 0; device < g_inputMgr.GetNumDevices(); ++device) {
        const unsigned char d = static_cast<unsigned char>(device);
        if (g_inputMgr.GetValue(d, kSkipEventA) || g_inputMgr.GetValue(d, kSkipEventB)) return false;
    }
    return true;
}

bool LoadLevelPlayMovie_ForegroundThread_MovieCallBack(CMoviePlayer* player) {
    LoadLevelPlayMovie_ForegroundThread();
    return MovieCallBack(player);
}

// --- wait loops ------------------------------------------------------------------------------------

void Gameloop_WaitLoadLevelStart(CStaticScreen*) {
    g_bAudioIsDone = false;
    // The sound modules come in during the resource steps; a load that ends its resource steps
    // without them (sound disabled, a failed load) must not hold the game here.
    while (!g_bAudioIsDone && g_GameLoop.m_loadState < LLS_FIXUPS) {
        SYNCTASK_run(0);
        THREAD_yieldticks(1);
        LoadLevelPlayMovie_ForegroundThread();
    }
}

void Gameloop_WaitLoadLevelDone(CStaticScreen* screen, bool drawStatic, void* block, int size) {
    if (g_GameLoop.m_loadState == LLS_DONE) return;
    if (drawStatic && screen) {
        SetupSpecificHeap(block, size);
        TLT_ForceLoadFileNormalLocked(true);
        screen->DrawScreens();
        TLT_ForceLoadFileNormalLocked(false);
        ReleaseSpecificHeap();
    }
    while (g_GameLoop.m_loadState != LLS_DONE) {
        SYNCTASK_run(0);
        THREAD_yieldticks(1);
        LoadLevelPlayMovie_ForegroundThread();
        if (screen) screen->DrawLoadingProgress(g_GameLoop.m_progress, g_GameLoop.m_progressName);
    }
}

// --- the intro movie -------------------------------------------------------------------------------

void Gameloop_GetIntroMovieInfo(EPlayIntroMovie kind, char* movie, char* text, char* time) {
    movie[0] = text[0] = time[0] = '\0';
    if (kind == PLAY_INTRO_LEVEL) {
        const CMovieSettings& settings = g_GameSettings.m_movieSettings;
        std::snprintf(movie, INTRO_MOVIE_NAME_SIZE, "%s", settings.m_introMovie);
        std::snprintf(text, INTRO_MOVIE_NAME_SIZE, "%s", settings.m_introText);
        std::snprintf(time, INTRO_MOVIE_NAME_SIZE, "%s", settings.m_introTime);
        return;
    }
    CConfigFile config("data\\game.cfg");
    if (!config.SetSection("game")) return;
    if (kind == PLAY_INTRO_LEGAL) {
        config.AsString("legal_movie", movie, INTRO_MOVIE_NAME_SIZE);
        config.AsString("legal_text", text, INTRO_MOVIE_NAME_SIZE);
        config.AsString("legal_time", time, INTRO_MOVIE_NAME_SIZE);
    } else if (kind == PLAY_INTRO_LEGAL_INTRO) {
        config.AsString("legal_intro_movie", movie, INTRO_MOVIE_NAME_SIZE);
        config.AsString("legal_intro_text", text, INTRO_MOVIE_NAME_SIZE);
        config.AsString("legal_intro_time", time, INTRO_MOVIE_NAME_SIZE);
    }
}

namespace {

// Replaces the name's extension (from its last '.') with ".MAD", within the buffer.
void ToMovieFileName(char* name, int size) {
    char* dot = std::strrchr(name, '.');
    if (dot) *dot = '\0';
    const size_t length = std::strlen(name);
    if (length + 5 > static_cast<size_t>(size)) name[size - 5] = '\0';
    std::strcat(name, ".MAD");
}

} // namespace

void Gameloop_LoadLevelPlayIntroMovie(CStaticScreen* screen) {
    s_bFixupsOnMainThread = false;
    Thread* background = Game::GetSingleton()->GetBackgroundThread();
    if (!background ||
        background->Add(LoadLevelPlayMovie_BackgroundThread, nullptr, -3, nullptr, nullptr) < 0) {
        DebugMsg(
            "Gameloop_LoadLevel: the fix-up job could not be queued; the phases run on the main thread\n");
        s_bFixupsOnMainThread = true;
    }

    if (g_GameSettings.GetCurrentSavePointID() != 0) {
        Gameloop_WaitLoadLevelDone(screen, true, nullptr, 0);
        return;
    }

    char movie[INTRO_MOVIE_NAME_SIZE];
    char text[INTRO_MOVIE_NAME_SIZE];
    char time[INTRO_MOVIE_NAME_SIZE];
    const EPlayIntroMovie kind = screen ? screen->m_playIntroMovie : PLAY_INTRO_LEVEL;
    Gameloop_GetIntroMovieInfo(kind, movie, text, time);
    ToMovieFileName(movie, INTRO_MOVIE_NAME_SIZE);
    if (!TLT_FileExists(movie)) {
        Gameloop_WaitLoadLevelDone(screen, false, nullptr, 0);
        return;
    }

    const CMovieSettings& settings = g_GameSettings.m_movieSettings;
    CMoviePlayer* player = PVX_NEW(CMoviePlayer)();
    bool whileLoading = false;
    if (kind == PLAY_INTRO_LEVEL) {
        whileLoading = settings.m_bMovieLoad;
    } else if (kind == PLAY_INTRO_LEGAL || kind == PLAY_INTRO_LEGAL_INTRO) {
        whileLoading = true;
        player->m_bSkippable = 0;
    }

    if (whileLoading) Gameloop_WaitLoadLevelStart(screen);

    const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    if (profile && profile->HasOption(OPTION_SUBTITLES)) {
        player->SetupSubtitle(true, text, settings.m_movieFont, settings.m_movieBack, time,
                              g_GameSettings.Get_Language());
    }

    int size = settings.m_iMovieMemory;
    void* memory = nullptr;
    if (size != 0 && g_pWorld) memory = g_pWorld->Borrow(size);
    if (!memory) size = 0;

    if (whileLoading) {
        player->PlayMovie(memory, size, movie, LoadLevelPlayMovie_ForegroundThread_MovieCallBack);
        Gameloop_WaitLoadLevelDone(screen, true, memory, size);
    } else {
        Gameloop_WaitLoadLevelDone(screen, true, memory, size);
        player->PlayMovie(memory, size, movie, MovieCallBack);
    }

    if (g_pWorld) g_pWorld->Return();
    delete player;
}

// --- the whole load --------------------------------------------------------------------------------

void Gameloop_LoadLevel(CStaticScreen* screen) {
    PvxAllocIdScope allocId("Gameloop_LoadLevel");
    if (!g_pDrawContext) g_pDrawContext = g_screen.NewDrawContext(g_camera, g_viewport);
    StartupSubtitles();
    Gameloop_SetupControllers();
    CWorldObject::ms_pfnRefused = Gameloop_LevelFileRefused;
    g_pWorld = PVX_NEW(CWorldObject)();
    g_GameLoop.m_fixupIndex = 0;
    g_GameLoop.m_loadState = LLS_RESET;
    Gameloop_LoadLevelPlayIntroMovie(screen);
    BSSendMessage(357, nullptr, nullptr, nullptr, nullptr);
    g_logicalFrameNum = 0;
}
