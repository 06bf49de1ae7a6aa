// Trigger objects: the table, the by-name and by-channel reads, the transforms and the start-up.
#include "source/ai_script/triggerobject.h"

#include "source/ai_script/bsevent.h"
#include "source/ai_script/bsfile.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/bsstruct.h"
#include "source/ai_script/bsutil.h"
#include "source/ai_script/flexprop.h"
#include "source/ai_script/propertydata.h"
#include "source/display/light.h"
#include "lib/system/big.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstring>

namespace {
// Fixed records fill the front of this table in file order and flexible properties follow, so an
// index below the fixed count is also a record number. Script objects are created with the address
// of their entry, so entries must not move while those objects are in use.
TriggerObject s_triggerTable[TRIGGER_MAX];
}

// Readers go through this pointer and the count below rather than the array itself. Entries at or
// past the count are not live, even if they still hold old values.
TriggerObject* g_pTriggerObjects = s_triggerTable;
int g_pNumTriggers = 0;

// --- legacy field tables -------------------------------------------------------------------------

const LegacyFieldInfo g_LegacyCoreFields[25] = {
    {"eRuntimeBinding", LEGACY_KEY, 0x0C, -1},
    {"ProximityType", LEGACY_S16, 0x2C, -1},
    {"Proximity1", LEGACY_SIXTEENTHS, 0x2E, -1},
    {"Proximity2", LEGACY_SIXTEENTHS, 0x30, -1},
    {"Proximity3", LEGACY_SIXTEENTHS, 0x32, -1},
    {"Retrigger", LEGACY_FLAG, 0x34, 1},
    {"NonVisDestruct", LEGACY_FLAG, 0x34, 2},
    {"Team", LEGACY_S8, 0x35, -1},
    {"TypeFlags", LEGACY_S16, 0x36, -1},
    {"ID", LEGACY_S16, 0x38, -1},
    {"RetriggerTime", LEGACY_S16, 0x3A, -1},
    {"NonVisDestructTime", LEGACY_S16, 0x3C, -1},
    {"Script", LEGACY_STRING, 0x40, -1},
    {"Group", LEGACY_LIST, 0x44, -1},
    {"ChildType", LEGACY_KEY, 0x48, -1},
    {"ChildScript", LEGACY_STRING, 0x4C, -1},
    {"ChildStartMethod", LEGACY_U32, 0x50, -1},
    {"IncomingStartState", LEGACY_U32, 0x50, -1},
    {"szChildStartMethod", LEGACY_STRING, 0x54, -1},
    {"OnPlayerEnterProximity", LEGACY_LIST, 0x58, -1},
    {"OnPlayerExitProximity", LEGACY_LIST, 0x5C, -1},
    {"OnEnemyEnterProximity", LEGACY_LIST, 0x60, -1},
    {"OnEnemyExitProximity", LEGACY_LIST, 0x64, -1},
    {"OnActivateByPlayer", LEGACY_LIST, 0x68, -1},
    {"OnActivateByEnemy", LEGACY_LIST, 0x6C, -1},
};

// The kind tables start at 0x70, directly after the last core field at 0x6C. The last column is a
// bit mask that is read for LEGACY_FLAG rows; the other rows carry -1.
const LegacyFieldInfo g_LegacyMechanicFields[3] = {
    {"HitPoints", LEGACY_S8, 0x70, -1},
    {"DumpCount", LEGACY_S8, 0x71, -1},
    {"Dump", LEGACY_KEY, 0x74, -1},
};

// The names do not cover the whole block: bytes such as 0x72, 0x76 and 0x7B have no row here and
// are reached by channel number in `channel_of`.
const LegacyFieldInfo g_LegacyEnemyFields[19] = {
    {"HitPoints", LEGACY_S8, 0x70, -1},      {"DumpCount", LEGACY_S8, 0x71, -1},
    {"Accuracy", LEGACY_S8, 0x73, -1},       {"RateOfFire", LEGACY_S8, 0x74, -1},
    {"TrackingDelay", LEGACY_S8, 0x75, -1},  {"Aggression", LEGACY_S8, 0x77, -1},
    {"Dodge", LEGACY_S8, 0x78, -1},          {"ReactionDelay", LEGACY_S8, 0x79, -1},
    {"PathTraversal", LEGACY_S8, 0x7A, -1},  {"PathID", LEGACY_S16, 0x84, -1},
    {"AttackDistance", LEGACY_SIXTEENTHS, 0x8A, -1},
    {"Dump", LEGACY_KEY, 0x90, -1},          {"Uniform", LEGACY_KEY, 0x94, -1},
    {"WeaponSlot1", LEGACY_KEY, 0x98, -1},   {"WeaponSlot2", LEGACY_KEY, 0x9C, -1},
    {"WeaponSlot3", LEGACY_KEY, 0xA0, -1},   {"Gear1", LEGACY_KEY, 0xA4, -1},
    {"Gear2", LEGACY_KEY, 0xA8, -1},         {"Head", LEGACY_KEY, 0xAC, -1},
};

