#pragma once
// The player objectives: the level's list of up to ten mission objectives, numbered 1 to 10 in every
// interface. The level scripts add, reveal, re-word and tick them off through their built-ins; the
// level statistics and the performance rating count them; a save point stores which are completed
// and shown; the pause menu's objectives page shows them through its front-end objects (`UpdateUI`).
//
// Texts point into the pop-up handler's prompt table (the prompt's text and stored length); a
// prompt outside the table leaves the text null, shown as an empty string. Numbers outside 1-10
// are ignored everywhere (status false). Adding the same number twice counts it twice in the main
// or bonus counter. The save data carry only the completed and shown bits: texts and bonus flags
// come back when the level scripts run their objective set-up again.
//
// One program-wide instance, `g_Objectives`; `Reset` at level load, level end and restart. Main
// thread only.

#include "platform/types.h"

class FEObject;
class FEPackage;
struct FEColor;

struct SPlayerObjective {
    const char* text = nullptr; // UTF-8 in the prompt table, or null
    u8 length = 0;              // the text's stored length
    bool completed = false;
    bool bonus = false;
    bool shown = false; // listed on the objectives page
};

class CPlayerObjectives {
public:
    static constexpr int NUM_OBJECTIVES = 10;

    CPlayerObjectives() { Reset(); }

    // Empty records, both counters 0, the page's opening animation due.
    void Reset();
    void AddObjective(unsigned index, unsigned prompt, bool bonus, bool shown, bool completed);
    void ShowObjective(unsigned index);
    void ChangeObjectivePrompt(unsigned index, unsigned prompt);
    void SetObjectiveStatus(unsigned index, bool completed);
    bool GetObjectiveStatus(unsigned index) const;

    // Completed main objectives; completed bonus objectives; bonus objectives added.
    int GetNumCompletedObjectives() const;
    int GetNumCompletedBonusObjectives() const;
    int GetNumBonusObjectives() const { return m_numBonus; }
    // The completed main objectives equal the main objectives added (true with none).
    bool CheckIfAllMainObjectivsAreCompleted() const;

    // Fills the objectives page of `package`: its "Objectives choreo" opening animation once after a
    // reset, then for the shown records, numbered 1, 2 ... in record order, the objects
    // "Objective string N", "Objective checkedbox N" and "Objective clearbox N" (bonus objectives in
    // green, main ones in white). Missing objects are skipped.
    void UpdateUI(FEPackage* package);
    // Writes or reads (as the game settings' save data stream goes) a 6-bit record count of 10, read
    // and ignored, then each record's completed and shown bits.
    void Serialize();

    // The record of number `index` (1-10), or null.
    const SPlayerObjective* GetObjective(unsigned index) const;

    SPlayerObjective m_objectives[NUM_OBJECTIVES];
    int m_numMain = 0;
    int m_numBonus = 0;
    bool m_bStartPageAnimation = true;
};

extern CPlayerObjectives g_Objectives;

// Sets the colour of the last key of the colour track of `object`'s "Display" script to `colour`,
// and of its "Hide" script to `colour` with alpha 0.
void UpdateObjectBaseKeyColor(FEObject* object, FEColor& colour);
