// The sound layer's side of the level loader: banks, the one-shot memory and the level's sound modules.
#include "source/sound/sound.h"
#include "source/sound/soundsystem.h"

#include "lib/audio/snd.h"
#include "lib/system/big.h"
#include "platform/os/os.h"
#include "source/system/debugmsg.h"
#include "source/system/tlt.h"

#include <cstdio>
#include <cstring>

int g_bDisableSound = 0;
cSoundMan g_SoundMan;

void SoundDisable(bool disable) {
    g_bDisableSound = disable ? 1 : 0;
}

bool IsSoundDisabled() {
    return g_bDisableSound != 0;
}

namespace {

alignas(64) u8 s_oneShotMemory[ONESHOT_MEMORY_BYTES];
int s_oneShotOffset = 0;

} // namespace

void* OneShotMalloc(int bytes) {
    const int rounded = (bytes + 31) & ~31; // every block on a 32-byte boundary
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
    if (g_bDisableSound || m.m_oneShotHandle < 0 || m.m_oneShotState != 2) return;
    m.m_bankMan.RemoveSoundBank(m.m_oneShotHandle);
    m.m_oneShotBankId = -1;
    m.m_oneShotHandle = -1;
    m.m_oneShotState = 0;
    s_oneShotOffset = 0;
}

int LoadOneShotSoundMem(int bankId, char* bank, unsigned bytes) {
    cSoundMan& m = g_SoundMan;
    if (g_bDisableSound) return SOUND_ERROR_DISABLED;
    if (!bank) return -1;
    if (bankId == m.m_oneShotBankId) return m.m_oneShotHandle;
    // The bank before lives in the one-shot memory the new one is about to take.
    UnLoadOneShotSound();
    s_oneShotOffset = 0;
    m.m_oneShotHandle = m.m_bankMan.LoadAsyncSoundBank(bankId, reinterpret_cast<unsigned char*>(bank), bytes,
                                                       OneShotMalloc);
    m.m_oneShotBankId = bankId;
    m.m_oneShotState = 2;
    if (m.m_oneShotHandle >= 0) m.m_oneShotInstalls++;
    return m.m_oneShotHandle;
}

namespace {

void load_module(const char* path, void** data, int* size) {
    if (*data) TLT_CloseFile(*data);
    *size = 0;
    *data = TLT_LoadFileNormal(path, size, 0);
    if (!*data) OSReport("Sound: %s not found\n", path);
}

} // namespace

void InitLevelSoundModules(int mission, int level) {
    char path[cSoundMan::PATH_SIZE];
    TLT_ForceLoadFileNormalLocked(true);
    std::snprintf(path, sizeof path, "data\\%d\\%d_%d\\sound\\%d_%dM.mtd", mission, mission, level, mission,
                  level);
    load_module(path, &g_SoundMan.m_musicMap, &g_SoundMan.m_musicMapSize);
    int tableLevel = mission == 2 ? 1 : level;
    std::snprintf(path, sizeof path, "data\\%d\\%d_%d\\sound\\%d_%d.ubr", mission, mission, tableLevel,
                  mission, tableLevel);
    load_module(path, &g_SoundMan.m_soundTable, &g_SoundMan.m_soundTableSize);
    TLT_ForceLoadFileNormalLocked(false);
}

void LoadLevelSoundModules(int mission, int level) {
    if (g_bDisableSound) return;
    cSoundMan& m = g_SoundMan;
    std::snprintf(m.m_szMusicPath, sizeof m.m_szMusicPath, "data\\%d\\%d_%d\\sound\\main.mus", mission, mission,
                  level);
    std::snprintf(m.m_szStreamArchive, sizeof m.m_szStreamArchive, "data\\%d\\%d_%d\\sound\\%d%dStr.ast", mission,
                  mission, level, mission, level);
    m.InitLevel(m.m_soundTable, u32(m.m_soundTableSize > 0 ? m.m_soundTableSize : 0), nullptr, 0, mission, level);
    m.LoadLevelStreamFile(m.m_szStreamArchive);
    m.m_oneShotBankId = -1;
    m.m_oneShotState = 2;
    s_oneShotOffset = 0;
    Kvt3SoundEvent::InitStaticData();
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
    if (!g_bDisableSound) m.RemoveLevelStreamFile();
    m.ForgetTables();
    if (m.m_musicMap) TLT_CloseFile(m.m_musicMap);
    if (m.m_soundTable) TLT_CloseFile(m.m_soundTable);
    m.RemoveSoundBanks();
    m.m_musicMap = m.m_soundTable = nullptr;
    m.m_musicMapSize = m.m_soundTableSize = 0;
    m.m_szLevelPath[0] = m.m_szMusicPath[0] = m.m_szStreamArchive[0] = 0;
    m.m_oneShotBankId = -1;
    m.m_oneShotHandle = -1;
    m.m_oneShotState = 2;
    m.m_oneShotInstalls = 0;
    s_oneShotOffset = 0;
}

void SoundInstallLoaderLinks() {
    TLTSoundLinks links{};
    links.disabled = IsSoundDisabled;
    links.loadBank = SoundLoadBank;
    links.loadOneShotBank = LoadOneShotSoundMem;
    links.loadLevelModules = [](int mission, int level, int saveMission, int saveLevel) {
        InitLevelSoundModules(mission, level);
        LoadLevelSoundModules(saveMission, saveLevel);
        std::snprintf(g_SoundMan.m_szLevelPath, sizeof g_SoundMan.m_szLevelPath, "data\\%d\\%d_%d\\", mission,
                      mission, level);
    };
    TLT_SetSoundLinks(links);
}
