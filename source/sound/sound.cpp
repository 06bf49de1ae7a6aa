// The sound layer's side of the level loader: banks, the one-shot memory and the level's sound modules.
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"

#include "source/sound/ambientsound.h"

#include "lib/audio/snd.h"
#include "lib/system/big.h"
#include "platform/os/os.h"
#include "source/system/debugmsg.h"
#include "source/system/program.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

// Moves a level's audio from loading to playing and back. The tables are loaded first, then the
// music and the stream archive are opened; unloading goes the other way. One-shot banks share a
// single memory area, so one is held at a time, and a load state decides whether a request starts
// at once or waits. The ambient track is driven by one global event, whose handle tells whether a
// bed is playing.
int g_bDisableSound = 0;
cSoundMan g_SoundMan;
// Starts as idle, not as none. UnLoadOneShotSound acts in this state alone, so a bank is removed
// just when no load is running.
int g_OneShotLoadState = 2;
AmbientStreamSoundEvent gAmbientTrackEvent;
int g_hAmbientTrack = AMBIENT_NO_HANDLE;
int g_ambientSourceOnPlayer = 1;
CVector3 g_ambientSourcePos;

void SoundDisable(bool disable) {
    g_bDisableSound = disable ? 1 : 0;
}

bool IsSoundDisabled() {
    return g_bDisableSound != 0;
}

namespace {

// Block offsets are multiples of 32, so the alignment of this base is what puts each returned
// block on a 32-byte address.
alignas(64) u8 s_oneShotMemory[ONESHOT_MEMORY_BYTES];
int s_oneShotOffset = 0;
alignas(32) u8 g_OneShotStreamBuf[ONESHOT_WORK_BYTES];
// The request that arrived while a load ran (only the newest is kept).
int s_pendingBankId = -1;
char s_pendingFile[256] = {};

} // namespace

void* OneShotMalloc(int bytes) {
    const int rounded = (bytes + 31) & ~31; // every block on a 32-byte boundary
    // The test uses the rounded size: 33 bytes need 64 and are refused when 32 are left. The
    // offset moves just on success, so a refused request leaves the memory as it was.
    if (bytes <= 0 || rounded > ONESHOT_MEMORY_BYTES - s_oneShotOffset) {
        OSReport("OneShotMalloc: %d bytes do not fit the %d bytes of one-shot memory left\n", bytes,
                 ONESHOT_MEMORY_BYTES - s_oneShotOffset);
        return nullptr;
    }
    void* at = s_oneShotMemory + s_oneShotOffset;
    s_oneShotOffset += rounded;
    return at;
}

// The loader tells a damaged bank from one that could not be taken by the library's refusal.
static_assert(SND_ERR_REFUSED == TLT_SOUND_BANK_REFUSED);

int SoundLoadBank(unsigned char* bank, unsigned bytes) {
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    if (!bank) return -1;
    return g_SoundMan.m_bankMan.AddSoundBank(bank, bytes);
}

void UnLoadOneShotSound() {
    cSoundMan& m = g_SoundMan;
    if (g_bDisableSound || m.m_oneShotHandle < 0 || g_OneShotLoadState != 2) return;
    m.m_bankMan.RemoveSoundBank(m.m_oneShotHandle);
    m.m_oneShotBankId = -1;
    m.m_oneShotHandle = -1;
    g_OneShotLoadState = 0;
    // Single blocks are never freed. Winding the offset back to 0 reclaims the whole area, which
    // works because the removed bank was its one user.
    s_oneShotOffset = 0;
}

int LoadOneShotSoundMem(int bankId, char* bank, unsigned bytes) {
    cSoundMan& m = g_SoundMan;
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    if (!bank) return -1;
    // The id is recorded even for a refused bank, so asking for it again returns the stored error
    // without another attempt.
    if (bankId == m.m_oneShotBankId) return m.m_oneShotHandle;
    // The bank before lives in the one-shot memory the new one is about to take.
    UnLoadOneShotSound();
    // UnLoadOneShotSound leaves the offset alone when no bank is held, for example after a refusal
    // that had already taken header memory.
    s_oneShotOffset = 0;
    m.m_oneShotHandle = m.m_bankMan.LoadAsyncSoundBank(bankId, reinterpret_cast<unsigned char*>(bank), bytes,
                                                       OneShotMalloc);
    m.m_oneShotBankId = bankId;
    g_OneShotLoadState = 2;
    if (m.m_oneShotHandle >= 0) m.m_oneShotInstalls++;
    return m.m_oneShotHandle;
}

namespace {

void load_module(const char* path, void** data, int* size) {
    // A file still held from an earlier load is closed first. The size is zeroed before loading,
    // so a missing file leaves no stale length.
    if (*data) TLT_CloseFile(*data);
    *size = 0;
    *data = TLT_LoadFileNormal(path, size, 0);
    if (!*data) OSReport("Sound: %s not found\n", path);
}

} // namespace

