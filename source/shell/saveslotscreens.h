#pragma once
// The save-slot screens: the twenty save slots of a profile shown four at a time, to save into at a
// save point ("SaveSlotSelect.fng" with its overwrite confirmation), to resume from in the pause menu
// ("LoadSlotSelect.fng", "ConfirmLoad.fng") or from the shell ("LoadGameOverlay.fng"); the page that
// refuses a load of the wrong kind ("InvalidLoad.fng"); saving the profile to a card device
// ("SaveProfile.fng" and its siblings); and the password keyboard ("VirtualKeyboard.fng").
//
// The slot chosen survives between the slot screens (file statics), so the confirmation pages act
// on the slot chosen before them. Slot texts come from the prompt table (the level and save-point
// names, the date format, the month names). Main thread.

#include "lib/system/timestamp.h"
#include "source/shell/packagehandler.h"
#include "source/shell/profilescreens.h"

// The list of four rows over the twenty slots of the slot player's profile.
class HandlerSaveSlotBase : public PackageHandler {
public:
    static constexpr int NUM_ROWS = 4;
    static constexpr int MAX_OFFSET = 16;

    HandlerSaveSlotBase();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // "DrumBack"/"Pad_Back" play sound 9 everywhere; the confirmation pages play sound 10 for
    // their highlights; nothing else plays (the list moves play their own sound).
    void HandleSoundEvent(unsigned int message, FEObject* object) override;

    virtual void OnCancel() {}
    virtual void OnAccept() {}
    virtual void OnPush() {}
    virtual void OnPop() {}

    // Queues a push of / a switch to a package through the shell; "Pop" to the own package.
    void Push(const char* name);
    void Swap(const char* name, FEPackage* package);
    void Pop();
    // The selected slot, 0-19.
    static int GetSelection();
    void Refresh();
    // Mission 1 without co-op, mission 5 with it.
    bool IsValidLoadGameType(int mission) const;

    // The list's state, shared by every slot screen.
    static void SetSelection(int row, int offset);
    static int SelectedRow();
    static int Offset();

    // The player whose profile's slots are shown.
    int SlotPlayer() const;
    // The player slot a save screen's pad stands for; -1 for a split-screen pad that has not joined.
    int SavingPlayer() const;
    // Whether the slot of the slot player is in use.
    bool SlotInUse(int slot) const;

protected:
    u32 m_slots[NUM_ROWS + 1];
    u32 m_markers[NUM_ROWS + 1];
};

// The save time as text through the date format (text 1118): H K h k d m s y M a, "0" pads to two
// digits, "%%" is one percent sign, another letter is copied. The result lives in one static buffer
// (the next call overwrites it) and is cut at 255 characters.
const char* ToString(const Timestamp& time);

// "SaveSlotSelect.fng", "ConfirmOverwriteSlot.fng": the save goes into the slot and the profile
// save screen follows.
class HandlerSaveSlotSelect final : public HandlerSaveSlotBase {
public:
    // The save-slot list of a save point, pushed by the pause menu.
    static void Push();
    void OnCancel() override { HandlerSaveSlotBase::Pop(); }
    void OnAccept() override;
    void OnPop() override;
};

// "LoadSlotSelect.fng", "ConfirmLoad.fng": resumes from a slot in the pause menu.
class HandlerLoadSlotSelect final : public HandlerSaveSlotBase {
public:
    void OnCancel() override { Pop(); }
    void OnAccept() override;
};

// "LoadGameOverlay.fng", "MPLoadGameOverlay.fng": resumes from a slot in the shell.
class HandlerLoadGame final : public HandlerSaveSlotBase {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void OnAccept() override;
};

// "SaveProfile.fng", "SaveNewProfile.fng", "SaveOptionsProfile.fng", "SaveConfirmProfile.fng": the
// profile's card device chosen and the profile saved to it.
class HandlerSaveProfile final : public PackageHandler {
public:
    static constexpr s32 NO_DEVICE = 0xBAD;

    HandlerSaveProfile();
    ~HandlerSaveProfile() override;
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    // "DeviceName" and "FreeSpace" for a device (NO_DEVICE: none), and the arrows.
    void SetDeviceText(s32 device);

    int m_bFirstTick = 1;
    int m_bRefreshDevices = 1;

private:
    // The player slot, -1 for a split-screen pad that has not joined.
    int Player() const;
    SPlayerProfile* Profile() const;
};

// "VirtualKeyboard.fng": a typed password unlocks what it names.
class HandlerPasswordEntry final : public HandlerTextKeyboard {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};
