#pragma once
// Save data: the record a level is played from (`SSaveData`), the level statistics inside it
// (`SPlayerStats`), the record the statistics screen receives (`SLevelStats`), and the bit stream
// in which game objects, objectives, fog and triggers store their state at a save point
// (`BitBuffer`).
//
// Where they live. The current save data and the level-start statistics snapshot are part of the
// persistent game data (`SCoreGameSettings`, gamesettings.h) and so survive the program's restart
// between levels; each profile keeps twenty `SSaveData` records as save slots, which the
// memory-card code writes to cards. The operations on them are members of `CGameSettings`
// (implemented in savedata.cpp and levelstats.cpp); this header holds the records and the stream.
//
// Byte order. In memory the records are this program's own: native byte order, laid out at the
// card format's offsets (the static_asserts pin them). On a card they are big-endian field by field
// (profile_format.cpp converts them with the profile).
//
// The bit stream is untrusted when it comes back from a card: reading past its end yields 0, a
// value that does not fit is not written, and nothing here indexes memory with a value read from
// it. Main thread only (one global writer and one global reader).

#include "platform/types.h"

#include <cstddef>

// Types the game settings' save-data operations take (declared with CGameSettings).
class CPlayerObject;
class CVector3;
class CQuaternion;
class CMatrix;
struct LevelFileContentsStruct_;

// --- level statistics ----------------------------------------------------------------------------

constexpr int SHOT_LOCATION_COUNT = 7; // body locations 0-6 (EShotLocations)
constexpr int WEAPON_HIT_SLOTS = 8;

struct SWeaponHits {
    u32 weaponId;
    u16 hitCount;
    u8 kept[2];
};
static_assert(sizeof(SWeaponHits) == 8);

struct SPlayerStats {
    u16 shotsFired;
    u16 hits;
    u16 objectivesCompleted;      // kept in the per-level totals
    u16 bonusObjectivesCompleted; // kept in the per-level totals
    u16 hitsTaken;
    u16 kept10;
    u16 enemiesKilled;
    u16 shotLocations[SHOT_LOCATION_COUNT];
    u32 levelTime; // frame ticks
    SWeaponHits weaponHits[WEAPON_HIT_SLOTS];
    u32 changed; // non-zero: changed since the last accumulation

    // Zeroes every field.
    void Reset();
};
static_assert(sizeof(SPlayerStats) == 100);
static_assert(offsetof(SPlayerStats, hitsTaken) == 8);
static_assert(offsetof(SPlayerStats, enemiesKilled) == 12);
static_assert(offsetof(SPlayerStats, shotLocations) == 14);
static_assert(offsetof(SPlayerStats, levelTime) == 28);
static_assert(offsetof(SPlayerStats, weaponHits) == 32);
static_assert(offsetof(SPlayerStats, changed) == 96);

// The thirteen values the statistics screen shows, in this order.
enum ELevelStat {
    LEVELSTAT_OBJECTIVES = 0,
    LEVELSTAT_BONUS_OBJECTIVES = 1, // 11 when the level has no bonus objectives
    LEVELSTAT_SHOTS_FIRED = 2,
    LEVELSTAT_HITS = 3,
    LEVELSTAT_ENEMIES_KILLED = 4,
    LEVELSTAT_HITS_TAKEN = 5,
    LEVELSTAT_LOCATIONS = 6, // seven values: hit locations 0, 3, 6, 4, 1, 5, 2
    LEVELSTAT_COUNT = 13,
};

struct SLevelStats {
    s32 values[LEVELSTAT_COUNT];
};

// The order in which the hit locations appear in SLevelStats from LEVELSTAT_LOCATIONS on.
constexpr int kLevelStatLocationOrder[SHOT_LOCATION_COUNT] = {0, 3, 6, 4, 1, 5, 2};

// --- the save record -----------------------------------------------------------------------------

// Ammunition of one weapon (`SCRC_Ammo`).
struct SCRC_Ammo {
    u32 weaponCrc; // 0: free
    u16 ammoA;
    u16 ammoB;
    u32 flags; // bit 31: weapon selectable; other bits kept

    static constexpr u32 SELECTABLE = 1u << 31;
};
static_assert(sizeof(SCRC_Ammo) == 12);

constexpr int SAVE_PLAYERS = 2;      // players whose state a save record holds
constexpr int SAVE_AMMO_RECORDS = 8; // ammunition records per player
constexpr int SAVE_START_SLOTS = 4;  // start compartments, one per player slot
constexpr int SAVE_STREAM_BYTES = 2048;

// Bits of SSaveData::levelWord.
constexpr u32 SAVEWORD_MISSION_SHIFT = 24;
constexpr u32 SAVEWORD_LEVEL_SHIFT = 16;
constexpr u32 SAVEWORD_SAVEPOINT_SHIFT = 10;
constexpr u32 SAVEWORD_SAVEPOINT_MASK = 0x3Fu << SAVEWORD_SAVEPOINT_SHIFT; // bits 15-10
constexpr u32 SAVEWORD_LEVEL_COMPLETED = 1u << 9;
constexpr u32 SAVEWORD_PERSIST_SHIFT = 1; // bits 1-8: the level settings' field 70
constexpr u32 SAVEWORD_PERSIST_MASK = 0xFFu << SAVEWORD_PERSIST_SHIFT;
constexpr u32 SAVEWORD_MP_EXIT_TO_MAIN = 1u << 0;

