#pragma once
// The sample disc's objects. Every level (the front end too) has the crate and the five objects the
// static-object factory makes at start (grenade, stick grenade, knife, wrench, bazooka). Level 1_1
// also has the object pools' sizes, a plain prop, a mover prop with a three-frame mesh and an
// absolute motion file from "mvd.viv", a two-part door hierarchy whose second part plays a relative
// motion file from "mvd.viv", the definition of the sample character
// (tools/anim/sample_character.h), whose files and state the level already carries, the sample
// soldier's definition with its files, and a tank (resource 35 with its tank flag): hull, turret,
// gun and machine gun, whose meshes carry the attach nodes the sub-objects hang from and the muzzle nodes
// the weapons fire from.

#include "tools/level/level_writer.h"

#include <cstdint>
#include <vector>

namespace tools::objects {

// Names and sizes the tests check.
constexpr const char kSamplePropName[] = "SampleProp";
// The prop's block (its mesh's model): half its width along x, half its depth along y, its height.
constexpr float kSamplePropHalfWidth = 0.4f, kSamplePropHalfDepth = 0.15f, kSamplePropHeight = 0.8f;
// Its front (+x, the face the level script turns towards the player's start) shows an animated
// texture of four colours that the level script plays in a loop at two frames a second
// (`InitializeAnimatedTexture(sample_prop_texture_key(), 1, 2.0)`); its wide sides (+y and -y) show
// stripes that a material animation scrolls half a texture a second.
constexpr const char kSamplePropFrontFile[] = "sample_prop_front.gsh";
constexpr const char kSamplePropStripesFile[] = "sample_prop_stripes.gsh";
// Four blues (navy, violet, teal, sky): the prop stays a blue block wherever it shows.
constexpr uint32_t kSamplePropFrontColours[4] = {0x203090FFu, 0x5020C8FFu, 0x1080C0FFu, 0x4888C0FFu};
constexpr float kSamplePropFrontRate = 2.0f;
constexpr float kSamplePropStripesPerSecond = 0.5f;
// The animated texture's key: its first image is named by the key (`AnimShape::encodeName`).
uint32_t sample_prop_texture_key();
constexpr const char kSampleDoorName[] = "SampleDoor";
constexpr const char kSampleMoverName[] = "SampleMover";
constexpr const char kSampleMoverMotion[] = "sample_mover.mvd";
constexpr int kSampleMoverMeshFrames = 3, kSampleMoverMeshTicks = 6;
constexpr int kSampleMoverSteps = 5, kSampleMoverTicks = 3; // frame i at (0, i, 0)
constexpr const char kSampleCharacterName[] = "SampleCharacter";
// The mounted machine gun (the object behind the "MG42Gun" trigger of the level's property data):
// the nodes of `write_mounted_gun_mesh()`'s default gun.
constexpr const char kSampleGunName[] = "MG42Gun";
constexpr const char kSampleGunMesh[] = "mg42_gun.msh";
// The sample soldier (tools/anim/soldier_character.h): its skeleton, body and head meshes, hit
// locations and a helmet that flies off in 40 of 100 head hits and then takes a quarter off the hit
// (fields 15, 17 and 18), which does not let bullets through.
constexpr const char kSampleSoldierName[] = "SampleSoldier";
constexpr const char kSampleHelmetFile[] = "soldier_helmet.msh";
constexpr int kSampleHelmetDamagePercent = 75, kSampleHelmetLossPercent = 40;
constexpr float kSampleHelmetOffset[3] = {0.0f, 0.0f, 0.12f};
// The helmet's model: a grey-green box over the top of the head, in the "head" joint's frame.
constexpr float kSampleHelmetLow[3] = {-0.13f, -0.14f, 0.02f}, kSampleHelmetHigh[3] = {0.13f, 0.14f, 0.13f};
constexpr uint32_t kSampleHelmetColour = 0x3C4A32FFu;
// Thrown debris: a cartridge shell (the recycled pool) and a piece of a helmet (the plain pool).
constexpr const char kSampleShellName[] = "SampleShell";
constexpr const char kSampleHelmetPieceName[] = "SampleHelmetPiece";
constexpr int kSampleShellLifetime = 300, kSampleHelmetPieceLifetime = 600;
constexpr const char kSampleDoorMotion[] = "sample_door.mvd";
constexpr int kSampleDoorSteps = 4; // each 0.5 units along +x
// Pool sizes: the level's own tank, its parts and the door leave room for one more tank.
constexpr int kSampleSoldiers = 8, kSampleStatics = 32, kSampleAttachables = 4, kSampleHierarchies = 12,
              kSampleTanks = 2, kSampleThrown = 8, kSampleAnimObjects = 4, kSamplePlayerWeapons = 2,
              kSampleRecycledThrown = 8;
// The sample tank: parts in definition order (hull 0, turret 1 on the hull's turret node, gun 2 and
// machine gun 3 on the turret's nodes), the node ids (name CRCs) and places, and the weapons the
// level's parameter file has for it.
constexpr const char kSampleTankName[] = "SampleTank";
constexpr int kSampleTankParts = 4;
constexpr int kSampleTankHull = 0, kSampleTankTurret = 1, kSampleTankGun = 2, kSampleTankMG = 3;
constexpr const char kSampleTankTurretNode[] = "JO_turret"; // on the hull, at (0, 0, 1.5)
constexpr const char kSampleTankGunNode[] = "JO_maingun";   // on the turret, at (0, 1, 0.3)
constexpr const char kSampleTankMGNode[] = "JO_mg";         // on the turret, at (0.5, 0.5, 0.6)
constexpr const char kSampleTankSeatNode[] = "JO_seat";     // on the turret, at (0, -0.5, 0.8)
constexpr uint32_t kSampleTankMuzzleNode = 0xE6E804D5u;     // on the gun at (0, 2.5, 0), the MG at (0, 0.6, 0)
constexpr const char kSampleTankGunWeapon[] = "Bazooka";
constexpr const char kSampleTankMGWeapon[] = "Rifle";
// The static-object pool of a level that gives no size: room for the shared objects.
constexpr int kSharedObjectSlots = 8;

// Adds the crate and the five shared objects (each level has them; the front end too).
void add_shared_objects(tools::level::LevelPlan& plan);
// Adds level 1_1's records and files (the shared objects among them) to the plan.
void add_sample_objects(tools::level::LevelPlan& plan);
// The co-op players' bodies "playera" and "playerb": the sample soldier (its skeleton, head and hit
// boxes, which add_sample_objects adds) in a uniform of its own colour each, blue and rust.
constexpr const char* kCoopBodyNames[2] = {"playera", "playerb"};
void add_coop_bodies(tools::level::LevelPlan& plan);
// Level 5_1's rifle-rounds pickup (a small brass box named tools::script::kSampleCoopAmmoName): more
// rounds than a rifle carries, with the rounds message tools::usermsg::kSampleRifleRoundsPrompt.
constexpr int32_t kSampleCoopAmmoRounds = 320;
void add_coop_ammo_pickup(tools::level::LevelPlan& plan);
// Level 1_11's health pick-up (a small white box named tools::script::kSampleHealthPickupName): no
// item, so it heals the player who walks over it by kSampleHealthAmount, up to his start's hit points.
constexpr int32_t kSampleHealthAmount = 50;
void add_health_pickup(tools::level::LevelPlan& plan);
// The characters multiplayer players' bodies are made from (resource 12, skin i the i-th): the sample
// soldier alone. add_sample_objects adds it.
void add_multiplayer_characters(tools::level::LevelPlan& plan);
// The same record with any list of definition ids (an empty list, or one shorter than the
// characters, is what a broken level holds).
void add_multiplayer_characters(tools::level::LevelPlan& plan, const std::vector<uint32_t>& models);

} // namespace tools::objects
