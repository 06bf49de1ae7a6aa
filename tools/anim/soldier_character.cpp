#include "tools/anim/soldier_character.h"

#include "tools/anim/collision_writer.h"

#include <cstring>

namespace tools::anim {

const std::vector<SoldierJoint>& SoldierJoints() {
    static const std::vector<SoldierJoint> kJoints = {
        {"character_root", -1, {0, 0, 0}},
        {"JO_pelvis", 0, {0, 0, 1.0f}},
        {"JO_hip_L", 1, {-0.15f, 0, 0}},
        {"JO_knee_L", 2, {0, 0, -0.45f}},
        {"JO_ankle_L", 3, {0, 0, -0.45f}},
        {"JO_ball_L", 4, {0, 0.1f, -0.05f}},
        {"JO_hip_R", 1, {0.15f, 0, 0}},
        {"JO_knee_R", 6, {0, 0, -0.45f}},
        {"JO_ankle_R", 7, {0, 0, -0.45f}},
        {"JO_ball_R", 8, {0, 0.1f, -0.05f}},
        {"JO_lumbar1", 1, {0, 0, 0.15f}},
        {"JO_lumbar2", 10, {0, 0, 0.15f}},
        {"JO_thoracic", 11, {0, 0, 0.2f}},
        {"JO_aim", 12, {0, 0.1f, 0}},
        {"JO_head", 12, {0, 0, 0.25f}},
        {"head", 14, {0, 0, 0.1f}},
        {"JO_eye_L", 14, {-0.03f, 0.08f, 0.05f}},
        {"VisionCone", 14, {0, 0.1f, 0.05f}},
        {"JO_jaw", 14, {0, 0.05f, -0.05f}},
        {"JO_shoulder_L", 12, {-0.2f, 0, 0.1f}},
        {"JO_elbow_L", 19, {-0.1f, 0, -0.25f}},
        {"lt_hand", 20, {0, 0.25f, 0}},
        {"JO_prop", 21, {0, 0.05f, 0}},
        {"JO_shoulder_R", 12, {0.2f, 0, 0.1f}},
        {"JO_elbow_R", 23, {0.1f, 0, -0.25f}},
        {"rt_hand", 24, {0, 0.25f, 0}},
        {"JO_gun", 25, {0, 0.3f, 0}},
    };
    return kJoints;
}

void SoldierJointPlace(int joint, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const auto& joints = SoldierJoints();
    for (int j = joint; j >= 0 && j < int(joints.size()); j = joints[size_t(j)].parent)
        for (int k = 0; k < 3; ++k) out[k] += joints[size_t(j)].translation[k];
}

int SoldierJointIndex(const char* name) {
    const auto& joints = SoldierJoints();
    for (size_t i = 0; i < joints.size(); ++i)
        if (std::strcmp(joints[i].name, name) == 0) return int(i);
    return -1;
}

SkeletonObjectPlan SoldierSkeletonObjectPlan() {
    SkeletonObjectPlan plan;
    const auto& joints = SoldierJoints();
    for (size_t i = 0; i < joints.size(); ++i) {
        BonePlan b;
        b.parent = joints[i].parent;
        float place[3];
        SoldierJointPlace(int(i), place);
        for (int k = 0; k < 3; ++k) {
            b.translation[k] = joints[i].translation[k];
            b.inverseBind[12 + k] = -place[k];
        }
        b.mirror = s32(i);
        plan.skeleton.bones.push_back(b);
        plan.joints.push_back(joints[i].name);
    }
    return plan;
}

std::vector<u8> SoldierSkeletonObject() {
    return WriteSkeletonObject(SoldierSkeletonObjectPlan());
}

std::vector<u8> SoldierCollisionData() {
    // Hit location, joint, full size and centre in the joint's frame.
    struct Box {
        u32 location;
        const char* joint;
        float size[3];
        float centre[3];
        u32 priority;
    };
    static const Box kBoxes[] = {
        {0, "JO_head", {0.25f, 0.25f, 0.3f}, {0, 0, 0.1f}, 3},
        {1, "JO_thoracic", {0.15f, 0.15f, 0.1f}, {0, 0, 0.2f}, 2},
        {2, "JO_lumbar1", {0.5f, 0.3f, 0.5f}, {0, 0, 0.2f}, 1},
        {3, "JO_shoulder_L", {0.12f, 0.12f, 0.3f}, {-0.05f, 0, -0.12f}, 2},
        {6, "JO_shoulder_R", {0.12f, 0.12f, 0.3f}, {0.05f, 0, -0.12f}, 2},
        {13, "JO_hip_L", {0.18f, 0.18f, 0.45f}, {0, 0, -0.22f}, 2},
        {16, "JO_hip_R", {0.18f, 0.18f, 0.45f}, {0, 0, -0.22f}, 2},
    };
    std::vector<CollisionBoxPlan> boxes;
    for (const Box& b : kBoxes) {
        CollisionBoxPlan box;
        for (int k = 0; k < 3; ++k) {
            box.size[k] = b.size[k];
            box.centre[k] = b.centre[k];
        }
        box.priority = b.priority;
        box.hitLocation = b.location;
        box.joint = b.joint;
        boxes.push_back(box);
    }
    return WriteCollisionData(boxes);
}

} // namespace tools::anim