struct SSaveData {
    u32 levelWord; // mission, level, save point, level completed, flags (SAVEWORD_*)
    s32 ambientTrackEvent;
    s32 oneShotBankId; // -1: none
    s32 musicEvent;
    u32 currentWeapon[SAVE_PLAYERS]; // weapon CRC, 0: none
    SCRC_Ammo ammo[SAVE_PLAYERS][SAVE_AMMO_RECORDS];
    f32 health[SAVE_PLAYERS];
    SPlayerStats stats;
    u32 word324;
    u8 startCompartment[SAVE_START_SLOTS];
    u8 stream[SAVE_STREAM_BYTES];
    u32 timeStamp[2]; // Timestamp words (lib/system/timestamp.h)

    // Zero-filled, then a total reset; start compartments 0, 1, 2, 3.
    SSaveData();

    // Keeps mission, level and bit 0 of the level word; clears bits 15-1 (save point, level
    // completed); sound state to "none"; both players' weapon, health and ammunition cleared;
    // statistics reset. The stream, start compartments and time stamp are kept.
    void LevelReset();
    // LevelReset, and mission and level cleared too.
    void TotalReset();

    int Mission() const { return static_cast<int>(levelWord >> SAVEWORD_MISSION_SHIFT); }
    int Level() const { return static_cast<int>((levelWord >> SAVEWORD_LEVEL_SHIFT) & 0xFFu); }
    void SetMissionAndLevel(unsigned mission, unsigned level);
    int SavePoint() const {
        return static_cast<int>((levelWord & SAVEWORD_SAVEPOINT_MASK) >> SAVEWORD_SAVEPOINT_SHIFT);
    }
    void SetSavePoint(int savePoint); // low 6 bits
    bool LevelCompleted() const { return (levelWord & SAVEWORD_LEVEL_COMPLETED) != 0; }
    void SetLevelCompleted(bool on);
    // The request of a quit from a match to go on to the front end's first menu.
    void SetExitToMain(bool on) {
        levelWord = on ? (levelWord | SAVEWORD_MP_EXIT_TO_MAIN) : (levelWord & ~SAVEWORD_MP_EXIT_TO_MAIN);
    }
};
static_assert(sizeof(SSaveData) == 2388);
static_assert(offsetof(SSaveData, currentWeapon) == 16);
static_assert(offsetof(SSaveData, ammo) == 24);
static_assert(offsetof(SSaveData, health) == 216);
static_assert(offsetof(SSaveData, stats) == 224);
static_assert(offsetof(SSaveData, word324) == 324);
static_assert(offsetof(SSaveData, startCompartment) == 328);
static_assert(offsetof(SSaveData, stream) == 332);
static_assert(offsetof(SSaveData, timeStamp) == 2380);

// --- save points ---------------------------------------------------------------------------------

constexpr int MAX_SAVE_POINTS = 32;

struct SSavePointEntry {
    s32 id; // 0: free
    s32 soft;
};

// The registered save points of this run (not persistent). A table that already holds 32 other
// ids refuses a new one with a message.
extern SSavePointEntry g_SavePoints[MAX_SAVE_POINTS];

// --- the bit stream ------------------------------------------------------------------------------

// A 2048-byte area written and read bit by bit. Bits fill each byte from bit 0 (least significant)
// to bit 7; a value is written least significant bit first. One global write position and one
// global read position serve the current writer and the current reader.
class BitBuffer {
public:
    static constexpr int BYTES = SAVE_STREAM_BYTES;

    // `area` must hold BYTES bytes.
    explicit BitBuffer(u8* area) : m_area(area) {}

    // This area becomes the writer; it is cleared; write position 0 with 8 bits left.
    void SaveBegin();
    void SaveEnd();
    // This area becomes the reader; read position 0 with 8 bits left.
    void LoadBegin();
    void LoadEnd();

    // Writes the low `count` bits of value (bits past 32 as zeros); 1 when written, 0 (nothing
    // written) when more bits than are left are asked or this area is not the writer. A count of 0
    // or less writes nothing and answers 1.
    static int Save(u32 value, int count);
    // Reads `count` bits (past 32 they are skipped); 2-31-bit values are sign-extended from their
    // top bit. 0 when more bits than are left are asked, for a count of 0 or less, or without a
    // reader.
    static s32 Load(int count);
    // Bytes used by the writer: the write byte index, plus one when the current byte is partly
    // filled.
    static int Used();

    static BitBuffer* Writer() { return s_writer; }
    static BitBuffer* Reader() { return s_reader; }
    u8* Area() const { return m_area; }

private:
    struct Position {
        int byte;
        int bitsLeft; // 8 down to 1
    };
    static int Capacity(const Position& p);

    u8* m_area;
    static BitBuffer* s_writer;
    static BitBuffer* s_reader;
    static Position s_write;
    static Position s_read;
};

// Serialize modes of CGameSettings::m_serializeMode.
enum ESerializeMode {
    SERIALIZE_IDLE = 0,
    SERIALIZE_WRITING = 1,
    SERIALIZE_READING = 2,
    SERIALIZE_WRITING_QUIET = 3, // writing, but SerializingOut answers false
};

// The campaign order applied at the end of a level: the level to unlock (0: none) and the next
// level of mission 1 (0: none) after `level`. Shared by the level epilogue's duties and the
// beat-the-level cheat.
struct SLevelProgression {
    int unlock;
    int next;
};
SLevelProgression CampaignProgression(int level);

// The start compartments a level settings record lists in its field 101 (values: the count, then
// that many identifiers). Fills at most SAVE_START_SLOTS identifiers and answers how many the record
// lists (the count, bounded by the values the field really holds; 0 without a record or field).
int LevelSettingsStartCompartments(const LevelFileContentsStruct_* record, int ids[SAVE_START_SLOTS]);

// Ratings 0-3 of the performance measures, by the thresholds of the level settings.
int RateAtLeast(int value, const int thresholds[3]); // 3 at or above the third, ... 0 below all
int RateBelow(int value, const int thresholds[3]);   // 3 below the third, ... 0 at or above the first
