// The game settings: resets, the start of a run, progress and cheats by context, controls and key
// maps, multiplayer scoring, and the guards on slots, profiles and languages.
#include "lib/system/filesys.h"
#include "lib/system/thread.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/language.h"
#include "source/system/kvtloader.h"
#include "source/system/pvx_alloc.h"
#include "tests/devices/device_test.h"
#include "tests/settings/settings_test.h"
#include "tools/config/gamecfg_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One code for each layout position, where -1 means that nothing is bound there. The position
// decides which event gets the code; LayoutsBindTheirEvents lists the pairs.
constexpr short kPreset0[LAYOUT_CODES] = {18, 16, 15, 17, 0x800, 0x200, 0, 1, 0x100, 0x400, 1, 0x100, -1, 16};
constexpr short kPreset1[LAYOUT_CODES] = {18, 16, 17, 21, 0x800, 4, 6, 7, 2, 0x400, 1, 2, -1, 0x200};

// What the settings told their neighbours.
struct Recorder {
    // These hold -1 until their link is called. They are ints even where the link passes a bool,
    // so "not called" stays apart from false.
    int invertedLook = -1;
    int vibrationBlock = -1;
    int vibrationPort = -1;
    int hudSlot = -1;
    int hudAlwaysOn = -1;
    float sfx = -1.0f;
    float music = -1.0f;
    // These two go the other way: a test sets them, and the settings read them through the shell
    // links.
    bool shellCoop = false;
    bool shellMultiplayer = false;
    int moviesLoaded = 0;
};
// The link lambdas below capture nothing, so what they record has to live in a global. SetUp
// replaces it before each test.
Recorder g_rec;

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        m_core = settings_test::NewCore();
        // The tests use an object of their own instead of g_GameSettings, so it needs its data and
        // links set before any call.
        m_settings = std::make_unique<CGameSettings>();
        m_settings->SetData(m_core.get());
        g_rec = Recorder{};
        // The braces clear every link that is not filled in below.
        SGameSettingsLinks links = {};
        links.shellSettingUpCoop = [] { return g_rec.shellCoop; };
        links.shellSettingUpMultiplayer = [] { return g_rec.shellMultiplayer; };
        links.initShellMovies = [] { ++g_rec.moviesLoaded; };
        links.setInvertedLook = [](bool on) { g_rec.invertedLook = on; };
        links.setMasterBlockVibrations = [](bool block, int port) {
            g_rec.vibrationBlock = block;
            g_rec.vibrationPort = port;
        };
        links.setHUDMode = [](int slot, bool on) {
            g_rec.hudSlot = slot;
            g_rec.hudAlwaysOn = on;
        };
        links.soundSetVolumes = [](float sfx, float music) {
            g_rec.sfx = sfx;
            g_rec.music = music;
        };
        links.keymap = &m_keymap;
        links.configKeymaps = m_configKeymaps;
        m_settings->SetLinks(links);
        ResetGlobals();
        for (KEYMAP* map :
             {&m_keymap, &m_configKeymaps[0], &m_configKeymaps[1], &m_configKeymaps[2], &m_configKeymaps[3]})
            FillKeymap(map);
    }
    void TearDown() override {
        // The mode globals, the cheats and the console's sound mode outlive the fixture, so they
        // are put back for the tests that follow.
        ResetGlobals();
        OSSetSoundMode(OS_SOUND_MODE_STEREO);
    }
    static void ResetGlobals() {
        g_bInMultiplayerMode = 0;
        g_bTeamDM = 1;
        g_bCoopMultiplayer = 0;
        g_NumPlayers = 1;
        g_bMPEndLevel = 0;
        g_GameFlow = {};
        g_cheats.Reset();
    }
    // Events 1-25 bound to key 0x7777, then the end marker.
    static void FillKeymap(KEYMAP* map) {
        for (KEYMAP_PAIR& p : map->pairs)
            p = {0x5555, 0x5555};
        for (int i = 0; i < 25; ++i)
            map->pairs[i] = {static_cast<u16>(i + 1), 0x7777};
        map->pairs[25] = {KEYMAP_END, 0};
        // Shares its event number with a real pair, so a search that runs past the marker would
        // change or return this one.
        map->pairs[26] = {6, 0x7777}; // after the end: never bound
    }
    // Stops at the end marker. 0xBEEF stands for an event that was not found, which differs from
    // both fill values and from the 0xFFFF of an unbound position.
    static u16 KeyOf(const KEYMAP& map, u16 event) {
        for (const KEYMAP_PAIR& p : map.pairs) {
            if (p.event == KEYMAP_END) break;
            if (p.event == event) return p.key;
        }
        return 0xBEEF;
    }

    CGameSettings& S() { return *m_settings; }
    // Picks a profile by its place in the storage, not by player slot; the two differ once
    // profileOfPlayer is changed.
    SPlayerProfile& P(int i) { return m_core->profiles[i]; }

    std::unique_ptr<SCoreGameSettings> m_core;
    std::unique_ptr<CGameSettings> m_settings;
    KEYMAP m_keymap;
    KEYMAP m_configKeymaps[4];
};

