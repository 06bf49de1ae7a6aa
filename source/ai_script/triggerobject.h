#pragma once
// Trigger objects: the level's placed objects behind one plain type. A trigger is {flags, bound
// script object, data}: the data is a fixed-layout property record (propertydata.h) or, with
// `TRIGGER_FLEXIBLE` in the flags, a flexible property record (flexprop.h). The table
// `g_pTriggerObjects` holds the file's fixed records in file order, then the flexible properties in
// load order; an entry's index is its trigger number.
//
// Reads by field name: a flexible trigger asks its property (names are keys, so case-sensitive); a
// fixed trigger searches its kind's legacy field table (mechanic, enemy, power-up), then the core
// table, ignoring case, and answers only when its record's layout version is 4 (else the default).
// A legacy field of the wrong type for the read reports "Invalid Field type." and gives the zero
// value. Compiled scripts read fixed records by channel number (`GetLegacyField`); a flexible
// trigger answers 0 there, and a fixed trigger answers -1 to `GetFieldOffset` and none to `GetData`.
//
// Start-up (`InitAllTriggers`, after every load and reload of the property data): the fixed entries
// are reset (a kind-13 record without a script gets its light), the flexible ones appended (gun way
// points and buddy-lead checkpoints flagged); the flexible triggers with a script get their script
// objects in the start-up state and are then started with event 41, in table order. More than
// `TRIGGER_MAX` triggers: the rest are refused with a message. Main thread, except the start-up,
// which the level load's background phase runs.

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <cstddef>

class BSObject;
class CPlayerObject;
struct KVT_core_Struct;
struct FlexPropRecord;

constexpr int TRIGGER_MAX = 2000;
constexpr u32 TRIGGER_FLEXIBLE = 0x40000000;      // the data is a flexible property
constexpr u32 TRIGGER_MG_WAYPOINT = 0x10000000;   // a mounted-gun way point
constexpr u32 TRIGGER_BUDDY_CHECKPOINT = 0x08000000;
constexpr u32 TRIGGER_MG_IN_USE = 1;
constexpr u32 TRIGGER_MG_CHILD_TYPE = 0x5B607813; // the child type key of a gun way point
constexpr unsigned short TRIGGER_EVENT_SAVE_LOAD = 422;

// One row of a legacy field table.
struct LegacyFieldInfo {
    const char* name;
    s32 type;   // ELegacyFieldType
    s32 offset; // in the record
    s32 mask;   // -1 when unused
};

enum ELegacyFieldType : s32 {
    LEGACY_FLAG = 0,
    LEGACY_S8 = 1,
    LEGACY_S16 = 2,
    LEGACY_U32 = 3,
    LEGACY_KEY = 4,
    LEGACY_FLOAT = 5,
    LEGACY_SIXTEENTHS = 6,
    LEGACY_STRING = 7,
    LEGACY_LIST = 8,
};

extern const LegacyFieldInfo g_LegacyCoreFields[25];
extern const LegacyFieldInfo g_LegacyMechanicFields[3];
extern const LegacyFieldInfo g_LegacyEnemyFields[19];
extern const LegacyFieldInfo g_LegacyPowerupFields[1];

// Legacy reads of one table: whether the name was found (a wrong type still counts as found).
bool GetLegacyFieldBool(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, bool* out);
bool GetLegacyFieldInt(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, int* out);
bool GetLegacyFieldFloat(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, float* out);
bool GetLegacyFieldString(const u8* record, const LegacyFieldInfo* table, int rows, const char* name,
                          const char** out);
bool GetLegacyFieldList(const u8* record, const LegacyFieldInfo* table, int rows, const char* name,
                        const u32** out);

class TriggerObject {
public:
    bool IsFlexible() const { return (m_uFlags & TRIGGER_FLEXIBLE) != 0; }
    // The flexible property record, or the fixed record; null when the trigger is not of that kind.
    FlexPropRecord* Flex() const;
    KVT_core_Struct* Fixed() const;

    int GetInt(const char* name) const;
    float GetFloat(const char* name) const;
    const char* GetString(const char* name) const;
    bool GetBool(const char* name) const;
    // A counted list: the count, then that many 32-bit values; null (fixed) or empty (flexible) when
    // the field is absent.
    const u32* GetList(const char* name) const;
    int GetEnum(const char* name) const;
    // "HitPoints" as a number, read as the trigger's layout stores it: a flexible trigger's float
    // field (or integer field, converted), a fixed record's signed byte (100 stays 100).
    float GetHitPoints() const;
    u32 GetCRC(const char* name) const { return static_cast<u32>(GetEnum(name)); }
    bool HasField(const char* name) const;

    void GetPosition(CVector3& out) const;
    void GetMatrix(CMatrix& out) const;
    void GetRotationMatrix(CMatrix& out) const;
    void GetForward(CVector3& out) const;
    void SetPositionZ(float z);

    int GetNativeBindingType() const;
    u32 GetChildType() const;
    int GetID() const;
    const char* GetScript() const;
    const char* GetChildScript() const;
    const char* GetClassName() const;
    bool IsAnimatedLight() const;
    int GetFieldOffset(const char* name) const;
    const u32* GetData(int offset) const;
    // Channel `channel` (0-51) of a fixed record; 0 for channels its kind lacks and for flexible
    // triggers.
    s32 GetLegacyField(int channel) const;

    // The triggers' part of save data: event 422 raised at once on every trigger's script object.
    static void Save();
    static void Load();

    u32 m_uFlags = 0;
    BSObject* m_pScriptObject = nullptr;
    void* m_pData = nullptr;
};

// Copies the end of `path` after the later of its last '\' or '/', cut at its first '.', into `out`
// (at most `outSize` - 1 characters, always terminated).
void GetBaseName(const char* path, char* out, size_t outSize);

// The level's trigger table (the static table of 2000 unless a test installs its own).
extern TriggerObject* g_pTriggerObjects;
extern int g_pNumTriggers;
// The trigger object a script word names, or null when it names none of the level's.
TriggerObject* TriggerObjectFromWord(u32 word);

// Rebuilds the table from the loaded property data and starts the triggers' scripts (see above).
void InitAllTriggers();
// Forgets every trigger (the property data is released).
void ClearAllTriggers();
// The instance bytes and object-record bytes of the script objects of entries from `first` on.
int GetTriggerScriptMemUsage(int first);
int GetTriggerBSObjectMemUsage(int first);
