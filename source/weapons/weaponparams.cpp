// Reading the weapon parameter file: header, tagged records, conversion of the bodies.
#include "source/weapons/weaponparams.h"

#include "platform/bytes.h"
#include "source/game_logic/gamesettings.h"
#include "source/system/debugmsg.h"
#include "source/system/levelfile.h"
#include "source/system/tlt.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace weaponparams_read {

// Turns a level's big-endian weapon parameter file into native records. WeaponParams_LoadLevelFile
// finds the level's resource, picks a file name by game mode and difficulty, and hands the loaded
// file to WeaponParams_Parse, which walks the tagged records and has the Convert functions copy
// each wanted body field by field. One file serves two readers: the weapon reader keeps weapon
// records in file order, while the bullet reader fills two tables by index. Parsing is all or
// nothing, so a refused file leaves the output empty and a reason in the fault text.
s16 Be16s(const u8* p) {
    return static_cast<s16>(load_be_u16(p));
}
s32 Be32s(const u8* p) {
    return static_cast<s32>(load_be_u32(p));
}

// Copies a name field; one that fills its field with no terminator is cut to the field.
void CopyName(char* to, const u8* from, size_t fieldSize, const char* file, int offset) {
    // The whole field is copied, so source and target must both hold fieldSize bytes. A 36-byte
    // field full of letters keeps the first 35 and gives up the last for the terminator.
    std::memcpy(to, from, fieldSize);
    if (std::memchr(to, 0, fieldSize)) return;
    to[fieldSize - 1] = '\0';
    DebugMsg("%s: the name at offset %d has no terminator within its %zu bytes; it is cut to them\n", file, offset,
             fieldSize);
}

// Reads by byte offset from the body, so the layout of the struct need not match the file. The
// caller must have checked that the whole body lies inside the file; `at` is the body's file
// offset and serves only the message about a cut name.
void ConvertWeapon(const u8* b, WeaponProperties_struct& w, const char* file, int at) {
    // Clears the members the file does not supply before the rest are filled in.
    w = WeaponProperties_struct{};
    w.crc = Be32s(b + 0);
    w.clipSize = Be16s(b + 4);
    w.fireInterval = Be16s(b + 6);
    w.bulletSpeed = load_be_f32(b + 8);
    w.bulletType = Be16s(b + 12);
    w.bulletTable = Be16s(b + 14);
    w.bulletsPerShot = Be16s(b + 16);
    w.maxRounds = Be16s(b + 18);
    CopyName(w.meshName, b + 20, sizeof w.meshName, file, at + 20);
    CopyName(w.spriteName, b + 56, sizeof w.spriteName, file, at + 56);
    w.spread = load_be_f32(b + 92);
    w.gunshotSound = Be16s(b + 96);
    w.handFlag = Be16s(b + 98);
    w.noiseRadius = load_be_f32(b + 100);
    w.weaponKind = Be16s(b + 104);
    std::memcpy(w.unused, b + 106, sizeof w.unused);
}

// The target is a slot of the projectile table, so the reset on entry also wipes what an earlier
// record with the same index left there.
void ConvertProjectile(const u8* b, ProjectileBulletProperties_struct& p, const char* file, int at) {
    p = ProjectileBulletProperties_struct{};
    p.crc = Be32s(b + 0);
    p.weight = load_be_f32(b + 4);
    std::memcpy(p.unread, b + 8, sizeof p.unread);
    CopyName(p.spriteName, b + 39, sizeof p.spriteName, file, at + 39);
    p.damage = load_be_f32(b + 76);
    p.lifetime = Be16s(b + 80);
    std::memcpy(p.unused, b + 82, sizeof p.unused);
    p.tracerWidth = load_be_f32(b + 84);
    p.tracerDelay = load_be_f32(b + 88);
    std::memcpy(p.unused2, b + 92, sizeof p.unused2);
}

// Works as ConvertProjectile does, on a slot of the thrown table; the two body layouts part after
// the sprite name.
void ConvertThrown(const u8* b, ThrownBulletProperties_struct& t, const char* file, int at) {
    t = ThrownBulletProperties_struct{};
    t.crc = Be32s(b + 0);
    t.weight = load_be_f32(b + 4);
    std::memcpy(t.unread, b + 8, sizeof t.unread);
    CopyName(t.spriteName, b + 39, sizeof t.spriteName, file, at + 39);
    std::memcpy(t.unread2, b + 76, sizeof t.unread2);
    t.friction = load_be_f32(b + 84);
    t.restitution = load_be_f32(b + 88);
    t.damage = load_be_f32(b + 92);
    t.blastRadius = load_be_f32(b + 96);
    t.fuse = Be16s(b + 100);
    t.hasFuse = b[102];
    t.unused = b[103];
}

