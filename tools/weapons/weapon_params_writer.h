#pragma once
// Writes weapon parameter files (source/weapons/weaponparams.h) for tests, fuzz seeds and the sample
// disc: a header with three counts, then tagged records in the order given (weapons, projectile and
// thrown bullets interleaved as the caller lists them, unknown tags as two bytes). By default the
// counts are the records' numbers; a caller may override them to write hostile files.
//
// `Hostile` lists malformed variants of a good file, each with a word of the fault the reader must
// report: counts past the end, a bullet index outside its table, a file over 32,767 bytes, a file
// that ends inside a record, and names without terminator or with a period at the field's end.

#include "platform/types.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::weapons {

struct Weapon {
    std::string name;     // its CRC is the key (GetStringCRC); see crc
    std::optional<s32> crc; // overrides the name's CRC
    s16 clipSize = 30;
    s16 fireInterval = 6;
    float bulletSpeed = 4.0f;
    s16 bulletType = 0;
    s16 bulletTable = 1; // 0: thrown
    s16 bulletsPerShot = 1;
    s16 maxRounds = 300;
    std::string meshName;   // up to 32 bytes; 32 writes no terminator
    std::string spriteName; // up to 32 bytes
    float spread = 0.01f;
    s16 gunshotSound = 0;
    s16 handFlag = 0;
    float noiseRadius = 20.0f;
    s16 weaponKind = 0;
};

struct Projectile {
    u16 index = 0;
    s32 crc = 0;
    float weight = 1.0f;
    std::string spriteName; // up to 33 bytes
    float damage = 10.0f;
    s16 lifetime = 60;
    float tracerWidth = 1.0f;
    float tracerDelay = 0.0f;
};

struct Thrown {
    u16 index = 0;
    s32 crc = 0;
    float weight = 1.0f;
    std::string spriteName;
    float friction = 0.5f;
    float restitution = 0.3f;
    float damage = 100.0f;
    float blastRadius = 5.0f;
    s16 fuse = 120;
    u8 hasFuse = 1;
};

// One tagged record; `unknownTag` writes that tag alone (two bytes).
struct Record {
    enum Kind { WEAPON, PROJECTILE, THROWN, UNKNOWN } kind = WEAPON;
    Weapon weapon;
    Projectile projectile;
    Thrown thrown;
    s16 unknownTag = 7;

    static Record Of(const Weapon& w);
    static Record Of(const Projectile& p);
    static Record Of(const Thrown& t);
    static Record Unknown(s16 tag);
};

struct File {
    std::vector<Record> records;
    std::optional<s32> numWeapons, numProjectiles, numThrown; // default: the records' numbers
};

std::vector<u8> Write(const File& file);

// A small good file: a rifle (hand flag 1: a soldier holds it in the right hand), a pistol, an 8-pellet shotgun, a grenade and a bazooka, their
// projectile (types 5, 7, 15) and thrown (types 0, 1) records, 36 projectile and 12 thrown records
// in all, the record kinds interleaved. Weapon sprites are "<name>.gsh" in lower case; bullet
// sprites end ".tga" (the bullet loader makes them ".gsh"); mesh names are `meshPrefix` + the
// weapon's name + ".msh".
File SampleFile(const std::string& meshPrefix = "");

struct HostileFile {
    std::string name;
    std::vector<u8> bytes;
    std::string fault; // a word of the reader's refusal; empty: the file loads (names cut or kept)
    // Which loaders refuse it: each reads only as far as its own records go.
    bool weaponsRefuse = true;
    bool bulletsRefuse = true;
};
std::vector<HostileFile> Hostile();

// The smallest static mesh record a weapon's mesh may be: an 80-byte header (its size at 0x04) with
// no attach nodes.
std::vector<u8> EmptyMeshRecord();

} // namespace tools::weapons
