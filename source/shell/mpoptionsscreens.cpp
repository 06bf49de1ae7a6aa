// The split-screen match options and the profile's multiplayer defaults.
#include "source/shell/mpoptionsscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/GameCube/discchecks.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace mp_options {

SName Names[NUM_NAMES] = {};
int validProNames = 0;

void AddName(const char* name) {
    if (validProNames < 0 || validProNames >= NUM_NAMES) return;
    SName& added = Names[validProNames];
    std::memset(added.name, 0, sizeof added.name);
    if (name) std::memcpy(added.name, name, strnlen(name, NAME_CHARS));
    int last = -1;
    for (int i = 0; i < validProNames; ++i) {
        if (std::strcmp(Names[i].name, added.name) != 0) continue;
        if (Names[i].count == 0) Names[i].count = 1;
        last = Names[i].count;
    }
    added.count = last < 0 ? 0 : last + 1;
    ++validProNames;
}

const char* GetName(int i) {
    static char buffer[NAME_CHARS];
    if (i < 0 || i >= NUM_NAMES) return nullptr;
    const SName& entry = Names[i];
    if (entry.count == 0)
        std::snprintf(buffer, sizeof buffer, "%s", entry.name);
    else if (strnlen(entry.name, sizeof entry.name) < 9)
        std::snprintf(buffer, sizeof buffer, "%s-%d", entry.name, entry.count);
    else
        std::snprintf(buffer, sizeof buffer, "%.8s-%c", entry.name, static_cast<char>('0' + entry.count % 10));
    return buffer;
}

// The characters that need a cheat: {cheat, index in its side's list (1-15), side}.
struct SkinLock {
    int cheat;
    int index;
    int team;
};
constexpr SkinLock skinLock[] = {{12, 15, 0}, {13, 6, 0}, {14, 4, 0},  {15, 13, 0}, {16, 7, 1},
                                 {18, 10, 0}, {19, 9, 0}, {20, 2, 1}, {31, 3, 0}};
constexpr int NumLockSkins = sizeof skinLock / sizeof skinLock[0];

bool IsSkinUnlocked(int index, int team) {
    for (int i = 0; i < NumLockSkins; ++i) {
        const SkinLock& lock = skinLock[i];
        const bool match = team < 0 ? index == lock.index + (lock.team == 1 ? 15 : 0)
                                    : index == lock.index && team == lock.team;
        if (match) return g_GameSettings.HasCheat(lock.cheat);
    }
    return true;
}

void ValidateSkin(const char* list, int team, PackageHandler* handler, int direction) {
    if (!handler || !list) return;
    // One pass over the list: a list with nothing available stays where it is.
    for (int steps = 0; steps < 64; ++steps) {
        const unsigned int shown = handler->GetObjectListIndex(list);
        if (shown == 0 || IsSkinUnlocked(static_cast<int>(shown), team)) return;
        if (direction >= 0)
            handler->SetNextObjectListIndex(list);
        else
            handler->SetPrevObjectListIndex(list);
    }
}

} // namespace mp_options

namespace mp_options_screen {

constexpr u8 kPadBits = 0xF;
constexpr u8 kMultiplayerMission = 2;
constexpr int kSkinsPerSide = 15;
constexpr int kSkipWeaponSet = 9;
constexpr u8 kDefaultTime = 15;
constexpr u8 kMinTime = 5;
constexpr u8 kMaxTime = 60;
constexpr u8 kNoKillLimit = 0;
constexpr u8 kTopKillLimit = 255;
constexpr s8 kAmericanBotSkin = 6;
constexpr s8 kJapaneseBotSkin = 25;

// The profile's defaults word: bits 8-15 kill limit, 16-23 character, 24 friendly fire, 25 team
// play, 26-31 time limit.
u32 field(u32 word, int shift, u32 mask) {
    return (word >> shift) & mask;
}

bool in_shell_after_multiplayer() {
    return g_GameSettings.CurrentLevelIsShell() && !g_GameSettings.WasLastGameSinglePlayer();
}

bool in_shell_after_single_player() {
    return g_GameSettings.CurrentLevelIsShell() && g_GameSettings.WasLastGameSinglePlayer();
}

} // namespace mp_options_screen

int HandlerMPGameOptions::mBalanceOnce = 0;