TEST_F(Settings, TotalResetDefaults) {
    // Values are dirtied first, so that the checks can tell a field that was reset from one that
    // is deliberately kept. Mono also decides the default sound format below.
    OSSetSoundMode(OS_SOUND_MODE_MONO);
    g_cheats.Set(CHEAT_INVINCIBILITY, true);
    P(0).controllerOptions.spare = 0x42;
    P(0).SetOptionFlags(0x70100000u); // bits 30-28 set, bit 20 kept
    P(2).mpPreferences = 0xAB;
    m_core->modeFlags = MODE_MULTIPLAYER | MODE_COOP;
    m_core->humanPlayers[1].optionBits = 0xA7;
    m_core->matchSlots[5].byte1 = 9;
    m_core->matchSlots[5].character = 33;
    S().PerformTotalReset();

    EXPECT_TRUE(S().CurrentLevelIsShell());
    EXPECT_EQ(S().GetNextMission(), 1u);
    EXPECT_EQ(S().GetNextLevel(), 16u);
    EXPECT_FALSE(S().IsDataValid());
    EXPECT_EQ(m_core->numPlayers, 1);
    EXPECT_EQ(m_core->weaponSet, 1);
    EXPECT_EQ(m_core->lastGameSinglePlayer, 1);
    EXPECT_EQ(m_core->modeFlags, MODE_COOP) << "only the multiplayer bit is cleared";
    EXPECT_EQ(m_core->pauseController, 255);
    EXPECT_EQ(m_core->teamDMMemory, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_core->profileOfPlayer[i], i);
        const SMPPlayerData& h = m_core->humanPlayers[i];
        EXPECT_EQ(std::string(h.name), "Player " + std::to_string(i + 1));
        EXPECT_EQ(h.maxHealth, 100);
        EXPECT_EQ(h.port, i);
        EXPECT_EQ(h.port2, i);
    }
    // 0xA7 is 1010 0111. Clearing bits 7 and 5 leaves 0000 0111, and setting bits 6, 4 and 3 gives
    // 0101 1111, which is 0x5F.
    EXPECT_EQ(m_core->humanPlayers[1].optionBits, 0x5F) << "bits 6, 4, 3 set, 7 and 5 cleared, others kept";
    // Only part of a match slot is reset: byte1 goes back to 0, while the character chosen for the
    // slot stays.
    EXPECT_EQ(m_core->matchSlots[5].byte1, 0);
    EXPECT_EQ(m_core->matchSlots[5].character, 33);

    const SPlayerProfile& p = P(0);
    EXPECT_STREQ(p.name, "DEFAULT");
    EXPECT_EQ(p.cardDevice, 2989);
    EXPECT_EQ(p.controllerSetting, 0);
    EXPECT_EQ(p.difficulty, 2);
    EXPECT_FLOAT_EQ(p.sfxVolume, 0.8f);
    EXPECT_FLOAT_EQ(p.musicVolume, 0.8f);
    EXPECT_EQ(p.soundFormat, 2) << "the console is set to mono";
    EXPECT_FLOAT_EQ(p.controllerOptions.analogSensitivity, 0.3f);
    EXPECT_FLOAT_EQ(p.controllerOptions.turnSpeed, 0.5f);
    EXPECT_EQ(p.controllerOptions.invertY, 0);
    EXPECT_EQ(p.controllerOptions.crosshairs, 1);
    EXPECT_EQ(p.controllerOptions.vibration, 1);
    EXPECT_EQ(p.controllerOptions.spare, 0x42);
    // Compares only the upper 16 bits. Bit 20 was set before the reset and has to survive beside
    // the two default options.
    EXPECT_EQ(p.GetOptionFlags() >> 16, (OPTION_SUBTITLES | OPTION_HUD_ALWAYS_ON | (1u << 20)) >> 16);
    EXPECT_EQ(std::memcmp(p.customLayout[0], kPreset0, sizeof kPreset0), 0);
    EXPECT_EQ(std::memcmp(p.customLayout[1], kPreset0, sizeof kPreset0), 0);
    EXPECT_EQ(p.lastMission, 1);
    EXPECT_EQ(p.lastCampaignLevel, 1);
    EXPECT_EQ(p.coopDifficulty, 2);
    EXPECT_EQ(p.lastCoopLevel, 1);
    EXPECT_STREQ(p.onlineName, "DEFAULT");
    EXPECT_EQ(p.onlineOptionB, 15);
    EXPECT_EQ(p.weaponSet, 0x11);
    // The low byte 0xAB was there before the reset; only the fields above it get defaults.
    EXPECT_EQ(P(2).mpPreferences, (15u << 26) | (1u << 25) | (20u << 8) | 0xABu);
    EXPECT_TRUE(S().HasBeenUnlocked(1));
    // Bit n stands for level n, so 2 means that just level 1 is unlocked.
    EXPECT_EQ(p.campaignUnlocked, 2u);
    EXPECT_EQ(p.coopUnlocked, 2u);
    EXPECT_EQ(P(1).coopUnlocked, 2u);
    // Each entry holds its mission from bit 24 and its level from bit 16. Entries 0 to 10 are
    // levels 1 to 11 of mission 1, and entries 11 to 21 are the same levels of mission 5, so entry
    // 21 is mission 5, level 11.
    EXPECT_EQ(p.finishedLevels[0].word, (1u << 24) | (1u << 16));
    EXPECT_EQ(p.finishedLevels[10].word, (1u << 24) | (11u << 16));
    EXPECT_EQ(p.finishedLevels[11].word, (5u << 24) | (1u << 16));
    EXPECT_EQ(P(3).finishedLevels[21].word, (5u << 24) | (11u << 16));
    EXPECT_FALSE(g_cheats.IsOn(CHEAT_INVINCIBILITY));
}

