#pragma once
// The sample character: a four-joint skeleton object and a level bank with its animation (and the
// sample soldier's walk), shared by the sample disc (tools/mkdisc) and the character layer's tests.
//
// Joints, parents first: "JO_root" (0, at the origin), "JO_spine" (1, 1 unit up), "JO_arm_R" (2,
// 0.3 right and 0.4 up from the spine), "JO_gun" (3, 0.5 forward of the arm); every joint is its
// own mirror, and its inverse bind matrix moves its still place back to the origin. Animation 0x100 is a 31-frame loop at 30 frames a second (1 s): the root moves
// forward (+y) by frame / 30 units, so by 1 unit over the loop, and the arm turns about x by
// 60° × (1 − |frame − 15| / 15), up to 60° at frame 15 and down again by frame 30.

#include "tools/anim/anim_objects.h"
#include "tools/anim/bank_writer.h"
#include "tools/anim/collision_writer.h"

#include <string>
#include <vector>

namespace tools::anim {

constexpr u32 kSampleAnimationId = 0x100;
constexpr int kSampleAnimationFrames = 31;
// The skeleton object's name in level 1_1's level archive.
constexpr const char kSampleSkeletonFile[] = "sample_character.skl";
// The sample character's authored state in level 1_1's level archive: substate 0 "walk" plays
// animation 0x100 of the level bank once (the state iterator rebuilds it every second: a loop);
// substate 1 "stop" plays it once and then raises a message, holding its last pose.
constexpr const char kSampleStateFile[] = "sample.aso";

const std::vector<std::string>& SampleJoints();
SkeletonObjectPlan SampleSkeletonObjectPlan();
std::vector<u8> SampleSkeletonObject();

// The bank image with animations 0x100 and 0x101, and the same as a bank object ("anim.bnk").
BankImage SampleBank();
std::vector<u8> SampleBankObject();

std::vector<u8> SampleStateFile();

// The sample character's mesh: a torso on "JO_spine", an arm on "JO_arm_R" whose shoulder vertices
// blend both joints, and a starred "*gun" on "JO_gun", all textured with the image "skin" of its
// shape file; vertices in bind space (the skeleton's inverse bind matrices undo each joint's still
// place). The shape file holds the same image name with another picture.
constexpr const char kSampleMeshFile[] = "sample_character.msh";
constexpr const char kSampleShapeFile[] = "sample_character.gsh";
std::vector<u8> SampleMeshObject();
std::vector<u8> SampleShapeFile();

// The sample character's collision data: a box per joint (hit locations 0 to 3).
constexpr const char kSampleCollisionFile[] = "sample_character.col";
std::vector<u8> SampleCollisionData();

// The sample soldier's walk (tools/anim/soldier_character.h), animation 0x101 of the same bank: a
// 31-frame cycle at 30 frames a second whose root ("character_root") moves forward (+y) by
// 1.5 × frame / 30 units, 1.5 units a second, while the hips swing the legs 25° forward and back in
// turn. The state "SoldierWalk" (its own state file in level 1_1's archive) loops it.
// Its substate "stand" (kSoldierStandState) loops animation 0x102, a still stance of the same length
// with the root in place and the legs together: a soldier that arrives stops there, and a slide into
// place (`SetAnimAdjust`) set before it takes one cycle.
constexpr u32 kSoldierWalkAnimationId = 0x101;
constexpr u32 kSoldierStandAnimationId = 0x102;
constexpr const char kSoldierStandState[] = "SoldierWalk:stand";
constexpr int kSoldierWalkFrames = 31;
constexpr float kSoldierWalkSpeed = 1.5f; // units a second
constexpr const char kSoldierWalkState[] = "SoldierWalk";
constexpr const char kSoldierWalkStateFile[] = "SoldierWalk.aso";
std::vector<u8> SoldierWalkStateFile();
float SoldierWalkRootForward(float frame);

// What animation 0x100 writes at a frame: the root's forward translation, and the arm's angle
// about x in radians.
float SampleRootForward(float frame);
float SampleArmAngle(float frame);

} // namespace tools::anim