// Offset 0x70 holds a different field in other kinds, so a row is meaningful only together with
// the record's kind.
const LegacyFieldInfo g_LegacyPowerupFields[1] = {
    {"PowerUpCount", LEGACY_S8, 0x70, -1},
};

namespace triggerobject {
namespace {

// Zero-extends: a stored 0xFF comes back as 255 here, while a LEGACY_S8 read by name gives -1.
u8 byte_at(const u8* r, int offset) {
    return r[offset];
}
// Copied with memcpy because a record is a plain byte block: a cast pointer would depend on
// alignment and break the aliasing rules. The value is taken in the host's byte order.
s16 short_at(const u8* r, int offset) {
    s16 v;
    std::memcpy(&v, r + offset, 2);
    return v;
}
u32 word_at(const u8* r, int offset) {
    u32 v;
    std::memcpy(&v, r + offset, 4);
    return v;
}
// Returns the bit pattern of a float, not a number to calculate with. A stored 40 becomes 2.5f and
// comes back as 0x40200000; the caller has to cast the bits back.
s32 sixteenths_at(const u8* r, int offset) {
    return std::bit_cast<s32>(static_cast<float>(short_at(r, offset)) / 16.0f);
}

// Takes the first row that matches, so the order of rows would matter if a name were repeated. A
// null name matches nothing.
const LegacyFieldInfo* find_row(const LegacyFieldInfo* table, int rows, const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < rows; i++)
        if (BIG_stricmp(table[i].name, name) == 0) return &table[i];
    return nullptr;
}

// Reached when the name exists but its type does not suit the read. The caller then stores a zero
// value and still reports the name as found.
void invalid_type() {
    DebugMsg("Invalid Field type.\n");
}

// The kind's own table, or null.
const LegacyFieldInfo* kind_table(s32 kind, int* rows) {
    // The row counts are written by hand and must follow the array sizes, as must the 25 in
    // `legacy_read`; too large a count would make `find_row` read past the table.
    switch (kind) {
    case KIND_MECHANIC: *rows = 3; return g_LegacyMechanicFields;
    case KIND_ENEMY: *rows = 19; return g_LegacyEnemyFields;
    case KIND_POWERUP: *rows = 1; return g_LegacyPowerupFields;
    default: *rows = 0; return nullptr;
    }
}

// The kind's table, then the core table; false when neither knows the name.
template <typename T, typename Reader>
bool legacy_read(const KVT_core_Struct* record, const char* name, T* out, Reader reader) {
    // A name found with an unsuitable type also ends the search. Reading "HitPoints" of an enemy
    // as a float finds the LEGACY_S8 row, prints the message and yields 0.0f without trying the
    // core table. When no table has the name, `out` is left untouched, so callers set a default
    // first.
    const u8* r = reinterpret_cast<const u8*>(record);
    int rows = 0;
    const LegacyFieldInfo* table = kind_table(record->header.kind, &rows);
    if (table && reader(r, table, rows, name, out)) return true;
    return reader(r, g_LegacyCoreFields, 25, name, out);
}

// The fixed record when it has a core block (kinds 1-14: only then were its offsets patched).
const KVT_core_Struct* with_core(const TriggerObject* t) {
    // A flexible trigger gives null here as well, because `Fixed` does. The kind test matters for
    // the string and list words, which are usable as pointers only after patching.
    const KVT_core_Struct* r = t->Fixed();
    return r && r->header.kind >= KIND_CORE && r->header.kind <= BPD_KIND_LAST ? r : nullptr;
}

// The fixed record when by-name reads may use it (a core block, layout version 4).
const KVT_core_Struct* readable(const TriggerObject* t) {
    // Stricter than `with_core`: getters such as `GetID` that use the struct's members directly
    // still answer for another layout version, while the by-name reads fall back to their
    // defaults.
    const KVT_core_Struct* r = with_core(t);
    return r && r->header.layoutVersion == BPD_LAYOUT_VERSION ? r : nullptr;
}

// Call it only after `IsFlexible`, since `Flex` is null for a fixed trigger.
FlexProp flex_of(const TriggerObject* t) {
    return FlexProp(t->Flex());
}

u32 base_name_crc(const char* path) {
    if (!path) return 0;
    // Hashed in place: the base name of any length.
    const char* start = path;
    // Each separator moves the start forward, so the part after the last one remains, with either
    // slash style.
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    // Stops at the first dot, not the last: "a/gun.v2.tga" is hashed as "gun".
    size_t length = 0;
    while (start[length] && start[length] != '.') length++;
    return GetStringCRC(start, length);
}

// Channels up to 21 belong to the core block and mean the same for each kind; from 22 on the
// meaning depends on the kind. The result is a raw 32-bit word, so the caller must know whether a
// channel holds an integer, a key or float bits. An unknown channel gives 0, which cannot be told
// from a stored 0.
s32 channel_of(const u8* r, s32 kind, int ch) {
    // Other kinds have no core block, so the offsets below would read unrelated bytes.
    if (kind < KIND_CORE || kind > BPD_KIND_LAST) return 0;
    switch (ch) {
    case 0: return short_at(r, 0x36);
    case 2: return short_at(r, 0x38);
    case 4: return byte_at(r, 0x35);
    case 5: return static_cast<s32>(word_at(r, 0x48));
    case 7: return static_cast<s32>(word_at(r, 0x50));
    case 8: return short_at(r, 0x2C);
    case 9: return sixteenths_at(r, 0x2E);
    case 10: return sixteenths_at(r, 0x30);
    case 11: return sixteenths_at(r, 0x32);
    case 18: return (byte_at(r, 0x34) >> 7) & 1;
    case 19: return short_at(r, 0x3A);
    case 20: return (byte_at(r, 0x34) >> 6) & 1;
    case 21: return short_at(r, 0x3C);
    default: break;
    }
    // Shorthands for the kind blocks: `b` zero-extends a byte, while `s` keeps the sign of a
    // 16-bit value.
    auto w = [&](int offset) { return static_cast<s32>(word_at(r, offset)); };
    auto b = [&](int offset) { return static_cast<s32>(byte_at(r, offset)); };
    auto s = [&](int offset) { return static_cast<s32>(short_at(r, offset)); };
    switch (kind) {
    case KIND_MECHANIC:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x74);
        if (ch == 24) return b(0x71);
        return 0;
    case KIND_ENEMY: {
        switch (ch) {
        case 22: return b(0x70);
        case 23: return w(0x90);
        case 24: return b(0x71);
        case 25: return w(0x94);
        case 26: return b(0x72);
        // Three consecutive words: channel 28 reads 0x98 + 4 = 0x9C, the field named "WeaponSlot2"
        // in the enemy table.
        case 27: case 28: case 29: return w(0x98 + 4 * (ch - 27));
        case 30: return b(0x73);
        case 31: return b(0x74);
        case 32: return b(0x75);
        case 33: return w(0xA4);
        case 34: return w(0xA8);
        case 35: case 36: case 37: return sixteenths_at(r, 0x7E + 2 * (ch - 35));
        case 38: return b(0x76);
        case 39: return b(0x77);
        case 40: return b(0x78);
        case 41: return b(0x79);
        case 42: return s(0x84);
        case 43: return b(0x7A);
        case 44: return w(0xAC);
        // Five 16-bit values returned as float bits. Channel 47 reads 0x86 + 4 = 0x8A, the field
        // that `GetFloat` knows as "AttackDistance".
        case 45: case 46: case 47: case 48: case 49: return sixteenths_at(r, 0x86 + 2 * (ch - 45));
        case 50: return b(0x7B);
        case 51: return b(0x7C);
        default: return 0;
        }
    }
    case KIND_POWERUP: return ch == 22 ? b(0x70) : 0;
    // Eight flags in one byte, highest bit first: channel 22 shifts by 7 and channel 29 by 0. A
    // byte of 0x81 therefore gives 1 for channels 22 and 29 and 0 for those between.
    case KIND_WAYPOINT: return ch >= 22 && ch <= 29 ? (b(0x70) >> (7 - (ch - 22))) & 1 : 0;
    case KIND_ENVMOD: return ch == 22 ? w(0x70) : 0;
    case KIND_MECHANIC_ENVMOD:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x74);
        if (ch == 24) return b(0x71);
        if (ch == 25) return w(0x78);
        return 0;
    // Channel order is not storage order here. Channels 26 to 29 cover 0x74 to 0x80 and 31 to 33
    // cover 0x84 to 0x8C, while 23 and 30 take the two words after them, 0x90 and 0x94.
    case KIND_PROJECTILE_GENERATOR:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x90);
        if (ch == 24) return b(0x71);
        if (ch == 25) return s(0x72);
        if (ch >= 26 && ch <= 29) return w(0x74 + 4 * (ch - 26));
        if (ch == 30) return w(0x94);
        if (ch >= 31 && ch <= 33) return w(0x84 + 4 * (ch - 31));
        return 0;
    // Shares channels 22, 24 and 25 with the generator, but its run of words is one longer (26 to
    // 30, 0x74 to 0x84), which puts channel 23 at 0x88.
    case KIND_PROJECTILE_TARGET:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x88);
        if (ch == 24) return b(0x71);
        if (ch == 25) return s(0x72);
        if (ch >= 26 && ch <= 30) return w(0x74 + 4 * (ch - 26));
        return 0;
    case KIND_CAMERA_SHAKER:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x84);
        if (ch == 24) return b(0x71);
        if (ch >= 25 && ch <= 28) return w(0x74 + 4 * (ch - 25));
        return 0;
    case KIND_PLAYER_PATH_CONTROLLER:
        if (ch == 22) return b(0x70);
        if (ch == 23) return w(0x7C);
        if (ch == 24) return b(0x71);
        if (ch == 25) return s(0x72);
        if (ch == 26) return s(0x74);
        if (ch == 27) return w(0x78);
        return 0;
    // The byte at 0x70 is channel 24 here, not 22 as in most kinds above; channels 22 and 23 give
    // 0.
    case KIND_ANIMATED_LIGHT:
        if (ch == 24) return b(0x70);
        if (ch == 25) return s(0x72);
        return 0;
    // The three 16-bit values come first in the record but have the higher channels: 24 to 26 read
    // 0x70, 0x72 and 0x74.
    case KIND_FOG_PARAMS:
        if (ch == 22) return w(0x78);
        if (ch == 23) return w(0x7C);
        if (ch >= 24 && ch <= 26) return s(0x70 + 2 * (ch - 24));
        return 0;
    default: return 0;
    }
}

} // namespace
} // namespace triggerobject

