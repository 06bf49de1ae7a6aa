// The game settings: construction, the start of a run, the total resets, profiles by player slot,
// language and regional build, missions and levels, and the persistent block's validity.
#include "source/game_logic/gamesettings.h"

#include "platform/os/os.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/language.h"
#include "source/system/debugmsg.h"
#include "source/system/kvtloader.h"

#include <cstdio>
#include <cstring>

// Holds the persistent record to a usable state from program start to level change. Init checks
// the loader's validity flag, resets the record if needed, reads the config file for movies and
// regional build, then restores the mode globals from the record's flags. The other methods are
// thin accessors over the record behind m_pData, with out-of-range slots and profiles falling back
// to the first entry. Next mission and level, the regional build and the validity copy live in the
// object instead, so Init must run before they mean anything.
CGameSettings g_GameSettings;

namespace {

// Console languages that pick a language of their own in the multi-language build.
constexpr u8 kConsoleSpanish = 3;
constexpr u8 kConsoleItalian = 4;
constexpr u8 kConsoleDutch = 5;

// The position in this table is the SKU number that LanguageForSku switches on, so the order must
// match its cases: "ger" is entry 3 and gives German.
const char* const kSkuNames[SKU_COUNT] = {"us", "multi", "fre", "ger", "spa", "kr", "tw", "jp"};

// Folds ASCII letters only. The loop stops at the shorter string's end.
bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    // True only when both strings ended together, so "us" does not match "usa".
    return *a == *b;
}

} // namespace

CGameSettings::CGameSettings()
    : m_pData(KvtLoader::GameData()), m_rememberedDevices{}, m_nextMission(SHELL_MISSION),
      m_nextLevel(SHELL_LEVEL), m_bDataValid(0), m_popUpFlag(1), m_sku(SKU_US), m_saveSlot(0),
      m_savePlayer(0), m_serializeMode(0), m_savePointRequest(0), m_savePointSoft(0),
      m_bSlotBackupValid(0), m_links{} {}

// An index outside the range gives profile 0, not the nearest one: 7 gives 0, not 3. The reference
// is writable although the method is const, because the record is reached through a pointer.
SPlayerProfile& CGameSettings::Profile(int index) const {
    return m_pData->profiles[(index >= 0 && index < MAX_PROFILES) ? index : 0];
}

// --- the start of a run --------------------------------------------------------------------------

int CGameSettings::LanguageForSku(int sku, u8 consoleLanguage, bool* subtitles) {
    switch (sku) {
    case SKU_US:
        return LANGUAGE_ENGLISH;
    // The only case that writes *subtitles; for the other SKUs the caller's value stays as it was.
    case SKU_MULTI:
        *subtitles = true;
        if (consoleLanguage == kConsoleSpanish) return LANGUAGE_SPANISH;
        if (consoleLanguage == kConsoleItalian) return LANGUAGE_ITALIAN;
        if (consoleLanguage == kConsoleDutch) return LANGUAGE_DUTCH;
        *subtitles = false;
        return LANGUAGE_ENGLISH_UK;
    case 2:
        return LANGUAGE_FRENCH;
    case 3:
        return LANGUAGE_GERMAN;
    case 4:
        return LANGUAGE_SPANISH;
    case 5:
        return LANGUAGE_KOREAN;
    case 6:
        return LANGUAGE_TCHINESE;
    case 7:
        return LANGUAGE_JAPANESE;
    default:
        return LANGUAGE_ENGLISH;
    }
}

