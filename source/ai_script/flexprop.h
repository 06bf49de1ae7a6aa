#pragma once
// Flexible properties and the property data's string table.
//
// A flexible property is a placed object whose fields are described by a class format stored in the
// same property file: 12-byte field descriptors {key = CRC-32 of the field name, type, data offset},
// sorted by key (signed), and an optional parent class whose fields are inherited. A property record
// holds its name, its class, its size, right, front and up vectors, a position and, from 0x3C, its
// data area. The loader (propertydata.h) validates the file, then `StringTable::Create`,
// `FlexPropDatabase::LoadClasses` and `LoadProperties` patch the blocks in place: string indices
// become the strings' addresses, class names the class records' addresses, list offsets absolute
// addresses (all 32-bit `ptr32` words). A class whose parent, or a property whose class, is not in the
// map gets none; a string index at or past the table's count is none; parent chains end at a cycle
// and after `FLEXPROP_MAX_CHAIN` classes.
//
// Reads. By key, or by name (key = `GetStringCRC(name)`, so names are case-sensitive): the descriptor
// is found by binary search, then along the parent chain; a missing field writes its warning and gives
// the default. A field whose data would lie outside its record reads as missing. Main thread, except
// the load (level load's background phase).

#include "lib/system/vmath.h"
#include "platform/types.h"

#include <map>
#include <string>
#include <vector>

constexpr int FLEXPROP_MAX_CHAIN = 64;
constexpr u32 FLEXPROP_DATA_OFFSET = 0x3C;

enum EFlexFieldType : s32 {
    FLEX_INT = 1,
    FLEX_STRING = 2,
    FLEX_FLOAT = 4,
    FLEX_BOOL = 5,
    FLEX_LIST = 6,
    FLEX_ENUM = 7,
    FLEX_FILENAME = 8,
    FLEX_STRING9 = 9,
    FLEX_STRING10 = 10,
};

struct FlexPropFieldDesc {
    s32 key;
    s32 type;
    s32 offset; // from the start of the data area
};

// A class format as patched in place.
struct FlexPropClassFormat {
    ptr32<const char> name;            // 0x00
    s32 size;                          // 0x04
    ptr32<FlexPropClassFormat> parent; // 0x08
    s32 numFields;                     // 0x0C
    FlexPropFieldDesc fields[1];       // 0x10: numFields of them

    // The descriptor of `key`, in this class or along its parents; null when absent.
    const FlexPropFieldDesc* GetField(s32 key) const;
    // The class or a parent is named exactly `name`.
    bool IsA(const char* name) const;
};
using FlexPropFormat = FlexPropClassFormat;

// A property record as patched in place.
struct FlexPropRecord {
    ptr32<const char> name;           // 0x00
    ptr32<FlexPropClassFormat> cls;   // 0x04
    s32 size;                         // 0x08
    f32 right[3];                     // 0x0C
    f32 front[3];                     // 0x18
    f32 up[3];                        // 0x24
    f32 position[3];                  // 0x30
    u32 data[1];                      // 0x3C
};
static_assert(sizeof(FlexPropFieldDesc) == 12);
static_assert(sizeof(FlexPropClassFormat) == 28);
static_assert(offsetof(FlexPropRecord, data) == FLEXPROP_DATA_OFFSET);

class StringTable {
public:
    virtual ~StringTable() = default;
    // The string of entry `index`; null for 0 and for an index outside the table.
    virtual const char* LookupString(int index) const = 0;
    // Patches the table in place (its offsets become the strings' addresses) and makes its object.
    static StringTable* Create(char* table);
};

class StringTableImpl : public StringTable {
public:
    explicit StringTableImpl(const u32* table) : m_table(table) {}
    const char* LookupString(int index) const override;

private:
    const u32* m_table; // count, then count string addresses
};

extern StringTable* g_pStringTable;

// A handle on one property record, copied by value.
class FlexProp {
public:
    FlexProp() = default;
    explicit FlexProp(FlexPropRecord* record) : m_pRecord(record) {}
    FlexPropRecord* Record() const { return m_pRecord; }
    explicit operator bool() const { return m_pRecord != nullptr; }

    int GetInt(s32 key) const;
    int GetEnum(s32 key) const;
    float GetFloat(s32 key) const;
    const char* GetString(s32 key) const; // "" when absent, null for index 0
    bool GetBool(s32 key) const;
    const u32* GetList(s32 key) const;    // an empty list when absent, none or not a list field
    bool IsFieldValid(s32 key) const;
    int GetFieldType(s32 key) const;      // 0 when absent
    int GetFieldOffset(s32 key) const;    // -1 when absent
    const u32* GetDataPtr(s32 key) const; // null when absent
    // The data area + `offset`, when four bytes there lie inside the record; else null.
    const u32* GetData(int offset) const;

    int GetInt(const char* name) const;
    int GetEnum(const char* name) const;
    float GetFloat(const char* name) const;
    const char* GetString(const char* name) const;
    bool GetBool(const char* name) const;
    const u32* GetList(const char* name) const;
    bool IsFieldValid(const char* name) const;
    int GetFieldType(const char* name) const;

    void GetMatrix(CMatrix& out) const;
    void GetPosition(CVector3& out) const;
    void SetPositionZ(float z);
    const char* GetClassName() const; // null without a class
    bool IsA(const char* name) const;

private:
    const u32* field_word(s32 key, const FlexPropFieldDesc** desc) const;
    FlexPropRecord* m_pRecord = nullptr;
};

class FlexPropDatabase {
public:
    static void LoadClasses(void* first, int count);
    static void LoadProperties(void* fileBase, void* first, int count);
    // Lists classes and properties patched by an earlier load of the same image (nothing is written).
    static void ListPatched(void* classes, int numClasses, void* properties, int numProperties);
    static void UnloadClasses();
    static void UnloadProperties();
    static void Rewind();
    static int GetNumProperties();
    static bool GetPropertyByIndex(int index, FlexProp& out);
    // The next property from the cursor; false at the end.
    static bool GetNextProperty(FlexProp& out);
    static FlexPropClassFormat* FindClass(const char* name);
    static FlexPropRecord* FindProperty(const char* name);

private:
    static std::map<std::string, FlexPropClassFormat*>& classes();
    static std::map<std::string, FlexPropRecord*>& properties();
    static std::vector<FlexPropRecord*>& list();
    static size_t s_cursor;
};

// The CRC-32 of a name as field keys store it (signed).
s32 FlexPropKey(const char* name);
