#pragma once
// The option screens of the shell and of the pause menu: sound, controller options, controller
// layout (a preset or one of the two custom layouts), the custom layout's button assignment, the
// heads-up display, difficulty, language, and the options hub ("Option_overlay.fng").
//
// Each screen edits one player's profile in the game settings and applies the change at once
// (volumes through the knobs, layouts and controller options through
// `CGameSettings::InitControllerFromOptions`); a confirm keeps the edit in the profile, a revert puts
// back what the screen found. Which player a screen edits depends on the shell's modes, the last
// game and the pause menu (`OptionsEditedPlayer`), and is worked out again at every message. The
// card save happens elsewhere: leaving the hub with changed profiles opens the save confirmation.
//
// Profile bytes may come from a card: every table index taken from a profile is checked. Main
// thread.

#include "source/UserInterface/pausemenu.h"
#include "source/game_logic/profile.h"
#include "source/shell/packagehandler.h"

class ShellManager;

// --- which player a screen edits -------------------------------------------------------------------

enum EOptionsScreen : s32 {
    OPTIONS_AUDIO = 0,
    OPTIONS_CONTROLLER = 1, // controller options
    OPTIONS_LAYOUT = 2,     // preset or custom layout
    OPTIONS_CUSTOM = 3,     // the custom layout's buttons
    OPTIONS_HUD = 4,
    OPTIONS_NAME = 5, // difficulty and the hub: whose name is shown
};

// What the choice depends on.
struct SOptionsContext {
    bool coop = false;             // the shell's co-op set-up flag
    bool multiplayer = false;      // the shell's split-screen set-up flag
    bool inShell = true;           // the front end is the current level
    bool lastSinglePlayer = true;  // the last game played was single player
    bool pauseOpen = false;        // the pause menu is open
    int currentPlayer = 0;         // the shell's current player
    int pausingPlayer = 0;         // the player who opened the pause menu

    // The context as it stands (no shell: no modes, player 0).
    static SOptionsContext Now(const ShellManager* shell);
};

// The player slot (0-3) the screen edits. For the controller options and the HUD screens `mpMode`
// (when given) tells whether the package's "Controller Options Choreo" takes "MPMode" rather than
// "SPMode"; it is left alone where the screen sets no script.
int OptionsEditedPlayer(EOptionsScreen screen, const SOptionsContext& context, bool* mpMode = nullptr);

// The profile record of a profile index (clamped to 0-3).
SPlayerProfile& OptionsProfileRecord(int index);

// --- the screens -----------------------------------------------------------------------------------

// "Audio_overlay.fng", "Audio.fng", "MPAudio.fng": music and effects volumes (the knobs move the
// live volumes), the sound format and subtitles. A set-up after changes that were never confirmed
// puts the volumes found at the first set-up back.
class HandlerAudioConfig final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    float m_savedSfx = 0.0f;
    float m_savedMusic = 0.0f;
    int m_mode = 0; // 0 mono, 1 stereo, 2 surround
    int m_subtitles = 0;
    CVolumeKnobs m_knobs;
    int m_confirmed = 1;

private:
    // Mode and subtitles from the profile, the live volumes saved and the knobs attached; first the
    // profile's volumes made live, or (`revert`) the saved ones put back.
    void Setup(int player, bool revert);
    void ShowState();
};

// "ControllerOptions.fng", "MPControllerOptions.fng": crosshairs, vibration, grenade cooking,
// inverted look, analog sensitivity and turn speed.
class HandlerControllerOptions final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    int m_player = 0;
    int m_crosshairs = 0;
    int m_vibrate = 0;
    int m_grenadeCook = 0; // flips with its sound; not part of the profile
    int m_invertY = 0;
    float m_sensitivity = 0.0f;
    float m_turnSpeed = 0.0f;
    CSlider m_sensitivitySlider;
    CSlider m_turnSpeedSlider;

private:
    void ShowState();
};

