// Skeleton data from skeleton objects (joints, aliases, excluded joints, hostile objects, the cache),
// skeleton instances (still pose, stored poses, boxes, attach points), partitions and the skinning
// palette.

#include "tests/character/character_fixture.h"

#include "lib/prism/dynamicloader.h"
#include "lib/prism/message.h"
#include "lib/prismanim/skeleton.h"
#include "source/Character/posebuffer.h"
#include "source/system/crc.h"
#include "source/system/tlt.h"
#include "tools/anim/sample_character.h"

#include <cmath>

namespace {

using character_test::CharacterTest;
using Norv::Character::Skeleton;
using Norv::Character::SkeletonData;
using DataPtr = Norv::Resource::Pointer<SkeletonData>;
using tools::anim::SkeletonObjectPlan;

// A skeleton object plan of `names.size()` joints in a chain, joint i at (i, 0, 0) from its parent.
SkeletonObjectPlan Chain(const std::vector<std::string>& names) {
    SkeletonObjectPlan plan;
    for (size_t i = 0; i < names.size(); ++i) {
        tools::anim::BonePlan b;
        // Bone 0 gets parent -1 and so becomes the root; each later bone hangs from the one before
        // it. With a step of 1 along x per bone, joint i ends up at (i, 0, 0) in global space, so
        // joint 2 stands at (2, 0, 0).
        b.parent = int(i) - 1;
        b.translation[0] = i ? 1.0f : 0.0f;
        // Each bone is its own mirror, so the chain has no left and right pairs.
        b.mirror = int(i);
        plan.skeleton.bones.push_back(b);
    }
    plan.joints = names;
    return plan;
}

class Skeletons : public CharacterTest {
protected:
    // Writes the object as "skel/<name>" on the disc and loads it by its disc name.
    DataPtr Load(const std::string& name, const std::vector<u8>& object) {
        PutFile("skel/" + name, object);
        // Several objects may be loaded in one test, so the start happens on the first call and
        // later calls skip it. The file is put on the disc before that, ready for the Alloc below.
        if (!started) start();
        return SkeletonData::Alloc(("skel\\" + name).c_str());
    }
    DataPtr Load(const std::string& name, const SkeletonObjectPlan& plan) {
        return Load(name, tools::anim::WriteSkeletonObject(plan));
    }
};

TEST_F(Skeletons, OneDataObjectPerNameWhileItIsHeld) {
    DataPtr a = Load("sample.skl", tools::anim::SampleSkeletonObject());
    ASSERT_TRUE(a);
    DataPtr b = SkeletonData::Alloc("skel\\sample.skl");
    EXPECT_EQ(a.Get(), b.Get());
    // The two counted holders are a and b. The second Alloc returned the cached object and added a
    // reference instead of reading the file again.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(a->GetBoneCount(), 4);
    EXPECT_EQ(a->FindJoint("JO_arm_R"), 2);
    EXPECT_EQ(a->FindJoint("JO_elbow"), -1);
    EXPECT_EQ(a->FindJoint(GetStringCRC("JO_spine")), 1);
    EXPECT_EQ(a->FindJoint(GetStringCRC("JO_elbow")), -1);

    // A file found neither in the archive nor on the disc still gives a (cached) data object,
    // without joints, and the level load goes on.
    DataPtr missing = SkeletonData::Alloc("skel\\absent.skl");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->GetSkeleton(), nullptr);
    EXPECT_EQ(missing->GetBoneCount(), 0);
    EXPECT_EQ(missing->FindJoint("JO_root"), -1);
    EXPECT_EQ(SkeletonData::Alloc("skel\\absent.skl").Get(), missing.Get());
    EXPECT_GE(Said("neither in the level archive nor on the disc"), 1u);
    // A missing file is reported but does not fail the asynchronous load. A file that is present
    // but unreadable does, as the next test shows.
    EXPECT_FALSE(TLT_Async_Failed()) << TLT_Async_FailureReason();
    Skeleton bound;
    bound.Bind(missing);
    EXPECT_EQ(bound.GetJointCount(), 0u);

    // Released by all its holders, the data leaves the cache: the next Alloc loads it anew.
    b.Reset();
    a.Reset();
    DataPtr again = SkeletonData::Alloc("skel\\sample.skl");
    // A count of 1 means this pointer is the sole counted holder: the cache keeps no reference of
    // its own, which is why the data could go when a and b were reset.
    EXPECT_EQ(again->GetRefCount(), 1);
    EXPECT_EQ(again->GetBoneCount(), 4);
}