void HandlerMPGameOptions::Init(const char* name) {
    using namespace mp_options_screen;
    PackageHandler::Init(name);
    SCoreGameSettings* data = g_GameSettings.Data();
    mBalanceOnce = 0;
    ShellManager* shell = m_pShell;
    if (shell && in_shell_after_multiplayer()) {
        shell->m_readyMask = static_cast<u8>((shell->m_readyMask & ~kPadBits) | (data->joinedPlayers & kPadBits));
        data->numPlayers = static_cast<u8>(std::popcount(static_cast<unsigned>(shell->m_readyMask & kPadBits)));
    }
    if (shell && m_pPackage && (shell->m_splitScreenMode || in_shell_after_multiplayer()))
        m_pPackage->controlMask = shell->m_readyMask & kPadBits;

    if (in_shell_after_single_player()) {
        // A fresh set-up: profile 0's defaults and each ready pad's name.
        const SPlayerProfile* defaults = g_GameSettings.GetProfile(0);
        const u32 prefs = defaults->mpPreferences;
        data->killLimit = static_cast<u8>(field(prefs, 8, 0xFF));
        data->timeLimit = static_cast<u8>(field(prefs, 26, 0x3F));
        data->weaponSet = static_cast<u8>(defaults->weaponSet & 0xF);
        data->modeFlags = (data->modeFlags & ~(MODE_FRIENDLY_FIRE | MODE_TEAM_DEATHMATCH)) |
                          (field(prefs, 24, 1) ? MODE_FRIENDLY_FIRE : 0u);
        const u8 ready = shell ? static_cast<u8>(shell->m_readyMask & kPadBits) : 0;
        mp_options::validProNames = 0;
        int players = 0;
        for (int pad = 0; pad < MAX_PLAYERS; ++pad)
            if (ready & (1u << pad)) mp_options::AddName(g_GameSettings.GetNameFromSettings(players++));
        data->botCount = 0;
        int player = 0;
        for (int k = 0; k < MATCH_SLOTS; ++k) {
            SMatchSlot& slot = data->matchSlots[k];
            if (player < players) {
                const int character = static_cast<int>(
                    field(g_GameSettings.GetProfile(static_cast<unsigned>(player))->mpPreferences, 16, 0xFF) %
                    (2 * kSkinsPerSide));
                SMPPlayerData& record = data->humanPlayers[player];
                record.skin = static_cast<u8>(character % kSkinsPerSide);
                record.team = character >= kSkinsPerSide ? 1 : 0;
                std::snprintf(record.name, sizeof record.name, "%s", mp_options::GetName(player));
                slot.human = 1;
                slot.character = static_cast<s8>(character);
                ++player;
            } else if (k > 1) {
                slot.human = 0;
                slot.character = -1;
            } else {
                // A lone player meets one bot of the other side.
                ++data->botCount;
                slot.human = 0;
                slot.character = data->humanPlayers[0].team ? kAmericanBotSkin : kJapaneseBotSkin;
            }
        }
        m_map = 1;
    } else {
        m_map = data->mpMap;
        data->modeFlags = (data->modeFlags & ~MODE_TEAM_DEATHMATCH) | ((data->teamDMMemory & 1) ? MODE_TEAM_DEATHMATCH : 0u);
    }

    g_GameSettings.SetNextMissionAndLevel(kMultiplayerMission, static_cast<unsigned>(m_map), 0);
    SetObjectListIndex("MAP", static_cast<unsigned>(m_map));
    SetObjectListIndex("LevelPics", static_cast<unsigned>(m_map));
    SetObjectListIndex("WeaponSet", data->weaponSet);
    SetObjectListIndex("WeapFam", data->weaponSet);
    for (const char* shown : {"TimeLimitText", "KillLimitText", "EliminationOffText", "AlwaysRunOffText"})
        SetScript(m_pPackage, shown, "Show");
    SetScript(m_pPackage, (data->modeFlags & MODE_FRIENDLY_FIRE) ? "FFOn" : "FFOff", "Show");
    if (data->timeLimit == 0) data->timeLimit = kDefaultTime;
    SetOptionsProperties();
}

