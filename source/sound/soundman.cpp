// The sound manager: the level's sound table, the choice of entries for an alias, the stream
// channels and the stream archive.
#include "source/sound/soundman.h"

#include "lib/audio/snd.h"
#include "lib/audio/sndstrm.h"
#include "lib/system/big.h"
#include "lib/system/filesys.h"
#include "lib/system/mathfun.h"
#include "platform/bytes.h"
#include "platform/os/os.h"
#include "source/sound/sound.h"
#include "source/system/debugmsg.h"
#include "source/system/pvx_alloc.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

namespace {

// Sound tables are checked and read in place, and each row's address is kept beside its decoded
// key. An alias query searches those keys, walks the alias's rows, chooses among grouped
// alternatives and fills entries into the caller's pool. The views and maps point into the
// caller's file memory, which must therefore stay put until ForgetTables. InitLevel resets the
// schedule before the bus table adds its buses to it. Streaming stands apart: InitStreams must
// succeed before GetFreeStream hands out a channel, and one archive at most is held at a time.
constexpr u32 kUberFixed = 32;
constexpr u32 kUberColumnBytes = 12;
constexpr u32 kUberBankUseBytes = 33 * 4;

// Columns are matched by these name CRCs and not by position, so a table may order its columns
// freely.
enum : u32 {
    kSelColBankMask = 0x7fff5f24,
    kSelColWeight = 0xa9b0ac1e,
    kSelColGroup = 0xc016bada,
    kSelColChance = 0x32b69800,
};

} // namespace

u32 SoundTableWidth(u32 type) {
    if (type <= 1) return 1;
    if (type == 2) return 2;
    if (type <= 7) return 4;
    // Width 0 marks a type to be skipped; 3 to 7 all take four bytes.
    return 0;
}

s32 SoundTableValue(const u8* row, u32 type, u32 offset) {
    switch (SoundTableWidth(type)) {
    case 1:
        // A byte of 0xFF reads as -1. The offset is not checked here, so the row must come from a
        // table that passed SoundTableCheck.
        return s8(row[offset]);
    case 2:
        return s16(load_be_u16(row + offset));
    case 4:
        return s32(load_be_u32(row + offset));
    default:
        return 0;
    }
}

int SoundTableCheck(const void* file, u32 bytes, u32 maxRows, bool slotsAndBankUse, const char* name,
                    SoundTableView* view) {
    *view = SoundTableView{};
    const u8* b = static_cast<const u8*>(file);
    auto refuse = [&](const char* why) {
        DebugMsg("sound: table %s refused: %s\n", name, why);
        TLT_FailLoad("ERROR: level file %s refused\n", name ? name : "(unnamed)");
        *view = SoundTableView{};
        return -1;
    };
    // The size test must come before the header reads below, which reach up to byte 31.
    if (b == nullptr || bytes < kUberFixed) return refuse("shorter than its header");
    // The fields gather in a local view that is copied out only after the last check, so a caller
    // never sees a half-checked table.
    SoundTableView v;
    v.file = b;
    v.bankUse = load_be_u32(b + 12) != 0;
    v.columnCount = load_be_u32(b + 16);
    v.rowCount = load_be_u32(b + 20);
    v.rowSize = load_be_u32(b + 24);
    v.slotCount = load_be_u32(b + 28);
    // No rows (the search's high index would be -1): an empty table, nothing else of it is read.
    if (v.rowCount == 0) {
        *view = SoundTableView{};
        view->file = b;
        return 0;
    }
    if (v.rowCount > maxRows) return refuse("more rows than the manager's map holds");
    // The sums need 64 bits because the counts come from the file: a row size of 0x100000 times
    // 4096 rows is 2^32, which would wrap to 0 in 32 bits and pass the size test.
    const u64 columnsEnd = kUberFixed + u64(v.columnCount) * kUberColumnBytes;
    const u64 rowsEnd = columnsEnd + u64(v.rowSize) * v.rowCount;
    if (columnsEnd > bytes || rowsEnd > bytes) return refuse("its columns or rows run past the file");
    v.columns = b + kUberFixed;
    v.rows = b + columnsEnd;
    bool key = false;
    for (u32 c = 0; c < v.columnCount; c++) {
        const u8* d = v.columns + c * kUberColumnBytes;
        const u32 type = load_be_u32(d + 4), offset = load_be_u32(d + 8);
        const u32 width = SoundTableWidth(type);
        // Columns of ignored types skip the bounds check, so any reader must skip them too, as
        // GetMultSettings does.
        if (width == 0) continue;
        if (u64(offset) + width > v.rowSize) return refuse("a column lies outside the row");
        // Only the first type-6 column becomes the key; later ones are bounds-checked like
        // ordinary columns.
        if (type == 6 && !key) {
            key = true;
            v.keyOffset = offset;
        }
    }
    if (!key) return refuse("no key column (type 6)");
    // Equal neighbours pass, since one alias may own several rows. The ascending order keeps those
    // rows together and makes the binary search valid.
    for (u32 r = 1; r < v.rowCount; r++)
        if (load_be_u32(v.rows + r * v.rowSize + v.keyOffset) <
            load_be_u32(v.rows + (r - 1) * v.rowSize + v.keyOffset))
            return refuse("its keys do not ascend");
    if (slotsAndBankUse) {
        // Slots are two bytes each and follow the rows directly. With 10 slots the bank-use block
        // starts 20 bytes after the rows and takes 132 more.
        const u64 slotsEnd = rowsEnd + 2ull * v.slotCount;
        if (slotsEnd > bytes) return refuse("its slot table runs past the file");
        v.slots = b + rowsEnd;
        if (v.bankUse && slotsEnd + kUberBankUseBytes > bytes)
            return refuse("its bank-use block runs past the file");
    } else {
        // These header values were not checked against the file size here, so they are cleared to
        // keep readers from relying on them.
        v.slotCount = 0;
        v.bankUse = false;
    }
    *view = v;
    return 0;
}

