#pragma once
// The player objectives (placeholder of the game interface): ten objective records numbered 1 to
// 10, their counts for the statistics and their part of the save-point stream (written first). The
// scripts' objective operations keep the records; numbers outside 1-10 are ignored (status 0).
// Nothing is drawn yet. Tests set the records directly. Main thread.

class CPlayerObjectives {
public:
    static constexpr int NUM_OBJECTIVES = 10;

    struct SObjective {
        bool used;
        bool bonus;
        bool completed;
    };
    // What the display would show of an objective (not part of the save data).
    struct SObjectiveText {
        bool visible;
        int messageId;
        int shown; // times ShowObjective was asked for it
    };

    static void AddObjective(int number, int messageId, bool bonus, bool visible, bool completed);
    static void ShowObjective(int number);
    static void ChangeObjectivePrompt(int number, int messageId);
    static void SetObjectiveStatus(int number, bool completed);
    static int GetObjectiveStatus(int number);
    // True when every main (not bonus) objective added is completed.
    static bool CheckIfAllMainObjectivsAreCompleted();

    // Clears the ten objectives.
    static void Reset();
    static void Serialize();
    static int GetNumCompletedObjectives();
    static int GetNumBonusObjectives();
    static int GetNumCompletedBonusObjectives();

    static SObjective s_objectives[NUM_OBJECTIVES];
    static SObjectiveText s_texts[NUM_OBJECTIVES];
    static int s_resetCount;
};

extern CPlayerObjectives g_Objectives;
