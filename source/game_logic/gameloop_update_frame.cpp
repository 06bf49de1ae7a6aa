// One frame of a level: input, the game world (unless paused), sound, the front end or the pause
// menu, drawing, the synchronous tasks, save points and the wait for the video retrace.
#include "lib/audio/snd.h"
#include "lib/system/synctask.h"
#include "source/BOT/botman.h"
#include "source/Character/animation.h"
#include "source/GameCube/screenshot.h"
#include "source/UserInterface/pausemenu.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/subtitles.h"
#include "source/ai_core/ai.h"
#include "source/ai_core/aifilter.h"
#include "source/ai_script/bsutil.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/init.h"
#include "source/game_logic/twoplayerrules.h"
#include "source/gfx/psmanager.h"
#include "source/gfx/fader.h"
#include "source/gfx/motionblur.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/scene/destructorqueue.h"
#include "source/scene/scene.h"
#include "source/screen.h"
#include "source/shell/shellmanager.h"
#include "source/sound/sound.h"
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"
#include "source/sound/soundsystem.h"
#include "source/tl/pvx_memory.h"

// Runs one frame on the ticks that the previous WaitScreen measured. Gameloop_Update copies
// g_frameDel into t, gives scripts and the match clock the unscaled value, then lets
// SlowKVT_Update shrink t in place for the rest of the frame. A pause, a save or a screenshot
// skips the world update but not sound, menus or drawing. The closing WaitScreen measures the
// ticks for the next call.
float g_numTicks = 0.0f;
int g_StopSimulation = 0;
int g_bGameLoopDrawNeedsWait = 0;

namespace {

constexpr int kSoundProfilePeriod = 20; // frames between two audio-processor load readings

// Once one of these flags is up, Gameloop_Update leaves out its closing WaitScreen, and g_frameDel
// isn't measured again there.
bool LevelRunEnding() {
    return g_GameFlow.m_bEndLevel || g_GameFlow.m_bExitLevel || g_GameFlow.m_bReloadLevel;
}

} // namespace

void Gameloop_UpdateMatchTimeLimit(float ticks) {
    // A limit of 0 or less means that no clock is running.
    if (!g_bInMultiplayerMode || !(g_mpTimeLimit > 0.0f)) return;
    g_mpTimeLimit -= ticks;
    if (g_mpTimeLimit > 0.0f) {
        const float minutes = g_mpTimeLimit * (1.0f / MP_TICKS_PER_MINUTE);
        for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i)
            if (g_pPlayers[i]) g_pPlayers[i]->m_hud.m_fTimeRemaining = minutes;
    } else {
        g_bMPEndLevel = 1;
        // The -1 makes the next call return at the first test, so the end is signalled once. With
        // 1.5 ticks left and a frame of 2, the limit drops to -0.5, the flag is raised and the
        // clock stops.
        g_mpTimeLimit = -1.0f;
    }
}

void Gameloop_Update(CStaticScreen* screen) {
    PvxAllocIdScope allocId("Gameloop_Update");

    g_LoopState = GLS_UPDATING;
    const bool screenshot = ScreenshotIsActive();
    // A screenshot frame gets 0 ticks, so whatever still runs doesn't advance by time.
    float t = screenshot ? 0.0f : g_frameDel;
    // Kept before slow motion changes t, so subtitles run at normal speed.
    const float subtitleTicks = t;
    ++g_logicalFrameNum;
    g_numTicks = t;

    g_viewport.SetRect(0.0f, 0.0f, static_cast<float>(g_screen.GetWidth()),
                       static_cast<float>(g_screen.GetHeight()));

    g_inputMgr.Update(t);
    // Has to follow the input update, because it looks for input from any device. It can also set
    // m_bExitLevel, which drops this frame's closing wait.
    PlayDemoMovie_Update(t, screen);

    g_StopSimulation = screenshot ? 1 : 0;

    if (g_PauseScreen.m_bPaused || g_PauseScreen.m_bSaving || screenshot) {
        MotionBlur::Pause();
        // Behind the co-op save screens the players' cameras stay current.
        if (Gameloop_CoopGame() && g_PauseScreen.m_bSaving) UpdateCameras(t);
    } else {
        BSUtilUpdate(t);
        Gameloop_UpdateMatchTimeLimit(t);
        // Takes t by reference. At a scale of 0.1, a frame of 2 ticks continues as 0.2 from here
        // on, while the two calls above have already used the full 2.
        SlowKVT_Update(t);
        MotionBlur::Update(t);
        CDestructorQueue::Execute();
        UpdateCameras(t);
        if (Gameloop_CoopGame()) CoopUpdateTwoPlayerRules();
        g_GameSettings.UpdateLevelTimer(g_pPlayers[0], static_cast<int>(t));
#if !SHOOTER_COOP
        if (g_bInMultiplayerMode) g_BotMan.Update(t);
#endif
        // Paired with UpdateToGlobals below: the scene and particle updates must stay between the
        // two calls.
        g_aigAIFilterGlobalObject.UpdateFromGlobals(t);
        g_scene.Update(t);
        CPSManager::Update(t);
        g_aigAIFilterGlobalObject.UpdateToGlobals();
    }

    UpdateSubtitles(subtitleTicks);

    if (!g_bDisableSound) {
        SNDSYS_entercritical();
        g_SoundMan.ServiceStreams();
        g_SoundMan.m_schedule.Update(t);
        SNDSYS_leavecritical();
        // The counter goes up after the test, so the load is read at counts 0, 20, 40 and so on.
        if (g_SoundMan.m_frameCounter++ % kSoundProfilePeriod == 0)
            g_SoundMan.m_iopLoad = SNDPROFILE_iopcpu();
    }

    g_npcVocalMan.Update(t);

    // The product is cut to a whole number: 1 tick gives 20. Outside the shell, the pause menu
    // sits out the first three frames after the frame count is reset.
    if (g_GameFlow.m_bInShell)
        g_Shell.Process(static_cast<unsigned int>(t * 20.0f));
    else if (g_logicalFrameNum > 3)
        g_PauseScreen.Update(t);

    Gameloop_Draw(t);

    SYNCTASK_run(0);
    Norv::Character::Animation::Update();
    SoundSync();

    g_Shell.PerformPostDrawUpdates();

    bool anyoneDown = false;
    for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i) {
        if (!g_pPlayers[i]) continue;
        // One player without hitpoints is enough to put off the save point response to a later
        // frame. Empty slots don't count.
        if (!(g_pPlayers[i]->GetHitpoints() > 0.0f)) {
            anyoneDown = true;
            break;
        }
    }
    if (!anyoneDown) {
        g_GameSettings.PerformSavePointResponse();
        g_GameSettings.Validate();
    }

    if (!LevelRunEnding()) WaitScreen();

    // Set again each frame, so switching the menu off elsewhere lasts only until the end of the
    // next update.
    g_PauseScreen.m_bEnabled = 1;
}
