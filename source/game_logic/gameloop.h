#pragma once
// The game loop: the level load (this first half) and the frame update, drawing and shutdown (the
// second half, below).
//
// Level load. `main` starts the level resource loader and calls `Gameloop_LoadLevel` once per
// program run. The main thread steps a small load state machine (`g_GameLoop.m_loadState`) while
// it plays the legal or intro movie or draws the loading screen; the resource loader works through
// its steps as the machine calls it; the fix-up phases (`g_FixupCallbacks`) then build the game's
// objects from the loaded resources on the background job thread, in table order, while the main
// thread only reports progress (0 to 0.6 resources, 0.6 to 0.8 fix-ups, 0.8 to 1.0 compartments).
// Streaming the first compartments finishes the load. `Gameloop_Restart` replays the level in place
// without the state machine.
//
// Threads. `g_GameLoop` is shared by the main and the background thread without a lock: each field
// is one aligned 32-bit word with one writer per field and purpose (the background thread writes
// `m_fixupIndex` after each phase, the main thread `m_loadState`; both write the progress). The
// fix-up phases run on the background thread and must not draw. Everything else here runs on the
// main thread.

#include "platform/types.h"

class CStaticScreen;
class CMoviePlayer;
class ThreadJob;
class CWorldObject;
class CPlayerObject;
class CDrawContext;
class CWeaponFactory;
class CBulletFactory;
class CCamera;
class CScene;
class CViewport;
struct SMPPlayerData;

// --- the level load --------------------------------------------------------------------------------

enum ELevelLoadState : s32 {
    LLS_RESET = 0, // also any value outside 1-5
    LLS_START = 1,
    LLS_RESOURCES = 2,
    LLS_FIXUPS = 3,
    LLS_COMPARTMENTS = 4,
    LLS_DONE = 5,
};

struct SGameLoop {
    volatile s32 m_fixupIndex;           // next fix-up phase to run, 0 to 11
    volatile f32 m_progress;             // fraction of the load done, 0.0 to 1.0
    const char* volatile m_progressName; // the step in progress (loading screen)
    volatile ELevelLoadState m_loadState;
};
extern SGameLoop g_GameLoop;

struct SFixupCallback {
    s32 m_bRunOnBackground; // 0: the main thread runs the phase from the state machine
    void (*m_pfnPhase)();
};
constexpr int NUM_FIXUP_CALLBACKS = 11;
extern SFixupCallback g_FixupCallbacks[NUM_FIXUP_CALLBACKS];

// The static screen's intro-movie kind.
enum EPlayIntroMovie : s32 {
    PLAY_INTRO_LEVEL = 0,       // the level's own intro movie (movie settings)
    PLAY_INTRO_LEGAL = 1,       // the legal movie (game.cfg, section "game")
    PLAY_INTRO_LEGAL_INTRO = 2, // the legal intro movie
};

constexpr int INTRO_MOVIE_NAME_SIZE = 512;

void Gameloop_LoadLevel(CStaticScreen* screen);
// What a level file the world refused ends: the level load while it runs (its failure, with the
// file's name), otherwise the program (exit status 1 through the system library's stop). The world
// object's refusal hook while a level is played.
void Gameloop_LevelFileRefused(const char* file, const char* why);
// A non-zero fraction replaces m_progress; a non-null name replaces m_progressName.
void Gameloop_Progress(float fraction, const char* name);
// One step of the load state machine (main thread).
void LoadLevelPlayMovie_ForegroundThread();
// The background job that runs the fix-up phases until the load is done.
void LoadLevelPlayMovie_BackgroundThread(ThreadJob& job);
// Per-frame movie callbacks: false stops the movie (a skippable movie and a skip button).
bool LoadLevelPlayMovie_ForegroundThread_MovieCallBack(CMoviePlayer* player);
bool MovieCallBack(CMoviePlayer* player);
void Gameloop_WaitLoadLevelStart(CStaticScreen* screen);
void Gameloop_WaitLoadLevelDone(CStaticScreen* screen, bool drawStatic, void* block, int size);
// Fills the three INTRO_MOVIE_NAME_SIZE-byte buffers (empty strings when nothing is found).
void Gameloop_GetIntroMovieInfo(EPlayIntroMovie kind, char* movie, char* text, char* time);
void Gameloop_LoadLevelPlayIntroMovie(CStaticScreen* screen);
void Gameloop_SetupControllers();
void Gameloop_AcquireCompartments(bool restart);
// Applies the level settings resource (contents type 27); without one nothing changes.
void LoadLevelSettings();
void Gameloop_Restart();
// The level's handler of script classes the class reader refuses (installed from the scripting
// system's start-up to the level's end). A class whose file is there but damaged ends the level
// load with the file's name while the fix-ups run, and stops the program with it once they are done
// (the level would run without the objects of that class); a class the level does not hold is left
// to its caller, which says so.
struct BSFileRefusal;
void Gameloop_ScriptClassRefused(const BSFileRefusal& refusal);

