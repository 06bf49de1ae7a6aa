#pragma once
// A player profile (`SPlayerProfile`, 50584 bytes): options, button layouts, twenty save slots,
// progress, citations, cheats and multiplayer preferences of one player. Four of them live in the
// persistent game data (gamesettings.h); the memory-card code writes one at a time to a card.
//
// In memory the record is this program's own (native byte order, laid out at the card format's
// offsets, which the static_asserts below pin). On a card it is big-endian, field by field: the
// card format is described once, as a table of fields (profile_format.cpp), from which
// `ProfileToCardBytes` and `ProfileFromCardBytes` are derived. A card payload is untrusted:
// `ProfileFromCardBytes` refuses a payload of the wrong size and repairs what could be used as an
// index or a string (names terminated, index bytes and volumes brought into range).
//
// The option flags are a 32-bit big-endian word at offset 44 whose low half is the first code of
// custom layout 1 (offset 46): only the top half belongs to the flags, so changing a flag never
// changes the layout. `GetOptionFlags` answers the whole word as the card holds it.
//
// Main thread.

#include "platform/types.h"
#include "source/game_logic/savedata.h"

#include <cstddef>

constexpr int PROFILE_NAME_SIZE = 12;
constexpr int PROFILE_NAME_CHARS = 8; // CopyNameIntoSettings writes at most this many
constexpr int PROFILE_ONLINE_NAME_SIZE = 17;
constexpr int PROFILE_FAVOURITES = 16;
constexpr int PROFILE_SAVE_SLOTS = 20;
constexpr int PROFILE_LEVELS = 11;
constexpr int PROFILE_FINISHED_LEVELS = 22;
constexpr int LAYOUT_CODES = 14;
constexpr int CUSTOM_LAYOUTS = 2;
constexpr s32 PROFILE_NO_CARD_DEVICE = 2989;

// Option flags (bits of the 32-bit word at offset 44; only bits 16-31 are flags).
constexpr u32 OPTION_SUBTITLES = 1u << 31;
constexpr u32 OPTION_HUD_ALWAYS_ON = 1u << 27;
constexpr u32 OPTION_PROFILE_NAMED = 1u << 26;

struct SControllerOptions {
    f32 analogSensitivity; // 0.0-1.0
    f32 turnSpeed;         // 0.0-1.0
    u8 invertY;
    u8 crosshairs;
    u8 vibration;
    u8 spare;
};
static_assert(sizeof(SControllerOptions) == 12);

// One finished-level record: mission in bits 31-24, level in 23-16, bit 15 finished successfully.
struct SFinishedLevel {
    u32 word;
    f32 health;

    u8 Mission() const { return static_cast<u8>(word >> 24); }
    u8 Level() const { return static_cast<u8>(word >> 16); }
    bool Finished() const { return (word & 0x8000u) != 0; }
    void Set(u8 mission, u8 level, bool finished);
};
static_assert(sizeof(SFinishedLevel) == 8);

struct SPlayerProfile {
    static int VERSION; // the profile format version the memory-card code stores beside a profile

    char name[PROFILE_NAME_SIZE];
    s32 cardDevice;       // memory-card device holding this profile; PROFILE_NO_CARD_DEVICE for none
    u8 controllerSetting; // 0-2 preset layouts, 3 and 4 the custom layouts
    u8 difficulty;
    u8 pad18[2];
    f32 sfxVolume;
    f32 musicVolume;
    u8 soundFormat; // 0 stereo, 1 surround, 2 mono
    u8 pad29[3];
    SControllerOptions controllerOptions;
    u16 optionFlagsHigh; // bits 31-16 of the option flags
    s16 customLayout[CUSTOM_LAYOUTS][LAYOUT_CODES];
    u8 spare102;
    u8 lastMission;
    u8 lastCampaignLevel;
    u8 saveSlot; // slot last saved to or loaded from
    u8 pad106[2];
    SSaveData saveSlots[PROFILE_SAVE_SLOTS];
    SPlayerStats campaignTotals[PROFILE_LEVELS]; // campaign levels 1-11
    u32 campaignCitations;                       // bit n: citation of level n; bit 10: all
    u32 campaignUnlocked;                        // bit n: level n
    u32 interviewCanisters;                      // film canisters of kind 0, bit n: level n
    u32 animaticCanisters;                       // film canisters of kind 2
    u32 replayItems;
    u32 cheatsEarned;
    u32 cheatsOn;
    u8 coopDifficulty;
    u8 spare48997;
    u8 lastCoopLevel;
    u8 pad48999;
    SPlayerStats coopTotals[PROFILE_LEVELS];
    u32 coopCitations;
    u32 coopUnlocked;
    u32 coopCheatsEarned;
    char onlineName[PROFILE_ONLINE_NAME_SIZE];
    // The last byte of the last name (offset 50400) is the record's spare byte: a terminator.
    char favoriteNames[PROFILE_FAVOURITES][PROFILE_ONLINE_NAME_SIZE];
    u8 onlineOptionA;
    u8 onlineOptionB;
    u8 weaponSet;      // low nibble: preferred multiplayer weapon set
    u32 mpPreferences; // bits 31-26 time limit, 25 team deathmatch, 24 friendly fire,
                       // 23-16 character (skin + 15 x team), 15-8 kill limit, 7-0 kept
    SFinishedLevel finishedLevels[PROFILE_FINISHED_LEVELS];

