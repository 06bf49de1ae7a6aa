// The pause menu: opening and closing on START, the cheat codes, the save screen, the end-of-level
// frame loop, quitting and restarting; the sliders of the options screens.
#include "source/UserInterface/pausemenu.h"

#include "lib/audio/snd.h"
#include "lib/system/synctask.h"
#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/FEEngine/fescript.h"
#include "source/UserInterface/staticscreen.h"
#include "source/UserInterface/unplugged.h"
#include "source/display/drawcontext.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/input/inputmanager.h"
#include "source/object/playerobject.h"
#include "source/screen.h"
#include "source/shell/saveslotscreens.h"
#include "source/shell/shellmanager.h"
#include "source/sound/soundhelpers.h"
#include "source/sound/sound.h"
#include "source/sound/soundman.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"

#include <cstring>
#include <utility>

// Turns START into an open or closed pause menu, records cheat codes while it is open, and hosts
// the save and end-of-level packages in the same shell. Update asks UpdateUnplugged which state
// this frame should have and acts on a difference from m_bPaused by resetting the shell and
// pausing or resuming the sounds. Page requests such as QuitToShell change m_bPaused directly and
// leave flags in the game flow and settings. DoGameloop steps and draws the shell itself until
// m_bInGameloop is cleared. Until Init has run, UpdateUnplugged asks for no pause. The sliders at
// the end place front-end objects according to a value.
CPauseMenu g_PauseScreen;

namespace pause_menu {

constexpr unsigned short kStartEvent = 112;
constexpr unsigned short kStartModifierEvent = 119; // START with it held belongs to something else
// Frame times are multiplied by this and cut to whole ticks, so a frame time of 1.5 steps the
// shell by 30.
constexpr unsigned kShellStep = 20;                 // front-end ticks per frame
constexpr int kSoundProfilePeriod = 20;
// Five steps of 20 give the open pause page 100 ticks before DoGameloop replaces it.
constexpr int kSettleSteps = 5;
constexpr const char* kPauseSound = "PauseButton";

// Input events and the cheat-code bits they give.
struct CheatButton {
    unsigned short event;
    u8 bits;
};
// Buttons held in the same frame are combined into one code: 122 and 123 together give 0x0F, which
// is in none of the cheat sequences.
constexpr CheatButton kCheatButtons[] = {{122, 0x03}, {123, 0x0C}, {118, 0x10},
                                         {121, 0x20}, {120, 0x40}, {113, 0x80}};

const char* on_off(bool on) {
    return on ? "ON" : "OFF";
}

// A negative port means the device has no port, so it is ruled out before the port's state is
// looked up.
bool connected(unsigned char device) {
    const int port = g_inputMgr.GetPortNum(device);
    return port >= 0 && g_inputMgr.GetCurrentState(port) == PORT_STATE_CONNECTED;
}

} // namespace pause_menu

// --- life ------------------------------------------------------------------------------------------

CPauseMenu::~CPauseMenu() {
    Shutdown();
}

// The target's own prompt is deleted first, then the source's prompt changes owner and the source
// is left with null, so one prompt is never deleted by two menus. The self-assignment test must
// come first, because Shutdown would delete the very prompt being moved.
CPauseMenu& CPauseMenu::operator=(CPauseMenu&& other) noexcept {
    if (this == &other) return *this;
    Shutdown();
    m_bInGameloop = other.m_bInGameloop;
    m_bInitialised = other.m_bInitialised;
    m_bPaused = other.m_bPaused;
    m_bEnabled = other.m_bEnabled;
    m_bSaving = other.m_bSaving;
    m_bWasSaving = other.m_bWasSaving;
    std::memcpy(m_cheatInput, other.m_cheatInput, sizeof m_cheatInput);
    m_nCheatInput = other.m_nCheatInput;
    m_bShowUnplugged = other.m_bShowUnplugged;
    m_pUnplugged = std::exchange(other.m_pUnplugged, nullptr);
    m_pPackageName = other.m_pPackageName;
    m_bMPRestart = other.m_bMPRestart;
    m_pausingPlayer = other.m_pausingPlayer;
    m_pausingPort = other.m_pausingPort;
    m_bCheckControllers = other.m_bCheckControllers;
    m_bLockPortPending = other.m_bLockPortPending;
    return *this;
}