// --- legacy reads --------------------------------------------------------------------------------

bool GetLegacyFieldBool(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, bool* out) {
    // For all five readers, true means that the name exists in this table, not that the type
    // fitted. On false `out` is not written, which lets `legacy_read` go on to the next table.
    const LegacyFieldInfo* f = triggerobject::find_row(table, rows, name);
    if (!f) return false;
    if (f->type == LEGACY_FLAG)
        *out = (record[f->offset] & f->mask) != 0;
    else {
        triggerobject::invalid_type();
        *out = false;
    }
    return true;
}

bool GetLegacyFieldInt(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, int* out) {
    const LegacyFieldInfo* f = triggerobject::find_row(table, rows, name);
    if (!f) return false;
    // Bytes are sign-extended. Words keep their bits, so a key of 0x80000000 or more appears
    // negative and must be cast back to u32 before it is compared. Sixteenths are refused rather
    // than rounded.
    switch (f->type) {
    case LEGACY_S8: *out = static_cast<s8>(record[f->offset]); break;
    case LEGACY_S16: *out = triggerobject::short_at(record, f->offset); break;
    case LEGACY_U32:
    case LEGACY_KEY: *out = static_cast<int>(triggerobject::word_at(record, f->offset)); break;
    default:
        triggerobject::invalid_type();
        *out = 0;
    }
    return true;
}

