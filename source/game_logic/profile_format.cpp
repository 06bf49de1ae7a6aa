// The card format of a player profile, described once as tables of fields, and the reader, writer
// and CRC derived from them.
//
// The profile and the records inside it (save slots, level statistics) are laid out in memory at
// the card's offsets; only the byte order differs. So both directions are the same walk: every
// element of every field has its bytes reversed (a 2-byte code, a 4-byte word or float) or copied
// (bytes, strings). The tables must cover each record exactly, which `Covers` checks at compile
// time.
#include "source/game_logic/profile.h"

#include "platform/bytes.h"
#include "platform/os/os.h"
#include "source/system/crc.h"
#include "source/system/debugmsg.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The kind fixes both the width of an element and its treatment: Bytes are copied, Be16 and Be32
// are reversed, and Record descends into another table.
enum class Kind : u8 { Bytes, Be16, Be32, Record };

struct Record;

// `offset` counts from the start of the enclosing record, not of the profile, and `count` is in
// elements, not bytes: seven Be16 codes at 14 reach up to 28. `record` is read for Kind::Record
// alone.
struct Field {
    const char* name;
    u32 offset;
    Kind kind;
    u32 count;
    const Record* record; // for Kind::Record
};

// `fieldCount` is written by hand. If it is too small, `Covers` ends short of `size`; if it is too
// large, the constant evaluation reads past the array. Either way the build stops.
struct Record {
    const char* name;
    u32 size;
    const Field* fields;
    u32 fieldCount;
};

// The size of one element, so that Width times `count` is the field's whole span. A kind without a
// case here would get 0 and leave `Covers` short of the record's size.
NO_FUZZ_COVERAGE constexpr u32 Width(const Field& f) {
    switch (f.kind) {
    case Kind::Bytes:
        return 1;
    case Kind::Be16:
        return 2;
    case Kind::Be32:
        return 4;
    case Kind::Record:
        return f.record->size;
    }
    return 0;
}

// The fields lie in order, without gaps or overlaps, and end exactly at the record's size.
constexpr bool Covers(const Record& r) {
    // `at` is where the next field has to begin. In kStats the seven codes at 14 end at 28, the
    // eight 8-byte weapon records at 32 end at 96, and the last word ends at 100, the record's
    // size.
    u32 at = 0;
    for (u32 i = 0; i < r.fieldCount; ++i) {
        const Field& f = r.fields[i];
        // One comparison catches both a gap and an overlap. An empty field is refused because it
        // would otherwise pass without covering anything.
        if (f.offset != at || f.count == 0) return false;
        // Nested tables are checked through their parents, which is why kWeaponHit, kAmmo and
        // kFinished need no assertion of their own.
        if (f.kind == Kind::Record && !Covers(*f.record)) return false;
        at += Width(f) * f.count;
    }
    return at == r.size;
}

// --- the records -----------------------------------------------------------------------------

constexpr Field kWeaponHitFields[] = {
    {"weapon id", 0, Kind::Be32, 1, nullptr},
    {"hit count", 4, Kind::Be16, 1, nullptr},
    {"kept", 6, Kind::Bytes, 2, nullptr},
};
constexpr Record kWeaponHit = {"weapon hits", 8, kWeaponHitFields, 3};

constexpr Field kStatsFields[] = {
    {"shots fired", 0, Kind::Be16, 1, nullptr},
    {"hits", 2, Kind::Be16, 1, nullptr},
    {"objectives completed", 4, Kind::Be16, 1, nullptr},
    {"bonus objectives completed", 6, Kind::Be16, 1, nullptr},
    {"hits taken", 8, Kind::Be16, 1, nullptr},
    {"kept", 10, Kind::Be16, 1, nullptr},
    {"enemies killed", 12, Kind::Be16, 1, nullptr},
    {"hits per body location", 14, Kind::Be16, 7, nullptr},
    {"level time", 28, Kind::Be32, 1, nullptr},
    {"hits per weapon", 32, Kind::Record, 8, &kWeaponHit},
    {"changed", 96, Kind::Be32, 1, nullptr},
};
constexpr Record kStats = {"SPlayerStats", 100, kStatsFields, 11};

