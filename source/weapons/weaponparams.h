#pragma once
// The weapon parameter file: every weapon, projectile bullet and thrown bullet of a level. Level
// resource 25 names one file per difficulty (fields 3, 4 and 5 for difficulties 1, 2 and 3, field 6
// in multiplayer); the weapon factory and the bullet factory each read the file at level load and
// copy the records they keep. Fix-up phase (background job thread) and tests.
//
// Layout (big-endian, 32,767 bytes at most: the game's read position is a signed 16-bit offset):
//   0   s32  number of weapon records (tag 1)
//   4   s32  number of projectile-bullet records (tag 2)
//   8   s32  number of thrown-bullet records (tag 3)
//   12  tagged records, in any order: {s16 tag, u16 index, body}
//       tag 1: a 108-byte weapon body, tag 2: a 96-byte projectile body, tag 3: a 104-byte thrown
//       body; the index is the bullet type (the record's place in its table), unused for weapons.
//       Any other tag takes its two tag bytes only; reading goes on right behind them.
// The bodies are described once below as host structs of the stored sizes; the reader converts
// each from big-endian once. The slots the loaders fill (mesh, sprites) start null whatever the
// file holds there.
//
// What the reader refuses, naming the file and the fault: a file over 32,767 bytes or shorter
// than its header, a negative count, a record that runs past the end, a bullet index outside its
// table, and a file that ends before the records of its counts were seen. Tables hold at least 36
// projectile and 12 thrown records (the fixed visits of the bullet factory), zeroed beyond the
// file's. A name that fills its field without a terminator is cut to the field and reported, so
// every name a loader hands on is terminated inside its field.

#include "platform/types.h"

#include <cstddef>
#include <vector>

class CStaticMesh;
class CSprite;
struct LevelFileContentsStruct_;

enum EWeaponParamsTag : s16 {
    WEAPON_PARAMS_TAG_WEAPON = 1,
    WEAPON_PARAMS_TAG_PROJECTILE = 2,
    WEAPON_PARAMS_TAG_THROWN = 3,
};

constexpr int WEAPON_PARAMS_HEADER_BYTES = 12;
constexpr int WEAPON_PARAMS_RECORD_HEADER_BYTES = 4;
constexpr int WEAPON_PARAMS_MAX_BYTES = 32767;
constexpr int WEAPON_PARAMS_RESOURCE_TYPE = 25;
constexpr int PROJECTILE_TABLE_MIN_RECORDS = 36;
constexpr int THROWN_TABLE_MIN_RECORDS = 12;

struct WeaponProperties_struct {
    s32 crc;                 // GetStringCRC of the weapon's name: the key of the weapon map
    s16 clipSize;            // rounds loaded by one reload
    s16 fireInterval;        // ticks added to the shot timer after each shot
    float bulletSpeed;       // handed to the bullet at launch
    s16 bulletType;          // index into the projectile or thrown table
    s16 bulletTable;         // 0: thrown table, else projectile table
    s16 bulletsPerShot;      // pellets
    s16 maxRounds;           // largest number of carried rounds
    char meshName[32];       // the static mesh drawn in the world
    ptr32<CStaticMesh> mesh; // filled at load
    char spriteName[32];     // heads-up display sprite
    ptr32<CSprite> sprite;   // filled at load
    float spread;            // radians
    s16 gunshotSound;
    s16 handFlag;
    float noiseRadius;
    s16 weaponKind;
    u8 unused[2];
};
static_assert(sizeof(WeaponProperties_struct) == 108 && offsetof(WeaponProperties_struct, mesh) == 52 &&
              offsetof(WeaponProperties_struct, sprite) == 88 && offsetof(WeaponProperties_struct, weaponKind) == 104);

