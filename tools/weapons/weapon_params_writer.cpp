// The weapon parameter writer and its hostile variants.
#include "tools/weapons/weapon_params_writer.h"

#include "platform/bytes.h"
#include "source/system/crc.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tools::weapons {

namespace {

// Builds weapon parameter files in memory as big-endian bytes: three counts, then tagged records
// of fixed size per kind. A caller fills a File with records, and Write tallies them and hands
// each to the writer for its kind, which appends to the one output vector through the small Put
// helpers. SampleFile makes a complete good File; Hostile starts mostly from that and spoils
// either the File before Write or the bytes after it. Field order and padding in the record
// writers are the format itself, so a change there shifts everything behind it.
void PutBe16(std::vector<u8>& out, s16 v) {
    u8 b[2];
    store_be_u16(b, static_cast<u16>(v));
    out.insert(out.end(), b, b + 2);
}
void PutBe32(std::vector<u8>& out, u32 v) {
    u8 b[4];
    store_be_u32(b, v);
    out.insert(out.end(), b, b + 4);
}
void PutF32(std::vector<u8>& out, float v) {
    // The float's bit pattern goes through the integer path, so it gets the same byte order as the
    // other fields.
    PutBe32(out, std::bit_cast<u32>(v));
}
// The name's bytes, at most `field`, then zeros to the field's end.
void PutName(std::vector<u8>& out, const std::string& name, size_t field) {
    // A longer name is cut without an error, and one that exactly fills the field leaves no room
    // for a terminating zero.
    const size_t n = std::min(name.size(), field);
    out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(n));
    out.insert(out.end(), field - n, 0);
}
void PutZeros(std::vector<u8>& out, size_t n) {
    out.insert(out.end(), n, 0);
}

// The record takes 112 bytes whatever the names' lengths: 24 up to the mesh name, two names of 32
// with a 4-byte slot after each, and 16 for the rest.
void WriteWeapon(std::vector<u8>& out, const Weapon& w) {
    PutBe16(out, 1);
    PutBe16(out, 0);
    // The test is for presence, not value, so an override of 0 is written as 0 and does not fall
    // back to the name's CRC.
    PutBe32(out, w.crc ? static_cast<u32>(*w.crc) : GetStringCRC(w.name.c_str()));
    PutBe16(out, w.clipSize);
    PutBe16(out, w.fireInterval);
    PutF32(out, w.bulletSpeed);
    PutBe16(out, w.bulletType);
    PutBe16(out, w.bulletTable);
    PutBe16(out, w.bulletsPerShot);
    PutBe16(out, w.maxRounds);
    PutName(out, w.meshName, 32);
    PutBe32(out, 0xDEADBEEFu); // the mesh slot: the loader ignores what the file holds
    PutName(out, w.spriteName, 32);
    PutBe32(out, 0xDEADBEEFu);
    PutF32(out, w.spread);
    PutBe16(out, w.gunshotSound);
    PutBe16(out, w.handFlag);
    PutF32(out, w.noiseRadius);
    PutBe16(out, w.weaponKind);
    PutZeros(out, 2);
}

// The record takes 100 bytes. The name field starts at byte 43 and its odd 33 bytes end at 76,
// which puts the slot and the floats after it back on multiples of four.
void WriteProjectile(std::vector<u8>& out, const Projectile& p) {
    PutBe16(out, 2);
    PutBe16(out, static_cast<s16>(p.index));
    PutBe32(out, static_cast<u32>(p.crc));
    PutF32(out, p.weight);
    PutZeros(out, 31);
    PutName(out, p.spriteName, 33);
    PutBe32(out, 0xDEADBEEFu);
    PutF32(out, p.damage);
    PutBe16(out, p.lifetime);
    PutZeros(out, 2);
    PutF32(out, p.tracerWidth);
    PutF32(out, p.tracerDelay);
    PutZeros(out, 4);
}

// The first 80 bytes are laid out as in a projectile record, with tag 3 in place of 2; the fields
// after the slot differ and bring the record to 108 bytes.
void WriteThrown(std::vector<u8>& out, const Thrown& t) {
    PutBe16(out, 3);
    PutBe16(out, static_cast<s16>(t.index));
    PutBe32(out, static_cast<u32>(t.crc));
    PutF32(out, t.weight);
    PutZeros(out, 31);
    PutName(out, t.spriteName, 33);
    PutBe32(out, 0xDEADBEEFu);
    PutZeros(out, 8);
    PutF32(out, t.friction);
    PutF32(out, t.restitution);
    PutF32(out, t.damage);
    PutF32(out, t.blastRadius);
    PutBe16(out, t.fuse);
    out.push_back(t.hasFuse);
    out.push_back(0);
}

} // namespace

