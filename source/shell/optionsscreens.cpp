// The option screens: sound, controller options and layouts, custom buttons, heads-up display,
// difficulty, language and the options hub.
#include "source/shell/optionsscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felocalizer.h"
#include "source/FEEngine/fepackage.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/sound/soundsystem.h"
#include "source/system/debugmsg.h"

#include <array>
#include <cstdio>

// --- which player a screen edits -------------------------------------------------------------------

SOptionsContext SOptionsContext::Now(const ShellManager* shell) {
    // Gathers the global state into one value, so that OptionsEditedPlayer depends on its
    // arguments alone. Without a shell the two mode flags are false and the current player is 0.
    SOptionsContext c;
    c.coop = shell && shell->m_coopMode;
    c.multiplayer = shell && shell->m_splitScreenMode;
    c.inShell = g_GameSettings.CurrentLevelIsShell();
    c.lastSinglePlayer = g_GameSettings.WasLastGameSinglePlayer();
    c.pauseOpen = g_PauseScreen.m_bPaused != 0;
    c.currentPlayer = shell ? shell->m_currentPlayer : 0;
    c.pausingPlayer = g_PauseScreen.m_pausingPlayer;
    return c;
}

// Several screens share this choice because the player being edited depends on how the screen was
// reached. `mpMode` may be null and is written only by the controller screen and by the display
// screen in the shell; elsewhere the caller's value stays, so callers set it beforehand.
int OptionsEditedPlayer(EOptionsScreen screen, const SOptionsContext& c, bool* mpMode) {
    // True back in the shell after a game that was not single-player, when the current player
    // still says whose options are open.
    const bool afterSeveral = c.inShell && !c.lastSinglePlayer;
    int player = 0;
    switch (screen) {
    case OPTIONS_AUDIO:
        // An open pause screen selects player 0 here, whoever paused. In co-op with current player
        // 1, the result is 1 with the pause screen closed and 0 with it open.
        player = c.pauseOpen ? 0 : (c.coop || afterSeveral) ? c.currentPlayer : 0;
        break;
    case OPTIONS_CONTROLLER:
        if (mpMode) *mpMode = c.multiplayer;
        player = (c.multiplayer || c.coop || afterSeveral) ? c.currentPlayer : 0;
        // The pause overrides the choice above: with current player 1 and pausing player 2, the
        // result is 2.
        if (c.pauseOpen) player = c.pausingPlayer;
        break;
    case OPTIONS_LAYOUT:
        player = (c.multiplayer || c.coop || afterSeveral) ? c.currentPlayer : 0;
        if (c.pauseOpen) player = c.pausingPlayer;
        break;
    case OPTIONS_CUSTOM:
        // Here the current player comes first, and the pausing player counts only when none of the
        // several-player conditions holds.
        player = (c.multiplayer || c.coop || afterSeveral) ? c.currentPlayer : c.pauseOpen ? c.pausingPlayer : 0;
        break;
    case OPTIONS_HUD:
        if (c.inShell) {
            // Co-op entered after a single-player game reaches the other branch: it edits the
            // current player but reports single-player mode. Over a level only the pause decides,
            // and `mpMode` is left alone.
            if (c.multiplayer || !c.lastSinglePlayer) {
                if (mpMode) *mpMode = true;
                player = c.currentPlayer;
            } else {
                if (mpMode) *mpMode = false;
                player = c.coop ? c.currentPlayer : 0;
            }
        } else {
            player = c.pauseOpen ? c.pausingPlayer : 0;
        }
        break;
    case OPTIONS_NAME:
        player = (c.coop || afterSeveral) ? c.currentPlayer : 0;
        break;
    }
    // Any value outside the player range, such as -1, becomes player 0, so the result can be used
    // as a player index without another check.
    return (player >= 0 && player < MAX_PLAYERS) ? player : 0;
}

SPlayerProfile& OptionsProfileRecord(int index) {
    // An index outside the table selects record 0. The result refers to the live settings, so
    // writing through it changes the profile at once, with no separate store.
    if (index < 0 || index >= MAX_PROFILES) index = 0;
    return g_GameSettings.Data()->profiles[index];
}

namespace options_screens {

// The pad message's direction: -1 left, +1 right, 0 neither.
int pad_direction(unsigned int message) {
    // The hashes are computed on the first call and kept. Because 0 means "not a direction",
    // handlers can test the result in an `if` and let other messages fall to the next branch.
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    return message == left ? -1 : message == right ? 1 : 0;
}

// The name hash of the package's current button, 0 without one.
u32 current_button(const FEPackage* package) {
    // Screens compare this with their button hashes, so having no current button simply matches
    // none of them.
    return package && package->currentButton ? package->currentButton->nameHash : 0;
}

const char* current_button_name(const FEPackage* package) {
    // An empty text replaces a missing name because the result goes to a %s in the debug messages,
    // where a null pointer is not allowed.
    return package && package->currentButton && package->currentButton->name ? package->currentButton->name : "";
}

FEObject* find(FEPackage* package, const char* name) {
    return package ? package->FindObjectByName(name) : nullptr;
}

void play(ShellManager* shell, EShellSoundType sound) {
    if (shell) shell->PlayShellSound(sound);
}

// Sound 1 when a toggle became on, 0 when off.
void play_toggle(ShellManager* shell, bool on) {
    play(shell, on ? SHELL_SOUND_TOGGLE_ON : SHELL_SOUND_TOGGLE_OFF);
}

// "X On" shown and "X Off" hidden when on, the other way round when off.
void show_on_off(FEPackage* package, const char* on, const char* off, bool flag) {
    PackageHandler::SetScript(package, on, flag ? "Show" : "Hide");
    PackageHandler::SetScript(package, off, flag ? "Hide" : "Show");
}

const FEWideString* localised(const ShellManager* shell, const char* label) {
    return shell && shell->m_pLocalizer ? shell->m_pLocalizer->GetString(label, PackageHandler::GetCurrentLanguage())
                                        : nullptr;
}

void set_localised(FEPackage* package, const ShellManager* shell, const char* object, const char* label) {
    // Without a text the object is emptied, so that words from an earlier language or choice do
    // not stay on screen.
    if (const FEWideString* text = localised(shell, label))
        PackageHandler::SetObjectString(package, object, text);
    else
        PackageHandler::SetObjectString(package, object, "");
}

void make_current(FEEngine* engine, FEPackage* package, const char* name) {
    // A button that the package lacks leaves the current one selected.
    if (FEObject* button = find(package, name)) package->SetCurrentButton(engine, button, true);
}

} // namespace options_screens

