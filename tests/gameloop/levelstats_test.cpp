// Level statistics, performance ratings and the level progression.

#include "tests/gameloop/gameloop_fixture.h"

#include "source/object/playerobject.h"
#include "source/shell/shellmanager.h"
#include "source/UserInterface/objectives.h"
#include "tests/support/coop_program.h"

#include <cstring>

namespace {

using gameloop_test::GameloopTest;

// Checks how the game settings count a level's statistics, add them to profile totals, turn them
// into ratings and pick the next level. The tests feed counters into the current save's
// statistics, either through the `Set_` methods or by writing the fields directly, then call one
// settings operation and read back the save, the profile or the output record. Mission and level
// are set first where an operation depends on them. Objectives, the co-op switch and the shell's
// highlighted level are globals that the same operations read.
class LevelStats : public GameloopTest {
protected:
    // Returns a reference into the current save, so a test can assign a counter directly; such a
    // write leaves `changed` as it was, unlike the `Set_` methods.
    SPlayerStats& stats() { return settings->save().stats; }
    void SetLevel(int mission, int level) { settings->save().SetMissionAndLevel(mission, level); }
};

TEST_F(LevelStats, CountersWrapAndMarkTheStatisticsChanged) {
    g_GameSettings.Set_shotsFired(65535, 0);
    // The setters add to the counter rather than replace it: 65535 + 2 = 65537, which leaves 1 in
    // 16 bits.
    g_GameSettings.Set_shotsFired(2, 0);
    EXPECT_EQ(stats().shotsFired, 1) << "16-bit counters wrap";
    EXPECT_EQ(stats().changed, 1u);
    g_GameSettings.Set_hits(3);
    g_GameSettings.Set_hitsTaken(4);
    g_GameSettings.Set_enemiesKilled(5);
    // The count comes first and the body location second; 6 is the last valid location.
    g_GameSettings.Set_shotLocation(2, 6);
    EXPECT_EQ(stats().shotLocations[6], 2);
    for (int bad : {-1, 7, 1000}) {
        g_GameSettings.Set_shotLocation(1, bad); // ignored: no such body location
    }
    // Index 7 is the first one past the array. Comparing the whole record also catches a write
    // that lands in a neighbouring field.
    const SPlayerStats before = stats();
    g_GameSettings.Set_shotLocation(1, 7);
    EXPECT_EQ(std::memcmp(&before, &stats(), sizeof before), 0);
}

TEST_F(LevelStats, TheLevelTimerStopsWithThePlayersFlag) {
    CPlayerObject player;
    g_GameSettings.UpdateLevelTimer(&player, 3);
    player.m_stateFlags = CPlayerObject::STATE_STOP_LEVEL_TIMER;
    g_GameSettings.UpdateLevelTimer(&player, 5);
    // Having no player does not stop the timer: 3 counts, the flagged 5 is skipped and this 2
    // counts, giving 5.
    g_GameSettings.UpdateLevelTimer(nullptr, 2);
    EXPECT_EQ(stats().levelTime, 5u);
    g_GameSettings.ResetLevelTimer();
    EXPECT_EQ(stats().levelTime, 0u);
}

TEST_F(LevelStats, TheStatisticsScreenRecord) {
    stats().shotsFired = 10;
    stats().hits = 6;
    stats().enemiesKilled = 3;
    stats().hitsTaken = 8;
    // Each location gets a value that names its index, so the expected list shows the order of the
    // screen: locations 0, 3, 6, 4, 1, 5, 2.
    for (int i = 0; i < SHOT_LOCATION_COUNT; ++i)
        stats().shotLocations[i] = static_cast<u16>(100 + i);
    g_Objectives.AddObjective(1, 0, false, true, true);
    g_Objectives.AddObjective(2, 0, false, true, true);
    SLevelStats out;
    g_GameSettings.GetLevelStats(out);
    const s32 expected[LEVELSTAT_COUNT] = {2, 11, 10, 6, 3, 8, 100, 103, 106, 104, 101, 105, 102};
    for (int i = 0; i < LEVELSTAT_COUNT; ++i)
        EXPECT_EQ(out.values[i], expected[i]) << i;

    // The third argument makes the objective a bonus one and the last marks it completed; this one
    // is not completed, so the count is 0.
    g_Objectives.AddObjective(3, 0, true, true, false);
    g_GameSettings.GetLevelStats(out);
    EXPECT_EQ(out.values[LEVELSTAT_BONUS_OBJECTIVES], 0) << "a level with bonus objectives counts them";
}

TEST_F(LevelStats, CumulativeStatisticsAddEachPlayOnce) {
    SetLevel(1, 3);
    g_GameSettings.Set_shotsFired(10);
    g_GameSettings.Set_hits(4);
    g_GameSettings.Set_shotLocation(2, 1);
    g_Objectives.AddObjective(1, 0, false, true, true);
    g_GameSettings.CalculateCumulativeStats();
    // The repeated call must add nothing, otherwise the totals below would read 20 shots and 8
    // hits.
    g_GameSettings.CalculateCumulativeStats();
    // Totals are indexed by level minus one, so level 3 is entry 2. The reference stays bound to
    // that entry and shows the later accumulation too.
    const SPlayerStats& totals = g_GameSettings.GetProfile(0)->campaignTotals[2];
    EXPECT_EQ(totals.shotsFired, 10);
    EXPECT_EQ(totals.hits, 4);
    EXPECT_EQ(totals.shotLocations[1], 2);
    EXPECT_EQ(totals.objectivesCompleted, 1);
    EXPECT_EQ(stats().changed, 0u);

    g_GameSettings.Set_shotsFired(5);
    g_GameSettings.CalculateCumulativeStats();
    EXPECT_EQ(totals.shotsFired, 15) << "only what was added since the last accumulation";

    // `GetTotalStatsForLevel` takes no level argument; the level highlighted in the shell selects
    // the totals.
    g_Shell.m_highlightedLevel = 3;
    SLevelStats out;
    g_GameSettings.GetTotalStatsForLevel(out);
    EXPECT_EQ(out.values[LEVELSTAT_SHOTS_FIRED], 15);
    EXPECT_EQ(out.values[LEVELSTAT_OBJECTIVES], 1);
    EXPECT_EQ(out.values[LEVELSTAT_LOCATIONS + 4], 2) << "location 1 is the fifth";
}

TEST_F(LevelStats, TheShellAddsNothingAndCoopCopiesToPlayerOne) {
    // Level 1_16 is the shell, so the ten shots must not reach any campaign entry.
    SetLevel(1, 16);
    g_GameSettings.Set_shotsFired(10);
    g_GameSettings.CalculateCumulativeStats();
    for (const SPlayerStats& totals : g_GameSettings.GetProfile(0)->campaignTotals)
        EXPECT_EQ(totals.shotsFired, 0);

    // Gives the second player profile 1, where the copy of the co-op totals is expected.
    settings->data()->profileOfPlayer[1] = 1;
    g_bCoopMultiplayer = 1;
    SetLevel(5, 2);
    g_GameSettings.Set_hitsTaken(7);
    g_GameSettings.CalculateCumulativeStats();
    EXPECT_EQ(g_GameSettings.GetProfile(0)->coopTotals[1].hitsTaken, 7);
    EXPECT_EQ(settings->data()->profiles[1].coopTotals[1].hitsTaken, 7) << "player 1's co-op totals";
}

TEST_F(LevelStats, RatingsWithTheDefaultThresholds) {
    struct Case {
        int shots, hits, taken, bonusCompleted;
        int accuracy, hitsTaken, bonus;
        bool top;
    };
    // The rows sit on the rating edges: 45 hits in 100 shots rate 3 and 44 rate 2, while 99 hits
    // taken rate 3, 100 rate 2 and 199 still rate 1. The result is true only when all three
    // ratings are 3.
    const Case cases[] = {
        {100, 45, 99, 0, 3, 3, 3, true},   // no bonus objectives: the third threshold is 0
        {100, 44, 100, 0, 2, 2, 3, false}, // exactly 100 hits taken rates 2
        {0, 0, 200, 0, 0, 0, 3, false},    // no shots rates 0; 200 hits taken rate 0
        {100, 25, 199, 0, 1, 1, 3, false}, {100, 35, 150, 0, 2, 1, 3, false},
    };
    for (const Case& c : cases) {
        stats().shotsFired = static_cast<u16>(c.shots);
        stats().hits = static_cast<u16>(c.hits);
        stats().hitsTaken = static_cast<u16>(c.taken);
        // Ratings run from 0 to 3, so -1 exposes an output that the call did not write.
        int accuracy = -1, hitsTaken = -1, bonus = -1;
        EXPECT_EQ(g_GameSettings.CalculatePerformanceRating(accuracy, hitsTaken, bonus), c.top);
        EXPECT_EQ(accuracy, c.accuracy) << c.hits << "/" << c.shots;
        EXPECT_EQ(hitsTaken, c.hitsTaken) << c.taken;
        EXPECT_EQ(bonus, c.bonus);
    }

    // Three bonus objectives: one completed rates 1, all three 3.
    for (int i = 0; i < 3; ++i)
        g_Objectives.AddObjective(unsigned(i + 1), 0, true, true, i == 0);
    int accuracy, hitsTaken, bonus;
    g_GameSettings.CalculatePerformanceRating(accuracy, hitsTaken, bonus);
    EXPECT_EQ(bonus, 1);
    // Objectives are addressed by the number they were added with; number 1 was already completed
    // when added.
    g_Objectives.SetObjectiveStatus(2, true);
    g_Objectives.SetObjectiveStatus(3, true);
    g_GameSettings.CalculatePerformanceRating(accuracy, hitsTaken, bonus);
    EXPECT_EQ(bonus, 3);
}

TEST_F(LevelStats, CampaignProgression) {
    struct Case {
        int level, unlock, next;
    };
    // An `unlock` of 0 means nothing is unlocked and a `next` of 0 means no next level. Level 9
    // unlocks nothing yet still leads on, to the shell at 16.
    const Case cases[] = {{1, 11, 11}, {11, 2, 2},   {2, 3, 3},  {5, 7, 7}, {8, 9, 9},
                          {9, 0, 16},  {10, 11, 11}, {12, 0, 0}, {16, 0, 0}};
    for (const Case& c : cases) {
        const SLevelProgression step = CampaignProgression(c.level);
        EXPECT_EQ(step.unlock, c.unlock) << c.level;
        EXPECT_EQ(step.next, c.next) << c.level;
    }
}

TEST_F(LevelStats, BeatingTheLevelUnlocksSetsTheNextLevelAndCites) {
    SetLevel(1, 5);
    stats().shotsFired = 10;
    stats().hits = 9;
    // 9 hits in 10 shots, no hits taken and no bonus objectives rate 3 each, which earns the
    // citation.
    g_GameSettings.DoBeatTheLevelDuties(5);
    EXPECT_TRUE(g_GameSettings.HasBeenUnlocked(7));
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 7u);
    EXPECT_EQ(g_GameSettings.GetProfile(0)->lastCampaignLevel, 7);
    EXPECT_TRUE(g_GameSettings.HasCitation(5)) << "three top ratings";