TEST_F(Settings, ProfileResetKeepsTheCustomLayouts) {
    S().PerformTotalReset();
    short codes[LAYOUT_CODES];
    for (int i = 0; i < LAYOUT_CODES; ++i)
        codes[i] = static_cast<short>(100 + i);
    S().SetControllerButtons(1, 1, codes, LAYOUT_CODES);
    P(1).cheatsEarned = 0xFF;
    P(1).saveSlots[4].SetMissionAndLevel(3, 3);
    // Resets a single profile. The custom layouts survive here, while PerformTotalReset below
    // overwrites them with preset 0.
    P(1).TotalReset();
    EXPECT_EQ(std::memcmp(P(1).customLayout[1], codes, sizeof codes), 0);
    EXPECT_EQ(P(1).cheatsEarned, 0u);
    EXPECT_EQ(P(1).saveSlots[4].Mission(), 0) << "each slot gets a total reset";

    S().PerformTotalReset("AVERYLONGNAME");
    // Names are cut to eight characters and terminated.
    EXPECT_STREQ(P(0).name, "AVERYLON");
    EXPECT_EQ(std::memcmp(P(1).customLayout[1], kPreset0, sizeof kPreset0), 0) << "the total reset does not";
}

TEST_F(Settings, ProfilesBySlotAreGuarded) {
    S().PerformTotalReset();
    // Slot 1 plays with profile 2, so a result can be told apart from the slot number. The next
    // two entries lie outside the four profiles and must fall back to profile 0 instead of
    // indexing past the array.
    m_core->profileOfPlayer[1] = 2;
    m_core->profileOfPlayer[2] = 9;  // damaged entry
    m_core->profileOfPlayer[3] = -1; // likewise
    EXPECT_EQ(S().GetProfile(1), &P(2));
    EXPECT_EQ(S().GetProfile(2), &P(0));
    EXPECT_EQ(S().GetProfile(3), &P(0));
    EXPECT_EQ(S().GetProfile(7), S().GetProfile(0)) << "a slot past the four";

    EXPECT_EQ(S().GetProfileIndexFromPlayerID(1), 0) << "single player maps nothing";
    // The answer 0 is also a valid slot, so a caller cannot tell "slot 0" from "no slot holds this
    // profile".
    EXPECT_EQ(S().GetPlayerIDFromProfileIndex(2), 0);
    g_bInMultiplayerMode = 1;
    EXPECT_EQ(S().GetProfileIndexFromPlayerID(1), 2);
    EXPECT_EQ(S().GetProfileIndexFromPlayerID(2), 0);
    EXPECT_EQ(S().GetProfileIndexFromPlayerID(-1), 0);
    EXPECT_EQ(S().GetProfileIndexFromPlayerID(4), 0);
    EXPECT_EQ(S().GetPlayerIDFromProfileIndex(2), 1);
    EXPECT_EQ(S().GetPlayerIDFromProfileIndex(3), 0) << "none holds it";
    g_bInMultiplayerMode = 0;
    g_rec.shellCoop = true;
    EXPECT_EQ(S().GetProfileIndexFromPlayerID(1), 2) << "the shell setting up co-op maps slots too";

    S().CopyNameIntoSettings("ABCDEFGHIJ", 1);
    // The name goes through the slot mapping into profile 2, and eight characters are kept.
    EXPECT_STREQ(P(2).name, "ABCDEFGH");
    EXPECT_STREQ(S().GetNameFromSettings(1), "ABCDEFGH");
}

TEST_F(Settings, LanguageIsAlwaysStoredAsZeroAndGuardedWhenRead) {
    // The argument is dropped: whatever is set, 0 is stored.
    S().Set_Language(5);
    EXPECT_EQ(S().Get_Language(), 0);
    EXPECT_STREQ(GetLanguageDir(-1), "ENGLISH");
    // Directory names exist for 0 to 12; numbers on either side fall back to English.
    EXPECT_STREQ(GetLanguageDir(13), "ENGLISH");
    EXPECT_STREQ(GetLanguageDir(12), "JAPANESE");
    EXPECT_STREQ(GetLanguageDir(2), "SPANISH");
}

