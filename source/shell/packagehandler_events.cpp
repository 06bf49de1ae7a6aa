// The message families every screen shares: films, the co-op level start, the queries about the
// game and the cards, and saving the current profile.
#include "source/shell/packagehandler.h"

#include "source/FEEngine/feengine.h"
#include "source/UserInterface/pausemenu.h"
#include "source/system/program.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <array>
#include <bit>

namespace package_handler_events {

// Film and co-op levels count from 1 in the message names, while the hash tables built from these
// counts are indexed from 0, so lookups subtract one.
constexpr int kFilmLevels = 10; // "Play L1 ..." to "Play L10 ..."
// The order has to match EMovieType, because the index of the matching name is cast straight to
// that type when the film is played. A missing entry would leave a null pointer for the %s below.
constexpr const char* kFilmKinds[CShellMovieSettings::NUM_KINDS] = {"Historical", "Veteran", "Anim", "Letter"};
constexpr int kCoopLevels = 11; // "Select Coop Level 01" to "11"
constexpr int kCoopMission = 5;

} // namespace package_handler_events

int PackageHandler::HandleMovieEvent(unsigned int message, FEObject*) {
    using namespace package_handler_events;
    // The table is built once, on the first call, so later messages cost only comparisons. Kind 1
    // with level 3 gives "Play L3 Veteran", whose hash lands in films[1][2].
    static const auto films = [] {
        std::array<std::array<u32, kFilmLevels>, CShellMovieSettings::NUM_KINDS> out{};
        char name[48];
        for (int kind = 0; kind < CShellMovieSettings::NUM_KINDS; ++kind)
            for (int level = 1; level <= kFilmLevels; ++level) {
                std::snprintf(name, sizeof name, "Play L%d %s", level, kFilmKinds[kind]);
                out[kind][level - 1] = FEHashUpper(name);
            }
        return out;
    }();
    static const u32 credits = FEHashUpper("Play Credits Movie");
    // Without a shell there is nothing to play the film, so the message is dropped. The result is
    // 0 whether or not a film matched, so callers can't tell the two apart.
    if (!m_pShell) return 0;
    if (message == credits) {
        m_pShell->PlayMovie(&m_pShell->m_movieSettings.credits, true);
        return 0;
    }
    // "Play Demo Movie" is the attract mode's, not a screen's: nothing plays here.
    for (int kind = 0; kind < CShellMovieSettings::NUM_KINDS; ++kind)
        for (int level = 1; level <= kFilmLevels; ++level)
            if (films[kind][level - 1] == message) {
                m_pShell->PlayMovie(static_cast<EMovieType>(kind), level, true);
                return 0;
            }
    return 0;
}

int PackageHandler::HandleCoopLevelStartEvent(unsigned int message, FEObject*) {
    using namespace package_handler_events;
    // The %02d padding is part of the hashed name: level 7 must be spelt "Select Coop Level 07",
    // or the hash would not match the message.
    static const auto levels = [] {
        std::array<u32, kCoopLevels> out{};
        char name[32];
        for (int level = 1; level <= kCoopLevels; ++level) {
            std::snprintf(name, sizeof name, "Select Coop Level %02d", level);
            out[level - 1] = FEHashUpper(name);
        }
        return out;
    }();
    for (int level = 1; level <= kCoopLevels; ++level) {
        if (levels[level - 1] != message) continue;
        // The chosen level is stored as the next one before the campaign is started.
        g_GameSettings.SetNextMissionAndLevel(kCoopMission, static_cast<unsigned>(level), 0);
        ShellManager::StartCoopCampaign();
        return 0;
    }
    return 0;
}

// A query is answered by queueing a second message, and a message that is no query falls through
// without effect.
void PackageHandler::HandleFEQueries(unsigned int message, FEObject*) {
    static const u32 profilesExist = FEHashUpper("Query Game Profiles Exist");
    static const u32 onlineCapable = FEHashUpper("Query Game Online Capable");
    static const u32 specialFeatures = FEHashUpper("Query Special Features Exist");
    static const u32 consoleType = FEHashUpper("Game Query Console Type");
    static const u32 haveProfiles = FEHashUpper("Game Profiles Exist");
    static const u32 noProfiles = FEHashUpper("Game No Profiles");
    static const u32 notOnline = FEHashUpper("Game Not Online Capable");
    static const u32 noFeatures = FEHashUpper("Game No Special Features");
    static const u32 console = FEHashUpper("Game GC");
    if (message == profilesExist) {
        if (!m_pShell) return;
        // The flag is cleared first so that a result from an earlier query can't survive. The
        // scan's Execute sets it again, and it is read straight after the scan; with no memory
        // card object it stays 0 and the answer is "Game No Profiles".
        m_pShell->m_profilesFound = 0;
        QuickMemcardScan scan(*m_pShell);
        if (CMemoryCard* card = g_hMemoryCard.Get()) card->ScanVisibly(scan, -1);
        QueueMessage(m_pShell->m_profilesFound ? haveProfiles : noProfiles);
    } else if (message == onlineCapable) {
        QueueMessage(notOnline);
    } else if (message == specialFeatures) {
        QueueMessage(noFeatures);
    } else if (message == consoleType) {
        QueueMessage(console);
    }
}

// One callback is enough for the query, so the arguments are ignored and repeated callbacks change
// nothing.
void QuickMemcardScan::Execute(const char*, unsigned int) {
    m_shell.m_profilesFound = 1;
}

