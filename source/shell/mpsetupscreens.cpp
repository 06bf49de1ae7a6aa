// The split-screen set-up screens: number of players, the 4-way split, join, waiting and the
// per-pad profile list.
#include "source/shell/mpsetupscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fegroup.h"
#include "source/FEEngine/felocalizer.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/profilelist.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstdio>

namespace mp_setup {

// The low four bits of a control mask stand for one pad each: 1 << pad. Updates to the shell's
// byte masks go through this constant so that the upper four bits keep their value.
constexpr u8 kPadBits = 0xF;
constexpr int kPads = 4;
constexpr int kSlots = MATCH_SLOTS;

// The jump-straight-to-the-keyboard flag of the per-pad profile lists.
int g_bAutoJumpToKeyboard = 0;

// The lowest pad bit of a mask, 0 for none.
u32 pad_bit(unsigned long mask) {
    const u32 pads = static_cast<u32>(mask) & kPadBits;
    // In two's complement, x & -x keeps just the lowest set bit: 0b0110 gives 0b0010. A mask
    // without pad bits, such as 0xB0, gives 0, and callers that use the result to set or clear a
    // bit then change nothing.
    return pads & (0u - pads);
}

// Clears the pad bits from the shell's ready, joined, create and edit masks.
void clear_set_up_masks(ShellManager& shell) {
    // The inverted constant is 0xF0 after the cast to a byte, so all four pads are dropped at
    // once. m_loadProfileMask is not touched here; HandlerMPProfile::Init clears it pad by pad,
    // and so does each load attempt in HandlerSplitScreen::Continue.
    const u8 keep = static_cast<u8>(~kPadBits);
    shell.m_readyMask &= keep;
    shell.m_joinedMask &= keep;
    shell.m_createProfileMask &= keep;
    shell.m_editProfileMask &= keep;
}

// The quadrant of a split-screen pad's package by its port.
const char* quadrant_of_port(int port) {
    static const char* const names[kPads] = {"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"};
    // A port outside 0-3, including a negative one, gives null, which set_quadrant takes as "leave
    // the package where it is".
    return port >= 0 && port < kPads ? names[port] : nullptr;
}

// Does nothing for a null package, a null script or a package without the group, so callers can
// pass on a script they failed to choose.
void set_quadrant(FEPackage* package, const char* script) {
    if (package && script && package->FindObjectByName("Quadrant Group"))
        PackageHandler::SetScript(package, "Quadrant Group", script);
}

} // namespace mp_setup

// --- number of players -----------------------------------------------------------------------------

void HandlerNumPlayers::Init(const char* name) {
    if (m_pShell) {
        mp_setup::clear_set_up_masks(*m_pShell);
        m_pShell->m_playersLocked = 0;
    }
    // Pads may be assigned automatically while the number of players is still open; HandleEvent
    // turns this off once a count has been chosen.
    g_inputMgr.SetAutoAssign(true);
    ControllersChanged();
    PackageHandler::Init(name);
}

// Hides and disables all four boxes first and then brings back one per connected device, so that a
// box from an earlier, larger count does not stay selectable. With three devices, boxes 1 to 3
// show and box 3 becomes the current button.
void HandlerNumPlayers::ControllersChanged() {
    char name[16];
    for (int box = 1; box <= mp_setup::kPads; ++box) {
        std::snprintf(name, sizeof name, "box %d", box);
        SetScript(m_pPackage, name, "Hide");
        if (m_pPackage && m_pPackage->FindObjectByName(name)) DisableButton(m_pPackage, name);
    }
    const int devices = g_inputMgr.GetNumDevices();
    // With no device, or more than four, every box stays hidden and disabled and the current
    // button is left alone.
    if (devices < 1 || devices > mp_setup::kPads) return;
    for (int box = 1; box <= devices; ++box) {
        std::snprintf(name, sizeof name, "box %d", box);
        SetScript(m_pPackage, name, "Show");
        FEObject* object = m_pPackage ? m_pPackage->FindObjectByName(name) : nullptr;
        EnableButton(object);
        // Picks the last box shown, so the selection starts on the largest count the connected
        // devices allow.
        if (box == devices && object) m_pPackage->SetCurrentButton(m_pEngine, object, false);
    }
}

