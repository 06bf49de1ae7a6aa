#pragma once
// The level contents table "levelfile.lfc": the typed records that tell every subsystem which
// objects, definitions, files and settings a level has. The level resource loader (tlt.h) loads it
// from the level archive during the level load; readers then find records by type
// (`TLT_FindNextResourceByType`) and read their fields through the accessors below.
//
// Trust. The table comes from disc. `LevelFile_Load` checks every offset, count, alignment and
// string of the image against its size before it changes a byte; a table that fails is refused
// whole (a message naming the file and the offset, and nothing converted), so every record, field
// and string a reader can reach afterwards lies inside the image and every string is terminated.
//
// In memory. A loaded table is the same bytes converted once, in place: every word in the host's
// order, and every stored offset (record table, field tables, fields, string values) replaced by a
// 32-bit address. The image must therefore be 4-byte aligned and lie below 4 GiB (arena memory).
// After loading the table is read-only; any thread may read it.

#include "platform/types.h"

// --- on-disk format ---------------------------------------------------------------------------
// All words are 32-bit big-endian; offsets count from the file's first byte.
//   header  0 version (2) | 4 definition check word (0x000A5658) | 8 record count N | 12 record table
//   record  0 type | 4 field count F | 8 offset of the field table          (12 bytes; N in a row)
//   field table: F words, each the offset of one field
//   field   0 kind | 4 value count V | 8 V value words
// Values of kinds 0 and 4 are offsets of NUL-terminated strings (0 = none); other kinds are plain
// words (integers, IEEE single floats, keys such as name CRCs, a byte in the low 8 bits).
constexpr u32 LFC_VERSION = 2;
constexpr u32 LFC_CHECKWORD = 0x000A5658; // 677464
constexpr u32 LFC_HEADER_SIZE = 16;
constexpr u32 LFC_RECORD_SIZE = 12;
constexpr u32 LFC_FIELD_HEADER_SIZE = 8;

constexpr u32 LFC_KIND_FILENAME = 0; // string: a file name
constexpr u32 LFC_KIND_NAME = 4;     // string: an object name
inline bool LFC_IsStringKind(u32 kind) {
    return kind == LFC_KIND_FILENAME || kind == LFC_KIND_NAME;
}

// Resource types in use (the record's meaning belongs to its reader).
enum TLTResourceID : int {
    TLT_RES_COMPARTMENT_NAME = 0, // field 0 a compartment file name, field 1 its number
    TLT_RES_BIFUNC_TABLE = 1,     // the built-in function table file
    TLT_RES_SHARED_CDB = 4,       // the shared compartment's collision database
    TLT_RES_SHARED_COMPARTMENT = 5,
    TLT_RES_PROP_TREE = 6,
    TLT_RES_PROPERTY_DATA = 7,
    TLT_RES_SCRIPT_CLASS = 9,
    TLT_RES_STATE_GRAPH = 10,
    TLT_RES_BOT_TEMPLATE = 11,
    TLT_RES_MP_CHARACTERS = 12,
    TLT_RES_WEAPON_SET = 13,
    TLT_RES_GLARE_FIRST = 15,
    TLT_RES_GLARE = 16, // further glare resources; projector definitions
    TLT_RES_PARTICLE_DEF = 18,
    TLT_RES_MESH_PARTICLE_DEF = 19,
    TLT_RES_STATIC_OBJECT_DEF = 20,
    TLT_RES_ANIM_OBJECT_DEF = 22,
    TLT_RES_LIGHT_ANIM = 23,
    TLT_RES_STATIC_MESH = 24,
    TLT_RES_LEVEL_NAMES = 25, // per-level names and constants
    TLT_RES_LEVEL_SETTINGS = 27,
    TLT_RES_PLAYER_WEAPONS = 33,
    TLT_RES_DECAL_DEF = 34,
    TLT_RES_STATIC_OBJECT_DEF2 = 35,
};

