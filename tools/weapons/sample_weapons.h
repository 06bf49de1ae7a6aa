#pragma once
// The sample disc's weapons: level 1_1's weapon parameter files (one per difficulty and one for
// multiplayer, all holding the sample file of weapon_params_writer.h), the weapons' and bullets'
// sprites and meshes, the two muzzle-flash templates, and the tracer texture every level shares.

#include "tools/level/level_writer.h"
#include "tools/weapons/weapon_params_writer.h"

#include <vector>

namespace tools::weapons {

// The player's muzzle-flash picture (every level; the game asks for "data\MuzzleFlash.gsh", and the
// archive is searched by the name's last part) and the mounted guns' cross-hair (level 1_1).
constexpr const char* kPlayerMuzzleFlashFile = "MuzzleFlash.gsh";
constexpr const char* kMountedCrosshairFile = "crosshair.gsh";

// The three weapons a player fires through a mounted gun, keyed by the CRCs the player object asks
// for (their names are the sample's own): the machine gun, the machine gun of "MG30Cal" guns, both
// firing the rifle round every 4 ticks, and the turret's gun, firing the bazooka round.
constexpr u32 kMountedMachineGunCrc = 0x6D940664u;
constexpr u32 kMountedHeavyMachineGunCrc = 0x92062BD1u;
constexpr u32 kMountedTurretCrc = 0xA556E521u;
// The weapon every soldier makes for firing a mounted gun (its name is the sample's own): the
// machine gun's parameters under the CRC the soldier object asks for, firing its own light round
// (projectile 6, "SoldierGunRound", damage 1): the soldier at a gun fires at the target's guessed
// place without his aim's error, so nearly every round of his strikes, and the rifle's damage would
// kill a player in the open within seconds.
constexpr u32 kSoldierMountedGunCrc = 0x2767FDD3u;
constexpr s16 kMountedGunFireInterval = 4;
constexpr s16 kSoldierGunRound = 6;
constexpr float kSoldierGunRoundDamage = 1.0f;
// Appends their records to a weapon file (the sample disc's files get them; SampleFile does not)
// and makes projectile 6 the soldier's gun round.
void AddMountedGunWeapons(File& file);

// Names the four files in resource 25 and puts them (the sample weapon file with the mounted guns'
// weapons), the sprites, meshes and muzzle-flash templates in the level.
void AddSampleWeapons(tools::level::LevelPlan& plan);
// The two muzzle-flash templates the weapon factory makes on every level (with their mesh), the
// player's muzzle-flash picture, and room for them in the static-object pool; AddSampleWeapons adds
// them too. AddSampleWeapons also names the mounted guns' flash scales and cross-hair (resource 25
// fields 7 and 8) and gives the player three grenades (resource 27 fields 49 and 50).
void AddMuzzleFlashes(tools::level::LevelPlan& plan);

// A gun's mesh record: both hands' grip locators at its origin, the muzzle locator
// kGunMuzzleForward along +y, and a model: a dark brown bar from kGunStockBack behind the grip to the
// muzzle, 0.06 wide and 0.1 high.
constexpr u32 kLeftHandLocator = 0x4C83C769u;
constexpr u32 kRightHandLocator = 0xD58A96D3u;
constexpr u32 kMuzzleLocator = 0xE6E804D5u;
constexpr float kGunMuzzleForward = 0.6f;
constexpr float kGunStockBack = 0.3f;
constexpr u32 kGunColour = 0x5A3218FFu;
std::vector<u8> GunMeshRecord();
// A model object of one vertex-coloured box from `lo` to `hi` (model space), faces wound both ways,
// for the mesh records of simple props (compartment/model object of tools/compartment).
std::vector<u8> BoxModelObject(const float lo[3], const float hi[3], u32 colour);
// "muzzleflash.msh": the muzzle flashes' mesh record with its model (two crossed vertex-coloured
// quads 0.3 long along +y).
std::vector<u8> MuzzleFlashMeshRecord();

// "data/tracer.gsh": one white picture that fades towards its long edges.
std::vector<uint8_t> TracerShapeFile();

} // namespace tools::weapons
