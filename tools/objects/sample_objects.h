#pragma once
// The sample disc's objects of level 1_1: the object pools' sizes, the crate and the five objects
// every level shares (grenade, stick grenade, knife, wrench, bazooka), a plain prop, a two-part door
// hierarchy whose second part plays a relative motion file from "mvd.viv", and the definition of
// the sample character (tools/anim/sample_character.h), whose files and state the level already
// carries.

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

// Adds the records and files to the plan.
void add_sample_objects(tools::level::LevelPlan& plan);

} // namespace tools::objects