constexpr Field kAmmoFields[] = {
    {"weapon crc", 0, Kind::Be32, 1, nullptr},
    {"first counter", 4, Kind::Be16, 1, nullptr},
    {"second counter", 6, Kind::Be16, 1, nullptr},
    {"flags", 8, Kind::Be32, 1, nullptr},
};
constexpr Record kAmmo = {"SCRC_Ammo", 12, kAmmoFields, 4};

// The two-dimensional ammunition array is listed as one run: 24 + 16 x 12 = 216, where health
// begins. The bit stream is listed as bytes, so neither direction reorders it.
constexpr Field kSaveDataFields[] = {
    {"level word", 0, Kind::Be32, 1, nullptr},       {"ambient track event", 4, Kind::Be32, 1, nullptr},
    {"one-shot bank id", 8, Kind::Be32, 1, nullptr}, {"music event", 12, Kind::Be32, 1, nullptr},
    {"current weapons", 16, Kind::Be32, 2, nullptr}, {"ammunition", 24, Kind::Record, 16, &kAmmo},
    {"health", 216, Kind::Be32, 2, nullptr},         {"statistics", 224, Kind::Record, 1, &kStats},
    {"word 324", 324, Kind::Be32, 1, nullptr},       {"start compartments", 328, Kind::Bytes, 4, nullptr},
    {"bit stream", 332, Kind::Bytes, 2048, nullptr}, {"time stamp", 2380, Kind::Be32, 2, nullptr},
};
constexpr Record kSaveData = {"SSaveData", 2388, kSaveDataFields, 12};

constexpr Field kFinishedFields[] = {
    {"mission, level and finished bit", 0, Kind::Be32, 1, nullptr},
    {"health at the finish", 4, Kind::Be32, 1, nullptr},
};
constexpr Record kFinished = {"finished level", 8, kFinishedFields, 2};

// Padding and spare bytes are listed too, since the coverage check allows no holes; they therefore
// reach the card and count in the CRC. The flags and the first layout code are two separate Be16
// entries, which on the card read as one big-endian word at 44. When a nested record changes size,
// every later offset moves: the slots take 108 + 20 x 2388 = 47868, where the campaign totals
// start.
constexpr Field kProfileFields[] = {
    {"name", 0, Kind::Bytes, 12, nullptr},
    {"card device", 12, Kind::Be32, 1, nullptr},
    {"controller configuration", 16, Kind::Bytes, 1, nullptr},
    {"difficulty", 17, Kind::Bytes, 1, nullptr},
    {"padding", 18, Kind::Bytes, 2, nullptr},
    {"effects volume", 20, Kind::Be32, 1, nullptr},
    {"music volume", 24, Kind::Be32, 1, nullptr},
    {"sound format", 28, Kind::Bytes, 1, nullptr},
    {"padding", 29, Kind::Bytes, 3, nullptr},
    {"analog sensitivity", 32, Kind::Be32, 1, nullptr},
    {"turn speed", 36, Kind::Be32, 1, nullptr},
    {"invert, crosshairs, vibration, spare", 40, Kind::Bytes, 4, nullptr},
    {"option flags (top half of the word at 44)", 44, Kind::Be16, 1, nullptr},
    {"custom layouts 1 and 2", 46, Kind::Be16, 28, nullptr},
    {"spare, last mission, last campaign level, save slot", 102, Kind::Bytes, 4, nullptr},
    {"padding", 106, Kind::Bytes, 2, nullptr},
    {"save slots", 108, Kind::Record, 20, &kSaveData},
    {"campaign level totals", 47868, Kind::Record, 11, &kStats},
    {"citations, unlocked, canisters, replay items, cheats earned and on", 48968, Kind::Be32, 7, nullptr},
    {"co-op difficulty, spare, last co-op level, padding", 48996, Kind::Bytes, 4, nullptr},
    {"co-op level totals", 49000, Kind::Record, 11, &kStats},
    {"co-op citations, unlocked, cheats earned", 50100, Kind::Be32, 3, nullptr},
    {"online name", 50112, Kind::Bytes, 17, nullptr},
    {"favourites (the last byte is the spare at 50400)", 50129, Kind::Bytes, 272, nullptr},
    {"online options A and B, weapon set", 50401, Kind::Bytes, 3, nullptr},
    {"multiplayer preferences", 50404, Kind::Be32, 1, nullptr},
    {"finished levels", 50408, Kind::Record, 22, &kFinished},
};
constexpr Record kProfile = {"SPlayerProfile", PROFILE_CARD_BYTES, kProfileFields, 27};

