#pragma once
// The co-op set-up of the shell: the two-player join screen ("Coop4WaySplit.fng", whose halves are
// the split-screen set-up's join, profile and waiting screens), the co-op options (friendly fire,
// screen split, shared health and ammunition) with the start of the co-op level, and a launcher that
// starts a co-op level directly. The options live in the mode flags of the game settings. Main
// thread.

#include "source/shell/mpsetupscreens.h"
#include "source/shell/packagehandler.h"

// "Coop4WaySplit.fng": two join packages, one per half (the upper one open to every pad, the lower
// one to none until the first player has joined); the two-player menu follows.
class HandlerCoop4WaySplit final : public HandlerSplitScreen {
public:
    static constexpr u32 UPPER_HALF_MASK = 0xAF;
    static constexpr u32 LOWER_HALF_MASK = 0xB0;

    void Init(const char* name) override;
    void GotoNextScreen() override;

    int m_numPlayers = 0;
};

// "CoopGameOptions.fng": left and right change the option of the current button; "Start Coop
// Multiplayer" starts the co-op game (resuming `mSaveSlot` when a load screen chose one); "Pad_Back"
// forgets the slot and goes back.
class HandlerCoopGameOptions final : public PackageHandler {
public:
    static constexpr int SPLIT_HORIZONTAL = 0;
    static constexpr int SPLIT_VERTICAL = 1;
    static constexpr int SPLIT_AUTO = 2;

    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // Every option's objects from the mode flags.
    void SetOptionsProperties();
    // Hides every named object (the last first), then shows names[index]; false (nothing changed)
    // for an index at or beyond `count`.
    bool ShowOption(const char* const* names, int count, int index);
    // The value after `current` in the list (direction >= 0) or before it (< 0), wrapping round; a
    // value not in the list gives the first / the last; no list gives `current`.
    static int GetNextEntryInSequence(const int* values, int count, int direction, int current);

    static int mSaveSlot; // the save slot to resume from; -1 a fresh start
    static const int splitSequence[2];

    FEObject* m_pMapNumberText = nullptr;
};

// "CoopTempLaunch.fng": "Select Coop Level 01".."11" start that co-op level at once.
class HandlerCoopTempLaunch final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};
