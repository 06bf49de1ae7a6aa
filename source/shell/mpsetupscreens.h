#pragma once
// The split-screen set-up of the shell: the number of players, the 4-way split screen on which
// every pad joins ("MPJoin.fng"), chooses or creates a profile ("MPSelectProfile.fng",
// "MPProfileNameEntry.fng") and waits ready ("MPWaiting*.fng"), each pad on its own copy of the
// package driven by its control mask; when every joined pad is ready the chosen profiles are loaded
// from the cards, the match's player and slot records written and the options screen follows
// ("MPGameOptions.fng", mpoptionsscreens.h). The co-op set-up reuses the join, waiting and profile
// screens in its two halves ("Top", "Bottom").
//
// The masks and modes live in the shell manager (shellmanager.h) and outlive the screens; each
// screen's `Init` clears the bits it owns. The profile list is shared by every pad's copy of the
// profile screen. Card names are untrusted: a listed name is cut at 8 characters and terminated,
// and at most 256 are listed. Main thread.

#include "source/SaveGame/memorycard.h"
#include "source/shell/packagehandler.h"
#include "source/shell/profilescreens.h"

// "NumberOfPlayers.fng": "NumPlayers 1".."NumPlayers 4" fix the player count (pads 0 to n-1
// joined, players locked); "Controllers Change" shows one box per pad device.
class HandlerNumPlayers final : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

private:
    void ControllersChanged();
};

// "4WaySplit.fng": the set-up's parent screen ("All Players Joined", "Split Screen Init",
// "Split Screen Continue").
class HandlerSplitScreen : public PackageHandler {
public:
    ~HandlerSplitScreen() override;
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    // Goes on to the match options.
    virtual void GotoNextScreen();

    int m_createdMask = 0; // the pad last sent to create a profile

private:
    void AllPlayersJoined();
    void Continue();
    // Every joined pad gets the profile list (the pads of `profileMask`, not ready) or the waiting
    // screen (ready).
    void PushPerPad(u32 profileMask);
};

// A per-pad package placed in its screen quadrant ("Quadrant Group": "UpperLeft".."LowerRight" by
// the pad's port in split screen, "Top"/"Bottom" in co-op); its pad is no longer joined.
class HandlerQuadrantGroup : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int, FEObject*, unsigned long) override { return 0; }
};

// "MPJoin.fng": a pad joins or cancels; in co-op the pressing pad takes the package.
class HandlerMPJoin final : public HandlerQuadrantGroup {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};

// "MPWaiting.fng" and its variants: ready, cancel, create/edit/load requests; when every joined
// pad is ready, "Split Screen Continue" goes to every package once per waiting phase.
class HandlerMPWaiting final : public PackageHandler {
public:
    void Init(const char* name) override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    static int mbSplitScreenContinueSend;
};

// "MPSelectProfile.fng" (and "SelectProfile.fng"): two rows over the profiles found on the cards,
// the row before the first the new-profile row.
class HandlerMPProfile final : public PackageHandler, public CMemoryCard::ScanTask {
public:
    static constexpr int MAX_PROFILES = 256;
    static constexpr unsigned int NO_DEVICE = 0xBAD;

    void Init(const char* name) override;
    void HandleTick() override;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
    void Execute(const char* file, unsigned int device) override;

    // The jump-straight-to-the-keyboard flag: the name entry clears it, the lists set it.
    static void InKeyboard();
    static void InSelection();
    static bool JumpsToKeyboard();

    static SFoundProfile m_profiles[MAX_PROFILES];
    static int m_lastProfile;

    int m_loading = 0;
    int m_scroll = 0;
    u32 m_groupHash[2] = {};

private:
    void Refresh();
    void Scan(bool all);
    void RemoveDevice(unsigned int device);
    void LoadSelected(FEObject* sender, unsigned long controlMask);
};