void CPauseMenu::Init() {
    // Runs once until Shutdown clears the flag; a later call only picks the package name again,
    // since the mode may have changed between levels.
    if (!m_bInitialised) {
        m_bInitialised = 1;
        g_Shell.Startup(nullptr);
        delete m_pUnplugged;
        m_pUnplugged = new CUnplugged;
        m_pUnplugged->Init();
        m_pausingPlayer = 0;
        m_pausingPort = PORT_NONE;
        m_bEnabled = 0;
        // With zero here, UpdateUnplugged searches for a controller in single player and then
        // locks the port in use. That is the case for PLAY_INTRO_LEGAL_INTRO, or when the settings
        // hold no pause controller.
        m_bCheckControllers = g_StaticScreen.m_playIntroMovie != PLAY_INTRO_LEGAL_INTRO ? 1 : 0;
        if (g_GameSettings.Data()->pauseController == PORT_NONE) m_bCheckControllers = 0;
        m_bLockPortPending = 0;
    }
    m_pPackageName = g_bInMultiplayerMode ? "MPPause.fng" : "Pause.fng";
}

// Both the destructor and the move assignment come through here, so the pointer is nulled to make
// a repeated call harmless. Clearing the flag lets Init build everything again; the shell itself
// is left running.
void CPauseMenu::Shutdown() {
    delete m_pUnplugged;
    m_pUnplugged = nullptr;
    m_bInitialised = 0;
}

// --- the frame -------------------------------------------------------------------------------------

void CPauseMenu::Update(float ticks) {
    // Called even while the menu is disabled, because it also does the port locking. The line
    // after it then forces the menu closed.
    int want = UpdateUnplugged();
    if (!m_bEnabled) want = 0;

    // Codes are read only when the menu was already open before this frame, so buttons held in the
    // opening frame are not recorded. A recognised code closes the menu through the block below.
    if (m_bPaused && want) {
        if (CheckCheatCodes()) want = 0;
    }
    if (m_bPaused && !want) {
        Reset(nullptr, false);
        SOUND_PauseAll(false);
    }
    // Taken before m_bPaused is updated, because the shell step further down must still tell the
    // opening frame from later ones.
    const bool opening = !m_bPaused && want;
    if (opening) {
        Reset(m_pPackageName, false);
        SOUND_PauseAll(true);
        // CheckCheatCodes compares from the first entry, so codes left from an earlier opening
        // would block or complete a sequence in this one.
        std::memset(m_cheatInput, 0, sizeof m_cheatInput);
        m_nCheatInput = 0;
        if (IsCoopProgram() && g_bCoopMultiplayer) {
            // The pausing player's profile is the one the save screens of this pause use.
            g_Shell.m_currentPlayer = m_pausingPlayer;
            for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i)
                if (g_pPlayers[i]) g_pPlayers[i]->HandleControllerRemoved();
        }
    }
    m_bPaused = want ? 1 : 0;

    // The opening frame only resets the shell; stepping starts with the next one. A save needs the
    // steps as well, although m_bPaused may be zero during it.
    if ((m_bPaused && !opening) || m_bSaving)
        g_Shell.Process(static_cast<unsigned int>(ticks * static_cast<float>(pause_menu::kShellStep)));

    // m_bWasSaving is one frame behind, so this catches the frame after a save ended and takes its
    // screen down. With the menu open the reset is left out, as it would remove the pause page.
    if (m_bWasSaving && !m_bSaving && !m_bPaused) Reset(nullptr, false);
    m_bWasSaving = m_bSaving;
}

// Says nothing about opening or closing; the caller decides that from m_bPaused. While a save runs
// the answer is false, so START cannot open the menu over the save screen.
bool CPauseMenu::StartPressed(unsigned char device) const {
    return g_inputMgr.GetValue(device, pause_menu::kStartEvent) &&
           !g_inputMgr.GetValue(device, pause_menu::kStartModifierEvent) && !m_bSaving && m_bEnabled;
}

