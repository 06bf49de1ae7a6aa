// Fuzz target: skeleton objects as the character layer loads them. The input is the object itself,
// placed in console memory with everything around it poisoned, linked through the model loader
// cache and made into skeleton data; then every lookup (joints by name and by CRC, attach points,
// excluded joints), a skeleton bound to it with its still pose, a stored pose, a partition and its
// complement, the bounding box and the skinning matrices. Nothing may read outside the object.

#include "fuzz/fuzz_prism.h"
#include "fuzz/fuzz_support.h"
#include "source/Character/posebuffer.h"
#include "source/Character/skeleton.h"
#include "source/system/crc.h"
#include "source/system/prismloader.h"
#include "tools/anim/anim_objects.h"
#include "tools/anim/sample_character.h"

#include <vector>

namespace fuzz_skeleton_data {

using Norv::Character::Skeleton;
using Norv::Character::SkeletonData;

void ExerciseSkeleton(const Norv::Resource::Pointer<SkeletonData>& data) {
    static const char* const kNames[] = {"JO_root", "JO_gun", "JO_prop", "lt_hand", "rt_hand", "head",
                                         "VisionCone", "JO_helmet", "JO_eye_L", "", "JO_a"};
    unsigned sum = 0;
    for (const char* name : kNames) {
        sum += unsigned(data->FindJoint(name)) + unsigned(data->FindAttachPoint(name));
        sum += unsigned(data->FindJoint(GetStringCRC(name)));
    }
    for (int joint = -1; joint < 90; ++joint)
        sum += data->IsJointBvExcluded(joint) ? 1u : 0u;

    Skeleton skeleton;
    skeleton.Bind(data);
    float* pose = Norv::Character::PoseBuffer::Output();
    skeleton.GetStillPose(pose);
    pose[8] += 1.0f;
    skeleton.StorePose(pose);
    skeleton.PrepForSkinning();
    COORD3 min, max;
    skeleton.GetBoundingVolume(min, max);
    for (const char* name : kNames)
        if (Prism::Transform* t = skeleton.FindAttachPoint(name)) sum += unsigned(t->m[3][0] > 0.0f);
    Skeleton::Partition upper;
    upper.Initialize(&skeleton, 1, false);
    upper += "JO_gun";
    upper += "JO_root";
    const Skeleton::Partition lower = ~upper;
    skeleton.SetStillPose(&lower);
    skeleton.SetStillPose(&upper);
    volatile unsigned sink = sum + unsigned(lower == upper);
    (void)sink;
}

} // namespace fuzz_skeleton_data

SHOOTER_FUZZ_TARGET(skeleton_data, data, size) {
    if (size > (1u << 18)) return;
    fuzz::start_prism();
    {
        fuzz::PlacedInput<(1u << 18)> input(data, size);
        {
            Norv::PrismLoader::Ptr loader =
                Norv::PrismLoader::LoadFromMemory(input.data(), unsigned(input.size()), nullptr);
            Norv::Resource::Pointer<SkeletonData> skeleton = SkeletonData::FromLoader("fuzz", loader);
            loader.Reset();
            if (skeleton) ExerciseSkeleton(skeleton);
        }
        Norv::PrismLoader::Shutdown();
    }
}

SHOOTER_FUZZ_SEEDS(skeleton_data, seeds) {
    seeds.add("sample", tools::anim::SampleSkeletonObject());
    int n = 0;
    for (const auto& hostile : tools::anim::HostileSkeletonObjects())
        seeds.add("hostile_" + std::to_string(n++), hostile.bytes);
    tools::anim::SkeletonObjectPlan wide = tools::anim::SampleSkeletonObjectPlan();
    wide.prefix = "body.";
    while (wide.skeleton.bones.size() < 85) {
        tools::anim::BonePlan b;
        b.parent = 0;
        b.mirror = int(wide.skeleton.bones.size());
        wide.skeleton.bones.push_back(b);
        wide.joints.push_back("J" + std::to_string(wide.skeleton.bones.size()));
    }
    wide.skeleton.factors.assign(85, 0.5f);
    seeds.add("wide_with_factors", tools::anim::WriteSkeletonObject(wide));
}