TEST_F(Settings, LanguageForEachSku) {
    // Only sku 1 is tried with several console languages. There 0 to 2 give UK English, while 3 to
    // 5 select the console's own language and switch subtitles on. Sku 9 has no language of its
    // own and falls back to English.
    struct Case {
        int sku;
        u8 console;
        int language;
        bool subtitles;
    } cases[] = {
        {0, 0, LANGUAGE_ENGLISH, false},    {1, 0, LANGUAGE_ENGLISH_UK, false},
        {1, 1, LANGUAGE_ENGLISH_UK, false}, {1, 2, LANGUAGE_ENGLISH_UK, false},
        {1, 3, LANGUAGE_SPANISH, true},     {1, 4, LANGUAGE_ITALIAN, true},
        {1, 5, LANGUAGE_DUTCH, true},       {2, 0, LANGUAGE_FRENCH, false},
        {3, 0, LANGUAGE_GERMAN, false},     {4, 0, LANGUAGE_SPANISH, false},
        {5, 0, LANGUAGE_KOREAN, false},     {6, 0, LANGUAGE_TCHINESE, false},
        {7, 0, LANGUAGE_JAPANESE, false},   {9, 0, LANGUAGE_ENGLISH, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a true left by the case before cannot pass for a result.
        bool subtitles = false;
        EXPECT_EQ(CGameSettings::LanguageForSku(c.sku, c.console, &subtitles), c.language)
            << c.sku << "/" << int(c.console);
        EXPECT_EQ(subtitles, c.subtitles) << c.sku << "/" << int(c.console);
    }
}

TEST_F(Settings, CitationsOfTheNineLevelsEarnTheBonus) {
    S().PerformTotalReset();
    // Level 6 and level 10 have no citation of their own. The bonus must stay off until the ninth
    // of these, level 11, is in.
    const int levels[] = {1, 2, 3, 4, 5, 7, 8, 9, 11};
    for (int level : levels) {
        EXPECT_FALSE(S().HasCheat(31)) << "before level " << level;
        S().AddCitation(level);
        EXPECT_TRUE(S().HasCitation(level));
    }
    EXPECT_TRUE(S().HasCheat(31));
    EXPECT_TRUE(S().HasCitation(10)) << "bit 10 marks all citations";
    EXPECT_FALSE(S().HasCitation(6));
    // A shift by 40 would not fit the 32-bit mask, so the level has to be ignored.
    S().AddCitation(40); // no bit
    // Bits 1 to 5, 7 to 9 and 11 make 0xBBE, and bit 10 for "all citations" adds 0x400.
    EXPECT_EQ(P(0).campaignCitations, 0xFBEu);
}

TEST_F(Settings, CoopContextUsesTheCoopFields) {
    S().PerformTotalReset();
    // Earned and switched on outside co-op, so the checks below can show that the co-op calls
    // leave the campaign fields alone.
    S().AddCheat(3);
    S().ActivateCheat(3, true);
    EXPECT_TRUE(S().HasCheat(3));
    EXPECT_TRUE(S().IsCheatActive(3));

    g_bCoopMultiplayer = 1;
    EXPECT_FALSE(S().HasCheat(3)) << "no bonus counts while a co-op game runs";
    EXPECT_FALSE(S().IsCheatActive(3));
    S().ActivateCheat(3, false);
    S().AddCheat(5);
    EXPECT_EQ(P(0).coopCheatsEarned, 1u << 5);
    // In co-op, progress is written to the profiles of both players. After the total reset those
    // are profiles 0 and 1.
    EXPECT_EQ(P(1).coopCheatsEarned, 1u << 5);
    S().UnlockLevel(4, false);
    EXPECT_TRUE(S().HasBeenUnlocked(4));
    EXPECT_EQ(P(1).coopUnlocked & (1u << 4), 1u << 4);
    // The second argument selects the list that does not belong to the current context: the
    // campaign's during co-op, and the co-op one outside it, as level 7 shows further down.
    S().UnlockLevel(6, true);
    EXPECT_EQ(P(0).campaignUnlocked & (1u << 6), 1u << 6) << "the other list";
    S().Set_currentDifficulty(3);
    EXPECT_EQ(P(1).coopDifficulty, 3);
    EXPECT_EQ(S().Get_currentDifficulty(), 3);
    S().SetPrevMissionAndLevel(5, 8);
    EXPECT_EQ(P(0).lastCoopLevel, 8);
    EXPECT_EQ(P(1).lastCoopLevel, 8);
    // Only the level has a co-op field of its own here; the mission goes to lastMission.
    EXPECT_EQ(P(0).lastMission, 5);

    g_bCoopMultiplayer = 0;
    EXPECT_TRUE(S().IsCheatActive(3)) << "switching off in co-op did nothing";
    EXPECT_EQ(S().Get_currentDifficulty(), 2);
    EXPECT_FALSE(S().HasBeenUnlocked(4));
    S().UnlockLevel(7, true);
    EXPECT_EQ(P(0).coopUnlocked & (1u << 7), 1u << 7);
    g_rec.shellCoop = true;
    EXPECT_FALSE(S().HasCheat(3)) << "the shell setting up co-op counts as co-op";
}

TEST_F(Settings, CheatsFromTheProfile) {
    S().PerformTotalReset();
    // Bonuses 0 and 4 are earned and on, 10 is earned but off, and 7 is on but not earned. An
    // earned bonus sets its switch to the stored state in either direction; one that is not earned
    // leaves the switch as it was.
    P(0).cheatsEarned = (1u << 0) | (1u << 10) | (1u << 4);
    P(0).cheatsOn = (1u << 0) | (1u << 4) | (1u << 7);
    // Bonuses 1 and 2 drive these two switches and neither is earned, so the values set here must
    // come through.
    g_cheats.Set(CHEAT_UNLIMITED_AMMO, true);
    g_cheats.Set(CHEAT_SOLDIER_ONE_HIT, false);
    g_cheats.Set(CHEAT_INVINCIBILITY, true);
    S().InitCheatsFromOptions();
    EXPECT_TRUE(g_cheats.IsOn(CShippingCheats::FlagOfBonus(0)));
    EXPECT_TRUE(g_cheats.IsOn(CShippingCheats::FlagOfBonus(4)));
    EXPECT_FALSE(g_cheats.IsOn(CHEAT_INVINCIBILITY)) << "bonus 10 earned and switched off";
    EXPECT_TRUE(g_cheats.IsOn(CHEAT_UNLIMITED_AMMO)) << "unearned bonuses leave their switches";
    EXPECT_FALSE(g_cheats.IsOn(CShippingCheats::FlagOfBonus(7))) << "switched on but not earned";
    EXPECT_EQ(CShippingCheats::FlagOfBonus(12), -1);

    S().ActivateCheatNamed_HugeArms();
    EXPECT_TRUE(g_cheats.IsOn(CHEAT_HUGE_ARMS));
    // Each bonus drives a switch of its own.
    std::vector<int> seen;
    for (int b = 0; b < CHEAT_BONUS_COUNT; ++b) {
        int f = CShippingCheats::FlagOfBonus(b);
        EXPECT_GE(f, 0);
        // CHEAT_HUGE_ARMS lies above the range that bonuses drive, so only its named cheat
        // switches it on.
        EXPECT_LT(f, CHEAT_HUGE_ARMS);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), f), 0);
        seen.push_back(f);
    }
}

