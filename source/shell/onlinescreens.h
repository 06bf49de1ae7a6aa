#pragma once
// The screens that prepare an online game: the online options (the online name and the two
// characters), the online keyboard, the favourite player names and the network-configuration
// warning that starts the online mode (mission 4). Their data is profile 0's. The sample disc does
// not offer them (there is no network play); they are built and tested. Profile bytes come from a
// card: skins outside 0-29 are taken as the defaults, names are read bounded. Main thread.

#include "source/shell/listbox.h"
#include "source/shell/packagehandler.h"
#include "source/shell/profilescreens.h"

#include <memory>

// "Online_overlay.fng".
class HandlerOnlineOptions final : public PackageHandler {
public:
    HandlerOnlineOptions();
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // A skin (0-14 American, 15-29 Japanese) is available unless it needs a cheat not earned.
    static bool IsSkinUnlocked(int skin);
    // From `start`, steps by `step` within [low, high), wrapping, to the next available skin; one
    // pass over the range at most (`start` when none is).
    static int FindNextUnlockedSkin(int start, int step, int low, int high);

    int m_primary = 0;
    int m_alternate = 15;

private:
    void Refresh();

    u32 m_american[15] = {};
    u32 m_japanese[15] = {};
};

// "OnlineVirtualKeyboard.fng": 16 characters; the text comes from and goes back to the shell's
// keyboard string.
class HandlerOnlineKeyboard final : public HandlerTextKeyboard {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "FavoritesScreen.fng": the favourites in a list box; add, edit, remove; stored on exit.
class HandlerOnlineFavorites final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void UpdateFavListBox();
    // Stores a name in profile 0's first empty favourite, unless it is already there.
    static void SetFavorite(const char* name);
    // Deletes every row whose text an earlier row already has.
    void RemoveDuplicates();
    void ToggleAddButton(bool on, bool makeCurrent);
    void ToggleButton(const char* button, bool on);
    void SetButton(const char* button);

    std::unique_ptr<ListBox> m_listBox;
    int m_editing = 0;
};

// "OnlineConfWarning.fng", "OnlineLauncher.fng".
class HandlerOnlineNetConfWarning final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // The network-configuration utility is not part of this system.
    void LaunchNetConfigUtility() {}
};
