// Multiplayer scoring: a kill updates the deathmatch counters and the team scores, and reaching the
// kill limit ends the match.
#include "platform/os/os.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"

void CGameSettings::Add_MPPlayerKilled(int killerTeam, int killerIndex, int victimTeam, int victimIndex) {
    if (g_bMPEndLevel) return;
    DebugMsg("Team %d killed Team %d \n", killerTeam, victimTeam);
    // Indices come from game objects: a player or team outside the records is not counted.
    if (killerIndex < 0 || killerIndex >= MATCH_SLOTS || victimIndex < 0 || victimIndex >= MATCH_SLOTS)
        return;
    if (g_bTeamDM && (killerTeam < 0 || killerTeam > 1)) return;

    SCoreGameSettings* data = m_pData;
    SDMStats& killer = data->dmStats[killerIndex];
    SDMStats& victim = data->dmStats[victimIndex];
    s32 score;
    if (g_bTeamDM) {
        if (killerTeam == victimTeam) {
            killer.teamKills += 1;
            killer.score -= 1;
            data->teamScores[killerTeam] -= 1;
        } else {
            killer.score += 1;
            data->teamScores[killerTeam] += 1;
            killer.kills += 1;
        }
        victim.deaths += 1;
        score = data->teamScores[killerTeam];
    } else {
        if (killerIndex == victimIndex) {
            killer.score -= 1;
            killer.deaths += 1;
        } else {
            killer.score += 1;
            killer.kills += 1;
            victim.deaths += 1;
        }
        score = killer.score;
    }
    if (data->killLimit != 0 && data->killLimit <= score) g_bMPEndLevel = 1;
}