// --- sound -----------------------------------------------------------------------------------------

void HandlerAudioConfig::Setup(int player, bool revert) {
    const SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(player));
    // The saved volumes go back to the sound system before anything is read, so the read further
    // down picks them up again and the saved pair stays the same over repeated reverts.
    if (revert) SoundSetVolumes(m_savedSfx, m_savedMusic);
    m_mode = g_GameSettings.GetSoundModeValue(player);
    m_subtitles = profile->HasOption(OPTION_SUBTITLES) ? 1 : 0;
    // On a plain set-up this records the volumes in force before the profile's are applied on the
    // next line. Swapping the two would save the profile's values, and a revert could no longer
    // return to the earlier ones.
    SoundGetVolumes(&m_savedSfx, &m_savedMusic);
    if (!revert) SoundSetVolumes(profile->sfxVolume, profile->musicVolume);
    // The knobs are set up last, when the volumes have their final values for both kinds of call.
    m_knobs.Setup(VOLUME_KNOB_MUSIC, options_screens::find(m_pPackage, "music volume knob"));
    m_knobs.Setup(VOLUME_KNOB_EFFECTS, options_screens::find(m_pPackage, "sfx volume knob"));
}

void HandlerAudioConfig::ShowState() {
    static const char* const modes[3] = {"Mono", "Stereo", "Dolby"};
    // A mode from 0 to 2 shows one label and hides the other two. Any other value is only logged,
    // and the labels keep their last state.
    if (m_mode >= 0 && m_mode < 3) {
        for (int i = 0; i < 3; ++i)
            SetScript(m_pPackage, modes[i], i == m_mode ? "Show" : "Hide");
    } else {
        DebugMsg("Unknown audio format value %d!\n", m_mode);
    }
    options_screens::show_on_off(m_pPackage, "Subtitles On", "Subtitles Off", m_subtitles != 0);
}

int HandlerAudioConfig::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace options_screens;
    static const u32 setup = FEHashUpper("Audio Config Setup");
    static const u32 confirm = FEHashUpper("Audio Config Confirm");
    static const u32 revert = FEHashUpper("Audio Config Revert");
    static const u32 sfx = FEHashUpper("SFX Volume button");
    static const u32 music = FEHashUpper("Music Volume button");
    static const u32 format = FEHashUpper("Sound Format button");
    static const u32 subtitles = FEHashUpper("Subtitles button");
    // The player is worked out again for each message, so the screen follows a change of context
    // while it is open.
    const int player = OptionsEditedPlayer(OPTIONS_AUDIO, SOptionsContext::Now(m_pShell));
    if (message == setup) {
        EnableButton(m_pPackage, "Sound Format Button");
        SetScript(m_pPackage, "Sound Format text", "Show");
        SetProfileNameOnScreen(player);
        // Set-up with unconfirmed changes restores the saved volumes; after a confirm it applies
        // the profile's instead. Pad input clears m_confirmed and a confirm sets it.
        Setup(player, !m_confirmed);
    } else if (const int e = pad_direction(message)) {
        m_confirmed = 0;
        const u32 button = current_button(m_pPackage);
        // Any button other than effects yields the music knob here, which is harmless since the
        // value is used only under the test below.
        const EVolumeKnob knob = button == sfx ? VOLUME_KNOB_EFFECTS : VOLUME_KNOB_MUSIC;
        if (button == sfx || button == music) {
            e > 0 ? m_knobs.Increase(knob) : m_knobs.Decrease(knob);
        } else if (button == format) {
            play(m_pShell, SHELL_SOUND_TOGGLE_ON);
            m_mode += e;
            // The format wraps at both ends: Right from 2 gives 3 and then 0, and Left from 0
            // gives -1 and then 2.
            if (m_mode < 0) m_mode = 2;
            if (m_mode > 2) m_mode = 0;
        } else if (button == subtitles) {
            m_subtitles = !m_subtitles;
            play_toggle(m_pShell, m_subtitles != 0);
        }
    } else if (message == confirm) {
        play(m_pShell, SHELL_SOUND_DRUM_SELECT);
        if (m_mode != g_GameSettings.GetSoundModeValue(player)) g_GameSettings.SetSoundModeValue(player, m_mode);
        SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(player));
        profile->SetOption(OPTION_SUBTITLES, m_subtitles != 0);
        // The volumes are read back from the sound system and not from the knobs, so the profile
        // receives what is actually set there.
        SoundGetVolumes(&profile->sfxVolume, &profile->musicVolume);
        // Comes after the mode, subtitles and volumes have been stored, so the audio is
        // initialised from the new options and not the old ones.
        g_GameSettings.InitAudioFromOptions();
        m_confirmed = 1;
    } else if (message == revert) {
        Setup(player, true);
    } else {
        DebugMsg("Unknown event %x from audio config screen\n", message);
        // Returning here skips the redraw, as nothing has changed.
        return 0;
    }
    ShowState();
    return 0;
}