// Sixteenths are scaled to a real value: a stored 24 gives 1.5. Integer fields are not converted;
// they give 0.0f and the message, which is why `GetHitPoints` exists.
bool GetLegacyFieldFloat(const u8* record, const LegacyFieldInfo* table, int rows, const char* name, float* out) {
    const LegacyFieldInfo* f = triggerobject::find_row(table, rows, name);
    if (!f) return false;
    if (f->type == LEGACY_FLOAT)
        *out = std::bit_cast<float>(triggerobject::word_at(record, f->offset));
    else if (f->type == LEGACY_SIXTEENTHS)
        *out = static_cast<float>(triggerobject::short_at(record, f->offset)) * 0.0625f;
    else {
        triggerobject::invalid_type();
        *out = 0.0f;
    }
    return true;
}

bool GetLegacyFieldString(const u8* record, const LegacyFieldInfo* table, int rows, const char* name,
                          const char** out) {
    // The word in the record is turned into a pointer by ptr32 and handed out without a copy. It
    // is meaningful only for records whose offsets have been patched, which `with_core` stands
    // for.
    const LegacyFieldInfo* f = triggerobject::find_row(table, rows, name);
    if (!f) return false;
    if (f->type == LEGACY_STRING)
        *out = ptr32<const char>::from_word(triggerobject::word_at(record, f->offset)).get();
    else {
        triggerobject::invalid_type();
        *out = nullptr;
    }
    return true;
}