// A "NumPlayers n" message fixes the count: it is written to the settings, the first n pads count
// as joined, and the set-up is locked. A change of controllers only redraws the boxes.
int HandlerNumPlayers::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 change = FEHashUpper("Controllers Change");
    static const u32 counts[mp_setup::kPads] = {FEHashUpper("NumPlayers 1"), FEHashUpper("NumPlayers 2"),
                                                FEHashUpper("NumPlayers 3"), FEHashUpper("NumPlayers 4")};
    if (message == change) {
        ControllersChanged();
        return 0;
    }
    for (int n = 1; n <= mp_setup::kPads; ++n) {
        if (message != counts[n - 1]) continue;
        g_GameSettings.Data()->numPlayers = static_cast<u8>(n);
        if (m_pShell) {
            // (1 << n) - 1 sets the n lowest bits: three players give 0b0111. The pad bits are
            // replaced as a whole, so an earlier, larger choice leaves no pad behind.
            m_pShell->m_joinedMask = static_cast<u8>((m_pShell->m_joinedMask & ~mp_setup::kPadBits) | ((1u << n) - 1));
            m_pShell->m_playersLocked = 1;
        }
        g_inputMgr.SetAutoAssign(false);
    }
    return 0;
}

// --- the 4-way split screen ------------------------------------------------------------------------

HandlerSplitScreen::~HandlerSplitScreen() {
    // The package may already be on its way out: the message goes to every active package.
    static const u32 close = FEHashUpper("Split Screen Close");
    if (m_pEngine) m_pEngine->QueueMessage(close, nullptr, nullptr, FEMessageTarget(FE_TARGET_ALL_OWN), 0);
}

void HandlerSplitScreen::Init(const char* name) {
    if (m_pShell) {
        mp_setup::clear_set_up_masks(*m_pShell);
        m_pShell->m_playersLocked = 0;
        m_pShell->RemoveMPViewPorts();
        // Co-op keeps this flag as it was because the quadrant code tests m_splitScreenMode before
        // m_coopMode; setting it here would place co-op packages by port instead of at "Top" or
        // "Bottom".
        if (!m_pShell->m_coopMode) m_pShell->m_splitScreenMode = 1;
    }
    g_inputMgr.SetAutoAssign(true);
    // With no pad remembered, a "Split Screen Init" message sends every joined pad to the waiting
    // package. Continue stores a pad here when it opens the name entry for it.
    m_createdMask = 0;
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->OnEnterInteractiveMode();
    PackageHandler::Init(name);
}

void HandlerSplitScreen::GotoNextScreen() {
    if (m_pShell) m_pShell->Swap("MPGameOptions.fng", m_pPackage);
}

// Gives each joined pad one package of its own: the profile list for pads in `profileMask`, the
// waiting package for the rest. With pads 0-2 joined and a mask of 0b0010, pad 1 gets the list and
// loses its ready bit, while pads 0 and 2 wait as ready. Continue can therefore run again as soon
// as pad 1 reports ready.
void HandlerSplitScreen::PushPerPad(u32 profileMask) {
    ShellManager& shell = *m_pShell;
    for (int pad = 0; pad < mp_setup::kPads; ++pad) {
        const u32 bit = 1u << pad;
        if (!(shell.m_joinedMask & bit)) continue;
        if (profileMask & bit) {
            shell.m_readyMask &= static_cast<u8>(~bit);
            m_pEngine->QueuePackagePush("MPSelectProfile.fng", m_pPackage, bit);
        } else {
            shell.m_readyMask |= static_cast<u8>(bit);
            m_pEngine->QueuePackagePush("MPWaiting.fng", m_pPackage, bit);
        }
    }
}

