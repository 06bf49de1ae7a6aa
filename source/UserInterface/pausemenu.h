#pragma once
// The pause menu. One instance, `g_PauseScreen`, constructed at start-up; `Init` during the level
// load (the "Shell" fix-up phase, on the background job thread while nothing else touches the
// shell), then `Update` and `Draw` every frame of a level other than the shell, `Shutdown` when the
// game loop shuts down. Everything but `Init` runs on the main thread.
//
// START (input event 112, without 119) pauses the level: the menu opens its package ("Pause.fng",
// "MPPause.fng" in multiplayer) through the in-level shell (`g_Shell`), pauses every sound and
// steps the shell while the game stands still. In single player pad 0 opens and closes it with the
// "PauseButton" sound; in multiplayer and co-op any player opens it silently and only that player
// closes it. While it is open the triggers enter cheat codes; a recognised code toggles its cheat
// and closes the menu. The menu also runs the save screen of a save point (`PushSaveScreen`), the
// end-of-level packages in a frame loop of its own (`DoGameloop`) and the quit and restart requests
// of its pages.
//
// Other code reads `m_bPaused` and `m_bSaving` (the game stands still while either is set) and the
// pausing player; the game loop sets `m_bEnabled` and `m_bInGameloop`, the save and outro screens
// clear `m_bSaving` and `m_bInGameloop`.
//
// `CUIObject` is the base of the in-level front-end listeners (the pause menu, the memory-card
// pop-ups): the in-game front-end interface (feinterface.h) hands them its engine's messages.
// `CSlider` and `CVolumeKnobs` move front-end objects along a scripted range to show a value.

#include "platform/types.h"

class CUnplugged;
class FEObject;
class FEPackage;

// An in-level user-interface object that receives front-end notifications.
class CUIObject {
public:
    virtual ~CUIObject() = default;
    virtual void Update(float ticks) = 0;
    virtual void Draw() = 0;
    virtual void ProcessUIEvent(unsigned msg, unsigned mask, FEObject* object, FEPackage* package) = 0;
    virtual void ProcessSoundEvent(unsigned msg, unsigned mask, FEObject* object, FEPackage* package) = 0;
};

class CPauseMenu : public CUIObject {
public:
    static constexpr int CHEAT_BUFFER_SIZE = 64;
    static constexpr int MAX_CHEAT_INPUT = CHEAT_BUFFER_SIZE - 1; // codes recorded per opening
    static constexpr int CHEAT_LENGTH = 4;
    static constexpr u8 PORT_NONE = 255;

    // The cheat sequences: L (0x03) and R (0x0C), the triggers, which do nothing else in the menu.
    static constexpr u8 IMMORTALITY_CHEAT[CHEAT_LENGTH] = {0x03, 0x0C, 0x03, 0x0C};
    static constexpr u8 REPLAYITEM_CHEAT[CHEAT_LENGTH] = {0x0C, 0x03, 0x0C, 0x03};
    static constexpr u8 BULLETSHIELD_CHEAT[CHEAT_LENGTH] = {0x03, 0x03, 0x0C, 0x0C};
    static constexpr u8 UNLIMITEDAMMO_CHEAT[CHEAT_LENGTH] = {0x0C, 0x0C, 0x03, 0x03};

    CPauseMenu() = default;
    ~CPauseMenu() override;
    // A copy shares nothing: tests put a fresh menu in place (the prompt is not copied).
    CPauseMenu(const CPauseMenu&) = delete;
    CPauseMenu& operator=(CPauseMenu&& other) noexcept;

    // --- CUIObject ---
    void Update(float ticks) override;
    // While paused or saving: the "Press START" text, the shell's drawing and the unplugged prompt.
    void Draw() override;
    void ProcessUIEvent(unsigned, unsigned, FEObject*, FEPackage*) override {}
    // "Button_Pressed" and "Button_Highlight" play "PauseButton".
    void ProcessSoundEvent(unsigned msg, unsigned mask, FEObject* object, FEPackage* package) override;

    // Once per program: starts the in-level shell without a package and makes the unplugged prompt;
    // every call chooses the package by the mode and clears the per-level state.
    void Init();
    void Shutdown();
    // Which pads drive the shell's engine (every player, or only the pausing one), then the shell
    // shows `package` (null: nothing).
    void Reset(const char* package, bool allPlayers);
    // Leaves the level for the front end; `flag` asks it for its first menu (the exit-to-main bit of
    // the level-state word).
    void QuitToShell(bool flag);
    void RestartLevel();
    void MPRestartLevel();
    void UnpauseGame();
    // The end-of-level frame loop: shows `package` to every player and runs until `m_bInGameloop`
    // is cleared, or until no package is up after its first frame.
    void DoGameloop(const char* package);
    // The paused state wanted for this frame (also locks the single-player port).
    int UpdateUnplugged();
    void DrawUnplugged();
    // True when a cheat code was recognised (and toggled) this frame.
    bool CheckCheatCodes();
    // The save screen of a save point reached by the player of index `triggeringPlayer`.
    void PushSaveScreen(int triggeringPlayer);
    void BeginSaving() { m_bSaving = 1; }
    void PlayHistoricalMovie();
    void PlayLettersMovie();

    s32 m_bInGameloop = 0;
    s32 m_bInitialised = 0;
    s32 m_bPaused = 0;
    s32 m_bEnabled = 0;
    s32 m_bSaving = 0;
    s32 m_bWasSaving = 0;
    u8 m_cheatInput[CHEAT_BUFFER_SIZE] = {};
    s32 m_nCheatInput = 0;
    s32 m_bShowUnplugged = 0;
    CUnplugged* m_pUnplugged = nullptr;
    const char* m_pPackageName = nullptr;
    s32 m_bMPRestart = 0;
    u8 m_pausingPlayer = 0;
    u8 m_pausingPort = PORT_NONE;
    s32 m_bCheckControllers = 0;
    s32 m_bLockPortPending = 0;

private:
    // The pause package the shell shows, or null.
    FEPackage* FindPackage(const char* name) const;
    // Whether player i pressed START alone this frame, and may use it.
    bool StartPressed(unsigned char device) const;
};

extern CPauseMenu g_PauseScreen;

// Moves a front-end object along the position track of its "MinMax" script to show a value 0-1.
class CSlider {
public:
    void Initialize(FEObject* object);
    void SetValue(float value);

    FEObject* m_pObject = nullptr;
    float m_min[3] = {};
    float m_range[3] = {};
    float m_value = 0.0f;
};

enum EVolumeKnob : s32 {
    VOLUME_KNOB_MUSIC = 0,
    VOLUME_KNOB_EFFECTS = 1,
};

// The music and effects volume sliders of the audio options.
class CVolumeKnobs {
public:
    void Setup(EVolumeKnob knob, FEObject* object);
    // +-0.1, kept within 0-1 (silently at the ends, else with the slider sound); written back.
    void Increase(EVolumeKnob knob);
    void Decrease(EVolumeKnob knob);

    CSlider m_sliders[2];

private:
    void Change(EVolumeKnob knob, float delta);
};