// The bonus screen's entries and the switches they drive, entry by entry.
TEST_F(Settings, EachBonusDrivesItsOwnSwitch) {
    const struct {
        // Counts from 1, while FlagOfBonus counts from 0, so entry 11 is bonus 10.
        int entry; // on the bonus screen, 1-12 (bonus entry - 1)
        int flag;
    } rows[] = {
        {1, CHEAT_ALL_REPLAY_ITEMS},   {2, CHEAT_UNLIMITED_AMMO},    {3, CHEAT_SOLDIER_ONE_HIT},
        {4, CHEAT_BULLET_SHIELD},      {5, CHEAT_BOUNCING_GRENADES}, {6, CHEAT_RANDOM_HELMETS},
        {7, CHEAT_ALL_WEAPONS_SCOPED}, {8, CHEAT_HEAD_SHOTS_ONLY},   {9, CHEAT_INVISIBLE_SOLDIERS},
        {10, CHEAT_EXPLOSIVE_DAMAGE},  {11, CHEAT_INVINCIBILITY},    {12, CHEAT_SLOW_MOTION_JUMP},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CShippingCheats::FlagOfBonus(r.entry - 1), r.flag) << "bonus entry " << r.entry;
}

TEST_F(Settings, NamedCheats) {
    S().PerformTotalReset();
    S().ActivateCheatNamed_All();
    // Bits 1 to 11, one for each level of the campaign.
    EXPECT_EQ(P(0).campaignUnlocked, 0xFFEu);
    EXPECT_EQ(P(0).interviewCanisters, 0xFFEu);
    EXPECT_TRUE(S().HasCitation(10));
    // The bits above the levels are the ones set as earned bonuses here.
    for (int b = 12; b <= 31; ++b)
        EXPECT_TRUE(S().HasCheat(b)) << b;
    // Entry 4 is level 5 of mission 1. Entry 15 is level 5 of mission 5 and stays open.
    EXPECT_TRUE(P(0).finishedLevels[4].Finished());
    EXPECT_FALSE(P(0).finishedLevels[15].Finished()) << "mission 5 is not touched";

    S().PerformTotalReset();
    // The cheat credits the current level with its citation and canister and then moves on. From 5
    // it goes to 7, as level 6 is skipped.
    P(0).lastCampaignLevel = 5;
    S().ActivateCheatNamed_BeatTheLevel();
    EXPECT_EQ(P(0).lastCampaignLevel, 7);
    EXPECT_TRUE(S().HasBeenUnlocked(7));
    EXPECT_TRUE(S().HasCitation(5));
    EXPECT_EQ(P(0).animaticCanisters, 1u << 5);
    P(0).lastCampaignLevel = 10;
    S().ActivateCheatNamed_BeatTheLevel();
    EXPECT_EQ(P(0).lastCampaignLevel, 10) << "levels 10 and up (but 11) change nothing";
    EXPECT_FALSE(S().HasCitation(10));
    P(0).lastCampaignLevel = 11;
    S().ActivateCheatNamed_BeatTheLevel();
    // Level 11 leads to level 2.
    EXPECT_EQ(P(0).lastCampaignLevel, 2);
    EXPECT_EQ(P(0).animaticCanisters, 1u << 5) << "no canister for level 11";
}