bool GetLegacyFieldList(const u8* record, const LegacyFieldInfo* table, int rows, const char* name,
                        const u32** out) {
    // Works like the string read; the list itself is neither walked nor checked here.
    const LegacyFieldInfo* f = triggerobject::find_row(table, rows, name);
    if (!f) return false;
    if (f->type == LEGACY_LIST)
        *out = ptr32<const u32>::from_word(triggerobject::word_at(record, f->offset)).get();
    else {
        triggerobject::invalid_type();
        *out = nullptr;
    }
    return true;
}

// --- the trigger ---------------------------------------------------------------------------------

FlexPropRecord* TriggerObject::Flex() const {
    // `m_pData` serves both layouts and the flexible flag alone decides its type. Of `Flex` and
    // `Fixed`, at most one is non-null.
    return IsFlexible() ? static_cast<FlexPropRecord*>(m_pData) : nullptr;
}

KVT_core_Struct* TriggerObject::Fixed() const {
    return IsFlexible() ? nullptr : static_cast<KVT_core_Struct*>(m_pData);
}

// For a fixed trigger the default 0 survives when there is no readable record or no table knows
// the name, so a result of 0 does not prove that the field exists. The other by-name getters work
// the same way with 0.0f, false or null.
int TriggerObject::GetInt(const char* name) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetInt(name);
    int v = 0;
    if (const KVT_core_Struct* r = triggerobject::readable(this)) triggerobject::legacy_read(r, name, &v, GetLegacyFieldInt);
    return v;
}

float TriggerObject::GetFloat(const char* name) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetFloat(name);
    float v = 0.0f;
    if (const KVT_core_Struct* r = triggerobject::readable(this))
        triggerobject::legacy_read(r, name, &v, GetLegacyFieldFloat);
    return v;
}

float TriggerObject::GetHitPoints() const {
    // A fixed layout stores the hit points as a signed byte, which a float read refuses; a flexible
    // class says in its field's type whether it holds a float or an integer.
    if (IsFlexible() && triggerobject::flex_of(this).GetFieldType("HitPoints") != FLEX_INT)
        return GetFloat("HitPoints");
    // For a fixed record this covers -128 to 127, and 0 for kinds whose tables have no "HitPoints"
    // row.
    return static_cast<float>(GetInt("HitPoints"));
}

// May return null, for a missing field or an unsuitable type, so callers have to test the result.
const char* TriggerObject::GetString(const char* name) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetString(name);
    const char* v = nullptr;
    if (const KVT_core_Struct* r = triggerobject::readable(this))
        triggerobject::legacy_read(r, name, &v, GetLegacyFieldString);
    return v;
}

bool TriggerObject::GetBool(const char* name) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetBool(name);
    bool v = false;
    if (const KVT_core_Struct* r = triggerobject::readable(this))
        triggerobject::legacy_read(r, name, &v, GetLegacyFieldBool);
    return v;
}

const u32* TriggerObject::GetList(const char* name) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetList(name);
    const u32* v = nullptr;
    if (const KVT_core_Struct* r = triggerobject::readable(this))
        triggerobject::legacy_read(r, name, &v, GetLegacyFieldList);
    return v;
}

// Brings text and numeric fields to one integer form. In a flexible class a string is replaced by
// its CRC and a file name by the CRC of its base name, so "dir/gun.tga" equals the key of "gun". A
// fixed record already stores the number or key.
int TriggerObject::GetEnum(const char* name) const {
    if (!IsFlexible()) return GetInt(name);
    const FlexProp p = triggerobject::flex_of(this);
    switch (p.GetFieldType(name)) {
    case FLEX_STRING: {
        const char* s = p.GetString(name);
        // The substitution keeps a null pointer away from `GetStringCRC`; the file name case below
        // returns 0 for null instead.
        return static_cast<int>(GetStringCRC(s ? s : ""));
    }
    case FLEX_FILENAME: return static_cast<int>(triggerobject::base_name_crc(p.GetString(name)));
    default: return p.GetEnum(name);
    }
}

// A fixed trigger answers true without looking at the tables, so true there does not promise that
// a read will find the name.
bool TriggerObject::HasField(const char* name) const {
    return IsFlexible() ? triggerobject::flex_of(this).IsFieldValid(name) : true;
}

