// The command-line match start.
#include "source/game_logic/matchstart.h"

#include "source/game_logic/gamesettings.h"
#include "source/shell/mpoptionsscreens.h"
#include "source/system/debugmsg.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds a match or level requested on the command line and later writes it into the game settings.
// The setters only copy the request into these statics; nothing else changes until one of the
// apply functions runs. Each of those returns false and changes nothing without a request or a
// settings block. On success they also set the current mission and level, and GameMain treats a
// request as a valid start, so the shell does not replace them.
SCommandLineMatch s_commandLineMatch;
SCommandLineLevel s_commandLineLevel;

constexpr int kMatchMap = 1;
constexpr u8 kMatchWeaponSet = 1;
constexpr int kSkinsPerSide = 15;
constexpr u8 kMatchMaxHealth = 100;
// The settings' game kinds and the co-op campaign's players, as the level screen's launch writes them.
constexpr u8 kLevelStartCampaignKind = 1;
constexpr u8 kLevelStartCoopKind = 5;
constexpr u8 kLevelStartCoopPlayers = 2;
constexpr u8 kLevelStartCoopJoined = 0x3; // ports 0 and 1
constexpr u8 kLevelStartNoPausePort = 0xFF;

} // namespace

void SetCommandLineMatch(const SCommandLineMatch& match) {
    s_commandLineMatch = match;
}

const SCommandLineMatch& GetCommandLineMatch() {
    return s_commandLineMatch;
}

bool ApplyCommandLineMatch(SCoreGameSettings* data) {
    const SCommandLineMatch& m = s_commandLineMatch;
    if (!m.requested || !data) return false;
    // At least one human always plays. Humans take their slots first, and the line after next cuts
    // the bots to what is left.
    const int humans = m.humans < 1 ? 1 : m.humans > MAX_PLAYERS ? MAX_PLAYERS : m.humans;
    int bots = m.bots < 0 ? 0 : m.bots;
    if (humans + bots > MATCH_SLOTS) bots = MATCH_SLOTS - humans;

    // Old mode bits are cleared first, so a team match set up earlier cannot leak into a
    // free-for-all.
    data->modeFlags &= ~(MODE_COOP | MODE_TEAM_DEATHMATCH);
    if (m.team) data->modeFlags |= MODE_TEAM_DEATHMATCH;
    data->weaponSet = kMatchWeaponSet;
    data->timeLimit = 0;
    data->killLimit = 0;
    data->numPlayers = static_cast<u8>(humans);
    data->botCount = static_cast<u8>(bots);
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        SMPPlayerData& player = data->humanPlayers[i];
        // Records beyond the human count are zeroed too, so no old name or port remains in them.
        std::memset(&player, 0, sizeof player);
        if (i >= humans) continue;
        // Players alternate between teams: 0 and 2 on team 0, 1 and 3 on team 1.
        player.team = static_cast<u8>(i % 2);
        std::snprintf(player.name, sizeof player.name, "Player%d", i + 1);
        player.maxHealth = kMatchMaxHealth;
        player.port = static_cast<s8>(i);
        player.port2 = static_cast<u8>(i);
    }
    for (int s = 0; s < MATCH_SLOTS; ++s) {
        SMatchSlot& slot = data->matchSlots[s];
        slot.human = 0;
        slot.character = -1;
        const int side = s % 2;
        if (s < humans) {
            slot.human = 1;
            // The skin was zeroed above, so a human gets character 0 on side 0 and 15 on side 1.
            slot.character = static_cast<s8>(data->humanPlayers[s].skin + kSkinsPerSide * side);
        } else if (s < humans + bots) {
            // Bots count from 1, which keeps them off the humans' characters. With one human, slot
            // 1 gets 1 + 15 = 16 and slot 2 gets 2. Slots past the bots keep -1.
            slot.character = static_cast<s8>(s - humans + 1 + kSkinsPerSide * side);
        }
    }
    data->ResetDMStats();
    // The last argument has one bit per human: three humans give (1 << 3) - 1 = 7. The call comes
    // before the next mission and level are read below.
    mp_options::WriteMatchStart(data, kMatchMap, static_cast<u8>((1u << humans) - 1u));
    g_GameSettings.SetCurrentMissionAndLevel(g_GameSettings.GetNextMission(), g_GameSettings.GetNextLevel());
    DebugMsg("main: command-line match: %s, %d players, %d bots\n", m.team ? "team play" : "free for all", humans,
             bots);
    return true;
}

void SetCommandLineLevel(const SCommandLineLevel& level) {
    s_commandLineLevel = level;
}

bool CommandLineStartRequested() {
    return s_commandLineMatch.requested || s_commandLineLevel.requested;
}

bool ApplyCommandLineLevel(SCoreGameSettings* data) {
    const SCommandLineLevel& l = s_commandLineLevel;
    if (!l.requested || !data) return false;
    const bool coop = l.mission == SCommandLineLevel::kCoop;
    // All three mode bits are dropped, so a campaign level starts with none of them and co-op sets
    // only its own.
    data->modeFlags &= ~(MODE_MULTIPLAYER | MODE_COOP | MODE_TEAM_DEATHMATCH);
    if (coop) {
        data->modeFlags |= MODE_COOP;
        data->gameKind = kLevelStartCoopKind;
        data->numPlayers = kLevelStartCoopPlayers;
        data->joinedPlayers = kLevelStartCoopJoined;
    } else {
        data->gameKind = kLevelStartCampaignKind;
        data->pauseController = kLevelStartNoPausePort;
    }
    // Next and current are set to the same level, so the two agree when loading starts.
    g_GameSettings.SetNextMissionAndLevel(static_cast<unsigned>(l.mission), static_cast<unsigned>(l.level), 0);
    g_GameSettings.SetCurrentMissionAndLevel(static_cast<unsigned>(l.mission), static_cast<unsigned>(l.level));
    DebugMsg("main: command-line level %d_%d%s\n", l.mission, l.level, coop ? " (co-op, two players)" : "");
    return true;
}
