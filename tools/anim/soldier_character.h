#pragma once
// The sample soldier: a skeleton with the joints a soldier looks for (the gun and prop joints, the
// aim and look-at chains, the lower-body and jaw joints, both shoulders with arms below them) and
// joints named as the soldier's attach points ("head", "lt_hand", "rt_hand", "JO_prop", "JO_gun",
// "VisionCone"), and its hit-location boxes (head 0, neck 1, chest 2, arms 3-8, legs 13-18).
// Shared by the object tests and the sample disc (tools/mkdisc).
//
// The soldier stands at the origin facing +y, about 1.8 units tall; a joint's still place is the sum
// of its own translation and its parents' (no rotations), and its inverse bind matrix moves that
// place back to the origin.

#include "tools/anim/anim_objects.h"

#include <string>
#include <vector>

namespace tools::anim {

struct SoldierJoint {
    const char* name;
    int parent;
    float translation[3];
};
// Parents first.
const std::vector<SoldierJoint>& SoldierJoints();
// The joint's still place in the soldier's frame.
void SoldierJointPlace(int joint, float out[3]);
int SoldierJointIndex(const char* name);

constexpr const char kSoldierSkeletonFile[] = "soldier.skl";
constexpr const char kSoldierCollisionFile[] = "soldier.col";
constexpr const char kSoldierBodyFile[] = "soldier_body.msh";
constexpr const char kSoldierHeadFile[] = "soldier_head.msh";
SkeletonObjectPlan SoldierSkeletonObjectPlan();
std::vector<u8> SoldierSkeletonObject();
std::vector<u8> SoldierCollisionData();
// The soldier's body mesh (legs, torso and arms, each box skinned to the joint it hangs from, an
// olive uniform) and its head mesh (one box on "JO_head", skin coloured), vertices in bind space.
std::vector<u8> SoldierBodyMeshObject();
// The same body in a uniform of its own: `colour` lit, `shade` for the darker faces.
std::vector<u8> SoldierBodyMeshObject(const u8 colour[3], const u8 shade[3]);
std::vector<u8> SoldierHeadMeshObject();

} // namespace tools::anim