void InitLevelSoundModules(int mission, int level) {
    char path[cSoundMan::PATH_SIZE];
    // The matching call below must run on every path; an early return added between them would
    // leave the warning off.
    TLT_ForceLoadFileNormalLocked(true);
    // `shooter_coop` shares the music of mission 1's levels.
    const int musicMission = IsCoopProgram() ? 1 : mission;
    std::snprintf(path, sizeof path, "data\\%d\\%d_%d\\sound\\%d_%dM.mtd", musicMission, musicMission, level,
                  musicMission, level);
    load_module(path, &g_SoundMan.m_musicMap, &g_SoundMan.m_musicMapSize);
    // Outside co-op, level 3 of mission 2 reads data\2\2_1\sound\2_1.ubr but keeps its own music
    // map, 2_3M.mtd.
    int tableLevel = mission == 2 ? 1 : level;
    std::snprintf(path, sizeof path, "data\\%d\\%d_%d\\sound\\%d_%d.ubr", mission, mission, tableLevel,
                  mission, tableLevel);
    load_module(path, &g_SoundMan.m_soundTable, &g_SoundMan.m_soundTableSize);
    TLT_ForceLoadFileNormalLocked(false);
}

void LoadLevelSoundModules(int mission, int level) {
    if (g_bDisableSound) return;
    cSoundMan& m = g_SoundMan;
    const int musicMission = IsCoopProgram() ? 1 : mission;
    std::snprintf(m.m_szMusicPath, sizeof m.m_szMusicPath, "data\\%d\\%d_%d\\sound\\main.mus", musicMission,
                  musicMission, level);
    std::snprintf(m.m_szStreamArchive, sizeof m.m_szStreamArchive, "data\\%d\\%d_%d\\sound\\%d%dStr.ast", mission,
                  mission, level, mission, level);
    music_Init(m.m_szMusicPath, 0);
    // A table that failed to load goes in as null with size 0, never with a negative length.
    m.InitLevel(m.m_soundTable, u32(m.m_soundTableSize > 0 ? m.m_soundTableSize : 0), nullptr, 0, mission, level);
    m.LoadLevelStreamFile(m.m_szStreamArchive);
    m.m_oneShotBankId = -1;
    g_OneShotLoadState = 2;
    s_oneShotOffset = 0;
    s_pendingBankId = -1;
    Kvt3SoundEvent::InitStaticData();
    g_hAmbientTrack = AMBIENT_NO_HANDLE;
    MusicPaused = 0;
    // Counts changes of key from one row to the next: keys 5, 5, 9 give 2. The figure is the
    // number of aliases as long as rows with equal keys are adjacent.
    int aliases = 0;
    for (u32 r = 0; r < m.m_ubr.rowCount; r++)
        aliases += r == 0 || m.m_aliasMap[r].key != m.m_aliasMap[r - 1].key;
    const int files = m.m_archiveHeader ? BIG_count(m.m_archiveHeader) : 0;
    int channels = 0;
    for (const cSoundMan::StreamChannel& c : m.m_streams)
        channels += c.handle >= 0;
    DebugMsg("sound: level %d_%d: %u table rows, %d aliases; stream archive %s with %d files; %d stream channels\n",
             mission, level, m.m_ubr.rowCount, aliases, m.m_archiveHeader ? m.m_archivePath : "(none)", files,
             channels);
}

void UnloadLevelSoundModules() {
    cSoundMan& m = g_SoundMan;
    if (!g_bDisableSound) {
        m.RemoveLevelStreamFile();
        music_Cleanup();
    }
    // InitLevel was given the table's bytes, so the manager lets go of its tables before those
    // bytes are closed.
    m.ForgetTables();
    if (m.m_musicMap) TLT_CloseFile(m.m_musicMap);
    if (m.m_soundTable) TLT_CloseFile(m.m_soundTable);
    m.RemoveSoundBanks();
    m.m_musicMap = m.m_soundTable = nullptr;
    m.m_musicMapSize = m.m_soundTableSize = 0;
    m.m_szLevelPath[0] = m.m_szMusicPath[0] = m.m_szStreamArchive[0] = 0;
    m.m_oneShotBankId = -1;
    m.m_oneShotHandle = -1;
    g_OneShotLoadState = 2;
    m.m_oneShotInstalls = 0;
    s_oneShotOffset = 0;
    s_pendingBankId = -1;
}

namespace {

void StartOneShotLoad(int bankId, const char* file) {
    cSoundMan& m = g_SoundMan;
    UnLoadOneShotSound();
    s_oneShotOffset = 0;
    m.m_oneShotHandle = m.m_bankMan.LoadAsyncSoundBank(bankId, file, g_OneShotStreamBuf, ONESHOT_WORK_BYTES,
                                                       OneShotMalloc);
    g_OneShotLoadState = 1;
    // Recorded when the load starts, not when it ends, so a repeated request for this bank is
    // ignored while it is still loading.
    m.m_oneShotBankId = bankId;
}

} // namespace

