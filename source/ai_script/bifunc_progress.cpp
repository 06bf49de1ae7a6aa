// Presentation and progress built-ins: slow motion, animated textures, the replay items, film
// canisters and bonus cheats of the current profile, the hint list, multiplayer kill messages and
// the validation log.
//
// Bit numbers from scripts are untrusted: a replay or canister bit is n & 63 and only 0-31 name a
// bit, so no shift reaches 32 or more and a negative number is defined.
#include "source/ai_script/bifuncs.h"
#include "lib/system/filesys.h"

#include "source/ai_script/bsbifunc.h"
#include "source/ai_script/bsgameobject.h"
#include "source/ai_script/bsmachine.h"
#include "source/ai_script/bsobject.h"
#include "source/ai_script/prompts.h"
#include "source/game_logic/cheats.h"
#include "source/game_logic/gameloop.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/object/playerobject.h"
#include "source/scene/scenenode.h"
#include "source/sound/soundevents.h"
#include "source/system/crc.h"
#include "source/UserInterface/popupmessages.h"

#include <cctype>
#include <cstdio>

// Script handlers that drive presentation and player progress. Each one reads its numbered
// arguments through the stack pointer, does its work, then finishes with one pop or one result;
// arguments are read before that, and paths that do nothing still finish the same way. Texture
// handlers forward to an optional hook table, while replay, canister and cheat handlers work on
// profile 0 when settings data exist. The hint handlers keep a packed list that DisplayHint steps
// through cyclically. Kill reports are scored first and then turned into a separate text for each
// player involved.
SBSAnimTextureHooks g_BSAnimTextureHooks;
// Message ids, live in entries 0 to g_numHints - 1. Duplicates are kept as separate entries.
int g_CurrentHintPrompts[BS_MAX_HINTS];
int g_numHints = 0;
// DisplayHint advances this before showing, so from the initial 0 a list of three hints is shown
// in the order 1, 2, 0.
int g_lastHintDisplayed = 0;

namespace bifunc_progress {
namespace {

constexpr int kEmptyHintMessage = 273;
// This item is answered from the current mission's citation, not from the replayItems bits.
constexpr int kCitationItem = 7;
// Inclusive: missions 0 to 10 can store a canister.
constexpr int kMaxCanisterMission = 10;
constexpr int kNameSize = 40;
constexpr int kMessageSize = 256;

// Bit n & 63 of a 32-bit set; none for 32-63.
u32 item_bit(int n) {
    // 5 gives 0x20 and 64 wraps to bit 0, while 33 and -1 (63 after the mask) give an empty set.
    const int bit = n & 63;
    return bit < 32 ? (1u << bit) : 0u;
}
// Bit n & 63, capped at 31 (canister queries).
u32 capped_bit(int n) {
    // Unlike item_bit this never returns an empty set: 40 and -1 both end up as bit 31.
    const int bit = n & 63;
    return 1u << (bit < 31 ? bit : 31);
}

// Null until settings data exist, so callers must test the result before touching progress.
SPlayerProfile* profile() {
    return g_GameSettings.Data() ? g_GameSettings.GetProfile(0) : nullptr;
}

bool bonus_zero_active() {
    // A negative flag means there is none to look up, so it must be ruled out before IsOn.
    const int flag = CShippingCheats::FlagOfBonus(0);
    return flag >= 0 && g_cheats.IsOn(flag);
}

// Falls back to an empty string rather than null, because callers pass the result straight to "%s"
// formatting.
const char* user_message(int id) {
    const char* text = g_pPopUpMessageHandler ? g_pPopUpMessageHandler->m_userMessageTable.GetString(id) : nullptr;
    return text ? text : "";
}

void send_to_player(IMovingSceneNode* node, const char* text) {
    // A node that is not a player has no viewport to show text on, so the message is dropped.
    CPlayerObject* player = node ? node->AsPlayerObject() : nullptr;
    if (!player) return;
    appendMessageToPrompt(text, 0);
    displayPromptBuffer(static_cast<short>(player->m_viewportIndex), -1.0f);
}

IMovingSceneNode* moving_node_of(BSObject* object) {
    // Null at any link of the chain gives null, so callers need to check just the final node.
    BSGO_Basic* gameObject = object ? object->m_pGameObject.Get() : nullptr;
    ISceneNode* node = gameObject ? gameObject->GetSceneNode() : nullptr;
    return node ? node->AsMovingNode() : nullptr;
}

// Taking the array by reference keeps sizeof at 40; with a plain pointer it would be the pointer's
// size. Names are cut to 39 characters and always terminated.
void copy_name(char (&out)[kNameSize], const char* name) {
    std::snprintf(out, sizeof out, "%s", name ? name : "");
}

} // namespace
} // namespace bifunc_progress

