#pragma once
// The sample disc's objects. Every level (the front end too) has the crate and the five objects the
// static-object factory makes at start (grenade, stick grenade, knife, wrench, bazooka). Level 1_1
// also has the object pools' sizes, a plain prop, a mover prop with a three-frame mesh and an
// absolute motion file from "mvd.viv", a two-part door hierarchy whose second part plays a relative
// motion file from "mvd.viv", the definition of the sample character
// (tools/anim/sample_character.h), whose files and state the level already carries, and the sample
// soldier's definition with its files.

#include "tools/level/level_writer.h"

#include <cstdint>

namespace tools::objects {

// Names and sizes the tests check.
constexpr const char kSamplePropName[] = "SampleProp";
constexpr const char kSampleDoorName[] = "SampleDoor";
constexpr const char kSampleMoverName[] = "SampleMover";
constexpr const char kSampleMoverMotion[] = "sample_mover.mvd";
constexpr int kSampleMoverMeshFrames = 3, kSampleMoverMeshTicks = 6;
constexpr int kSampleMoverSteps = 5, kSampleMoverTicks = 3; // frame i at (0, i, 0)
constexpr const char kSampleCharacterName[] = "SampleCharacter";
// The sample soldier (tools/anim/soldier_character.h): its skeleton, body and head meshes, hit
// locations and a helmet that flies off in 40 of 100 head hits and then takes a quarter off the hit
// (fields 15, 17 and 18), which does not let bullets through.
constexpr const char kSampleSoldierName[] = "SampleSoldier";
constexpr const char kSampleHelmetFile[] = "soldier_helmet.msh";
constexpr int kSampleHelmetDamagePercent = 75, kSampleHelmetLossPercent = 40;
constexpr float kSampleHelmetOffset[3] = {0.0f, 0.0f, 0.12f};
// Thrown debris: a cartridge shell (the recycled pool) and a piece of a helmet (the plain pool).
constexpr const char kSampleShellName[] = "SampleShell";
constexpr const char kSampleHelmetPieceName[] = "SampleHelmetPiece";
constexpr int kSampleShellLifetime = 300, kSampleHelmetPieceLifetime = 600;
constexpr const char kSampleDoorMotion[] = "sample_door.mvd";
constexpr int kSampleDoorSteps = 4; // each 0.5 units along +x
constexpr int kSampleSoldiers = 8, kSampleStatics = 32, kSampleAttachables = 4, kSampleHierarchies = 8,
              kSampleTanks = 1, kSampleThrown = 8, kSampleAnimObjects = 4, kSamplePlayerWeapons = 2,
              kSampleRecycledThrown = 8;
// The static-object pool of a level that gives no size: room for the shared objects.
constexpr int kSharedObjectSlots = 8;

// Adds the crate and the five shared objects (each level has them; the front end too).
void add_shared_objects(tools::level::LevelPlan& plan);
// Adds level 1_1's records and files (the shared objects among them) to the plan.
void add_sample_objects(tools::level::LevelPlan& plan);

} // namespace tools::objects
