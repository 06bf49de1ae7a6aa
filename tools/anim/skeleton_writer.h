#pragma once
// Writer of the animation library's skeleton records, as they sit inside a skeleton's model object:
// big-endian, 8 bytes the library does not read, s32 bone count at 8, the address of the
// first-column factors (one float per bone, or null) at 12, then one 112-byte record per bone
// (still scale, s32 parent, still rotation, still translation, s32 mirror bone, the inverse bind
// transform row by row); the factors follow the bones.

#include "tools/anim/image_writer.h"

#include <vector>

namespace tools::anim {

struct BonePlan {
    float scale[3] = {1.0f, 1.0f, 1.0f};
    s32 parent = -1;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float translation[3] = {0.0f, 0.0f, 0.0f};
    s32 mirror = 0;
    float inverseBind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct SkeletonPlan {
    std::vector<BonePlan> bones;
    std::vector<float> factors; // empty: a null factor address
};

// The record at offset 0 of the image.
Image write_skeleton(const SkeletonPlan& plan);

} // namespace tools::anim
