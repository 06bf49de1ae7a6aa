// Writers of object definitions, motion-data files and static mesh records.
#include "tools/objects/object_records.h"

#include "platform/bytes.h"
#include "source/system/levelfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tools::objects {

namespace {

using lfc::Field;

// Field::Strings takes optional strings, so the list is copied into that form with every entry
// present. An empty list still gives a file-name field, so its index in the record is kept.
Field ObjFiles(const std::vector<std::string>& files) {
    std::vector<std::optional<std::string>> s(files.begin(), files.end());
    return Field::Strings(LFC_KIND_FILENAME, s);
}

Field ObjFile(const std::string& file) {
    return Field::FileName(file);
}

Field ObjKey(uint32_t crc) {
    return Field::Key(crc);
}

// Starts a record's field list with integer zeros, and each later assignment replaces the slot's
// kind as well as its value. The writers index the result directly, so the count must be the
// highest index plus one.
std::vector<Field> ObjFields(size_t count) {
    return std::vector<Field>(count, Field::Int(0));
}

} // namespace

// Field 19 is never assigned and goes out as integer 0, like the flight fields of an object
// without the thrown bit.
lfc::Record static_mesh_record(const StaticMeshDef& d) {
    std::vector<Field> f = ObjFields(25);
    f[0] = Field::Int(d.ticksPerFrame);
    f[1] = ObjFiles(d.files);
    f[2] = ObjKey(d.nameCrc);
    f[3] = Field::Int(static_cast<int32_t>(d.kindFlags));
    f[4] = Field::Int(d.lightingOff);
    f[5] = Field::Int(d.fogOff);
    f[6] = ObjFile(d.motionFile);
    f[7] = Field::Int(d.itemCrc);
    f[8] = Field::Int(d.valueA);
    f[9] = Field::Int(d.soundAlias);
    f[10] = Field::Int(d.amount);
    f[11] = Field::Int(d.amountMultiplayer);
    f[12] = Field::Int(d.messageNew);
    f[13] = Field::Int(d.messageMore);
    f[14] = Field::Int(d.messagePickup);
    // Tests one bit, not the whole value: flags 6 pass, flags 3 do not. Without the bit, flight
    // values set in the definition are dropped and these five slots stay integer 0 instead of
    // reals.
    if (d.kindFlags & 4u) {
        f[15] = Field::Float(d.friction);
        f[16] = Field::Float(d.restitution);
        f[17] = Field::Float(d.tumbleSpeed);
        f[20] = Field::Int(d.lifetime);
        f[21] = Field::Float(d.bulletPush);
    }
    // Stands outside the condition, so the pool choice is written even when the thrown bit is
    // clear.
    f[18] = Field::Int(d.plainThrownPool);
    f[22] = Field::Int(d.aimable);
    f[23] = Field::Float(d.aimValue);
    f[24] = Field::Int(d.objectValue);
    return {TLT_RES_STATIC_MESH, f};
}

// Fields 5, 6 and 16 have no member in the definition and stay integer 0.
lfc::Record anim_object_record(const AnimObjectDef& d) {
    std::vector<Field> f = ObjFields(24);
    f[0] = ObjFile(d.skeleton);
    f[1] = ObjFile(d.body);
    f[2] = ObjFiles(d.bodyShapes);
    f[3] = ObjFile(d.head);
    f[4] = ObjFiles(d.headShapes);
    f[7] = ObjFile(d.helmet);
    for (int i = 0; i < 3; ++i)
        f[8 + i] = Field::Float(d.helmetOffset[i]);
    // The order is hard, easy, medium. All three are file names, so a swap would still build and
    // would only show as the wrong collision file.
    f[11] = ObjFile(d.collisionHard);
    f[12] = ObjFile(d.collisionEasy);
    f[13] = ObjFile(d.collisionMedium);
    f[14] = ObjKey(d.nameCrc);
    f[15] = Field::Int(d.applyHelmetValues);
    f[17] = Field::Int(d.helmetDamagePercent);
    f[18] = Field::Int(d.helmetLossPercent);
    f[19] = Field::Int(d.field19);
    f[20] = Field::Int(d.helmetLetsBulletsThrough);
    f[21] = Field::Strings(LFC_KIND_NAME, {d.hiddenParts.begin(), d.hiddenParts.end()});
    f[22] = ObjFiles(d.moreBodyShapes);
    // A zero scale writes a real field with no words in it, so the record keeps its 24 fields
    // while no scale value is stored.
    if (d.scale != 0.0f)
        f[23] = Field::Float(d.scale);
    else
        f[23] = Field::Words(lfc::KIND_FLOAT, {});
    return {TLT_RES_ANIM_OBJECT_DEF, f};
}