cSoundMan::cSoundMan() = default;

void cSoundMan::InitLevel(const void* ubr, u32 ubrBytes, const void* busTable, u32 busBytes, int mission,
                          int level) {
    // The level numbers must be set before LoadLevelUbr, which builds the table's name for its
    // messages from them.
    m_mission = mission;
    m_level = level;
    m_soundZone = 0;
    m_sfxPaused = 0;
    m_schedule.Init();
    LoadLevelUbr(static_cast<const UberFileHeader*>(ubr), ubrBytes);
    if (busTable) LoadLevelBus(static_cast<const UberFileHeader*>(busTable), busBytes);
}

// The result is 1 whether or not a table was accepted; m_ubr.rows tells the difference, being null
// for a missing, refused or empty table.
int cSoundMan::LoadLevelUbr(const UberFileHeader* table, u32 bytes) {
    m_ubr = SoundTableView{};
    m_hasBankUse = false;
    char name[32];
    std::snprintf(name, sizeof name, "%d_%d.ubr", m_mission, m_level);
    if (table == nullptr) {
        DebugMsg("sound: level %d_%d has no sound table\n", m_mission, m_level);
        return 1;
    }
    if (SoundTableCheck(table, bytes, MAX_ROWS, true, name, &m_ubr) != 0) return 1;
    if (m_ubr.bankUse) {
        const u8* use = m_ubr.slots + 2 * m_ubr.slotCount;
        for (int i = 0; i < 33; i++)
            m_bankUse[i] = load_be_u32(use + 4 * i);
        m_hasBankUse = true;
    }
    // The row count cannot exceed the map, because the check was given MAX_ROWS. Decoding the keys
    // once spares the search the byte swapping.
    for (u32 r = 0; r < m_ubr.rowCount; r++) {
        const u8* row = m_ubr.rows + r * m_ubr.rowSize;
        m_aliasMap[r] = AliasEntry{row, load_be_u32(row + m_ubr.keyOffset)};
    }
    return 1;
}

int cSoundMan::LoadLevelBus(const UberFileHeader* table, u32 bytes) {
    m_buss = SoundTableView{};
    if (SoundTableCheck(table, bytes, MAX_BUSS_ROWS, false, "bus table", &m_buss) != 0) return 1;
    for (u32 r = 0; r < m_buss.rowCount; r++) {
        const u8* row = m_buss.rows + r * m_buss.rowSize;
        m_bussMap[r] = AliasEntry{row, load_be_u32(row + m_buss.keyOffset)};
    }
    // The schedule's buses are touched only after the new table has passed its check.
    m_schedule.InitBuss();
    for (u32 r = 0; r < m_buss.rowCount; r++)
        m_schedule.AddBuss(m_bussMap[r].key, m_bussMap[r].row, m_buss.columns, int(m_buss.columnCount));
    return 1;
}

