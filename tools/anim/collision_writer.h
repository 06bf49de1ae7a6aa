#pragma once
// Character collision data files (source/Character/collisiondata.h gives the layout): a 4-byte
// header, one 76-byte record per box, then the joint names, each on a 4-byte boundary taking
// (length + 4) rounded down to 4 bytes. The hostile images break one check each.

#include "platform/types.h"

#include <string>
#include <vector>

namespace tools::anim {

struct CollisionBoxPlan {
    float size[3] = {1.0f, 1.0f, 1.0f}; // full sizes along the axes
    float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float centre[3] = {0.0f, 0.0f, 0.0f};
    s32 priority = 0;
    u32 hitLocation = 0;
    std::string joint; // empty: no name
};

std::vector<u8> WriteCollisionData(const std::vector<CollisionBoxPlan>& boxes, u16 field = 0);

struct HostileCollisionData {
    std::string what;
    std::vector<u8> bytes;
};
std::vector<HostileCollisionData> HostileCollisionDataImages();

} // namespace tools::anim