// Assigns all 13 fields. Unlike the character's record, the scale is always written as a number,
// so a 0 here is stored as 0.
lfc::Record light_anim_record(const LightAnimDef& d) {
    std::vector<Field> f = ObjFields(13);
    f[0] = ObjFile(d.skeleton);
    f[1] = ObjFile(d.mesh);
    f[2] = ObjFiles(d.shapes);
    f[3] = ObjKey(d.nameCrc);
    f[4] = ObjFile(d.collisionHard);
    f[5] = ObjFile(d.collisionEasy);
    f[6] = ObjFile(d.collisionMedium);
    f[7] = Field::Strings(LFC_KIND_NAME, {d.hiddenParts.begin(), d.hiddenParts.end()});
    f[8] = Field::Float(d.scale);
    f[9] = Field::Int(d.alwaysVisible);
    f[10] = Field::Float(d.sphereRadius);
    // The centre's z comes before its y.
    f[11] = Field::Float(d.sphereCentreZ);
    f[12] = Field::Float(d.sphereCentreY);
    return {TLT_RES_LIGHT_ANIM, f};
}

// Only field 8 keeps the integer 0 from ObjFields. The hostile variants below replace fields of
// this record by index, so a change of layout here must be carried over there.
lfc::Record player_weapon_record(const PlayerWeaponDef& d) {
    std::vector<Field> f = ObjFields(35);
    f[0] = ObjFile(d.skeleton);
    f[1] = ObjFile(d.mesh);
    f[2] = ObjFiles(d.pickupMeshes);
    f[3] = ObjFile(d.aimOverlay);
    f[4] = ObjFile(d.crosshair);
    f[5] = ObjFiles(d.shapes);
    f[6] = Field::Name(d.nameKey);
    f[7] = Field::Name(d.animFolder);
    f[9] = ObjKey(d.nameCrc);
    f[10] = Field::Int(static_cast<int32_t>(d.muzzleSmoke));
    // Fills three runs of three side by side: i = 1 writes fields 12, 15 and 18.
    for (int i = 0; i < 3; ++i) {
        f[11 + i] = Field::Float(d.offset[i]);
        f[14 + i] = Field::Float(d.angles[i]);
        f[17 + i] = Field::Float(d.scale[i]);
    }
    // Written explicitly so that this slot is a real, like its neighbours from 11 to 21, and not
    // the integer 0 it started as.
    f[20] = Field::Float(0.0f);
    f[21] = Field::Float(d.fovScale);
    f[22] = Field::Int(d.aimType);
    f[23] = Field::Float(d.flashScale);
    f[24] = Field::Float(d.horizontalRecoil);
    f[25] = Field::Float(d.verticalRecoil);
    f[26] = Field::Float(d.recoilRecovery);
    f[27] = Field::Float(d.aimFov);
    f[28] = Field::Float(d.aimTurnScale);
    f[29] = Field::Int(d.valueA);
    f[30] = Field::Int(d.soundAlias);
    f[31] = Field::Int(d.amount);
    f[32] = Field::Int(d.amountMultiplayer);
    f[33] = Field::Int(d.messageNew);
    f[34] = Field::Int(d.messageMore);
    return {TLT_RES_PLAYER_WEAPONS, f};
}