    // Defaults of every field the reset owns; clears the active cheat switches too.
    void TotalReset();

    u32 GetOptionFlags() const;
    // Changes bits 16-31 only; the low half is custom layout 1's first code and stays as it is.
    void SetOptionFlags(u32 flags);
    bool HasOption(u32 flag) const { return (GetOptionFlags() & flag) != 0; }
    void SetOption(u32 flag, bool on);

    // Copies at most `chars` characters of `text` into the name; always terminated.
    void SetName(const char* text, int chars = PROFILE_NAME_CHARS);
};

static_assert(sizeof(SPlayerProfile) == 50584);
static_assert(offsetof(SPlayerProfile, cardDevice) == 12);
static_assert(offsetof(SPlayerProfile, sfxVolume) == 20);
static_assert(offsetof(SPlayerProfile, controllerOptions) == 32);
static_assert(offsetof(SPlayerProfile, optionFlagsHigh) == 44);
static_assert(offsetof(SPlayerProfile, customLayout) == 46);
static_assert(offsetof(SPlayerProfile, saveSlots) == 108);
static_assert(offsetof(SPlayerProfile, campaignTotals) == 47868);
static_assert(offsetof(SPlayerProfile, campaignCitations) == 48968);
static_assert(offsetof(SPlayerProfile, coopDifficulty) == 48996);
static_assert(offsetof(SPlayerProfile, coopTotals) == 49000);
static_assert(offsetof(SPlayerProfile, onlineName) == 50112);
static_assert(offsetof(SPlayerProfile, favoriteNames) == 50129);
static_assert(offsetof(SPlayerProfile, onlineOptionA) == 50401);
static_assert(offsetof(SPlayerProfile, mpPreferences) == 50404);
static_assert(offsetof(SPlayerProfile, finishedLevels) == 50408);

constexpr u32 PROFILE_CARD_BYTES = 50584;

// Card format: writes `profile` as the card holds it (big-endian) into `out`, PROFILE_CARD_BYTES.
void ProfileToCardBytes(const SPlayerProfile& profile, u8* out);
// Reads a card payload into `profile`. False, with `profile` untouched and a debug message, when
// `size` is not PROFILE_CARD_BYTES. Repairs what could be misused (see the header's contract).
bool ProfileFromCardBytes(const u8* data, u32 size, SPlayerProfile& profile);

// What the memory-card code stores for a profile: the card bytes, then the standard CRC-32 of the
// card bytes and SPlayerProfile::VERSION (both big-endian words).
constexpr u32 PROFILE_PAYLOAD_BYTES = PROFILE_CARD_BYTES + 8;
constexpr u32 PROFILE_PAYLOAD_CRC_AT = PROFILE_CARD_BYTES;
constexpr u32 PROFILE_PAYLOAD_VERSION_AT = PROFILE_CARD_BYTES + 4;
void ProfileToCardPayload(const SPlayerProfile& profile, u8* out);
// Whether a payload has the right size, this version and a CRC that matches its bytes (a debug
// message says why not).
bool ProfileCardPayloadOkay(const u8* data, u32 size);
// Refuses (false, `profile` untouched, a debug message) a payload of the wrong size, of another
// version or whose CRC does not match its bytes.
bool ProfileFromCardPayload(const u8* data, u32 size, SPlayerProfile& profile);

// Standard CRC-32 of the card bytes of `count` profiles in order (the front end's check for unsaved
// changes), computed profile by profile.
u32 ProfilesCardCRC(const SPlayerProfile* profiles, int count);
