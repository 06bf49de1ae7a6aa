// The split-screen match options and the profile's multiplayer defaults.
#include "source/shell/mpoptionsscreens.h"

#include "source/FEEngine/feengine.h"
#include "source/FEEngine/felocalizer.h"
#include "source/GameCube/discchecks.h"
#include "source/game_logic/gamesettings.h"
#include "source/shell/shellmanager.h"
#include "source/system/debugmsg.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace mp_options {

// Filled from index 0 upward, with validProNames as the next free slot. Resetting that counter to
// 0 starts a new list without wiping the old entries.
SName Names[NUM_NAMES] = {};
int validProNames = 0;

// Appends a name and numbers duplicates so that they can be told apart. Adding "Bob" three times
// gives counts 0, then 1 and 2, then 1, 2 and 3: the first Bob is only numbered once a second one
// arrives. A full table drops the name silently, and a null name is stored as an empty one.
void AddName(const char* name) {
    if (validProNames < 0 || validProNames >= NUM_NAMES) return;
    SName& added = Names[validProNames];
    // The copy below leaves out the terminator, so the zeros written here are what end a shorter
    // name.
    std::memset(added.name, 0, sizeof added.name);
    if (name) std::memcpy(added.name, name, strnlen(name, NAME_CHARS));
    int last = -1;
    for (int i = 0; i < validProNames; ++i) {
        if (std::strcmp(Names[i].name, added.name) != 0) continue;
        if (Names[i].count == 0) Names[i].count = 1;
        // Matches are met in the order they were added, so the last one seen carries the highest
        // number.
        last = Names[i].count;
    }
    added.count = last < 0 ? 0 : last + 1;
    ++validProNames;
}

