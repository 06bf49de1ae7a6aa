#pragma once
// The sample character: a four-joint skeleton object and a level bank with one animation, shared by
// the sample disc (tools/mkdisc) and the character layer's tests.
//
// Joints, parents first: "JO_root" (0, at the origin), "JO_spine" (1, 1 unit up), "JO_arm_R" (2,
// 0.3 right and 0.4 up from the spine), "JO_gun" (3, 0.5 forward of the arm); every joint is its
// own mirror. Animation 0x100 is a 31-frame loop at 30 frames a second (1 s): the root moves
// forward (+y) by frame / 30 units, so by 1 unit over the loop, and the arm turns about x by
// 60° × (1 − |frame − 15| / 15), up to 60° at frame 15 and down again by frame 30.

#include "tools/anim/anim_objects.h"
#include "tools/anim/bank_writer.h"

#include <string>
#include <vector>

namespace tools::anim {

constexpr u32 kSampleAnimationId = 0x100;
constexpr int kSampleAnimationFrames = 31;
// The skeleton object's name in level 1_1's level archive.
constexpr const char kSampleSkeletonFile[] = "sample_character.skl";

const std::vector<std::string>& SampleJoints();
SkeletonObjectPlan SampleSkeletonObjectPlan();
std::vector<u8> SampleSkeletonObject();

// The bank image with animation 0x100, and the same as a bank object ("anim.bnk").
BankImage SampleBank();
std::vector<u8> SampleBankObject();

// What animation 0x100 writes at a frame: the root's forward translation, and the arm's angle
// about x in radians.
float SampleRootForward(float frame);
float SampleArmAngle(float frame);

} // namespace tools::anim
