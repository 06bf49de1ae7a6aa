#pragma once
// The game settings: the one object (`g_GameSettings`) through which every subsystem reads and
// changes the game's persistent state, and the record that holds it (`SCoreGameSettings`), which
// lives in the persistent block that crosses the program's restart between levels
// (source/system/kvtloader.h). The object itself holds a pointer to that record plus per-run
// working fields; it is rebuilt at every start.
//
// Calling order: the constructor runs among the static constructors (it only takes the record's
// address); `Init` once per program start, before the profiles are used; everything else at any
// time on the main thread. Nothing here locks.
//
// Player slots (0-3) and profile indices (0-3) differ: a slot's profile is the one its entry of
// the profile-of-player table names. Queries by slot answer profile 0 when no mode maps slots to
// profiles. A slot, profile, layout, language or level number outside its range is ignored (or
// answered with the first entry): table entries may come from a damaged block or a card.
//
// The record is this program's own memory across a restart (the same binary reads it back), so it
// stays in native byte order; the profiles inside it have a big-endian card format (profile.h).
// Save slots, save points and level statistics (the save data inside the record and the working
// fields below that serve them) are defined in savedata.h.
//
// Neighbours. What the settings change in other subsystems (the input manager's inverted look and
// vibration block, the players' heads-up-display mode, the sound volumes, the shell's movie lists
// and co-op or multiplayer set-up flags) goes through `SGameSettingsLinks`, which those subsystems
// install at start; an unset link does nothing (answers false).

#include "platform/types.h"
#include "source/game_logic/configfile.h"
#include "source/game_logic/profile.h"
#include "source/game_logic/savedata.h"

#include <cstddef>

// --- the persistent record -----------------------------------------------------------------------

// Mode flags of SCoreGameSettings::modeFlags.
constexpr u32 MODE_FRIENDLY_FIRE = 1u << 31;
constexpr u32 MODE_MULTIPLAYER = 1u << 30;
constexpr u32 MODE_COOP_AUTO_SPLIT = 1u << 29;     // co-op: the split follows the players
constexpr u32 MODE_COOP_VERTICAL_SPLIT = 1u << 28; // co-op: the two views side by side
constexpr u32 MODE_COOP = 1u << 27;
constexpr u32 MODE_COOP_SHARE_HEALTH = 1u << 26;
constexpr u32 MODE_COOP_SHARE_AMMO = 1u << 25;
constexpr u32 MODE_TEAM_DEATHMATCH = 1u << 24;

constexpr int MAX_PLAYERS = 4;
constexpr int MAX_PROFILES = 4;
constexpr int MATCH_SLOTS = 8;
constexpr int MP_NAME_SIZE = 11;

// Multiplayer set-up of one human player (20 bytes).
struct SMPPlayerData {
    u8 team;               // 0 or 1
    u8 skin;               // 0-14
    char name[MP_NAME_SIZE];
    u8 maxHealth;          // the player object's health maximum
    u8 zero14;
    s8 port;               // controller port
    u8 port2;              // controller port again
    u8 optionBits;
    u8 kept[2];
};
static_assert(sizeof(SMPPlayerData) == 20);

// Deathmatch counters of one player.
struct SDMStats {
    s32 kept0;
    s32 kills;
    s32 deaths;
    s32 score;
    s32 teamKills;
    s32 kept20;
};
static_assert(sizeof(SDMStats) == 24);

// One player slot of a multiplayer match (20 bytes).
struct SMatchSlot {
    s8 character; // skin + 15 x team; -1 (255): slot empty
    u8 byte1;     // cleared by a total reset
    u8 kept2[2];
    s32 human;    // 1 when a human player holds the slot
    u8 kept8[12];
};
static_assert(sizeof(SMatchSlot) == 20);

struct SCoreGameSettings {
    static constexpr u32 RESERVED_BYTES = 205304; // what the persistent block reserves for it