// --- controller options ----------------------------------------------------------------------------

void HandlerControllerOptions::ShowState() {
    using options_screens::show_on_off;
    show_on_off(m_pPackage, "Crosshairs On", "Crosshairs Off", m_crosshairs != 0);
    show_on_off(m_pPackage, "Vibrate On", "Vibrate Off", m_vibrate != 0);
    show_on_off(m_pPackage, "Invert Y Axis On", "Invert Y Axis Off", m_invertY != 0);
}

int HandlerControllerOptions::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace options_screens;
    static const u32 setup = FEHashUpper("Controller Setup");
    static const u32 confirm = FEHashUpper("Controller Options Confirm");
    static const u32 crosshairs = FEHashUpper("Crosshairs button");
    static const u32 vibrate = FEHashUpper("Vibrate button");
    static const u32 cook = FEHashUpper("Grenade Cook button");
    static const u32 invert = FEHashUpper("Invert Y Axis button");
    static const u32 sensitivity = FEHashUpper("Analog Sensitivity button");
    static const u32 turn = FEHashUpper("Turn Speed button");
    const SOptionsContext context = SOptionsContext::Now(m_pShell);
    if (message == setup) {
        bool mp = false;
        // The player is fixed at set-up and used again on confirm, so the options go back to the
        // profile they came from even if the shell's current player changes in between.
        m_player = OptionsEditedPlayer(OPTIONS_CONTROLLER, context, &mp);
        SetScript(m_pPackage, "Controller Options Choreo", mp ? "MPMode" : "SPMode");
        set_localised(m_pPackage, m_pShell, "Vibrate text", "VIBRATE_GC");
        SetObjectString(m_pPackage, "Profile Name text", g_GameSettings.GetNameFromSettings(m_player));
        // A player number is not a profile index; the lookup finds the record this player uses.
        const SControllerOptions& options =
            OptionsProfileRecord(g_GameSettings.GetProfileIndexFromPlayerID(m_player)).controllerOptions;
        // The stored bytes are reduced to 0 or 1, so any non-zero byte reads as on and one press
        // turns it off.
        m_crosshairs = options.crosshairs != 0;
        m_vibrate = options.vibration != 0;
        m_invertY = options.invertY != 0;
        m_sensitivity = options.analogSensitivity;
        m_turnSpeed = options.turnSpeed;
        // Each slider is tied to its knob object before it is given a value.
        m_sensitivitySlider.Initialize(find(m_pPackage, "Analog sensitivity knob"));
        m_sensitivitySlider.SetValue(m_sensitivity);
        m_turnSpeedSlider.Initialize(find(m_pPackage, "Turn Speed knob"));
        m_turnSpeedSlider.SetValue(m_turnSpeed);
    } else if (const int e = pad_direction(message)) {
        const u32 button = current_button(m_pPackage);
        // Picks the flag that belongs to the current button, so one piece of code toggles them
        // all. Left and Right have the same effect on a flag; a null pointer sends the message on
        // to the sliders.
        int* flag = button == crosshairs ? &m_crosshairs
                    : button == vibrate  ? &m_vibrate
                    : button == cook     ? &m_grenadeCook
                    : button == invert   ? &m_invertY
                                         : nullptr;
        if (flag) {
            *flag = !*flag;
            play_toggle(m_pShell, *flag != 0);
        } else if (button == sensitivity || button == turn) {
            float& value = button == sensitivity ? m_sensitivity : m_turnSpeed;
            value += static_cast<float>(e) * 0.1f;
            // The sound is tested before the clamp, so a press at the end of the range is silent.
            // A step from 0.95 to 1.05 is silent too, although the value still moves to 1.0.
            if (value >= 0.0f && value <= 1.0f) play(m_pShell, e > 0 ? SHELL_SOUND_SLIDER_UP : SHELL_SOUND_SLIDER_DOWN);
            if (value < 0.0f) value = 0.0f;
            if (value > 1.0f) value = 1.0f;
            (button == sensitivity ? m_sensitivitySlider : m_turnSpeedSlider).SetValue(value);
        } else {
            // No return here: the message was a valid direction, so the flags are simply drawn
            // again unchanged.
            DebugMsg("Unknown controller option '%s'!\n", current_button_name(m_pPackage));
        }
    } else if (message == confirm) {
        play(m_pShell, SHELL_SOUND_DRUM_SELECT);
        // Until this point edits live only in the members, so leaving without a confirm keeps the
        // profile as it was.
        SControllerOptions& options =
            OptionsProfileRecord(g_GameSettings.GetProfileIndexFromPlayerID(m_player)).controllerOptions;
        options.analogSensitivity = m_sensitivity;
        options.turnSpeed = m_turnSpeed;
        options.invertY = m_invertY ? 1 : 0;
        options.crosshairs = m_crosshairs ? 1 : 0;
        options.vibration = m_vibrate ? 1 : 0;
        // Runs after all the fields are stored, because it sets up the player's controller from
        // the profile's options.
        g_GameSettings.InitControllerFromOptions(m_player);
        DebugMsg("Saving controller options\n");
        return 0;
    } else {
        DebugMsg("Unknown event from controller screen\n");
        return 0;
    }
    ShowState();
    return 0;
}