TEST_F(Skeletons, ADamagedFileIsRefusedAndEndsTheLevelLoad) {
    Prism::gPrintVerboseness = -1; // the refused object's report
    // The file exists but its content is no skeleton object. The caller still gets a data object
    // to hold, just without a skeleton, so the null check belongs on GetSkeleton() and not on the
    // pointer.
    DataPtr damaged = Load("damaged.skl", std::vector<u8>(64, 0xA5));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->GetSkeleton(), nullptr);
    EXPECT_TRUE(TLT_Async_Failed());
    EXPECT_GE(Said("cannot be loaded"), 1u);
    Prism::gPrintVerboseness = 2;
    TLT_Reset(); // the failed load is not carried into the next test
}

TEST_F(Skeletons, JointNamesFollowTheLastDotAndLaterSymbolsWin) {
    SkeletonObjectPlan plan = Chain({"JO_root", "JO_spine", "JO_gun"});
    plan.prefix = "body.part.";
    // The number is the bone index the extra symbol refers to. "other.JO_spine" is cut after its
    // last dot to "JO_spine", which the chain already gave index 1; the later symbol overwrites
    // that with 2. "whole_name" has no dot and is kept entire.
    plan.extraBones = {{"whole_name", 1}, {"other.JO_spine", 2}};
    DataPtr data = Load("names.skl", plan);
    EXPECT_EQ(data->FindJoint("JO_gun"), 2);
    EXPECT_EQ(data->FindJoint("body.part.JO_gun"), -1);
    EXPECT_EQ(data->FindJoint("whole_name"), 1);
    EXPECT_EQ(data->FindJoint("JO_spine"), 2) << "an existing name takes the later symbol's index";
}

TEST_F(Skeletons, GunAndPropAreLeftOutOfTheBoxUnlessTheyAreTheRoot) {
    // The exclusion goes by name and by position: JO_gun at index 0 is the root and stays in the
    // box, while JO_prop at index 2 is left out.
    DataPtr gunRoot = Load("gunroot.skl", Chain({"JO_gun", "JO_spine", "JO_prop"}));
    EXPECT_FALSE(gunRoot->IsJointBvExcluded(0));
    EXPECT_TRUE(gunRoot->IsJointBvExcluded(2));
    EXPECT_FALSE(gunRoot->IsJointBvExcluded(1));

    DataPtr sample = Load("sample.skl", tools::anim::SampleSkeletonObject());
    EXPECT_TRUE(sample->IsJointBvExcluded(3));
    Skeleton skeleton;
    skeleton.Bind(sample);
    COORD3 min, max;
    skeleton.GetBoundingVolume(min, max);
    // Root (0, 0, 0), spine (0, 0, 1), arm (0.3, 0, 1.4); the gun at (0.3, 0.5, 1.4) is left out.
    EXPECT_NEAR(min.x, -0.1f, 1e-5f);
    // The box is the span of the counted joints widened by 0.1 on each side: x runs from 0 - 0.1
    // to 0.3 + 0.1, and z reaches 1.4 + 0.1. Had the gun at y = 0.5 been counted, max.y below
    // would be 0.6 instead of 0.1.
    EXPECT_NEAR(max.x, 0.4f, 1e-5f);
    EXPECT_NEAR(max.y, 0.1f, 1e-5f);
    EXPECT_NEAR(max.z, 1.5f, 1e-5f);

    SkeletonObjectPlan one = Chain({"JO_root"});
    // With a single joint the box must surround that joint and not the origin: y = 2 gives 1.9 to
    // 2.1, while x and z stay within 0.1 of zero.
    one.skeleton.bones[0].translation[1] = 2.0f;
    Skeleton single;
    single.Bind(Load("one.skl", one));
    single.GetBoundingVolume(min, max);
    EXPECT_NEAR(min.y, 1.9f, 1e-5f);
    EXPECT_NEAR(max.y, 2.1f, 1e-5f);
    EXPECT_NEAR(min.x, -0.1f, 1e-5f);
    EXPECT_NEAR(max.z, 0.1f, 1e-5f);
}

