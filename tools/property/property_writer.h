#pragma once
// Writer of level property data files (resource 7), little-endian as the level tool writes them:
// the 112-byte header, poly paths, the offset table, fixed-layout records of every kind (strings and
// lists after the blocks, their offsets record-relative), animated lights in the list (offsets
// file-relative), light volumes with planes and lights, flexible classes and properties, the string
// table and, in version 13, the AI's area network (tools/ai/area_network.h, whose
// `broken_area_network_files` covers the section's checks). `broken_property_files` gives a file
// wrong in one checked field for each other check the loader makes. Host tool code.

#include "tools/ai/area_network.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::property {

struct FixedRecord {
    int32_t kind = 1;
    int32_t layoutVersion = 4;
    int32_t typeKey = 0;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};
    // The core block (kinds 1-14).
    int16_t proximityType = 0;
    int16_t proximity[3] = {0, 0, 0};
    uint8_t flagByte = 0, team = 0;
    int16_t typeFlags = 0, id = 0, retriggerTime = 0, nonVisDestructTime = 0;
    std::optional<std::string> script, childScript, szChildStartMethod;
    std::optional<std::vector<uint32_t>> group;
    std::optional<std::vector<uint32_t>> lists[6];
    uint32_t childType = 0, childStartMethod = 0;
    // The kind's bytes from 0x70 (zero-filled to the kind's layout).
    std::vector<uint8_t> extra;
    // Kind 13: the light's word array and value floats (the value count is the floats' count).
    std::vector<uint32_t> lightWords;
    std::vector<float> lightValues;
    std::optional<uint32_t> size; // the stored size instead of the layout's
};

struct Light {
    int32_t kind = 1;
    float direction[3] = {0, 0, 0};
    float colour[3] = {1, 1, 1};
    float intensity = 1;
};

struct LightVolume {
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::array<float, 4>> planes;
    std::vector<Light> lights;
    int32_t priority = 0;
};

// The types of a flexible class's fields.
namespace field_type {
constexpr int32_t kInt = 1, kString = 2, kFloat = 4, kEnum = 7;
} // namespace field_type

struct FieldDef {
    std::string name;
    int32_t type = 1;
    int32_t offset = 0;
};

struct ClassDef {
    std::string name;
    std::string parent; // empty: none
    std::vector<FieldDef> fields;
};

struct Value {
    enum Kind { WORD, STRING, LIST } kind = WORD;
    int32_t offset = 0; // in the data area
    uint32_t word = 0;
    std::string text;
    std::vector<uint32_t> list;
};

struct PropertyDef {
    std::string name;
    std::string cls;
    float right[3] = {1, 0, 0}, front[3] = {0, 1, 0}, up[3] = {0, 0, 1}, position[3] = {0, 0, 0};
    std::vector<Value> values;
    int32_t dataBytes = 0; // at least the values' extent
};

struct PolyPath {
    int32_t id = 0;
    std::vector<std::array<float, 3>> points;
};

struct PropertyFile {
    int32_t version = 12;
    std::vector<PolyPath> polyPaths;
    std::vector<uint32_t> table20; // entries: file offsets (written as given)
    std::vector<FixedRecord> records;
    std::vector<FixedRecord> animLights; // kind 13 records of the list
    std::vector<LightVolume> volumes;
    std::vector<ClassDef> classes;
    std::vector<PropertyDef> properties;
    tools::ai::AreaNetwork areaNetwork; // written in version 13 only
};

struct Written {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> recordAt;   // each record's offset
    std::vector<uint32_t> animAt;     // each listed animated light
    std::vector<uint32_t> volumeAt;
    std::vector<uint32_t> classAt;
    std::vector<uint32_t> propertyAt;
    uint32_t stringTableAt = 0;
    tools::ai::AreaNetworkLayout areaNetworkLayout; // version 13
};

// The smallest record of a kind (its layout).
uint32_t kind_layout(int32_t kind);
// CRC-32 (the field key) of a name.
uint32_t field_key(const std::string& name);