static_assert(Covers(kStats) && Covers(kSaveData) && Covers(kProfile));
// Convert uses one offset for both memory and card, so the structs must have exactly the tables'
// sizes. A field added to a struct has to be added to its table as well.
static_assert(sizeof(SPlayerStats) == kStats.size && sizeof(SSaveData) == kSaveData.size);
static_assert(sizeof(SPlayerProfile) == kProfile.size);

// --- the walk --------------------------------------------------------------------------------

// `count` words of type T at `at`, their bytes reversed (card order <-> host order).
template <typename T>
NO_FUZZ_COVERAGE void SwapRun(const u8* src, u8* dst, u32 at, u32 count) {
    for (u32 n = 0; n < count; ++n, at += sizeof(T)) {
        T v;
        // Copied through a local because a card buffer need not be aligned for T.
        std::memcpy(&v, src + at, sizeof v);
        // The swap is unconditional, so it relies on a little-endian host. Reversing twice gives
        // the original back, which lets the same function serve reading and writing.
        if constexpr (sizeof(T) == 2)
            v = __builtin_bswap16(v);
        else
            v = __builtin_bswap32(v);
        std::memcpy(dst + at, &v, sizeof v);
    }
}

// Serves both directions: only the roles of `src` and `dst` change. The two must not overlap, as
// runs of bytes go through memcpy. Nothing is range-checked here; the caller provides buffers of
// the record's full size.
NO_FUZZ_COVERAGE void Convert(const Record& r, const u8* src, u8* dst) {
    for (u32 i = 0; i < r.fieldCount; ++i) {
        const Field& f = r.fields[i];
        switch (f.kind) {
        case Kind::Bytes: // no order to change: the run at once
            std::memcpy(dst + f.offset, src + f.offset, f.count);
            break;
        case Kind::Be16:
            SwapRun<u16>(src, dst, f.offset, f.count);
            break;
        case Kind::Be32:
            SwapRun<u32>(src, dst, f.offset, f.count);
            break;
        case Kind::Record:
            // Both pointers are moved to the start of the nested record, whose own offsets begin
            // at 0. Save slot 1 starts at 108 + 2388 = 2496, so its health is converted at 2496 +
            // 216 = 2712.
            for (u32 n = 0; n < f.count; ++n)
                Convert(*f.record, src + f.offset + n * Width(f), dst + f.offset + n * Width(f));
            break;
        }
    }
}

// Overwrites the last byte whether or not the text already ended earlier, so at most `size` - 1
// characters survive.
void Terminate(char* text, int size) {
    text[size - 1] = '\0';
}

// A fraction 0.0-1.0 read from a card: NaN takes the default, anything else is clamped.
void ClampFraction(f32& value, f32 fallback) {
    // NaN has to be tested first: both comparisons below are false for it, and it would pass
    // through unchanged.
    if (std::isnan(value))
        value = fallback;
    else if (value < 0.0f)
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
}

// Numbers used as a choice or an index fall back to 0 instead of being clamped, so slot 20 becomes
// slot 0. The fallbacks of the fractions are the defaults that TotalReset sets, and the two places
// should stay in step. Fields not named here keep the card's value.
void Repair(SPlayerProfile& p) {
    Terminate(p.name, PROFILE_NAME_SIZE);
    Terminate(p.onlineName, PROFILE_ONLINE_NAME_SIZE);
    for (auto& favourite : p.favoriteNames)
        Terminate(favourite, PROFILE_ONLINE_NAME_SIZE);
    if (p.controllerSetting > 4) p.controllerSetting = 0;
    if (p.soundFormat > 2) p.soundFormat = 0;
    if (p.saveSlot >= PROFILE_SAVE_SLOTS) p.saveSlot = 0;
    ClampFraction(p.sfxVolume, 0.8f);
    ClampFraction(p.musicVolume, 0.8f);
    ClampFraction(p.controllerOptions.analogSensitivity, 0.3f);
    ClampFraction(p.controllerOptions.turnSpeed, 0.5f);
}

} // namespace