// Reports why a file is refused. The call returns false in every case, so the parser can log, fill
// the caller's buffer and leave in one return statement.
class Fault {
public:
    Fault(char* text, size_t size, const char* file) : m_text(text), m_size(size), m_file(file) {}
    bool operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Longer messages are cut to this buffer, and the text with the file name in front is cut
        // again to the caller's size.
        char what[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(what, sizeof what, format, args);
        va_end(args);
        // The buffer is optional; the debug message below is written either way.
        if (m_text && m_size) std::snprintf(m_text, m_size, "%s: %s", m_file, what);
        DebugMsg("weapon parameters %s: %s\n", m_file, what);
        return false;
    }

private:
    char* m_text;
    size_t m_size;
    const char* m_file;
};

} // namespace weaponparams_read

// Replaces everything from the last period on with ".gsh", so "gun.v2.tga" becomes "gun.v2.gsh". A
// name without a period is left as it is and counts as success; false means only that the new
// ending did not fit.
bool WeaponParams_RewriteToGsh(char* name, size_t fieldSize) {
    if (!name || fieldSize == 0) return true;
    const size_t length = strnlen(name, fieldSize);
    const char* period = static_cast<const char*>(std::memchr(name, '.', length));
    if (!period) return true;
    for (const char* p = period; p < name + length; ++p)
        if (*p == '.') period = p;
    const size_t at = static_cast<size_t>(period - name);
    // ".gsh" and its terminator must stay inside the field.
    if (at + 5 > fieldSize) {
        DebugMsg("weapon parameters: no room for \".gsh\" in the name \"%.*s\"; it is kept\n", static_cast<int>(length),
                 name);
        return false;
    }
    // Five bytes take the terminator along, which also cuts off the rest of a longer extension.
    std::memcpy(name + at, ".gsh", 5);
    return true;
}

bool WeaponParams_Parse(const void* data, int size, const char* name, EWeaponParamsReader reader,
                        SWeaponParamsFile& out, char* fault, size_t faultSize) {
    using namespace weaponparams_read;
    // Cleared before any check, so a caller never sees old records after a refusal.
    out = SWeaponParamsFile();
    if (fault && faultSize) fault[0] = '\0';
    if (!name) name = "(unnamed)";
    Fault refuse(fault, faultSize, name);
    if (!data || size < WEAPON_PARAMS_HEADER_BYTES) return refuse("shorter than its 12-byte header (%d bytes)", size);
    if (size > WEAPON_PARAMS_MAX_BYTES) return refuse("%d bytes, over the 32767 the format allows", size);

    const u8* bytes = static_cast<const u8*>(data);
    SWeaponParamsFile file;
    file.numWeapons = Be32s(bytes + 0);
    file.numProjectiles = Be32s(bytes + 4);
    file.numThrown = Be32s(bytes + 8);
    // Must come before the size sum, where a negative count would offset a count that is too
    // large.
    if (file.numWeapons < 0 || file.numProjectiles < 0 || file.numThrown < 0)
        return refuse("negative record count (%d, %d, %d)", file.numWeapons, file.numProjectiles, file.numThrown);
    // Each count needs at least its records' bytes, which also bounds the table sizes below.
    const long long needed = static_cast<long long>(file.numWeapons) * (4 + WEAPON_PARAMS_WEAPON_BODY) +
                             static_cast<long long>(file.numProjectiles) * (4 + WEAPON_PARAMS_PROJECTILE_BODY) +
                             static_cast<long long>(file.numThrown) * (4 + WEAPON_PARAMS_THROWN_BODY);
    // The sum is done in long long because a huge count times a record size would overflow an int.
    // Passing this check also keeps the sum of counts below within range.
    if (needed > size - WEAPON_PARAMS_HEADER_BYTES)
        return refuse("its counts (%d, %d, %d) need more records than its %d bytes hold", file.numWeapons,
                      file.numProjectiles, file.numThrown, size);

    const bool bullets = reader == WEAPON_PARAMS_READ_BULLETS;
    // Tables are filled by index, so they get their full size up front, and slots that no record
    // names stay zeroed.
    if (bullets) {
        file.projectiles.assign(static_cast<size_t>(std::max(file.numProjectiles, PROJECTILE_TABLE_MIN_RECORDS)),
                                ProjectileBulletProperties_struct{});
        file.thrown.assign(static_cast<size_t>(std::max(file.numThrown, THROWN_TABLE_MIN_RECORDS)),
                           ThrownBulletProperties_struct{});
    }
    // Only records of the reader's own kind count towards the end of the walk; the other kind is
    // stepped over, and bytes after the last wanted record are not looked at.
    const int wanted = bullets ? file.numProjectiles + file.numThrown : file.numWeapons;
    int seen = 0;
    int at = WEAPON_PARAMS_HEADER_BYTES;
    // Every step moves on by at least two bytes, so the walk ends within the file.
    while (seen < wanted) {
        if (at + 2 > size)
            return refuse("ends at offset %d after %d of its %d %s records", at, seen, wanted,
                          bullets ? "bullet" : "weapon");
        const s16 tag = Be16s(bytes + at);
        int body = 0;
        if (tag == WEAPON_PARAMS_TAG_WEAPON)
            body = WEAPON_PARAMS_WEAPON_BODY;
        else if (tag == WEAPON_PARAMS_TAG_PROJECTILE)
            body = WEAPON_PARAMS_PROJECTILE_BODY;
        else if (tag == WEAPON_PARAMS_TAG_THROWN)
            body = WEAPON_PARAMS_THROWN_BODY;
        else {
            // An unknown tag is not an error: the walk tries the next 16-bit value until it meets
            // a known one or runs out of file.
            at += 2;
            continue;
        }
        const int bodyAt = at + WEAPON_PARAMS_RECORD_HEADER_BYTES;
        // This is the bounds check the Convert functions rely on.
        if (bodyAt + body > size)
            return refuse("the record at offset %d (tag %d) runs past the end of the file", at, tag);
        // Read unsigned, so the index can't be negative and one upper bound check is enough.
        const int index = load_be_u16(bytes + at + 2);
        if (tag == WEAPON_PARAMS_TAG_WEAPON) {
            WeaponProperties_struct weapon;
            ConvertWeapon(bytes + bodyAt, weapon, name, bodyAt);
            if (bullets) {
                WeaponParams_RewriteToGsh(weapon.spriteName, sizeof weapon.spriteName);
            } else {
                file.weapons.push_back(weapon);
                // Weapons are appended in file order and their index is not used, which is why the
                // factory sees duplicates of a CRC in that order.
                ++seen;
            }
        } else if (bullets) {
            const bool projectile = tag == WEAPON_PARAMS_TAG_PROJECTILE;
            const size_t tableSize = projectile ? file.projectiles.size() : file.thrown.size();
            // The limit is the table size, not the count in the header: with 10 projectiles and a
            // minimum table of 36, index 35 is still accepted.
            if (static_cast<size_t>(index) >= tableSize)
                return refuse("the %s record at offset %d has index %d outside its table of %zu",
                              projectile ? "projectile" : "thrown", at, index, tableSize);
            if (projectile) {
                ProjectileBulletProperties_struct& record = file.projectiles[static_cast<size_t>(index)];
                ConvertProjectile(bytes + bodyAt, record, name, bodyAt);
                WeaponParams_RewriteToGsh(record.spriteName, sizeof record.spriteName);
            } else {
                ThrownBulletProperties_struct& record = file.thrown[static_cast<size_t>(index)];
                ConvertThrown(bytes + bodyAt, record, name, bodyAt);
                WeaponParams_RewriteToGsh(record.spriteName, sizeof record.spriteName);
            }
            // A repeated index counts again, so the later record replaces the earlier one and the
            // walk may end with fewer slots filled than the header counts.
            ++seen;
        }
        at = bodyAt + body;
    }
    // The caller's output is filled only here, after every wanted record has been read.
    out = std::move(file);
    return true;
}