void HandlerMPGameOptions::SetOptionsProperties() {
    const SCoreGameSettings* data = g_GameSettings.Data();
    char text[16];
    const bool kills = data->killLimit != 0;
    SetScript(m_pPackage, "KillLimitUnlimitedText", kills ? "Hide" : "Show");
    SetScript(m_pPackage, "KillLimitText", kills ? "Show" : "Hide");
    if (kills) {
        std::snprintf(text, sizeof text, "%i", data->killLimit);
        SetObjectString(m_pPackage, "KillLimitText", text);
    }
    const bool time = data->timeLimit != 0;
    SetScript(m_pPackage, "TimeLimitUnlimitedText", time ? "Hide" : "Show");
    SetScript(m_pPackage, "TimeLimitText", time ? "Show" : "Hide");
    SetScript(m_pPackage, "MinutesText", time ? "Show" : "Hide");
    std::snprintf(text, sizeof text, "%i", data->timeLimit);
    SetObjectString(m_pPackage, "TimeLimitText", text);
    const bool ff = (data->modeFlags & MODE_FRIENDLY_FIRE) != 0;
    SetScript(m_pPackage, "FFOn", ff ? "Show" : "Hide");
    SetScript(m_pPackage, "FFOff", ff ? "Hide" : "Show");
    if (m_pShell && m_pShell->m_splitScreenMode) {
        const bool team = (data->modeFlags & MODE_TEAM_DEATHMATCH) != 0;
        SetScript(m_pPackage, "TeamDeathmatch", team ? "Show" : "Hide");
        SetScript(m_pPackage, "FreeForAll", team ? "Hide" : "Show");
    }
}

void HandlerMPGameOptions::BalanceTeam() {
    using namespace mp_options_screen;
    SCoreGameSettings* data = g_GameSettings.Data();
    const int n = data->numPlayers < MAX_PLAYERS ? data->numPlayers : MAX_PLAYERS;
    int american = 0;
    for (int i = 0; i < n; ++i)
        if (data->humanPlayers[i].team == 0) ++american;
    const int japanese = n - american;
    if (n <= 1) return;
    if ((n == 2 || n == 3) && american > 0 && japanese > 0) return;
    if (n == 4 && american == 2) return;
    const int from = american > japanese ? 0 : 1;
    int moves = (american > japanese ? american - japanese : japanese - american) / 2;
    for (int i = 0; i < n && moves > 0; ++i) {
        SMPPlayerData& player = data->humanPlayers[i];
        if (player.team != from) continue;
        player.team = static_cast<u8>(1 - from);
        player.skin = static_cast<u8>(from == 0 ? kJapaneseBotSkin : kAmericanBotSkin);
        --moves;
    }
}

void HandlerMPGameOptions::Step(int e) {
    using namespace mp_options_screen;
    static const u32 map = FEHashUpper("MapSelectionButton");
    static const u32 weapon = FEHashUpper("WeaponSelectionButton");
    static const u32 timeButton = FEHashUpper("TimeSelectionButton");
    static const u32 kill = FEHashUpper("KillSelectionButton");
    static const u32 ff = FEHashUpper("FFSelectionButton");
    static const u32 type = FEHashUpper("GameTypeButton");
    FEObject* button = m_pPackage ? m_pPackage->currentButton : nullptr;
    if (!button) return;
    SCoreGameSettings* data = g_GameSettings.Data();
    auto step = [this, e](const char* list) { e < 0 ? SetPrevObjectListIndex(list) : SetNextObjectListIndex(list); };
    const u32 hash = button->nameHash;
    if (hash == map) {
        step("MAP");
        step("LevelPics");
        m_map = static_cast<int>(GetObjectListIndex("MAP"));
    } else if (hash == weapon) {
        step("WeaponSet");
        step("WeapFam");
        if (GetObjectListIndex("WeaponSet") == kSkipWeaponSet) {
            step("WeaponSet");
            step("WeapFam");
        }
        data->weaponSet = static_cast<u8>(GetObjectListIndex("WeaponSet"));
    } else if (hash == timeButton) {
        int t = data->timeLimit;
        if (t <= kMinTime && e < 0)
            t = kMaxTime;
        else
            t += 5 * e;
        if (t > kMaxTime) t = kMinTime;
        data->timeLimit = static_cast<u8>(t);
    } else if (hash == kill) {
        int k = data->killLimit;
        if (k == kNoKillLimit && e < 0)
            k = kTopKillLimit;
        else if (k == kTopKillLimit && e > 0)
            k = kNoKillLimit;
        else if (k <= 9 || (k == 10 && e < 0))
            k += e;
        else
            k += 5 * e;
        data->killLimit = static_cast<u8>(k > kTopKillLimit ? kTopKillLimit : k);
    } else if (hash == ff) {
        data->modeFlags ^= MODE_FRIENDLY_FIRE;
    } else if (hash == type) {
        data->modeFlags ^= MODE_TEAM_DEATHMATCH;
        if ((data->modeFlags & MODE_TEAM_DEATHMATCH) && !mBalanceOnce) {
            mBalanceOnce = 1;
            BalanceTeam();
        }
    } else {
        DebugMsg("Unknown controller option '%s'!\n", button->name ? button->name : "");
        return;
    }
    if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_TOGGLE_ON);
}