    s32 language; // -1: never initialised
    SPlayerProfile profiles[MAX_PROFILES];
    SSaveData currentSave;          // the level being played
    SPlayerStats levelStartStats;   // snapshot at the level start or the last accumulation
    u8 numPlayers;
    u8 weaponSet;
    u8 gameKind; // 1 campaign, 2 multiplayer match, 5 co-op campaign
    u8 mpMap;
    u8 timeLimit;
    u8 killLimit;
    u8 botCount;
    u8 pad204835;
    SMPPlayerData humanPlayers[MAX_PLAYERS];
    u32 modeFlags;
    SDMStats dmStats[MATCH_SLOTS];
    s32 teamScores[2];
    SMatchSlot matchSlots[MATCH_SLOTS];
    s8 profileOfPlayer[MAX_PLAYERS];
    u8 pauseController; // 255: none
    u8 joinedPlayers;
    u8 teamDMMemory;
    u8 localizedPictures; // 1: the loading pictures of the language's own folder
    s32 lastGameSinglePlayer;

    void TotalReset();
    void ResetDMStats();
};

static_assert(sizeof(SCoreGameSettings) == 205292);
static_assert(offsetof(SCoreGameSettings, profiles) == 4);
static_assert(offsetof(SCoreGameSettings, currentSave) == 202340);
static_assert(offsetof(SCoreGameSettings, levelStartStats) == 204728);
static_assert(offsetof(SCoreGameSettings, numPlayers) == 204828);
static_assert(offsetof(SCoreGameSettings, humanPlayers) == 204836);
static_assert(offsetof(SCoreGameSettings, modeFlags) == 204916);
static_assert(offsetof(SCoreGameSettings, dmStats) == 204920);
static_assert(offsetof(SCoreGameSettings, teamScores) == 205112);
static_assert(offsetof(SCoreGameSettings, matchSlots) == 205120);
static_assert(offsetof(SCoreGameSettings, profileOfPlayer) == 205280);
static_assert(offsetof(SCoreGameSettings, lastGameSinglePlayer) == 205288);

// --- key maps ------------------------------------------------------------------------------------

// A key map: {event, key} pairs ended by an event of 0xFFFF, at most 64 pairs (256 bytes).
struct KEYMAP_PAIR {
    u16 event;
    u16 key;
};
constexpr int KEYMAP_PAIRS = 64;
constexpr u16 KEYMAP_END = 0xFFFF;
struct KEYMAP {
    KEYMAP_PAIR pairs[KEYMAP_PAIRS];
};
static_assert(sizeof(KEYMAP) == 256);

// --- links to the neighbours ---------------------------------------------------------------------

struct SGameSettingsLinks {
    bool (*shellSettingUpCoop)();        // the shell's co-op set-up flag
    bool (*shellSettingUpMultiplayer)(); // the shell's multiplayer set-up flag
    void (*initShellMovies)();           // ShellManager::InitMovies
    void (*setInvertedLook)(bool inverted);
    void (*setMasterBlockVibrations)(bool block, int port);
    void (*setHUDMode)(int slot, bool alwaysOn); // the player object's heads-up-display mode
    void (*soundSetVolumes)(float sfx, float music);
    KEYMAP* keymap;        // g_keymap, the shared single-player map
    KEYMAP* configKeymaps; // g_config_keymap: four maps, one per player slot
    // Save points and the save-point stream (savedata.cpp).
    bool (*pauseScreenActive)();               // the pause screen is taking input
    int (*triggeringPlayer)();                 // the index of the player who reached the save point
    void (*pushSaveScreen)(int player);        // opens the pause screen's save screen for that player
    void (*createProfileName)();               // the save pop-up's name entry for profile 0
    void (*storePlayerSaveData)(int player);   // the player in loop slot `player` writes its part
    void (*restorePlayerSaveData)(int player); // ... and reads it back
    // The level statistics (levelstats.cpp).
    bool (*playerStopsLevelTimer)(const CPlayerObject* player); // the player holds the level timer
    int (*shellStatsLevel)(); // the level the shell's statistics screen shows
};

// --- the settings object -------------------------------------------------------------------------

constexpr int SKU_US = 0;
constexpr int SKU_MULTI = 1;
constexpr int SKU_COUNT = 8;

constexpr int SHELL_MISSION = 1;
constexpr int SHELL_LEVEL = 16;

class CGameSettings {
public:
    CGameSettings();

    // The record this object works on (tests point it at a record of their own).
    SCoreGameSettings* Data() const { return m_pData; }
    void SetData(SCoreGameSettings* data) { m_pData = data; }
    void SetLinks(const SGameSettingsLinks& links) { m_links = links; }
    const SGameSettingsLinks& Links() const { return m_links; }

