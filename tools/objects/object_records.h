#pragma once
// Writers of the level's object data, for tests, fuzz seeds and the sample disc:
// - contents-table records of the object definitions the object factories read (types 10, 20, 22,
//   23, 24, 25 with its field 32, 33 and 35; the settings' pool sizes of type 27 go through
//   tools/level's `LevelSettings::overrides`);
// - motion-data files (MVD, little-endian; the layout is in source/object/motiondata.h), with the
//   hostile variants the reader refuses;
// - the mounted guns' static mesh records (static_mesh_writer.h writes records).
// Fields a definition does not set are written as 0 (strings as empty), so every field index the
// factories read exists unless `fieldCount` cuts the record short.

#include "tools/lfc/lfc_writer.h"
#include "tools/objects/static_mesh_writer.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools::objects {

// Type 24: a prop or pickup.
struct StaticMeshDef {
    int32_t ticksPerFrame = 0;
    std::vector<std::string> files; // field 1
    uint32_t nameCrc = 0;
    uint32_t kindFlags = 0;
    bool lightingOff = false, fogOff = false;
    std::string motionFile;
    int32_t itemCrc = 0, valueA = 0, soundAlias = 0, amount = 0, amountMultiplayer = 0, messageNew = 0,
            messageMore = 0, messagePickup = 0;
    int32_t plainThrownPool = 0; // field 18: non-zero takes the plain thrown-object pool
    // A thrown object's flight (written only with the thrown kind bit, 4): fields 15 friction, 16
    // restitution, 17 the speed above which it tumbles, 20 lifetime in ticks, 21 bullet push.
    float friction = 0.0f, restitution = 0.0f, tumbleSpeed = 0.0f, bulletPush = 0.0f;
    int32_t lifetime = 0;
    int32_t aimable = 0;
    float aimValue = 0.0f;
    int32_t objectValue = 0;
};
lfc::Record static_mesh_record(const StaticMeshDef& def);

// Type 22: a character.
struct AnimObjectDef {
    std::string skeleton, body, head, helmet;
    std::vector<std::string> bodyShapes, headShapes, moreBodyShapes, hiddenParts;
    float helmetOffset[3] = {0, 0, 0};
    std::string collisionHard, collisionEasy, collisionMedium; // fields 11, 12, 13
    uint32_t nameCrc = 0;
    int32_t applyHelmetValues = 0; // field 15
    int32_t helmetDamagePercent = 0, helmetLossPercent = 0, field19 = 0, helmetLetsBulletsThrough = 0;
    float scale = 0.0f; // field 23; 0 leaves it out
};
lfc::Record anim_object_record(const AnimObjectDef& def);

// Type 23: a light animated object.
struct LightAnimDef {
    std::string skeleton, mesh;
    std::vector<std::string> shapes, hiddenParts;
    uint32_t nameCrc = 0;
    std::string collisionHard, collisionEasy, collisionMedium; // fields 4, 5, 6
    float scale = 1.0f;
    int32_t alwaysVisible = 0;
    float sphereRadius = 0.0f, sphereCentreZ = 0.0f, sphereCentreY = 0.0f;
};
lfc::Record light_anim_record(const LightAnimDef& def);