// Closes the joining phase: every joined pad gets a profile list, the number of players is the
// number of lists pushed, and no pad is ready when the method returns. HandlerMPWaiting then
// collects the ready bits one by one and sends the message that leads to Continue.
void HandlerSplitScreen::AllPlayersJoined() {
    static const u32 close = FEHashUpper("Split Screen Close");
    ShellManager& shell = *m_pShell;
    shell.m_readyMask |= mp_setup::kPadBits;
    QueueMessageToAll(close);
    // The found profiles are shared by the lists of all pads, so their count is reset once here,
    // before the lists are pushed.
    HandlerMPProfile::m_lastProfile = 0;
    int count = 0;
    for (int pad = 0; pad < mp_setup::kPads; ++pad) {
        if (!(shell.m_joinedMask & (1u << pad))) continue;
        m_pEngine->QueuePackagePush("MPSelectProfile.fng", m_pPackage, 1u << pad);
        ++count;
    }
    shell.m_readyMask &= static_cast<u8>(~mp_setup::kPadBits);
    g_inputMgr.SetAutoAssign(false);
    // From here on, HandlerMPWaiting::Init asks IsCoopOnTop for a co-op pad's half instead of
    // handing out the next free one.
    shell.m_playersLocked = 1;
    shell.RemoveMPViewPorts();
    g_GameSettings.Data()->numPlayers = static_cast<u8>(count);
    m_pPackage->controlMask = 255;
}

// Runs once per "Split Screen Continue" and may return early: after opening one name entry, or
// after sending failed pads back to their lists. The match records are filled in only when a run
// finds no profile to create and every requested load has succeeded, so the method has to cope
// with being entered several times.
void HandlerSplitScreen::Continue() {
    static const u32 closeMe = FEHashUpper("Split Screen Close Me");
    ShellManager& shell = *m_pShell;
    SCoreGameSettings* data = g_GameSettings.Data();

    // 1. A profile to create comes first, one pad at a time.
    if (const u32 create = mp_setup::pad_bit(shell.m_createProfileMask)) {
        // The bit is cleared before the push, so the next run takes the next pad: 0b0110 handles
        // pad 1 now and leaves 0b0100 for pad 2. m_createdMask keeps the pad, so that "Split
        // Screen Init" brings it back to the profile list while the other joined pads wait.
        shell.m_createProfileMask &= static_cast<u8>(~create);
        m_createdMask = static_cast<int>(create);
        m_pEngine->QueuePackagePush("MPProfileNameEntry.fng", m_pPackage, create);
        return;
    }

    // 2. The chosen profiles are loaded from their cards.
    CMemoryCard* card = g_hMemoryCard.Get();
    u32 failed = 0;
    // Loads the profile that LoadSelected noted for this player. The request bit is dropped
    // whatever the outcome, so a later run does not repeat a load unless the pad asks again. Name
    // and device are copied out before Load is given the record, and the device is written back
    // afterwards, so neither depends on what the load leaves there.
    auto load = [&](u32 bit, int player) {
        shell.m_loadProfileMask &= static_cast<u8>(~bit);
        SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(player));
        char name[PROFILE_NAME_SIZE] = {};
        std::snprintf(name, sizeof name, "%s", g_GameSettings.GetNameFromSettings(player));
        const s32 device = profile->cardDevice;
        // No card object, a negative device and a failed load all end the same way: the pad goes
        // into `failed` and the loop carries on with the other pads.
        if (!card || device < 0 || !card->Load(name, static_cast<unsigned>(device), *profile)) {
            DebugMsg("shell: the profile '%s' of player %d could not be loaded\n", name, player);
            failed |= bit;
            return;
        }
        profile->cardDevice = device;
    };
    if (shell.m_coopMode) {
        for (int pad = 0; pad < mp_setup::kPads; ++pad) {
            const u32 bit = 1u << pad;
            if (shell.m_loadProfileMask & bit) load(bit, shell.IsCoopOnTop(static_cast<unsigned char>(bit)) ? 0 : 1);
        }
    } else {
        // Counts joined pads, including those with nothing to load, so player numbers have no
        // gaps: with pads 1 and 3 joined, pad 1 is player 0 and pad 3 is player 1. LoadSelected
        // works out the same number from the mask; the two must agree, or a name would be loaded
        // into another player's profile.
        int k = 0;
        for (int pad = 0; pad < mp_setup::kPads; ++pad) {
            const u32 bit = 1u << pad;
            if (!(shell.m_joinedMask & bit)) continue;
            if (shell.m_loadProfileMask & bit) load(bit, k);
            ++k;
        }
    }

    // 3. A failed pad goes back to its list; the others wait.
    if (failed) {
        // The pads that did not fail are marked ready again and their load requests are already
        // gone, so their profiles are not read a second time when the failed pad has chosen anew.
        PushPerPad(failed);
        return;
    }

    // 4. The set-up is complete: the players and the slots.
    QueueMessageToAll(closeMe);
    const u32 ready = shell.m_readyMask & mp_setup::kPadBits;
    // Counts the set bits: ready pads 0b1011 make three players.
    data->numPlayers = static_cast<u8>(std::popcount(ready));
    data->botCount = 0;
    for (int k = 0; k < mp_setup::kSlots; ++k) {
        SMatchSlot& slot = data->matchSlots[k];
        if (k < mp_setup::kPads && (ready & (1u << k))) {
            slot.human = 1;
            slot.character = 0;
            data->humanPlayers[k].skin = 0;
            data->humanPlayers[k].team = 0;
        } else {
            // An empty slot is a non-human one with character -1. Slots from kPads on take this
            // branch whatever the mask, since only pads can be human here.
            slot.human = 0;
            slot.character = -1;
        }
    }

    // 5. On to the options unless a profile is still being made or edited.
    if (!((shell.m_createProfileMask | shell.m_editProfileMask) & mp_setup::kPadBits)) {
        // AllPlayersJoined opened the package to the mask 255; before the options follow, it is
        // narrowed to the joined pads.
        m_pPackage->controlMask = shell.m_joinedMask;
        GotoNextScreen();
    }

    // 6. Each player's pad port.
    int player = 0;
    // Outside co-op, records are packed in pad order: with pads 1 and 3 joined, their ports go to
    // records 0 and 1. In co-op the pad number itself is the index, and all four pads are written,
    // joined or not.
    for (int pad = 0; pad < mp_setup::kPads; ++pad) {
        const u32 bit = 1u << pad;
        if (!shell.m_coopMode && !(shell.m_joinedMask & bit)) continue;
        const int index = shell.m_coopMode ? pad : player++;
        const s8 port = g_inputMgr.GetPortNum(static_cast<unsigned char>(pad));
        if (shell.m_coopMode && index >= mp_setup::kPads) break;
        data->humanPlayers[index].port = port;
        data->humanPlayers[index].port2 = static_cast<u8>(port);
    }
}