void TriggerObject::GetPosition(CVector3& out) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetPosition(out);
    // The position is in the header, which is read for any kind; no core block or layout version
    // is needed. Without a record the result is the origin.
    const KVT_core_Struct* r = Fixed();
    if (!r) return out.Set(0.0f, 0.0f, 0.0f);
    out.Set(r->header.position[0], r->header.position[1], r->header.position[2]);
}

void TriggerObject::GetMatrix(CMatrix& out) const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetMatrix(out);
    // This start value is also the result when there is no record.
    out = CMatrix::_Mat_Data;
    const KVT_core_Struct* r = Fixed();
    if (!r) return;
    CQuaternion q;
    q.Set(r->header.orientation[0], r->header.orientation[1], r->header.orientation[2], r->header.orientation[3]);
    q.GetMatrix(out);
    // Set after the rotation so that the record's position is what the matrix ends up with.
    out.SetPos(CVector3(r->header.position[0], r->header.position[1], r->header.position[2]));
}

// Built on `GetMatrix`, so both layouts follow the same path and only the translation is cleared.
void TriggerObject::GetRotationMatrix(CMatrix& out) const {
    GetMatrix(out);
    out.SetPos(CVector3(0.0f, 0.0f, 0.0f));
}

void TriggerObject::GetForward(CVector3& out) const {
    CMatrix m;
    GetMatrix(m);
    out = m.GetFront();
}

// Changes the loaded data itself, so later calls of `GetPosition` and `GetMatrix` see the new
// height. A trigger without a record is left alone.
void TriggerObject::SetPositionZ(float z) {
    if (IsFlexible()) {
        FlexProp p = triggerobject::flex_of(this);
        p.SetPositionZ(z);
    } else if (KVT_core_Struct* r = Fixed()) {
        r->header.position[2] = z;
        // Reports exactly the four bytes changed; a further write to the record would need its own
        // report.
        BPDImageWritten(&r->header.position[2], sizeof(float));
    }
}

// A fixed trigger's type follows from its record kind, not from its stored "eRuntimeBinding"
// field: an enemy gives 3, a waypoint 5. A flexible one must carry the field itself. 0 means no
// binding.
int TriggerObject::GetNativeBindingType() const {
    if (IsFlexible()) {
        const FlexProp p = triggerobject::flex_of(this);
        return p.IsFieldValid("eRuntimeBinding") ? p.GetEnum("eRuntimeBinding") : 0;
    }
    const KVT_core_Struct* r = Fixed();
    switch (r ? r->header.kind : 0) {
    case KIND_MECHANIC: return 1;
    case KIND_ENEMY: return 3;
    case KIND_POWERUP: return 4;
    case KIND_WAYPOINT: return 5;
    case KIND_MECHANIC_ENVMOD: return 2;
    case KIND_ANIMATED_LIGHT: return 6;
    default: return 0;
    }
}

u32 TriggerObject::GetChildType() const {
    // Goes through `GetEnum` so that a child type given as text becomes a CRC, the same form as
    // the key in a fixed record.
    if (IsFlexible()) return static_cast<u32>(GetEnum("ChildType"));
    const KVT_core_Struct* r = triggerobject::with_core(this);
    return r ? r->childType : 0;
}

int TriggerObject::GetID() const {
    if (IsFlexible()) return triggerobject::flex_of(this).GetInt("ID");
    const KVT_core_Struct* r = triggerobject::with_core(this);
    return r ? r->id : 0;
}

// In a flexible property a string field "TriggerClass" names the trigger's script, and the
// property's own class then becomes the child script. Without that field the class name is the
// script and there is no child. `GetChildScript` has to make the same test, or the two would
// disagree.
const char* TriggerObject::GetScript() const {
    if (!IsFlexible()) {
        const KVT_core_Struct* r = triggerobject::with_core(this);
        return r ? r->script.get() : nullptr;
    }
    const FlexProp p = triggerobject::flex_of(this);
    if (p.GetFieldType("TriggerClass") == FLEX_STRING) return p.GetString("TriggerClass");
    return p.GetClassName();
}

const char* TriggerObject::GetChildScript() const {
    if (!IsFlexible()) {
        const KVT_core_Struct* r = triggerobject::with_core(this);
        return r ? r->childScript.get() : nullptr;
    }
    const FlexProp p = triggerobject::flex_of(this);
    return p.GetFieldType("TriggerClass") == FLEX_STRING ? p.GetClassName() : nullptr;
}

const char* TriggerObject::GetClassName() const {
    return IsFlexible() ? triggerobject::flex_of(this).GetClassName() : nullptr;
}

