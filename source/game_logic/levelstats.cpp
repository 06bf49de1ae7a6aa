// Level statistics, the performance rating and the level progression at the end of a level
// (members of CGameSettings).
#include "source/game_logic/gamesettings.h"

#include "source/system/levelfile.h"
#include "source/system/program.h"
#include "source/system/tlt.h"
#include "source/UserInterface/objectives.h"

#include <cstring>

namespace {

// The silent debug channel: its messages are never formatted or shown.
void iDebugMsg(const char*, ...) {}

// 16-bit counters wrap; the sum is taken unsigned, so any count a script passes is defined.
void AddCount(u16& counter, int n) {
    // For example 65535 plus 2 gives 1, and a negative count subtracts: 5 plus -2 gives 3.
    counter = static_cast<u16>(static_cast<u32>(counter) + static_cast<u32>(n));
}

// The objective counts are passed in because their source differs: g_Objectives for the running
// level, the stored best counts for the profile totals.
void FillLevelStats(const SPlayerStats& stats, int objectives, int bonusObjectives, SLevelStats& out) {
    out.values[LEVELSTAT_OBJECTIVES] = objectives;
    out.values[LEVELSTAT_BONUS_OBJECTIVES] = bonusObjectives;
    out.values[LEVELSTAT_SHOTS_FIRED] = stats.shotsFired;
    out.values[LEVELSTAT_HITS] = stats.hits;
    out.values[LEVELSTAT_ENEMIES_KILLED] = stats.enemiesKilled;
    out.values[LEVELSTAT_HITS_TAKEN] = stats.hitsTaken;
    // The order table says which counter fills each row, so the rows need not follow the counters'
    // own order.
    for (int i = 0; i < SHOT_LOCATION_COUNT; ++i)
        out.values[LEVELSTAT_LOCATIONS + i] = stats.shotLocations[kLevelStatLocationOrder[i]];
}

// Thresholds of the level settings' fields first..first+2: 0 takes the default, a negative value 0.
void ReadThresholds(const LevelFileContentsStruct_* record, int first, const int defaults[3], int out[3]) {
    for (int i = 0; i < 3; ++i) {
        // Without a settings record each field reads as 0, which selects the defaults.
        const int value = record ? TLT_GetFieldInt(record, first + i, 0) : 0;
        // Since 0 means "not set", a level that wants a threshold of 0 stores a negative number.
        // With a default of 25, a field of 0 gives 25, -1 gives 0 and 40 gives 40.
        out[i] = value == 0 ? defaults[i] : value < 0 ? 0 : value;
    }
}

} // namespace

// --- counters --------------------------------------------------------------------------------------

void CGameSettings::Set_shotsFired(int n, int) {
    SPlayerStats& stats = m_pData->currentSave.stats;
    AddCount(stats.shotsFired, n);
    // Each counter setter raises this flag. In mission 1 CalculateCumulativeStats skips its work
    // while the flag is clear, so a new setter must raise it too.
    stats.changed = 1;
}

void CGameSettings::Set_hits(int n, int) {
    SPlayerStats& stats = m_pData->currentSave.stats;
    AddCount(stats.hits, n);
    stats.changed = 1;
}

void CGameSettings::Set_hitsTaken(int n, int) {
    SPlayerStats& stats = m_pData->currentSave.stats;
    AddCount(stats.hitsTaken, n);
    stats.changed = 1;
}

void CGameSettings::Set_enemiesKilled(int n, int) {
    SPlayerStats& stats = m_pData->currentSave.stats;
    AddCount(stats.enemiesKilled, n);
    stats.changed = 1;
}

void CGameSettings::Set_shotLocation(int n, int location, int) {
    // The location indexes the seven body-location counters: anything else is ignored.
    if (location < 0 || location >= SHOT_LOCATION_COUNT) return;
    SPlayerStats& stats = m_pData->currentSave.stats;
    AddCount(stats.shotLocations[location], n);
    stats.changed = 1;
}

void CGameSettings::ResetLevelTimer() {
    m_pData->currentSave.stats.levelTime = 0;
}

void CGameSettings::UpdateLevelTimer(const CPlayerObject* player, int ticks) {
    // Time runs on when there is no player or no link; only a player whose state stops the timer
    // holds it.
    if (player && m_links.playerStopsLevelTimer && m_links.playerStopsLevelTimer(player)) return;
    // The changed flag is left alone because the level time is not part of the profile totals.
    m_pData->currentSave.stats.levelTime += static_cast<u32>(ticks);
}

// Both records are reset together because the totals grow by their difference. With counters at 0
// and an old snapshot of 30 shots, the next update would take 30 shots off the total.
void CGameSettings::ResetCurrentLevelStats() {
    m_pData->currentSave.stats.Reset();
    m_pData->levelStartStats.Reset();
}

// --- the statistics screen -------------------------------------------------------------------------