int HandlerSplitScreen::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 allJoined = FEHashUpper("All Players Joined");
    static const u32 init = FEHashUpper("Split Screen Init");
    static const u32 cont = FEHashUpper("Split Screen Continue");
    // This check covers AllPlayersJoined, PushPerPad and Continue, which use the three pointers
    // without testing them again.
    if (!m_pShell || !m_pEngine || !m_pPackage) return 0;
    if (message == allJoined) {
        // Co-op needs two players, so the message is ignored until both are in.
        if (m_pShell->m_coopMode && m_pShell->GetNumCoopPlayers() < 2) return 0;
        AllPlayersJoined();
    } else if (message == init) {
        PushPerPad(static_cast<u32>(m_createdMask));
    } else if (message == cont) {
        Continue();
    }
    return 0;
}

// --- per-pad packages ------------------------------------------------------------------------------

void HandlerQuadrantGroup::Init(const char* name) {
    // Split screen places the package by its port. In co-op, 0xAF and 0xB0 name their half
    // directly, and any other mask gets the first half not yet taken. The taken flags are only
    // read here; HandlerMPWaiting::Init sets them.
    if (m_pShell && m_pPackage && m_pPackage->FindObjectByName("Quadrant Group")) {
        const u32 mask = m_pPackage->controlMask;
        const char* script = nullptr;
        if (m_pShell->m_splitScreenMode) {
            script = mp_setup::quadrant_of_port(m_pShell->GetPortNumFromControlMask(mask));
        } else if (m_pShell->m_coopMode) {
            if (mask == 0xAF)
                script = "Top";
            else if (mask == 0xB0)
                script = "Bottom";
            else if (!m_pShell->m_coopTopTaken)
                script = "Top";
            else if (!m_pShell->m_coopBottomTaken)
                script = "Bottom";
        }
        mp_setup::set_quadrant(m_pPackage, script);
        // The package starts with its pad not joined; "Player Join" sets the bit again in
        // HandlerMPJoin. A mask without pad bits, like 0xB0, clears nothing.
        m_pShell->m_joinedMask &= static_cast<u8>(~mp_setup::pad_bit(mask));
    }
    PackageHandler::Init(name);
}

