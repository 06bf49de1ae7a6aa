#pragma once
// The profile screens: choosing a profile from the memory cards ("ProfileSelect.fng"), typing a new
// profile's name (the name-entry keyboards), the two co-op players' profile choice
// ("CoopSelectProfile.fng") and the two-player co-op campaign menu. The on-screen keyboard they
// share (`HandlerVirtualKeyboard`) also serves the password screen (saveslotscreens.h).
//
// A profile loaded or created here is the live profile at once; saving it to a card is the
// save-profile screen's work, which the packages reach through "Save New Profile" and "Game Load
// Successful". Card names are untrusted: a listed name is cut at 8 characters and terminated.
// Main thread.

#include "source/SaveGame/memorycard.h"
#include "source/shell/packagehandler.h"

// The keyboard: "Clear String Field" and "Clear Profile Name" empty the text; "Key Pressed" from a
// key object types: the first key since set-up replaces the default text, "BACKSPACE" removes the
// last character (sound 15, only when there is one), "SEND" types nothing, any other key appends
// the first character of its name while there is room (sound 14). After every message "Letter0"..
// show the text, a space from the terminator on.
class HandlerVirtualKeyboard : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // The typing sounds; "DrumSelect" and "Button_Accept" play nothing (the key plays its own).
    void HandleSoundEvent(unsigned int message, FEObject* object) override;

    // The edited text and its capacity in bytes, terminator included.
    virtual char* GetMyString() = 0;
    virtual int GetStringLength() = 0;

    bool m_bFirstKey = false; // a key was typed since set-up
};

// A keyboard over a text of its own of 16 characters (the password and online-name keyboards).
class HandlerTextKeyboard : public HandlerVirtualKeyboard {
public:
    static constexpr int TEXT_SIZE = 17;

    char* GetMyString() override { return m_text; }
    int GetStringLength() override { return TEXT_SIZE; }

    char m_text[TEXT_SIZE] = {};
};

// "ProfileNameEntry.fng", "MPProfileNameEntry.fng", "SaveProfileKeyboard.fng",
// "CoopProfileNameEntry.fng": the default name ("PLAYER%d_CAPS"), and the new profile on "Text
// Entry Done" (its created bit set, "Save New Profile" posted). A split-screen pad that has not
// joined names no profile (sound 5).
class HandlerNameEntry final : public HandlerVirtualKeyboard {
public:
    static constexpr int NAME_SIZE = 9;

    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    char* GetMyString() override { return m_text; }
    int GetStringLength() override { return NAME_SIZE; }

    char m_text[NAME_SIZE] = {}; // the typed name

private:
    // The player slot this keyboard names in split screen or co-op; -1 for a pad that has not
    // joined.
    int PlayerSlot() const;
};

// One profile found on a card: its name and the device it lives on (0xBAD: none).
struct SFoundProfile {
    char name[9];
    unsigned int device;
};

// "ProfileSelect.fng": six rows over the found profiles, the row before the first the new-profile
// row; scrolling, loading the row's profile, and following cards put in or pulled out.
class HandlerProfileSelect final : public PackageHandler, public CMemoryCard::ScanTask {
public:
    static constexpr int MAX_PROFILES = 256;
    static constexpr int NUM_ROWS = 6;
    static constexpr unsigned int NO_DEVICE = 0xBAD;

    HandlerProfileSelect();
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void Execute(const char* file, unsigned int device) override;

    // Redraws the six rows and the arrows from the cursor.
    void Refresh();

    int m_count = 0;
    SFoundProfile m_profiles[MAX_PROFILES] = {};
    int m_cursor = 4;
    u32 m_rows[NUM_ROWS] = {};

private:
    void Scan(bool all);
    void RemoveDevice(unsigned int device);
    void LoadRow(FEObject* sender);
};

// "CoopSelectProfile.fng", one per co-op player (its package's mask, 1 or 2), over a list both
// share.
class HandlerCoopProfile final : public PackageHandler, public CMemoryCard::ScanTask {
public:
    static constexpr int MAX_PROFILES = 256;

    void Init(const char* name) override;
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void Execute(const char* file, unsigned int device) override;

    int m_cursor = -1;
    int m_player = 1;

    static SFoundProfile m_profiles[MAX_PROFILES];
    static int m_numProfiles;
    static int m_player1_profile_index;
    static int m_player2_profile_index;
    static int m_create_player1;
    static int m_create_player2;

private:
    // The cursor's entry, or -1 when it names none.
    int Entry() const;
};

// "CoopTwoPlayerCampaign.fng": both players' names, and who goes on to load or to the options.
class Handler_2P_Menu final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};