Written write_property_file(const PropertyFile& file);

struct BrokenProperty {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string message; // a piece of the refusal
};
// A file of every checked kind of fault, each built from a sample file.
std::vector<BrokenProperty> broken_property_files();
// A file with a record of each kind 0-15, two animated lights in the list, two light volumes, a
// three-level class chain with a duplicate class name and properties of every field type.
PropertyFile sample_property_file();
// The sample disc's level 1_1: a mechanic, a way point and an animated light of id 7 that stays
// dark until a script switches it on, a light volume with an ambient and a
// directional light, an animated light, one property of the flexible class "SampleScript" (the
// level script's trigger), and player 0's start for save point 0 (object_triggers.h: binding 1, the
// player-start child type, "ID" 0, "SavePointID" 0, child script `kSamplePlayerScript`, no trigger
// script) standing on the first room's floor under the origin, facing +y. A start is where the
// player's reference point goes, the centre of its capsule's lower end, so it lies the capsule's
// radius (0.39) above the floor. The file is version 13 and carries the AI's area network
// (tools/ai/area_network.h, `sample_level_network`) and the soldier's patrol path
// (`sample_patrol_path`); its three cover points come last (tools/property/ai_points.h).
constexpr uint32_t kPlayerStartChildType = 0x271BD574u;
constexpr const char* kSamplePlayerScript = "SamplePlayer";
constexpr float kSampleRoomFloorZ = -2.0f;
constexpr float kSampleStartZ = kSampleRoomFloorZ + 0.39f;
// The prop's and the tank's triggers (numbers 5 and 6): their child scripts, trigger scripts, objects
// (tools/objects' sample names) and places on the first room's floor (the tank in view of the
// player's start, facing it).
constexpr unsigned kSamplePropTriggerNumber = 5;
constexpr unsigned kSampleTankTriggerNumber = 6;
constexpr const char* kSamplePropScript = "SamplePropScript";
constexpr const char* kSampleTankScript = "SampleTankScript";
constexpr const char* kSamplePropTriggerScript = "SamplePropTrigger";
constexpr const char* kSampleTankTriggerScript = "SampleTankTrigger";
constexpr const char* kSamplePropObject = "SampleProp";
constexpr const char* kSampleTankObject = "SampleTank";
constexpr float kSamplePropAt[3] = {-1.0f, 3.0f, kSampleRoomFloorZ}; // clear of the way to the far wall
constexpr float kSampleTankAt[3] = {-2.0f, 8.0f, kSampleRoomFloorZ};
// The level's light volume reaches from behind the start to the first room's far wall, so that
// what stands in the room ahead is lit (its rectangle in the prop tree is the same).
constexpr float kSampleLightVolumeMin[3] = {-6.0f, -4.0f, -2.0f};
constexpr float kSampleLightVolumeMax[3] = {6.0f, 12.0f, 4.0f};
// `ambush` adds the ambush below (level 1_1 has it; the co-op level 5_1 made from it does not).
PropertyFile sample_level_properties(bool ambush = true);
// The volume fields every flexible trigger class starts with (data offsets 0-31): "ID",
// "VolumeType", "Radius", "CylinderBottom", "CylinderTop", "BoxX", "BoxY", "BoxZ".
std::vector<FieldDef> trigger_volume_fields();
// The first room's light volume of level 1_1 (bounds above): an ambient light and a directional one
// from above and behind the player's start.
LightVolume sample_room_light_volume();
// Level 1_1's mounted machine gun (binding 1, child type "MG42Gun", "ID" 20, its limits in degrees,
// its "MMGLink") on a tripod at kSampleGunPosition facing +y: a property of the class "SampleGun",
// which is the gun's child script (it registers the gun under its link), whose trigger script
// "SampleGunTrigger" makes the gun when the level starts; and its way point
// ("ID" 21, binding 5, the mounted-gun way-point child type, "MMGLink" kSampleGunLink, "Team" 0,
// the script "SampleGunPoint") one unit behind it on the floor. They
// follow the level script's trigger, the player start, the prop and the tank in the trigger table.
constexpr uint32_t kSampleGunChildType = 0x29F985D6u; // GetStringCRC("MG42Gun")
constexpr uint32_t kMountedGunWayPointChildType = 0x5B607813u;
constexpr float kSampleGunPosition[3] = {2.0f, 2.0f, kSampleRoomFloorZ + 1.1f};
constexpr float kSampleGunPitchLimit = 25.0f, kSampleGunYawLimit = 60.0f;
constexpr unsigned kSampleGunTriggerNumber = 7, kSampleGunWayPointTriggerNumber = 8;
// The way point's "MMGLink" (its "Team" is 0): the level script registers the gun under it.
constexpr int32_t kSampleGunLink = 1;
// Level 1_1's save point 1: a second start of player 0 where the first stands, with "SavePointID" 1,
// the player's child script and the trigger script `kSampleSavePointScript` (which registers the
// save point and asks for its response when the level starts). It follows the gun's way point.
constexpr const char* kSampleSavePointScript = "SampleSavePoint";
constexpr int32_t kSampleSavePointId = 1;
constexpr unsigned kSampleSavePointTriggerNumber = 9;
void add_save_point_start(PropertyFile& file);
// Level 1_1's soldier spawner (number 10, after save point 1's start): a trigger of binding 3 whose
// trigger script `kSampleSpawnerTriggerScript` asks for its soldier (`kSampleSoldierObject`, the
// sample soldier of tools/objects) in its entry code; the soldier runs `kSampleSoldierScript` and
// stands on the first room's floor ahead of the player's start, facing it, with the soldiers' rifle
// ("SoldierRifle", tools/weapons) in "WeaponSlot1".
constexpr unsigned kSampleSpawnerTriggerNumber = 10;
constexpr const char* kSampleSoldierScript = "SampleSoldierScript";
constexpr const char* kSampleSpawnerTriggerScript = "SampleSpawner";
constexpr const char* kSampleSoldierObject = "SampleSoldier";
constexpr float kSampleSoldierAt[3] = {2.0f, 5.0f, kSampleRoomFloorZ};
constexpr float kSampleSoldierHitPoints = 100.0f;
// The soldier's AI tuning on its trigger: reaction 0.3 s, tracking 1 (0.66), accuracy 2 (1 degree,
// factor 0.666), and the enemy team (2; the player's starts are team 1).
constexpr int32_t kSampleSoldierTeam = 2;
constexpr int32_t kSampleSoldierReactionDelay = 3, kSampleSoldierTrackingDelay = 1, kSampleSoldierAccuracy = 2;
// Level 1_1's poly path (id 1): a loop of six points on the first room's floor on the soldier's side
// (network 0, clear of the gun's tripod and the tank), starting where the soldier stands.
constexpr int32_t kSamplePatrolPathId = 1;
constexpr float kSamplePatrolPoints[6][2] = {{2.0f, 5.0f}, {3.2f, 6.5f}, {3.2f, 9.0f},
                                             {1.8f, 10.5f}, {0.6f, 9.0f}, {0.8f, 6.5f}};
