// Fuzz target: a player profile read from a memory card, over untrusted bytes.
//
// The input is tried twice: as it is (almost always refused for its size, version or CRC, and a
// refusal must leave the profile untouched), and made into a payload that passes those checks (cut
// or zero-filled to size, this version, its CRC), so that the field walk and the repairs see
// arbitrary bytes. A profile that was read must keep the promises of the reader (names terminated,
// index bytes and fractions in range) and must come back unchanged through a card round trip.

#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"
#include "source/game_logic/profile.h"
#include "source/system/crc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_profile_payload {

// Profiles are 50 KB and a run reads and writes one a few times: the profiles it needs are made
// once, and a payload is walked no more often than the checks need.
SPlayerProfile* Filled(int slot, u8 byte) {
    static SPlayerProfile* const profiles[3] = {new SPlayerProfile, new SPlayerProfile, new SPlayerProfile};
    std::memset(static_cast<void*>(profiles[slot]), byte, sizeof(SPlayerProfile));
    return profiles[slot];
}

bool SameBytes(const SPlayerProfile& a, const SPlayerProfile& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Fraction(f32 v) {
    return v >= 0.0f && v <= 1.0f; // false for NaN too
}

void CheckRepaired(const SPlayerProfile& p) {
    bool ok = p.name[PROFILE_NAME_SIZE - 1] == '\0' && p.onlineName[PROFILE_ONLINE_NAME_SIZE - 1] == '\0';
    for (const auto& favourite : p.favoriteNames)
        ok = ok && favourite[PROFILE_ONLINE_NAME_SIZE - 1] == '\0';
    ok = ok && p.controllerSetting <= 4 && p.soundFormat <= 2 && p.saveSlot < PROFILE_SAVE_SLOTS;
    ok = ok && Fraction(p.sfxVolume) && Fraction(p.musicVolume) &&
         Fraction(p.controllerOptions.analogSensitivity) && Fraction(p.controllerOptions.turnSpeed);
    if (!ok) std::abort();
}

// A profile that was read is written again and read back: the repairs are already made, so the
// second read must give the same bytes. (That the payload's CRC is the front end's profile CRC is
// a unit test's business: it costs two more walks of the 50 KB here.)
void CheckRoundTrip(const SPlayerProfile& p) {
    static std::vector<u8> bytes(PROFILE_CARD_BYTES);
    ProfileToCardBytes(p, bytes.data());
    SPlayerProfile* again = Filled(2, 0xA5);
    if (!ProfileFromCardBytes(bytes.data(), PROFILE_CARD_BYTES, *again)) std::abort();
    if (!SameBytes(p, *again)) std::abort();
    volatile bool sink = again->HasOption(OPTION_SUBTITLES);
    (void)sink;
}

} // namespace fuzz_profile_payload

SHOOTER_FUZZ_TARGET(profile_payload, data, size) {
    if (size > 1u << 20) return;

    // As it is, in an exact-size copy so that a read past the end is caught. A refusal must leave
    // the profile as it was.
    {
        std::vector<u8> copy(data, data + size);
        static SPlayerProfile* const pristine = Filled(1, 0x5A);
        SPlayerProfile* profile = Filled(0, 0x5A);
        if (ProfileFromCardPayload(copy.data(), static_cast<u32>(size), *profile)) {
            CheckRepaired(*profile);
            CheckRoundTrip(*profile);
        } else if (!SameBytes(*profile, *pristine)) {
            std::abort();
        }
    }

    // Made to pass the size, version and CRC checks.
    static std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
    std::fill(payload.begin(), payload.end(), 0);
    std::memcpy(payload.data(), data, size < payload.size() ? size : payload.size());
    store_be_u32(payload.data() + PROFILE_PAYLOAD_CRC_AT, GetStringCRC(payload.data(), PROFILE_CARD_BYTES));
    store_be_u32(payload.data() + PROFILE_PAYLOAD_VERSION_AT, static_cast<u32>(SPlayerProfile::VERSION));
    SPlayerProfile* profile = Filled(0, 0x5A);
    if (!ProfileFromCardPayload(payload.data(), PROFILE_PAYLOAD_BYTES, *profile)) std::abort();
    CheckRepaired(*profile);
    CheckRoundTrip(*profile);
}

SHOOTER_FUZZ_SEEDS(profile_payload, seeds) {
    std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);

    SPlayerProfile* profile = Filled(0, 0);
    profile->TotalReset();
    ProfileToCardPayload(*profile, payload.data());
    seeds.add("default", payload);

    profile->SetName("PLAYER 1");
    profile->cardDevice = 1;
    profile->controllerSetting = 3;
    profile->difficulty = 1;
    profile->sfxVolume = 0.25f;
    profile->musicVolume = 1.0f;
    profile->soundFormat = 1;
    profile->controllerOptions.turnSpeed = 0.75f;
    profile->SetOption(OPTION_PROFILE_NAMED, true);
    profile->customLayout[0][0] = 0x1234;
    profile->customLayout[1][13] = -7;
    profile->saveSlot = 19;
    profile->lastMission = 2;
    profile->lastCampaignLevel = 6;
    profile->campaignCitations = 0x7FF;
    profile->campaignUnlocked = 0x3F;
    profile->cheatsEarned = 0x55;
    std::strcpy(profile->onlineName, "SIXTEEN CHARS...");
    std::strcpy(profile->favoriteNames[3], "FRIEND");
    profile->mpPreferences = 0xDEADBEEF;
    for (int i = 0; i < PROFILE_FINISHED_LEVELS; ++i)
        profile->finishedLevels[i].Set(static_cast<u8>(1 + i / 11), static_cast<u8>(1 + i % 11), i % 3 == 0);
    ProfileToCardPayload(*profile, payload.data());
    seeds.add("modified", payload);

    // Values the reader repairs: unterminated names, index bytes and fractions out of range.
    std::memset(profile->name, 'N', sizeof profile->name);
    std::memset(profile->favoriteNames, 'F', sizeof profile->favoriteNames);
    profile->controllerSetting = 200;
    profile->soundFormat = 3;
    profile->saveSlot = PROFILE_SAVE_SLOTS;
    profile->sfxVolume = std::nanf("");
    profile->musicVolume = -1.0f;
    profile->controllerOptions.analogSensitivity = 1e30f;
    ProfileToCardPayload(*profile, payload.data());
    seeds.add("repaired", payload);
}
