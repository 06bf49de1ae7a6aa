// The co-op set-up screens.
#include "source/shell/coopscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/fepackage.h"
#include "source/GameCube/discchecks.h"
#include "source/SaveGame/memorycard.h"
#include "source/game_logic/gamesettings.h"
#include "source/input/inputmanager.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

namespace coop_screens {

constexpr u8 kPadBits = 0xF;
constexpr int kCoopPlayers = 2;
constexpr int kCoopMission = 5;
constexpr u32 kOptionsOpenClears = 1u << 23;

} // namespace coop_screens

// --- joining -----------------------------------------------------------------------------------------

void HandlerCoop4WaySplit::Init(const char* name) {
    using namespace coop_screens;
    PackageHandler::Init(name);
    if (!m_pShell) return;
    ShellManager& shell = *m_pShell;
    shell.m_coopMode = 1;
    // The complement of 0xF cut back to a byte is 0xF0, so each of the four masks below loses its
    // low four bits and keeps its high four.
    const u8 keep = static_cast<u8>(~kPadBits);
    shell.m_createProfileMask &= keep;
    shell.m_editProfileMask &= keep;
    shell.m_joinedMask &= keep;
    shell.m_readyMask &= keep;
    g_GameSettings.Data()->numPlayers = kCoopPlayers;
    // This has to follow the clearing above, which would wipe the two bits again. A mask of 0x2C
    // becomes 0x20 there and 0x23 here.
    shell.m_joinedMask |= 0x3;
    g_inputMgr.SetAutoAssign(true);
    shell.m_playersLocked = 0;
    m_numPlayers = kCoopPlayers;
    HandlerMPProfile::m_lastProfile = 0;
    if (m_pEngine && m_pPackage) {
        // Both halves push the same package and differ only in the control mask. 0xAF has its low
        // four bits set and 0xB0 has none of them, while the bits of 0xA0 are common to both.
        m_pEngine->QueuePackagePush("MPJoin.fng", m_pPackage, UPPER_HALF_MASK);
        m_pEngine->QueuePackagePush("MPJoin.fng", m_pPackage, LOWER_HALF_MASK);
    }
    shell.ResetCoopJoinInfo(-1);
    shell.m_coopTopTaken = 0;
    shell.m_coopBottomTaken = 0;
    if (CMemoryCard* card = g_hMemoryCard.Get()) card->OnEnterInteractiveMode();
}

void HandlerCoop4WaySplit::GotoNextScreen() {
    if (m_pShell) m_pShell->Swap("CoopTwoPlayerCampaign.fng", m_pPackage);
}

// --- options -----------------------------------------------------------------------------------------

int HandlerCoopGameOptions::mSaveSlot = -1;
const int HandlerCoopGameOptions::splitSequence[2] = {SPLIT_VERTICAL, SPLIT_HORIZONTAL};

// Each opening resets the split to horizontal, which is the state with neither split bit set, and
// turns both sharing options on. Friendly fire is left as it was. The flags must be settled before
// SetOptionsProperties, which draws from them.
void HandlerCoopGameOptions::Init(const char* name) {
    using namespace coop_screens;
    PackageHandler::Init(name);
    m_pMapNumberText = m_pPackage ? m_pPackage->FindObjectByName("MapNumberText") : nullptr;
    SetScript(m_pPackage, "MapNumberText", "Show");
    SCoreGameSettings* data = g_GameSettings.Data();
    data->modeFlags &= ~(kOptionsOpenClears | MODE_COOP_AUTO_SPLIT | MODE_COOP_VERTICAL_SPLIT);
    data->modeFlags |= MODE_COOP_SHARE_HEALTH | MODE_COOP_SHARE_AMMO;
    SetOptionsProperties();
}