int HandlerMPGameOptions::HandleEvent(unsigned int message, FEObject*, unsigned long controlMask) {
    using namespace mp_options_screen;
    static const u32 start = FEHashUpper("Start Multiplayer");
    static const u32 layout = FEHashUpper("Goto Controller Layout");
    static const u32 options = FEHashUpper("Goto Controller Options");
    static const u32 back = FEHashUpper("Pad_Back");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 mainMenu = FEHashUpper("Launch Main Menu");
    static const u32 split = FEHashUpper("Launch 4Way Split");
    SCoreGameSettings* data = g_GameSettings.Data();
    if (message == start) {
        if (!LevelExistsOnCurrentDisc(kMultiplayerMission, m_map)) SwapDiscs(1);
        DebugMsg("%s: Start Multiplayer on map %d, %d players\n", m_name, m_map, data->numPlayers);
        g_GameSettings.SetNextMissionAndLevel(kMultiplayerMission, static_cast<unsigned>(m_map), 0);
        data->modeFlags |= MODE_MULTIPLAYER;
        data->gameKind = kMultiplayerMission;
        data->mpMap = static_cast<u8>(m_map);
        data->teamDMMemory = (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1 : 0;
        if (m_pShell) data->joinedPlayers = m_pShell->m_readyMask;
        g_GameFlow.m_bExitLevel = 1;
    } else if (message == layout || message == options) {
        if (m_pShell) {
            const u32 pads = static_cast<u32>(controlMask) & kPadBits;
            const u32 pad = pads & (0u - pads);
            m_pShell->m_currentPlayer = std::popcount(static_cast<u32>(m_pShell->m_readyMask & kPadBits & (pad - 1)));
        }
    } else if (message == back) {
        QueueMessage(in_shell_after_multiplayer() ? mainMenu : split);
    } else if (message == left || message == right) {
        Step(message == left ? -1 : 1);
        SetOptionsProperties();
    }
    return 0;
}

// --- the profile's defaults ------------------------------------------------------------------------

void HandlerMPGameGlobalOptions::Init(const char* name) {
    const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    PackageHandler::Init(name);
    SetObjectString(m_pPackage, "ProfileName", profile->name);
    m_character = static_cast<int>(mp_options_screen::field(profile->mpPreferences, 16, 0xFF) % 30);
    SetObjectListIndex("Character", static_cast<unsigned>(m_character + 1));
    SetObjectListIndex("CharPic", static_cast<unsigned>(m_character + 1));
    HandlerMPGameOptions::Init(name);
}

int HandlerMPGameGlobalOptions::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 save = FEHashUpper("Save Profile");
    static const u32 back = FEHashUpper("Pad_Back");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 character = FEHashUpper("CharacterSelectionButton");
    static const u32 launch = FEHashUpper("Launch Global Options");
    if (message == save) {
        const SCoreGameSettings* data = g_GameSettings.Data();
        SPlayerProfile* profile = g_GameSettings.GetProfile(0);
        u32 prefs = profile->mpPreferences & 0xFFu;
        prefs |= static_cast<u32>(data->killLimit) << 8;
        prefs |= static_cast<u32>(m_character & 0xFF) << 16;
        prefs |= (data->modeFlags & MODE_FRIENDLY_FIRE) ? 1u << 24 : 0u;
        prefs |= (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1u << 25 : 0u;
        prefs |= static_cast<u32>(data->timeLimit & 0x3F) << 26;
        profile->mpPreferences = prefs;
        profile->weaponSet = static_cast<u8>((profile->weaponSet & 0xF0) | (data->weaponSet & 0xF));
        QueueMessage(launch);
    } else if (message == back) {
        QueueMessage(launch);
    } else if (message == left || message == right) {
        FEObject* button = m_pPackage ? m_pPackage->currentButton : nullptr;
        if (button && button->nameHash == character) {
            const int e = message == left ? -1 : 1;
            e < 0 ? SetPrevObjectListIndex("Character") : SetNextObjectListIndex("Character");
            mp_options::ValidateSkin("Character", -1, this, e);
            const unsigned int shown = GetObjectListIndex("Character");
            SetObjectListIndex("CharPic", shown);
            if (shown > 0) m_character = static_cast<int>(shown) - 1;
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_TOGGLE_ON);
        } else {
            return HandlerMPGameOptions::HandleEvent(message, object, controlMask);
        }
    }
    return 0;
}