std::vector<HostileRecord> hostile_player_weapon_records(const PlayerWeaponDef& good) {
    const lfc::Record record = player_weapon_record(good);
    std::vector<HostileRecord> out;
    // Keeps fields 0 to 2, so the first one lost is the aim overlay.
    out.push_back({"cut before the view model's fields", truncated(record, 3)});
    // Keeps fields 0 to 12: the offset's x and y survive, its z and everything after it are gone.
    out.push_back({"cut inside the placement", truncated(record, 13)});
    lfc::Record texts = record;
    // Runs from the muzzle smoke to the aim turn scale, and so also covers the integer aim type at
    // 22.
    for (int i = 10; i <= 28; ++i)
        texts.fields[static_cast<size_t>(i)] = Field::Name("not a number");
    texts.fields[3] = Field::Int(7); // a sprite name that is a number
    // The name key becomes an integer list with no entries.
    texts.fields[6] = Field::Ints({});
    out.push_back({"texts where numbers are read", texts});
    lfc::Record odd = record;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Odd fields become NaN and even ones minus infinity: 11 is NaN, 12 is -inf. Field 22 is
    // skipped because it holds an integer.
    for (int i = 11; i <= 28; ++i)
        if (i != 22) odd.fields[static_cast<size_t>(i)] = Field::Float(i % 2 ? nan : -inf);
    out.push_back({"reals that are not finite", odd});
    return out;
}

// The lists are written at whatever length they have, with no check that they match, which is what
// lets the hostile sets reuse this writer.
lfc::Record weapon_set_record(const WeaponSetDef& d) {
    std::vector<int32_t> crcs;
    for (uint32_t crc : d.weapons)
        crcs.push_back(static_cast<int32_t>(crc));
    return {TLT_RES_WEAPON_SET,
            {Field::Int(d.id), Field::Key(d.grenadeCrc), Field::Ints(crcs), Field::Ints(d.startFlags),
             Field::Int(d.grenadeRounds), Field::Ints(d.startRounds)}};
}

std::vector<HostileRecord> hostile_weapon_set_records(const WeaponSetDef& good) {
    std::vector<HostileRecord> out;
    WeaponSetDef shortLists = good;
    // Calling pop_back on an empty vector is undefined, hence the test. Three weapons with three
    // flags and three rounds end up with two flags and no rounds.
    if (!shortLists.startFlags.empty()) shortLists.startFlags.pop_back();
    shortLists.startRounds.clear();
    out.push_back({"start lists shorter than the weapons'", weapon_set_record(shortLists)});
    lfc::Record names = weapon_set_record(good);
    // Digits as text in place of integers; the grenade's rounds between them, field 4, stay a
    // number.
    names.fields[3] = Field::Strings(LFC_KIND_NAME, {"1", "1"});
    names.fields[5] = Field::Strings(LFC_KIND_NAME, {"30"});
    out.push_back({"lists of names", names});
    out.push_back({"cut after the weapons", truncated(weapon_set_record(good), 3)});
    return out;
}

// Five leading fields are followed by three for each part, so part p starts at field 5 + 3p: two
// parts make 11 fields, the second at 8 to 10.
lfc::Record hierarchy_record(const HierarchyDef& d) {
    std::vector<Field> f = ObjFields(5);
    // Any declared count from 0 up is written as it stands, even if it disagrees with the parts,
    // which are still all appended.
    f[0] = Field::Int(d.declaredParts >= 0 ? d.declaredParts : static_cast<int32_t>(d.parts.size()));
    f[1] = ObjKey(d.nameCrc);
    f[2] = Field::Int(d.tank);
    f[3] = Field::Int(d.lightingOff);
    f[4] = Field::Int(d.fogOff);
    for (const HierarchyDef::Part& part : d.parts) {
        f.push_back(ObjFiles(part.files));
        f.push_back(Field::Int(static_cast<int32_t>(part.kindFlags)));
        f.push_back(ObjFile(part.motionFile));
    }
    return {TLT_RES_STATIC_OBJECT_DEF2, f};
}