    // Start of a program run (see the algorithm in gamesettings.cpp).
    void Init();
    void PerformTotalReset();
    void PerformTotalReset(const char* name);
    void InitializeFinishedLevelData(int slot);

    // Profiles and players.
    SPlayerProfile* GetProfile(unsigned slot) const;
    const char* GetNameFromSettings(int slot) const;
    void CopyNameIntoSettings(const char* name, int slot);
    int GetProfileIndexFromPlayerID(int slot) const;
    int GetPlayerIDFromProfileIndex(int profile) const;
    u32 GetProfilesCRCValue() const;
    void RememberProfileDevices();
    void RestoreProfileDevices();

    // Progress: campaign or co-op fields, by the co-op context.
    bool InCoopContext() const;
    void UnlockLevel(int level, bool other);
    bool HasBeenUnlocked(int level) const;
    void AddCitation(int level);
    bool HasCitation(int level) const;
    void AddCheat(int n);
    bool HasCheat(int n) const;
    bool IsCheatActive(int n) const;
    void ActivateCheat(int n, bool on);
    void Set_currentDifficulty(int difficulty);
    int Get_currentDifficulty() const;
    void SetPrevMissionAndLevel(unsigned mission, unsigned level);

    // Missions and levels.
    void SetNextMissionAndLevel(unsigned mission, unsigned level, int savePoint);
    void SetCurrentMissionAndLevel(unsigned mission, unsigned level);
    unsigned GetNextMission() const { return m_nextMission; }
    unsigned GetNextLevel() const { return m_nextLevel; }
    int GetCurrentMission() const;
    int GetCurrentLevel() const;
    bool CurrentLevelIsShell() const;

    // Language and regional build.
    void Set_Language(int language);
    int Get_Language() const;
    void SetSkuType(CConfigFile& config);
    int GetSkuType() const { return m_sku; }
    // The language (and subtitles choice) a first start picks for a SKU and a console language.
    static int LanguageForSku(int sku, u8 consoleLanguage, bool* subtitles);

    // Controls.
    int Get_PlayerControllerSetting(int slot) const;
    void SetControllerButtons(int profile, int layout, const short* codes, int count);
    void GetControllerButtons(int profile, int layout, short* codes, int count) const;
    static void SetUpButtonConfig(int preset, short* codes);
    static void ButtonArrayToKeymap(const short* codes, KEYMAP* keymap);
    static void BindKeyToEvent(KEYMAP* keymap, u16 event, u16 key);
    void InitControllerFromOptions(int slot);
    void InitHUDFromOptions(int slot);
    void InitAudioFromOptions();
    int GetSoundModeValue(int slot) const;
    void SetSoundModeValue(int slot, int mode);

    // Cheats.
    void InitCheatsFromOptions();
    void ActivateCheatNamed_HugeArms();
    void ActivateCheatNamed_Unlock();
    void ActivateCheatNamed_All();
    void ActivateCheatNamed_BeatTheLevel();

    // Multiplayer.
    void Add_MPPlayerKilled(int killerTeam, int killerIndex, int victimTeam, int victimIndex);
    template <typename Node> void Add_MPPlayerKilled(Node* killer, Node* victim) {
        Add_MPPlayerKilled(killer->GetTeam(), killer->GetPlayerIndex(), victim->GetTeam(),
                           victim->GetPlayerIndex());
    }
    bool WasLastGameSinglePlayer() const;

    // The persistent block's validity.
    void SaveData();
    void LoadData();
    void Validate() {}
    bool IsDataValid() const { return m_bDataValid != 0; }

    // --- save data, save points and level statistics: declared here, defined with the save data
    // (savedata*.cpp, levelstats*.cpp) ---
    // Statistics of the level being played (levelstats.cpp); `player` is not used.
    void Set_shotsFired(int n, int player = 0);
    void Set_hits(int n, int player = 0);
    void Set_hitsTaken(int n, int player = 0);
    void Set_enemiesKilled(int n, int player = 0);
    void Set_shotLocation(int n, int location, int player = 0); // a location outside 0-6 is ignored
    void ResetLevelTimer();
    void UpdateLevelTimer(const CPlayerObject* player, int ticks);
    void ResetCurrentLevelStats();
    void GetLevelStats(SLevelStats& out) const;
    void GetTotalStatsForLevel(SLevelStats& out) const;
    void CalculateCumulativeStats();
    bool CalculatePerformanceRating(int& accuracy, int& hitsTaken, int& bonus) const;
    void CalculateLevelStats() const;
    void DoBeatTheLevelDuties(int level);
    void PerformLevelReset();