// Multiplayer overrides difficulty. In single player 1, 2 and 3 give fields 3, 4 and 5, and a
// value such as 0 or 7 gives field 3 with a message.
int WeaponParams_ChooseField(bool multiplayer, int difficulty) {
    if (multiplayer) return 6;
    switch (difficulty) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    default:
        DebugMsg("Unknown difficulty level.  Assuming Easy... \n");
        return 3;
    }
}

// Returns true with no records when the level has no parameter resource; once the resource exists,
// a missing name, a missing file or a refused parse fails the level load.
bool WeaponParams_LoadLevelFile(EWeaponParamsReader reader, SWeaponParamsFile& out) {
    out = SWeaponParamsFile();
    LevelFileContentsStruct_* resource = TLT_FindNextResourceByType(WEAPON_PARAMS_RESOURCE_TYPE, nullptr);
    if (!resource) return true;
    const int field = WeaponParams_ChooseField(g_bInMultiplayerMode != 0, g_GameSettings.Get_currentDifficulty());
    const char* name = TLT_GetFieldString(resource, field);
    if (!name || !name[0]) {
        TLT_FailLoad("ERROR: the weapon parameter resource names no file in field %d\n", field);
        return false;
    }
    int size = 0;
    void* file = TLT_LoadFileFromLevelBigFile(name, &size);
    if (!file) {
        TLT_FailLoad("ERROR: weapon parameter file %s is missing\n", name);
        return false;
    }
    char fault[256];
    const bool ok = WeaponParams_Parse(file, size, name, reader, out, fault, sizeof fault);
    // The file can be closed before the result is used, since the parser copies what it keeps and
    // the fault text sits in a local buffer.
    TLT_CloseFile(file);
    // The fault text already begins with the file name.
    if (!ok) TLT_FailLoad("ERROR: weapon parameter file %s\n", fault);
    return ok;
}