TEST_F(Skeletons, AttachPointsFallBackToJointsOfTheSameName) {
    struct Case {
        const char* what;
        std::vector<std::string> joints;
        const char* asked;
        int expected; // joint whose transform answers, -1 none
    } cases[] = {
        {"alias of JO_prop", {"JO_root", "lt_hand", "JO_prop"}, "lt_hand", 2},
        {"no JO_prop: the joint named lt_hand", {"JO_root", "lt_hand"}, "lt_hand", 1},
        {"rt_hand is JO_gun", {"JO_root", "JO_gun"}, "rt_hand", 1},
        {"head is JO_helmet", {"JO_root", "JO_helmet"}, "head", 1},
        {"VisionCone is JO_eye_L", {"JO_root", "JO_eye_L"}, "VisionCone", 1},
        {"neither", {"JO_root"}, "lt_hand", -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Skeleton skeleton;
        skeleton.Bind(Load("attach" + std::to_string(n++) + ".skl", Chain(c.joints)));
        // The result points into this skeleton's own transform array, hence the comparison with
        // base plus index. In the first case a joint is really called lt_hand (index 1), yet the
        // alias to JO_prop is tried first and answers with index 2.
        Prism::Transform* found = skeleton.FindAttachPoint(c.asked);
        if (c.expected < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, skeleton.GetJointTransforms() + c.expected);
    }
    // Lookups on a skeleton that was not bound must report "not found" and not reach for absent
    // data.
    Skeleton unbound;
    EXPECT_EQ(unbound.FindAttachPoint("JO_root"), nullptr);
    EXPECT_EQ(unbound.FindJoint("JO_root"), -1);
}

TEST_F(Skeletons, BindPosesStillAndStorePoseWritesGlobals) {
    Skeleton skeleton;
    skeleton.Bind(Load("sample.skl", tools::anim::SampleSkeletonObject()));
    ASSERT_EQ(skeleton.GetJointCount(), 4u);
    // Taken once and read again after StorePose further down, which therefore has to write into
    // the same array. Row 3 of each matrix holds the translation.
    const Prism::Transform* t = skeleton.GetJointTransforms();
    EXPECT_NEAR(t[2].m[3][0], 0.3f, 1e-6f);
    EXPECT_NEAR(t[2].m[3][2], 1.4f, 1e-6f);
    EXPECT_NEAR(t[3].m[3][1], 0.5f, 1e-6f);
    EXPECT_EQ(Norv::Character::PoseBuffer::InUse(), 0) << "the still pose gave its scratch pose back";
    EXPECT_EQ(skeleton.GetJointIndex(Skeleton::JOINT_ROOT), 0);
    EXPECT_EQ(skeleton.GetJointIndex(Skeleton::JOINT_1), 1);
    EXPECT_EQ(skeleton.GetJointIndex(Skeleton::TYPE_JOINT(2)), -1);
    // The whole-body mask covers exactly the bound joints: four joints set bits 0 to 3, and bit 4
    // stays clear.
    EXPECT_TRUE(skeleton.GetWholeBody().GetMask()->Test(3));
    EXPECT_FALSE(skeleton.GetWholeBody().GetMask()->Test(4));

    float pose[Norv::Character::PoseBuffer::kFloats];
    skeleton.GetStillPose(pose);
    pose[8] = 5.0f; // the root moves 5 along x
    // The pose holds transforms relative to the parent, and StorePose multiplies them down the
    // hierarchy. Only the root was changed, yet the gun moves along too: 0.3 + 5 = 5.3.
    skeleton.StorePose(pose);
    EXPECT_NEAR(t[0].m[3][0], 5.0f, 1e-6f);
    EXPECT_NEAR(t[3].m[3][0], 5.3f, 1e-6f);
}

TEST_F(Skeletons, TheComplementHoldsEveryOtherBitAndEqualityComparesMasks) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("J" + std::to_string(i));
    Skeleton skeleton;
    skeleton.Bind(Load("thirty.skl", Chain(names)));
    Skeleton::Partition upper;
    EXPECT_FALSE(upper.Initialized());
    upper.Initialize(&skeleton, 3, true);
    EXPECT_TRUE(upper.Initialized());
    for (int i = 0; i < 10; ++i)
        upper += names[size_t(i)].c_str();
    // An unknown name sets no bit and leaves the mask as it was; the loop below would catch a
    // stray one.
    upper += "no such joint";
    const Skeleton::Partition lower = ~upper;
    // The mask is 256 bits wide whatever the joint count. The complement of bits 0 to 9 is thus 10
    // to 255, including the bits from 30 up that belong to no joint here.
    for (int bone = 0; bone < 256; ++bone)
        EXPECT_EQ(lower.GetMask()->Test(bone), bone >= 10) << bone;
    EXPECT_EQ(lower.GetPriority(), 3);
    EXPECT_TRUE(lower.GetFadeIn());

    Skeleton::Partition same;
    same.Initialize(&skeleton, 7, false);
    same.SetMask(*upper.GetMask());
    EXPECT_TRUE(same == upper) << "priority and flag do not count";
    EXPECT_FALSE(lower == upper);
}

