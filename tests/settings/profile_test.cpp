// The profile's card format (byte-exact offsets, round trip, refused and repaired payloads), the
// layout of the persistent record, and the profile CRC.
#include "platform/bytes.h"
#include "source/game_logic/gamesettings.h"
#include "source/game_logic/profile.h"
#include "source/system/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Clears every byte, padding included, because several tests compare whole profiles with memcmp
// and stray padding would make equal profiles differ.
std::unique_ptr<SPlayerProfile> NewProfile() {
    auto p = std::make_unique<SPlayerProfile>();
    std::memset(static_cast<void*>(p.get()), 0, sizeof *p);
    return p;
}

// ProfileToCardBytes is given no buffer size, so the buffer must have the full PROFILE_CARD_BYTES
// before the call.
std::vector<u8> CardBytes(const SPlayerProfile& p) {
    std::vector<u8> bytes(PROFILE_CARD_BYTES);
    ProfileToCardBytes(p, bytes.data());
    return bytes;
}

// A profile whose every byte differs from its neighbours, then made valid where the reader
// repairs (terminators, index bytes, fractions), so that a round trip must give it back exactly.
std::unique_ptr<SPlayerProfile> PatternProfile(u32 seed) {
    auto p = NewProfile();
    u8* raw = reinterpret_cast<u8*>(p.get());
    // Neighbouring bytes differ by 29, or by 30 at every 128th byte. The shifted term breaks the
    // 256-byte period that i * 29 alone would have: with seed 3, byte 0 is 21 and byte 256 is 23,
    // so data displaced by 256 bytes is noticed too.
    for (u32 i = 0; i < sizeof *p; ++i)
        raw[i] = static_cast<u8>(i * 29u + seed * 7u + (i >> 7));
    p->name[PROFILE_NAME_SIZE - 1] = 0;
    p->onlineName[PROFILE_ONLINE_NAME_SIZE - 1] = 0;
    for (auto& f : p->favoriteNames)
        f[PROFILE_ONLINE_NAME_SIZE - 1] = 0;
    // From here on, values the reader accepts replace the pattern. Left as they were, these bytes
    // could be an index out of range or a float that is NaN or outside 0 to 1; the reader would
    // repair them and the round trip would no longer be exact.
    p->controllerSetting = 4;
    p->soundFormat = 1;
    p->saveSlot = 19;
    p->sfxVolume = 0.25f;
    p->musicVolume = 1.0f;
    p->controllerOptions.analogSensitivity = 0.0f;
    p->controllerOptions.turnSpeed = 0.75f;
    return p;
}

// Compares floats by their exact bits, so that the card word can be checked like any other
// integer.
u32 FloatBits(float f) {
    return std::bit_cast<u32>(f);
}