void CGameSettings::GetLevelStats(SLevelStats& out) const {
    // A level without bonus objectives reports 11, while 0 means that it has some and none is
    // completed.
    const int bonus = g_Objectives.GetNumBonusObjectives() == 0
                          ? 11
                          : g_Objectives.GetNumCompletedBonusObjectives();
    FillLevelStats(m_pData->currentSave.stats, g_Objectives.GetNumCompletedObjectives(), bonus, out);
}

void CGameSettings::GetTotalStatsForLevel(SLevelStats& out) const {
    // Cleared first, so a missing link or a level outside 1 to PROFILE_LEVELS yields all zeros.
    std::memset(&out, 0, sizeof out);
    const int level = m_links.shellStatsLevel ? m_links.shellStatsLevel() : 0;
    if (level < 1 || level > PROFILE_LEVELS) return;
    const SPlayerProfile* player0 = GetProfile(0);
    const SPlayerStats& totals =
        InCoopContext() ? player0->coopTotals[level - 1] : player0->campaignTotals[level - 1];
    // The objective counts are the best ones kept by CalculateCumulativeStats, not sums over
    // several runs.
    FillLevelStats(totals, totals.objectivesCompleted, totals.bonusObjectivesCompleted, out);
}

void CGameSettings::CalculateCumulativeStats() {
    SPlayerStats& stats = m_pData->currentSave.stats;
    SPlayerStats& snapshot = m_pData->levelStartStats;
    const int mission = GetCurrentMission();
    const int level = GetCurrentLevel();
    // Mission 5 runs even with no counter changed: the differences are then 0, but a higher
    // objective count is still recorded. Mission 1 needs a change and a level other than the front
    // end's.
    const bool run = (stats.changed && level != SHELL_LEVEL && mission == 1) || mission == 5;
    if (!run) return;
    // Cleared before the snapshot is taken, so the snapshot holds a clear flag as well.
    stats.changed = 0;

    if (level >= 1 && level <= PROFILE_LEVELS) {
        SPlayerProfile* player0 = GetProfile(0);
        SPlayerStats& totals =
            mission == 5 ? player0->coopTotals[level - 1] : player0->campaignTotals[level - 1];
        // Only what was added since the last snapshot counts: 120 shots then and 150 now add 30,
        // and a second call adds 0. A wrapped counter still works, since going from 65530 to 4
        // gives -65526, which AddCount reduces to 10.
        AddCount(totals.shotsFired, stats.shotsFired - snapshot.shotsFired);
        AddCount(totals.hits, stats.hits - snapshot.hits);
        AddCount(totals.enemiesKilled, stats.enemiesKilled - snapshot.enemiesKilled);
        AddCount(totals.hitsTaken, stats.hitsTaken - snapshot.hitsTaken);
        for (int i = 0; i < SHOT_LOCATION_COUNT; ++i)
            AddCount(totals.shotLocations[i], stats.shotLocations[i] - snapshot.shotLocations[i]);
        const int objectives = g_Objectives.GetNumCompletedObjectives();
        const int bonus = g_Objectives.GetNumCompletedBonusObjectives();
        // Objectives keep the highest count reached. With 3 stored, a run that completes 2 leaves
        // 3, so replaying a level does not inflate the number.
        if (objectives > totals.objectivesCompleted)
            totals.objectivesCompleted = static_cast<u16>(objectives);
        if (bonus > totals.bonusObjectivesCompleted)
            totals.bonusObjectivesCompleted = static_cast<u16>(bonus);
        // Player 1's record for the level is replaced by player 0's, not added to.
        if (mission == 5) GetProfile(1)->coopTotals[level - 1] = totals;
    }
    // The snapshot moves even when the level has no totals, so these counts are not added to
    // another level later.
    snapshot = stats;
}

bool CGameSettings::CalculatePerformanceRating(int& accuracy, int& hitsTaken, int& bonus) const {
    const LevelFileContentsStruct_* record = TLT_FindNextResourceByType(TLT_RES_LEVEL_SETTINGS, nullptr);
    const SPlayerStats& stats = m_pData->currentSave.stats;

    const int accuracyDefaults[3] = {25, 35, 45};
    // The third default is the level's own number of bonus objectives, so it varies by level.
    const int bonusDefaults[3] = {1, 2, g_Objectives.GetNumBonusObjectives()};
    // These fall from 200 to 100 because fewer hits taken is better, hence RateBelow further down.
    const int hitsDefaults[3] = {200, 150, 100};
    int thresholds[3];

    // Integer division rounds down: 1 hit in 3 shots gives 33, and 7 in 20 gives 35. With no shots
    // fired the result is 0 and the division is skipped.
    const int percent = stats.shotsFired ? stats.hits * 100 / stats.shotsFired : 0;
    // Each rating reads three consecutive fields: 71-73, 74-76 and 77-79. The array is reused,
    // which works because each call refills all three entries.
    ReadThresholds(record, 71, accuracyDefaults, thresholds);
    accuracy = RateAtLeast(percent, thresholds);

    ReadThresholds(record, 74, bonusDefaults, thresholds);
    bonus = RateAtLeast(g_Objectives.GetNumCompletedBonusObjectives(), thresholds);

    ReadThresholds(record, 77, hitsDefaults, thresholds);
    hitsTaken = RateBelow(stats.hitsTaken, thresholds);

    return accuracy == 3 && bonus == 3 && hitsTaken == 3;
}