TEST_F(Skeletons, HostileObjectsKeepWhatIsUsable) {
    Prism::gPrintVerboseness = -1; // the refused object's report
    int n = 0;
    for (const auto& h : tools::anim::HostileSkeletonObjects()) {
        SCOPED_TRACE(h.what);
        // Empties the message log so that the check further down sees what this object reported
        // and not what the one before it did.
        TakeMessages();
        DataPtr data = Load("hostile" + std::to_string(n++) + ".skl", h.bytes);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetSkeleton() != nullptr, h.hasSkeleton);
        for (const std::string joint : {"JO_a", "JO_b", "JO_c", "JO_d"}) {
            const bool kept = std::find(h.joints.begin(), h.joints.end(), joint) != h.joints.end();
            EXPECT_EQ(data->FindJoint(joint.c_str()) >= 0, kept) << joint;
        }
        for (const char* skipped : {"JO_past", "JO_negative", "JO_short", "JO_nowhere"})
            EXPECT_EQ(data->FindJoint(skipped), -1) << skipped;
        EXPECT_NE(TakeMessages(), "") << "the fault is reported";
        Skeleton skeleton;
        skeleton.Bind(data);
        // A damaged symbol costs its name but not the joint: the count stays 4 as long as the
        // skeleton itself was accepted. The calls after this one must also cope with a count of 0.
        EXPECT_EQ(skeleton.GetJointCount(), h.hasSkeleton ? 4u : 0u);
        skeleton.StorePose(Norv::Character::PoseBuffer::Output());
        skeleton.PrepForSkinning();
    }
    Prism::gPrintVerboseness = 2;
}

// The palette as the render methods read it: matrix i, row r, column c.
float Palette(int i, int r, int c) {
    bool found = false;
    const u8* buffer = static_cast<const u8*>(Prism::DynamicLoader::GetRegisteredVar("PrismAnimationBuffer", found));
    // A matrix takes 64 bytes, a row 16 and a float 4, so Palette(1, 1, 3) reads at 64 + 16 + 12 =
    // 92. NAN compares unequal to everything, so a missing buffer fails the expectation instead of
    // passing by chance.
    return found ? load_be_f32(buffer + 64 * i + 16 * r + 4 * c) : NAN;
}

TEST_F(Skeletons, TheSkinningPaletteIsRegisteredByTheFirstDataAndFilledBigEndian) {
    SkeletonData::Shutdown();
    // Starts as true so that the false expected below has to come from the lookup itself.
    bool found = true;
    Prism::DynamicLoader::GetRegisteredVar("PrismAnimationBuffer", found);
    EXPECT_FALSE(found);

    SkeletonObjectPlan plan = Chain({"JO_root", "JO_arm"});
    // Joint 1 stands at (1, 0, 0), so this offset gives the palette a y value that no joint
    // position could supply. It is set in row 3 but read back in column 3, because the palette
    // holds the matrices transposed.
    plan.skeleton.bones[1].inverseBind[13] = -2.0f; // row 3: translation (0, -2, 0)
    Skeleton skeleton;
    skeleton.Bind(Load("skin.skl", plan));
    EXPECT_TRUE(SkeletonData::SkinningBufferRegistered());
    EXPECT_EQ(Prism::DynamicLoader::RegisteredVarSize(SkeletonData::SkinningBuffer()), 69u * 64u);
    skeleton.PrepForSkinning();
    // Joint 1's global translation is (1, 0, 0); with the inverse bind, (1, -2, 0), in column 3.
    EXPECT_FLOAT_EQ(Palette(1, 0, 3), 1.0f);
    EXPECT_FLOAT_EQ(Palette(1, 1, 3), -2.0f);
    EXPECT_FLOAT_EQ(Palette(1, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Palette(1, 3, 3), 1.0f);

    SkeletonData::Shutdown();
    Prism::DynamicLoader::GetRegisteredVar("PrismAnimationBuffer", found);
    EXPECT_FALSE(found) << "withdrawn at shutdown";
    // Shutdown withdraws the shared buffer but does not destroy data that a skeleton still refers
    // to.
    EXPECT_EQ(skeleton.FindJoint("JO_arm"), 1) << "data still held lives on";
}

TEST_F(Skeletons, SkeletonsWiderThanThePaletteFillItAndAreReportedOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 72; ++i)
        names.push_back("J" + std::to_string(i));
    SkeletonObjectPlan plan = Chain(names);
    // Flattening the chain gives every joint after the root the same x of 1. In a chain, joint 68
    // would stand at x = 68.
    for (auto& bone : plan.skeleton.bones)
        bone.parent = bone.parent < 0 ? -1 : 0; // all beside the root: joint i at (1, 0, 0)
    Skeleton skeleton;
    skeleton.Bind(Load("wide.skl", plan));
    ASSERT_EQ(skeleton.GetJointCount(), 72u);
    TakeMessages();
    skeleton.PrepForSkinning();
    // The second call overruns the palette again, so a count of 1 shows that the report is not
    // repeated per call. Joint 68 is the last of the 69 that fit; joints 69 to 71 are dropped.
    skeleton.PrepForSkinning();
    EXPECT_EQ(Said("first 69 matrices"), 1u);
    EXPECT_FLOAT_EQ(Palette(68, 0, 3), 1.0f);
}

} // namespace
