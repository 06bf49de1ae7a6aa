#pragma once
// The profile-name keyboard: a save-game pop-up over "ProfileNameEntry.fng", whose scripts move the
// cursor over the keys and send one named event per key. The pop-up builds the name (at most 8
// characters) from those events and, when the player confirms, writes it into the profile of player
// slot 0 and marks that profile named (bit 0x04000000 of its flags). In co-op the keyboard also
// names slot 0's profile. Created on first use, destroyed at shut-down. Main thread only.

#include "source/SaveGame/savegamepopup.h"

class CSaveGameKeyboardPopup : public CSaveGamePopup {
public:
    static constexpr int NAME_LENGTH = 8;

    static CSaveGameKeyboardPopup* Instance();
    static void Shutdown();

    CSaveGameKeyboardPopup();
    ~CSaveGameKeyboardPopup() override;

    // Runs the keyboard modally (one `Wait` per frame) until the player confirms or gives up; the
    // pause menu is marked saving meanwhile. Without its package it returns at once, as given up.
    void CreateName();

    void OnUIEvent(unsigned msg, FEObject* object) override;
    void OnSoundEvent(unsigned msg, FEObject* object) override;

    // Appends a character (the first one after setup replaces the whole name); at most 8 are kept.
    void AddToNameString(char* name, char c);
    // Removes the last character, when there is one.
    static void BackspaceNameString(char* name);
    // Sets the object's text to the shell's localized text of the key (when both exist).
    void LocalizeString(const char* object, const char* key);

    const char* Name() const { return m_name; }
    bool Typed() const { return m_bTyped; }

    // 0 while the keyboard runs, 1 once it has finished.
    static int s_eResponse;

private:
    char m_name[NAME_LENGTH + 1] = {};
    bool m_bTyped = false;
};