bool HandlerCoopGameOptions::ShowOption(const char* const* names, int count, int index) {
    // The index is checked before any script runs, so a refused call leaves the objects as they
    // were.
    if (!names || index < 0 || index >= count) return false;
    // The chosen object is hidden along with the rest and shown last, so the result does not
    // depend on which one was showing before.
    for (int i = count - 1; i >= 0; --i)
        SetScript(m_pPackage, names[i], "Hide");
    SetScript(m_pPackage, names[index], "Show");
    return true;
}

void HandlerCoopGameOptions::SetOptionsProperties() {
    static const char* const ff[2] = {"FFOff", "FFOn"};
    // The order must match SPLIT_HORIZONTAL, SPLIT_VERTICAL and SPLIT_AUTO (0, 1, 2), because
    // those values index this array.
    static const char* const split[3] = {"SplitHorizontal", "SplitVertical", "SplitAuto"};
    static const char* const health[2] = {"ShareHealthOff", "ShareHealthOn"};
    static const char* const ammo[2] = {"ShareAmmoOff", "ShareAmmoOn"};
    SCoreGameSettings* data = g_GameSettings.Data();
    // This copy serves the friendly fire, health and ammunition options, whose bits the change
    // below does not touch. The split is read from the live flags instead, so that it sees the
    // automatic bit gone.
    const u32 flags = data->modeFlags;
    ShowOption(ff, 2, (flags & MODE_FRIENDLY_FIRE) ? 1 : 0);
    // The automatic split is not offered.
    data->modeFlags &= ~MODE_COOP_AUTO_SPLIT;
    const int splitIndex = (data->modeFlags & MODE_COOP_AUTO_SPLIT)      ? SPLIT_AUTO
                           : (data->modeFlags & MODE_COOP_VERTICAL_SPLIT) ? SPLIT_VERTICAL
                                                                           : SPLIT_HORIZONTAL;
    ShowOption(split, 3, splitIndex);
    ShowOption(health, 2, (flags & MODE_COOP_SHARE_HEALTH) ? 1 : 0);
    ShowOption(ammo, 2, (flags & MODE_COOP_SHARE_AMMO) ? 1 : 0);
}

// Finds the first place where the current value stands and steps from there with wrap-around. If a
// value were listed twice, the step would start from its first place both times.
int HandlerCoopGameOptions::GetNextEntryInSequence(const int* values, int count, int direction, int current) {
    if (!values || count <= 0) return current;
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (values[i] == current) {
            at = i;
            break;
        }
    if (at < 0) return direction >= 0 ? values[0] : values[count - 1];
    if (direction >= 0) return values[(at + 1) % count];
    // Adding count before taking one off keeps the dividend from going negative, since -1 % 2 is
    // -1 in C++ and would index before the array. From place 0 of 2 this gives (0 + 2 - 1) % 2 =
    // 1, the last entry.
    return values[(at + count - 1) % count];
}