char AnimTextureStateLetter(int state) {
    // States count from 1, hence the index shift: 1 gives 'L' and 4 gives 'o'. 0, 7 or a negative
    // state gives '-'.
    static constexpr char kLetters[] = {'L', 'l', 'O', 'o', 'P', 'p'};
    return state >= 1 && state <= 6 ? kLetters[state - 1] : '-';
}

int GetMPWeaponPrompt(int bulletType) {
    // Indexed by bullet type. Types 10 and 26 to 28 have no prompt and share -1 with out-of-range
    // types, so callers must test for -1 before looking up a message.
    static constexpr int kPrompts[32] = {189, 216, 214, 221, 190, 198, 206, 188, 191, 192, -1,
                                         196, 197, 199, 200, 201, 204, 205, 207, 210, 213, 218,
                                         219, 220, 222, 1068, -1, -1, -1, 223, 224, 225};
    return bulletType >= 0 && bulletType < 32 ? kPrompts[bulletType] : -1;
}

int DisplayHint() {
    using namespace bifunc_progress;
    if (g_numHints <= 0) {
        DisplayHintText(user_message(kEmptyHintMessage));
    } else {
        // A removal can leave the index at or past the count: wrap whenever it gets there.
        int next = g_lastHintDisplayed + 1;
        if (next >= g_numHints || next < 0) next = 0;
        // Stored for the next step, and also read by BIFunc_AddTriggeredHint to choose which entry
        // to replace in a full list.
        g_lastHintDisplayed = next;
        DisplayHintText(user_message(g_CurrentHintPrompts[next]));
    }
    // Sent after either branch, so the empty-list message has the sound too.
    SoundAliasEvent typewriter;
    typewriter.m_alias = GetStringCRC("Typewriter");
    typewriter.SendEvent();
    return 1;
}

// --- slow motion ---------------------------------------------------------------------------------

void BIFunc_StartSlowKVT(s32** stackTop, void*) {
    SlowKVT_Start(static_cast<float>(BSBifArgInt(stackTop, 1)), static_cast<float>(BSBifArgInt(stackTop, 2)),
                  static_cast<float>(BSBifArgInt(stackTop, 3)), BSBifArgFloat(stackTop, 4), g_pBSObject);
    BSBifPop(stackTop);
}

void BIFunc_StopSlowKVT(s32** stackTop, void*) {
    SlowKVT_Stop();
    BSBifPop(stackTop);
}

// --- animated textures ---------------------------------------------------------------------------

void BIFunc_GetAnimatedTextureCRC(s32** stackTop, void*) {
    // Zero-filled with one spare byte, so 1024 copied characters still end in a terminator. Longer
    // names hash by their first 1024 characters, and a null name hashes as an empty string.
    char lower[1025] = {};
    // Lower-casing makes the key independent of case. The cast to unsigned char matters because
    // tolower is undefined for negative values other than EOF.
    if (const char* name = BSBifArgString(stackTop, 1))
        for (int i = 0; i < 1024 && name[i]; i++)
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    BSBifResult(stackTop, static_cast<s32>(GetStringCRC(lower)));
}