    // Player state in the current save data; `player` 0 or 1 (others are ignored / answer 0).
    void SetCurrentHealth(float health, int player);
    float GetCurrentHealth(int player) const;
    void SetCurrentWeapon(u32 weaponCrc, int player);
    bool GetCurrentWeapon(u32& weaponCrc, int player) const;
    void SetCurrentAmmo(u32 weaponCrc, int a, int b, int player);
    void GetCurrentAmmo(u32 weaponCrc, int& a, int& b, int player) const;
    void SetIfCurrentWeaponSelectable(u32 weaponCrc, bool on, int player);
    bool GetIfCurrentWeaponSelectable(u32 weaponCrc, int player) const;
    void SetCurrentCompartmentID(int slot, int id);
    int GetCurrentCompartmentID(int slot) const;
    int GetCurrentOneShotBankID() const;
    int GetCurrentSavePointID() const;

    // Finished-level records of player 0's profile (-1: no record for that mission and level).
    int PlayerLevelDataIndex(int mission, int level) const;
    void SetPlayersFinishedLevelSuccessfully(int mission, int level);
    void SetPlayersFinishedLevelHealth(int mission, int level, float health);
    bool GetPlayersFinishedLevelSuccessfully(int mission, int level) const;

    // Save points and save slots (savedata.cpp).
    void RegisterSavePoint(int id, bool soft);
    void TriggerSavePointResponse(int id, bool soft);
    void PerformSavePointResponse();
    void StoreSaveData(bool serialize);
    void StoreSaveData(int slot, int player);
    void RestoreSaveData(int slot, int player);
    void RestoreSaveData();
    void RestoreLevelStartData();
    void RestoreSlotBackup();
    void InvalidateSlotBackup();
    void RestoreSerializedData();
    void RestoreLevelAudio();
    void RestoreCoreLevelStats();
    SSaveData* GetSaveData(int slot, int player) const; // null for a slot or player out of range

    // The save-point stream; every call does nothing while no stream is being written or read.
    void SerializeValue(unsigned& value, int bits);
    void SerializeValue(int& value, int bits);
    void SerializeValue(bool& value);
    void SerializeValue(unsigned char& value); // 9 bits
    void SerializeValue(float& value);
    void SerializeValue(CVector3& value);
    void SerializeValue(CQuaternion& value);
    void SerializeDelta(const CMatrix& reference, CMatrix& value);
    bool SerializingIn() const { return m_serializeMode == SERIALIZE_READING; }
    bool SerializingOut() const { return m_serializeMode == SERIALIZE_WRITING; }


    // Working fields.
    SCoreGameSettings* m_pData;
    s32 m_rememberedDevices[MAX_PROFILES];
    u32 m_nextMission;
    u32 m_nextLevel;
    s32 m_bDataValid;
    s32 m_popUpFlag;
    s32 m_sku;
    s32 m_saveSlot;
    s32 m_savePlayer;
    s32 m_serializeMode;
    s32 m_savePointRequest;
    s32 m_savePointSoft;
    SSaveData m_levelStartSaveData;
    s32 m_bSlotBackupValid;
    SSaveData m_slotBackup;
    CMovieSettings m_movieSettings;

private:
    SPlayerProfile& Profile(int index) const; // index clamped to 0-3
    SGameSettingsLinks m_links;
};

extern CGameSettings g_GameSettings;

// --- mode globals of the program's start-up ------------------------------------------------------

// The level-run flags through which scripts, menus and the loop end a level run.
struct SGameFlow {
    s32 m_bInGameLoop;
    s32 m_bInShell;
    s32 m_bEndLevel;
    s32 m_bExitLevel;
    s32 m_bReloadLevel;
    s32 m_bLevelEndSave; // the level's end offers saving: a save made now goes on to the next level
};

extern SGameFlow g_GameFlow;
extern int g_bInMultiplayerMode;
extern int g_bTeamDM;
extern int g_bCoopMultiplayer;
extern int g_NumPlayers;
extern int g_bMPEndLevel; // a multiplayer match has reached its end