// The factories fill only the member that matches `kind`; the other members keep their defaults
// and Write does not read them.
Record Record::Of(const Weapon& w) {
    Record r;
    r.kind = WEAPON;
    r.weapon = w;
    return r;
}
Record Record::Of(const Projectile& p) {
    Record r;
    r.kind = PROJECTILE;
    r.projectile = p;
    return r;
}
Record Record::Of(const Thrown& t) {
    Record r;
    r.kind = THROWN;
    r.thrown = t;
    return r;
}
Record Record::Unknown(s16 tag) {
    Record r;
    r.kind = UNKNOWN;
    r.unknownTag = tag;
    return r;
}

// An override replaces a number in the header only; the records still go out in full, so header
// and body can be made to disagree. Without overrides the sample file gives counts 5, 36 and 12
// and a size of 12 + 5 * 112 + 36 * 100 + 12 * 108 = 5468 bytes.
std::vector<u8> Write(const File& file) {
    s32 weapons = 0, projectiles = 0, thrown = 0;
    for (const Record& r : file.records) {
        weapons += r.kind == Record::WEAPON;
        projectiles += r.kind == Record::PROJECTILE;
        thrown += r.kind == Record::THROWN;
    }
    std::vector<u8> out;
    PutBe32(out, static_cast<u32>(file.numWeapons.value_or(weapons)));
    PutBe32(out, static_cast<u32>(file.numProjectiles.value_or(projectiles)));
    PutBe32(out, static_cast<u32>(file.numThrown.value_or(thrown)));
    for (const Record& r : file.records) {
        switch (r.kind) {
        case Record::WEAPON: WriteWeapon(out, r.weapon); break;
        case Record::PROJECTILE: WriteProjectile(out, r.projectile); break;
        case Record::THROWN: WriteThrown(out, r.thrown); break;
        // An unknown record has no body and enters none of the three counts.
        case Record::UNKNOWN: PutBe16(out, r.unknownTag); break;
        }
    }
    return out;
}

File SampleFile(const std::string& meshPrefix) {
    auto weapon = [&](const char* name, s16 type, s16 table, s16 pellets, float speed, const char* sprite) {
        Weapon w;
        w.name = name;
        w.bulletType = type;
        w.bulletTable = table;
        w.bulletsPerShot = pellets;
        w.bulletSpeed = speed;
        w.meshName = meshPrefix + name + ".msh";
        w.spriteName = sprite;
        return w;
    };
    auto projectile = [](u16 index, const char* name, const char* sprite, float width, float delay) {
        Projectile p;
        p.index = index;
        p.crc = static_cast<s32>(GetStringCRC(name));
        p.spriteName = sprite;
        p.tracerWidth = width;
        p.tracerDelay = delay;
        return p;
    };
    auto thrown = [](u16 index, const char* name, const char* sprite) {
        Thrown t;
        t.index = index;
        t.crc = static_cast<s32>(GetStringCRC(name));
        t.spriteName = sprite;
        return t;
    };

    File file;
    std::vector<Record>& r = file.records;
    // Hostile patches records 0, 1, 2 and 4 by position and removes the last one as a thrown
    // record, so the first five must keep their places and kinds and the list must end with a
    // thrown record.
    r.push_back(Record::Of(projectile(5, "RifleRound", "rifleammo.tga", 1.0f, 2.0f)));
    // The soldiers' rifle, held in the right hand.
    Weapon rifle = weapon("Rifle", 5, 1, 1, 6.0f, "rifle.gsh");
    rifle.handFlag = 1;
    r.push_back(Record::Of(rifle));
    // A hand grenade that bounces low and stops on flat ground, three seconds on its fuse.
    Thrown grenade = thrown(1, "GrenadeRound", "grenadeammo.tga");
    grenade.friction = 1.0f;
    grenade.restitution = 0.3f;
    grenade.fuse = 180;
    r.push_back(Record::Of(grenade));
    r.push_back(Record::Of(weapon("Pistol", 7, 1, 1, 5.0f, "pistol.gsh")));
    r.push_back(Record::Of(projectile(7, "PistolRound", "pistolammo.tga", 0.6f, 0.0f)));
    r.push_back(Record::Of(weapon("Shotgun", 15, 1, 8, 5.0f, "shotgun.gsh")));
    r.push_back(Record::Of(projectile(15, "ShotgunPellet", "shotgunammo.tga", 0.0f, 0.0f)));
    // Table 0 with type 1 pairs this weapon with the thrown record of index 1 above; the bazooka's
    // type 0 pairs with index 0 in the same way.
    r.push_back(Record::Of(weapon("Grenade", 1, 0, 1, 1.0f, "grenade.gsh")));
    // A rocket: explodes where it strikes, or at the end of its fuse.
    Thrown rocket = thrown(0, "BazookaRound", "bazookaammo.tga");
    rocket.friction = 0.0f;
    rocket.restitution = 0.0f;
    rocket.damage = 200.0f;
    rocket.blastRadius = 6.0f;
    r.push_back(Record::Of(rocket));
    r.push_back(Record::Of(weapon("Bazooka", 0, 0, 1, 2.0f, "bazooka.gsh")));
    for (u16 i = 0; i < 36; ++i) {
        // These three were added above with their real values; skipping them keeps each index from
        // 0 to 35 present exactly once.
        if (i == 5 || i == 7 || i == 15) continue;
        const std::string name = "Projectile" + std::to_string(i);
        r.push_back(Record::Of(projectile(i, name.c_str(), "", 0.0f, 0.0f)));
    }
    // Indices 0 and 1 are the rocket and the grenade, so ten more make twelve.
    for (u16 i = 2; i < 12; ++i) {
        const std::string name = "Thrown" + std::to_string(i);
        r.push_back(Record::Of(thrown(i, name.c_str(), "")));
    }
    return file;
}

