#pragma once
// Model objects of the character layer, for tests, fuzz seeds and the sample disc:
//
//   bank object      a bank image (bank_writer.h) in one data section, every pointer word of the
//                    image relocated against the section, and an "AnimationBank" symbol at the
//                    bank record: what a level's "anim.bnk" holds.
//   skeleton object  a skeleton record (skeleton_writer.h) in one data section with a "Skeleton"
//                    symbol at it, followed by one big-endian 32-bit bone index per "Bone" symbol
//                    (the symbol's name is the joint name, optionally after "prefix.").
//
// The hostile skeleton objects break one thing each; the character layer skips what it cannot use
// and keeps the rest.

#include "tools/anim/image_writer.h"
#include "tools/anim/skeleton_writer.h"

#include <string>
#include <vector>

namespace tools::anim {

std::vector<u8> WriteBankObject(const Image& bank, const std::string& name = "anim_bank");

struct SkeletonObjectPlan {
    SkeletonPlan skeleton;
    std::vector<std::string> joints; // joint i's name, a "Bone" symbol of index i
    std::string prefix;              // written before every joint name when not empty ("body.")
    struct Bone {
        std::string symbol;
        s32 index = 0;
    };
    std::vector<Bone> extraBones; // more "Bone" symbols after the joints' own
    bool skeletonSymbol = true;   // false: the record is written without its symbol
};
std::vector<u8> WriteSkeletonObject(const SkeletonObjectPlan& plan);

struct HostileSkeletonObject {
    std::string what;
    std::vector<u8> bytes;
    bool hasSkeleton;          // whether a skeleton survives
    std::vector<std::string> joints; // the joints a loader keeps
};
// Variants of a four-joint object (joints "JO_a" to "JO_d").
std::vector<HostileSkeletonObject> HostileSkeletonObjects();

} // namespace tools::anim