// The result points to one static buffer that the next call overwrites, so copy it before asking
// for another name. An index outside the table gives null.
const char* GetName(int i) {
    static char buffer[NAME_CHARS];
    if (i < 0 || i >= NUM_NAMES) return nullptr;
    const SName& entry = Names[i];
    // A count of 0 means the name is unique and is shown bare. A numbered name of up to 8
    // characters gets its full count, as in "Bob-2". A longer one is cut to 8 characters plus the
    // last digit of the count, so "Alexander" with count 2 becomes "Alexande-2".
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
// A character that is not listed here needs no cheat, because IsSkinUnlocked returns true when
// nothing matches.
constexpr SkinLock skinLock[] = {{12, 15, 0}, {13, 6, 0}, {14, 4, 0},  {15, 13, 0}, {16, 7, 1},
                                 {18, 10, 0}, {19, 9, 0}, {20, 2, 1}, {31, 3, 0}};
constexpr int NumLockSkins = sizeof skinLock / sizeof skinLock[0];

// A negative team means index counts through one combined list, where side 1 follows the 15
// entries of side 0. The lock {16, 7, 1} therefore matches index 7 with team 1, and index 22 with
// team -1.
bool IsSkinUnlocked(int index, int team) {
    for (int i = 0; i < NumLockSkins; ++i) {
        const SkinLock& lock = skinLock[i];
        const bool match = team < 0 ? index == lock.index + (lock.team == 1 ? 15 : 0)
                                    : index == lock.index && team == lock.team;
        if (match) return g_GameSettings.HasCheat(lock.cheat);
    }
    return true;
}

// Moves a list off locked characters, stepping the way the player was going; a direction of 0
// counts as forward. The outcome is only in the list's own position, so callers read the index
// back afterwards. The step limit keeps a list of locked entries from looping forever.
void ValidateSkin(const char* list, int team, PackageHandler* handler, int direction) {
    if (!handler || !list) return;
    // One pass over the list: a list with nothing available stays where it is.
    for (int steps = 0; steps < 64; ++steps) {
        const unsigned int shown = handler->GetObjectListIndex(list);
        // Index 0 means the list shows nothing, so there is nothing to check or step.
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
// Step passes over this entry of the weapon lists in both directions.
constexpr int kSkipWeaponSet = 9;
constexpr u8 kDefaultTime = 15;
constexpr u8 kMinTime = 5;
constexpr u8 kMaxTime = 60;
// Zero stands for unlimited: SetOptionsProperties then shows the unlimited text in place of a
// number.
constexpr u8 kNoKillLimit = 0;
constexpr u8 kTopKillLimit = 255;
// Bot skins use the combined 0-29 numbering, 0-14 for side 0 and 15-29 for side 1. So 6 is entry 7
// of the American list and 25 is entry 11 of the Japanese one. Neither appears in skinLock, so
// they need no cheat.
constexpr s8 kAmericanBotSkin = 6;
constexpr s8 kJapaneseBotSkin = 25;

} // namespace mp_options_screen

// Stores what the next level needs and also what the menu needs on its return:
// HandlerMPGameOptions::Init reads back mpMap, teamDMMemory and joinedPlayers when the shell comes
// up after a multiplayer match.
void mp_options::WriteMatchStart(SCoreGameSettings* data, int map, u8 joinedPlayers) {
    using mp_options_screen::kMultiplayerMission;
    g_GameSettings.SetNextMissionAndLevel(kMultiplayerMission, static_cast<unsigned>(map), 0);
    data->modeFlags |= MODE_MULTIPLAYER;
    data->gameKind = kMultiplayerMission;
    data->mpMap = static_cast<u8>(map);
    // Kept apart from modeFlags because Init clears the team flag and sets it again from this
    // copy.
    data->teamDMMemory = (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1 : 0;
    data->joinedPlayers = joinedPlayers;
}

namespace mp_options_screen {

// The profile's defaults word: bits 8-15 kill limit, 16-23 character, 24 friendly fire, 25 team
// play, 26-31 time limit.
u32 field(u32 word, int shift, u32 mask) {
    // With kill limit 10, character 20, friendly fire on, team play off and 15 minutes the word is
    // 0x3D140A00. Shift 26 with mask 0x3F gives back 15, and shift 16 with mask 0xFF gives back
    // 20.
    return (word >> shift) & mask;
}

// This and its counterpart below are both false outside the shell level, so they are not simple
// opposites. Init then takes the branch that keeps the stored settings.
bool in_shell_after_multiplayer() {
    return g_GameSettings.CurrentLevelIsShell() && !g_GameSettings.WasLastGameSinglePlayer();
}

bool in_shell_after_single_player() {
    return g_GameSettings.CurrentLevelIsShell() && g_GameSettings.WasLastGameSinglePlayer();
}

} // namespace mp_options_screen

// Shared by the option screens and the line-up screen. While it is set, switching to team play
// leaves the sides alone; HandlerMPBots::Init sets it so that a line-up chosen by hand is not
// rebalanced.
int HandlerMPGameOptions::mBalanceOnce = 0;

// Brings the settings and the widgets into step. After a single-player game the match is built
// afresh from the profiles; otherwise the stored map and mode are kept. Both paths then fill the
// lists and texts from the same settings.
void HandlerMPGameOptions::Init(const char* name) {
    using namespace mp_options_screen;
    PackageHandler::Init(name);
    SCoreGameSettings* data = g_GameSettings.Data();
    mBalanceOnce = 0;
    ShellManager* shell = m_pShell;
    if (shell && in_shell_after_multiplayer()) {
        // Replaces only the four pad bits with the pads that joined the last match and keeps the
        // upper bits of the mask. The player count below is taken from the result, so this has to
        // come first.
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
        // Team play starts switched off in a fresh set-up, while friendly fire follows bit 24 of
        // the profile.
        data->modeFlags = (data->modeFlags & ~(MODE_FRIENDLY_FIRE | MODE_TEAM_DEATHMATCH)) |
                          (field(prefs, 24, 1) ? MODE_FRIENDLY_FIRE : 0u);
        const u8 ready = shell ? static_cast<u8>(shell->m_readyMask & kPadBits) : 0;
        // Starts the name list over. Without this, names from an earlier visit would count as
        // duplicates and the same player would come back numbered.
        mp_options::validProNames = 0;
        int players = 0;
        // The counter moves only for ready pads, so players are packed without gaps: with pads 0
        // and 2 ready, names 0 and 1 are used. AddName fills its table in the same order, which is
        // why GetName(player) fits below.
        for (int pad = 0; pad < MAX_PLAYERS; ++pad)
            if (ready & (1u << pad)) mp_options::AddName(g_GameSettings.GetNameFromSettings(players++));
        data->botCount = 0;
        int player = 0;
        // Humans take the first slots. Only slots 0 and 1 can receive a bot, so two or more
        // players start with none and the remaining slots are emptied with -1.
        for (int k = 0; k < MATCH_SLOTS; ++k) {
            SMatchSlot& slot = data->matchSlots[k];
            if (player < players) {
                // The stored byte can reach 255, and the remainder brings it into 0-29. Character
                // 22, for example, becomes skin 7 on team 1, while the match slot keeps the
                // combined number 22.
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
        // The team flag is dropped first and then restored from the copy made by WriteMatchStart,
        // so a flag left over in modeFlags does not count.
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
    // Must come before the texts are refreshed, so that an unset limit is shown as 15 minutes and
    // not as unlimited.
    if (data->timeLimit == 0) data->timeLimit = kDefaultTime;
    SetOptionsProperties();
}

// Redraws the option texts from the settings and changes none of them, so it can be called after
// each edit. Each pair of alternative texts gets opposite scripts, which hides the one that no
// longer applies.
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
    // The game type is only shown in split-screen mode; otherwise these two texts are left
    // untouched.
    if (m_pShell && m_pShell->m_splitScreenMode) {
        const bool team = (data->modeFlags & MODE_TEAM_DEATHMATCH) != 0;
        SetScript(m_pPackage, "TeamDeathmatch", team ? "Show" : "Hide");
        SetScript(m_pPackage, "FreeForAll", team ? "Hide" : "Show");
    }
}

// Evens out the sides by moving half the difference, starting with the earliest players on the
// larger side. Four against none moves two, three against one moves one, and three against none
// moves one to give two against one.
void HandlerMPGameOptions::BalanceTeam() {
    using namespace mp_options_screen;
    SCoreGameSettings* data = g_GameSettings.Data();
    const int n = data->numPlayers < MAX_PLAYERS ? data->numPlayers : MAX_PLAYERS;
    int american = 0;
    for (int i = 0; i < n; ++i)
        if (data->humanPlayers[i].team == 0) ++american;
    const int japanese = n - american;
    if (n <= 1) return;
    // With two or three players, one on each side is already as even as it gets.
    if ((n == 2 || n == 3) && american > 0 && japanese > 0) return;
    if (n == 4 && american == 2) return;
    const int from = american > japanese ? 0 : 1;
    // Integer division rounds down, so an odd difference leaves the larger side one ahead and does
    // not tip the balance the other way.
    int moves = (american > japanese ? american - japanese : japanese - american) / 2;
    for (int i = 0; i < n && moves > 0; ++i) {
        SMPPlayerData& player = data->humanPlayers[i];
        if (player.team != from) continue;
        player.team = static_cast<u8>(1 - from);
        // The old skin belongs to the side being left, so the player gets a default from the new
        // side. It is in the combined numbering: HandlerMPBots::Init turns 25 into list entry 25 %
        // 15 + 1 = 11.
        player.skin = static_cast<u8>(from == 0 ? kJapaneseBotSkin : kAmericanBotSkin);
        --moves;
    }
}

// Applies one press to the row whose button is current, where e is -1 for left and 1 for right.
// Changes go straight into the game settings; HandleEvent refreshes the texts afterwards.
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
        // The map name and its picture are separate lists that are matched only by position, so
        // they must be stepped together. The same holds for the two weapon lists below.
        step("MAP");
        step("LevelPics");
        m_map = static_cast<int>(GetObjectListIndex("MAP"));
    } else if (hash == weapon) {
        step("WeaponSet");
        step("WeapFam");
        // A second step in the same direction carries on past the skipped entry: going right from
        // 8 lands on 10, going left from 10 lands on 8.
        if (GetObjectListIndex("WeaponSet") == kSkipWeaponSet) {
            step("WeaponSet");
            step("WeapFam");
        }
        data->weaponSet = static_cast<u8>(GetObjectListIndex("WeaponSet"));
    } else if (hash == timeButton) {
        int t = data->timeLimit;
        // Five minutes or less wraps to 60 on a left press. On a right press 60 becomes 65, which
        // the check below turns into 5.
        if (t <= kMinTime && e < 0)
            t = kMaxTime;
        else
            t += 5 * e;
        if (t > kMaxTime) t = kMinTime;
        data->timeLimit = static_cast<u8>(t);
    } else if (hash == kill) {
        int k = data->killLimit;
        // Zero and 255 are neighbours, so the limit wraps through unlimited in both directions. Up
        // to 10 it moves by one and above that by five: 9, 10, 15, 20 and on to 255. The test for
        // 10 with a left press makes it go back to 9 and not to 5.
        if (k == kNoKillLimit && e < 0)
            k = kTopKillLimit;
        else if (k == kTopKillLimit && e > 0)
            k = kNoKillLimit;
        else if (k <= 9 || (k == 10 && e < 0))
            k += e;
        else
            k += 5 * e;
        // A limit that is not a multiple of five can step past the top: 253 would become 258,
        // which no longer fits in the byte.
        data->killLimit = static_cast<u8>(k > kTopKillLimit ? kTopKillLimit : k);
    } else if (hash == ff) {
        data->modeFlags ^= MODE_FRIENDLY_FIRE;
    } else if (hash == type) {
        data->modeFlags ^= MODE_TEAM_DEATHMATCH;
        // Balancing happens only the first time team play is switched on after Init, so toggling
        // the mode again does not undo later changes to the sides.
        if ((data->modeFlags & MODE_TEAM_DEATHMATCH) && !mBalanceOnce) {
            mBalanceOnce = 1;
            BalanceTeam();
        }
    } else {
        DebugMsg("Unknown controller option '%s'!\n", button->name ? button->name : "");
        // Returns before the sound, so an unknown row gives no feedback.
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
        // The disc is dealt with before the match is written and the level exit is requested.
        if (!LevelExistsOnCurrentDisc(kMultiplayerMission, m_map)) SwapDiscs(1);
        DebugMsg("%s: Start Multiplayer on map %d, %d players\n", m_name, m_map, data->numPlayers);
        // Without a shell the stored pad mask is written back unchanged.
        mp_options::WriteMatchStart(data, m_map, m_pShell ? static_cast<u8>(m_pShell->m_readyMask) : data->joinedPlayers);
        g_GameFlow.m_bExitLevel = 1;
    } else if (message == layout || message == options) {
        if (m_pShell) {
            const u32 pads = static_cast<u32>(controlMask) & kPadBits;
            // Keeps the lowest set bit, so that a message carrying several pads counts as coming
            // from the first of them: 0xC becomes 0x4.
            const u32 pad = pads & (0u - pads);
            // The player number is the count of ready pads below this one. With pads 0, 2 and 3
            // ready (0xD) and pad 2 pressing, the mask 0xD & 0x3 has one bit, so this is player 1,
            // counted from 0.
            m_pShell->m_currentPlayer = std::popcount(static_cast<u32>(m_pShell->m_readyMask & kPadBits & (pad - 1)));
        }
    } else if (message == back) {
        // After a match the way back is the main menu; otherwise it is the split-screen set-up.
        QueueMessage(in_shell_after_multiplayer() ? mainMenu : split);
    } else if (message == left || message == right) {
        Step(message == left ? -1 : 1);
        SetOptionsProperties();
    }
    return 0;
}

// --- the profile's defaults ------------------------------------------------------------------------

void HandlerMPGameGlobalOptions::Init(const char* name) {
    PackageHandler::Init(name);
    ShowProfile();
    // Runs PackageHandler::Init a second time, and resets mBalanceOnce along with the option
    // widgets.
    HandlerMPGameOptions::Init(name);
}

void HandlerMPGameGlobalOptions::ShowProfile() {
    const SPlayerProfile* profile = g_GameSettings.GetProfile(0);
    SetObjectString(m_pPackage, "ProfileName", profile->name);
    // The remainder keeps the index within the 30 characters whatever the profile byte holds. The
    // character is counted from 0 but the two lists from 1, hence the + 1 below and the - 1 when a
    // choice is read back.
    m_character = static_cast<int>(mp_options_screen::field(profile->mpPreferences, 16, 0xFF) % 30);
    SetObjectListIndex("Character", static_cast<unsigned>(m_character + 1));
    SetObjectListIndex("CharPic", static_cast<unsigned>(m_character + 1));
}

// Handles saving, leaving and the character row itself and passes other left and right presses to
// the base class. Messages such as the match start are not forwarded, so they do nothing on this
// screen.
int HandlerMPGameGlobalOptions::HandleEvent(unsigned int message, FEObject* object, unsigned long controlMask) {
    static const u32 save = FEHashUpper("Save Profile");
    static const u32 back = FEHashUpper("Pad_Back");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 character = FEHashUpper("CharacterSelectionButton");
    static const u32 launch = FEHashUpper("Launch Global Options");
    static const u32 setup = FEHashUpper("Setup Menu");
    if (message == setup) {
        // The package's own set-up as it comes up (again): the profile may have changed since the
        // handler was made, and the option texts show the settings as they stand.
        ShowProfile();
        SetOptionsProperties();
    } else if (message == save) {
        const SCoreGameSettings* data = g_GameSettings.Data();
        SPlayerProfile* profile = g_GameSettings.GetProfile(0);
        // Only the low byte survives from the old word. The fields added below cover bits 8-31
        // completely, so each must be written again here or it would be saved as zero.
        u32 prefs = profile->mpPreferences & 0xFFu;
        prefs |= static_cast<u32>(data->killLimit) << 8;
        prefs |= static_cast<u32>(m_character & 0xFF) << 16;
        prefs |= (data->modeFlags & MODE_FRIENDLY_FIRE) ? 1u << 24 : 0u;
        prefs |= (data->modeFlags & MODE_TEAM_DEATHMATCH) ? 1u << 25 : 0u;
        // Six bits hold up to 63, enough for the 60-minute maximum. The mask and the position at
        // the top of the word keep the limit out of the other fields.
        prefs |= static_cast<u32>(data->timeLimit & 0x3F) << 26;
        profile->mpPreferences = prefs;
        // The weapon set uses the low four bits; the upper four are carried over untouched.
        profile->weaponSet = static_cast<u8>((profile->weaponSet & 0xF0) | (data->weaponSet & 0xF));
        QueueMessage(launch);
    } else if (message == back) {
        // Leaves the profile as it was. Steps already made on the option rows stay in the game
        // settings, since Step writes them there at once.
        QueueMessage(launch);
    } else if (message == left || message == right) {
        FEObject* button = m_pPackage ? m_pPackage->currentButton : nullptr;
        // The base class has no character row and would only log this button as unknown.
        if (button && button->nameHash == character) {
            const int e = message == left ? -1 : 1;
            e < 0 ? SetPrevObjectListIndex("Character") : SetNextObjectListIndex("Character");
            // This list holds both sides in one run, so the team is given as -1 to use the
            // combined numbering.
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

// --- the line-up -----------------------------------------------------------------------------------

SPlayerBox PlayerBoxes[PLAYER_BOX_COLUMNS][PLAYER_BOX_LINES] = {};

namespace mp_bots {

// The entry after the 15 characters of a side, meaning that no bot takes the slot.
constexpr u8 kEmptyIndex = 16;
// The row below the two rows of match slots. The cursors can reach it, but SetOptionsProperties
// does not read it.
constexpr int kReadyLine = 2;

char slot_letter(int slot) {
    return static_cast<char>('A' + slot);
}

SPlayerBox& cell(int slot) {
    return PlayerBoxes[slot % PLAYER_BOX_COLUMNS][slot / PLAYER_BOX_COLUMNS];
}

void clear_ready_line() {
    for (auto& column : PlayerBoxes)
        column[kReadyLine] = SPlayerBox{};
}

// The ready pads' masks in pad order.
int ready_pads(const ShellManager* shell, u32 out[4]) {
    // A missing shell ends the loop at once and gives no ready pads.
    int n = 0;
    for (int pad = 0; shell && pad < 4; ++pad)
        if (shell->m_readyMask & (1u << pad)) out[n++] = 1u << pad;
    return n;
}

} // namespace mp_bots

// Builds the name of the list for one slot, side and kind of player: "AmericanAN" for a human in
// slot 0, "JapaneseC" for a bot in slot 2. A slot's list changes with its side, so the name must
// be built again after each team switch.
void HandlerMPBots::ListName(int slot, int team, bool human, char* out, size_t size) const {
    std::snprintf(out, size, "%s%c%s", team ? "Japanese" : "American", mp_bots::slot_letter(slot), human ? "N" : "");
}

// Gives 0 while the first flag of the slot is running its "Show" script and 1 otherwise, also when
// that flag cannot be found.
int HandlerMPBots::WhichFlag(int slot) {
    char list[16];
    std::snprintf(list, sizeof list, "Flag%c", mp_bots::slot_letter(slot));
    std::string first = std::string(list) + "1";
    FEObject* member = m_pPackage ? m_pPackage->FindObjectByName(first.c_str()) : nullptr;
    if (!member) return 1;
    static const u32 show = FEHashUpper("Show");
    return member->currentScript && member->currentScript->nameHash == show ? 0 : 1;
}

// Turns the stored line-up into PlayerBoxes, which this screen then edits. The first slots go to
// the ready pads and the rest are treated as bots, whatever the slots held before.
void HandlerMPBots::Init(const char* name) {
    using namespace mp_bots;
    PackageHandler::Init(name);
    SCoreGameSettings* data = g_GameSettings.Data();
    // The copy for the undo message has to be taken first, because SetOptionsProperties at the end
    // of this method already rewrites these fields.
    m_undo.botCount = data->botCount;
    m_undo.numPlayers = data->numPlayers;
    for (int k = 0; k < MATCH_SLOTS; ++k) {
        m_undo.slotSkin[k] = data->matchSlots[k].character;
        m_undo.slotHuman[k] = data->matchSlots[k].human;
    }
    for (int j = 0; j < MAX_PLAYERS; ++j) {
        m_undo.playerSkin[j] = data->humanPlayers[j].skin;
        m_undo.playerTeam[j] = data->humanPlayers[j].team;
    }
    HandlerMPGameOptions::mBalanceOnce = 1;
    u32 pads[4];
    const int ready = ready_pads(m_pShell, pads);
    char text[32];
    for (int l = 0; l < MATCH_SLOTS; ++l) {
        SPlayerBox& box = cell(l);
        box = SPlayerBox{};
        if (l < ready) {
            // Each ready pad gets its own cursor package with only that pad's mask, so
            // HandlerMPBotChild can tell from its controlMask whom it serves.
            if (m_pEngine) m_pEngine->QueuePackagePush("MPBotArrows.fng", m_pPackage, pads[l]);
            std::snprintf(text, sizeof text, "PlayerText%d", l);
            SetScript(m_pPackage, text, "Show");
            // The stored skin may be 0-14 or 0-29 depending on which code wrote it. Both reduce to
            // the same list entry, so the side is taken from the team field and not from the skin.
            const int skin = data->humanPlayers[l].skin % 30;
            box.index = static_cast<u8>(skin % 15 + 1);
            box.team = static_cast<u8>(data->humanPlayers[l].team ? 1 : 0);
        } else {
            if (l < 4) {
                std::snprintf(text, sizeof text, "PlayerText%d", l + 8);
                SetScript(m_pPackage, text, "Show");
            }
            const int skin = data->matchSlots[l].character;
            box.isBot = 1;
            // A slot value of -1, or one beyond the 30 characters, becomes the empty entry on side
            // 0. A value of 25 becomes entry 11 on side 1.
            box.index = skin < 0 || skin >= 30 ? kEmptyIndex : static_cast<u8>(skin % 15 + 1);
            box.team = skin > 14 && skin < 30 ? 1 : 0;
        }
        ListName(l, box.team, !box.isBot, text, sizeof text);
        SetObjectListIndex(text, box.index);
        // The stored character may be locked, so the list is moved on and the box takes over what
        // is really shown. Without the read-back, the box and the screen would disagree.
        mp_options::ValidateSkin(text, box.team, this, 1);
        if (const unsigned int shown = GetObjectListIndex(text)) box.index = static_cast<u8>(shown);
        std::snprintf(text, sizeof text, "Flag%c", slot_letter(l));
        // The flag list counts from 1: entry 1 for team 0, entry 2 for team 1.
        SetObjectListIndex(text, box.team + 1u);
        box.owner = 0;
    }
    clear_ready_line();
    SetOptionsProperties();
}

// Rebuilds the match settings from PlayerBoxes, so the boxes are the master copy while this screen
// is up. Both counts restart at zero, which lets it run after each change without adding up.
void HandlerMPBots::SetOptionsProperties() {
    using namespace mp_bots;
    SCoreGameSettings* data = g_GameSettings.Data();
    data->botCount = 0;
    data->numPlayers = 0;
    int n = 0;
    for (int line = 0; line < 2; ++line)
        for (int column = 0; column < PLAYER_BOX_COLUMNS; ++column) {
            const int b = line * PLAYER_BOX_COLUMNS + column;
            const SPlayerBox& box = PlayerBoxes[column][line];
            SMatchSlot& slot = data->matchSlots[b];
            // Joins list entry and side into the combined number: entry 11 on side 1 gives 11 + 15
            // - 1 = 25.
            const int skin = box.index + box.team * 15 - 1;
            if (box.isBot) {
                slot.human = 0;
                // The empty entry needs its own case: on side 0 the formula would turn 16 into 15,
                // the first character of the other side.
                if (box.index != kEmptyIndex && box.index >= 1) {
                    ++data->botCount;
                    slot.character = static_cast<s8>(skin);
                } else {
                    slot.character = -1;
                }
                continue;
            }
            ++n;
            char name[24], label[24];
            std::snprintf(name, sizeof name, "PlayerText%d", b);
            std::snprintf(label, sizeof label, "PLAYER_%d", n);
            const FEWideString* text =
                m_pShell && m_pShell->m_pLocalizer ? m_pShell->m_pLocalizer->GetString(label, GetCurrentLanguage()) : nullptr;
            // Without a localizer or a matching string, the text already in the package stays.
            if (text) SetObjectString(m_pPackage, name, text);
            slot.human = 1;
            slot.character = static_cast<s8>(skin);
            // Humans are packed into humanPlayers in slot order. The check keeps a further human
            // box from writing past the array; such a box still fills its match slot.
            if (data->numPlayers < MAX_PLAYERS) {
                SMPPlayerData& player = data->humanPlayers[data->numPlayers];
                player.skin = static_cast<u8>(skin);
                player.team = box.team;
                ++data->numPlayers;
            }
        }
}

// Handles the undo message and the previous or next presses for the team and character of each
// slot. A press changes the list on screen first, copies the shown entry into the box, and then
// writes the boxes to the settings.
int HandlerMPBots::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace mp_bots;
    struct SlotMessages {
        u32 pTeam[MATCH_SLOTS], nTeam[MATCH_SLOTS], pChar[MATCH_SLOTS], nChar[MATCH_SLOTS];
    };
    // Hashing the names is done once, on the first call; later messages are only compared with the
    // stored values.
    static const SlotMessages hashes = [] {
        SlotMessages out{};
        char name[16];
        for (int l = 0; l < MATCH_SLOTS; ++l) {
            std::snprintf(name, sizeof name, "PTeam%d", l), out.pTeam[l] = FEHashUpper(name);
            std::snprintf(name, sizeof name, "NTeam%d", l), out.nTeam[l] = FEHashUpper(name);
            std::snprintf(name, sizeof name, "PChar%d", l), out.pChar[l] = FEHashUpper(name);
            std::snprintf(name, sizeof name, "NChar%d", l), out.nChar[l] = FEHashUpper(name);
        }
        return out;
    }();
    static const u32 undo = FEHashUpper("MPBot Undo Changes");
    static const u32 close = FEHashUpper("MPBot Parent Close");
    if (message == undo) {
        SCoreGameSettings* data = g_GameSettings.Data();
        // Restores the settings but not PlayerBoxes. The screen is asked to close right after, and
        // Init builds the boxes again from the settings.
        data->botCount = m_undo.botCount;
        data->numPlayers = m_undo.numPlayers;
        for (int k = 0; k < MATCH_SLOTS; ++k) {
            data->matchSlots[k].character = m_undo.slotSkin[k];
            data->matchSlots[k].human = m_undo.slotHuman[k];
        }
        for (int j = 0; j < MAX_PLAYERS; ++j) {
            data->humanPlayers[j].skin = m_undo.playerSkin[j];
            data->humanPlayers[j].team = m_undo.playerTeam[j];
        }
        QueueMessage(close);
        return 0;
    }
    for (int l = 0; l < MATCH_SLOTS; ++l) {
        const bool team = message == hashes.pTeam[l] || message == hashes.nTeam[l];
        const bool character = message == hashes.pChar[l] || message == hashes.nChar[l];
        if (!team && !character) continue;
        const int e = message == hashes.pTeam[l] || message == hashes.pChar[l] ? -1 : 1;
        SPlayerBox& box = cell(l);
        const bool human = !box.isBot;
        char list[24];
        ListName(l, box.team, human, list, sizeof list);
        if (team) {
            const unsigned int shown = GetObjectListIndex(list);
            // The two sides use different lists, so the member shown in the old one must be hidden
            // before the name changes, or both would stay visible.
            if (shown) SetScript(m_pPackage, (std::string(list) + std::to_string(shown)).c_str(), "Hide");
            box.team = static_cast<u8>(1 - box.team);
            ListName(l, box.team, human, list, sizeof list);
            // The position is kept across the switch: entry 4 of one side becomes entry 4 of the
            // other, or entry 1 if nothing was shown. That entry can be locked on the new side,
            // hence the check that follows.
            SetObjectListIndex(list, shown ? shown : 1);
            mp_options::ValidateSkin(list, box.team, this, 1);
            // A human cannot be left on the empty entry. Stepping off it may land on a locked
            // character, so the check is repeated.
            if (human && GetObjectListIndex(list) == kEmptyIndex) {
                SetNextObjectListIndex(list);
                mp_options::ValidateSkin(list, box.team, this, 1);
            }
            char flag[16];
            std::snprintf(flag, sizeof flag, "Flag%c", slot_letter(l));
            // Both team messages flip the side; their direction only decides which way the flag
            // list steps.
            e < 0 ? SetPrevObjectListIndex(flag) : SetNextObjectListIndex(flag);
        } else {
            e < 0 ? SetPrevObjectListIndex(list) : SetNextObjectListIndex(list);
            // The press direction is passed on, so that locked characters are skipped the way the
            // player is moving. Always going forward would bounce a left press back to where it
            // started.
            mp_options::ValidateSkin(list, box.team, this, e);
            if (human && GetObjectListIndex(list) == kEmptyIndex) {
                e < 0 ? SetPrevObjectListIndex(list) : SetNextObjectListIndex(list);
                mp_options::ValidateSkin(list, box.team, this, e);
            }
        }
        if (const unsigned int shown = GetObjectListIndex(list)) box.index = static_cast<u8>(shown);
        SetOptionsProperties();
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
        return 0;
    }
    return 0;
}

// --- one pad's cursor ------------------------------------------------------------------------------

namespace mp_bots {

void player_button(int line, int column, char* out, size_t size) {
    std::snprintf(out, size, "PlayerButton%d", line * PLAYER_BOX_COLUMNS + column + 1);
}

} // namespace mp_bots

// Puts the cursor on its player's own slot and claims that cell. HandlerMPBots::Init gives the
// first slots to the ready pads in the same order, so player and slot match.
void HandlerMPBotChild::Init(const char* name) {
    using namespace mp_bots;
    PackageHandler::Init(name);
    const u32 pad = m_pPackage ? m_pPackage->controlMask & 0xFu : 0;
    const u32 own = pad & (0u - pad);
    // Counts the ready pads below this one. With pads 1 and 3 ready (0xA), pad 3 finds one bit in
    // 0xA & 0x7 and is player 2.
    m_player = 1 + (m_pShell ? std::popcount(static_cast<u32>(m_pShell->m_readyMask & 0xFu & (own - 1))) : 0);
    char text[24];
    std::snprintf(text, sizeof text, "Color%d", m_player);
    SetScript(m_pPackage, "ButtonGroup", text);
    std::snprintf(text, sizeof text, "PlayerButton%d", m_player);
    if (FEObject* button = m_pPackage ? m_pPackage->FindObjectByName(text) : nullptr)
        m_pPackage->SetCurrentButton(m_pEngine, button, false);
    SetScript(m_pPackage, text, "NoFlash");
    m_editMode = 0;
    m_column = (m_player - 1) % PLAYER_BOX_COLUMNS;
    m_line = (m_player - 1) / PLAYER_BOX_COLUMNS;
    // A cell's owner is the mask of the pad standing on it, and 0 means free. Move relies on this
    // to keep two cursors off one cell.
    PlayerBoxes[m_column][m_line].owner = static_cast<u8>(own);
    clear_ready_line();
}

// Looks for a free cell in the given direction, wrapping at the edges and skipping cells held by
// other pads, then moves the claim, the highlight and the current button there. Returns false,
// with nothing changed, if there is nowhere to go.
bool HandlerMPBotChild::Move(int dl, int dc) {
    using namespace mp_bots;
    const u8 self = static_cast<u8>(m_pPackage ? m_pPackage->controlMask & 0xFu : 0);
    int line = m_line, column = m_column;
    int toLine = -1, toColumn = -1;
    // One pass over the grid at most: a grid held everywhere refuses the move.
    for (int steps = 0; steps < PLAYER_BOX_COLUMNS * PLAYER_BOX_LINES; ++steps) {
        line = (line + dl + PLAYER_BOX_LINES) % PLAYER_BOX_LINES;
        column = (column + dc + PLAYER_BOX_COLUMNS) % PLAYER_BOX_COLUMNS;
        const u8 owner = PlayerBoxes[column][line].owner;
        if (owner == 0) {
            toLine = line, toColumn = column;
            break;
        }
        // Meeting its own cell means the scan has come full circle. A sideways press on the ready
        // row ends here at once, since the pad owns that whole row.
        if (owner != self) continue;
        if (line == kReadyLine && dl != 0) {
            // Wrapped past its own ready row: the first free cell of the line beyond.
            const int target = dl < 0 ? 1 : 0;
            for (int c : {1, 2, 0, 3})
                if (PlayerBoxes[c][target].owner == 0) {
                    toLine = target, toColumn = c;
                    break;
                }
        }
        break;
    }
    if (toLine < 0) return false;
    char name[24];
    // The old claim is released before the new one is made, using m_line and m_column, which is
    // why those are updated last.
    if (m_line == kReadyLine) {
        clear_ready_line();
        SetScript(m_pPackage, "ReadyButton", "Hide");
    } else {
        PlayerBoxes[m_column][m_line].owner = 0;
        player_button(m_line, m_column, name, sizeof name);
        SetScript(m_pPackage, name, "NoFlashHide");
    }
    if (toLine == kReadyLine) {
        // The ready button spans the row, so one pad claims each column of it. Other cursors then
        // pass over the row from whichever column they come.
        for (auto& c : PlayerBoxes)
            c[kReadyLine].owner = self;
        std::snprintf(name, sizeof name, "ReadyButton");
        SetScript(m_pPackage, name, "Highlight");
    } else {
        PlayerBoxes[toColumn][toLine].owner = self;
        player_button(toLine, toColumn, name, sizeof name);
        SetScript(m_pPackage, name, "NoFlash");
    }
    // At this point name holds whichever button the branch above chose, the ready button or a
    // player button.
    if (FEObject* button = m_pPackage ? m_pPackage->FindObjectByName(name) : nullptr)
        m_pPackage->SetCurrentButton(m_pEngine, button, false);
    m_line = toLine;
    m_column = toColumn;
    return true;
}

// Works in two modes. Outside edit mode the directions move the cursor over the grid; in edit mode
// the cell is fixed, and up and down switch between its player and team buttons.
int HandlerMPBotChild::HandleEvent(unsigned int message, FEObject*, unsigned long) {
    using namespace mp_bots;
    static const u32 toggle = FEHashUpper("ToggleEditMode");
    static const u32 up = FEHashUpper("Pad_Up");
    static const u32 down = FEHashUpper("Pad_Down");
    static const u32 left = FEHashUpper("Pad_Left");
    static const u32 right = FEHashUpper("Pad_Right");
    static const u32 readyButton = FEHashUpper("ReadyButton");
    static const u32 close = FEHashUpper("MPBot Parent Close");
    if (!m_pPackage) return 0;
    FEObject* current = m_pPackage->currentButton;
    char player[24], team[24];
    player_button(m_line, m_column, player, sizeof player);
    std::snprintf(team, sizeof team, "TeamButton%d", m_line * PLAYER_BOX_COLUMNS + m_column + 1);
    if (message == toggle) {
        // On the ready button the toggle does not start editing but sends the close message to all
        // packages.
        if (current && current->nameHash == readyButton) {
            QueueMessageToAll(close);
            if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_SELECT);
            return 0;
        }
        if (m_pShell) m_pShell->PlayShellSound(m_editMode ? SHELL_SOUND_TOGGLE_OFF : SHELL_SOUND_TOGGLE_ON);
        m_editMode = !m_editMode;
        if (m_editMode) {
            if (current) current->SetScript(FEHashUpper("Flash"), false);
        } else {
            // Editing may end on the team button, so the cursor is put back on the player button
            // and the team button is hidden. Move expects this, as it only hides player buttons
            // when it leaves a cell.
            SetScript(m_pPackage, player, "NoFlash");
            if (FEObject* button = m_pPackage->FindObjectByName(player)) m_pPackage->SetCurrentButton(m_pEngine, button, false);
            SetScript(m_pPackage, team, "NoFlashHide");
            char colour[16];
            std::snprintf(colour, sizeof colour, "Color%d", m_player);
            SetScript(m_pPackage, "ButtonGroup", colour);
        }
    } else if (m_editMode && (message == up || message == down)) {
        // There are just two buttons to choose from, so up and down do the same thing.
        const bool onPlayer = current && current->nameHash == FEHashUpper(player);
        const char* chosen = onPlayer ? team : player;
        SetScript(m_pPackage, chosen, "Flash");
        SetScript(m_pPackage, onPlayer ? player : team, "NoFlashHide");
        if (FEObject* button = m_pPackage->FindObjectByName(chosen)) m_pPackage->SetCurrentButton(m_pEngine, button, false);
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
    } else if (!m_editMode && (message == up || message == down || message == left || message == right)) {
        // The result is not used: the movement sound is played even when the move is refused.
        Move(message == up ? -1 : message == down ? 1 : 0, message == left ? -1 : message == right ? 1 : 0);
        if (m_pShell) m_pShell->PlayShellSound(SHELL_SOUND_DRUM_MOVEMENT);
    }
    return 0;
}
