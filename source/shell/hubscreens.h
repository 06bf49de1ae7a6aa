#pragma once
// The shell's hub screens: the main menu, the special-features menu, the level screens that launch
// a campaign or co-op level and play its films, the four film galleries, and the bonus screen that
// switches earned cheats on and off. What a screen unlocks is read afresh from the profile at each
// set-up (finished levels, film canisters, earned cheats); a launch writes the next mission and
// level into the persistent game data and ends the shell level. Main thread.

#include "source/shell/packagehandler.h"
#include "source/shell/shellmoviesettings.h"

// "MainMenu.fng". "Setup Main Menu": player 0's name, the special-features tab hidden, the credits
// shown, the language button only on a multi-language build; the game back in single-player state
// and the controllers checked. Every message also goes to the save and query families and, last,
// the film family.
class HandlerMainMenu final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "SpecialFeatures.fng". "Setup Menu": player 0's name; every message to the film family.
class HandlerSpecialFeatures final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "Level01.fng".."Level11.fng" and "CoopLevel01.fng".."CoopLevel11.fng". "Setup Level Menu" takes the
// level from the package name; "Launch Level" leaves the shell for it (campaign mission 1, or co-op
// mission 5); "Play Historical", "Play Veteran", "Play Animatic", "Play Letter" play its films
// (level 11 plays level 1's). A single player's "Next Level button" shows once the profile has
// unlocked the next level of the campaign order.
class HandlerLevelMenu final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // 1-11 from "LevelNN.fng" / "CoopLevelNN.fng" (any case); -1 for another name.
    static int LevelOfPackage(const char* name);

    int m_level = -1;
};

// "HistoricalMovies.fng", "VeteranInterviews.fng", "Animatics.fng", "LettersFromHome.fng".
// "Setup Menu" shows the films of levels 1-9 that the profile has unlocked (finished levels, or
// found canisters for interviews and animatics); "Play Movie" plays the sender's button's film;
// "Play All" plays every unlocked one but the sixth, stopping at the first that fails or is
// cancelled. Films of kinds other than letters play with subtitles when the language is not the
// first; the profile's subtitle option is restored after each.
class HandlerMovieMenu final : public PackageHandler {
public:
    static constexpr int NUM_AVAILABLE = 9;
    static constexpr int NUM_BUTTONS = 11;

    HandlerMovieMenu();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    EMovieType m_type = MOVIE_HISTORICAL;
    bool m_available[NUM_AVAILABLE] = {};
    u32 m_buttons[NUM_BUTTONS]; // hashes of "button 01".."button 11"

private:
    void Setup();
    // Plays film `number` of the type with the subtitle forcing and restoring; the player's result.
    int Play(int number, bool pauseSound);
};

// "Bonus_overlay.fng". "Setup Menu" shows the twelve bonus entries, earned ones with their on/off
// mark; "Button_Pressed" on an entry's text toggles its cheat.
class HandlerBonusOptions final : public PackageHandler {
public:
    static constexpr int NUM_ENTRIES = 12;

    HandlerBonusOptions();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    // The active switch that cheat `index` (0-11) drives: read, written (and recorded in the
    // profile), flipped (the new state). Another index reads as off and sets nothing (logged).
    static bool GetCheatByIndex(int index);
    static void SetCheatByIndex(int index, bool on);
    static bool ToggleCheatByIndex(int index);

    u32 m_texts[NUM_ENTRIES]; // hashes of "bonus01 text".."bonus12 text"

private:
    void Setup();
};