TEST_F(Settings, ControllerButtonsCopyOnlyWithValidArguments) {
    S().PerformTotalReset();
    short codes[LAYOUT_CODES];
    for (int i = 0; i < LAYOUT_CODES; ++i)
        codes[i] = static_cast<short>(i * 3);
    struct Case {
        // A copy needs a profile from 0 to 3, layout 0 or 1, and room for all 14 codes. Each entry
        // breaks one of these, and then no layout of any profile may change.
        int profile, layout, count;
    } ignored[] = {{0, 0, 13}, {0, 2, 14}, {4, 0, 14}, {-1, 0, 14}, {0, -1, 14}};
    for (const Case& c : ignored) {
        S().SetControllerButtons(c.profile, c.layout, codes, c.count);
        for (const SPlayerProfile& p : m_core->profiles)
            for (const auto& layout : p.customLayout)
                EXPECT_EQ(std::memcmp(layout, kPreset0, sizeof kPreset0), 0) << c.profile << "/" << c.layout;
    }
    // The count of 20 is larger than the array. Exactly LAYOUT_CODES entries are copied, so the
    // call does not read past codes.
    S().SetControllerButtons(3, 1, codes, 20);
    EXPECT_EQ(std::memcmp(P(3).customLayout[1], codes, sizeof codes), 0);
    short out[LAYOUT_CODES] = {};
    // With room for only 13 codes nothing is copied at all, not even a part; out[5] would
    // otherwise be 15.
    S().GetControllerButtons(3, 1, out, 13);
    EXPECT_EQ(out[5], 0);
    S().GetControllerButtons(3, 1, out, 14);
    EXPECT_EQ(std::memcmp(out, codes, sizeof codes), 0);
}

TEST_F(Settings, LayoutsBindTheirEvents) {
    short codes[LAYOUT_CODES];
    CGameSettings::SetUpButtonConfig(1, codes);
    EXPECT_EQ(std::memcmp(codes, kPreset1, sizeof codes), 0);
    CGameSettings::SetUpButtonConfig(77, codes);
    EXPECT_EQ(std::memcmp(codes, kPreset0, sizeof codes), 0) << "an unknown preset is preset 0";
    CGameSettings::SetUpButtonConfig(3, codes);
    EXPECT_EQ(codes[5], 0x400);

    // Every position gets a different code, so the key found at an event tells which position it
    // came from.
    for (int i = 0; i < LAYOUT_CODES; ++i)
        codes[i] = static_cast<short>(0x100 + i);
    // As a 16-bit key, -1 becomes 0xFFFF, which is what event 20 has to show.
    codes[12] = -1;
    CGameSettings::ButtonArrayToKeymap(codes, &m_keymap);
    // Pairs of event and key. The positions do not follow the order of the events: position 0 goes
    // to event 6, but position 1 goes to event 9 and position 3 to event 7.
    const u16 expected[][2] = {{6, 0x100},  {7, 0x103},  {8, 0x102},   {9, 0x101},  {10, 0x104},
                               {11, 0x105}, {12, 0x10B}, {13, 0x107},  {14, 0x108}, {15, 0x106},
                               {18, 0x109}, {22, 0x10D}, {20, 0xFFFF}, {19, 0x10A}};
    for (const auto& e : expected)
        EXPECT_EQ(KeyOf(m_keymap, e[0]), e[1]) << "event " << e[0];
    for (u16 untouched : {1, 5, 16, 17, 21, 23, 25})
        EXPECT_EQ(KeyOf(m_keymap, untouched), 0x7777) << "event " << untouched;
    EXPECT_EQ(m_keymap.pairs[26].key, 0x7777) << "a pair after the end marker";

    // Has no end marker, so the search has to be bounded by the size of the pair array as well.
    KEYMAP unterminated;
    for (KEYMAP_PAIR& p : unterminated.pairs)
        p = {99, 1};
    CGameSettings::BindKeyToEvent(&unterminated, 6, 2); // no such event, no end: stops at the last pair
    CGameSettings::BindKeyToEvent(&unterminated, 99, 3);
    EXPECT_EQ(unterminated.pairs[0].key, 3);
    EXPECT_EQ(unterminated.pairs[1].key, 1) << "only the first pair of the event";
    CGameSettings::BindKeyToEvent(nullptr, 6, 2);
}

