#pragma once
// The sound manager `g_SoundMan`: the game's owner of a level's sound. It holds the level's sound
// table (".ubr", used in place, big-endian) with its alias map, an optional bus table, the bank
// manager, the sound schedule, the two stream channels of streamed effects, the level's stream
// archive, the effects volume and the effects pause. Game code asks for a sound by alias (the
// CRC of its name); the manager finds the table rows of the alias, chooses among alternatives by
// chance and weight, and fills sound entries for the schedule.
//
// Table layout (`UberFileHeader`): bytes 12-15 a bank-use flag, 16 the column count C, 20 the row
// count R, 24 the row size S, 28 the slot-table count T; from 32, C column descriptors of 12 bytes
// {name CRC, type, offset in the row}; then R rows of S bytes; then T u16 slots; then, with the
// flag, 33 words of bank use. The first type-6 column is the row key; rows ascend by key.
//
// The table comes from disc: `LoadLevelUbr` checks it whole (counts, column offsets and widths
// inside a row, a key column, ascending keys, the slot table and bank-use block inside the file)
// and refuses it with a message; the level then plays without one (every alias is not found).
// Game thread.

#include "lib/system/filesys.h"
#include "platform/types.h"
#include "source/sound/bankman.h"
#include "source/sound/soundschedule.h"

enum ESoundUberTask : int {
    SOUND_UBER_TASK_SOUND = 0,
    SOUND_UBER_TASK_BUSS = 1,
};

struct UberFileHeader {
    u8 bytes[32];
};

// What a table holds, once checked.
struct SoundTableView {
    const u8* file = nullptr;
    const u8* columns = nullptr;
    const u8* rows = nullptr;
    const u8* slots = nullptr;
    u32 columnCount = 0;
    u32 rowCount = 0;
    u32 rowSize = 0;
    u32 slotCount = 0;
    u32 keyOffset = 0;
    bool bankUse = false;
};

// Checks a table of `bytes` bytes holding at most `maxRows` rows: 0 and the view, or -1 with a
// message naming `name` and what is wrong.
int SoundTableCheck(const void* file, u32 bytes, u32 maxRows, bool slotsAndBankUse, const char* name,
                    SoundTableView* view);
// A column's value in a row, read by the column's type (8 and 16 bits sign-extended); `width` 0
// for types the sound layer ignores.
s32 SoundTableValue(const u8* row, u32 type, u32 offset);
u32 SoundTableWidth(u32 type);

class cSoundMan {
public:
    static constexpr int PATH_SIZE = 256;
    static constexpr int MAX_ROWS = 4096;
    static constexpr int MAX_BUSS_ROWS = 50;
    static constexpr int MAX_STREAMS = 4;
    static constexpr int GROUP_CANDIDATES = 10;
    static constexpr int ARCHIVE_HEADER_BYTES = 1024;

    cSoundMan();
    cSoundMan(const cSoundMan&) = delete;
    cSoundMan& operator=(const cSoundMan&) = delete;

    // Stores the level, clears the zone and the pause, and loads the table (and the bus table
    // when given). Tables of the sizes given; a refused table leaves none.
    void InitLevel(const void* ubr, u32 ubrBytes, const void* busTable, u32 busBytes, int mission, int level);
    int LoadLevelUbr(const UberFileHeader* table, u32 bytes);
    int LoadLevelBus(const UberFileHeader* table, u32 bytes);
    u32 GetUbrCRC(const u8* row, ESoundUberTask task) const;
    u32 GetBussCRC(const u8* row, ESoundUberTask task) const;
    int SearchForAlias(u32 alias) const;
    int GetSound(SoundEntryBank& entry, u32 alias);
    // -1 not in the table, 0 the chance roll failed, -2 nothing playable, 1 entries added.
    int GetSoundEntries(SoundEntryPool& pool, u32 alias);
    int GetMultSettings(const u8* row, int& isStream, int& weight, int& chance);
    static int SelectGroupEntry(const int* weights, int count);
    void SetSfxVol(float volume);
    int InitStreams(void* buffer, int bytes, int count);
    void ShutdownStreams();
    void PurgeStreams();
    int GetFreeStream();
    void ServiceStreams();
    int LoadLevelStreamFile(const char* path);
    void RemoveLevelStreamFile();
    void PauseBankSounds(bool pause);
    void RemoveSoundBanks() { m_bankMan.RemoveSoundBanks(); }
    // Forgets the level's tables (the level's end; the files belong to the loader).
    void ForgetTables();

    // The sound table.
    SoundTableView m_ubr;
    u32 m_bankUse[33] = {};
    bool m_hasBankUse = false;
    struct AliasEntry {
        const u8* row;
        u32 key;
    };
    AliasEntry m_aliasMap[MAX_ROWS] = {};
    float m_musicVolume = 1.0f;
    float m_sfxVolume = 1.0f;
    SoundTableView m_buss;
    AliasEntry m_bussMap[MAX_BUSS_ROWS] = {};
    BankMan m_bankMan;
    SoundSchedule m_schedule;
    int m_soundZone = 0;
    struct StreamChannel {
        void* buffer = nullptr;
        int handle = SOUND_NO_HANDLE;
    };
    StreamChannel m_streams[MAX_STREAMS];
    u8 m_streamCount = 0;
    int m_streamBytes = 0;
    bool m_streamsReady = false;
    FILEHANDLE m_archive = nullptr; // the file system's handle of the stream archive (null: none)
    void* m_archiveHeader = nullptr;
    char m_archivePath[64] = {};
    int m_mission = 0;
    int m_level = 0;
    int m_sfxPaused = 0;

    // The level loader's side (sound.cpp).
    char m_szLevelPath[PATH_SIZE] = {}; // "data\%d\%d_%d\"
    char m_szMusicPath[PATH_SIZE] = {};
    char m_szStreamArchive[PATH_SIZE] = {};
    int m_oneShotBankId = -1;   // installed one-shot bank, -1 none
    int m_oneShotHandle = -1;   // its bank handle, -1 none
    int m_oneShotInstalls = 0;  // one-shot banks installed
    void* m_musicMap = nullptr; // the level's .mtd, none when missing
    int m_musicMapSize = 0;
    void* m_soundTable = nullptr; // the level's .ubr, none when missing
    int m_soundTableSize = 0;
    // The frame loop's side: the frame counter and the audio-processor load figure it refreshes.
    int m_frameCounter = 0;
    float m_iopLoad = 0.0f;
    int m_scriptCounter = 0; // script sounds started; cleared by the built-ins' start-up and restart
    int m_streamPurges = 0;  // calls of PurgeStreams

private:
    bool FillEntry(SoundEntry& entry, const u8* row, bool bank);
};
extern cSoundMan g_SoundMan;
