// The player objectives: records, counters, the objectives page and the save data.
#include "source/UserInterface/objectives.h"

#include "source/FEEngine/felist.h"
#include "source/FEEngine/feobject.h"
#include "source/FEEngine/fepackage.h"
#include "source/UserInterface/popupmessages.h"
#include "source/game_logic/gamesettings.h"
#include "source/gfx/font.h"

#include <cstdio>

// Keeps ten objective records in a fixed array. Completion counts come from scanning it, the page
// from walking its shown records, and the save data from streaming two values per record. Calls
// that take an objective number turn it into a slot with a range check and do nothing, or report
// false or null, outside 1 to 10. The main and bonus totals are stored rather than scanned:
// AddObjective raises them and Reset clears them, so Reset comes before a new set-up.
CPlayerObjectives g_Objectives;

namespace {

SPlayerObjective* Record(SPlayerObjective (&records)[CPlayerObjectives::NUM_OBJECTIVES], unsigned index) {
    // Numbers start at 1 and slots at 0, so 10 maps to slot 9. Number 0 must be refused before the
    // subtraction.
    return index >= 1 && index <= unsigned(CPlayerObjectives::NUM_OBJECTIVES) ? &records[index - 1] : nullptr;
}

// The prompt's text and stored length; null and 0 outside the table (or without one).
void PromptText(unsigned prompt, SPlayerObjective& record) {
    record.text = nullptr;
    record.length = 0;
    // The upper limit keeps the cast to int below from turning a large unsigned prompt negative.
    if (!g_pPopUpMessageHandler || prompt > 0x7FFFFFFFu) return;
    const CUserMessageTable& table = g_pPopUpMessageHandler->m_userMessageTable;
    record.text = table.GetString(static_cast<int>(prompt));
    if (record.text) record.length = static_cast<u8>(table.GetStringLength(static_cast<int>(prompt)));
}

// Makes the object's script of that name current without restarting it; false without one.
bool RunScript(FEObject* object, const char* name) {
    FEScript* script = object ? object->FindScript(FEHashUpper(name)) : nullptr;
    if (!script) return false;
    object->SetCurrentScript(script);
    return true;
}

FEObject* Numbered(FEPackage* package, const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return package->FindObjectByName(name);
}

// Works on the script's first track. The walk ends on its last delta key, whose time selects the
// key to overwrite; a track without delta keys passes -1 instead.
void SetLastColourKey(FEScript* script, const FEColor& colour) {
    if (!script || script->trackCount <= 0 || !script->tracks) return;
    FEKeyTrack& track = script->tracks[0];
    FEKeyNode* last = nullptr;
    for (FEKeyNode* key = track.GetFirstDeltaKey(); key; key = key->Next())
        last = key;
    track.SetKeyValueAt(last ? long(last->time) : -1L, colour);
}

} // namespace

void CPlayerObjectives::Reset() {
    for (SPlayerObjective& record : m_objectives)
        record = SPlayerObjective();
    m_numMain = m_numBonus = 0;
    m_bStartPageAnimation = true;
}

void CPlayerObjectives::AddObjective(unsigned index, unsigned prompt, bool bonus, bool shown, bool completed) {
    SPlayerObjective* record = Record(m_objectives, index);
    if (!record) return;
    PromptText(prompt, *record);
    record->bonus = bonus;
    record->shown = shown;
    record->completed = completed;
    // The total rises per call, not per filled slot. CheckIfAllMainObjectivsAreCompleted compares
    // against m_numMain, so add each main number once per Reset: adding number 3 twice gives a
    // total of 2 for one record.
    ++(bonus ? m_numBonus : m_numMain);
}

void CPlayerObjectives::ShowObjective(unsigned index) {
    if (SPlayerObjective* record = Record(m_objectives, index)) record->shown = true;
}

void CPlayerObjectives::ChangeObjectivePrompt(unsigned index, unsigned prompt) {
    if (SPlayerObjective* record = Record(m_objectives, index)) PromptText(prompt, *record);
}