// --- controller layout -----------------------------------------------------------------------------

HandlerControllerLayout::HandlerControllerLayout() {
    char name[16];
    for (int i = 0; i < NUM_LAYOUTS; ++i) {
        // Index 0 to 2 gives "Preset 1" to "Preset 3", and 3 and 4 give "Custom 1" and "Custom 2"
        // through i - 2. The index is also the value kept in the profile's controllerSetting, so
        // this order must not change.
        if (i < 3)
            std::snprintf(name, sizeof name, "Preset %d", i + 1);
        else
            std::snprintf(name, sizeof name, "Custom %d", i - 2);
        m_buttons[i] = FEHashUpper(name);
    }
}

void HandlerControllerLayout::MakeCurrent(int layout) {
    // An index without a button is ignored, as is a missing package, and the current button then
    // stays.
    if (!m_pPackage || layout < 0 || layout >= NUM_LAYOUTS) return;
    if (FEObject* button = m_pPackage->FindObjectByHash(m_buttons[layout]))
        m_pPackage->SetCurrentButton(m_pEngine, button, true);
}

int HandlerControllerLayout::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    static const u32 setup = FEHashUpper("Controller Setup");
    static const u32 confirm = FEHashUpper("Confirm Preset");
    static const u32 preview = FEHashUpper("Temp Confirm Preset");
    static const u32 revert = FEHashUpper("Revert Config");
    const SOptionsContext context = SOptionsContext::Now(m_pShell);
    if (message == setup) {
        const int player = OptionsEditedPlayer(OPTIONS_LAYOUT, context);
        // The profile index is kept for the messages that follow, which write to the same record.
        m_profile = g_GameSettings.GetProfileIndexFromPlayerID(player);
        SetProfileNameOnScreen(player);
        const int setting = OptionsProfileRecord(m_profile).controllerSetting;
        // A setting with no layout, such as 7, is treated as 0 on this screen. The profile byte
        // itself is not corrected until a layout is chosen or reverted.
        m_selected = m_atSetup = setting < NUM_LAYOUTS ? setting : 0;
        // "Preset 4" has no hash in m_buttons, so a message sent from it could not be turned into
        // a layout.
        DisableButton(m_pPackage, "Preset 4");
        MakeCurrent(m_selected);
        if (context.multiplayer)
            for (const char* name : {"Preset 1", "Preset 2", "Preset 3", "Preset 4", "Custom 1", "Custom 2"})
                SetScript(m_pPackage, name, "MPHide");
    } else if (message == confirm || message == preview) {
        // The layout comes from the object that sent the message, not from the current button.
        // Without an object the loop does not run and the result stays -1.
        int layout = -1;
        for (int i = 0; object && i < NUM_LAYOUTS; ++i)
            if (m_buttons[i] == object->nameHash) layout = i;
        // Only the five layout buttons name a layout: anything else writes nothing.
        if (layout < 0) {
            DebugMsg("%s: a layout message from an object that is not a layout button\n", m_name);
            return 0;
        }
        // A preview writes the profile as well, so that the layout can take effect at once; only a
        // confirm moves the revert point. From layout 0, previewing 2 and reverting stores 0
        // again, while confirming 2 and then reverting keeps 2.
        OptionsProfileRecord(m_profile).controllerSetting = static_cast<u8>(layout);
        if (message == confirm) m_selected = m_atSetup = layout;
    } else if (message == revert) {
        m_selected = m_atSetup;
        OptionsProfileRecord(m_profile).controllerSetting = static_cast<u8>(m_atSetup);
        MakeCurrent(m_selected);
    } else {
        DebugMsg("Unknown event %x from package '%s'\n", message, m_name);
        return 0;
    }
    // Reached by set-up, preview, confirm and revert alike, so the controller follows the stored
    // setting after each. It wants a player, so the profile index is turned back into one.
    g_GameSettings.InitControllerFromOptions(g_GameSettings.GetPlayerIDFromProfileIndex(m_profile));
    return 0;
}

// --- custom controller -----------------------------------------------------------------------------

const HandlerCustomController::Function HandlerCustomController::controllerFunctionNames[NUM_FUNCTIONS] = {
    {7, "Fire button", "Fire button group", "Fire_TEXT", KIND_ANALOG},
    {6, "Aim button", "Aim button group", "AimMode_TEXT", KIND_ANALOG},
    {8, "Reload button", "Reload button group", "Reload_TEXT", KIND_DIGITAL},
    {11, "Action button", "Action button group", "Action_TEXT", KIND_DIGITAL},
    {9, "Change Weapon button", "Change Weapon button group", "ChangeWeapon_TEXT", KIND_DIGITAL},
    {10, "Melee button", "Melee button group", "Melee_TEXT", KIND_DIGITAL},
    {4, "Jump button", "Jump button group", "Jump_TEXT", KIND_DIGITAL},
    {5, "Crouch button", "Crouch button group", "Crouch_TEXT", KIND_DIGITAL},
    {13, "Throw Grenade button", "Throw Grenade button group", "GrenadeThrow_TEXT", KIND_DIGITAL},
    {0, "Analog stick button", "Analog stick string", "Move_TEXT", KIND_STICK},
};