// START gives the opposite of the current state, and without it the current state comes back
// unchanged. Update makes the actual change; only the pausing player and port are recorded here.
int CPauseMenu::UpdateUnplugged() {
    using namespace pause_menu;
    if (!m_bInitialised) return 0;

    if (!g_bInMultiplayerMode && !g_bCoopMultiplayer) {
        m_bShowUnplugged = 0;
        m_pausingPort = PORT_NONE;
        // Pad 0 must be connected once controllers are being checked; before that the block is
        // entered regardless, so that a first controller can be found.
        if (connected(0) || !m_bCheckControllers) {
            // Finding a controller and locking its port are separate steps: the lock stays
            // pending, over several frames if need be, until the input manager reports a last used
            // port.
            if (!m_bCheckControllers && g_inputMgr.CheckControllers(false) > 0) {
                m_bCheckControllers = 1;
                m_bLockPortPending = 1;
            }
            const u8 port = g_inputMgr.GetLastPortUsed();
            if (m_bLockPortPending && port != PORT_NONE) {
                // The port also goes into the settings, where Init tests it against PORT_NONE.
                g_inputMgr.SetSPLockedPort(port);
                g_GameSettings.Data()->pauseController = port;
                m_bLockPortPending = 0;
            }
            if (StartPressed(0)) {
                PlayScriptedSoundFromCode(kPauseSound);
                return m_bPaused ? 0 : 1;
            }
        }
        return m_bPaused;
    }

    for (int player = 0; player < g_NumPlayers && player < CInputManager::MAX_PLAYERS; ++player) {
        const unsigned char device = static_cast<unsigned char>(player);
        if (!connected(device) || !StartPressed(device)) continue;
        // The first player in index order who presses START owns the pause. The index is needed
        // later for the pad mask in Reset and for deciding who may close the menu.
        if (!m_bPaused) {
            m_pausingPlayer = static_cast<u8>(player);
            m_pausingPort = static_cast<u8>(g_inputMgr.GetPortNum(device));
            return 1;
        }
        // START from anyone but the pausing player is passed over, and the loop goes on in case
        // the pausing player pressed it in the same frame.
        if (player == m_pausingPlayer) {
            PlayScriptedSoundFromCode(kPauseSound);
            return 0;
        }
    }
    return m_bPaused;
}

void CPauseMenu::DrawUnplugged() {
    if (m_bInitialised && (m_bPaused || m_bSaving) && m_bShowUnplugged && m_pUnplugged)
        m_pUnplugged->Display(m_pausingPort, CUnplugged::PROMPT_RECONNECT);
}

// Each frame with a button held appends one code, and the first four codes are compared with the
// sequences. If those four match nothing, later input cannot match either until the menu is opened
// again.
bool CPauseMenu::CheckCheatCodes() {
    using namespace pause_menu;
    u8 code = 0;
    for (const CheatButton& button : kCheatButtons)
        if (g_inputMgr.GetValue(0, button.event)) code |= button.bits;
    // The limit of 63 keeps the last byte for the terminator: the final code goes into index 62
    // and the zero into 63.
    if (code && m_nCheatInput < MAX_CHEAT_INPUT) {
        m_cheatInput[m_nCheatInput++] = code;
        m_cheatInput[m_nCheatInput] = 0;
    }
    if (m_nCheatInput < CHEAT_LENGTH) return false;

    if (std::memcmp(m_cheatInput, IMMORTALITY_CHEAT, CHEAT_LENGTH) == 0) {
        const bool on = g_cheats.Toggle(CHEAT_INVINCIBILITY);
        DebugMsg("PlayerIsInvincible %s\n", on_off(on));
        // Switching the cheat on also refills the health of the present players; switching it off
        // leaves their health as it is.
        if (on)
            for (int i = 0; i < g_NumPlayers && i < MAX_LOOP_PLAYERS; ++i)
                if (g_pPlayers[i]) g_pPlayers[i]->SetHealthMax();
        return true;
    }
    if (std::memcmp(m_cheatInput, REPLAYITEM_CHEAT, CHEAT_LENGTH) == 0) {
        bool on = false;
        // Only bit 0 is flipped, and the other bits of the field are kept. Without a profile
        // nothing changes, but the code still counts as recognised and closes the menu.
        if (SPlayerProfile* profile = g_GameSettings.GetProfile(0)) {
            profile->replayItems ^= 1u;
            on = (profile->replayItems & 1u) != 0;
        }
        DebugMsg("PlayerHasAllReplayItems %s\n", on_off(on));
        return true;
    }
    // `shooter_coop` has no bullet shield.
    if (!IsCoopProgram() && std::memcmp(m_cheatInput, BULLETSHIELD_CHEAT, CHEAT_LENGTH) == 0) {
        DebugMsg("BulletShield %s\n", on_off(g_cheats.Toggle(CHEAT_BULLET_SHIELD)));
        return true;
    }
    if (std::memcmp(m_cheatInput, UNLIMITEDAMMO_CHEAT, CHEAT_LENGTH) == 0) {
        g_cheats.Toggle(CHEAT_UNLIMITED_AMMO);
        return true;
    }
    return false;
}