int HandlerMPJoin::HandleEvent(unsigned int message, FEObject*, unsigned long controlMask) {
    static const u32 join = FEHashUpper("Player Join");
    static const u32 cancel = FEHashUpper("Player Cancel Join");
    static const u32 joined = FEHashUpper("Game Player Joined");
    static const u32 feJoined = FEHashUpper("FE Player Joined");
    static const u32 joinName = FEHashUpper("MPJoin.fng");
    if (!m_pShell || !m_pPackage) return 0;
    const u8 bit = static_cast<u8>(mp_setup::pad_bit(m_pPackage->controlMask));
    if (message == join) {
        m_pShell->m_joinedMask |= bit;
    } else if (message == cancel) {
        m_pShell->m_joinedMask &= static_cast<u8>(~bit);
    } else if (message == joined) {
        m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
        if (m_pShell->m_coopMode) {
            // The pad comes from the event and not from the package, because a co-op join package
            // can listen to several pads until one of them claims it. From here on the package
            // belongs to that pad alone.
            const u32 pad = mp_setup::pad_bit(controlMask);
            m_pPackage->controlMask = pad;
            const signed char port = m_pShell->GetPortNumFromControlMask(pad);
            m_pPackage->port = static_cast<u8>(port);
            m_pShell->m_joinedMask |= static_cast<u8>(pad);
            m_pShell->SetCoopJoinInfo(m_pPackage, pad);
            // The other join packages get every pad but this one, so the same press cannot claim a
            // second half: if pad 0 joins, their mask becomes 0b1110.
            for (FEPackage* p = m_pEngine ? m_pEngine->activePackages.GetFirst() : nullptr; p; p = FENextPackage(p))
                if (p != m_pPackage && p->GetNameHash() == joinName) p->controlMask = mp_setup::kPadBits & ~pad;
        }
        QueueMessage(feJoined);
    }
    return 0;
}

// Shared by the waiting packages of all pads, so that one round of ready messages queues "Split
// Screen Continue" once. Opening any waiting package starts a new round.
int HandlerMPWaiting::mbSplitScreenContinueSend = 0;

void HandlerMPWaiting::Init(const char* name) {
    mbSplitScreenContinueSend = 0;
    if (m_pShell && m_pPackage && m_pPackage->FindObjectByName("Quadrant Group")) {
        ShellManager& shell = *m_pShell;
        const char* script = nullptr;
        if (shell.m_splitScreenMode) {
            script = mp_setup::quadrant_of_port(shell.GetPortNumFromControlMask(m_pPackage->controlMask));
        } else if (shell.m_coopMode && !shell.m_playersLocked) {
            // Before the lock, co-op halves go out in order of arrival: the first package gets the
            // top, the second the bottom. With both taken, the script stays null and the group is
            // not moved.
            if (!shell.m_coopTopTaken) {
                script = "Top";
                shell.m_coopTopTaken = 1;
            } else if (!shell.m_coopBottomTaken) {
                script = "Bottom";
                shell.m_coopBottomTaken = 1;
            }
        } else if (shell.m_coopMode) {
            script = shell.IsCoopOnTop(static_cast<unsigned char>(m_pPackage->controlMask)) ? "Top" : "Bottom";
        }
        mp_setup::set_quadrant(m_pPackage, script);
    }
    PackageHandler::Init(name);
}