    // One hit in ten shots is far below the accuracy needed for a 3, so no citation follows.
    stats().hits = 1;
    g_GameSettings.DoBeatTheLevelDuties(9);
    EXPECT_EQ(g_GameSettings.GetNextMission(), 1u);
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 16u) << "beating level 9 leads to the shell";
    EXPECT_FALSE(g_GameSettings.HasCitation(9));

    // A recognisable next level is set first, to show that level 12 leaves it alone.
    g_GameSettings.SetNextMissionAndLevel(2, 3, 0);
    g_GameSettings.DoBeatTheLevelDuties(12); // no next level
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 3u);
}

TEST_F(LevelStats, TheNextLevelPerProgramAndCoopSwitch) {
    struct Row {
        bool coopProgram;
        int coop, mission, level;
        unsigned nextMission, nextLevel;
        // Co-op progression needs both the program and the switch: only then does 5_8 lead to the
        // shell. With the program off the next mission is 1 even from 5_2; with it on the mission
        // is kept, except on the way to the shell.
        int unlocked; // the level unlocked, 0 none
    } rows[] = {
        {false, 0, 1, 8, 1, 9, 9},   {true, 0, 5, 8, 5, 9, 9},    {true, 1, 5, 8, 1, 16, 0},
        {false, 1, 1, 8, 1, 9, 9},  {true, 1, 5, 9, 1, 16, 0},   {true, 1, 5, 1, 5, 11, 11},
        {false, 0, 5, 2, 1, 3, 3},   {true, 0, 3, 11, 3, 2, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.coopProgram << r.coop << " " << r.mission << "_" << r.level);
        shooter_test::ScopedCoopProgram program(r.coopProgram);
        g_bCoopMultiplayer = r.coop;
        // Fresh profiles keep one row's unlocked level from showing up in the next row.
        settings->data()->profiles[0] = SPlayerProfile{};
        settings->data()->profiles[1] = SPlayerProfile{};
        SetLevel(r.mission, r.level);
        g_GameSettings.SetCurrentMissionAndLevel(static_cast<unsigned>(r.mission), static_cast<unsigned>(r.level));
        // No row expects 7, so a next level that was not written fails the checks.
        g_GameSettings.SetNextMissionAndLevel(7, 7, 0);
        g_GameSettings.DoBeatTheLevelDuties(r.level);
        EXPECT_EQ(g_GameSettings.GetNextMission(), r.nextMission);
        EXPECT_EQ(g_GameSettings.GetNextLevel(), r.nextLevel);
        // Checks all sixteen levels, so an extra unlock fails too; an `unlocked` of 0 matches none
        // of them.
        for (int level = 1; level <= 16; ++level)
            EXPECT_EQ(g_GameSettings.HasBeenUnlocked(level), level == r.unlocked) << level;
    }
    g_bCoopMultiplayer = 0;
}