TEST_F(Settings, ControllerOptionsGoLive) {
    S().PerformTotalReset();
    // Slot 2 plays with profile 1, so the calls must read profile 1 while the port and the key map
    // follow the slot.
    m_core->profileOfPlayer[2] = 1;
    P(1).controllerOptions.invertY = 1;
    P(1).controllerOptions.vibration = 0;
    // Setting 4 selects the second custom layout, which is filled just below.
    P(1).controllerSetting = 4;
    short codes[LAYOUT_CODES];
    for (int i = 0; i < LAYOUT_CODES; ++i)
        codes[i] = static_cast<short>(0x200 + i);
    S().SetControllerButtons(1, 1, codes, LAYOUT_CODES);
    S().InitControllerFromOptions(2);
    EXPECT_EQ(g_rec.invertedLook, 1);
    // The option says whether to vibrate and the link says whether to block, so an option of 0
    // arrives as 1.
    EXPECT_EQ(g_rec.vibrationBlock, 1);
    EXPECT_EQ(g_rec.vibrationPort, 2);
    // The codes go into two maps: the live one and the configuration map of slot 2.
    EXPECT_EQ(KeyOf(m_keymap, 6), 0x200);
    EXPECT_EQ(KeyOf(m_configKeymaps[2], 7), 0x203);
    EXPECT_EQ(KeyOf(m_configKeymaps[0], 6), 0x7777) << "only the slot's own map";

    P(0).controllerSetting = 200; // damaged: preset 0
    S().InitControllerFromOptions(0);
    // Event 10 takes position 4 of the layout, which is 0x800 in preset 0.
    EXPECT_EQ(KeyOf(m_keymap, 10), 0x800);
    S().InitControllerFromOptions(9); // ignored
    S().InitControllerFromOptions(-1);

    // The two profiles now disagree: profile 3 has the option off, while profile 0, to which slot
    // 3 is mapped, still has it on from the reset.
    P(3).SetOption(OPTION_HUD_ALWAYS_ON, false);
    m_core->profileOfPlayer[3] = 0;
    S().InitHUDFromOptions(3);
    EXPECT_EQ(g_rec.hudSlot, 3);
    EXPECT_EQ(g_rec.hudAlwaysOn, 0) << "the profile numbered like the slot, not the mapped one";
    P(0).sfxVolume = 0.25f;
    S().InitAudioFromOptions();
    EXPECT_FLOAT_EQ(g_rec.sfx, 0.25f);
    EXPECT_FLOAT_EQ(g_rec.music, 0.8f);
}

TEST_F(Settings, SoundMode) {
    S().PerformTotalReset();
    S().SetSoundModeValue(0, 2);
    // The menu value and the stored format are numbered differently: 0 is stored as 2, 1 as 0 and
    // 2 as 1.
    EXPECT_EQ(P(0).soundFormat, 1);
    EXPECT_EQ(S().GetSoundModeValue(0), 2);
    S().SetSoundModeValue(0, 1);
    EXPECT_EQ(P(0).soundFormat, 0);
    EXPECT_EQ(S().GetSoundModeValue(0), 1);
    S().SetSoundModeValue(0, 0);
    EXPECT_EQ(P(0).soundFormat, 2);
    EXPECT_EQ(OSGetSoundMode(), OS_SOUND_MODE_MONO);
    EXPECT_EQ(S().GetSoundModeValue(0), 0);
    // Format 1 would read back as 2, but the console was set to mono above and takes precedence
    // over the profile.
    P(0).soundFormat = 1;
    EXPECT_EQ(S().GetSoundModeValue(0), 0) << "a mono console answers mono";
}

TEST_F(Settings, DeathmatchScoring) {
    S().PerformTotalReset();
    m_core->killLimit = 2;
    g_bTeamDM = 1;
    // The arguments are the killer's team and number, then the victim's team and number. Killing a
    // team mate costs the killer and the team a point each, but still counts as a death for the
    // victim.
    S().Add_MPPlayerKilled(0, 0, 0, 1); // team kill
    EXPECT_EQ(m_core->dmStats[0].teamKills, 1);
    EXPECT_EQ(m_core->dmStats[0].score, -1);
    EXPECT_EQ(m_core->teamScores[0], -1);
    EXPECT_EQ(m_core->dmStats[1].deaths, 1);
    EXPECT_EQ(g_bMPEndLevel, 0);
    S().Add_MPPlayerKilled(1, 2, 0, 0);
    S().Add_MPPlayerKilled(1, 3, 0, 1);
    // In team play the limit is compared with the team's total: one kill each by players 2 and 3
    // reaches 2.
    EXPECT_EQ(m_core->teamScores[1], 2);
    EXPECT_EQ(m_core->dmStats[2].kills, 1);
    EXPECT_EQ(g_bMPEndLevel, 1) << "the team reached the limit";
    S().Add_MPPlayerKilled(1, 2, 0, 0);
    EXPECT_EQ(m_core->teamScores[1], 2) << "nothing counts once the match has ended";

    m_core->ResetDMStats();
    EXPECT_EQ(m_core->teamScores[1], 0);
    EXPECT_EQ(m_core->dmStats[2].kills, 0);
    // ResetDMStats clears the scores; the end flag is a separate global and would otherwise block
    // all further scoring.
    g_bMPEndLevel = 0;
    g_bTeamDM = 0;
    S().Add_MPPlayerKilled(0, 4, 0, 4); // suicide
    EXPECT_EQ(m_core->dmStats[4].score, -1);
    EXPECT_EQ(m_core->dmStats[4].deaths, 1);
    S().Add_MPPlayerKilled(0, 4, 0, 5);
    S().Add_MPPlayerKilled(0, 4, 0, 5);
    // The suicide left the score at -1, so two kills bring it only to 1. The third reaches the
    // limit of 2, although the kills then stand at 3.
    EXPECT_EQ(g_bMPEndLevel, 0) << "score 1";
    S().Add_MPPlayerKilled(0, 4, 0, 5);
    EXPECT_EQ(m_core->dmStats[4].kills, 3);
    EXPECT_EQ(m_core->dmStats[5].deaths, 3);
    EXPECT_EQ(g_bMPEndLevel, 1);

    g_bMPEndLevel = 0;
    m_core->killLimit = 0;
    // A bad index on either side drops the whole event, so the valid player in the same call gets
    // neither a point nor a death.
    S().Add_MPPlayerKilled(0, 8, 0, 1); // no such player
    S().Add_MPPlayerKilled(0, 1, 0, -3);
    g_bTeamDM = 1;
    S().Add_MPPlayerKilled(7, 1, 0, 2); // no such team
    EXPECT_EQ(m_core->dmStats[1].score, 0);
    EXPECT_EQ(m_core->dmStats[2].deaths, 0);
}