// Walks the engine's active packages and compares file names exactly, case included. Null comes
// back without an engine or a name, so callers need no test of their own first.
FEPackage* CPauseMenu::FindPackage(const char* name) const {
    FEEngine* engine = g_Shell.GetEngine();
    if (!engine || !name) return nullptr;
    for (FEPackage* p = engine->activePackages.GetFirst(); p; p = FENextPackage(p))
        if (p->GetFilename() && std::strcmp(p->GetFilename(), name) == 0) return p;
    return nullptr;
}

void CPauseMenu::Draw() {
    if (!m_bPaused && !m_bSaving) return;
    if (!m_bSaving) {
        if (FEPackage* package = FindPackage(m_pPackageName)) {
            auto* text = package->FindObjectByName("Press START Text");
            auto* words = package->FindObjectByName("Press START Text Minus Button Word");
            FEString* to = text ? text->AsString() : nullptr;
            FEString* from = words ? words->AsString() : nullptr;
            // Both objects must exist and be strings, otherwise the text of the package stays. The
            // flag marks the object as changed, as CSlider::SetValue does after a move.
            if (to && from) {
                to->text = from->text;
                to->flags |= FE_OBJ_CHANGED;
            }
        }
    }
    g_Shell.Draw();
    DrawUnplugged();
}

void CPauseMenu::ProcessSoundEvent(unsigned msg, unsigned, FEObject*, FEPackage*) {
    // The hashes are worked out on the first call and kept, because messages arrive as hashes of
    // their names.
    static const u32 pressed = FEHashUpper("Button_Pressed");
    static const u32 highlight = FEHashUpper("Button_Highlight");
    if (msg == pressed || msg == highlight) PlayScriptedSoundFromCode(pause_menu::kPauseSound);
}

// --- requests of the pages ---------------------------------------------------------------------------

void CPauseMenu::Reset(const char* package, bool allPlayers) {
    if (FEEngine* engine = g_Shell.GetEngine()) {
        u16 mask = engine->joyPadMask;
        if (allPlayers) {
            for (int i = 0; i < g_NumPlayers && i < CInputManager::MAX_PLAYERS; ++i)
                mask = static_cast<u16>(mask | (1u << i));
        } else {
            // The low four bits stand for the four pads and the higher ones are kept. With pausing
            // player 2, a mask of 0xF becomes 0x4, so only that pad drives the pages.
            mask = static_cast<u16>(mask & ~0xFu);
            mask = static_cast<u16>(mask | (1u << (m_pausingPlayer & 3)));
        }
        engine->joyPadMask = mask;
    }
    g_Shell.Reset(package);
}

// Only leaves requests behind; the level is still running when this returns. As m_bPaused is
// cleared here, the next Update sees no closing to carry out.
void CPauseMenu::QuitToShell(bool flag) {
    m_bPaused = 0;
    g_GameFlow.m_bExitLevel = 1;
    // The front end reads the request from the level-state word, where it survives the restart.
    g_GameSettings.Data()->currentSave.SetExitToMain(flag);
    g_GameSettings.SetPrevMissionAndLevel(static_cast<unsigned>(g_GameSettings.GetCurrentMission()),
                                          static_cast<unsigned>(g_GameSettings.GetCurrentLevel()));
    g_GameSettings.SetNextMissionAndLevel(1, 16, 0);
}