// The fix-up phases, in the order of g_FixupCallbacks (the animation phase belongs to the
// character layer: source/Character), with the progress step each names. Each runs a helper named
// by what it fixes up (gameloop_load_fixups.cpp).
void Gameloop_LoadLevel_Fixup_Phase02(); // "Shell"
void Gameloop_LoadLevel_Fixup_Phase03(); // "Objects"
void Gameloop_LoadLevel_Fixup_Phase04(); // "Effects"
void Gameloop_LoadLevel_Fixup_Phase05(); // "Weapons"
void Gameloop_LoadLevel_Fixup_Phase08(); // "Skybox"
void Gameloop_LoadLevel_Fixup_Phase09(); // "Unload Relocation"
void Gameloop_LoadLevel_Fixup_Phase06(); // "AI"
void Gameloop_LoadLevel_Fixup_Phase07(); // "Player"
void Gameloop_LoadLevel_Fixup_Phase10(); // "World"
void Gameloop_LoadLevel_Fixup_Phase11(); // nothing

// Fills the seven split-screen view ports from the screen size.
void Gameloop_SetupMultiplayerViewports(float width, float height);
// The co-op layout of the seven view ports: 0 and 1 the upper and lower halves, 2 and 6 the whole
// screen, 3 and 4 the left and right halves; 5 is left as it was.
void Gameloop_SetupCoopViewports(float width, float height);

// A two-player co-op game of the co-op program: the co-op switch set, not versus play.
bool Gameloop_CoopGame();
// The split view port of co-op player i (0 or 1): i, or i + 3 side by side (mode bit 28).
int Gameloop_CoopViewportIndex(int player);
// The stored multiplayer record of co-op player i: the one its profile-of-player entry names (i when
// that entry is outside the four records).
SMPPlayerData* Gameloop_CoopPlayerRecord(int player);

// --- globals of the loop unit ----------------------------------------------------------------------

// Degrees to radians as the game loop converts its field-of-view angles.
constexpr float GAMELOOP_DEGREES_TO_RADIANS = 0.017453294f;

constexpr int MAX_LOOP_PLAYERS = 4;
constexpr int NUM_MP_VIEWPORTS = 7;

extern CWorldObject* g_pWorld;
extern CDrawContext* g_pDrawContext;
extern CPlayerObject* g_pPlayers[MAX_LOOP_PLAYERS];
extern CWeaponFactory* g_pWeaponFactory;
extern CBulletFactory* g_pBulletFactory;
extern CCamera g_camera;
extern CScene g_scene;
extern CViewport g_viewport;
extern CViewport g_mpViewports[NUM_MP_VIEWPORTS];
extern s8 g_iActiveViewPort;
extern int g_bBeginMPEndGameFadeOut;
// Co-op: one player's view over the whole screen instead of the split (a script's choice, cleared by
// every restart), and the player the camera follows (none yet: null).
extern int g_bCoopFullscreen;
extern CPlayerObject* g_pCameraAttachedPlayer;
extern float g_MPShowScoreTimer;

// --- the frame update (one frame of the level run: gameloop_update*.cpp) ---------------------------

