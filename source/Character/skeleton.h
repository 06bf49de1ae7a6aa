#pragma once
// Skeletons of the characters.
//
// `SkeletonData` is one skeleton file: a model object holding a "Skeleton" symbol (the animation
// library's skeleton record) and one "Bone" symbol per joint, whose data is the joint's 32-bit
// big-endian bone index and whose name ends with the joint name (anything up to the last '.' is
// dropped). It is loaded once per file name (level archive first, then a loose file on the disc)
// and shared by every character that names it; `Alloc` answers the shared one while anybody holds
// it. Nothing from the file is trusted: the skeleton record is validated and copied
// (`PrismAnim::Skeleton::Load`), a "Bone" symbol whose index is not a bone of the record or whose
// data does not lie inside the object is skipped with a message, and a file that cannot be had or
// holds no usable skeleton still gives a data object, without joints (every lookup answers -1).
//
// `Skeleton` is one character's instance: it binds a data object and keeps the posed global
// transform of every joint (row vectors, translation in row 3), written by `StorePose` from the
// pose the choreographer evaluated. `Skeleton::Partition` is a named subset of the joints (a
// 256-bit bone mask with a priority and a fade-in flag) on which a separate state plays; the
// choreographer names the partition it is evaluating with `Partition::SetCurrent`.
//
// The skinning palette "PrismAnimationBuffer" (69 matrices of sixteen big-endian floats, the
// render methods' column-vector layout: row r is output coordinate r, column 3 the translation) is
// registered with the graphics library's loader by the first `SkeletonData` made and withdrawn by
// `SkeletonData::Shutdown`; `PrepForSkinning` fills it for the character about to be drawn. A
// skeleton of more than 69 bones fills the 69 matrices there are and is reported once.
//
// Main thread (level loading and object updates).

#include "lib/prism/transform.h"
#include "lib/prismanim/bonemask.h"
#include "source/Character/resource.h"
#include "source/system/prismloader.h"

#include <map>
#include <string>
#include <vector>

namespace PrismAnim {
class Skeleton;
}

namespace Norv {
namespace Character {

class SkeletonData : public Resource {
public:
    static constexpr int kSkinningMatrices = 69;
    static constexpr int kMatrixBytes = 64;

    // The ordinary byte-wise string order, the shorter string first on a tie.
    struct Compare {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct AttachPoint {
        int joint;
        int parent; // the joint's parent in the skeleton record
    };

    // The cached data of `name` with a new reference, or a new data object loaded from it.
    static Resource::Pointer<SkeletonData> Alloc(const char* name);
    // Forgets every cached entry (data still held elsewhere lives on until released) and withdraws
    // the skinning palette's registration.
    static void Shutdown();

    // A data object of a model object already linked (fuzzing, tools); not cached. `name` names it
    // in messages.
    static Resource::Pointer<SkeletonData> FromLoader(const char* name, PrismLoader::Ptr loader);

    explicit SkeletonData(const char* name);
    SkeletonData(const char* name, PrismLoader::Ptr loader);
    ~SkeletonData() override;

    int FindJoint(const char* name) const;
    // The first joint, in name order, whose name's string CRC is `id`; -1 when none.
    int FindJoint(unsigned int id) const;
    int FindAttachPoint(const char* name) const;
    bool IsJointBvExcluded(int joint) const;
    int GetBoneCount() const;
    // The skinning matrices of `globals` (one per bone) into the palette.
    void PrepForSkinning(const Prism::Transform* globals) const;

    // The validated skeleton; null when the file gave none.
    const PrismAnim::Skeleton* GetSkeleton() const { return m_pSkeleton; }
    const PrismAnim::BoneMask& GetAllBonesMask() const { return m_allBones; }
    const PrismLoader::Ptr& GetLoader() const { return m_loader; }

    // The palette the render methods read (tests).
    static const unsigned char* SkinningBuffer();
    static bool SkinningBufferRegistered();

private:
    void Build(const char* name);
    void GatherJoints(const char* name);
    void GatherAttachPoints();

    PrismLoader::Ptr m_loader;
    PrismAnim::Skeleton* m_pSkeleton = nullptr;
    PrismAnim::BoneMask m_allBones;
    std::map<std::string, AttachPoint, Compare> m_attachPoints;
    std::map<std::string, int, Compare> m_joints;
    std::vector<int> m_bvExcluded;
    bool m_cached = false; // still the cache's entry for its name
};

class Skeleton {
public:
    enum TYPE_JOINT : int { JOINT_ROOT = 0, JOINT_1 = 1 };

    class Partition {
    public:
        Partition();
        Partition(const Partition& other);
        Partition& operator=(const Partition& other);
        virtual ~Partition();

        // Takes the skeleton's data, priority and flag; the mask is left as it is.
        void Initialize(const Skeleton* skeleton, int priority, bool fadeIn);
        bool Initialized() const { return bool(m_data); }
        // Adds the joint when the data knows it; other names are ignored.
        Partition& operator+=(const char* joint);
        // Same data, priority and flag, every one of the 256 mask bits complemented.
        Partition operator~() const;
        // Masks only.
        bool operator==(const Partition& other) const { return m_mask == other.m_mask; }

        void SetMask(const PrismAnim::BoneMask& mask) { m_mask = mask; }
        const PrismAnim::BoneMask* GetMask() const { return &m_mask; }
        int GetPriority() const { return m_priority; }
        bool GetFadeIn() const { return m_fadeIn != 0; }

        static void SetCurrent(const Partition* partition);
        static const Partition* GetCurrent();

    private:
        Resource::Pointer<SkeletonData> m_data;
        PrismAnim::BoneMask m_mask;
        int m_priority = 0;
        int m_fadeIn = 0;
    };

    Skeleton();
    virtual ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Holds the data, makes one transform per bone, poses them still and sets up the whole-body
    // partition (priority 0, no fade-in, every bone of the data).
    void Bind(Resource::Pointer<SkeletonData> data);
    // The still pose of the partition's joints (all for null) into the joint transforms.
    void SetStillPose(const Partition* partition);
    // The still pose of every bone into a pose of 12 floats per bone.
    void GetStillPose(float* pose) const;
    // The evaluated pose into the joint transforms.
    void StorePose(const float* pose);
    void PrepForSkinning();

    int FindJoint(const char* name) const;
    int FindJoint(unsigned int id) const;
    // The transform of the attach point (or else the joint) of that name; null when neither exists.
    Prism::Transform* FindAttachPoint(const char* name);
    bool IsJointBvExcluded(int joint) const;
    // The root (0) and the joint at index 1; -1 for anything else.
    int GetJointIndex(TYPE_JOINT type) const;
    // The box of the joints' translations (the excluded ones left out, joint 0 always in), grown
    // by 0.1 on every side, in the character's model space.
    void GetBoundingVolume(COORD3& min, COORD3& max) const;

    SkeletonData* GetData() const { return m_data.Get(); }
    // The animation library's skeleton of the data; null without one.
    const PrismAnim::Skeleton* GetAnimSkeleton() const;
    const Partition& GetWholeBody() const { return m_wholeBody; }
    Prism::Transform* GetJointTransforms() { return m_pTransforms; }
    const Prism::Transform* GetJointTransforms() const { return m_pTransforms; }
    unsigned int GetJointCount() const { return m_jointCount; }

private:
    void FreeTransforms();

    Resource::Pointer<SkeletonData> m_data;
    Partition m_wholeBody;
    Prism::Transform* m_pTransforms = nullptr;
    unsigned int m_jointCount = 0;
};

} // namespace Character
} // namespace Norv