// Each row: a field at the offset the card format gives it, set through the record, read back from
// the card bytes big-endian.
TEST(ProfileCard, FieldsLieAtTheirOffsetsBigEndian) {
    auto p = NewProfile();
    std::strcpy(p->name, "ABCDEFGH");
    p->cardDevice = 2989;
    p->controllerSetting = 3;
    p->difficulty = 2;
    p->sfxVolume = 0.8f;
    p->musicVolume = 0.5f;
    p->soundFormat = 1;
    // In order: analog sensitivity, turn speed, invert Y, crosshairs, vibration and the spare
    // byte, which land at card offsets 32, 36, 40, 41, 42 and 43.
    p->controllerOptions = {0.3f, 0.6f, 1, 0, 1, 0x5A};
    p->customLayout[0][0] = 0x0012;
    p->customLayout[0][13] = -1;
    p->customLayout[1][0] = 0x0800;
    p->customLayout[1][13] = 0x0123;
    // The flags share a 32-bit word with the first layout code, flags in the high half and code in
    // the low half. Setting them after the code must leave 0x0012 alone, so the word reads
    // 0x88000012.
    p->SetOptionFlags(OPTION_SUBTITLES | OPTION_HUD_ALWAYS_ON);
    p->spare102 = 0x66;
    p->lastMission = 5;
    p->lastCampaignLevel = 9;
    p->saveSlot = 17;
    // Mission, level and save point are packed into one word, at bits 24, 16 and 10. With 2, 3 and
    // 5 that gives 0x02031400.
    p->saveSlots[0].SetMissionAndLevel(2, 3);
    p->saveSlots[0].SetSavePoint(5);
    p->saveSlots[19].oneShotBankId = -1;
    p->saveSlots[19].health[1] = 42.5f;
    p->saveSlots[19].stream[2047] = 0xEE;
    p->saveSlots[19].timeStamp[1] = 0xCAFEBABE;
    // Ammunition is stored player by player, eight 12-byte entries each, so entry 7 of player 1 is
    // number 8 + 7 = 15. Its second counter is at 108 + 3 * 2388 + 24 + 180 + 6 = 7482.
    p->saveSlots[3].ammo[1][7].ammoB = 0x1234;
    p->campaignTotals[0].shotsFired = 0x0102;
    p->campaignTotals[10].changed = 0x01020304;
    p->campaignTotals[4].weaponHits[7].hitCount = 0x0A0B;
    p->campaignCitations = 0x00000BBE;
    p->campaignUnlocked = 0x00000802;
    p->interviewCanisters = 0x11;
    p->animaticCanisters = 0x22;
    p->replayItems = 0x33;
    p->cheatsEarned = 0x80000001;
    p->cheatsOn = 0x44;
    p->coopDifficulty = 3;
    p->spare48997 = 0x77;
    p->lastCoopLevel = 6;
    p->coopTotals[0].hits = 0x0304;
    p->coopCitations = 0x55;
    p->coopUnlocked = 0x66;
    p->coopCheatsEarned = 0x99;
    std::strcpy(p->onlineName, "ONLINE");
    std::strcpy(p->favoriteNames[0], "FIRST");
    std::strcpy(p->favoriteNames[15], "LAST");
    p->onlineOptionA = 1;
    p->onlineOptionB = 15;
    p->weaponSet = 0x11;
    // The packed word is 0x3E0714AB. Stored big-endian it becomes the bytes 3E 07 14 AB, which is
    // why the character, 7, can also be read alone at 50405 and the kill limit, 20, at 50406.
    p->mpPreferences = (15u << 26) | (1u << 25) | (7u << 16) | (20u << 8) | 0xAB;
    p->finishedLevels[0].Set(1, 1, true);
    p->finishedLevels[0].health = 75.0f;
    // Index 21 is the last record: 50408 + 22 * 8 = 50584, the end of the card bytes. With false
    // as the third argument, bit 0x8000 stays clear, unlike in record 0.
    p->finishedLevels[21].Set(5, 11, false);

    std::vector<u8> card = CardBytes(*p);
    ByteView v(card);
    // The offsets are written out as numbers instead of being taken from the struct, so a change
    // to the struct cannot shift the expected and the actual position together. The sums spell out
    // record sizes: 2388 bytes for a save slot, 100 for a level's totals, 17 for a favourite name.
    struct Row {
        const char* field;
        u32 offset;
        u32 width; // 1, 2 or 4
        u32 expected;
    } rows[] = {
        {"name", 0, 4, 0x41424344},
        {"name, last of 8", 7, 1, 'H'},
        {"card device", 12, 4, 2989},
        {"controller configuration", 16, 1, 3},
        {"difficulty", 17, 1, 2},
        {"effects volume", 20, 4, FloatBits(0.8f)},
        {"music volume", 24, 4, FloatBits(0.5f)},
        {"sound format", 28, 1, 1},
        {"analog sensitivity", 32, 4, FloatBits(0.3f)},
        {"turn speed", 36, 4, FloatBits(0.6f)},
        {"invert Y", 40, 1, 1},
        {"crosshairs", 41, 1, 0},
        {"vibration", 42, 1, 1},
        {"spare option byte", 43, 1, 0x5A},
        {"option flags word (low half = layout 1 code 0)", 44, 4, 0x88000012},
        {"custom layout 1, code 13", 72, 2, 0xFFFF},
        {"custom layout 2, code 0", 74, 2, 0x0800},
        {"custom layout 2, code 13", 100, 2, 0x0123},
        {"spare", 102, 1, 0x66},
        {"last mission", 103, 1, 5},
        {"last campaign level", 104, 1, 9},
        {"save slot", 105, 1, 17},
        {"slot 0 level word", 108, 4, (2u << 24) | (3u << 16) | (5u << 10)},
        {"slot 3 player 1 ammo 7 second counter", 108 + 3 * 2388 + 24 + (8 + 7) * 12 + 6, 2, 0x1234},
        {"slot 19 one-shot bank", 108 + 19 * 2388 + 8, 4, 0xFFFFFFFF},
        {"slot 19 health of player 1", 108 + 19 * 2388 + 220, 4, FloatBits(42.5f)},
        {"slot 19 last stream byte", 108 + 19 * 2388 + 332 + 2047, 1, 0xEE},
        {"slot 19 time stamp word 1", 108 + 19 * 2388 + 2384, 4, 0xCAFEBABE},
        {"campaign totals level 1 shots", 47868, 2, 0x0102},
        {"campaign totals level 5 weapon 7 hits", 47868 + 4 * 100 + 32 + 7 * 8 + 4, 2, 0x0A0B},
        {"campaign totals level 11 changed", 47868 + 10 * 100 + 96, 4, 0x01020304},
        {"campaign citations", 48968, 4, 0xBBE},
        {"campaign unlocked", 48972, 4, 0x802},
        {"film canisters kind 0", 48976, 4, 0x11},
        {"film canisters kind 2", 48980, 4, 0x22},
        {"replay items", 48984, 4, 0x33},
        {"cheats earned", 48988, 4, 0x80000001},
        {"cheats on", 48992, 4, 0x44},
        {"co-op difficulty", 48996, 1, 3},
        {"spare", 48997, 1, 0x77},
        {"last co-op level", 48998, 1, 6},
        {"co-op totals level 1 hits", 49002, 2, 0x0304},
        {"co-op citations", 50100, 4, 0x55},
        {"co-op unlocked", 50104, 4, 0x66},
        {"co-op cheats earned", 50108, 4, 0x99},
        {"online name", 50112, 4, 0x4F4E4C49},
        {"favourite 0", 50129, 4, 0x46495253},
        {"favourite 15", 50129 + 15 * 17, 4, 0x4C415354},
        {"online option A", 50401, 1, 1},
        {"online option B", 50402, 1, 15},
        {"weapon set", 50403, 1, 0x11},
        {"multiplayer preferences", 50404, 4, (15u << 26) | (1u << 25) | (7u << 16) | (20u << 8) | 0xAB},
        {"character byte", 50405, 1, 7},
        {"kill limit byte", 50406, 1, 20},
        {"finished level 0", 50408, 4, (1u << 24) | (1u << 16) | 0x8000u},
        {"finished level 0 health", 50412, 4, FloatBits(75.0f)},
        {"finished level 21", 50408 + 21 * 8, 4, (5u << 24) | (11u << 16)},
    };
    for (const Row& r : rows) {
        // The width selects how many bytes are read. Single-byte rows also pin down the byte order
        // inside a larger field, as with the two taken from the multiplayer preferences.
        u32 got = r.width == 1 ? v.byte(r.offset) : r.width == 2 ? v.be_u16(r.offset) : v.be_u32(r.offset);
        EXPECT_EQ(got, r.expected) << r.field << " at " << r.offset;
    }
    EXPECT_TRUE(v.ok());
}

