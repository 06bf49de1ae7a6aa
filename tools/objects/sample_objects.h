#pragma once
// The sample disc's objects. Every level (the front end too) has the crate and the five objects the
// static-object factory makes at start (grenade, stick grenade, knife, wrench, bazooka). Level 1_1
// also has the object pools' sizes, a plain prop, a two-part door hierarchy whose second part plays
// a relative motion file from "mvd.viv", and the definition of the sample character
// (tools/anim/sample_character.h), whose files and state the level already carries.

#include "tools/level/level_writer.h"

#include <cstdint>

namespace tools::objects {

// Names and sizes the tests check.
constexpr const char kSamplePropName[] = "SampleProp";
constexpr const char kSampleDoorName[] = "SampleDoor";
constexpr const char kSampleCharacterName[] = "SampleCharacter";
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