// Looks at the fixed kind alone; a flexible trigger gives false even if its binding type is 6.
bool TriggerObject::IsAnimatedLight() const {
    const KVT_core_Struct* r = Fixed();
    return r && r->header.kind == KIND_ANIMATED_LIGHT;
}

// Gives the offset that `GetData` takes, so a caller can look up the name once and read
// repeatedly. Fixed triggers have no such offsets and give -1 here and null there.
int TriggerObject::GetFieldOffset(const char* name) const {
    if (!IsFlexible()) return -1;
    return triggerobject::flex_of(this).GetFieldOffset(FlexPropKey(name));
}

const u32* TriggerObject::GetData(int offset) const {
    return IsFlexible() ? triggerobject::flex_of(this).GetData(offset) : nullptr;
}

// Does not test the layout version, unlike the by-name reads. Flexible triggers give 0.
s32 TriggerObject::GetLegacyField(int channel) const {
    const KVT_core_Struct* r = Fixed();
    if (!r) return 0;
    return triggerobject::channel_of(reinterpret_cast<const u8*>(r), r->header.kind, channel);
}

// Covers the whole table, not one trigger. Entries without a script object are skipped, which
// includes the fixed ones as `InitAllTriggers` leaves them.
void TriggerObject::Save() {
    for (int i = 0; i < g_pNumTriggers; i++)
        if (g_pTriggerObjects[i].m_pScriptObject)
            BSObjectTriggerEvent(g_pTriggerObjects[i].m_pScriptObject, TRIGGER_EVENT_SAVE_LOAD, nullptr, nullptr, true);
}

void TriggerObject::Load() {
    Save(); // the same event either way
}

void GetBaseName(const char* path, char* out, size_t outSize) {
    if (!out || !outSize) return;
    // Terminated first, so a null path leaves an empty string.
    out[0] = 0;
    if (!path) return;
    const char* start = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') start = p + 1;
    size_t length = 0;
    // The + 1 reserves room for the terminator. With an `outSize` of 4, "dir/light.tga" gives
    // "lig", so a long name is cut here while `base_name_crc` hashes it whole.
    while (start[length] && start[length] != '.' && length + 1 < outSize) {
        out[length] = start[length];
        length++;
    }
    out[length] = 0;
}

// --- the table -----------------------------------------------------------------------------------

TriggerObject* TriggerObjectFromWord(u32 word) {
    // Turns a 32-bit word back into a trigger by checking that it is the exact address of a live
    // entry. The word is not dereferenced, so any value may be passed.
    if (!word || !g_pTriggerObjects || g_pNumTriggers <= 0) return nullptr;
    uintptr_t base = reinterpret_cast<uintptr_t>(g_pTriggerObjects);
    uintptr_t at = word;
    // The lower bound must be tested first, because the unsigned subtraction would wrap. The
    // remainder rejects addresses inside an entry.
    if (at < base || (at - base) % sizeof(TriggerObject) != 0) return nullptr;
    uintptr_t index = (at - base) / sizeof(TriggerObject);
    return index < static_cast<uintptr_t>(g_pNumTriggers) ? &g_pTriggerObjects[index] : nullptr;
}

void ClearAllTriggers() {
    // Entries are reset only in the built-in table; one installed through the pointer is left as
    // it is and merely replaced. Records and script objects are not freed here, only the
    // references to them go.
    if (g_pTriggerObjects == s_triggerTable)
        for (int i = 0; i < g_pNumTriggers && i < TRIGGER_MAX; i++)
            s_triggerTable[i] = TriggerObject{};
    g_pTriggerObjects = s_triggerTable;
    g_pNumTriggers = 0;
}

// Adds up the instance sizes for the start-up allocator, using the same test for an empty script
// as the creation loop in `InitAllTriggers`. The two must stay in step, or the reserve will not
// match the objects made.
int GetTriggerScriptMemUsage(int first) {
    int bytes = 0;
    for (int i = first < 0 ? 0 : first; i < g_pNumTriggers; i++) {
        const char* script = g_pTriggerObjects[i].GetScript();
        if (!script || !script[0]) continue;
        // Reset for each trigger so that a failed lookup adds nothing instead of counting the
        // previous class again.
        BSClass_struct* cls = nullptr;
        BSFileGetClass(script, &cls);
        if (cls) bytes += static_cast<int>(cls->m_uInstanceSize);
    }
    return bytes;
}