std::vector<HostileFile> Hostile() {
    const File good = SampleFile();
    std::vector<HostileFile> out;

    File counts = good;
    // One more than the 36 present, which asks for 100 bytes the file does not have.
    counts.numProjectiles = 37;
    out.push_back({"counts_past_end", Write(counts), "counts"});

    File weaponsPast = good;
    // 400 weapons of 112 bytes would need 44800 bytes, far more than the whole file.
    weaponsPast.numWeapons = 400;
    out.push_back({"weapon_count_past_end", Write(weaponsPast), "counts"});

    File negative = good;
    negative.numThrown = -1;
    out.push_back({"negative_count", Write(negative), "negative"});

    File index = good;
    // The sample's projectile indices end at 35, so 36 is the first one outside. The weapon
    // records are untouched, hence weaponsRefuse is false.
    index.records[0].projectile.index = 36;
    out.push_back({"projectile_index_outside", Write(index), "outside", false, true});

    File thrownIndex = good;
    thrownIndex.records[2].thrown.index = 0xFFFF;
    out.push_back({"thrown_index_outside", Write(thrownIndex), "outside", false, true});

    // Unknown records (two bytes each) until the file passes 32767 bytes; the size is counted
    // rather than written out again for every record.
    File big = good;
    // Starting from 5468 bytes, 13650 tags are added and the loop ends at 32768, the first even
    // size over the limit.
    for (size_t size = Write(big).size(); size <= 32767; size += 2) big.records.push_back(Record::Unknown(9));
    out.push_back({"over_32767_bytes", Write(big), "32767"});

    std::vector<u8> cut = Write(good);
    // The last record is a thrown one of 108 bytes, so 58 of its bytes remain while the counts
    // still include it.
    cut.resize(cut.size() - 50);
    out.push_back({"ends_inside_record", cut, "counts"});

    // Counts the bytes could hold, but the one weapon record comes after padding tags and is cut.
    File past;
    // The 120 bytes of tags make the file look large enough: after the cut it has 204 bytes, and a
    // header with one weapon needs only 124. The weapon starts at byte 132, though, so just 72 of
    // its 112 bytes are left. Both bullet counts are 0, hence bulletsRefuse is false.
    for (int i = 0; i < 60; ++i) past.records.push_back(Record::Unknown(0));
    Weapon lone;
    lone.name = "Lone";
    past.records.push_back(Record::Of(lone));
    std::vector<u8> pastBytes = Write(past);
    pastBytes.resize(pastBytes.size() - 40);
    out.push_back({"record_past_end", pastBytes, "past the end", true, false});

    // Counts that fit the bytes, but the unknown tags leave too few records.
    File shortOfCounts = good;
    // Removing one thrown record takes 108 bytes and the tags give back 120, so the size still
    // covers a count of 12 although only 11 are present. The five weapons stay complete.
    shortOfCounts.records.pop_back();
    for (int i = 0; i < 60; ++i) shortOfCounts.records.push_back(Record::Unknown(0));
    shortOfCounts.numThrown = 12;
    out.push_back({"short_of_counts", Write(shortOfCounts), "after", false, true});

    // Eight bytes hold two of the three counts.
    out.push_back({"header_only", std::vector<u8>(8, 0), "header"});

    File names = good;
    // Each name fills its field to the last byte, so PutName adds no zero and the next field
    // follows directly.
    names.records[1].weapon.meshName = std::string(32, 'm');
    names.records[1].weapon.spriteName = std::string(32, 's');
    names.records[0].projectile.spriteName = std::string(33, 'p');
    out.push_back({"unterminated_names", Write(names), "", false, false});

    File period = good;
    // Putting ".gsh" at 29 would take bytes 29 to 32 and leave no terminator; at 30 its last
    // letter would not fit in the field.
    period.records[0].projectile.spriteName = std::string(29, 'q') + ".tg"; // the period at 29 of 33
    period.records[4].projectile.spriteName = std::string(30, 'r') + ".t";  // the period at 30
    out.push_back({"period_at_name_end", Write(period), "", false, false});
    return out;
}

std::vector<u8> EmptyMeshRecord() {
    std::vector<u8> record(0x50, 0);
    store_be_u32(record.data() + 0x04, 0x50);
    return record;
}

} // namespace tools::weapons