void CPlayerObjectives::SetObjectiveStatus(unsigned index, bool completed) {
    if (SPlayerObjective* record = Record(m_objectives, index)) record->completed = completed;
}

bool CPlayerObjectives::GetObjectiveStatus(unsigned index) const {
    const SPlayerObjective* record = GetObjective(index);
    return record && record->completed;
}

const SPlayerObjective* CPlayerObjectives::GetObjective(unsigned index) const {
    return index >= 1 && index <= unsigned(NUM_OBJECTIVES) ? &m_objectives[index - 1] : nullptr;
}

int CPlayerObjectives::GetNumCompletedObjectives() const {
    int n = 0;
    for (const SPlayerObjective& record : m_objectives)
        n += record.completed && !record.bonus;
    return n;
}

int CPlayerObjectives::GetNumCompletedBonusObjectives() const {
    int n = 0;
    for (const SPlayerObjective& record : m_objectives)
        n += record.completed && record.bonus;
    return n;
}

bool CPlayerObjectives::CheckIfAllMainObjectivsAreCompleted() const {
    return GetNumCompletedObjectives() == m_numMain;
}

void CPlayerObjectives::UpdateUI(FEPackage* package) {
    if (!package) return;
    if (m_bStartPageAnimation) {
        if (FEObject* choreo = package->FindObjectByName("Objectives choreo")) {
            RunScript(choreo, "Init");
            // Cleared only once the object is found, so a package without it leaves the animation
            // due for a later call.
            m_bStartPageAnimation = false;
        }
    }
    int n = 0;
    for (const SPlayerObjective& record : m_objectives) {
        if (!record.shown) continue;
        // Rows are numbered by shown records, not by slot: with only objectives 1 and 3 shown,
        // objective 3 fills "Objective string 2".
        ++n;
        FEColor colour = record.bonus ? FEColor(32, 255, 32, 255) : FEColor(255, 255, 255, 255);
        if (FEObject* object = Numbered(package, "Objective string %d", n)) {
            if (FEString* string = object->AsString()) {
                // Zeroed so that a null text leaves units[0] at 0 and takes the empty string
                // branch below.
                unsigned short units[CFont::kTextUnits] = {};
                if (record.text) CFont::USTR_utf8to16(record.text, units, CFont::kTextUnits, nullptr, true);
                // An empty text is a fresh string: the wide string keeps its text when given "".
                if (units[0])
                    string->text = reinterpret_cast<const s16*>(units);
                else
                    string->text = FEWideString();
            }
            object->flags |= FE_OBJ_CHANGED;
            UpdateObjectBaseKeyColor(object, colour);
            RunScript(object, "Display");
        }
        if (FEObject* box = Numbered(package, "Objective checkedbox %d", n)) {
            UpdateObjectBaseKeyColor(box, colour);
            // The two boxes run opposite scripts, so a completed record displays the checked box
            // and hides the clear one.
            RunScript(box, record.completed ? "Display" : "Hide");
        }
        if (FEObject* box = Numbered(package, "Objective clearbox %d", n)) {
            UpdateObjectBaseKeyColor(box, colour);
            RunScript(box, record.completed ? "Hide" : "Display");
        }
    }
}

void CPlayerObjectives::Serialize() {
    int count = NUM_OBJECTIVES; // read back and ignored: the level always has ten records
    // The order and the 6-bit width are the save format; writing and reading share this one path,
    // so changing either makes existing saves read wrongly.
    g_GameSettings.SerializeValue(count, 6);
    for (SPlayerObjective& record : m_objectives) {
        g_GameSettings.SerializeValue(record.completed);
        g_GameSettings.SerializeValue(record.shown);
    }
}

void UpdateObjectBaseKeyColor(FEObject* object, FEColor& colour) {
    if (!object) return;
    SetLastColourKey(object->FindScript(FEHashUpper("Display")), colour);
    // A copy, because UpdateUI passes the same colour on to the row's other objects and its alpha
    // must survive.
    FEColor hidden = colour;
    hidden.a = 0;
    SetLastColourKey(object->FindScript(FEHashUpper("Hide")), hidden);
}