int HandlerCoopGameOptions::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace coop_screens;
    static const u32 start = FEHashUpper("Start Coop Multiplayer");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 back = FEHashUpper("Pad_Back");
    static const u32 goBack = FEHashUpper("Go Back");
    static const u32 mapButton = FEHashUpper("MapSelectionButton");
    static const u32 ffButton = FEHashUpper("FFSelectionButton");
    static const u32 splitButton = FEHashUpper("SplitButton");
    static const u32 healthButton = FEHashUpper("ShareHealthButton");
    static const u32 ammoButton = FEHashUpper("ShareAmmoButton");
    SCoreGameSettings* data = g_GameSettings.Data();
    if (message == start) {
        // A fresh game that no level screen chose a level for starts at the first co-op level.
        if (mSaveSlot == -1 && g_GameSettings.GetNextMission() != static_cast<unsigned>(kCoopMission)) {
            // A next mission that is already the co-op one keeps the level chosen for it.
            // HandlerLevelMenu makes that choice when it sets up a level screen for several
            // players.
            DebugMsg("%s: no co-op level chosen: level %d_1\n", m_name, kCoopMission);
            g_GameSettings.SetNextMissionAndLevel(kCoopMission, 1, 0);
        }
        // The level is read back only now, so that a start which just fell back to the default
        // checks level 1.
        if (!LevelExistsOnCurrentDisc(kCoopMission, static_cast<int>(g_GameSettings.GetNextLevel()))) SwapDiscs(1);
        if (mSaveSlot != -1) {
            // The conditional binds more loosely than &&, so the shell is read only when there is
            // one. Without a shell, or outside co-op mode, the save is restored for player 0.
            const int player = m_pShell && m_pShell->m_coopMode ? m_pShell->m_currentPlayer : 0;
            g_GameSettings.RestoreSaveData(mSaveSlot, player);
        }
        // This comes last, once the level and any restored save are in the game settings.
        if (m_pShell) m_pShell->SetStartMPDataFromShell();
    } else if (message == left || message == right) {
        const int e = message == left ? -1 : 1;
        FEObject* button = m_pPackage ? m_pPackage->currentButton : nullptr;
        // With no current button the hash is 0, which is meant to match none of the options and
        // end in the debug line below.
        const u32 hash = button ? button->nameHash : 0;
        // Left and right do the same to a two-state option, because the bit is simply inverted.
        // The sound is picked after the inversion and so tells the new state.
        auto flip = [&](u32 bit) {
            data->modeFlags ^= bit;
            if (m_pShell)
                m_pShell->PlayShellSound((data->modeFlags & bit) ? SHELL_SOUND_TOGGLE_ON : SHELL_SOUND_TOGGLE_OFF);
        };
        if (hash == mapButton) {
            // The map follows the chosen level; nothing to step.
        } else if (hash == ffButton) {
            flip(MODE_FRIENDLY_FIRE);
        } else if (hash == splitButton) {
            const int current = (data->modeFlags & MODE_COOP_AUTO_SPLIT)       ? SPLIT_AUTO
                                : (data->modeFlags & MODE_COOP_VERTICAL_SPLIT) ? SPLIT_VERTICAL
                                                                               : SPLIT_HORIZONTAL;
            // With two entries in the sequence both directions reach the other one. From
            // horizontal, at place 1, right gives (1 + 1) % 2 = 0 and left gives (1 + 2 - 1) % 2 =
            // 0, both vertical.
            const int next = GetNextEntryInSequence(splitSequence, 2, e, current);
            // Both bits go before one is set, so they cannot end up set together. Horizontal has
            // no bit of its own and is what remains when neither is set.
            data->modeFlags &= ~(MODE_COOP_AUTO_SPLIT | MODE_COOP_VERTICAL_SPLIT);
            if (next == SPLIT_AUTO) data->modeFlags |= MODE_COOP_AUTO_SPLIT;
            if (next == SPLIT_VERTICAL) data->modeFlags |= MODE_COOP_VERTICAL_SPLIT;
            if (m_pShell)
                m_pShell->PlayShellSound(next == SPLIT_VERTICAL ? SHELL_SOUND_TOGGLE_ON : SHELL_SOUND_TOGGLE_OFF);
        } else if (hash == healthButton) {
            flip(MODE_COOP_SHARE_HEALTH);
        } else if (hash == ammoButton) {
            flip(MODE_COOP_SHARE_AMMO);
        } else {
            DebugMsg("Unknown controller option '%s'!\n", button && button->name ? button->name : "");
        }
    } else if (message == back) {
        // The slot is static and outlives this handler. Left set, it would make the next start
        // restore that save instead of beginning afresh.
        mSaveSlot = -1;
        QueueMessageToAll(goBack);
    }
    // Runs after every message, known or not, so a changed flag shows on the screen within the
    // same call.
    SetOptionsProperties();
    return 0;
}

// --- the test launcher -------------------------------------------------------------------------------

int HandlerCoopTempLaunch::HandleEvent(unsigned int message, FEObject* object, unsigned long) {
    return HandleCoopLevelStartEvent(message, object);
}