void CPauseMenu::RestartLevel() {
    m_bPaused = 0;
    g_GameSettings.RestoreLevelStartData();
    g_GameFlow.m_bReloadLevel = 1;
}

void CPauseMenu::MPRestartLevel() {
    RestartLevel();
    m_bMPRestart = 1;
}

// Update resumes the sounds only when it closes the menu itself. With m_bPaused already zero it
// would not, so they are resumed here.
void CPauseMenu::UnpauseGame() {
    m_bPaused = 0;
    SOUND_PauseAll(false);
}

// The player is set first because Reset builds the pad mask from it. Reset then empties the shell
// before the save screen is pushed, and setting m_bSaving last makes Update step the shell and
// ignore START.
void CPauseMenu::PushSaveScreen(int triggeringPlayer) {
    m_pausingPlayer = static_cast<u8>(triggeringPlayer);
    // A two-player game saves into the profile of the player who reached the save point.
    if (g_bCoopMultiplayer || g_Shell.m_coopMode) g_Shell.m_currentPlayer = triggeringPlayer;
    Reset(nullptr, false);
    HandlerSaveSlotSelect::Push();
    BeginSaving();
}

void CPauseMenu::PlayHistoricalMovie() {
    for (int i = 0; i < 3; ++i)
        WaitScreen();
}

void CPauseMenu::PlayLettersMovie() {
    for (int i = 0; i < 3; ++i)
        WaitScreen();
}

// --- the end-of-level frame loop -------------------------------------------------------------------

void CPauseMenu::DoGameloop(const char* package) {
    using namespace pause_menu;
    // The flag is held at 1 so that the game stands still during the loop, and the caller's value
    // is put back at the end.
    const s32 wasPaused = m_bPaused;
    m_bPaused = 1;
    bool first = true;
    if (m_bInGameloop)
        DebugMsg("pause: the end-of-level loop over '%s'%s\n", package ? package : "(none)",
                 g_GameFlow.m_bLevelEndSave ? "; a save goes on to the next level" : "");
    // No other frame code runs while this loop holds the main thread, so input, sound, shell and
    // drawing are all serviced in its body. If the flag is zero on entry, the body is skipped.
    while (m_bInGameloop) {
        const float t = g_frameDel;
        g_inputMgr.Update(t);
        if (!g_bDisableSound) {
            SNDSYS_entercritical();
            g_SoundMan.ServiceStreams();
            g_SoundMan.m_schedule.Update(t);
            SNDSYS_leavecritical();
            if (g_SoundMan.m_frameCounter++ % kSoundProfilePeriod == 0) g_SoundMan.m_iopLoad = SNDPROFILE_iopcpu();
        }
        // If the pause page is still up it gets its settling steps before it is replaced, in
        // whichever frame it is found. Otherwise the package is opened once, in the first frame.
        if (FindPackage(m_pPackageName)) {
            for (int i = 0; i < kSettleSteps; ++i)
                g_Shell.Process(kShellStep);
            Reset(package, true);
        } else if (first) {
            Reset(package, true);
        }
        g_Shell.Process(static_cast<unsigned int>(t * static_cast<float>(kShellStep)));
        g_viewport.SetRect(0.0f, 0.0f, static_cast<float>(g_screen.GetWidth()), static_cast<float>(g_screen.GetHeight()));
        if (CPlayerObject* player = g_pPlayers[0]) player->m_frustum.Set(player->m_camera, g_screen, g_viewport);
        // The wanted state is ignored here, so START cannot end the loop; the call matters for the
        // port locking.
        UpdateUnplugged();

        // A package the shell cannot show would keep the loop waiting for a page that never comes.
        const FEEngine* engine = g_Shell.GetEngine();
        const bool anyUp = engine && engine->activePackages.GetFirst();
        // The first frame is excused to give the package time to come up. Clearing the flag does
        // not break off the frame: it is still drawn, and the loop condition ends the loop after
        // it.
        if (!first && !anyUp) {
            DebugMsg("pause: no package is up for '%s'; the end-of-level loop ends\n", package ? package : "(none)");
            m_bInGameloop = 0;
        }

        CDrawContext* ortho = g_screen.GetOrthographicDrawContext();
        if (ortho) {
            ortho->SetViewport(g_viewport);
            ortho->BeginDraw(false);
        }
        g_Shell.Draw();
        DrawUnplugged();
        if (ortho) ortho->EndDraw();
        g_Shell.PerformPostDrawUpdates();
        SYNCTASK_run(0);
        SoundSync();
        WaitScreen();
        first = false;
    }
    m_bPaused = wasPaused;
}