PolyPath sample_patrol_path();
// Appends the spawner to level 1_1's property file (sample_level_properties calls it before it adds
// the area network, tools/ai/area_network.h's `sample_level_network`, as version 13).
void add_sample_spawner(PropertyFile& file);
// Level 1_1's save point 2, a hard one (the game stops for the slot list): a flexible trigger of
// class `kSampleSaveTriggerScript` (number 11, after the spawner), a cylinder of radius
// kSampleSaveTriggerRadius standing against the first room's back wall behind the player's start,
// whose script registers the save point and asks for its response when the player walks in; then
// player 0's start for save point 2 (number 12, the player's child script, facing +y) a step behind
// the level's start, outside the cylinder so that a game resumed there does not walk into it.
constexpr const char* kSampleSaveTriggerScript = "SampleSaveTrigger";
constexpr int32_t kSampleHardSavePointId = 2;
constexpr unsigned kSampleSaveTriggerNumber = 11;
constexpr unsigned kSampleHardSaveStartNumber = 12;
constexpr float kSampleSaveTriggerAt[3] = {0.0f, -1.5f, kSampleRoomFloorZ};
constexpr float kSampleSaveTriggerRadius = 0.6f;
constexpr float kSampleHardSaveStartAt[3] = {0.0f, -0.5f, kSampleStartZ};
void add_hard_save_point(PropertyFile& file);
// Level 1_1's blast trigger, after the cover points: a flexible trigger of class
// `kSampleBlastTriggerScript`, a cylinder of radius kSampleBlastTriggerRadius to the left of the
// player's start by the back wall, away from the example walks, whose script sets off two blasts
// beside it when the player first walks in.
constexpr const char* kSampleBlastTriggerScript = "SampleBlastTrigger";
constexpr unsigned kSampleBlastTriggerNumber = kSampleHardSaveStartNumber + 4;
constexpr float kSampleBlastTriggerAt[3] = {-2.5f, 0.0f, kSampleRoomFloorZ};
constexpr float kSampleBlastTriggerRadius = 1.0f;
void add_blast_trigger(PropertyFile& file);
// Level 5_1's ammunition trigger: a small cylinder of class tools::script::kSampleAmmoTriggerClass
// two units ahead of player 0's start, where its script drops the rifle-rounds pickup. Added
// after the lead trigger.
constexpr float kSampleCoopAmmoAt[3] = {-1.0f, -8.0f, kSampleRoomFloorZ};
void add_coop_ammo_trigger(PropertyFile& file);
// Level 5_1's lead trigger: a flexible trigger of class `kSampleLeadTriggerScript` by the first
// room's far wall (in compartment 0), whose script registers it as leading into the objective's
// compartment 2 beyond that wall. Added after every other trigger but the ammunition trigger.
constexpr const char* kSampleLeadTriggerScript = "SampleLeadTrigger";
constexpr float kSampleLeadTriggerAt[3] = {0.0f, 9.0f, kSampleRoomFloorZ};
constexpr float kSampleLeadTriggerRadius = 1.0f;
void add_lead_trigger(PropertyFile& file);
// The ambush, after the blast trigger: a second mounted gun "MG42Gun02" (number 17, "ID" 22, link 2)
// deeper in the room facing the player's start at the origin (a soldier's shot from a mounted gun
// keeps within 10 degrees of its axis), its way point one unit behind it (number 18, "ID" 23, "MMGLink"
// 2, "Team" 0, "SampleGunPoint"), a second soldier spawner beside that point (number 19, set up like
// the first), and the ambush trigger (number 20): a cylinder of class `kSampleAmbushTriggerScript`
// behind and to the left of the start, clear of the save and blast triggers and of the example
// walks, whose script wakes the soldiers when the player walks in.
constexpr float kSampleGun2Position[3] = {2.0f, 9.0f, kSampleRoomFloorZ + 1.1f};
constexpr int32_t kSampleGun2Link = 2;
constexpr float kSampleGun2Facing[2] = {-0.21693f, -0.97619f}; // (-2, -9) made a unit vector
constexpr float kSampleGun2PointAt[3] = {2.21693f, 9.97619f, kSampleStartZ};
constexpr float kSampleSoldier2At[3] = {1.5f, 10.9f, kSampleRoomFloorZ};
constexpr unsigned kSampleGun2TriggerNumber = kSampleBlastTriggerNumber + 1;
constexpr unsigned kSampleGun2WayPointTriggerNumber = kSampleBlastTriggerNumber + 2;
constexpr unsigned kSampleSpawner2TriggerNumber = kSampleBlastTriggerNumber + 3;
constexpr unsigned kSampleAmbushTriggerNumber = kSampleBlastTriggerNumber + 4;
constexpr const char* kSampleAmbushTriggerScript = "SampleAmbushTrigger";
constexpr float kSampleAmbushTriggerAt[3] = {-1.1f, -1.3f, kSampleRoomFloorZ};
constexpr float kSampleAmbushTriggerRadius = 0.45f;
void add_ambush(PropertyFile& file);
// Level 5_1's tutorial trigger: a flexible trigger of class `kSampleTutorialTriggerScript` just
// behind player 1's start (the players face away from it), whose script shows the co-op tutorial
// text to the player who walks in. Added after the lead trigger; returns its trigger number (its
// place in the trigger table: the fixed records, then the properties), which the prop tree refers to.
constexpr const char* kSampleTutorialTriggerScript = "SampleTutorialTrigger";
constexpr float kSampleTutorialTriggerAt[3] = {1.0f, -13.0f, kSampleRoomFloorZ};
constexpr float kSampleTutorialTriggerRadius = 1.0f;
unsigned add_tutorial_trigger(PropertyFile& file);
// Level 5_1's exit: a flexible trigger of class tools::script::kSampleExitTriggerClass near the first room's far
// wall, on the players' way up the room and wide enough for both, whose script ends the level once
// both players stand in it. Added last; returns its trigger number (the fixed records come first),
// which the prop tree refers to.
constexpr float kSampleExitTriggerAt[3] = {0.0f, 7.0f, kSampleRoomFloorZ};
constexpr float kSampleExitTriggerRadius = 2.5f;
unsigned add_coop_exit_trigger(PropertyFile& file);
// The campaign's exit trigger: a flexible trigger of class tools::script::kSampleExitTriggerClass, a
// cylinder of `radius` at `at`. Returns its trigger number (the fixed records, then the properties),
// which the prop tree refers to.
unsigned add_exit_trigger(PropertyFile& file, const float at[3], float radius);
// Level 1_1's exit: in the first room's far left corner, away from the soldiers, the tank and every
// example walk (the way there passes left of the tank).
constexpr float kSampleExitAt[3] = {-3.2f, 11.2f, kSampleRoomFloorZ};
constexpr float kSampleExitRadius = 0.6f;
// Level 1_11, one compartment: a corridor from the player's start (at the origin, facing +y) to a
// room. The corridor runs from y kSecondCorridorY[0] to [1] between x -kSecondCorridorHalfWidth and
// +kSecondCorridorHalfWidth; the room beyond it spans kSecondRoomMin to kSecondRoomMax. One soldier
// stands at the room's far side facing the corridor; walking into the wake trigger at the corridor's
// end wakes him (the ambush's message). A health pick-up lies in the corridor's mouth and the exit
// trigger in the room's far right corner.
constexpr float kSecondFloorZ = kSampleRoomFloorZ;
constexpr float kSecondCorridorY[2] = {-2.0f, 10.0f};
constexpr float kSecondCorridorHalfWidth = 1.5f;
constexpr float kSecondRoomMin[3] = {-6.0f, -2.0f, -2.0f};
constexpr float kSecondRoomMax[3] = {6.0f, 22.0f, 3.0f};
constexpr float kSecondSoldierAt[3] = {-2.0f, 19.0f, kSecondFloorZ};
constexpr float kSecondWakeAt[3] = {0.0f, 8.0f, kSecondFloorZ};
constexpr float kSecondWakeRadius = 1.2f;
constexpr float kSecondHealthAt[3] = {0.8f, 9.0f, kSecondFloorZ};
constexpr float kSecondHealthRadius = 0.3f;
constexpr float kSecondExitAt[3] = {5.0f, 21.0f, kSecondFloorZ};
constexpr float kSecondExitRadius = 1.0f;
struct SecondLevelTriggers {
    unsigned wake = 0, health = 0, exit = 0; // trigger numbers
};
// Level 1_11's property data: its light volume over the whole level, player 0's start (the player's
// script), the soldier's spawner, the wake trigger, the health pick-up's trigger and the exit.
PropertyFile second_level_properties(SecondLevelTriggers* numbers);
// The sample trigger's radius and its trigger number (after the three fixed records).
constexpr float kSampleTriggerRadius = 4.0f;
constexpr unsigned kSampleTriggerNumber = 3;

} // namespace tools::property
