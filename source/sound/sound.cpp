// The sound layer's placeholder: the loader's calls with their bookkeeping, no audio.
#include "source/sound/sound.h"

#include "platform/os/os.h"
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

void SoundLoadBank(unsigned char* bank) {
    if (g_bDisableSound || !bank) return;
    g_SoundMan.m_numBanks++;
}

void LoadOneShotSoundMem(int bankId, char* bank) {
    if (g_bDisableSound || !bank || bankId == g_SoundMan.m_oneShotBankId) return;
    g_SoundMan.m_oneShotBankId = bankId;
    g_SoundMan.m_oneShotInstalls++;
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
    std::snprintf(path, sizeof path, "data\\%d\\%d_%d\\sound\\%d_%dM.mpf", mission, mission, level, mission,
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
    std::snprintf(g_SoundMan.m_szMusicPath, sizeof g_SoundMan.m_szMusicPath,
                  "data\\%d\\%d_%d\\sound\\main.mus", mission, mission, level);
    std::snprintf(g_SoundMan.m_szStreamArchive, sizeof g_SoundMan.m_szStreamArchive,
                  "data\\%d\\%d_%d\\sound\\%d%dStr.ast", mission, mission, level, mission, level);
    g_SoundMan.m_oneShotBankId = -1;
}

void UnloadLevelSoundModules() {
    if (g_SoundMan.m_musicMap) TLT_CloseFile(g_SoundMan.m_musicMap);
    if (g_SoundMan.m_soundTable) TLT_CloseFile(g_SoundMan.m_soundTable);
    g_SoundMan = cSoundMan();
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