int HandlerMPWaiting::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    static const u32 ready = FEHashUpper("Player Ready");
    static const u32 cancelReady = FEHashUpper("Player Cancel Ready");
    static const u32 allJoined = FEHashUpper("All Players Joined");
    static const u32 join = FEHashUpper("Player Join");
    static const u32 create = FEHashUpper("Create Profile");
    static const u32 edit = FEHashUpper("Edit Profile");
    static const u32 load = FEHashUpper("Load Profile");
    static const u32 unjoin = FEHashUpper("Game Player Unjoin");
    static const u32 feUnjoin = FEHashUpper("FE Player Unjoin");
    static const u32 cont = FEHashUpper("Split Screen Continue");
    if (!m_pShell || !m_pPackage) return 0;
    ShellManager& shell = *m_pShell;
    const u8 bit = static_cast<u8>(mp_setup::pad_bit(m_pPackage->controlMask));
    if (message == ready) {
        if (shell.m_readyMask & bit) return 0;
        shell.m_readyMask |= bit;
        // The set-up goes on when the ready pads are exactly the joined ones: with pads 0 and 2
        // joined, that is at 0b0101. The message reaches HandlerSplitScreen, which runs Continue.
        if ((shell.m_readyMask & mp_setup::kPadBits) == (shell.m_joinedMask & mp_setup::kPadBits) &&
            !mbSplitScreenContinueSend) {
            mbSplitScreenContinueSend = 1;
            QueueMessageToAll(cont);
        }
    } else if (message == cancelReady) {
        // Taking back "ready" also withdraws the pad's wish to create, edit or load a profile;
        // otherwise Continue would still act on it.
        const u8 keep = static_cast<u8>(~bit);
        shell.m_readyMask &= keep;
        shell.m_createProfileMask &= keep;
        shell.m_editProfileMask &= keep;
        shell.m_loadProfileMask &= keep;
    } else if (message == allJoined) {
        if (shell.m_coopMode && shell.GetNumCoopPlayers() < 2) return 0;
        shell.PlayShellSound(SHELL_SOUND_DRUM_SELECT);
        QueueMessageToAll(allJoined);
    } else if (message == join) {
        // In co-op the joined bit is set by HandlerMPJoin when a pad claims its package, so the
        // message changes nothing here.
        if (shell.m_splitScreenMode) shell.m_joinedMask |= bit;
    } else if (message == create) {
        shell.m_createProfileMask |= bit;
    } else if (message == edit) {
        shell.m_editProfileMask |= bit;
    } else if (message == load) {
        shell.m_loadProfileMask |= bit;
    } else if (message == unjoin) {
        if (shell.m_coopMode) shell.DoCoopUnjoin(m_pPackage, -1);
        QueueMessage(feUnjoin);
    }
    return 0;
}

// --- the per-pad profile list ----------------------------------------------------------------------

SFoundProfile HandlerMPProfile::m_profiles[HandlerMPProfile::MAX_PROFILES];
// The number of filled entries in m_profiles, and the index where the next one goes. Like the
// array it is shared by all pads, so a scan by one pad's list changes what the others show.
int HandlerMPProfile::m_lastProfile = 0;

void HandlerMPProfile::InKeyboard() {
    mp_setup::g_bAutoJumpToKeyboard = 0;
}

// HandleTick calls this on every tick, so the flag is set while a list is running. A later "Setup
// Menu" that finds no profile then skips the empty list.
void HandlerMPProfile::InSelection() {
    mp_setup::g_bAutoJumpToKeyboard = 1;
}

bool HandlerMPProfile::JumpsToKeyboard() {
    return mp_setup::g_bAutoJumpToKeyboard != 0;
}

void HandlerMPProfile::Init(const char* name) {
    m_loading = 0;
    if (m_pShell && m_pPackage) {
        ShellManager& shell = *m_pShell;
        shell.RemoveMPViewPorts();
        // Opening the list discards what this pad chose before, so an old create or load request
        // cannot reach Continue. The other pads' bits stay.
        const u8 keep = static_cast<u8>(~mp_setup::pad_bit(m_pPackage->controlMask));
        shell.m_readyMask &= keep;
        shell.m_createProfileMask &= keep;
        shell.m_editProfileMask &= keep;
        shell.m_loadProfileMask &= keep;
        const char* script = nullptr;
        if (shell.m_splitScreenMode)
            script = mp_setup::quadrant_of_port(shell.GetPortNumFromControlMask(m_pPackage->controlMask));
        else if (shell.m_coopMode)
            script = shell.IsCoopOnTop(static_cast<unsigned char>(m_pPackage->controlMask)) ? "Top" : "Bottom";
        mp_setup::set_quadrant(m_pPackage, script);
    }
    m_scroll = 0;
    m_groupHash[0] = FEHashUpper("Profile Group 0");
    m_groupHash[1] = FEHashUpper("Profile Group 1");
    PackageHandler::Init(name);
}