void CGameSettings::Init() {
    SCoreGameSettings* data = m_pData;
    // A record that is not marked valid may hold anything, so it is rebuilt before any field is
    // read. TotalReset leaves the language alone, so the -1 set here survives to trigger the
    // first-start choice further down.
    if (KvtLoader::Instance()->m_bGameDataValid != 1) {
        data->language = -1;
        PerformTotalReset();
    }
    DebugMsg("(FYI) sizeof( SCoreGameSettings ) = %d bytes.  Reserved = %d bytes\n",
             static_cast<int>(sizeof(SCoreGameSettings)),
             static_cast<int>(SCoreGameSettings::RESERVED_BYTES));
    DebugMsg("(FYI) sizeof( SPlayerProfile    ) = %d bytes.\n", static_cast<int>(sizeof(SPlayerProfile)));

    // Must follow the reset, which clears m_bDataValid; this takes the loader's flag again.
    LoadData();
    g_GameFlow.m_bInShell = CurrentLevelIsShell() ? 1 : 0;

    {
        CConfigFile config("data\\game.cfg");
        m_movieSettings.Load(config, GetCurrentMission(), GetCurrentLevel());
        // Has to come before the language choice, which depends on m_sku.
        SetSkuType(config);
    }

    if (data->language == -1) {
        SPlayerProfile* player0 = GetProfile(0);
        bool subtitles = player0->HasOption(OPTION_SUBTITLES);
        int language = LanguageForSku(m_sku, OSGetLanguage(), &subtitles);
        if (m_sku == SKU_MULTI) player0->SetOption(OPTION_SUBTITLES, subtitles);
        Set_Language(language);
    }

    if (m_links.initShellMovies) m_links.initShellMovies();

    // The mode globals start from their static defaults on each run, so after a completed level
    // they are rebuilt from the record's flags. In the shell they keep those defaults.
    if (m_bDataValid && data->currentSave.LevelCompleted()) {
        if (!CurrentLevelIsShell()) {
            g_bInMultiplayerMode = (data->modeFlags & MODE_MULTIPLAYER) ? 1 : 0;
            g_bTeamDM = (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1 : 0;
            g_bCoopMultiplayer = (data->modeFlags & MODE_COOP) ? 1 : 0;
            // Multiplayer is tested first: if both flags are set, the player count comes from the
            // record and not from the fixed co-op count of 2.
            if (g_bInMultiplayerMode) {
                data->lastGameSinglePlayer = 0;
                // The count indexes the four players' records: keep it in range.
                g_NumPlayers =
                    (data->numPlayers >= 1 && data->numPlayers <= MAX_PLAYERS) ? data->numPlayers : 1;
            } else if (g_bCoopMultiplayer) {
                data->lastGameSinglePlayer = 0;
                g_NumPlayers = 2;
            } else {
                g_NumPlayers = 1;
            }
        }
        DebugMsg("Beat level %d\n", GetProfile(0)->lastCampaignLevel);
    }

    // Clearing comes last because the block above reads the completed flag. Clearing it earlier
    // would skip the restoring of the mode.
    data->currentSave.stats.Reset();
    data->levelStartStats.Reset();
    data->currentSave.SetLevelCompleted(false);
    InitControllerFromOptions(0);
    m_bSlotBackupValid = 0;
}

// The record is reset first, as that makes slot n map to profile n again. The GetProfile calls and
// the loop over slots below then reach each of the four profiles once.
void CGameSettings::PerformTotalReset() {
    m_pData->TotalReset();
    for (SPlayerProfile& profile : m_pData->profiles)
        for (int layout = 0; layout < CUSTOM_LAYOUTS; ++layout)
            SetUpButtonConfig(0, profile.customLayout[layout]);
    m_nextMission = SHELL_MISSION;
    m_nextLevel = SHELL_LEVEL;
    m_bDataValid = 0;
    m_popUpFlag = 1;
    GetProfile(0)->SetName("DEFAULT");
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        InitializeFinishedLevelData(slot);
    UnlockLevel(1, false);
    UnlockLevel(1, true);
}

void CGameSettings::PerformTotalReset(const char* name) {
    PerformTotalReset();
    GetProfile(0)->SetName(name);
}

// Fills the records in two runs, mission 1 first and mission 5 from index PROFILE_LEVELS on, with
// levels counted from 1 in each.
void CGameSettings::InitializeFinishedLevelData(int slot) {
    SPlayerProfile* profile = GetProfile(static_cast<unsigned>(slot));
    for (int i = 0; i < PROFILE_FINISHED_LEVELS; ++i) {
        SFinishedLevel& record = profile->finishedLevels[i];
        u8 mission = i < PROFILE_LEVELS ? 1 : 5;
        u8 level = static_cast<u8>(i % PROFILE_LEVELS + 1);
        // Mission goes in the top byte and level in the next, with the low 16 bits zero: index 0
        // gives 0x01010000, index PROFILE_LEVELS gives 0x05010000.
        record.word = (u32(mission) << 24) | (u32(level) << 16);
        record.health = 0.0f;
    }
}

// --- profiles by player slot ---------------------------------------------------------------------

SPlayerProfile* CGameSettings::GetProfile(unsigned slot) const {
    // A negative slot cast to unsigned becomes huge and also lands here. Slot 0 is still looked up
    // in the table: if its entry is 2, slot 9 answers profile 2. Profile() then catches a bad
    // table entry.
    if (slot >= static_cast<unsigned>(MAX_PLAYERS)) slot = 0;
    return &Profile(m_pData->profileOfPlayer[slot]);
}

const char* CGameSettings::GetNameFromSettings(int slot) const {
    return GetProfile(static_cast<unsigned>(slot))->name;
}

void CGameSettings::CopyNameIntoSettings(const char* name, int slot) {
    GetProfile(static_cast<unsigned>(slot))->SetName(name, PROFILE_NAME_CHARS);
}

// Unlike GetProfile, this ignores the table and answers 0 unless a multiplayer or co-op mode is
// running or being set up in the shell.
int CGameSettings::GetProfileIndexFromPlayerID(int slot) const {
    bool mapped = g_bCoopMultiplayer || g_bInMultiplayerMode ||
                  (m_links.shellSettingUpCoop && m_links.shellSettingUpCoop()) ||
                  (m_links.shellSettingUpMultiplayer && m_links.shellSettingUpMultiplayer());
    if (!mapped || slot < 0 || slot >= MAX_PLAYERS) return 0;
    int profile = m_pData->profileOfPlayer[slot];
    return (profile >= 0 && profile < MAX_PROFILES) ? profile : 0;
}

// The reverse lookup. With the table {2, 0, 1, 3}, profile 1 gives slot 2. If two slots share a
// profile the lower one wins, and a profile no slot uses gives 0, which looks the same as slot 0.
int CGameSettings::GetPlayerIDFromProfileIndex(int profile) const {
    bool mapped = g_bCoopMultiplayer || g_bInMultiplayerMode ||
                  (m_links.shellSettingUpCoop && m_links.shellSettingUpCoop()) ||
                  (m_links.shellSettingUpMultiplayer && m_links.shellSettingUpMultiplayer());
    if (!mapped) return 0;
    for (int slot = 0; slot < MAX_PLAYERS; ++slot)
        if (m_pData->profileOfPlayer[slot] == profile) return slot;
    return 0;
}

u32 CGameSettings::GetProfilesCRCValue() const {
    return ProfilesCardCRC(m_pData->profiles, MAX_PROFILES);
}

// The copy is kept in the object, outside the record, so it outlasts an overwrite of the profiles
// but not a restart.
void CGameSettings::RememberProfileDevices() {
    for (int i = 0; i < MAX_PROFILES; ++i)
        m_rememberedDevices[i] = m_pData->profiles[i].cardDevice;
}

// Call only after RememberProfileDevices: the array starts as zeros, which would otherwise be
// written into all four profiles.
void CGameSettings::RestoreProfileDevices() {
    for (int i = 0; i < MAX_PROFILES; ++i)
        m_pData->profiles[i].cardDevice = m_rememberedDevices[i];
}

// --- missions and levels -------------------------------------------------------------------------

void CGameSettings::SetNextMissionAndLevel(unsigned mission, unsigned level, int savePoint) {
    m_nextMission = mission;
    m_nextLevel = level;
    // Takes effect on the current save at once, while the mission and level above only wait in the
    // object.
    m_pData->currentSave.SetSavePoint(savePoint);
}

void CGameSettings::SetCurrentMissionAndLevel(unsigned mission, unsigned level) {
    m_pData->currentSave.SetMissionAndLevel(mission, level);
}

int CGameSettings::GetCurrentMission() const {
    return m_pData->currentSave.Mission();
}

int CGameSettings::GetCurrentLevel() const {
    return m_pData->currentSave.Level();
}

bool CGameSettings::CurrentLevelIsShell() const {
    return GetCurrentMission() == SHELL_MISSION && GetCurrentLevel() == SHELL_LEVEL;
}

// --- language and regional build -----------------------------------------------------------------

void CGameSettings::Set_Language(int) {
    // This build plays in its one language whatever was asked.
    m_pData->language = LANGUAGE_ENGLISH;
}

int CGameSettings::Get_Language() const {
    return m_pData->language;
}

void CGameSettings::SetSkuType(CConfigFile& config) {
    char text[40] = {};
    // Set before the search, so a missing section, a missing key or an unknown name all leave the
    // US build.
    m_sku = SKU_US;
    if (config.SetSection("game") && config.AsString("sku", text, sizeof text)) {
        for (int sku = 0; sku < SKU_COUNT; ++sku) {
            if (SameIgnoringCase(text, kSkuNames[sku])) {
                m_sku = sku;
                return;
            }
        }
    }
    DebugMsg("Invalid SKU in game.cfg!\n");
}

// --- the persistent block's validity -------------------------------------------------------------

void CGameSettings::SaveData() {
    // m_bDataValid is not refreshed here; IsDataValid keeps its old answer until LoadData runs.
    KvtLoader::Instance()->ValidateGameData();
}

void CGameSettings::LoadData() {
    m_bDataValid = KvtLoader::Instance()->m_bGameDataValid;
}

bool CGameSettings::WasLastGameSinglePlayer() const {
    return m_pData->lastGameSinglePlayer != 0;
}

// --- the record's resets -------------------------------------------------------------------------

void SCoreGameSettings::TotalReset() {
    // Only the multiplayer bit is cleared. Co-op, split-screen and the other mode flags survive a
    // total reset, as do the language and the deathmatch counters.
    modeFlags &= ~MODE_MULTIPLAYER;
    weaponSet = 1;
    lastGameSinglePlayer = 1;
    numPlayers = 1;
    for (int i = 0; i < MAX_PLAYERS; ++i)
        profileOfPlayer[i] = static_cast<s8>(i);
    teamScores[0] = teamScores[1] = 0;
    for (int i = 0; i < MAX_PLAYERS; ++i) {
        SMPPlayerData& player = humanPlayers[i];
        std::memset(player.name, 0, sizeof player.name);
        std::snprintf(player.name, sizeof player.name, "Player %d", i + 1);
        player.maxHealth = 100;
        player.zero14 = 0;
        player.port = static_cast<s8>(i);
        player.port2 = static_cast<u8>(i);
        // Sets bits 3, 4 and 6, clears bits 5 and 7 and keeps the low three: 0x00 becomes 0x58 and
        // 0xFF becomes 0x5F.
        player.optionBits = static_cast<u8>((player.optionBits | 0x58u) & ~0xA0u);
    }
    for (SMatchSlot& slot : matchSlots)
        slot.byte1 = 0;
    for (SPlayerProfile& profile : profiles)
        profile.TotalReset();
    currentSave.TotalReset();
    // Done after the save's own reset so that CurrentLevelIsShell holds when Init asks.
    currentSave.SetMissionAndLevel(SHELL_MISSION, SHELL_LEVEL);
    teamDMMemory = 0;
    pauseController = 255;
}

void SCoreGameSettings::ResetDMStats() {
    // Covers all eight match slots, bots included; TotalReset clears only the team scores.
    std::memset(dmStats, 0, sizeof dmStats);
    teamScores[0] = teamScores[1] = 0;
}

// --- the mode globals ----------------------------------------------------------------------------

SGameFlow g_GameFlow = {};
// These defaults describe a one-player game outside any mode. Init replaces them only when a valid
// record says a level other than the shell was completed.
int g_bInMultiplayerMode = 0;
int g_bTeamDM = 1;
int g_bCoopMultiplayer = 0;
int g_NumPlayers = 1;
int g_bMPEndLevel = 0;
