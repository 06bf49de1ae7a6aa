#pragma once
// The shell's read-only overlays: the statistics screen (of the level being played, at its end, or
// the profile's totals of the level highlighted on the campaign map), the campaign map that marks
// which levels are unlocked and beaten, and the citation case. They read the profile and the level
// statistics through the game settings and only write texts, scripts and button states into their
// packages (and the map's highlighted level into the shell manager). Main thread.

#include "source/game_logic/savedata.h"
#include "source/shell/packagehandler.h"

// "StatsScreen.fng", "CoopStatsScreen.fng", "ScoreOverlay.fng", "MPScoreOverlay.fng",
// "EndOfLevelSummary.fng". "Get Cumulative Stats": the stored totals of the map's highlighted level
// and the profile names; "Update Player Stats": the running level's statistics; "Update Player Stats
// Level Complete": the same with the performance stars (never in co-op); "Switch to Outro": the
// outro of the game's kind.
class HandlerStatsScreen final : public PackageHandler {
public:
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    // Levels 1 and 11 count planes shot down instead of aimed shots: for cumulative statistics by the
    // map's highlighted level, else by the current campaign or co-op level.
    void CheckToSeeIfSpecialAircraftStatsAreNeeded(bool cumulative);
    // Writes the statistics record into the package (the two last flags are not used).
    void UpdatePlayerStats(FEPackage* package, bool cumulative, bool withStars, bool, bool);
    // Hits x 100 / shots in whole percent: 0 without shots, at most 100.
    static int AccuracyPercent(int shots, int hits);

    bool m_aircraftLevel = false;
};

// "Map_overlay.fng", "CoopMapOverlay.fng". "Highlighted Level is N" (1-11) remembers the level and
// sets the arrows; "Query For Unlocked Levels" marks the level buttons along the campaign chain.
class HandlerMapOverlay final : public PackageHandler {
public:
    static constexpr int NUM_LEVELS = 12; // indices 0-11 of the chain

    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;

    // The level after `level` on the campaign chain, 0 at its end or outside it. Entry 8 depends on
    // the co-op flag (the co-op chain ends at 8): it is rewritten on every map message.
    static int NextLevel(int level);
    static signed char s_nextLevel[NUM_LEVELS];

private:
    void Highlight(int level);
    void QueryUnlockedLevels();
};

// "Citations_overlay.fng". "Get Citation Status" shows "Citation01".."Citation11" for the citations
// the profile holds and "No Citations Text" when it holds none.
class HandlerCitationsOverlay final : public PackageHandler {
public:
    static constexpr int NUM_CITATIONS = 11;
    int HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) override;
};