// Counts each trigger that names a script, even if its class cannot be found, so failed creations
// are included in the reserve.
int GetTriggerBSObjectMemUsage(int first) {
    int count = 0;
    for (int i = first < 0 ? 0 : first; i < g_pNumTriggers; i++) {
        const char* script = g_pTriggerObjects[i].GetScript();
        if (script && script[0]) count++;
    }
    return count * BS_OBJECT_STARTUP_RECORD_BYTES;
}

void InitAllTriggers() {
    g_pTriggerObjects = s_triggerTable;
    const BPDHeader* header = g_pBPDHeader;
    // Without a header the flexible properties are not added either, and the scripting state is
    // not touched.
    if (!header) {
        g_pNumTriggers = 0;
        return;
    }
    // 1. The fixed records, in file order.
    int fixed = header->numRecords;
    if (fixed > TRIGGER_MAX) {
        DebugMsg("ERROR: %d fixed triggers, the table holds %d: the rest are refused\n", fixed, TRIGGER_MAX);
        fixed = TRIGGER_MAX;
    }
    u8* cursor = header->records.get();
    for (int i = 0; i < fixed; i++) {
        auto* record = reinterpret_cast<KVT_core_Struct*>(cursor);
        s_triggerTable[i] = TriggerObject{0, nullptr, record};
        // Records vary in length, so each one is found only by stepping over those before it. With
        // sizes 0x70 and 0xB0 the third record starts at 0x120.
        cursor += record->header.size;
        // A light that names a script gets no light object here.
        if (record->header.kind == KIND_ANIMATED_LIGHT && !record->script) CLight::Create(static_cast<void*>(record));
    }
    g_pNumTriggers = fixed;

    // 2. The flexible properties, in load order.
    const int flexible = FlexPropDatabase::GetNumProperties();
    // Only reports the overflow; the loop condition below enforces the limit.
    if (fixed + flexible > TRIGGER_MAX)
        DebugMsg("ERROR: %d flexible triggers after %d fixed ones, the table holds %d: the rest are refused\n",
                 flexible, fixed, TRIGGER_MAX);
    for (int i = 0; i < flexible && g_pNumTriggers < TRIGGER_MAX; i++) {
        FlexProp p;
        FlexPropDatabase::GetPropertyByIndex(i, p);
        TriggerObject& t = s_triggerTable[g_pNumTriggers++];
        // Must come before the tests below, since `GetNativeBindingType` and `GetChildType` read
        // the flag and the record from the entry.
        t = TriggerObject{TRIGGER_FLEXIBLE, nullptr, p.Record()};
        // The mask is applied after the flag is added and clears the low 24 bits. TRIGGER_FLEXIBLE
        // and TRIGGER_MG_WAYPOINT must therefore lie in the top byte to survive.
        if (t.GetNativeBindingType() == 5 && t.GetChildType() == TRIGGER_MG_CHILD_TYPE)
            t.m_uFlags = (t.m_uFlags | TRIGGER_MG_WAYPOINT) & ~0x00FFFFFFu;
        else if (p.IsA("BuddyLeadCheckpoint"))
            t.m_uFlags |= TRIGGER_BUDDY_CHECKPOINT;
    }

    // 3.-5. Their script objects: made in the start-up state, then started in order.
    BSUtilSetScriptingSystemState(BS_SYSTEM_STARTING);
    // Both allocators are sized before the first object is made, and from `fixed` on, because
    // fixed records get no script object here.
    BSUtilInitStartupAllocator(GetTriggerScriptMemUsage(fixed));
    BSInitBSObjectStartupAllocator(GetTriggerBSObjectMemUsage(fixed));
    for (int i = fixed; i < g_pNumTriggers; i++) {
        TriggerObject& t = s_triggerTable[i];
        const char* script = t.GetScript();
        if (!script || !script[0]) continue;
        // A failure is reported and the loop goes on; the trigger keeps its place in the table, so
        // later indices do not shift.
        if (CreateBSObject(script, &t.m_pScriptObject, nullptr, &t, nullptr) != BS_OBJECT_OK)
            DebugMsg("ERROR: the script object of trigger %d (%s) could not be created\n", i, script);
    }
    BSUtilSetScriptingSystemState(BS_SYSTEM_RUNNING);
    // A separate pass, so that when a start handler runs, the script objects of the later triggers
    // have already been created.
    for (int i = fixed; i < g_pNumTriggers; i++) {
        TriggerObject& t = s_triggerTable[i];
        const char* script = t.GetScript();
        if (t.m_pScriptObject && script && script[0])
            BSObjectTriggerEvent(t.m_pScriptObject, BS_EVENT_START, nullptr, nullptr, true);
    }
}