// The position in this table is the choice number, so the order is also the one in which Left and
// Right step through the keys. A key has one code for analog functions and another for digital
// ones, and both must agree with its pair in analogEquivalence.
const HandlerCustomController::Key HandlerCustomController::controllerKeyNames[NUM_KEYS] = {
    {"Squ_button", 2048, 10}, {"Tri_button", 512, 8}, {"Cir_button", 1024, 9},
    {"X_button", 256, 7},     {"L1_button", 64, 0},   {"R1_button", 32, 1},
    {"R2_button", 16, 6},     {"DPad_left", 1, 13},   {"DPad_right", 2, 14},
};

// Each pair is the analog code and then the digital code of one key. Conflict needs it to see that
// 10 and 2048 are the same key; a key missing here would go unnoticed when shared by the two
// kinds.
const s16 HandlerCustomController::analogEquivalence[NUM_KEYS][2] = {
    {10, 2048}, {8, 512}, {9, 1024}, {7, 256}, {0, 64}, {1, 32}, {6, 16}, {13, 1}, {14, 2},
};

// A scheme's codes fill slots 0 to 3 of m_codes, and its axis names pick the child to show in each
// of the four axisGroups. RefreshAll recognises a scheme by its four codes together, so no two
// schemes may have the same set.
const HandlerCustomController::Scheme HandlerCustomController::analogStickNames[NUM_SCHEMES] = {
    {"LEFT_STICK_MOVE", {18, 16, 15, 17}, {"Move_leftright", "Move_updown", "Rotate_leftright", "Rotate_updown"}},
    {"RIGHT_STICK_MOVE", {16, 18, 17, 15}, {"Rotate_leftright", "Rotate_updown", "Move_leftright", "Move_updown"}},
    {"ONE_HANDED_LEFT", {18, 16, 17, 15}, {"Rotate_leftright", "Move_updown", "Move_leftright", "Rotate_updown"}},
    {"ONE_HANDED_RIGHT", {16, 18, 15, 17}, {"Move_leftright", "Rotate_updown", "Rotate_leftright", "Move_updown"}},
};

// The order must match the axis names of a scheme, as both are read with the same index.
const char* const HandlerCustomController::axisGroups[4] = {"Left Stick X Axis group", "Left Stick Y Axis group",
                                                            "Right Stick X Axis group", "Right Stick Y Axis group"};

// Holds for each function an index into the key table, or into the scheme table for the stick. It
// is shared by all instances, but RefreshAll rebuilds it from m_codes, which is the data that gets
// saved.
int HandlerCustomController::s_choice[NUM_FUNCTIONS] = {};

namespace options_screens {

s16 key_code(const HandlerCustomController::Key& key, HandlerCustomController::EKind kind) {
    return kind == HandlerCustomController::KIND_ANALOG ? key.analogCode : key.digitalCode;
}

} // namespace options_screens

// Tells whether two functions are on the same key. If Fire is analog 10 and Reload is digital
// 2048, the numbers differ but the pair table shows one key, so they conflict.
bool HandlerCustomController::Conflict(int a, int b) const {
    const Function& fa = controllerFunctionNames[a];
    const Function& fb = controllerFunctionNames[b];
    // The stick's codes describe a whole scheme, not a key, so they cannot clash with a button.
    if (fa.kind == KIND_STICK || fb.kind == KIND_STICK) return false;
    const s16 ca = m_codes[fa.slot];
    const s16 cb = m_codes[fb.slot];
    // -1 marks a function without a key, and two of those do not count as a clash.
    if (ca == -1 || cb == -1) return false;
    // Two functions of the same kind use the same set of codes, so equality is enough. Mixed kinds
    // must first be sorted into analog and digital to be looked up as a pair.
    if (fa.kind == fb.kind) return ca == cb;
    const s16 analog = fa.kind == KIND_ANALOG ? ca : cb;
    const s16 digital = fa.kind == KIND_ANALOG ? cb : ca;
    for (const auto& pair : analogEquivalence)
        if (pair[0] == analog && pair[1] == digital) return true;
    return false;
}

// Turns a function's choice into codes and a picture, the opposite direction to the first loop of
// RefreshAll.
void HandlerCustomController::RefreshRow(int function) {
    using namespace options_screens;
    if (function < 0 || function >= NUM_FUNCTIONS) return;
    const Function& f = controllerFunctionNames[function];
    FEObject* group = find(m_pPackage, f.group);
    if (!group) {
        DebugMsg("Can't find object named '%s'\n", f.group);
        // Leaving before m_codes is written means that the choice has no effect: the next
        // RefreshAll sets it back from the old code.
        return;
    }
    if (f.kind == KIND_STICK) {
        // An out-of-range choice is read as 0, so the table access stays within bounds.
        const int choice = s_choice[function] >= 0 && s_choice[function] < NUM_SCHEMES ? s_choice[function] : 0;
        const Scheme& scheme = analogStickNames[choice];
        if (group->AsString()) set_localised(m_pPackage, m_pShell, f.group, scheme.label);
        // One scheme replaces all four stick slots together; changing only some could leave a mix
        // that matches no scheme.
        for (int i = 0; i < 4; ++i) {
            m_codes[i] = scheme.codes[i];
            SetGroupShowOnly(FEHashUpper(axisGroups[i]), FEHashUpper(scheme.axes[i]));
        }
    } else {
        const int choice = s_choice[function] >= 0 && s_choice[function] < NUM_KEYS ? s_choice[function] : 0;
        const Key& key = controllerKeyNames[choice];
        SetGroupShowOnly(group->AsGroup(), key.child);
        // The function's own kind decides which of the key's two codes is stored, as the same key
        // has different numbers for Fire and for Reload.
        m_codes[f.slot] = key_code(key, f.kind);
    }
    SetScript(m_pPackage, f.text, "Show");
}