// "ControllerBackground.fng", "MPControllerBackground.fng", "MPControllerLayout.fng": the layout
// buttons "Preset 1".."Preset 3", "Custom 1", "Custom 2". Highlighting one previews it, Accept keeps
// it, a revert puts back the layout found at the set-up; each takes effect at once.
class HandlerControllerLayout final : public PackageHandler {
public:
    static constexpr int NUM_LAYOUTS = 5;

    HandlerControllerLayout();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    u32 m_buttons[NUM_LAYOUTS];
    int m_selected = 0;
    int m_atSetup = 0;
    int m_profile = 0;

private:
    void MakeCurrent(int layout);
};

// "CustomController.fng", "CustomController2.fng", "MPCustomControllerOverlay.fng": the button of
// each game function in the selected custom layout.
class HandlerCustomController final : public PackageHandler {
public:
    static constexpr int NUM_FUNCTIONS = 10;
    static constexpr int NUM_KEYS = 9;
    static constexpr int NUM_SCHEMES = 4;
    static constexpr int STICK_FUNCTION = 9;

    // One assignable function: its slot in the layout (the stick scheme fills slots 0-3), its
    // button, the group showing its key, the text that gets "Show", and its kind.
    enum EKind : s32 { KIND_DIGITAL = 0, KIND_ANALOG = 1, KIND_STICK = 2 };
    struct Function {
        int slot;
        const char* button;
        const char* group;
        const char* text;
        EKind kind;
    };
    struct Key {
        const char* child;
        s16 digitalCode;
        s16 analogCode;
    };
    struct Scheme {
        const char* label;
        s16 codes[4];
        const char* axes[4]; // what the left X, left Y, right X and right Y groups show
    };
    static const Function controllerFunctionNames[NUM_FUNCTIONS];
    static const Key controllerKeyNames[NUM_KEYS]; // both kinds' codes: analogKeyNames is the same rows
    static const Scheme analogStickNames[NUM_SCHEMES];
    static const s16 analogEquivalence[NUM_KEYS][2]; // {analog code, digital code}
    static const char* const axisGroups[4];

    // Each function's current choice (a key or a scheme index), shared by every instance.
    static int s_choice[NUM_FUNCTIONS];

    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // Every row from the codes; true when two functions share a key.
    bool RefreshAll();
    void RefreshRow(int function);
    // Whether the two functions' codes clash (the stick scheme and a code of -1 never do).
    bool Conflict(int a, int b) const;

    s16 m_codes[LAYOUT_CODES] = {};
    int m_profile = 0;
    int m_layout = -1; // the custom layout edited, 0 or 1; -1 while a preset is selected

private:
    void Setup();
};

// "HUD.fng", "MPHUD.fng": heads-up display automatic or always on, crosshairs. The always-on bit
// lives in the profile record of the player slot itself, which the level start reads.
class HandlerHUDPreferences final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    int m_hud = 0;
    int m_crosshairs = 0;

private:
    void Read(int player);
    void ShowState();
};

// "Difficulty.fng": easy, normal, hard, with the description of the highlighted one.
class HandlerDifficulty final : public PackageHandler {
public:
    HandlerDifficulty();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    u32 m_easy, m_normal, m_hard;

private:
    void Refresh();
};

// "LanguageSelection.fng", "LanguageSelectionPS2.fng": five languages in a list, each applied as it
// is shown.
class HandlerLanguageMenu final : public PackageHandler {
public:
    static constexpr int NUM_POSITIONS = 5;

    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    int m_position = 1;                                   // 1-5
    int m_languages[NUM_POSITIONS + 1] = {0, 1, 2, 3, 6, 7}; // language of each position
};

// "Option_overlay.fng": the options hub. Leaving it with changed profiles opens the save
// confirmation ("SaveConfirmProfile.fng"); otherwise co-op goes on to its options ("Goto
// CoopOptions") and anything else is told "Options Unchanged" (the package goes back).
class HandlerGameOptions final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};