TEST(ProfileCard, RoundTripGivesTheProfileBack) {
    auto original = PatternProfile(3);
    std::vector<u8> card = CardBytes(*original);
    // The target starts as all zeros, so any byte that matches the pattern afterwards must have
    // come from the card. A field that the writer or the reader left out would show up in the
    // comparison.
    auto back = NewProfile();
    ASSERT_TRUE(ProfileFromCardBytes(card.data(), static_cast<u32>(card.size()), *back));
    EXPECT_EQ(std::memcmp(original.get(), back.get(), sizeof(SPlayerProfile)), 0);
    // Encoding the result again must give the same bytes, which checks the card image as well as
    // the record.
    EXPECT_EQ(CardBytes(*back), card);

    std::vector<u8> payload(PROFILE_PAYLOAD_BYTES);
    ProfileToCardPayload(*original, payload.data());
    // The profile's card bytes first, then the CRC-32 at 50584 and the version at 50588.
    EXPECT_TRUE(std::equal(card.begin(), card.end(), payload.begin()));
    // The checksum covers the card bytes alone. The version word behind it is not included, so the
    // reader has to check that separately.
    EXPECT_EQ(load_be_u32(payload.data() + 50584), GetStringCRC(card.data(), card.size()));
    EXPECT_EQ(load_be_u32(payload.data() + 50588), 412u);
    auto fromPayload = NewProfile();
    ASSERT_TRUE(ProfileFromCardPayload(payload.data(), PROFILE_PAYLOAD_BYTES, *fromPayload));
    EXPECT_EQ(std::memcmp(original.get(), fromPayload.get(), sizeof(SPlayerProfile)), 0);
}