// Works in three passes: codes to choices, then the conflict test, then choices back to codes and
// pictures. The order matters because RefreshRow reads s_choice, and the conflicts must be tested
// before it writes to m_codes.
bool HandlerCustomController::RefreshAll() {
    using namespace options_screens;
    for (int i = 0; i < NUM_FUNCTIONS; ++i) {
        const Function& f = controllerFunctionNames[i];
        // Choice 0 remains when no table entry matches, and the last pass then writes that first
        // entry's code into the slot.
        int choice = 0;
        if (f.kind == KIND_STICK) {
            for (int s = 0; s < NUM_SCHEMES; ++s) {
                const s16* codes = analogStickNames[s].codes;
                // All four codes must match, since schemes share single values: the first and
                // third both begin with 18, 16 and differ only in the last two.
                if (m_codes[0] == codes[0] && m_codes[1] == codes[1] && m_codes[2] == codes[2] && m_codes[3] == codes[3]) {
                    choice = s;
                    break;
                }
            }
        } else {
            for (int k = 0; k < NUM_KEYS; ++k)
                if (m_codes[f.slot] == key_code(controllerKeyNames[k], f.kind)) {
                    choice = k;
                    break;
                }
        }
        s_choice[i] = choice;
    }
    bool conflict = false;
    // Starting b after a compares each pair once and keeps a function from clashing with itself.
    for (int a = 0; a < NUM_FUNCTIONS; ++a)
        for (int b = a + 1; b < NUM_FUNCTIONS; ++b)
            conflict = conflict || Conflict(a, b);
    for (int i = 0; i < NUM_FUNCTIONS; ++i)
        RefreshRow(i);
    const char* label = OptionsProfileRecord(m_profile).controllerSetting == 3 ? "CUSTOM_1" : "CUSTOM_2";
    // The shell and the in-level package name their title object differently, and only the shell's
    // has the "Config Invalid text" that is hidden here.
    if (g_GameSettings.CurrentLevelIsShell()) {
        set_localised(m_pPackage, m_pShell, "Config name text", label);
        SetScript(m_pPackage, "Config Invalid text", "Hide");
    } else {
        SetScript(m_pPackage, "Configuration name", "Show");
        set_localised(m_pPackage, m_pShell, "Configuration name", label);
    }
    return conflict;
}

void HandlerCustomController::Setup() {
    const int player = OptionsEditedPlayer(OPTIONS_CUSTOM, SOptionsContext::Now(m_pShell));
    m_profile = g_GameSettings.GetProfileIndexFromPlayerID(player);
    SetProfileNameOnScreen(player);
    // Settings 0 to 2 are presets, so subtracting 3 gives the custom layouts 0 and 1: setting 4 is
    // layout 1, while setting 1 gives -2 and is stored as -1.
    const int layout = OptionsProfileRecord(m_profile).controllerSetting - 3;
    // The screen edits a custom layout; with a preset selected there is none to read or write.
    m_layout = (layout == 0 || layout == 1) ? layout : -1;
    if (m_layout < 0) {
        DebugMsg("%s: layout %d is a preset: no custom layout to edit\n", m_name,
                 OptionsProfileRecord(m_profile).controllerSetting);
    } else {
        // Overwrites m_codes with the saved layout. That is why "Revert Config" can run the same
        // method as set-up: unsaved edits are simply replaced.
        g_GameSettings.GetControllerButtons(m_profile, m_layout, m_codes, LAYOUT_CODES);
    }
    // The codes must be loaded by now, because the choices and rows are derived from them.
    RefreshAll();
}

int HandlerCustomController::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace options_screens;
    static const u32 setup = FEHashUpper("Setup Custom");
    static const u32 revert = FEHashUpper("Revert Config");
    static const u32 confirm = FEHashUpper("Confirm Custom");
    static const u32 validated = FEHashUpper("Game Custom Configuration Validated");
    // Built once on first use; the index of a hash is the index of its function, so a match leads
    // straight to the table entry.
    static const auto buttons = [] {
        std::array<u32, NUM_FUNCTIONS> out{};
        for (int i = 0; i < NUM_FUNCTIONS; ++i)
            out[i] = FEHashUpper(controllerFunctionNames[i].button);
        return out;
    }();
    if (message == setup || message == revert) {
        Setup();
    } else if (message == confirm) {
        // A preset has no custom layout to write to, so the confirm stops before anything is
        // stored and "validated" is not sent.
        if (m_layout < 0) {
            DebugMsg("%s: no custom layout selected: nothing confirmed\n", m_name);
            return 0;
        }
        play(m_pShell, SHELL_SOUND_DRUM_SELECT);
        // The order is store, initialise, announce: the controller is set up from the saved codes,
        // and the message goes out only once both are done.
        g_GameSettings.SetControllerButtons(m_profile, m_layout, m_codes, LAYOUT_CODES);
        g_GameSettings.InitControllerFromOptions(g_GameSettings.GetPlayerIDFromProfileIndex(m_profile));
        QueueMessage(validated);
    } else if (const int e = pad_direction(message)) {
        const u32 button = current_button(m_pPackage);
        int function = -1;
        for (int i = 0; i < NUM_FUNCTIONS; ++i)
            if (buttons[i] == button) function = i;
        if (function < 0) {
            DebugMsg("Can't handle button '%s'\n", current_button_name(m_pPackage));
            return 0;
        }
        play(m_pShell, e > 0 ? SHELL_SOUND_SLIDER_UP : SHELL_SOUND_SLIDER_DOWN);
        // The stick steps through the schemes and the other functions through the keys, so the
        // wrap needs the matching count. With four schemes, Left from 0 goes to 3 and Right from 3
        // goes to 0.
        const int count = controllerFunctionNames[function].kind == KIND_STICK ? NUM_SCHEMES : NUM_KEYS;
        int& choice = s_choice[function];
        choice += e;
        if (choice < 0) choice = count - 1;
        if (choice >= count) choice = 0;
        // Must come before RefreshAll: this writes the new choice into m_codes, and RefreshAll
        // works the choices out from the codes again. The other way round, the step would be
        // undone.
        RefreshRow(function);
        RefreshAll();
    }
    return 0;
}