TEST_F(LevelStats, FinishedLevelRecords) {
    EXPECT_FALSE(g_GameSettings.GetPlayersFinishedLevelSuccessfully(1, 4));
    g_GameSettings.SetPlayersFinishedLevelSuccessfully(1, 4);
    g_GameSettings.SetPlayersFinishedLevelHealth(1, 4, 80.0f);
    EXPECT_TRUE(g_GameSettings.GetPlayersFinishedLevelSuccessfully(1, 4));
    const int index = g_GameSettings.PlayerLevelDataIndex(1, 4);
    // The index is used as a subscript below, so the test must stop here if it is negative.
    ASSERT_GE(index, 0);
    EXPECT_EQ(g_GameSettings.GetProfile(0)->finishedLevels[index].health, 80.0f);
    EXPECT_EQ(g_GameSettings.PlayerLevelDataIndex(3, 1), -1);
    g_GameSettings.SetPlayersFinishedLevelSuccessfully(3, 1); // no record: nothing
}

TEST_F(LevelStats, LevelResetUnlessASavePointIsSet) {
    SetLevel(1, 3);
    settings->save().SetLevelCompleted(true);
    stats().hits = 4;
    // The reset is expected to replace this 5 with 16, the shell.
    g_GameSettings.m_nextLevel = 5;
    g_GameSettings.PerformLevelReset();
    EXPECT_EQ(stats().hits, 0);
    EXPECT_FALSE(settings->save().LevelCompleted());
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 16u);

    // From here the save point is set, so the same reset must leave the hits at 4.
    settings->save().SetSavePoint(2);
    stats().hits = 4;
    g_GameSettings.PerformLevelReset();
    EXPECT_EQ(stats().hits, 4) << "a save point keeps the level's statistics";
}

} // namespace
