#pragma once
// Writes sound tables (".ubr", layout in source/sound/soundman.h) and bus tables of the same
// layout, for tests, fuzz seeds, benchmarks and the sample disc: the header, the column
// descriptors (offsets laid out in column order, each on its width), the rows sorted by key
// (unsigned), the u16 slot table and the optional 33-word bank-use block. `hostile_tables`
// derives the malformed variants the table check must refuse.

#include "platform/types.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tools::ubr {

// Column name CRCs the sound layer reads.
enum : u32 {
    kAlias = 0x5a1a5a1a, // any type-6 column is the key; this CRC names the sample tables' one
    kBankMask = 0x7fff5f24,
    kPatch = 0xbc1069ff,
    kBankCount = 0x55c19453,
    kId = 0xceae16cb,
    kValue = 0xdc4d3849,
    kPositional = 0xf33d5c14,
    kTracked = 0x9f89304e,
    kLooping = 0x016db2d0,
    kFlag = 0xbaf43b83,
    kVolumeLow = 0xceb353d1,
    kVolumeHigh = 0xf2be6c88,
    kFalloff = 0x80d01564,
    kDelayLow = 0x4045bdb6,
    kDelayHigh = 0x7c4882ef,
    kPitchLow = 0xa2bf7614,
    kPitchHigh = 0x9eb2494d,
    kFade = 0xbd78c7a3,
    kFadeOut = 0x67b36715,
    kValue32 = 0x20ad4490,
    kBuss1 = 0x986307c7,
    kBuss2 = 0xc6d01e9f,
    kBuss3 = 0xb1d72e09,
    kWeight = 0xa9b0ac1e,
    kGroup = 0xc016bada,
    kChance = 0x32b69800,
    // Bus tables.
    kBussId = 0x0b055b05,
    kBussSlot = 0xa6f1530e,
    kBussDurationLow = 0x93aa5f9d,
    kBussDurationHigh = 0xafa760c4,
    kBussLevelLow = 0x4598fa70,
    kBussLevelHigh = 0x7995c529,
};

struct Column {
    u32 crc;
    u32 type; // 0-7 (0, 1 8-bit; 2 16-bit; 3-7 32-bit; 5 float bits; 6 key)
};

// A row: a value per column, in column order (a float column takes the float's bits).
using Row = std::vector<s64>;
u32 float_bits(float f);

struct Table {
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<u16> slots;
    std::optional<std::array<u32, 33>> bankUse;
    bool sortRows = true;

    u32 row_size() const;
    std::vector<u8> bytes() const;
};

// The sound-table columns the sample tables and most tests use, key first.
std::vector<Column> sound_columns();
// A row of sound_columns(): alias CRC, bank mask, patch (or file) index, volume range in percent,
// looping; the rest defaults (100% chance, no group, weight 0, no delay, pitch 4096).
Row sound_row(u32 alias, u32 bankMask, int patch, int volumeLow = 100, int volumeHigh = 100,
              bool looping = false, int group = 0, int weight = 0, int chance = 0);

struct Hostile {
    std::string name;
    std::vector<u8> bytes;
    std::string why;
};
// A good table first ("good"), then every malformed variant.
std::vector<Hostile> hostile_tables();

// The sample disc's table of level `mission`_`level` (aliases named in sample_aliases()).
std::vector<u8> sample_table(int mission, int level);
// The ambient bed the sample table of `mission`_`level` names on stream files 3 (once) and 4 (the
// loop), or null: "Amb_Room" in level 1_1, "DM_Amb" (the match's, which its start selects) in the
// tables of missions 2 and 4.
const char* sample_ambience(int mission, int level);
// The alias names of the sample tables: "sample_oneshot" (patch 0 of the script bank),
// "sample_loop" (patch 1, looping), "sample_group" (a weighted group of patches 2 and 3),
// "sample_chance" (patch 4 with a 50% chance), "sample_stream" (archive file 0) and
// "sample_stream_loop" (file 1 as introduction, then file 2 looping).
std::vector<std::string> sample_aliases();
// Level 1_1's table and the multiplayer missions' (2 and 4) also have "Mvmt_Step_Run_Concrete",
// "Mvmt_Step_Slow", "WpnFire_M1_Garand" and "Typewriter" on patches 5-8 of their script bank
// (soundbank::sample_bank_with_events): a match is heard as the first level is.

// Every alias the sound events form from their name tables (source/sound/soundnames.h): each
// alias the events look up with a zone suffix plain and then with "_Zone<z>" for every zone in
// `zones`; the never-zoned ones ("ProjType_<projectile>", "Mvmt_<op-code>") plain only.
std::vector<std::string> event_aliases(const std::vector<int>& zones = {});
// A table of one row per alias, alias i on patch i of the banks `bankMask` with id i + 1 (the
// patch an entry carries tells which alias played).
Table event_table(const std::vector<std::string>& aliases, u32 bankMask);

} // namespace tools::ubr