// Works out whose profile a save is for, with later rules overriding earlier ones: the current
// player in co-op, then the side of the pad when m_coopMode is set, then the joined pads in split
// screen. The result is -1 when the split-screen pad belongs to no player, and callers must test
// for that before using it as an index.
int PackageHandler::SavingPlayer() const {
    const ShellManager& shell = *m_pShell;
    const u32 mask = m_pPackage ? m_pPackage->controlMask : 0;
    int player = 0;
    if (g_bCoopMultiplayer || shell.m_coopMode) player = shell.m_currentPlayer;
    if (shell.m_coopMode) player = shell.IsCoopOnTop(static_cast<unsigned char>(mask & 0xFF)) ? 0 : 1;
    if (shell.m_splitScreenMode) {
        // The players are the joined pads in pad order; a pad that has not joined has no player.
        const u32 pad = mask & 0xFu & (0u - (mask & 0xFu)); // the lowest pad bit
        // An empty pad mask, which is also what a null package gives, counts as not joined.
        if (!pad || !(shell.m_joinedMask & pad)) return -1;
        // Counts the joined pads below this one. With joined mask 1011 and pad bit 1000, pad - 1
        // is 0111, the overlap is 0011 and the player is 2, although the pad is the fourth.
        player = std::popcount(static_cast<u32>(shell.m_joinedMask & 0xFu & (pad - 1)));
    }
    return player;
}

void PackageHandler::HandleSaveGameEvent(unsigned int message, FEObject*) {
    static const u32 determineBack = FEHashUpper("Determine Back Package");
    static const u32 saveProfile = FEHashUpper("Game Save Current Profile");
    static const u32 backCoop = FEHashUpper("Back Coop");
    static const u32 backSingle = FEHashUpper("Back Single");
    static const u32 notSaved = FEHashUpper("GimmeMyTriButtonBack");
    static const u32 saved = FEHashUpper("Game Save Successful");
    static const u32 savedMP = FEHashUpper("Game Save Successful MP");
    static const u32 splitScreenContinue = FEHashUpper("Split Screen Continue");
    // Handlers pass their messages through here before their own tests, so whatever is not one of
    // these two must leave without side effects.
    if (!m_pShell || (message != determineBack && message != saveProfile)) return;
    ShellManager& shell = *m_pShell;
    const bool severalPlayers = shell.m_splitScreenMode || shell.m_coopMode;
    if (message == determineBack) {
        QueueMessage(severalPlayers ? backCoop : backSingle);
        return;
    }

    const int player = SavingPlayer();
    // The check comes before the cast to unsigned below, which would turn -1 into a huge profile
    // index.
    if (player < 0) {
        DebugMsg("%s: Game Save Current Profile from a pad that has not joined\n", m_name);
        shell.PlayShellSound(SHELL_SOUND_CODE_REJECT);
        QueueMessage(notSaved);
        return;
    }
    // The totals are brought up to date before the profile is written to the card.
    g_GameSettings.CalculateCumulativeStats();
    SPlayerProfile* profile = g_GameSettings.GetProfile(static_cast<unsigned>(player));
    const bool fromPause = g_PauseScreen.m_bSaving != 0;
    const bool onCard = profile->cardDevice != PROFILE_NO_CARD_DEVICE;
    int result = 1; // a profile that lives on no card counts as saved
    if (onCard) {
        CMemoryCard* card = g_hMemoryCard.Get();
        CMemoryCard::Device* device = card && profile->cardDevice >= 0 ? card->GetDevice(static_cast<unsigned>(profile->cardDevice))
                                                             : nullptr;
        // A negative device number, a missing card object and a device that can't be selected all
        // end here, before anything is written.
        if (!device || !device->IsSelectable()) {
            QueueMessage(notSaved);
            return;
        }
        result = card->Save(*profile);
    }
    // Both 1 and 2 carry on as a finished save; they part again below, where 2 restores the slot
    // backup instead of dropping it.
    if (result != 1 && result != 2) {
        QueueMessage(notSaved);
        if (fromPause) g_GameSettings.RestoreProfileDevices();
        return;
    }

    if (severalPlayers) {
        QueueMessage(savedMP);
        QueueMessageToAll(splitScreenContinue);
    } else if (shell.m_onlineMode) {
        shell.Swap("OnlineLauncher.fng", m_pPackage);
    } else {
        QueueMessage(saved);
    }
    // The backup is dropped only after a card save that returned 1. A profile without a card also
    // has result 1, but onCard is false, so its backup is restored.
    if (fromPause) {
        if (!onCard || result == 2)
            g_GameSettings.RestoreSlotBackup();
        else
            g_GameSettings.InvalidateSlotBackup();
    }
    // Taken after the slot backup is settled, so the stored value describes the profiles as this
    // save leaves them.
    shell.m_profilesCRC = static_cast<int>(g_GameSettings.GetProfilesCRCValue());
    // The mark set here is what the co-op outro menu reads to choose its continue text, and it is
    // cleared when the level is left.
    if (g_GameFlow.m_bLevelEndSave && IsCoopProgram()) {
        // Back to the co-op end-of-level menu, which shows who has saved.
        if (player == 0 || player == 1) shell.m_coopOutroSaved[player] = 1;
        shell.Swap("OutroSaveMenuCoop.fng", m_pPackage);
    } else if (g_GameFlow.m_bLevelEndSave) {
        g_GameSettings.SetNextMissionAndLevel(g_GameSettings.GetNextMission(), g_GameSettings.GetNextLevel(), 0);
        g_PauseScreen.m_bInGameloop = 0; // the end-of-level loop may end
    }
    // The failure paths above return before this point and leave m_bSaving set, so another try
    // still counts as a save from the pause screen.
    if (fromPause) {
        g_GameSettings.RememberProfileDevices();
        g_PauseScreen.m_bSaving = 0;
    }
}