void LoadOneShotSound(int bankId, int mission, int level) {
    if (g_bDisableSound || bankId == g_SoundMan.m_oneShotBankId) return;
    // Sized like the waiting request's buffer, which lets the memcpy below copy the whole array.
    // Bank 3 of mission 1, level 2 gives data\1\1_2\sound\12L3.abk.
    char file[sizeof s_pendingFile];
    std::snprintf(file, sizeof file, "data\\%d\\%d_%d\\sound\\%d%dL%d.abk", mission, mission, level, mission, level,
                  bankId);
    if (g_OneShotLoadState == 1) {
        s_pendingBankId = bankId;
        std::memcpy(s_pendingFile, file, sizeof file);
        return;
    }
    StartOneShotLoad(bankId, file);
}

void UpdateOneShotSoundStatus() {
    if (g_OneShotLoadState != 1) return;
    const int status = g_SoundMan.m_bankMan.GetAsyncLoadStatus();
    // 1 and -1 leave the load open; any other status ends it, and 2 alone counts as an install.
    if (status == 1 || status == -1) return;
    // Set before the waiting request starts: UnLoadOneShotSound would not remove the bank just
    // loaded while the state is 1.
    g_OneShotLoadState = 2;
    if (status == 2) g_SoundMan.m_oneShotInstalls++;
    if (s_pendingBankId >= 0) {
        const int pending = s_pendingBankId;
        s_pendingBankId = -1;
        StartOneShotLoad(pending, s_pendingFile);
    }
}

void AmbientTrack_Select(int aliasCRC) {
    if (g_bDisableSound) return;
    gAmbientTrackEvent.m_requestedTrack = u32(aliasCRC);
    if (g_hAmbientTrack == AMBIENT_NO_HANDLE) {
        AmbientTrack_Start();
        return;
    }
    if (gAmbientTrackEvent.m_currentTrack == u32(aliasCRC)) return;
    g_hAmbientTrack = gAmbientTrackEvent.UpdateEvent(unsigned(g_hAmbientTrack), AmbientStreamSoundEvent::UPDATE_SWITCH);
}

void AmbientTrack_Start() {
    if (g_bDisableSound) return;
    gAmbientTrackEvent.m_azimuth = 0;
    gAmbientTrackEvent.m_distance = 0.0f;
    gAmbientTrackEvent.m_fadeInTicks = 70;
    gAmbientTrackEvent.m_fadeOutTicks = 70;
    const int handle = int(gAmbientTrackEvent.SendEvent());
    g_hAmbientTrack = handle;
    if (handle <= 0) {
        // The event answers 0 when nothing could be scheduled.
        DebugMsg("\n!!! WARNING !!!\nAmbientTrack_Start():  SendEvent() FAILED!!! (error == %d)\n", handle);
        // Turning 0 or an error into the no-handle value makes the next AmbientTrack_Select start
        // a bed instead of switching one.
        g_hAmbientTrack = AMBIENT_NO_HANDLE;
    }
}

void AmbientTrack_Volume(float volume) {
    if (g_bDisableSound || g_hAmbientTrack == AMBIENT_NO_HANDLE) return;
    gAmbientTrackEvent.m_volumeScale = volume;
    // The playing bed takes the level at the schedule's next update, not at the next switch.
    gAmbientTrackEvent.UpdateEvent(unsigned(g_hAmbientTrack), AmbientStreamSoundEvent::UPDATE_VOLUME);
}

void AmbientTrack_SetLocation(const CVector3* position) {
    if (g_bDisableSound || g_hAmbientTrack == AMBIENT_NO_HANDLE) return;
    // A null position just sets the flag; g_ambientSourcePos keeps the last fixed position.
    g_ambientSourceOnPlayer = position == nullptr;
    if (position) g_ambientSourcePos = *position;
}

void SoundGetOneShotBankID(int* id) {
    if (id) *id = g_SoundMan.m_oneShotBankId;
}

void SoundGetAmbientTrackEvent(int* event) {
    if (event) *event = int(gAmbientTrackEvent.m_currentTrack);
}

void SoundGetMusicEventID(int* event) {
    if (event) *event = gMusicCurEvent;
}

void SoundInstallLoaderLinks() {
    TLTSoundLinks links{};
    links.disabled = IsSoundDisabled;
    links.loadBank = SoundLoadBank;
    links.loadOneShotBank = LoadOneShotSoundMem;
    links.loadLevelModules = [](int mission, int level, int saveMission, int saveLevel) {
        // Must come first: the call below hands on the sound table loaded here.
        InitLevelSoundModules(mission, level);
        LoadLevelSoundModules(saveMission, saveLevel);
        std::snprintf(g_SoundMan.m_szLevelPath, sizeof g_SoundMan.m_szLevelPath, "data\\%d\\%d_%d\\", mission,
                      mission, level);
    };
    TLT_SetSoundLinks(links);
}
