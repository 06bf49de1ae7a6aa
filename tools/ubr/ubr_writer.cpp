// The sound-table writer, the sample tables and the hostile variants.
#include "tools/ubr/ubr_writer.h"

#include "source/sound/soundnames.h"
#include "source/system/crc.h"

#include <cstdio>

#include <algorithm>
#include <cstring>

namespace tools::ubr {
namespace {

// Maps a column type to its size in bytes, which sets both its alignment in the row and how many
// bytes ubrPut writes. Types 0 and 1 take one byte and type 2 takes two; other values take four,
// so an unknown type is not refused here.
u32 ubrWidth(u32 type) {
    return type <= 1 ? 1 : type == 2 ? 2 : 4;
}

// Stores v most significant byte first over bytes that are already there. The vector is not grown,
// so the caller must have sized it to at least at + 4.
void ubrPut32(std::vector<u8>& out, size_t at, u32 v) {
    out[at] = u8(v >> 24);
    out[at + 1] = u8(v >> 16);
    out[at + 2] = u8(v >> 8);
    out[at + 3] = u8(v);
}

void ubrPut(std::vector<u8>& out, size_t at, u32 type, s64 v) {
    const u32 w = ubrWidth(type);
    // Writes the low w bytes of v, highest first: a type-2 4096 (0x1000) becomes 10 00, and -1
    // becomes FF FF. Bits above the column's width are dropped without notice.
    for (u32 i = 0; i < w; i++)
        out[at + i] = u8(u64(v) >> (8 * (w - 1 - i)));
}

std::vector<u32> ubrOffsets(const std::vector<Column>& columns, u32* size) {
    std::vector<u32> at;
    u32 o = 0;
    for (const Column& c : columns) {
        const u32 w = ubrWidth(c.type);
        // Rounds the offset up to a multiple of the column's own width. In sound_columns() the
        // kTracked byte ends at 18, so the four-byte kFalloff after it starts at 20.
        o = (o + w - 1) / w * w;
        at.push_back(o);
        o += w;
    }
    *size = (o + 3) & ~3u;
    return at;
}

} // namespace

u32 float_bits(float f) {
    u32 b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Runs the same layout pass as bytes() and keeps only the size, so the two agree. The result
// includes the padding up to a multiple of four: 40 for sound_columns().
u32 Table::row_size() const {
    u32 size = 0;
    ubrOffsets(columns, &size);
    return size;
}

std::vector<u8> Table::bytes() const {
    u32 rowSize = 0;
    const std::vector<u32> offsets = ubrOffsets(columns, &rowSize);
    // Sorting works on a copy, so the table keeps its rows in the order they were added.
    std::vector<Row> sorted = rows;
    int key = -1;
    for (size_t c = 0; c < columns.size() && key < 0; c++)
        if (columns[c].type == 6) key = int(c);
    // Keys compare as u32, so 0x80000000 sorts after 1. The stable sort keeps rows with equal
    // keys, such as the two of "sample_group", in the order they were added. Each row must reach
    // the key column, because the comparison indexes it directly. Without a type-6 column the rows
    // stay as given.
    if (sortRows && key >= 0)
        std::stable_sort(sorted.begin(), sorted.end(), [key](const Row& a, const Row& b) {
            return u32(a[size_t(key)]) < u32(b[size_t(key)]);
        });
    // The whole file is allocated as zeros up front, and the code below only fills it in. Header
    // bytes 0-11, the padding between columns and the cells of a short row therefore read as zero.
    // Any new block must be added to this sum as well.
    std::vector<u8> out(32 + 12 * columns.size() + size_t(rowSize) * sorted.size() + 2 * slots.size() +
                        (bankUse ? 33 * 4 : 0));
    ubrPut32(out, 12, bankUse ? 1 : 0);
    ubrPut32(out, 16, u32(columns.size()));
    ubrPut32(out, 20, u32(sorted.size()));
    ubrPut32(out, 24, rowSize);
    ubrPut32(out, 28, u32(slots.size()));
    size_t at = 32;
    for (size_t c = 0; c < columns.size(); c++, at += 12) {
        ubrPut32(out, at, columns[c].crc);
        ubrPut32(out, at + 4, columns[c].type);
        ubrPut32(out, at + 8, offsets[c]);
    }
    for (const Row& r : sorted) {
        // A row shorter than the column list leaves its last cells zero, and values beyond the
        // columns are ignored.
        for (size_t c = 0; c < columns.size() && c < r.size(); c++)
            ubrPut(out, at + offsets[c], columns[c].type, r[c]);
        at += rowSize;
    }
    for (u16 s : slots) {
        out[at++] = u8(s >> 8);
        out[at++] = u8(s);
    }
    // The block follows the slots with no padding, so it may start off a word boundary: three
    // slots after 368 bytes put it at 374. Header word 12 tells whether it is there.
    if (bankUse)
        for (u32 w : *bankUse) {
            ubrPut32(out, at, w);
            at += 4;
        }
    return out;
}

std::vector<Column> sound_columns() {
    return {{kAlias, 6},     {kBankMask, 4},  {kPatch, 2},    {kVolumeLow, 0}, {kVolumeHigh, 0},
            {kLooping, 0},   {kGroup, 0},     {kWeight, 0},   {kChance, 0},    {kPositional, 0},
            {kTracked, 0},   {kFalloff, 5},   {kDelayLow, 2}, {kDelayHigh, 2}, {kPitchLow, 2},
            {kPitchHigh, 2}, {kBankCount, 1}, {kBuss1, 3}};
}

// The values stand in the order of sound_columns(), one for each of its columns. A column added,
// removed or moved there needs the same change here, as nothing checks the match.
Row sound_row(u32 alias, u32 bankMask, int patch, int volumeLow, int volumeHigh, bool looping, int group,
              int weight, int chance) {
    return {alias, bankMask, patch,  volumeLow, volumeHigh, looping ? 1 : 0,
            group, weight,   chance, 0,         0,          float_bits(0.0f),
            0,     0,        4096,   4096,      1,          0};
}

// These names are spelled out again in sample_table(), so a renamed alias must change in both
// places.
std::vector<std::string> sample_aliases() {
    return {"sample_oneshot", "sample_loop",   "sample_group",
            "sample_chance",  "sample_stream", "sample_stream_loop"};
}

// For missions 2 and 4 the level plays no part. The result is a string literal that the caller
// must not free, or null when the level has no ambience, which sample_table() tests before adding
// the row.
const char* sample_ambience(int mission, int level) {
    if (mission == 2 || mission == 4) return "DM_Amb";
    if (mission == 1 && level == 1) return "Amb_Room";
    return nullptr;
}

std::vector<u8> sample_table(int mission, int level) {
    constexpr u32 kScript = 1u << 30; // bank 31
    constexpr u32 kStream = 1u << 31;
    Table t;
    t.columns = sound_columns();
    t.rows.push_back(sound_row(GetStringCRC("sample_oneshot"), kScript, 0, 80, 100));
    t.rows.push_back(sound_row(GetStringCRC("sample_loop"), kScript, 1, 70, 70, true));
    t.rows.push_back(sound_row(GetStringCRC("sample_group"), kScript, 2, 90, 90, false, 1, 1));
    t.rows.push_back(sound_row(GetStringCRC("sample_group"), kScript, 3, 90, 90, false, 1, 3));
    // The mask holds two bits, the script bank's and bank 1's, where the other script rows hold
    // one.
    t.rows.push_back(sound_row(GetStringCRC("sample_chance"), kScript | 1u, 4, 100, 100, false, 0, 0, 50));
    t.rows.push_back(sound_row(GetStringCRC("sample_stream"), kStream, 0, 100, 100));
    t.rows.push_back(sound_row(GetStringCRC("sample_stream_loop"), kStream, 1, 100, 100, true));
    // The pause menu's button sound and the in-level shell's menu sound, on the script bank's
    // one-shot.
    t.rows.push_back(sound_row(GetStringCRC("PauseButton"), kScript, 0, 70, 70));
    t.rows.push_back(sound_row(GetStringCRC("MenuSelect"), kScript, 0, 60, 60));
    const bool match = mission == 2 || mission == 4;
    if ((mission == 1 && level == 1) || match) {
        // The sounds the first level's (and a match's) walks, shots and hint make, on the script
        // bank's event patches.
        const std::pair<const char*, int> events[] = {
            {"Mvmt_Step_Run_Concrete", 5}, {"Mvmt_Step_Slow", 6}, {"WpnFire_M1_Garand", 7}, {"Typewriter", 8}};
        for (const auto& [alias, patch] : events)
            t.rows.push_back(sound_row(GetStringCRC(alias), kScript, patch));
    }
    // The ambient bed: stream files 3 (once) and 4 (the loop).
    if (const char* ambience = sample_ambience(mission, level))
        t.rows.push_back(sound_row(GetStringCRC(ambience), kStream, 3, 100, 100, true));
    if (mission == 1 && level == 1) {
        // The tank's engine idle, a positional loop on the script bank's patch 9.
        Row idle = sound_row(GetStringCRC("Veh_Tank_Idle_LP"), kScript, 9, 100, 100, true);
        // These indices are positions in sound_columns(): 9 is kPositional and 10 is kTracked.
        // They must follow any change to the column order.
        idle[9] = 1;  // positional
        idle[10] = 1; // tracked: it follows the tank as the player turns
        t.rows.push_back(idle);
    }
    // Entry i stands for bit i of a row's bank mask, so the banks named by the rows above are
    // marked here. The last entry, 32, stays zero.
    std::array<u32, 33> use{};
    use[0] = 1;  // bank 1
    use[30] = 1; // the script bank
    use[31] = 1; // the stream archive
    t.bankUse = use;
    return t.bytes();
}

std::vector<Hostile> hostile_tables() {
    std::vector<Hostile> out;
    Table base;
    base.columns = sound_columns();
    base.rows = {sound_row(0x10, 1, 0), sound_row(0x20, 1, 1), sound_row(0x30, 1, 2)};
    base.slots = {0, 1, 2};
    std::array<u32, 33> use{};
    use[0] = 1;
    base.bankUse = use;
    const std::vector<u8> good = base.bytes();
    out.push_back({"good", good, ""});
    // Each variant starts from a fresh copy of the good bytes, so it carries a single defect and
    // the changes do not add up.
    auto with = [&](const char* name, const char* why, auto change) {
        std::vector<u8> b = good;
        change(b);
        out.push_back({name, b, why});
    };
    with("short", "shorter than the header", [](std::vector<u8>& b) { b.resize(20); });
    with("too-many-rows", "more than 4096 rows", [](std::vector<u8>& b) { ubrPut32(b, 20, 4097); });
    with("rows-past-end", "the rows run past the file", [](std::vector<u8>& b) { ubrPut32(b, 20, 300); });
    // With 12 bytes a descriptor, 0x40000000 columns take 0x300000000 bytes, which is 0 in 32
    // bits. A check that multiplies in u32 would see no descriptors at all.
    with("huge-columns", "a column count that wraps the size",
         [](std::vector<u8>& b) { ubrPut32(b, 16, 0x40000000); });
    with("column-outside-row", "a column's offset past the row",
         [](std::vector<u8>& b) { ubrPut32(b, 32 + 8, 200); });
    // Type 3 is as wide as type 6, so only the key is lost and the row layout still holds.
    with("no-key", "no type-6 column", [](std::vector<u8>& b) { ubrPut32(b, 32 + 4, 3); });
    // The first row's key, at offset 0, goes from 0x10 to 0x40, ahead of 0x20 and 0x30. It is
    // patched after writing because bytes() would sort the rows again.
    with("keys-descend", "keys out of order", [&](std::vector<u8>& b) {
        const u32 rowsAt = 32 + 12 * u32(base.columns.size());
        ubrPut32(b, rowsAt, 0x40);
    });
    with("slots-past-end", "a slot table past the file", [](std::vector<u8>& b) { ubrPut32(b, 28, 1000); });
    // Cuts the last two of the 33 words while the header still announces the block.
    with("bank-use-past-end", "the bank-use block cut short",
         [](std::vector<u8>& b) { b.resize(b.size() - 8); });
    return out;
}

std::vector<std::string> event_aliases(const std::vector<int>& zones) {
    namespace n = sound_names;
    std::vector<std::string> out;
    char text[256];
    // An alias the events look up with the zone suffix: plain and once for each zone.
    auto zoned = [&](const std::string& alias) {
        out.push_back(alias);
        // With zones 1 and 2, "WhizBy" gives "WhizBy", "WhizBy_Zone1" and "WhizBy_Zone2". An empty
        // list leaves just the plain name.
        for (int zone : zones) {
            std::snprintf(text, sizeof text, "%s_Zone%d", alias.c_str(), zone);
            out.push_back(text);
        }
    };
    for (const char* gun : n::kGunTypes) {
        zoned(std::string("WpnFire_") + gun);
        zoned(std::string("WpnSlct_") + gun);
    }
    for (const char* projectile : n::kProjectileTypes) {
        out.push_back(std::string("ProjType_") + projectile);
        for (const char* surface : n::kSurfaces)
            zoned(std::string("ProjType_") + projectile + "_" + surface);
    }
    zoned("WhizBy");
    for (const char* step : n::kReloadSteps)
        zoned(std::string("WpnRld_") + step);
    for (const char* code : n::kOpCodes) {
        out.push_back(std::string("Mvmt_") + code);
        for (const char* surface : n::kSurfaces)
            zoned(std::string("Mvmt_") + code + "_" + surface);
    }
    for (const char* voice : n::kVoiceTypes)
        for (const char* state : n::kAiStates)
            zoned(std::string(voice) + "_" + state);
    return out;
}

Table event_table(const std::vector<std::string>& aliases, u32 bankMask) {
    Table t;
    t.columns = sound_columns();
    // The id column comes last, so each row's id is pushed after the values of sound_row().
    t.columns.push_back({kId, 2});
    for (size_t i = 0; i < aliases.size(); i++) {
        Row row = sound_row(GetStringCRC(aliases[i].c_str()), bankMask, int(i));
        // Ids start at 1, leaving 0 for no alias. Both patch and id are 16-bit columns, so from
        // 65535 aliases up the ids no longer fit. The rows are sorted by CRC when written, so the
        // patch or id, not the row's place, leads back to the alias.
        row.push_back(s64(i + 1));
        t.rows.push_back(row);
    }
    return t;
}

} // namespace tools::ubr