lfc::Record plain_static_record(const std::vector<std::string>& files, uint32_t nameCrc) {
    return {TLT_RES_STATIC_OBJECT_DEF, {ObjFiles(files), ObjKey(nameCrc)}};
}

// Same record type as plain_static_record, with the same first two fields and five more behind
// them.
lfc::Record static_object_record(const StaticObjectDef& d) {
    std::vector<Field> f = ObjFields(7);
    f[0] = ObjFiles(d.files);
    f[1] = ObjKey(d.nameCrc);
    f[2] = Field::Name(d.scriptClass);
    f[3] = ObjKey(d.aiBehaviorCrc);
    f[4] = Field::FileName(d.state);
    f[5] = Field::Float(d.muzzleFlashScale);
    f[6] = ObjKey(d.muzzleParticleCrc);
    return {TLT_RES_STATIC_OBJECT_DEF, f};
}

lfc::Record state_record(const std::string& file) {
    return {TLT_RES_STATE_GRAPH, {ObjFile(file)}};
}

lfc::Record level_names_record(int32_t recycledThrownObjects) {
    std::vector<Field> f = ObjFields(33);
    f[32] = Field::Int(recycledThrownObjects);
    return {TLT_RES_LEVEL_NAMES, f};
}

// Suits a list that may already hold a type-25 record, where appending level_names_record would
// make a second one.
void set_recycled_thrown_objects(std::vector<lfc::Record>& records, int32_t recycledThrownObjects) {
    lfc::set_field(records, TLT_RES_LEVEL_NAMES, 32, Field::Int(recycledThrownObjects));
}

// Works on its own copy, so the caller's record stays whole. It only shortens: without the size
// test, resize would pad a short record with extra fields.
lfc::Record truncated(lfc::Record record, size_t fields) {
    if (record.fields.size() > fields) record.fields.resize(fields);
    return record;
}

std::vector<uint8_t> write_motion(const MotionDef& d) {
    // A count that is given wins, even 0 or a negative one. It changes only the header word; the
    // buffer is sized from the real frames, so three frames always make 16 + 3 * 32 = 112 bytes.
    const int32_t count = d.frameCount ? *d.frameCount : static_cast<int32_t>(d.frames.size());
    std::vector<uint8_t> out(16 + 32 * d.frames.size());
    store_le_u32(&out[0], 0);
    store_le_u32(&out[4], static_cast<uint32_t>(d.ticksPerFrame));
    store_le_u32(&out[8], static_cast<uint32_t>(count));
    store_le_u32(&out[12], static_cast<uint32_t>(d.relative));
    for (size_t i = 0; i < d.frames.size(); ++i) {
        // Frame 1 starts at byte 48, with its position at 48, the filler word at 60 and its
        // rotation at 64.
        uint8_t* at = &out[16 + 32 * i];
        for (int k = 0; k < 3; ++k)
            store_le_f32(at + 4 * k, d.frames[i].position[k]);
        store_le_u32(at + 12, 0xDEADBEEF); // not read
        for (int k = 0; k < 4; ++k)
            store_le_f32(at + 16 + 4 * k, d.frames[i].rotation[k]);
    }
    return out;
}