// --- sliders ----------------------------------------------------------------------------------------

void CSlider::Initialize(FEObject* object) {
    // The object is kept even when it has no "MinMax" position track; the minimum and range then
    // stay as they were, zero in a new slider.
    m_pObject = object;
    if (!object) return;
    static const u32 minMax = FEHashUpper("MinMax");
    FEScript* script = object->FindScript(minMax);
    FEKeyTrack* track = script ? script->FindTrack(FE_TRACK_POSITION) : nullptr;
    if (!track) return;
    // The base key is the position for value 0. The key at 20 is an offset from it rather than an
    // end position, since SetValue adds it to the minimum.
    const FEVector3 base = track->baseKey.Get<FEVector3>();
    m_min[0] = base.x;
    m_min[1] = base.y;
    m_min[2] = base.z;
    if (FEKeyNode* key = track->GetKeyAt(20)) {
        const FEVector3 range = key->Get<FEVector3>();
        m_range[0] = range.x;
        m_range[1] = range.y;
        m_range[2] = range.z;
    }
}

void CSlider::SetValue(float value) {
    // Recorded even if no object can be moved. The value is not limited here, so callers must keep
    // it within 0-1.
    m_value = value;
    if (!m_pObject || !m_pObject->currentScript) return;
    FEKeyTrack* track = m_pObject->currentScript->FindTrack(FE_TRACK_POSITION);
    if (!track) return;
    // With a minimum x of 100 and a range of 200, the value 0.5 puts the object at x 200.
    const FEVector3 v{m_min[0] + m_range[0] * value, m_min[1] + m_range[1] * value, m_min[2] + m_range[2] * value};
    // Through the track, which clears its done bit: a track evaluated once would keep its place.
    track->SetKeyValueAt(-1, v);
    m_pObject->flags |= FE_OBJ_CHANGED;
}

void CVolumeKnobs::Setup(EVolumeKnob knob, FEObject* object) {
    float effects = 0.0f, music = 0.0f;
    SoundGetVolumes(&effects, &music);
    const int i = knob == VOLUME_KNOB_MUSIC ? 0 : 1;
    // Initialize must come first, because SetValue computes the position from the minimum and
    // range it reads.
    m_sliders[i].Initialize(object);
    m_sliders[i].SetValue(i == 0 ? music : effects);
}

void CVolumeKnobs::Increase(EVolumeKnob knob) {
    Change(knob, 0.1f);
}

void CVolumeKnobs::Decrease(EVolumeKnob knob) {
    Change(knob, -0.1f);
}

void CVolumeKnobs::Change(EVolumeKnob knob, float delta) {
    float effects = 0.0f, music = 0.0f;
    SoundGetVolumes(&effects, &music);
    const int i = knob == VOLUME_KNOB_MUSIC ? 0 : 1;
    // A reference, so the change lands in one of the two variables written back below, while the
    // other volume returns as it was read.
    float& volume = i == 0 ? music : effects;
    volume += delta;
    // An increase from 0.95 gives 1.05, which is cut to 1.0 without a sound; from 0.5 it gives 0.6
    // and plays the slider sound.
    if (volume > 1.0f)
        volume = 1.0f;
    else if (volume < 0.0f)
        volume = 0.0f;
    else
        g_Shell.PlayShellSound(delta > 0.0f ? SHELL_SOUND_SLIDER_UP : SHELL_SOUND_SLIDER_DOWN);
    SoundSetVolumes(effects, music);
    m_sliders[i].SetValue(volume);
}