// A payload must have the exact length, the right CRC and the right version. Anything else is
// refused as a whole, and the target profile keeps its old contents.
TEST(ProfileCard, TruncatedOrCorruptPayloadsAreRefused) {
    auto original = PatternProfile(5);
    std::vector<u8> good(PROFILE_PAYLOAD_BYTES);
    ProfileToCardPayload(*original, good.data());

    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte short", std::vector<u8>(good.begin(), good.end() - 1)});
    cases.push_back({"the profile without its trailer", std::vector<u8>(good.begin(), good.begin() + PROFILE_CARD_BYTES)});
    std::vector<u8> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte too many", longer});
    std::vector<u8> flipped = good;
    // Offset 50000 lies inside the profile's card bytes, so the stored CRC no longer matches them.
    flipped[50000] ^= 0x01;
    cases.push_back({"a flipped bit", flipped});
    std::vector<u8> version = good;
    // The CRC stays correct here because it does not cover the version, so only the version check
    // can refuse this payload.
    store_be_u32(version.data() + 50588, 411);
    cases.push_back({"another version", version});
    std::vector<u8> crc = good;
    // This is the last byte of the CRC word, which runs from 50584 to 50587. The profile bytes and
    // the version are still good.
    crc[50587] ^= 0xFF;
    cases.push_back({"a wrong CRC", crc});

    for (const Case& c : cases) {
        // The target is filled from a different seed than the payload, so even a partial copy made
        // before the refusal would show. A second profile from the same seed serves as the
        // reference.
        auto target = PatternProfile(9);
        auto before = PatternProfile(9);
        EXPECT_FALSE(ProfileFromCardPayload(c.bytes.data(), static_cast<u32>(c.bytes.size()), *target))
            << c.what;
        EXPECT_EQ(std::memcmp(target.get(), before.get(), sizeof(SPlayerProfile)), 0)
            << c.what << ": touched";
    }
    auto target = NewProfile();
    // The inner reader makes its own checks for length and null, apart from the payload checks
    // above. The bytes offered are good ones, so only the missing last byte can cause the first
    // refusal.
    EXPECT_FALSE(ProfileFromCardBytes(good.data(), PROFILE_CARD_BYTES - 1, *target));
    EXPECT_FALSE(ProfileFromCardBytes(nullptr, PROFILE_CARD_BYTES, *target));
}

// Damage that could be misused later, such as an unterminated string or an index out of range, is
// repaired while reading and does not make the read fail. The edits go straight into the card
// bytes, which carry no CRC, so they reach the repair code.
TEST(ProfileCard, ReaderRepairsWhatCouldBeMisused) {
    auto p = PatternProfile(1);
    std::vector<u8> card = CardBytes(*p);
    std::memset(card.data(), 'N', PROFILE_NAME_SIZE); // name without a terminator
    std::memset(card.data() + 50112, 'O', 17);        // online name without one
    std::memset(card.data() + 50129, 'F', 16 * 17);   // favourites without any
    card[16] = 200;                                   // controller configuration
    card[28] = 9;                                     // sound format
    card[105] = 99;                                   // save slot
    // NaN needs a case of its own, because every ordered comparison with it is false and a plain
    // clamp to 0 and 1 could let it through.
    store_be_u32(card.data() + 20, 0x7FC00000);       // NaN effects volume
    store_be_f32(card.data() + 24, 7.0f);             // music volume above 1
    store_be_f32(card.data() + 32, -2.0f);            // sensitivity below 0

    auto back = NewProfile();
    ASSERT_TRUE(ProfileFromCardBytes(card.data(), PROFILE_CARD_BYTES, *back));
    // The terminator replaces the last byte of each field, so a 12-byte name keeps 11 characters
    // and a 17-byte one keeps 16.
    EXPECT_EQ(std::strlen(back->name), 11u);
    EXPECT_EQ(std::strlen(back->onlineName), 16u);
    for (const auto& f : back->favoriteNames)
        EXPECT_EQ(std::strlen(f), 16u);
    // Index bytes out of range fall back to 0 and are not clamped to the nearest valid value: a
    // save slot of 99 becomes 0, not 19.
    EXPECT_EQ(back->controllerSetting, 0);
    EXPECT_EQ(back->soundFormat, 0);
    EXPECT_EQ(back->saveSlot, 0);
    // NaN has no nearest valid value, so the effects volume takes the default of 0.8. The other
    // two are clamped to the closer end of the range: 7.0 becomes 1.0 and -2.0 becomes 0.0.
    EXPECT_FLOAT_EQ(back->sfxVolume, 0.8f);
    EXPECT_FLOAT_EQ(back->musicVolume, 1.0f);
    EXPECT_FLOAT_EQ(back->controllerOptions.analogSensitivity, 0.0f);
}