TEST_F(Settings, DevicesAndSinglePlayerFlag) {
    S().PerformTotalReset();
    for (int i = 0; i < 4; ++i)
        P(i).cardDevice = i;
    S().RememberProfileDevices();
    // Overwrites the devices after they were remembered, so the check below sees the remembered
    // values and not ones that never changed.
    for (int i = 0; i < 4; ++i)
        P(i).cardDevice = 2989;
    S().RestoreProfileDevices();
    EXPECT_EQ(P(3).cardDevice, 3);
    EXPECT_TRUE(S().WasLastGameSinglePlayer());
    S().SetNextMissionAndLevel(2, 5, 65);
    // 65 & 63 is 1.
    EXPECT_EQ(m_core->currentSave.SavePoint(), 1) << "six bits of the save point";
    EXPECT_EQ(S().GetNextLevel(), 5u);
}

// A first start: the loader finds no valid data, the settings reset everything and read game.cfg.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        THREAD_init();
        tools::config::GameCfgWriter w;
        w.section("game").key("sku", "multi").key("movie_font", "font.gfn");
        // Mission 1, level 16 is the shell, the level that a total reset selects, so this is the
        // section that a first start reads.
        w.section("1_16").key("intro_movie", "shell.mad").key("next_mission", 1).key("next_level", 1);
        m_disc.write_text("data/game.cfg", w.text());
        std::string error;
        ASSERT_TRUE(platform::dvd_mount(m_disc.path(), "", &error)) << error;
        FILESYS_setmemcallbacks(Pvx_alloc, Pvx_free);
        ASSERT_EQ(FILESYS_init(0, 1200, 0), 1);
        m_loader = KvtLoader::Instance();
        // The loader is shared by the whole process, so its flag is saved here and put back in
        // TearDown.
        m_wasValid = m_loader->m_bGameDataValid;
        // Makes Init take the path for a start without valid saved data.
        m_loader->m_bGameDataValid = 0;
    }
    void TearDown() override {
        m_loader->m_bGameDataValid = m_wasValid;
        FILESYS_restore();
        platform::dvd_unmount();
        // g_GameSettings outlives the test, so the test's link is taken out again.
        g_GameSettings.SetLinks(SGameSettingsLinks{});
    }
    device_test::TempDir m_disc;
    KvtLoader* m_loader = nullptr;
    int m_wasValid = 0;
};

TEST_F(FirstStart, PlaysTheFrontEndWithDefaults) {
    // Fills the data with a pattern, so a field that the start forgets to set does not pass by
    // happening to be zero. The cast to void* keeps compilers from warning about a memset over a
    // class type.
    std::memset(static_cast<void*>(KvtLoader::GameData()), 0x5A, sizeof(SCoreGameSettings));
    SGameSettingsLinks links = {};
    // Being static, it can be used by a lambda without captures. It would keep its count if the
    // test were repeated, hence the separate reset.
    static int movies;
    movies = 0;
    links.initShellMovies = [] { ++movies; };
    g_GameSettings.SetLinks(links);
    g_GameSettings.Init();

    SCoreGameSettings* d = KvtLoader::GameData();
    EXPECT_EQ(d->language, 0);
    EXPECT_TRUE(g_GameSettings.CurrentLevelIsShell());
    EXPECT_EQ(g_GameFlow.m_bInShell, 1);
    EXPECT_EQ(d->numPlayers, 1);
    EXPECT_STREQ(g_GameSettings.GetNameFromSettings(0), "DEFAULT");
    EXPECT_TRUE(g_GameSettings.HasBeenUnlocked(1));
    // Bit 1 is level 1, which has to be open in the co-op list as well as in the campaign.
    EXPECT_NE(d->profiles[0].coopUnlocked & 2u, 0u);
    EXPECT_EQ(g_GameSettings.GetSkuType(), SKU_MULTI);
    EXPECT_FALSE(g_GameSettings.GetProfile(0)->HasOption(OPTION_SUBTITLES))
        << "a multi-language build on an English console";
    EXPECT_STREQ(g_GameSettings.m_movieSettings.m_introMovie, "shell.mad");
    EXPECT_STREQ(g_GameSettings.m_movieSettings.m_movieFont, "font.gfn");
    // The reset alone would leave 16 here; the 1 comes from next_level in section 1_16, so
    // game.cfg is read after the reset.
    EXPECT_EQ(g_GameSettings.GetNextLevel(), 1u);
    EXPECT_EQ(movies, 1);
    EXPECT_FALSE(g_GameSettings.IsDataValid());
    EXPECT_FALSE(d->currentSave.LevelCompleted());
}

} // namespace