// --- heads-up display ------------------------------------------------------------------------------

void HandlerHUDPreferences::Read(int player) {
    m_crosshairs =
        OptionsProfileRecord(g_GameSettings.GetProfileIndexFromPlayerID(player)).controllerOptions.crosshairs != 0;
    m_hud = OptionsProfileRecord(player).HasOption(OPTION_HUD_ALWAYS_ON) ? 1 : 0;
}

// "HUD Automatic" and "HUD On" are opposites, so one of the two is visible at any time.
void HandlerHUDPreferences::ShowState() {
    SetScript(m_pPackage, "HUD Automatic", m_hud ? "Hide" : "Show");
    SetScript(m_pPackage, "HUD On", m_hud ? "Show" : "Hide");
    options_screens::show_on_off(m_pPackage, "Crosshairs On", "Crosshairs Off", m_crosshairs != 0);
}

int HandlerHUDPreferences::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace options_screens;
    static const u32 setup = FEHashUpper("HUD Setup");
    static const u32 confirm = FEHashUpper("HUD Config Confirm");
    static const u32 revert = FEHashUpper("HUD Config Revert");
    static const u32 hudButton = FEHashUpper("HUD button");
    static const u32 crosshairsButton = FEHashUpper("Crosshairs button");
    const SOptionsContext context = SOptionsContext::Now(m_pShell);
    // Starts as false because the player choice leaves it alone when the screen is open over a
    // level.
    bool mp = false;
    const int player = OptionsEditedPlayer(OPTIONS_HUD, context, &mp);
    if (const int e = pad_direction(message)) {
        play(m_pShell, e < 0 ? SHELL_SOUND_TOGGLE_OFF : SHELL_SOUND_TOGGLE_ON);
        const u32 button = current_button(m_pPackage);
        if (button == hudButton) {
            // Left and Right both flip the value; the direction matters only to the first sound.
            m_hud = !m_hud;
            play_toggle(m_pShell, m_hud != 0);
        } else if (button == crosshairsButton) {
            m_crosshairs = !m_crosshairs;
            play_toggle(m_pShell, m_crosshairs != 0);
        } else {
            DebugMsg("Unknown HUD option '%s'!\n", current_button_name(m_pPackage));
        }
    } else if (message == setup) {
        // The mode script is run only in the shell, the one place where the player choice sets
        // `mp` for this screen.
        if (context.inShell) SetScript(m_pPackage, "Controller Options Choreo", mp ? "MPMode" : "SPMode");
        SetProfileNameOnScreen(player);
        Read(player);
    } else if (message == confirm) {
        OptionsProfileRecord(g_GameSettings.GetProfileIndexFromPlayerID(player)).controllerOptions.crosshairs =
            m_crosshairs ? 1 : 0;
        OptionsProfileRecord(player).SetOption(OPTION_HUD_ALWAYS_ON, m_hud != 0);
        // Over a level the player's display follows at once.
        if (!context.inShell) g_GameSettings.InitHUDFromOptions(player);
    } else if (message == revert) {
        // Edits are held in the members until a confirm, so reading the stored values again is
        // enough to undo them.
        Read(player);
    } else {
        DebugMsg("Unknown event %x from HUD screen\n", message);
        return 0;
    }
    ShowState();
    return 0;
}

// --- difficulty ------------------------------------------------------------------------------------

HandlerDifficulty::HandlerDifficulty()
    : m_easy(FEHashUpper("Easy text")), m_normal(FEHashUpper("Normal text")), m_hard(FEHashUpper("Hard text")) {}

// Two things are shown independently: the description follows the button under the cursor, and the
// mark follows the difficulty in force. With the cursor on Hard and Easy in force, the Hard text
// appears beside the Easy mark.
void HandlerDifficulty::Refresh() {
    using namespace options_screens;
    const u32 button = current_button(m_pPackage);
    const char* first = nullptr;
    const char* second = nullptr;
    if (button == m_easy) {
        first = "DIFFICULTY_DESCRIPTION_EASY";
        second = "DIFFICULTY_DESCRIPTION_EASY2";
    } else if (button == m_normal) {
        first = "DIFFICULTY_DESCRIPTION_NORMAL";
        second = "DIFFICULTY_DESCRIPTION_NORMAL2";
    } else if (button == m_hard) {
        first = "DIFFICULTY_DESCRIPTION_HARD";
        second = "DIFFICULTY_DESCRIPTION_HARD2";
    }
    if (first) {
        // A label the table lacks empties its line rather than leave another level's text.
        set_localised(m_pPackage, m_pShell, "Difficulty text 1", first);
        set_localised(m_pPackage, m_pShell, "Difficulty text 2", second);
    } else {
        // With the cursor on none of the three levels, both lines are cleared.
        SetObjectString(m_pPackage, "Difficulty text 1", "");
        SetObjectString(m_pPackage, "Difficulty text 2", "");
    }
    const int difficulty = g_GameSettings.Get_currentDifficulty();
    // A value outside 1 to 3 leaves the marks as they were; the description has been updated by
    // then.
    if (difficulty < 1 || difficulty > 3) {
        DebugMsg("Unknown difficulty value %d!\n", difficulty);
        return;
    }
    SetScript(m_pPackage, "Easy Mark", difficulty == 1 ? "Show" : "Hide");
    SetScript(m_pPackage, "Normal Mark", difficulty == 2 ? "Show" : "Hide");
    SetScript(m_pPackage, "Hard Mark", difficulty == 3 ? "Show" : "Hide");
}