void cSoundMan::ForgetTables() {
    m_ubr = SoundTableView{};
    m_buss = SoundTableView{};
    m_hasBankUse = false;
}

u32 cSoundMan::GetUbrCRC(const u8* row, ESoundUberTask task) const {
    // The row must belong to the table the task names, because each table has its own key offset.
    if (task == SOUND_UBER_TASK_SOUND) return m_ubr.rows ? load_be_u32(row + m_ubr.keyOffset) : 0;
    if (task == SOUND_UBER_TASK_BUSS) return m_buss.rows ? load_be_u32(row + m_buss.keyOffset) : 0;
    return 0;
}

u32 cSoundMan::GetBussCRC(const u8* row, ESoundUberTask task) const {
    return GetUbrCRC(row, task);
}

// With duplicate keys this returns whichever row it meets first: for keys 5, 7, 7, 7, 9 and alias
// 7 it is index 2, not 1. A caller needing the whole run must step back itself.
int cSoundMan::SearchForAlias(u32 alias) const {
    if (m_ubr.rows == nullptr || m_ubr.rowCount == 0) return -1;
    // The bounds are signed because `high` falls to -1 when the alias is below the first key.
    s32 low = 0, high = s32(m_ubr.rowCount) - 1;
    while (low <= high) {
        const s32 mid = (low + high) / 2;
        const u32 key = m_aliasMap[mid].key;
        if (key == alias) return mid;
        if (key < alias)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// Takes the row the search lands on, with no chance roll or weighting. The result 1 means only
// that the alias was found.
int cSoundMan::GetSound(SoundEntryBank& entry, u32 alias) {
    const int i = SearchForAlias(alias);
    if (i < 0) return 0;
    entry.SetSoundEntry(m_aliasMap[i].row, m_ubr.columns, int(m_ubr.columnCount));
    // The entry must be filled first, as the bank manager looks the handle up from it.
    entry.m_bankHandle = m_bankMan.GetBankHandle(entry);
    if (entry.GetTypeID() == 0) entry.ResolveSlotNum();
    return 1;
}

int cSoundMan::GetMultSettings(const u8* row, int& isStream, int& weight, int& chance) {
    u32 mask = 0;
    int group = 0;
    weight = 0;
    chance = 100;
    int seen = 0;
    // The scan stops once four settings are found; a missing column leaves its default, weight 0,
    // chance 100 or group 0.
    for (u32 c = 0; c < m_ubr.columnCount && seen < 4; c++) {
        const u8* d = m_ubr.columns + c * kUberColumnBytes;
        const u32 crc = load_be_u32(d), type = load_be_u32(d + 4), offset = load_be_u32(d + 8);
        if (SoundTableWidth(type) == 0) continue;
        const s32 v = SoundTableValue(row, type, offset);
        switch (crc) {
        case kSelColBankMask:
            mask = u32(v), seen++;
            break;
        case kSelColWeight:
            weight = s8(v), seen++;
            break;
        case kSelColGroup:
            group = s8(v), seen++;
            break;
        case kSelColChance:
            // Zero or a negative chance counts as 100, so an unset column does not silence the
            // sound.
            chance = s8(v) <= 0 ? 100 : s8(v);
            seen++;
            break;
        default:
            break;
        }
    }
    // The mask's top bit marks a streamed row, which needs no bank.
    if (mask & 0x80000000u) {
        isStream = 1;
    } else {
        isStream = 0;
        SoundEntryBank probe;
        probe.m_bankMask = mask;
        // Weight -1 tells GetSoundEntries to leave the row out, here because no bank answers its
        // mask.
        if (m_bankMan.GetBankHandle(probe) == BANKMAN_NOHANDLE) weight = -1;
    }
    return group;
}

int cSoundMan::SelectGroupEntry(const int* weights, int count) {
    // A lone candidate wins without a roll, even with weight 0.
    if (count <= 1) return 0;
    long long sum = 0;
    for (int i = 0; i < count; i++)
        sum += weights[i];
    const long long r = MathFunRandomI64(0, sum);
    long long low = 0;
    for (int i = 0; i < count; i++) {
        const long long high = low + weights[i];
        // Weights 1 and 3 give the ranges 0 to 1 and 1 to 4. Both ends are inclusive and the
        // earlier entry is tested first, so a roll of 1 picks the first and 2 picks the second.
        if (low <= r && r <= high) return i;
        low = high;
    }
    return count - 1;
}

bool cSoundMan::FillEntry(SoundEntry& entry, const u8* row, bool bank) {
    entry.SetSoundEntry(row, m_ubr.columns, int(m_ubr.columnCount));
    if (!bank) return true;
    // The cast holds only if the caller passed a SoundEntryBank, so `bank` must match the entry's
    // real type.
    auto& b = static_cast<SoundEntryBank&>(entry);
    b.m_bankHandle = m_bankMan.GetBankHandle(b);
    return b.ResolveSlotNum();
}

int cSoundMan::GetSoundEntries(SoundEntryPool& pool, u32 alias) {
    pool.Clear();
    int result = -1;
    int found = SearchForAlias(alias);
    if (found < 0) return -1;
    // The search may land inside a run of equal keys, so this steps back to its first row, whose
    // chance and kind decide for the alias.
    while (found > 0 && m_aliasMap[found - 1].key == alias)
        found--;
    const int rows = int(m_ubr.rowCount);
    bool first = true, bank = true;
    for (int r = found; r < rows && m_aliasMap[r].key == alias && !pool.Full();) {
        int isStream = 0, weight = 0, chance = 100;
        const int group = GetMultSettings(m_aliasMap[r].row, isStream, weight, chance);
        if (first) {
            // Only the first row's chance counts, and its kind holds for the whole alias.
            if (chance < MathFunRandomI64(0, 100)) return 0;
            // From here on -2 stands until an entry is added, telling an alias with nothing
            // playable from one that failed its roll.
            result = -2;
            bank = isStream == 0;
            first = false;
        }
        const u8* candidate = nullptr;
        // A row without a group stands alone, while a run of neighbours sharing a group yields one
        // candidate. Groups 0, 1, 1, 2 give at most three entries.
        if (group <= 0) {
            if (weight != -1) candidate = m_aliasMap[r].row;
            r++;
        } else {
            const u8* members[GROUP_CANDIDATES];
            int weights[GROUP_CANDIDATES];
            int n = 0;
            for (; r < rows && m_aliasMap[r].key == alias; r++) {
                int s = 0, w = 0, ch = 0;
                if (GetMultSettings(m_aliasMap[r].row, s, w, ch) != group) break;
                // Rows left out are still stepped over, so the outer loop resumes after the whole
                // group even when it has more than ten candidates.
                if (w == -1 || n >= GROUP_CANDIDATES) continue;
                members[n] = m_aliasMap[r].row;
                weights[n] = w;
                n++;
            }
            if (n > 0) candidate = members[SelectGroupEntry(weights, n)];
        }
        // `r` has already moved on in both branches, so skipping here cannot repeat a row.
        if (candidate == nullptr) continue;
        if (bank) {
            SoundEntryBank e;
            // A bank entry whose slot does not resolve is dropped, and the later rows still get
            // their turn.
            if (!FillEntry(e, candidate, true)) continue;
            pool.Add(e);
        } else {
            SoundEntryStream e;
            FillEntry(e, candidate, false);
            pool.Add(e);
        }
        result = 1;
    }
    return result;
}

void cSoundMan::SetSfxVol(float volume) {
    m_sfxVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    for (SoundEntryStream& e : m_schedule.m_streamEntries)
        e.m_changes |= SOUND_CHANGE_VOLUME;
}

int cSoundMan::InitStreams(void* buffer, int bytes, int count) {
    if (count < 0) count = 0;
    if (count > MAX_STREAMS) count = MAX_STREAMS;
    m_streamCount = u8(count);
    // Each channel gets an equal part and any remainder goes unused: 1000 bytes for 3 channels
    // gives 333 each. A count of 0 must not reach the division.
    m_streamBytes = count ? bytes / count : 0;
    for (int i = 0; i < count; i++) {
        SNDPLAYOPTS opts;
        SNDplaysetdef(&opts);
        void* part = static_cast<u8*>(buffer) + i * m_streamBytes;
        const int h = SNDSTRM_create(&opts, 10, 150, part, m_streamBytes);
        if (h < 0) {
            DebugMsg("sound: stream channel %d could not be made (%d)\n", i, h);
            // Channels made so far stay open, but m_streamsReady is not set; ShutdownStreams
            // destroys them.
            return -1;
        }
        m_streams[i].buffer = part;
        m_streams[i].handle = h;
    }
    m_streamsReady = true;
    return 0;
}

void cSoundMan::ShutdownStreams() {
    // All slots are visited whatever m_streamCount says, which also covers a start-up that stopped
    // halfway. The buffer is the caller's and is not freed.
    for (StreamChannel& s : m_streams) {
        if (s.handle >= 0) SNDSTRM_destroy(s.handle);
        s.buffer = nullptr;
        s.handle = SOUND_NO_HANDLE;
    }
    m_streamsReady = false;
}

void cSoundMan::PurgeStreams() {
    ++m_streamPurges;
    for (int i = 0; i < m_streamCount; i++)
        if (m_streams[i].handle >= 0) SNDSTRM_purge(m_streams[i].handle);
}

int cSoundMan::GetFreeStream() {
    if (!m_streamsReady) return -1;
    for (int i = 0; i < m_streamCount; i++) {
        SNDSTRMSTATUS s;
        // A channel is free when its status can be read and nothing is queued. It is not reserved,
        // so a second call before anything is queued can return the same handle.
        if (m_streams[i].handle >= 0 && SNDSTRM_status(m_streams[i].handle, &s) == 0 && s.queued == 0)
            return m_streams[i].handle;
    }
    OSReport("SOUND ERROR!!! CAN'T ALLOCATE STREAM!\n");
    return -1;
}

void cSoundMan::ServiceStreams() {
    for (SoundEntryStream& e : m_schedule.m_streamEntries)
        e.UpdatePlayStatus();
}

int cSoundMan::LoadLevelStreamFile(const char* path) {
    // The old archive goes first, so a failed load leaves none. The result is 0 either way;
    // m_archive tells whether one was added.
    RemoveLevelStreamFile();
    if (path == nullptr || !TLT_FileExists(path)) {
        DebugMsg("sound: stream archive %s not found\n", path ? path : "(none)");
        return 0;
    }
    FILEHANDLE handle = nullptr;
    if (!FILESYS_addbigsync(path, 0, 50, &handle)) {
        DebugMsg("sound: stream archive %s could not be added\n", path);
        return 0;
    }
    m_archive = handle;
    void* header = FILE_loadbigheader(path, 0);
    if (header != nullptr) {
        // Only the first 1024 bytes are kept: lookups are bounded by them.
        m_archiveHeader = Pvx_alloc("source/sound/soundman.cpp:archive", ARCHIVE_HEADER_BYTES, 0);
        if (m_archiveHeader) {
            std::memset(m_archiveHeader, 0, ARCHIVE_HEADER_BYTES);
            const int size = BIG_sizeofheader(header);
            // A 300-byte header is copied whole and the rest stays zero; one of 5000 bytes is cut
            // to its first 1024.
            std::memcpy(m_archiveHeader, header,
                        size > 0 && size < ARCHIVE_HEADER_BYTES ? size : ARCHIVE_HEADER_BYTES);
        }
        Pvx_free(header);
    }
    std::snprintf(m_archivePath, sizeof m_archivePath, "%s", path);
    return 0;
}

// The null tests and resets let this run with no archive loaded, or twice in a row.
void cSoundMan::RemoveLevelStreamFile() {
    if (m_archive != nullptr) FILESYS_delbigsync(m_archive, 50);
    if (m_archiveHeader) Pvx_free(m_archiveHeader);
    m_archiveHeader = nullptr;
    m_archive = nullptr;
}

void cSoundMan::PauseBankSounds(bool pause) {
    // The critical section spans the whole loop, so the bank entries are paused or resumed as one
    // step.
    SNDSYS_entercritical();
    for (SoundEntryBank& e : m_schedule.m_bankEntries) {
        if (pause) {
            e.SetNormSndVol(0.0f);
            e.SetSndPitch(0); // a zero pitch halts the voice
        } else {
            if (!e.m_positional) e.m_changes |= SOUND_CHANGE_VOLUME | SOUND_CHANGE_PITCH;
            // Resuming depends on m_normVolume and m_pitch still holding their values from before
            // the pause, so the setters must not store the pause's zeros there.
            e.SetNormSndVol(e.m_normVolume);
            e.SetSndPitch(e.m_pitch);
        }
    }
    SNDSYS_leavecritical();
    m_sfxPaused = pause ? 1 : 0;
}