// Type 33: a player weapon (as an animated object, as the first-person view model and as a pickup
// lying on the ground).
struct PlayerWeaponDef {
    std::string skeleton, mesh;
    std::vector<std::string> pickupMeshes, shapes; // fields 2, 5
    uint32_t nameCrc = 0;                           // field 9
    // The view model's own fields: 3 aim-overlay and 4 cross-hair sprite (empty: none), 6 the name
    // key of its localised name, 7 its animation folder, 10 the muzzle smoke's particle CRC (0: the
    // default puff), 11-13 the offset in front of the eye, 14-16 pitch, roll and yaw (radians),
    // 17-19 the scale (0: 1), 21 the field-of-view scale of its projection (not above 0: 1), 22 the
    // aim type (0 none, 2 field of view, 3 scope), 23 the flash scale, 24 horizontal and 25 vertical
    // recoil, 26 recoil recovery (0: 1), 27 the aim field of view (degrees), 28 the aim turn scale.
    std::string aimOverlay, crosshair, nameKey, animFolder;
    uint32_t muzzleSmoke = 0;
    float offset[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
    float scale[3] = {0, 0, 0};
    float fovScale = 0.0f;
    int32_t aimType = 0;
    float flashScale = 0.0f;
    float horizontalRecoil = 0.0f, verticalRecoil = 0.0f, recoilRecovery = 0.0f;
    float aimFov = 0.0f, aimTurnScale = 0.0f;
    int32_t valueA = 0, soundAlias = 0, amount = 0, amountMultiplayer = 0, messageNew = 0, messageMore = 0;
};
lfc::Record player_weapon_record(const PlayerWeaponDef& def);
// Hostile type-33 records, each with what is wrong: cut short before the view model's fields, texts
// where reals and ints are read, reals that are not finite.
struct HostileRecord {
    std::string what;
    lfc::Record record;
};
std::vector<HostileRecord> hostile_player_weapon_records(const PlayerWeaponDef& good);

// Type 13: a multiplayer weapon set, found by its id (field 0): 1 the grenade's weapon CRC (0:
// none), 2 the weapons' CRCs, 3 their start flags (1: selectable from the start), 4 the grenade's
// start rounds, 5 the weapons' start rounds. The three lists go in step.
struct WeaponSetDef {
    int32_t id = 1;
    uint32_t grenadeCrc = 0;
    std::vector<uint32_t> weapons;
    std::vector<int32_t> startFlags;
    int32_t grenadeRounds = 0;
    std::vector<int32_t> startRounds;
};
lfc::Record weapon_set_record(const WeaponSetDef& def);
// Hostile sets: lists shorter than the weapons', lists of names, cut short after the weapons.
std::vector<HostileRecord> hostile_weapon_set_records(const WeaponSetDef& good);

// Type 35: a hierarchy of parts.
struct HierarchyDef {
    struct Part {
        std::vector<std::string> files;
        uint32_t kindFlags = 0;
        std::string motionFile;
    };
    uint32_t nameCrc = 0;
    int32_t tank = 0;
    bool lightingOff = false, fogOff = false;
    std::vector<Part> parts;
    int32_t declaredParts = -1; // field 0; -1 writes the number of parts
};
lfc::Record hierarchy_record(const HierarchyDef& def);

// Type 20: a plain static object.
lfc::Record plain_static_record(const std::vector<std::string>& files, uint32_t nameCrc);
// Type 20 with the fields a weapon reads from its definition: 2 the script class (empty: none),
// 3 the AI behaviour CRC the weapon's script is handed to, 4 an authored state (empty: none),
// 5 the muzzle-flash scale, 6 the muzzle particle's definition CRC (0: none).
struct StaticObjectDef {
    std::vector<std::string> files;
    uint32_t nameCrc = 0;
    std::string scriptClass;
    uint32_t aiBehaviorCrc = 0;
    std::string state;
    float muzzleFlashScale = 0.0f;
    uint32_t muzzleParticleCrc = 0;
};
lfc::Record static_object_record(const StaticObjectDef& def);
// Type 10: an authored state file.
lfc::Record state_record(const std::string& file);
// Type 25 with field 32 (the recycled thrown-object pool); other fields 0.
lfc::Record level_names_record(int32_t recycledThrownObjects);
// Sets field 32 of the level's type-25 record (a level has one; its other fields are kept, missing
// ones written as 0), or adds the record when there is none.
void set_recycled_thrown_objects(std::vector<lfc::Record>& records, int32_t recycledThrownObjects);
// Cuts a record to its first `fields` fields (a hostile record).
lfc::Record truncated(lfc::Record record, size_t fields);

// --- motion data ------------------------------------------------------------------------------

struct MotionFrameDef {
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
};
struct MotionDef {
    int32_t ticksPerFrame = 2;
    int32_t relative = 0;
    std::vector<MotionFrameDef> frames;
    std::optional<int32_t> frameCount; // none writes the number of frames
};
std::vector<uint8_t> write_motion(const MotionDef& def);
// Hostile variants of a valid file, each with what is wrong.
struct HostileMotion {
    std::string what;
    std::vector<uint8_t> bytes;
};
std::vector<HostileMotion> hostile_motions();

// --- static mesh records: tools/objects/static_mesh_writer.h ----------------------------------

// A mounted gun's mesh nodes (ids are name CRCs): the view node behind and above the pivot, one
// muzzle ahead of it (or two side by side), and the shell ejection node on its right.
constexpr uint32_t MOUNTED_GUN_VIEW_NODE = 0x48C00881u;
constexpr uint32_t MOUNTED_GUN_MUZZLE_NODE = 0xE6E804D5u;
// A co-op vehicle gun's second seat.
constexpr uint32_t MOUNTED_GUN_SECOND_VIEW_NODE = 0x8022CDB3u;
constexpr uint32_t MOUNTED_GUN_SECOND_MUZZLE_NODE = 0xEC8A7052u;
constexpr uint32_t MOUNTED_GUN_SHELL_NODE = 0x11BC0F1Fu;
struct MountedGunMeshDef {
    bool viewNode = true;
    bool twinMuzzles = false;
    bool shellEjection = true;
    float view[3] = {0.0f, -0.6f, 0.35f};
    float muzzle[3] = {0.0f, 1.2f, 0.3f}; // twin muzzles sit at +-0.25 in x from here
    float shell[3] = {0.15f, 0.2f, 0.3f};
    // The second seat's view and muzzle nodes.
    bool secondSeat = false;
    float secondView[3] = {0.5f, -0.6f, 0.35f};
    float secondMuzzle[3] = {0.5f, 1.2f, 0.3f};
};
std::vector<MeshNodeDef> mounted_gun_nodes(const MountedGunMeshDef& def = {});
std::vector<uint8_t> write_mounted_gun_mesh(const MountedGunMeshDef& def = {});

} // namespace tools::objects