TEST(ProfileRecord, OptionFlagsNeverChangeTheFirstLayoutCode) {
    auto p = NewProfile();
    // With every bit of the code set, a flag write that cleared any part of the low half would be
    // seen.
    p->customLayout[0][0] = -1;
    p->SetOptionFlags(0xFFFFFFFFu);
    EXPECT_EQ(p->customLayout[0][0], -1);
    p->SetOption(OPTION_SUBTITLES, false);
    p->SetOption(OPTION_PROFILE_NAMED, true);
    EXPECT_EQ(p->customLayout[0][0], -1);
    // All the high bits were set, then the subtitles bit, 0x80000000, was removed, which leaves
    // 0x7FFF above the code's 0xFFFF. Callers must not take the low half for options.
    EXPECT_EQ(p->GetOptionFlags(), 0x7FFFFFFFu) << "the low half reads back as the layout code";
    p->customLayout[0][0] = 0x0012;
    EXPECT_EQ(p->GetOptionFlags(), 0x7FFF0012u);
    EXPECT_FALSE(p->HasOption(OPTION_SUBTITLES));
    EXPECT_TRUE(p->HasOption(OPTION_HUD_ALWAYS_ON));
}

TEST(ProfileRecord, NamesAreAlwaysTerminated) {
    auto p = NewProfile();
    // With no zero byte left in the field, the terminator seen afterwards must have been written
    // by SetName.
    std::memset(p->name, 'x', sizeof p->name);
    // Without a second argument the name is cut to 8 characters. A larger limit is still bounded
    // by the field: asking for 40 gives 11 characters and the terminator. A null name yields an
    // empty string.
    p->SetName("ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(p->name, "ABCDEFGH");
    p->SetName("ABCDEFGHIJKLMNOP", 40);
    EXPECT_STREQ(p->name, "ABCDEFGHIJK");
    p->SetName(nullptr);
    EXPECT_STREQ(p->name, "");
}

// The persistent record's layout, offset by offset.
TEST(CoreRecord, GoldenOffsets) {
    // The offsets add up from the parts: four profiles of 50584 bytes after the 4-byte start end
    // at 4 + 4 * 50584 = 202340, the current save takes 2388 more up to 204728, and the
    // level-start statistics take 100 up to 204828. A change in the size of one part shifts every
    // row behind it, so the first failing row points to the cause.
    struct Row {
        const char* field;
        size_t actual;
        size_t expected;
    } rows[] = {
        {"language", offsetof(SCoreGameSettings, language), 0},
        {"profiles", offsetof(SCoreGameSettings, profiles), 4},
        {"current save data", offsetof(SCoreGameSettings, currentSave), 202340},
        {"level-start statistics", offsetof(SCoreGameSettings, levelStartStats), 204728},
        {"number of players", offsetof(SCoreGameSettings, numPlayers), 204828},
        {"weapon set", offsetof(SCoreGameSettings, weaponSet), 204829},
        {"game kind", offsetof(SCoreGameSettings, gameKind), 204830},
        {"multiplayer map", offsetof(SCoreGameSettings, mpMap), 204831},
        {"time limit", offsetof(SCoreGameSettings, timeLimit), 204832},
        {"kill limit", offsetof(SCoreGameSettings, killLimit), 204833},
        {"bot count", offsetof(SCoreGameSettings, botCount), 204834},
        {"human player records", offsetof(SCoreGameSettings, humanPlayers), 204836},
        {"mode flags", offsetof(SCoreGameSettings, modeFlags), 204916},
        {"deathmatch statistics", offsetof(SCoreGameSettings, dmStats), 204920},
        {"team scores", offsetof(SCoreGameSettings, teamScores), 205112},
        {"match slot records", offsetof(SCoreGameSettings, matchSlots), 205120},
        {"profile of player", offsetof(SCoreGameSettings, profileOfPlayer), 205280},
        {"pause controller", offsetof(SCoreGameSettings, pauseController), 205284},
        {"joined players", offsetof(SCoreGameSettings, joinedPlayers), 205285},
        {"team deathmatch memory", offsetof(SCoreGameSettings, teamDMMemory), 205286},
        {"last game single player", offsetof(SCoreGameSettings, lastGameSinglePlayer), 205288},
        {"size", sizeof(SCoreGameSettings), 205292},
        {"human player: name", offsetof(SMPPlayerData, name), 2},
        {"human player: maximum health", offsetof(SMPPlayerData, maxHealth), 13},
        {"human player: port", offsetof(SMPPlayerData, port), 15},
        {"human player: option bits", offsetof(SMPPlayerData, optionBits), 17},
        {"deathmatch: kills", offsetof(SDMStats, kills), 4},
        {"deathmatch: team kills", offsetof(SDMStats, teamKills), 16},
        {"match slot: human", offsetof(SMatchSlot, human), 4},
        {"profile: size", sizeof(SPlayerProfile), 50584},
        {"profile: difficulty", offsetof(SPlayerProfile, difficulty), 17},
        {"profile: sound format", offsetof(SPlayerProfile, soundFormat), 28},
        {"profile: last mission", offsetof(SPlayerProfile, lastMission), 103},
        {"profile: save slot", offsetof(SPlayerProfile, saveSlot), 105},
        {"profile: cheats on", offsetof(SPlayerProfile, cheatsOn), 48992},
        {"profile: last co-op level", offsetof(SPlayerProfile, lastCoopLevel), 48998},
        {"profile: co-op cheats earned", offsetof(SPlayerProfile, coopCheatsEarned), 50108},
        {"profile: weapon set", offsetof(SPlayerProfile, weaponSet), 50403},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.actual, r.expected) << r.field;
}

TEST(ProfileCRC, IsTheStandardCRCOfTheFourCardImages) {
    auto data = std::make_unique<SCoreGameSettings>();
    for (int i = 0; i < MAX_PROFILES; ++i) {
        auto p = PatternProfile(static_cast<u32>(i + 10));
        // A raw copy carries every byte of the pattern over. Each profile has its own seed, 10 and
        // upwards, so reading them in the wrong order would change the checksum.
        std::memcpy(static_cast<void*>(&data->profiles[i]), p.get(), sizeof *p);
    }
    CGameSettings settings;
    // The settings object works on this same record and not on a snapshot, which is why the later
    // edits through data change its checksum.
    settings.SetData(data.get());

    CCRC engine;
    engine.SetCRC32();
    // One running CRC goes over all the card images in order; it is not reset between profiles.
    // The card form is fed instead of the struct in memory, so the value does not depend on the
    // byte order of the machine.
    for (const SPlayerProfile& p : data->profiles) {
        std::vector<u8> card = CardBytes(p);
        engine.Feed(card.data(), card.size());
    }
    u32 crc = settings.GetProfilesCRCValue();
    EXPECT_EQ(crc, engine.Value());

    data->profiles[3].finishedLevels[21].word ^= 1u;
    EXPECT_NE(settings.GetProfilesCRCValue(), crc) << "the last record of the last profile counts";
    // Flipping the same bit again restores the record. The checksum must return to its first
    // value, which shows that GetProfilesCRCValue starts afresh on each call.
    data->profiles[3].finishedLevels[21].word ^= 1u;
    EXPECT_EQ(settings.GetProfilesCRCValue(), crc);
}

} // namespace