struct ProjectileBulletProperties_struct {
    s32 crc;               // GetBulletByCRC's key
    float weight;          // speed factor: bullet speed = the weapon's bullet speed x this
    u8 unread[31];
    char spriteName[33];   // its extension becomes ".gsh" at load
    ptr32<CSprite> sprite; // filled at load
    float damage;
    s16 lifetime;          // ticks
    u8 unused[2];
    float tracerWidth;     // 0: no tracer
    float tracerDelay;     // ticks of flight before the tracer shows
    u8 unused2[4];
};
static_assert(sizeof(ProjectileBulletProperties_struct) == 96 &&
              offsetof(ProjectileBulletProperties_struct, spriteName) == 39 &&
              offsetof(ProjectileBulletProperties_struct, sprite) == 72 &&
              offsetof(ProjectileBulletProperties_struct, tracerDelay) == 88);

struct ThrownBulletProperties_struct {
    s32 crc;
    float weight;
    u8 unread[31];
    char spriteName[33];
    ptr32<CSprite> sprite;
    u8 unread2[8];
    float friction;     // on flat ground, 0: none
    float restitution;  // of the bounce
    float damage;       // explosion damage
    float blastRadius;
    s16 fuse;           // ticks
    u8 hasFuse;         // 0: inert
    u8 unused;
};
static_assert(sizeof(ThrownBulletProperties_struct) == 104 &&
              offsetof(ThrownBulletProperties_struct, sprite) == 72 &&
              offsetof(ThrownBulletProperties_struct, fuse) == 100);

constexpr int WEAPON_PARAMS_WEAPON_BODY = static_cast<int>(sizeof(WeaponProperties_struct));
constexpr int WEAPON_PARAMS_PROJECTILE_BODY = static_cast<int>(sizeof(ProjectileBulletProperties_struct));
constexpr int WEAPON_PARAMS_THROWN_BODY = static_cast<int>(sizeof(ThrownBulletProperties_struct));

// Which loader reads: the weapon loader stops after the header's number of weapon records and
// steps over bullet records; the bullet loader stops after the bullet records of both counts and
// steps over weapon records (rewriting their sprite names in its own copy, as it does the bullets').
enum EWeaponParamsReader { WEAPON_PARAMS_READ_WEAPONS, WEAPON_PARAMS_READ_BULLETS };

// What one loader keeps of a file.
struct SWeaponParamsFile {
    s32 numWeapons = 0;
    s32 numProjectiles = 0;
    s32 numThrown = 0;
    std::vector<WeaponProperties_struct> weapons;               // in file order, duplicates included
    std::vector<ProjectileBulletProperties_struct> projectiles; // by index, at least 36
    std::vector<ThrownBulletProperties_struct> thrown;          // by index, at least 12
};

// Reads the `size` bytes at `data` (the file `name`) for one loader. False, with `out` empty and a
// message naming the file, the offset and the fault in `fault` (and the debug output), when the
// file is refused.
bool WeaponParams_Parse(const void* data, int size, const char* name, EWeaponParamsReader reader,
                        SWeaponParamsFile& out, char* fault, size_t faultSize);

// The field of resource 25 for the game's mode and difficulty: 6 in multiplayer, else 3, 4 or 5 for
// difficulties 1 to 3; any other difficulty prints "Unknown difficulty level.  Assuming Easy... \n"
// and answers 3.
int WeaponParams_ChooseField(bool multiplayer, int difficulty);

// Loads the level's file for one loader: finds resource 25, picks the field, reads the file from the
// level archive, parses and releases it. A level without resource 25 (the front end) answers true
// with `out` empty. A named file that is missing or refused ends the level load (`TLT_FailLoad`,
// with the file's name and the fault) and answers false with `out` empty.
bool WeaponParams_LoadLevelFile(EWeaponParamsReader reader, SWeaponParamsFile& out);

// The name's last period and what follows becomes ".gsh" (terminated) when the field has room for
// it; a name without a period stays. A name without room is kept, with a message; false then.
bool WeaponParams_RewriteToGsh(char* name, size_t fieldSize);