void HandlerMPProfile::Execute(const char* file, unsigned int device) {
    // Once the array is full, further files are ignored.
    if (m_lastProfile < 0 || m_lastProfile >= MAX_PROFILES) return;
    profile_screens::fill_entry(m_profiles[m_lastProfile++], file, device);
}

void HandlerMPProfile::HandleTick() {
    InSelection();
    profile_screens::poll_devices(*this);
}

void HandlerMPProfile::Scan(bool all) {
    profile_screens::scan_devices(*this, all);
}

void HandlerMPProfile::RemoveDevice(unsigned int device) {
    profile_screens::remove_device(m_profiles, m_lastProfile, device, NO_DEVICE);
}

// Shows two rows of a list that begins with the "new profile" line, so row n stands for profile
// m_scroll + n - 1. At scroll 0 the rows are "new profile" and profile 0; at scroll 2 they are
// profiles 1 and 2.
void HandlerMPProfile::Refresh() {
    static const u32 highlight = FEHashUpper("Highlight");
    if (!m_pPackage) return;
    // A scroll beyond the list returns to the top, as when HandleEvent has set 4 and the scan
    // found two profiles. It also guarantees row 0 something to show, since its entry is then at
    // most m_lastProfile - 1.
    if (m_scroll > m_lastProfile) m_scroll = 0;
    const FEWideString* newProfile =
        m_pShell && m_pShell->m_pLocalizer ? m_pShell->m_pLocalizer->GetString("NEW_PROFILE", GetCurrentLanguage()) : nullptr;
    CMemoryCard* card = g_hMemoryCard.Get();
    // Row 1 goes first: if it has to hide while highlighted, it hands the highlight to row 0,
    // whose own pass follows and enables it.
    for (int n = 1; n >= 0; --n) {
        FEObject* object = m_pPackage->FindObjectByHash(m_groupHash[n]);
        FEGroup* group = object ? object->AsGroup() : nullptr;
        const int entry = m_scroll + n - 1;
        if (entry < 0) {
            profile_screens::set_child_text(group, "Profile Name", newProfile);
            profile_screens::set_child_text(group, "Memcard Name", " ");
        } else if (entry < m_lastProfile) {
            const SFoundProfile& found = m_profiles[entry];
            profile_screens::set_child_text(group, "Profile Name", found.name);
            profile_screens::set_device_name(group, "Memcard Name", card ? card->GetDevice(found.device) : nullptr);
        } else {
            DisableButton(object);
            // Read before the "Hide" script is set, because it depends on the row's current
            // script.
            const bool wasCurrent = object && object->currentScript && object->currentScript->nameHash == highlight;
            SetScript(m_pPackage, m_groupHash[n], "Hide");
            if (wasCurrent) {
                SetScript(m_pPackage, m_groupHash[0], "Highlight");
                m_pPackage->SetCurrentButton(m_pEngine, m_pPackage->FindObjectByHash(m_groupHash[0]), false);
            }
            continue;
        }
        if (object) {
            EnableButton(object);
            // A highlighted row keeps its highlight; any other, including one hidden until now,
            // becomes idle.
            const bool highlighted = object->currentScript && object->currentScript->nameHash == highlight;
            object->SetScript(FEHashUpper(highlighted ? "Highlight" : "Idle"), true);
        }
    }
    SetScript(m_pPackage, "Up arrow", m_scroll >= 1 ? "Show" : "Hide");
    // The last scroll position is m_lastProfile - 1, where the last two entries fill the rows:
    // with three profiles, scroll 2 shows profiles 1 and 2. "Game Scroll Down" tests the same
    // limit.
    SetScript(m_pPackage, "Down arrow", m_scroll < m_lastProfile - 1 ? "Show" : "Hide");
}

