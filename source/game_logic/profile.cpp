// A player profile's defaults, option flags and name.
#include "source/game_logic/profile.h"

#include "platform/os/os.h"
#include "source/game_logic/cheats.h"

#include <cstdlib>
#include <cstring>

// The format version is written as text where the card code finds it, and read from there.
int SPlayerProfile::VERSION = std::atoi("412");

// Bits 14-0 of the old word survive, so the record may be set again without losing them. Mission
// 2, level 3, finished gives 0x02038000 plus those low bits; `health` is left to the caller.
void SFinishedLevel::Set(u8 mission, u8 level, bool finished) {
    word = (word & 0x00007FFFu) | (u32(mission) << 24) | (u32(level) << 16) | (finished ? 0x8000u : 0u);
}

// The cast to u16 stops a negative layout code from being sign-extended over the flags: a code of
// -1 must add 0x0000FFFF, not 0xFFFFFFFF.
u32 SPlayerProfile::GetOptionFlags() const {
    return (u32(optionFlagsHigh) << 16) | static_cast<u16>(customLayout[0][0]);
}

void SPlayerProfile::SetOptionFlags(u32 flags) {
    optionFlagsHigh = static_cast<u16>(flags >> 16);
}

// Goes through SetOptionFlags, so a `flag` below bit 16 changes nothing.
void SPlayerProfile::SetOption(u32 flag, bool on) {
    u32 flags = GetOptionFlags();
    SetOptionFlags(on ? (flags | flag) : (flags & ~flag));
}

// The limit of 11 characters and the cleared array together guarantee the terminator. Null `text`
// leaves an empty name.
void SPlayerProfile::SetName(const char* text, int chars) {
    if (chars > PROFILE_NAME_SIZE - 1) chars = PROFILE_NAME_SIZE - 1;
    if (chars < 0) chars = 0;
    std::memset(name, 0, sizeof name);
    if (text) std::strncpy(name, text, static_cast<size_t>(chars));
}

// Leaves `name`, `customLayout` and `finishedLevels` as they are, although the named flag is
// cleared.
void SPlayerProfile::TotalReset() {
    cardDevice = PROFILE_NO_CARD_DEVICE;
    controllerSetting = 0;
    difficulty = 2;
    sfxVolume = 0.8f;
    musicVolume = 0.8f;
    soundFormat = OSGetSoundMode() == OS_SOUND_MODE_MONO ? 2 : 0;
    controllerOptions.analogSensitivity = 0.3f;
    controllerOptions.turnSpeed = 0.5f;
    controllerOptions.invertY = 0;
    controllerOptions.crosshairs = 1;
    controllerOptions.vibration = 1;

    u32 flags = GetOptionFlags();
    flags |= OPTION_SUBTITLES | OPTION_HUD_ALWAYS_ON;
    flags &= ~(OPTION_PROFILE_NAMED | (1u << 30) | (1u << 29) | (1u << 28));
    SetOptionFlags(flags);

    spare102 = 0;
    lastMission = 1;
    lastCampaignLevel = 1;
    saveSlot = 0;
    for (SSaveData& slot : saveSlots)
        slot.TotalReset();
    for (SPlayerStats& totals : campaignTotals)
        totals.Reset();
    // A reset profile has no progress of its own (the settings then unlock level 1).
    campaignCitations = 0;
    campaignUnlocked = 0;
    interviewCanisters = 0;
    animaticCanisters = 0;
    replayItems = 0;
    cheatsEarned = 0;
    cheatsOn = 0;
    coopDifficulty = 2;
    spare48997 = 0;
    lastCoopLevel = 1;
    for (SPlayerStats& totals : coopTotals)
        totals.Reset();
    coopCitations = 0;
    coopUnlocked = 0;
    coopCheatsEarned = 0;

    std::memset(onlineName, 0, sizeof onlineName);
    std::strncpy(onlineName, "DEFAULT", sizeof onlineName - 1);
    std::memset(favoriteNames, 0, sizeof favoriteNames);
    onlineOptionA = 0;
    onlineOptionB = 15;
    weaponSet = 0x11; // weapon set 1, high nibble 1
    // Time limit 15, team deathmatch on, friendly fire off, character 0, kill limit 20: 0x3E001400
    // plus the kept low byte.
    mpPreferences = (15u << 26) | (1u << 25) | (20u << 8) | (mpPreferences & 0xFFu);

    // The switches are global, not the profile's, so resetting one profile clears them for the
    // whole game.
    g_cheats.Reset();
}