enum EGameLoopState : s32 {
    GLS_NONE = 0,
    GLS_RUNNING = 1,
    GLS_UPDATING = 2,
    GLS_WAITING = 3,
    GLS_RESTARTING = 4,
    GLS_SHUTDOWN = 5,
};

extern s32 g_LoopState;
extern int g_logicalFrameNum;
extern float g_frameDel;

// Flips the frame and waits for the video retrace; the fields waited become g_frameDel.
void WaitScreen();
void ClearTimer();
int GetFrameCount();
EGameLoopState Gameloop_QueryState();

// Frame ticks of the last frame; ticks of the frame being updated (before slow motion); 1 while a
// tiled screenshot is taken; a frame was drawn and not yet flipped.
extern float g_numTicks;
extern int g_StopSimulation;
extern int g_bGameLoopDrawNeedsWait;
// Remaining multiplayer match time in frame ticks; 0 or less is no limit (-1 once it ran out).
extern float g_mpTimeLimit;

// One frame of a level: input, the world unless paused, sound, the front end or the pause menu,
// drawing, the synchronous tasks, the save-point answer and, unless the level run is ending, the
// flip and the wait for the retrace (WaitScreen). Main thread.
void Gameloop_Update(CStaticScreen* screen);
// The multiplayer time limit's share of a frame: counts `ticks` off g_mpTimeLimit, gives every
// player its remaining minutes, and once it runs out sets g_bMPEndLevel and g_mpTimeLimit to -1.
void Gameloop_UpdateMatchTimeLimit(float ticks);
// The level's end: the sound restarts, the shell settles, the outro and credits movies of a beaten
// single-player level and the outro screen (multiplayer: the match outro unless a restart was
// asked for).
void Gameloop_Level_Epilogue();
// Frees what the level load built (loop state GLS_SHUTDOWN throughout).
void Gameloop_Shutdown();

// Frame drawing (gameloop_draw.cpp): one frame of every player view and the overlays; the cameras
// placed before the scene update.
void Gameloop_Draw(float ticks);
void UpdateCameras(float ticks);
// One player's camera: the player's matrix times its view matrix, the perspective of its field of
// view (two players share the screen's width or height), then the camera's `AttemptUpdate`. The
// camera pass runs it for every player; a player riding a carrier runs it again at its commit. The
// player's view camera (below), when it is another, takes the same place and angles of view.
void PlacePlayerCamera(CPlayerObject& player, float ticks);
// The camera a player's view is drawn through. In single player without co-op that is the global
// camera `g_camera` (the scripts' camera: its clip distance is theirs to set), placed with player 0's
// own each frame; split screen and co-op draw each player through the player's own camera.
CCamera& Gameloop_ViewCamera(CPlayerObject& player);

// The attract-mode idle timer: ticks without input. 1800 idle ticks on a demo screen of the front
// end play the demo movie; 5400 during the legal intro leave the level; after an automatic demo
// the count starts again at 1800.
constexpr float DEMO_MOVIE_IDLE_TICKS = 1800.0f;
constexpr float DEMO_LEAVE_IDLE_TICKS = 5400.0f;
extern float g_countTickPlayDemoMovie;
extern float g_autoPlayDemoMovie; // used as a flag
void PlayDemoMovie_Reset();
void PlayDemoMovie_Update(float ticks, CStaticScreen* screen);

// Slow motion: the time scale ramps from 1 to `scale` over `rampIn` ticks, holds for `hold` and
// ramps back over `rampOut` (unscaled ticks; clamped to 0-600, 0-90000, 0-600 and 0.001-1). The
// requester (a script object, or none) gets script event 115 when its slow motion is replaced,
// stopped or over. `SlowKVT_Update` scales the frame's ticks in place.
class BSObject;
extern float g_slowKvtRampIn;
extern float g_slowKvtHold;
extern float g_slowKvtRampOut;
extern float g_slowKvtScalar;
extern float g_slowKvtTimer;
extern float g_slowKvtCrntScalar;
extern BSObject* g_pSlowKvtBSObject;
void SlowKVT_Start(float rampIn, float hold, float rampOut, float scale, BSObject* requester);
void SlowKVT_Stop();
void SlowKVT_Update(float& ticks);
