// The sample character's skeleton object and bank.

#include "tools/anim/sample_character.h"

#include "lib/prismanim/fnanim.h"
#include "tools/anim/channel_writer.h"

#include <cmath>

namespace tools::anim {

const std::vector<std::string>& SampleJoints() {
    static const std::vector<std::string> joints = {"JO_root", "JO_spine", "JO_arm_R", "JO_gun"};
    return joints;
}

SkeletonObjectPlan SampleSkeletonObjectPlan() {
    static const float kTranslations[4][3] = {{0, 0, 0}, {0, 0, 1}, {0.3f, 0, 0.4f}, {0, 0.5f, 0}};
    SkeletonObjectPlan plan;
    for (int i = 0; i < 4; ++i) {
        BonePlan b;
        b.parent = i - 1;
        for (int k = 0; k < 3; ++k)
            b.translation[k] = kTranslations[i][k];
        b.mirror = i;
        plan.skeleton.bones.push_back(b);
    }
    plan.joints = SampleJoints();
    return plan;
}

std::vector<u8> SampleSkeletonObject() {
    return WriteSkeletonObject(SampleSkeletonObjectPlan());
}

float SampleRootForward(float frame) {
    return frame / 30.0f;
}

float SampleArmAngle(float frame) {
    const float kDegree = 3.14159265f / 180.0f;
    return 60.0f * kDegree * (1.0f - std::fabs(frame - 15.0f) / 15.0f);
}

BankImage SampleBank() {
    BankWriter w;
    const size_t attributes = w.add_attributes({{PrismAnim::ATTRIBUTE_FRAME_RATE, 30u << 24}});
    RawPoseData pose;
    pose.bones = {{2}, {}, {0}}; // root translation, nothing for the spine, the arm's rotation
    pose.floatsPerFrame = 7;
    for (int f = 0; f < kSampleAnimationFrames; ++f) {
        const float half = 0.5f * SampleArmAngle(float(f));
        pose.frames.push_back({0.0f, SampleRootForward(float(f)), 0.0f, std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    const size_t channel = WriteRawPose(w, pose);
    CompoundData compound;
    compound.attributes = attributes;
    compound.length = kSampleAnimationFrames;
    compound.children = {channel};
    w.add_animation(kSampleAnimationId, WriteCompound(w, compound));
    return w.finish();
}

std::vector<u8> SampleBankObject() {
    return WriteBankObject(SampleBank().image);
}

} // namespace tools::anim