void CGameSettings::CalculateLevelStats() const {
    const SPlayerStats& stats = m_pData->currentSave.stats;
    for (int i = 0; i < WEAPON_HIT_SLOTS; ++i)
        iDebugMsg("Current hit stats for Weapon[ %d ] = %d \n", i, stats.weaponHits[i].hitCount);
}

// --- the end of a level ----------------------------------------------------------------------------

void CGameSettings::DoBeatTheLevelDuties(int level) {
    const bool coop = InCoopContext();
    SPlayerProfile* player0 = GetProfile(0);
    u8& progression = coop ? player0->lastCoopLevel : player0->lastCampaignLevel;
    SLevelProgression step = CampaignProgression(level);
    // The co-op program's co-op campaign ends after its eighth level.
    if (IsCoopProgram() && g_bCoopMultiplayer && level == 8) step = {0, SHELL_LEVEL};
    // The co-op ending above has unlock 0, so it opens no level and only leads to the front end.
    if (step.unlock) UnlockLevel(step.unlock, false);
    // With no next level, the stored next mission and level and the profiles' progress stay as
    // they are.
    if (step.next) {
        // `shooter` plays its campaign in mission 1, the front end's mission; the co-op program stays
        // in the mission being played (its campaign is mission 5), except on the way to the front end.
        const int mission = IsCoopProgram() && step.next != SHELL_LEVEL ? GetCurrentMission() : SHELL_MISSION;
        SetNextMissionAndLevel(static_cast<unsigned>(mission), static_cast<unsigned>(step.next), 0);
        progression = static_cast<u8>(step.next);
        if (coop) GetProfile(1)->lastCoopLevel = progression;
    }
    int accuracy = 0;
    int hitsTaken = 0;
    int bonus = 0;
    // Progress is stored whatever the rating; only the citation needs all three ratings at 3. The
    // rating reads the live counters, so this must run before ResetCurrentLevelStats.
    if (CalculatePerformanceRating(accuracy, hitsTaken, bonus)) AddCitation(level);
}

void CGameSettings::PerformLevelReset() {
    {
        // The movie settings are loaded before the save point test, so a resumed level gets them
        // too. The block closes the config object's lifetime before the reset goes on.
        CConfigFile config("data\\game.cfg");
        m_movieSettings.Load(config, GetCurrentMission(), GetCurrentLevel());
    }
    SSaveData& save = m_pData->currentSave;
    // A level resumed from a save point keeps its counters, its completed flag and its next level.
    if (save.SavePoint() != 0) return;
    ResetCurrentLevelStats();
    save.SetLevelCompleted(false);
    save.LevelReset();
    // The front end is the next stop until DoBeatTheLevelDuties or another caller chooses a level.
    m_nextMission = SHELL_MISSION;
    m_nextLevel = SHELL_LEVEL;
}

// --- finished-level records ------------------------------------------------------------------------

int CGameSettings::PlayerLevelDataIndex(int mission, int level) const {
    const SPlayerProfile* player0 = GetProfile(0);
    // The first record matching both numbers wins, and -1 tells the callers that there is none.
    for (int i = 0; i < PROFILE_FINISHED_LEVELS; ++i) {
        const SFinishedLevel& record = player0->finishedLevels[i];
        if (record.Mission() == mission && record.Level() == level) return i;
    }
    return -1;
}

void CGameSettings::SetPlayersFinishedLevelSuccessfully(int mission, int level) {
    const int index = PlayerLevelDataIndex(mission, level);
    // Only existing records are updated; a pair without one is silently skipped, and no record is
    // added. The health setter does the same.
    if (index < 0) return;
    GetProfile(0)->finishedLevels[index].Set(static_cast<u8>(mission), static_cast<u8>(level), true);
}

void CGameSettings::SetPlayersFinishedLevelHealth(int mission, int level, float health) {
    const int index = PlayerLevelDataIndex(mission, level);
    if (index < 0) return;
    GetProfile(0)->finishedLevels[index].health = health;
}

bool CGameSettings::GetPlayersFinishedLevelSuccessfully(int mission, int level) const {
    const int index = PlayerLevelDataIndex(mission, level);
    // A level without a record counts as not finished.
    return index >= 0 && GetProfile(0)->finishedLevels[index].Finished();
}