void ProfileToCardBytes(const SPlayerProfile& profile, u8* out) {
    Convert(kProfile, reinterpret_cast<const u8*>(&profile), out);
}

bool ProfileFromCardBytes(const u8* data, u32 size, SPlayerProfile& profile) {
    if (!data || size != PROFILE_CARD_BYTES) {
        DebugMsg("SPlayerProfile: card payload of %u bytes refused (expected %u)\n", data ? size : 0,
                 PROFILE_CARD_BYTES);
        return false;
    }
    // Conversion and repair work on a separate copy, so the caller's profile never holds
    // unrepaired values. The record is about 50 KB, hence the heap.
    auto staged = std::make_unique<SPlayerProfile>();
    Convert(kProfile, data, reinterpret_cast<u8*>(staged.get()));
    Repair(*staged);
    std::memcpy(static_cast<void*>(&profile), staged.get(), sizeof profile);
    return true;
}

u32 ProfilesCardCRC(const SPlayerProfile* profiles, int count) {
    auto bytes = std::make_unique<u8[]>(PROFILE_CARD_BYTES);
    // The seed goes in once before the first profile and the inversion comes once after the last,
    // which makes the result the CRC of all the card bytes joined together. With a `count` of 0
    // the two cancel out and the result is 0.
    u32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
        ProfileToCardBytes(profiles[i], bytes.get());
        crc = Crc32Update(crc, bytes.get(), PROFILE_CARD_BYTES);
    }
    return crc ^ 0xFFFFFFFFu;
}

void ProfileToCardPayload(const SPlayerProfile& profile, u8* out) {
    ProfileToCardBytes(profile, out);
    // The CRC is taken from the converted bytes in `out`, so the conversion must come first. It
    // does not cover the version word behind it. `out` needs room for 50584 + 8 = 50592 bytes.
    store_be_u32(out + PROFILE_PAYLOAD_CRC_AT, GetStringCRC(out, PROFILE_CARD_BYTES));
    store_be_u32(out + PROFILE_PAYLOAD_VERSION_AT, static_cast<u32>(SPlayerProfile::VERSION));
}

bool ProfileCardPayloadOkay(const u8* data, u32 size) {
    // The exact size is checked before anything is read, because the loads below use fixed offsets
    // near the payload's end.
    if (!data || size != PROFILE_PAYLOAD_BYTES) {
        DebugMsg("SPlayerProfile: card payload of %u bytes refused (expected %u)\n", data ? size : 0,
                 PROFILE_PAYLOAD_BYTES);
        return false;
    }
    // The version is compared before the CRC, so a payload from another format version is reported
    // as that and not as a checksum mismatch.
    u32 version = load_be_u32(data + PROFILE_PAYLOAD_VERSION_AT);
    if (version != static_cast<u32>(SPlayerProfile::VERSION)) {
        DebugMsg("SPlayerProfile: card payload of version %u refused (expected %d)\n", version,
                 SPlayerProfile::VERSION);
        return false;
    }
    u32 stored = load_be_u32(data + PROFILE_PAYLOAD_CRC_AT);
    u32 actual = GetStringCRC(data, PROFILE_CARD_BYTES);
    if (stored != actual) {
        DebugMsg("SPlayerProfile: card payload refused: CRC 0x%08x, its bytes give 0x%08x\n", stored, actual);
        return false;
    }
    return true;
}

// The check runs first and short-circuits, so a refused payload never reaches the conversion. The
// card size is passed on instead of `size`, since ProfileFromCardBytes accepts exactly that many
// bytes and the two trailing words are not part of the record.
bool ProfileFromCardPayload(const u8* data, u32 size, SPlayerProfile& profile) {
    return ProfileCardPayloadOkay(data, size) && ProfileFromCardBytes(data, PROFILE_CARD_BYTES, profile);
}
