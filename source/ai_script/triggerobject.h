#pragma once
// Trigger objects: the level's placed objects as the scripting system reads them (placeholder of
// the property data). A trigger is {flags, bound script object, property data}; the by-name reads
// answer what tests set (and the preload start-up sets), defaults otherwise. `InitAllTriggers`
// makes one flexible trigger per class of the level's preload list and starts their script
// objects: state 1, start-up areas of 48 bytes plus the class's instance size per trigger, the
// objects created in order, state 2, then event 41 raised immediately on each in order. The
// triggers' part of the save-point stream and the legacy channels record their calls
// (`g_TriggerLog`). Main thread, except the start-up, which the level load's background phase runs.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class BSObject;

constexpr u32 TRIGGER_FLEXIBLE = 0x40000000; // the data is a flexible property

class TriggerObject {
public:
    // The triggers' state at the end of the save-point stream.
    static void Save();
    static void Load();
    // A 32-bit property value by legacy field channel (placeholder: 0, and the call is recorded).
    u32 GetLegacyField(int channel);

    // By-name reads; absent fields give 0 or none.
    int GetInt(const char* name) const;
    bool GetBool(const char* name) const { return GetInt(name) != 0; }
    // The placement matrix: the one a test set, else the identity at the trigger's position.
    void GetMatrix(CMatrix& out) const {
        if (m_bMatrixSet) {
            out = m_matrix;
            return;
        }
        out.GetSlot(0);
        out.SetPos(m_position);
    }
    // A counted list: the count, then that many 32-bit values; null when the field is absent.
    const u32* GetList(const char* name) const;
    void GetPosition(CVector3& out) const;
    int GetID() const { return GetInt("ID"); }
    // The class of the trigger's script; null when it has none.
    const char* GetScript() const { return m_script.empty() ? nullptr : m_script.c_str(); }

    // Placeholder fields that tests set.
    void SetList(const std::string& name, const std::vector<u32>& values);

    u32 m_uFlags = 0;
    BSObject* m_pScriptObject = nullptr;
    void* m_pProperties = nullptr;

    CVector3 m_position;
    CMatrix m_matrix;
    bool m_bMatrixSet = false;
    std::map<std::string, int, std::less<>> m_ints;
    std::map<std::string, std::vector<u32>, std::less<>> m_lists; // each: the count, then the values
    std::string m_script;
};

// The level's trigger objects.
extern TriggerObject* g_pTriggerObjects;
extern int g_pNumTriggers;
// The trigger object a script word names, or null when it names none of the level's.
TriggerObject* TriggerObjectFromWord(u32 word);

// Creates the level's triggers from the preload list (type 9 records whose class is known) and
// starts their script objects (see above). Forgets the triggers it made before.
void InitAllTriggers();
// Forgets the triggers InitAllTriggers made.
void ClearAllTriggers();

struct STriggerLog {
    int saves = 0;
    int loads = 0;
    struct LegacyField {
        const TriggerObject* trigger;
        int channel;
    };
    std::vector<LegacyField> legacyFields;
};
extern STriggerLog g_TriggerLog;