// Reads nothing from a card. It notes the chosen name and device in the player's settings and
// queues "Load Wait"; the load itself happens in HandlerSplitScreen::Continue, for pads whose bit
// a "Load Profile" message has set.
void HandlerMPProfile::LoadSelected(FEObject* sender, unsigned long controlMask) {
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    static const u32 loadWait = FEHashUpper("Load Wait");
    int g = -1;
    for (int i = 0; sender && i < 2; ++i)
        if (sender->nameHash == m_groupHash[i]) g = i;
    if (g < 0) {
        DebugMsg("%s: Game Load Selected Profile from %s, which is no row\n", m_name, profile_screens::name_of(sender));
        return;
    }
    // Unscrolled, the first row is "new profile", which is answered with the same message as an
    // empty list.
    if (m_scroll == 0 && g == 0) {
        QueueMessage(noProfiles);
        return;
    }
    // A second press is ignored after a choice has been made; Init makes the list selectable
    // again.
    if (m_loading) return;
    const int entry = m_scroll + g - 1;
    if (entry < 0 || entry >= m_lastProfile || m_profiles[entry].device == NO_DEVICE) {
        DebugMsg("%s: Game Load Selected Profile on a row that shows no profile\n", m_name);
        return;
    }
    int player = 0;
    // The player number is the count of joined pads below this one: with joined 0b1011 and pad
    // 0b1000, the mask leaves 0b0011, so the pad is player 2. In co-op it is 0 for the top half
    // and 1 for the bottom.
    const u32 pad = mp_setup::pad_bit(m_pPackage ? m_pPackage->controlMask : controlMask);
    if (m_pShell && m_pShell->m_coopMode)
        player = m_pShell->IsCoopOnTop(static_cast<unsigned char>(pad)) ? 0 : 1;
    else if (m_pShell)
        player = std::popcount(static_cast<u32>(m_pShell->m_joinedMask & mp_setup::kPadBits & (pad - 1)));
    if (player >= MAX_PLAYERS) return;
    g_GameSettings.CopyNameIntoSettings(m_profiles[entry].name, player);
    g_GameSettings.GetProfile(static_cast<unsigned>(player))->cardDevice = static_cast<s32>(m_profiles[entry].device);
    m_loading = 1;
    QueueMessage(loadWait);
}

// Every known message ends in Refresh, and "Force Child Profile Update" does nothing else. An
// unknown one is logged and leaves the rows as they are.
int HandlerMPProfile::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 setup = FEHashUpper("Setup Menu");
    static const u32 deviceChanged = FEHashUpper("Device Changed");
    static const u32 scrollUp = FEHashUpper("Game Scroll Up");
    static const u32 scrollDown = FEHashUpper("Game Scroll Down");
    static const u32 loadSelected = FEHashUpper("Game Load Selected Profile");
    static const u32 forceUpdate = FEHashUpper("Force Child Profile Update");
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    CMemoryCard* card = g_hMemoryCard.Get();
    if (message == setup) {
        m_scroll = 4;
        CMemoryCard::Device::Update(true);
        m_lastProfile = 0;
        Scan(true);
        if (m_lastProfile == 0 && JumpsToKeyboard()) QueueMessage(noProfiles);
    } else if (message == deviceChanged) {
        m_scroll = 4;
        // Entries of removed devices are taken out before the scan adds to the list.
        for (unsigned i = 0; card && i < card->GetDeviceCount(); ++i)
            if (CMemoryCard::Device* device = card->GetDevice(i); device && device->WasJustRemoved()) RemoveDevice(i);
        Scan(false);
        m_scroll = 0;
        // The other pads' lists draw from the same array, so they have to refresh as well.
        QueueMessageToAll(forceUpdate);
    } else if (message == scrollUp) {
        if (m_scroll > 0) {
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
            --m_scroll;
        }
    } else if (message == scrollDown) {
        if (m_scroll < m_lastProfile - 1) {
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
            ++m_scroll;
        }
    } else if (message == loadSelected) {
        LoadSelected(object, controlMask);
    } else if (message != forceUpdate) {
        DebugMsg("Unknown event %x from package '%s'\n", message, m_name);
        return 0;
    }
    Refresh();
    return 0;
}