void BIFunc_InitializeAnimatedTexture(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    // Key 0 and an unset hook are both ignored; the other texture handlers follow the same rule.
    if (key && g_BSAnimTextureHooks.init)
        g_BSAnimTextureHooks.init(key, AnimTextureStateLetter(BSBifArgInt(stackTop, 2)), BSBifArgFloat(stackTop, 3));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimatedTextureState(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    // An unknown state is not filtered out here: the hook receives '-'.
    if (key && g_BSAnimTextureHooks.setState)
        g_BSAnimTextureHooks.setState(key, AnimTextureStateLetter(BSBifArgInt(stackTop, 2)));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimatedTextureFrame(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    if (key && g_BSAnimTextureHooks.setFrame) g_BSAnimTextureHooks.setFrame(key, BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_SetAnimatedTextureFrameRate(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    if (key && g_BSAnimTextureHooks.setFrameRate) g_BSAnimTextureHooks.setFrameRate(key, BSBifArgFloat(stackTop, 2));
    BSBifPop(stackTop);
}

void BIFunc_ResetAnimatedTexture(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    if (key && g_BSAnimTextureHooks.reset) g_BSAnimTextureHooks.reset(key);
    BSBifPop(stackTop);
}

void BIFunc_AdvanceAnimatedTexture(s32** stackTop, void*) {
    const u32 key = static_cast<u32>(BSBifArgInt(stackTop, 1));
    if (key && g_BSAnimTextureHooks.advance) g_BSAnimTextureHooks.advance(key);
    BSBifPop(stackTop);
}

// --- replay items, film canisters, cheats ----------------------------------------------------------

void BIFunc_AddReplayItem(s32** stackTop, void*) {
    // A number without a bit ORs in 0 and changes nothing, and adding an item twice is harmless.
    if (SPlayerProfile* p = bifunc_progress::profile()) p->replayItems |= bifunc_progress::item_bit(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

void BIFunc_HasReplayItem(s32** stackTop, void*) {
    using namespace bifunc_progress;
    const int n = BSBifArgInt(stackTop, 1);
    // The bonus grants any item, even with no profile loaded.
    bool has = bonus_zero_active();
    if (const SPlayerProfile* p = profile()) {
        // For other items bit 0 counts as well: item 5 tests mask 0x21, so a profile holding item
        // 0 answers yes to it.
        if (n == kCitationItem)
            has = has || g_GameSettings.HasCitation(g_GameSettings.GetCurrentMission());
        else
            has = has || (p->replayItems & (item_bit(n) | 1u)) != 0;
    }
    BSBifResultBool(stackTop, has);
}

void BIFunc_AddFilmCanister(s32** stackTop, void*) {
    using namespace bifunc_progress;
    const int kind = BSBifArgInt(stackTop, 2);
    // -1 fails the range test below, so nothing is stored without settings data.
    const int mission = g_GameSettings.Data() ? g_GameSettings.GetCurrentMission() : -1;
    SPlayerProfile* p = profile();
    // Kind 0 goes to the interview set, kind 1 is ignored and any other kind goes to the animatic
    // set. Mission 3 sets 0x8; the upper bound also keeps the shift below 32.
    if (p && mission >= 0 && mission <= kMaxCanisterMission && kind != 1)
        (kind == 0 ? p->interviewCanisters : p->animaticCanisters) |= 1u << mission;
    BSBifPop(stackTop);
}

void BIFunc_HasAnyFilmCanister(s32** stackTop, void*) {
    using namespace bifunc_progress;
    bool has = false;
    if (const SPlayerProfile* p = profile()) {
        // A negative or too large mission maps to a high bit, whereas BIFunc_AddFilmCanister sets
        // bits 0 to 10 only.
        const u32 bit = capped_bit(g_GameSettings.GetCurrentMission());
        has = ((p->interviewCanisters | p->animaticCanisters) & bit) != 0;
    }
    BSBifResultBool(stackTop, has);
}

void BIFunc_HasFilmCanister(s32** stackTop, void*) {
    using namespace bifunc_progress;
    const int n = BSBifArgInt(stackTop, 1), kind = BSBifArgInt(stackTop, 2);
    bool has = false;
    // Kind 1 answers false, matching the add handler, which never stores it.
    if (const SPlayerProfile* p = profile(); p && kind != 1)
        has = ((kind == 0 ? p->interviewCanisters : p->animaticCanisters) & capped_bit(n)) != 0;
    BSBifResultBool(stackTop, has);
}

void BIFunc_GiveCheatNumber(s32** stackTop, void*) {
    if (bifunc_progress::profile()) g_GameSettings.AddCheat(BSBifArgInt(stackTop, 1));
    BSBifPop(stackTop);
}

// --- hints -----------------------------------------------------------------------------------------

void BIFunc_AddTriggeredHint(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    if (index != 0) {
        // The count is used as an array index next, so a negative one is reset first.
        if (g_numHints < 0) g_numHints = 0;
        // When the list is full the new hint overwrites the last displayed entry and the count
        // stays. If that index is out of range, the new hint is dropped.
        if (g_numHints < BS_MAX_HINTS)
            g_CurrentHintPrompts[g_numHints++] = index;
        else if (g_lastHintDisplayed >= 0 && g_lastHintDisplayed < BS_MAX_HINTS)
            g_CurrentHintPrompts[g_lastHintDisplayed] = index;
    }
    BSBifPop(stackTop);
}

void BIFunc_RemoveTriggeredHint(s32** stackTop, void*) {
    const int index = BSBifArgInt(stackTop, 1);
    // Clamped so that the search and the shift stay inside the array whatever the count holds.
    const int count = g_numHints < BS_MAX_HINTS ? g_numHints : BS_MAX_HINTS;
    if (index != 0)
        for (int i = 0; i < count; i++)
            if (g_CurrentHintPrompts[i] == index) {
                // Closes the gap to keep the list packed and in order. Only the first match goes:
                // removing 5 from 5, 8, 5 leaves 8, 5.
                for (int j = i; j + 1 < count; j++)
                    g_CurrentHintPrompts[j] = g_CurrentHintPrompts[j + 1];
                g_numHints = count - 1;
                break;
            }
    BSBifPop(stackTop);
}

// --- kill messages -----------------------------------------------------------------------------------

void BIFunc_UpdateFragCount(s32** stackTop, void*) {
    using namespace bifunc_progress;
    if (!g_bInMultiplayerMode) {
        BSBifPop(stackTop);
        return;
    }
    // 0 names the caller; a word that names no live object counts nothing (not a suicide).
    const bool self = BSBifArgData(stackTop, 1) == 0;
    BSObject* victimObject = self ? nullptr : BSBifArgObject(stackTop, 1);
    const int bulletType = BSBifArgInt(stackTop, 2);
    // The calling script object is the killer; argument 1 names the victim.
    IMovingSceneNode* killer = moving_node_of(g_pBSObject);
    IMovingSceneNode* victim = self ? killer : moving_node_of(victimObject);
    // The arguments are in locals by now, so popping here covers both the early return and the
    // normal path.
    BSBifPop(stackTop);
    if (!killer || !victim || !g_GameSettings.Data()) return;

    // Scored before any text is built, so the kill counts even if neither side is a player who can
    // be shown a message.
    g_GameSettings.Add_MPPlayerKilled(killer, victim);

    char victimName[kNameSize], killerName[kNameSize];
    int victimTeam = 0;
    if (victim->AsHierObject()) {
        // A hierarchical object gets this fixed name, and its team stays at the initial 0.
        copy_name(victimName, "Tank");
    } else {
        copy_name(victimName, victim->GetName());
        victimTeam = victim->GetTeam();
    }
    copy_name(killerName, killer->GetName());
    const int killerTeam = killer->GetTeam();
    const int weapon = GetMPWeaponPrompt(bulletType);

    // Shared by both messages, so each must be sent before the next is formatted. Longer text is
    // cut to 255 characters.
    char text[kMessageSize];
    // Must come before the team test, since a player is always on their own team and a suicide
    // would read as a team kill.
    if (victim == killer) {
        send_to_player(victim, user_message(1072));
    } else if (g_bTeamDM && victimTeam == killerTeam) {
        std::snprintf(text, sizeof text, "%s%s", user_message(1069), killerName);
        send_to_player(victim, text);
        // Without a weapon prompt, the linking message 1071 is left out together with the weapon
        // name.
        if (weapon != -1)
            std::snprintf(text, sizeof text, "%s%s%s%s", user_message(1070), victimName, user_message(1071),
                          user_message(weapon));
        else
            std::snprintf(text, sizeof text, "%s%s", user_message(1070), victimName);
        send_to_player(killer, text);
    } else {
        std::snprintf(text, sizeof text, "%s%s", killerName, user_message(1065));
        send_to_player(victim, text);
        // Bullet type 0 maps to prompt 189, giving victim name, 1066, 1067, 189. Type 10 maps to
        // -1, and the text stops after 1066.
        if (weapon != -1)
            std::snprintf(text, sizeof text, "%s%s%s%s", victimName, user_message(1066), user_message(1067),
                          user_message(weapon));
        else
            std::snprintf(text, sizeof text, "%s%s", victimName, user_message(1066));
        send_to_player(killer, text);
    }
}

// --- validation log ----------------------------------------------------------------------------------

// The stage goes to the end of "ValidationFile.txt" (a negative stage) or "ValidationLog.txt",
// opened through the file service for writing. Only a development host's file server can open
// them; where the service refuses the open, nothing is written.
void BIFunc_ValidationBuild(s32** stackTop, void*) {
    constexpr int kOpenReadWriteCreate = 2;
    constexpr int kPriority = 100;
    const int stage = BSBifArgInt(stackTop, 1);
    FILEHANDLE file = nullptr;
    if (FILESYS_opensync(stage < 0 ? "ValidationFile.txt" : "ValidationLog.txt", kOpenReadWriteCreate, kPriority,
                         &file)) {
        // The longest line, for -2147483648, is 29 characters plus the terminator, so length is
        // always the number of characters in the buffer.
        char line[48];
        const int length = std::snprintf(line, sizeof line, "Validation stage:%d\n", stage);
        // The current size serves as the write offset, which is what makes this an append. A
        // negative size becomes 0, as the unsigned cast would otherwise turn it into a huge
        // offset.
        const int end = FILESYS_sizesync(file, kPriority);
        FILESYS_writesync(file, static_cast<u32>(end > 0 ? end : 0), line, length, kPriority);
        FILESYS_closesync(file, kPriority);
    }
    BSBifPop(stackTop);
}