int HandlerDifficulty::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace options_screens;
    static const u32 setup = FEHashUpper("Setup Difficulty");
    static const u32 easy = FEHashUpper("Set Difficulty Easy");
    static const u32 normal = FEHashUpper("Set Difficulty Normal");
    static const u32 hard = FEHashUpper("Set Difficulty Hard");
    if (message == setup) {
        SetProfileNameOnScreen(OptionsEditedPlayer(OPTIONS_NAME, SOptionsContext::Now(m_pShell)));
        const int difficulty = g_GameSettings.Get_currentDifficulty();
        // The cursor starts on the difficulty in force, and on Easy for any value other than 2 or
        // 3. Doing this before Refresh makes the first description match.
        make_current(m_pEngine, m_pPackage, difficulty == 2 ? "Normal text" : difficulty == 3 ? "Hard text" : "Easy text");
    } else if (message == easy) {
        // A level is stored as soon as its message arrives; this screen has no confirm or revert
        // step.
        g_GameSettings.Set_currentDifficulty(1);
    } else if (message == normal) {
        g_GameSettings.Set_currentDifficulty(2);
    } else if (message == hard) {
        g_GameSettings.Set_currentDifficulty(3);
    } else {
        DebugMsg("Unknown event from difficulty screen\n");
    }
    // Also runs after an unknown message, so the description is brought in line with the cursor
    // each time.
    Refresh();
    return 0;
}

// --- language --------------------------------------------------------------------------------------

int HandlerLanguageMenu::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 setup = FEHashUpper("Setup Menu");
    if (message == setup) {
        const int language = g_GameSettings.Data()->language;
        // Positions count from 1, so entry 0 of m_languages is not read. Position 1 stands when
        // the stored language is not in the list.
        m_position = 1;
        // Searching downwards lets the lowest matching position win if a language is listed twice.
        for (int p = NUM_POSITIONS; p >= 1; --p)
            if (m_languages[p] == language) m_position = p;
        SetObjectListIndex("LanguageList", static_cast<unsigned>(m_position));
    } else if (const int e = options_screens::pad_direction(message)) {
        m_position += e;
        // The position wraps at both ends, from 1 to the last and back, so 0 is not passed to the
        // list or used as an index.
        if (m_position < 1) m_position = NUM_POSITIONS;
        if (m_position > NUM_POSITIONS) m_position = 1;
        SetObjectListIndex("LanguageList", static_cast<unsigned>(m_position));
        // The language changes with each press, without a confirm.
        g_GameSettings.Set_Language(m_languages[m_position]);
    }
    return 0;
}

// --- the options hub -------------------------------------------------------------------------------

int HandlerGameOptions::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    static const u32 exit = FEHashUpper("Options Exit");
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 cont = FEHashUpper("Split Screen Continue");
    static const u32 coopOptions = FEHashUpper("Goto CoopOptions");
    static const u32 unchanged = FEHashUpper("Options Unchanged");
    const SOptionsContext context = SOptionsContext::Now(m_pShell);
    const bool severalPlayers = context.coop || (context.inShell && !context.lastSinglePlayer);
    if (message == exit && m_pShell) {
        // A checksum over the profiles shows whether anything changed since the shell last
        // recorded one, so no screen has to report its own edits.
        const int crc = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
        if (crc != m_pShell->m_profilesCRC) {
            // The new checksum is recorded before the question is shown. Coming back and leaving
            // again with the same profiles then takes the exit below instead of asking twice.
            m_pShell->m_profilesCRC = crc;
            m_pShell->Swap("SaveConfirmProfile.fng", m_pPackage);
            // The package has just been swapped out, so the shared handlers at the end are not run
            // for it.
            return 0;
        }
        // Co-op has its own options screen to return to; otherwise the message reports that there
        // is nothing to save.
        QueueMessage(context.coop ? coopOptions : unchanged);
    } else if (message == setup) {
        SetProfileNameOnScreen(OptionsEditedPlayer(OPTIONS_NAME, context));
        // With several players the single-player entries are hidden and disabled together. The
        // other branch enables two of them again, as the package may still carry the state from an
        // earlier co-op visit.
        if (severalPlayers) {
            for (const char* name : {"Bonus text", "Multiplayer text", "Online Options button"})
                SetButtonState(m_pPackage, name, "Hide", false);
            SetScript(m_pPackage, "Option Choreography", "CoopMode");
        } else {
            SetButtonState(m_pPackage, "Bonus text", "Unhighlight", true);
            SetButtonState(m_pPackage, "Multiplayer text", "Unhighlight", true);
            SetButtonState(m_pPackage, "Online Options button", "Hide", false);
        }
    } else if (message == cont && severalPlayers) {
        QueueMessage(coopOptions);
    }
    // Both shared handlers see each message that gets this far, including those already handled
    // above, so new branches must not return early unless the package is gone.
    HandleSaveGameEvent(message, object);
    HandleFEQueries(message, object);
    return 0;
}
