#pragma once
// The player objectives (placeholder of the game interface): ten objective records, their counts
// for the statistics and their part of the save-point stream (written first). Tests set the
// records directly. Main thread.

class CPlayerObjectives {
public:
    static constexpr int NUM_OBJECTIVES = 10;

    struct SObjective {
        bool used;
        bool bonus;
        bool completed;
    };

    // Clears the ten objectives.
    static void Reset();
    static void Serialize();
    static int GetNumCompletedObjectives();
    static int GetNumBonusObjectives();
    static int GetNumCompletedBonusObjectives();

    static SObjective s_objectives[NUM_OBJECTIVES];
    static int s_resetCount;
};