// Fields the player reads: of the level settings (type 27) whether it starts crouched, the turret's
// bullet speed scale (a positive real; otherwise 1), its grenade's weapon CRC (0: none) and start
// count (negative counts as 0); of the level names (type 25) the three muzzle-flash scales of the
// mounted guns (reals, absent ones 1) and the mounted guns' cross-hair sprite (none: no cross-hair).
// Of the level names also the heads-up display's font file (pop-ups, display and stamps; none: their
// text is not drawn).
constexpr int LS_PLAYER_CROUCH_START = 47;
constexpr int LS_TURRET_BULLET_SPEED_SCALE = 48;
constexpr int LS_PLAYER_GRENADE = 49;
constexpr int LS_PLAYER_GRENADE_COUNT = 50;
constexpr int LN_MOUNTED_FLASH_SCALE = 7;
constexpr int LN_CROSSHAIR_SPRITE = 8;
constexpr int LN_HUD_FONT = 9;
// Of the level settings, the heads-up display's: a dial picture of the level's own instead of the
// standard one (none: the standard), the compass turned round (non-zero), and the display hidden at
// the start until something changes (non-zero; unless the profile keeps it always on).
constexpr int LS_HUD_COMPASS_DIAL = 84;
constexpr int LS_HUD_COMPASS_REVERSED = 85;
constexpr int LS_HUD_STARTS_HIDDEN = 86;
// Of the level settings, the file of the level archive that says which compartments border each
// other (co-op levels; none: the level has no connection data).
constexpr int LS_COMPARTMENT_CONNECTIONS = 92;

// --- the loaded table -------------------------------------------------------------------------

// One field: its kind, its value count, then the values (host order; string kinds hold addresses).
struct LevelFileFields_ {
    u32 m_kind;
    u32 m_count;

    const u32* Values() const { return reinterpret_cast<const u32*>(this + 1); }
    bool IsString() const { return LFC_IsStringKind(m_kind); }

    // Value `index` as stored; `fallback` when the field has no such value.
    u32 GetValue(int index = 0, u32 fallback = 0) const {
        return index >= 0 && static_cast<u32>(index) < m_count ? Values()[index] : fallback;
    }
    int GetInt(int index = 0, int fallback = 0) const {
        return static_cast<int>(GetValue(index, static_cast<u32>(fallback)));
    }
    float GetFloat(int index = 0, float fallback = 0.0f) const;
    u8 GetByte(int index = 0, u8 fallback = 0) const { return static_cast<u8>(GetValue(index, fallback)); }
    // The string of value `index`; null for a non-string kind, a missing value or a value of none.
    const char* GetString(int index = 0) const;
};
static_assert(sizeof(LevelFileFields_) == LFC_FIELD_HEADER_SIZE);

// One record: its type, its field count and the address of its field table.
struct LevelFileContentsStruct_ {
    u32 m_type;
    u32 m_fieldCount;
    ptr32<ptr32<LevelFileFields_>> m_fields;

    // Field `n`, null when the record has no such field.
    const LevelFileFields_* GetField(int n) const {
        return n >= 0 && static_cast<u32>(n) < m_fieldCount ? m_fields.get()[n].get() : nullptr;
    }
};
static_assert(sizeof(LevelFileContentsStruct_) == LFC_RECORD_SIZE);

// The header after loading.
struct LevelFileHeader_ {
    u32 m_version;
    u32 m_check;
    u32 m_count;
    ptr32<LevelFileContentsStruct_> m_records;
};
static_assert(sizeof(LevelFileHeader_) == LFC_HEADER_SIZE);

// Field readers over a record (null record or missing field/value: the fallback, or null).
int TLT_GetNumFields(const LevelFileContentsStruct_* record);
const LevelFileFields_* TLT_GetField(const LevelFileContentsStruct_* record, int field);
int TLT_GetFieldNumValues(const LevelFileContentsStruct_* record, int field);
u32 TLT_GetFieldValue(const LevelFileContentsStruct_* record, int field, int index = 0, u32 fallback = 0);
int TLT_GetFieldInt(const LevelFileContentsStruct_* record, int field, int fallback = 0);
float TLT_GetFieldFloat(const LevelFileContentsStruct_* record, int field, float fallback = 0.0f);
u8 TLT_GetFieldByte(const LevelFileContentsStruct_* record, int field, u8 fallback = 0);
const char* TLT_GetFieldString(const LevelFileContentsStruct_* record, int field, int index = 0);

// --- loading ----------------------------------------------------------------------------------

struct LevelFileTable {
    LevelFileContentsStruct_* begin = nullptr; // first record
    LevelFileContentsStruct_* end = nullptr;   // after the last record
    int count = 0;
};

// Validates the `size` bytes at `image` and, when they form a valid table, converts them in place
// and fills `out`: true. A wrong version or check word is reported with the messages of the level
// tools and loading goes on. A structural fault (an offset, count or string outside the image, a
// misaligned or overlapping structure, a string running into a structure) refuses the table: a
// message naming `label` and the offset, `out` emptied, the image untouched, false. An image that is
// not 4-byte aligned is refused too (the loader copies such a table first).
bool LevelFile_Load(void* image, u32 size, const char* label, LevelFileTable* out);