std::vector<HostileMotion> hostile_motions() {
    MotionDef valid;
    valid.frames.resize(3);
    std::vector<HostileMotion> out;
    // Each variant starts from a fresh copy of the valid three-frame definition, so changes never
    // add up and each file is wrong in one way.
    auto variant = [&](const std::string& what, auto change) {
        MotionDef d = valid;
        change(d);
        out.push_back({what, write_motion(d)});
    };
    // Four frames would need 144 bytes, but the file has 112.
    variant("frame count beyond the file", [](MotionDef& d) { d.frameCount = 4; });
    // 0x7FFFFFFF * 32 does not fit in 32 bits: the low word is 0xFFFFFFE0, or -32 when signed,
    // which would slip past a size check done in 32 bits.
    variant("frame count whose byte size overflows", [](MotionDef& d) { d.frameCount = 0x7FFFFFFF; });
    variant("negative frame count", [](MotionDef& d) { d.frameCount = -2; });
    variant("zero ticks per frame", [](MotionDef& d) { d.ticksPerFrame = 0; });
    variant("negative ticks per frame", [](MotionDef& d) { d.ticksPerFrame = -1; });
    variant("a position that is not a number",
            [](MotionDef& d) { d.frames[1].position[1] = std::numeric_limits<float>::quiet_NaN(); });
    variant("an infinite rotation",
            [](MotionDef& d) { d.frames[2].rotation[3] = std::numeric_limits<float>::infinity(); });
    // Each step is finite, as a float reaches about 3.4e38, but two of them add up to 6e38 and
    // become infinite. The relative flag is needed, since absolute positions are not summed.
    variant("relative steps whose sum overflows", [](MotionDef& d) {
        d.relative = 1;
        for (MotionFrameDef& f : d.frames)
            f.position[0] = 3.0e38f;
    });
    // Cut by hand because no MotionDef can describe it: 12 bytes end just before the header's last
    // word, the relative flag.
    std::vector<uint8_t> header = write_motion(valid);
    header.resize(12);
    out.push_back({"shorter than its header", header});
    return out;
}

// Elements 12 to 14 of a node's matrix are its translation; the rest keeps MeshNodeDef's defaults.
std::vector<MeshNodeDef> mounted_gun_nodes(const MountedGunMeshDef& def) {
    auto at = [](uint32_t id, float x, float y, float z) {
        MeshNodeDef node;
        node.id = id;
        node.matrix[12] = x;
        node.matrix[13] = y;
        node.matrix[14] = z;
        return node;
    };
    std::vector<MeshNodeDef> nodes;
    // Both muzzles carry the same id and differ only in x: a muzzle at x = 0 gives nodes at -0.25
    // and 0.25, the lower x first.
    if (def.twinMuzzles) {
        nodes.push_back(at(MOUNTED_GUN_MUZZLE_NODE, def.muzzle[0] - 0.25f, def.muzzle[1], def.muzzle[2]));
        nodes.push_back(at(MOUNTED_GUN_MUZZLE_NODE, def.muzzle[0] + 0.25f, def.muzzle[1], def.muzzle[2]));
    } else {
        nodes.push_back(at(MOUNTED_GUN_MUZZLE_NODE, def.muzzle[0], def.muzzle[1], def.muzzle[2]));
    }
    if (def.viewNode) nodes.push_back(at(MOUNTED_GUN_VIEW_NODE, def.view[0], def.view[1], def.view[2]));
    if (def.shellEjection)
        nodes.push_back(at(MOUNTED_GUN_SHELL_NODE, def.shell[0], def.shell[1], def.shell[2]));
    // The second seat's view and muzzle are added together, under ids of their own, so they do not
    // mix with the first seat's.
    if (def.secondSeat) {
        nodes.push_back(at(MOUNTED_GUN_SECOND_VIEW_NODE, def.secondView[0], def.secondView[1], def.secondView[2]));
        nodes.push_back(
            at(MOUNTED_GUN_SECOND_MUZZLE_NODE, def.secondMuzzle[0], def.secondMuzzle[1], def.secondMuzzle[2]));
    }
    return nodes;
}

std::vector<uint8_t> write_mounted_gun_mesh(const MountedGunMeshDef& def) {
    return write_static_mesh(mounted_gun_nodes(def));
}

} // namespace tools::objects
